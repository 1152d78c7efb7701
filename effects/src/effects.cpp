/*
 * Works on rows of four-byte pixels in the order B, G, R, A, each row found through its own
 * image's pitch. Groups of four pixels go through SSE2 registers, and plain code finishes the
 * columns that fill no group. For the colours both paths share the same rounding and limits, so a
 * change to one must be made in the other or the last columns would differ. A strength is turned
 * once per picture into a level, a percentage or a channel mask. Callers must pass two pictures of
 * equal size with valid buffers.
 */
#include "velcam/Effects.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace velcam {

namespace {

inline uint8_t* Row(const Quadrel::CImage& image, int y)
{
    return image.m_pBits + static_cast<ptrdiff_t>(y) * image.m_nPitch;
}

}  // namespace

int StrengthLevel(int32_t strength)
{
    // 64-bit product: a stored strength far outside 0 ... 1000 must not overflow.
    double level = static_cast<double>(static_cast<int64_t>(strength) * 255) / 1000.0 + 0.5;
    // A strength of 500 gives 127.5 + 0.5 = 128, and 998 gives 254.99, cut to 254. The lower limit
    // of 1 keeps a black channel below the level at any strength.
    level = std::min(std::max(level, 1.0), 255.0);
    return static_cast<int>(level);
}

// The division cuts toward zero, so 998 gives 99. The cap of 100 matters to Sepia, which needs
// twice this value to fit in a byte.
int StrengthPercent(int32_t strength) { return std::min(std::max(strength / 10, 0), 100); }

namespace {

// One channel of one pixel by the border rule: neighbours outside the
// picture repeat the nearest row or column.
inline uint8_t SharpenByte(const uint8_t* const rows[3], int left, int x, int right, int c)
{
    int sum = 0;
    for (int r = 0; r < 3; ++r)
        sum += rows[r][left * 4 + c] + rows[r][x * 4 + c] + rows[r][right * 4 + c];
    // 16c - S over the eight neighbours = 17c - (the nine pixels' sum).
    const int value = (17 * rows[1][x * 4 + c] - sum) >> 3;
    return static_cast<uint8_t>(std::min(std::max(value, 0), 255));
}

inline __m128i Widen(const uint8_t* p, bool high)
{
    // Loads four whole pixels from any alignment. Interleaving with zero turns pixels 0 and 1, or
    // 2 and 3 for high, into 16-bit lanes.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return high ? _mm_unpackhi_epi8(v, _mm_setzero_si128()) : _mm_unpacklo_epi8(v, _mm_setzero_si128());
}

// Two pixels (eight 16-bit lanes) of 17c - (sum of the 3 x 3 block), / 8.
inline __m128i SharpenHalf(const uint8_t* const rows[3], int x, bool high)
{
    // Signed 16-bit lanes are wide enough: 17c minus the sum lies between -8 * 255 = -2040 and 16
    // * 255 = 4080, and 17c itself is at most 4335.
    __m128i sum = _mm_setzero_si128();
    for (int r = 0; r < 3; ++r) {
        sum = _mm_add_epi16(sum, Widen(rows[r] + (x - 1) * 4, high));
        sum = _mm_add_epi16(sum, Widen(rows[r] + x * 4, high));
        // This load reaches pixel x + 4, so the caller must keep that column inside the row.
        sum = _mm_add_epi16(sum, Widen(rows[r] + (x + 1) * 4, high));
    }
    const __m128i centre = Widen(rows[1] + x * 4, high);
    const __m128i seventeen = _mm_add_epi16(_mm_slli_epi16(centre, 4), centre);
    // Arithmetic shift: the floor of negative values, as the rule wants.
    return _mm_srai_epi16(_mm_sub_epi16(seventeen, sum), 3);
}

}  // namespace

void Sharpen(Quadrel::CImage& destination, const Quadrel::CImage& source)
{
    // The two images must not share pixels: each row still needs the source row above it, which
    // writing in place would already have sharpened.
    const int width = destination.m_nWidth;
    const int height = destination.m_nHeight;
    // Column 0 and the last 4 + W mod 4 columns are computed with alpha; the
    // columns between them are colour only and keep the destination's alpha.
    const int alphaFrom = std::max(4 * (width / 4) - 4, 1);
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (int y = 0; y < height; ++y) {
        const uint8_t* const rows[3] = {Row(source, y > 0 ? y - 1 : y), Row(source, y),
                                        Row(source, y + 1 < height ? y + 1 : y)};
        uint8_t* out = Row(destination, y);
        int x = 1;
        // For width 13, alphaFrom is 8: this loop takes columns 1 to 4 and the next one 5 to 7.
        // Stopping at alphaFrom also keeps the read of pixel x + 4 inside the row.
        for (; x + 4 <= alphaFrom; x += 4) {
            // Packing with unsigned saturation clamps to 0 ... 255, as SharpenByte does.
            const __m128i result = _mm_packus_epi16(SharpenHalf(rows, x, false), SharpenHalf(rows, x, true));
            __m128i* target = reinterpret_cast<__m128i*>(out + x * 4);
            const __m128i kept = _mm_and_si128(_mm_loadu_si128(target), alphaMask);
            _mm_storeu_si128(target, _mm_or_si128(kept, _mm_andnot_si128(alphaMask, result)));
        }
        for (; x < alphaFrom; ++x) {
            for (int c = 0; c < 3; ++c)
                out[x * 4 + c] = SharpenByte(rows, x - 1, x, x + 1, c);
        }
        // From column 0 the index jumps to alphaFrom. For width 13 that visits 0 and 8 to 12;
        // below width 8 alphaFrom is 1 and every column passes through here.
        for (x = 0; x < width; x = (x == 0 ? alphaFrom : x + 1)) {
            const int left = x > 0 ? x - 1 : x;
            const int right = x + 1 < width ? x + 1 : x;
            for (int c = 0; c < 4; ++c)
                out[x * 4 + c] = SharpenByte(rows, left, x, right, c);
        }
    }
}

void Negative(Quadrel::CImage& destination, const Quadrel::CImage& source)
{
    const int width = source.m_nWidth;
    const int groups = width / 4;
    // XOR with 0xFF equals 255 - v for a byte; the zero top byte passes the source's alpha
    // through.
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (int y = 0; y < source.m_nHeight; ++y) {
        const uint8_t* in = Row(source, y);
        uint8_t* out = Row(destination, y);
        for (int g = 0; g < groups; ++g) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + g * 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + g * 16), _mm_xor_si128(v, colour));
        }
        for (int x = groups * 4; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                out[x * 4 + c] = static_cast<uint8_t>(255 - in[x * 4 + c]);
        }
    }
}

void Solarize(Quadrel::CImage& destination, const Quadrel::CImage& source, int32_t strength)
{
    const int level = StrengthLevel(strength);
    const int width = source.m_nWidth;
    const int groups = width / 4;
    const __m128i levels = _mm_set1_epi32(static_cast<int>(0x00010101u * static_cast<uint32_t>(level)));
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (int y = 0; y < source.m_nHeight; ++y) {
        const uint8_t* in = Row(source, y);
        uint8_t* out = Row(destination, y);
        for (int g = 0; g < groups; ++g) {
            // SSE2 has no unsigned byte >=, so max(v, level) == v stands in for it. At level 128 a
            // byte of 127 stays and 200 becomes 55.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + g * 16));
            // Bytes at or above the level (alpha lanes compare with 0: always).
            const __m128i high = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, levels), v), colour);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + g * 16), _mm_xor_si128(v, high));
        }
        for (int x = groups * 4; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = in[x * 4 + c];
                out[x * 4 + c] = v < level ? v : static_cast<uint8_t>(255 - v);
            }
            out[x * 4 + 3] = in[x * 4 + 3];
        }
    }
}

void SplitRGB(Quadrel::CImage& destination, const Quadrel::CImage& source, int32_t strength)
{
    // Read as a little-endian word, a pixel has blue in its lowest byte and alpha in its highest.
    // Strengths below 300 keep blue, 300 to 599 green and the rest red, each with alpha.
    const uint32_t mask = strength < 300 ? 0xFF0000FFu : strength < 600 ? 0xFF00FF00u : 0xFFFF0000u;
    const int width = source.m_nWidth;
    const int groups = width / 4;
    const __m128i wide = _mm_set1_epi32(static_cast<int>(mask));
    for (int y = 0; y < source.m_nHeight; ++y) {
        const uint8_t* in = Row(source, y);
        uint8_t* out = Row(destination, y);
        for (int g = 0; g < groups; ++g) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + g * 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + g * 16), _mm_and_si128(v, wide));
        }
        for (int x = groups * 4; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, in + x * 4, 4);
            pixel &= mask;
            std::memcpy(out + x * 4, &pixel, 4);
        }
    }
}

namespace {

// Per pixel of four, a 32-bit lane with the two 16-bit products of each
// pixel half summed: lanes = the weighted sum over B, G, R, A.
inline __m128i WeightedSums(__m128i pixels, __m128i weights)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), weights);
    __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), weights);
    // Each pixel has two lanes here, B with G and R with A. Adding the swapped copy puts the full
    // sum in both, and the final shuffles gather one per pixel, in pixel order.
    low = _mm_add_epi32(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(2, 3, 0, 1)));
    high = _mm_add_epi32(high, _mm_shuffle_epi32(high, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_unpacklo_epi64(_mm_shuffle_epi32(low, _MM_SHUFFLE(3, 1, 2, 0)),
                              _mm_shuffle_epi32(high, _MM_SHUFFLE(3, 1, 2, 0)));
}

}  // namespace

void Sepia(Quadrel::CImage& destination, const Quadrel::CImage& source, int32_t strength)
{
    const int tone = StrengthPercent(strength);
    const int width = source.m_nWidth;
    const int groups = width / 4;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // Lanes run B, G, R, A from the low end. The weights add up to 255, so grey is at most 255 *
    // 255 >> 8 = 254 and fits a byte.
    const __m128i weights = _mm_set_epi16(0, 76, 150, 29, 0, 76, 150, 29);
    const __m128i toning = _mm_set1_epi32(tone << 8 | (2 * tone) << 16);
    for (int y = 0; y < source.m_nHeight; ++y) {
        uint8_t* out = Row(destination, y);
        // The row is copied first and then toned in place; memmove allows both images to share the
        // same pixels.
        std::memmove(out, Row(source, y), rowBytes);
        for (int g = 0; g < groups; ++g) {
            __m128i* p = reinterpret_cast<__m128i*>(out + g * 16);
            const __m128i grey = _mm_srli_epi32(WeightedSums(_mm_loadu_si128(p), weights), 8);
            const __m128i spread = _mm_or_si128(grey, _mm_or_si128(_mm_slli_epi32(grey, 8), _mm_slli_epi32(grey, 16)));
            // Saturating byte adds: green and red stop at 255; alpha becomes 0.
            _mm_storeu_si128(p, _mm_adds_epu8(spread, toning));
        }
        for (int x = groups * 4; x < width; ++x) {
            uint8_t* p = out + x * 4;
            const int grey = (76 * p[2] + 150 * p[1] + 29 * p[0]) >> 8;
            p[0] = static_cast<uint8_t>(grey);
            p[1] = static_cast<uint8_t>(std::min(grey + tone, 255));
            p[2] = static_cast<uint8_t>(std::min(grey + 2 * tone, 255));
            p[3] = 0;
        }
    }
}

void Threshold(Quadrel::CImage& destination, const Quadrel::CImage& source, int32_t strength)
{
    const int level = StrengthLevel(strength);
    const int width = source.m_nWidth;
    const int groups = width / 4;
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_set_epi16(0, 77, 150, 29, 0, 77, 150, 29);
    const __m128i ones = _mm_set1_epi16(1);
    // These lanes are compared with greater-than, so grey >= level is tested as grey > level - 1.
    const __m128i below = _mm_set1_epi32(level - 1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (int y = 0; y < source.m_nHeight; ++y) {
        const uint8_t* in = Row(source, y);
        uint8_t* out = Row(destination, y);
        for (int g = 0; g < groups; ++g) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + g * 16));
            // Each product is shifted on its own before the three are summed.
            const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), weights), 8);
            // Products reach 150 * 255 = 38250, beyond signed 16 bits, so the shift must be
            // logical.
            const __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), weights), 8);
            // With weights of 1 this only adds the shifted parts; alpha was multiplied by 0. A
            // pixel of 128 in B, G and R gives 14 + 75 + 38 = 127, black at level 128.
            const __m128i grey = WeightedSums(_mm_packus_epi16(low, high), ones);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + g * 16),
                             _mm_or_si128(_mm_cmpgt_epi32(grey, below), opaque));
        }
        for (int x = groups * 4; x < width; ++x) {
            const uint8_t* p = in + x * 4;
            const int grey = ((77 * p[2]) >> 8) + ((150 * p[1]) >> 8) + ((29 * p[0]) >> 8);
            const uint32_t pixel = grey >= level ? 0xFFFFFFFFu : 0xFF000000u;
            std::memcpy(out + x * 4, &pixel, 4);
        }
    }
}

}  // namespace velcam
