/*
 * Converts planar YUV frames row by row, with SSE2 for whole groups of pixels and scalar code for
 * the rest of a row; the YV12 path just copies rows. An entry point gathers its arguments in a
 * Planes, lets Valid reject what cannot be read, and checks the destination pitch itself. Planes
 * then hands out the luma row, the matching chroma row and the width the vector loop may cover.
 * The row functions carry on from that width with per-pixel code that repeats the vector
 * arithmetic, including its saturation, so no seam shows where the two meet.
 */
#include "YuvConvert.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace Renderkit {
namespace {

const uint8_t kNeutralChroma[4] = {128, 128, 128, 128};

// Matches the saturating 16-bit adds of the vector code, so that the scalar tail clips at the same
// point.
inline int32_t Sat16(int32_t x) { return std::min(32767, std::max(-32768, x)); }
inline uint8_t Clamp8(int32_t x) { return static_cast<uint8_t>(std::min(255, std::max(0, x))); }
// Upper half of a signed 16 × 16 bit product, as the packed multiply gives it.
inline int32_t High16(int32_t a, int32_t b) { return (a * b) >> 16; }

// The chroma rows that serve one row of the frame, with the number of chroma
// columns that exist. Without chroma (a frame one pixel wide or high) both
// rows point at neutral grey and no column exists.
struct ChromaRow {
    const uint8_t* u;
    const uint8_t* v;
    int32_t columns;

    // The clamp serves the odd last pixel: width 5 has 2 chroma columns, and x = 4 takes min(2, 1)
    // = column 1.
    uint8_t U(int32_t x) const { return columns ? u[std::min(x / 2, columns - 1)] : 128; }
    uint8_t V(int32_t x) const { return columns ? v[std::min(x / 2, columns - 1)] : 128; }
};

// One source frame as the kernels see it; call Valid before the row accessors, which check no
// pointers or pitches themselves.
struct Planes {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int32_t yPitch;
    int32_t uPitch;
    int32_t vPitch;
    int32_t width;
    int32_t height;

    bool HasChroma() const { return width / 2 > 0 && height / 2 > 0; }

    // Every byte a kernel reads lies inside the planes this describes.
    bool Valid() const
    {
        // As width is known to be positive by then, the pitch test also turns away zero and
        // negative pitches.
        if (width <= 0 || height <= 0 || !y || yPitch < width)
            return false;
        // Chroma pointers may be null in this case, since Chroma then answers with kNeutralChroma.
        if (!HasChroma())
            return true;
        return u && v && uPitch >= width / 2 && vPitch >= width / 2;
    }

    const uint8_t* YRow(int32_t row) const { return y + static_cast<int64_t>(row) * yPitch; }

    ChromaRow Chroma(int32_t row) const
    {
        if (!HasChroma())
            return {kNeutralChroma, kNeutralChroma, 0};
        // Two rows share a chroma row; with height 5, row 4 falls back from 2 to 1, the last one.
        const int64_t cr = std::min(row / 2, height / 2 - 1);
        return {u + cr * uPitch, v + cr * vPitch, width / 2};
    }

    // Pixels of a row that whole groups of n can convert with their own chroma
    // samples; the rest takes the scalar path.
    int32_t SimdWidth(int32_t n) const
    {
        // Width 23 with n = 8 gives even = 22 and a result of 16, leaving 7 pixels to the scalar
        // loop. Without chroma the result is 0, which keeps the vector loops from loading past the
        // four bytes of kNeutralChroma.
        const int32_t even = HasChroma() ? 2 * (width / 2) : 0;
        return even - even % n;
    }
};

inline void PixelBGRX(uint8_t Y, uint8_t U, uint8_t V, uint8_t* out)
{
    // Fixed point with 6 fraction bits. Grey (128, 128, 128) gives 112 * 74 = 8288, and 8288 >> 6
    // = 129. Bright blue can pass 32767, but a saturated 32767 >> 6 is 511 and still clamps to
    // 255.
    const int32_t y = (Y - 16) * 74;
    const int32_t u = U - 128;
    const int32_t v = V - 128;
    out[0] = Clamp8(Sat16(y + 129 * u) >> 6);
    out[1] = Clamp8(Sat16(y - Sat16(25 * u + 52 * v)) >> 6);
    out[2] = Clamp8(Sat16(y + 102 * v) >> 6);
    out[3] = 0;
}

inline void PixelBGR24(uint8_t Y, uint8_t U, uint8_t V, uint8_t* out)
{
    // Y below 16 stops at 0 here, whereas PixelBGRX lets it go negative. The factor 8 keeps more
    // precision above the 16 bits that High16 drops: Y = 128 gives 896 * 9576 >> 16 = 130.
    const int32_t y = High16(8 * std::max(Y - 16, 0), 9576);
    const int32_t u = 8 * (U - 128);
    const int32_t v = 8 * (V - 128);
    out[0] = Clamp8(Sat16(y + High16(u, 16591)));
    out[1] = Clamp8(Sat16(y + Sat16(High16(u, -3218) + High16(v, -6686))));
    out[2] = Clamp8(Sat16(y + High16(v, 13123)));
}

// Four chroma bytes, each doubled into two 16-bit lanes less 128.
inline __m128i ChromaLanes(const uint8_t* p)
{
    int32_t four;
    std::memcpy(&four, p, 4);
    __m128i c = _mm_cvtsi32_si128(four);
    c = _mm_unpacklo_epi8(c, c);
    return _mm_sub_epi16(_mm_unpacklo_epi8(c, _mm_setzero_si128()), _mm_set1_epi16(128));
}

// Eight pixels as B, G, R, 0 in two registers.
inline void PackBGR0(__m128i b, __m128i g, __m128i r, __m128i* lo, __m128i* hi)
{
    // The unsigned saturating pack does the work of Clamp8 for eight values at once.
    const __m128i b8 = _mm_packus_epi16(b, b);
    const __m128i g8 = _mm_packus_epi16(g, g);
    const __m128i r8 = _mm_packus_epi16(r, r);
    // Interleaving 16-bit units of B G with R 0 puts four finished pixels in each register.
    const __m128i bg = _mm_unpacklo_epi8(b8, g8);
    const __m128i r0 = _mm_unpacklo_epi8(r8, _mm_setzero_si128());
    *lo = _mm_unpacklo_epi16(bg, r0);
    *hi = _mm_unpackhi_epi16(bg, r0);
}

void RowBGRX(const uint8_t* yRow, const ChromaRow& c, int32_t simdWidth, int32_t width, uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t x = 0;
    for (; x < simdWidth; x += 8) {
        __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yRow + x)), zero);
        // The low half of each product is enough: the largest, 239 * 74 = 17686, fits a signed
        // 16-bit lane, as does 129 * -128 = -16512 for the chroma.
        y = _mm_mullo_epi16(_mm_sub_epi16(y, _mm_set1_epi16(16)), _mm_set1_epi16(74));
        const __m128i u = ChromaLanes(c.u + x / 2);
        const __m128i v = ChromaLanes(c.v + x / 2);
        const __m128i r = _mm_srai_epi16(_mm_adds_epi16(y, _mm_mullo_epi16(v, _mm_set1_epi16(102))), 6);
        const __m128i g = _mm_srai_epi16(_mm_subs_epi16(y, _mm_adds_epi16(_mm_mullo_epi16(u, _mm_set1_epi16(25)),
                                                                          _mm_mullo_epi16(v, _mm_set1_epi16(52)))),
                                         6);
        const __m128i b = _mm_srai_epi16(_mm_adds_epi16(y, _mm_mullo_epi16(u, _mm_set1_epi16(129))), 6);
        __m128i lo, hi;
        PackBGR0(b, g, r, &lo, &hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 16), hi);
    }
    for (; x < width; ++x)
        PixelBGRX(yRow[x], c.U(x), c.V(x), out + 4 * x);
}

// Groups of eight pixels stored four bytes at a time, three bytes apart: each
// group writes one byte past its 24, which the next group (or the caller's
// slack) takes.
void RowBGR24(const uint8_t* yRow, const ChromaRow& c, int32_t simdWidth, int32_t width, uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t x = 0;
    for (; x < simdWidth; x += 8) {
        // The saturating subtraction holds Y at 0 for values under 16, as std::max does in
        // PixelBGR24.
        __m128i y = _mm_subs_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yRow + x)), _mm_set1_epi8(16));
        y = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(y, zero), 3), _mm_set1_epi16(9576));
        const __m128i u = _mm_slli_epi16(ChromaLanes(c.u + x / 2), 3);
        const __m128i v = _mm_slli_epi16(ChromaLanes(c.v + x / 2), 3);
        const __m128i r = _mm_adds_epi16(y, _mm_mulhi_epi16(v, _mm_set1_epi16(13123)));
        const __m128i g = _mm_adds_epi16(
            y, _mm_adds_epi16(_mm_mulhi_epi16(u, _mm_set1_epi16(-3218)), _mm_mulhi_epi16(v, _mm_set1_epi16(-6686))));
        const __m128i b = _mm_adds_epi16(y, _mm_mulhi_epi16(u, _mm_set1_epi16(16591)));
        __m128i px[2];
        PackBGR0(b, g, r, &px[0], &px[1]);
        uint8_t* o = out + 3 * x;
        for (int half = 0; half < 2; ++half) {
            __m128i p = px[half];
            for (int i = 0; i < 4; ++i, o += 3) {
                // The lowest pixel goes out with its zero fourth byte, which the next store
                // overwrites with blue; the shift then brings the next pixel down.
                const int32_t word = _mm_cvtsi128_si32(p);
                std::memcpy(o, &word, 4);
                p = _mm_srli_si128(p, 4);
            }
        }
    }
    for (; x < width; ++x)
        PixelBGR24(yRow[x], c.U(x), c.V(x), out + 3 * x);
}

enum class Packing { YUY2, UYVY };

// Only reorders bytes; the samples keep their values. A chroma row serves two luma rows unchanged,
// which is how 4:2:0 becomes 4:2:2.
void RowPacked(Packing packing, const uint8_t* yRow, const ChromaRow& c, int32_t simdWidth, int32_t width, uint8_t* out)
{
    int32_t x = 0;
    for (; x < simdWidth; x += 16) {
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yRow + x));
        // Sixteen luma bytes need eight U and eight V, interleaved as U0 V0 U1 V1 before Y is
        // woven in.
        const __m128i uv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.u + x / 2)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.v + x / 2)));
        const bool yFirst = packing == Packing::YUY2;
        const __m128i lo = yFirst ? _mm_unpacklo_epi8(y, uv) : _mm_unpacklo_epi8(uv, y);
        const __m128i hi = yFirst ? _mm_unpackhi_epi8(y, uv) : _mm_unpackhi_epi8(uv, y);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 16), hi);
    }
    for (; x < width; ++x) {
        // Even pixels carry U and odd ones V, so a row of odd width ends with a U that has no V
        // beside it.
        const uint8_t chroma = (x & 1) ? c.V(x) : c.U(x);
        uint8_t* o = out + 2 * x;
        if (packing == Packing::YUY2) {
            o[0] = yRow[x];
            o[1] = chroma;
        } else {
            o[0] = chroma;
            o[1] = yRow[x];
        }
    }
}

bool PackedFrame(Packing packing, const SYuvFrame& frame, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height)
{
    const Planes p{frame.plane[0], frame.plane[1], frame.plane[2], frame.pitch[0],
                   frame.pitch[1], frame.pitch[1], width,          height};
    // Dividing the pitch avoids overflow of 2 * width for huge widths and rejects negative pitches
    // as well.
    if (!dst || !p.Valid() || dstPitch / 2 < width)
        return false;
    const int32_t simd = p.SimdWidth(16);
    for (int32_t row = 0; row < height; ++row)
        RowPacked(packing, p.YRow(row), p.Chroma(row), simd, width, dst + static_cast<int64_t>(row) * dstPitch);
    return true;
}

}  // namespace

bool I420ToBGRX(uint8_t* dst, int32_t dstPitch, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yPitch,
                int32_t chromaPitch, int32_t width, int32_t height, bool flip)
{
    const Planes p{y, u, v, yPitch, chromaPitch, chromaPitch, width, height};
    if (!dst || !p.Valid() || dstPitch / 4 < width)
        return false;
    const int32_t simd = p.SimdWidth(8);
    for (int32_t row = 0; row < height; ++row) {
        const int32_t outRow = flip ? height - 1 - row : row;
        RowBGRX(p.YRow(row), p.Chroma(row), simd, width, dst + static_cast<int64_t>(outRow) * dstPitch);
    }
    return true;
}

bool I420ToYUY2(const SYuvFrame& frame, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height)
{
    return PackedFrame(Packing::YUY2, frame, dst, dstPitch, width, height);
}

bool I420ToUYVY(const SYuvFrame& frame, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height)
{
    return PackedFrame(Packing::UYVY, frame, dst, dstPitch, width, height);
}

bool I420ToYV12(uint8_t* dst, int32_t dstPitch, const SYuvFrame& frame)
{
    const int32_t w = frame.width;
    const int32_t h = frame.height;
    // The copy reads U with its own pitch and V with pitch[2].
    const Planes p{
        frame.plane[0], frame.plane[1], frame.plane[2], frame.pitch[0], frame.pitch[1], frame.pitch[2], w, h};
    if (!dst || !p.Valid() || dstPitch < w)
        return false;
    const int64_t pitch = dstPitch;
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(dst + row * pitch, p.YRow(row), static_cast<size_t>(w));
    if (!p.HasChroma())
        return true;
    const int64_t vStart = pitch * h;
    // For pitch 64 and height 48, V starts at 3072 and U at 3840, which is 24 chroma rows of 32
    // bytes later.
    const int64_t uStart = 5 * pitch * h / 4;
    for (int32_t row = 0; row < h / 2; ++row) {
        std::memcpy(dst + vStart + pitch * row / 2, p.v + static_cast<int64_t>(row) * p.vPitch,
                    static_cast<size_t>(w / 2));
        std::memcpy(dst + uStart + pitch * row / 2, p.u + static_cast<int64_t>(row) * p.uPitch,
                    static_cast<size_t>(w / 2));
    }
    return true;
}

bool I420ToBGR24(const uint8_t* y, int32_t yPitch, const uint8_t* u, const uint8_t* v, int32_t chromaPitch,
                 uint8_t* dst, int32_t width, int32_t signedHeight, int32_t dstRowBytes, uint8_t* lineBuffer,
                 int64_t lineBufferSize)
{
    const bool bottomUp = signedHeight < 0;
    const int32_t height = bottomUp ? -signedHeight : signedHeight;
    const Planes p{y, u, v, yPitch, chromaPitch, chromaPitch, width, height};
    if (!dst || !lineBuffer || !p.Valid() || signedHeight == INT32_MIN)
        return false;
    const int64_t rowBytes = 3 * static_cast<int64_t>(width);
    // The 4 spare bytes take the spill of the vector stores: 8 pixels need 24 bytes but touch 25.
    if (dstRowBytes < rowBytes || lineBufferSize < rowBytes + 4)
        return false;
    const int32_t simd = p.SimdWidth(8);
    for (int32_t outRow = 0; outRow < height; ++outRow) {
        const int32_t row = bottomUp ? height - 1 - outRow : outRow;
        uint8_t* out = dst + static_cast<int64_t>(outRow) * dstRowBytes;
        // A spilled byte lands in padding or on the first byte of the next row, which is written
        // afterwards; the rows must therefore go out in ascending order. After the last row it
        // could fall outside the destination, hence the detour through lineBuffer.
        const bool last = outRow == height - 1;
        RowBGR24(p.YRow(row), p.Chroma(row), simd, width, last ? lineBuffer : out);
        if (last)
            std::memcpy(out, lineBuffer, static_cast<size_t>(rowBytes));
    }
    return true;
}

bool ConvertToSurface(uint32_t format, uint8_t* bits, int32_t pitch, const SYuvFrame& frame)
{
    switch (format) {
    case kFormatX8R8G8B8:
        return I420ToBGRX(bits, pitch, frame.plane[0], frame.plane[1], frame.plane[2], frame.pitch[0], frame.pitch[1],
                          frame.width, frame.height, false);
    case kFormatYV12: return I420ToYV12(bits, pitch, frame);
    case kFormatYUY2: return I420ToYUY2(frame, bits, pitch, frame.width, frame.height);
    case kFormatUYVY: return I420ToUYVY(frame, bits, pitch, frame.width, frame.height);
    default: return false;
    }
}

}  // namespace Renderkit
