// Values and texts of the area, rectangle, ellipse and curve elements, and
// the constructions they share, without a device: the area's equilateral
// start, its shoelace area, the box values of the rectangle and the
// ellipse, and the sampled spline of the curve.
#pragma once

#include "DTMeasure.h"
#include "DTShapeMath.h"

#include <vector>

// The third vertex of the triangle an area starts with: a and b are its
// first two vertices (view pixels, y downwards); the result completes the
// equilateral triangle on the same side of the directed edge a -> b.
// Coincident a and b stay defined: their distance counts as 1e-5.
DTPointF DTEquilateralVertex(DTPointF a, DTPointF b);

// Area of the polygon through pts (picture pixels) in unit squared: every
// coordinate is calibrated on its own, then the shoelace formula. The same
// for either direction of the ring; 0 below three points.
double DTPolygonArea(const std::vector<DTPointF>& pts, const DTCalibration& cal, int unit);

// Width, height (full extents, or the two radii of an ellipse) and area in
// the unit.
struct DTBoxValues {
    double x = 0.0;
    double y = 0.0;
    double area = 0.0;
};

// Rectangle between two corners in picture pixels.
DTBoxValues DTRectangleValues(DTPointF p0, DTPointF p1, const DTCalibration& cal, int unit);

// Ellipse with radii rx, ry in view pixels at the given zoom.
DTBoxValues DTEllipseValues(double rx, double ry, double zoom, const DTCalibration& cal, int unit);

// A view-pixel offset from the picture origin in the unit, for the centre
// that the measurement export reports.
double DTCentreOffset(double offset, double zoom, const DTCalibration& cal, int unit);

// "%.3f%s" followed by a superscript two: the area's text.
int DTFormatArea(wchar_t* buffer, int size, double value, int unit);
// "(<a>:%.3f, <b>:%.3f) %.3f %s" followed by a superscript two, with a and
// b the two names ("cx", "cy" for the rectangle, "rx", "ry" for the
// ellipse): the label of the rectangle and the ellipse.
int DTFormatBox(wchar_t* buffer, int size, const char* a, const char* b, const DTBoxValues& v, int unit);
// "(cx: %.3f, cy: %.3f, rx:%.3f, ry:%.3f) %.3f %s" followed by a
// superscript two: the measurement export of the rectangle and the ellipse.
int DTFormatBoxExport(wchar_t* buffer, int size, double cx, double cy, const DTBoxValues& v, int unit);

// The curve through pts as the B-spline interpolator samples it: the two
// points themselves for two points, about 50 samples per span from three
// on, nothing for fewer than two.
std::vector<DTPointF> DTSplineSamples(const std::vector<DTPointF>& pts);
// Length of the sampled curve through pts, in the pixels of pts.
double DTSplineLength(const std::vector<DTPointF>& pts);
