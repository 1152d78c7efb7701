/*
 * Turns the corner points and radii of figures into areas, lengths and the texts that show them.
 * Lengths pass through the calibration first and areas are built from the converted lengths, so an
 * area comes out in the square of the chosen unit. The text functions print into a narrow buffer,
 * and Widen then copies the result into the caller's wide one. No state is kept between calls.
 */
#include "measure/elements/DTFigureMath.h"

#include "measure/geometry/PBspline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

const double Pi = 3.141592653589793;
const wchar_t Squared = static_cast<wchar_t>(178);

// Narrow formatting keeps the texts identical on both targets, whatever the
// C runtime makes of wide format strings.
int Widen(wchar_t* buffer, int size, const char* text, bool squared)
{
    if (!buffer || size <= 0)
        return 0;
    int out = 0;
    // Stopping at size - 1 leaves room for the terminating zero, so a long text is cut rather than
    // overrun; the return value counts the characters without that zero.
    for (; text && *text && out < size - 1; ++text)
        buffer[out++] = static_cast<wchar_t>(static_cast<unsigned char>(*text));
    if (squared && out < size - 1)
        buffer[out++] = Squared;
    buffer[out] = 0;
    return out;
}

std::string UnitName(int unit)
{
    std::string name;
    // One byte is kept per character. Widen goes back through unsigned char, so codes up to 255
    // survive the round trip.
    for (const wchar_t* u = DTUnitName(unit); *u; ++u)
        name += static_cast<char>(*u);
    return name;
}

// The zoom times the magnification that view-pixel values are divided by;
// 1 when it is too close to zero to divide.
double ViewDivisor(double zoom, const DTCalibration& cal, int unit)
{
    // Pixels are the picture's own, whatever the optics.
    const double k = unit == DTUnitPixel ? zoom : zoom * cal.magnification;
    // With zoom 2 and magnification 10 the divisor is 20, but for pixels it is 2.
    return IsNearZero(k) ? 1.0 : k;
}

}  // namespace

// Finds the third corner by turning the side from a to b by 60 degrees about a. For a = (0,0) and
// b = (2,0), d is 2, t is 30 degrees and the result is (1, 1.732); swapping a and b gives (1,
// -1.732), on the other side.
DTPointF DTEquilateralVertex(DTPointF a, DTPointF b)
{
    const double x0 = a.x, y0 = a.y, x2 = b.x, y2 = b.y;
    double d = std::sqrt((x2 - x0) * (x2 - x0) + (y2 - y0) * (y2 - y0));
    const double least = static_cast<double>(1e-5f);
    if (d < least)
        d = least;
    // Rounding could push the quotient just past 1, where acos and asin return NaN.
    const double c = std::max(-1.0, std::min(1.0, (y2 - y0) / d));
    double x, y;
    if (x0 < x2) {
        const double t = 2 * Pi / 3 - std::acos(c);
        x = x2 - d * std::sin(t);
        y = y2 + d * std::cos(t);
    } else {
        const double t = 2 * Pi / 3 - std::asin(c);
        x = x2 - d * std::cos(t);
        y = y2 - d * std::sin(t);
    }
    return DTPointF{static_cast<float>(x), static_cast<float>(y)};
}

// Sums the cross products of neighbouring corners, with the modulo closing the ring. For (0,0),
// (4,0), (4,3), (0,3) in converted units the sum is 24 and the area 12. The direction of travel
// does not matter, but loops of a self-crossing outline that run opposite ways cancel.
double DTPolygonArea(const std::vector<DTPointF>& pts, const DTCalibration& cal, int unit)
{
    const size_t n = pts.size();
    if (n < 3)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const DTPointF& p = pts[i];
        const DTPointF& q = pts[(i + 1) % n];
        sum += cal.Display(p.x, unit) * cal.Display(q.y, unit) - cal.Display(p.y, unit) * cal.Display(q.x, unit);
    }
    return std::fabs(sum / 2);
}

DTBoxValues DTRectangleValues(DTPointF p0, DTPointF p1, const DTCalibration& cal, int unit)
{
    DTBoxValues v;
    v.x = cal.Display(std::fabs(static_cast<double>(p1.x) - p0.x), unit);
    v.y = cal.Display(std::fabs(static_cast<double>(p1.y) - p0.y), unit);
    v.area = v.x * v.y;
    return v;
}

// The radii arrive in view pixels, so the zoom is divided out here.
DTBoxValues DTEllipseValues(double rx, double ry, double zoom, const DTCalibration& cal, int unit)
{
    const double k = ViewDivisor(zoom, cal, unit);
    const double scale = unit == DTUnitPixel ? 1.0 : cal.scale;
    DTBoxValues v;
    v.x = FromCentimetres(unit, scale * rx) / k;
    v.y = FromCentimetres(unit, scale * ry) / k;
    v.area = Pi * v.x * v.y;
    return v;
}

// Keeps the sign of the offset and uses the same divisor as the radii, so centre and radii agree
// in one text.
double DTCentreOffset(double offset, double zoom, const DTCalibration& cal, int unit)
{
    const double scale = unit == DTUnitPixel ? 1.0 : cal.scale;
    return FromCentimetres(unit, scale * offset) / ViewDivisor(zoom, cal, unit);
}

int DTFormatArea(wchar_t* buffer, int size, double value, int unit)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.3f%s", value, UnitName(unit).c_str());
    return Widen(buffer, size, text, true);
}

int DTFormatBox(wchar_t* buffer, int size, const char* a, const char* b, const DTBoxValues& v, int unit)
{
    char text[192];
    std::snprintf(text, sizeof text, "(%s:%.3f, %s:%.3f) %.3f %s", a, v.x, b, v.y, v.area, UnitName(unit).c_str());
    return Widen(buffer, size, text, true);
}

int DTFormatBoxExport(wchar_t* buffer, int size, double cx, double cy, const DTBoxValues& v, int unit)
{
    char text[256];
    std::snprintf(text, sizeof text, "(cx: %.3f, cy: %.3f, rx:%.3f, ry:%.3f) %.3f %s", cx, cy, v.x, v.y, v.area,
                  UnitName(unit).c_str());
    return Widen(buffer, size, text, true);
}

std::vector<DTPointF> DTSplineSamples(const std::vector<DTPointF>& pts)
{
    std::vector<DTPointF> out;
    PBspline spline;
    for (size_t i = 0; i < pts.size(); ++i)
        spline.AddVertex(pts[i].x, pts[i].y, i == 0 ? PCmdMoveTo : PCmdLineTo);
    spline.Rewind();
    double x = 0, y = 0;
    for (unsigned cmd = spline.Vertex(&x, &y); !PIsStop(cmd); cmd = spline.Vertex(&x, &y))
        if (PIsVertex(cmd))
            out.push_back(DTPointF{static_cast<float>(x), static_cast<float>(y)});
    return out;
}

// Adds up the straight steps between the samples of the same spline that DTSplineSamples walks, in
// double precision. Fewer than two samples give 0.
double DTSplineLength(const std::vector<DTPointF>& pts)
{
    PBspline spline;
    for (size_t i = 0; i < pts.size(); ++i)
        spline.AddVertex(pts[i].x, pts[i].y, i == 0 ? PCmdMoveTo : PCmdLineTo);
    spline.Rewind();
    double x = 0, y = 0, px = 0, py = 0, length = 0;
    bool first = true;
    for (unsigned cmd = spline.Vertex(&x, &y); !PIsStop(cmd); cmd = spline.Vertex(&x, &y)) {
        if (!PIsVertex(cmd))
            continue;
        if (!first)
            length += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
        first = false;
        px = x;
        py = y;
    }
    return length;
}
