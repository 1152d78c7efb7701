// The simulated devices registered once for every test program that needs
// them: registering again while another program enumerates would take
// them away from it for a moment.
#pragma once

#include <string>

#include "platform/drivers/capture/tests/simcap_test_util_win.h"

inline HRESULT EnsureSimCapRegistered()
{
    bool video = false;
    bool audio = false;
    for (const EnumeratedDevice& d : EnumerateCategory(CLSID_VideoInputDeviceCategory)) {
        video = video || d.friendly_name == L"SimCam USB Webcam";
    }
    for (const EnumeratedDevice& d : EnumerateCategory(CLSID_AudioInputDeviceCategory)) {
        audio = audio || d.friendly_name == L"SimAudio USB Capture";
    }
    return video && audio ? S_OK : RegisterSimCap();
}
