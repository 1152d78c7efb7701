// The simulated capture devices: which exist, what they offer and how
// they answer. The built-in table describes the default set; a test (or a
// developer) changes it through the control key before the devices are
// registered or created, because the program creates them through the
// system device enumerator and cannot hand them settings itself.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace simcap {

// HKEY_CURRENT_USER\<kControlKey>\<device name>, values:
//   "Absent"      DWORD  non-zero: not registered in its category
//   "Formats"     SZ     capture formats, "RGB24 640x480;MJPG 1280x720;..."
//   "Sets"        DWORD  the maker's property sets answered, bit k for kind k
//   "Refuse"      SZ     property ids refused with a device error, "2;6"
//   "RemoveAfter" DWORD  frames delivered before the device is pulled out
//   "Lines"       SZ     the input lines of an audio device, "Line In;Mic"
//   "Buffers"     DWORD  100 ms sound buffers before the stream ends
constexpr wchar_t kControlKey[] = L"Software\\Lensmark\\SimCapture";

enum class PixelFormat { RGB24, RGB32, MJPG, YUY2 };

struct VideoFormat {
    PixelFormat format;
    int width;
    int height;
};

struct VideoDevice {
    const CLSID* clsid;
    std::wstring name;
    std::wstring device_path;
    // 0: a foreign webcam with formats; otherwise bit k set answers the
    // maker's property set of kind k.
    unsigned sets = 0;
    bool preview_only = false;
    std::vector<VideoFormat> formats;
    std::vector<unsigned> refused;
    int remove_after = -1;
    bool absent = false;
};

struct AudioDevice {
    const CLSID* clsid;
    std::wstring name;
    std::vector<std::wstring> lines;
    int buffers = -1;  // 100 ms buffers before the stream ends, -1 for no end
    bool absent = false;
};

// The built-in devices, in registration order.
std::vector<VideoDevice> DefaultVideoDevices();
std::vector<AudioDevice> DefaultAudioDevices();

// The same with the control key's overrides applied.
std::vector<VideoDevice> VideoDevices();
std::vector<AudioDevice> AudioDevices();

// One device by class identifier, with its overrides; false when unknown.
bool FindVideoDevice(REFCLSID clsid, VideoDevice* device);
bool FindAudioDevice(REFCLSID clsid, AudioDevice* device);

// Text forms of the control values, shared with the tests that write them.
bool ParseFormats(const std::wstring& text, std::vector<VideoFormat>* formats);
std::wstring FormatsText(const std::vector<VideoFormat>& formats);

}  // namespace simcap
