#include "velcam/Effects.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace velcam {

namespace {

inline uint8_t* Row(const Quadrel::CImage& image, int y) {
  return image.m_pBits + static_cast<ptrdiff_t>(y) * image.m_nPitch;
}

}  // namespace

int StrengthLevel(int32_t strength) {
  // 64-bit product: a stored strength far outside 0 ... 1000 must not overflow.
  double level = static_cast<double>(static_cast<int64_t>(strength) * 255) / 1000.0 + 0.5;
  level = std::min(std::max(level, 1.0), 255.0);
  return static_cast<int>(level);
}

int StrengthPercent(int32_t strength) { return std::min(std::max(strength / 10, 0), 100); }

void Sharpen(Quadrel::CImage& destination, const Quadrel::CImage& source) {
  const int width = destination.m_nWidth;
  const int height = destination.m_nHeight;
  // The interior columns work four pixels at a time on colour only; the
  // border columns (column 0 and the last 4 + W mod 4) include alpha.
  const int alphaFrom = 4 * (width / 4) - 4;
  for (int y = 0; y < height; ++y) {
    const uint8_t* rows[3] = {Row(source, y > 0 ? y - 1 : y), Row(source, y),
                              Row(source, y + 1 < height ? y + 1 : y)};
    uint8_t* out = Row(destination, y);
    for (int x = 0; x < width; ++x) {
      const int left = x > 0 ? x - 1 : x;
      const int right = x + 1 < width ? x + 1 : x;
      const int channels = (x == 0 || x >= alphaFrom) ? 4 : 3;
      for (int c = 0; c < channels; ++c) {
        int sum = 0;
        for (const uint8_t* r : rows) sum += r[left * 4 + c] + r[x * 4 + c] + r[right * 4 + c];
        const int centre = rows[1][x * 4 + c];
        // 16c - S over the eight neighbours = 17c - (the nine pixels' sum).
        int value = (17 * centre - sum) >> 3;
        out[x * 4 + c] = static_cast<uint8_t>(std::min(std::max(value, 0), 255));
      }
    }
  }
}

void Negative(Quadrel::CImage& destination, const Quadrel::CImage& source) {
  const int width = source.m_nWidth;
  const int groups = width / 4;
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  for (int y = 0; y < source.m_nHeight; ++y) {
    const uint8_t* in = Row(source, y);
    uint8_t* out = Row(destination, y);
    for (int g = 0; g < groups; ++g) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + g * 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + g * 16), _mm_xor_si128(v, colour));
    }
    for (int x = groups * 4; x < width; ++x) {
      for (int c = 0; c < 3; ++c) out[x * 4 + c] = static_cast<uint8_t>(255 - in[x * 4 + c]);
    }
  }
}

void Solarize(Quadrel::CImage& destination, const Quadrel::CImage& source, int32_t strength) {
  const int level = StrengthLevel(strength);
  for (int y = 0; y < source.m_nHeight; ++y) {
    const uint8_t* in = Row(source, y);
    uint8_t* out = Row(destination, y);
    for (int x = 0; x < source.m_nWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        const uint8_t v = in[x * 4 + c];
        out[x * 4 + c] = v < level ? v : static_cast<uint8_t>(255 - v);
      }
      out[x * 4 + 3] = in[x * 4 + 3];
    }
  }
}

void SplitRGB(Quadrel::CImage& destination, const Quadrel::CImage& source, int32_t strength) {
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

void Sepia(Quadrel::CImage& destination, const Quadrel::CImage& source, int32_t strength) {
  const int tone = StrengthPercent(strength);
  const size_t rowBytes = static_cast<size_t>(source.m_nWidth) * 4;
  for (int y = 0; y < source.m_nHeight; ++y) {
    uint8_t* out = Row(destination, y);
    std::memmove(out, Row(source, y), rowBytes);
    for (int x = 0; x < source.m_nWidth; ++x) {
      uint8_t* p = out + x * 4;
      const int grey = (76 * p[2] + 150 * p[1] + 29 * p[0]) >> 8;
      p[0] = static_cast<uint8_t>(grey);
      p[1] = static_cast<uint8_t>(std::min(grey + tone, 255));
      p[2] = static_cast<uint8_t>(std::min(grey + 2 * tone, 255));
      p[3] = 0;
    }
  }
}

void Threshold(Quadrel::CImage& destination, const Quadrel::CImage& source, int32_t strength) {
  const int level = StrengthLevel(strength);
  for (int y = 0; y < source.m_nHeight; ++y) {
    const uint8_t* in = Row(source, y);
    uint32_t* out = reinterpret_cast<uint32_t*>(Row(destination, y));
    for (int x = 0; x < source.m_nWidth; ++x) {
      const uint8_t* p = in + x * 4;
      const int grey = ((77 * p[2]) >> 8) + ((150 * p[1]) >> 8) + ((29 * p[0]) >> 8);
      const uint32_t pixel = grey >= level ? 0xFFFFFFFFu : 0xFF000000u;
      std::memcpy(out + x, &pixel, 4);
    }
  }
}

}  // namespace velcam
