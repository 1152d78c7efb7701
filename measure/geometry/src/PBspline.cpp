/*
 * Draws a smooth curve through a list of points by fitting two cubic splines, x and y each as a
 * function of the point's index, and sampling them at a fixed parameter step. AddVertex collects
 * points and marks the fit as stale; the next Rewind, or the first Vertex call, builds both
 * splines, and Vertex then walks through its states to the stop. Two points give a plain line and
 * fewer give nothing. A PSpline needs init, add_point and prepare before get, with rising x
 * values, because the gaps between them are divisors and the search relies on their order.
 */
#include "measure/geometry/PBspline.h"

#include <cstring>

void PSpline::init(int maxPoints)
{
    if (maxPoints > 2 && maxPoints > m_max) {
        // One block serves three arrays of equal length: second derivatives first, then x, then y.
        // A smaller request later keeps the larger block.
        int size = maxPoints * 3;
        if (size != m_storageSize) {
            delete[] m_storage;
            m_storage = new double[size];
            m_storageSize = size;
        }
        m_max = maxPoints;
        m_x = m_storage + m_max;
        m_y = m_storage + m_max * 2;
    }
    m_num = 0;
    m_lastIndex = -1;
}

void PSpline::add_point(double x, double y)
{
    // Points beyond the capacity set by init are dropped silently, so init has to be given the
    // full count.
    if (m_num < m_max) {
        m_x[m_num] = x;
        m_y[m_num] = y;
        ++m_num;
    }
}

// Solves a tridiagonal system for the second derivative at each knot, with zero at both ends. For
// y = 0, 1, 0 at x = 0, 1, 2 the middle value comes out as -3.
void PSpline::prepare()
{
    if (m_num > 2) {
        double* m = m_storage;
        for (int k = 0; k < m_num; ++k)
            m[k] = 0;

        int n1 = 3 * m_num;
        double* al = new double[n1];
        // The zeroes are needed: al[0] and s[0] are read by the sweeps without being assigned
        // first, and they make the second derivative at the first knot zero.
        std::memset(al, 0, sizeof(double) * n1);
        double* r = al + m_num;
        double* s = al + m_num * 2;

        int n = m_num - 1;
        double d = m_x[1] - m_x[0];
        double e = (m_y[1] - m_y[0]) / d;

        for (int k = 1; k < n; ++k) {
            double h = d;
            d = m_x[k + 1] - m_x[k];
            double f = e;
            e = (m_y[k + 1] - m_y[k]) / d;
            al[k] = d / (d + h);
            r[k] = 1.0 - al[k];
            s[k] = 6.0 * (e - f) / (h + d);
        }

        // Forward elimination; the loop further down substitutes back from the last inner knot to
        // the first.
        for (int k = 1; k < n; ++k) {
            double p = 1.0 / (r[k] * al[k - 1] + 2.0);
            al[k] *= -p;
            s[k] = (s[k] - r[k] * s[k - 1]) * p;
        }

        m[n] = 0.0;
        al[n - 1] = s[n - 1];
        m[n - 1] = al[n - 1];
        for (int k = n - 2; k >= 0; --k) {
            al[k] = al[k] * al[k + 1] + s[k];
            m[k] = al[k];
        }
        delete[] al;
    }
    m_lastIndex = -1;
}

double PSpline::extrapolation_left(double x) const
{
    double d = m_x[1] - m_x[0];
    // Continues along the tangent at the first knot. With y = 0, 1, 0 and the middle derivative
    // -3, the slope is 1 + 3 / 6 = 1.5.
    return (-d * m_storage[1] / 6 + (m_y[1] - m_y[0]) / d) * (x - m_x[0]) + m_y[0];
}

double PSpline::extrapolation_right(double x) const
{
    double d = m_x[m_num - 1] - m_x[m_num - 2];
    return (d * m_storage[m_num - 2] / 6 + (m_y[m_num - 1] - m_y[m_num - 2]) / d) * (x - m_x[m_num - 1]) +
           m_y[m_num - 1];
}

double PSpline::interpolation(double x, int i) const
{
    int j = i + 1;
    const double* m = m_storage;
    double d = m_x[i] - m_x[j];
    double h = x - m_x[j];
    double r = m_x[i] - x;
    double p = d * d / 6.0;
    // d, r and h are all negative inside the interval, so their signs cancel. Halfway between the
    // first two knots of 0, 1, 0 this gives -0.0625 + 0.75 = 0.6875.
    return (m[j] * r * r * r + m[i] * h * h * h) / 6.0 / d + ((m_y[j] - m[j] * p) * r + (m_y[i] - m[i] * p) * h) / d;
}

void PSpline::bsearch(double x0, int* i) const
{
    // Keeps x0 between knots *i and j, so the result is at most m_num - 2 and knot *i + 1 exists.
    int j = m_num - 1;
    *i = 0;
    while (j - *i > 1) {
        int k = (*i + j) >> 1;
        if (x0 < m_x[k])
            j = k;
        else
            *i = k;
    }
}

double PSpline::get(double x) const
{
    if (m_num <= 2)
        return 0.0;
    if (x < m_x[0])
        return extrapolation_left(x);
    // The last knot itself belongs here, at distance zero, which returns its y exactly and keeps
    // the interval search off the end.
    if (x >= m_x[m_num - 1])
        return extrapolation_right(x);

    auto inside = [&](int i) { return x >= m_x[i] && x <= m_x[i + 1]; };
    // Sampling walks forward, so the interval of the last lookup or its
    // neighbours almost always hold the next point.
    if (m_lastIndex >= 0) {
        if (inside(m_lastIndex))
            return interpolation(x, m_lastIndex);
        if (m_lastIndex < m_num - 2 && inside(m_lastIndex + 1)) {
            ++m_lastIndex;
            return interpolation(x, m_lastIndex);
        }
        if (m_lastIndex > 0 && inside(m_lastIndex - 1)) {
            --m_lastIndex;
            return interpolation(x, m_lastIndex);
        }
    }
    int i;
    bsearch(x, &i);
    // Lookups change this cached index although get is const, so one spline must not be sampled
    // from two threads at once.
    m_lastIndex = i;
    return interpolation(x, i);
}

void PBspline::AddVertex(double x, double y, unsigned cmd)
{
    m_state = Initial;
    if (PIsMoveTo(cmd)) {
        // A move after the first point replaces the last point instead of opening a second
        // contour: the object holds a single curve.
        if (m_points.size())
            m_points.modify_last(PPoint(x, y));
        else
            m_points.add(PPoint(x, y));
    } else if (PIsVertex(cmd)) {
        m_points.add(PPoint(x, y));
    } else {
        m_closed = PGetCloseFlag(cmd);
    }
}

void PBspline::RemoveAll()
{
    m_points.remove_all();
    m_closed = 0;
    m_state = Initial;
    m_vertex = 0;
}

void PBspline::Rewind()
{
    m_cur = 0.0;
    m_last = 0.0;
    m_vertex = 0;
    unsigned n = m_points.size();
    if (m_state == Initial && n > 2) {
        if (m_closed) {
            // Four points of the loop's end before its start and four of its
            // start after its end make the closed curve smooth at the seam.
            m_splineX.init(int(n) + 8);
            m_splineY.init(int(n) + 8);
            // The modulo serves loops of three points, where (6 - 4) % 3 = 2 wraps round to the
            // last point; from four points on it is simply n - 4.
            const PPoint* lead[4] = {&m_points[(2 * n - 4) % n], &m_points[n - 3], &m_points[n - 2], &m_points[n - 1]};
            for (int i = 0; i < 4; ++i) {
                m_splineX.add_point(i, lead[i]->x);
                m_splineY.add_point(i, lead[i]->y);
            }
        } else {
            m_splineX.init(int(n));
            m_splineY.init(int(n));
        }
        for (unsigned i = 0; i < n; ++i) {
            // With five closed points the lead takes parameters 0 to 3, the points 4 to 8 and the
            // tail 9 to 12, so sampling from 4 to 9 runs once round the loop.
            double a = m_closed ? i + 4 : i;
            m_splineX.add_point(a, m_points[i].x);
            m_splineY.add_point(a, m_points[i].y);
        }
        m_last = n - 1;
        if (m_closed) {
            m_cur = 4.0;
            m_last = n + 4;
            const PPoint* tail[4] = {&m_points[0], &m_points[1], &m_points[2], &m_points[3 % n]};
            for (int i = 0; i < 4; ++i) {
                m_splineX.add_point(n + 4 + i, tail[i]->x);
                m_splineY.add_point(n + 4 + i, tail[i]->y);
            }
        }
        m_splineX.prepare();
        m_splineY.prepare();
    }
    m_state = Ready;
}

unsigned PBspline::Vertex(double* x, double* y)
{
    for (;;) {
        switch (m_state) {
        case Initial:
            Rewind();
            // fall through
        case Ready:
            if (m_points.size() < 2)
                return PCmdStop;
            if (m_points.size() == 2) {
                if (m_vertex >= 2)
                    return PCmdStop;
                *x = m_points[m_vertex].x;
                *y = m_points[m_vertex].y;
                ++m_vertex;
                return m_vertex == 1 ? PCmdMoveTo : PCmdLineTo;
            }
            m_vertex = 0;
            m_state = Polygon;
            break;

        case Polygon:
            // The step need not land on m_last, so an open curve ends with its exact last point. A
            // closed one leaves the final segment to the close flag.
            if (m_cur >= m_last) {
                m_state = EndPoly;
                if (m_closed)
                    break;
                const PPoint& last = m_points[m_points.size() - 1];
                *x = last.x;
                *y = last.y;
                return PCmdLineTo;
            }
            *x = m_splineX.get(m_cur);
            *y = m_splineY.get(m_cur);
            ++m_vertex;
            m_cur += m_step;
            return m_vertex == 1 ? PCmdMoveTo : PCmdLineTo;

        case EndPoly: m_state = Stop; return PCmdEndPoly | m_closed;

        default: return PCmdStop;
        }
    }
}
