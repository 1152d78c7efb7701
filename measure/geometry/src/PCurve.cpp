/*
 * Flattens quadratic and cubic Bezier curves into line segments, either by stepping with forward
 * differences or by halving until the pieces are nearly flat. Each generator yields a move at its
 * start, then lines, then a stop, and PCurve3 and PCurve4 forward to the one their method selects.
 * PCurveConvert wraps another vertex source: it passes straight commands through and replaces a
 * curve command with the lines of the flattened curve, which begins at the last point returned. A
 * larger scale gives more steps in one method and a tighter tolerance in the other.
 */
#include "measure/geometry/PCurve.h"

#include <cmath>

namespace {

const double CollinearityEpsilon = 1e-30;
const unsigned RecursionLimit = 32;

double SquaredDistance(double x1, double y1, double x2, double y2)
{
    double dx = x2 - x1;
    double dy = y2 - y1;
    return dx * dx + dy * dy;
}

double Distance(double x1, double y1, double x2, double y2) { return std::sqrt(SquaredDistance(x1, y1, x2, y2)); }

}  // namespace

// ---- forward differences, quadratic ----

void PCurve3Inc::Init(double x1, double y1, double x2, double y2, double x3, double y3)
{
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    m_x3 = x3;
    m_y3 = y3;
    m_startX = x1;
    m_startY = y1;
    m_endX = x3;
    m_endY = y3;

    double len = Distance(x1, y1, x2, y2) + Distance(x2, y2, x3, y3);
    // About one step for every four units of control polygon, which is never shorter than the
    // curve: a length of 100 at scale 1 gives 25 steps. The minimum of 4 also keeps the division
    // below valid when all points coincide.
    m_numSteps = static_cast<int>(len * 0.25 * m_scale + 0.5);
    if (m_numSteps < 4)
        m_numSteps = 4;

    double step = 1.0 / m_numSteps;
    double step2 = step * step;
    // A quadratic has a constant second difference, so each point costs only additions. For x = 0,
    // 0, 16 and 4 steps, tmpx is 1, the first difference 1 and the second 2, which yields 1, 4, 9
    // and then the end, 16.
    double tmpx = (x1 - x2 * 2.0 + x3) * step2;
    double tmpy = (y1 - y2 * 2.0 + y3) * step2;

    m_savedFx = m_fx = x1;
    m_savedFy = m_fy = y1;
    m_savedDfx = m_dfx = tmpx + (x2 - x1) * (2.0 * step);
    m_savedDfy = m_dfy = tmpy + (y2 - y1) * (2.0 * step);
    m_ddfx = tmpx * 2.0;
    m_ddfy = tmpy * 2.0;
    m_step = m_numSteps;
}

void PCurve3Inc::SetApproximationScale(double scale)
{
    m_scale = scale;
    // Init runs again on the stored points because the step count depends on the scale; this also
    // restarts the iteration.
    Init(m_x1, m_y1, m_x2, m_y2, m_x3, m_y3);
}

void PCurve3Inc::Rewind()
{
    // Init leaves at least 4 steps, so zero means that no curve is loaded, and -1 makes Vertex
    // report a stop.
    if (m_numSteps == 0) {
        m_step = -1;
        return;
    }
    m_step = m_numSteps;
    m_fx = m_savedFx;
    m_fy = m_savedFy;
    m_dfx = m_savedDfx;
    m_dfy = m_savedDfy;
}

unsigned PCurve3Inc::Vertex(double* x, double* y)
{
    if (m_step < 0)
        return PCmdStop;
    if (m_step == m_numSteps) {
        *x = m_startX;
        *y = m_startY;
        --m_step;
        return PCmdMoveTo;
    }
    // The end point comes from the stored value, not from the running sums, so rounding errors
    // cannot leave a gap before the next segment.
    if (m_step == 0) {
        *x = m_endX;
        *y = m_endY;
        --m_step;
        return PCmdLineTo;
    }
    // The position must advance before its difference does; the other order would use the next
    // step's difference and shift the curve.
    m_fx += m_dfx;
    m_fy += m_dfy;
    m_dfx += m_ddfx;
    m_dfy += m_ddfy;
    *x = m_fx;
    *y = m_fy;
    --m_step;
    return PCmdLineTo;
}

// ---- forward differences, cubic ----

void PCurve4Inc::Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    m_x3 = x3;
    m_y3 = y3;
    m_x4 = x4;
    m_y4 = y4;
    m_startX = x1;
    m_startY = y1;
    m_endX = x4;
    m_endY = y4;

    double len = Distance(x1, y1, x2, y2) + Distance(x2, y2, x3, y3) + Distance(x3, y3, x4, y4);
    m_numSteps = static_cast<int>(len * 0.25 * m_scale + 0.5);
    if (m_numSteps < 4)
        m_numSteps = 4;

    double s = 1.0 / m_numSteps;
    double s2 = s * s;
    double s3 = s2 * s;
    double pre1 = 3.0 * s;
    double pre2 = 3.0 * s2;
    double pre4 = 6.0 * s2;
    double pre5 = 6.0 * s3;

    // A cubic needs one more level: its third difference is the constant one. For x = 0, 0, 0, 16
    // and 4 steps the differences start at 0.25, 1.5 and 1.5, which yields 0.25, 2, 6.75 and then
    // the end, 16.
    double tmp1x = x1 - x2 * 2.0 + x3;
    double tmp1y = y1 - y2 * 2.0 + y3;
    double tmp2x = (x2 - x3) * 3.0 - x1 + x4;
    double tmp2y = (y2 - y3) * 3.0 - y1 + y4;

    m_savedFx = m_fx = x1;
    m_savedFy = m_fy = y1;
    m_savedDfx = m_dfx = (x2 - x1) * pre1 + tmp1x * pre2 + tmp2x * s3;
    m_savedDfy = m_dfy = (y2 - y1) * pre1 + tmp1y * pre2 + tmp2y * s3;
    m_savedDdfx = m_ddfx = tmp1x * pre4 + tmp2x * pre5;
    m_savedDdfy = m_ddfy = tmp1y * pre4 + tmp2y * pre5;
    m_dddfx = tmp2x * pre5;
    m_dddfy = tmp2y * pre5;
    m_step = m_numSteps;
}

void PCurve4Inc::SetApproximationScale(double scale)
{
    m_scale = scale;
    Init(m_x1, m_y1, m_x2, m_y2, m_x3, m_y3, m_x4, m_y4);
}

void PCurve4Inc::Rewind()
{
    if (m_numSteps == 0) {
        m_step = -1;
        return;
    }
    m_step = m_numSteps;
    m_fx = m_savedFx;
    m_fy = m_savedFy;
    m_dfx = m_savedDfx;
    m_dfy = m_savedDfy;
    // The second difference changes during a cubic pass, so it has to be restored as well; in the
    // quadratic it stays constant.
    m_ddfx = m_savedDdfx;
    m_ddfy = m_savedDdfy;
}

unsigned PCurve4Inc::Vertex(double* x, double* y)
{
    if (m_step < 0)
        return PCmdStop;
    if (m_step == m_numSteps) {
        *x = m_startX;
        *y = m_startY;
        --m_step;
        return PCmdMoveTo;
    }
    if (m_step == 0) {
        *x = m_endX;
        *y = m_endY;
        --m_step;
        return PCmdLineTo;
    }
    m_fx += m_dfx;
    m_fy += m_dfy;
    m_dfx += m_ddfx;
    m_dfy += m_ddfy;
    m_ddfx += m_dddfx;
    m_ddfy += m_dddfy;
    *x = m_fx;
    *y = m_fy;
    --m_step;
    return PCmdLineTo;
}

// ---- subdivision, quadratic ----

void PCurve3Div::Init(double x1, double y1, double x2, double y2, double x3, double y3)
{
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    m_x3 = x3;
    m_y3 = y3;
    m_points.remove_all();
    // Half a unit divided by the scale, squared so that the flatness tests need no root: scale 2
    // gives 0.25 and then 0.0625.
    m_distanceToleranceSquare = 0.5 / m_scale;
    m_distanceToleranceSquare *= m_distanceToleranceSquare;
    // Recursive adds interior points only, so both ends are added here. This also guarantees at
    // least two vertices.
    m_points.add(PPoint(x1, y1));
    Recursive(x1, y1, x2, y2, x3, y3, 0);
    m_points.add(PPoint(x3, y3));
    m_count = 0;
}

void PCurve3Div::SetApproximationScale(double scale)
{
    m_scale = scale;
    Init(m_x1, m_y1, m_x2, m_y2, m_x3, m_y3);
}

unsigned PCurve3Div::Vertex(double* x, double* y)
{
    if (m_count >= m_points.size())
        return PCmdStop;
    const PPoint& p = m_points[m_count++];
    *x = p.x;
    *y = p.y;
    return m_count == 1 ? PCmdMoveTo : PCmdLineTo;
}

void PCurve3Div::Recursive(double x1, double y1, double x2, double y2, double x3, double y3, unsigned level)
{
    // Bounds the depth for curves that never pass a flatness test; such a branch ends without
    // adding a point.
    if (level > RecursionLimit)
        return;

    // Midpoints of midpoints split the curve at its middle: (x123, y123) lies on the curve, ends
    // the first half and starts the second.
    double x12 = (x1 + x2) / 2;
    double y12 = (y1 + y2) / 2;
    double x23 = (x2 + x3) / 2;
    double y23 = (y2 + y3) / 2;
    double x123 = (x12 + x23) / 2;
    double y123 = (y12 + y23) / 2;

    double dx = x3 - x1;
    double dy = y3 - y1;
    double d = std::fabs((x2 - x3) * dy - (y2 - y3) * dx);

    if (d > CollinearityEpsilon) {
        // d is the control point's distance from the chord times the chord's length, so the right
        // side carries the squared length too. A chord of 10 with the control point 0.4 away at
        // scale 1 gives 16 <= 25, which is flat.
        if (d * d <= m_distanceToleranceSquare * (dx * dx + dy * dy)) {
            m_points.add(PPoint(x123, y123));
            return;
        }
    } else {
        double k = dx * dx + dy * dy;
        if (k == 0) {
            d = SquaredDistance(x1, y1, x2, y2);
        } else {
            // u is the control point's position along the chord, 0 at the start and 1 at the end.
            // Outside that range the curve overshoots and turns back, so the distance to the
            // nearer end decides whether one point is enough.
            double u = ((x2 - x1) * dx + (y2 - y1) * dy) / k;
            if (u > 0 && u < 1)
                return;  // the control point lies between the ends
            if (u <= 0)
                d = SquaredDistance(x2, y2, x1, y1);
            else
                d = SquaredDistance(x2, y2, x3, y3);
        }
        if (d < m_distanceToleranceSquare) {
            m_points.add(PPoint(x2, y2));
            return;
        }
    }

    // The first half goes first so that points are stored in drawing order.
    Recursive(x1, y1, x12, y12, x123, y123, level + 1);
    Recursive(x123, y123, x23, y23, x3, y3, level + 1);
}

// ---- subdivision, cubic ----

void PCurve4Div::Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    m_x3 = x3;
    m_y3 = y3;
    m_x4 = x4;
    m_y4 = y4;
    m_points.remove_all();
    m_distanceToleranceSquare = 0.5 / m_scale;
    m_distanceToleranceSquare *= m_distanceToleranceSquare;
    m_points.add(PPoint(x1, y1));
    Recursive(x1, y1, x2, y2, x3, y3, x4, y4, 0);
    m_points.add(PPoint(x4, y4));
    m_count = 0;
}

void PCurve4Div::SetApproximationScale(double scale)
{
    m_scale = scale;
    Init(m_x1, m_y1, m_x2, m_y2, m_x3, m_y3, m_x4, m_y4);
}

unsigned PCurve4Div::Vertex(double* x, double* y)
{
    if (m_count >= m_points.size())
        return PCmdStop;
    const PPoint& p = m_points[m_count++];
    *x = p.x;
    *y = p.y;
    return m_count == 1 ? PCmdMoveTo : PCmdLineTo;
}

void PCurve4Div::Recursive(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                           unsigned level)
{
    if (level > RecursionLimit)
        return;

    // Splits the cubic at its middle by repeated midpoints: (x1234, y1234) is on the curve, and
    // the two halves at the bottom share it.
    double x12 = (x1 + x2) / 2;
    double y12 = (y1 + y2) / 2;
    double x23 = (x2 + x3) / 2;
    double y23 = (y2 + y3) / 2;
    double x34 = (x3 + x4) / 2;
    double y34 = (y3 + y4) / 2;
    double x123 = (x12 + x23) / 2;
    double y123 = (y12 + y23) / 2;
    double x234 = (x23 + x34) / 2;
    double y234 = (y23 + y34) / 2;
    double x1234 = (x123 + x234) / 2;
    double y1234 = (y123 + y234) / 2;

    double dx = x4 - x1;
    double dy = y4 - y1;
    double d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
    double d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
    double chord = dx * dx + dy * dy;

    // Bit 1 says that the first control point is off the chord's line, bit 0 that the second one
    // is. Coinciding ends make both products zero and so lead to case 0.
    switch ((int(d2 > CollinearityEpsilon) << 1) + int(d3 > CollinearityEpsilon)) {
    case 0: {
        double k = chord;
        if (k == 0) {
            d2 = SquaredDistance(x1, y1, x2, y2);
            d3 = SquaredDistance(x4, y4, x3, y3);
        } else {
            k = 1 / k;
            double u2 = ((x2 - x1) * dx + (y2 - y1) * dy) * k;
            double u3 = ((x3 - x1) * dx + (y3 - y1) * dy) * k;
            if (u2 > 0 && u2 < 1 && u3 > 0 && u3 < 1)
                return;  // both control points lie between the ends
            if (u2 <= 0)
                d2 = SquaredDistance(x2, y2, x1, y1);
            else if (u2 >= 1)
                d2 = SquaredDistance(x2, y2, x4, y4);
            else
                d2 = SquaredDistance(x2, y2, x1 + u2 * dx, y1 + u2 * dy);
            if (u3 <= 0)
                d3 = SquaredDistance(x3, y3, x1, y1);
            else if (u3 >= 1)
                d3 = SquaredDistance(x3, y3, x4, y4);
            else
                d3 = SquaredDistance(x3, y3, x1 + u3 * dx, y1 + u3 * dy);
        }
        // The control point that strays further decides, and it is the one kept, since it marks
        // how far the curve may overshoot.
        if (d2 > d3) {
            if (d2 < m_distanceToleranceSquare) {
                m_points.add(PPoint(x2, y2));
                return;
            }
        } else {
            if (d3 < m_distanceToleranceSquare) {
                m_points.add(PPoint(x3, y3));
                return;
            }
        }
        break;
    }
    case 1:
        // The other control point lies on the chord's line, so this one alone measures the bend.
        if (d3 * d3 <= m_distanceToleranceSquare * chord) {
            m_points.add(PPoint(x23, y23));
            return;
        }
        break;
    case 2:
        if (d2 * d2 <= m_distanceToleranceSquare * chord) {
            m_points.add(PPoint(x23, y23));
            return;
        }
        break;
    default:
        // Both offsets add up: on a chord of 10 at scale 1, two offsets of 0.2 give 16 <= 25 and
        // pass, while two of 0.3 give 36 and split. The point added is the midpoint between the
        // control points, not the curve's own middle.
        if ((d2 + d3) * (d2 + d3) <= m_distanceToleranceSquare * chord) {
            m_points.add(PPoint(x23, y23));
            return;
        }
        break;
    }

    Recursive(x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1);
    Recursive(x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1);
}

// ---- curve sources ----

void PCurve3::Init(double x1, double y1, double x2, double y2, double x3, double y3)
{
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    m_x3 = x3;
    m_y3 = y3;
    // Only the selected generator receives the points; the other keeps what it had, so a change of
    // method needs another Init before drawing.
    if (m_method == PCurveIncremental)
        m_inc.Init(x1, y1, x2, y2, x3, y3);
    else
        m_div.Init(x1, y1, x2, y2, x3, y3);
}

void PCurve3::SetApproximationScale(double scale)
{
    m_scale = scale;
    m_inc.SetApproximationScale(scale);
    m_div.SetApproximationScale(scale);
}

void PCurve3::Rewind()
{
    if (m_method == PCurveIncremental)
        m_inc.Rewind();
    else
        m_div.Rewind();
}

unsigned PCurve3::Vertex(double* x, double* y)
{
    return m_method == PCurveIncremental ? m_inc.Vertex(x, y) : m_div.Vertex(x, y);
}

void PCurve4::Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    m_x3 = x3;
    m_y3 = y3;
    m_x4 = x4;
    m_y4 = y4;
    if (m_method == PCurveIncremental)
        m_inc.Init(x1, y1, x2, y2, x3, y3, x4, y4);
    else
        m_div.Init(x1, y1, x2, y2, x3, y3, x4, y4);
}

void PCurve4::SetApproximationScale(double scale)
{
    m_scale = scale;
    m_inc.SetApproximationScale(scale);
    m_div.SetApproximationScale(scale);
}

void PCurve4::Rewind()
{
    if (m_method == PCurveIncremental)
        m_inc.Rewind();
    else
        m_div.Rewind();
}

unsigned PCurve4::Vertex(double* x, double* y)
{
    return m_method == PCurveIncremental ? m_inc.Vertex(x, y) : m_div.Vertex(x, y);
}

// ---- converter ----

void PCurveConvert::SetApproximationScale(double scale)
{
    m_curve3.SetApproximationScale(scale);
    m_curve4.SetApproximationScale(scale);
}

void PCurveConvert::Rewind()
{
    m_source->Rewind();
    m_lastX = 0;
    m_lastY = 0;
    // Vertex asks both generators before the source, so they must have nothing pending when a new
    // pass begins.
    m_curve3.Reset();
    m_curve4.Reset();
}

unsigned PCurveConvert::Vertex(double* x, double* y)
{
    // Points of a curve in progress go out before the source is read again. A generator leaves x
    // and y alone when it reports a stop, so the checks can follow one another.
    if (!PIsStop(m_curve3.Vertex(x, y))) {
        m_lastX = *x;
        m_lastY = *y;
        return PCmdLineTo;
    }
    if (!PIsStop(m_curve4.Vertex(x, y))) {
        m_lastX = *x;
        m_lastY = *y;
        return PCmdLineTo;
    }

    unsigned cmd = m_source->Vertex(x, y);
    switch (cmd) {
    case PCmdCurve3: {
        // A truncated curve (the source ends early) ends at its control
        // point rather than at whatever the stack held.
        double endX = *x, endY = *y;
        m_source->Vertex(&endX, &endY);
        // The curve's start is not in the source's data: it is the last point returned, which is
        // why every exit that yields a point updates m_lastX and m_lastY.
        m_curve3.Init(m_lastX, m_lastY, *x, *y, endX, endY);
        m_curve3.Vertex(x, y);  // the start point, already emitted
        // This second point always exists, because either generator yields at least a start and an
        // end. The remaining points come from the checks at the top on later calls.
        m_curve3.Vertex(x, y);
        cmd = PCmdLineTo;
        break;
    }
    case PCmdCurve4: {
        double ct2X = *x, ct2Y = *y;
        m_source->Vertex(&ct2X, &ct2Y);
        // Fallbacks chain: if the source stops after the first control point, the second control
        // point and the end both take its position.
        double endX = ct2X, endY = ct2Y;
        m_source->Vertex(&endX, &endY);
        m_curve4.Init(m_lastX, m_lastY, *x, *y, ct2X, ct2Y, endX, endY);
        m_curve4.Vertex(x, y);
        m_curve4.Vertex(x, y);
        cmd = PCmdLineTo;
        break;
    }
    default: break;
    }
    m_lastX = *x;
    m_lastY = *y;
    return cmd;
}
