#include <gtest/gtest.h>

#include "LyrWindowMath.h"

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
