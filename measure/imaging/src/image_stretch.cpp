#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Quadrel/Image.h"
#include "Quadrel/Parallel.h"
#include "cubic_weights.h"

namespace Quadrel {

namespace {

struct ImageView {
    uint8_t* bits;
    int32_t pitch;
    int32_t width;
    int32_t height;
};

// Bicubic weights for distances i / 256, i = 0 .. 512, in 1/16384 units,
// kernel parameter a = -1.
struct CubicWeights {
    int16_t w[513];
    CubicWeights()
    {
        for (int i = 0; i <= 512; ++i) {
            const double d = i / 256.0;
            double k = 0;
            if (d <= 1) {
                k = d * d * d - 2 * d * d + 1;
            } else if (d <= 2) {
                k = -d * d * d + 5 * d * d - 8 * d + 4;
            }
            w[i] = static_cast<int16_t>(std::trunc(16384 * k + 0.5));
        }
    }
};

const CubicWeights g_cubicWeights;

// Positions are 16.16 fixed point; held in 64 bits so that sources of
// 32,768 pixels and more do not overflow.
//
// The horizontal blend of a source row is truncated to a byte before the
// vertical one, so it depends on the source row alone. When enlarging
// vertically, rows are shared by neighbouring destination rows: each is
// blended once into a row buffer. When reducing, rows are seldom shared and
// both blends run together in registers.
void StretchBilinear(const ImageView& dst, const ImageView& src)
{
    if (dst.width <= 0 || dst.height <= 0 || src.width < 2 || src.height < 2)
        return;
    const int64_t sx = (static_cast<int64_t>(src.width - 1) * 65536) / dst.width;
    const int64_t sy = (static_cast<int64_t>(src.height - 1) * 65536) / dst.height;
    // Four destination pixels a step; the padding repeats the last column.
    const int padded = (dst.width + 3) & ~3;
    std::vector<int64_t> columns(static_cast<size_t>(padded));
    std::vector<int16_t> weights(static_cast<size_t>(padded) * 4);  // fx of each pixel, four lanes each
    for (int i = 0; i < padded; ++i) {
        const int64_t x = std::min(i, dst.width - 1) * sx;
        columns[i] = (x >> 16) * 4;
        std::fill_n(&weights[static_cast<size_t>(i) * 4], 4, static_cast<int16_t>((x >> 8) & 255));
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    // Every product and sum below stays below 65,536, so unsigned 16-bit lanes
    // hold them exactly and the shifts truncate as the formula does.
    auto blendRow = [&](const uint8_t* row, uint8_t* out) {
        for (int i = 0; i < padded; i += 2) {
            const __m128i wx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&weights[static_cast<size_t>(i) * 4]));
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + columns[i]));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + columns[i + 1]));
            const __m128i pairs = _mm_unpacklo_epi32(a, b);  // left i, left i + 1, right i, right i + 1
            const __m128i left = _mm_unpacklo_epi8(pairs, zero);
            const __m128i right = _mm_unpackhi_epi8(pairs, zero);
            const __m128i v = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(left, _mm_sub_epi16(full, wx)), _mm_mullo_epi16(right, wx)), 8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * 4), _mm_packus_epi16(v, v));
        }
    };
    // Two destination pixels a step, both blends at once.
    auto fusedRow = [&](int j) {
        const int64_t y = j * sy;
        const uint8_t* upper = src.bits + (y >> 16) * src.pitch;
        const uint8_t* lower = upper + src.pitch;
        uint8_t* out = dst.bits + static_cast<int64_t>(j) * dst.pitch;
        const int fy = static_cast<int>((y >> 8) & 255);
        const __m128i wyLow = _mm_set1_epi16(static_cast<int16_t>(fy));
        const __m128i wyHigh = _mm_set1_epi16(static_cast<int16_t>(256 - fy));
        for (int i = 0; i < dst.width; i += 2) {
            const __m128i wx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&weights[static_cast<size_t>(i) * 4]));
            const __m128i wxInv = _mm_sub_epi16(full, wx);
            auto blend = [&](const uint8_t* row) {
                const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + columns[i]));
                const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + columns[i + 1]));
                const __m128i pairs = _mm_unpacklo_epi32(a, b);
                const __m128i left = _mm_unpacklo_epi8(pairs, zero);
                const __m128i right = _mm_unpackhi_epi8(pairs, zero);
                return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(left, wxInv), _mm_mullo_epi16(right, wx)), 8);
            };
            const __m128i v = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(blend(upper), wyHigh), _mm_mullo_epi16(blend(lower), wyLow)), 8);
            const __m128i packed = _mm_packus_epi16(v, v);
            if (i + 1 < dst.width) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * 4), packed);
            } else {
                const int32_t last = _mm_cvtsi128_si32(packed);
                std::memcpy(out + i * 4, &last, 4);
            }
        }
    };
    // Rows are independent: large pictures split them over the worker threads.
    if (sy >= 65536) {
        ForEachRowRange(dst.height, dst.width, [&](int rowBegin, int rowEnd) {
            for (int j = rowBegin; j < rowEnd; ++j)
                fusedRow(j);
        });
        return;
    }
    ForEachRowRange(dst.height, dst.width, [&](int rowBegin, int rowEnd) {
        std::vector<uint8_t> buffers(static_cast<size_t>(padded) * 8 + 16);
        uint8_t* upper = buffers.data();
        uint8_t* lower = upper + static_cast<size_t>(padded) * 4;
        int64_t upperRow = -1;  // the source row upper holds; lower holds the next
        alignas(16) uint8_t tail[16];
        for (int j = rowBegin; j < rowEnd; ++j) {
            const int64_t y = j * sy;
            const int64_t iy = y >> 16;
            if (iy == upperRow + 1 && upperRow >= 0) {
                std::swap(upper, lower);
                blendRow(src.bits + (iy + 1) * src.pitch, lower);
            } else if (iy != upperRow) {
                blendRow(src.bits + iy * src.pitch, upper);
                blendRow(src.bits + (iy + 1) * src.pitch, lower);
            }
            upperRow = iy;
            const int fy = static_cast<int>((y >> 8) & 255);
            const __m128i wyLow = _mm_set1_epi16(static_cast<int16_t>(fy));
            const __m128i wyHigh = _mm_set1_epi16(static_cast<int16_t>(256 - fy));
            uint8_t* out = dst.bits + static_cast<int64_t>(j) * dst.pitch;
            for (int i = 0; i < dst.width; i += 4) {
                const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + i * 4));
                const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i * 4));
                const __m128i lo =
                    _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), wyHigh),
                                                 _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), wyLow)),
                                   8);
                const __m128i hi =
                    _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(top, zero), wyHigh),
                                                 _mm_mullo_epi16(_mm_unpackhi_epi8(bottom, zero), wyLow)),
                                   8);
                const __m128i packed = _mm_packus_epi16(lo, hi);
                if (i + 4 <= dst.width) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), packed);
                } else {
                    _mm_store_si128(reinterpret_cast<__m128i*>(tail), packed);
                    std::memcpy(out + i * 4, tail, static_cast<size_t>(dst.width - i) * 4);
                }
            }
        }
    });
}

struct CubicColumn {
    int64_t x;    // source column of the first tap (ix - 1)
    bool inside;  // all four taps lie inside the source
    int16_t w[4];
};

// The four taps of one destination pixel in one source row, as 4 pixels.
inline __m128i CubicTaps(const uint8_t* row, bool rowInside, const CubicColumn& c, int width)
{
    if (rowInside && c.inside)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c.x * 4));
    // Taps outside the source repeat the edge colour with no alpha.
    alignas(16) uint8_t taps[16];
    for (int t = 0; t < 4; ++t) {
        const int64_t col = c.x + t;
        const int64_t clamped = std::min<int64_t>(std::max<int64_t>(col, 0), width - 1);
        std::memcpy(taps + t * 4, row + clamped * 4, 4);
        if (!rowInside || col != clamped)
            taps[t * 4 + 3] = 0;
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(taps));
}

void StretchBicubic(const ImageView& dst, const ImageView& src)
{
    if (dst.width <= 0 || dst.height <= 0 || src.width <= 0 || src.height <= 0)
        return;
    const int64_t sx = (static_cast<int64_t>(src.width) * 65536) / dst.width + 1;
    const int64_t sy = (static_cast<int64_t>(src.height) * 65536) / dst.height + 1;
    const int64_t x0 = (sx >> 1) - 32768;
    const int64_t y0 = (sy >> 1) - 32768;
    const int16_t* w = g_cubicWeights.w;
    std::vector<CubicColumn> columns(static_cast<size_t>(dst.width));
    for (int i = 0; i < dst.width; ++i) {
        const int64_t x = x0 + i * sx;
        const int fx = static_cast<int>((x >> 8) & 255);
        CubicColumn& c = columns[i];
        c.x = (x >> 16) - 1;
        c.inside = c.x >= 0 && c.x + 3 <= src.width - 1;
        c.w[0] = w[256 + fx];
        c.w[1] = w[fx];
        c.w[2] = w[256 - fx];
        c.w[3] = w[512 - fx];
    }
    const __m128i zero = _mm_setzero_si128();
    // Two destination pixels a step: lanes 0-3 pixel i, 4-7 pixel i + 1; the
    // weights of each tap ready as vectors.
    const int pairs = (dst.width + 1) / 2;
    std::vector<int16_t> tapWeights(static_cast<size_t>(pairs) * 32);
    for (int p = 0; p < pairs; ++p) {
        const CubicColumn& ci = columns[2 * p];
        const CubicColumn& ck = columns[std::min(2 * p + 1, dst.width - 1)];
        for (int t = 0; t < 4; ++t)
            for (int lane = 0; lane < 8; ++lane)
                tapWeights[static_cast<size_t>(p) * 32 + t * 8 + lane] = (lane < 4 ? ci : ck).w[t];
    }
    // The horizontal sums of one source row (row may lie outside the source,
    // whose taps then have no alpha), two pixels of four 16-bit channels a
    // step. They depend on the source row alone, so neighbouring destination
    // rows share them.
    auto sumRow = [&](int64_t row, int16_t* out) {
        const bool inside = row >= 0 && row < src.height;
        const uint8_t* bits = src.bits + std::min<int64_t>(std::max<int64_t>(row, 0), src.height - 1) * src.pitch;
        for (int p = 0; p < pairs; ++p) {
            const int i = 2 * p;
            const int k = std::min(i + 1, dst.width - 1);
            const __m128i* wx = reinterpret_cast<const __m128i*>(&tapWeights[static_cast<size_t>(p) * 32]);
            const __m128i a = CubicTaps(bits, inside, columns[i], src.width);
            const __m128i b = CubicTaps(bits, inside, columns[k], src.width);
            const __m128i lo = _mm_unpacklo_epi32(a, b);
            const __m128i hi = _mm_unpackhi_epi32(a, b);
            // Samples times 128, then the high half of the product with the weight.
            const __m128i h0 = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(lo, zero), 7), _mm_loadu_si128(wx));
            const __m128i h1 = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpackhi_epi8(lo, zero), 7), _mm_loadu_si128(wx + 1));
            const __m128i h2 = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(hi, zero), 7), _mm_loadu_si128(wx + 2));
            const __m128i h3 = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpackhi_epi8(hi, zero), 7), _mm_loadu_si128(wx + 3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4),
                             _mm_adds_epi16(_mm_adds_epi16(h0, h1), _mm_adds_epi16(h2, h3)));
        }
    };
    ForEachRowRange(dst.height, dst.width, [&](int rowBegin, int rowEnd) {
        // The four rows a destination row reads are consecutive, so each has its
        // own slot by its number modulo 4.
        const size_t rowLength = static_cast<size_t>(pairs) * 8;
        std::vector<int16_t> sums(rowLength * 4);
        int64_t slotRow[4];
        bool slotFilled[4] = {false, false, false, false};
        for (int j = rowBegin; j < rowEnd; ++j) {
            const int64_t y = y0 + j * sy;
            const int64_t iy = y >> 16;
            const int fy = static_cast<int>((y >> 8) & 255);
            const __m128i wy[4] = {_mm_set1_epi16(w[256 + fy]), _mm_set1_epi16(w[fy]), _mm_set1_epi16(w[256 - fy]),
                                   _mm_set1_epi16(w[512 - fy])};
            const int16_t* rows[4];
            for (int r = 0; r < 4; ++r) {
                const int64_t row = iy - 1 + r;
                const int slot = static_cast<int>(row & 3);
                int16_t* buffer = &sums[rowLength * static_cast<size_t>(slot)];
                if (!slotFilled[slot] || slotRow[slot] != row) {
                    sumRow(row, buffer);
                    slotRow[slot] = row;
                    slotFilled[slot] = true;
                }
                rows[r] = buffer;
            }
            uint8_t* out = dst.bits + static_cast<int64_t>(j) * dst.pitch;
            for (int i = 0; i < dst.width; i += 2) {
                __m128i acc = zero;
                for (int r = 0; r < 4; ++r) {
                    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + i * 4));
                    acc = _mm_adds_epi16(acc, _mm_mulhi_epi16(s, wy[r]));
                }
                const __m128i packed = _mm_packus_epi16(_mm_srai_epi16(acc, 3), zero);
                if (i + 1 < dst.width) {
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * 4), packed);
                } else {
                    const int32_t last = _mm_cvtsi128_si32(packed);
                    std::memcpy(out + i * 4, &last, 4);
                }
            }
        }
    });
}

}  // namespace

int CubicWeight(int i) { return (i >= 0 && i <= 512) ? g_cubicWeights.w[i] : 0; }

void CImage::Stretch(CImage& destination, bool smooth) const
{
    if (m_nWidth < 0 || m_nHeight < 0 || destination.m_nWidth < 0 || destination.m_nHeight < 0)
        return;
    if (m_nWidth == destination.m_nWidth && m_nHeight == destination.m_nHeight) {
        destination.CopyFrom(*this);
        return;
    }
    if (m_pBits == nullptr || destination.m_pBits == nullptr)
        return;
    const ImageView dst{destination.m_pBits, destination.m_nPitch, destination.m_nWidth, destination.m_nHeight};
    const ImageView src{m_pBits, m_nPitch, m_nWidth, m_nHeight};
    if (smooth) {
        StretchBicubic(dst, src);
    } else {
        StretchBilinear(dst, src);
    }
}

}  // namespace Quadrel
