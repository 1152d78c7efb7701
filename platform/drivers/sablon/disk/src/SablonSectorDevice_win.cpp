/*
 * Gives raw sector access through the Windows file API and holds the switch between that back end
 * and an installed one. The helpers at the end work on a device from either, combining seek and
 * transfer into one call that also copes with a null device.
 */
#include "platform/drivers/sablon/disk/SablonSectorDevice.h"

#include <windows.h>

#include <atomic>

namespace sablon {
namespace {

class CWinSectorDevice : public CSectorDevice {
public:
    explicit CWinSectorDevice(HANDLE handle) : m_handle(handle) {}
    ~CWinSectorDevice() override { CloseHandle(m_handle); }

    bool Seek(uint64_t offset) override
    {
        LONG high = static_cast<LONG>(offset >> 32);
        // 0xFFFFFFFF can be a valid low half of a position, so only the last error tells it from
        // failure, and a stale error must be cleared first.
        SetLastError(NO_ERROR);
        const DWORD low = SetFilePointer(m_handle, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
        return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
    }
    bool Read(void* buffer, uint32_t bytes, uint32_t* done) override
    {
        DWORD n = 0;
        const BOOL ok = ReadFile(m_handle, buffer, bytes, &n, nullptr);
        *done = n;
        return ok != FALSE;
    }
    bool Write(const void* buffer, uint32_t bytes, uint32_t* done) override
    {
        DWORD n = 0;
        const BOOL ok = WriteFile(m_handle, buffer, bytes, &n, nullptr);
        *done = n;
        return ok != FALSE;
    }

private:
    HANDLE m_handle;
};

class CWinSectorBackend : public CSectorBackend {
public:
    CSectorDevice* Open(const wchar_t* path) override
    {
        // Disks and volumes already exist and are usually in use, hence OPEN_EXISTING and both
        // share modes. Without the overlapped flag, transfers block until done.
        HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return nullptr;
        return new CWinSectorDevice(h);
    }
    wchar_t SystemVolumeLetter() override
    {
        wchar_t dir[MAX_PATH];
        const UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
        // A result of MAX_PATH or more means the buffer was too small; the colon test rejects
        // paths without a drive letter.
        if (n < 2 || n >= MAX_PATH || dir[1] != L':')
            return 0;
        const wchar_t c = dir[0];
        return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    }
};

CWinSectorBackend g_windows;
std::atomic<CSectorBackend*> g_installed{nullptr};

}  // namespace

CSectorBackend* GetSectorBackend()
{
    // Loaded once, so the null test and the returned pointer agree even if another thread installs
    // a back end meanwhile.
    CSectorBackend* b = g_installed.load();
    return b ? b : &g_windows;
}

void SetSectorBackend(CSectorBackend* backend) { g_installed.store(backend); }

uint32_t ReadSectorsPartial(CSectorDevice* device, uint64_t offset, void* buffer, uint32_t bytes)
{
    uint32_t done = 0;
    if (!device || !device->Seek(offset) || !device->Read(buffer, bytes, &done))
        return 0;
    return done;
}

bool ReadSectorsAt(CSectorDevice* device, uint64_t offset, void* buffer, uint32_t bytes)
{
    return ReadSectorsPartial(device, offset, buffer, bytes) == bytes;
}

bool WriteSectorsAt(CSectorDevice* device, uint64_t offset, const void* buffer, uint32_t bytes)
{
    uint32_t done = 0;
    return device && device->Seek(offset) && device->Write(buffer, bytes, &done) && done == bytes;
}

}  // namespace sablon
