/*
 * Keeps the table of simulated video and audio devices and lets the registry change it.
 * DefaultVideoDevices and DefaultAudioDevices build the fixed entries; VideoDevices and
 * AudioDevices lay over them what each device's subkey under kControlKey in HKEY_CURRENT_USER
 * holds, matched by device name. Nothing is cached: a call to these two, also through
 * FindVideoDevice and FindAudioDevice, reads the registry again, so a changed value counts from
 * the next call on. The text form of a format list is read by ParseFormats and written by
 * FormatsText.
 */
#include "platform/drivers/capture/SimDevices.h"

#include <cwchar>
#include <cwctype>

#include "platform/drivers/capture/SimGuids.h"

namespace simcap {

namespace {

// The usual USB video class interface in a device path.
const wchar_t kVideoInterface[] = L"{65e8773d-8f56-11d0-a3b9-00a0c9223196}";

std::wstring UsbPath(const wchar_t* vid, const wchar_t* pid, const wchar_t* instance)
{
    return std::wstring(L"\\\\?\\usb#vid_") + vid + L"&pid_" + pid + L"#" + instance + L"#" + kVideoInterface;
}

// Gives null when the subkey cannot be opened, which the callers take as no overrides; otherwise
// the caller must close the key.
HKEY OpenDeviceKey(const std::wstring& name)
{
    std::wstring path = std::wstring(kControlKey) + L"\\" + name;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// *value is meaningful only after true: a stored value of another type may have overwritten it
// before the type check.
bool ReadDword(HKEY key, const wchar_t* name, DWORD* value)
{
    DWORD size = sizeof(*value);
    DWORD type = 0;
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD;
}

bool ReadText(HKEY key, const wchar_t* name, std::wstring* value)
{
    DWORD size = 0;
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return false;
    // size is in bytes and a stored string need not end in a null, so one zeroed character is
    // added. "YUY2 640x480" stored with its null is 26 bytes, which makes 14 characters here, cut
    // to 12 below.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&text[0]), &size) != ERROR_SUCCESS) {
        return false;
    }
    text.resize(wcslen(text.c_str()));
    *value = text;
    return true;
}

// Empty parts are dropped: "a;;b" gives a and b, and an empty text gives no parts. The last part
// ends at text.size(), which puts start one past it and ends the loop.
std::vector<std::wstring> Split(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L';', start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

struct FormatName {
    PixelFormat format;
    const wchar_t* name;
};
const FormatName kFormatNames[] = {
    {PixelFormat::RGB24, L"RGB24"},
    {PixelFormat::RGB32, L"RGB32"},
    {PixelFormat::MJPG, L"MJPG"},
    {PixelFormat::YUY2, L"YUY2"},
};

void ApplyOverrides(VideoDevice* device)
{
    HKEY key = OpenDeviceKey(device->name);
    if (key == nullptr)
        return;
    DWORD value = 0;
    if (ReadDword(key, L"Absent", &value))
        device->absent = value != 0;
    // Only bits 1 to 3 are kept: 0x1F becomes 0xE, and 1 becomes 0.
    if (ReadDword(key, L"Sets", &value))
        device->sets = value & 0xE;
    if (ReadDword(key, L"RemoveAfter", &value))
        device->remove_after = static_cast<int>(value);
    std::wstring text;
    // The result of ParseFormats is not needed: on a bad text it leaves the default formats in
    // place.
    if (ReadText(key, L"Formats", &text))
        ParseFormats(text, &device->formats);
    if (ReadText(key, L"Refuse", &text)) {
        // A stored value replaces the whole list, so an empty one clears it; a part that does not
        // start with a number becomes 0.
        device->refused.clear();
        for (const std::wstring& id : Split(text))
            device->refused.push_back(static_cast<unsigned>(wcstoul(id.c_str(), nullptr, 10)));
    }
    RegCloseKey(key);
}

void ApplyOverrides(AudioDevice* device)
{
    HKEY key = OpenDeviceKey(device->name);
    if (key == nullptr)
        return;
    DWORD value = 0;
    if (ReadDword(key, L"Absent", &value))
        device->absent = value != 0;
    if (ReadDword(key, L"Buffers", &value))
        device->buffers = static_cast<int>(value);
    std::wstring text;
    if (ReadText(key, L"Lines", &text))
        device->lines = Split(text);
    RegCloseKey(key);
}

}  // namespace

// All or nothing: *formats is written only after every part has been read. "YUY2 640x480;MJPG
// 1280x720" gives two formats, while one unknown name or a size of 0 fails the whole text. Names
// are case-sensitive, and an empty text succeeds with an empty list.
bool ParseFormats(const std::wstring& text, std::vector<VideoFormat>* formats)
{
    std::vector<VideoFormat> parsed;
    for (const std::wstring& part : Split(text)) {
        wchar_t name[16] = {};
        int width = 0, height = 0;
        if (swscanf(part.c_str(), L"%15ls %dx%d", name, &width, &height) != 3 || width <= 0 || height <= 0)
            return false;
        bool known = false;
        for (const FormatName& f : kFormatNames) {
            if (wcscmp(f.name, name) != 0)
                continue;
            parsed.push_back({f.format, width, height});
            known = true;
        }
        if (!known)
            return false;
    }
    *formats = parsed;
    return true;
}

// Joins the formats in the form ParseFormats reads back, such as "RGB24 640x480;MJPG 640x480".
std::wstring FormatsText(const std::vector<VideoFormat>& formats)
{
    std::wstring text;
    for (const VideoFormat& f : formats) {
        if (!text.empty())
            text += L";";
        for (const FormatName& n : kFormatNames) {
            if (n.format == f.format)
                text += n.name;
        }
        text += L" " + std::to_wstring(f.width) + L"x" + std::to_wstring(f.height);
    }
    return text;
}

std::vector<VideoDevice> DefaultVideoDevices()
{
    // The positions match the CreateInstance numbers in g_Templates, so 3 goes with
    // CLSID_SimCamKind1 in both; keep the two in step.
    std::vector<VideoDevice> devices(6);
    // Foreign webcams, in the foreign vendor's path form.
    devices[0].clsid = &CLSID_SimCamWebcam;
    devices[0].name = L"SimCam USB Webcam";
    devices[0].device_path = UsbPath(L"046d", L"0825", L"6&1a2b3c4d&0&0000");
    devices[0].formats = {{PixelFormat::RGB24, 640, 480}, {PixelFormat::MJPG, 640, 480},
                          {PixelFormat::RGB32, 640, 480}, {PixelFormat::YUY2, 640, 480},
                          {PixelFormat::MJPG, 1280, 720}, {PixelFormat::RGB32, 1280, 720}};
    devices[1].clsid = &CLSID_SimCamPreview;
    devices[1].name = L"SimCam Preview Webcam";
    devices[1].device_path = UsbPath(L"046d", L"0826", L"6&1a2b3c4d&0&0001");
    devices[1].preview_only = true;
    devices[1].formats = {{PixelFormat::RGB32, 640, 480}, {PixelFormat::RGB24, 1280, 720}};
    devices[2].clsid = &CLSID_SimCamYuy2;
    devices[2].name = L"SimCam YUY2 Webcam";
    devices[2].device_path = UsbPath(L"0c45", L"6340", L"6&1a2b3c4d&0&0002");
    devices[2].formats = {{PixelFormat::YUY2, 640, 480}, {PixelFormat::YUY2, 1280, 720}};
    // The maker's cameras, with product ids on both sides of the rule that
    // tells the device layer's own cameras apart (0780 and 1001 are the
    // layer's, 1002 is not).
    devices[3].clsid = &CLSID_SimCamKind1;
    devices[3].name = L"Sablon DS Camera K1";
    devices[3].device_path = UsbPath(L"5e4b", L"0780", L"7&2b3c4d5e&0&0001");
    devices[3].sets = 1u << 1;
    devices[4].clsid = &CLSID_SimCamKind2;
    devices[4].name = L"Sablon DS Camera K2";
    devices[4].device_path = UsbPath(L"5e4b", L"1002", L"7&2b3c4d5e&0&0002");
    devices[4].sets = 1u << 2;
    devices[5].clsid = &CLSID_SimCamKind13;
    devices[5].name = L"Sablon DS Camera K3";
    devices[5].device_path = UsbPath(L"5e4b", L"1001", L"7&2b3c4d5e&0&0003");
    devices[5].sets = (1u << 1) | (1u << 3);
    return devices;
}

std::vector<AudioDevice> DefaultAudioDevices()
{
    std::vector<AudioDevice> devices(2);
    devices[0].clsid = &CLSID_SimAudioUsb;
    devices[0].name = L"SimAudio USB Capture";
    devices[0].lines = {L"Line In", L"Microphone (USB)"};
    devices[1].clsid = &CLSID_SimAudioLine;
    devices[1].name = L"SimAudio Line Capture";
    devices[1].lines = {L"Line In"};
    return devices;
}

std::vector<VideoDevice> VideoDevices()
{
    std::vector<VideoDevice> devices = DefaultVideoDevices();
    for (VideoDevice& d : devices)
        ApplyOverrides(&d);
    return devices;
}

std::vector<AudioDevice> AudioDevices()
{
    std::vector<AudioDevice> devices = DefaultAudioDevices();
    for (AudioDevice& d : devices)
        ApplyOverrides(&d);
    return devices;
}

// Absent devices are found too, since only the class id is compared; *device is left alone when
// nothing matches.
bool FindVideoDevice(REFCLSID clsid, VideoDevice* device)
{
    for (const VideoDevice& d : VideoDevices()) {
        if (!IsEqualCLSID(*d.clsid, clsid))
            continue;
        *device = d;
        return true;
    }
    return false;
}

bool FindAudioDevice(REFCLSID clsid, AudioDevice* device)
{
    for (const AudioDevice& d : AudioDevices()) {
        if (!IsEqualCLSID(*d.clsid, clsid))
            continue;
        *device = d;
        return true;
    }
    return false;
}

}  // namespace simcap
