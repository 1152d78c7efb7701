/*
 * Checks the outlines that PConvStroke makes from short hand-written paths. Stroke wraps a command
 * list in a ListSource, sets up a stroker on it and drains the result, and the tests compare
 * points, counts and commands with plain geometry. An open path gives one outline running round
 * both sides, a closed one gives two rings. Points lie half the width from the path except at
 * miters and square caps, and the miter limit counts in half widths.
 */
#include "measure/geometry/PStroke.h"
#include "geometry_test_util.h"

#include <gtest/gtest.h>

namespace {

std::vector<Cmd> Stroke(std::vector<Cmd> path, double width, int cap, int join, double miterLimit = 4.0)
{
    // The stroker reads from src through a pointer, so src has to outlive it; both last until
    // Drain has copied the result out.
    ListSource src(std::move(path));
    PConvStroke stroke(&src);
    stroke.line_join(join);
    stroke.line_cap(cap);
    stroke.inner_join(PInnerMiter);
    stroke.miter_limit(miterLimit);
    stroke.width(width);
    return Drain(stroke);
}

std::vector<unsigned> Commands(const std::vector<Cmd>& v)
{
    std::vector<unsigned> out;
    for (const Cmd& c : v)
        out.push_back(c.cmd);
    return out;
}

}  // namespace

TEST(Stroker, ButtCappedSegmentIsItsRectangle)
{
    std::vector<Cmd> v = Stroke({{PCmdMoveTo, 0, 0}, {PCmdLineTo, 100, 0}}, 10, PButtCap, PBevelJoin);
    // Half of width 10 puts the sides at y = 5 and y = -5. The start cap comes first, then the end
    // cap. The NaN pair is a filler that the loop does not compare.
    const Cmd expected[] = {{1, 0, 5}, {2, 0, -5}, {2, 100, -5}, {2, 100, 5}, {0x6F, NAN, NAN}};
    ASSERT_EQ(v.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(v[i].cmd, expected[i].cmd) << i;
        if (i < 4) {
            EXPECT_NEAR(v[i].x, expected[i].x, 1e-12) << i;
            EXPECT_NEAR(v[i].y, expected[i].y, 1e-12) << i;
        }
    }
}

TEST(Stroker, CapsAddTheirShape)
{
    // Round: n = (int)(pi / da), da = 2 acos(5 / 5.125): seven points per end.
    std::vector<Cmd> v = Stroke({{PCmdMoveTo, 0, 0}, {PCmdLineTo, 100, 0}}, 10, PRoundCap, PRoundJoin);
    // Each end has seven arc points plus the two where the cap meets the sides, and one end of
    // polygon closes the outline: 19.
    ASSERT_EQ(v.size(), 2u * (7 + 2) + 1);
    EXPECT_EQ(v.back().cmd, 0x6Fu);
    int leftOfStart = 0, rightOfEnd = 0;
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        double ex = v[i].x < 50 ? 0 : 100;
        EXPECT_NEAR(std::hypot(v[i].x - ex, v[i].y), 5, 1e-9) << i;
        // The slack keeps the two side points at x = 0 out of the count, so just the arc points
        // remain.
        leftOfStart += v[i].x < -1e-9;
        rightOfEnd += v[i].x > 100 + 1e-9;
    }
    EXPECT_EQ(leftOfStart, 7);
    EXPECT_EQ(rightOfEnd, 7);

    // Square: the rectangle grows by half the width at both ends.
    v = Stroke({{PCmdMoveTo, 0, 0}, {PCmdLineTo, 100, 0}}, 10, PSquareCap, PBevelJoin);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_NEAR(v[0].x, -5, 1e-12);
    EXPECT_NEAR(v[2].x, 105, 1e-12);
}

TEST(Stroker, DegenerateSubPathsGiveNothing)
{
    // A path without length has no direction to offset from, so not even a round cap leaves a dot.
    EXPECT_TRUE(Stroke({{PCmdMoveTo, 3, 3}}, 10, PRoundCap, PRoundJoin).empty());
    EXPECT_TRUE(Stroke({{PCmdMoveTo, 3, 3}, {PCmdLineTo, 3, 3}}, 10, PRoundCap, PRoundJoin).empty());
    EXPECT_TRUE(Stroke({}, 10, PRoundCap, PRoundJoin).empty());
}

TEST(Stroker, ClosedOutlineGivesOuterAndInnerRing)
{
    std::vector<Cmd> tri = {{PCmdMoveTo, 0, 0}, {PCmdLineTo, 100, 0}, {PCmdLineTo, 50, 80}, {0x4F, 0, 0}};
    std::vector<Cmd> v = Stroke(tri, 4, PButtCap, PMiterJoin);
    // Mitered corners give one point each: three for the first ring, three for the second, each
    // followed by its own end command.
    std::vector<unsigned> expected = {1, 2, 2, 0x5F, 1, 2, 2, 0x6F};
    EXPECT_EQ(Commands(v), expected);

    // A repeated first vertex at the end is dropped before stroking.
    std::vector<Cmd> dup = tri;
    // Goes in before the closing command, so the outline returns to (0, 0) and is then closed as
    // well.
    dup.insert(dup.begin() + 3, Cmd{PCmdLineTo, 0, 0});
    std::vector<Cmd> w = Stroke(dup, 4, PButtCap, PMiterJoin);
    ASSERT_EQ(w.size(), v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // End commands are skipped, as their coordinates may be NaN, which compares as unequal.
        if (PIsVertex(v[i].cmd)) {
            EXPECT_NEAR(w[i].x, v[i].x, 1e-9);
            EXPECT_NEAR(w[i].y, v[i].y, 1e-9);
        }
    }
}

TEST(Stroker, StraightThroughVertexGivesOnePointPerSide)
{
    std::vector<Cmd> v =
        Stroke({{PCmdMoveTo, 0, 0}, {PCmdLineTo, 50, 0}, {PCmdLineTo, 100, 0}}, 10, PButtCap, PMiterJoin);
    ASSERT_EQ(v.size(), 7u);  // cap (2), join (1), cap (2), join (1), end
    EXPECT_NEAR(v[2].x, 50, 1e-12);
    // Either side may come first; what counts is that the two join points lie opposite each other.
    EXPECT_NEAR(std::fabs(v[2].y), 5, 1e-12);
    EXPECT_NEAR(v[5].x, 50, 1e-12);
    EXPECT_NEAR(v[5].y, -v[2].y, 1e-12);
}

TEST(Stroker, SharpCornerBeyondMiterLimit)
{
    // A spike pointing left at the origin; its miter tip lies about 50 units
    // out, beyond 4 half widths.
    std::vector<Cmd> spike = {{PCmdMoveTo, 100, -10}, {PCmdLineTo, 0, 0}, {PCmdLineTo, 100, 10}};
    // Sine of half the angle at the spike, about 0.0995. A miter tip lies half the width divided
    // by this from the corner: 5 / 0.0995 = 50.25.
    double sinHalf = 10 / std::hypot(100, 10);

    // Cut: two points where the miter crosses 4 half widths along the bisector.
    std::vector<Cmd> v = Stroke(spike, 10, PButtCap, PMiterJoin);
    // The path has no negative x, so this filter picks out just the points of the outer join.
    std::vector<Cmd> cut;
    for (const Cmd& c : v)
        if (PIsVertex(c.cmd) && c.x < 0)
            cut.push_back(c);
    ASSERT_EQ(cut.size(), 2u);
    // The limit of 4 times half width 5 is 20, measured along the x axis, which is the bisector
    // here.
    EXPECT_NEAR(cut[0].x, -20, 1e-9);
    EXPECT_NEAR(cut[1].x, -20, 1e-9);
    EXPECT_NEAR(cut[0].y, -cut[1].y, 1e-9);

    // Revert: the two side points, no tip at all.
    v = Stroke(spike, 10, PButtCap, PMiterJoinRevert);
    cut.clear();
    for (const Cmd& c : v)
        if (PIsVertex(c.cmd) && c.x < 0)
            cut.push_back(c);
    ASSERT_EQ(cut.size(), 2u);
    // The side points lie 5 from the corner, at right angles to each leg, so x is only about -0.5.
    EXPECT_NEAR(cut[0].x, -5 * sinHalf, 1e-9);
    EXPECT_NEAR(std::hypot(cut[0].x, cut[0].y), 5, 1e-9);

    // Within a raised limit the tip itself is the join.
    v = Stroke(spike, 10, PButtCap, PMiterJoin, 20);
    double minX = 0;
    for (const Cmd& c : v)
        if (PIsVertex(c.cmd))
            minX = std::fmin(minX, c.x);
    EXPECT_NEAR(minX, -5 / sinHalf, 1e-9);
}

TEST(Stroker, NegativeWidthSwapsSides)
{
    std::vector<Cmd> v = Stroke({{PCmdMoveTo, 0, 0}, {PCmdLineTo, 100, 0}}, -10, PButtCap, PBevelJoin);
    ASSERT_EQ(v.size(), 5u);
    // The same segment with width 10 starts at y = 5.
    EXPECT_NEAR(v[0].y, -5, 1e-12);
    EXPECT_NEAR(v[1].y, 5, 1e-12);
}
