/*
 * Measures the distance of a point from a line and draws the line together with the perpendicular
 * to its foot. Handles and points are parallel lists filled from the front, so the first click
 * ends at index 2 as the measured point, while 0 and 1 span the line. Until the shape is finished,
 * clicks and pointer moves add or replace the front entry; Complete then computes the value and
 * places the label. BuildGeometry turns the handles into m_outline and a vertex buffer, which Draw
 * shows and ShiftGeometry moves without building anew.
 */
#include "measure/elements/DTPoints.h"

#include "measure/elements/DTAngleMath.h"
#include "measure/elements/DTCircleMath.h"
#include "measure/elements/DTImage.h"
#include "DTShapeVertex.h"
#include "measure/elements/DirectUI.h"
#include "measure/geometry/PPath.h"

#include <algorithm>
#include <memory>

namespace {

// Gives each path back through DestroyPath at the end of its loop turn in BuildGeometry, so no
// exit from the turn can leak it.
struct PathDeleter {
    void operator()(PPath* p) const { DestroyPath(p); }
};

}  // namespace

CDTPoints::CDTPoints(const POINT* first) : CDTFittedShape(3)
{
    if (!first)
        return;
    const float x = static_cast<float>(first->x), y = static_cast<float>(first->y);
    AddPoint(x, y);
    m_handles.push_back(new CDTHandle(x, y));
}

CDTDraw* CDTPoints::Create(DTPress& press)
{
    press.unit = press.view.m_nPointUnit;
    return new CDTPoints(&press.pt);
}

float CDTPoints::PointDistance(DTPointF a, DTPointF b) { return DTPointDistance(a, b); }

double CDTPoints::DistanceToLine(DTPointF p, DTPointF a, DTPointF b) { return DTDistanceToLine(p, a, b); }

void CDTPoints::ComputeFoot(DTPointF p, DTPointF a, DTPointF b) { m_ptFoot = DTFootOnLine(p, a, b); }

void CDTPoints::UpdateFoot()
{
    if (m_handles.size() < 3)
        return;
    auto at = [this](size_t i) { return DTPointF{m_handles[i]->x(), m_handles[i]->y()}; };
    ComputeFoot(at(2), at(0), at(1));
}

void CDTPoints::BuildGeometry()
{
    if (m_handles.size() < 3)
        return;
    // The foot must be current first, since both forms of the outline end the perpendicular there.
    UpdateFoot();
    ReleaseBuffer();
    m_outline.clear();
    const DTPointF h0{m_handles[0]->x(), m_handles[0]->y()};
    const DTPointF h1{m_handles[1]->x(), m_handles[1]->y()};
    const DTPointF h2{m_handles[2]->x(), m_handles[2]->y()};
    if (m_nPenWeight <= 0) {
        // Two hairline segments: the line, and the perpendicular to its foot.
        m_outline = {h0, h1, h2, m_ptFoot};
    } else {
        // Each segment gets a path of its own, so it is widened and capped separately and no join
        // links the two.
        const DTPointF runs[2][2] = {{h0, h1}, {h2, m_ptFoot}};
        for (const auto& run : runs) {
            std::unique_ptr<PPath, PathDeleter> path(CreatePath());
            if (!path)
                continue;
            path->StartNewPath();
            path->MoveTo(run[0].x, run[0].y);
            path->LineTo(run[1].x, run[1].y);
            path->SetWidth(m_nPenWeight);
            path->SetLineCap(m_nLineCap ? 0 : 2);
            path->SetLineJoin(m_nLineCap ? 3 : 2);
            path->Tessellate();
            for (int t = 0; t < path->GetTriangleCount(); ++t) {
                const PTriangle* tri = path->GetTriangle(t);
                if (!tri)
                    continue;
                for (const PVertex3* v : tri->v)
                    m_outline.push_back(DTPointF{static_cast<float>(v->x), static_cast<float>(v->y)});
            }
        }
        // Counted from the vertices kept, since a null triangle adds none.
        m_nTriangles = static_cast<int>(m_outline.size()) / 3;
    }
    m_nVertices = static_cast<int>(m_outline.size());
    if (m_nVertices <= 0)
        return;
    m_pVertexBuffer = DTCreateShapeBuffer(m_pView ? m_pView->GetDevice() : nullptr, m_nVertices);
    // m_outline keeps the handles' coordinates for later shifts; Unproject is applied only to what
    // goes into the buffer.
    DTFillBuffer(m_pVertexBuffer, m_outline.data(), m_nVertices, m_clrLine,
                 [this](float x, float y) { return Unproject(x, y); });
}

void CDTPoints::ComputeValue()
{
    if (m_handles.size() < 3 || m_points.size() < 3)
        return;
    auto at = [this](size_t i) { return DTPointF{m_points[i].x, m_points[i].y}; };
    const double d = DistanceToLine(at(2), at(0), at(1));
    DTCalibration cal;
    // Without an image the value comes from a default-constructed calibration.
    if (m_pImage)
        cal = m_pImage->GetCalibration();
    m_dValue = cal.Display(d, ShownUnit());
    DTFormatValue(m_szValue, 256, m_dValue, ShownUnit());
}

void CDTPoints::FormatValue(wchar_t* buffer, int size) { DTFormatValue(buffer, size, m_dValue, ShownUnit()); }

HRESULT CDTPoints::CreateDeviceObjects()
{
    CreateLabel(true);
    BuildGeometry();
    UpdateBounds();
    Recompute();
    return 0;
}

HRESULT CDTPoints::ReleaseDeviceObjects()
{
    ReleaseBuffer();
    return CDTDraw::ReleaseDeviceObjects();
}

HRESULT CDTPoints::Draw()
{
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!device)
        return 0;
    if (m_pVertexBuffer) {
        DTBeginShapeStages(device);
        device->SetStreamSource(0, m_pVertexBuffer, 0, sizeof(DTShapeVertex));
        // The primitive type must match what BuildGeometry laid down: three vertices per triangle
        // for a wide pen, two lines of two vertices each for a hairline.
        if (m_nPenWeight >= 1 && m_nTriangles > 0)
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(m_nTriangles));
        else if (m_nPenWeight <= 0)
            device->DrawPrimitive(D3DPT_LINELIST, 0, 2);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        DrawLabel();
    }
    const bool selected = m_pImage && m_pImage->GetSelected() == this;
    // A finished shape gets handle marks only while hovered or selected; an unfinished one gets
    // them regardless.
    if (!m_bHover && !selected && m_bComplete)
        return 0;
    DTDrawHandleMarks(device, m_handles, m_bHover || !m_bComplete, selected && m_bComplete, m_rcBounds);
    return 0;
}

// The order of steps matters. PointsFromHandles comes before ComputeValue, which reads m_points
// and not the handles, and the text is set before the label's size is read for centring.
void CDTPoints::Complete()
{
    m_bComplete = 1;
    BuildGeometry();
    UpdateBounds();
    PointsFromHandles();
    ComputeValue();
    if (m_szValue[0])
        m_label.SetText(m_szValue);
    const int w = m_label.GetWidth(), h = m_label.GetHeight();
    // Centres the label in the bounds: between 100 and 300 a label 60 wide starts at (400 - 60) /
    // 2 = 170.
    if (w > 0 && h > 0)
        m_label.SetPosition((m_rcBounds.left + m_rcBounds.right - w) / 2, (m_rcBounds.top + m_rcBounds.bottom - h) / 2);
    m_label.Anchor();
    if (m_pView)
        m_pView->SetCapturedElement(nullptr);
}

HRESULT CDTPoints::OnLButtonDown(int keys, POINT* pt)
{
    if (m_bComplete)
        return CDTDraw::OnLButtonDown(keys, pt);
    if (!pt)
        return 0;
    // New points go in front: the measured point ends up last.
    if (m_handles.size() < 3) {
        const float x = static_cast<float>(pt->x), y = static_cast<float>(pt->y);
        m_points.insert(m_points.begin(), DTPoint{x, y, 0, m_clrLine});
        m_handles.insert(m_handles.begin(), new CDTHandle(x, y));
    }
    // After a pointer move the third handle is already there, so the last click adds nothing and
    // just completes the shape. Without such a move the click itself supplies it.
    if (m_handles.size() > 2)
        Complete();
    Redraw();
    return 0;
}

HRESULT CDTPoints::OnMouseMove(int keys, POINT* pt)
{
    if (!m_bComplete && pt && m_handles.size() >= 2) {
        // The line's second point follows the pointer.
        if (m_handles.size() == 3) {
            // The list holds raw pointers, so the handle is deleted before its slot goes. The
            // matching point leaves too, which keeps both lists in step.
            delete m_handles.front();
            m_handles.erase(m_handles.begin());
            m_points.erase(m_points.begin());
        }
        const float x = static_cast<float>(pt->x), y = static_cast<float>(pt->y);
        m_points.insert(m_points.begin(), DTPoint{x, y, 0, m_clrLine});
        m_handles.insert(m_handles.begin(), new CDTHandle(x, y));
        BuildGeometry();
        Redraw();
    }
    return CDTDraw::OnMouseMove(keys, pt);
}

HRESULT CDTPoints::OnLButtonUp(int keys, POINT* pt)
{
    // Releasing the button has no effect yet, since the shape is placed by separate clicks and not
    // by a drag.
    if (!m_bComplete)
        return 0;
    return CDTDraw::OnLButtonUp(keys, pt);
}

void CDTPoints::UpdateGeometry(int, float, float)
{
    // While the shape is unfinished the measured point is not free: it is set from the line's two
    // handles, and the rebuild below then moves the foot along.
    if (!m_bComplete && m_handles.size() >= 3) {
        const DTPointF c = DTEquilateralCorner(DTPointF{m_handles[0]->x(), m_handles[0]->y()},
                                               DTPointF{m_handles[1]->x(), m_handles[1]->y()});
        m_handles[2]->MoveTo(c.x, c.y);
    }
    BuildGeometry();
}

void CDTPoints::MoveBy(float dx, float dy) { ShiftGeometry(dx, dy); }

// Rewrites positions only, which spares the tessellation. The outline has to move along with the
// buffer, or the next shift would start from old positions.
void CDTPoints::ShiftGeometry(float dx, float dy)
{
    if (!m_pVertexBuffer || m_nVertices <= 0)
        return;
    const int n = std::min(m_nVertices, static_cast<int>(m_outline.size()));
    for (int i = 0; i < n; ++i) {
        m_outline[static_cast<size_t>(i)].x += dx;
        m_outline[static_cast<size_t>(i)].y += dy;
    }
    DTWritePositions(m_pVertexBuffer, m_outline.data(), n, [this](float x, float y) { return Unproject(x, y); });
}

void CDTPoints::MoveHandles(float dx, float dy, int rezoomed)
{
    ShiftHandles(dx, dy, rezoomed, 3);
    UpdateBounds();
    // After a zoom change a mere shift no longer fits the outline, so it is built again from the
    // handles, which must have moved by then.
    if (rezoomed)
        BuildGeometry();
    PlaceLabel();
}

// Drops the buffer and builds a new one from the handles at once; when there is no buffer, nothing
// is renewed.
void CDTPoints::ReleaseVertices()
{
    if (!m_pVertexBuffer || m_nVertices <= 0)
        return;
    ReleaseBuffer();
    BuildGeometry();
}
