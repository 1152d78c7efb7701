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
    int n = MultiByteToWideChar(CP_ACP, 0, name, -1, out, capacity);
    if (n <= 0) {
        out[0] = 0;
        return;
    }
    out[capacity - 1] = 0;
}

void FTDefaultFileMissing(const wchar_t* path)
{
    MessageBoxW(nullptr, path, L"File missing!", MB_OK);
}
