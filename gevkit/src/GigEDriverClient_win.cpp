// The filter driver's control device and the hidden window that receives
// its custom device notifications.

#include "gevkit/GigEDriverClient.h"

#include <windows.h>
#include <dbt.h>

#include <cstdio>
#include <cstring>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

namespace {

GUID const kDriverEvent = {0x6cd059a7, 0x2021, 0x49ed, {0xa8, 0xfc, 0xd5, 0x69, 0x29, 0x38, 0x3a, 0x07}};

// Shared by the threads that start and stop notifications and the notification thread, which fills
// in window and registration. The volume handle survives a stop, so a restart can register with it
// again. It starts as INVALID_HANDLE_VALUE because that, not null, is how CreateFileA reports
// failure.
struct NotificationState {
    HANDLE volume = INVALID_HANDLE_VALUE;
    HDEVNOTIFY registration = nullptr;
    HWND window = nullptr;
    HANDLE thread = nullptr;
    HANDLE ready = nullptr;
};

NotificationState g_state;

void showFailure(char const* what)
{
    // Read the code before anything else, since later API calls can overwrite it. The message box
    // then blocks the calling thread until it is dismissed.
    DWORD code = GetLastError();
    char message[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, message,
                   sizeof message, nullptr);
    char text[768];
    std::snprintf(text, sizeof text, "%s failed with error %lu: %s", what, static_cast<unsigned long>(code), message);
    MessageBoxA(nullptr, text, "VQGigEDriver", MB_OK);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DEVICECHANGE:
        if (wParam == DBT_CUSTOMEVENT && lParam) {
            DEV_BROADCAST_HDR const* header = reinterpret_cast<DEV_BROADCAST_HDR const*>(lParam);
            if (header->dbch_devicetype == DBT_DEVTYP_HANDLE) {
                DEV_BROADCAST_HANDLE const* record = reinterpret_cast<DEV_BROADCAST_HANDLE const*>(lParam);
                if (IsEqualGUID(record->dbch_eventguid, kDriverEvent)) {
                    // The payload starts at dbch_data and its length is what remains of the
                    // record. In a 64-bit build the offset is 52, so a dbch_size of 84 gives 32
                    // bytes; a size of 52 or less gives 0 instead of wrapping around.
                    std::size_t offset = offsetof(DEV_BROADCAST_HANDLE, dbch_data);
                    std::uint32_t size =
                        record->dbch_size > offset ? static_cast<std::uint32_t>(record->dbch_size - offset) : 0;
                    gigeDriverNotification(record->dbch_data, size);
                }
            }
        }
        return TRUE;
    // Closing runs in steps: DestroyWindow sends WM_DESTROY, which posts the quit message, which
    // makes GetMessageW return 0 and ends the loop.
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Creates the window on this thread because Windows delivers a window's messages to the thread
// that created it. Driver callbacks reached through windowProc therefore run here, and a slow one
// delays the notifications behind it.
DWORD WINAPI notificationThread(LPVOID)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = CreateSolidBrush(0xC0C0C0);
    windowClass.lpszClassName = L"CorvaneGigEDriverWindow";
    // An existing class is accepted because it stays registered after the thread ends, so a
    // restart finds it already there.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        showFailure("RegisterClassEx");
    g_state.window =
        CreateWindowExW(WS_EX_APPWINDOW | WS_EX_CLIENTEDGE, L"CorvaneGigEDriverWindow", L"VQGigEDriver",
                        WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Registration needs an open volume handle. Without one the window still runs but isn't
    // registered for the driver's events.
    if (g_state.window && g_state.volume != INVALID_HANDLE_VALUE) {
        DEV_BROADCAST_HANDLE filter = {};
        filter.dbch_size = sizeof filter;
        filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
        filter.dbch_handle = g_state.volume;
        filter.dbch_eventguid = kDriverEvent;
        g_state.registration = RegisterDeviceNotificationW(g_state.window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (!g_state.registration)
            showFailure("RegisterDeviceNotification");
    }
    // Signalled even when window creation or registration failed, so the starting thread needn't
    // sit out its full timeout.
    SetEvent(g_state.ready);
    if (!g_state.window)
        return 0;
    MSG message;
    for (;;) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // GetMessageW returns 0 for the quit message and -1 for an error, so a plain truth test
        // would keep looping on errors.
        if (got == 0 || got == -1)
            break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

HANDLE openVolume()
{
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    DWORDLONG mask = 0;
    VER_SET_CONDITION(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    VER_SET_CONDITION(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    VER_SET_CONDITION(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    // Minor version and service pack stay zero, so the test means 6.0 or later: 6.1 passes, 5.1
    // fails and takes the drive letter search.
    version.dwMajorVersion = 6;
    bool vistaOrLater =
        VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
    char path[32] = "\\\\.\\HarddiskVolume1";
    if (!vistaOrLater) {
        path[0] = 0;
        // Looks for the letter mapped to exactly that volume. If D: is the match, the path becomes
        // \\.\D:; if no letter from C to Z matches, the function gives up.
        for (char letter = 'C'; letter <= 'Z'; ++letter) {
            char drive[3] = {letter, ':', 0};
            char target[MAX_PATH] = "";
            if (QueryDosDeviceA(drive, target, sizeof target) &&
                std::strcmp(target, "\\Device\\HarddiskVolume1") == 0) {
                std::snprintf(path, sizeof path, "\\\\.\\%c:", letter);
                break;
            }
        }
        if (!path[0])
            return INVALID_HANDLE_VALUE;
    }
    // An access mask of 0 asks for neither read nor write rights; the handle serves only to
    // register for notifications.
    return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                       nullptr);
}

}  // namespace

IGigEDriverDevice* openPlatformDriver()
{
    IGigEDriverDevice* const driver = GigeCore::openFilterDriverDevice();
    if (!driver)
        return nullptr;
    // Opened once and kept. It must be set before the notification thread starts, because that
    // thread reads it just once, when registering. A failure here doesn't stop the driver from
    // being returned.
    if (g_state.volume == INVALID_HANDLE_VALUE)
        g_state.volume = openVolume();
    return driver;
}

bool notificationThreadRunning() { return g_state.thread != nullptr; }

void startNotificationThread()
{
    if (g_state.thread)
        return;
    // Created before the thread that signals it. The wait is capped at 5 seconds, so returning
    // doesn't prove that the window exists.
    g_state.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_state.thread = CreateThread(nullptr, 0, notificationThread, nullptr, 0, nullptr);
    if (g_state.thread && g_state.ready)
        WaitForSingleObject(g_state.ready, 5000);
}

void stopNotificationThread()
{
    // Unregistering comes first, so that no new events are directed at a window about to close.
    if (g_state.registration) {
        UnregisterDeviceNotification(g_state.registration);
        g_state.registration = nullptr;
    }
    if (g_state.window) {
        // Ends the window's message loop.
        PostMessageW(g_state.window, WM_CLOSE, 0, 0);
    }
    if (g_state.thread) {
        // Gives the loop up to 500 ms to finish. Closing the handle doesn't end the thread;
        // clearing the field lets a later start create a new one.
        WaitForSingleObject(g_state.thread, 500);
        CloseHandle(g_state.thread);
        g_state.thread = nullptr;
    }
    g_state.window = nullptr;
    if (g_state.ready) {
        CloseHandle(g_state.ready);
        g_state.ready = nullptr;
    }
}

// The notification window of this process, for the tests.
HWND notificationWindow() { return g_state.window; }

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
