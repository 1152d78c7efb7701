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

}  // namespace sablon
