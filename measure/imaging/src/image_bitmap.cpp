/*
 * Converts BGRA rows to 8-bit gray and writes BMP files with 32-bit or 8-bit pixels. GrayRows
 * spreads the rows over ParallelFor, and GrayRow takes a row through AVX2, SSE2 and scalar steps
 * as KernelLevel allows, each step continuing at the x where the one before stopped. Both savers
 * build the whole file in memory, with PutHeaders filling the first 54 bytes, and hand it to
 * WriteWholeFile. They return 1 on success and 0 when the image, path or size is unusable or the
 * write fails.
 */
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Quadrel/Image.h"
#include "Quadrel/Parallel.h"
#include "file_io.h"
#include "kernel_level.h"

namespace Quadrel {

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    // Low byte first, the byte order of BMP fields; the vector must already reach past at + 1.
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 54-byte file and info header shared by both writers.
void PutHeaders(std::vector<uint8_t>& b, uint32_t pixelOffset, int32_t width, int32_t height, uint16_t bits,
                uint32_t imageBytes)
{
    b[0] = 'B';
    b[1] = 'M';
    // The file size comes from the vector, so it must have its final length before this call. It
    // must also be zero-filled, since the reserved, compression and colour-count fields are not
    // written here.
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, pixelOffset);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, bits);
    Put32(b, 34, imageBytes);
    // 3780 pixels a metre is about 96 dots an inch.
    Put32(b, 38, 3780);
    Put32(b, 42, 3780);
}

// A BMP must fit its 32-bit size fields.
constexpr uint64_t kMaxBitmapBytes = 0xFFFFFFFFull;

}  // namespace

namespace {

// Thirty-two pixels at a time: blue and red, then green and alpha, as 16-bit
// pairs, each pair multiplied and added in one step into the 32-bit sum of
// its pixel, the sum the scalar formula makes.
__attribute__((target("avx2"))) int GrayRowAvx2(const uint8_t* bgra, uint8_t* gray, int width)
{
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    // The low half, 29, meets blue and the high half, 77, meets red. For blue 10, green 100 and
    // red 200 the sum is 290 + 15000 + 15400 = 30690, and the shift by 8 gives 119.
    const __m256i blueRed = _mm256_set1_epi32(77 << 16 | 29);
    // The high half is zero, so alpha adds nothing to the sum.
    const __m256i greenAlpha = _mm256_set1_epi32(150);
    // The packs work within 128-bit halves; this puts the pixels back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i sums[4];
        for (int k = 0; k < 4; ++k) {
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra + (x + 8 * k) * 4));
            const __m256i br = _mm256_and_si256(p, lowBytes);
            const __m256i ga = _mm256_and_si256(_mm256_srli_epi32(p, 8), lowBytes);
            const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(br, blueRed), _mm256_madd_epi16(ga, greenAlpha));
            sums[k] = _mm256_srli_epi32(sum, 8);
        }
        // Each sum is at most 255 after the shift, so neither pack saturates. The bytes come out
        // in groups of four: the first halves of sums 0 to 3, then their second halves.
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packs_epi32(sums[0], sums[1]), _mm256_packs_epi32(sums[2], sums[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(gray + x), _mm256_permutevar8x32_epi32(bytes, order));
    }
    // The number of pixels done, a multiple of 32; the caller finishes the rest of the row.
    return x;
}

}  // namespace

void GrayRow(const uint8_t* bgra, uint8_t* gray, int width)
{
    int x = 0;
    const int level = KernelLevel();
    // The AVX2 routine is compiled for that instruction set whatever the build targets, so it may
    // run only after this check.
    if (level >= kKernelAvx2)
        x = GrayRowAvx2(bgra, gray, width);
    const __m128i wBlue = _mm_set1_epi16(29);
    const __m128i wGreen = _mm_set1_epi16(150);
    const __m128i wRed = _mm_set1_epi16(77);
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    // With AVX2 and a width of 45, the first 32 pixels are already done, this loop takes 32 to 39,
    // and the scalar loop takes the last five.
    for (; level >= kKernelSse2 && x + 8 <= width; x += 8) {
        __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgra + x * 4));
        __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgra + x * 4 + 16));
        // Separate the channels into 16-bit lanes, eight pixels each.
        __m128i b = _mm_packs_epi32(_mm_and_si128(p0, lowByte), _mm_and_si128(p1, lowByte));
        __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 8), lowByte),
                                    _mm_and_si128(_mm_srli_epi32(p1, 8), lowByte));
        __m128i r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 16), lowByte),
                                    _mm_and_si128(_mm_srli_epi32(p1, 16), lowByte));
        // The weights sum to 256, so the sum stays below 65,536 and the unsigned
        // 16-bit lanes hold it exactly: the same value as the scalar formula.
        __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(b, wBlue), _mm_mullo_epi16(g, wGreen)),
                                    _mm_mullo_epi16(r, wRed));
        __m128i v = _mm_srli_epi16(sum, 8);
        // Only the low eight bytes are stored, so the write ends at gray + x + 8 and stays inside
        // the row.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(gray + x), _mm_packus_epi16(v, v));
    }
    for (; x < width; ++x)
        gray[x] = GrayOf(bgra + x * 4);
}

void GrayRows(const uint8_t* bgra, ptrdiff_t pitch, int width, int height, uint8_t* gray, ptrdiff_t grayPitch)
{
    // Also keeps the division by width below from dividing by zero.
    if (width <= 0 || height <= 0)
        return;
    // The smallest number of rows in a range, so that narrow images get more rows a range; at
    // least one when a row alone exceeds the minimum.
    const int grain = std::max(1, kMinPixelsPerRange / width);
    ParallelFor(height, grain, CopyThreads(static_cast<size_t>(width) * static_cast<size_t>(height)),
                [&](int begin, int end) {
                    // Each row writes only its own part of gray, so ranges can run in any order.
                    // Either pitch may be negative, as SaveBitmapGray uses to walk the image
                    // upwards.
                    for (int y = begin; y < end; ++y)
                        GrayRow(bgra + y * pitch, gray + y * grayPitch, width);
                });
}

int CImage::SaveBitmap(const wchar_t* path, int topDown) const
{
    if (!m_bValid || m_pBits == nullptr || m_nPitch <= 0 || m_nHeight <= 0 || m_nWidth <= 0 || path == nullptr)
        return 0;
    const uint64_t rowBytes = static_cast<uint64_t>(m_nWidth) * 4;
    const uint64_t imageBytes = rowBytes * static_cast<uint64_t>(m_nHeight);
    // Checked in 64 bits before the size is narrowed for the vector and the header fields.
    if (54 + imageBytes > kMaxBitmapBytes)
        return 0;
    std::vector<uint8_t> file(static_cast<size_t>(54 + imageBytes), 0);
    PutHeaders(file, 54, m_nWidth, m_nHeight, 32, static_cast<uint32_t>(imageBytes));
    for (int i = 0; i < m_nHeight; ++i) {
        // A positive height in the header means the file starts with the bottom row, so a top-down
        // image is written from its last row.
        const int row = topDown ? m_nHeight - 1 - i : i;
        std::memcpy(&file[54 + i * rowBytes], m_pBits + static_cast<ptrdiff_t>(row) * m_nPitch,
                    static_cast<size_t>(rowBytes));
    }
    return WriteWholeFile(path, file.data(), file.size()) ? 1 : 0;
}

int CImage::SaveBitmapGray(const wchar_t* path, int topDown) const
{
    if (!m_bValid || m_pBits == nullptr || m_nPitch <= 0 || m_nHeight <= 0 || m_nWidth <= 0 || path == nullptr)
        return 0;
    // Rows are padded to four bytes: a width of 5 gives (40 + 31) / 32 = 2, times 4 = 8 bytes.
    const uint64_t rowBytes = ((static_cast<uint64_t>(m_nWidth) * 8 + 31) / 32) * 4;
    const uint64_t imageBytes = rowBytes * static_cast<uint64_t>(m_nHeight);
    if (1078 + imageBytes > kMaxBitmapBytes)
        return 0;
    std::vector<uint8_t> file(static_cast<size_t>(1078 + imageBytes), 0);
    // Pixels start at 1078, after 54 header bytes and 256 palette entries of four bytes. The
    // negative height marks the rows as top-down.
    PutHeaders(file, 1078, m_nWidth, -m_nHeight, 8, static_cast<uint32_t>(imageBytes));
    // Entry i is the gray level i, so a pixel byte is its own brightness; the fourth byte of an
    // entry stays zero.
    for (int i = 0; i < 256; ++i) {
        file[54 + i * 4] = file[55 + i * 4] = file[56 + i * 4] = static_cast<uint8_t>(i);
    }
    // The file is top-down; topDown says whether image row 0 is the top.
    const ptrdiff_t pitch = m_nPitch;
    // For a bottom-up image, start at the last row in memory and step back with a negative pitch.
    const uint8_t* top = topDown ? m_pBits : m_pBits + (m_nHeight - 1) * pitch;
    GrayRows(top, topDown ? pitch : -pitch, m_nWidth, m_nHeight, &file[1078], static_cast<ptrdiff_t>(rowBytes));
    return WriteWholeFile(path, file.data(), file.size()) ? 1 : 0;
}

}  // namespace Quadrel
