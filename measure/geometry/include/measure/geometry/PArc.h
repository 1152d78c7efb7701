#pragma once
#include "PGraphic.h"

// Elliptic arc from angle a1 to a2 (radians). The orientation flag (default
// true) runs the angle upwards; cleared, it runs downwards.
class PArc : public PGraphic {
public:
    PArc() {}
    void Init(double cx, double cy, double rx, double ry, double a1, double a2);
    void SetApproximationScale(double scale) override;
    void SetOrientation(bool flag) override;
    void Rewind() override;
    unsigned Vertex(double* x, double* y) override;

    // The circle fits' closeness test: the single-precision 0.01, compared
    // in double precision.
    static bool IsNegligibleSweep(float a, float b);

private:
    void Normalize(double a1, double a2);

    double m_a1 = 0, m_a2 = 0;
    double m_cx = 0, m_cy = 0, m_rx = 0, m_ry = 0;
    double m_angle = 0, m_start = 0, m_end = 0, m_da = 0;
    unsigned m_state = PCmdStop;
};
