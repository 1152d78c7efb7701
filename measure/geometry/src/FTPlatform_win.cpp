/*
 * Does the same platform work through the wide Windows calls, so paths need no conversion.
 */
#include "FTPlatform.h"

#include <windows.h>

#include <string>

FILE* FTOpenFile(const wchar_t* path, const char* mode)
{
    std::wstring wideMode(mode, mode + strlen(mode));
    return _wfopen(path, wideMode.c_str());
}

void FTAnsiToFaceName(const char* name, FTFaceChar* out, int capacity)
{
    // Cleared first, so a failed conversion leaves an empty name and a short one is terminated.
    for (int i = 0; i < capacity; ++i)
        out[i] = 0;
    // The first call asks for the length, which includes the terminator because of the -1; the
    // second one converts.
    int n = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (n <= 0)
        return;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name, -1, &wide[0], n);
    // Long family names are cut, keeping the terminator.
    for (int i = 0; i < capacity - 1 && wide[static_cast<size_t>(i)]; ++i)
        out[i] = wide[static_cast<size_t>(i)];
}

void FTDefaultFileMissing(const wchar_t* path) { MessageBoxW(nullptr, path, L"File missing!", MB_OK); }
