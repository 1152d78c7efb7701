// The circle element and what it shares with the arc: construction by
// clicks, the fit, the centre cross, editing with Shift and the drawing.
#include "measure/elements/DTCircle.h"

#include "measure/elements/DTCircleMath.h"
#include "measure/elements/DTImage.h"
#include "DTShapeVertex.h"
#include "measure/elements/DirectUI.h"
#include "measure/geometry/PEllipse.h"
#include "measure/geometry/PPath.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const double Pi = 3.141592653589793;

// Paths and polygons come from factory functions, so they go back through the matching destroy
// functions and not through delete.
struct PathDeleter {
    void operator()(PPath* p) const { DestroyPath(p); }
};
struct PolygonDeleter {
    void operator()(PPolygon* p) const { DestroyPolygon(p); }
};

}  // namespace

CDTCircleBase::CDTCircleBase(const POINT* first) : CDTFittedShape(3)
{
    // Without a first point the shape starts with no points or handles from here.
    if (!first)
        return;
    const float x = static_cast<float>(first->x), y = static_cast<float>(first->y);
    AddPoint(x, y);
    m_handles.push_back(new CDTHandle(x, y));
}

// Circles and arcs start as outlines whatever the fill default says; both
// measure in the view's circle unit.
CDTDraw* CDTCircle::Create(DTPress& press)
{
    press.unit = press.view.m_nCircleUnit;
    press.solid = 0;
    return new CDTCircle(&press.pt);
}

CDTDraw* CDTArc::Create(DTPress& press)
{
    press.unit = press.view.m_nCircleUnit;
    press.solid = 0;
    return new CDTArc(&press.pt);
}

CDTCircleBase::~CDTCircleBase() { DTReleaseShapeBuffer(m_pCrossBuffer); }

std::vector<DTPointF> CDTCircleBase::HandleCentres() const
{
    std::vector<DTPointF> c;
    c.reserve(m_handles.size());
    for (const CDTHandle* h : m_handles)
        c.push_back(DTPointF{h->x(), h->y()});
    return c;
}

// Fits the stored points, whereas UpdateCentre fits the handles, so the measured radius is
// separate from the drawn one. Only the three-point case can fail, and then r is not written. An
// empty list succeeds with radius 0.
bool CDTCircleBase::FitPoints(float* r) const
{
    std::vector<DTPointF> p;
    p.reserve(m_points.size());
    for (const DTPoint& q : m_points)
        p.push_back(DTPointF{q.x, q.y});
    float cx, cy;
    if (p.size() == 3)
        return CircleFromThreePoints(p[0], p[1], p[2], &cx, &cy, r);
    CircleFromPoints(p, &cx, &cy, r);
    return true;
}

double CDTCircleBase::ToUnit(double pixels) const
{
    // Without an image the default-constructed calibration does the conversion.
    DTCalibration cal;
    if (m_pImage)
        cal = m_pImage->GetCalibration();
    return cal.Display(pixels, ShownUnit());
}

void CDTCircleBase::CopyValue(wchar_t* buffer, int size) const
{
    if (!buffer || size <= 0)
        return;
    int i = 0;
    // Stops at the terminator, at 255 characters or when the buffer is full, whichever comes
    // first, leaving room for the closing zero.
    for (; i < size - 1 && i < 255 && m_szValue[i]; ++i)
        buffer[i] = m_szValue[i];
    buffer[i] = 0;
}

// Has to run before TakeTriangles, which appends to m_outline and would otherwise add the new
// shape to the old one.
void CDTCircleBase::ResetGeometry()
{
    m_outline.clear();
    ReleaseBuffer();
    m_nPrimitives = 0;
}

// Flattens the store's triangles into a plain list of three points each, so 10 triangles give 30
// vertices and 10 primitives. The points stay in m_outline as well as in the buffer, which lets
// ShiftGeometry move the shape without tessellating it again.
template <class Store>
void CDTCircleBase::TakeTriangles(Store* store)
{
    store->Tessellate();
    const int n = store->GetTriangleCount();
    for (int t = 0; t < n; ++t) {
        const PTriangle* tri = store->GetTriangle(t);
        if (!tri)
            continue;
        for (const PVertex3* v : tri->v)
            m_outline.push_back(DTPointF{static_cast<float>(v->x), static_cast<float>(v->y)});
    }
    m_nVertices = static_cast<int>(m_outline.size());
    m_nPrimitives = m_nVertices / 3;
    if (m_nVertices <= 0)
        return;
    m_pVertexBuffer = DTCreateShapeBuffer(m_pView ? m_pView->GetDevice() : nullptr, m_nVertices);
    DTFillBuffer(m_pVertexBuffer, m_outline.data(), m_nVertices, m_clrLine,
                 [this](float x, float y) { return Unproject(x, y); });
}

// The circle's and the arc's stores.
template void CDTCircleBase::TakeTriangles<PPath>(PPath*);
template void CDTCircleBase::TakeTriangles<PPolygon>(PPolygon*);

namespace {

// Vertices of one walk over a source: move-to and line-to count one each, an
// end of polygon counts one and ends the walk. last gets the last vertex.
int CountWalk(PGraphic& source, DTPointF* last)
{
    // Rewinding first means that an earlier walk over the same source does not affect the count.
    source.Rewind();
    int count = 0;
    for (;;) {
        double x = 0, y = 0;
        const unsigned cmd = source.Vertex(&x, &y);
        if (PIsStop(cmd))
            break;
        if (PIsEndPoly(cmd)) {
            ++count;
            break;
        }
        if (PIsMoveTo(cmd) || PIsLineTo(cmd)) {
            ++count;
            if (last)
                *last = DTPointF{static_cast<float>(x), static_cast<float>(y)};
        }
    }
    return count;
}

}  // namespace

int CDTCircleBase::CountVertices(PGraphic& source, DTPointF* last) { return CountWalk(source, last); }

// Walks the source twice, once to count and once to collect, with the lead points placed in front.
// In this mode m_nPrimitives holds the number of points, and Draw subtracts one to get the lines.
// A move-to, three line-tos and an end of polygon give 5 points and 4 lines.
void CDTCircleBase::TakeHairline(PGraphic& source, const std::vector<DTPointF>& lead)
{
    const int count = CountWalk(source, nullptr) + static_cast<int>(lead.size());
    m_nPrimitives = m_nVertices = count;
    if (count <= 0)
        return;
    m_outline = lead;
    source.Rewind();
    while (static_cast<int>(m_outline.size()) < count) {
        double x = 0, y = 0;
        const unsigned cmd = source.Vertex(&x, &y);
        if (PIsStop(cmd))
            break;
        if (PIsEndPoly(cmd)) {
            // Close the ring on its first point.
            m_outline.push_back(m_outline.empty() ? DTPointF{static_cast<float>(x), static_cast<float>(y)}
                                                  : m_outline.front());
            break;
        }
        if (PIsMoveTo(cmd) || PIsLineTo(cmd))
            m_outline.push_back(DTPointF{static_cast<float>(x), static_cast<float>(y)});
    }
    // The counts are taken again from what was collected, so the buffer size and the outline agree
    // even if the second walk ended early.
    m_nPrimitives = m_nVertices = static_cast<int>(m_outline.size());
    m_pVertexBuffer = DTCreateShapeBuffer(m_pView ? m_pView->GetDevice() : nullptr, m_nVertices);
    DTFillBuffer(m_pVertexBuffer, m_outline.data(), m_nVertices, m_clrLine,
                 [this](float x, float y) { return Unproject(x, y); });
}

void CDTCircleBase::WriteCross()
{
    if (!m_pCrossBuffer)
        return;
    const float cx = m_ptCentre.x, cy = m_ptCentre.y;
    // The four ends make two separate lines, each reaching 5 to either side of the centre, in the
    // pairs that the line list in Draw expects.
    const DTPointF ends[4] = {{cx - 5, cy}, {cx + 5, cy}, {cx, cy - 5}, {cx, cy + 5}};
    DTWritePositions(m_pCrossBuffer, ends, 4, [this](float x, float y) { return Unproject(x, y); });
}

// Refits the circle to the handles. Three handles give the circle through them, and more give the
// smallest circle enclosing them. If the fit fails, the last centre and radius are kept but
// m_bFitted turns false, and CDTCircle::BuildGeometry then leaves the outline empty.
void CDTCircleBase::UpdateCentre()
{
    if (m_handles.size() < 3)
        return;
    const std::vector<DTPointF> c = HandleCentres();
    float cx = 0, cy = 0, r = 0;
    if (c.size() == 3) {
        m_bFitted = CircleFromThreePoints(c[0], c[1], c[2], &cx, &cy, &r);
    } else {
        CircleFromPoints(c, &cx, &cy, &r);
        m_bFitted = true;
    }
    if (m_bFitted) {
        m_ptCentre.x = cx;
        m_ptCentre.y = cy;
        m_fRadius = r;
    }
    WriteCross();
}

HRESULT CDTCircleBase::CreateDeviceObjects()
{
    CreateLabel(true);
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    DTReleaseShapeBuffer(m_pCrossBuffer);
    if (device) {
        m_pCrossBuffer = DTCreateShapeBuffer(device, 4);
        // The cross gets its colour here with placeholder positions; WriteCross, called from
        // UpdateCentre, later rewrites the positions alone.
        const DTPointF origin[4] = {};
        DTFillBuffer(m_pCrossBuffer, origin, 4, m_clrLine, [](float, float) { return D3DVECTOR{0, 0, 0}; });
    }
    // The centre and radius must be current before BuildGeometry, which reads them and not the
    // handles.
    UpdateCentre();
    BuildGeometry();
    UpdateBounds();
    Recompute();
    return 0;
}

HRESULT CDTCircleBase::ReleaseDeviceObjects()
{
    DTReleaseShapeBuffer(m_pCrossBuffer);
    ReleaseBuffer();
    m_nPrimitives = 0;
    return CDTDraw::ReleaseDeviceObjects();
}

HRESULT CDTCircleBase::Draw()
{
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!device)
        return 0;
    DTBeginShapeStages(device);
    if (m_pVertexBuffer) {
        device->SetStreamSource(0, m_pVertexBuffer, 0, sizeof(DTShapeVertex));
        m_pView->SetAntialias(TRUE);
        // This must match the choice made when the geometry was built, because m_nPrimitives
        // counts triangles in one case and strip points in the other.
        if (m_bSolid || m_nPenWeight >= 2) {
            if (m_nPrimitives > 0)
                device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(m_nPrimitives));
        } else if (m_nPrimitives > 1) {
            device->DrawPrimitive(D3DPT_LINESTRIP, 0, static_cast<UINT>(m_nPrimitives - 1));
        }
        m_pView->SetAntialias(FALSE);
        // The cross and the label are drawn only along with an outline, so a shape still short of
        // three points shows just its handles.
        if (m_pCrossBuffer) {
            device->SetStreamSource(0, m_pCrossBuffer, 0, sizeof(DTShapeVertex));
            device->DrawPrimitive(D3DPT_LINELIST, 0, 2);
        }
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        DrawLabel();
    }
    const bool selected = m_pImage && m_pImage->GetSelected() == this;
    // Handle marks appear while the pointer is over the shape, while it is selected and throughout
    // construction.
    if (!m_bHover && !selected && m_bComplete)
        return 0;
    DTDrawHandleMarks(device, m_handles, m_bHover || !m_bComplete, selected, m_rcBounds);
    return 0;
}

HRESULT CDTCircleBase::OnLButtonDown(int keys, POINT* pt)
{
    if (!pt)
        return 0;
    const float px = static_cast<float>(pt->x), py = static_cast<float>(pt->y);
    if (!m_bComplete) {
        // Every press adds a point; from the third on the circle shows.
        m_points.push_back(DTPoint{px, py, 0, m_clrLine});
        m_handles.push_back(new CDTHandle(px, py));
        if (m_handles.size() >= 3) {
            UpdateCentre();
            BuildGeometry();
        }
        Redraw();
        return 0;
    }
    m_ptAnchor[0] = m_ptAnchor[1] = 0;
    // Each press on a finished shape starts from a cleared drag state, so nothing carries over
    // from the last drag.
    m_nDragPoint = -1;
    m_bDragAll = 0;
    const int hit = DTHitHandle(m_handles, px, py);
    if (hit >= 0) {
        const CDTHandle* h = m_handles[static_cast<size_t>(hit)];
        if (keys & MK_SHIFT) {
            // Shift pulls a new point out of the grabbed one.
            CDTHandle* copy = new CDTHandle(h->x(), h->y());
            // Going from three handles to four also changes the fit, from the circle through the
            // points to the smallest one enclosing them.
            m_handles.push_back(copy);
            m_nDragPoint = static_cast<int>(m_handles.size()) - 1;
            m_points.push_back(DTPoint{px, py, 0, m_clrLine});
            h = copy;
        } else {
            m_nDragPoint = hit;
        }
        // For a grabbed handle the anchor is the pointer's offset from its centre: a press at
        // (103,50) on a handle at (100,48) stores (3,2). For a miss, the anchor is the pointer
        // position itself and the whole shape is dragged.
        m_ptAnchor[0] = px - h->x();
        m_ptAnchor[1] = py - h->y();
    } else {
        m_ptAnchor[0] = px;
        m_ptAnchor[1] = py;
        m_bDragAll = 1;
    }
    if (m_pView)
        m_pView->SetCapturedElement(this);
    return 0;
}

HRESULT CDTCircleBase::OnLButtonUp(int keys, POINT* pt)
{
    // Under construction the release of a click changes nothing; the right
    // button finishes the shape.
    if (!m_bComplete)
        return 0;
    return CDTDraw::OnLButtonUp(keys, pt);
}

HRESULT CDTCircleBase::OnRButtonDown(int, POINT*)
{
    if (m_bComplete)
        return 0;
    m_bComplete = 1;
    // ComputeValue fits the stored points, so they have to be brought up to date from the handles
    // before the value is worked out.
    PointsFromHandles();
    UpdateCentre();
    BuildGeometry();
    UpdateBounds();
    PointsFromHandles();
    ComputeValue();
    if (m_szValue[0])
        m_label.SetText(m_szValue);
    // The label is measured only after its text is set. Its middle goes to the middle of the
    // bounds: between 100 and 200, a label 40 wide starts at (100 + 200 - 40) / 2 = 130.
    const int w = m_label.GetWidth(), h = m_label.GetHeight();
    if (w > 0 && h > 0)
        m_label.SetPosition((m_rcBounds.left + m_rcBounds.right - w) / 2, (m_rcBounds.top + m_rcBounds.bottom - h) / 2);
    m_label.Anchor();
    if (m_pView)
        m_pView->SetCapturedElement(nullptr);
    Redraw();
    // The fit is final: the settings panel shows its radius.
    Notify(-1);
    return 0;
}

void CDTCircleBase::UpdateGeometry(int, float, float)
{
    // Until the shape is complete, a third handle is derived from the first two, which overrides
    // any position it had.
    if (!m_bComplete && m_handles.size() >= 3) {
        const DTPointF c = DTEquilateralCorner(DTPointF{m_handles[0]->x(), m_handles[0]->y()},
                                               DTPointF{m_handles[1]->x(), m_handles[1]->y()});
        m_handles[2]->MoveTo(c.x, c.y);
    }
    UpdateCentre();
    BuildGeometry();
}

void CDTCircleBase::MoveBy(float dx, float dy) { ShiftGeometry(dx, dy); }

// Moves the outline points, the centre and the cross by the same amount without a new fit, as a
// shift leaves the radius unchanged. The handles are not touched here.
void CDTCircleBase::ShiftGeometry(float dx, float dy)
{
    if (m_pVertexBuffer && m_nVertices > 0) {
        // Taking the smaller count keeps the loop and the buffer write within both the outline and
        // the buffer.
        const int n = std::min(m_nVertices, static_cast<int>(m_outline.size()));
        for (int i = 0; i < n; ++i) {
            m_outline[static_cast<size_t>(i)].x += dx;
            m_outline[static_cast<size_t>(i)].y += dy;
        }
        DTWritePositions(m_pVertexBuffer, m_outline.data(), n, [this](float x, float y) { return Unproject(x, y); });
    }
    m_ptCentre.x += dx;
    m_ptCentre.y += dy;
    WriteCross();
}

void CDTCircleBase::MoveHandles(float dx, float dy, int rezoomed)
{
    ShiftHandles(dx, dy, rezoomed);
    UpdateBounds();
    // A zoom changes the distances between the handles, so the radius has to be fitted again. On a
    // plain shift this method leaves the outline and cross alone; ShiftGeometry is what moves
    // those.
    if (rezoomed) {
        UpdateCentre();
        BuildGeometry();
    }
    PlaceLabel();
}

void CDTCircleBase::RecolorVertices()
{
    CDTFittedShape::RecolorVertices();
    DTRecolorBuffer(m_pCrossBuffer, 4, m_clrLine);
}

// Rebuilds the outline as well as dropping it, but only if one exists; without a vertex buffer
// nothing happens. RebuildFill relies on this, since filled and outlined circles need different
// vertices.
void CDTCircleBase::ReleaseVertices()
{
    if (!m_pVertexBuffer || m_nVertices <= 0)
        return;
    ResetGeometry();
    UpdateCentre();
    BuildGeometry();
}

void CDTCircleBase::RebuildFill() { ReleaseVertices(); }

// ---- circle ----

void CDTCircle::BuildGeometry()
{
    if (m_handles.size() < 3)
        return;
    // The old geometry goes before the fit is checked, so a circle that can no longer be fitted
    // does not stay on screen.
    ResetGeometry();
    if (!m_bFitted)
        return;
    PEllipse ellipse;
    ellipse.Init(m_ptCentre.x, m_ptCentre.y, m_fRadius, m_fRadius, 0);
    // A solid circle is tessellated as a disc, a pen weight up to 1 becomes a line strip, and a
    // heavier pen becomes a ring of triangles with that width.
    if (m_bSolid) {
        std::unique_ptr<PPolygon, PolygonDeleter> disc(CreatePolygon());
        if (!disc)
            return;
        disc->StartNewPath();
        disc->JoinPath(ellipse);
        disc->ClosePolygon();
        TakeTriangles(disc.get());
    } else if (m_nPenWeight <= 1) {
        TakeHairline(ellipse, {});
    } else {
        std::unique_ptr<PPath, PathDeleter> ring(CreatePath());
        if (!ring)
            return;
        ring->StartNewPath();
        ring->JoinPath(ellipse);
        ring->ClosePolygon();
        ring->SetWidth(m_nPenWeight);
        TakeTriangles(ring.get());
    }
}

void CDTCircle::ComputeValue()
{
    float r = 0;
    if (!FitPoints(&r)) {
        m_dRadius = m_dArea = 0;
        DTFormatUndefined(m_szValue, 256);
        return;
    }
    // The radius is converted before it is squared, so the area comes out in square units. If 10
    // pixels convert to 5 units, the area is Pi * 25, about 78.54; converting the pixel area once
    // would apply the scale only once.
    const double R = ToUnit(r);
    m_dArea = Pi * R * R;
    m_dRadius = R;
    DTFormatCircleValue(m_szValue, 256, R, ShownUnit());
}

void CDTCircle::FormatValue(wchar_t* buffer, int size)
{
    // The value is worked out afresh, so the text follows the current points, calibration and
    // unit.
    ComputeValue();
    CopyValue(buffer, size);
}
