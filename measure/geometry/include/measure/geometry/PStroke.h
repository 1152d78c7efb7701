/*
 * Declares a pull chain that takes vertices from one PGraphic and offers the stroked outline as
 * another. PConvStroke forwards its pen settings to the PMathStroke inside its PStrokeGenerator,
 * so caps and joins work from one shared set of values. The generator holds the source vertices in
 * a PVertexSequence, whose entries also carry the distance to the next vertex, and has a second
 * list for computed points.
 */
#pragma once
#include "PGraphic.h"

#include <cmath>

// Stroking: turns a polyline stream into the outline of a band of a given
// width. An open sub-path becomes one ring (start cap, one side, end cap,
// other side); a closed one becomes an outer and an inner ring.

enum PLineCap { PButtCap = 0, PSquareCap = 1, PRoundCap = 2 };
enum PLineJoin { PMiterJoin = 0, PMiterJoinRevert = 1, PRoundJoin = 2, PBevelJoin = 3, PMiterJoinRound = 4 };
enum PInnerJoin { PInnerBevel = 0, PInnerMiter = 1, PInnerJag = 2, PInnerRound = 3 };

struct PVertexDist {
    double x = 0, y = 0, dist = 0;
    PVertexDist() {}
    PVertexDist(double px, double py) : x(px), y(py), dist(0) {}

    // Stores the distance to the successor; coincident points get a huge
    // distance so that no division by it ever blows up.
    bool operator()(const PVertexDist& next)
    {
        // From (0, 0) to (3, 4) this stores 5 and returns true. Two equal points store 1e14 and
        // return false, so the result tells the caller whether the pair may stand as neighbours.
        double dx = next.x - x;
        double dy = next.y - y;
        dist = std::sqrt(dx * dx + dy * dy);
        bool apart = dist > 1e-14;
        if (!apart)
            dist = 1.0 / 1e-14;
        return apart;
    }
};

// A vertex list that never keeps two coincident neighbours.
class PVertexSequence : public PBlockVector<PVertexDist> {
public:
    void add(const PVertexDist& v);
    void modify_last(const PVertexDist& v);
    void close(bool closed);
};

// Pen settings plus the geometry of one cap or one join at a time. Results go to the caller's
// `out`; no position along the path is kept here.
class PMathStroke {
public:
    void width(double w);
    // m_width holds half the stroke width, the offset from the centre line to one side, hence the
    // doubling: the default 0.5 reports a width of 1.
    double width() const { return m_width * 2.0; }
    void line_cap(int cap) { m_lineCap = cap; }
    void line_join(int join) { m_lineJoin = join; }
    void inner_join(int join) { m_innerJoin = join; }
    void miter_limit(double limit) { m_miterLimit = limit; }
    void inner_miter_limit(double limit) { m_innerMiterLimit = limit; }
    void approximation_scale(double scale) { m_approxScale = scale; }

    void calc_cap(PBlockVector<PPoint>& out, const PVertexDist& v0, const PVertexDist& v1, double len);
    void calc_join(PBlockVector<PPoint>& out, const PVertexDist& v0, const PVertexDist& v1, const PVertexDist& v2,
                   double len1, double len2);

private:
    void calc_arc(PBlockVector<PPoint>& out, double x, double y, double dx1, double dy1, double dx2, double dy2);
    void calc_miter(PBlockVector<PPoint>& out, const PVertexDist& v0, const PVertexDist& v1, const PVertexDist& v2,
                    double dx1, double dy1, double dx2, double dy2, int join, double limit, double dbevel);

    double m_width = 0.5;
    // These three are derived from m_width and have to change with it; the defaults match a half
    // width of 0.5.
    double m_widthAbs = 0.5;
    double m_widthEps = 0.5 / 1024.0;
    int m_widthSign = 1;
    double m_miterLimit = 4.0;
    double m_innerMiterLimit = 1.01;
    double m_approxScale = 1.0;
    int m_lineCap = PButtCap;
    int m_lineJoin = PMiterJoin;
    int m_innerJoin = PInnerMiter;
};

class PStrokeGenerator {
public:
    PMathStroke& stroker() { return m_stroker; }

    void remove_all();
    void add_vertex(double x, double y, unsigned cmd);
    void rewind();
    unsigned vertex(double* x, double* y);

private:
    // vertex() hands out one point a call, so the place reached in the outline has to survive
    // between calls as a state.
    enum State { Initial, Ready, Cap1, Cap2, Outline1, CloseFirst, Outline2, OutVertices, EndPoly1, EndPoly2, Stop };

    PMathStroke m_stroker;
    PVertexSequence m_srcVertices;
    PBlockVector<PPoint> m_outVertices;
    [[maybe_unused]] double m_shorten = 0;
    unsigned m_closed = 0;
    int m_status = Initial;
    int m_prevStatus = Initial;
    unsigned m_srcVertex = 0;
    unsigned m_outVertex = 0;
};

class PConvStroke : public PGraphic {
public:
    explicit PConvStroke(PGraphic* source) : m_source(source) {}

    void width(double w) { m_generator.stroker().width(w); }
    void line_cap(int cap) { m_generator.stroker().line_cap(cap); }
    void line_join(int join) { m_generator.stroker().line_join(join); }
    void inner_join(int join) { m_generator.stroker().inner_join(join); }
    void miter_limit(double limit) { m_generator.stroker().miter_limit(limit); }

    void Rewind() override;
    unsigned Vertex(double* x, double* y) override;

private:
    // Borrowed: nothing in this class frees it, so the source must outlive the converter.
    PGraphic* m_source;
    PStrokeGenerator m_generator;
    int m_status = 0;
    unsigned m_lastCmd = PCmdStop;
    double m_startX = 0, m_startY = 0;
};
