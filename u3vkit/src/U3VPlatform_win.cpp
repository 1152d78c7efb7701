// The Windows back ends: the USB3 Vision driver's devices through SetupAPI
// and DeviceIoControl, its notifications through a hidden window, and the
// USB host controllers and hubs through the hub driver's requests.

#include "u3vkit/U3VDriver.h"

#include <windows.h>
#include <cfgmgr32.h>
#include <dbt.h>
#include <setupapi.h>
#include <winioctl.h>
#include <usbioctl.h>

#include <cstring>
#include <string>
#include <vector>

namespace Corvane {
namespace VQGenTL {

namespace {

GUID const kDriverInterface = {0x26F8C75A, 0x940F, 0x423A, {0x8F, 0x38, 0xD0, 0x7A, 0xA2, 0x51, 0x39, 0x62}};
// Used twice: as the filter when the window registers, and again in notificationProc before the
// payload is decoded.
GUID const kDriverEvent = {0x0B8EFCE2, 0x57EE, 0x42E6, {0xB2, 0x38, 0x5C, 0xC0, 0x17, 0xE2, 0x96, 0x0D}};
GUID const kHostControllerInterface = {0x3ABF6F2D, 0x71C4, 0x462A, {0x8A, 0x92, 0x1E, 0x68, 0x61, 0xE6, 0xAF, 0x27}};

char const kWindowClass[] = "CorvaneU3VDriverWindow";
char const kWindowTitle[] = "VQU3VDriver";

// Converts in two passes, first for the byte count and then for the text. The length is passed
// explicitly, so no terminator is counted or written. An empty input returns early because the
// conversion call rejects a length of zero, and a failed conversion gives an empty string.
std::string narrow(wchar_t const* text, std::size_t count)
{
    if (count == 0)
        return std::string();
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(count), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(count), &out[0], bytes, nullptr, nullptr);
    return out;
}

bool interfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& data, std::string& path)
{
    DWORD size = 0;
    // Called without a buffer, this is expected to fail; it is made only for the size it reports.
    SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &size, nullptr);
    // Catches the case where no size was reported, and ensures that the fixed part of the
    // structure fits before cbSize is written into it.
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
        return false;
    std::vector<char> buffer(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    // SetupAPI wants the size of the fixed structure here, not the size of the buffer; any other
    // value makes the second call fail.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, nullptr, nullptr))
        return false;
    path.assign(detail->DevicePath, strnlen(detail->DevicePath, 259));
    return true;
}

// ---- the driver's devices ------------------------------------------------------

class CWinDriver : public IU3VDriverAccess {
public:
    // Gives one entry per present device, in enumeration order, and that position is the index
    // openDevice expects. A device lacking an interface, address or driver key is therefore still
    // added, with the matching flag left unset, since skipping it would shift the entries behind
    // it.
    bool listDevices(std::vector<SU3VDriverDevice>& devices) override
    {
        devices.clear();
        HDEVINFO set = SetupDiGetClassDevsA(&kDriverInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE)
            return false;
        SP_DEVINFO_DATA info;
        info.cbSize = sizeof info;
        for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &info); ++index) {
            SU3VDriverDevice device;
            char id[260] = {};
            if (CM_Get_Device_IDA(info.DevInst, id, 260, 0) == CR_SUCCESS)
                device.instanceId = id;
            SP_DEVICE_INTERFACE_DATA data;
            data.cbSize = sizeof data;
            // Only asks whether the device has a first interface; the data itself is not used.
            device.hasInterface = SetupDiEnumDeviceInterfaces(set, &info, &kDriverInterface, 0, &data) != FALSE;
            DWORD address = 0;
            if (SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_ADDRESS, nullptr, reinterpret_cast<PBYTE>(&address),
                                                  sizeof address, nullptr)) {
                device.hasBusAddress = true;
                device.busAddress = address;
            }
            char key[260] = {};
            // One byte less than the buffer is offered, so the last zero stays as terminator even
            // if the registry text comes without one.
            if (SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_DRIVER, nullptr, reinterpret_cast<PBYTE>(key),
                                                  sizeof key - 1, nullptr)) {
                device.hasDriverKey = true;
                device.driverKey = key;
            }
            devices.push_back(device);
        }
        SetupDiDestroyDeviceInfoList(set);
        return true;
    }

    U3VHandle openDevice(std::size_t index) override
    {
        // Enumerates again with the same class and flags as listDevices. The index means the same
        // device only while no device has come or gone in between.
        HDEVINFO set = SetupDiGetClassDevsA(&kDriverInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE)
            return nullptr;
        U3VHandle result = nullptr;
        SP_DEVINFO_DATA info;
        info.cbSize = sizeof info;
        SP_DEVICE_INTERFACE_DATA data;
        data.cbSize = sizeof data;
        std::string path;
        if (SetupDiEnumDeviceInfo(set, static_cast<DWORD>(index), &info) &&
            SetupDiEnumDeviceInterfaces(set, &info, &kDriverInterface, 0, &data) && interfacePath(set, data, path)) {
            // Share mode 0 makes the open exclusive: as long as this handle is open, another open
            // of the device fails.
            result = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        }
        SetupDiDestroyDeviceInfoList(set);
        return result;
    }

    void closeDevice(U3VHandle handle) override { CloseHandle(handle); }

    bool ioControl(U3VHandle handle, std::uint32_t code, void const* in, std::uint32_t inLength, void* out,
                   std::uint32_t outLength, std::uint32_t& returned) override
    {
        DWORD got = 0;
        // Without an OVERLAPPED structure the call returns only when the driver has finished the
        // request. The cast is needed because the API takes its input buffer as non-const.
        BOOL ok = DeviceIoControl(handle, code, const_cast<void*>(in), inLength, out, outLength, &got, nullptr);
        returned = got;
        return ok != FALSE;
    }

    // Nothing to store: notificationProc passes decoded notifications straight to
    // u3vHandleNotification.
    void setNotificationSink(PFN_U3V_NOTIFY) override {}
    bool usesNotificationWindow() const override { return true; }
};

// ---- the notification window -----------------------------------------------------

struct SNotifyState {
    // Guards the handles below, which are shared by the starting, the stopping and the
    // notification thread.
    CRITICAL_SECTION lock;
    HANDLE thread = nullptr;
    HWND window = nullptr;
    HDEVNOTIFY registration = nullptr;
    // INVALID_HANDLE_VALUE and not null marks "no volume", because that is how CreateFileA reports
    // failure.
    HANDLE volume = INVALID_HANDLE_VALUE;
    // Manual-reset event, set by the notification thread once its attempt to create the window is
    // over.
    HANDLE ready = nullptr;
    // A counted reference to the module holding the thread's code. The thread gives it back itself
    // when it ends.
    HMODULE pinned = nullptr;
    SNotifyState() { InitializeCriticalSection(&lock); }
};

SNotifyState& notifyState()
{
    static SNotifyState* state = new SNotifyState();  // outlives every unload order
    return *state;
}

void failureBox(char const* what)
{
    // Read before anything else, since the calls below can overwrite the thread's last error.
    DWORD error = GetLastError();
    char message[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, message,
                   sizeof message - 1, nullptr);
    char text[768];
    std::snprintf(text, sizeof text, "%s failed with error %d: %s", what, static_cast<int>(error), message);
    MessageBoxA(nullptr, text, kWindowTitle, MB_OK);
}

// Opens a volume solely to have a handle that the device notification can be registered on. Major
// version 6 and later use the fixed device name; before that, or if the version is not known, a
// drive letter for the same volume is searched. INVALID_HANDLE_VALUE is returned if none is found,
// and the window then runs without a registration.
HANDLE openNotificationVolume()
{
    OSVERSIONINFOA version;
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BOOL known = GetVersionExA(&version);
#pragma GCC diagnostic pop
    std::string path;
    if (known && version.dwMajorVersion >= 6) {
        path = "\\\\.\\HarddiskVolume1";
    } else {
        // If D: maps to the wanted volume, path becomes \\.\D: and the loop ends because path is
        // no longer empty. QueryDosDeviceA takes the name without a trailing backslash, hence the
        // three-character array.
        for (char letter = 'C'; letter <= 'Z' && path.empty(); ++letter) {
            char drive[3] = {letter, ':', 0};
            char target[MAX_PATH] = {};
            if (QueryDosDeviceA(drive, target, MAX_PATH) && std::strcmp(target, "\\Device\\HarddiskVolume1") == 0)
                path = std::string("\\\\.\\") + letter + ":";
        }
    }
    if (path.empty())
        return INVALID_HANDLE_VALUE;
    // An access mask of 0 asks for neither reading nor writing, which is enough for a
    // registration.
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
}

// Runs on the notification thread, which owns the window. A custom event is checked from the
// outside in (device type, size, event GUID) before its payload is decoded and handled.
LRESULT CALLBACK notificationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DEVICECHANGE:
        if (wParam == DBT_CUSTOMEVENT && lParam) {
            auto const* header = reinterpret_cast<DEV_BROADCAST_HDR const*>(lParam);
            // The header is common to several larger structures, so type and size must both fit
            // before it may be read as a DEV_BROADCAST_HANDLE.
            if (header->dbch_devicetype == DBT_DEVTYP_HANDLE &&
                header->dbch_size >= offsetof(DEV_BROADCAST_HANDLE, dbch_data)) {
                auto const* record = reinterpret_cast<DEV_BROADCAST_HANDLE const*>(lParam);
                if (IsEqualGUID(record->dbch_eventguid, kDriverEvent)) {
                    // The payload is what follows the fixed fields: a message whose size is the
                    // offset of dbch_data plus 12 carries 12 bytes.
                    std::size_t length = header->dbch_size - offsetof(DEV_BROADCAST_HANDLE, dbch_data);
                    SU3VNotification notification;
                    // The handler runs inside the window procedure, so later notifications wait
                    // until it returns.
                    if (u3vDecodeNotification(record->dbch_data, length, notification))
                        u3vHandleNotification(notification);
                }
            }
            return TRUE;
        }
        break;
    // Shutdown comes in steps: the posted WM_CLOSE destroys the window, WM_DESTROY posts the quit
    // message, and that ends the loop in notificationThread.
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Creates the window, registers it for the driver's events, reports ready and then pumps messages
// until the window is closed. Window and loop must share a thread, because Windows delivers a
// window's messages to the thread that created it.
DWORD WINAPI notificationThread(LPVOID)
{
    SNotifyState& state = notifyState();
    HINSTANCE module = GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = notificationProc;
    windowClass.hInstance = module;
    windowClass.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    windowClass.lpszClassName = kWindowClass;
    // Nothing here unregisters the class, so a second start in the same process finds it in place;
    // that is not an error.
    if (!RegisterClassExA(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        failureBox("RegisterClassEx");
    // The window is never shown; it exists to receive device broadcasts.
    HWND window = CreateWindowExA(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr,
                                  module, nullptr);
    // startNotificationThread holds this lock while it creates the thread, so once the thread gets
    // past this line the starter has stored the thread, ready and pinned values.
    EnterCriticalSection(&state.lock);
    state.window = window;
    if (window && state.volume != INVALID_HANDLE_VALUE) {
        DEV_BROADCAST_HANDLE filter = {};
        filter.dbch_size = sizeof filter;
        filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
        filter.dbch_handle = state.volume;
        filter.dbch_eventguid = kDriverEvent;
        // Kept in the shared state because stopNotificationThread, on another thread, has to undo
        // it.
        state.registration = RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (!state.registration)
            failureBox("RegisterDeviceNotification");
    }
    LeaveCriticalSection(&state.lock);
    // Copied before the event is set: once the starter goes on, a stop followed by a new start can
    // overwrite state.pinned.
    HMODULE pinned = state.pinned;
    // Set even if no window could be created, so the starter is released in that case too.
    SetEvent(state.ready);
    if (window) {
        MSG message;
        // GetMessageA returns 0 for the quit message and -1 for an error; both end the loop.
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    EnterCriticalSection(&state.lock);
    state.window = nullptr;
    LeaveCriticalSection(&state.lock);
    // The thread holds the library loaded while it runs its code, and lets
    // it go on its way out.
    if (pinned)
        FreeLibraryAndExitThread(pinned, 0);
    return 0;
}

// ---- the USB host controllers and hubs ------------------------------------------------

class CWinTopology : public IUsbTopologyAccess {
public:
    // Lists the host controllers with path, driver key and description. A missing key or
    // description leaves that string empty, but the controller is still listed.
    bool listHostControllers(std::vector<SUsbHostController>& controllers) override
    {
        controllers.clear();
        HDEVINFO set =
            SetupDiGetClassDevsA(&kHostControllerInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE)
            return false;
        // One index drives both the device and the interface enumeration, which pairs them by
        // position and so relies on one interface per controller. The first index at which a step
        // fails ends the list.
        for (DWORD index = 0;; ++index) {
            SP_DEVINFO_DATA info;
            info.cbSize = sizeof info;
            SP_DEVICE_INTERFACE_DATA data;
            data.cbSize = sizeof data;
            SUsbHostController controller;
            if (!SetupDiEnumDeviceInfo(set, index, &info) ||
                !SetupDiEnumDeviceInterfaces(set, nullptr, &kHostControllerInterface, index, &data) ||
                !interfacePath(set, data, controller.path))
                break;
            char key[260] = {};
            if (SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_DRIVER, nullptr, reinterpret_cast<PBYTE>(key),
                                                  sizeof key - 1, nullptr))
                controller.driverKey = key;
            char description[260] = {};
            if (SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_DEVICEDESC, nullptr,
                                                  reinterpret_cast<PBYTE>(description), sizeof description - 1,
                                                  nullptr))
                controller.description = description;
            controllers.push_back(controller);
        }
        SetupDiDestroyDeviceInfoList(set);
        return true;
    }

    // Turns INVALID_HANDLE_VALUE into null, so a caller has one failure value to test and must not
    // pass null on to closePath.
    U3VHandle openPath(std::string const& path) override
    {
        HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }

    void closePath(U3VHandle handle) override { CloseHandle(handle); }

    bool rootHubName(U3VHandle controller, std::string& name) override
    {
        return nameRequest(controller, IOCTL_USB_GET_ROOT_HUB_NAME, 0, 0, name);
    }

    bool portCount(U3VHandle hub, unsigned int& ports) override
    {
        // A zeroed node type means a hub, and that selects the HubInformation part read below.
        USB_NODE_INFORMATION node = {};
        DWORD got = 0;
        if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_INFORMATION, &node, sizeof node, &node, sizeof node, &got,
                             nullptr))
            return false;
        // USB hubs number their ports from 1, so the valid ports run from 1 up to and including
        // this count.
        ports = node.u.HubInformation.HubDescriptor.bNumberOfPorts;
        return true;
    }

    bool connectionInfoV2(U3VHandle hub, unsigned int port, bool& superSpeed) override
    {
        // The version-2 record as the hub driver defines it.
        struct {
            ULONG ConnectionIndex;
            // The size of the whole record: four fields of 4 bytes make 16.
            ULONG Length;
            ULONG SupportedUsbProtocols;
            ULONG Flags;
        } record = {port, 16, 4 /* USB 3.0 */, 0};
        DWORD got = 0;
        DWORD const code = CTL_CODE(FILE_DEVICE_USB, 279, METHOD_BUFFERED, FILE_ANY_ACCESS);
        if (!DeviceIoControl(hub, code, &record, sizeof record, &record, sizeof record, &got, nullptr))
            return false;
        // Bit 0 tells that the device runs at SuperSpeed or higher, bit 1 only that it could. A
        // USB 3 device on a USB 2 cable can give Flags 2, and superSpeed is then false.
        superSpeed = (record.Flags & 1u) != 0;
        return true;
    }

    bool connectionInfoEx(U3VHandle hub, unsigned int port, SUsbConnection& info) override
    {
        // The record ends in a list of open pipes. A USB device has at most 30 endpoints besides
        // endpoint 0, 15 in each direction, so this holds the longest list.
        std::vector<BYTE> buffer(sizeof(USB_NODE_CONNECTION_INFORMATION_EX) + 30 * sizeof(USB_PIPE_INFO));
        auto* record = reinterpret_cast<USB_NODE_CONNECTION_INFORMATION_EX*>(buffer.data());
        record->ConnectionIndex = port;
        DWORD got = 0;
        if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, record,
                             static_cast<DWORD>(buffer.size()), record, static_cast<DWORD>(buffer.size()), &got,
                             nullptr))
            return false;
        // 18 bytes is the fixed length of a USB device descriptor.
        std::memcpy(info.deviceDescriptor, &record->DeviceDescriptor, 18);
        info.currentConfigurationValue = record->CurrentConfigurationValue;
        info.speed = record->Speed;
        info.deviceIsHub = record->DeviceIsHub != 0;
        return true;
    }

    // The older request reports only whether the device is low speed. It fills info.lowSpeed and
    // leaves info.speed alone, while connectionInfoEx does the reverse.
    bool connectionInfo(U3VHandle hub, unsigned int port, SUsbConnection& info) override
    {
        std::vector<BYTE> buffer(sizeof(USB_NODE_CONNECTION_INFORMATION) + 30 * sizeof(USB_PIPE_INFO));
        auto* record = reinterpret_cast<USB_NODE_CONNECTION_INFORMATION*>(buffer.data());
        record->ConnectionIndex = port;
        DWORD got = 0;
        if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, record, static_cast<DWORD>(buffer.size()),
                             record, static_cast<DWORD>(buffer.size()), &got, nullptr))
            return false;
        std::memcpy(info.deviceDescriptor, &record->DeviceDescriptor, 18);
        info.currentConfigurationValue = record->CurrentConfigurationValue;
        info.lowSpeed = record->LowSpeed != 0;
        info.deviceIsHub = record->DeviceIsHub != 0;
        return true;
    }

    bool descriptorRequest(U3VHandle hub, unsigned int port, std::uint16_t value, std::uint16_t index,
                           std::uint16_t length, std::vector<std::uint8_t>& answer) override
    {
        std::size_t const head = sizeof(USB_DESCRIPTOR_REQUEST);
        // Request and answer share one buffer: the request structure first, then room for length
        // descriptor bytes.
        std::vector<BYTE> buffer(head + length, 0);
        auto* request = reinterpret_cast<USB_DESCRIPTOR_REQUEST*>(buffer.data());
        request->ConnectionIndex = port;
        // 0x80 is a standard request to the device with data coming back to the host. For
        // GET_DESCRIPTOR the high byte of wValue is the descriptor type and the low byte its
        // index, so 0x0302 asks for string descriptor 2.
        request->SetupPacket.bmRequest = 0x80;
        request->SetupPacket.bRequest = 6;  // GET_DESCRIPTOR
        request->SetupPacket.wValue = value;
        request->SetupPacket.wIndex = index;
        request->SetupPacket.wLength = length;
        DWORD got = 0;
        if (!DeviceIoControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, buffer.data(),
                             static_cast<DWORD>(buffer.size()), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                             nullptr) ||
            got < head)
            return false;
        // got counts the request structure too, so only the bytes after it are the descriptor. A
        // device may send less than was asked for, and the answer is then shorter, or empty if got
        // equals head.
        answer.assign(buffer.begin() + static_cast<std::ptrdiff_t>(head),
                      buffer.begin() + static_cast<std::ptrdiff_t>(got));
        return true;
    }

    bool hubName(U3VHandle hub, unsigned int port, std::string& name) override
    {
        return nameRequest(hub, IOCTL_USB_GET_NODE_CONNECTION_NAME, port, 1, name);
    }

    bool driverKeyName(U3VHandle hub, unsigned int port, std::string& key) override
    {
        return nameRequest(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, port, 1, key);
    }

private:
    // The name requests answer a size first, then the name in a buffer of
    // that size: (port,) actual length, wide name.
    static bool nameRequest(HANDLE handle, DWORD code, ULONG port, int hasPort, std::string& name)
    {
        // The head is the 4-byte length, preceded by the 4-byte port number where the request has
        // one.
        std::size_t const head = hasPort ? 8 : 4;
        // The 8 extra bytes give the first request room to succeed; only the actual length is
        // taken from its answer.
        std::vector<BYTE> small(head + 8, 0);
        std::memcpy(small.data(), &port, hasPort ? 4 : 0);
        DWORD got = 0;
        if (!DeviceIoControl(handle, code, small.data(), static_cast<DWORD>(small.size()), small.data(),
                             static_cast<DWORD>(small.size()), &got, nullptr))
            return false;
        ULONG actual = 0;
        std::memcpy(&actual, small.data() + (hasPort ? 4 : 0), 4);
        // The lower bound keeps the subtraction below from wrapping around, and the upper one
        // limits the allocation that a driver's answer can cause.
        if (actual < head || actual > 65536)
            return false;
        // A new zeroed buffer, so the port has to be written again before the second request.
        std::vector<BYTE> full(actual, 0);
        std::memcpy(full.data(), &port, hasPort ? 4 : 0);
        if (!DeviceIoControl(handle, code, full.data(), actual, full.data(), actual, &got, nullptr))
            return false;
        auto const* text = reinterpret_cast<wchar_t const*>(full.data() + head);
        // With a port and an actual length of 28 this gives (28 - 8) / 2 = 10 characters. The loop
        // stops at the terminator, or at the end of the buffer if there is none.
        std::size_t count = (actual - head) / sizeof(wchar_t);
        std::size_t used = 0;
        while (used < count && text[used])
            ++used;
        name = narrow(text, used);
        return true;
    }
};

}  // namespace

IU3VDriverAccess& platformDriverAccess()
{
    static CWinDriver driver;
    return driver;
}

IUsbTopologyAccess& platformTopologyAccess()
{
    static CWinTopology topology;
    return topology;
}

namespace Detail {

// Must not be called from DllMain: the new thread needs the loader lock to start, and the wait at
// the end would never finish.
void startNotificationThread()
{
    SNotifyState& state = notifyState();
    EnterCriticalSection(&state.lock);
    // A stored thread handle means a start has already been made, so repeated calls do nothing
    // until a stop clears it.
    if (state.thread) {
        LeaveCriticalSection(&state.lock);
        return;
    }
    // Opened before the thread exists, because the thread uses this handle for its registration.
    state.volume = openNotificationVolume();
    state.ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    state.pinned = nullptr;
    // Adds a reference to the module containing notificationThread, so the library cannot be
    // unloaded under the running thread. If the thread is not created, the reference is given back
    // below.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&notificationThread),
                       &state.pinned);
    state.thread = CreateThread(nullptr, 0, notificationThread, nullptr, 0, nullptr);
    if (!state.thread && state.pinned) {
        FreeLibrary(state.pinned);
        state.pinned = nullptr;
    }
    // Taken as copies so that the wait can happen without the lock. The thread needs the lock
    // before it sets the event, so waiting with it held would deadlock.
    HANDLE ready = state.ready;
    HANDLE thread = state.thread;
    LeaveCriticalSection(&state.lock);
    // The window exists once the caller goes on.
    if (thread) {
        // The thread handle is waited on as well, so a thread that ends early does not leave the
        // caller hanging.
        HANDLE waits[2] = {ready, thread};
        WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    }
}

// Takes the handles out of the shared state under the lock, then closes the window and optionally
// waits. Pass false for wait on the notification thread itself or under the loader lock, as the
// thread could not end while being waited for.
void stopNotificationThread(bool wait)
{
    SNotifyState& state = notifyState();
    EnterCriticalSection(&state.lock);
    HANDLE thread = state.thread;
    HWND window = state.window;
    // Unregistered before the volume is closed, because the registration refers to that handle.
    if (state.registration)
        UnregisterDeviceNotification(state.registration);
    state.registration = nullptr;
    if (state.volume != INVALID_HANDLE_VALUE)
        CloseHandle(state.volume);
    state.volume = INVALID_HANDLE_VALUE;
    // From here on a second stop finds no thread and returns early.
    state.thread = nullptr;
    // Released before the wait, since the ending thread takes the lock once more to clear its
    // window.
    LeaveCriticalSection(&state.lock);
    // Posted, not destroyed directly: only the thread that created a window can destroy it.
    if (window)
        PostMessageA(window, WM_CLOSE, 0, 0);
    if (!thread)
        return;
    if (wait)
        WaitForSingleObject(thread, INFINITE);
    // Closes only this handle; without the wait, the thread may still be running.
    CloseHandle(thread);
    EnterCriticalSection(&state.lock);
    if (state.ready)
        CloseHandle(state.ready);
    state.ready = nullptr;
    LeaveCriticalSection(&state.lock);
}

bool notificationThreadStarted()
{
    SNotifyState& state = notifyState();
    EnterCriticalSection(&state.lock);
    // A thread whose window could not be created counts as not started.
    bool started = state.thread != nullptr && state.window != nullptr;
    LeaveCriticalSection(&state.lock);
    return started;
}

}  // namespace Detail

}  // namespace VQGenTL
}  // namespace Corvane
