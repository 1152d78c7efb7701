/*
 * Draws a moving test picture that carries its frame number in a band of black and white blocks,
 * reads that number back, and converts the picture to RGB24 and YUY2. DrawTestPicture and
 * ReadFrameCounter must share BlockWidth and BandHeight, or the reader samples the wrong spots.
 * RGB pictures are stored bottom row first, while YUY2 comes out top row first.
 */
#include "platform/drivers/capture/SimPicture.h"

#include <algorithm>

namespace simcap {

namespace {

constexpr int kCounterBits = 32;

// A width of 640 gives blocks of 20 pixels; below 32 pixels the blocks are 1 wide and the low
// counter bits no longer fit.
int BlockWidth(int width) { return std::max(1, width / kCounterBits); }
int BandHeight(int height) { return std::max(1, std::min(16, height / 8)); }

}  // namespace

void DrawTestPicture(uint8_t* bits, int width, int height, uint32_t counter)
{
    const int block = BlockWidth(width);
    const int band = BandHeight(height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bits + static_cast<ptrdiff_t>(height - 1 - y) * width * 4;
        for (int x = 0; x < width; ++x) {
            uint8_t* px = row + x * 4;
            if (y < band) {
                int bit = x / block;
                // The highest bit is on the left: at width 640 a counter of 5 lights blocks 29 and
                // 31. Testing bit < kCounterBits first keeps the shift from going negative right
                // of the last block.
                bool on = bit < kCounterBits && ((counter >> (kCounterBits - 1 - bit)) & 1u) != 0;
                px[0] = px[1] = px[2] = on ? 255 : 0;
            } else {
                unsigned phase = static_cast<unsigned>(x + y) + counter * 4u;
                px[0] = static_cast<uint8_t>(phase);
                px[1] = static_cast<uint8_t>(phase * 2u);
                px[2] = static_cast<uint8_t>(255u - (phase & 0xFFu));
            }
            px[3] = 0;
        }
    }
}

uint32_t ReadFrameCounter(const uint8_t* bits, int width, int height, int bytes_per_pixel)
{
    const int block = BlockWidth(width);
    const int y = BandHeight(height) / 2;
    // Rows are padded to a multiple of 4 bytes: 642 RGB24 pixels take 1926 bytes, so the stride is
    // 1928.
    const int stride = (width * bytes_per_pixel + 3) & ~3;
    const uint8_t* row = bits + static_cast<ptrdiff_t>(height - 1 - y) * stride;
    uint32_t counter = 0;
    for (int bit = 0; bit < kCounterBits; ++bit) {
        int x = bit * block + block / 2;
        // At width 16 only the top 16 bits were drawn, so the result is counter >> 16.
        if (x >= width)
            break;
        counter = (counter << 1) | (row[x * bytes_per_pixel + 1] >= 128 ? 1u : 0u);
    }
    return counter;
}

int Rgb24FrameSize(int width, int height) { return ((width * 3 + 3) & ~3) * height; }

void Rgb32ToRgb24(const uint8_t* rgb32, int width, int height, uint8_t* rgb24)
{
    const int stride = (width * 3 + 3) & ~3;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = rgb32 + static_cast<ptrdiff_t>(y) * width * 4;
        uint8_t* out = rgb24 + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            out[x * 3 + 0] = in[x * 4 + 0];
            out[x * 3 + 1] = in[x * 4 + 1];
            out[x * 3 + 2] = in[x * 4 + 2];
        }
    }
}

void Rgb32ToYuy2(const uint8_t* rgb32, int width, int height, uint8_t* yuy2)
{
    // Black comes out as 16 and white as 235, since (220 * 255 + 128) / 256 is 219.
    auto luma = [](const uint8_t* p) { return (66 * p[2] + 129 * p[1] + 25 * p[0] + 128) / 256 + 16; };
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = rgb32 + static_cast<ptrdiff_t>(height - 1 - y) * width * 4;
        uint8_t* out = yuy2 + static_cast<ptrdiff_t>(y) * width * 2;
        // Two pixels share one chroma pair, so the last column of an odd width is not written.
        for (int x = 0; x + 1 < width; x += 2) {
            const uint8_t* a = in + x * 4;
            const uint8_t* b = a + 4;
            int r = (a[2] + b[2]) / 2, g = (a[1] + b[1]) / 2, bl = (a[0] + b[0]) / 2;
            out[x * 2 + 0] = static_cast<uint8_t>(luma(a));
            out[x * 2 + 1] = static_cast<uint8_t>((-38 * r - 74 * g + 112 * bl + 128) / 256 + 128);
            out[x * 2 + 2] = static_cast<uint8_t>(luma(b));
            out[x * 2 + 3] = static_cast<uint8_t>((112 * r - 94 * g - 18 * bl + 128) / 256 + 128);
        }
    }
}

}  // namespace simcap
