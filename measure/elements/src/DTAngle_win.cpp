/*
 * Measures and draws the angle between two arms that the user places by clicks or drags. Handles
 * and points run in parallel: 0 and 1 are the ends of the first arm, 2 and 3 those of the second.
 * The mouse methods fill them step by step until Complete fixes the order of the ends, computes
 * the value and builds the marker. BuildGeometry turns the handles into Direct3D vertex buffers
 * and keeps the same coordinates in m_outline, m_arcOutline and m_radii, from which ShiftGeometry
 * can move a shape without building it again. Draw only reads the buffers.
 */
#include "measure/elements/DTAngle.h"

#include "measure/elements/DTAngleMath.h"
#include "measure/elements/DTCircleMath.h"
#include "measure/elements/DTImage.h"
#include "DTShapeVertex.h"
#include "measure/elements/DirectUI.h"
#include "measure/geometry/PArc.h"
#include "measure/geometry/PPath.h"

#include <algorithm>
#include <memory>

namespace {

const double Pi = 3.141592653589793;
// In the units of the handle positions, so the marker keeps its size however long the arms are.
const double MarkerRadius = 30.0;
// View pixels a press must be dragged before its release places a point.
const float DragThreshold = 3.0f;

// Paths go back through DestroyPath instead of delete, also when a build returns early.
struct PathDeleter {
    void operator()(PPath* p) const { DestroyPath(p); }
};

// The counts go with the buffer, so that Draw and ShiftGeometry find nothing left to use.
void ReleaseArm(DTGeometry& arm)
{
    DTReleaseShapeBuffer(arm.pBuffer);
    arm.nPrimitives = 0;
    arm.nVertices = 0;
}

}  // namespace

// The press that creates the element already counts as its first click. With a null pointer the
// element starts empty, and OnLButtonDown takes the first point from the next press.
CDTAngle::CDTAngle(const POINT* first)
{
    if (!first)
        return;
    const float x = static_cast<float>(first->x), y = static_cast<float>(first->y);
    AddPoint(x, y);
    m_handles.push_back(new CDTHandle(x, y));
}

CDTDraw* CDTAngle::Create(DTPress& press)
{
    press.unit = DTAngleUnit(press.view.m_nAngleUnit);
    return new CDTAngle(&press.pt);
}

CDTAngle::~CDTAngle()
{
    ReleaseMarker();
    ReleaseArm(m_arm1);
    ReleaseArm(m_arm2);
}

// Leaves m_nArcVertices as it is; code that uses the count tests the buffer first.
void CDTAngle::ReleaseMarker()
{
    DTReleaseShapeBuffer(m_pArcBuffer);
    DTReleaseShapeBuffer(m_pRadiiBuffer);
}

// AngleBetween returns 0 for an arm without length, so this test is what tells a true angle of 0
// from an undefined one.
bool CDTAngle::IsDefined() const
{
    if (m_points.size() < 4)
        return false;
    auto same = [](const DTPoint& a, const DTPoint& b) { return a.x == b.x && a.y == b.y; };
    return !same(m_points[0], m_points[1]) && !same(m_points[2], m_points[3]);
}

// Measures from the second arm to the first, each taken from its later end to its earlier one.
// Reversing both arms changes nothing, but reversing just one turns the result by 180 degrees,
// which is why Complete cares about the order of the ends.
double CDTAngle::ComputeAngle() const
{
    if (m_handles.size() < 4 || m_points.size() < 4)
        return 0;
    const DTPoint* p = m_points.data();
    return AngleBetween(DTVector{static_cast<double>(p[2].x) - p[3].x, static_cast<double>(p[2].y) - p[3].y},
                        DTVector{static_cast<double>(p[0].x) - p[1].x, static_cast<double>(p[0].y) - p[1].y});
}

// Formats the stored m_dAngle and computes nothing: callers must refresh it with ComputeAngle
// first.
void CDTAngle::WriteValue(bool trailingBlank)
{
    if (IsDefined())
        DTFormatAngle(m_szValue, 256, m_dAngle, m_nUnit, trailingBlank);
    else
        DTFormatUndefined(m_szValue, 256);
}

void CDTAngle::FormatValue(wchar_t* buffer, int size)
{
    if (IsDefined())
        DTFormatAngle(buffer, size, m_dAngle, m_nUnit, false);
    else
        DTFormatUndefined(buffer, size);
}

// Builds the arm whose ends are handles first and first + 1. The coordinates are appended to
// m_outline, so the caller clears that beforehand and builds arm 1 before arm 2, the order in
// which ShiftGeometry walks through it.
void CDTAngle::BuildArm(DTGeometry& arm, int first)
{
    if (first < 0 || m_handles.size() < static_cast<size_t>(first) + 2)
        return;
    const CDTHandle* a = m_handles[static_cast<size_t>(first)];
    const CDTHandle* b = m_handles[static_cast<size_t>(first) + 1];
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    auto unproject = [this](float x, float y) { return Unproject(x, y); };
    if (m_nPenWeight <= 1) {
        const DTPointF ends[2] = {{a->x(), a->y()}, {b->x(), b->y()}};
        arm.nVertices = 2;
        // A hairline has two vertices whatever its length, so an existing buffer is just refilled
        // on each pointer move.
        if (!arm.pBuffer)
            arm.pBuffer = DTCreateShapeBuffer(device, 2);
        DTFillBuffer(arm.pBuffer, ends, 2, m_clrLine, unproject);
        m_outline.insert(m_outline.end(), ends, ends + 2);
        return;
    }
    // The number of triangles can change with each build, so a wide arm gets a new buffer of the
    // right size.
    ReleaseArm(arm);
    std::unique_ptr<PPath, PathDeleter> path(CreatePath());
    if (!path)
        return;
    path->StartNewPath();
    path->MoveTo(a->x(), a->y());
    path->LineTo(b->x(), b->y());
    path->SetWidth(m_nPenWeight);
    path->SetLineCap(m_nLineCap ? 0 : 2);
    path->SetLineJoin(m_nLineCap ? 3 : 2);
    path->Tessellate();
    std::vector<DTPointF> corners;
    for (int t = 0; t < path->GetTriangleCount(); ++t) {
        const PTriangle* tri = path->GetTriangle(t);
        if (!tri)
            continue;
        // Three separate corners per triangle, as a triangle list needs: 2 triangles give 6
        // vertices.
        for (const PVertex3* v : tri->v)
            corners.push_back(DTPointF{static_cast<float>(v->x), static_cast<float>(v->y)});
    }
    arm.nVertices = static_cast<int>(corners.size());
    arm.nPrimitives = arm.nVertices / 3;
    if (arm.nVertices <= 0)
        return;
    arm.pBuffer = DTCreateShapeBuffer(device, arm.nVertices);
    DTFillBuffer(arm.pBuffer, corners.data(), arm.nVertices, m_clrLine, unproject);
    m_outline.insert(m_outline.end(), corners.begin(), corners.end());
}

void CDTAngle::BuildMarker()
{
    // Released before the checks, so that a return below leaves no outdated marker behind.
    ReleaseMarker();
    m_arcOutline.clear();
    m_nArcVertices = 0;
    if (m_handles.size() < 4)
        return;
    DTVector h[4];
    for (int i = 0; i < 4; ++i)
        h[i] = DTVector{m_handles[static_cast<size_t>(i)]->x(), m_handles[static_cast<size_t>(i)]->y()};
    // An arm of no length has no direction to mark.
    if ((h[0].x == h[1].x && h[0].y == h[1].y) || (h[2].x == h[3].x && h[2].y == h[3].y))
        return;
    // The direction of the first arm, from handle 0 to handle 1, against the +x axis. Both vectors
    // passed are reversed, which cancels out: h[0] = (0,0), h[1] = (0,10) compares (-100,0) with
    // (0,-10) and gives 90.
    const double phi = AngleOfLines(h[1], h[0], h[0], DTVector{h[0].x + 100, h[0].y});
    DTVector meet;
    // The arms count as endless lines here, so the centre may lie outside both of them.
    LineIntersection(h[0], h[1], h[2], h[3], &meet);
    const DTPointF c{static_cast<float>(meet.x), static_cast<float>(meet.y)};
    const double end = phi * Pi / 180;
    // The arc runs from the second arm's direction to the first's. With phi 30 and an angle of 90
    // it goes from -60 to 30; a negative start is normal.
    const double start = end - ComputeAngle() * Pi / 180;
    PArc arc;
    arc.Init(c.x, c.y, MarkerRadius, MarkerRadius, start, end);
    arc.Rewind();
    // This pass only counts, because the buffer's size must be known before it is filled; the arc
    // is then rewound and read again.
    for (;;) {
        double x, y;
        const unsigned cmd = arc.Vertex(&x, &y);
        if (PIsStop(cmd))
            break;
        ++m_nArcVertices;
        if (PIsEndPoly(cmd))
            break;
    }
    if (m_nArcVertices <= 0)
        return;
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    m_pArcBuffer = DTCreateShapeBuffer(device, m_nArcVertices);
    m_pRadiiBuffer = DTCreateShapeBuffer(device, 4);
    if (!m_pArcBuffer)
        return;
    arc.Rewind();
    while (static_cast<int>(m_arcOutline.size()) < m_nArcVertices) {
        double x = 0, y = 0;
        const unsigned cmd = arc.Vertex(&x, &y);
        if (PIsStop(cmd) || PIsEndPoly(cmd))
            break;
        if (PIsMoveTo(cmd) || PIsLineTo(cmd))
            m_arcOutline.push_back(DTPointF{static_cast<float>(x), static_cast<float>(y)});
    }
    auto unproject = [this](float x, float y) { return Unproject(x, y); };
    DTFillBuffer(m_pArcBuffer, m_arcOutline.data(), static_cast<int>(m_arcOutline.size()), m_clrText, unproject);
    // Two separate lines from the centre. Their outer ends are taken from the arc's own points, so
    // they meet it exactly.
    if (m_pRadiiBuffer && !m_arcOutline.empty()) {
        m_radii[0] = c;
        m_radii[1] = m_arcOutline.front();
        m_radii[2] = c;
        m_radii[3] = m_arcOutline.back();
        DTFillBuffer(m_pRadiiBuffer, m_radii, 4, m_clrText, unproject);
    }
}

// Needs all four handles. While the arms are still being placed, OnMouseMove and PlaceSecondArm
// call BuildArm themselves.
void CDTAngle::BuildGeometry()
{
    if (m_handles.size() < 4)
        return;
    m_outline.clear();
    m_arcOutline.clear();
    BuildArm(m_arm1, 0);
    BuildArm(m_arm2, 2);
    BuildMarker();
}

void CDTAngle::DrawMarker()
{
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!device)
        return;
    m_pView->SetAntialias(TRUE);
    if (m_pRadiiBuffer) {
        device->SetStreamSource(0, m_pRadiiBuffer, 0, sizeof(DTShapeVertex));
        device->DrawPrimitive(D3DPT_LINELIST, 0, 2);
    }
    // A strip of n vertices has n - 1 lines, so at least two are needed.
    if (m_pArcBuffer && m_nArcVertices > 1) {
        device->SetStreamSource(0, m_pArcBuffer, 0, sizeof(DTShapeVertex));
        device->DrawPrimitive(D3DPT_LINESTRIP, 0, static_cast<UINT>(m_nArcVertices - 1));
    }
    m_pView->SetAntialias(FALSE);
}

HRESULT CDTAngle::Draw()
{
    IDirect3DDevice9* device = m_pView ? m_pView->GetDevice() : nullptr;
    if (!device)
        return 0;
    DTBeginShapeStages(device);
    for (const DTGeometry* arm : {&m_arm1, &m_arm2}) {
        if (!arm->pBuffer)
            continue;
        device->SetStreamSource(0, arm->pBuffer, 0, sizeof(DTShapeVertex));
        if (m_nPenWeight <= 1) {
            device->DrawPrimitive(D3DPT_LINESTRIP, 0, 1);
        } else if (arm->nPrimitives > 0) {
            m_pView->SetAntialias(TRUE);
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(arm->nPrimitives));
            m_pView->SetAntialias(FALSE);
        }
    }
    if (m_bComplete)
        DrawMarker();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    if (m_arm1.pBuffer && m_arm2.pBuffer)
        DrawLabel();
    const bool selected = m_pImage && m_pImage->GetSelected() == this;
    // The marks are left out only for a finished element that is neither hovered nor selected;
    // during placing they always show.
    if (!m_bHover && !selected && m_bComplete)
        return 0;
    DTDrawHandleMarks(device, m_handles, m_bHover || !m_bComplete, selected && m_bComplete, m_rcBounds);
    return 0;
}

HRESULT CDTAngle::CreateDeviceObjects()
{
    // The label must exist before Recompute sets its text and places it.
    CreateLabel(true);
    BuildGeometry();
    UpdateBounds();
    Recompute();
    return 0;
}

// Handles and points stay, so CreateDeviceObjects can build the buffers again from them.
HRESULT CDTAngle::ReleaseDeviceObjects()
{
    ReleaseMarker();
    ReleaseArm(m_arm1);
    ReleaseArm(m_arm2);
    return CDTDraw::ReleaseDeviceObjects();
}

HRESULT CDTAngle::OnMouseMove(int keys, POINT* pt)
{
    if (!m_bComplete && pt) {
        const float x = static_cast<float>(pt->x), y = static_cast<float>(pt->y);
        if (!m_bSecondArm) {
            // The free end of the first arm follows the pointer.
            if (m_handles.size() == 2) {
                // The list holds raw pointers, so the old end is deleted before its entry goes.
                // The first move adds the second handle, later ones replace it.
                delete m_handles.back();
                m_handles.pop_back();
                m_points.pop_back();
            }
            m_points.push_back(DTPoint{x, y, 0, m_clrLine});
            m_handles.push_back(new CDTHandle(x, y));
            // BuildArm appends; without this each move would leave two more points in m_outline.
            m_outline.clear();
            BuildArm(m_arm1, 0);
            Redraw();
        } else if (!m_bArmPressed) {
            PlaceSecondArm(m_armStart, DTPointF{x, y});
        } else if (Dragged(m_armStart, *pt)) {
            // While the button is down, small movements are ignored, so a click is not taken for a
            // drag.
            PlaceSecondArm(m_armStart, DTPointF{x, y});
        }
    }
    return CDTDraw::OnMouseMove(keys, pt);
}

// Compares squares to avoid the root: a move of (2,2) gives 8, below 9, and is no drag; (3,0)
// gives 9 and is one.
bool CDTAngle::Dragged(DTPointF from, POINT to)
{
    const float dx = from.x - static_cast<float>(to.x), dy = from.y - static_cast<float>(to.y);
    return dx * dx + dy * dy >= DragThreshold * DragThreshold;
}

// Expects the first arm's two handles. The first call adds the missing ones, later calls only move
// them. The first arm is built again too, because m_outline is cleared and must hold both arms in
// order. The marker waits for Complete.
void CDTAngle::PlaceSecondArm(DTPointF start, DTPointF end)
{
    while (m_handles.size() < 4) {
        m_points.push_back(DTPoint{end.x, end.y, 0, m_clrLine});
        m_handles.push_back(new CDTHandle(end.x, end.y));
    }
    m_handles[2]->MoveTo(start.x, start.y);
    m_handles[3]->MoveTo(end.x, end.y);
    m_points[2] = DTPoint{start.x, start.y, 0, m_clrLine};
    m_points[3] = DTPoint{end.x, end.y, 0, m_clrLine};
    m_outline.clear();
    BuildArm(m_arm1, 0);
    BuildArm(m_arm2, 2);
    Redraw();
}

// Until a press chooses otherwise, the second arm starts at the first arm's end.
void CDTAngle::FixFirstArm()
{
    m_bSecondArm = 1;
    m_armStart = DTPointF{m_handles[1]->x(), m_handles[1]->y()};
}

// The handle count and three flags say how far placing has come: m_bSecondArm once the first arm
// is fixed, m_bArmPressed while a press for the second arm awaits its release, m_bArmStarted when
// that arm has its start and one more click ends it.
HRESULT CDTAngle::OnLButtonDown(int keys, POINT* pt)
{
    if (m_bComplete)
        return CDTDraw::OnLButtonDown(keys, pt);
    if (!pt)
        return 0;
    const size_t n = m_handles.size();
    const float x = static_cast<float>(pt->x), y = static_cast<float>(pt->y);
    if (n == 0) {
        m_points.push_back(DTPoint{x, y, 0, m_clrLine});
        m_handles.push_back(new CDTHandle(x, y));
        Redraw();
    } else if (!m_bSecondArm) {
        // The second click fixes the first arm where the pointer put its end.
        if (n == 2)
            FixFirstArm();
        else
            Redraw();
    } else if (m_bArmStarted) {
        // The fourth click ends the second arm begun on the first.
        PlaceSecondArm(m_armStart, DTPointF{x, y});
        Complete();
    } else {
        // A press on a point of the first arm starts the second arm there;
        // elsewhere the second arm runs from the vertex (the second click)
        // to it, or is dragged out from it. The release tells which.
        m_bArmPressed = 1;
        m_armStart = DTPointF{x, y};
        m_bPressOnArm = 0;
        for (size_t i = 0; i < 2 && !m_bPressOnArm; ++i)
            if (m_handles[i]->Hit(x, y)) {
                // Takes the handle's exact position, not the press, since Complete tests for a
                // shared vertex by exact equality.
                m_armStart = DTPointF{m_handles[i]->x(), m_handles[i]->y()};
                m_bPressOnArm = 1;
            }
    }
    return 0;
}

void CDTAngle::Complete()
{
    // Arms that meet at the first arm's end both run out from there, as
    // arms dragged out from one vertex do: the angle is then the one between
    // them at the vertex.
    const CDTHandle* a = m_handles[0];
    const CDTHandle* v = m_handles[1];
    const CDTHandle* b = m_handles[2];
    // With the first arm from (10,0) to the vertex (0,0) and the second from there to (5,-8.66),
    // the angle would read 240; after the swap it reads 60. Points are swapped along with handles
    // to keep the indices matched.
    if (b->x() == v->x() && b->y() == v->y() && !(a->x() == v->x() && a->y() == v->y())) {
        std::swap(m_handles[0], m_handles[1]);
        std::swap(m_points[0], m_points[1]);
    }
    m_bComplete = 1;
    UpdateBounds();
    // Must come before ComputeAngle, which reads the points and not the handles.
    PointsFromHandles();
    m_dAngle = ComputeAngle();
    WriteValue(false);
    if (m_szValue[0])
        m_label.SetText(m_szValue);
    const int w = m_label.GetWidth(), h = m_label.GetHeight();
    // Centres the label in the bounds, which UpdateBounds has just renewed: left 100, right 200
    // and w 40 give 130, so it spans 130 to 170.
    if (w > 0 && h > 0)
        m_label.SetPosition((m_rcBounds.left + m_rcBounds.right - w) / 2, (m_rcBounds.top + m_rcBounds.bottom - h) / 2);
    m_label.Anchor();
    // Both arms and the marker: the last press may come without a pointer
    // move that would have built the second arm.
    BuildGeometry();
    if (m_pView)
        m_pView->SetCapturedElement(nullptr);
    Redraw();
    // The last click gave the angle its value: the settings panel shows it.
    Notify(-1);
}

HRESULT CDTAngle::OnLButtonUp(int keys, POINT* pt)
{
    if (m_bComplete)
        return CDTDraw::OnLButtonUp(keys, pt);
    if (!pt)
        return 0;
    const DTPointF at{static_cast<float>(pt->x), static_cast<float>(pt->y)};
    if (!m_bSecondArm) {
        // An arm dragged out as a length is: the release fixes its moving
        // end, as its second click would. A release where the arm starts is
        // the end of a click and fixes nothing.
        if (m_handles.size() != 2 || !Dragged(DTPointF{m_handles[0]->x(), m_handles[0]->y()}, *pt))
            return 0;
        // The release may differ from the last pointer move, so the end is set to it before
        // FixFirstArm copies that position.
        m_handles.back()->MoveTo(at.x, at.y);
        m_points.back() = DTPoint{at.x, at.y, 0, m_clrLine};
        FixFirstArm();
        Redraw();
        return 0;
    }
    if (!m_bArmPressed)
        return 0;
    m_bArmPressed = 0;
    // After a press on a handle the distance counts from the handle's position, not from where the
    // button went down.
    if (Dragged(m_armStart, *pt)) {
        PlaceSecondArm(m_armStart, at);
        Complete();
    } else if (m_bPressOnArm) {
        // Begun on the first arm: the fourth click ends it.
        m_bArmStarted = 1;
        PlaceSecondArm(m_armStart, at);
    } else {
        // A plain click away from the first arm: m_armStart holds the pressed point, which here
        // becomes the arm's end.
        PlaceSecondArm(DTPointF{m_handles[1]->x(), m_handles[1]->y()}, m_armStart);
        Complete();
    }
    return 0;
}

void CDTAngle::UpdateGeometry(int, float, float)
{
    // An unfinished element gets its second arm from the first: it starts at handle 1 and ends at
    // the corner computed from both ends.
    if (!m_bComplete && m_handles.size() >= 4) {
        const DTPointF h0{m_handles[0]->x(), m_handles[0]->y()};
        const DTPointF h1{m_handles[1]->x(), m_handles[1]->y()};
        const DTPointF c = DTEquilateralCorner(h0, h1);
        m_handles[3]->MoveTo(c.x, c.y);
        m_handles[2]->MoveTo(h1.x, h1.y);
    }
    BuildGeometry();
}

void CDTAngle::MoveBy(float dx, float dy) { ShiftGeometry(dx, dy); }

// Moves the kept coordinates and rewrites the buffers from them, which spares tessellating again.
// Handles are not touched; MoveHandles shifts those.
void CDTAngle::ShiftGeometry(float dx, float dy)
{
    auto unproject = [this](float x, float y) { return Unproject(x, y); };
    auto shift = [dx, dy](DTPointF* p, int n) {
        for (int i = 0; i < n; ++i) {
            p[i].x += dx;
            p[i].y += dy;
        }
    };
    if (m_pArcBuffer && m_nArcVertices > 0) {
        const int n = std::min(m_nArcVertices, static_cast<int>(m_arcOutline.size()));
        shift(m_arcOutline.data(), n);
        DTWritePositions(m_pArcBuffer, m_arcOutline.data(), n, unproject);
    }
    if (m_pRadiiBuffer) {
        shift(m_radii, 4);
        DTWritePositions(m_pRadiiBuffer, m_radii, 4, unproject);
    }
    int from = 0;
    for (DTGeometry* arm : {&m_arm1, &m_arm2}) {
        // Both arms lie one after the other in m_outline: with 6 vertices each, the second starts
        // at 6. The limits keep n within what is really there.
        const int n = std::max(0, std::min(arm->nVertices, static_cast<int>(m_outline.size()) - from));
        if (arm->pBuffer && n > 0) {
            shift(m_outline.data() + from, n);
            DTWritePositions(arm->pBuffer, m_outline.data() + from, n, unproject);
        }
        from += n;
    }
}

void CDTAngle::MoveHandles(float dx, float dy, int rezoomed)
{
    ShiftHandles(dx, dy, rezoomed, 4);
    UpdateBounds();
    PlaceLabel();
    // Otherwise the buffers stay as they are here, and a plain move is left to ShiftGeometry.
    if (rezoomed)
        BuildGeometry();
}

// Brings points, angle, text and label up to date after the handles have changed; the buffers are
// not rebuilt. Does nothing before all four handles exist.
void CDTAngle::Recompute()
{
    if (m_handles.size() < 4)
        return;
    PointsFromHandles();
    m_dAngle = ComputeAngle();
    WriteValue(true);
    if (m_szValue[0])
        m_label.SetText(m_szValue);
    PlaceLabel();
}

void CDTAngle::CreateHandles()
{
    HandlesFromPoints();
    // An element made from existing points skips the placing steps, so mouse input goes straight
    // to the base class.
    m_bComplete = 1;
}

void CDTAngle::SetTextColor(uint32_t color)
{
    // The colour is stored in each vertex, and the marker uses the text colour, so its buffers
    // must be recoloured too.
    if (m_pArcBuffer && m_nArcVertices > 0) {
        DTRecolorBuffer(m_pArcBuffer, m_nArcVertices, color);
        DTRecolorBuffer(m_pRadiiBuffer, 4, color);
    }
    CDTDraw::SetTextColor(color);
}

// Covers the arms only, as the marker follows SetTextColor.
void CDTAngle::RecolorVertices()
{
    for (DTGeometry* arm : {&m_arm1, &m_arm2})
        if (arm->pBuffer && arm->nVertices > 0)
            DTRecolorBuffer(arm->pBuffer, arm->nVertices, m_clrLine);
}

void CDTAngle::ReleaseVertices()
{
    // Released first because BuildArm would otherwise keep using an existing buffer for a
    // hairline. The marker needs no such step: BuildMarker releases its own buffers.
    for (DTGeometry* arm : {&m_arm1, &m_arm2})
        if (arm->pBuffer && arm->nVertices > 0)
            ReleaseArm(*arm);
    BuildGeometry();
}
