// The filter driver's control device, and the hidden window that gets its
// frame-status events as custom device events of the volume handle.

#include "klgenapi/GigEDriverClient.h"
#include "klgenapi/GenError.h"

#include <windows.h>
#include <dbt.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Corvane {
namespace VQGenTL {

// The event record's offsets are the platform's own; a 32-bit caller sees
// the GUID at 20 and the driver's values from 44 on.
static_assert(offsetof(DEV_BROADCAST_HANDLE, dbch_eventguid) == kEventGuidOffset, "event GUID offset");
static_assert(offsetof(DEV_BROADCAST_HANDLE, dbch_data) == kEventDataOffset, "event data offset");
static_assert(kDeviceEventCustom == DBT_CUSTOMEVENT, "custom device event");
#if !defined(_WIN64)
// The data begins at 40 and its first word fills 40 to 43, so the driver's values lie at 44, 48,
// 52, 56, 64 and 72.
static_assert(kEventGuidOffset == 20 && kEventDataOffset + 4 == 44 && kEventDataOffset + 8 == 48 &&
                  kEventDataOffset + 12 == 52 && kEventDataOffset + 16 == 56 && kEventDataOffset + 24 == 64 &&
                  kEventDataOffset + 32 == 72,
              "32-bit device event record");
// getDataItem sends the size of a pointer as its output length, which is 4 here.
static_assert(sizeof(void*) == 4, "a 32-bit caller's data items have 32-bit addresses");
// The linker looks each name up with one more leading underscore.
__asm__(".section .drectve\n"
        ".ascii \" -export:_isDriverInstalled@4 -export:_bindFilter@12 -export:_unbindFilter@4\"\n"
        ".ascii \" -export:_setFilterInfo@8 -export:_setNeedResend@8 -export:_getDataItem@12\"\n"
        ".ascii \" -export:_releaseDataItem@8 -export:_getLostFrameCount@8 -export:_startFilter@4\"\n"
        ".ascii \" -export:_stopFilter@4 -export:_setStreamEventCallback@12\"\n"
        ".text\n");
#endif

namespace Detail {

namespace {

wchar_t const kClassName[] = L"CorvaneGigEDriverWindow";
wchar_t const kWindowTitle[] = L"VQGigEDriver";

// Null when the volume did not open (constant-initialised: the library
// load opens it before other globals of this file would be set).
HANDLE g_volume = nullptr;
// Non-null exactly while events can be delivered: deliverDeviceEvent and notificationWindowMade
// test nothing else.
HWND g_window = nullptr;
HDEVNOTIFY g_notification = nullptr;
// Set just before the window is created and not reset by removeNotificationWindow, so neither a
// failed creation nor a removal leads to a second attempt.
bool g_windowTried = false;

void showErrorBox(char const* function)
{
    // Read before anything else, since later calls may overwrite the thread's error code. For the
    // same reason callers must come here straight after the call that failed.
    DWORD const code = GetLastError();
    char* message = nullptr;
    // With the allocate flag the system stores a buffer address in message, hence the cast of its
    // address. The buffer is released with LocalFree, and message stays null when no text was
    // found.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&message), 0, nullptr);
    std::string const text = message ? message : "";
    if (message)
        LocalFree(message);
    // The 40 spare bytes cover the fixed text and the number: 19 for " failed with error ", 2 for
    // ": ", at most 11 for the code as a signed integer and 1 for the terminator make 33.
    std::vector<char> box(std::strlen(function) + text.size() + 40);
    std::snprintf(box.data(), box.size(), "%s failed with error %d: %s", function, static_cast<int>(code),
                  text.c_str());
    MessageBoxA(nullptr, box.data(), "VQGigEDriver", MB_OK);
}

LRESULT CALLBACK driverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // For this message wParam is the event type and lParam the record's address, which may be
    // null; handleDeviceEvent does the filtering.
    if (message == WM_DEVICECHANGE) {
        handleDeviceEvent(static_cast<std::uintptr_t>(wParam), reinterpret_cast<unsigned char const*>(lParam));
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HMODULE thisModule()
{
    HMODULE module = nullptr;
    // Looks the module up by an address inside it, which gives this library and not the
    // executable. The reference count is left alone, so there is nothing to release and the
    // library is not kept loaded.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&driverWindowProc), &module);
    return module;
}

// Separate from g_windowTried, because a failed registration may be repeated while window creation
// may not.
bool g_classRegistered = false;

}  // namespace

IGigEDriverDevice* openPlatformDriver()
{
    IGigEDriverDevice* const driver = GigeCore::openFilterDriverDevice();
    // The library's own log, not the caller's standard output.
    KLGEN_LOG(KLGenApi::Detail::reportInfo, "%s", driver ? "Load Driver Success\n" : "Load Driver Failed.\n");
    // No read or write access is asked for: the handle serves only to name the volume when
    // registering for its events. It is opened even when the driver was not found.
    HANDLE const volume = CreateFileW(L"\\\\.\\HarddiskVolume1", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    KLGEN_LOG(KLGenApi::Detail::reportInfo, "%s",
              volume != INVALID_HANDLE_VALUE ? "Open HarddiskVolume1 Success\n" : "Open HarddiskVolume1 Failed.\n");
    // A failed open gives INVALID_HANDLE_VALUE, which is not null; it is mapped to null so that a
    // plain test of g_volume works.
    g_volume = volume != INVALID_HANDLE_VALUE ? volume : nullptr;
    return driver;
}

void closePlatformDriver(IGigEDriverDevice* device) { delete device; }

void ensureNotificationWindow()
{
    if (g_window || g_windowTried)
        return;
    HMODULE const module = thisModule();
    if (!g_classRegistered) {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        windowClass.lpfnWndProc = driverWindowProc;
        windowClass.hInstance = module;
        windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
        windowClass.hIconSm = windowClass.hIcon;
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        // The system frees this brush when the class is unregistered, so it must not be deleted
        // here.
        windowClass.hbrBackground = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
        windowClass.lpszClassName = kClassName;
        if (!RegisterClassExW(&windowClass)) {
            // The next bind tries again.
            showErrorBox("RegisterClassEx");
            return;
        }
        g_classRegistered = true;
    }
    // Made once per process, on the binding thread, never shown.
    g_windowTried = true;
    g_window = CreateWindowExW(WS_EX_CLIENTEDGE | WS_EX_APPWINDOW, kClassName, kWindowTitle, WS_OVERLAPPEDWINDOW, 0, 0,
                               0, 0, nullptr, nullptr, module, nullptr);
    // Without the volume there is nothing to register for, but the window stays and still takes
    // records from deliverDeviceEvent.
    if (!g_window || !g_volume)
        return;
    DEV_BROADCAST_HANDLE filter = {};
    filter.dbch_size = sizeof filter;
    filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    filter.dbch_handle = g_volume;
    // Copied as raw bytes, since the array already has the GUID's memory layout; handleDeviceEvent
    // compares against the same bytes.
    std::memcpy(&filter.dbch_eventguid, kDriverEventGuid, sizeof filter.dbch_eventguid);
    g_notification = RegisterDeviceNotificationW(g_window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!g_notification)
        showErrorBox("RegisterDeviceNotification");
}

void removeNotificationWindow()
{
    // The registration names the window as its target, so it ends before the window is destroyed.
    // Clearing both handles makes a second call do nothing.
    if (g_notification)
        UnregisterDeviceNotification(g_notification);
    g_notification = nullptr;
    if (g_window)
        DestroyWindow(g_window);
    g_window = nullptr;
}

bool notificationWindowMade() { return g_window != nullptr; }

void deliverDeviceEvent(std::uintptr_t eventType, unsigned char const* record)
{
    // SendMessageW returns only after the window procedure has handled the record. This matters
    // because gigeDriverNotification passes a record on its own stack; a posted message would find
    // it gone.
    if (g_window)
        SendMessageW(g_window, WM_DEVICECHANGE, static_cast<WPARAM>(eventType), reinterpret_cast<LPARAM>(record));
}

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
