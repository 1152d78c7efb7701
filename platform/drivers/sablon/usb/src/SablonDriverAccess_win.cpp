/*
 * Carries driver requests for the Sablon cameras to Windows, or to another back end installed in
 * its place. InterfacePath finds a path that Open takes, and the handle from Open goes to Request,
 * Result and Close. The installed pointer is read afresh on each SablonDriverAccess call; while it
 * is null, the Windows calls serve.
 */
#include "platform/drivers/sablon/usb/SablonDriverAccess.h"

#include <windows.h>
#include <setupapi.h>

#include <atomic>
#include <cwchar>
#include <vector>

namespace {

class CWindowsDriverAccess : public ISablonDriverAccess {
public:
    void* Open(const wchar_t* path, bool overlapped) override
    {
        // A failed open gives INVALID_HANDLE_VALUE, not null.
        return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
    }

    bool InterfacePath(const GUID& guid, int index, wchar_t* path, size_t count) override
    {
        if (!path || count == 0 || index < 0)
            return false;
        path[0] = L'\0';
        HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE)
            return false;
        bool found = false;
        SP_DEVICE_INTERFACE_DATA data = {};
        data.cbSize = sizeof(data);
        if (SetupDiEnumDeviceInterfaces(set, nullptr, &guid, static_cast<DWORD>(index), &data)) {
            DWORD size = 0;
            // Without a buffer this call fails by design and only reports the bytes needed, path
            // included.
            SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
            if (size >= sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
                std::vector<unsigned char> storage(size);
                auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
                // Windows expects the size of the fixed structure here, not that of the allocated
                // storage.
                detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
                // Strictly less leaves room for the terminator: 259 characters fit a count of 260,
                // 260 do not.
                if (SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr) &&
                    std::wcslen(detail->DevicePath) < count) {
                    std::wcscpy(path, detail->DevicePath);
                    found = true;
                }
            }
        }
        SetupDiDestroyDeviceInfoList(set);
        return found;
    }

    bool Request(void* handle, unsigned long code, void* in, unsigned long inSize, void* out, unsigned long outSize,
                 unsigned long* returned, OVERLAPPED* overlapped) override
    {
        DWORD got = 0;
        // An overlapped request still under way gives false with ERROR_IO_PENDING as the last
        // error; its byte count then comes from Result.
        const BOOL ok = DeviceIoControl(handle, code, in, inSize, out, outSize, &got, overlapped);
        if (returned)
            *returned = got;
        return ok != FALSE;
    }

    bool Result(void* handle, OVERLAPPED* overlapped, unsigned long* returned, bool wait) override
    {
        DWORD got = 0;
        // Without waiting, an unfinished request gives false with ERROR_IO_INCOMPLETE.
        const BOOL ok = GetOverlappedResult(handle, overlapped, &got, wait ? TRUE : FALSE);
        if (returned)
            *returned = got;
        return ok != FALSE;
    }

    bool Close(void* handle) override { return CloseHandle(handle) != FALSE; }
};

CWindowsDriverAccess g_windows;
// Not owned: an installed back end must outlive its use here, until null or another replaces it.
std::atomic<ISablonDriverAccess*> g_installed{nullptr};

}  // namespace

ISablonDriverAccess& SablonDriverAccess()
{
    ISablonDriverAccess* installed = g_installed.load();
    return installed ? *installed : g_windows;
}

void SetSablonDriverAccess(ISablonDriverAccess* access) { g_installed.store(access); }
