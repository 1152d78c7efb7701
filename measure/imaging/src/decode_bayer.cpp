#include "Quadrel/DecodeBayer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Quadrel/Image.h"

namespace Quadrel {

namespace {

enum Channel { kRed = 0, kGreen = 1, kBlue = 2 };

// Colour of each photosite of the 2 x 2 cell, [row][column], per Bayer type.
constexpr int kPattern[4][2][2] = {
    {{kGreen, kRed}, {kBlue, kGreen}},   // GRBG
    {{kBlue, kGreen}, {kGreen, kRed}},   // BGGR
    {{kRed, kGreen}, {kGreen, kBlue}},   // RGGB
    {{kGreen, kBlue}, {kRed, kGreen}},   // GBRG
};

// 5 x 5 interpolation filters: weights of the centre, the four neighbours
// one step away (vertical, horizontal), two steps away (vertical,
// horizontal) and the diagonals.
struct Filter {
  int centre, vertical1, horizontal1, vertical2, horizontal2, diagonal, add, shift;
};
constexpr Filter kFilterA{10, 8, 0, -2, 1, -2, 8, 4};  // colour above and below a green site
constexpr Filter kFilterB{10, 0, 8, 1, -2, -2, 8, 4};  // colour left and right of a green site
constexpr Filter kFilterC{4, 2, 2, -1, -1, 0, 4, 3};   // green at a red or blue site
constexpr Filter kFilterD{12, 0, 0, -3, -3, 4, 8, 4};  // red at blue, blue at red

inline int ApplyFilter(const Filter& f, const uint8_t* p, int stride) {
  int v = f.centre * p[0] + f.vertical1 * (p[-stride] + p[stride]) + f.horizontal1 * (p[-1] + p[1]) +
          f.vertical2 * (p[-2 * stride] + p[2 * stride]) + f.horizontal2 * (p[-2] + p[2]) +
          f.diagonal * (p[-stride - 1] + p[-stride + 1] + p[stride - 1] + p[stride + 1]);
  if (v < 0) v = 0;
  return std::min(255, (v + f.add) >> f.shift);
}

// Mirrors an index about the outermost row or column, keeping the mosaic's
// phase; pictures narrower than the mirror fall back to their edge.
int Mirror(int i, int n) {
  if (n == 1) return 0;
  for (int k = 0; k < 4 && (i < 0 || i >= n); ++k) {
    if (i < 0) i = -i;
    if (i >= n) i = 2 * (n - 1) - i;
  }
  return std::min(std::max(i, 0), n - 1);
}

int BayerType(int type) { return (type >= 0 && type <= 2) ? type : 3; }

void DemosaicSite(const BayerParams& p, int type, int x, int y, int rgb[3]) {
  const uint8_t* site = p.pSource + static_cast<ptrdiff_t>(y) * p.nWorkStride + x;
  const int own = kPattern[type][y & 1][x & 1];
  rgb[own] = site[0];
  if (own == kGreen) {
    rgb[kPattern[type][y & 1][(x & 1) ^ 1]] = ApplyFilter(kFilterB, site, p.nWorkStride);
    rgb[kPattern[type][(y & 1) ^ 1][x & 1]] = ApplyFilter(kFilterA, site, p.nWorkStride);
  } else {
    rgb[kGreen] = ApplyFilter(kFilterC, site, p.nWorkStride);
    rgb[own == kRed ? kBlue : kRed] = ApplyFilter(kFilterD, site, p.nWorkStride);
  }
}

}  // namespace

CDecodeBayer::CDecodeBayer() {
  m_params.nGainRed = m_params.nGainGreen = m_params.nGainBlue = 128;
  for (auto& stage : m_stage) {
    for (int i = 0; i < 16; ++i) stage[i] = (i % 5 == 0) ? 1.0 : 0.0;
  }
  const float correction[3][3] = {{1.36f, -0.25f, -0.10f}, {-0.22f, 1.40f, -0.32f}, {-0.14f, -0.15f, 1.42f}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m_stage[1][i * 4 + j] = correction[i][j];

  auto multiply = [](const double* a, const double* b, double* out) {
    double r[16];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
        r[i * 4 + j] = s;
      }
    std::memcpy(out, r, sizeof(r));
  };
  multiply(m_stage[1], m_stage[0], m_mColor);
  for (int stage : {3, 2, 4, 5}) multiply(m_stage[stage], m_mColor, m_mColor);
  for (int i = 0; i < 16; ++i) {
    const double v = m_mColor[i] * 64;
    m_nColor[i] = static_cast<int32_t>(v >= 0 ? v + 0.5 : v - 0.5);
    m_bPositive[i] = m_nColor[i] > 0;
  }
}

CDecodeBayer::~CDecodeBayer() { Release(); }

bool CDecodeBayer::Decode(const unsigned char* raw, int width, int height, int64_t rawSize) {
  Release();
  if (raw == nullptr || width <= 0 || height <= 0 || m_nDataOffset < 0 || m_nLineBytes <= 0 ||
      static_cast<int64_t>(width) * height > MaxDecodePixels())
    return false;
  const int64_t needed = int64_t{m_nDataOffset} + int64_t{height - 1} * m_nLineBytes + width;
  if (rawSize >= 0 && needed > rawSize) return false;

  m_nOutWidth = width;
  m_nOutHeight = height;
  m_nWorkStride = ((width + 16) / 16) * 16 + 11;
  const int64_t workRows = int64_t{height} + (height & 1) + 4;
  m_nWorkSize = static_cast<int32_t>(m_nWorkStride * workRows);
  m_pWork = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(m_nWorkSize), 1));
  if (m_pWork == nullptr) throw std::bad_alloc();

  m_params.pSource = m_pWork + 2 * m_nWorkStride + 5;
  m_params.nWorkStride = m_nWorkStride;
  m_params.nOutputStride = width * 4;
  m_params.nWidth = width;
  m_params.nHeight = height;

  uint8_t* source = m_pWork + 2 * m_nWorkStride + 5;
  for (int y = 0; y < height; ++y) {
    std::memcpy(source + static_cast<ptrdiff_t>(y) * m_nWorkStride,
                raw + m_nDataOffset + static_cast<int64_t>(y) * m_nLineBytes, static_cast<size_t>(width));
  }
  // Two mirrored rows above and below, then two mirrored columns on each
  // side of every row, so that the 5 x 5 filters need no edge tests.
  for (int y : {-2, -1, height, height + 1}) {
    std::memcpy(source + static_cast<ptrdiff_t>(y) * m_nWorkStride,
                source + static_cast<ptrdiff_t>(Mirror(y, height)) * m_nWorkStride, static_cast<size_t>(width));
  }
  for (int y = -2; y <= height + 1; ++y) {
    uint8_t* row = source + static_cast<ptrdiff_t>(y) * m_nWorkStride;
    for (int x : {-1, -2, width, width + 1}) row[x] = row[Mirror(x, width)];
  }
  return Decode();
}

bool CDecodeBayer::Decode() {
  if (m_pWork == nullptr || !AllocOutput(m_nOutWidth, m_nOutHeight)) return false;
  m_params.pOutput = m_pOutput;
  if (m_bAutoWhiteBalance) WhiteBalance();
  std::memcpy(m_params.nMatrix, m_nColor, sizeof(m_nColor));
  for (int i = 0; i < 16; ++i) m_bPositive[i] = m_nColor[i] > 0;
  Demosaic(true, nullptr);
  return true;
}

void CDecodeBayer::Release() {
  std::free(m_pWork);
  m_pWork = nullptr;
  m_nWorkStride = 0;
  m_nWorkSize = 0;
}

void CDecodeBayer::WhiteBalance() {
  uint64_t sums[3] = {0, 0, 0};
  Demosaic(false, sums);
  const double red = static_cast<double>(sums[kRed]);
  const double green = static_cast<double>(sums[kGreen]);
  const double blue = static_cast<double>(sums[kBlue]);
  const double total = red + green + blue;
  // A gain is in effect 128 x green sum / channel sum; an empty channel gets
  // 0, and a very dark one the largest gain the 16-bit multiply can take.
  auto gain = [&](double channel) -> int32_t {
    if (channel <= 0 || green <= 0) return 0;
    const double qg = (total / green) / 3;
    const double qc = (total / channel) / 3 * 128;
    return static_cast<int32_t>(std::min(65535.0, qc / qg));
  };
  m_params.nGainRed = gain(red);
  m_params.nGainBlue = gain(blue);
  m_params.nGainGreen = 128;
}

void CDecodeBayer::Demosaic(bool applyGainsAndMatrix, uint64_t sums[3]) {
  const BayerParams& p = m_params;
  const int type = BayerType(m_nBayerType);
  const uint32_t gains[3] = {static_cast<uint32_t>(p.nGainRed) & 0xFFFF, static_cast<uint32_t>(p.nGainGreen) & 0xFFFF,
                             static_cast<uint32_t>(p.nGainBlue) & 0xFFFF};
  for (int y = 0; y < p.nHeight; ++y) {
    uint8_t* out = p.pOutput + static_cast<ptrdiff_t>(y) * p.nOutputStride;
    for (int x = 0; x < p.nWidth; ++x) {
      int rgb[3];
      DemosaicSite(p, type, x, y, rgb);
      if (!applyGainsAndMatrix) {
        for (int c = 0; c < 3; ++c) sums[c] += static_cast<uint64_t>(rgb[c]);
        continue;
      }
      for (int c = 0; c < 3; ++c) rgb[c] = static_cast<int>(std::min<uint32_t>(255, (rgb[c] * gains[c]) >> 7));
      int result[3];
      for (int j = 0; j < 3; ++j) {
        uint16_t positive = 0;
        uint16_t negative = 0;
        for (int i = 0; i < 4; ++i) {
          const int32_t coefficient = p.nMatrix[i * 4 + j];
          const int input = i < 3 ? rgb[i] : 1;
          const uint16_t term = static_cast<uint16_t>(std::abs(coefficient) * input);
          if (coefficient > 0) {
            positive = static_cast<uint16_t>(positive + term);
          } else {
            negative = static_cast<uint16_t>(negative + term);
          }
        }
        const int high = positive >> 6;
        const int low = negative >> 6;
        result[j] = high > low ? std::min(255, high - low) : 0;
      }
      out[x * 4] = static_cast<uint8_t>(result[kBlue]);
      out[x * 4 + 1] = static_cast<uint8_t>(result[kGreen]);
      out[x * 4 + 2] = static_cast<uint8_t>(result[kRed]);
      out[x * 4 + 3] = 255;
    }
  }
}

}  // namespace Quadrel
