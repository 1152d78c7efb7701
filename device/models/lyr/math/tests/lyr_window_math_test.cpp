#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "device/models/lyr/math/LyrWindowMath.h"

using namespace mirel;

TEST(LyrWindowMath, RoundUpKeepsMultiplesAndGoesUpForNegatives)
{
    struct Case {
        int value, m, rounded;
    } cases[] = {{0, 4, 0}, {1, 4, 4}, {4, 4, 4}, {5, 8, 8}, {-1, 4, 0}, {-4, 4, -4}, {-5, 4, -4}, {481, 2, 482}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundUpToMultiple(c.value, c.m), c.rounded) << c.value << " " << c.m;
}

TEST(LyrWindowMath, Sensor752Windows)
{
    struct Case {
        int x, y, w, fullW, fullH, sub;
        Lyr752Window expected;
    } cases[] = {
        // Full frame: the starts sit behind the dark margins.
        {0, 0, 752, 752, 480, 0, {0, 16, 64, 45, 1, 4, 480, 752}},
        {100, 50, 320, 320, 240, 0, {0, 16, 340, 45, 333, 194, 240, 320}},
        // Odd sizes go to the next even one.
        {1, 1, 321, 321, 241, 0, {0, 16, 340, 45, 431, 242, 242, 322}},
        // Two-fold binning of the whole sensor: the getter halves the width.
        {0, 0, 376, 752, 480, 1, {5, 0, 284, 45, 1, 4, 480, 752}},
        {0, 0, 188, 752, 480, 2, {10, 0, 472, 45, 1, 4, 480, 752}},
        {3, 2, 101, 101, 99, 1, {5, 0, 560, 45, 649, 384, 100, 104}},
        // A width of 569 still gets the computed blanking, 570 the fixed.
        {0, 0, 569, 569, 480, 0, {0, 16, 92, 45, 184, 4, 480, 570}},
        {0, 0, 570, 570, 480, 0, {0, 16, 64, 45, 183, 4, 480, 570}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        const Lyr752Window r = ComputeLyr752Window(c.x, c.y, c.w, c.fullW, c.fullH, c.sub);
        EXPECT_EQ(r.binning, c.expected.binning);
        EXPECT_EQ(r.reg114, c.expected.reg114);
        EXPECT_EQ(r.hBlank, c.expected.hBlank);
        EXPECT_EQ(r.vBlank, c.expected.vBlank);
        EXPECT_EQ(r.column, c.expected.column);
        EXPECT_EQ(r.row, c.expected.row);
        EXPECT_EQ(r.height, c.expected.height);
        EXPECT_EQ(r.width, c.expected.width);
    }
}

TEST(LyrWindowMath, Q068GainCodesMatchAnIndependentComputation)
{
    // Worked out apart from this code, in Python: int(4096 * 10 ** (-(0.3 *
    // (g % 30) + 3 * (g // 30)) / 20)) for g in range(120).
    static const int kExpected[120] = {
        4096, 3956, 3822, 3692, 3567, 3446, 3329, 3216, 3107, 3001, 2899, 2801, 2706, 2614, 2525, 2439, 2357, 2276,
        2199, 2125, 2052, 1983, 1915, 1850, 1787, 1727, 1668, 1611, 1557, 1504, 2899, 2801, 2706, 2614, 2525, 2439,
        2357, 2276, 2199, 2125, 2052, 1983, 1915, 1850, 1787, 1727, 1668, 1611, 1557, 1504, 1453, 1403, 1356, 1310,
        1265, 1222, 1181, 1141, 1102, 1065, 2052, 1983, 1915, 1850, 1787, 1727, 1668, 1611, 1557, 1504, 1453, 1403,
        1356, 1310, 1265, 1222, 1181, 1141, 1102, 1065, 1028, 993,  960,  927,  896,  865,  836,  807,  780,  753,
        1453, 1403, 1356, 1310, 1265, 1222, 1181, 1141, 1102, 1065, 1028, 993,  960,  927,  896,  865,  836,  807,
        780,  753,  728,  703,  679,  656,  634,  612,  592,  571,  552,  533,
    };
    for (int g = 0; g < 120; ++g)
        EXPECT_EQ(LyrQ068GainCode(g), kExpected[g]) << g;
}

namespace {

// A picture whose every byte tells its line, sample and byte within the
// sample, in a buffer with room to spare that must stay untouched.
std::vector<uint8_t> Numbered(size_t bytes)
{
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return v;
}

}  // namespace

TEST(LyrWindowMath, ReverseLinesStaysInsideTheFrameRead)
{
    struct Case {
        int width, height, bytesPerSample;
        size_t bytes;  // of the frame read
    } cases[] = {
        {1328, 1048, 1, 1328u * 1048},                                 // the full frame
        {320, 240, 1, 320u * 240},                                     // a window: far less than the full frame
        {320, 240, 2, 2u * 320 * 240},                                 // two-byte samples
        {1328, 1048, 2, 2u * 1328 * 1048}, {5, 3, 2, 2u * 5 * 3 - 1},  // a short read: the last line stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bytesPerSample);
        // Heap storage of exactly the frame's bytes, so that the sanitizer
        // catches any step outside it.
        std::vector<uint8_t> source = Numbered(c.bytes);
        std::unique_ptr<uint8_t[]> frame(new uint8_t[c.bytes]);
        std::copy(source.begin(), source.end(), frame.get());
        ReverseLines(frame.get(), c.bytes, c.width, c.height, c.bytesPerSample);
        const size_t line = static_cast<size_t>(c.width) * c.bytesPerSample;
        const size_t whole = std::min<size_t>(c.height, c.bytes / line);
        for (size_t i = 0; i < c.bytes; ++i) {
            const size_t y = i / line, x = i % line / c.bytesPerSample, b = i % c.bytesPerSample;
            const size_t from = y < whole ? y * line + (c.width - 1 - x) * c.bytesPerSample + b : i;
            ASSERT_EQ(frame[i], source[from]) << i;
        }
    }
}

TEST(LyrWindowMath, Q059WindowsFollowTheSkipGrid)
{
    struct Case {
        int x, y, w, h, sub;
        int row, column, height, width, skip;
    } cases[] = {
        {0, 0, 2048, 1536, 0, 20, 32, 1535, 2047, 0}, {1, 3, 321, 241, 0, 24, 34, 241, 321, 0},
        {0, 0, 2048, 1536, 1, 20, 32, 1535, 2047, 1}, {6, 2, 101, 99, 1, 24, 40, 99, 103, 1},
        {0, 0, 2048, 1536, 2, 24, 32, 1535, 2047, 3}, {9, 9, 100, 100, 2, 40, 48, 103, 103, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " s" << c.sub);
        const LyrQ059Window r = ComputeLyrQ059Window(c.x, c.y, c.w, c.h, c.sub);
        EXPECT_EQ(r.row, c.row);
        EXPECT_EQ(r.column, c.column);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.skip, c.skip);
    }
}
