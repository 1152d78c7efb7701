// The picker arithmetic: popup placement, dragger and value, grid cells,
// colour orders and the Vista button's link text and faces.
#include "Qeno/QenoPickerMath.h"

#include <gtest/gtest.h>

namespace {

TEST(PickerPlacement, PopupStaysInTheWorkArea)
{
    // For a popup of 240 by 42 the largest left is 1600 - 240 = 1360 and the largest top 1170 - 42
    // = 1128. Points beyond are moved back just far enough to fit, not mirrored to the other side,
    // and negative ones become 0.
    const QenoPickerRect work = {0, 0, 1600, 1170};
    struct {
        int x, y, left, top;
    } cases[] = {{100, 200, 100, 200},
                 {1500, 300, 1360, 300},
                 {300, 1150, 300, 1128},
                 {-40, -7, 0, 0},
                 {1590, 1169, 1360, 1128}};
    for (const auto& c : cases) {
        int left = 0, top = 0;
        QenoPlacePopup(c.x, c.y, 240, 42, work, left, top);
        EXPECT_EQ(left, c.left) << c.x;
        EXPECT_EQ(top, c.top) << c.y;
    }
    // A work area that does not start at 0.
    int left = 0, top = 0;
    // The lower limit is the area's own corner, not 0, so the point (5, 5) moves to (100, 50).
    QenoPlacePopup(5, 5, 118, 118, {100, 50, 900, 700}, left, top);
    EXPECT_EQ(left, 100);
    EXPECT_EQ(top, 50);

    // The dialog is held inside the full screen size: 1600 - 450 = 1150 and 1200 - 330 = 870. A
    // point that leaves it enough room is used as it stands.
    QenoPlaceColorDialog(1500, 900, 450, 330, 1600, 1200, left, top);
    EXPECT_EQ(left, 1150);
    EXPECT_EQ(top, 870);
    QenoPlaceColorDialog(10, 20, 450, 330, 1600, 1200, left, top);
    EXPECT_EQ(left, 10);
    EXPECT_EQ(top, 20);
}

TEST(WeightTrack, DraggerAndValue)
{
    // The 240 × 42 popup's track and the 11-pixel dragger.
    const QenoPickerRect track = {12, 26, 228, 34};
    const int dw = 11;
    // The middle of the dragger stands for the value. With a width of 11 it lies 5 pixels right of
    // the left edge, hence the - 5 in the expected places below.
    auto middle = [&](int left) { return (left + left + dw) / 2; };
    EXPECT_EQ(middle(QenoWeightValueToX(track, dw, 1, 1, 64)), 12);
    EXPECT_EQ(middle(QenoWeightValueToX(track, dw, 64, 1, 64)), 228);
    // 4 of 1..64: 216 × 3 / 63 = 10.28 pixels in.
    EXPECT_EQ(QenoWeightValueToX(track, dw, 4, 1, 64), 10 + 12 - 5);
    // Above the maximum: the right end.
    EXPECT_EQ(QenoWeightValueToX(track, dw, 100, 1, 64), 228 - 5);
    // Below the minimum the dragger stays at the left end, as it stays at the right end above the
    // maximum.
    EXPECT_EQ(QenoWeightValueToX(track, dw, -3, 1, 64), 12 - 5);
    // Far left and far right give the range's ends.
    int left = QenoWeightDragLeft(track, dw, -50, 3);
    EXPECT_EQ(QenoWeightXToValue(track, left, left + dw, 1, 64), 1);
    left = QenoWeightDragLeft(track, dw, 500, 3);
    EXPECT_EQ(QenoWeightXToValue(track, left, left + dw, 1, 64), 64);
    left = QenoWeightDragLeft(track, dw, 500, 3);
    // The same place gives the maximum of a range that doesn't start at 1, here the one of the
    // font size button.
    EXPECT_EQ(QenoWeightXToValue(track, left, left + dw, 8, 64), 64);
    // Value to place and back.
    for (int v : {1, 10, 33, 63}) {
        left = QenoWeightValueToX(track, dw, v, 1, 64);
        // A step of the range is 216 / 63, about 3.4 pixels, and places are whole pixels, so the
        // way there and back may lose one.
        const int back = QenoWeightXToValue(track, left, left + dw, 1, 64);
        EXPECT_NEAR(back, v, 1) << v;
    }
}

TEST(WeightTrack, EmptyRangeOrTrackGivesTheMinimum)
{
    const QenoPickerRect track = {12, 26, 228, 34};
    // With equal ends the scale would divide by zero. The dragger goes to the left end and the
    // value is the minimum, wherever the dragger is.
    EXPECT_EQ(QenoWeightValueToX(track, 11, 5, 5, 5), 12 - 5);
    EXPECT_EQ(QenoWeightValueToX(track, 11, 9, 5, 5), 12 - 5);
    EXPECT_EQ(QenoWeightXToValue(track, 100, 111, 5, 5), 5);
    // A track without width has the same trouble in the other direction, from place to value.
    const QenoPickerRect none = {12, 26, 12, 34};
    EXPECT_EQ(QenoWeightValueToX(none, 11, 30, 1, 64), 12 - 5);
    EXPECT_EQ(QenoWeightXToValue(none, 7, 18, 1, 64), 1);
}

TEST(AlphaTrack, EndsGiveFiveAndFullAlpha)
{
    // The 230 × 168 popup's alpha track.
    const QenoPickerRect track = {10, 148, 194, 160};
    // The track is 184 pixels wide and covers alpha 5 to 255, that is 250 steps; a colour can't be
    // made fully transparent with it.
    const int dw = 11;
    int left = QenoAlphaDragLeft(track, dw, -20, 4);
    EXPECT_EQ(left, 10 - 5);
    EXPECT_EQ(QenoXToAlpha(track, left, left + dw), 5);
    left = QenoAlphaDragLeft(track, dw, 400, 4);
    // Dragging may go one pixel beyond the place of 255, to 190 instead of 189, and must still
    // give 255.
    EXPECT_EQ(left, 10 + 185 - 5);
    EXPECT_EQ(QenoXToAlpha(track, left, left + dw), 255);
    EXPECT_EQ(QenoAlphaToX(track, dw, 5), 5);
    EXPECT_EQ(QenoAlphaToX(track, dw, 255), 10 + 184 - 5);
    // 128: 184 × 123 / 250 = 90.5 pixels in.
    EXPECT_EQ(QenoAlphaToX(track, dw, 128), 90 + 5);
    // An alpha above 255 lands on that outermost place too.
    EXPECT_EQ(QenoAlphaToX(track, dw, 999), 10 + 185 - 5);
}

TEST(ColorGrid, CellsAndHits)
{
    // 40 cells, 8 a row, grid left 5 in the 230-pixel popup.
    const QenoPickerRect first = QenoGridCell(0, 8, 5);
    EXPECT_EQ(first.left, 5);
    EXPECT_EQ(first.top, 4);
    // A cell is 24 pixels wide and the next starts 28 further on, which leaves a gap of 4.
    EXPECT_EQ(first.right, 29);
    // Cell 39 is row 4, column 7 when eight cells make a row.
    const QenoPickerRect last = QenoGridCell(39, 8, 5);
    EXPECT_EQ(last.left, 5 + 7 * 28);
    EXPECT_EQ(last.top, 4 + 4 * 28);
    // Right and bottom edges don't belong to a cell: x 28 still hits cell 0, 29 falls in the gap
    // and gives -1, and 33 starts cell 1. The last point is below the fifth row, which ends at
    // 140.
    struct {
        int x, y, cell;
    } hits[] = {{5, 4, 0}, {28, 27, 0}, {29, 4, -1}, {33, 4, 1}, {5 + 2 * 28 + 3, 4 + 28 + 3, 10}, {200, 160, -1}};
    for (const auto& h : hits)
        EXPECT_EQ(QenoGridHit(40, 8, 5, h.x, h.y), h.cell) << h.x << "," << h.y;
    // The VGA grid: row 1, column 2 is brown.
    const int cell = QenoGridHit(16, 4, 5, 5 + 2 * 28 + 10, 4 + 28 + 10);
    // Must hold before the palette is read, since cell is its index: 1 * 4 + 2 = 6.
    ASSERT_EQ(cell, 6);
    EXPECT_EQ(kQenoVgaPalette[cell][0], 0x80);
    EXPECT_EQ(kQenoVgaPalette[cell][1], 0x40);
    EXPECT_EQ(kQenoVgaPalette[cell][2], 0x00);
    // The OR of the three parts is 0 only if each of them is, so the first colour is black.
    EXPECT_EQ(kQenoColorPalette[0][0] | kQenoColorPalette[0][1] | kQenoColorPalette[0][2], 0);
    EXPECT_EQ(kQenoColorPalette[13][2], 0xFF);
}

TEST(ColorOrders, ArgbAndColorRef)
{
    EXPECT_EQ(QenoArgb(0x80, 0x12, 0x34, 0x56), 0x80123456u);
    // Parts above 255 are limited, not wrapped: 300 gives 0xFF, where its low byte alone would
    // give 0x2C.
    EXPECT_EQ(QenoArgb(300, 255, 0, 0), 0xFFFF0000u);
    // A COLORREF holds red in the lowest byte, the reverse of the order above.
    EXPECT_EQ(QenoColorRef(0x12, 0x34, 0x56), 0x00563412u);
    int r = 0, g = 0, b = 0;
    QenoFromColorRef(0x00563412u, r, g, b);
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x56);
}

TEST(VistaButton, LinkSpanAndFaces)
{
    int left = 0, right = 0;
    // A text 40 wide in 100 is centred here: (100 - 40) / 2 = 30.
    QenoLinkSpan(0, 0, 40, 100, left, right);
    EXPECT_EQ(left, 30);
    EXPECT_EQ(right, 70);
    // From the margin of 3 the span ends at 43.5, cut to the whole pixel 43.
    QenoLinkSpan(0x10, 3, 40.5f, 100, left, right);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(right, 43);
    // Here the text ends at the full width; the margin of 3 doesn't move it.
    QenoLinkSpan(0x20, 3, 40, 100, left, right);
    EXPECT_EQ(left, 60);
    EXPECT_EQ(right, 100);

    // Nothing is drawn only when all three inputs are false. Hovering alone lights the face
    // without making it hot; a resting face under the mouse is hot as well. A press shows the
    // pressed face only together with the resting one, as the third and last rows differ.
    struct {
        bool idle, pressed, hover;
        bool drawn, fPressed, fHot, fLit;
    } faces[] = {
        {false, false, false, false, false, false, false}, {false, false, true, true, false, false, true},
        {false, true, false, true, false, true, true},     {true, false, false, true, false, false, true},
        {true, false, true, true, false, true, true},      {true, true, true, true, true, true, true},
    };
    for (const auto& f : faces) {
        QenoVistaFace face = QenoVistaFaceFor(f.idle, f.pressed, f.hover);
        EXPECT_EQ(face.drawn, f.drawn);
        // The other fields say nothing about a face that isn't drawn, so they are not compared.
        if (!face.drawn)
            continue;
        EXPECT_EQ(face.pressed, f.fPressed);
        EXPECT_EQ(face.hot, f.fHot);
        EXPECT_EQ(face.lit, f.fLit);
    }
}

}  // namespace
