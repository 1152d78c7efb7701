/*
 * Checks the arithmetic behind the grid, the region rectangle and the cross-hair markers by
 * calling each function directly with hand-worked numbers. No window or device is involved, and
 * the tests share no state, so they can run in any order. Much of the data sits at the edges:
 * unknown modes, reversed rectangles, short buffers, and coordinates too large for a signed int.
 */
#include "measure/elements/DTMarkMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

namespace {

TEST(GridLines, ModesOverAView)
{
    DTLineF l[3];
    // The return value is the number of lines written, so the array needs room for three. At width
    // 800 the quarter lines fall at 200 and 600.
    ASSERT_EQ(DTGridLines(DTGridQuarters, 800, 600, l), 3);
    // Centre line across, quarter lines down.
    EXPECT_FLOAT_EQ(l[0].from.x, 0);
    EXPECT_FLOAT_EQ(l[0].from.y, 300);
    EXPECT_FLOAT_EQ(l[0].to.x, 800);
    EXPECT_FLOAT_EQ(l[0].to.y, 300);
    EXPECT_FLOAT_EQ(l[1].from.x, 200);
    EXPECT_FLOAT_EQ(l[1].to.x, 200);
    EXPECT_FLOAT_EQ(l[1].from.y, 0);
    EXPECT_FLOAT_EQ(l[1].to.y, 600);
    EXPECT_FLOAT_EQ(l[2].from.x, 600);
    EXPECT_FLOAT_EQ(l[2].to.x, 600);

    ASSERT_EQ(DTGridLines(DTGridCross, 640, 480, l), 2);
    EXPECT_FLOAT_EQ(l[0].from.y, 240);
    EXPECT_FLOAT_EQ(l[0].to.x, 640);
    EXPECT_FLOAT_EQ(l[1].from.x, 320);
    EXPECT_FLOAT_EQ(l[1].to.y, 480);

    // A mode that is not a known grid yields zero lines rather than an error.
    for (int mode : {0, 3, -1})
        EXPECT_EQ(DTGridLines(mode, 800, 600, l), 0) << mode;
}

TEST(RegionOutline, ClosedAndKeepsDragDirection)
{
    // Dragged up and to the left: the corners keep the drag's order and the
    // outline is still the same closed rectangle.
    DTTVertex v[5];
    DTRegionOutline(DTRect{300, 250, 100, 80}, 0xFF00FF00u, v);
    // Five vertices make four sides because the last repeats the first, which closes a line strip.
    const float xs[5] = {300, 100, 100, 300, 300};
    const float ys[5] = {250, 250, 80, 80, 250};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, xs[i]) << i;
        EXPECT_FLOAT_EQ(v[i].y, ys[i]) << i;
        EXPECT_FLOAT_EQ(v[i].z, 0.0f);
        EXPECT_FLOAT_EQ(v[i].rhw, 1.0f);
        EXPECT_EQ(v[i].color, 0xFF00FF00u);
    }
}

TEST(CrossCaption, TextAndCut)
{
    // The size counts the terminator: size 6 leaves five characters, size 1 an empty string.
    // Coordinates print as signed, so 0x80000000 reads as -2147483648.
    struct Case {
        int number;
        uint32_t x, y;
        size_t size;
        std::wstring text;
    } cases[] = {
        {3, 120, 45, 32, L"3 [120, 45]"},
        {1, 1, 1, 32, L"1 [1, 1]"},
        // The widest caption still fits the marker's 32 characters.
        {8, 0x80000000u, 0x80000000u, 32, L"8 [-2147483648, -2147483648]"},
        {8, 1234, 5678, 6, L"8 [12"},
        {8, 1234, 5678, 1, L""},
    };
    for (const Case& c : cases) {
        wchar_t out[32];
        // The filler leaves no stray zeros, so the terminator has to come from the call.
        std::fill(out, out + 32, L'#');
        DTCrossCaption(out, c.size, c.number, c.x, c.y);
        EXPECT_EQ(std::wstring(out), c.text);
    }
}

TEST(CrossCaption, PositionIsTheCentreInViewPixels)
{
    // Each result is origin + zoom * coordinate + 0.5, cut toward zero: -50 + 2.1 + 0.5 = -47.4
    // gives -47, where rounding down would give -48.
    struct Case {
        int ox, oy;
        float zoom;
        uint32_t x, y;
        int vx, vy;
    } cases[] = {
        {20, 90, 1.0f, 120, 45, 140, 135},
        {20, 90, 2.0f, 120, 45, 260, 180},
        {0, 0, 0.5f, 3, 5, 2, 3},         // 1.5 + 0.5 and 2.5 + 0.5, truncated
        {-50, -10, 0.3f, 7, 1, -47, -9},  // truncation toward zero
    };
    for (const Case& c : cases) {
        int vx = 0, vy = 0;
        DTCrossCaptionPosition(c.ox, c.oy, c.zoom, c.x, c.y, &vx, &vy);
        EXPECT_EQ(vx, c.vx) << c.x;
        EXPECT_EQ(vy, c.vy) << c.y;
    }
    // Results beyond the int range stop at INT_MAX.
    int vx = 0, vy = 0;
    DTCrossCaptionPosition(0, 0, 10.0f, UINT32_MAX, UINT32_MAX, &vx, &vy);
    EXPECT_EQ(vx, INT_MAX);
    EXPECT_EQ(vy, INT_MAX);
}

TEST(CrossArms, EndsNeverWrap)
{
    // Ends are centre minus and plus radius, worked out wider than 32 bits and then capped at
    // INT_MAX. A negative radius just swaps the ends: 5 with -2 gives top 7, bottom 3.
    struct Case {
        uint32_t x, y;
        int rx, ry;
        DTCrossArms arms;
    } cases[] = {
        {1, 1, 15, 15, {-14, 16, -14, 16}},
        {120, 45, 20, 5, {100, 140, 40, 50}},
        {0x7FFFFFFFu, 0, 10, 0, {0x7FFFFFF5, INT_MAX, 0, 0}},
        {UINT32_MAX, 5, 1, -2, {INT_MAX, INT_MAX, 7, 3}},
    };
    for (const Case& c : cases) {
        const DTCrossArms a = DTCrossArmEnds(c.x, c.y, c.rx, c.ry);
        EXPECT_EQ(a.left, c.arms.left) << c.x;
        EXPECT_EQ(a.right, c.arms.right) << c.x;
        EXPECT_EQ(a.top, c.arms.top) << c.y;
        EXPECT_EQ(a.bottom, c.arms.bottom) << c.y;
    }
}

TEST(CrossIndex, OnlyEightMarkers)
{
    // Indexes are zero-based, so 7 is the last valid one.
    for (int i : {0, 7})
        EXPECT_TRUE(DTCrossIndexValid(i));
    for (int i : {-1, 8, INT_MIN, INT_MAX})
        EXPECT_FALSE(DTCrossIndexValid(i));
}

}  // namespace
