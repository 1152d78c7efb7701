/*
 * Does the arithmetic behind circles and arcs: fitting a circle to points, measuring angles round
 * a centre, finding the third corner of an equilateral triangle and writing the results as text.
 * The functions work on their arguments alone and share no changing state. Angles are in radians
 * from 0 up to 2 Pi, growing from +x towards +y. The value formatters build narrow text first and
 * pass it to DTWiden, which cuts it to the caller's buffer.
 */
#include "measure/elements/DTCircleMath.h"

#include "measure/elements/DTMeasure.h"
#include "measure/geometry/PArc.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

const double Pi = 3.141592653589793;

static_assert(sizeof(DTPointF) == 2 * sizeof(float), "points are read as CV_32FC2");

// The 0.01 closeness of the fit: the single-precision value, as the arc
// vertex source tests it.
bool Near(float u, float v) { return PArc::IsNegligibleSweep(u, v); }

bool SamePlace(DTPointF p, DTPointF q) { return p.x == q.x && p.y == q.y; }

// Centres the circle on the bounding box and takes half its diagonal as radius. For (0,0), (3,4)
// and (6,8) the box is 6 by 8, so the centre is (3,4) and the radius 5.
void BoundingDiagonal(DTPointF a, DTPointF b, DTPointF c, float* cx, float* cy, float* r)
{
    const double minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    const double minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    *r = static_cast<float>(std::sqrt((maxX - minX) * (maxX - minX) + (maxY - minY) * (maxY - minY)) / 2);
    *cx = static_cast<float>((maxX + minX) / 2);
    *cy = static_cast<float>((maxY + minY) / 2);
}

}  // namespace

const wchar_t* const DTUndefinedText = L"not defined";

bool CircleFromThreePoints(DTPointF a, DTPointF b, DTPointF c, float* cx, float* cy, float* r)
{
    // Two points in one place leave a whole family of circles through the
    // three; none of them is the measured one.
    if (SamePlace(a, b) || SamePlace(b, c) || SamePlace(a, c))
        return false;
    const float dx1 = b.x - a.x, dy1 = b.y - a.y, dx2 = c.x - b.x, dy2 = c.y - b.y;
    // Near-vertical edges are kept out of the slope division. Two of them count as collinear, one
    // alone does not, and only two sloped edges have their slopes compared.
    const bool vertical1 = Near(dx1, 0), vertical2 = Near(dx2, 0);
    bool collinear = vertical1 && vertical2;
    if (!vertical1 && !vertical2)
        collinear = Near(dy1 / dx1, dy2 / dx2);

    float x = 0, y = 0, radius = 0;
    if (!collinear) {
        const double ax = a.x, ay = a.y, bx = b.x, by = b.y, qx = c.x, qy = c.y;
        // Solves for the point equally far from all three, in double because large squares are
        // subtracted. For (0,0), (2,0) and (0,2), d1 is 8 and d2 is -8, the numerators are 8 and
        // -8, and the centre is (1,1).
        const double d1 = 2 * (bx - ax) * (qy - ay) - 2 * (qx - ax) * (by - ay);
        const double d2 = 2 * (by - ay) * (qx - ax) - 2 * (qy - ay) * (bx - ax);
        const double ux = ((qy - ay) * (by * by - ay * ay + bx * bx - ax * ax) +
                           (by - ay) * (ay * ay - qy * qy + ax * ax - qx * qx)) /
                          d1;
        const double uy = ((qx - ax) * (bx * bx - ax * ax + by * by - ay * ay) +
                           (bx - ax) * (ax * ax - qx * qx + ay * ay - qy * qy)) /
                          d2;
        x = static_cast<float>(ux);
        y = static_cast<float>(uy);
        // Exactly collinear points that the slope test let through have no
        // circumcentre: they take the collinear circle below.
        collinear = !std::isfinite(x) || !std::isfinite(y);
        if (!collinear) {
            const double ex = static_cast<double>(a.x) - x, ey = static_cast<double>(a.y) - y;
            radius = static_cast<float>(std::sqrt(ex * ex + ey * ey));
        }
    }
    if (collinear)
        BoundingDiagonal(a, b, c, &x, &y, &radius);
    // The radius is at least 1, for the collinear circle as well.
    if (radius < 1)
        radius = 1;
    *cx = x;
    *cy = y;
    *r = radius;
    return true;
}

void CircleFromPoints(const std::vector<DTPointF>& points, float* cx, float* cy, float* r)
{
    *cx = *cy = *r = 0;
    if (points.empty())
        return;
    // A header over the caller's points, one CV_32FC2 row per point.
    const cv::Mat header(static_cast<int>(points.size()), 1, CV_32FC2, const_cast<DTPointF*>(points.data()));
    cv::Point2f centre;
    float radius = 0;
    cv::minEnclosingCircle(header, centre, radius);
    *cx = centre.x;
    *cy = centre.y;
    *r = radius;
}

double DTPointAngle(double cx, double cy, double x, double y)
{
    const double r = std::sqrt((cx - x) * (cx - x) + (cy - y) * (cy - y));
    if (r == 0)
        return 0;
    // The arc cosine of |dx| / r lies between 0 and Pi / 2, and the tests below unfold it into its
    // quadrant. The cap at 1.0 stops rounding from pushing the argument out of range and giving
    // NaN. A point straight along -y has f = Pi / 2 and falls through to 3 Pi / 2.
    const double f = std::acos(std::min(1.0, std::fabs(cx - x) / r));
    if (x > cx && y >= cy)
        return f;
    if (x <= cx && y > cy)
        return Pi - f;
    if (x < cx && y <= cy)
        return Pi + f;
    return 2 * Pi - f;
}

void DTArcAngles(DTPointF centre, const std::vector<DTPointF>& points, double* start, double* end)
{
    // With fewer than two points start and end are left unwritten.
    if (points.size() < 2)
        return;
    *start = DTPointAngle(centre.x, centre.y, points[0].x, points[0].y);
    *end = DTPointAngle(centre.x, centre.y, points[1].x, points[1].y);
    for (size_t i = 2; i < points.size(); ++i) {
        const double a = DTPointAngle(centre.x, centre.y, points[i].x, points[i].y);
        // Both sweeps are measured forward from start and wrapped to be non-negative, and end
        // moves on only to a point beyond it. With start 0 and end Pi / 2, a point at Pi becomes
        // the new end, while one at Pi / 4 changes nothing.
        double d = a - *start, e = *end - *start;
        if (d < 0)
            d += 2 * Pi;
        if (e < 0)
            e += 2 * Pi;
        if (e < d)
            *end = a;
    }
}

DTPointF DTEquilateralCorner(DTPointF p0, DTPointF p1)
{
    const float dx = p1.x - p0.x, dy = p1.y - p0.y;
    float d = std::sqrt(dx * dx + dy * dy);
    // Coincident points would otherwise divide by zero in the next step.
    if (d < 1e-5f)
        d = 1e-5f;
    const double s = std::max(-1.0, std::min(1.0, static_cast<double>(dy) / d));
    // Each branch recovers the edge's direction from its sine and turns it by 120 degrees at p1,
    // so the corner stays on the same hand of the edge. From (0,0) to (2,0) t is Pi / 6 and the
    // corner is about (1, 1.732); with the ends swapped it is about (1, -1.732).
    if (p0.x < p1.x) {
        const double t = 2 * Pi / 3 - std::acos(s);
        return DTPointF{static_cast<float>(p1.x - d * std::sin(t)), static_cast<float>(p1.y + d * std::cos(t))};
    }
    const double t = 2 * Pi / 3 - std::asin(s);
    return DTPointF{static_cast<float>(p1.x - d * std::cos(t)), static_cast<float>(p1.y - d * std::sin(t))};
}

int DTWiden(wchar_t* buffer, int size, const char* text)
{
    if (!buffer || size <= 0)
        return 0;
    int out = 0;
    for (; text && text[out] && out < size - 1; ++out)
        buffer[out] = static_cast<wchar_t>(static_cast<unsigned char>(text[out]));
    buffer[out] = 0;
    return out;
}

namespace {

// Unit names are plain ASCII; the narrow text is the same on both targets.
std::string NarrowUnit(int unit)
{
    std::string s;
    for (const wchar_t* u = DTUnitName(unit); *u; ++u)
        s += static_cast<char>(*u);
    return s;
}

}  // namespace

int DTFormatCircleValue(wchar_t* buffer, int size, double radius, int unit)
{
    const std::string name = NarrowUnit(unit);
    char text[320];
    // The radius must already be in the given unit, since the circumference and area are derived
    // from it here: a radius of 1 prints 1.000, 6.283 and 3.142.
    std::snprintf(text, sizeof text, "(R:%.3f L:%.3f)%s  S:%.3f %s%c", radius, 2 * Pi * radius, name.c_str(),
                  Pi * radius * radius, name.c_str(), '\xB2');
    return DTWiden(buffer, std::min(size, 256), text);
}

int DTFormatArcValue(wchar_t* buffer, int size, double radius, double length, int unit)
{
    char text[320];
    std::snprintf(text, sizeof text, "(R:%.3f L:%.3f)%s", radius, length, NarrowUnit(unit).c_str());
    return DTWiden(buffer, std::min(size, 256), text);
}

int DTFormatUndefined(wchar_t* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    int out = 0;
    for (; DTUndefinedText[out] && out < size - 1; ++out)
        buffer[out] = DTUndefinedText[out];
    buffer[out] = 0;
    return out;
}
