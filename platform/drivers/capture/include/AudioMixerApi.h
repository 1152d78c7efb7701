// The multimedia mixer functions the audio device list asks for a
// device's microphone line, behind an interface: the winmm back end on a
// real machine, a simulated mixer per simulated sound device in tests.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <string>
#include <vector>

class CAudioMixerApi {
 public:
  virtual ~CAudioMixerApi() = default;
  virtual UINT GetNumDevs() = 0;
  virtual MMRESULT Open(HMIXER* mixer, UINT id) = 0;
  virtual MMRESULT GetDevCaps(UINT_PTR id, MIXERCAPSW* caps) = 0;
  // MIXER_GETLINEINFOF_DESTINATION or MIXER_GETLINEINFOF_SOURCE.
  virtual MMRESULT GetLineInfo(HMIXEROBJ mixer, MIXERLINEW* line, DWORD flags) = 0;
  virtual MMRESULT Close(HMIXER mixer) = 0;
};

// The back end in use: winmm unless a test installed another one.
CAudioMixerApi* GetAudioMixerApi();
// Installs `api` (not owned); null goes back to winmm.
void SetAudioMixerApi(CAudioMixerApi* api);

class CWinmmMixerApi : public CAudioMixerApi {
 public:
  UINT GetNumDevs() override;
  MMRESULT Open(HMIXER* mixer, UINT id) override;
  MMRESULT GetDevCaps(UINT_PTR id, MIXERCAPSW* caps) override;
  MMRESULT GetLineInfo(HMIXEROBJ mixer, MIXERLINEW* line, DWORD flags) override;
  MMRESULT Close(HMIXER mixer) override;
};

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
