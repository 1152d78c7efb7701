#include "Quadrel/DecodeBayer.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "Quadrel/Image.h"
#include "Quadrel/Parallel.h"

namespace Quadrel {

namespace {

enum Channel { kRed = 0, kGreen = 1, kBlue = 2 };

// Colour of each photosite of the 2 x 2 cell, [row][column], per Bayer type.
constexpr int kPattern[4][2][2] = {
    {{kGreen, kRed}, {kBlue, kGreen}},  // GRBG
    {{kBlue, kGreen}, {kGreen, kRed}},  // BGGR
    {{kRed, kGreen}, {kGreen, kBlue}},  // RGGB
    {{kGreen, kBlue}, {kRed, kGreen}},  // GBRG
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

// Mirrors an index about the outermost row or column, keeping the mosaic's
// phase; pictures narrower than the mirror fall back to their edge.
int Mirror(int i, int n)
{
    if (n == 1)
        return 0;
    for (int k = 0; k < 4 && (i < 0 || i >= n); ++k) {
        if (i < 0)
            i = -i;
        if (i >= n)
            i = 2 * (n - 1) - i;
    }
    return std::min(std::max(i, 0), n - 1);
}

int BayerType(int type) { return (type >= 0 && type <= 2) ? type : 3; }

}  // namespace

CDecodeBayer::CDecodeBayer()
{
    m_params.nGainRed = m_params.nGainGreen = m_params.nGainBlue = 128;
    for (auto& stage : m_stage) {
        for (int i = 0; i < 16; ++i)
            stage[i] = (i % 5 == 0) ? 1.0 : 0.0;
    }
    const float correction[3][3] = {{1.36f, -0.25f, -0.10f}, {-0.22f, 1.40f, -0.32f}, {-0.14f, -0.15f, 1.42f}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m_stage[1][i * 4 + j] = correction[i][j];

    auto multiply = [](const double* a, const double* b, double* out) {
        double r[16];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                double s = 0;
                for (int k = 0; k < 4; ++k)
                    s += a[i * 4 + k] * b[k * 4 + j];
                r[i * 4 + j] = s;
            }
        std::memcpy(out, r, sizeof(r));
    };
    multiply(m_stage[1], m_stage[0], m_mColor);
    for (int stage : {3, 2, 4, 5})
        multiply(m_stage[stage], m_mColor, m_mColor);
    for (int i = 0; i < 16; ++i) {
        const double v = m_mColor[i] * 64;
        m_nColor[i] = static_cast<int32_t>(v >= 0 ? v + 0.5 : v - 0.5);
        m_bPositive[i] = m_nColor[i] > 0;
    }
}

CDecodeBayer::~CDecodeBayer() { Release(); }

namespace {

// A kept buffer serves a request of at least half its size; a much smaller
// picture gets a buffer of its own rather than pin a large one.
bool Fits(uint64_t held, uint64_t wanted) { return wanted <= held && wanted >= held / 2; }

}  // namespace

bool CDecodeBayer::PrepareWork(int32_t workSize)
{
    const size_t bytes = static_cast<size_t>(workSize);
    if (m_pWorkBuffer == nullptr || !Fits(m_nWorkBufferBytes, bytes)) {
        std::free(m_pWorkBuffer);
        m_nWorkBufferBytes = 0;
        // Zeroed once: bytes past a row's border are read (never used) by the
        // last group of a row, and must at least hold defined values.
        m_pWorkBuffer = static_cast<uint8_t*>(std::calloc(bytes, 1));
        if (m_pWorkBuffer == nullptr)
            return false;
        m_nWorkBufferBytes = bytes;
    }
    m_pWork = m_pWorkBuffer;
    m_nWorkSize = workSize;
    return true;
}

bool CDecodeBayer::PrepareOutput()
{
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(m_nOutWidth)} * static_cast<uint32_t>(m_nOutHeight) * 4;
    // Only the output this decoder allocated and still holds is written over:
    // one detached or freed by its taker is not ours any more.
    if (m_nOutWidth > 0 && m_nOutHeight > 0 && m_pOutput != nullptr && m_pOutput == m_pKeptOutput &&
        Fits(m_nKeptOutputBytes, bytes))
        return true;
    m_pKeptOutput = nullptr;
    m_nKeptOutputBytes = 0;
    if (!AllocOutput(m_nOutWidth, m_nOutHeight))
        return false;
    m_pKeptOutput = m_pOutput;
    m_nKeptOutputBytes = bytes;
    return true;
}

bool CDecodeBayer::Decode(const unsigned char* raw, int width, int height, int64_t rawSize)
{
    m_pWork = nullptr;
    m_nWorkStride = 0;
    m_nWorkSize = 0;
    if (raw == nullptr || width <= 0 || height <= 0 || m_nDataOffset < 0 || m_nLineBytes <= 0 ||
        static_cast<int64_t>(width) * height > MaxDecodePixels())
        return false;
    const int64_t needed = int64_t{m_nDataOffset} + int64_t{height - 1} * m_nLineBytes + width;
    if (rawSize >= 0 && needed > rawSize)
        return false;

    // The work area has a border of mirrored photosites and an even row count;
    // a picture within the pixel cap can still need more than it can address
    // (one column by a hundred million rows), so its size is worked out in 64
    // bits and such pictures are refused.
    const int64_t workStride = ((int64_t{width} + 16) / 16) * 16 + 11;
    const int64_t workRows = int64_t{height} + (height & 1) + 4;
    if (workStride > INT32_MAX / workRows)
        return false;
    if (!PrepareWork(static_cast<int32_t>(workStride * workRows)))
        throw std::bad_alloc();
    m_nOutWidth = width;
    m_nOutHeight = height;
    m_nWorkStride = static_cast<int32_t>(workStride);

    m_params.pSource = m_pWork + 2 * m_nWorkStride + 5;
    m_params.nWorkStride = m_nWorkStride;
    m_params.nOutputStride = width * 4;
    m_params.nWidth = width;
    m_params.nHeight = height;

    uint8_t* source = m_pWork + 2 * m_nWorkStride + 5;
    ForEachRowRange(height, width, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::memcpy(source + static_cast<ptrdiff_t>(y) * m_nWorkStride,
                        raw + m_nDataOffset + static_cast<int64_t>(y) * m_nLineBytes, static_cast<size_t>(width));
        }
    });
    // Two mirrored rows above and below, then two mirrored columns on each
    // side of every row, so that the 5 x 5 filters need no edge tests.
    for (int y : {-2, -1, height, height + 1}) {
        std::memcpy(source + static_cast<ptrdiff_t>(y) * m_nWorkStride,
                    source + static_cast<ptrdiff_t>(Mirror(y, height)) * m_nWorkStride, static_cast<size_t>(width));
    }
    for (int y = -2; y <= height + 1; ++y) {
        uint8_t* row = source + static_cast<ptrdiff_t>(y) * m_nWorkStride;
        for (int x : {-1, -2, width, width + 1})
            row[x] = row[Mirror(x, width)];
    }
    return Decode();
}

bool CDecodeBayer::Decode()
{
    if (m_pWork == nullptr || !PrepareOutput())
        return false;
    m_params.pOutput = m_pOutput;
    if (m_bAutoWhiteBalance)
        WhiteBalance();
    std::memcpy(m_params.nMatrix, m_nColor, sizeof(m_nColor));
    for (int i = 0; i < 16; ++i)
        m_bPositive[i] = m_nColor[i] > 0;
    Demosaic(true, nullptr);
    return true;
}

void CDecodeBayer::Release()
{
    std::free(m_pWorkBuffer);
    m_pWorkBuffer = nullptr;
    m_nWorkBufferBytes = 0;
    // Whoever releases the decoder takes or frees the output after it.
    m_pKeptOutput = nullptr;
    m_nKeptOutputBytes = 0;
    m_pWork = nullptr;
    m_nWorkStride = 0;
    m_nWorkSize = 0;
}

void CDecodeBayer::WhiteBalance()
{
    uint64_t sums[3] = {0, 0, 0};
    Demosaic(false, sums);
    const double red = static_cast<double>(sums[kRed]);
    const double green = static_cast<double>(sums[kGreen]);
    const double blue = static_cast<double>(sums[kBlue]);
    const double total = red + green + blue;
    // A gain is in effect 128 x green sum / channel sum; an empty channel gets
    // 0, and a very dark one the largest gain the 16-bit multiply can take.
    auto gain = [&](double channel) -> int32_t {
        if (channel <= 0 || green <= 0)
            return 0;
        const double qg = (total / green) / 3;
        const double qc = (total / channel) / 3 * 128;
        return static_cast<int32_t>(std::min(65535.0, qc / qg));
    };
    m_params.nGainRed = gain(red);
    m_params.nGainBlue = gain(blue);
    m_params.nGainGreen = 128;
}

namespace {

// Eight photosites of one column parity: lane k is column x0 + 2k + dx of the
// row dy away from the group's row. A 16-byte load from the first of them
// holds them in its even bytes.
struct GroupSampler {
    const uint8_t* origin;  // photosite (x0, y)
    int stride;
    __m128i At(int dy, int dx) const
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(origin + dy * stride + dx));
        return _mm_and_si128(v, _mm_set1_epi16(0xFF));
    }
};

inline __m128i Weighted(__m128i v, int weight)
{
    return _mm_mullo_epi16(v, _mm_set1_epi16(static_cast<int16_t>(weight)));
}

// One 5 x 5 filter at the photosites of column parity px. The sum lies within
// -3,060 and 7,140, so signed 16-bit lanes hold it.
__m128i FilterGroup(const Filter& f, const GroupSampler& s, int px)
{
    __m128i v = Weighted(s.At(0, px), f.centre);
    if (f.vertical1)
        v = _mm_add_epi16(v, Weighted(_mm_add_epi16(s.At(-1, px), s.At(1, px)), f.vertical1));
    if (f.horizontal1)
        v = _mm_add_epi16(v, Weighted(_mm_add_epi16(s.At(0, px - 1), s.At(0, px + 1)), f.horizontal1));
    v = _mm_add_epi16(v, Weighted(_mm_add_epi16(s.At(-2, px), s.At(2, px)), f.vertical2));
    v = _mm_add_epi16(v, Weighted(_mm_add_epi16(s.At(0, px - 2), s.At(0, px + 2)), f.horizontal2));
    if (f.diagonal) {
        const __m128i d = _mm_add_epi16(_mm_add_epi16(s.At(-1, px - 1), s.At(-1, px + 1)),
                                        _mm_add_epi16(s.At(1, px - 1), s.At(1, px + 1)));
        v = _mm_add_epi16(v, Weighted(d, f.diagonal));
    }
    v = _mm_max_epi16(v, _mm_setzero_si128());
    v = _mm_srli_epi16(_mm_add_epi16(v, _mm_set1_epi16(static_cast<int16_t>(f.add))), f.shift);
    return _mm_min_epi16(v, _mm_set1_epi16(255));
}

// Red, green and blue of the 16 photosites x0 .. x0 + 15 of row y, as
// [column parity][channel] vectors of eight 16-bit lanes.
void DemosaicGroup(const BayerParams& p, int type, int x0, int y, __m128i out[2][3])
{
    const GroupSampler s{p.pSource + static_cast<ptrdiff_t>(y) * p.nWorkStride + x0, p.nWorkStride};
    const int py = y & 1;
    for (int px = 0; px < 2; ++px) {
        const int own = kPattern[type][py][px];
        out[px][own] = s.At(0, px);
        if (own == kGreen) {
            out[px][kPattern[type][py][px ^ 1]] = FilterGroup(kFilterB, s, px);
            out[px][kPattern[type][py ^ 1][px]] = FilterGroup(kFilterA, s, px);
        } else {
            out[px][kGreen] = FilterGroup(kFilterC, s, px);
            out[px][own == kRed ? kBlue : kRed] = FilterGroup(kFilterD, s, px);
        }
    }
}

// min(255, (v x gain) >> 7) with the product taken to 32 bits.
inline __m128i ApplyGain(__m128i v, uint16_t gain)
{
    const __m128i g = _mm_set1_epi16(static_cast<int16_t>(gain));
    const __m128i low = _mm_mullo_epi16(v, g);
    const __m128i high = _mm_mulhi_epu16(v, g);
    const __m128i fits = _mm_cmpeq_epi16(high, _mm_setzero_si128());
    const __m128i scaled = _mm_min_epi16(_mm_srli_epi16(low, 7), _mm_set1_epi16(255));
    return _mm_or_si128(_mm_and_si128(fits, scaled), _mm_andnot_si128(fits, _mm_set1_epi16(255)));
}

// Output channel j of the colour matrix: positive and negative halves summed
// in wrapping 16-bit lanes, each shifted by 6 before they are subtracted.
inline __m128i ApplyMatrix(const __m128i rgb[3], const int32_t* matrix, int j)
{
    __m128i positive = _mm_setzero_si128();
    __m128i negative = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const int32_t coefficient = matrix[i * 4 + j];
        const int16_t magnitude = static_cast<int16_t>(std::abs(coefficient));
        const __m128i term = i < 3 ? Weighted(rgb[i], magnitude) : _mm_set1_epi16(magnitude);
        if (coefficient > 0) {
            positive = _mm_add_epi16(positive, term);
        } else {
            negative = _mm_add_epi16(negative, term);
        }
    }
    const __m128i difference = _mm_sub_epi16(_mm_srli_epi16(positive, 6), _mm_srli_epi16(negative, 6));
    return _mm_min_epi16(_mm_max_epi16(difference, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// Adds the lanes of v whose columns lie inside the picture.
inline uint64_t SumLanes(__m128i v, __m128i inside)
{
    const __m128i pairs = _mm_madd_epi16(_mm_and_si128(v, inside), _mm_set1_epi16(1));
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), pairs);
    return static_cast<uint64_t>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
}

}  // namespace

// Sixteen photosites per step; the last group of a row reads into the
// working copy's slack, and only the picture's own pixels are counted or
// written.
void CDecodeBayer::Demosaic(bool applyGainsAndMatrix, uint64_t sums[3])
{
    // Rows are independent: ranges of them go to the pool, and each range's
    // channel sums are added to the picture's once it is done (whole numbers,
    // so the order the ranges finish in does not matter).
    std::mutex sumsLock;
    ForEachRowRange(m_params.nHeight, m_params.nWidth, [&](int begin, int end) {
        uint64_t rangeSums[3] = {0, 0, 0};
        DemosaicRows(applyGainsAndMatrix, begin, end, rangeSums);
        if (sums == nullptr)
            return;
        std::lock_guard<std::mutex> hold(sumsLock);
        for (int c = 0; c < 3; ++c)
            sums[c] += rangeSums[c];
    });
}

void CDecodeBayer::DemosaicRows(bool applyGainsAndMatrix, int firstRow, int endRow, uint64_t sums[3]) const
{
    const BayerParams& p = m_params;
    const int type = BayerType(m_nBayerType);
    const uint16_t gains[3] = {static_cast<uint16_t>(p.nGainRed & 0xFFFF), static_cast<uint16_t>(p.nGainGreen & 0xFFFF),
                               static_cast<uint16_t>(p.nGainBlue & 0xFFFF)};
    const __m128i laneIndex = _mm_set_epi16(14, 12, 10, 8, 6, 4, 2, 0);
    for (int y = firstRow; y < endRow; ++y) {
        uint8_t* out = p.pOutput + static_cast<ptrdiff_t>(y) * p.nOutputStride;
        for (int x0 = 0; x0 < p.nWidth; x0 += 16) {
            __m128i rgb[2][3];
            DemosaicGroup(p, type, x0, y, rgb);
            const int inPicture = std::min(16, p.nWidth - x0);
            if (!applyGainsAndMatrix) {
                for (int px = 0; px < 2; ++px) {
                    // Lane k holds column x0 + 2k + px; it counts when that is inside.
                    const __m128i inside =
                        _mm_cmplt_epi16(_mm_add_epi16(laneIndex, _mm_set1_epi16(static_cast<int16_t>(px))),
                                        _mm_set1_epi16(static_cast<int16_t>(inPicture)));
                    for (int c = 0; c < 3; ++c)
                        sums[c] += SumLanes(rgb[px][c], inside);
                }
                continue;
            }
            __m128i result[2][3];
            for (int px = 0; px < 2; ++px) {
                for (int c = 0; c < 3; ++c)
                    rgb[px][c] = ApplyGain(rgb[px][c], gains[c]);
                for (int j = 0; j < 3; ++j)
                    result[px][j] = ApplyMatrix(rgb[px], p.nMatrix, j);
            }
            const __m128i blue = _mm_or_si128(result[0][kBlue], _mm_slli_epi16(result[1][kBlue], 8));
            const __m128i green = _mm_or_si128(result[0][kGreen], _mm_slli_epi16(result[1][kGreen], 8));
            const __m128i red = _mm_or_si128(result[0][kRed], _mm_slli_epi16(result[1][kRed], 8));
            const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
            const __m128i bgLo = _mm_unpacklo_epi8(blue, green);
            const __m128i bgHi = _mm_unpackhi_epi8(blue, green);
            const __m128i raLo = _mm_unpacklo_epi8(red, alpha);
            const __m128i raHi = _mm_unpackhi_epi8(red, alpha);
            alignas(16) uint8_t pixels[64];
            __m128i* block = reinterpret_cast<__m128i*>(pixels);
            _mm_store_si128(block, _mm_unpacklo_epi16(bgLo, raLo));
            _mm_store_si128(block + 1, _mm_unpackhi_epi16(bgLo, raLo));
            _mm_store_si128(block + 2, _mm_unpacklo_epi16(bgHi, raHi));
            _mm_store_si128(block + 3, _mm_unpackhi_epi16(bgHi, raHi));
            std::memcpy(out + x0 * 4, pixels, static_cast<size_t>(inPicture) * 4);
        }
    }
}

}  // namespace Quadrel
