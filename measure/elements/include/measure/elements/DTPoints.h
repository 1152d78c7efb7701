// The point set element: the perpendicular distance of one point from the
// infinite line through two others. The point is clicked first, then the
// line's first point; its second point follows the pointer until the third
// click.
#pragma once

#include "DTDraw.h"

class CDTPoints : public CDTFittedShape {
public:
    CDTPoints() : CDTFittedShape(3) {}
    explicit CDTPoints(const POINT* first);
    static CDTDraw* Create(DTPress& press);

    HRESULT Draw() override;
    HRESULT CreateDeviceObjects() override;
    HRESULT ReleaseDeviceObjects() override;
    HRESULT OnLButtonDown(int keys, POINT* pt) override;
    HRESULT OnLButtonUp(int keys, POINT* pt) override;
    HRESULT OnMouseMove(int keys, POINT* pt) override;
    void UpdateGeometry(int index, float x, float y) override;
    void MoveBy(float dx, float dy) override;
    void MoveHandles(float dx, float dy, int rezoomed) override;
    void FormatValue(wchar_t* buffer, int size) override;
    void ReleaseVertices() override;
    void RebuildFill() override { ReleaseVertices(); }
    void RebuildEndMarks() override { ReleaseVertices(); }

    static float PointDistance(DTPointF a, DTPointF b);
    static double DistanceToLine(DTPointF p, DTPointF a, DTPointF b);
    void ComputeFoot(DTPointF p, DTPointF a, DTPointF b);
    // The foot from handle 2 on the line through handles 0 and 1.
    void UpdateFoot();
    void BuildGeometry();
    void ComputeValue() override;
    void ShiftGeometry(float dx, float dy);

    double GetValue() const { return m_dValue; }
    DTPointF GetFoot() const { return m_ptFoot; }
    const std::vector<DTPointF>& GetOutline() const { return m_outline; }

private:
    void Complete();

    DTPointF m_ptFoot{0, 0};
};
