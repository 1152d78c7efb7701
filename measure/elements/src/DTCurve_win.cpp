/*
 * Draws a smooth curve through draggable handles and measures its length. BuildCurve samples a
 * spline through the handles and uploads it as a thin strip or as stroke triangles, while
 * Recompute measures the spline through the synced points and updates the label. Both start from
 * the handles, so these must be moved first.
 */
#include "measure/elements/DTFigure.h"

#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"

CDTCurve::CDTCurve(int x, int y) : CDTChain(false, x, y)
{
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    AddPoint(fx, fy);
    // Both handles start at the press, so the curve has no extent until one of them moves.
    m_handles.push_back(new CDTHandle(fx, fy));
    m_handles.push_back(new CDTHandle(fx, fy));
}

CDTDraw* CDTCurve::Create(DTPress& press)
{
    press.unit = press.view.m_nCurveUnit;
    return new CDTCurve(press.pt.x, press.pt.y);
}

HRESULT CDTCurve::CreateDeviceObjects()
{
    CreateLabel(true);
    DTInsertMidHandles(m_handles);
    BuildCurve(-1);
    // The bounds must be current before Recompute, because the label is placed from them.
    UpdateBounds();
    Recompute();
    SettleRestoredLabel();
    return 0;
}

// Selected handles are left out of the spline, except the one whose index is key; -1 makes no
// exception.
void CDTCurve::BuildCurve(int key)
{
    ClearGeometry();
    std::vector<DTPointF> chain;
    for (size_t i = 0; i < m_handles.size(); ++i) {
        const CDTHandle* h = m_handles[i];
        if (!h->IsSelected() || static_cast<int>(i) == key)
            chain.push_back(DTPointF{h->x(), h->y()});
    }
    const std::vector<DTPointF> samples = DTSplineSamples(chain);
    if (samples.empty())
        return;
    // Draw tests the same limit, so the uploaded vertices and the primitive type agree.
    if (m_nPenWeight < 2) {
        m_outline = samples;
        UploadGeometry(0);
        return;
    }
    DTPolylineSource source(samples);
    UploadGeometry(StrokeSource(source, false, false));
}

HRESULT CDTCurve::Draw()
{
    if (!m_pVertexBuffer)
        return 0;
    if (m_nPenWeight < 2)
        DrawGeometry(D3DPT_LINESTRIP, static_cast<UINT>(m_nVertices - 1), false);
    else
        DrawGeometry(D3DPT_TRIANGLELIST, static_cast<UINT>(m_nTriangles), true);
    DrawLabel();
    DrawHandles();
    return 0;
}

void CDTCurve::UpdateGeometry(int index, float, float)
{
    if (index >= 0 && index < GetPointCount() && !m_handles[static_cast<size_t>(index)]->IsSelected()) {
        DTUpdateMidHandles(m_handles);
        Recompute();
    }
    BuildCurve(index);
}

void CDTCurve::Recompute()
{
    const std::vector<DTPointF> pts = SyncPoints();
    if (!m_pImage)
        return;
    const DTCalibration& cal = m_pImage->GetCalibration();
    // A magnification too close to zero keeps the last value.
    if (!IsNearZero(cal.magnification))
        m_dValue = cal.Display(DTSplineLength(pts), ShownUnit());
    DTFormatValue(m_szValue, 256, m_dValue, ShownUnit());
    if (m_szValue[0])
        m_label.SetText(m_szValue);
    PlaceLabel();
}

void CDTCurve::FormatValue(wchar_t* buffer, int size) { DTFormatValue(buffer, size, m_dValue, ShownUnit()); }
