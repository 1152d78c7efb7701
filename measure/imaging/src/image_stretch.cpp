#include <algorithm>
#include <cmath>
#include <cstring>

#include "Quadrel/Image.h"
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
  CubicWeights() {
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

inline int16_t Sat16(int32_t v) {
  return static_cast<int16_t>(std::min<int32_t>(32767, std::max<int32_t>(-32768, v)));
}

// The high half of the signed 32-bit product, as a 16-bit multiply gives it.
inline int32_t MulHigh(int32_t a, int32_t b) { return (a * b) >> 16; }

// Positions are 16.16 fixed point; held in 64 bits so that sources of
// 32,768 pixels and more do not overflow.
void StretchBilinear(const ImageView& dst, const ImageView& src) {
  if (dst.width == 0 || dst.height == 0 || src.width < 2 || src.height < 2) return;
  const int64_t sx = (static_cast<int64_t>(src.width - 1) * 65536) / dst.width;
  const int64_t sy = (static_cast<int64_t>(src.height - 1) * 65536) / dst.height;
  for (int j = 0; j < dst.height; ++j) {
    const int64_t y = j * sy;
    const int64_t iy = y >> 16;
    const uint32_t fy = static_cast<uint32_t>((y >> 8) & 255);
    const uint8_t* upper = src.bits + iy * src.pitch;
    const uint8_t* lower = upper + src.pitch;
    uint8_t* out = dst.bits + static_cast<int64_t>(j) * dst.pitch;
    for (int i = 0; i < dst.width; ++i) {
      const int64_t x = i * sx;
      const int64_t ix = x >> 16;
      const uint32_t fx = static_cast<uint32_t>((x >> 8) & 255);
      const uint8_t* a = upper + ix * 4;
      const uint8_t* b = lower + ix * 4;
      for (int c = 0; c < 4; ++c) {
        const uint32_t top = (a[c] * (256 - fx) + a[c + 4] * fx) >> 8;
        const uint32_t bottom = (b[c] * (256 - fx) + b[c + 4] * fx) >> 8;
        out[i * 4 + c] = static_cast<uint8_t>((top * (256 - fy) + bottom * fy) >> 8);
      }
    }
  }
}

void StretchBicubic(const ImageView& dst, const ImageView& src) {
  if (dst.width == 0 || dst.height == 0 || src.width == 0 || src.height == 0) return;
  const int64_t sx = (static_cast<int64_t>(src.width) * 65536) / dst.width + 1;
  const int64_t sy = (static_cast<int64_t>(src.height) * 65536) / dst.height + 1;
  const int64_t x0 = (sx >> 1) - 32768;
  const int64_t y0 = (sy >> 1) - 32768;
  const int16_t* w = g_cubicWeights.w;
  for (int j = 0; j < dst.height; ++j) {
    const int64_t y = y0 + j * sy;
    const int64_t iy = y >> 16;
    const int fy = static_cast<int>((y >> 8) & 255);
    const int32_t wy[4] = {w[256 + fy], w[fy], w[256 - fy], w[512 - fy]};
    uint8_t* out = dst.bits + static_cast<int64_t>(j) * dst.pitch;
    for (int i = 0; i < dst.width; ++i) {
      const int64_t x = x0 + i * sx;
      const int64_t ix = x >> 16;
      const int fx = static_cast<int>((x >> 8) & 255);
      const int32_t wx[4] = {w[256 + fx], w[fx], w[256 - fx], w[512 - fx]};
      int16_t acc[4] = {0, 0, 0, 0};
      for (int r = 0; r < 4; ++r) {
        const int64_t row = iy - 1 + r;
        const bool rowInside = row >= 0 && row < src.height;
        const int64_t cr = std::min<int64_t>(std::max<int64_t>(row, 0), src.height - 1);
        const uint8_t* line = src.bits + cr * src.pitch;
        for (int c = 0; c < 4; ++c) {
          int16_t h[4];
          for (int t = 0; t < 4; ++t) {
            const int64_t col = ix - 1 + t;
            const bool inside = rowInside && col >= 0 && col < src.width;
            const int64_t cc = std::min<int64_t>(std::max<int64_t>(col, 0), src.width - 1);
            // Taps outside the source repeat the edge colour with no alpha.
            const int32_t p = (c == 3 && !inside) ? 0 : line[cc * 4 + c];
            h[t] = static_cast<int16_t>(MulHigh(p * 128, wx[t]));
          }
          const int16_t s = Sat16(Sat16(h[0] + h[1]) + Sat16(h[2] + h[3]));
          acc[c] = Sat16(acc[c] + MulHigh(s, wy[r]));
        }
      }
      for (int c = 0; c < 4; ++c) {
        out[i * 4 + c] = static_cast<uint8_t>(std::min(255, std::max(0, acc[c] >> 3)));
      }
    }
  }
}

}  // namespace

int CubicWeight(int i) { return (i >= 0 && i <= 512) ? g_cubicWeights.w[i] : 0; }

void CImage::Stretch(CImage& destination, bool smooth) const {
  if (m_nWidth < 0 || m_nHeight < 0 || destination.m_nWidth < 0 || destination.m_nHeight < 0) return;
  if (m_nWidth == destination.m_nWidth && m_nHeight == destination.m_nHeight) {
    destination.CopyFrom(*this);
    return;
  }
  if (m_pBits == nullptr || destination.m_pBits == nullptr) return;
  const ImageView dst{destination.m_pBits, destination.m_nPitch, destination.m_nWidth,
                      destination.m_nHeight};
  const ImageView src{m_pBits, m_nPitch, m_nWidth, m_nHeight};
  if (smooth) {
    StretchBicubic(dst, src);
  } else {
    StretchBilinear(dst, src);
  }
}

}  // namespace Quadrel
