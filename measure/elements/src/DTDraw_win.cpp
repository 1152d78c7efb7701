/*
 * Gives drawable shapes their common parts: dragging by handles, style, value label and vertex
 * buffer, while derived classes supply the geometry and the value. Handles are in view pixels;
 * points are picture pixels once the shape is complete and view pixels while it is being drawn, so
 * pans and zooms treat the two stages differently. An edit moves handles, then refreshes geometry
 * and bounds, then recomputes the value and redraws. Bounds come before the value because the
 * label is placed from them.
 */
#include "measure/elements/DTDraw.h"

#include "measure/elements/DTImage.h"
#include "measure/elements/DTMeasure.h"
#include "DTShapeVertex.h"
#include "measure/elements/DirectUI.h"
#include "measure/geometry/PPath.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <memory>

namespace {

const DWORD ShapeFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
// These vertices are already in screen space, so handles and the selection frame are drawn at view
// pixels without Unproject.
const DWORD FrameFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// The member order must match ShapeFvf, position and then diffuse colour, and DrawBuffer uses the
// size as its stride.
struct ShapeVertex {
    float x, y, z;
    DWORD color;
};

// A path from CreatePath has to go back through DestroyPath, so unique_ptr needs this in place of
// plain delete.
struct PathDeleter {
    void operator()(PPath* p) const { DestroyPath(p); }
};

}  // namespace

CDTDraw::CDTDraw()
    : m_nType(0), m_nIndex(0), m_bShowResult(1), m_nDragPoint(-1), m_ptAnchor{0, 0}, m_bSolid(1),
      m_clrLine(0xFFFF0000u), m_nPenWeight(1), m_nLineCap(0), m_nTextSize(16), m_clrText(0xFF0000FFu), m_nUnit(0),
      m_pszFont(nullptr), m_bComplete(0), m_bDragAll(0), m_szValue(), m_dValue(0), m_pVertexBuffer(nullptr),
      m_nVertices(0), m_nTriangles(0)
{}

CDTDraw::CDTDraw(int x, int y) : CDTDraw() { AddPoint(static_cast<float>(x), static_cast<float>(y)); }

// The shape owns its handles, its copy of the font name and its reference to the vertex buffer.
CDTDraw::~CDTDraw()
{
    for (CDTHandle* h : m_handles)
        delete h;
    m_handles.clear();
    delete[] m_pszFont;
    ReleaseBuffer();
}

HRESULT CDTDraw::ReleaseDeviceObjects()
{
    m_label.Release();
    return 0;
}

void CDTDraw::CreateLabel(bool owned)
{
    m_label.Create(m_pView, m_pszFont, m_clrText, m_nTextSize);
    if (owned)
        m_label.SetOwner(this);
}

// Every old handle is deleted, so handle pointers taken earlier are no longer valid. At most the
// given number of handles is made, even if there are more points.
void CDTDraw::HandlesFromPoints(size_t most)
{
    for (CDTHandle* h : m_handles)
        delete h;
    m_handles.clear();
    for (size_t i = 0; i < most && i < m_points.size(); ++i) {
        float vx, vy;
        ImageToView(m_points[i].x, m_points[i].y, &vx, &vy);
        m_handles.push_back(new CDTHandle(vx, vy));
    }
}

void CDTDraw::PointsFromHandles()
{
    // Points are cut or extended to match the handles. Added ones take the current line colour,
    // while those already there keep their own.
    m_points.resize(m_handles.size(), DTPoint{0, 0, 0, m_clrLine});
    for (size_t i = 0; i < m_handles.size(); ++i)
        ViewToImage(m_handles[i]->x(), m_handles[i]->y(), &m_points[i].x, &m_points[i].y);
}

// With rezoomed set, dx and dy are ignored and positions come from the mappings; otherwise
// everything pans by dx and dy. The limit applies to handles, not to the points of an unfinished
// shape.
void CDTDraw::ShiftHandles(float dx, float dy, int rezoomed, size_t most)
{
    if (rezoomed && !m_bComplete && m_pImage) {
        // Under construction the points are view pixels of the layout
        // before the zoom, not picture pixels: carry them over through the
        // picture.
        const DTViewMapping before = m_pImage->GetPreviousMapping();
        const DTViewMapping after = m_pImage->GetMapping();
        auto follow = [&](float x, float y, float* vx, float* vy) {
            float ix, iy;
            before.ViewToImage(x, y, &ix, &iy);
            after.ImageToView(ix, iy, vx, vy);
        };
        for (size_t i = 0; i < most && i < m_handles.size(); ++i) {
            float vx, vy;
            follow(m_handles[i]->x(), m_handles[i]->y(), &vx, &vy);
            m_handles[i]->MoveTo(vx, vy);
        }
        for (DTPoint& p : m_points)
            follow(p.x, p.y, &p.x, &p.y);
        return;
    }
    for (size_t i = 0; i < most && i < m_handles.size(); ++i) {
        if (!rezoomed) {
            m_handles[i]->MoveTo(m_handles[i]->x() + dx, m_handles[i]->y() + dy);
        } else if (i < m_points.size()) {
            float vx, vy;
            // Handles of a complete shape are placed from the picture points and not scaled from
            // their old position, so repeated zooms add up no rounding error.
            ImageToView(m_points[i].x, m_points[i].y, &vx, &vy);
            m_handles[i]->MoveTo(vx, vy);
        }
    }
    // A pan leaves picture pixels unchanged, so the points move only while they are still view
    // pixels.
    if (!rezoomed && !m_bComplete)
        for (DTPoint& p : m_points) {
            p.x += dx;
            p.y += dy;
        }
    if (!rezoomed)
        MoveBy(dx, dy);
}

void CDTDraw::FollowVertexHandles(float dx, float dy, int rezoomed)
{
    // After a zoom the vertex handles go back onto their picture points (a
    // handle being dragged stays under the pointer) and the midpoint
    // handles between them follow; a pan moves every handle.
    if (rezoomed) {
        // Counts just the handles that are not selected: with a selected handle between two
        // others, points 0 and 1 go to handles 0 and 2.
        size_t p = 0;
        for (CDTHandle* h : m_handles) {
            if (h->IsSelected() || p >= m_points.size())
                continue;
            float vx, vy;
            ImageToView(m_points[p].x, m_points[p].y, &vx, &vy);
            h->MoveTo(vx, vy);
            ++p;
        }
        // This has to follow the loop, since midpoints are derived from the vertex handles' new
        // places.
        DTUpdateMidHandles(m_handles);
    } else {
        for (CDTHandle* h : m_handles)
            h->MoveTo(h->x() + dx, h->y() + dy);
        MoveBy(dx, dy);
    }
    UpdateBounds();
}

void CDTDraw::PlaceLabel()
{
    const int w = m_label.GetWidth(), h = m_label.GetHeight();
    if (w < 1 || h < 1)
        return;
    const int x = (m_rcBounds.left + m_rcBounds.right - w) / 2;
    // The ruler's, the length's and the curve's labels sit above the line
    // they measure.
    const bool above = m_nType == 0 || m_nType == 1 || m_nType == 5;
    // With bounds 100 to 300 across and 50 to 90 down, a 40 by 20 label gets x = 180. Its y is 70
    // - 20 = 50 above the line, or (140 - 20) / 2 = 60 when centred.
    const int y = above ? (m_rcBounds.top + m_rcBounds.bottom) / 2 - h : (m_rcBounds.top + m_rcBounds.bottom - h) / 2;
    m_label.Place(x, y);
}

void CDTDraw::FollowView(float dx, float dy, int rezoomed)
{
    // A finished shape's label keeps its own place and follows the view, while an unfinished one
    // is centred on the bounds again.
    if (m_bComplete)
        m_label.Follow(dx, dy, rezoomed);
    else
        PlaceLabel();
}

void CDTDraw::DrawLabel()
{
    if (m_szValue[0] && m_bShowResult)
        m_label.Draw();
}

void CDTDraw::Redraw()
{
    if (m_pView)
        m_pView->Redraw();
}

// The index is that of the dragged handle, or -1 when the whole shape was moved.
void CDTDraw::Notify(int index)
{
    if (m_pView && m_pView->GetObserver())
        m_pView->GetObserver()->OnElementChanged(index);
}

bool CDTDraw::IsCaptured() const { return m_pView && m_pView->GetCapturedElement() == this; }

HRESULT CDTDraw::OnLButtonDown(int, POINT* pt)
{
    if (!pt)
        return 0;
    m_ptAnchor[0] = m_ptAnchor[1] = 0;
    m_nDragPoint = -1;
    m_bDragAll = 0;
    const float px = static_cast<float>(pt->x), py = static_cast<float>(pt->y);
    const int hit = DTHitHandle(m_handles, px, py);
    if (hit >= 0) {
        m_nDragPoint = hit;
        // Keeps the gap between pointer and handle so that the handle does not jump when grabbed:
        // pointer 105 on a handle at 102 stores 3, and moving to 110 puts the handle at 107.
        m_ptAnchor[0] = px - m_handles[static_cast<size_t>(hit)]->x();
        m_ptAnchor[1] = py - m_handles[static_cast<size_t>(hit)]->y();
    } else {
        // Away from the handles the anchor is the pointer position itself, and the whole shape is
        // dragged.
        m_ptAnchor[0] = px;
        m_ptAnchor[1] = py;
        m_bDragAll = 1;
    }
    // Capture is needed for a handle drag, because OnMouseMove moves a single handle only while
    // this element is captured.
    if (m_pView)
        m_pView->SetCapturedElement(this);
    return 0;
}

HRESULT CDTDraw::OnMouseMove(int, POINT* pt)
{
    if (m_bLocked || !pt)
        return 0;
    // For a handle drag this difference is the handle's new position; for a drag of the whole
    // shape it is the distance since the last event.
    const float dx = pt->x - m_ptAnchor[0], dy = pt->y - m_ptAnchor[1];
    if (m_nDragPoint >= 0 && IsCaptured()) {
        SetPoint(m_nDragPoint, dx, dy);
    } else if (m_bDragAll) {
        for (CDTHandle* h : m_handles)
            h->MoveTo(h->x() + dx, h->y() + dy);
        UpdateBounds();
        MoveBy(dx, dy);
        // The anchor catches up with the pointer so that distances are not added twice: 10 to 14
        // and then to 15 moves the shape by 4 and then by 1.
        m_ptAnchor[0] = static_cast<float>(pt->x);
        m_ptAnchor[1] = static_cast<float>(pt->y);
    } else {
        return 0;
    }
    Recompute();
    Redraw();
    return 0;
}

HRESULT CDTDraw::OnLButtonUp(int, POINT* pt)
{
    if (pt) {
        // The release applies the last pointer position as a move would, then notifies the
        // observer, which OnMouseMove does not do.
        const float dx = pt->x - m_ptAnchor[0], dy = pt->y - m_ptAnchor[1];
        if (m_nDragPoint >= 0) {
            const int index = m_nDragPoint;
            SetPoint(index, dx, dy);
            Recompute();
            Redraw();
            Notify(index);
            m_nDragPoint = -1;
        } else if (m_bDragAll) {
            m_bDragAll = 0;
            for (CDTHandle* h : m_handles)
                h->MoveTo(h->x() + dx, h->y() + dy);
            UpdateBounds();
            MoveBy(dx, dy);
            m_ptAnchor[0] = static_cast<float>(pt->x);
            m_ptAnchor[1] = static_cast<float>(pt->y);
            Recompute();
            Redraw();
            Notify(-1);
        }
    }
    // The first release finishes the shape, even without a point. From then on its points count as
    // picture pixels and FollowView no longer recentres the label.
    if (!m_bComplete) {
        m_label.Anchor();
        m_bComplete = 1;
    }
    if (m_pView && IsCaptured())
        m_pView->SetCapturedElement(nullptr);
    return 0;
}

HRESULT CDTDraw::OnMouseEnter(int, POINT*)
{
    if (!m_bLocked) {
        m_bHover = 1;
        Redraw();
    }
    return 0;
}

HRESULT CDTDraw::OnMouseLeave(int, POINT*)
{
    if (!m_bLocked) {
        m_bHover = 0;
        Redraw();
    }
    return 0;
}

void CDTDraw::UpdateBounds()
{
    const DTRect r = DTHandleBounds(m_handles);
    m_rcBounds = RECT{r.left, r.top, r.right, r.bottom};
}

void CDTDraw::SetPoint(int index, float x, float y)
{
    if (index < 0 || index >= GetPointCount())
        return;
    // The handle moves first, so UpdateGeometry and UpdateBounds see its new place. Recomputing
    // the value and redrawing are left to the caller.
    m_handles[static_cast<size_t>(index)]->MoveTo(x, y);
    UpdateGeometry(index, x, y);
    UpdateBounds();
}

void CDTDraw::SetTextColor(uint32_t color)
{
    if (color == m_clrText)
        return;
    m_clrText = color;
    m_label.SetColor(color);
    if (m_pView)
        Redraw();
}

void CDTDraw::SetFont(const wchar_t* font)
{
    // The shape keeps its own copy, including the terminator, and null clears it. The label is not
    // rebuilt here.
    delete[] m_pszFont;
    m_pszFont = nullptr;
    if (font) {
        const size_t n = std::wcslen(font);
        m_pszFont = new wchar_t[n + 1];
        std::wmemcpy(m_pszFont, font, n + 1);
    }
}

void CDTDraw::AddPoint(float x, float y) { m_points.push_back(DTPoint{x, y, 0.0f, m_clrLine}); }

void CDTDraw::ViewToImage(float x, float y, float* ix, float* iy) const
{
    // Without an image a default-constructed mapping is used.
    DTViewMapping m;
    if (m_pImage)
        m = m_pImage->GetMapping();
    m.ViewToImage(x, y, ix, iy);
}

void CDTDraw::ImageToView(float x, float y, float* vx, float* vy) const
{
    DTViewMapping m;
    if (m_pImage)
        m = m_pImage->GetMapping();
    m.ImageToView(x, y, vx, vy);
}

void CDTDraw::GetPointPixel(int index, float* x, float* y) const
{
    // A bad index leaves x and y untouched, so callers need to set them beforehand.
    if (index < 0 || index >= GetPointCount())
        return;
    ViewToImage(m_handles[static_cast<size_t>(index)]->x(), m_handles[static_cast<size_t>(index)]->y(), x, y);
}

void CDTDraw::GetPointValue(int index, float* x, float* y) const
{
    if (index < 0 || index >= GetPointCount() || !m_pImage)
        return;
    const DTViewMapping m = m_pImage->GetMapping();
    const DTCalibration& cal = m_pImage->GetCalibration();
    const CDTHandle* h = m_handles[static_cast<size_t>(index)];
    // An uncalibrated picture's points are its pixels.
    if (!cal.IsCalibrated()) {
        m.ViewToImage(h->x(), h->y(), x, y);
        return;
    }
    *x = static_cast<float>(cal.CursorCentimetres(h->x() - m.originX, m.zoom));
    *y = static_cast<float>(cal.CursorCentimetres(h->y() - m.originY, m.zoom));
}

void CDTDraw::SetPointPixel(int index, float x, float y)
{
    if (index < 0 || index >= GetPointCount())
        return;
    float vx, vy;
    // SetPoint expects view pixels, so the picture position is mapped first.
    ImageToView(x, y, &vx, &vy);
    SetPoint(index, vx, vy);
    Recompute();
    Redraw();
}

void CDTDraw::SetPointValue(int index, float x, float y)
{
    if (index < 0 || index >= GetPointCount() || !m_pImage)
        return;
    const DTViewMapping m = m_pImage->GetMapping();
    const DTCalibration& cal = m_pImage->GetCalibration();
    const double f = cal.IsCalibrated() ? cal.magnification * m.zoom : m.zoom;
    // A scale near zero counts as 1 to keep the division below valid. On a calibrated picture,
    // value 2 with magnification 50, zoom 2, scale 1 and origin 10 gives 2 * 100 / 1 + 10 = 210.
    const double s = IsNearZero(cal.scale) ? 1.0 : cal.scale;
    SetPoint(index, static_cast<float>(x * f / s + m.originX), static_cast<float>(y * f / s + m.originY));
    Recompute();
    Redraw();
}

void CDTDraw::SetColor(uint32_t color)
{
    if (color == m_clrLine)
        return;
    m_clrLine = color;
    if (m_pView) {
        RecolorVertices();
        Redraw();
    }
}

void CDTDraw::SetPenWeight(int weight)
{
    if (weight == m_nPenWeight)
        return;
    m_nPenWeight = weight;
    if (m_pView) {
        // The weight decides between plain lines and triangles, so the vertices are dropped and
        // not patched in place as for a colour.
        ReleaseVertices();
        Redraw();
    }
}

void CDTDraw::SetSolid(int solid)
{
    if (solid == m_bSolid)
        return;
    m_bSolid = solid;
    if (m_pView) {
        RebuildFill();
        Redraw();
    }
}

void CDTDraw::SetLineCap(int cap)
{
    if (cap == m_nLineCap)
        return;
    m_nLineCap = cap;
    if (m_pView) {
        RebuildEndMarks();
        Redraw();
    }
}

void CDTDraw::SetTextSize(int size)
{
    if (size == m_nTextSize)
        return;
    m_nTextSize = size;
    m_label.SetFontSize(size);
    if (m_pView && m_label.GetWidth() > 0 && m_label.GetHeight() > 0) {
        // The label's size depends on the font size, so it has to be placed again.
        PlaceLabel();
        Redraw();
    }
}

void CDTDraw::SetUnit(int unit)
{
    if (unit == m_nUnit)
        return;
    m_nUnit = unit;
    // The value text must be in the new unit before the label is refreshed.
    Recompute();
    if (m_pView) {
        RefreshLabel();
        Redraw();
    }
}

void CDTDraw::Nudge(float dx, float dy)
{
    if (m_bLocked)
        return;
    for (CDTHandle* h : m_handles)
        h->MoveTo(h->x() + dx, h->y() + dy);
    UpdateBounds();
    MoveBy(dx, dy);
    Recompute();
    Redraw();
}

D3DVECTOR CDTDraw::Unproject(float x, float y) const
{
    // Without a view the input coordinates are returned as they are, at the element's depth.
    D3DVECTOR v{x, y, m_fDepth};
    if (m_pView)
        m_pView->ViewToWorld(&v, x, y, m_fDepth);
    return v;
}

int CDTDraw::ShownUnit() const { return m_pImage ? m_pImage->GetCalibration().ShownUnit(m_nUnit) : m_nUnit; }

void CDTDraw::SetValueText(double value)
{
    m_dValue = value;
    DTFormatValue(m_szValue, 256, value, ShownUnit());
    // An empty text is not passed on, so the label keeps what it had.
    if (m_szValue[0])
        m_label.SetText(m_szValue);
    PlaceLabel();
}

void CDTDraw::ReleaseBuffer()
{
    if (m_pVertexBuffer) {
        m_pVertexBuffer->Release();
        m_pVertexBuffer = nullptr;
    }
    // The counts go with the buffer, so no later draw uses the size of a released one.
    m_nVertices = 0;
    m_nTriangles = 0;
}

// Each run is a polyline in view pixels. A thin pen puts the runs one after another into
// m_outline; a wider one turns each into triangles. Either way m_outline keeps the view positions,
// so ShiftBuffer can refill the buffer.
void CDTDraw::BuildBuffer(const std::vector<std::vector<DTPointF>>& runs, bool lineList)
{
    ReleaseBuffer();
    m_outline.clear();
    if (m_nPenWeight < 2) {
        for (const auto& run : runs)
            m_outline.insert(m_outline.end(), run.begin(), run.end());
        (void)lineList;
    } else {
        const int cap = m_nLineCap ? 0 : 2;
        const int join = m_nLineCap ? 3 : 2;
        for (const auto& run : runs) {
            // A single point has no segment to stroke.
            if (run.size() < 2)
                continue;
            std::unique_ptr<PPath, PathDeleter> path(CreatePath());
            if (!path)
                continue;
            path->MoveTo(run[0].x, run[0].y);
            for (size_t i = 1; i < run.size(); ++i)
                path->LineTo(run[i].x, run[i].y);
            path->SetWidth(m_nPenWeight);
            path->SetLineCap(cap);
            path->SetLineJoin(join);
            path->Tessellate();
            const int n = path->GetTriangleCount();
            for (int t = 0; t < n; ++t) {
                const PTriangle* tri = path->GetTriangle(t);
                // A skipped triangle is not counted either, so the outline holds exactly three
                // vertices per counted triangle: 10 triangles, 30 vertices.
                if (!tri)
                    continue;
                for (const PVertex3* v : tri->v)
                    m_outline.push_back(DTPointF{static_cast<float>(v->x), static_cast<float>(v->y)});
                ++m_nTriangles;
            }
        }
    }
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!device || m_outline.empty())
        return;
    const UINT bytes = static_cast<UINT>(m_outline.size() * sizeof(ShapeVertex));
    // Direct3D restores managed buffers itself after a device reset, so this one need not be
    // rebuilt then.
    if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, ShapeFvf, D3DPOOL_MANAGED, &m_pVertexBuffer,
                                          nullptr))) {
        m_pVertexBuffer = nullptr;
        // m_nVertices is still 0 from ReleaseBuffer; clearing the triangles as well keeps both
        // counts in step with the absent buffer.
        m_nTriangles = 0;
        return;
    }
    m_nVertices = static_cast<int>(m_outline.size());
    // A shift by nothing fills the new buffer with the projected outline in the current colour.
    ShiftBuffer(0, 0);
}

void CDTDraw::ShiftBuffer(float dx, float dy)
{
    // The outline moves even if there is no buffer or the lock fails, so it stays right for the
    // next fill.
    for (DTPointF& p : m_outline) {
        p.x += dx;
        p.y += dy;
    }
    void* data = nullptr;
    if (!m_pVertexBuffer || FAILED(m_pVertexBuffer->Lock(0, 0, &data, 0)))
        return;
    ShapeVertex* v = static_cast<ShapeVertex*>(data);
    // The buffer must have been created for this many vertices, as the loop writes one per outline
    // point.
    for (size_t i = 0; i < m_outline.size(); ++i) {
        const D3DVECTOR w = Unproject(m_outline[i].x, m_outline[i].y);
        v[i] = ShapeVertex{w.x, w.y, w.z, m_clrLine};
    }
    m_pVertexBuffer->Unlock();
}

void CDTDraw::RecolorBuffer()
{
    void* data = nullptr;
    if (!m_pVertexBuffer || FAILED(m_pVertexBuffer->Lock(0, 0, &data, 0)))
        return;
    ShapeVertex* v = static_cast<ShapeVertex*>(data);
    // Positions stay as they are, so nothing has to be projected again.
    for (int i = 0; i < m_nVertices; ++i)
        v[i].color = m_clrLine;
    m_pVertexBuffer->Unlock();
}

void CDTDraw::DrawBuffer(bool lineList)
{
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!device || !m_pVertexBuffer)
        return;
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetFVF(ShapeFvf);
    device->SetStreamSource(0, m_pVertexBuffer, 0, sizeof(ShapeVertex));
    // Six vertices make three separate lines as a list, or five joined ones as a strip.
    if (m_nPenWeight < 2) {
        if (lineList)
            device->DrawPrimitive(D3DPT_LINELIST, 0, static_cast<UINT>(m_nVertices / 2));
        else if (m_nVertices > 1)
            device->DrawPrimitive(D3DPT_LINESTRIP, 0, static_cast<UINT>(m_nVertices - 1));
    } else if (m_nTriangles > 0) {
        // Antialiasing is on just for the filled stroke and is switched off again for whatever is
        // drawn next.
        m_pView->SetAntialias(TRUE);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(m_nTriangles));
        m_pView->SetAntialias(FALSE);
    }
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
}

void CDTDraw::DrawHandles()
{
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!device)
        return;
    const bool selected = m_pImage && m_pImage->GetSelected() == this;
    if (!m_bHover && !selected)
        return;
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetFVF(FrameFvf);
    if (m_bHover) {
        for (const CDTHandle* h : m_handles) {
            const DTTVertex* v = h->Vertices();
            // Four strip lines read five vertices; the two lines after it join vertices 0 and 2,
            // and 1 and 3.
            device->DrawPrimitiveUP(D3DPT_LINESTRIP, 4, v, sizeof(DTTVertex));
            const DTTVertex d1[2] = {v[0], v[2]}, d2[2] = {v[1], v[3]};
            device->DrawPrimitiveUP(D3DPT_LINELIST, 1, d1, sizeof(DTTVertex));
            device->DrawPrimitiveUP(D3DPT_LINELIST, 1, d2, sizeof(DTTVertex));
        }
    }
    if (selected) {
        const float l = static_cast<float>(m_rcBounds.left), t = static_cast<float>(m_rcBounds.top);
        const float r = static_cast<float>(m_rcBounds.right), b = static_cast<float>(m_rcBounds.bottom);
        const DWORD c = 0x803399FFu;
        // The first corner is repeated to close the frame.
        const DTTVertex frame[5] = {
            {l, t, 0, 1, c}, {r, t, 0, 1, c}, {r, b, 0, 1, c}, {l, b, 0, 1, c}, {l, t, 0, 1, c}};
        device->DrawPrimitiveUP(D3DPT_LINESTRIP, 4, frame, sizeof(DTTVertex));
    }
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
}

void CDTFittedShape::Recompute()
{
    // With fewer handles than the fit needs, the last value and text stay.
    if (m_handles.size() < m_nFittedPoints)
        return;
    PointsFromHandles();
    ComputeValue();
    if (m_szValue[0])
        m_label.SetText(m_szValue);
    PlaceLabel();
}

void CDTFittedShape::CreateHandles()
{
    HandlesFromPoints();
    // Handles made from stored points belong to a finished shape, so later zooms read those points
    // as picture pixels.
    m_bComplete = 1;
}

void CDTFittedShape::RecolorVertices()
{
    if (m_pVertexBuffer && m_nVertices > 0)
        DTRecolorBuffer(m_pVertexBuffer, m_nVertices, m_clrLine);
}
