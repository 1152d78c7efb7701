// Base of every measurement shape and the distance and length elements.
#pragma once

#include "DTElement.h"
#include "DTLabel.h"
#include "DTMeasure.h"
#include "DTShapeMath.h"

#include <cstdint>
#include <vector>

// A press with an element tool on the view. Each element class makes its
// element at one with `static CDTDraw* Create(DTPress&)` (null when it makes
// none): it sets the element's unit from the view's default for its kind and
// may change the fill and colour the element starts with.
struct DTPress {
    const CDirectUI& view;
    POINT pt;        // view pixels
    int unit;        // stays 0 for a kind without a unit
    int solid;       // the view's fill default
    uint32_t color;  // the view's line colour default
};

struct DTPoint {
    float x, y, z;
    uint32_t color;
};

class CDTDraw : public CDTElement {
public:
    CDTDraw();
    CDTDraw(int x, int y);
    ~CDTDraw() override;

    HRESULT ReleaseDeviceObjects() override;
    HRESULT OnLButtonDown(int keys, POINT* pt) override;
    HRESULT OnLButtonUp(int keys, POINT* pt) override;
    HRESULT OnMouseMove(int keys, POINT* pt) override;
    HRESULT OnMouseEnter(int keys, POINT* pt) override;
    HRESULT OnMouseLeave(int keys, POINT* pt) override;

    virtual HRESULT OnRButtonDown(int, POINT*) { return 0; }
    virtual void UpdateBounds();
    virtual void UpdateGeometry(int, float, float) {}
    virtual void MoveBy(float, float) {}
    virtual void MoveHandles(float, float, int) {}
    virtual void Recompute() {}
    virtual void CreateHandles() {}
    virtual void SetPoint(int index, float x, float y);
    virtual void SetTextColor(uint32_t color);
    virtual void FormatValue(wchar_t*, int) {}
    virtual void RecolorVertices() {}
    virtual void ReleaseVertices() {}
    virtual void RebuildFill() {}
    virtual void Hook1() {}
    virtual void Hook2() {}
    virtual void RebuildEndMarks() {}
    virtual void RefreshLabel() {}

    void SetFont(const wchar_t* font);
    void AddPoint(float x, float y);
    void ViewToImage(float x, float y, float* ix, float* iy) const;
    void ImageToView(float x, float y, float* vx, float* vy) const;
    void GetPointPixel(int index, float* x, float* y) const;
    void GetPointValue(int index, float* x, float* y) const;
    void SetPointPixel(int index, float x, float y);
    void SetPointValue(int index, float x, float y);
    void SetColor(uint32_t color);
    void SetPenWeight(int weight);
    void SetSolid(int solid);
    void SetLineCap(int cap);
    void SetTextSize(int size);
    void SetUnit(int unit);
    static const wchar_t* GetUnitName(int unit) { return DTUnitName(unit); }
    void Nudge(float dx, float dy);
    D3DVECTOR Unproject(float x, float y) const;

    int GetType() const { return m_nType; }
    int GetUnit() const { return m_nUnit; }
    // The unit the values are shown in: the element's own once its picture
    // is calibrated, pixels until then.
    int ShownUnit() const;
    uint32_t GetColor() const { return m_clrLine; }
    int GetPenWeight() const { return m_nPenWeight; }
    int GetLineWeight() const { return m_nPenWeight; }
    int GetPointCount() const { return static_cast<int>(m_handles.size()); }
    const CDTHandle* GetHandle(int i) const
    {
        return i >= 0 && i < GetPointCount() ? m_handles[static_cast<size_t>(i)] : nullptr;
    }
    // Whether the press lands on one of the shape's points (its handles).
    bool HasPointAt(POINT pt) const
    {
        return DTHitHandle(m_handles, static_cast<float>(pt.x), static_cast<float>(pt.y)) >= 0;
    }
    int GetIndex() const { return m_nIndex; }
    int IsComplete() const { return m_bComplete; }
    const wchar_t* GetValueText() const { return m_szValue; }
    int GetVertexCount() const { return m_nVertices; }
    int GetTriangleCount() const { return m_nTriangles; }
    const std::vector<DTPoint>& GetPoints() const { return m_points; }
    int GetTextSize() const { return m_nTextSize; }
    uint32_t GetTextColor() const { return m_clrText; }
    int GetSolid() const { return m_bSolid; }
    int GetLineCap() const { return m_nLineCap; }
    // Read by the settings panels and the project file writer.
    int GetLocked() const { return IsLocked(); }
    int GetFilled() const { return m_bSolid; }
    // The number the settings panel shows: the measure itself for most
    // shapes; the angle and the circles keep theirs apart (their m_dValue
    // stays 0) and say so here.
    virtual double GetResult() const { return m_dValue; }
    // False while the shape has no value to show (an angle not finished or
    // with an arm of no length): it reads "not defined" then.
    virtual bool HasResult() const { return true; }
    const wchar_t* GetFont() const { return m_pszFont; }
    // A shape read from a project file takes its image and view before it
    // is attached, so that CreateHandles can place its handles, and is a
    // finished shape once attached: no construction step follows.
    void TakeImage(CDirectUI* view, CDTImage* image)
    {
        m_pView = view;
        m_pImage = image;
    }
    void SetComplete() { m_bComplete = 1; }
    CDTLabel* GetLabel() { return &m_label; }
    // Called by a label that makes itself this shape's result label.
    void AttachLabel(CDTLabel* label) { m_pLabel = label; }
    // After the picture moved or zoomed: a complete shape's label keeps its
    // picture position, an unfinished one stays centred on the shape.
    void FollowView(float dx, float dy, int rezoomed);

    // Set by the factory.
    int m_nType;
    int m_nIndex;
    int m_bShowResult;
    int m_nDragPoint;
    float m_ptAnchor[2];

protected:
    void Redraw();
    void Notify(int index);
    bool IsCaptured() const;
    // Builds the vertex buffer from polyline runs in view pixels:
    // hairlines as lines (strip or list), thicker pens stroked to triangles.
    void BuildBuffer(const std::vector<std::vector<DTPointF>>& runs, bool lineList);
    void ReleaseBuffer();
    void ShiftBuffer(float dx, float dy);
    void RecolorBuffer();
    void DrawBuffer(bool lineList);
    void DrawHandles();
    void SetValueText(double value);
    // Creates the result label; owned labels anchor to the shape once it is
    // complete.
    void CreateLabel(bool owned);
    void PlaceLabel();
    void DrawLabel();
    // One handle per point, at most `most`, in view pixels; the handles there
    // before are deleted.
    void HandlesFromPoints(size_t most = static_cast<size_t>(-1));
    // One point per handle, in picture pixels.
    void PointsFromHandles();
    // Chains of vertex handles with midpoint handles between them (lines,
    // areas, curves) follow a pan or a zoom.
    void FollowVertexHandles(float dx, float dy, int rezoomed);
    // Follows a pan (every handle and the shape move by dx, dy) or a zoom
    // (the handles go back onto their points), for the first `most` handles.
    void ShiftHandles(float dx, float dy, int rezoomed, size_t most = static_cast<size_t>(-1));

    int m_bSolid;
    uint32_t m_clrLine;
    int m_nPenWeight;
    int m_nLineCap;
    int m_nTextSize;
    uint32_t m_clrText;
    int m_nUnit;
    wchar_t* m_pszFont;
    int m_bComplete;
    int m_bDragAll;
    std::vector<DTPoint> m_points;
    std::vector<CDTHandle*> m_handles;
    std::vector<DTPointF> m_outline;
    CDTLabel m_label;
    wchar_t m_szValue[256];
    double m_dValue;
    IDirect3DVertexBuffer9* m_pVertexBuffer;
    int m_nVertices;
    int m_nTriangles;
};

// The straight distance between two points, with a bar across each end.
class CDTDistance : public CDTDraw {
public:
    CDTDistance() = default;
    CDTDistance(int x, int y);
    static CDTDraw* Create(DTPress& press);

    HRESULT Draw() override;
    HRESULT CreateDeviceObjects() override;
    HRESULT ReleaseDeviceObjects() override;
    void UpdateGeometry(int index, float x, float y) override;
    void MoveBy(float dx, float dy) override;
    void MoveHandles(float dx, float dy, int rezoomed) override;
    void Recompute() override;
    void CreateHandles() override;
    void FormatValue(wchar_t* buffer, int size) override;
    void RecolorVertices() override;
    void ReleaseVertices() override;
    void RebuildFill() override { ReleaseVertices(); }
    void RebuildEndMarks() override { ReleaseVertices(); }

    double GetValue() const { return m_dValue; }
    const DTPointF* GetBars() const { return m_bars; }

private:
    void Build();
    DTPointF m_bars[4]{};
};

// The length of a polyline; midpoint handles become new points when dragged.
class CDTLine : public CDTDraw {
public:
    CDTLine() = default;
    CDTLine(int x, int y);
    static CDTDraw* Create(DTPress& press);

    HRESULT Draw() override;
    HRESULT CreateDeviceObjects() override;
    HRESULT ReleaseDeviceObjects() override;
    HRESULT OnLButtonUp(int keys, POINT* pt) override;
    void UpdateGeometry(int index, float x, float y) override;
    void MoveBy(float dx, float dy) override;
    void MoveHandles(float dx, float dy, int rezoomed) override;
    void Recompute() override;
    void CreateHandles() override;
    void FormatValue(wchar_t* buffer, int size) override;
    void RecolorVertices() override;
    void ReleaseVertices() override;
    void RebuildEndMarks() override { ReleaseVertices(); }

    double GetValue() const { return m_dValue; }

private:
    void BuildGeometry();
};

// The calibration ruler: a two-point bar with graduation ticks that every
// image owns as its first child.
class CDTRuler : public CDTDraw {
public:
    CDTRuler();
    ~CDTRuler() override;

    HRESULT Draw() override;
    HRESULT CreateDeviceObjects() override;
    HRESULT ReleaseDeviceObjects() override;
    HRESULT RestoreDeviceObjects() override;
    void UpdateGeometry(int index, float x, float y) override;
    void MoveBy(float dx, float dy) override;
    void MoveHandles(float dx, float dy, int rezoomed) override;
    void Recompute() override;
    void CreateHandles() override;
    void RecolorVertices() override;
    void ReleaseVertices() override;
    void RebuildEndMarks() override { ReleaseVertices(); }

    void SetOption(bool fixed) { m_bFixedLength = fixed; }
    // Frees both ends for calibrating and lays the ruler where the user can
    // grab each of them on the picture (DTRulerPlaceForCalibration).
    void PlaceForCalibration();
    // Pulls point 1 to a real length in centimetres.
    void SetLength(float length);
    double GetPixelLength() const;
    void SetImagePoint(int index, float x, float y);
    double MeasureLength() const;
    float GetLength() const { return m_fLength; }
    // The length in centimetres without moving the bar; the next Recompute
    // pulls a fixed-length ruler to it.
    void TakeLength(float length) { m_fLength = length; }
    void SetUnitCode(int unit) { m_nUnit = unit; }
    size_t GetTickCount() const { return m_ticks.size() / 2; }

private:
    void Build();
    void ReleaseTicks();

    float m_fLength;
    bool m_bFixedLength;
    // The inner ticks, foot and outer end each, in view pixels.
    std::vector<DTPointF> m_ticks;
};

// Shapes fitted to a few clicked points (the circle, the arc and the point
// set): finished once they have enough points, their value computed from
// the points.
class CDTFittedShape : public CDTDraw {
public:
    explicit CDTFittedShape(size_t fittedPoints) : m_nFittedPoints(fittedPoints) {}

    void Recompute() override;
    void CreateHandles() override;
    void RecolorVertices() override;
    virtual void ComputeValue() = 0;

private:
    size_t m_nFittedPoints;
};
