/*
 * Writes data under a temporary name beside the target and moves it over the target only after
 * every write and the close succeeded.
 */
#include "DTReplaceFile_win.h"

#include <windows.h>

std::wstring DTTemporaryNameFor(const wchar_t* path) { return std::wstring(path ? path : L"") + L".partial"; }

bool DTCommitTemporary(const std::wstring& temporary, const wchar_t* path)
{
    if (path && MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(temporary.c_str());
    return false;
}

bool DTReplaceFile(const wchar_t* path, const uint8_t* data, size_t size)
{
    if (!path || !*path)
        return false;
    const std::wstring temporary = DTTemporaryNameFor(path);
    HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    // WriteFile takes a 32-bit count, so 2.5 GiB goes out in three pieces. Empty data skips the
    // loop and commits an empty file.
    while (ok && size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        ok = WriteFile(file, data, chunk, &written, nullptr) && written == chunk;
        data += chunk;
        size -= chunk;
    }
    // Closed even after a failed write, and before the move or delete, because the file was opened
    // without sharing.
    ok = CloseHandle(file) && ok;
    if (!ok) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return DTCommitTemporary(temporary, path);
}
