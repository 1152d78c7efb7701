#pragma once
// Text rasteriser: FreeType fonts drawn into 32-bit BGRA pixel buffers for
// measurement labels, text elements and the recorder's time stamp.

#include <cstddef>

#ifdef _WIN32
typedef wchar_t FTFaceChar;
#else
typedef char16_t FTFaceChar;  // UTF-16, as in the Windows record
#endif

// Laid out as the Windows LOGFONTW record (92 bytes).
struct FTLogFontW {
    int lfHeight;
    int lfWidth;
    int lfEscapement;
    int lfOrientation;
    int lfWeight;
    unsigned char lfItalic;
    unsigned char lfUnderline;
    unsigned char lfStrikeOut;
    unsigned char lfCharSet;
    unsigned char lfOutPrecision;
    unsigned char lfClipPrecision;
    unsigned char lfQuality;
    unsigned char lfPitchAndFamily;
    FTFaceChar lfFaceName[32];
};
static_assert(sizeof(FTLogFontW) == 92, "FTLogFontW must match LOGFONTW");

// Laid out as FreeType's FT_Bitmap.
struct FTBitmap {
    unsigned int rows;
    unsigned int width;
    int pitch;
    unsigned char* buffer;
    unsigned short num_grays;
    unsigned char pixel_mode;
    unsigned char palette_mode;
    void* palette;
};

enum FTGlyphParts : unsigned {
    FTGlyphOneBitMap = 0x01,
    FTGlyphCoverage = 0x02,
    FTGlyphMetrics = 0x10,
};

// One rendered glyph, kept per UTF-16 code unit.
struct FTGlyph {
    int minx, maxx, miny, maxy;
    int yoffset;  // rows from the line top down to the glyph's top row
    int advance;
    unsigned int index;   // FreeType glyph index, 0 until looked up
    unsigned int stored;  // FTGlyphParts
    FTBitmap bitmap;      // one-bit map
    FTBitmap pixmap;      // coverage map, one byte a pixel
    void* slot;           // FreeType slot of the last successful load
    unsigned short code;
};

struct FTFontOptions {
    int reserved0 = 0;
    // Greater than 0: drawing stops at the first character that does not
    // fit horizontally.
    int clip = 2;
    int reserved2 = 0;
    int reserved3 = 0;
    int reserved4 = 0;
    int reserved5 = 0;
};

// Called before each character is drawn; it may change the colour for this
// and the following characters of the same call. The result is ignored.
typedef int (*FTColorCallback)(int index, int x, int y, int advance, int cellKind, unsigned char* red,
                               unsigned char* green, unsigned char* blue, int userData);

class FTFont {
public:
    enum Status { FileMissing = 10 };

    virtual ~FTFont() {}
    virtual void GetDescription(FTLogFontW* out) = 0;
    virtual const FTFaceChar* GetFaceName() = 0;
    virtual const wchar_t* GetFontFile() = 0;
    virtual FTGlyph* GetGlyph(wchar_t code) = 0;
    // Both draw calls return the number of characters handled; count < 1
    // or beyond the string means the whole string.
    virtual int DrawText(const wchar_t* text, int count, int x, int y) = 0;
    virtual int DrawTextBlended(const wchar_t* text, int count, int x, int y) = 0;
    // Pixels are blue, green, red, alpha; (x, y) is at pixels + y * pitch + x * 4.
    virtual void SetTarget(unsigned char* pixels, int width, int height, int pitch) = 0;
    virtual void MeasureText(const wchar_t* text, int count, int* width, int* height) = 0;
    virtual void SetOptions(const FTFontOptions* options) = 0;
    virtual FTFontOptions* GetOptions() = 0;
    virtual int GetHeight() = 0;
    virtual int SetUserData(int value) = 0;
    virtual void SetColorCallback(FTColorCallback callback) = 0;
    virtual void SetColor(unsigned char r, unsigned char g, unsigned char b) = 0;
};
