/*
 * Supplies what the shell tests share: message loops, file and path helpers, camera-factory ports
 * that find nothing, and stand-alone effect and pattern factories. TestEffects and TestPatterns
 * fill a factory by hand with bridges that name the test program as their module, and publish it
 * through the global pointer for as long as they live. The exported CreateEffect and CreatePattern
 * at the end make the objects behind those bridges, so no plug-in file is needed.
 */
#include "shell_test_util_win.h"

#include <gtest/gtest.h>

#include "measure/settings/CameraConfig.h"

namespace shelltest {

// The condition is tested before the deadline, so one that is already true returns without
// dispatching anything, and one that comes true in the last round still counts.
bool PumpUntil(const std::function<bool()>& done, DWORD ms)
{
    const ULONGLONG deadline = GetTickCount64() + ms;
    while (!done()) {
        if (GetTickCount64() >= deadline)
            return false;
        // The wait is capped at 20 ms because the condition may change without a message arriving,
        // for example from another thread.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    return true;
}

// `pixels` must hold width x height values; the count is not checked against the header. A failed
// open ends only this function, since the assertion returns from here and not from the calling
// test.
void WriteBmp32(const std::wstring& path, int width, int height, const std::vector<uint32_t>& pixels)
{
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    // For 2 x 2 pixels the headers take 14 + 40 = 54 bytes and the data 16, giving 70. Rows of
    // 32-bit pixels need no padding.
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size() * 4);
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(handle, &file, sizeof(file), &written, nullptr);
    WriteFile(handle, &info, sizeof(info), &written, nullptr);
    WriteFile(handle, pixels.data(), static_cast<DWORD>(pixels.size() * 4), &written, nullptr);
    CloseHandle(handle);
}

std::wstring Media(const char* name)
{
    std::string path = std::string(LENSMARK_SHELL_MEDIA) + "/" + name;
    // Widens character by character, which is right only for ASCII paths.
    std::wstring wide(path.begin(), path.end());
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    return wide;
}

void Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // Turns key presses into character messages, which are posted to the same queue and so
        // handled by this loop too; PumpUntil leaves this step out.
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::wstring ReportsinkVariant(const wchar_t* name)
{
    // The empty wide literal in front makes the joined literal wide, so the macro has to be a
    // plain string literal.
    std::wstring path = std::wstring(L"" REPORTSINK_VARIANTS) + L"\\" + name + L"\\Reportsink.dll";
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    return path;
}

// A missing folder gives an empty list, just like an empty one. Names come in the order the system
// returns them, so sort them before comparing several.
std::vector<std::wstring> FilesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.emplace_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

int NoDrive(int, uint8_t*) { return 0; }
CMirelDevice* NoDevice(int) { return nullptr; }
CMirelDevice* NoProduct(const wchar_t*) { return nullptr; }
// Clears the list so that entries already in it do not count as found devices.
void NoUsb(std::vector<std::wstring>* ids) { ids->clear(); }
CVelCamera* NoSablon(CMirelDevice*, int) { return nullptr; }
void NoCameras(CVelCameraFactory*) {}
int NoView(int, CaptureViewInfo*) { return 0; }

// {6C1D2E44-9B0A-4E51-8A77-3C2F1D0B5E19}
const GUID kTestEffectGuid = {0x6c1d2e44, 0x9b0a, 0x4e51, {0x8a, 0x77, 0x3c, 0x2f, 0x1d, 0x0b, 0x5e, 0x19}};

// {0F3B9C21-5A7E-4D08-B1C4-2E6A8D9F7031}
const GUID kTestPatternGuid = {0x0f3b9c21, 0x5a7e, 0x4d08, {0xb1, 0xc4, 0x2e, 0x6a, 0x8d, 0x9f, 0x70, 0x31}};

TestPatterns::TestPatterns()
{
    bridge = new Quadrel::CPatternBridge(GetModuleHandleW(nullptr), L"shell_tests", L"Keys", kTestPatternGuid);
    factory.m_bridges.push_back(bridge);
    // The count is set by hand because no folder is loaded; it has to match the bridges added.
    factory.m_nCount = 1;
    g_pPatternFactory = &factory;
}

TestPatterns::~TestPatterns()
{
    // Withdraws the global pointer first, as `factory` is destroyed right after this body. The
    // module is cleared because it is the running program, which must not be unloaded.
    g_pPatternFactory = nullptr;
    bridge->m_hModule = nullptr;
}

void* ThresholdEffect::DeletingDestructor(unsigned int flags)
{
    // Bit 0 asks for the memory to be freed as well; the returned address must then not be used.
    if (flags & 1)
        delete this;
    return this;
}

HRESULT ThresholdEffect::GetGUID(GUID* out)
{
    *out = kTestEffectGuid;
    return S_OK;
}

HRESULT ThresholdEffect::SaveSettings(HKEY key)
{
    return RegSetValueExW(key, L"Own", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ownValue), 4) == ERROR_SUCCESS
               ? S_OK
               : E_FAIL;
}

HRESULT ThresholdEffect::LoadSettings(HKEY key)
{
    DWORD size = 4;
    // The result is ignored: if the value is absent, ownValue keeps what it had and the call still
    // succeeds.
    RegQueryValueExW(key, L"Own", nullptr, nullptr, reinterpret_cast<BYTE*>(&ownValue), &size);
    return S_OK;
}

TestEffects::TestEffects()
{
    auto* plugIn = new Quadrel::CPlugIn(L"shell_tests", GetModuleHandleW(nullptr));
    bridge = new Quadrel::CEffectBridge(plugIn, L"Threshold", kTestEffectGuid);
    // The module belongs to the plug-in here, not to the bridge, which is why the destructor
    // clears it there.
    plugIn->m_bridges.push_back(bridge);
    factory.m_plugIns.push_back(plugIn);
    factory.m_nCount = 1;
    g_pEffectFactory = &factory;
}

TestEffects::~TestEffects()
{
    g_pEffectFactory = nullptr;
    // The module is the test program itself: nothing to unload.
    for (Quadrel::CPlugIn* plugIn : factory.m_plugIns)
        plugIn->m_hModule = nullptr;
}

}  // namespace shelltest

extern "C" __declspec(dllexport) Quadrel::CEffect* __cdecl CreateEffect(const GUID* id)
{
    // A missing or foreign id yields null; otherwise each call makes a new object, which the
    // caller has to release.
    if (id == nullptr || !IsEqualGUID(*id, shelltest::kTestEffectGuid))
        return nullptr;
    return new shelltest::ThresholdEffect;
}

extern "C" __declspec(dllexport) Quadrel::CPattern* __cdecl CreatePattern() { return new shelltest::KeyPattern; }
