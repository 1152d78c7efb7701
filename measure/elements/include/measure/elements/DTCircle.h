// The circle and arc elements: three or more clicked points, a circle fitted
// to them (through three points, otherwise the smallest enclosing one), a
// cross at its centre, and the radius with the circumference and area or the
// arc length. Both are built by clicks and finished with a right click.
#pragma once

#include "DTDraw.h"

#include <vector>

class PGraphic;

// What the circle and the arc share: construction by clicks, fitting, the
// centre cross, editing with Shift and the drawing.
class CDTCircleBase : public CDTFittedShape {
public:
    ~CDTCircleBase() override;

    HRESULT Draw() override;
    HRESULT CreateDeviceObjects() override;
    HRESULT ReleaseDeviceObjects() override;
    HRESULT OnLButtonDown(int keys, POINT* pt) override;
    HRESULT OnLButtonUp(int keys, POINT* pt) override;
    HRESULT OnRButtonDown(int keys, POINT* pt) override;
    void UpdateGeometry(int index, float x, float y) override;
    void MoveBy(float dx, float dy) override;
    void MoveHandles(float dx, float dy, int rezoomed) override;
    void RecolorVertices() override;
    void ReleaseVertices() override;
    void RebuildFill() override;

    // Fits the circle to the handles and moves the centre cross.
    void UpdateCentre();
    void ShiftGeometry(float dx, float dy);
    virtual void BuildGeometry() = 0;

    float GetCentreX() const { return m_ptCentre.x; }
    float GetCentreY() const { return m_ptCentre.y; }
    float GetFittedRadius() const { return m_fRadius; }
    // R in the unit, as the settings panel shows it.
    double GetRadius() const { return m_dRadius; }
    double GetResult() const override { return m_dRadius; }
    int GetPrimitiveCount() const { return m_nPrimitives; }
    bool HasCross() const { return m_pCrossBuffer != nullptr; }
    const std::vector<DTPointF>& GetOutline() const { return m_outline; }

protected:
    CDTCircleBase() : CDTFittedShape(3) {}
    explicit CDTCircleBase(const POINT* first);

    std::vector<DTPointF> HandleCentres() const;
    // The fit of m_points (image pixels); false when it has no circle.
    bool FitPoints(float* r) const;
    // R: a radius in picture pixels in the unit.
    double ToUnit(double pixels) const;
    // Empties the outline and releases the geometry.
    void ResetGeometry();
    // The three corners of every triangle of a tessellated store.
    template <class Store>
    void TakeTriangles(Store* store);
    // Vertices of one walk over a source (an end of polygon counts one and
    // ends it); last gets the last vertex.
    static int CountVertices(PGraphic& source, DTPointF* last);
    // A line strip: lead, then the source's vertices, closed on its first
    // point at an end of polygon.
    void TakeHairline(PGraphic& source, const std::vector<DTPointF>& lead);
    void WriteCross();
    void CopyValue(wchar_t* buffer, int size) const;

    IDirect3DVertexBuffer9* m_pCrossBuffer = nullptr;
    int m_nPrimitives = 0;
    DTPoint m_ptCentre{0, 0, 0, 0xFFFFFFFFu};
    float m_fRadius = 2.0f;
    double m_dRadius = 0;
    // Whether the handles' last fit gave a circle (two of three points in
    // one place give none).
    bool m_bFitted = true;
};

class CDTCircle : public CDTCircleBase {
public:
    CDTCircle() = default;
    explicit CDTCircle(const POINT* first) : CDTCircleBase(first) {}
    static CDTDraw* Create(DTPress& press);

    void BuildGeometry() override;
    void ComputeValue() override;
    // Recomputes the value and writes its text.
    void FormatValue(wchar_t* buffer, int size) override;

    // S in the unit squared.
    double GetArea() const { return m_dArea; }

private:
    double m_dArea = 0;
};

class CDTArc : public CDTCircleBase {
public:
    CDTArc() = default;
    explicit CDTArc(const POINT* first) : CDTCircleBase(first) {}
    static CDTDraw* Create(DTPress& press);

    void BuildGeometry() override;
    void ComputeValue() override;
    void FormatValue(wchar_t* buffer, int size) override;

    static double PointAngle(double cx, double cy, double x, double y);
    // From handle 0 in the increasing direction to the farthest handle,
    // around the fitted centre; nothing with fewer than two handles.
    void GetArcAngles(double* start, double* end) const;
};
