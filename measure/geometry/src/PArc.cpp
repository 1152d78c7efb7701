/*
 * Produces an elliptical arc as a move followed by lines, choosing the angular step from the radii
 * and the scale so that the chords stay close to the curve. Init and the setters recompute the
 * angles, and Rewind must follow them, since it alone loads the start into the running angle.
 */
#include "measure/geometry/PArc.h"

#include <cmath>

namespace {
const double Pi = 3.14159265358979323846;
}

void PArc::Init(double cx, double cy, double rx, double ry, double a1, double a2)
{
    m_cx = cx;
    m_cy = cy;
    m_rx = rx;
    m_ry = ry;
    m_a1 = a1;
    m_a2 = a2;
    Normalize(a1, a2);
}

void PArc::SetApproximationScale(double scale)
{
    m_scale = scale;
    Normalize(m_a1, m_a2);
}

void PArc::SetOrientation(bool flag)
{
    m_orientation = flag;
    Normalize(m_a1, m_a2);
}

void PArc::Normalize(double a1, double a2)
{
    double ra = (std::fabs(m_rx) + std::fabs(m_ry)) / 2;
    // A mean radius of 100 at scale 1 gives 2 * acos(100 / 100.325), about 0.161 radians or 39
    // steps a turn.
    m_da = std::acos(ra / (ra + 0.325 / m_scale)) * 2;
    // An angle so large that adding a turn no longer changes it would spin
    // these loops forever; such an arc is left as given.
    if (m_orientation) {
        while (a2 < a1 && a2 + 2 * Pi != a2)
            a2 += 2 * Pi;
    } else {
        while (a1 < a2 && a1 + 2 * Pi != a1)
            a1 += 2 * Pi;
        m_da = -m_da;
    }
    m_start = a1;
    m_end = a2;
}

void PArc::Rewind()
{
    m_state = PCmdMoveTo;
    m_angle = m_start;
}

unsigned PArc::Vertex(double* x, double* y)
{
    if (m_state == PCmdStop)
        return PCmdStop;
    // The quarter step of slack drops a point that would nearly coincide with the exact end point
    // added below. Comparing with m_orientation reverses the test when the angle runs downwards.
    if ((m_angle < m_end - m_da / 4) == m_orientation) {
        *x = m_cx + std::cos(m_angle) * m_rx;
        *y = m_cy + std::sin(m_angle) * m_ry;
        m_angle += m_da;
        unsigned cmd = m_state;
        m_state = PCmdLineTo;
        return cmd;
    }
    *x = m_cx + std::cos(m_end) * m_rx;
    *y = m_cy + std::sin(m_end) * m_ry;
    m_state = PCmdStop;
    return PCmdLineTo;
}

bool PArc::IsNegligibleSweep(float a, float b) { return std::fabs(double(b) - double(a)) <= double(0.01f); }
