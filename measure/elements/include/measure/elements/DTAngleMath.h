// Angles between two arms, the meeting point of their lines, the angle
// texts, and the distance of a point from a line: the arithmetic of the
// angle and point set elements, shared with the native tests.
#pragma once

#include "DTShapeMath.h"

struct DTVector {
    double x;
    double y;
};

// Degrees in [0, 360) that turn direction u into direction v, clockwise on
// the screen (y grows downward). 0 when either has no length.
double AngleBetween(DTVector u, DTVector v);
// AngleBetween (c - d, b - a).
double AngleOfLines(DTVector a, DTVector b, DTVector c, DTVector d);
// Where the line through a and b meets the line through c and d; parallel
// or both vertical lines give (a.x, mean of a.y and b.y).
void LineIntersection(DTVector a, DTVector b, DTVector c, DTVector d, DTVector* out);

// The angle text: decimal degrees "%.3f°" for unit 5 (with a trailing blank
// when asked), otherwise degrees, minutes and seconds D°M'S" with the
// seconds rounded before the split, so that they never read 60.
int DTFormatAngle(wchar_t* buffer, int size, double degrees, int unit, bool trailingBlank);

// Single-precision distance of two points.
float DTPointDistance(DTPointF a, DTPointF b);
// Foot of the perpendicular from p on the infinite line through a and b;
// a itself when a and b lie within 1e-14 of each other.
DTPointF DTFootOnLine(DTPointF p, DTPointF a, DTPointF b);
// Distance of p from the infinite line through a and b; 0 when a and b lie
// within 1e-14 of each other.
double DTDistanceToLine(DTPointF p, DTPointF a, DTPointF b);
