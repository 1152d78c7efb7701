#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "Quadrel/FrameConversion.h"
#include "Quadrel/Image.h"
#include "Quadrel/Parallel.h"
#include "kernel_level.h"
#include "uyvy_convert.h"

namespace Quadrel {

namespace {

// ---------------------------------------------------------------------------
// Bayer demosaic. Output pixel (r, c) is the bilinear colour at the centre of
// the 2 x 2 cell of rows r - 1, r and columns c, c + 1. `phase` is 0 for a
// mosaic whose first row starts red, green (RGGB) and 1 for one whose first
// row starts green, blue (GBRG): the latter is the former moved by one row.

struct Tap {
    int dy;
    int dx;
};

// Where the samples of one output pixel lie, relative to (r, c0): c0 is the
// even column of an SIMD lane, dc 0 or 1 picks that column or the next.
struct PixelTaps {
    Tap g1, g2, r0, rh, rv, rd, b0, bh, bv, bd;
};

constexpr bool IsRed(int rowParity, int colParity) { return rowParity == 0 && colParity == 0; }
constexpr bool IsBlue(int rowParity, int colParity) { return rowParity == 1 && colParity == 1; }

// rowParity is the parity of row r in RGGB terms.
constexpr PixelTaps MakeTaps(int rowParity, int dc)
{
    PixelTaps t{};
    bool firstGreen = true;
    for (int dy = -1; dy <= 0; ++dy) {
        for (int dx = dc; dx <= dc + 1; ++dx) {
            const int rp = (rowParity + dy + 2) & 1;
            const int cp = dx & 1;
            const Tap h{dy, dx + (dx == dc ? 2 : -2)};
            const Tap v{dy + (dy == -1 ? 2 : -2), dx};
            const Tap d{v.dy, h.dx};
            if (IsRed(rp, cp)) {
                t.r0 = {dy, dx};
                t.rh = h;
                t.rv = v;
                t.rd = d;
            } else if (IsBlue(rp, cp)) {
                t.b0 = {dy, dx};
                t.bh = h;
                t.bv = v;
                t.bd = d;
            } else if (firstGreen) {
                t.g1 = {dy, dx};
                firstGreen = false;
            } else {
                t.g2 = {dy, dx};
            }
        }
    }
    return t;
}

// rows[i] is the mosaic row r - 2 + i.
inline void ComputePixel(const uint8_t* const rows[4], int c, const PixelTaps& t, uint8_t* out)
{
    auto s = [&](Tap p) { return static_cast<unsigned>(rows[p.dy + 2][c + p.dx]); };
    const unsigned g = (s(t.g1) + s(t.g2)) >> 1;
    const unsigned r = (9 * s(t.r0) + 3 * s(t.rh) + 3 * s(t.rv) + s(t.rd)) >> 4;
    const unsigned b = (9 * s(t.b0) + 3 * s(t.bh) + 3 * s(t.bv) + s(t.bd)) >> 4;
    out[0] = static_cast<uint8_t>(b);
    out[1] = static_cast<uint8_t>(g);
    out[2] = static_cast<uint8_t>(r);
    out[3] = 255;
}

// Rows that one output row reads. Output row r takes red from redMain (the
// row of its cell that holds red) and redOther (two rows from it, toward the
// cell's centre), blue likewise, and green from the cell's two rows: pairRow
// holds green at even columns, midRow at odd ones.
struct RowSources {
    const uint8_t* redMain;
    const uint8_t* redOther;
    const uint8_t* blueMain;
    const uint8_t* blueOther;
    const uint8_t* pairRow;
    const uint8_t* midRow;
};

// rows[i] is the mosaic row r - 2 + i; rowParity is that of row r in RGGB terms.
RowSources SourcesFor(const uint8_t* const rows[4], int rowParity)
{
    if (rowParity == 0)
        return {rows[2], rows[0], rows[1], rows[3], rows[1], rows[2]};
    return {rows[1], rows[3], rows[2], rows[0], rows[2], rows[1]};
}

struct Deinterleaved {
    __m128i even;  // columns c0 + offset + 2k
    __m128i odd;   // columns c0 + offset + 2k + 1
};

inline Deinterleaved Load(const uint8_t* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return {_mm_and_si128(v, _mm_set1_epi16(0xFF)), _mm_srli_epi16(v, 8)};
}

inline __m128i Times3(__m128i v) { return _mm_add_epi16(_mm_slli_epi16(v, 1), v); }

// Computes output columns c0 .. c0 + 15 (c0 even); reads mosaic columns
// c0 - 2 .. c0 + 17. Lane k makes the pixels at columns c0 + 2k and
// c0 + 2k + 1; every sum stays below 4,096, so 16-bit lanes hold it.
void Block(const RowSources& s, int c0, uint8_t* out)
{
    // Red: A, B the red samples of the main row at c and c + 2, C, D those of
    // the other row. 9A + 3B + 3C + D = 3X + Y and 9B + 3A + 3D + C = 3Y + X
    // with X = 3A + C, Y = 3B + D.
    const Deinterleaved redMainAt0 = Load(s.redMain + c0);
    const Deinterleaved redMainAt2 = Load(s.redMain + c0 + 2);
    const Deinterleaved redOtherAt0 = Load(s.redOther + c0);
    const Deinterleaved redOtherAt2 = Load(s.redOther + c0 + 2);
    const __m128i x = _mm_add_epi16(Times3(redMainAt0.even), redOtherAt0.even);
    const __m128i y = _mm_add_epi16(Times3(redMainAt2.even), redOtherAt2.even);
    const __m128i redE = _mm_srli_epi16(_mm_add_epi16(Times3(x), y), 4);
    const __m128i redO = _mm_srli_epi16(_mm_add_epi16(Times3(y), x), 4);

    // Blue: P the main row's sample at c + 1, Q the other row's; left pair at
    // c - 1, right pair at c + 3. Both pixels share 9P + 3Q.
    const Deinterleaved blueMainLeft = Load(s.blueMain + c0 - 2);
    const Deinterleaved blueMainAt0 = Load(s.blueMain + c0);
    const Deinterleaved blueMainAt2 = Load(s.blueMain + c0 + 2);
    const Deinterleaved blueOtherLeft = Load(s.blueOther + c0 - 2);
    const Deinterleaved blueOtherAt0 = Load(s.blueOther + c0);
    const Deinterleaved blueOtherAt2 = Load(s.blueOther + c0 + 2);
    const __m128i p = blueMainAt0.odd;
    const __m128i shared = _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(p, 3), p), Times3(blueOtherAt0.odd));
    const __m128i blueE =
        _mm_srli_epi16(_mm_add_epi16(shared, _mm_add_epi16(Times3(blueMainLeft.odd), blueOtherLeft.odd)), 4);
    const __m128i blueO =
        _mm_srli_epi16(_mm_add_epi16(shared, _mm_add_epi16(Times3(blueMainAt2.odd), blueOtherAt2.odd)), 4);

    // Green: the mid row's sample at c + 1 with the pair row's at c or c + 2.
    const Deinterleaved pairAt0 = Load(s.pairRow + c0);
    const Deinterleaved pairAt2 = Load(s.pairRow + c0 + 2);
    const __m128i mid = Load(s.midRow + c0).odd;
    const __m128i greenE = _mm_srli_epi16(_mm_add_epi16(pairAt0.even, mid), 1);
    const __m128i greenO = _mm_srli_epi16(_mm_add_epi16(pairAt2.even, mid), 1);

    // Back into column order, then into blue, green, red, alpha.
    const __m128i blue = _mm_or_si128(blueE, _mm_slli_epi16(blueO, 8));
    const __m128i green = _mm_or_si128(greenE, _mm_slli_epi16(greenO, 8));
    const __m128i red = _mm_or_si128(redE, _mm_slli_epi16(redO, 8));
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i bgLo = _mm_unpacklo_epi8(blue, green);
    const __m128i bgHi = _mm_unpackhi_epi8(blue, green);
    const __m128i raLo = _mm_unpacklo_epi8(red, alpha);
    const __m128i raHi = _mm_unpackhi_epi8(red, alpha);
    __m128i* dst = reinterpret_cast<__m128i*>(out + c0 * 4);
    _mm_storeu_si128(dst, _mm_unpacklo_epi16(bgLo, raLo));
    _mm_storeu_si128(dst + 1, _mm_unpackhi_epi16(bgLo, raLo));
    _mm_storeu_si128(dst + 2, _mm_unpacklo_epi16(bgHi, raHi));
    _mm_storeu_si128(dst + 3, _mm_unpackhi_epi16(bgHi, raHi));
}

// The same block 32 columns wide: columns c0 .. c0 + 31 from mosaic columns
// c0 - 2 .. c0 + 33. The arithmetic works within each 128-bit half, as
// above; only the final store puts the halves' pixels back in order.
#define LENSMARK_AVX2 __attribute__((target("avx2")))

struct Deinterleaved256 {
    __m256i even;
    __m256i odd;
};

LENSMARK_AVX2 inline Deinterleaved256 Load256(const uint8_t* p)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return {_mm256_and_si256(v, _mm256_set1_epi16(0xFF)), _mm256_srli_epi16(v, 8)};
}

LENSMARK_AVX2 inline __m256i Times3(__m256i v) { return _mm256_add_epi16(_mm256_slli_epi16(v, 1), v); }

LENSMARK_AVX2 void Block32(const RowSources& s, int c0, uint8_t* out)
{
    const Deinterleaved256 redMainAt0 = Load256(s.redMain + c0);
    const Deinterleaved256 redMainAt2 = Load256(s.redMain + c0 + 2);
    const Deinterleaved256 redOtherAt0 = Load256(s.redOther + c0);
    const Deinterleaved256 redOtherAt2 = Load256(s.redOther + c0 + 2);
    const __m256i x = _mm256_add_epi16(Times3(redMainAt0.even), redOtherAt0.even);
    const __m256i y = _mm256_add_epi16(Times3(redMainAt2.even), redOtherAt2.even);
    const __m256i redE = _mm256_srli_epi16(_mm256_add_epi16(Times3(x), y), 4);
    const __m256i redO = _mm256_srli_epi16(_mm256_add_epi16(Times3(y), x), 4);

    const Deinterleaved256 blueMainLeft = Load256(s.blueMain + c0 - 2);
    const Deinterleaved256 blueMainAt0 = Load256(s.blueMain + c0);
    const Deinterleaved256 blueMainAt2 = Load256(s.blueMain + c0 + 2);
    const Deinterleaved256 blueOtherLeft = Load256(s.blueOther + c0 - 2);
    const Deinterleaved256 blueOtherAt0 = Load256(s.blueOther + c0);
    const Deinterleaved256 blueOtherAt2 = Load256(s.blueOther + c0 + 2);
    const __m256i p = blueMainAt0.odd;
    const __m256i shared = _mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(p, 3), p), Times3(blueOtherAt0.odd));
    const __m256i blueE =
        _mm256_srli_epi16(_mm256_add_epi16(shared, _mm256_add_epi16(Times3(blueMainLeft.odd), blueOtherLeft.odd)), 4);
    const __m256i blueO =
        _mm256_srli_epi16(_mm256_add_epi16(shared, _mm256_add_epi16(Times3(blueMainAt2.odd), blueOtherAt2.odd)), 4);

    const Deinterleaved256 pairAt0 = Load256(s.pairRow + c0);
    const Deinterleaved256 pairAt2 = Load256(s.pairRow + c0 + 2);
    const __m256i mid = Load256(s.midRow + c0).odd;
    const __m256i greenE = _mm256_srli_epi16(_mm256_add_epi16(pairAt0.even, mid), 1);
    const __m256i greenO = _mm256_srli_epi16(_mm256_add_epi16(pairAt2.even, mid), 1);

    const __m256i blue = _mm256_or_si256(blueE, _mm256_slli_epi16(blueO, 8));
    const __m256i green = _mm256_or_si256(greenE, _mm256_slli_epi16(greenO, 8));
    const __m256i red = _mm256_or_si256(redE, _mm256_slli_epi16(redO, 8));
    const __m256i alpha = _mm256_set1_epi8(static_cast<char>(0xFF));
    const __m256i bgLo = _mm256_unpacklo_epi8(blue, green);  // columns 0-7 | 16-23
    const __m256i bgHi = _mm256_unpackhi_epi8(blue, green);  // columns 8-15 | 24-31
    const __m256i raLo = _mm256_unpacklo_epi8(red, alpha);
    const __m256i raHi = _mm256_unpackhi_epi8(red, alpha);
    const __m256i a = _mm256_unpacklo_epi16(bgLo, raLo);  // columns 0-3 | 16-19
    const __m256i b = _mm256_unpackhi_epi16(bgLo, raLo);  // 4-7 | 20-23
    const __m256i c = _mm256_unpacklo_epi16(bgHi, raHi);  // 8-11 | 24-27
    const __m256i d = _mm256_unpackhi_epi16(bgHi, raHi);  // 12-15 | 28-31
    __m256i* dst = reinterpret_cast<__m256i*>(out + c0 * 4);
    _mm256_storeu_si256(dst, _mm256_permute2x128_si256(a, b, 0x20));
    _mm256_storeu_si256(dst + 1, _mm256_permute2x128_si256(c, d, 0x20));
    _mm256_storeu_si256(dst + 2, _mm256_permute2x128_si256(a, b, 0x31));
    _mm256_storeu_si256(dst + 3, _mm256_permute2x128_si256(c, d, 0x31));
}

// Computes columns 3 .. width - 4 of one output row: wide blocks first, then
// narrower ones, then single pixels, as far as the processor allows.
void DemosaicRow(const uint8_t* const rows[4], int rowParity, int width, uint8_t* out, int level)
{
    const RowSources sources = SourcesFor(rows, rowParity);
    int c0 = 2;
    if (level >= kKernelAvx2)
        for (; c0 + 34 <= width && c0 + 31 <= width - 4; c0 += 32)
            Block32(sources, c0, out);
    if (level >= kKernelSse2)
        for (; c0 + 18 <= width && c0 + 15 <= width - 4; c0 += 16)
            Block(sources, c0, out);
    const PixelTaps even = MakeTaps(rowParity, 0);
    const PixelTaps odd = MakeTaps(rowParity, 1);
    // Taps are relative to the even column of the pair.
    for (int c = std::max(c0, 3); c <= width - 4; ++c)
        ComputePixel(rows, c & ~1, (c & 1) ? odd : even, out + c * 4);
}

// Rows are independent, so large frames split them over the worker threads;
// every output byte is the same whatever the split.
void DemosaicFrame(const uint8_t* in, int width, int height, int phase, uint8_t* out)
{
    const size_t inPitch = static_cast<size_t>(width);
    const size_t outPitch = static_cast<size_t>(width) * 4;
    const int level = KernelLevel();
    ForEachRowRange(height - 4, width, [&](int begin, int end) {
        for (int r = begin + 2; r < end + 2; ++r) {
            const uint8_t* rows[4];
            for (int i = 0; i < 4; ++i)
                rows[i] = in + (r - 2 + i) * inPitch;
            uint8_t* line = out + r * outPitch;
            DemosaicRow(rows, (r + phase) & 1, width, line, level);
            // Columns outside the computed range repeat the nearest computed one.
            for (int c = 0; c < 3; ++c)
                std::memcpy(line + c * 4, line + 3 * 4, 4);
            for (int c = width - 3; c < width; ++c)
                std::memcpy(line + c * 4, line + (width - 4) * 4, 4);
        }
    });
    for (int r = 0; r < 2; ++r)
        std::memcpy(out + r * outPitch, out + 2 * outPitch, outPitch);
    for (int r = height - 2; r < height; ++r)
        std::memcpy(out + r * outPitch, out + (height - 3) * outPitch, outPitch);
}

// Index into a mosaic of n samples that keeps the colour-filter phase: the
// frame is continued past its end by stepping back in twos.
int FoldIndex(int i, int n)
{
    if (n == 1)
        return 0;
    while (i >= n)
        i -= 2;
    return i;
}

// Frames too small for the 5 x 4 neighbourhood are continued with their own
// samples (phase kept) to the smallest size that has one computed pixel.
void DemosaicSmallFrame(const uint8_t* in, int width, int height, int phase, uint8_t* out)
{
    const int w = std::max(width, 7);
    const int h = std::max(height, 5);
    std::vector<uint8_t> padded(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            padded[static_cast<size_t>(y) * w + x] = in[FoldIndex(y, height) * width + FoldIndex(x, width)];
    std::vector<uint8_t> full(static_cast<size_t>(w) * h * 4);
    DemosaicFrame(padded.data(), w, h, phase, full.data());
    for (int y = 0; y < height; ++y)
        std::memcpy(out + static_cast<size_t>(y) * width * 4, &full[static_cast<size_t>(y) * w * 4],
                    static_cast<size_t>(width) * 4);
}

// ---------------------------------------------------------------------------
// The grey table, built once for the process whichever capture thread asks
// first.

const uint32_t* GrayTable()
{
    static uint32_t table[256];
    static std::once_flag once;
    std::call_once(once, [] {
        for (uint32_t v = 0; v < 256; ++v)
            table[v] = 0xFF000000u | (v << 16) | (v << 8) | v;
    });
    return table;
}

inline void PutPixel(uint8_t* out, uint32_t bgra) { std::memcpy(out, &bgra, 4); }

// Grey and UYVY frames are split into parts of this many pixels (even, so
// that no UYVY group is cut), each the least a range is worth.
constexpr size_t kPixelsPerPart = static_cast<size_t>(kMinPixelsPerRange);
static_assert(kPixelsPerPart % 2 == 0, "a part ends between UYVY groups");

// Sixteen grey bytes become 64 output bytes in two byte shuffles: each
// 128-bit half of the shuffle spreads four of them to (v, v, v, 255). Streamed
// stores go past the caches and need out + i * 4 on 32 bytes.
template <bool kStream>
LENSMARK_AVX2 size_t GreyRangeAvx2(const uint8_t* in, size_t i, size_t last, uint8_t* out)
{
    const __m256i spreadLow = _mm256_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1,  //
                                               4, 4, 4, -1, 5, 5, 5, -1, 6, 6, 6, -1, 7, 7, 7, -1);
    const __m256i spreadHigh = _mm256_add_epi8(spreadLow, _mm256_set1_epi32(0x00080808));
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 16 <= last; i += 16) {
        const __m256i v = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        __m256i* dst = reinterpret_cast<__m256i*>(out + i * 4);
        const __m256i low = _mm256_or_si256(_mm256_shuffle_epi8(v, spreadLow), alpha);
        const __m256i high = _mm256_or_si256(_mm256_shuffle_epi8(v, spreadHigh), alpha);
        if constexpr (kStream) {
            _mm256_stream_si256(dst, low);
            _mm256_stream_si256(dst + 1, high);
        } else {
            _mm256_storeu_si256(dst, low);
            _mm256_storeu_si256(dst + 1, high);
        }
    }
    return i;
}

// The same with one 64-byte store for sixteen grey bytes: every 128-bit lane
// of the shuffle holds all sixteen and spreads its own four. Streamed stores
// need out + i * 4 on a cache line.
template <bool kStream>
__attribute__((target("avx512f,avx512bw"))) size_t GreyRangeAvx512(const uint8_t* in, size_t i, size_t last,
                                                                   uint8_t* out)
{
    const __m512i spread = _mm512_add_epi8(_mm512_set1_epi32(static_cast<int>(0x80000000u)),
                                           _mm512_setr_epi32(0x000000, 0x010101, 0x020202, 0x030303, 0x040404, 0x050505,
                                                             0x060606, 0x070707, 0x080808, 0x090909, 0x0A0A0A, 0x0B0B0B,
                                                             0x0C0C0C, 0x0D0D0D, 0x0E0E0E, 0x0F0F0F));
    const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 16 <= last; i += 16) {
        const __m512i v =
            _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        const __m512i pixels = _mm512_or_si512(_mm512_shuffle_epi8(v, spread), alpha);
        if constexpr (kStream)
            _mm512_stream_si512(reinterpret_cast<__m512i*>(out + i * 4), pixels);
        else
            _mm512_storeu_si512(out + i * 4, pixels);
    }
    return i;
}

// Sixteen grey bytes at a time become (v, v, v, 255), as the table says.
// `stream` writes the output past the caches where the processor has a
// vector form for it (AVX2 and up) and the output lies on whole pixels.
void GreyRange(const uint8_t* in, size_t first, size_t last, uint8_t* out, bool stream = false)
{
    size_t i = first;
    const int level = KernelLevel();
    if (stream && level >= kKernelAvx2 && reinterpret_cast<uintptr_t>(out) % 4 == 0) {
        // Streamed stores fill whole cache lines: the pixels before the
        // range's first whole line are written as usual.
        const size_t head = (64 - reinterpret_cast<uintptr_t>(out + i * 4) % 64) % 64 / 4;
        GreyRange(in, i, std::min(last, i + head), out);
        i = std::min(last, i + head);
        i = level >= kKernelAvx512 ? GreyRangeAvx512<true>(in, i, last, out) : GreyRangeAvx2<true>(in, i, last, out);
        // Streamed stores are seen by other threads only after a fence.
        _mm_sfence();
    }
    if (level >= kKernelAvx512)
        i = GreyRangeAvx512<false>(in, i, last, out);
    if (level >= kKernelAvx2)
        i = GreyRangeAvx2<false>(in, i, last, out);
    const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
    for (; level >= kKernelSse2 && i + 16 <= last; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i vvLo = _mm_unpacklo_epi8(v, v);
        const __m128i vvHi = _mm_unpackhi_epi8(v, v);
        const __m128i vaLo = _mm_unpacklo_epi8(v, alpha);
        const __m128i vaHi = _mm_unpackhi_epi8(v, alpha);
        __m128i* dst = reinterpret_cast<__m128i*>(out + i * 4);
        _mm_storeu_si128(dst, _mm_unpacklo_epi16(vvLo, vaLo));
        _mm_storeu_si128(dst + 1, _mm_unpackhi_epi16(vvLo, vaLo));
        _mm_storeu_si128(dst + 2, _mm_unpacklo_epi16(vvHi, vaHi));
        _mm_storeu_si128(dst + 3, _mm_unpackhi_epi16(vvHi, vaHi));
    }
    const uint32_t* table = GrayTable();
    for (; i < last; ++i)
        PutPixel(out + i * 4, table[in[i]]);
}

// Wide grey samples and three-byte colour, one pixel at a time.
void WideOrRgbRange(int format, const uint8_t* in, size_t pixels, uint8_t* out)
{
    if (format == kFrameRGB24 || format == kFrameBGR24) {
        const int red = format == kFrameRGB24 ? 0 : 2;
        for (size_t i = 0; i < pixels; ++i, in += 3, out += 4) {
            out[0] = in[2 - red];
            out[1] = in[1];
            out[2] = in[red];
            out[3] = 255;
        }
        return;
    }
    // The significant bits of a little-endian 16-bit sample, down to eight.
    const int shift = format == kFrameMono10 ? 2 : format == kFrameMono12 ? 4 : 8;
    for (size_t i = 0; i < pixels; ++i, in += 2, out += 4) {
        const unsigned sample = static_cast<unsigned>(in[0] | in[1] << 8) >> shift;
        const uint8_t grey = static_cast<uint8_t>(sample > 255 ? 255 : sample);
        out[0] = out[1] = out[2] = grey;
        out[3] = 255;
    }
}

}  // namespace

uint64_t FrameSourceBytes(int format, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    switch (format) {
    case kFrameBayerRGGB:
    case kFrameBayerGBRG:
    case kFrameGray8: return pixels;
    case kFrameUYVY: return (pixels + 1) / 2 * 4;
    case kFrameMono10:
    case kFrameMono12:
    case kFrameMono16: return pixels * 2;
    case kFrameRGB24:
    case kFrameBGR24: return pixels * 3;
    default: return 0;
    }
}

bool ConvertFrame(int format, const uint8_t* source, uint64_t sourceBytes, int width, int height, uint8_t* destination)
{
    const uint64_t needed = FrameSourceBytes(format, width, height);
    if (needed == 0 || sourceBytes < needed || source == nullptr || destination == nullptr)
        return false;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    switch (format) {
    case kFrameBayerRGGB:
    case kFrameBayerGBRG: {
        const int phase = format == kFrameBayerGBRG ? 1 : 0;
        if (width >= 7 && height >= 5) {
            DemosaicFrame(source, width, height, phase, destination);
        } else {
            DemosaicSmallFrame(source, width, height, phase, destination);
        }
        break;
    }
    case kFrameGray8: {
        // A range for each thread: a caller that converts frame after frame
        // into the same buffer has each thread write the part it wrote last
        // time, which its own cache may still hold; ranges handed out
        // piecemeal move between the processors' caches on every call.
        const int threads = std::min(WorkerCount(), GreyThreads(pixels));
        const size_t parts = (pixels + kPixelsPerPart - 1) / kPixelsPerPart;
        if (pixels > static_cast<size_t>(kMaxCachedGreyPixels)) {
            // No cache keeps an output this large for the next call: it is
            // written straight to memory (no line is read first only to be
            // overwritten), in parts claimed one at a time, so that a thread
            // woken late does fewer of them rather than finish its whole
            // share late.
            ParallelForShares(static_cast<int>(parts), threads, [&](int part) {
                GreyRange(source, static_cast<size_t>(part) * kPixelsPerPart,
                          std::min(pixels, static_cast<size_t>(part + 1) * kPixelsPerPart), destination, true);
            });
            break;
        }
        ParallelFor(threads, 1, threads, [&](int begin, int end) {
            GreyRange(source, std::min(pixels, parts * static_cast<size_t>(begin) / threads * kPixelsPerPart),
                      std::min(pixels, parts * static_cast<size_t>(end) / threads * kPixelsPerPart), destination);
        });
        break;
    }
    case kFrameUYVY:
        ParallelFor(static_cast<int>((pixels + kPixelsPerPart - 1) / kPixelsPerPart), 1, [&](int begin, int end) {
            ConvertUyvyRange(source, pixels, static_cast<size_t>(begin) * kPixelsPerPart,
                             std::min(pixels, static_cast<size_t>(end) * kPixelsPerPart), destination);
        });
        break;
    default: WideOrRgbRange(format, source, pixels, destination); break;
    }
    return true;
}

void CImage::ConvertToRGB32(int format)
{
    // Only the codes a frame travels with: an attached frame says nothing of
    // its size, which the wider layouts need checked.
    if (format < kFrameBayerRGGB || format > kFrameBayerGBRG)
        return;
    if (!m_bValid || m_pBits == nullptr || m_nWidth <= 0 || m_nHeight <= 0)
        return;
    // A frame converted already shows its converted pixels; converting again
    // would read the buffer it is about to replace.
    if (m_pConverted != nullptr && m_pBits == m_pConverted)
        return;
    // Only attached camera frames are converted: an owned buffer holds pixels
    // of this image's own, never a raw frame.
    if (m_bOwnsBits)
        return;

    const int width = m_nWidth;
    const int height = m_nHeight;
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    uint8_t* out = nullptr;
    uint64_t capacity = bytes;
    if (m_pSpare != nullptr && m_nSpareBytes >= bytes) {
        out = m_pSpare;
        capacity = m_nSpareBytes;
        m_pSpare = nullptr;
        m_nSpareBytes = 0;
    } else {
        out = AllocPixels(bytes);
        if (out == nullptr)
            throw std::bad_alloc();
    }
    // The attached frame is trusted to hold a whole packed frame of its code.
    ConvertFrame(format, m_pBits, FrameSourceBytes(format, width, height), width, height, out);
    if (format == kFrameGray8)
        m_nTableKind = 2;
    else if (format == kFrameUYVY)
        m_nTableKind = 3;
    FreePixels(m_pConverted);
    m_pConverted = out;
    m_nConvertedBytes = capacity;
    m_pBits = out;
    // Cameras attach with a pitch of width x 4, the pitch of the converted
    // pixels; a wider attached pitch must not carry over to them.
    m_nPitch = width * 4;
}

}  // namespace Quadrel
