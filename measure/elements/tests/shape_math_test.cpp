/*
 * Checks the handle, ruler, label and naming helpers with plain numbers, so no window or device is
 * needed. Several tests walk a table of cases and add the case to the failure text, so a wrong row
 * can be told from its neighbours. Handles travel as pointers in a list; the midpoint helper
 * inserts into that list, and the struct that owns it frees what it finds there at the end.
 * Expected values are worked out by hand, with a tolerance or float comparison where rounding
 * enters.
 */
#include "measure/elements/DTShapeMath.h"
#include "measure/settings/ProgramCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Owns the handles in its list. The destructor deletes whatever the list holds at that moment, so
// midpoints added by DTInsertMidHandles are freed along with the first ones.
struct Handles {
    std::vector<CDTHandle*> list;
    Handles(std::initializer_list<DTPointF> pts)
    {
        for (DTPointF p : pts)
            list.push_back(new CDTHandle(p.x, p.y));
    }
    ~Handles()
    {
        for (CDTHandle* h : list)
            delete h;
    }
};

// An unselected handle reaches 5 to each side of its centre, so (10, 20) starts at (5, 15) and
// ends at (15, 25). Selected, it reaches 4: the left edge moves to 6, and after MoveTo(0, 0) the
// bottom is at 4, so moving keeps the selection.
TEST(Handle, LayoutAndColours)
{
    CDTHandle h(10, 20);
    const DTTVertex* v = h.Vertices();
    EXPECT_FLOAT_EQ(v[0].x, 5);
    EXPECT_FLOAT_EQ(v[0].y, 15);
    EXPECT_FLOAT_EQ(v[2].x, 15);
    EXPECT_FLOAT_EQ(v[2].y, 25);
    EXPECT_FLOAT_EQ(v[4].x, v[0].x);
    EXPECT_EQ(v[2].color, 0xFF000000u);
    EXPECT_EQ(v[4].color, 0xFFFFFFFFu);
    // An rhw of 1 goes with vertices given directly in screen pixels, which Direct3D does not
    // transform again.
    EXPECT_FLOAT_EQ(v[1].rhw, 1.0f);
    h.SetSelected(true);
    EXPECT_FLOAT_EQ(h.Vertices()[0].x, 6);
    EXPECT_EQ(h.Vertices()[3].color, 0xFF00FF00u);
    h.MoveTo(0, 0);
    EXPECT_FLOAT_EQ(h.Vertices()[2].y, 4);
}

TEST(Handle, GrabReachAndOrder)
{
    // The reach is 5 on each axis, not a circle: (95, 95) is about 7.07 from the first handle and
    // still grabs it. (108, 108) is 8 from the first but 5 from the second, so it gives 1, while
    // 94.5 is 5.5 away and gives -1.
    Handles hs({{100, 100}, {103, 103}});
    struct Case {
        float x, y;
        int grabbed;
    } cases[] = {
        {105.0f, 105.0f, 0},  // exactly 5 away: the lower index wins
        {95.0f, 95.0f, 0},   {108.0f, 108.0f, 1}, {94.5f, 100.0f, -1}, {108.5f, 108.5f, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DTHitHandle(hs.list, c.x, c.y), c.grabbed) << c.x << "," << c.y;
}

TEST(Handle, Bounds)
{
    Handles none({});
    DTRect r = DTHandleBounds(none.list);
    // The four values combined with OR are zero just when each of them is zero, so one check
    // covers the empty rectangle.
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    Handles hs({{10.7f, 50.2f}, {-3.9f, 8.8f}, {30.0f, 20.0f}});
    r = DTHandleBounds(hs.list);
    EXPECT_EQ(r.left, -3);  // truncated toward zero
    EXPECT_EQ(r.top, 8);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.bottom, 50);
}

TEST(Distance, EndBars)
{
    // Each bar reaches 48 to both sides of its handle, at right angles to the line. At 45 degrees
    // that is 48 * 0.7071, about 33.94, on each axis.
    const double c45 = 48.0 * std::cos(std::atan(1.0));
    struct Case {
        DTPointF h0, h1;
        DTPointF bars[4];
    } cases[] = {
        {{0, 0}, {100, 0}, {{0, -48}, {0, 48}, {100, -48}, {100, 48}}},
        {{0, 0}, {0, 100}, {{-48, 0}, {48, 0}, {-48, 100}, {48, 100}}},
        {{0, 0},
         {100, 100},
         {{float(-c45), float(c45)},
          {float(c45), float(-c45)},
          {float(100 - c45), float(100 + c45)},
          {float(100 + c45), float(100 - c45)}}},
    };
    // The order of the ends matters: bars 0 and 1 belong to the first handle, 2 and 3 to the
    // second. A horizontal line gives the upper end first; the vertical and diagonal ones give the
    // left end first.
    for (const Case& c : cases) {
        DTPointF bars[4];
        DTDistanceBars(c.h0, c.h1, bars);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(bars[i].x, c.bars[i].x, 1e-4) << i;
            EXPECT_NEAR(bars[i].y, c.bars[i].y, 1e-4) << i;
        }
        const double len = std::hypot(bars[1].x - bars[0].x, bars[1].y - bars[0].y);
        EXPECT_NEAR(len, 96.0, 1e-3);
    }
}

TEST(Ruler, Divisions)
{
    // Short bars get fewer divisions, from 10 through 5 and 2 down to none. A thicker pen needs a
    // longer bar for the same count: 150 is enough for ten at pen 1, while at pen 4 a length of
    // 160 still gives five and 164 gives ten.
    struct Case {
        double len;
        int pen;
        int divisions;
    } cases[] = {
        {150, 1, 10}, {120, 1, 5}, {100, 1, 5},  {60.9, 1, 2}, {40, 1, 2}, {20, 1, 0},
        {100, 4, 5},  {160, 4, 5}, {164, 4, 10}, {36, 4, 2},   {32, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DTRulerDivisions(c.len, c.pen), c.divisions) << c.len << " pen " << c.pen;
    EXPECT_EQ(DTRulerTickLength(1), 6);
    EXPECT_EQ(DTRulerTickLength(4), 6);
    EXPECT_EQ(DTRulerTickLength(5), 7);
}

TEST(Ruler, TickGeometry)
{
    DTRulerTicks t = DTRulerGeometry({100, 100}, {300, 100}, 200, 1);
    // Left-to-right bar: the end ticks stand upward.
    EXPECT_FLOAT_EQ(t.endA.x, 100);
    EXPECT_FLOAT_EQ(t.endA.y, 94);
    EXPECT_FLOAT_EQ(t.endB.x, 300);
    EXPECT_FLOAT_EQ(t.endB.y, 94);
    // Ten divisions have nine inner ticks, each stored as two points, first on the bar and then at
    // the tip. Over 200 pixels they lie 20 apart, so the first stands at x = 120 and rises 6
    // pixels to y = 94.
    ASSERT_EQ(t.inner.size(), 18u);
    EXPECT_FLOAT_EQ(t.inner[0].x, 120);
    EXPECT_FLOAT_EQ(t.inner[0].y, 100);
    EXPECT_FLOAT_EQ(t.inner[1].x, 120);
    EXPECT_FLOAT_EQ(t.inner[1].y, 94);
    // Handles within one pixel: both end ticks collapse onto the points.
    t = DTRulerGeometry({50, 50}, {50.5f, 50.5f}, 0.7, 1);
    EXPECT_FLOAT_EQ(t.endA.x, 50);
    EXPECT_FLOAT_EQ(t.endB.y, 50.5f);
    EXPECT_TRUE(t.inner.empty());
}

TEST(Ruler, FixedLength)
{
    // 2.0 units at 0.01 per pixel are 200 pixels, and a zoom of 2 doubles that. A scale of 0 is
    // not divided by: the length comes back as it is.
    EXPECT_DOUBLE_EQ(DTRulerPixelLength(2.0, 0.01, 1.0), 200.0);
    EXPECT_DOUBLE_EQ(DTRulerPixelLength(2.0, 0.01, 2.0), 400.0);
    EXPECT_DOUBLE_EQ(DTRulerPixelLength(2.0, 0.0, 1.0), 2.0);
    DTPointF p1{300, 100};
    ASSERT_TRUE(DTRulerPullEnd({100, 100}, &p1, 150));
    EXPECT_FLOAT_EQ(p1.x, 250);
    // Dragged straight up past the length: ends above point 0.
    p1 = DTPointF{180, -100};
    ASSERT_TRUE(DTRulerPullEnd({100, 100}, &p1, 150));
    EXPECT_FLOAT_EQ(p1.x, 100);
    // The end stays at y = -100, 200 away from point 0, although the length is 150. No x can bring
    // it nearer, so x falls back to that of point 0.
    EXPECT_FLOAT_EQ(p1.y, -100);
    p1 = DTPointF{180, 100};
    // A negative length is refused and the point is left as it was.
    EXPECT_FALSE(DTRulerPullEnd({100, 100}, &p1, -1));
    EXPECT_FLOAT_EQ(p1.x, 180);
}

// For calibrating, the user must be able to grab each end of the ruler on
// the picture: a ruler of a few pixels (a short fixed length on an
// uncalibrated picture) is laid across the picture's middle; one long
// enough stays, brought onto the picture where it leaves it.
TEST(Ruler, PlacedForCalibration)
{
    struct Case {
        const char* what;
        DTPointF p0, p1;
        float width, height;
        double zoom;
        bool moved;
        DTPointF q0, q1;
    };
    // A ruler that is too short on the screen is replaced by one centred in the picture. 300
    // picture pixels at zoom 0.1 are just 30 on the screen, so 400 are laid from 1800 to 2200,
    // which makes 40. One that is long enough is shifted: -50..150 becomes 0..200. A ruler of 900
    // cannot fit into 640 and is replaced as well.
    const Case cases[] = {
        {"grabbable, on the picture", {100, 100}, {300, 100}, 1600, 1200, 0.5, false, {100, 100}, {300, 100}},
        {"10 pixels", {100, 100}, {110, 100}, 1600, 1200, 0.5, true, {700, 600}, {900, 600}},
        {"both ends on one point", {5, 5}, {5, 5}, 640, 480, 1.0, true, {220, 240}, {420, 240}},
        {"short on the screen, zoomed far out", {0, 0}, {300, 0}, 4000, 3000, 0.1, true, {1800, 1500}, {2200, 1500}},
        {"at most four fifths of a narrow picture", {0, 0}, {2, 0}, 100, 50, 1.0, true, {10, 25}, {90, 25}},
        {"beside the picture", {-50, 30}, {150, 30}, 640, 480, 1.0, true, {0, 30}, {200, 30}},
        {"below the picture", {100, 500}, {300, 500}, 640, 480, 1.0, true, {100, 480}, {300, 480}},
        {"longer than the picture", {0, 10}, {900, 10}, 640, 480, 1.0, true, {220, 240}, {420, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DTPointF p0 = c.p0, p1 = c.p1;
        EXPECT_EQ(DTRulerPlaceForCalibration(&p0, &p1, c.width, c.height, c.zoom), c.moved);
        EXPECT_FLOAT_EQ(p0.x, c.q0.x);
        EXPECT_FLOAT_EQ(p0.y, c.q0.y);
        EXPECT_FLOAT_EQ(p1.x, c.q1.x);
        EXPECT_FLOAT_EQ(p1.y, c.q1.y);
        // Holds for moved and unmoved rulers alike. The length is multiplied by the zoom because
        // the grab length is meant in screen pixels.
        EXPECT_GE(std::hypot(p1.x - p0.x, p1.y - p0.y) * c.zoom, DTRulerGrabLength);
    }
}

TEST(Length, MidpointHandles)
{
    // The selected flag is what tells a midpoint from a real point in this list, so clearing it
    // turns a midpoint into a point.
    Handles hs({{0, 0}, {100, 0}});
    DTInsertMidHandles(hs.list);
    ASSERT_EQ(hs.list.size(), 3u);
    EXPECT_TRUE(hs.list[1]->IsSelected());
    EXPECT_FLOAT_EQ(hs.list[1]->x(), 50);
    // The midpoint becomes a point: a new midpoint goes on each side.
    hs.list[1]->SetSelected(false);
    hs.list[1]->MoveTo(50, 40);
    DTInsertMidHandles(hs.list);
    ASSERT_EQ(hs.list.size(), 5u);
    const bool mids[] = {false, true, false, true, false};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(hs.list[i]->IsSelected(), mids[i]) << i;
    // Halfway between the points (50, 40) and (100, 0).
    EXPECT_FLOAT_EQ(hs.list[3]->x(), 75);
    EXPECT_FLOAT_EQ(hs.list[3]->y(), 20);
    // Moving a point keeps its neighbouring midpoints halfway.
    hs.list[4]->MoveTo(200, 40);
    DTUpdateMidHandles(hs.list);
    // The neighbours are now (50, 40) and (200, 40), hence (125, 40). The other midpoint still
    // lies between (0, 0) and (50, 40).
    EXPECT_FLOAT_EQ(hs.list[3]->x(), 125);
    EXPECT_FLOAT_EQ(hs.list[3]->y(), 40);
    EXPECT_FLOAT_EQ(hs.list[1]->x(), 25);
    // Inserting again adds nothing.
    DTInsertMidHandles(hs.list);
    EXPECT_EQ(hs.list.size(), 5u);
}

TEST(Label, CellsOfWideText)
{
    // A cell is at most 256 wide, so 600 splits into 256, 256 and 88. The last cell uses u = 88 /
    // 256 = 0.34375 of its texture.
    std::vector<DTLabelCell> cells = DTLabelCells(600, 20, 10, 30);
    ASSERT_EQ(cells.size(), 3u);
    const int widths[] = {256, 256, 88};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cells[i].source.left, 256 * i);
        EXPECT_EQ(cells[i].source.right - cells[i].source.left, widths[i]);
        EXPECT_EQ(cells[i].source.bottom, 20);
        EXPECT_EQ(cells[i].dest.left, 10 + 256 * i);
        EXPECT_EQ(cells[i].dest.bottom, 50);
        EXPECT_FLOAT_EQ(cells[i].u, widths[i] / 256.0f);
        EXPECT_FLOAT_EQ(cells[i].v, 20 / 256.0f);
    }
    // Text is split across its width but not down its height: 300 high is still one cell, with v
    // held at 1.
    EXPECT_EQ(DTLabelCells(256, 300, 0, 0).size(), 1u);
    EXPECT_FLOAT_EQ(DTLabelCells(256, 300, 0, 0)[0].v, 1.0f);
    EXPECT_TRUE(DTLabelCells(0, 16, 0, 0).empty());
}

TEST(Label, TextCutAndHit)
{
    wchar_t buf[256];
    // Filled with a visible character, so a terminator found later must have been written by the
    // copy.
    std::fill(buf, buf + 256, L'x');
    std::wstring longText(300, L'a');
    DTCopyLabelText(buf, longText.c_str());
    EXPECT_EQ(std::wstring(buf).size(), 255u);
    DTCopyLabelText(buf, L"ab");
    EXPECT_EQ(buf[2], 0);
    EXPECT_EQ(buf[255], 0);
    // The label covers x 10 to 39 and y 20 to 59. The right and bottom edges, 40 and 60, are
    // already outside.
    EXPECT_TRUE(DTLabelHit(10, 20, 30, 40, 10, 20));
    EXPECT_TRUE(DTLabelHit(10, 20, 30, 40, 39, 59));
    EXPECT_FALSE(DTLabelHit(10, 20, 30, 40, 40, 30));
    EXPECT_FALSE(DTLabelHit(10, 20, 30, 40, 20, 60));
}

TEST(Factory, NumberingAndNames)
{
    // The lowest free number from 1 up is taken, whatever the order of the list. An index of 0
    // does not count as used.
    EXPECT_EQ(DTNextElementIndex({}), 1);
    EXPECT_EQ(DTNextElementIndex({0, 1, 2, 4}), 3);
    EXPECT_EQ(DTNextElementIndex({3, 2, 1}), 4);
    EXPECT_EQ(DTNextElementIndex({0}), 1);

    struct Case {
        int kind;
        const wchar_t* prefix;
        const wchar_t* name;
    } cases[] = {
        {1, nullptr, L"length 7"},   {2, nullptr, L"angle 7"},     {3, nullptr, L"distance 7"},
        {4, nullptr, L"distance 7"}, {9, nullptr, L"rectangle 7"}, {12, nullptr, L"text 7"},
        {3, L"Gap", L"Gap 7"},
    };
    for (const Case& c : cases) {
        wchar_t buf[256];
        ASSERT_TRUE(DTElementName(buf, 256, c.kind, 7, c.prefix));
        EXPECT_EQ(std::wstring(buf), c.name);
    }
    wchar_t buf[256];
    EXPECT_FALSE(DTElementName(buf, 256, 0, 1, nullptr));
    EXPECT_FALSE(DTElementName(buf, 256, 13, 1, nullptr));
    // A prefix longer than the buffer is cut, never overrun.
    std::wstring longPrefix(400, L'p');
    wchar_t guarded[257];
    guarded[256] = L'#';
    ASSERT_TRUE(DTElementName(guarded, 256, 3, 1, longPrefix.c_str()));
    EXPECT_EQ(std::wstring(guarded).size(), 255u);
    EXPECT_EQ(guarded[256], L'#');
}

// One row a kind: the numbers run from the ruler's 0 up without a gap or a
// repeat, passing over the tools that draw nothing; every kind but the ruler
// has a name, and no number outside the rows has one.
TEST(Factory, OneRowEachKind)
{
    const int numbers[] = {
#define LENSMARK_ELEMENT_KIND(Name, number, ...) number,
#include "measure/settings/ElementKindRows.h"
#undef LENSMARK_ELEMENT_KIND
    };
    int next = 0;
    wchar_t buf[256];
    for (int number : numbers) {
        EXPECT_EQ(number, next);
        EXPECT_EQ(DTElementName(buf, 256, number, 1, nullptr), number != lensmark::kToolCodeRuler) << number;
        // Below the pointer's code the next number is simply one more; at that code the count
        // jumps past the region tool. After the loop, next is the first number beyond the rows and
        // serves as one more outside value.
        next = number + 1 == lensmark::kToolCodePointer ? lensmark::kToolCodeRegion + 1 : number + 1;
    }
    for (int other :
         {-1, int(lensmark::kToolCodePointer), int(lensmark::kToolCodeHand), int(lensmark::kToolCodeRegion), next}) {
        EXPECT_FALSE(DTElementName(buf, 256, other, 1, nullptr)) << other;
        EXPECT_EQ(DTFactoryDragPoint(other), -1) << other;
    }
}

TEST(Factory, DragPointsAndAngleUnit)
{
    // Indexed by kind, with -1 for no drag point. Kind 1 has 2 because its list becomes start,
    // midpoint, end, so the end sits at index 2.
    const int drag[13] = {-1, 2, -1, 1, -1, 2, -1, -1, 1, 1, 2, -1, -1};
    for (int k = 0; k <= 12; ++k)
        EXPECT_EQ(DTFactoryDragPoint(k), drag[k]) << k;
    // Units 5 and 6 are kept; the others tried here fall back to 5.
    EXPECT_EQ(DTAngleUnit(5), 5);
    EXPECT_EQ(DTAngleUnit(6), 6);
    EXPECT_EQ(DTAngleUnit(0), 5);
    EXPECT_EQ(DTAngleUnit(3), 5);
}

}  // namespace
