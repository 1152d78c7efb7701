/*
 * Does the same whole-file reading and writing with Win32 handles, moving the data in bounded
 * chunks and checking the count of each one. Results are true or false only; GetLastError is not
 * passed on.
 */
#include <windows.h>

#include <algorithm>

#include "file_io.h"

namespace Quadrel {

namespace {
constexpr DWORD kReadChunk = 1024;
}

bool ReadWholeFile(const wchar_t* path, uint64_t maxSize, std::vector<uint8_t>& out)
{
    out.clear();
    if (path == nullptr)
        return false;
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 && static_cast<uint64_t>(size.QuadPart) < maxSize;
    if (ok) {
        out.assign(static_cast<size_t>(size.QuadPart), 0);
        size_t done = 0;
        while (ok && done < out.size()) {
            // The smaller of the two keeps the last read inside the buffer: 2,500 bytes are read
            // as 1,024, 1,024 and 452.
            DWORD want = static_cast<DWORD>(std::min<size_t>(kReadChunk, out.size() - done));
            DWORD got = 0;
            // A read that delivers nothing before the reported size means the file
            // shrank under us; waiting for more would never end.
            ok = ReadFile(file, out.data() + done, want, &got, nullptr) && got > 0;
            done += got;
        }
    }
    CloseHandle(file);
    if (!ok)
        out.clear();
    return ok;
}

bool WriteWholeFile(const wchar_t* path, const uint8_t* data, uint64_t size)
{
    if (path == nullptr)
        return false;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    uint64_t done = 0;
    while (ok && done < size) {
        // WriteFile takes a 32-bit count while size has 64 bits, so a chunk is at most 1 MiB. A
        // size of zero skips the loop and leaves an empty file.
        DWORD want = static_cast<DWORD>(std::min<uint64_t>(size - done, 1u << 20));
        DWORD wrote = 0;
        ok = WriteFile(file, data + done, want, &wrote, nullptr) && wrote == want;
        done += wrote;
    }
    if (!CloseHandle(file))
        ok = false;
    // The file was opened without sharing, so it can be deleted only after the handle is closed.
    if (!ok)
        DeleteFileW(path);
    return ok;
}

}  // namespace Quadrel
