/*
 * Checks the path-command predicates, the block vector, and the ellipse and arc vertex sources. A
 * source is set up with Init, restarted with Rewind and then asked for one Vertex at a time until
 * PCmdStop; Drain gathers such a run into a list that leaves the stop out. The tests compare
 * command order, coordinates and sweep direction, so they fix the protocol that consumers of these
 * sources see.
 */
#include "measure/geometry/PArc.h"
#include "measure/geometry/PEllipse.h"
#include "geometry_test_util.h"

#include <gtest/gtest.h>

namespace {
const double Pi = 3.14159265358979323846;
}

TEST(PathCommands, Tests)
{
    struct Case {
        unsigned cmd;
        bool stop, moveTo, lineTo, vertex, curve, endPoly, close;
    };
    // The low four bits pick the command and 0x40 marks a close. 0x5F is 0x0F with 0x40 and 0x10,
    // so it ends and closes a polygon, while 0x1F only ends one.
    const Case cases[] = {
        {0x00, true, false, false, false, false, false, false}, {0x01, false, true, false, true, false, false, false},
        {0x02, false, false, true, true, false, false, false},  {0x03, false, false, false, true, true, false, false},
        {0x04, false, false, false, true, true, false, false},  {0x0E, false, false, false, true, false, false, false},
        {0x0F, false, false, false, false, false, true, false}, {0x4F, false, false, false, false, false, true, true},
        {0x5F, false, false, false, false, false, true, true},  {0x6F, false, false, false, false, false, true, true},
        {0x7F, false, false, false, false, false, true, true},  {0x1F, false, false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd);
        EXPECT_EQ(PIsStop(c.cmd), c.stop);
        EXPECT_EQ(PIsMoveTo(c.cmd), c.moveTo);
        EXPECT_EQ(PIsLineTo(c.cmd), c.lineTo);
        EXPECT_EQ(PIsVertex(c.cmd), c.vertex);
        EXPECT_EQ(PIsCurve(c.cmd), c.curve);
        EXPECT_EQ(PIsEndPoly(c.cmd), c.endPoly);
        EXPECT_EQ(PIsClose(c.cmd), c.close);
        // The flag comes back as its bit value, 0x40 or 0, not as a bool.
        EXPECT_EQ(PGetCloseFlag(c.cmd), c.cmd & 0x40);
    }
}

TEST(BlockVector, ElementsStayPutAcrossBlocksAndNeighboursWrap)
{
    PBlockVector<PPoint> v;
    v.add(PPoint(0, 0));
    // Taken before the vector grows; the later comparisons fail if growth moves elements or
    // clearing frees the first block.
    PPoint* first = &v[0];
    for (int i = 1; i < 200 * 64; ++i)  // grows the block-pointer array too
        v.add(PPoint(i, -i));
    EXPECT_EQ(first, &v[0]);
    ASSERT_EQ(v.size(), 200u * 64u);
    EXPECT_EQ(v[64].x, 64);
    EXPECT_EQ(v[12799].y, -12799);
    // Neighbours are cyclic: before index 0 comes the last of the 12800 elements, and after 12799
    // comes index 0.
    EXPECT_EQ(v.prev(0).x, 12799);
    EXPECT_EQ(v.next(12799).x, 0);

    v.modify_last(PPoint(7, 7));
    EXPECT_EQ(v[12799].x, 7);
    v.remove_all();
    EXPECT_EQ(v.size(), 0u);
    v.remove_last();  // stays empty
    EXPECT_EQ(v.size(), 0u);
    v.add(PPoint(3, 3));
    EXPECT_EQ(first, &v[0]);  // blocks are reused
}

TEST(Ellipse, StepCountFollowsRadius)
{
    const struct {
        double r;
        unsigned steps;
    } cases[] = {{1, 4}, {10, 12}, {100, 39}, {1000, 123}};
    for (auto c : cases) {
        PEllipse e;
        e.Init(0, 0, c.r, c.r, 0);
        EXPECT_EQ(e.GetSteps(), c.steps) << "radius " << c.r;
    }
    PEllipse e;
    e.Init(0, 0, 100, 100, 0);
    e.SetApproximationScale(4);
    EXPECT_GT(e.GetSteps(), 39u);
}

TEST(Ellipse, TracesClosedPolygonWithDecreasingAngle)
{
    PEllipse e;
    e.Init(10, 20, 100, 100, 0);
    std::vector<Cmd> v = Drain(e);
    // Radius 100 gives 39 steps: one move, 38 lines and the closing command make 40.
    ASSERT_EQ(v.size(), 40u);
    EXPECT_EQ(v[0].cmd, PCmdMoveTo);
    EXPECT_DOUBLE_EQ(v[0].x, 110);
    EXPECT_NEAR(v[0].y, 20, 1e-9);
    EXPECT_LT(v[1].y, 20);  // default orientation: angle decreases
    for (size_t i = 1; i < 39; ++i) {
        EXPECT_EQ(v[i].cmd, PCmdLineTo);
        EXPECT_NEAR(std::hypot(v[i].x - 10, v[i].y - 20), 100, 1e-9);
    }
    EXPECT_EQ(v[39].cmd, 0x5Fu);
    double x, y;
    EXPECT_EQ(e.Vertex(&x, &y), PCmdStop);
    EXPECT_EQ(e.Vertex(&x, &y), PCmdStop);
    EXPECT_EQ(Drain(e).size(), 40u);  // Rewind restarts

    e.SetOrientation(false);
    v = Drain(e);
    EXPECT_GT(v[1].y, 20);
}

TEST(Ellipse, SubPixelRadiusKeepsZeroSteps)
{
    PEllipse e;
    e.Init(0, 0, 0.5, 20, 0);
    double x, y;
    e.Rewind();
    // With no steps there is no move or line; the closing command comes first, then the stop.
    EXPECT_EQ(e.Vertex(&x, &y), 0x5Fu);
    EXPECT_EQ(e.Vertex(&x, &y), PCmdStop);
}

TEST(Arc, QuarterEndsExactlyAtEndAngle)
{
    PArc a;
    a.Init(0, 0, 100, 100, 0, Pi / 2);
    std::vector<Cmd> v = Drain(a);
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(v.front().cmd, PCmdMoveTo);
    EXPECT_DOUBLE_EQ(v.front().x, 100);
    EXPECT_DOUBLE_EQ(v.front().y, 0);
    EXPECT_EQ(v.back().cmd, PCmdLineTo);
    EXPECT_NEAR(v.back().x, 0, 1e-12);
    // Compared exactly, so the last point must come from the end angle itself, not from
    // accumulated steps.
    EXPECT_EQ(v.back().y, 100);
    for (size_t i = 1; i < v.size(); ++i) {
        EXPECT_EQ(v[i].cmd, PCmdLineTo);
        EXPECT_GE(v[i].y, v[i - 1].y);  // increasing angle
    }
}

TEST(Arc, ClearedOrientationSweepsTheLongWay)
{
    PArc a;
    a.Init(0, 0, 100, 100, 0, Pi / 2);
    a.SetOrientation(false);
    std::vector<Cmd> v = Drain(a);
    ASSERT_GT(v.size(), 10u);
    EXPECT_DOUBLE_EQ(v.front().x, 100);  // starts at 2 pi
    EXPECT_NEAR(v.back().x, 0, 1e-9);
    EXPECT_DOUBLE_EQ(v.back().y, 100);
    bool passedLeft = false;
    for (const Cmd& c : v) {
        // The tolerance lets the two end points, which lie on the axes, carry rounding error.
        EXPECT_FALSE(c.x > 1e-6 && c.y > 1e-6) << "went through the short quarter";
        passedLeft = passedLeft || c.x < -99;
    }
    EXPECT_TRUE(passedLeft);
}

TEST(Arc, HugeAnglesDoNotHang)
{
    PArc a;
    // Adding 2 pi to a double this large leaves it unchanged, so normalising by repeated turns
    // would never finish.
    a.Init(0, 0, 10, 10, 1e300, -1e300);
    double x, y;
    a.Rewind();
    EXPECT_NE(a.Vertex(&x, &y), PCmdStop);
}

TEST(Arc, NegligibleSweep)
{
    const struct {
        float a, b;
        bool negligible;
    } cases[] = {
        {1.0f, 1.0099f, true}, {1.0f, 1.011f, false}, {1.0f, 1.0f, true},
        {1.0099f, 1.0f, true}, {0.0f, 0.01f, true},   {0.0f, -0.0101f, false},
    };
    for (auto c : cases)
        EXPECT_EQ(PArc::IsNegligibleSweep(c.a, c.b), c.negligible) << c.a << " " << c.b;
}
