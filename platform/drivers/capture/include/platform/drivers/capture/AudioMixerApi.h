// The multimedia mixer functions the audio device list asks for a
// device's microphone line, behind an interface: the winmm back end in the
// program, a simulated mixer (SimulatedMixerApi.h) that tests install.
#pragma once

#include <windows.h>
#include <mmsystem.h>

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
