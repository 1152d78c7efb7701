#include "measure/geometry/PEllipse.h"

#include <cmath>

namespace {
const double Pi = 3.14159265358979323846;
}

void PEllipse::Init(double cx, double cy, double rx, double ry, int steps)
{
    m_cx = cx;
    m_cy = cy;
    m_rx = rx;
    m_ry = ry;
    m_steps = static_cast<unsigned>(steps);
    m_step = 0;
    if (steps == 0)
        CalcSteps();
}

void PEllipse::SetApproximationScale(double scale)
{
    m_scale = scale;
    CalcSteps();
}

void PEllipse::SetOrientation(bool flag)
{
    m_orientation = flag;
    CalcSteps();
}

void PEllipse::CalcSteps()
{
    // Radii below one pixel keep the step count they have: nothing worth
    // tracing.
    if (m_rx < 1 || m_ry < 1)
        return;
    double ra = (std::fabs(m_rx) + std::fabs(m_ry)) / 2;
    double da = std::acos(ra / (ra + 0.325 / m_scale)) * 2;
    double steps = 2 * Pi / da + 0.5;
    // A radius so large that the step vanishes in double precision would
    // otherwise overflow the count.
    if (!(steps < 4294967295.0))
        steps = 4294967295.0;
    m_steps = static_cast<unsigned>(steps);
}

void PEllipse::Rewind() { m_step = 0; }

unsigned PEllipse::Vertex(double* x, double* y)
{
    if (m_step == m_steps) {
        ++m_step;
        return PCmdEndPoly | PFlagClose | PFlagCcw;
    }
    if (m_step > m_steps)
        return PCmdStop;
    double angle = double(m_step) / double(m_steps) * 2.0 * Pi;
    if (m_orientation)
        angle = 2.0 * Pi - angle;
    *x = m_cx + std::cos(angle) * m_rx;
    *y = m_cy + std::sin(angle) * m_ry;
    ++m_step;
    return m_step == 1 ? PCmdMoveTo : PCmdLineTo;
}
