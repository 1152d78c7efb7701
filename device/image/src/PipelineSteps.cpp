/*
 * Prepares raw Bayer frames in place, measures white balance on them, turns them into 24-bit or
 * 32-bit pixels and sharpens the result. Both interpolations and MeasureYCbCr take their samples
 * the same way: MakeOffsets works out, per row and column parity, where a block's red, blue and
 * green samples lie, and BlockSum weights them. Gains then go through ScalarChannel or
 * LaneChannel, which round and overflow differently, so swapping one for the other changes the
 * output. Nothing is kept between calls, and the caller owns the frame and output buffers.
 */
#include "PipelineSteps.h"
#include "Interpolate5x5.h"
#include "device/image/WhiteBalance.h"

#include <cstddef>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sablon {

void ReorderLines(uint8_t* raw, int lineLength, int lineCount)
{
    if (lineLength <= 1 || lineCount <= 0)
        return;
    // A work line of the line's own length, whatever the sensor's width.
    std::vector<uint8_t> work(static_cast<size_t>(lineLength));
    const int n = lineLength;
    for (int line = 0; line < lineCount; ++line) {
        uint8_t* p = raw + static_cast<ptrdiff_t>(line) * n;
        // With n = 5 and bytes a b c d e, the pairs (a, b) and (c, d) give a c _ d b, and the
        // unpaired last byte e goes to the middle: a c e d b.
        for (int k = 0; k < n / 2; ++k) {
            work[k] = p[2 * k];
            work[n - 1 - k] = p[2 * k + 1];
        }
        if (n & 1)
            work[n / 2] = p[n - 1];
        // The result is copied back after the whole line is sorted, since writing straight into p
        // would overwrite bytes still to be read.
        std::memcpy(p, work.data(), work.size());
    }
}

void ReduceTenBitSamples(uint8_t* raw, size_t samples)
{
    // The low byte comes first. Sample 0x3FF is stored as FF 03 and gives (3 << 6) | (255 >> 2) =
    // 255. Going upwards works in place because byte i is written after bytes 2i and 2i + 1 were
    // read; raw must hold 2 * samples bytes.
    for (size_t i = 0; i < samples; ++i)
        raw[i] = static_cast<uint8_t>((raw[2 * i + 1] << 6) | (raw[2 * i] >> 2));
}

void DotFilter(uint8_t* raw, ptrdiff_t pitch, int width, int height, int threshold)
{
    // Two sites away in a Bayer pattern lies the same colour, hence the margin of two rows and
    // columns, which stay unfiltered. The filter runs in place, so the upper and left neighbours
    // are already filtered when they are read.
    for (int y = 2; y <= height - 3; ++y) {
        uint8_t* row = raw + y * pitch;
        for (int x = 2; x <= width - 3; ++x) {
            // Neighbours 40, 44, 40 and 44 give m = 42. A pixel of 200 differs by 158 and becomes
            // 42 at threshold 50, while one of 60 stays. A threshold of 0 or less replaces every
            // pixel in the loop.
            const int m = (row[x - 2] + row[x + 2] + row[x - 2 * pitch] + row[x + 2 * pitch]) / 4;
            if (std::abs(row[x] - m) >= threshold)
                row[x] = static_cast<uint8_t>(m);
        }
    }
}

namespace {

// Where the samples of one 2 x 2 block lie, relative to its output pixel
// (i, j), for one parity of i and j. The block covers rows i - 1, i and
// columns j - 1, j; red and blue are interpolated bilinearly at its centre
// from the block's site (weight 9), its neighbours two sites towards the
// centre along the row and the column (3 each) and the diagonal one (1).
struct BlockOffsets {
    ptrdiff_t red[4];
    ptrdiff_t blue[4];
    ptrdiff_t green[2];
};

// Callers build one set for column 0 and one for column 1 and pick by j & 1, since the pattern
// repeats every two columns. For j = 0 SiteColor is asked about column -1, so it has to accept
// negative columns.
BlockOffsets MakeOffsets(int bayerType, int i, int j, ptrdiff_t pitch)
{
    BlockOffsets o = {};
    int greens = 0;
    for (int dy = -1; dy <= 0; ++dy)
        for (int dx = -1; dx <= 0; ++dx) {
            const int color = SiteColor(bayerType, i + dy, j + dx);
            const ptrdiff_t self = dy * pitch + dx;
            if (color == kGreen) {
                o.green[greens++] = self;
                continue;
            }
            // The neighbour lies on the far side of the centre: from the left column two to the
            // right, from the right column two to the left. Samples therefore span columns j - 2
            // to j + 1 and rows i - 2 to i + 1, which sets the loop bounds of the callers.
            const ptrdiff_t across = dx == -1 ? 2 : -2;
            const ptrdiff_t down = dy == -1 ? 2 * pitch : -2 * pitch;
            ptrdiff_t* target = color == kRed ? o.red : o.blue;
            // The order must match the weights in BlockSum. For a red site at the upper right the
            // four offsets are -pitch, -pitch - 2, +pitch and +pitch - 2.
            target[0] = self;
            target[1] = self + across;
            target[2] = self + down;
            target[3] = self + across + down;
        }
    return o;
}

inline int BlockSum(const uint8_t* p, const ptrdiff_t* at)
{
    // The weights add up to 16, so the sum is at most 4080 and a shift by 4 brings it back to
    // 0..255.
    return 9 * p[at[0]] + 3 * p[at[1]] + 3 * p[at[2]] + p[at[3]];
}

inline uint8_t ScalarChannel(long long gain, int value, int shift)
{
    // A gain of 128 means unity. Shift 11 removes the block weight (4 bits) and the gain scale (7
    // bits) at once: 4080 * 128 >> 11 = 255. The 64-bit product leaves room for large gains.
    const long long v = (gain * value) >> shift;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// 16-bit lanes: the low 16 bits of the product, shifted, saturated.
inline uint8_t LaneChannel(int gain, int value)
{
    // Must give the same result as gained() in the SSE2 step, including the wrap: value 255 with
    // gain 300 is 76500, which leaves 10964 in 16 bits and ends as 85.
    const unsigned v = ((static_cast<unsigned>(value) * static_cast<unsigned>(gain)) & 0xFFFFu) >> 7;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

void CopyPixel32(uint8_t* row, int to, int from) { std::memcpy(row + 4 * to, row + 4 * from, 4); }

#if defined(__SSE2__)
// Sixteen pixels j0 .. j0 + 15 of the SSE2 form, as two halves of eight
// (even and odd columns); the caller keeps every sample read inside the frame.
void Rgb32StepSse2(const uint8_t* line, const BlockOffsets offsets[2], int j0, const Gains2x2& gains, uint8_t* out)
{
    // j0 must be even, because offsets[0] is applied to the even columns and offsets[1] to the odd
    // ones.
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i v255 = _mm_set1_epi16(255);
    // Loads 16 bytes and keeps every second one as a 16-bit lane, so h = 0 yields columns j0, j0 +
    // 2 and so on, and h = 1 the columns between them. All eight lanes share one column parity and
    // thus one set of offsets.
    auto at = [&](int h, ptrdiff_t offset) {
        return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + j0 + h + offset)), lowBytes);
    };
    // BlockSum in eight lanes, with the factor 3 made as x + 2x. The largest sum, 4080, fits a
    // lane.
    auto sum = [&](int h, const ptrdiff_t* o) {
        const __m128i three = _mm_add_epi16(at(h, o[1]), at(h, o[2]));
        return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(at(h, o[0]), _mm_set1_epi16(9)),
                                           _mm_add_epi16(three, _mm_slli_epi16(three, 1))),
                             at(h, o[3]));
    };
    // After the logical shift by 7 a lane is at most 511, so the signed minimum compares
    // correctly.
    auto gained = [&](__m128i v, int gain) {
        return _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(static_cast<short>(gain))), 7), v255);
    };
    __m128i bgra[2][2];
    for (int h = 0; h < 2; ++h) {
        const BlockOffsets& o = offsets[h];
        const __m128i green = _mm_srli_epi16(_mm_add_epi16(at(h, o.green[0]), at(h, o.green[1])), 1);
        const __m128i red = gained(_mm_srli_epi16(sum(h, o.red), 4), gains.red);
        const __m128i blue = gained(_mm_srli_epi16(sum(h, o.blue), 4), gains.blue);
        const __m128i g = gains.gainGreen ? gained(green, gains.green) : green;
        // Each lane packs two bytes, blue below green here and red below the 255 of the fourth
        // byte in the next line, giving B, G, R, 255 in memory.
        bgra[h][0] = _mm_or_si128(blue, _mm_slli_epi16(g, 8));
        bgra[h][1] = _mm_or_si128(red, _mm_set1_epi16(static_cast<short>(0xFF00)));
    }
    // The 16-bit unpacking joins both halves into whole pixels: evenLo holds pixels 0, 2, 4, 6 and
    // oddLo 1, 3, 5, 7. The 32-bit unpacking below then interleaves them to 0, 1, 2, 3 and so on.
    const __m128i evenLo = _mm_unpacklo_epi16(bgra[0][0], bgra[0][1]);
    const __m128i evenHi = _mm_unpackhi_epi16(bgra[0][0], bgra[0][1]);
    const __m128i oddLo = _mm_unpacklo_epi16(bgra[1][0], bgra[1][1]);
    const __m128i oddHi = _mm_unpackhi_epi16(bgra[1][0], bgra[1][1]);
    auto* px = reinterpret_cast<__m128i*>(out + 4 * j0);
    _mm_storeu_si128(px, _mm_unpacklo_epi32(evenLo, oddLo));
    _mm_storeu_si128(px + 1, _mm_unpackhi_epi32(evenLo, oddLo));
    _mm_storeu_si128(px + 2, _mm_unpacklo_epi32(evenHi, oddHi));
    _mm_storeu_si128(px + 3, _mm_unpackhi_epi32(evenHi, oddHi));
}
#endif

}  // namespace

void Interpolate2x2Rgb32(const uint8_t* raw, ptrdiff_t pitch, int width, int height, int bayerType,
                         const Gains2x2& gains, bool sse2Form, bool grey, uint8_t* output)
{
    // Width 7 is the least at which the edge fill has a computed source column: column 3 then
    // serves both sides. At height 5, row 2 likewise serves top and bottom.
    if (width < 7 || height < 5 || bayerType < 0 || bayerType > 3)
        return;
    const ptrdiff_t rowBytes = 4L * width;
    for (int i = 2; i <= height - 3; ++i) {
        const BlockOffsets offsets[2] = {MakeOffsets(bayerType, i, 0, pitch), MakeOffsets(bayerType, i, 1, pitch)};
        const uint8_t* line = raw + i * pitch;
        uint8_t* out = output + i * rowBytes;
        int j = 2;
#if defined(__SSE2__)
        // Whole steps that end at or before column width - 3 read columns
        // j0 - 2 .. j0 + 17 of rows i - 2 .. i + 1, all inside the frame.
        if (sse2Form && !grey)
            for (; j + 15 <= width - 3; j += 16)
                Rgb32StepSse2(line, offsets, j, gains, out);
#endif
        // Finishes the row after the vector steps, or does all of it for grey, for the scalar form
        // and in builds without SSE2.
        for (; j <= width - 3; ++j) {
            const BlockOffsets& o = offsets[j & 1];
            const uint8_t* p = line + j;
            const int g = (p[o.green[0]] + p[o.green[1]]) >> 1;
            uint8_t* px = out + 4 * j;
            if (grey) {
                px[0] = px[1] = px[2] = static_cast<uint8_t>(g);
            } else if (sse2Form) {
                // Drops the four weight bits before the gain, as the vector step does, so both
                // parts of a row agree. A sum of 1000 with gain 200 gives 62 * 200 >> 7 = 96 here,
                // but 200000 >> 11 = 97 in the scalar form.
                px[0] = LaneChannel(gains.blue, BlockSum(p, o.blue) >> 4);
                px[1] = gains.gainGreen ? LaneChannel(gains.green, g) : static_cast<uint8_t>(g);
                px[2] = LaneChannel(gains.red, BlockSum(p, o.red) >> 4);
            } else {
                px[0] = ScalarChannel(gains.blue, BlockSum(p, o.blue), 11);
                px[1] = gains.gainGreen ? ScalarChannel(gains.green, g, 7) : static_cast<uint8_t>(g);
                px[2] = ScalarChannel(gains.red, BlockSum(p, o.red), 11);
            }
            px[3] = 255;
        }
        // Columns 0 to 2 repeat column 3 and the last three repeat column width - 4, so the values
        // just computed for columns 2 and width - 3 are replaced.
        for (int k = 0; k < 3; ++k) {
            CopyPixel32(out, k, 3);
            CopyPixel32(out, width - 1 - k, width - 4);
        }
    }
    // Copying rows after the column fill also gives the corners their values. Rows 0 and 1 repeat
    // row 2, the last two repeat row height - 3.
    std::memcpy(output, output + 2 * rowBytes, static_cast<size_t>(rowBytes));
    std::memcpy(output + rowBytes, output + 2 * rowBytes, static_cast<size_t>(rowBytes));
    std::memcpy(output + (height - 2) * rowBytes, output + (height - 3) * rowBytes, static_cast<size_t>(rowBytes));
    std::memcpy(output + (height - 1) * rowBytes, output + (height - 3) * rowBytes, static_cast<size_t>(rowBytes));
}

void Interpolate2x2Rgb24(const uint8_t* raw, ptrdiff_t pitch, int width, int height, int bayerType, int redGain,
                         int blueGain, uint8_t* output, ptrdiff_t stride)
{
    if (width < 7 || height < 5 || bayerType < 0 || bayerType > 3)
        return;
    // The vector steps run 16 pixels at a time from column 2 and always
    // reach column width - 2; the scalar form then redoes the first twelve
    // columns and the tail up to width - 3.
    const int vectorEnd = std::max(2 + 16 * ((width - 4 + 15) / 16), width - 1);
    const int scalarTail = 16 * ((width - 4) / 16) + 2;
    for (int i = 2; i <= height - 3; ++i) {
        const BlockOffsets offsets[2] = {MakeOffsets(bayerType, i, 0, pitch), MakeOffsets(bayerType, i, 1, pitch)};
        const uint8_t* line = raw + i * pitch;
        uint8_t* out = output + i * stride;
        for (int j = 2; j <= width - 2; ++j) {
            // Width 40 gives scalarTail = 34: columns 2 to 13 and 34 to 37 use the scalar
            // arithmetic, 14 to 33 and 38 the lane arithmetic. Green is the same in both.
            const bool scalar = j <= 13 || (j >= scalarTail && j <= width - 3);
            if (!scalar && j >= vectorEnd)
                continue;
            const BlockOffsets& o = offsets[j & 1];
            const uint8_t* p = line + j;
            uint8_t* px = out + 3 * j;
            px[1] = static_cast<uint8_t>((p[o.green[0]] + p[o.green[1]]) >> 1);
            if (scalar) {
                px[0] = ScalarChannel(blueGain, BlockSum(p, o.blue), 11);
                px[2] = ScalarChannel(redGain, BlockSum(p, o.red), 11);
            } else {
                px[0] = LaneChannel(blueGain, BlockSum(p, o.blue) >> 4);
                px[2] = LaneChannel(redGain, BlockSum(p, o.red) >> 4);
            }
        }
        // Clears columns 0, 1 and width - 1 of this row. Rows 0, 1 and the last two are not
        // touched and keep what the buffer held.
        std::memset(out, 0, 6);
        std::memset(out + 3L * (width - 1), 0, 3);
    }
}

void Sharpen(uint8_t* pixels, int width, int height, const int32_t* table)
{
    if (!pixels || width < 4 || height < 4)
        return;
    const ptrdiff_t rowBytes = 4L * width;
    // The blur of the whole image is finished before any pixel changes; otherwise sharpened
    // neighbours would leak into later averages.
    std::vector<uint8_t> blurred(static_cast<size_t>(rowBytes) * height);
    for (int y = 2; y <= height - 2; ++y)
        for (int x = 2; x <= width - 2; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                // A 4 x 4 box from two before to one after the pixel, sixteen samples, hence the
                // shift by 4. It also explains why two rows and columns at the start and one at
                // the end are left as they are.
                for (int dy = -2; dy <= 1; ++dy)
                    for (int dx = -2; dx <= 1; ++dx)
                        sum += pixels[(y + dy) * rowBytes + 4 * (x + dx) + c];
                blurred[y * rowBytes + 4 * x + c] = static_cast<uint8_t>(sum >> 4);
            }
    for (int y = 2; y <= height - 2; ++y)
        for (int x = 2; x <= width - 2; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t& p = pixels[y * rowBytes + 4 * x + c];
                // The difference lies in -255..255, so the table needs entries 0 to 510. A pixel
                // of 120 over a blur of 100 reads entry 275; if that holds 20, the pixel becomes
                // 140. The fourth byte of each pixel is not changed.
                const int v = p + table[255 + (p - blurred[y * rowBytes + 4 * x + c])];
                p = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
}

bool MeasureSimple(const uint8_t* raw, ptrdiff_t pitch, int lines, int columns, int bayerType, int* red, int* green,
                   int* blue)
{
    uint32_t sum[3] = {}, count[3] = {};
    for (int y = 0; y < lines; ++y) {
        const uint8_t* row = raw + y * pitch;
        for (int x = 0; x < columns; ++x) {
            const int c = SiteColor(bayerType, y, x);
            sum[c] += row[x];
            ++count[c];
        }
    }
    // Without this test a frame missing a colour, such as one of a single line, would divide by
    // zero.
    if (!count[kRed] || !count[kGreen] || !count[kBlue])
        return false;
    // Averages are passed instead of sums because a Bayer pattern has twice as many green sites as
    // red or blue ones.
    return GreyWorldGains(static_cast<double>(sum[kRed]) / count[kRed],
                          static_cast<double>(sum[kGreen]) / count[kGreen],
                          static_cast<double>(sum[kBlue]) / count[kBlue], red, green, blue);
}

bool MeasureYCbCr(const uint8_t* raw, ptrdiff_t pitch, int lines, int columns, int bayerType, int* red, int* green,
                  int* blue)
{
    double sumY = 0, sumCb = 0, sumCr = 0;
    ptrdiff_t count = 0;
    for (int i = 2; i <= lines - 3; ++i) {
        const BlockOffsets offsets[2] = {MakeOffsets(bayerType, i, 0, pitch), MakeOffsets(bayerType, i, 1, pitch)};
        const uint8_t* line = raw + i * pitch;
        for (int j = 2; j <= columns - 3; ++j) {
            const BlockOffsets& o = offsets[j & 1];
            const uint8_t* p = line + j;
            const double g = (p[o.green[0]] + p[o.green[1]]) >> 1;
            const double r = BlockSum(p, o.red) >> 4;
            const double b = BlockSum(p, o.blue) >> 4;
            const double y = 0.587 * g + 0.299 * r + 0.114 * b;
            const double cb = 0.5 * b - 0.1687 * r - 0.3313 * g;
            const double cr = 0.5 * r - 0.4187 * g - 0.0813 * b;
            // Lets in bright, nearly neutral pixels. Red, green and blue of 220 give y = 220 with
            // no colour difference and count; 255, 220, 180 gives about 225.9 - 25.9 - 20.8 =
            // 179.2 and does not.
            if (y - std::fabs(static_cast<float>(cb)) - std::fabs(static_cast<float>(cr)) > 200.5) {
                sumY += y;
                sumCb += cb;
                sumCr += cr;
                ++count;
            }
        }
    }
    // With no such pixel the division below has no meaning, so fixed gains are reported as a
    // success and the caller stores them.
    if (count == 0) {
        *red = 128;
        *green = 100;
        *blue = 128;
        return true;
    }
    // The red gain r and blue gain bl solve a * r + b * bl = e and c * r + d * bl = f by Cramer's
    // rule, with green held fixed. The factor 128 turns them into the unity-is-128 scale. A
    // neutral average (mCb = mCr = 0) makes both come out at about 128.
    const double mY = sumY / count, mCb = sumCb / count, mCr = sumCr / count;
    const double a = -0.1687 * mY - 0.2365 * mCr;
    const double b = 0.866 * mCb + 0.5 * mY;
    const double c = 0.701 * mCr + 0.5 * mY;
    const double d = -0.0813 * mY - 0.1441 * mCb;
    const double e = 0.3313 * mY - 0.114 * mCb - 0.2366 * mCr;
    const double f = 0.4187 * mY - 0.1441 * mCb - 0.299 * mCr;
    const double r = (e * d - f * b) / (d * a - c * b) * 128;
    const double bl = (e * c - f * a) / (c * b - d * a) * 128;
    // A zero determinant shows up as infinity or NaN. It has to be caught before clamp, where
    // converting a NaN to int would be undefined; the outputs are still untouched at this point.
    if (!std::isfinite(r) || !std::isfinite(bl))
        return false;
    auto clamp = [](double v) { return v >= 65535.0 ? 65535 : v <= 0.0 ? 0 : static_cast<int>(v); };
    *red = clamp(r);
    *blue = clamp(bl);
    *green = 128;
    return true;
}

}  // namespace sablon
