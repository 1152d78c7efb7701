/*
 * Checks the arithmetic behind the panels with plain numbers, so no window or skin is needed.
 * Sizes, positions and codes go in; rectangles, offsets and limited values come out and are
 * compared with results worked out by hand. The list functions share one model: the rows' total
 * height against the visible height decides whether the bar shows and how far the position may go.
 * The tests share no state and can run in any order.
 */
#include "Panels/PanelMath.h"

#include <gtest/gtest.h>

#include <string>

using namespace Panels;

TEST(ListScroll, TenRowsInAShortListShowTheBar)
{
    const int W = 150, bar = 17;
    // 8 * 24 = 192 is less than 200.
    ListScrollLayout fits = LayoutListScroll(8, 24, W, 200, bar, 0);
    EXPECT_FALSE(fits.barShown);
    EXPECT_EQ(fits.listRight, W - 4);

    ListScrollLayout over = LayoutListScroll(10, 24, W, 200, bar, 0);
    EXPECT_EQ(over.total, 240);
    EXPECT_TRUE(over.barShown);
    EXPECT_EQ(over.barWidth, bar);
    // 150 - 17 - 4 = 129. The bar begins where the rows end and keeps 1 free above and below: 200
    // - 2 = 198.
    EXPECT_EQ(over.listRight, W - bar - 4);
    EXPECT_EQ(over.bar.left, W - bar - 4);
    EXPECT_EQ(over.bar.top, 1);
    EXPECT_EQ(over.bar.Height(), 198);
}

TEST(ListScroll, PositionIsHeldWhileTheBarShowsAndResetWhenItHides)
{
    // Scrolled to the end, then a row goes: the position follows the end.
    EXPECT_EQ(LayoutListScroll(10, 24, 100, 200, 17, 40).position, 40);
    // Nine rows are 216 high, so the furthest position drops from 40 to 16. Eight rows fit, and
    // the position goes back to 0.
    EXPECT_EQ(LayoutListScroll(9, 24, 100, 200, 17, 40).position, 16);
    EXPECT_EQ(LayoutListScroll(8, 24, 100, 200, 17, 40).position, 0);
}

TEST(ListScroll, SelectWheelAndRequestsStayInRange)
{
    EXPECT_EQ(ListScrollToRow(24, 7, 240, 200), 40);  // 168 clamped to max - page
    EXPECT_EQ(ListScrollToRow(24, 7, 400, 200), 168);
    EXPECT_EQ(ListScrollToRow(24, 0, 100, 200), 0);  // never negative

    // A negative delta moves down by its own size. 200 + 120 = 320 is cut to 280, and 10 - 120 =
    // -110 becomes 0.
    EXPECT_EQ(ListWheelPosition(0, -120, 0, 480, 200), 120);
    EXPECT_EQ(ListWheelPosition(200, -120, 0, 480, 200), 280);
    EXPECT_EQ(ListWheelPosition(10, 120, 0, 480, 200), 0);

    // Codes 0 and 1 move by 1, codes 2 and 3 by 48, 4 and 5 take the track value, and 8 leaves the
    // position alone. The limit is the 240 passed in, with no page taken off: 220 + 48 = 268
    // becomes 240.
    struct Case {
        int code, position, track, expected;
    } cases[] = {
        {0, 5, 0, 4},     {6, 0, 0, 0},   {1, 5, 0, 6},      {7, 240, 0, 240}, {2, 30, 0, 0},
        {3, 220, 0, 240}, {3, 10, 0, 58}, {4, 10, 123, 123}, {5, 10, 77, 77},  {8, 10, 77, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListScrollRequest(c.code, c.position, c.track, 0, 240), c.expected) << "code " << c.code;
    }
}

TEST(ListScroll, RowsStackFromTheScrolledTop)
{
    // 3 * 24 - 40 = 32.
    PanelRect row = ListRowRect(3, 24, 40, 0, 150, 17);
    EXPECT_EQ(row.top, 32);
    EXPECT_EQ(row.bottom, 56);
    EXPECT_EQ(row.right, 150 - 17 - 4);
}

TEST(CollapseBarMath, ArrowAndHitZone)
{
    // (12 - 10) / 2 = 1 and (600 - 40) / 2 = 280.
    PanelRect arrow = CenterArrow(12, 600, 10, 40);
    EXPECT_EQ(arrow.left, 1);
    EXPECT_EQ(arrow.top, 280);
    // The zone covers the bar's full width and reaches 80 beyond the arrow at both ends: 280 - 80
    // = 200 and 320 + 80 = 400. The far edge is outside, so y 399 hits and 400 does not.
    PanelRect zone = RulerHitZone(false, arrow, 12, 600);
    EXPECT_EQ(zone.left, 0);
    EXPECT_EQ(zone.right, 12);
    EXPECT_EQ(zone.top, 200);
    EXPECT_EQ(zone.bottom, 400);
    EXPECT_TRUE(zone.Contains(11, 399));
    EXPECT_FALSE(zone.Contains(5, 400));

    PanelRect wide = CenterArrow(600, 12, 40, 10);
    PanelRect across = RulerHitZone(true, wide, 600, 12);
    EXPECT_EQ(across.left, 280 - 80);
    EXPECT_EQ(across.right, 320 + 80);
    EXPECT_EQ(across.bottom, 12);
}

TEST(Colorbar, CellsAndClicks)
{
    // Sixteen cells of 200 / 16 = 12 take up 192; the 8 left over are split into 4 on each side.
    ColorbarCells cells = LayoutColorbar(200);
    EXPECT_EQ(cells.cell, 12);
    EXPECT_EQ(cells.offset, 4);
    EXPECT_EQ(ColorbarIndex(4, cells), 0);
    EXPECT_EQ(ColorbarIndex(195, cells), 15);
    // (199 - 4) / 12 = 16 is one past the last cell: the index is not limited to the cells.
    EXPECT_EQ(ColorbarIndex(199, cells), 16);
    EXPECT_EQ(ColorbarIndex(3, cells), 0);  // truncated toward zero

    // Too narrow for even one pixel per cell. The index is -1, with no division by the zero width.
    ColorbarCells narrow = LayoutColorbar(15);
    EXPECT_EQ(narrow.cell, 0);
    EXPECT_EQ(ColorbarIndex(5, narrow), -1);
}

TEST(Zoom, StepsStopAtTheImageLimits)
{
    // A step is 0.1, held between 0.2 and 10: 0.25 - 0.1 = 0.15 becomes 0.2.
    EXPECT_FLOAT_EQ(ZoomStep(0.25f, false), 0.2f);
    EXPECT_FLOAT_EQ(ZoomStep(9.95f, true), 10.0f);
    EXPECT_FLOAT_EQ(ZoomStep(1.0f, true), 1.1f);
    EXPECT_EQ(ToggledZoomMode(1), 0);
    EXPECT_EQ(ToggledZoomMode(0), 1);
    EXPECT_EQ(ToggledZoomMode(2), 1);
}

TEST(IconPicture, FittedIntoTheSquare)
{
    // The square is 36 wide. Larger pictures shrink in proportion and smaller ones keep their
    // size: 100 x 30 gives a height of 10.8, cut to 10, and y (36 - 10) / 2 = 13. A side that
    // would shrink below one pixel, as in 100 x 1, gets the picture refused.
    struct Case {
        int w, h;
        bool accepted;
        int x, y, width, height;
    } cases[] = {
        {72, 36, true, 0, 9, 36, 18},   {20, 30, true, 8, 3, 20, 30}, {1, 100, false, 0, 0, 0, 0},
        {100, 1, false, 0, 0, 0, 0},    {36, 72, true, 9, 0, 18, 36}, {100, 100, true, 0, 0, 36, 36},
        {100, 30, true, 0, 13, 36, 10},
    };
    for (const Case& c : cases) {
        IconFit fit = FitIconPicture(c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(fit.accepted, c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(fit.x, c.x);
        EXPECT_EQ(fit.y, c.y);
        EXPECT_EQ(fit.width, c.width);
        EXPECT_EQ(fit.height, c.height);
    }
    // 36 in a space of 30 would start at -3; the offset stops at 0.
    EXPECT_EQ(CenterOffset(30, 36), 0);
}

TEST(SettingsColumnMath, FoldedAndUnfoldedLayouts)
{
    // The folded group keeps 32, a gap of 4 follows, and the list gets the remaining 500 - 36 =
    // 464.
    SettingsColumnLayout folded = LayoutSettingsColumn(220, 500, true, 400);
    EXPECT_EQ(folded.group.Height(), 32);
    EXPECT_EQ(folded.list.top, 36);
    EXPECT_EQ(folded.list.Height(), 464);

    SettingsColumnLayout tall = LayoutSettingsColumn(220, 300, false, 400);
    EXPECT_EQ(tall.group.Height(), 400);
    EXPECT_GT(tall.list.top, 300);  // below the column's bottom edge
}

TEST(GroupHeader, HitAndPicture)
{
    // The header covers x 0 to 99 and y 0 to 31.
    EXPECT_TRUE(GroupHeaderHit(0, 31, 100));
    EXPECT_FALSE(GroupHeaderHit(0, 32, 100));
    EXPECT_FALSE(GroupHeaderHit(100, 5, 100));
    EXPECT_FALSE(GroupHeaderHit(-1, 5, 100));
    PanelRect small = GroupHeaderPicture(16, 20);
    EXPECT_EQ(small.left, 12);
    EXPECT_EQ(small.top, 6);
    // (32 - 40) / 2 would be negative, so a picture taller than the header starts at its top.
    PanelRect big = GroupHeaderPicture(40, 40);
    EXPECT_EQ(big.left, 4);
    EXPECT_EQ(big.top, 0);
}

TEST(Limits, TypedValuesAndWeights)
{
    EXPECT_EQ(ClampToRange(5000, 0, 1200), 1200);
    EXPECT_EQ(ClampToRange(-5, 0, 1200), 0);
    EXPECT_EQ(LimitWeight(70), 64);
    EXPECT_EQ(LimitWeight(-3), 1);
    // Zero passes unchanged, although -3 is raised to 1.
    EXPECT_EQ(LimitWeight(0), 0);
    EXPECT_EQ(LimitWeight(12), 12);
}

// The position in the calibrated unit carries that unit's name; a picture
// without a calibration shows its pixels alone.
TEST(StatusText, CursorPositionFormat)
{
    // The calibrated pair comes first in the array but last in the text; the pixel pair is printed
    // with one decimal, the calibrated one with two.
    const float values[4] = {0.1234f, 0.0756f, 12.34f, 7.56f};
    wchar_t text[256];
    FormatCursorPosition(text, 256, values, L"cm");
    EXPECT_EQ(std::wstring(text), L"12.3, 7.6px - [0.12, 0.08cm]");
    FormatCursorPosition(text, 256, values, L"mm");
    EXPECT_EQ(std::wstring(text), L"12.3, 7.6px - [0.12, 0.08mm]");
    FormatCursorPosition(text, 256, values, nullptr);
    EXPECT_EQ(std::wstring(text), L"12.3, 7.6px");
}
