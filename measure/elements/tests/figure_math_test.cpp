#include "measure/elements/DTFigureMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

DTCalibration Mm(double scale = 0.1, double magnification = 1.0)
{
    DTCalibration cal;
    cal.scale = scale;
    cal.magnification = magnification;
    return cal;
}

std::wstring Squared(const std::wstring& text) { return text + static_cast<wchar_t>(178); }

struct Chain {
    std::vector<CDTHandle*> list;
    explicit Chain(std::initializer_list<DTPointF> pts)
    {
        for (DTPointF p : pts)
            list.push_back(new CDTHandle(p.x, p.y));
    }
    ~Chain()
    {
        for (CDTHandle* h : list)
            delete h;
    }
    std::string Marks() const
    {
        std::string s;
        for (const CDTHandle* h : list)
            s += h->IsSelected() ? 'm' : 'V';
        return s;
    }
};

TEST(AreaStart, ThirdVertexIsEquilateralOnTheSameSide)
{
    struct Case {
        DTPointF a, b, want;
    } cases[] = {
        {{100, 100}, {200, 100}, {150, 186.6025f}}, {{200, 100}, {100, 100}, {150, 13.3975f}},
        {{100, 100}, {100, 200}, {13.3975f, 150}},  // vertical edges take the second formula
        {{100, 200}, {100, 100}, {186.6025f, 150}}, {{0, 0}, {30, -40}, {49.641f, 5.981f}},
    };
    for (const Case& c : cases) {
        const DTPointF v = DTEquilateralVertex(c.a, c.b);
        EXPECT_NEAR(v.x, c.want.x, 1e-3) << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y;
        EXPECT_NEAR(v.y, c.want.y, 1e-3) << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y;
        // Same side of the directed first edge every time (y downwards).
        const double cross =
            (static_cast<double>(c.b.x) - c.a.x) * (v.y - c.a.y) - (static_cast<double>(c.b.y) - c.a.y) * (v.x - c.a.x);
        EXPECT_GT(cross, 0);
    }
    // Coincident first vertices stay defined and land next to them.
    const DTPointF v = DTEquilateralVertex({50, 50}, {50, 50});
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    EXPECT_NEAR(v.x, 50, 1e-3);
    EXPECT_NEAR(v.y, 50, 1e-3);
}

TEST(AreaValue, ShoelaceInTheUnit)
{
    const std::vector<DTPointF> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<DTPointF> reversed(square.rbegin(), square.rend());
    // A concave L: a 20 x 20 square without its 10 x 10 top-right quarter.
    const std::vector<DTPointF> ell = {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {0, 20}};
    struct Case {
        const char* name;
        std::vector<DTPointF> pts;
        DTCalibration cal;
        int unit;
        double want;
    } cases[] = {
        {"square mm", square, Mm(), DTUnitMillimetre, 100.0},
        {"reversed ring", reversed, Mm(), DTUnitMillimetre, 100.0},
        {"concave", ell, Mm(), DTUnitMillimetre, 300.0},
        {"square cm", square, Mm(), DTUnitCentimetre, 1.0},
        {"magnification 2", square, Mm(0.1, 2.0), DTUnitMillimetre, 25.0},
        {"magnification 0 divides by 1", square, Mm(0.1, 0.0), DTUnitMillimetre, 100.0},
        {"two points", {{0, 0}, {10, 10}}, Mm(), DTUnitMillimetre, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DTPolygonArea(c.pts, c.cal, c.unit), c.want, 1e-9) << c.name;

    wchar_t text[64];
    DTFormatArea(text, 64, 100.0, DTUnitMillimetre);
    EXPECT_EQ(std::wstring(text), Squared(L"100.000mm"));
    // A short buffer is cut, never overrun.
    EXPECT_EQ(DTFormatArea(text, 4, 100.0, DTUnitMillimetre), 3);
    EXPECT_EQ(std::wstring(text), L"100");
}

TEST(BoxValue, RectangleSpansItsCorners)
{
    struct Case {
        DTPointF p0, p1;
        double w, h, area;
    } cases[] = {
        {{10, 10}, {40, 30}, 30, 20, 600},
        {{40, 30}, {10, 10}, 30, 20, 600},  // dragged up and left
        {{25, 25}, {25, 25}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const DTBoxValues v = DTRectangleValues(c.p0, c.p1, Mm(), DTUnitMillimetre);
        EXPECT_NEAR(v.x, c.w, 1e-9);
        EXPECT_NEAR(v.y, c.h, 1e-9);
        EXPECT_NEAR(v.area, c.area, 1e-9);
    }
    // A magnification of 0 divides by 1 instead of giving infinities.
    const DTBoxValues z = DTRectangleValues({10, 10}, {40, 30}, Mm(0.1, 0.0), DTUnitMillimetre);
    EXPECT_DOUBLE_EQ(z.area, 600.0);
    wchar_t text[128];
    DTFormatBox(text, 128, "cx", "cy", DTRectangleValues({10, 10}, {40, 30}, Mm(), 1), 1);
    EXPECT_EQ(std::wstring(text), Squared(L"(cx:30.000, cy:20.000) 600.000 mm"));
}

TEST(BoxValue, EllipseRadiiFollowTheZoom)
{
    DTBoxValues v = DTEllipseValues(50, 25, 1.0, Mm(), DTUnitMillimetre);
    wchar_t text[128];
    DTFormatBox(text, 128, "rx", "ry", v, DTUnitMillimetre);
    EXPECT_EQ(std::wstring(text), Squared(L"(rx:50.000, ry:25.000) 3926.991 mm"));
    // Zoomed in by 2 the view radii double and the value stays.
    const DTBoxValues z = DTEllipseValues(100, 50, 2.0, Mm(), DTUnitMillimetre);
    EXPECT_DOUBLE_EQ(z.area, v.area);
    // Zoom times magnification near zero divides by 1.
    v = DTEllipseValues(50, 25, 0.0, Mm(), DTUnitMillimetre);
    EXPECT_DOUBLE_EQ(v.x, 50);
    // A box without extent encloses nothing.
    EXPECT_EQ(DTEllipseValues(0, 0, 1.0, Mm(), DTUnitMillimetre).area, 0.0);

    // The export adds the centre, measured from the picture origin.
    const double cx = DTCentreOffset(70 - 20, 2.0, Mm(), DTUnitMillimetre);
    EXPECT_DOUBLE_EQ(cx, 25.0);
    DTFormatBoxExport(text, 128, cx, 12.5, z, DTUnitMillimetre);
    EXPECT_EQ(std::wstring(text), Squared(L"(cx: 25.000, cy: 12.500, rx:50.000, ry:25.000) 3926.991 mm"));
}

TEST(CurveValue, SplineThroughTheVertices)
{
    EXPECT_TRUE(DTSplineSamples({{5, 5}}).empty());
    EXPECT_EQ(DTSplineLength({{5, 5}}), 0.0);
    // Two vertices: the straight distance.
    EXPECT_DOUBLE_EQ(DTSplineLength({{0, 0}, {30, 0}}), 30.0);
    ASSERT_EQ(DTSplineSamples({{0, 0}, {30, 0}}).size(), 2u);

    const std::vector<DTPointF> arch = {{0, 0}, {50, 100}, {100, 0}};
    const std::vector<DTPointF> s = DTSplineSamples(arch);
    ASSERT_EQ(s.size(), 101u);  // 100 samples, then the exact last vertex
    EXPECT_FLOAT_EQ(s.front().x, 0);
    EXPECT_FLOAT_EQ(s.back().x, 100);
    EXPECT_FLOAT_EQ(s.back().y, 0);
    EXPECT_NEAR(s[50].x, 50, 1e-3);
    EXPECT_NEAR(s[50].y, 100, 1e-3);
    // Longer than the two chords, shorter than the box around the arch.
    const double chords = 2 * std::sqrt(50.0 * 50.0 + 100.0 * 100.0);
    const double length = DTSplineLength(arch);
    EXPECT_GT(length, chords);
    EXPECT_LT(length, 300.0);
}

TEST(MidHandles, RingAndChainPromotion)
{
    Chain ring({{0, 0}, {100, 0}, {50, 80}});
    DTInsertMidHandles(ring.list, true);
    EXPECT_EQ(ring.Marks(), "VmVmVm");
    EXPECT_FLOAT_EQ(ring.list[5]->x(), 25);  // between the last vertex and the first
    EXPECT_FLOAT_EQ(ring.list[5]->y(), 40);
    // Inserting again adds nothing.
    DTInsertMidHandles(ring.list, true);
    EXPECT_EQ(ring.list.size(), 6u);

    EXPECT_FALSE(DTPromoteMidHandle(ring.list, 2, 0, 0, true));  // a vertex
    EXPECT_FALSE(DTPromoteMidHandle(ring.list, 6, 0, 0, true));  // out of range
    EXPECT_FALSE(DTPromoteMidHandle(ring.list, -1, 0, 0, true));
    ASSERT_TRUE(DTPromoteMidHandle(ring.list, 5, 10, 60, true));
    EXPECT_EQ(ring.Marks(), "VmVmVmVm");
    EXPECT_FLOAT_EQ(ring.list[6]->x(), 10);
    EXPECT_FLOAT_EQ(ring.list[7]->x(), 5);  // the closing midpoint, halfway to the first
    EXPECT_FLOAT_EQ(ring.list[5]->y(), 70);
    // The closing midpoint follows the first vertex.
    ring.list[0]->MoveTo(20, 0);
    DTUpdateMidHandles(ring.list);
    EXPECT_FLOAT_EQ(ring.list[7]->x(), 15);

    Chain open({{0, 0}, {100, 0}});
    DTInsertMidHandles(open.list);
    EXPECT_EQ(open.Marks(), "VmV");
    ASSERT_TRUE(DTPromoteMidHandle(open.list, 1, 50, 40));
    EXPECT_EQ(open.Marks(), "VmVmV");
    EXPECT_FLOAT_EQ(open.list[3]->y(), 20);
}

}  // namespace
