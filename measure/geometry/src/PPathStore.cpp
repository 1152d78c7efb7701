/*
 * Stores the vertices of paths and polygons and turns them into triangles. The building calls
 * append to a block store, and the object is itself a vertex source over that store, so Tessellate
 * can feed it to a curve converter. A path then goes through a stroker that widens it, while a
 * polygon goes to the tessellator directly as a filled outline. Triangles are fetched by index,
 * and only after Tessellate has run.
 */
#include "measure/geometry/PCurve.h"
#include "measure/geometry/PPath.h"
#include "measure/geometry/PStroke.h"
#include "PTessellation.h"
#include "PVertexBlockStorage.h"

#include <cmath>
#include <new>

namespace {

// Everything the stroked path and the filled polygon share: the vertex
// store with its building operations, and the tessellator.
template <class Interface>
class PStoreImpl : public Interface {
public:
    void Rewind() override { m_readPos = 0; }

    unsigned Vertex(double* x, double* y) override
    {
        if (m_readPos >= m_store.Count())
            return PCmdStop;
        // The read position belongs to the object, so only one traversal can be under way at a
        // time, and Tessellate moves the same position.
        return m_store.Vertex(m_readPos++, x, y);
    }

    unsigned StartNewPath() override
    {
        // A stop already at the end is not doubled. The returned count is the index the next
        // path's first vertex will take.
        if (!PIsStop(m_store.LastCommand()))
            m_store.Add(0, 0, PCmdStop);
        return m_store.Count();
    }

    void MoveTo(double x, double y) override { m_store.Add(x, y, PCmdMoveTo); }
    void LineTo(double x, double y) override { m_store.Add(x, y, PCmdLineTo); }

    void ArcTo(double rx, double ry, double /*angle*/, bool /*largeArc*/, bool /*sweep*/, double x, double y) override
    {
        const double epsilon = 1e-30;
        double x0 = 0, y0 = 0;
        // An arc needs a current point to start from; without one, its end becomes the start of a
        // new contour.
        if (!m_store.Count() || !PIsVertex(m_store.LastVertex(&x0, &y0))) {
            MoveTo(x, y);
            return;
        }
        if (std::fabs(rx) < epsilon || std::fabs(ry) < epsilon) {
            LineTo(x, y);
            return;
        }
        double dx = x - x0;
        double dy = y - y0;
        // An arc that ends where it starts adds nothing, which avoids a segment of zero length.
        if (std::sqrt(dx * dx + dy * dy) < epsilon)
            return;
        // Arcs are drawn as their chord: the elements that use this draw
        // their curved parts through the arc source instead.
        LineTo(x, y);
    }

    bool SmoothCurve3To(double x, double y) override
    {
        double cx, cy;
        if (!SmoothControl(&cx, &cy))
            return false;
        Curve3To(cx, cy, x, y);
        return true;
    }

    void Curve3To(double cx, double cy, double x, double y) override
    {
        // Both points carry the curve command; the converter takes the first as the control point
        // and reads the next as the end.
        m_store.Add(cx, cy, PCmdCurve3);
        m_store.Add(x, y, PCmdCurve3);
    }

    bool SmoothCurve4To(double cx2, double cy2, double x, double y) override
    {
        double cx1, cy1;
        if (!SmoothControl(&cx1, &cy1))
            return false;
        Curve4To(cx1, cy1, cx2, cy2, x, y);
        return true;
    }

    void Curve4To(double cx1, double cy1, double cx2, double cy2, double x, double y) override
    {
        m_store.Add(cx1, cy1, PCmdCurve4);
        m_store.Add(cx2, cy2, PCmdCurve4);
        m_store.Add(x, y, PCmdCurve4);
    }

    void JoinPath(PGraphic& source) override
    {
        const double epsilon = 1e-14;
        double x, y;
        source.Rewind();
        unsigned cmd = source.Vertex(&x, &y);
        if (PIsStop(cmd))
            return;
        if (PIsVertex(cmd)) {
            double x0, y0;
            unsigned last = m_store.LastVertex(&x0, &y0);
            // After a stop the first point has to open a contour. After any other command that is
            // not a vertex, a move becomes a line so that the joined path continues the figure.
            if (!PIsVertex(last)) {
                if (PIsStop(last))
                    cmd = PCmdMoveTo;
                else if (PIsMoveTo(cmd))
                    cmd = PCmdLineTo;
                m_store.Add(x, y, cmd);
            } else {
                double dx = x - x0;
                double dy = y - y0;
                // A first point that coincides with the current one is dropped, as it would only
                // add a segment of no length.
                if (std::sqrt(dx * dx + dy * dy) > epsilon)
                    m_store.Add(x, y, PIsMoveTo(cmd) ? PCmdLineTo : cmd);
            }
        }
        // Later moves become lines as well, so separate pieces of the source end up linked into
        // one.
        while (!PIsStop(cmd = source.Vertex(&x, &y)))
            m_store.Add(x, y, PIsMoveTo(cmd) ? PCmdLineTo : cmd);
    }

    void ClosePolygon() override
    {
        // Requiring a vertex at the end means that a repeated call adds no second close command.
        if (PIsVertex(m_store.LastCommand()))
            m_store.Add(0, 0, PCmdEndPoly | PFlagClose);
    }

    int GetTriangleCount() override { return m_tess.TriangleCount(); }
    PTriangle* GetTriangle(int index) override { return m_tess.Triangle(index); }

protected:
    // First control point of a smooth curve: the last control point
    // reflected through the current point, or the current point itself.
    bool SmoothControl(double* cx, double* cy)
    {
        double x0, y0;
        if (!PIsVertex(m_store.LastVertex(&x0, &y0)))
            return false;
        double xc, yc;
        // With the last control point at (2, 3) and the current point at (5, 3), the new one is
        // (8, 3), so the tangent carries on in the same direction.
        if (PIsCurve(m_store.PrevVertex(&xc, &yc))) {
            *cx = 2 * x0 - xc;
            *cy = 2 * y0 - yc;
        } else {
            *cx = x0;
            *cy = y0;
        }
        return true;
    }

    PVertexBlockStorage m_store;
    unsigned m_readPos = 0;
    PTessellation m_tess;
};

class PPathImpl : public PStoreImpl<PPath> {
public:
    void Tessellate() override
    {
        if (!m_tess.Valid())
            return;
        // The stages pull from one another: the stroker asks the converter, which asks this
        // object's own Vertex, so the stroker receives curves already cut into lines.
        PCurveConvert curves(this);
        PConvStroke stroke(&curves);
        // The settings are read at each run, so the setters affect only the next Tessellate and
        // not triangles already made.
        stroke.line_join(m_lineJoin);
        stroke.line_cap(m_lineCap);
        stroke.inner_join(PInnerMiter);
        stroke.miter_limit(4.0);
        stroke.width(double(m_width));

        // Every ring goes into the one contour, closed by a copy of its
        // start; the link between two rings runs there and back and cancels
        // out, and the odd rule cuts the inner ring of a closed outline out.
        double x = 0, y = 0, startX = 0, startY = 0;
        unsigned cmd;
        stroke.Rewind();
        while (!PIsStop(cmd = stroke.Vertex(&x, &y))) {
            if (PIsMoveTo(cmd)) {
                m_tess.AddVertex(x, y);
                startX = x;
                startY = y;
            } else if (PIsLineTo(cmd)) {
                m_tess.AddVertex(x, y);
            } else if (PIsClose(cmd)) {
                // The close command is answered with the remembered start of the ring, not with
                // the x and y that come with it.
                m_tess.AddVertex(startX, startY);
            }
        }
        m_tess.Run();
    }

    void SetWidth(int pixels) override { m_width = pixels; }
    void SetLineCap(int cap) override { m_lineCap = cap; }
    void SetLineJoin(int join) override { m_lineJoin = join; }

private:
    int m_width = 5;
    int m_lineCap = PRoundCap;
    int m_lineJoin = PRoundJoin;
};

class PPolygonImpl : public PStoreImpl<PPolygon> {
public:
    void Tessellate() override
    {
        if (!m_tess.Valid())
            return;
        PCurveConvert curves(this);
        double x = 0, y = 0;
        unsigned cmd;
        curves.Rewind();
        while (!PIsStop(cmd = curves.Vertex(&x, &y))) {
            // Moves and lines alike go into a single contour, and closing commands are skipped.
            if (PIsVertex(cmd))
                m_tess.AddVertex(x, y);
        }
        m_tess.Run();
    }

    void SetParamA(int value) override { m_paramA = value; }
    void SetParamB(int value) override { m_paramB = value; }

private:
    [[maybe_unused]] int m_paramA = 2;
    [[maybe_unused]] int m_paramB = 2;
};

}  // namespace

PPath* CreatePath()
{
    // Running out of memory is reported as null, so callers must test the result; any other
    // exception passes through.
    try {
        return new PPathImpl;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void DestroyPath(PPath* path) { delete path; }

PPolygon* CreatePolygon()
{
    try {
        return new PPolygonImpl;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A null polygon is accepted, since delete ignores it.
void DestroyPolygon(PPolygon* polygon) { delete polygon; }
