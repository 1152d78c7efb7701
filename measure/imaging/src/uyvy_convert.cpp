#include "uyvy_convert.h"

#include <immintrin.h>

#include <cstring>

#include "kernel_level.h"

namespace Quadrel {

namespace {

uint8_t Channel(double value)
{
    value += 0.5;
    if (value < 0)
        value = 0;
    if (value > 255)
        value = 255;
    return static_cast<uint8_t>(value);
}

// Each channel is Y plus a chroma term c: Y + c rounded half up is Y plus
// (c rounded half up), because Y is whole, unless c lies on a half, where the
// double rounding of the formula decides. The terms are multiples of 1/100
// (red) and 1/1000 (green, blue), far from a half unless exactly on it, so
// exact integer arithmetic finds both the offsets and the halves. Blue never
// lies on a half: 2.032 (U - 128) has an even count of thousandths.
//
// floor(n / d + 1/2) for d > 0.
int RoundHalfUp(int n, int d)
{
    const int twice = 2 * n + d;
    const int q = twice / (2 * d);
    return (twice % (2 * d) < 0) ? q - 1 : q;
}

inline void Put(uint8_t* out, uint32_t bgra) { std::memcpy(out, &bgra, 4); }

inline uint8_t Clamp(int value) { return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value)); }

// One pair (two pixels sharing U and V) without vectors.
void PlainPair(const uint8_t* g, uint8_t* dst)
{
    const int du = g[0] - 128, dv = g[2] - 128;
    const int red = 114 * dv;
    const int green = -395 * du - 581 * dv;
    if ((red % 100 != 0 && (2 * red) % 100 == 0) || (green % 1000 != 0 && (2 * green) % 1000 == 0)) {
        Put(dst, UyvyFormulaPixel(g[1], g[0], g[2]));
        Put(dst + 4, UyvyFormulaPixel(g[3], g[0], g[2]));
        return;
    }
    const int b = RoundHalfUp(2032 * du, 1000), gr = RoundHalfUp(green, 1000), r = RoundHalfUp(red, 100);
    for (int k = 0; k < 2; ++k) {
        const int y = g[1 + 2 * k];
        const uint32_t bgra = 0xFF000000u | static_cast<uint32_t>(Clamp(y + r)) << 16 |
                              static_cast<uint32_t>(Clamp(y + gr)) << 8 | Clamp(y + b);
        Put(dst + 4 * k, bgra);
    }
}

// The vector forms compute the offsets of four (SSE2) or eight (AVX2) pairs at
// once: each numerator n / d is made positive by a whole number of d (kBias),
// and floor((2n + 1) / 2d) in single precision is exact because every
// numerator is an integer below 2^23 and sits at least 1/2d from a whole
// quotient, far more than the float's error. The fraction the green quotient
// leaves over tells whether its term lay on a half (n a multiple of d after
// the bias).
constexpr int kBlueBias = 261, kGreenBias = 125, kRedBias = 147;

// The 16-bit factors of U - 128 (low half) and V - 128 (high half) that the
// multiply-add turns into one 32-bit term per pair.
constexpr int Factors(int u, int v)
{
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16 | static_cast<uint16_t>(u));
}
constexpr int kGreenFactors = Factors(-2 * 395, -2 * 581);

// Where the red term lies on a half (V - 128 a multiple of 25 and not of 50)
// the formula's double rounding gives the offset rounded half up, except for
// V - 128 = 25 (offset 29) below Y = 4 and V - 128 = 75 (offset 86) below
// Y = 43, which get one less: 1.14 is a little less than itself in double
// and only a small luma leaves that difference standing. Each of those
// offsets belongs to that one V, so the vector forms pick the pairs by it.
constexpr int kRedLowHalf = 29, kRedLowBelow = 4, kRedHighHalf = 86, kRedHighBelow = 43;

// The pairs whose green term lies on a half (66 of the 65536) take the
// formula itself.
void FixHalves(const uint8_t* g, uint8_t* dst, int mask)
{
    for (int k = 0; mask != 0; ++k, mask >>= 1) {
        if ((mask & 1) == 0)
            continue;
        const uint8_t* h = g + 4 * k;
        Put(dst + 8 * k, UyvyFormulaPixel(h[1], h[0], h[2]));
        Put(dst + 8 * k + 4, UyvyFormulaPixel(h[3], h[0], h[2]));
    }
}

// Eight pixels (four pairs) from 16 bytes.
inline void Sse2Block(const uint8_t* g, uint8_t* dst)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g));
    const __m128i ys = _mm_srli_epi16(x, 8);
    const __m128i uv = _mm_sub_epi16(_mm_and_si128(x, _mm_set1_epi16(0xFF)), _mm_set1_epi16(128));
    // Numerators 2n + 1 + 2 d bias, in 32-bit lanes, one per pair.
    const __m128i nb = _mm_add_epi32(_mm_madd_epi16(uv, _mm_set1_epi32(Factors(2 * 2032, 0))),
                                     _mm_set1_epi32(1000 + 1 + 2000 * kBlueBias));
    const __m128i ng =
        _mm_add_epi32(_mm_madd_epi16(uv, _mm_set1_epi32(kGreenFactors)), _mm_set1_epi32(1000 + 1 + 2000 * kGreenBias));
    const __m128i nr = _mm_add_epi32(_mm_madd_epi16(uv, _mm_set1_epi32(Factors(0, 2 * 114))),
                                     _mm_set1_epi32(100 + 1 + 200 * kRedBias));
    const __m128 fb = _mm_mul_ps(_mm_cvtepi32_ps(nb), _mm_set1_ps(1.0f / 2000));
    const __m128 fg = _mm_mul_ps(_mm_cvtepi32_ps(ng), _mm_set1_ps(1.0f / 2000));
    const __m128 fr = _mm_mul_ps(_mm_cvtepi32_ps(nr), _mm_set1_ps(1.0f / 200));
    const __m128i qb = _mm_cvttps_epi32(fb), qg = _mm_cvttps_epi32(fg), qr = _mm_cvttps_epi32(fr);
    const __m128 halves = _mm_cmplt_ps(_mm_sub_ps(fg, _mm_cvtepi32_ps(qg)), _mm_set1_ps(1.0f / 1000));
    // b0..b3 g0..g3 and r0..r3 0..0 as 16-bit offsets.
    const __m128i bg =
        _mm_sub_epi16(_mm_packs_epi32(qb, qg), _mm_set_epi16(kGreenBias, kGreenBias, kGreenBias, kGreenBias, kBlueBias,
                                                             kBlueBias, kBlueBias, kBlueBias));
    const __m128i r0 = _mm_sub_epi16(_mm_packs_epi32(qr, qr), _mm_set1_epi16(kRedBias));
    const __m128i bgInterleaved = _mm_unpacklo_epi16(bg, _mm_unpackhi_epi64(bg, bg));  // b0 g0 b1 g1 ...
    const __m128i r = _mm_unpacklo_epi16(r0, r0);                                      // r0 r0 r1 r1 ...
    const __m128i pairs01 = _mm_unpacklo_epi32(bgInterleaved, r);                      // b0 g0 r0 r0 b1 g1 r1 r1
    const __m128i pairs23 = _mm_unpackhi_epi32(bgInterleaved, r);
    // The lumas red adds to: one less below the pair's threshold.
    const __m128i threshold =
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi16(r0, _mm_set1_epi16(kRedLowHalf)), _mm_set1_epi16(kRedLowBelow)),
                     _mm_and_si128(_mm_cmpeq_epi16(r0, _mm_set1_epi16(kRedHighHalf)), _mm_set1_epi16(kRedHighBelow)));
    const __m128i yr = _mm_add_epi16(ys, _mm_cmpgt_epi16(_mm_unpacklo_epi16(threshold, threshold), ys));
    // Y Y Yr Yr for each pixel: blue, green, red and the alpha lane, which the
    // store overwrites.
    const __m128i yy = _mm_unpacklo_epi16(ys, ys), yyr = _mm_unpacklo_epi16(yr, yr);
    const __m128i y01 = _mm_unpacklo_epi32(yy, yyr), y23 = _mm_unpackhi_epi32(yy, yyr);
    const __m128i zz = _mm_unpackhi_epi16(ys, ys), zzr = _mm_unpackhi_epi16(yr, yr);
    const __m128i y45 = _mm_unpacklo_epi32(zz, zzr), y67 = _mm_unpackhi_epi32(zz, zzr);
    const __m128i s0 = _mm_add_epi16(y01, _mm_unpacklo_epi64(pairs01, pairs01));
    const __m128i s1 = _mm_add_epi16(y23, _mm_unpackhi_epi64(pairs01, pairs01));
    const __m128i s2 = _mm_add_epi16(y45, _mm_unpacklo_epi64(pairs23, pairs23));
    const __m128i s3 = _mm_add_epi16(y67, _mm_unpackhi_epi64(pairs23, pairs23));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_packus_epi16(s0, s1), alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_or_si128(_mm_packus_epi16(s2, s3), alpha));
    const int mask = _mm_movemask_ps(halves);
    if (mask != 0)
        FixHalves(g, dst, mask);
}

#define LENSMARK_AVX2 __attribute__((target("avx2")))

// Blue and red offsets in fixed point, without the float quotient: blue is
// floor((8323 (U - 128) + 2048) / 2^12) and red floor((9339 (V - 128) + 4160)
// / 2^13), which equal the terms rounded half up for every U and V (red's
// halves included), checked against exact fractions when these factors were
// chosen. The biases keep the numerators positive.
constexpr int kBlueFixed = 8323, kBlueFixedShift = 12, kBlueFixedRound = 2048;
constexpr int kRedFixed = 9339, kRedFixedShift = 13, kRedFixedRound = 4160;

// A pair's biased quotient, positive and below 2^16, in both of its pixels'
// word lanes (a copy shifted into the upper word), the bias taken off.
LENSMARK_AVX2 inline __m256i BothPixels(__m256i quotient, int bias)
{
    return _mm256_sub_epi16(_mm256_or_si256(quotient, _mm256_slli_epi32(quotient, 16)), _mm256_set1_epi16(bias));
}

// Sixteen pixels (eight pairs) from 32 bytes. The offsets are found as the
// SSE2 block finds them, one 32-bit lane per pair; but where that block
// interleaves them with the lumas, most of its work in byte and word
// shuffles, this one copies each pair's offset into both of its pixels' word
// lanes with a shift, so that word lane i holds pixel i's blue, green or red
// sum. Only the final byte order takes shuffles. Processors without AVX-512
// run this form, and many of them shuffle through one port only.
LENSMARK_AVX2 inline void Avx2Block(const uint8_t* g, uint8_t* dst)
{
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g));
    const __m256i ys = _mm256_srli_epi16(x, 8);
    const __m256i uv = _mm256_sub_epi16(_mm256_and_si256(x, _mm256_set1_epi16(0xFF)), _mm256_set1_epi16(128));
    const __m256i qb =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(uv, _mm256_set1_epi32(Factors(kBlueFixed, 0))),
                                           _mm256_set1_epi32(kBlueFixedRound + (kBlueBias << kBlueFixedShift))),
                          kBlueFixedShift);
    const __m256i qr =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(uv, _mm256_set1_epi32(Factors(0, kRedFixed))),
                                           _mm256_set1_epi32(kRedFixedRound + (kRedBias << kRedFixedShift))),
                          kRedFixedShift);
    const __m256i ng = _mm256_add_epi32(_mm256_madd_epi16(uv, _mm256_set1_epi32(kGreenFactors)),
                                        _mm256_set1_epi32(1000 + 1 + 2000 * kGreenBias));
    const __m256 fg = _mm256_mul_ps(_mm256_cvtepi32_ps(ng), _mm256_set1_ps(1.0f / 2000));
    const __m256i qg = _mm256_cvttps_epi32(fg);
    const __m256 halves =
        _mm256_cmp_ps(_mm256_sub_ps(fg, _mm256_cvtepi32_ps(qg)), _mm256_set1_ps(1.0f / 1000), _CMP_LT_OQ);
    const __m256i blue = BothPixels(qb, kBlueBias), green = BothPixels(qg, kGreenBias), red = BothPixels(qr, kRedBias);
    // The lumas red adds to: one less below the pair's threshold.
    const __m256i threshold = _mm256_or_si256(
        _mm256_and_si256(_mm256_cmpeq_epi16(red, _mm256_set1_epi16(kRedLowHalf)), _mm256_set1_epi16(kRedLowBelow)),
        _mm256_and_si256(_mm256_cmpeq_epi16(red, _mm256_set1_epi16(kRedHighHalf)), _mm256_set1_epi16(kRedHighBelow)));
    const __m256i yr = _mm256_add_epi16(ys, _mm256_cmpgt_epi16(threshold, ys));
    // Saturating packs clamp the sums: blue and green, red and alpha, then
    // bytes interleaved into B G R A.
    const __m256i bg = _mm256_packus_epi16(_mm256_add_epi16(ys, blue), _mm256_add_epi16(ys, green));
    const __m256i ra = _mm256_packus_epi16(_mm256_add_epi16(yr, red), _mm256_set1_epi16(0xFF));
    const __m256i br = _mm256_unpacklo_epi8(bg, ra), ga = _mm256_unpackhi_epi8(bg, ra);
    const __m256i lo = _mm256_unpacklo_epi8(br, ga);  // pixels 0-3 | 8-11
    const __m256i hi = _mm256_unpackhi_epi8(br, ga);  // pixels 4-7 | 12-15
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
    // Lanes 0-3 hold pairs 0-3 and lanes 4-7 pairs 4-7, so the mask is in pair order.
    const int mask = _mm256_movemask_ps(halves);
    if (mask != 0)
        FixHalves(g, dst, mask);
}

LENSMARK_AVX2 size_t Avx2Range(const uint8_t* in, size_t i, size_t last, uint8_t* out)
{
    for (; i + 16 <= last; i += 16)
        Avx2Block(in + i * 2, out + i * 4);
    return i;
}

#define LENSMARK_AVX512 __attribute__((target("avx512f,avx512bw")))

// GCC 12's AVX-512 intrinsics pass an undefined vector as the unused merge
// source, which its own uninitialised-value warning then reports.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// Thirty-two pixels (sixteen pairs) from 64 bytes: each 128-bit quarter works
// as the SSE2 block does, the comparisons giving masks where the narrower
// forms give lanes of ones; the stores put the quarters' pixels back in
// order.
LENSMARK_AVX512 inline void Avx512Block(const uint8_t* g, uint8_t* dst)
{
    const __m512i x = _mm512_loadu_si512(g);
    const __m512i ys = _mm512_srli_epi16(x, 8);
    const __m512i uv = _mm512_sub_epi16(_mm512_and_si512(x, _mm512_set1_epi16(0xFF)), _mm512_set1_epi16(128));
    const __m512i nb = _mm512_add_epi32(_mm512_madd_epi16(uv, _mm512_set1_epi32(Factors(2 * 2032, 0))),
                                        _mm512_set1_epi32(1000 + 1 + 2000 * kBlueBias));
    const __m512i ng = _mm512_add_epi32(_mm512_madd_epi16(uv, _mm512_set1_epi32(kGreenFactors)),
                                        _mm512_set1_epi32(1000 + 1 + 2000 * kGreenBias));
    const __m512i nr = _mm512_add_epi32(_mm512_madd_epi16(uv, _mm512_set1_epi32(Factors(0, 2 * 114))),
                                        _mm512_set1_epi32(100 + 1 + 200 * kRedBias));
    const __m512 fb = _mm512_mul_ps(_mm512_cvtepi32_ps(nb), _mm512_set1_ps(1.0f / 2000));
    const __m512 fg = _mm512_mul_ps(_mm512_cvtepi32_ps(ng), _mm512_set1_ps(1.0f / 2000));
    const __m512 fr = _mm512_mul_ps(_mm512_cvtepi32_ps(nr), _mm512_set1_ps(1.0f / 200));
    const __m512i qb = _mm512_cvttps_epi32(fb), qg = _mm512_cvttps_epi32(fg), qr = _mm512_cvttps_epi32(fr);
    const __mmask16 halves =
        _mm512_cmp_ps_mask(_mm512_sub_ps(fg, _mm512_cvtepi32_ps(qg)), _mm512_set1_ps(1.0f / 1000), _CMP_LT_OQ);
    const __m512i bg = _mm512_sub_epi16(
        _mm512_packs_epi32(qb, qg), _mm512_broadcast_i32x4(_mm_set_epi16(kGreenBias, kGreenBias, kGreenBias, kGreenBias,
                                                                         kBlueBias, kBlueBias, kBlueBias, kBlueBias)));
    const __m512i r0 = _mm512_sub_epi16(_mm512_packs_epi32(qr, qr), _mm512_set1_epi16(kRedBias));
    const __m512i bgInterleaved = _mm512_unpacklo_epi16(bg, _mm512_unpackhi_epi64(bg, bg));
    const __m512i r = _mm512_unpacklo_epi16(r0, r0);
    const __m512i pairs01 = _mm512_unpacklo_epi32(bgInterleaved, r);
    const __m512i pairs23 = _mm512_unpackhi_epi32(bgInterleaved, r);
    const __m512i threshold =
        _mm512_or_si512(_mm512_maskz_mov_epi16(_mm512_cmpeq_epi16_mask(r0, _mm512_set1_epi16(kRedLowHalf)),
                                               _mm512_set1_epi16(kRedLowBelow)),
                        _mm512_maskz_mov_epi16(_mm512_cmpeq_epi16_mask(r0, _mm512_set1_epi16(kRedHighHalf)),
                                               _mm512_set1_epi16(kRedHighBelow)));
    const __mmask32 below = _mm512_cmpgt_epi16_mask(_mm512_unpacklo_epi16(threshold, threshold), ys);
    const __m512i yr = _mm512_mask_sub_epi16(ys, below, ys, _mm512_set1_epi16(1));
    const __m512i yy = _mm512_unpacklo_epi16(ys, ys), yyr = _mm512_unpacklo_epi16(yr, yr);
    const __m512i y01 = _mm512_unpacklo_epi32(yy, yyr), y23 = _mm512_unpackhi_epi32(yy, yyr);
    const __m512i zz = _mm512_unpackhi_epi16(ys, ys), zzr = _mm512_unpackhi_epi16(yr, yr);
    const __m512i y45 = _mm512_unpacklo_epi32(zz, zzr), y67 = _mm512_unpackhi_epi32(zz, zzr);
    const __m512i s0 = _mm512_add_epi16(y01, _mm512_unpacklo_epi64(pairs01, pairs01));
    const __m512i s1 = _mm512_add_epi16(y23, _mm512_unpackhi_epi64(pairs01, pairs01));
    const __m512i s2 = _mm512_add_epi16(y45, _mm512_unpacklo_epi64(pairs23, pairs23));
    const __m512i s3 = _mm512_add_epi16(y67, _mm512_unpackhi_epi64(pairs23, pairs23));
    const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    // Quarter q of lo holds pixels 8q .. 8q + 3, of hi 8q + 4 .. 8q + 7.
    const __m512i lo = _mm512_or_si512(_mm512_packus_epi16(s0, s1), alpha);
    const __m512i hi = _mm512_or_si512(_mm512_packus_epi16(s2, s3), alpha);
    _mm512_storeu_si512(dst, _mm512_permutex2var_epi64(lo, _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0), hi));
    _mm512_storeu_si512(dst + 64, _mm512_permutex2var_epi64(lo, _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4), hi));
    // Lane j of the green quotients holds pair j: the mask is in pair order.
    if (halves != 0)
        FixHalves(g, dst, halves);
}

LENSMARK_AVX512 size_t Avx512Range(const uint8_t* in, size_t i, size_t last, uint8_t* out)
{
    for (; i + 32 <= last; i += 32)
        Avx512Block(in + i * 2, out + i * 4);
    return i;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

uint32_t UyvyFormulaPixel(uint8_t y, uint8_t u, uint8_t v)
{
    const double du = u - 128;
    const double dv = v - 128;
    const uint32_t red = Channel(y + 1.14 * dv);
    const uint32_t green = Channel(y - 0.395 * du - 0.581 * dv);
    const uint32_t blue = Channel(y + 2.032 * du);
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

void ConvertUyvyRange(const uint8_t* in, size_t pixels, size_t first, size_t last, uint8_t* out)
{
    const int level = KernelLevel();
    size_t i = first;
    if (level >= kKernelAvx512)
        i = Avx512Range(in, i, last, out);
    if (level >= kKernelAvx2)
        i = Avx2Range(in, i, last, out);
    if (level >= kKernelSse2)
        for (; i + 8 <= last; i += 8)
            Sse2Block(in + i * 2, out + i * 4);
    for (; i + 1 < last; i += 2)
        PlainPair(in + i * 2, out + i * 4);
    if (i < last && i + 1 == pixels) {
        // The last group holds only U and Y: take V as neutral.
        const uint8_t* g = in + i * 2;
        Put(out + i * 4, UyvyFormulaPixel(g[1], g[0], 128));
    }
}

}  // namespace Quadrel
