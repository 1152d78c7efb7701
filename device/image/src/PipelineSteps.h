#pragma once
// The steps of the raw Bayer chain that work on the raw frame or the output
// pixels directly (the working plane and its kernels live in CFilterBayer).

#include <cstddef>
#include <cstdint>

namespace sablon {

// Each line arrives read from both ends: byte 2k is pixel k, byte 2k + 1
// pixel n - 1 - k.
void ReorderLines(uint8_t* raw, int lineLength, int lineCount);

// Two-byte samples with ten significant bits to their top eight, in place.
void ReduceTenBitSamples(uint8_t* raw, size_t samples);

void DotFilter(uint8_t* raw, ptrdiff_t pitch, int width, int height, int threshold);

// Output gains of the 2 x 2 interpolation; green is not gained on the
// 24-bit path.
struct Gains2x2 {
    int red, green, blue;
    bool gainGreen;
};

// The 2 x 2 interpolation into 32-bit rows (4 x width bytes apart), in the
// arithmetic of the scalar or of the SSE2 form, colour or grey, with the
// edge fill. Frames narrower than 7 or lower than 5 are left alone.
void Interpolate2x2Rgb32(const uint8_t* raw, ptrdiff_t pitch, int width, int height, int bayerType,
                         const Gains2x2& gains, bool sse2Form, bool grey, uint8_t* output);

// The 24-bit path: rows 2 .. height - 3, columns 2 .. width - 2, black
// columns 0, 1 and width - 1.
void Interpolate2x2Rgb24(const uint8_t* raw, ptrdiff_t pitch, int width, int height, int bayerType, int redGain,
                         int blueGain, uint8_t* output, ptrdiff_t stride);

void Sharpen(uint8_t* pixels, int width, int height, const int32_t* table);

// The 24-bit buffer's white balance on the raw frame; false when it gives no
// finite gain (the caller keeps the previous ones).
bool MeasureSimple(const uint8_t* raw, ptrdiff_t pitch, int lines, int columns, int bayerType, int* red, int* green,
                   int* blue);
bool MeasureYCbCr(const uint8_t* raw, ptrdiff_t pitch, int lines, int columns, int bayerType, int* red, int* green,
                  int* blue);

// YUV to B, G, R, 255 by channel terms of 256 entries each, in the
// arithmetic a lookup of every Y, U, V would be built with: each channel
// clamped to 0..255, then truncated. (A table of all 2^24 answers held
// 64 MB for as long as the program ran, for cameras that never send YUV.)
struct YuvTerms {
    double redFromV[256], greenFromU[256], greenFromV[256], blueFromU[256];
};
const YuvTerms& SharedYuvTerms();

inline uint8_t ClampLevel(double v) { return v < 0.0 ? 0 : v > 255.0 ? 255 : static_cast<uint8_t>(v); }

inline uint32_t YuvPixel(const YuvTerms& t, int y, int u, int v)
{
    const uint32_t blue = ClampLevel(y + t.blueFromU[u]);
    const uint32_t green = ClampLevel((y - t.greenFromU[u]) - t.greenFromV[v]);
    const uint32_t red = ClampLevel(y + t.redFromV[v]);
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

}  // namespace sablon
