/*
 * Turns quadratic curves (three points) and cubic curves (four points) into streams of line
 * vertices. PCurve3 and PCurve4 each own both approximations, with m_method naming the one in use.
 * PCurveConvert sits on top: it reads a source and owns one curve of each kind to expand the curve
 * commands it meets. All of them keep their reading position in members, so an object serves one
 * reader at a time.
 */
#pragma once
#include "PGraphic.h"

// Bezier curve sources. Each curve keeps a fixed-step forward-difference
// approximation and an adaptive subdivision, and draws with the subdivision.

class PCurve3Inc : public PGraphic {
public:
    void Init(double x1, double y1, double x2, double y2, double x3, double y3);
    void Reset()
    {
        m_numSteps = 0;
        m_step = -1;
    }
    void SetApproximationScale(double scale) override;
    void Rewind() override;
    unsigned Vertex(double* x, double* y) override;

private:
    double m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0, m_x3 = 0, m_y3 = 0;
    int m_numSteps = 0;
    int m_step = 0;
    double m_startX = 0, m_startY = 0, m_endX = 0, m_endY = 0;
    // Forward differences: a quadratic has a constant second difference, so each further point
    // costs only additions. For t * t at t = 0, 1, 2 the values 0, 1, 4 have first differences 1,
    // 3 and second difference 2.
    double m_fx = 0, m_fy = 0, m_dfx = 0, m_dfy = 0, m_ddfx = 0, m_ddfy = 0;
    // Start values for replaying the curve without working them out again. The second difference
    // needs no copy because it does not change along a quadratic.
    double m_savedFx = 0, m_savedFy = 0, m_savedDfx = 0, m_savedDfy = 0;
};

class PCurve4Inc : public PGraphic {
public:
    void Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    void Reset()
    {
        m_numSteps = 0;
        m_step = -1;
    }
    void SetApproximationScale(double scale) override;
    void Rewind() override;
    unsigned Vertex(double* x, double* y) override;

private:
    double m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0, m_x3 = 0, m_y3 = 0, m_x4 = 0, m_y4 = 0;
    int m_numSteps = 0;
    int m_step = 0;
    double m_startX = 0, m_startY = 0, m_endX = 0, m_endY = 0;
    double m_fx = 0, m_fy = 0, m_dfx = 0, m_dfy = 0, m_ddfx = 0, m_ddfy = 0, m_dddfx = 0, m_dddfy = 0;
    // On a cubic the second difference changes as well and needs a saved copy; only the third is
    // constant.
    double m_savedFx = 0, m_savedFy = 0, m_savedDfx = 0, m_savedDfy = 0, m_savedDdfx = 0, m_savedDdfy = 0;
};

class PCurve3Div : public PGraphic {
public:
    void Init(double x1, double y1, double x2, double y2, double x3, double y3);
    void Reset()
    {
        // Only the count drops to zero; the blocks stay allocated for the next curve's points.
        m_points.remove_all();
        m_count = 0;
    }
    void SetApproximationScale(double scale) override;
    // Moves only the read position, so the stored points can be read again without a new
    // subdivision.
    void Rewind() override { m_count = 0; }
    unsigned Vertex(double* x, double* y) override;

private:
    void Recursive(double x1, double y1, double x2, double y2, double x3, double y3, unsigned level);

    double m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0, m_x3 = 0, m_y3 = 0;
    // Kept squared so that it can be compared with squared distances, without a square root.
    double m_distanceToleranceSquare = 0;
    [[maybe_unused]] double m_angleTolerance = 0;
    unsigned m_count = 0;
    PBlockVector<PPoint> m_points;
};

class PCurve4Div : public PGraphic {
public:
    void Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    void Reset()
    {
        m_points.remove_all();
        m_count = 0;
    }
    void SetApproximationScale(double scale) override;
    void Rewind() override { m_count = 0; }
    unsigned Vertex(double* x, double* y) override;

private:
    void Recursive(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                   unsigned level);

    double m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0, m_x3 = 0, m_y3 = 0, m_x4 = 0, m_y4 = 0;
    double m_distanceToleranceSquare = 0;
    [[maybe_unused]] double m_angleTolerance = 0;
    [[maybe_unused]] double m_cuspLimit = 0;
    unsigned m_count = 0;
    PBlockVector<PPoint> m_points;
};

enum PCurveApproximation { PCurveIncremental = 0, PCurveDivision = 1 };

class PCurve3 : public PGraphic {
public:
    void Init(double x1, double y1, double x2, double y2, double x3, double y3);
    void Reset()
    {
        // Both are cleared, whichever one m_method names, so neither keeps points of an earlier
        // curve.
        m_inc.Reset();
        m_div.Reset();
    }
    void SetApproximationScale(double scale) override;
    void Rewind() override;
    unsigned Vertex(double* x, double* y) override;

private:
    double m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0, m_x3 = 0, m_y3 = 0;
    PCurve3Inc m_inc;
    PCurve3Div m_div;
    int m_method = PCurveDivision;
};

class PCurve4 : public PGraphic {
public:
    void Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    void Reset()
    {
        m_inc.Reset();
        m_div.Reset();
    }
    void SetApproximationScale(double scale) override;
    void Rewind() override;
    unsigned Vertex(double* x, double* y) override;

private:
    double m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0, m_x3 = 0, m_y3 = 0, m_x4 = 0, m_y4 = 0;
    PCurve4Inc m_inc;
    PCurve4Div m_div;
    int m_method = PCurveDivision;
};

// Replaces the curve vertices (commands 3 and 4) of a source by polylines;
// every other command passes through.
class PCurveConvert : public PGraphic {
public:
    // The source is borrowed: the class has no destructor that frees it, so the caller must keep
    // it alive as long as the converter is used.
    explicit PCurveConvert(PGraphic* source) : m_source(source) {}
    void SetApproximationScale(double scale) override;
    void Rewind() override;
    unsigned Vertex(double* x, double* y) override;

private:
    PGraphic* m_source;
    // A curve command carries only the points after its start, so the start has to be remembered
    // from the vertex before it.
    double m_lastX = 0, m_lastY = 0;
    PCurve3 m_curve3;
    PCurve4 m_curve4;
};
