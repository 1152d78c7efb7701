#pragma once
// Raw Bayer files as the raw options dialog takes them in: the picture's
// size, its line bytes and the bytes before it, the pattern and the white
// balance switch, remembered under the program's "Raw" key.
#include <windows.h>

#include "measure/settings/Configuration.h"

namespace Quadrel {
class CImage;
}

#define LENSMARK_RAW_KEY LENSMARK_REGISTRY_KEY L"\\Raw"

struct RawOptions {
    int width = 0;
    int height = 0;
    int stride = 0;  // line bytes
    int offset = 0;  // bytes before the pixel data
    int bayer = 0;   // pattern 0..3
    int awb = 1;     // automatic white balance
};

// Reads the six values (creating the key when missing); a missing value
// keeps what options holds.
void LoadRawOptions(RawOptions* options, const wchar_t* key = LENSMARK_RAW_KEY);
void StoreRawOptions(const RawOptions& options, const wchar_t* key = LENSMARK_RAW_KEY);

enum class RawOutcome {
    NoSize,     // width or height not positive: the dialog only ends
    KeepOpen,   // the file cannot be read or is too short for the picture
    Decoded,    // picture holds the decoded file; the values were stored
    NotDecoded  // the decoder refused the data; the values were stored
};

// Applies the defaults a positive size brings (stride 0 or less becomes the
// width, a negative offset 0) to options.
void NormalizeRawOptions(RawOptions* options);

// Whether a file of fileSize bytes holds the whole picture: the lines must
// not overlap (stride at least the width) and stride x height + offset
// bytes must be there, counted in 64 bits.
bool RawFileFits(const RawOptions& options, long long fileSize);

// What OK in the raw options dialog does with the file at path.
RawOutcome ImportRawFile(const wchar_t* path, RawOptions* options, Quadrel::CImage* picture,
                         const wchar_t* key = LENSMARK_RAW_KEY);
