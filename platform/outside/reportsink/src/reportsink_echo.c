/* The report library as the export's tests load it: it makes no document
 * or spreadsheet but writes the text it is handed, UTF-16 with a
 * byte-order mark, into a file beside the picture, so that the tests read
 * back exactly what crossed. Built with REPORTSINK_NO_EXCEL it lacks
 * "insertExcel". */
#include <windows.h>

#include <wchar.h>

#include "platform/outside/reportsink/Reportsink.h"

static void WriteBeside(const wchar_t* picture, const wchar_t* suffix, const wchar_t* text)
{
    size_t length, stem, suffixLength, textLength;
    wchar_t* path;
    HANDLE file;
    DWORD written;
    static const unsigned char bom[2] = {0xFF, 0xFE};

    if (picture == NULL || text == NULL)
        return;
    length = wcslen(picture);
    stem = length;
    /* The extension goes when its dot comes after the last folder mark. */
    for (size_t i = length; i > 0; --i) {
        if (picture[i - 1] == L'\\' || picture[i - 1] == L'/')
            break;
        if (picture[i - 1] == L'.') {
            stem = i - 1;
            break;
        }
    }
    suffixLength = wcslen(suffix);
    path = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (stem + suffixLength + 1) * sizeof(wchar_t));
    if (path == NULL)
        return;
    memcpy(path, picture, stem * sizeof(wchar_t));
    memcpy(path + stem, suffix, (suffixLength + 1) * sizeof(wchar_t));
    file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    HeapFree(GetProcessHeap(), 0, path);
    if (file == INVALID_HANDLE_VALUE)
        return;
    textLength = wcslen(text);
    WriteFile(file, bom, sizeof(bom), &written, NULL);
    WriteFile(file, text, (DWORD)(textLength * sizeof(wchar_t)), &written, NULL);
    CloseHandle(file);
}

__declspec(dllexport) void __cdecl insertWord(ReportsinkString picture, ReportsinkString text)
{
    WriteBeside(picture.pszData, REPORTSINK_WORD_SUFFIX, text.pszData);
    ReportsinkStringRelease(picture);
    ReportsinkStringRelease(text);
}

#ifndef REPORTSINK_NO_EXCEL
__declspec(dllexport) void __cdecl insertExcel(ReportsinkString picture, const wchar_t* text)
{
    WriteBeside(picture.pszData, REPORTSINK_EXCEL_SUFFIX, text);
    ReportsinkStringRelease(picture);
}
#endif
