/*
 * Builds, draws and measures a closed polygon held as a ring of handles. The ring becomes a
 * triangle list when the area is solid or the pen weight is 2 or more, and a line strip otherwise;
 * building and drawing make the same test, so the two must change together. A moved handle
 * refreshes the midpoints and the value first and the geometry last.
 */
#include "measure/elements/DTFigure.h"

#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"

CDTArea::CDTArea(int x, int y) : CDTChain(true, x, y)
{
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    AddPoint(fx, fy);
    AddPoint(fx, fy);
    // Three handles start on the pressed point. Once midpoints are inserted between them, the
    // corners sit at the even indices 0, 2 and 4, which UpdateGeometry relies on.
    for (int i = 0; i < 3; ++i)
        m_handles.push_back(new CDTHandle(fx, fy));
}

CDTDraw* CDTArea::Create(DTPress& press)
{
    press.unit = press.view.m_nAreaUnit;
    return new CDTArea(press.pt.x, press.pt.y);
}

HRESULT CDTArea::CreateDeviceObjects()
{
    CreateLabel(true);
    DTInsertMidHandles(m_handles, true);
    BuildGeometry();
    UpdateBounds();
    Recompute();
    SettleRestoredLabel();
    return 0;
}

void CDTArea::BuildGeometry()
{
    ClearGeometry();
    if (m_handles.empty())
        return;
    // Midpoint handles lie on the edges, or bend the outline through the
    // one being dragged.
    std::vector<DTPointF> ring;
    for (const CDTHandle* h : m_handles)
        ring.push_back(DTPointF{h->x(), h->y()});
    if (m_bSolid || m_nPenWeight >= 2) {
        DTPolylineSource source(ring);
        UploadGeometry(m_bSolid ? FillSource(source) : StrokeSource(source, true, false));
        return;
    }
    // A line strip does not close itself, so the first point is repeated at the end: 6 handles
    // give 7 points and 6 lines.
    m_outline = ring;
    m_outline.push_back(ring.front());
    UploadGeometry(0);
}

HRESULT CDTArea::Draw()
{
    if (!m_pVertexBuffer)
        return 0;
    if (m_bSolid || m_nPenWeight >= 2)
        DrawGeometry(D3DPT_TRIANGLELIST, static_cast<UINT>(m_nTriangles), true);
    else
        DrawGeometry(D3DPT_LINESTRIP, static_cast<UINT>(m_nVertices - 1), false);
    DrawLabel();
    DrawHandles();
    return 0;
}

void CDTArea::UpdateGeometry(int index, float, float)
{
    // While the shape is being drawn the third vertex completes an
    // equilateral triangle on the edge the pointer pulls out.
    if (!m_bComplete && m_handles.size() > 4) {
        const DTPointF v = DTEquilateralVertex(DTPointF{m_handles[0]->x(), m_handles[0]->y()},
                                               DTPointF{m_handles[2]->x(), m_handles[2]->y()});
        m_handles[4]->MoveTo(v.x, v.y);
    }
    // An index out of range, such as -1, or a selected handle leaves the midpoints and the value
    // as they are. The geometry is still rebuilt below.
    if (index >= 0 && index < GetPointCount() && !m_handles[static_cast<size_t>(index)]->IsSelected()) {
        DTUpdateMidHandles(m_handles);
        Recompute();
    }
    BuildGeometry();
}

void CDTArea::Recompute()
{
    const std::vector<DTPointF> pts = SyncPoints();
    DTCalibration cal;
    if (m_pImage)
        cal = m_pImage->GetCalibration();
    m_dValue = DTPolygonArea(pts, cal, ShownUnit());
    DTFormatArea(m_szValue, 256, m_dValue, ShownUnit());
    if (m_szValue[0])
        m_label.SetText(m_szValue);
    PlaceLabel();
}

void CDTArea::FormatValue(wchar_t* buffer, int size) { DTFormatArea(buffer, size, m_dValue, ShownUnit()); }
