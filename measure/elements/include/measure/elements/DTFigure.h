// The area, rectangle, ellipse and curve elements: shapes that keep their
// outline (or fill) as one buffer of untransformed vertices, rebuilt when a
// handle, the zoom or a drawing setting changes and shifted when the whole
// shape is dragged.
#pragma once

#include "DTDraw.h"
#include "DTFigureMath.h"
#include "measure/geometry/PGraphic.h"

// A polyline in view pixels as a vertex source for the path stores.
class DTPolylineSource : public PGraphic {
public:
    explicit DTPolylineSource(const std::vector<DTPointF>& points) : m_points(points) {}
    void Rewind() override { m_next = 0; }
    unsigned Vertex(double* x, double* y) override;

private:
    const std::vector<DTPointF>& m_points;
    size_t m_next = 0;
};

// Geometry buffer shared by the four shapes: m_outline holds the view-pixel
// position of every vertex in the buffer, m_nTriangles the triangles of a
// fill or a stroked outline (0 for a hairline strip).
class CDTFigure : public CDTDraw {
public:
    HRESULT ReleaseDeviceObjects() override;
    void MoveBy(float dx, float dy) override;
    void RecolorVertices() override { RecolorBuffer(); }
    void ReleaseVertices() override;
    void RebuildFill() override { ReleaseVertices(); }
    void RebuildEndMarks() override { ReleaseVertices(); }

protected:
    CDTFigure() = default;
    CDTFigure(int x, int y) : CDTDraw(x, y) {}

    virtual void BuildGeometry() = 0;

    // Starts a rebuild: no buffer, no outline.
    void ClearGeometry();
    // Creates the buffer for m_outline and writes it; a buffer that cannot
    // be created or written leaves the shape undrawn.
    void UploadGeometry(int triangles);
    // Fills (solid) or strokes with the pen the closed or open outline that
    // source gives, into m_outline as triangles; returns their count.
    int FillSource(PGraphic& source);
    int StrokeSource(PGraphic& source, bool closed, bool roundEnds);
    void DrawGeometry(D3DPRIMITIVETYPE type, UINT count, bool antialias);
    // A shape restored from a project counts as complete from the start; its
    // label is placed once on the shape and anchored there (the project
    // reader then moves it to the saved place).
    void SettleRestoredLabel();
};

// A vertex chain with midpoint handles that become vertices when dragged:
// closed for the area, open for the curve.
class CDTChain : public CDTFigure {
public:
    HRESULT OnLButtonUp(int keys, POINT* pt) override;
    void MoveHandles(float dx, float dy, int rezoomed) override;
    void CreateHandles() override;

protected:
    explicit CDTChain(bool closed) : m_bClosed(closed) {}
    CDTChain(bool closed, int x, int y) : CDTFigure(x, y), m_bClosed(closed) {}

    // Writes the picture position of every vertex handle into m_points, in
    // chain order; returns them.
    std::vector<DTPointF> SyncPoints();

    bool m_bClosed;
};

// A closed polygon measured by its area (kind 10).
class CDTArea : public CDTChain {
public:
    CDTArea() : CDTChain(true) {}
    CDTArea(int x, int y);
    static CDTDraw* Create(DTPress& press);

    HRESULT Draw() override;
    HRESULT CreateDeviceObjects() override;
    void UpdateGeometry(int index, float x, float y) override;
    void Recompute() override;
    void FormatValue(wchar_t* buffer, int size) override;

    double GetValue() const { return m_dValue; }

protected:
    void BuildGeometry() override;
};

// A smooth open curve through its vertices, measured by its length (kind 5).
class CDTCurve : public CDTChain {
public:
    CDTCurve() : CDTChain(false) {}
    CDTCurve(int x, int y);
    static CDTDraw* Create(DTPress& press);

    HRESULT Draw() override;
    HRESULT CreateDeviceObjects() override;
    void UpdateGeometry(int index, float x, float y) override;
    void Recompute() override;
    void FormatValue(wchar_t* buffer, int size) override;
    // An open curve is never filled.
    void RebuildFill() override {}

    double GetValue() const { return m_dValue; }

protected:
    void BuildGeometry() override { BuildCurve(-1); }
    // The curve through the vertex handles and, while it is dragged, the
    // midpoint handle at key.
    void BuildCurve(int key);
};

// A shape spanned by two opposite corners, with a small cross at its centre.
class CDTBox : public CDTFigure {
public:
    HRESULT CreateDeviceObjects() override;
    HRESULT ReleaseDeviceObjects() override;
    void UpdateGeometry(int index, float x, float y) override;
    void MoveBy(float dx, float dy) override;
    void MoveHandles(float dx, float dy, int rezoomed) override;
    void Recompute() override;
    void CreateHandles() override;
    void FormatValue(wchar_t* buffer, int size) override;

    DTPointF GetCentre() const { return m_ptCentre; }
    const DTBoxValues& GetValues() const { return m_values; }

protected:
    CDTBox() = default;
    CDTBox(int x, int y);

    // Values in the unit and the label text.
    virtual void ComputeValue() = 0;
    void PlaceCross();
    void DrawCross();

    IDirect3DVertexBuffer9* m_pCrossBuffer = nullptr;
    uint32_t m_clrCross = 0;
    DTPointF m_ptCentre{0, 0};
    DTBoxValues m_values;
};

// An axis-aligned rectangle: width, height and area (kind 9).
class CDTRectangle : public CDTBox {
public:
    CDTRectangle() = default;
    CDTRectangle(int x, int y) : CDTBox(x, y) {}
    static CDTDraw* Create(DTPress& press);

    HRESULT Draw() override;

protected:
    void BuildGeometry() override;
    void ComputeValue() override;
};

// An axis-aligned ellipse filling the box of its corners: radii and area
// (kind 8).
class CDTEllipse : public CDTBox {
public:
    CDTEllipse() = default;
    CDTEllipse(int x, int y);
    static CDTDraw* Create(DTPress& press);

    HRESULT Draw() override;
    // The ellipse keeps round joins whatever the line-end style.
    void RebuildEndMarks() override {}

    float GetRadiusX() const { return m_fRadiusX; }
    float GetRadiusY() const { return m_fRadiusY; }

protected:
    void BuildGeometry() override;
    void ComputeValue() override;

    float m_fRadiusX = 0.0f;
    float m_fRadiusY = 0.0f;
};
