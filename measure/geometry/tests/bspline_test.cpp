#include "measure/geometry/PBspline.h"
#include "geometry_test_util.h"

#include <gtest/gtest.h>

TEST(Spline, InterpolatesExtrapolatesAndFindsIntervalsInAnyOrder)
{
    PSpline line;
    line.init(5);
    for (int i = 0; i < 5; ++i)
        line.add_point(i, 2 * i + 1);
    line.add_point(5, 99);  // beyond the capacity: dropped
    line.prepare();
    // A natural spline through points on a line is that line, also outside.
    for (double x : {0.0, 2.5, 4.0, 0.1, 3.9, -1.0, 6.0})
        EXPECT_NEAR(line.get(x), 2 * x + 1, 1e-12) << x;

    PSpline bent;
    bent.init(6);
    const double ys[6] = {0, 1, 4, 9, 16, 25};
    for (int i = 0; i < 6; ++i)
        bent.add_point(i, ys[i]);
    bent.prepare();
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(bent.get(i), ys[i], 1e-12);
    // Jumping about must give what a fresh lookup gives.
    const double xs[] = {4.5, 0.5, 4.6, 2.2, 2.9, 3.1, 1.0};
    for (double x : xs) {
        PSpline fresh;
        fresh.init(6);
        for (int i = 0; i < 6; ++i)
            fresh.add_point(i, ys[i]);
        fresh.prepare();
        EXPECT_DOUBLE_EQ(bent.get(x), fresh.get(x)) << x;
    }
    // Natural: no curvature at the ends, so the left extrapolation continues
    // the first interval's slope.
    EXPECT_LT(bent.get(-1), 0);

    PSpline few;
    few.init(2);
    few.add_point(0, 5);
    few.add_point(1, 6);
    few.prepare();
    EXPECT_EQ(few.get(0.5), 0);
}

TEST(Bspline, FewPoints)
{
    PBspline s;
    double x, y;
    EXPECT_EQ(s.Vertex(&x, &y), PCmdStop);
    s.AddVertex(3, 4, PCmdMoveTo);
    EXPECT_EQ(s.Vertex(&x, &y), PCmdStop);

    s.AddVertex(7, 8, PCmdLineTo);
    std::vector<Cmd> v = Drain(s);
    ASSERT_EQ(v.size(), 2u);  // no end-of-polygon for two points
    EXPECT_EQ(v[0].cmd, PCmdMoveTo);
    EXPECT_EQ(v[0].x, 3);
    EXPECT_EQ(v[1].cmd, PCmdLineTo);
    EXPECT_EQ(v[1].y, 8);

    // A move-to replaces the last point instead of starting another curve.
    s.AddVertex(9, 9, PCmdMoveTo);
    v = Drain(s);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].x, 9);

    s.RemoveAll();
    EXPECT_TRUE(Drain(s).empty());
}

TEST(Bspline, OpenCurveRunsThroughEveryPoint)
{
    PBspline s;
    s.AddVertex(0, 0, PCmdMoveTo);
    s.AddVertex(50, 100, PCmdLineTo);
    s.AddVertex(100, 0, PCmdLineTo);
    std::vector<Cmd> v = Drain(s);
    ASSERT_GE(v.size(), 100u);
    ASSERT_LE(v.size(), 104u);
    EXPECT_EQ(v[0].cmd, PCmdMoveTo);
    EXPECT_EQ(v[0].x, 0);
    EXPECT_EQ(v[0].y, 0);
    EXPECT_NEAR(v[50].x, 50, 1e-9);  // abscissa 1: the middle point
    EXPECT_NEAR(v[50].y, 100, 1e-9);
    for (size_t i = 1; i < v.size() - 1; ++i)
        EXPECT_EQ(v[i].cmd, PCmdLineTo);
    // Symmetric points give a symmetric curve.
    EXPECT_NEAR(v[25].x + v[75].x, 100, 1e-9);
    EXPECT_NEAR(v[25].y, v[75].y, 1e-9);
    const Cmd& last = v[v.size() - 2];
    EXPECT_EQ(last.x, 100);
    EXPECT_EQ(last.y, 0);
    EXPECT_EQ(v.back().cmd, PCmdEndPoly);

    // A further point after reading prepares the splines again.
    s.AddVertex(150, 100, PCmdLineTo);
    v = Drain(s);
    EXPECT_GE(v.size(), 150u);
    EXPECT_NEAR(v[100].x, 100, 1e-9);
    EXPECT_EQ(v[v.size() - 2].x, 150);
}

TEST(Bspline, ClosedCurveLoopsBackSmoothly)
{
    PBspline s;
    s.AddVertex(0, 0, PCmdMoveTo);
    s.AddVertex(50, 100, PCmdLineTo);
    s.AddVertex(100, 0, PCmdLineTo);
    s.AddVertex(0, 0, PCmdEndPoly | PFlagClose);
    std::vector<Cmd> v = Drain(s);
    ASSERT_GE(v.size(), 150u);
    ASSERT_LE(v.size(), 153u);
    EXPECT_EQ(v.back().cmd, unsigned(PCmdEndPoly | PFlagClose));
    EXPECT_NEAR(v[0].x, 0, 1e-9);
    EXPECT_NEAR(v[0].y, 0, 1e-9);
    EXPECT_NEAR(v[50].x, 50, 1e-9);
    EXPECT_NEAR(v[100].x, 100, 1e-9);
    const Cmd& end = v[v.size() - 2];
    EXPECT_LT(std::hypot(end.x, end.y), 5);  // back at the start
    // No corner at the seam: the step into the start continues the step out.
    double inX = v[0].x - end.x, inY = v[0].y - end.y;
    double outX = v[1].x - v[0].x, outY = v[1].y - v[0].y;
    double cosTurn = (inX * outX + inY * outY) / (std::hypot(inX, inY) * std::hypot(outX, outY));
    EXPECT_GT(cosTurn, 0.95);
}
