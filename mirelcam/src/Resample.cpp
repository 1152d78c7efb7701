#include <cstring>

#include "mirelcam/MirelPicture.h"

namespace mirelvoz {

BilinearWeights WeightsFor(int fx, int fy)
{
    BilinearWeights w;
    w.w11 = (fx * fy) >> 8;
    w.w01 = fx - w.w11;
    w.w10 = fy - w.w11;
    w.w00 = 256 - fx - fy + w.w11;
    return w;
}

namespace {

inline uint32_t Load(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Bytes 0 and 2 in one product, bytes 1 and 3 in another: each lane holds
// at most 255 * 256, so the sums never reach the next lane.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t c, uint32_t d, const BilinearWeights& w)
{
    const uint32_t m = 0x00FF00FFu;
    uint32_t even = (a & m) * w.w00 + (b & m) * w.w01 + (c & m) * w.w10 + (d & m) * w.w11;
    uint32_t odd = ((a >> 8) & m) * w.w00 + ((b >> 8) & m) * w.w01 + ((c >> 8) & m) * w.w10 + ((d >> 8) & m) * w.w11;
    return ((even >> 8) & m) | (odd & ~m);
}

}  // namespace

void Resample32(const PictureView& src, const PictureView& dst)
{
    if (dst.width <= 0 || dst.height <= 0 || src.width < 2 || src.height < 2)
        return;
    const uint32_t stepX = static_cast<uint32_t>((static_cast<int64_t>(src.width - 1) * 65536) / dst.width);
    const uint32_t stepY = static_cast<uint32_t>((static_cast<int64_t>(src.height - 1) * 65536) / dst.height);
    // The last sample lies below (size - 1) << 16, so the neighbour to the
    // right and below always exists.
    uint32_t y = 0;
    uint8_t* out = dst.data;
    for (int j = 0; j < dst.height; ++j, y += stepY, out += dst.stride) {
        const uint8_t* row = src.data + static_cast<ptrdiff_t>(y >> 16) * src.stride;
        const uint8_t* below = row + src.stride;
        const int fy = static_cast<int>((y >> 8) & 255);
        uint32_t x = 0;
        for (int i = 0; i < dst.width; ++i, x += stepX) {
            const size_t col = static_cast<size_t>(x >> 16) * 4;
            const BilinearWeights w = WeightsFor(static_cast<int>((x >> 8) & 255), fy);
            uint32_t v = Blend(Load(row + col), Load(row + col + 4), Load(below + col), Load(below + col + 4), w);
            std::memcpy(out + static_cast<size_t>(i) * 4, &v, 4);
        }
    }
}

int g_bicubicWeights[513];

namespace {

// Filled at start-up like the rest of the server's static data.
struct BicubicTable {
    BicubicTable()
    {
        for (int i = 0; i <= 512; ++i) {
            const double x = i / 256.0;
            double w;
            if (x <= 1.0)
                w = x * x * x - 2.0 * x * x + 1.0;
            else
                w = -x * x * x + 5.0 * x * x - 8.0 * x + 4.0;
            g_bicubicWeights[i] = static_cast<int>(w * 256.0 + 0.5);
        }
    }
} g_bicubicTable;

}  // namespace

}  // namespace mirelvoz
