/*
 * Checks circle fitting, arc directions, equilateral corners and the text of circle and arc values
 * against expected numbers. The smallest enclosing circle has no such table: random point sets go
 * through CircleFromPoints, and the result is compared with OpenCV's and with BruteForceCircle, a
 * slow independent search written here. Many results come back through pointers, so several tests
 * first fill the targets with values that are not expected, to tell a written result from an
 * untouched one.
 */
#include "measure/elements/DTCircleMath.h"
#include "measure/elements/DTMeasure.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

const double Pi = 3.141592653589793;

TEST(CircleFit, ThroughThreePoints)
{
    // The first two rows hold the same points in another order, which must not change the circle.
    // In the last row the true circle has centre (0.25, -0.2625) and radius 0.3625; only the
    // radius is replaced by 1, the centre stays.
    struct Case {
        DTPointF a, b, c;
        float cx, cy, r;
    } cases[] = {
        {{0, 0}, {10, 0}, {5, 5}, 5, 0, 5},
        {{5, 5}, {0, 0}, {10, 0}, 5, 0, 5},
        // Collinear: the circle on the diagonal of the bounding box.
        {{0, 0}, {10, 0}, {20, 0}, 10, 0, 10},
        {{0, 0}, {0.005f, 5}, {0.01f, 10}, 0.005f, 5, static_cast<float>(std::sqrt(0.0001 + 100) / 2)},
        // Exactly collinear although the slope test does not say so (one x
        // step within 0.01, the other not): no circumcentre, the collinear
        // circle instead of an infinite one.
        {{0, 0},
         {0.0078125f, 64},
         {0.5f, 4096},
         0.25f,
         2048,
         static_cast<float>(std::sqrt(0.25 + 4096.0 * 4096.0) / 2)},
        // A fitted radius below one pixel is raised to 1.
        {{0, 0}, {0.5f, 0}, {0.25f, 0.1f}, 0.25f, -0.2625f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y << " " << c.c.x << ","
                                        << c.c.y);
        float cx = -1, cy = -1, r = -1;
        ASSERT_TRUE(CircleFromThreePoints(c.a, c.b, c.c, &cx, &cy, &r));
        // The added 1 keeps a slack of 1e-4 where the expected coordinate is 0; at 2048 the slack
        // grows to about 0.2. The radius can use a purely relative one because no expected radius
        // is below 1.
        EXPECT_NEAR(cx, c.cx, 1e-4 * (1 + std::fabs(c.cx)));
        EXPECT_NEAR(cy, c.cy, 1e-4 * (1 + std::fabs(c.cy)));
        EXPECT_NEAR(r, c.r, 1e-4 * c.r);
    }
}

TEST(CircleFit, CoincidentPointsDefineNoCircle)
{
    const DTPointF cases[][3] = {
        {{0, 0}, {0, 0}, {10, 5}},  // both circumcentre denominators vanish
        {{10, 5}, {0, 0}, {0, 0}},
        {{3, 4}, {10, 5}, {3, 4}},
        {{7, 7}, {7, 7}, {7, 7}},
    };
    for (const auto& p : cases) {
        // Three different values show that a refused call leaves all its outputs as they were.
        float cx = 1, cy = 2, r = 3;
        EXPECT_FALSE(CircleFromThreePoints(p[0], p[1], p[2], &cx, &cy, &r));
        EXPECT_EQ(cx, 1);
        EXPECT_EQ(cy, 2);
        EXPECT_EQ(r, 3);
    }
}

// The smallest enclosing circle by brute force: the smallest of the circles
// on two points as diameter or through three points that holds them all.
void BruteForceCircle(const std::vector<DTPointF>& p, double* cx, double* cy, double* r)
{
    *r = INFINITY;
    // Ties keep the earlier circle, and the negated comparison also refuses a NaN radius. The
    // containment test needs its slack because the points that define a circle lie on its edge,
    // where rounding could put them just outside.
    auto tryCircle = [&](double x, double y, double rad) {
        if (!(rad < *r))
            return;
        for (const DTPointF& q : p)
            if (std::hypot(q.x - x, q.y - y) > rad * (1 + 1e-6) + 1e-4)
                return;
        *cx = x;
        *cy = y;
        *r = rad;
    };
    // A single point forms no pair, so the loops below would leave the centre unset.
    if (p.size() == 1)
        tryCircle(p[0].x, p[0].y, 0);
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = i + 1; j < p.size(); ++j) {
            tryCircle((p[i].x + p[j].x) / 2.0, (p[i].y + p[j].y) / 2.0,
                      std::hypot(p[i].x - p[j].x, p[i].y - p[j].y) / 2);
            for (size_t k = j + 1; k < p.size(); ++k) {
                const double ax = p[i].x, ay = p[i].y, bx = p[j].x, by = p[j].y;
                const double qx = p[k].x, qy = p[k].y;
                // Four times the signed area of the triangle, 0 for collinear points, which have
                // no circumcircle. For (0, 0), (10, 0), (5, 5) it is 100, so ux = 100 * 5 / 100 =
                // 5 and uy = (100 * -5 + 50 * 10) / 100 = 0.
                const double d = 2 * (ax * (by - qy) + bx * (qy - ay) + qx * (ay - by));
                if (d == 0)
                    continue;
                const double ux = ((ax * ax + ay * ay) * (by - qy) + (bx * bx + by * by) * (qy - ay) +
                                   (qx * qx + qy * qy) * (ay - by)) /
                                  d;
                const double uy = ((ax * ax + ay * ay) * (qx - bx) + (bx * bx + by * by) * (ax - qx) +
                                   (qx * qx + qy * qy) * (bx - ax)) /
                                  d;
                tryCircle(ux, uy, std::hypot(ax - ux, ay - uy));
            }
        }
}

TEST(CircleFit, SmallestEnclosingCircleMatchesOpenCvAndBruteForce)
{
    std::mt19937 rng(20261213);
    std::uniform_real_distribution<float> coord(-500.0f, 500.0f);
    // Twelve points already give 66 pairs and 220 triples to try, so a larger limit would slow the
    // brute force quickly.
    std::uniform_int_distribution<int> count(1, 12);
    for (int set = 0; set < 300; ++set) {
        std::vector<DTPointF> pts(static_cast<size_t>(count(rng)));
        for (DTPointF& p : pts)
            p = DTPointF{coord(rng), coord(rng)};
        if (set % 10 == 0 && pts.size() > 1)
            pts.back() = pts.front();  // repeated points are fine here
        SCOPED_TRACE(set);
        float cx, cy, r;
        CircleFromPoints(pts, &cx, &cy, &r);

        std::vector<cv::Point2f> cvPts;
        for (const DTPointF& p : pts)
            cvPts.emplace_back(p.x, p.y);
        cv::Point2f centre;
        float radius;
        cv::minEnclosingCircle(cvPts, centre, radius);
        // Exact equality: the same points in the same order must give the very floats OpenCV
        // gives. The brute force computes in another way, so it is compared with slack.
        EXPECT_EQ(cx, centre.x);
        EXPECT_EQ(cy, centre.y);
        EXPECT_EQ(r, radius);

        double bx, by, br;
        BruteForceCircle(pts, &bx, &by, &br);
        EXPECT_NEAR(r, br, 1e-3 * (1 + br));
        EXPECT_NEAR(cx, bx, 1e-2);
        EXPECT_NEAR(cy, by, 1e-2);
    }
    // Unlike a refused three-point fit, an empty set does write its outputs: the 9s become 0.
    float cx = 9, cy = 9, r = 9;
    CircleFromPoints({}, &cx, &cy, &r);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(r, 0);
}

TEST(ArcAngles, PointDirections)
{
    // Angles run from 0 up to 2 Pi instead of going negative, so (0, -10) is 3 Pi / 2 and not -Pi
    // / 2. The centre itself has no direction and yields 0.
    struct Case {
        double x, y, angle;
    } cases[] = {
        {10, 0, 0},       {0, 10, Pi / 2},       {-10, 0, Pi},           {0, -10, 3 * Pi / 2},
        {10, 10, Pi / 4}, {-10, 10, 3 * Pi / 4}, {-10, -10, 5 * Pi / 4}, {10, -10, 7 * Pi / 4},
        {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DTPointAngle(0, 0, c.x, c.y), c.angle, 1e-12) << c.x << "," << c.y;
}

TEST(ArcAngles, RunFromTheFirstPointToTheFarthest)
{
    // The end is the point farthest from the first in the direction of growing angles, wherever it
    // stands in the list. In the first row the start is Pi, (10, 0) lies Pi further and (5, 5)
    // lies 3 Pi / 2 further, so (5, 5) wins. Its angle is stored as Pi / 2, which means an end can
    // be smaller than its start.
    struct Case {
        std::vector<DTPointF> pts;
        double start, end;
    } cases[] = {
        // From the left over the top (y down) and the right to the bottom.
        {{{0, 0}, {10, 0}, {5, 5}}, Pi, Pi / 2},
        {{{10, 0}, {0, 0}, {5, 5}}, 0, Pi},
        {{{10, 0}, {5, -5}, {0, 0}, {5, 5}}, 0, 3 * Pi / 2},
    };
    for (const Case& c : cases) {
        double start = 0, end = 0;
        DTArcAngles(DTPointF{5, 0}, c.pts, &start, &end);
        EXPECT_NEAR(start, c.start, 1e-12);
        EXPECT_NEAR(end, c.end, 1e-12);
    }
    // One point spans no arc, so both outputs keep their values.
    double start = 7, end = 8;
    DTArcAngles(DTPointF{5, 0}, {{0, 0}}, &start, &end);
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 8);
}

TEST(CircleFit, EquilateralCorner)
{
    const DTPointF c = DTEquilateralCorner({100, 100}, {200, 100});
    EXPECT_NEAR(c.x, 150, 1e-3);
    EXPECT_NEAR(c.y, 186.6025, 1e-3);
    // A reversed, a vertical, a slanted and a nearly vertical edge; equal side lengths are
    // required here, not a particular side of the edge.
    const DTPointF pairs[][2] = {
        {{200, 100}, {100, 100}}, {{0, 0}, {0, 50}}, {{3, 4}, {-20, 30}}, {{10, 10}, {10.5f, -40}}};
    for (const auto& p : pairs) {
        const DTPointF q = DTEquilateralCorner(p[0], p[1]);
        const double side = std::hypot(p[1].x - p[0].x, p[1].y - p[0].y);
        EXPECT_NEAR(std::hypot(q.x - p[0].x, q.y - p[0].y), side, 1e-3 * side);
        EXPECT_NEAR(std::hypot(q.x - p[1].x, q.y - p[1].y), side, 1e-3 * side);
    }
    const DTPointF same = DTEquilateralCorner({5, 5}, {5, 5});
    EXPECT_TRUE(std::isfinite(same.x) && std::isfinite(same.y));
}

TEST(CircleText, ValuesAndUnits)
{
    wchar_t text[256];
    DTFormatCircleValue(text, 256, 2.5, DTUnitMillimetre);
    EXPECT_EQ(std::wstring(text), L"(R:2.500 L:15.708)mm  S:19.635 mm\u00B2");
    // The third argument is the arc's length, not its angle: 5 * 3 Pi / 2 = 23.562.
    DTFormatArcValue(text, 256, 5, 5 * 3 * Pi / 2, DTUnitCentimetre);
    EXPECT_EQ(std::wstring(text), L"(R:5.000 L:23.562)cm");
    // Cut to the caller's buffer.
    wchar_t small[8];
    // The result counts the characters written without the terminator, so 8 places hold 7.
    EXPECT_EQ(DTFormatCircleValue(small, 8, 1, DTUnitInch), 7);
    EXPECT_EQ(std::wstring(small), L"(R:1.00");
    DTFormatUndefined(text, 256);
    EXPECT_EQ(std::wstring(text), L"not defined");
}

}  // namespace
