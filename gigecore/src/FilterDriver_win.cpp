/*
 * Opens the filter driver's device and passes control requests to it. The handle is opened for
 * overlapped use, yet control blocks until its request has ended, so callers see a plain
 * synchronous call. The caller of openFilterDriverDevice owns the object, whose destructor closes
 * the handle; null means the device could not be opened.
 */
#include "gigecore/FilterDriver.h"

#include <windows.h>

namespace GigeCore {

namespace {

class CWindowsDriver : public IGigEDriverDevice {
public:
    explicit CWindowsDriver(HANDLE handle) : m_handle(handle) {}
    ~CWindowsDriver() override { CloseHandle(m_handle); }
    bool control(std::uint32_t code, void const* input, std::uint32_t inputLength, void* output,
                 std::uint32_t outputLength) override
    {
        // The handle is overlapped: each request waits for its own event.
        OVERLAPPED overlapped = {};
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!overlapped.hEvent)
            return false;
        DWORD returned = 0;
        BOOL ok = DeviceIoControl(m_handle, code, const_cast<void*>(input), inputLength, output, outputLength,
                                  &returned, &overlapped);
        // A pending request is waited for without limit, since the driver may still use overlapped
        // and the caller's buffers until it ends.
        if (!ok && GetLastError() == ERROR_IO_PENDING)
            ok = GetOverlappedResult(m_handle, &overlapped, &returned, TRUE);
        // Read before CloseHandle, which may set an error of its own.
        DWORD const error = GetLastError();
        CloseHandle(overlapped.hEvent);
        // The caller sees the failed request's own error.
        SetLastError(error);
        return ok != FALSE;
    }

private:
    HANDLE m_handle;
};

}  // namespace

IGigEDriverDevice* openFilterDriverDevice()
{
    HANDLE const handle =
        CreateFileW(L"\\\\.\\vqGenIVozForEthernet", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    return handle != INVALID_HANDLE_VALUE ? new CWindowsDriver(handle) : nullptr;
}

}  // namespace GigeCore
