#pragma once
#include "PGraphic.h"

// Path stores: the measurement elements collect a shape's outline here and
// get it back as triangles for the Direct3D overlay. PPath strokes its
// outline to a band of the set width, PPolygon fills the outline itself.

struct PVertex3 {
    double x, y, z;
};

// Vertices in the order the tessellator emitted them.
struct PTriangle {
    PVertex3* v[3];
};

class PPath : public PGraphic {
public:
    virtual unsigned StartNewPath() = 0;
    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void ArcTo(double rx, double ry, double angle, bool largeArc, bool sweep, double x, double y) = 0;
    virtual bool SmoothCurve3To(double x, double y) = 0;
    virtual void Curve3To(double cx, double cy, double x, double y) = 0;
    virtual bool SmoothCurve4To(double cx2, double cy2, double x, double y) = 0;
    virtual void Curve4To(double cx1, double cy1, double cx2, double cy2, double x, double y) = 0;
    virtual void JoinPath(PGraphic& source) = 0;
    virtual void ClosePolygon() = 0;
    virtual void Tessellate() = 0;
    virtual int GetTriangleCount() = 0;
    // Null for an index outside [0, GetTriangleCount()).
    virtual PTriangle* GetTriangle(int index) = 0;
    virtual void SetWidth(int pixels) = 0;
    virtual void SetLineCap(int cap) = 0;
    virtual void SetLineJoin(int join) = 0;
};

class PPolygon : public PGraphic {
public:
    virtual unsigned StartNewPath() = 0;
    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void ArcTo(double rx, double ry, double angle, bool largeArc, bool sweep, double x, double y) = 0;
    virtual bool SmoothCurve3To(double x, double y) = 0;
    virtual void Curve3To(double cx, double cy, double x, double y) = 0;
    virtual bool SmoothCurve4To(double cx2, double cy2, double x, double y) = 0;
    virtual void Curve4To(double cx1, double cy1, double cx2, double cy2, double x, double y) = 0;
    virtual void JoinPath(PGraphic& source) = 0;
    virtual void ClosePolygon() = 0;
    virtual void Tessellate() = 0;
    virtual void SetParamA(int value) = 0;
    virtual void SetParamB(int value) = 0;
    virtual int GetTriangleCount() = 0;
    // Null for an index outside [0, GetTriangleCount()).
    virtual PTriangle* GetTriangle(int index) = 0;
};

// Null when memory is exhausted; callers then skip the shape.
PPath* CreatePath();
void DestroyPath(PPath* path);
PPolygon* CreatePolygon();
void DestroyPolygon(PPolygon* polygon);
