// The project file ".prj": a 32-bit BMP of the picture followed by the
// image's calibration and one record per element. This layer only turns
// bytes into records and back; the image element makes the elements.
// Little-endian throughout; strings are UTF-16 code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "measure/settings/ProgramCodes.h"  // an element's kind is its lensmark::ToolCode

const size_t DTBitmapHeadersSize = 54;
const size_t DTProjectHeaderSize = 32;
const size_t DTProjectRecordSize = 556;
// Code units of the record's name field, the last one always zero.
const size_t DTProjectNameUnits = 256;

// A string of the file: missing (count 0) or present, possibly empty.
struct DTProjectString {
    bool present = false;
    std::u16string text;  // without the terminating zero
};

struct DTProjectPoint {
    float x = 0;
    float y = 0;
};

struct DTProjectElement {
    int32_t kind = 0;
    int32_t unit = 0;
    std::u16string name;  // at most 255 code units
    int32_t fill = 0;
    int32_t lineCap = 0;
    uint32_t penWeight = 0;  // as stored: scaled by picture width / 1024
    uint32_t color = 0;
    uint32_t textSize = 0;  // as stored, like the pen weight
    uint32_t textColor = 0;
    int32_t labelX = 0;
    int32_t labelY = 0;
    std::vector<DTProjectPoint> points;
    DTProjectString font;
    DTProjectString file;  // clip-art picture
    float scaleX = 1.0f;   // clip-art
    float scaleY = 1.0f;
    DTProjectString text;  // text element
};

struct DTProject {
    int32_t width = 0;  // picture size, from the bitmap header
    int32_t height = 0;
    double scale = 1.0;
    double magnification = 1.0;
    std::vector<DTProjectElement> elements;
};

// The whole file. pixels is the picture's top row, rows pitch bytes apart,
// 4 bytes a pixel (blue, green, red, alpha); the file keeps them bottom-up.
// False when the picture has no size.
bool DTWriteProject(const DTProject& project, const uint8_t* pixels, int pitch, std::vector<uint8_t>& out);
// The part after the pixel rows alone, appended to out (its size and
// picture come from the bitmap headers, which this part has not).
void DTWriteProjectBody(const DTProject& project, std::vector<uint8_t>& out);

// The 54 bitmap header bytes: the picture size and how many pixel bytes
// follow them. False for a picture without pixels (a size or bit depth of
// 0), a bit depth no BMP has, or a byte count beyond 64 bits.
//
// Each reader, on failure, says what is wrong in *problem when it is given.
bool DTReadBitmapHeaders(const uint8_t* data, size_t size, int32_t* width, int32_t* height, uint64_t* pixelBytes,
                         std::string* problem = nullptr);
// The part after the pixel rows: header, records, points and strings. Every
// count and length is checked against the bytes that are left; strings must
// end in their zero; negative counts, non-finite values, a scale that is not
// positive, a magnification outside 1e-6 .. 1e6 and bytes after the last
// record make the whole file unreadable.
bool DTReadProjectBody(const uint8_t* data, size_t size, DTProject& project, std::string* problem = nullptr);
// The whole file, headers, pixels and body.
bool DTReadProject(const uint8_t* data, size_t size, DTProject& project, std::string* problem = nullptr);
// Pen weights and text sizes are stored as value x width / 1024 (a 32-bit
// product shifted right by 10). Restoring divides back, rounding up so that
// a restored value stores again as the same number, then keeps the result
// within lo..hi. Without a width the stored value is taken as it is.
uint32_t DTStoreScaled(int value, int width);
int DTRestoreScaled(uint32_t stored, int width, int lo, int hi);
const int DTPenWeightMin = 0;
const int DTPenWeightMax = 64;
const int DTTextSizeMin = 8;
const int DTTextSizeMax = 64;

// Whether a path from a project file names a file on a drive of this
// machine by its drive letter ("C:\..." or "C:/..."). Network (UNC) and
// device paths and relative paths are not local; a drive mapped to a share
// is told apart by the Windows side.
bool DTIsDriveLetterPath(const std::u16string& path);
