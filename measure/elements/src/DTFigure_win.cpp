/*
 * Builds, uploads and draws the Direct3D geometry shared by the measuring figures, and adds the
 * behaviour of vertex chains and two-corner boxes. A figure's BuildGeometry clears the old
 * outline, collects new points in m_outline and hands them to UploadGeometry, which projects them
 * into a vertex buffer that DrawGeometry later draws. Handles live in view pixels while m_points
 * holds picture coordinates, so the points are refreshed from the handles before values are
 * computed. A change of zoom rebuilds the outline.
 */
#include "measure/elements/DTFigure.h"

#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "measure/geometry/PPath.h"

#include <memory>

namespace {

const DWORD ShapeFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// The field order has to match ShapeFvf, position first and then the diffuse colour, because the
// buffers are read with this size as their stride.
struct ShapeVertex {
    float x, y, z;
    DWORD color;
};

struct PathDeleter {
    void operator()(PPath* p) const { DestroyPath(p); }
};
struct PolygonDeleter {
    void operator()(PPolygon* p) const { DestroyPolygon(p); }
};

// Appends three points per triangle to out, ready for a triangle list. A null triangle is skipped
// and not counted, so the count times three equals the points added. The coordinates are copied,
// so the store may be destroyed afterwards.
template <class Store>
int CollectTriangles(Store& store, std::vector<DTPointF>& out)
{
    int count = 0;
    const int n = store.GetTriangleCount();
    for (int t = 0; t < n; ++t) {
        const PTriangle* tri = store.GetTriangle(t);
        if (!tri)
            continue;
        for (const PVertex3* v : tri->v)
            out.push_back(DTPointF{static_cast<float>(v->x), static_cast<float>(v->y)});
        ++count;
    }
    return count;
}

}  // namespace

// At the end x and y are left untouched and m_next stays put, so further calls keep returning the
// stop command.
unsigned DTPolylineSource::Vertex(double* x, double* y)
{
    if (m_next >= m_points.size())
        return PCmdStop;
    *x = m_points[m_next].x;
    *y = m_points[m_next].y;
    return m_next++ == 0 ? PCmdMoveTo : PCmdLineTo;
}

// ---- geometry buffer ----

HRESULT CDTFigure::ReleaseDeviceObjects()
{
    ReleaseBuffer();
    return CDTDraw::ReleaseDeviceObjects();
}

// A pure shift moves the uploaded vertices and needs no new tessellation.
void CDTFigure::MoveBy(float dx, float dy)
{
    if (m_pVertexBuffer && m_nVertices > 0)
        ShiftBuffer(dx, dy);
}

void CDTFigure::ReleaseVertices()
{
    // Rebuilt even without a buffer: a flat filled shape has no triangles,
    // and its outline must still appear when the fill is switched off.
    ReleaseBuffer();
    BuildGeometry();
}

// Has to run before a rebuild: the collectors append to m_outline, and UploadGeometry stores a new
// buffer without releasing one already held.
void CDTFigure::ClearGeometry()
{
    ReleaseBuffer();
    m_outline.clear();
}

// Takes the number of triangles collected in m_outline, or 0 when the outline is a line strip.
// Without a device or points nothing is uploaded, and a failed creation or lock leaves the figure
// without a buffer, which DrawGeometry then skips.
void CDTFigure::UploadGeometry(int triangles)
{
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!device || m_outline.empty())
        return;
    const UINT bytes = static_cast<UINT>(m_outline.size() * sizeof(ShapeVertex));
    if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, ShapeFvf, D3DPOOL_MANAGED, &m_pVertexBuffer,
                                          nullptr))) {
        m_pVertexBuffer = nullptr;
        return;
    }
    void* data = nullptr;
    if (FAILED(m_pVertexBuffer->Lock(0, 0, &data, 0))) {
        ReleaseBuffer();
        return;
    }
    ShapeVertex* v = static_cast<ShapeVertex*>(data);
    for (size_t i = 0; i < m_outline.size(); ++i) {
        // The outline is in view pixels and the buffer in world coordinates, so a new zoom calls
        // for new vertices.
        const D3DVECTOR w = Unproject(m_outline[i].x, m_outline[i].y);
        v[i] = ShapeVertex{w.x, w.y, w.z, m_clrLine};
    }
    m_pVertexBuffer->Unlock();
    m_nVertices = static_cast<int>(m_outline.size());
    m_nTriangles = triangles;
}

// The points go to m_outline and the triangle count is returned for UploadGeometry; 0 means that
// no polygon object could be made or nothing was tessellated.
int CDTFigure::FillSource(PGraphic& source)
{
    std::unique_ptr<PPolygon, PolygonDeleter> polygon(CreatePolygon());
    if (!polygon)
        return 0;
    polygon->StartNewPath();
    polygon->JoinPath(source);
    polygon->ClosePolygon();
    polygon->Tessellate();
    return CollectTriangles(*polygon, m_outline);
}

int CDTFigure::StrokeSource(PGraphic& source, bool closed, bool roundEnds)
{
    std::unique_ptr<PPath, PathDeleter> path(CreatePath());
    if (!path)
        return 0;
    path->StartNewPath();
    path->JoinPath(source);
    // Without the closing step the last point would not be joined to the first, and the stroke
    // would show two ends there.
    if (closed)
        path->ClosePolygon();
    path->SetWidth(m_nPenWeight);
    if (!roundEnds) {
        // Line-end style 0 is round, anything else butt ends with bevels.
        const bool round = m_nLineCap == 0;
        path->SetLineCap(round ? 2 : 0);
        path->SetLineJoin(round ? 2 : 3);
    }
    path->Tessellate();
    return CollectTriangles(*path, m_outline);
}

// Here count means primitives, not vertices: a strip of 5 vertices is 4 lines, while a triangle
// list takes the triangle count.
void CDTFigure::DrawGeometry(D3DPRIMITIVETYPE type, UINT count, bool antialias)
{
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!device || !m_pVertexBuffer || count == 0)
        return;
    device->SetTexture(0, nullptr);
    // Both stages take their second argument, as no texture is bound for these shapes.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetFVF(ShapeFvf);
    device->SetStreamSource(0, m_pVertexBuffer, 0, sizeof(ShapeVertex));
    if (antialias)
        m_pView->SetAntialias(TRUE);
    device->DrawPrimitive(type, 0, count);
    if (antialias)
        m_pView->SetAntialias(FALSE);
    // The colour goes back to the first argument for what is drawn next; the alpha operation stays
    // on the second, which the picture drawing sets as well.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
}

// Needs the label's final size, so it runs after the text is set. With bounds 100 to 300 across,
// 50 to 150 down and a label of 40 by 20, x is 180 and y is 90, or 80 for type 5.
void CDTFigure::SettleRestoredLabel()
{
    const int w = m_label.GetWidth(), h = m_label.GetHeight();
    if (!m_bComplete || w < 1 || h < 1)
        return;
    // The curve's label sits above its centre line like the length's.
    const int x = (m_rcBounds.left + m_rcBounds.right - w) / 2;
    const int y =
        m_nType == 5 ? (m_rcBounds.top + m_rcBounds.bottom) / 2 - h : (m_rcBounds.top + m_rcBounds.bottom - h) / 2;
    m_label.SetPosition(x, y);
    m_label.Anchor();
}

// ---- vertex chain ----

HRESULT CDTChain::OnLButtonUp(int keys, POINT* pt)
{
    if (pt && m_bComplete &&
        DTPromoteMidHandle(m_handles, m_nDragPoint, pt->x - m_ptAnchor[0], pt->y - m_ptAnchor[1], m_bClosed)) {
        // The promoted handle counts as a vertex, so the point list grows with it. The new point
        // goes to the end of the list whatever its place in the chain; SyncPoints rewrites the
        // coordinates in handle order.
        AddPoint(static_cast<float>(pt->x) - m_ptAnchor[0], static_cast<float>(pt->y) - m_ptAnchor[1]);
        UpdateBounds();
        m_nDragPoint = -1;
        BuildGeometry();
        Recompute();
        Redraw();
    }
    return CDTDraw::OnLButtonUp(keys, pt);
}

void CDTChain::MoveHandles(float dx, float dy, int rezoomed)
{
    FollowVertexHandles(dx, dy, rezoomed);
    PlaceLabel();
    // After a plain pan the outline keeps its shape, so no rebuild is done here.
    if (rezoomed)
        BuildGeometry();
}

void CDTChain::CreateHandles()
{
    HandlesFromPoints();
    // Only the project reader builds handles from points: the shape is
    // finished, so its first drag must not re-place a vertex.
    m_bComplete = 1;
}

// Copies the handle positions into m_points as picture coordinates and returns them in chain
// order. Handles that report themselves selected are passed over without advancing p: with the
// middle one of three selected, the first and third fill points 0 and 1.
std::vector<DTPointF> CDTChain::SyncPoints()
{
    std::vector<DTPointF> pts;
    size_t p = 0;
    for (const CDTHandle* h : m_handles) {
        if (h->IsSelected())
            continue;
        if (p >= m_points.size())
            m_points.push_back(DTPoint{0, 0, 0, m_clrLine});
        ViewToImage(h->x(), h->y(), &m_points[p].x, &m_points[p].y);
        pts.push_back(DTPointF{m_points[p].x, m_points[p].y});
        ++p;
    }
    return pts;
}

// ---- two-corner box ----

CDTBox::CDTBox(int x, int y) : CDTFigure(x, y)
{
    AddPoint(static_cast<float>(x), static_cast<float>(y));
    // Both corners start at the press position, so the box has no width or height until one of
    // them moves.
    m_handles.push_back(new CDTHandle(static_cast<float>(x), static_cast<float>(y)));
    m_handles.push_back(new CDTHandle(static_cast<float>(x), static_cast<float>(y)));
}

HRESULT CDTBox::CreateDeviceObjects()
{
    CreateLabel(true);
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (device && !m_pCrossBuffer &&
        FAILED(device->CreateVertexBuffer(4 * sizeof(ShapeVertex), D3DUSAGE_WRITEONLY, ShapeFvf, D3DPOOL_MANAGED,
                                          &m_pCrossBuffer, nullptr)))
        m_pCrossBuffer = nullptr;
    // The cross keeps the colour it was made with.
    m_clrCross = m_clrLine;
    // The order matters from here on: the cross needs its buffer and colour, the values need the
    // label to write to, and settling the label needs the size that its text gives it.
    PlaceCross();
    BuildGeometry();
    UpdateBounds();
    Recompute();
    SettleRestoredLabel();
    return 0;
}

HRESULT CDTBox::ReleaseDeviceObjects()
{
    if (m_pCrossBuffer) {
        m_pCrossBuffer->Release();
        m_pCrossBuffer = nullptr;
    }
    return CDTFigure::ReleaseDeviceObjects();
}

void CDTBox::UpdateGeometry(int, float, float) { BuildGeometry(); }

void CDTBox::MoveBy(float dx, float dy)
{
    // The cross is written from m_ptCentre, so the centre has to move with the outline or the
    // cross would stay behind.
    CDTFigure::MoveBy(dx, dy);
    m_ptCentre.x += dx;
    m_ptCentre.y += dy;
    PlaceCross();
}

void CDTBox::MoveHandles(float dx, float dy, int rezoomed)
{
    if (m_handles.size() < 2 || m_points.size() < 2)
        return;
    ShiftHandles(dx, dy, rezoomed);
    UpdateBounds();
    if (rezoomed)
        BuildGeometry();
    PlaceLabel();
}

// Brings the two points up to date before ComputeValue, which fills m_values and the text. An
// empty text leaves the label as it was.
void CDTBox::Recompute()
{
    if (m_handles.size() < 2 || m_points.size() < 2)
        return;
    for (size_t i = 0; i < 2; ++i)
        ViewToImage(m_handles[i]->x(), m_handles[i]->y(), &m_points[i].x, &m_points[i].y);
    ComputeValue();
    m_dValue = m_values.area;
    if (m_szValue[0])
        m_label.SetText(m_szValue);
    PlaceLabel();
}

void CDTBox::CreateHandles()
{
    HandlesFromPoints(2);
    // Only the project reader builds handles from points: the shape is
    // finished.
    m_bComplete = 1;
}

void CDTBox::FormatValue(wchar_t* buffer, int size)
{
    DTCalibration cal;
    double zoom = 1.0, ox = 0.0, oy = 0.0;
    if (m_pImage) {
        cal = m_pImage->GetCalibration();
        const DTViewMapping m = m_pImage->GetMapping();
        zoom = m.zoom;
        ox = m.originX;
        oy = m.originY;
    }
    // The centre is measured from the picture's top left corner, not the view's: with the centre
    // at 250 and the origin at 50, an offset of 200 view pixels is converted. The radii and area
    // come from the last ComputeValue.
    const double cx = DTCentreOffset(m_ptCentre.x - ox, zoom, cal, ShownUnit());
    const double cy = DTCentreOffset(m_ptCentre.y - oy, zoom, cal, ShownUnit());
    DTFormatBoxExport(buffer, size, cx, cy, m_values, ShownUnit());
}

void CDTBox::PlaceCross()
{
    void* data = nullptr;
    if (!m_pCrossBuffer || FAILED(m_pCrossBuffer->Lock(0, 0, &data, 0)))
        return;
    const float cx = m_ptCentre.x, cy = m_ptCentre.y;
    // The arms are 5 view pixels long at any zoom. A centre of (100, 80) gives the lines (95,80)
    // to (105,80) and (100,75) to (100,85).
    const DTPointF ends[4] = {{cx - 5, cy}, {cx + 5, cy}, {cx, cy - 5}, {cx, cy + 5}};
    ShapeVertex* v = static_cast<ShapeVertex*>(data);
    for (int i = 0; i < 4; ++i) {
        const D3DVECTOR w = Unproject(ends[i].x, ends[i].y);
        v[i] = ShapeVertex{w.x, w.y, w.z, m_clrCross};
    }
    m_pCrossBuffer->Unlock();
}

void CDTBox::DrawCross()
{
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!device || !m_pCrossBuffer)
        return;
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetFVF(ShapeFvf);
    device->SetStreamSource(0, m_pCrossBuffer, 0, sizeof(ShapeVertex));
    device->DrawPrimitive(D3DPT_LINELIST, 0, 2);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
}
