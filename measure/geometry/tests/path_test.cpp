/*
 * Checks how paths and polygons store their commands and what triangles they turn into. The
 * storage tests build an outline and compare the commands read back through Drain. The
 * tessellation tests call Tessellate and compare the summed triangle areas with areas worked out
 * by hand, so they do not depend on how the surface is cut up. A PPolygon is filled, while a PPath
 * yields the band of its stroke.
 */
#include "measure/geometry/PEllipse.h"
#include "measure/geometry/PPath.h"
#include "measure/geometry/PStroke.h"
#include "geometry_test_util.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const double Pi = 3.14159265358979323846;

// Stores come from CreatePath and CreatePolygon and must go back through the matching destroy
// function, not through delete.
struct PathDeleter {
    void operator()(PPath* p) const { DestroyPath(p); }
};
struct PolygonDeleter {
    void operator()(PPolygon* p) const { DestroyPolygon(p); }
};
using PathPtr = std::unique_ptr<PPath, PathDeleter>;
using PolygonPtr = std::unique_ptr<PPolygon, PolygonDeleter>;

PathPtr NewPath() { return PathPtr(CreatePath()); }
PolygonPtr NewPolygon() { return PolygonPtr(CreatePolygon()); }

// Half the cross product of two edges; the sign tells the winding.
double SignedArea(const PTriangle& t)
{
    const PVertex3 &a = *t.v[0], &b = *t.v[1], &c = *t.v[2];
    return ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
}

// Takes absolute values, so triangles of opposite winding do not cancel out. Overlapping triangles
// count each time, which the second-pass test relies on.
template <class Store>
double TotalArea(Store& s)
{
    double area = 0;
    for (int i = 0; i < s.GetTriangleCount(); ++i)
        area += std::fabs(SignedArea(*s.GetTriangle(i)));
    return area;
}

template <class Store>
void AddSquare(Store& s)
{
    s.MoveTo(0, 0);
    s.LineTo(100, 0);
    s.LineTo(100, 100);
    s.LineTo(0, 100);
    s.ClosePolygon();
}

}  // namespace

TEST(PathStore, EmptyStoreGivesNothing)
{
    PathPtr path = NewPath();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->StartNewPath(), 0u);
    path->ClosePolygon();
    EXPECT_TRUE(Drain(*path).empty());
    path->Tessellate();
    EXPECT_EQ(path->GetTriangleCount(), 0);
    EXPECT_EQ(path->GetTriangle(0), nullptr);

    PolygonPtr poly = NewPolygon();
    ASSERT_TRUE(poly);
    poly->Tessellate();
    EXPECT_EQ(poly->GetTriangleCount(), 0);
}

TEST(PathStore, BuildingCommands)
{
    PathPtr p = NewPath();
    // A smooth curve needs a current point to reflect about; without one it returns false and
    // stores nothing.
    EXPECT_FALSE(p->SmoothCurve3To(5, 5));
    EXPECT_FALSE(p->SmoothCurve4To(1, 1, 5, 5));
    EXPECT_TRUE(Drain(*p).empty());

    p->MoveTo(0, 0);
    p->Curve3To(10, 10, 20, 0);
    // The last control (10, 10) mirrored through (20, 0) gives (2 * 20 - 10, 0 - 10) = (30, -10),
    // as the fourth expected entry shows.
    EXPECT_TRUE(p->SmoothCurve3To(40, 0));  // control reflected through (20, 0)
    p->LineTo(50, 0);
    // Mirrored through the current point (50, 0), (40, 0) becomes (60, 0).
    EXPECT_TRUE(p->SmoothCurve4To(70, 5, 80, 0));  // reflects (40, 0), a curve vertex
    p->ClosePolygon();
    p->ClosePolygon();  // nothing after an end of polygon
    // Ten commands are stored by now (1 + 2 + 2 + 1 + 3 + 1) and the separator makes eleven, so
    // the next path starts at index 11.
    EXPECT_EQ(p->StartNewPath(), 11u);
    EXPECT_EQ(p->StartNewPath(), 11u);  // only one separator

    // 0x4F is what the first ClosePolygon stored, and the closing 0 is the separator from
    // StartNewPath.
    const Cmd expected[] = {{1, 0, 0},  {3, 10, 10}, {3, 20, 0}, {3, 30, -10}, {3, 40, 0}, {2, 50, 0},
                            {4, 60, 0}, {4, 70, 5},  {4, 80, 0}, {0x4F, 0, 0}, {0, 0, 0}};
    p->Rewind();
    for (const Cmd& e : expected) {
        double x = NAN, y = NAN;
        EXPECT_EQ(p->Vertex(&x, &y), e.cmd);
        EXPECT_EQ(x, e.x);
        EXPECT_EQ(y, e.y);
    }
    double x, y;
    EXPECT_EQ(p->Vertex(&x, &y), PCmdStop);
}

TEST(PathStore, ArcToCases)
{
    PathPtr p = NewPath();
    p->ArcTo(10, 10, 0, false, true, 5, 6);  // empty: a move-to
    p->ArcTo(0, 10, 0, false, true, 7, 8);   // zero radius: a line-to
    p->ArcTo(10, 10, 0, false, true, 7, 8);  // to the current point: nothing
    p->ArcTo(10, 10, 0, false, true, 9, 9);  // drawn as its chord
    std::vector<Cmd> v = Drain(*p);
    // Four calls leave three commands, as the third adds none.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].cmd, PCmdMoveTo);
    EXPECT_EQ(v[1].cmd, PCmdLineTo);
    EXPECT_EQ(v[1].x, 7);
    EXPECT_EQ(v[2].cmd, PCmdLineTo);
    EXPECT_EQ(v[2].x, 9);
}

TEST(PathStore, JoinPathContinuesTheOutline)
{
    PEllipse e;
    e.Init(0, 0, 100, 100, 0);
    PathPtr p = NewPath();
    p->JoinPath(e);
    std::vector<Cmd> v = Drain(*p);
    ASSERT_EQ(v.size(), 40u);
    EXPECT_EQ(v.front().cmd, PCmdMoveTo);
    for (size_t i = 1; i < v.size(); ++i)
        EXPECT_NE(v[i].cmd, PCmdMoveTo);
    // The ellipse brings its own end of polygon, so the ClosePolygon below must leave the count at
    // 40.
    EXPECT_EQ(v.back().cmd, 0x5Fu);
    p->ClosePolygon();
    EXPECT_EQ(Drain(*p).size(), 40u);

    // A source starting where the path stands drops that first point.
    PathPtr q = NewPath();
    q->MoveTo(100, 0);
    ListSource src({{PCmdMoveTo, 100, 0}, {PCmdLineTo, 200, 0}, {PCmdMoveTo, 300, 0}});
    q->JoinPath(src);
    v = Drain(*q);
    // The path's own move-to, then (200, 0) and (300, 0); the source's first point equals the
    // current one.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1].x, 200);
    EXPECT_EQ(v[2].cmd, PCmdLineTo);  // later move-tos become line-tos
}

TEST(PathStore, VerticesSpanStorageBlocks)
{
    PolygonPtr p = NewPolygon();
    for (int i = 0; i < 300; ++i)
        p->LineTo(i * 0.5, -i * 0.25);
    std::vector<Cmd> v = Drain(*p);
    ASSERT_EQ(v.size(), 300u);
    // Indexes 255 and 256 lie on either side of a multiple of 256. The steps 0.5 and 0.25 are
    // exact in binary, so plain equality holds: 256 * 0.5 = 128 and 256 * -0.25 = -64.
    EXPECT_EQ(v[255].x, 127.5);
    EXPECT_EQ(v[256].x, 128);
    EXPECT_EQ(v[256].y, -64);
    EXPECT_EQ(v[299].y, -74.75);
}

TEST(Tessellation, FilledShapesCoverTheirArea)
{
    PolygonPtr square = NewPolygon();
    AddSquare(*square);
    square->Tessellate();
    EXPECT_EQ(square->GetTriangleCount(), 2);
    EXPECT_NEAR(TotalArea(*square), 10000, 1e-6);

    // A fine circle comes back as strips or fans; unpacked they must still
    // cover exactly the polygon.
    PEllipse e;
    e.Init(50, 50, 400, 400, 0);
    PolygonPtr circle = NewPolygon();
    circle->JoinPath(e);
    circle->Tessellate();
    // Drain rewinds the ellipse, which JoinPath has already read. The last entry is the end of
    // polygon, so the loop stops before it and the modulus wraps the last vertex to the first.
    std::vector<Cmd> ring = Drain(e);
    double shoelace = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const Cmd& a = ring[i];
        const Cmd& b = ring[(i + 1) % (ring.size() - 1)];
        shoelace += a.x * b.y - b.x * a.y;
    }
    // A polygon of n vertices gives n - 2 triangles, and the ring holds n + 1 commands.
    EXPECT_EQ(circle->GetTriangleCount(), int(ring.size()) - 3);
    EXPECT_NEAR(TotalArea(*circle), std::fabs(shoelace) / 2, 1e-6);

    // Curves are flattened before filling: the inscribed polyline loses at
    // most the tolerance (0.5) times the arc length of the parabola segment.
    PolygonPtr lens = NewPolygon();
    lens->MoveTo(0, 0);
    lens->Curve3To(50, 100, 100, 0);
    lens->ClosePolygon();
    lens->Tessellate();
    // Two thirds of base times height. The control point is 100 high but the curve peaks at 50, so
    // the area is about 3333.3. The arc is just under 150 long, which puts the lower bound at
    // about 3258.3.
    double segment = 2.0 / 3.0 * 100 * 50;
    EXPECT_LT(TotalArea(*lens), segment);
    EXPECT_GT(TotalArea(*lens), segment - 0.5 * 150);
}

TEST(Tessellation, SelfIntersectionsUseTheOddRule)
{
    // Bow tie: the crossing at (50, 50) comes from the combine callback.
    PolygonPtr tie = NewPolygon();
    tie->MoveTo(0, 0);
    tie->LineTo(100, 100);
    tie->LineTo(100, 0);
    tie->LineTo(0, 100);
    tie->ClosePolygon();
    tie->Tessellate();
    // Two triangles meet at the crossing, each with base 100 and height 50: 2 * 2500.
    EXPECT_NEAR(TotalArea(*tie), 5000, 1e-6);
    bool crossing = false;
    for (int i = 0; i < tie->GetTriangleCount(); ++i)
        for (PVertex3* v : tie->GetTriangle(i)->v)
            crossing = crossing || (std::fabs(v->x - 50) < 1e-9 && std::fabs(v->y - 50) < 1e-9);
    EXPECT_TRUE(crossing);

    // Pentagram: the inner pentagon is covered twice and so left out.
    const double R = 100;
    PolygonPtr star = NewPolygon();
    for (int k = 0; k < 5; ++k) {
        // Steps of 144 degrees visit every second point of the pentagon, which draws the star as
        // one self-crossing outline.
        double a = Pi / 2 + k * 4 * Pi / 5;
        if (k == 0)
            star->MoveTo(R * std::cos(a), R * std::sin(a));
        else
            star->LineTo(R * std::cos(a), R * std::sin(a));
    }
    star->ClosePolygon();
    star->Tessellate();
    // r is the distance from the centre to the inner corners, about 38.2. The whole star is ten
    // triangles of R * r * sin(36 degrees) / 2; taking off the inner pentagon leaves about 7757.
    double r = R * std::cos(2 * Pi / 5) / std::cos(Pi / 5);
    double expected = 5 * R * r * std::sin(Pi / 5) - 2.5 * r * r * std::sin(2 * Pi / 5);
    EXPECT_NEAR(TotalArea(*star), expected, 0.01);
}

TEST(Tessellation, StrokedPathsBecomeBands)
{
    struct Case {
        const char* name;
        bool closed;
        int cap, join;
        double area;
    };
    // The bevelled square has 12100 - 8100 = 4000 less four corner triangles of 5 * 5 / 2, so
    // 3950. Square caps lengthen the segment by 5 at each end: 110 * 10.
    const Case cases[] = {
        // 10 wide around the square line, corners bevelled off outside.
        {"square, butt, bevel", true, PButtCap, PBevelJoin, 110 * 110 - 90 * 90 - 4 * 12.5},
        {"square, butt, miter", true, PButtCap, PMiterJoin, 110 * 110 - 90 * 90},
        {"open segment, butt", false, PButtCap, PBevelJoin, 1000},
        {"open segment, square", false, PSquareCap, PBevelJoin, 1100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathPtr p = NewPath();
        p->SetWidth(10);
        p->SetLineCap(c.cap);
        p->SetLineJoin(c.join);
        if (c.closed) {
            AddSquare(*p);
        } else {
            p->MoveTo(0, 0);
            p->LineTo(100, 0);
        }
        p->Tessellate();
        EXPECT_GT(p->GetTriangleCount(), 0);
        EXPECT_NEAR(TotalArea(*p), c.area, 1e-6);
    }

    // The default round cap and join: a segment becomes a capsule.
    PathPtr capsule = NewPath();
    capsule->MoveTo(0, 0);
    capsule->LineTo(100, 0);
    capsule->Tessellate();
    // No width is set here; the numbers stand for a default of 5: 100 * 5 for the body and a
    // circle of radius 2.5 for the two caps. The caps are polygons inside that circle, so the area
    // falls slightly short of it.
    EXPECT_LT(TotalArea(*capsule), 500 + Pi * 2.5 * 2.5);
    EXPECT_GT(TotalArea(*capsule), 500 + Pi * 2.5 * 2.5 - 2);
}

TEST(Tessellation, SecondPassAppendsAndKeepsEarlierTriangles)
{
    PolygonPtr p = NewPolygon();
    AddSquare(*p);
    p->Tessellate();
    // Callers may hold triangle pointers across a further Tessellate, so the pointer itself is
    // compared and not just the values.
    PTriangle* first = p->GetTriangle(0);
    PVertex3 corner = *first->v[0];
    p->Tessellate();
    EXPECT_EQ(p->GetTriangleCount(), 4);
    EXPECT_EQ(p->GetTriangle(0), first);
    EXPECT_EQ(first->v[0]->x, corner.x);
    // Both passes cover the same square, so the area counts twice.
    EXPECT_NEAR(TotalArea(*p), 20000, 1e-6);
    EXPECT_EQ(p->GetTriangle(4), nullptr);
    EXPECT_EQ(p->GetTriangle(-1), nullptr);
}
