// Helpers of the shell tests: registry reads and writes below the test
// prefix's HKEY_CURRENT_USER (those of the settings' tests), a camera kind
// and an effect plug-in that the test program itself exports.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Quadrel/Effect.h"
#include "Quadrel/EffectFactory.h"
#include "Quadrel/Pattern.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"
#include "measure/settings/tests/registry_test_util_win.h"

namespace shelltest {

// Runs what the thread's queue holds, without waiting.
void Pump();
// Dispatches this thread's messages (a graph's events come that way) until
// the condition holds or the safety net of `ms` runs out: false then. The
// net is for a hang only: on a busy machine a video's first thumbnail took
// over 30 s.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 120000);
// A file of the test videos made for the strip, by name.
std::wstring Media(const char* name);
// Writes a 32-bit BMP of width x height pixels (0xAARRGGBB), bottom row
// first.
void WriteBmp32(const std::wstring& path, int width, int height, const std::vector<uint32_t>& pixels);
// The plain files of a folder.
std::vector<std::wstring> FilesIn(const std::wstring& folder);
// A build of the report library for the tests, by its folder: "echo" writes
// the text it is handed beside the picture; "incomplete" lacks
// "insertExcel".
std::wstring ReportsinkVariant(const wchar_t* name);

// Camera-factory ports that find nothing on this machine.
int NoDrive(int, uint8_t*);
CMirelDevice* NoDevice(int);
CMirelDevice* NoProduct(const wchar_t*);
void NoUsb(std::vector<std::wstring>* ids);
CVelCamera* NoSablon(CMirelDevice*, int);
void NoCameras(CVelCameraFactory*);
int NoView(int, CaptureViewInfo*);

// The registry helpers and the camera-settings suite of the settings' tests.
using settingstest::CameraKey;
using settingstest::CameraSettings;
using settingstest::DeleteTree;
using settingstest::kCamerasKey;
using settingstest::KeyExists;
using settingstest::ReadDword;
using settingstest::ReadString;
using settingstest::SubKeys;
using settingstest::WriteDword;
using settingstest::WriteString;

// A camera that is plugged in and does what it is asked.
class PluggedCamera : public CVelCamera {
public:
    PluggedCamera(int width = 640, int height = 480)
    {
        m_nWidth = width;
        m_nHeight = height;
    }
    int DeviceOpen() override { return 1; }
    int DevicePrepare() override { return 1; }
    int DeviceStart() override { return 1; }
    int DevicePause() override { return 1; }
    int DeviceResume() override { return 1; }
    int DeviceStop() override { return 1; }
    int GetSerialNumber(char*) override { return 0; }
    int SetSerialNumber(int) override { return 0; }
};

class TestCamera : public CVelCamera {
public:
    explicit TestCamera(const wchar_t* name) { StoreName(name); }
    int GetSerialNumber(char*) override { return 0; }
    int SetSerialNumber(int) override { return 0; }
};

// The effect CreateEffect makes: its threshold and whether it read its key.
class ThresholdEffect final : public Quadrel::CEffect {
public:
    void* DeletingDestructor(unsigned int flags) override;
    HRESULT GetName(wchar_t*, unsigned int, int) override { return E_NOTIMPL; }
    HRESULT GetGUID(GUID* out) override;
    int ReservedA() override { return 0; }
    HRESULT SaveSettings(HKEY key) override;
    HRESULT LoadSettings(HKEY key) override;
    HRESULT HasOptions(int* out) override
    {
        *out = 0;
        return S_OK;
    }
    HRESULT ReservedB(int) override { return S_OK; }
    HRESULT ReservedC(int*) override { return S_OK; }
    HRESULT GetThreshold(int* out) override
    {
        *out = threshold;
        return S_OK;
    }
    HRESULT SetThreshold(int value) override
    {
        threshold = value;
        return S_OK;
    }
    HRESULT Initialize() override { return S_OK; }
    HRESULT Uninitialize() override { return S_OK; }
    HRESULT Process(Quadrel::CImage*, const Quadrel::CImage*, int, int) override { return S_OK; }
    int threshold = 0;
    DWORD ownValue = 0;
};

extern const GUID kTestEffectGuid;
extern const GUID kTestPatternGuid;

// The pattern object CreatePattern makes: counts the keys it was handed.
class KeyPattern final : public Quadrel::CPattern {
public:
    void* DeletingDestructor(unsigned int flags) override
    {
        if (flags & 1)
            delete this;
        return this;
    }
    HRESULT Process(Quadrel::CImage*, int, int, int) override { return S_OK; }
    HRESULT ReservedA() override { return S_OK; }
    HRESULT ReservedB() override { return S_OK; }
    HRESULT ReservedC() override { return S_OK; }
    HRESULT SaveSettings(HKEY key) override
    {
        ++saves;
        return RegSetValueExW(key, L"Own", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ownValue), 4) == ERROR_SUCCESS
                   ? S_OK
                   : E_FAIL;
    }
    HRESULT LoadSettings(HKEY key) override
    {
        DWORD size = 4;
        RegQueryValueExW(key, L"Own", nullptr, nullptr, reinterpret_cast<BYTE*>(&ownValue), &size);
        return S_OK;
    }
    HRESULT ReservedD() override { return S_OK; }
    HRESULT SetMainWindow(HWND window) override
    {
        mainWindow = window;
        return S_OK;
    }
    HRESULT Initialize() override { return S_OK; }
    HRESULT Uninitialize() override { return S_OK; }
    int saves = 0;
    DWORD ownValue = 0;
    HWND mainWindow = nullptr;
};

// A pattern factory offering KeyPattern from this program.
class TestPatterns {
public:
    TestPatterns();
    ~TestPatterns();
    Quadrel::CPatternFactory factory;
    Quadrel::CPatternBridge* bridge;
};

// An effect factory offering ThresholdEffect from this program.
class TestEffects {
public:
    TestEffects();
    ~TestEffects();
    Quadrel::CEffectFactory factory;
    Quadrel::CEffectBridge* bridge;
};

}  // namespace shelltest
