#include "measure/elements/DTFigure.h"

#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "measure/geometry/PEllipse.h"

#include <cmath>

CDTEllipse::CDTEllipse(int x, int y) : CDTBox(x, y), m_fRadiusX(4.0f), m_fRadiusY(4.0f) {}

CDTDraw* CDTEllipse::Create(DTPress& press)
{
    press.unit = press.view.m_nEllipseUnit;
    return new CDTEllipse(press.pt.x, press.pt.y);
}

void CDTEllipse::BuildGeometry()
{
    ClearGeometry();
    if (m_handles.size() < 2)
        return;
    const float x0 = m_handles[0]->x(), y0 = m_handles[0]->y();
    const float x1 = m_handles[1]->x(), y1 = m_handles[1]->y();
    m_ptCentre = DTPointF{(x0 + x1) / 2, (y0 + y1) / 2};
    // The outline never collapses: a flat box still draws a radius of 1.
    m_fRadiusX = std::fabs(x1 - x0) / 2;
    m_fRadiusY = std::fabs(y1 - y0) / 2;
    if (!(m_fRadiusX > 0))
        m_fRadiusX = 1;
    if (!(m_fRadiusY > 0))
        m_fRadiusY = 1;
    PlaceCross();

    PEllipse ellipse;
    ellipse.Init(m_ptCentre.x, m_ptCentre.y, m_fRadiusX, m_fRadiusY, 0);
    if (m_bSolid) {
        UploadGeometry(FillSource(ellipse));
        return;
    }
    if (m_nPenWeight >= 2) {
        // The default round caps and joins of the path.
        UploadGeometry(StrokeSource(ellipse, true, true));
        return;
    }
    // A closed strip: the first vertex again at the end.
    ellipse.Rewind();
    double x = 0, y = 0;
    for (unsigned cmd = ellipse.Vertex(&x, &y); !PIsStop(cmd); cmd = ellipse.Vertex(&x, &y)) {
        if (PIsMoveTo(cmd) || PIsLineTo(cmd)) {
            m_outline.push_back(DTPointF{static_cast<float>(x), static_cast<float>(y)});
        } else if (PIsClose(cmd)) {
            if (!m_outline.empty())
                m_outline.push_back(m_outline.front());
            break;
        }
    }
    UploadGeometry(0);
}

HRESULT CDTEllipse::Draw()
{
    if (!m_pVertexBuffer || m_nVertices <= 0)
        return 0;
    if (m_bSolid || m_nPenWeight >= 2)
        DrawGeometry(D3DPT_TRIANGLELIST, static_cast<UINT>(m_nTriangles), true);
    else
        DrawGeometry(D3DPT_LINESTRIP, static_cast<UINT>(m_nVertices - 1), true);
    DrawCross();
    DrawLabel();
    DrawHandles();
    return 0;
}

void CDTEllipse::ComputeValue()
{
    DTCalibration cal;
    double zoom = 1.0;
    if (m_pImage) {
        cal = m_pImage->GetCalibration();
        zoom = m_pImage->GetMapping().zoom;
    }
    // The value comes from the box itself: a box without width or height
    // encloses nothing, although its outline is drawn with a radius of 1.
    double rx = 0, ry = 0;
    if (m_handles.size() >= 2) {
        rx = std::fabs(static_cast<double>(m_handles[1]->x()) - m_handles[0]->x()) / 2;
        ry = std::fabs(static_cast<double>(m_handles[1]->y()) - m_handles[0]->y()) / 2;
    }
    m_values = DTEllipseValues(rx, ry, zoom, cal, ShownUnit());
    DTFormatBox(m_szValue, 256, "rx", "ry", m_values, ShownUnit());
}
