// Circle fitting for the circle and arc elements, the arc's angles, the
// third corner that an unfinished three-point shape shows, and the value
// texts of both elements. No device needed: shared with the native tests.
#pragma once

#include "DTShapeMath.h"

#include <vector>

// The text a shape shows instead of a number when its points define no value
// (two of a circle's three points in one place, an angle arm of no length).
extern const wchar_t* const DTUndefinedText;

// The circle through three points. Points whose x steps are both within 0.01
// of zero, or whose slopes agree within 0.01, count as collinear and give the
// circle on the diagonal of their bounding box; a radius below 1 becomes 1.
// Returns false, leaving the outputs alone, when two of the points lie in one
// place: a circle through them is not defined.
bool CircleFromThreePoints(DTPointF a, DTPointF b, DTPointF c, float* cx, float* cy, float* r);

// The smallest circle enclosing all points (OpenCV's minEnclosingCircle);
// centre (0, 0) and radius 0 for no points.
void CircleFromPoints(const std::vector<DTPointF>& points, float* cx, float* cy, float* r);

// Direction of (x, y) seen from (cx, cy): radians in [0, 2 pi) from +x toward
// +y, 0 for the centre itself.
double DTPointAngle(double cx, double cy, double x, double y);

// The arc over the points around the centre: it starts at points[0] and runs
// in the increasing direction as far as the point that lies farthest along
// it. Leaves start and end alone with fewer than two points.
void DTArcAngles(DTPointF centre, const std::vector<DTPointF>& points, double* start, double* end);

// The third corner of the equilateral triangle on p0 and p1 that an
// unfinished three-point shape shows.
DTPointF DTEquilateralCorner(DTPointF p0, DTPointF p1);

// "(R:%.3f L:%.3f)<unit>  S:%.3f <unit>²" for a circle of radius R in unit.
int DTFormatCircleValue(wchar_t* buffer, int size, double radius, int unit);
// "(R:%.3f L:%.3f)<unit>" for an arc.
int DTFormatArcValue(wchar_t* buffer, int size, double radius, double length, int unit);
// Copies DTUndefinedText.
int DTFormatUndefined(wchar_t* buffer, int size);

// Latin-1 text into a wide buffer of size characters, cut to fit; returns
// the length written.
int DTWiden(wchar_t* buffer, int size, const char* text);
