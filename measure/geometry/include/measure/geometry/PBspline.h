#pragma once
#include "PGraphic.h"

// Natural cubic spline of one coordinate over its abscissas.
class PSpline {
public:
    PSpline() {}
    ~PSpline() { delete[] m_storage; }
    PSpline(const PSpline&) = delete;
    PSpline& operator=(const PSpline&) = delete;

    void init(int maxPoints);
    void add_point(double x, double y);
    void prepare();
    double get(double x) const;

private:
    double extrapolation_left(double x) const;
    double extrapolation_right(double x) const;
    double interpolation(double x, int i) const;
    void bsearch(double x0, int* i) const;

    int m_max = 0;
    int m_num = 0;
    double* m_x = nullptr;
    double* m_y = nullptr;
    double* m_storage = nullptr;  // second derivatives, abscissas, ordinates
    int m_storageSize = 0;
    mutable int m_lastIndex = -1;
};

// Smooth curve through every control point: a natural cubic spline for x
// and one for y over the point index, sampled every 0.02.
class PBspline : public PGraphic {
public:
    void AddVertex(double x, double y, unsigned cmd);
    void RemoveAll();
    void Rewind() override;
    unsigned Vertex(double* x, double* y) override;

private:
    enum State { Initial, Ready, Polygon, EndPoly, Stop };

    PBlockVector<PPoint> m_points;
    PSpline m_splineX;
    PSpline m_splineY;
    double m_step = 0.02;
    unsigned m_closed = 0;
    int m_state = Initial;
    unsigned m_vertex = 0;
    double m_cur = 0;
    double m_last = 0;
};
