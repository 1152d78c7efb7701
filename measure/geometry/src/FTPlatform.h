#pragma once
// The few calls of the text rasteriser that differ between Windows and the
// native build.

#include "measure/geometry/FTFont.h"

#include <cstdio>

// Opens a file by its wide path (the C runtime's wide open on Windows).
FILE* FTOpenFile(const wchar_t* path, const char* mode);

// Converts a family name from the ANSI code page into `out` (at most
// `capacity` units, always terminated).
void FTAnsiToFaceName(const char* name, FTFaceChar* out, int capacity);

// The default file-missing handler: a message box on Windows.
void FTDefaultFileMissing(const wchar_t* path);
