// The controls' arithmetic: thumbs, drags, edit numbers, label placement.
#include "Qeno/QenoControlMath.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(SliderMath, ThumbAndDragFollowTheTrack)
{
    // In a width of 116 the centre runs from 8 to 108, a travel of 100 pixels. Position 50 of 0 to
    // 99 lies 50 × 100 / 99 = 50.5 pixels in, cut to 50, so the centre is 58.
    EXPECT_EQ(QenoSliderThumbCentre(116, 50, 0, 99), 58);
    EXPECT_EQ(QenoSliderThumbCentre(116, 0, 0, 99), 8);
    EXPECT_EQ(QenoSliderThumbCentre(116, 99, 0, 99), 108);
    // An empty range counts as one step.
    EXPECT_EQ(QenoSliderThumbCentre(116, 5, 5, 5), 8);
    struct {
        // Pointer positions beyond the travel are clamped: 200 becomes 108 and 0 becomes 8. The
        // way back also cuts fractions: at 58, 50 × 99 / 100 = 49.5 gives 49, not the 50 that put
        // the thumb there.
        int x, centre, value;
    } drags[] = {{8, 8, 0}, {108, 108, 99}, {200, 108, 99}, {0, 8, 0}, {58, 58, 49}};
    for (const auto& d : drags) {
        int centre = QenoSliderDragCentre(116, d.x);
        EXPECT_EQ(centre, d.centre) << d.x;
        EXPECT_EQ(QenoSliderDragValue(116, centre, 0, 99), d.value) << d.x;
    }
    // Half of the travel adds half of the range to its minimum: 10 + 50 × 10 / 100 = 15.
    EXPECT_EQ(QenoSliderDragValue(116, 58, 10, 20), 15);
    // A wide range over a long track does not overflow.
    EXPECT_EQ(QenoSliderDragValue(2016, 2008, -2000000000, 2000000000), 2000000000);
}

TEST(SliderMath, NoTrackGivesTheMinimum)
{
    // The thumb keeps 8 pixels at both ends, so a width of 16 leaves no travel and smaller ones a
    // negative travel. The range's minimum must come out instead of a division by that travel.
    for (int width : {16, 10, 0, -4}) {
        int centre = QenoSliderDragCentre(width, 12);
        EXPECT_EQ(QenoSliderDragValue(width, centre, 3, 40), 3) << width;
    }
}

TEST(ProgressMath, ThumbAndDragFollowTheTrack)
{
    // The thumb function takes the length of the travel, 100, while the drag functions below take
    // the full width, 118, which is 100 plus 9 at both ends. Mixing them up shifts every result.
    EXPECT_EQ(QenoProgressThumbCentre(100, 50, 0, 100), 59);
    EXPECT_EQ(QenoProgressThumbCentre(100, 0, 0, 100), 9);
    EXPECT_EQ(QenoProgressThumbCentre(100, 100, 0, 100), 109);
    int centre = QenoProgressDragCentre(118, 30, 0);
    EXPECT_EQ(centre, 30);
    // The filled amount is the distance from the left stop: 30 - 9 = 21 pixels, one unit each for
    // a range of 100.
    EXPECT_EQ(QenoProgressDragFilled(118, centre, 0, 100), 21);
    EXPECT_EQ(QenoProgressDragCentre(118, -50, 0), 9);
    EXPECT_EQ(QenoProgressDragCentre(118, 500, 0), 109);
    // The pointer's offset from the centre at the press is kept.
    EXPECT_EQ(QenoProgressDragCentre(118, 40, 4), 36);
    EXPECT_EQ(QenoProgressDragFilled(118, 109, 0, 100), 100);
}

TEST(ProgressMath, EmptyRangeOrTrackStaysAtTheLeftEnd)
{
    EXPECT_EQ(QenoProgressThumbCentre(100, 0, 5, 5), 9);
    EXPECT_EQ(QenoProgressThumbCentre(0, 50, 0, 100), 9);
    // The result is 0 and not 5 because the filled amount is counted from the range's minimum.
    EXPECT_EQ(QenoProgressDragFilled(118, 80, 5, 5), 0);
    // Widths of 18 and less have nothing left between the two stops of 9 pixels.
    for (int width : {18, 10, 0}) {
        int c = QenoProgressDragCentre(width, 30, 0);
        EXPECT_EQ(c, 9) << width;
        EXPECT_EQ(QenoProgressDragFilled(width, c, 0, 100), 0) << width;
    }
}

TEST(EditNumber, ReadsOnlyPlainDigits)
{
    struct {
        const wchar_t* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {L"0042", true, 42},
        {L"-5", false, 7},
        {L"", false, 7},
        {L" 5", false, 7},
        {L"4x", false, 7},
        {L"999999999999999", true, 2147483647},
        // Only the first 15 characters are read.
        {L"1000000000000001", true, 2147483647},
        {L"0000000000000012", true, 1},
        {L"000000000000001x", true, 1},
        {L"2147483647", true, 2147483647},
    };
    for (const auto& c : cases) {
        // The preset 7 shows that a refused text leaves the caller's value alone; the refused
        // cases in the table therefore expect 7.
        int32_t value = 7;
        // The text is wide and the failure message narrow, so the cast prints its address.
        EXPECT_EQ(QenoParseEditNumber(c.text, value), c.ok) << static_cast<const void*>(c.text);
        EXPECT_EQ(value, c.value);
    }
}

// A text of a fixed size in the layout rectangle, placed by the alignment
// as the platform's measurement does.
QenoMeasureText FixedText(float textWidth, float textHeight, uint32_t flags)
{
    // Captured by copy, so the returned function stays usable after FixedText has returned.
    return [=](const QenoRectF& layout) {
        // The width is capped at the layout's, as a text that is too long would be. The box starts
        // at the top; the vertical placing is left to QenoAlignMeasured.
        QenoRectF box{layout.x, layout.y, std::min(textWidth, layout.width), textHeight};
        if (flags & 0x20)
            box.x = layout.x + layout.width - box.width;
        else if (!(flags & 0x10))
            box.x = layout.x + (layout.width - box.width) / 2;
        return QenoAlignMeasured(layout, box, flags);
    };
}

// One row of the table below. Coordinates of a part that is not shown are 0 and are not compared.
struct Placement {
    const char* what;
    uint32_t flags;
    bool text, picture;
    float textX, textY, pictureX, pictureY;
};

TEST(ContentPlacement, OrderAndAlignment)
{
    // 200 × 40 client, text 50 × 10, picture 16 × 16.
    const Placement cases[] = {
        {"image left, text right of it", 0x11, true, true, 19, 15, 0, 12},
        {"image and text pushed right", 0x21, true, true, 150, 15, 131, 12},
        {"image and text centred", 0x01, true, true, 84.5f, 15, 65, 12},
        {"text left of image", 0x10, true, true, 0, 15, 53, 12},
        {"text, image at the right edge", 0x20, true, true, 131, 15, 184, 12},
        {"text and image centred", 0x00, true, true, 65.5f, 15, 118, 12},
        {"text above image, top", 0x102, true, true, 75, 0, 92, 13},
        {"image above text, bottom right", 0x224, true, true, 150, 30, 184, 11},
        {"only a picture is centred", 0x00, false, true, 0, 0, 92, 12},
        {"a picture right and bottom", 0x220, false, true, 0, 0, 184, 24},
        {"only text, right and bottom", 0x220, true, false, 150, 30, 0, 0},
    };
    // A gap of 3 separates text and picture. Centred side by side they take 16 + 3 + 50 = 69
    // pixels, so the pair starts at (200 - 69) / 2 = 65.5: the picture is cut to 65, the text
    // keeps its fraction at 84.5. Stacked at the bottom, the text is at 40 - 10 = 30 and the
    // picture at 30 - 3 - 16 = 11.
    for (const Placement& c : cases) {
        QenoContentPlacement out;
        ASSERT_TRUE(QenoPlaceContent(200, 40, c.flags, c.text, c.picture, 16, 16, FixedText(50, 10, c.flags), out))
            << c.what;
        if (c.text) {
            EXPECT_FLOAT_EQ(out.text.x, c.textX) << c.what;
            EXPECT_FLOAT_EQ(out.text.y, c.textY) << c.what;
        }
        if (c.picture) {
            EXPECT_FLOAT_EQ(out.picture.x, c.pictureX) << c.what;
            EXPECT_FLOAT_EQ(out.picture.y, c.pictureY) << c.what;
            EXPECT_FLOAT_EQ(out.picture.width, 16) << c.what;
        }
    }
}

TEST(ContentPlacement, SideMarginOfTheGlassButton)
{
    // Picture left of text, 3 pixels from the sides when flush.
    QenoContentPlacement out;
    ASSERT_TRUE(QenoPlaceContent(200, 40, 0x11, true, true, 16, 16, FixedText(50, 10, 0x11), out, 3));
    EXPECT_FLOAT_EQ(out.picture.x, 3);
    // Margin, picture and gap add up: 3 + 16 + 3 = 22.
    EXPECT_FLOAT_EQ(out.text.x, 22);
    ASSERT_TRUE(QenoPlaceContent(200, 40, 0x21, true, true, 16, 16, FixedText(50, 10, 0x21), out, 3));
    // Pushed right, text and picture are expected where they are without a margin: 200 - 50 = 150
    // and 150 - 3 - 16 = 131.
    EXPECT_FLOAT_EQ(out.text.x, 150);
    EXPECT_FLOAT_EQ(out.picture.x, 131);
    // Centred, the margin plays no part.
    ASSERT_TRUE(QenoPlaceContent(200, 40, 0x01, true, true, 16, 16, FixedText(50, 10, 0x01), out, 3));
    EXPECT_FLOAT_EQ(out.picture.x, 65);
}

TEST(ContentPlacement, NothingToPlace)
{
    QenoContentPlacement out;
    auto measure = FixedText(50, 10, 0);
    // A zero width, a zero height, or neither text nor picture makes the placing answer false.
    EXPECT_FALSE(QenoPlaceContent(0, 40, 0, true, true, 16, 16, measure, out));
    EXPECT_FALSE(QenoPlaceContent(200, 0, 0, true, false, 16, 16, measure, out));
    EXPECT_FALSE(QenoPlaceContent(200, 40, 0, false, false, 16, 16, measure, out));
}

}  // namespace

namespace {

TEST(ComboList, AddInsertAndSelect)
{
    QenoComboList list;
    EXPECT_EQ(list.Add(L"one", 0), 0);
    EXPECT_EQ(list.Add(L"two", 0), 1);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetCurSel(), -1);
    bool changed = false;
    EXPECT_EQ(list.SetCurSel(1, changed), 1);
    EXPECT_TRUE(changed);
    EXPECT_EQ(list.SetCurSel(1, changed), 1);
    EXPECT_FALSE(changed);
    // An index past the end answers -1 and leaves the selection as it was.
    EXPECT_EQ(list.SetCurSel(2, changed), -1);
    EXPECT_EQ(list.GetCurSel(), 1);
    // Insertion before the selection keeps the same item selected.
    EXPECT_EQ(list.Insert(0, L"zero", 9), 0);
    EXPECT_STREQ(list.GetText(list.GetCurSel()), L"two");
    // Insertion needs an existing index, so the position after the last item is refused; Add is
    // the way to append.
    EXPECT_EQ(list.Insert(list.GetCount(), L"end", 0), -1);
    EXPECT_EQ(list.Insert(-1, L"x", 0), -1);
    EXPECT_EQ(list.Add(nullptr, 0), -1);
    EXPECT_EQ(list.GetData(0), 9);
    // A missing item answers -1, which cannot be told from an item whose data is -1.
    EXPECT_EQ(list.GetData(7), -1);
    EXPECT_EQ(list.GetText(-1), nullptr);

    QenoComboList full;
    // The list holds 129 items; the next Add is refused and the count stays.
    for (int i = 0; i < 129; ++i)
        ASSERT_EQ(full.Add(L"item", i), i);
    EXPECT_EQ(full.Add(L"one more", 0), -1);
    EXPECT_EQ(full.GetCount(), 129);
}

TEST(ComboList, DeleteMovesTheSelection)
{
    QenoComboList list;
    list.Add(L"a", 3);
    list.Add(L"b", 7);
    list.Add(L"c", 7);
    // Preset to true, so the failing Delete has to clear it.
    bool moved = true;
    EXPECT_EQ(list.Delete(5, 0, moved), -1);
    EXPECT_FALSE(moved);
    // By data, whatever the index.
    EXPECT_EQ(list.Delete(0, 7, moved), 2);
    EXPECT_STREQ(list.GetText(0), L"a");
    EXPECT_STREQ(list.GetText(1), L"c");
    EXPECT_EQ(list.Delete(0, 42, moved), 2);

    bool changed = false;
    list.SetCurSel(1, changed);
    // Removing the item before the selected one shifts the selection from 1 to 0, which does not
    // count as moved; removing the selected item does.
    EXPECT_EQ(list.Delete(0, 0, moved), 1);
    EXPECT_FALSE(moved);
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_EQ(list.Delete(0, 0, moved), 0);
    EXPECT_TRUE(moved);
    EXPECT_EQ(list.GetCurSel(), -1);

    list.Add(L"x", 0);
    // Reset answers whether a selection was lost, not whether items were removed.
    EXPECT_FALSE(list.Reset());
    list.Add(L"x", 0);
    list.SetCurSel(0, changed);
    EXPECT_TRUE(list.Reset());
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(ComboList, ListOpensAboveNearTheBottom)
{
    // Below the box the list needs 122 + 48 = 170, which fits into 1000. From 982 it would reach
    // 1030, so it is placed above, from 960 - 48 = 912 to 960.
    EXPECT_EQ(QenoComboListSpan(100, 122, 48, 1000), std::make_pair(122, 170));
    EXPECT_EQ(QenoComboListSpan(960, 982, 48, 1000), std::make_pair(912, 960));
}

}  // namespace

namespace {

TEST(GlassFace, AlphasPerFace)
{
    // Pressed wins over lit: the pressed face is lit, yet has the shine of the plain one. The
    // lower shine is a third by integer division, so 61 gives 20 and 153 gives 51.
    struct {
        const char* face;
        bool pressed, hot, lit;
        double glow;
        int body, glowAlpha, shine;
    } faces[] = {
        {"plain", false, false, false, 0.0, 127, 0, 61},
        {"idle", false, false, true, 0.0, 127, 0, 153},
        {"hot", false, true, true, 1.0, 127, 178, 153},
        {"pressed", true, true, true, 0.0, 204, 0, 61},
    };
    for (const auto& f : faces) {
        QenoGlassAlphas a = QenoGlassFaceAlphas(f.pressed, f.hot, f.lit, f.glow);
        EXPECT_EQ(a.body, f.body) << f.face;
        EXPECT_EQ(a.glow, f.glowAlpha) << f.face;
        EXPECT_EQ(a.shineTop, f.shine) << f.face;
        EXPECT_EQ(a.shineBottom, f.shine / 3) << f.face;
    }
    // A pressed face has no glow whatever its strength.
    EXPECT_EQ(QenoGlassFaceAlphas(true, true, true, 1.0).glow, 0);
}

}  // namespace
