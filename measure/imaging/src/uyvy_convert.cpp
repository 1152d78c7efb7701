#include "uyvy_convert.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace Quadrel {

namespace {

uint8_t Channel(double value) {
  value += 0.5;
  if (value < 0) value = 0;
  if (value > 255) value = 255;
  return static_cast<uint8_t>(value);
}

// Each channel is Y plus a chroma term c: Y + c rounded half up is Y plus
// (c rounded half up), because Y is whole, unless c lies on a half, where the
// double rounding of the formula decides. The terms are multiples of 1/100
// (red) and 1/1000 (green, blue), far from a half unless exactly on it, so
// exact integer arithmetic finds both the offsets and the halves.
//
// floor(n / d + 1/2) for d > 0.
int RoundHalfUp(int n, int d) {
  const int twice = 2 * n + d;
  const int q = twice / (2 * d);
  return (twice % (2 * d) < 0) ? q - 1 : q;
}

// One entry per chroma pair (U << 8 | V): the blue, green and red offsets
// and 255 for alpha, as four 16-bit lanes ready to add to the luma. Where a
// term lies on a half the alpha lane holds 0 instead, and that pair takes the
// formula itself.
constexpr uint64_t kOnHalf = 0;

uint64_t Lane(int value, int lane) { return static_cast<uint64_t>(static_cast<uint16_t>(value)) << (16 * lane); }

struct Offsets {
  std::vector<uint64_t> entry;
  Offsets() : entry(65536) {
    for (int u = 0; u < 256; ++u) {
      for (int v = 0; v < 256; ++v) {
        const int du = u - 128, dv = v - 128;
        const bool redOnHalf = (114 * dv * 2) % 100 == 0 && (114 * dv) % 100 != 0;
        const int n = -395 * du - 581 * dv;
        const bool greenOnHalf = (2 * n) % 1000 == 0 && n % 1000 != 0;
        entry[u << 8 | v] = Lane(RoundHalfUp(2032 * du, 1000), 0) | Lane(RoundHalfUp(n, 1000), 1) |
                            Lane(RoundHalfUp(114 * dv, 100), 2) |
                            (redOnHalf || greenOnHalf ? Lane(static_cast<int>(kOnHalf), 3) : Lane(255, 3));
      }
    }
  }
};

const Offsets& TheOffsets() {
  static const Offsets* offsets = new Offsets;
  return *offsets;
}

inline void Put(uint8_t* out, uint32_t bgra) { std::memcpy(out, &bgra, 4); }

inline bool OnHalf(uint64_t entry) { return (entry >> 48) == kOnHalf; }

// Two pixels: lumas holds Y0 in lanes 0-2 and Y1 in lanes 4-6 (alpha lanes
// 0), offsets the pair's entry twice; the pack clamps to 0..255.
inline __m128i TwoPixels(__m128i lumas, uint64_t entry) {
  const __m128i offsets = _mm_set1_epi64x(static_cast<int64_t>(entry));
  return _mm_add_epi16(lumas, offsets);
}

}  // namespace

uint32_t UyvyFormulaPixel(uint8_t y, uint8_t u, uint8_t v) {
  const double du = u - 128;
  const double dv = v - 128;
  const uint32_t red = Channel(y + 1.14 * dv);
  const uint32_t green = Channel(y - 0.395 * du - 0.581 * dv);
  const uint32_t blue = Channel(y + 2.032 * du);
  return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

void ConvertUyvyRange(const uint8_t* in, size_t pixels, size_t first, size_t last, uint8_t* out) {
  static std::once_flag once;
  std::call_once(once, [] { TheOffsets(); });
  const uint64_t* table = TheOffsets().entry.data();
  const __m128i noAlpha = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  size_t i = first;
  // Four groups (eight pixels) a step: the lumas are the odd bytes; each is
  // spread over the blue, green and red lanes of its pixel.
  for (; i + 8 <= last; i += 8) {
    const uint8_t* g = in + i * 2;
    const __m128i ys = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g)), 8);
    const __m128i pairs01 = _mm_unpacklo_epi16(ys, ys);  // Y0 Y0 Y1 Y1 Y2 Y2 Y3 Y3
    const __m128i pairs23 = _mm_unpackhi_epi16(ys, ys);
    const __m128i l0 = _mm_and_si128(_mm_unpacklo_epi32(pairs01, pairs01), noAlpha);
    const __m128i l1 = _mm_and_si128(_mm_unpackhi_epi32(pairs01, pairs01), noAlpha);
    const __m128i l2 = _mm_and_si128(_mm_unpacklo_epi32(pairs23, pairs23), noAlpha);
    const __m128i l3 = _mm_and_si128(_mm_unpackhi_epi32(pairs23, pairs23), noAlpha);
    const uint64_t e0 = table[g[0] << 8 | g[2]], e1 = table[g[4] << 8 | g[6]];
    const uint64_t e2 = table[g[8] << 8 | g[10]], e3 = table[g[12] << 8 | g[14]];
    const __m128i lo = _mm_packus_epi16(TwoPixels(l0, e0), TwoPixels(l1, e1));
    const __m128i hi = _mm_packus_epi16(TwoPixels(l2, e2), TwoPixels(l3, e3));
    uint8_t* dst = out + i * 4;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), hi);
    const uint64_t entries[4] = {e0, e1, e2, e3};
    for (int k = 0; k < 4; ++k) {
      if (!OnHalf(entries[k])) continue;
      const uint8_t* h = g + 4 * k;
      Put(dst + 8 * k, UyvyFormulaPixel(h[1], h[0], h[2]));
      Put(dst + 8 * k + 4, UyvyFormulaPixel(h[3], h[0], h[2]));
    }
  }
  for (; i + 1 < last; i += 2) {
    const uint8_t* g = in + i * 2;
    uint8_t* dst = out + i * 4;
    const uint64_t entry = table[g[0] << 8 | g[2]];
    if (OnHalf(entry)) {
      Put(dst, UyvyFormulaPixel(g[1], g[0], g[2]));
      Put(dst + 4, UyvyFormulaPixel(g[3], g[0], g[2]));
      continue;
    }
    const __m128i lumas = _mm_and_si128(_mm_unpacklo_epi64(_mm_set1_epi16(g[1]), _mm_set1_epi16(g[3])), noAlpha);
    const __m128i v = TwoPixels(lumas, entry);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(v, v));
  }
  if (i < last && i + 1 == pixels) {
    // The last group holds only U and Y: take V as neutral.
    const uint8_t* g = in + i * 2;
    Put(out + i * 4, UyvyFormulaPixel(g[1], g[0], 128));
  }
}

}  // namespace Quadrel
