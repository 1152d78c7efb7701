/*
 * Builds, draws and measures a rectangle spanned by two opposite corners. BuildGeometry turns the
 * first two handles into a filled strip, a stroked ring or a thin line. Draw has to take the same
 * branch from m_bSolid and m_nPenWeight, so a change to either needs a rebuild first. The value
 * comes from m_points instead of the handles.
 */
#include "measure/elements/DTFigure.h"

#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"

CDTDraw* CDTRectangle::Create(DTPress& press)
{
    press.unit = press.view.m_nRectangleUnit;
    return new CDTRectangle(press.pt.x, press.pt.y);
}

void CDTRectangle::BuildGeometry()
{
    ClearGeometry();
    if (m_handles.size() < 2)
        return;
    const float x0 = m_handles[0]->x(), y0 = m_handles[0]->y();
    const float x1 = m_handles[1]->x(), y1 = m_handles[1]->y();
    if (m_bSolid) {
        // Triangle-strip order.
        m_outline = {{x0, y0}, {x0, y1}, {x1, y0}, {x1, y1}};
        UploadGeometry(2);
    } else if (m_nPenWeight > 1) {
        const std::vector<DTPointF> ring = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        DTPolylineSource source(ring);
        UploadGeometry(StrokeSource(source, true, false));
    } else {
        // The first corner is repeated to close the outline: five points give the four segments
        // that Draw asks for.
        m_outline = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
        UploadGeometry(0);
    }
    m_ptCentre = DTPointF{(x0 + x1) / 2, (y0 + y1) / 2};
    PlaceCross();
}

HRESULT CDTRectangle::Draw()
{
    if (!m_pVertexBuffer)
        return 0;
    if (m_bSolid)
        DrawGeometry(D3DPT_TRIANGLESTRIP, 2, false);
    else if (m_nPenWeight > 1)
        DrawGeometry(D3DPT_TRIANGLELIST, static_cast<UINT>(m_nTriangles), false);
    else
        DrawGeometry(D3DPT_LINESTRIP, 4, false);
    DrawCross();
    DrawLabel();
    DrawHandles();
    return 0;
}

void CDTRectangle::ComputeValue()
{
    DTCalibration cal;
    if (m_pImage)
        cal = m_pImage->GetCalibration();
    // Both points are read without a count check, so they must exist before this runs.
    m_values = DTRectangleValues(DTPointF{m_points[0].x, m_points[0].y}, DTPointF{m_points[1].x, m_points[1].y}, cal,
                                 ShownUnit());
    DTFormatBox(m_szValue, 256, "cx", "cy", m_values, ShownUnit());
}
