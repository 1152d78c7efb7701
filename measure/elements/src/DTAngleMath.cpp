/*
 * Plane geometry for measuring: the angle between directions or lines, the crossing of two lines,
 * a point's foot on and distance from a line, and the text of an angle. The functions keep no
 * state and build on one another: AngleOfLines feeds AngleBetween, and DTDistanceToLine measures
 * to the point DTFootOnLine finds. Angles are returned and taken in degrees; radians stay inside
 * AngleBetween.
 */
#include "measure/elements/DTAngleMath.h"

#include "measure/elements/DTCircleMath.h"
#include "measure/elements/DTMeasure.h"

#include <cmath>
#include <cstdio>

namespace {
const double Pi = 3.141592653589793;
}

// Measures the turn from u to v, going from +x towards +y, from 0 to below 360. The sign of the
// cross product picks the half turn: u = (1,0), v = (0,-1) gives d = 0, acos 90 degrees, cross
// product -1, so 270.
double AngleBetween(DTVector u, DTVector v)
{
    const double lu = std::sqrt(u.x * u.x + u.y * u.y), lv = std::sqrt(v.x * v.x + v.y * v.y);
    // A direction of no length turns into nothing; the caller decides what
    // such an angle shows.
    if (lu == 0 || lv == 0)
        return 0;
    u = DTVector{u.x / lu, u.y / lu};
    v = DTVector{v.x / lv, v.y / lv};
    const double d = u.x * v.x + u.y * v.y;
    double angle;
    // Rounding can push d just past 1 or -1, where acos yields NaN; nearly parallel directions
    // therefore snap to 0 or 180.
    if (std::fabs(d - 1) <= 1e-6)
        angle = 0;
    else if (std::fabs(d + 1) <= 1e-6)
        angle = Pi;
    else {
        angle = std::acos(d);
        if (u.x * v.y - v.x * u.y < 0)
            angle = 2 * Pi - angle;
    }
    return angle * 180 / Pi;
}

double AngleOfLines(DTVector a, DTVector b, DTVector c, DTVector d)
{
    return AngleBetween(DTVector{c.x - d.x, c.y - d.y}, DTVector{b.x - a.x, b.y - a.y});
}

void LineIntersection(DTVector a, DTVector b, DTVector c, DTVector d, DTVector* out)
{
    const bool vertical1 = a.x == b.x, vertical2 = c.x == d.x;
    if (vertical1 && vertical2) {
        *out = DTVector{a.x, (a.y + b.y) / 2};
        return;
    }
    if (vertical1) {
        const double s2 = (c.y - d.y) / (c.x - d.x);
        *out = DTVector{a.x, s2 * a.x + (c.y - s2 * c.x)};
        return;
    }
    const double s1 = (a.y - b.y) / (a.x - b.x);
    if (vertical2) {
        *out = DTVector{c.x, s1 * c.x + (a.y - s1 * a.x)};
        return;
    }
    const double s2 = (c.y - d.y) / (c.x - d.x);
    // Equal slopes would divide by zero below.
    if (s1 == s2) {
        *out = DTVector{a.x, (a.y + b.y) / 2};
        return;
    }
    const double x = ((c.y - s2 * c.x) - (a.y - s1 * a.x)) / (s1 - s2);
    *out = DTVector{x, (a.y - s1 * a.x) + s1 * x};
}

int DTFormatAngle(wchar_t* buffer, int size, double degrees, int unit, bool trailingBlank)
{
    char text[352];
    if (unit == DTUnitDecimalDegree) {
        std::snprintf(text, sizeof text, trailingBlank ? "%.3f%c " : "%.3f%c", degrees, '\xB0');
    } else {
        // Round to whole seconds first, then split: 10.999999 degrees read
        // 11°0'0", never 10°59'60".
        const double total = std::floor(std::fabs(degrees) * 3600 + 0.5);
        // NaN and totals too large for the cast fail this test and count as 0.
        const long long seconds = total < 9e15 ? static_cast<long long>(total) : 0;
        const int sign = degrees < 0 && seconds ? -1 : 1;
        std::snprintf(text, sizeof text, "%lld%c%d'%d\"", sign * (seconds / 3600), '\xB0',
                      static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    }
    return DTWiden(buffer, size < 256 ? size : 256, text);
}

float DTPointDistance(DTPointF a, DTPointF b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

DTPointF DTFootOnLine(DTPointF p, DTPointF a, DTPointF b)
{
    const double L = DTPointDistance(a, b);
    if (L <= DTNearZero)
        return a;
    // t is not held to 0..1, so the foot may lie beyond a or b. With p = (3,4), a = (0,0), b =
    // (10,0): t = 30 / 100 = 0.3, foot (3,0).
    const double t = ((static_cast<double>(p.x) - a.x) * (static_cast<double>(b.x) - a.x) +
                      (static_cast<double>(p.y) - a.y) * (static_cast<double>(b.y) - a.y)) /
                     (L * L);
    return DTPointF{static_cast<float>(a.x + t * (static_cast<double>(b.x) - a.x)),
                    static_cast<float>(a.y + t * (static_cast<double>(b.y) - a.y))};
}

double DTDistanceToLine(DTPointF p, DTPointF a, DTPointF b)
{
    // Tested here because DTFootOnLine would return a, and the result would be the distance to
    // that point.
    if (DTPointDistance(a, b) <= DTNearZero)
        return 0;
    return DTPointDistance(p, DTFootOnLine(p, a, b));
}
