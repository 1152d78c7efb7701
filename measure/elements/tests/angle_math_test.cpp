/*
 * Checks the angle, line and text helpers of the measuring elements against tables of inputs and
 * worked results. Each test loops over its own table and shares no state with the others, so a new
 * case is one more row. The tables also pin down the agreed answers for input without a true one,
 * such as arms of no length or parallel lines.
 */
#include "measure/elements/DTAngleMath.h"
#include "measure/elements/DTMeasure.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The element's angle: arm 1 from p0 to p1, arm 2 from p2 to p3.
double ArmAngle(DTVector p0, DTVector p1, DTVector p2, DTVector p3)
{
    // Both arms are taken as start minus end; reversing both leaves the turn unchanged. Arm 2 goes
    // first because order matters: swapped, the 270 row would give 90.
    return AngleBetween(DTVector{p2.x - p3.x, p2.y - p3.y}, DTVector{p0.x - p1.x, p0.y - p1.y});
}

TEST(Angle, ClockwiseTurnFromArmTwoToArmOne)
{
    struct Case {
        DTVector p0, p1, p2, p3;
        double degrees;
    } cases[] = {
        {{0, 0}, {10, 0}, {0, 0}, {0, 10}, 270},
        {{0, 0}, {0, 10}, {0, 0}, {10, 0}, 90},
        {{0, 0}, {10, 0}, {5, 5}, {25, 5}, 0},     // same direction
        {{0, 0}, {10, 0}, {5, 5}, {-15, 5}, 180},  // opposite
        {{0, 0}, {10, 10}, {0, 0}, {10, 0}, 45},
        {{0, 0}, {10, 0.00001}, {0, 0}, {10, 0}, 0},  // within 1e-6 of the cosine
        // An arm of no length turns into nothing instead of a NaN.
        {{3, 3}, {3, 3}, {0, 0}, {10, 0}, 0},
        {{0, 0}, {10, 0}, {4, 4}, {4, 4}, 0},
    };
    // The 0.00001 row really spans about 0.00006 degrees, so this tolerance passes only if the
    // result snaps to 0.
    for (const Case& c : cases)
        EXPECT_NEAR(ArmAngle(c.p0, c.p1, c.p2, c.p3), c.degrees, 1e-9) << c.degrees;
    // The marker's direction of arm 1, measured against +x.
    EXPECT_NEAR(AngleOfLines({10, 10}, {0, 10}, {0, 10}, {100, 10}), 0, 1e-9);
    EXPECT_NEAR(AngleOfLines({0, 10}, {0, 0}, {0, 0}, {100, 0}), 90, 1e-9);
}

TEST(Angle, LineIntersection)
{
    // Without a single crossing, the result is the first point's x and the mean y of the first
    // line: (2, 4) to (6, 8) gives (2, (4 + 8) / 2) = (2, 6).
    struct Case {
        DTVector a, b, c, d, want;
    } cases[] = {
        {{0, 0}, {10, 0}, {0, 0}, {0, 10}, {0, 0}}, {{0, 0}, {10, 10}, {0, 10}, {10, 0}, {5, 5}},
        {{4, 0}, {4, 10}, {0, 2}, {10, 7}, {4, 4}},  // first line vertical
        {{0, 2}, {10, 7}, {4, 0}, {4, 10}, {4, 4}},  // second line vertical
        {{1, 0}, {1, 10}, {3, 0}, {3, 10}, {1, 5}},  // both vertical
        {{0, 0}, {10, 0}, {0, 5}, {10, 5}, {0, 0}},  // parallel
        {{2, 4}, {6, 8}, {0, 1}, {1, 2}, {2, 6}},    // parallel, slope 1
    };
    for (const Case& c : cases) {
        // No row expects -1, so an output left unwritten fails.
        DTVector out{-1, -1};
        LineIntersection(c.a, c.b, c.c, c.d, &out);
        EXPECT_NEAR(out.x, c.want.x, 1e-12);
        EXPECT_NEAR(out.y, c.want.y, 1e-12);
    }
}

TEST(Angle, Texts)
{
    // Minutes are padded to two digits, seconds are not. The blank flag adds a trailing space to
    // decimal degrees only, and unit 7 gets the minutes and seconds layout.
    struct Case {
        double degrees;
        int unit;
        bool blank;
        const wchar_t* text;
    } cases[] = {
        {10.5, DTUnitDegreeMinSec, false, L"10\u00B030'0\""},
        {30.0083333, DTUnitDegreeMinSec, false, L"30\u00B00'30\""},
        // Rounding happens before the split: never 59'60".
        {10.999999, DTUnitDegreeMinSec, false, L"11\u00B00'0\""},
        {45.9999, 7, false, L"46\u00B00'0\""},
        {0, DTUnitDegreeMinSec, false, L"0\u00B00'0\""},
        {270, DTUnitDegreeMinSec, true, L"270\u00B00'0\""},
        {90, DTUnitDecimalDegree, false, L"90.000\u00B0"},
        {90, DTUnitDecimalDegree, true, L"90.000\u00B0 "},
        {10.5, DTUnitDecimalDegree, false, L"10.500\u00B0"},
    };
    for (const Case& c : cases) {
        wchar_t text[256];
        DTFormatAngle(text, 256, c.degrees, c.unit, c.blank);
        EXPECT_EQ(std::wstring(text), c.text) << c.degrees;
    }
}

TEST(PointLine, DistanceAndFoot)
{
    // In the last row a equals b, so the distance is 0 although p is about 4.24 away.
    struct Case {
        DTPointF p, a, b, foot;
        double distance;
    } cases[] = {
        {{10, 10}, {20, 0}, {0, 0}, {10, 0}, 10},
        {{30, 10}, {0, 0}, {20, 0}, {30, 0}, 10},  // beyond the segment
        {{0, 0}, {0, 10}, {10, 0}, {5, 5}, 7.0710678},
        {{4, 4}, {7, 7}, {7, 7}, {7, 7}, 0},  // no line: point 0 and 0
    };
    for (const Case& c : cases) {
        const DTPointF f = DTFootOnLine(c.p, c.a, c.b);
        EXPECT_NEAR(f.x, c.foot.x, 1e-5);
        EXPECT_NEAR(f.y, c.foot.y, 1e-5);
        EXPECT_NEAR(DTDistanceToLine(c.p, c.a, c.b), c.distance, 1e-5);
    }
    EXPECT_FLOAT_EQ(DTPointDistance({0, 0}, {3, 4}), 5);
}

}  // namespace
