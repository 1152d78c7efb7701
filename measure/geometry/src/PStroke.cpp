/*
 * Turns a polyline into polygons that outline it at a given width. PConvStroke collects one
 * subpath from its source in a generator, hands out the result, then goes on to the next subpath.
 * The generator walks the cleaned vertices forwards along one side and backwards along the other.
 * For each cap or join PMathStroke refills a shared point buffer, which is read out before the
 * next one is computed. A generator must be cleared, filled and rewound before it is read.
 */
#include "measure/geometry/PStroke.h"

#include <cmath>

namespace {

const double Pi = 3.14159265358979323846;
const double IntersectionEpsilon = 1e-30;

double CrossProduct(double x1, double y1, double x2, double y2, double x, double y)
{
    return (x - x2) * (y2 - y1) - (y - y2) * (x2 - x1);
}

bool CalcIntersection(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy, double* x,
                      double* y)
{
    double num = (ay - cy) * (dx - cx) - (ax - cx) * (dy - cy);
    double den = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx);
    // Nearly parallel lines have no usable crossing. x and y then keep their old values, so
    // callers must test the result.
    if (std::fabs(den) < IntersectionEpsilon)
        return false;
    double r = num / den;
    *x = ax + r * (bx - ax);
    *y = ay + r * (by - ay);
    return true;
}

double Distance(double x1, double y1, double x2, double y2)
{
    double dx = x2 - x1;
    double dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// ---- vertex sequence ----

void PVertexSequence::add(const PVertexDist& v)
{
    unsigned n = size();
    // The newest vertex is tested against its predecessor only when another one follows, and is
    // dropped here if that test fails. The last pair therefore stays untested until close.
    if (n > 1 && !(*this)[n - 2]((*this)[n - 1]))
        remove_last();
    PBlockVector<PVertexDist>::add(v);
}

void PVertexSequence::modify_last(const PVertexDist& v)
{
    remove_last();
    add(v);
}

void PVertexSequence::close(bool closed)
{
    while (size() > 1) {
        if ((*this)[size() - 2]((*this)[size() - 1]))
            break;
        // When the final pair fails, the last vertex replaces the one before it, so the path keeps
        // its true end point. The sequence gets one shorter each time and the new pair is tested
        // again.
        PVertexDist last = (*this)[size() - 1];
        remove_last();
        modify_last(last);
    }
    if (closed) {
        // The last vertex also has the first as its neighbour: a square that repeats its start as
        // a fifth point loses that repeat here.
        while (size() > 1) {
            if ((*this)[size() - 1]((*this)[0]))
                break;
            remove_last();
        }
    }
}

// ---- stroke geometry ----

void PMathStroke::width(double w)
{
    // Offsets are measured from the centre line, hence half the width. A negative width puts the
    // outline on the other side: -3 gives m_width -1.5, m_widthAbs 1.5 and m_widthSign -1.
    m_width = w * 0.5;
    if (m_width < 0) {
        m_widthAbs = -m_width;
        m_widthSign = -1;
    } else {
        m_widthAbs = m_width;
        m_widthSign = 1;
    }
    m_widthEps = m_width / 1024.0;
}

void PMathStroke::calc_arc(PBlockVector<PPoint>& out, double x, double y, double dx1, double dy1, double dx2,
                           double dy2)
{
    // Multiplying by the sign makes cos(angle) * m_width reproduce the given offset even when
    // m_width is negative.
    double a1 = std::atan2(dy1 * m_widthSign, dx1 * m_widthSign);
    double a2 = std::atan2(dy2 * m_widthSign, dx2 * m_widthSign);
    // Largest step whose chord stays within 0.125 / m_approxScale of the arc. Half-width 1 at
    // scale 1 gives 2 * acos(1 / 1.125), about 0.95 radians.
    double da = std::acos(m_widthAbs / (m_widthAbs + 0.125 / m_approxScale)) * 2;

    out.add(PPoint(x + dx1, y + dy1));
    if (m_widthSign > 0) {
        if (a1 > a2)
            a2 += 2 * Pi;
        // The sweep is spread evenly over n + 1 steps, and the exact end offsets are added outside
        // the loop. A half turn at step 0.95 gives n = 3, thus four steps of 45 degrees.
        int n = int((a2 - a1) / da);
        da = (a2 - a1) / (n + 1);
        a1 += da;
        for (int i = 0; i < n; ++i) {
            out.add(PPoint(x + std::cos(a1) * m_width, y + std::sin(a1) * m_width));
            a1 += da;
        }
    } else {
        if (a1 < a2)
            a2 -= 2 * Pi;
        int n = int((a1 - a2) / da);
        da = (a1 - a2) / (n + 1);
        a1 -= da;
        for (int i = 0; i < n; ++i) {
            out.add(PPoint(x + std::cos(a1) * m_width, y + std::sin(a1) * m_width));
            a1 -= da;
        }
    }
    out.add(PPoint(x + dx2, y + dy2));
}

void PMathStroke::calc_miter(PBlockVector<PPoint>& out, const PVertexDist& v0, const PVertexDist& v1,
                             const PVertexDist& v2, double dx1, double dy1, double dx2, double dy2, int join,
                             double limit, double dbevel)
{
    double xi = v1.x;
    double yi = v1.y;
    double di = 1;
    double lim = m_widthAbs * limit;
    bool miterLimitExceeded = true;
    bool intersectionFailed = true;

    if (CalcIntersection(v0.x + dx1, v0.y - dy1, v1.x + dx1, v1.y - dy1, v1.x + dx2, v1.y - dy2, v2.x + dx2, v2.y - dy2,
                         &xi, &yi)) {
        di = Distance(v1.x, v1.y, xi, yi);
        if (di <= lim) {
            out.add(PPoint(xi, yi));
            miterLimitExceeded = false;
        }
        intersectionFailed = false;
    } else {
        // Parallel offset lines: either the path goes straight on, or it
        // turns back on itself.
        double x2 = v1.x + dx1;
        double y2 = v1.y - dy1;
        // If the offset point lies on the same side of both segments, the path goes straight on
        // and one point will do. Otherwise it has reversed, and the limit counts as exceeded.
        if ((CrossProduct(v0.x, v0.y, v1.x, v1.y, x2, y2) < 0.0) ==
            (CrossProduct(v1.x, v1.y, v2.x, v2.y, x2, y2) < 0.0)) {
            out.add(PPoint(v1.x + dx1, v1.y - dy1));
            miterLimitExceeded = false;
        }
    }

    if (!miterLimitExceeded)
        return;

    if (join == PMiterJoinRevert) {
        out.add(PPoint(v1.x + dx1, v1.y - dy1));
        out.add(PPoint(v1.x + dx2, v1.y - dy2));
        return;
    }
    if (intersectionFailed) {
        // On a reversal there is no tip to cut, so both offset points are pushed past v1 by limit
        // half-widths, which gives a square end.
        double m = limit * m_widthSign;
        out.add(PPoint(v1.x + dx1 + dy1 * m, v1.y - dy1 + dx1 * m));
        out.add(PPoint(v1.x + dx2 - dy2 * m, v1.y - dy2 - dx2 * m));
        return;
    }
    double x1 = v1.x + dx1;
    double y1 = v1.y - dy1;
    double x2 = v1.x + dx2;
    double y2 = v1.y - dy2;
    // Cuts the tip off at distance lim by moving each bevel corner the fraction k towards it. At a
    // right angle with half-width 1, di is 1.414 and dbevel 0.707, so a limit of 1.2 gives k of
    // about 0.70.
    double k = (lim - dbevel) / (di - dbevel);
    out.add(PPoint(x1 + (xi - x1) * k, y1 + (yi - y1) * k));
    out.add(PPoint(x2 + (xi - x2) * k, y2 + (yi - y2) * k));
}

// v0 is the end being capped and v1 its neighbour inwards. The points run across to the side where
// the following outline begins. len is a divisor and must not be zero.
void PMathStroke::calc_cap(PBlockVector<PPoint>& out, const PVertexDist& v0, const PVertexDist& v1, double len)
{
    out.remove_all();

    double dx1 = (v1.y - v0.y) / len;
    double dy1 = (v1.x - v0.x) / len;
    double dx2 = 0;
    double dy2 = 0;
    dx1 *= m_width;
    dy1 *= m_width;

    if (m_lineCap != PRoundCap) {
        if (m_lineCap == PSquareCap) {
            // Moves both corners outwards by the half-width. For v0 (0,0), v1 (10,0) and
            // half-width 1 the corners become (-1,1) and (-1,-1) instead of (0,1) and (0,-1).
            dx2 = dy1 * m_widthSign;
            dy2 = dx1 * m_widthSign;
        }
        out.add(PPoint(v0.x - dx1 - dx2, v0.y + dy1 - dy2));
        out.add(PPoint(v0.x + dx1 - dx2, v0.y - dy1 - dy2));
        return;
    }

    double da = std::acos(m_widthAbs / (m_widthAbs + 0.125 / m_approxScale)) * 2;
    int n = int(Pi / da);
    da = Pi / (n + 1);
    out.add(PPoint(v0.x - dx1, v0.y + dy1));
    if (m_widthSign > 0) {
        double a1 = std::atan2(dy1, -dx1) + da;
        for (int i = 0; i < n; ++i) {
            out.add(PPoint(v0.x + std::cos(a1) * m_width, v0.y + std::sin(a1) * m_width));
            a1 += da;
        }
    } else {
        double a1 = std::atan2(-dy1, dx1) - da;
        for (int i = 0; i < n; ++i) {
            out.add(PPoint(v0.x + std::cos(a1) * m_width, v0.y + std::sin(a1) * m_width));
            a1 -= da;
        }
    }
    out.add(PPoint(v0.x + dx1, v0.y - dy1));
}

void PMathStroke::calc_join(PBlockVector<PPoint>& out, const PVertexDist& v0, const PVertexDist& v1,
                            const PVertexDist& v2, double len1, double len2)
{
    double dx1 = m_width * (v1.y - v0.y) / len1;
    double dy1 = m_width * (v1.x - v0.x) / len1;
    double dx2 = m_width * (v2.y - v1.y) / len2;
    double dy2 = m_width * (v2.x - v1.x) / len2;

    out.remove_all();

    double cp = CrossProduct(v0.x, v0.y, v1.x, v1.y, v2.x, v2.y);
    // A turn towards the offset side is inner. With a positive width, (0,0), (10,0), (10,-10)
    // gives cp = 100 and is inner, while ending at (10,10) gives -100 and is outer. Collinear
    // points, with cp = 0, are handled as outer.
    if (cp != 0 && (cp > 0) == (m_width > 0)) {
        // Inner side of the turn.
        double limit = (len1 < len2 ? len1 : len2) / m_widthAbs;
        if (limit < m_innerMiterLimit)
            limit = m_innerMiterLimit;

        switch (m_innerJoin) {
        case PInnerMiter: calc_miter(out, v0, v1, v2, dx1, dy1, dx2, dy2, PMiterJoinRevert, limit, 0); break;
        case PInnerJag:
        case PInnerRound: {
            double q = (dx1 - dx2) * (dx1 - dx2) + (dy1 - dy2) * (dy1 - dy2);
            // q is the squared gap between the two offset points. Once it reaches the length of
            // either segment, the outline is led through v1 instead.
            if (q < len1 * len1 && q < len2 * len2) {
                calc_miter(out, v0, v1, v2, dx1, dy1, dx2, dy2, PMiterJoinRevert, limit, 0);
            } else if (m_innerJoin == PInnerJag) {
                out.add(PPoint(v1.x + dx1, v1.y - dy1));
                out.add(PPoint(v1.x, v1.y));
                out.add(PPoint(v1.x + dx2, v1.y - dy2));
            } else {
                out.add(PPoint(v1.x + dx1, v1.y - dy1));
                out.add(PPoint(v1.x, v1.y));
                // The offsets go in swapped because the width's sign fixes the direction of the
                // arc. For a positive width and a turn from +x to -y, this order sweeps the
                // quarter from 180 to 270 degrees; the other order would sweep three quarters.
                calc_arc(out, v1.x, v1.y, dx2, -dy2, dx1, -dy1);
                out.add(PPoint(v1.x, v1.y));
                out.add(PPoint(v1.x + dx2, v1.y - dy2));
            }
            break;
        }
        default:
            out.add(PPoint(v1.x + dx1, v1.y - dy1));
            out.add(PPoint(v1.x + dx2, v1.y - dy2));
            break;
        }
        return;
    }

    // Outer side of the turn.
    double dx = (dx1 + dx2) / 2;
    double dy = (dy1 + dy2) / 2;
    // Distance from v1 to the middle of the bevel: the full half-width when going straight, 0.707
    // of it at a right angle, 0 on a reversal.
    double dbevel = std::sqrt(dx * dx + dy * dy);

    if (m_lineJoin == PRoundJoin || m_lineJoin == PBevelJoin) {
        // A bevel narrower than the width tolerance would not be seen:
        // one point on the corner is enough.
        if (m_approxScale * (m_widthAbs - dbevel) < m_widthEps) {
            double xi, yi;
            if (CalcIntersection(v0.x + dx1, v0.y - dy1, v1.x + dx1, v1.y - dy1, v1.x + dx2, v1.y - dy2, v2.x + dx2,
                                 v2.y - dy2, &xi, &yi))
                out.add(PPoint(xi, yi));
            else
                out.add(PPoint(v1.x + dx1, v1.y - dy1));
            return;
        }
    }

    switch (m_lineJoin) {
    case PMiterJoin:
    case PMiterJoinRevert:
    case PMiterJoinRound: calc_miter(out, v0, v1, v2, dx1, dy1, dx2, dy2, m_lineJoin, m_miterLimit, dbevel); break;
    case PRoundJoin: calc_arc(out, v1.x, v1.y, dx1, -dy1, dx2, -dy2); break;
    default:
        out.add(PPoint(v1.x + dx1, v1.y - dy1));
        out.add(PPoint(v1.x + dx2, v1.y - dy2));
        break;
    }
}

// ---- stroke generator ----

void PStrokeGenerator::remove_all()
{
    m_srcVertices.remove_all();
    m_closed = 0;
    m_status = Initial;
}

void PStrokeGenerator::add_vertex(double x, double y, unsigned cmd)
{
    m_status = Initial;
    // A move-to replaces the last vertex instead of opening a second path, so a generator holds a
    // single subpath.
    if (PIsMoveTo(cmd))
        m_srcVertices.modify_last(PVertexDist(x, y));
    else if (PIsVertex(cmd))
        m_srcVertices.add(PVertexDist(x, y));
    else
        m_closed = PGetCloseFlag(cmd);
}

void PStrokeGenerator::rewind()
{
    if (m_status == Initial) {
        m_srcVertices.close(m_closed != 0);
        // Fewer than three remaining vertices enclose no area, so the path is treated as open.
        if (m_srcVertices.size() < 3)
            m_closed = 0;
    }
    m_status = Ready;
    m_srcVertex = 0;
    m_outVertex = 0;
}

unsigned PStrokeGenerator::vertex(double* x, double* y)
{
    // cmd survives the turns of this loop, so a state that sets move-to marks the next point
    // returned. Each new call starts from line-to again.
    unsigned cmd = PCmdLineTo;
    while (!PIsStop(cmd)) {
        switch (m_status) {
        case Initial:
            rewind();
            // fall through
        case Ready:
            if (m_srcVertices.size() < 2u + (m_closed ? 1u : 0u)) {
                cmd = PCmdStop;
                break;
            }
            m_status = m_closed ? Outline1 : Cap1;
            cmd = PCmdMoveTo;
            m_srcVertex = 0;
            m_outVertex = 0;
            break;

        case Cap1:
            m_stroker.calc_cap(m_outVertices, m_srcVertices[0], m_srcVertices[1], m_srcVertices[0].dist);
            // The ends of an open path get caps, not joins. With 4 vertices Outline1 joins 1 and
            // 2, Cap2 follows, and Outline2 joins 2 and 1.
            m_srcVertex = 1;
            m_prevStatus = Outline1;
            m_status = OutVertices;
            m_outVertex = 0;
            break;

        case Cap2: {
            unsigned n = m_srcVertices.size();
            m_stroker.calc_cap(m_outVertices, m_srcVertices[n - 1], m_srcVertices[n - 2], m_srcVertices[n - 2].dist);
            m_prevStatus = Outline2;
            m_status = OutVertices;
            m_outVertex = 0;
            break;
        }

        case Outline1:
            if (m_closed) {
                if (m_srcVertex >= m_srcVertices.size()) {
                    // A closed path gives two polygons, one for each side, with opposite
                    // orientation flags. CloseFirst opens the second with its own move-to.
                    m_prevStatus = CloseFirst;
                    m_status = EndPoly1;
                    break;
                }
            } else if (m_srcVertex >= m_srcVertices.size() - 1) {
                m_status = Cap2;
                break;
            }
            m_stroker.calc_join(m_outVertices, m_srcVertices.prev(m_srcVertex), m_srcVertices.curr(m_srcVertex),
                                m_srcVertices.next(m_srcVertex), m_srcVertices.prev(m_srcVertex).dist,
                                m_srcVertices.curr(m_srcVertex).dist);
            ++m_srcVertex;
            m_prevStatus = m_status;
            m_status = OutVertices;
            m_outVertex = 0;
            break;

        case CloseFirst:
            m_status = Outline2;
            cmd = PCmdMoveTo;
            // fall through
        case Outline2:
            if (m_srcVertex <= (m_closed ? 0u : 1u)) {
                m_status = EndPoly2;
                m_prevStatus = Stop;
                break;
            }
            --m_srcVertex;
            // Walking back swaps next and prev, and the two lengths with them, so the same offset
            // formula yields the other side. dist is the length from a vertex to its next one.
            m_stroker.calc_join(m_outVertices, m_srcVertices.next(m_srcVertex), m_srcVertices.curr(m_srcVertex),
                                m_srcVertices.prev(m_srcVertex), m_srcVertices.curr(m_srcVertex).dist,
                                m_srcVertices.prev(m_srcVertex).dist);
            m_prevStatus = m_status;
            m_status = OutVertices;
            m_outVertex = 0;
            break;

        case OutVertices:
            if (m_outVertex >= m_outVertices.size()) {
                m_status = m_prevStatus;
            } else {
                const PPoint& p = m_outVertices[m_outVertex++];
                *x = p.x;
                *y = p.y;
                return cmd;
            }
            break;

        case EndPoly1: m_status = m_prevStatus; return PCmdEndPoly | PFlagClose | PFlagCcw;

        case EndPoly2: m_status = m_prevStatus; return PCmdEndPoly | PFlagClose | PFlagCw;

        default: cmd = PCmdStop; break;
        }
    }
    return cmd;
}

// ---- converter ----

void PConvStroke::Rewind()
{
    m_source->Rewind();
    m_status = 0;
}

unsigned PConvStroke::Vertex(double* x, double* y)
{
    for (;;) {
        switch (m_status) {
        case 0:
            m_lastCmd = m_source->Vertex(&m_startX, &m_startY);
            m_status = 1;
            // fall through
        case 1: {
            if (PIsStop(m_lastCmd))
                return PCmdStop;
            m_generator.remove_all();
            m_generator.add_vertex(m_startX, m_startY, PCmdMoveTo);
            for (;;) {
                unsigned cmd = m_source->Vertex(x, y);
                if (PIsVertex(cmd)) {
                    m_lastCmd = cmd;
                    if (PIsMoveTo(cmd)) {
                        // This move-to already belongs to the next subpath. It has been taken from
                        // the source, so it is kept here for status 1 to start from.
                        m_startX = *x;
                        m_startY = *y;
                        break;
                    }
                    m_generator.add_vertex(*x, *y, cmd);
                } else if (PIsStop(cmd)) {
                    m_lastCmd = PCmdStop;
                    break;
                } else if (PIsEndPoly(cmd)) {
                    // The start point and m_lastCmd stay as they were, so the next round begins
                    // with the old start. If a move-to or the end follows, that lone vertex
                    // produces no output.
                    m_generator.add_vertex(*x, *y, cmd);
                    break;
                }
            }
            m_generator.rewind();
            m_status = 2;
        }
            // fall through
        default: {
            unsigned cmd = m_generator.vertex(x, y);
            if (!PIsStop(cmd))
                return cmd;
            m_status = 1;
            break;
        }
        }
    }
}
