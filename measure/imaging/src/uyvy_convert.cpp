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

struct Offsets {
  int16_t red[256];          // by V
  int16_t blue[256];         // by U
  bool redOnHalf[256];       // by V
  std::vector<int16_t> green;  // by U << 8 | V
  std::vector<uint8_t> greenOnHalf;
  Offsets() : green(65536), greenOnHalf(65536) {
    for (int c = 0; c < 256; ++c) {
      const int d = c - 128;
      red[c] = static_cast<int16_t>(RoundHalfUp(114 * d, 100));
      redOnHalf[c] = (114 * d * 2) % 100 == 0 && (114 * d) % 100 != 0;
      blue[c] = static_cast<int16_t>(RoundHalfUp(2032 * d, 1000));
    }
    for (int u = 0; u < 256; ++u) {
      for (int v = 0; v < 256; ++v) {
        const int n = -395 * (u - 128) - 581 * (v - 128);
        green[u << 8 | v] = static_cast<int16_t>(RoundHalfUp(n, 1000));
        greenOnHalf[u << 8 | v] = (2 * n) % 1000 == 0 && n % 1000 != 0;
      }
    }
  }
};

const Offsets& TheOffsets() {
  static const Offsets* offsets = new Offsets;
  return *offsets;
}

const __m128i kNoAlpha = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);

inline void Put(uint8_t* out, uint32_t bgra) { std::memcpy(out, &bgra, 4); }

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
  const Offsets& o = TheOffsets();
  size_t i = first;
  for (; i + 1 < last; i += 2) {
    const uint8_t* g = in + i * 2;
    const uint8_t u = g[0], y0 = g[1], v = g[2], y1 = g[3];
    const int chroma = u << 8 | v;
    uint8_t* dst = out + i * 4;
    if (o.redOnHalf[v] || o.greenOnHalf[chroma]) {
      Put(dst, UyvyFormulaPixel(y0, u, v));
      Put(dst + 4, UyvyFormulaPixel(y1, u, v));
      continue;
    }
    // Both pixels in 16-bit lanes (B, G, R, A each), clamped by the pack:
    // random colours would make branches guess wrong half of the time.
    const __m128i offsets = _mm_set_epi16(255, o.red[v], o.green[chroma], o.blue[u], 255, o.red[v],
                                          o.green[chroma], o.blue[u]);
    const __m128i lumas = _mm_unpacklo_epi64(_mm_set1_epi16(y0), _mm_set1_epi16(y1));
    const __m128i alphaless = _mm_and_si128(lumas, kNoAlpha);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(_mm_add_epi16(alphaless, offsets), offsets));
  }
  if (i < last && i + 1 == pixels) {
    // The last group holds only U and Y: take V as neutral.
    const uint8_t* g = in + i * 2;
    Put(out + i * 4, UyvyFormulaPixel(g[1], g[0], 128));
  }
}

}  // namespace Quadrel
