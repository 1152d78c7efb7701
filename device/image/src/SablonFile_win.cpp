/*
 * Writes a list of memory pieces one after another into a file through Win32, replacing an
 * existing file, and checks the bitmap header's layout at compile time.
 */
#include "device/image/SablonImageImpl.h"

#include <windows.h>

#include <cstddef>

// The header goes to disk as raw bytes, so its layout must equal the Windows structure.
static_assert(sizeof(SablonBitmapInfoHeader) == sizeof(BITMAPINFOHEADER), "bitmap info header layout");
static_assert(offsetof(SablonBitmapInfoHeader, biSizeImage) == offsetof(BITMAPINFOHEADER, biSizeImage),
              "bitmap info header layout");
static_assert(offsetof(SablonBitmapInfoHeader, biClrImportant) == offsetof(BITMAPINFOHEADER, biClrImportant),
              "bitmap info header layout");

bool WriteSablonFile(const wchar_t* path, const SablonFilePiece* pieces, size_t count)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    for (size_t i = 0; ok && i < count; ++i) {
        const auto* p = static_cast<const BYTE*>(pieces[i].data);
        for (size_t left = pieces[i].size; ok && left > 0;) {
            // WriteFile counts in 32 bits, so larger pieces go in steps of at most 1 GiB; 2.5 GiB
            // takes three calls.
            const DWORD chunk = static_cast<DWORD>(left > 0x40000000 ? 0x40000000 : left);
            DWORD written = 0;
            ok = WriteFile(file, p, chunk, &written, nullptr) && written == chunk;
            p += chunk;
            left -= chunk;
        }
    }
    CloseHandle(file);
    return ok;
}
