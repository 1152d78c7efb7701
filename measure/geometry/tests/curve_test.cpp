/*
 * Checks curve flattening against the exact polynomials. The curve classes are drained into
 * command lists, and either the distance of the true curve from the resulting polyline or the
 * single points are compared. The converter is tested on top of that, with a list as its source.
 */
#include "measure/geometry/PCurve.h"
#include "geometry_test_util.h"

#include <gtest/gtest.h>

namespace {

// Bernstein form; p holds x, y pairs for the start, the control point and the end.
void Quad(double t, const double p[6], double* x, double* y)
{
    double u = 1 - t;
    *x = u * u * p[0] + 2 * u * t * p[2] + t * t * p[4];
    *y = u * u * p[1] + 2 * u * t * p[3] + t * t * p[5];
}

void Cubic(double t, const double p[8], double* x, double* y)
{
    double u = 1 - t;
    *x = u * u * u * p[0] + 3 * u * u * t * p[2] + 3 * u * t * t * p[4] + t * t * t * p[6];
    *y = u * u * u * p[1] + 3 * u * u * t * p[3] + 3 * u * t * t * p[5] + t * t * t * p[7];
}

// Largest distance of the true curve from the flattened polyline.
template <class F>
double Deviation(const std::vector<Cmd>& line, F curve)
{
    double worst = 0;
    // Samples 2001 parameters, both ends included. Measuring from the curve to the line also
    // catches a stretch of curve that the polyline cuts short.
    for (int i = 0; i <= 2000; ++i) {
        double x, y;
        curve(i / 2000.0, &x, &y);
        worst = std::fmax(worst, DistanceToPolyline(x, y, line));
    }
    return worst;
}

}  // namespace

TEST(CurveFlattening, QuadraticStaysWithinToleranceOfScale)
{
    const double p[6] = {0, 0, 50, 100, 100, 0};
    // Each larger scale must give more points than the one before, so a scale that is ignored
    // fails even if the tolerance holds.
    size_t previous = 0;
    for (double scale : {1.0, 2.0, 8.0}) {
        PCurve3 c;
        c.SetApproximationScale(scale);
        c.Init(p[0], p[1], p[2], p[3], p[4], p[5]);
        std::vector<Cmd> v = Drain(c);
        ASSERT_GE(v.size(), 3u);
        EXPECT_EQ(v.front().cmd, PCmdMoveTo);
        EXPECT_EQ(v.front().x, 0);
        EXPECT_EQ(v.back().x, 100);
        EXPECT_EQ(v.back().y, 0);
        // The allowed deviation shrinks with the scale, from 0.5 at scale 1 to 0.0625 at scale 8.
        EXPECT_LE(Deviation(v, [&](double t, double* x, double* y) { Quad(t, p, x, y); }), 0.5 / scale)
            << "scale " << scale;
        EXPECT_GT(v.size(), previous);
        previous = v.size();
    }
}

TEST(CurveFlattening, CubicStaysWithinToleranceAndRescalesAfterInit)
{
    // The control points lie on opposite sides of the axis, so the curve bends both ways and
    // crosses y = 0 at t = 0.5.
    const double p[8] = {0, 0, 0, 300, 400, -300, 400, 0};
    PCurve4 c;
    c.Init(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    std::vector<Cmd> coarse = Drain(c);
    auto curve = [&](double t, double* x, double* y) { Cubic(t, p, x, y); };
    EXPECT_LE(Deviation(coarse, curve), 0.5);

    c.SetApproximationScale(4);  // re-approximates the same curve from its copy
    std::vector<Cmd> fine = Drain(c);
    EXPECT_GT(fine.size(), coarse.size());
    EXPECT_LE(Deviation(fine, curve), 0.125);
    // The end point is compared exactly, since a following segment has to join it without a gap.
    EXPECT_EQ(fine.back().x, 400);
    EXPECT_EQ(fine.back().y, 0);
}

TEST(CurveFlattening, DegenerateCurves)
{
    PCurve4 point;
    // With all points equal the segments have no length or direction; the result must still be
    // finite points at that spot.
    point.Init(5, 5, 5, 5, 5, 5, 5, 5);
    std::vector<Cmd> v = Drain(point);
    ASSERT_EQ(v.size(), 3u);
    for (const Cmd& c : v) {
        EXPECT_EQ(c.x, 5);
        EXPECT_EQ(c.y, 5);
    }

    PCurve3 straight;
    straight.Init(0, 0, 50, 0, 100, 0);
    v = Drain(straight);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].x, 100);

    // A control point beyond the end: the turn-back point is kept.
    PCurve3 back;
    // Here x(t) = 300t - 200t * t, which peaks at t = 0.75 with 225 - 112.5 = 112.5 before it
    // returns to 100.
    back.Init(0, 0, 150, 0, 100, 0);
    v = Drain(back);
    double furthest = 0;
    for (const Cmd& c : v)
        furthest = std::fmax(furthest, c.x);
    EXPECT_NEAR(furthest, 112.5, 0.5);  // the curve's real extreme
}

TEST(CurveFlattening, IncrementalApproximationFollowsTheCurve)
{
    const double p[6] = {0, 0, 50, 100, 100, 0};
    PCurve3Inc c;
    c.Init(p[0], p[1], p[2], p[3], p[4], p[5]);
    std::vector<Cmd> v = Drain(c);
    // A quarter of the control polygon's length, rounded: 223.6 * 0.25 + 0.5 = 56.4 gives 56 steps
    // and thus 57 vertices.
    int steps = int((std::hypot(50, 100) * 2) * 0.25 + 0.5);
    ASSERT_EQ(v.size(), size_t(steps) + 1);
    for (size_t i = 0; i < v.size(); ++i) {
        double x, y;
        // Steps are even in the parameter, so vertex i must be the curve at i / steps.
        Quad(double(i) / steps, p, &x, &y);
        EXPECT_NEAR(v[i].x, x, 1e-9);
        EXPECT_NEAR(v[i].y, y, 1e-9);
    }
    EXPECT_EQ(Drain(c).size(), v.size());  // rewinds to the saved state

    const double q[8] = {0, 0, 0, 100, 100, 100, 100, 0};
    PCurve4Inc k;
    k.Init(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
    v = Drain(k);
    // The three control polygon sides are 100 long each, so 75.5 is cut to 75 steps and 76
    // vertices come out.
    int n = int(300 * 0.25 + 0.5);
    ASSERT_EQ(v.size(), size_t(n) + 1);
    for (size_t i = 0; i < v.size(); ++i) {
        double x, y;
        Cubic(double(i) / n, q, &x, &y);
        EXPECT_NEAR(v[i].x, x, 1e-9);
        EXPECT_NEAR(v[i].y, y, 1e-9);
    }
}

TEST(CurveConvert, ReplacesCurvesAndPassesEverythingElse)
{
    // A quadratic takes two entries, control point and end, and a cubic three. Each starts at the
    // point where the previous command stopped.
    ListSource src({{PCmdMoveTo, 0, 0},
                    {PCmdCurve3, 50, 0},
                    {PCmdCurve3, 100, 0},
                    {PCmdLineTo, 100, 50},
                    {PCmdCurve4, 100, 100},
                    {PCmdCurve4, 0, 100},
                    {PCmdCurve4, 0, 50},
                    {0x4F, 0, 0}});
    PCurveConvert conv(&src);
    std::vector<Cmd> v = Drain(conv);
    ASSERT_GE(v.size(), 6u);
    EXPECT_EQ(v[0].cmd, PCmdMoveTo);
    EXPECT_EQ(v[1].cmd, PCmdLineTo);  // the straight quadratic is just its end
    EXPECT_EQ(v[1].x, 100);
    EXPECT_EQ(v[1].y, 0);
    EXPECT_EQ(v[2].cmd, PCmdLineTo);
    EXPECT_EQ(v[2].y, 50);
    // The number of points for the cubic is left open; only their command is checked, and the
    // bound leaves out the closing command.
    for (size_t i = 3; i + 1 < v.size(); ++i)
        EXPECT_EQ(v[i].cmd, PCmdLineTo);
    EXPECT_EQ(v[v.size() - 2].x, 0);
    EXPECT_EQ(v[v.size() - 2].y, 50);
    EXPECT_EQ(v.back().cmd, 0x4Fu);
    EXPECT_EQ(Drain(conv).size(), v.size());  // rewinding resets the curves

    // Without curves the output must equal the input entry by entry, including the second subpath
    // after the 0x5F command.
    std::vector<Cmd> plain = {
        {PCmdMoveTo, 1, 2}, {PCmdLineTo, 3, 4}, {0x5F, 0, 0}, {PCmdMoveTo, 5, 6}, {PCmdLineTo, 7, 8}};
    ListSource lines(plain);
    PCurveConvert pass(&lines);
    v = Drain(pass);
    ASSERT_EQ(v.size(), plain.size());
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].cmd, plain[i].cmd);
        EXPECT_EQ(v[i].x, plain[i].x);
        EXPECT_EQ(v[i].y, plain[i].y);
    }
}
