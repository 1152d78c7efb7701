// A simulated multimedia mixer behind the mixer seam, for the tests of the
// audio device list: one mixer per simulated sound device, or mixers made
// to order.
#pragma once

#include <string>
#include <vector>

#include "AudioMixerApi.h"

struct SimMixerLine {
    DWORD component_type;
    std::wstring name;
    DWORD channels;
    std::vector<SimMixerLine> sources;  // for a destination
};

struct SimMixerDevice {
    std::wstring product_name;
    std::vector<SimMixerLine> destinations;
};

class CSimulatedMixerApi : public CAudioMixerApi {
public:
    explicit CSimulatedMixerApi(std::vector<SimMixerDevice> devices);
    // One mixer per simulated sound device, named like the device, with a
    // wave-in destination whose sources are a "Microphone" and a line input.
    static std::vector<SimMixerDevice> ForSimulatedDevices();

    UINT GetNumDevs() override;
    MMRESULT Open(HMIXER* mixer, UINT id) override;
    MMRESULT GetDevCaps(UINT_PTR id, MIXERCAPSW* caps) override;
    MMRESULT GetLineInfo(HMIXEROBJ mixer, MIXERLINEW* line, DWORD flags) override;
    MMRESULT Close(HMIXER mixer) override;
    int OpenCount() const { return m_open; }

private:
    // Open handles are the device index plus one.
    const SimMixerDevice* FromHandle(HMIXEROBJ mixer) const;

    std::vector<SimMixerDevice> m_devices;
    int m_open = 0;
};
