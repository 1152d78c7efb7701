/*
 * Implements the distance element, two handles with a bar at each end, and the length element, a
 * polyline that grows by dragging midpoints. Handles are in view coordinates and m_points in image
 * coordinates; Recompute carries the handles over into the points and takes the value from those.
 * CreateDeviceObjects builds label, buffer, bounds and value in turn, and Draw does nothing until
 * the buffer exists. After handles move, the buffer is either shifted or built anew from them.
 */
#include "measure/elements/DTDraw.h"

#include "measure/elements/DTImage.h"
#include "measure/elements/DTMeasure.h"
#include "measure/elements/DirectUI.h"

#include <cmath>

namespace {

double Distance(const DTPoint& a, const DTPoint& b)
{
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Without an image the default calibration is used.
double Calibrated(const CDTImage* image, double pixels, int unit)
{
    DTCalibration cal;
    if (image)
        cal = image->GetCalibration();
    return cal.Display(pixels, unit);
}

}  // namespace

// ---- distance ----

CDTDistance::CDTDistance(int x, int y) : CDTDraw(x, y)
{
    // Both handles start on the pressed spot but only one point exists yet; until there are two,
    // Recompute and MoveHandles return early.
    AddPoint(static_cast<float>(x), static_cast<float>(y));
    m_handles.push_back(new CDTHandle(static_cast<float>(x), static_cast<float>(y)));
    m_handles.push_back(new CDTHandle(static_cast<float>(x), static_cast<float>(y)));
}

CDTDraw* CDTDistance::Create(DTPress& press)
{
    // The view's current unit is handed back through the press.
    press.unit = press.view.m_nDistanceUnit;
    return new CDTDistance(press.pt.x, press.pt.y);
}

void CDTDistance::Build()
{
    if (m_handles.size() < 2)
        return;
    const DTPointF h0{m_handles[0]->x(), m_handles[0]->y()};
    const DTPointF h1{m_handles[1]->x(), m_handles[1]->y()};
    DTDistanceBars(h0, h1, m_bars);
    // Three separate strips, the line and one bar per end, so that nothing joins the bars to each
    // other.
    BuildBuffer({{h0, h1}, {m_bars[0], m_bars[1]}, {m_bars[2], m_bars[3]}}, true);
}

HRESULT CDTDistance::CreateDeviceObjects()
{
    CreateLabel(true);
    Build();
    UpdateBounds();
    Recompute();
    return 0;
}

HRESULT CDTDistance::ReleaseDeviceObjects()
{
    ReleaseBuffer();
    return CDTDraw::ReleaseDeviceObjects();
}

HRESULT CDTDistance::Draw()
{
    if (!m_pVertexBuffer)
        return 0;
    DrawBuffer(true);
    DrawLabel();
    DrawHandles();
    return 0;
}

// The arguments aren't needed: the handles already hold the new position, and moving either one
// turns both bars.
void CDTDistance::UpdateGeometry(int, float, float) { Build(); }

void CDTDistance::MoveBy(float dx, float dy)
{
    if (m_pVertexBuffer && m_nVertices)
        ShiftBuffer(dx, dy);
}

void CDTDistance::MoveHandles(float dx, float dy, int rezoomed)
{
    if (m_handles.size() < 2 || m_points.size() < 2)
        return;
    ShiftHandles(dx, dy, rezoomed);
    UpdateBounds();
    // The bars have a fixed length in view pixels, so after a zoom they can't just be shifted and
    // are built anew from the moved handles.
    if (rezoomed)
        Build();
}

// Measures between image points, so the value doesn't depend on the zoom.
void CDTDistance::Recompute()
{
    if (m_handles.size() < 2 || m_points.size() < 2)
        return;
    for (size_t i = 0; i < 2; ++i)
        ViewToImage(m_handles[i]->x(), m_handles[i]->y(), &m_points[i].x, &m_points[i].y);
    SetValueText(Calibrated(m_pImage, Distance(m_points[0], m_points[1]), ShownUnit()));
}

void CDTDistance::CreateHandles() { HandlesFromPoints(2); }

void CDTDistance::FormatValue(wchar_t* buffer, int size) { DTFormatValue(buffer, size, m_dValue, ShownUnit()); }

void CDTDistance::RecolorVertices() { RecolorBuffer(); }

void CDTDistance::ReleaseVertices()
{
    // Rebuilds the buffer in place, and only if one with vertices was there before.
    if (m_pVertexBuffer && m_nVertices)
        Build();
}

// ---- length ----

CDTLine::CDTLine(int x, int y) : CDTDraw(x, y)
{
    AddPoint(static_cast<float>(x), static_cast<float>(y));
    m_handles.push_back(new CDTHandle(static_cast<float>(x), static_cast<float>(y)));
    m_handles.push_back(new CDTHandle(static_cast<float>(x), static_cast<float>(y)));
}

CDTDraw* CDTLine::Create(DTPress& press)
{
    press.unit = press.view.m_nLengthUnit;
    return new CDTLine(press.pt.x, press.pt.y);
}

void CDTLine::BuildGeometry()
{
    // Midpoint handles go into the strip too, so a midpoint being dragged bends the line at once.
    std::vector<DTPointF> line;
    for (const CDTHandle* h : m_handles)
        line.push_back(DTPointF{h->x(), h->y()});
    BuildBuffer({line}, false);
}

HRESULT CDTLine::CreateDeviceObjects()
{
    CreateLabel(true);
    // Comes before the geometry and the value, both of which walk the full handle list.
    DTInsertMidHandles(m_handles);
    BuildGeometry();
    UpdateBounds();
    Recompute();
    return 0;
}

HRESULT CDTLine::ReleaseDeviceObjects()
{
    ReleaseBuffer();
    return CDTDraw::ReleaseDeviceObjects();
}

HRESULT CDTLine::Draw()
{
    if (!m_pVertexBuffer)
        return 0;
    DrawBuffer(false);
    DrawLabel();
    DrawHandles();
    return 0;
}

// Letting go of a dragged midpoint makes it a vertex; any other release goes straight to the base
// class.
HRESULT CDTLine::OnLButtonUp(int keys, POINT* pt)
{
    if (pt && m_bComplete &&
        DTPromoteMidHandle(m_handles, m_nDragPoint, pt->x - m_ptAnchor[0], pt->y - m_ptAnchor[1])) {
        // Makes room for the new vertex; Recompute below overwrites the zeros.
        AddPoint(0, 0);
        UpdateBounds();
        // The promotion shifted the handles, so the old index no longer names the dragged one.
        m_nDragPoint = -1;
        DTUpdateMidHandles(m_handles);
        BuildGeometry();
        Recompute();
        Redraw();
    }
    return CDTDraw::OnLButtonUp(keys, pt);
}

// Moving a vertex re-centres its midpoints and updates the value. While a midpoint is dragged only
// the line follows; points and value wait for the release.
void CDTLine::UpdateGeometry(int index, float, float)
{
    if (index >= 0 && index < GetPointCount() && !m_handles[static_cast<size_t>(index)]->IsSelected()) {
        DTUpdateMidHandles(m_handles);
        Recompute();
    }
    BuildGeometry();
}

void CDTLine::MoveBy(float dx, float dy)
{
    if (m_pVertexBuffer && m_nVertices)
        ShiftBuffer(dx, dy);
}

void CDTLine::MoveHandles(float dx, float dy, int rezoomed)
{
    FollowVertexHandles(dx, dy, rezoomed);
    if (rezoomed)
        BuildGeometry();
}

// Only vertices become points: handles A m B m C fill three. Missing points are appended, and the
// sum runs to p, so surplus points at the end don't count.
void CDTLine::Recompute()
{
    size_t p = 0;
    for (const CDTHandle* h : m_handles) {
        if (h->IsSelected())
            continue;
        if (p >= m_points.size())
            m_points.push_back(DTPoint{0, 0, 0, m_clrLine});
        ViewToImage(h->x(), h->y(), &m_points[p].x, &m_points[p].y);
        ++p;
    }
    double length = 0;
    for (size_t i = 1; i < p; ++i)
        length += Distance(m_points[i - 1], m_points[i]);
    SetValueText(Calibrated(m_pImage, length, ShownUnit()));
}

void CDTLine::CreateHandles() { HandlesFromPoints(); }

void CDTLine::FormatValue(wchar_t* buffer, int size) { DTFormatValue(buffer, size, m_dValue, ShownUnit()); }

void CDTLine::RecolorVertices() { RecolorBuffer(); }

void CDTLine::ReleaseVertices()
{
    if (m_pVertexBuffer && m_nVertices)
        BuildGeometry();
}
