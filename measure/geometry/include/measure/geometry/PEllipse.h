#pragma once
#include "PGraphic.h"

// Ellipse as a closed polygon. The orientation flag (default true) traces it
// with decreasing angle.
class PEllipse : public PGraphic {
public:
    void Init(double cx, double cy, double rx, double ry, int steps);
    void SetApproximationScale(double scale) override;
    void SetOrientation(bool flag) override;
    void Rewind() override;
    unsigned Vertex(double* x, double* y) override;

    unsigned GetSteps() const { return m_steps; }

private:
    void CalcSteps();

    double m_cx = 0, m_cy = 0, m_rx = 1, m_ry = 1;
    unsigned m_steps = 4;
    unsigned m_step = 0;
};
