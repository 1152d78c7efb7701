/*
 * Checks the shared rounding and Bayer phase arithmetic against tables of worked-out results. The
 * functions are plain calculations without state, so the tests need no camera and can run in any
 * order. The two window tests go over the four base phases and print the base phase on a failure.
 */
#include <gtest/gtest.h>

#include "device/models/common/MirelModelMath.h"

using namespace mirel;

TEST(RoundUpToBlock, ExactMultiplesStayOthersGoToTheNext)
{
    struct Case {
        int64_t samples, block, expected;
    } cases[] = {
        {2048, 1024, 2048},
        {2049, 1024, 3072},
        {1, 1024, 1024},
        {1024, 1024, 1024},
        {0, 1024, 0},
        {1302528, 2048, 1302528},
        {307840, 2048, 309248},
        // Larger than 32 bits must not wrap.
        {(int64_t{1} << 32) + 1, 1024, (int64_t{1} << 32) + 1024},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundUpToBlock(c.samples, c.block), c.expected) << c.samples << " / " << c.block;
}

TEST(LyrPixelCount, RoundsTheWindowToWholeBlocks)
{
    EXPECT_EQ(LyrPixelCount(1272, 1024), 1272 * 1024);
    // 640 x 481 = 307840 samples fill 150 blocks of 2048 and leave a remainder, hence 151.
    EXPECT_EQ(LyrPixelCount(640, 481), 151 * 2048);
    EXPECT_EQ(LyrPixelCount(0, 0), 0);
}

TEST(BayerSteps, OddRowTogglesTheRowBitOddColumnTheColumnBit)
{
    // Indexed by phase: a row step swaps 0 with 1 and 2 with 3, a column step swaps 0 with 2 and 1
    // with 3.
    const int row[] = {1, 0, 3, 2};
    const int column[] = {2, 3, 0, 1};
    for (int phase = 0; phase < 4; ++phase) {
        EXPECT_EQ(BayerOddRowStep(phase), row[phase]);
        EXPECT_EQ(BayerOddColumnStep(phase), column[phase]);
        EXPECT_EQ(BayerOddRowStep(BayerOddRowStep(phase)), phase);
    }
    // 4 lies outside 0 to 3 and has to come back unchanged.
    EXPECT_EQ(BayerOddRowStep(4), 4);
    EXPECT_EQ(BayerOddColumnStep(4), 4);
}

TEST(ComputeBayerModeMirrored, WindowAndMirrorsOverAllBasePhases)
{
    // Third row, base 0: the odd y gives 1, then the horizontal mirror over the even width 1280
    // gives 3. In the last row the two row flips and the two column flips cancel out, so the base
    // phase remains.
    struct Case {
        BayerWindow window;
        int expected[4];  // per base phase 0-3
    } cases[] = {
        {{0, 0, 1280, 1024, false, false}, {0, 1, 2, 3}},
        {{0, 1, 1280, 1024, false, false}, {1, 0, 3, 2}},
        {{0, 1, 1280, 1024, true, false}, {3, 2, 1, 0}},
        {{1, 1, 1280, 1024, true, false}, {1, 0, 3, 2}},
        {{0, 0, 1281, 1024, true, false}, {0, 1, 2, 3}},  // odd width: mirror keeps the phase
        {{0, 0, 1280, 1024, false, true}, {1, 0, 3, 2}},
        {{0, 0, 1280, 1023, false, true}, {0, 1, 2, 3}},  // odd height: mirror keeps the phase
        {{0, 1, 1280, 1024, false, true}, {0, 1, 2, 3}},
        {{1, 0, 1280, 1024, false, false}, {2, 3, 0, 1}},
        {{1, 1, 1280, 1024, true, true}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
        for (int base = 0; base < 4; ++base)
            EXPECT_EQ(ComputeBayerModeMirrored(base, c.window), c.expected[base])
                << "base " << base << " x " << c.window.x << " y " << c.window.y << " w " << c.window.width << " h "
                << c.window.height << " hor " << c.window.horMirror << " ver " << c.window.verMirror;
}

TEST(ComputeBayerModeOffset, OriginOnlyOverAllBasePhases)
{
    // The first row sets both mirrors and still expects the base phase, which shows that this
    // function leaves them out.
    struct Case {
        BayerWindow window;
        int expected[4];
    } cases[] = {
        {{0, 0, 10, 10, true, true}, {0, 1, 2, 3}},
        {{1, 0, 10, 10, false, false}, {2, 3, 0, 1}},
        {{0, 1, 10, 10, false, false}, {1, 0, 3, 2}},
        {{1, 1, 10, 10, false, false}, {3, 2, 1, 0}},
    };
    for (const Case& c : cases)
        for (int base = 0; base < 4; ++base)
            EXPECT_EQ(ComputeBayerModeOffset(base, c.window), c.expected[base]) << "base " << base;
}
