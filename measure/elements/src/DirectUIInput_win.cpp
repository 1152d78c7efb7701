// Pointer and keyboard input of the measuring view, and the element factory
// that a press with an element tool starts.
#include "measure/elements/DTAngle.h"
#include "measure/elements/DTCircle.h"
#include "measure/elements/DTClipart.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTElementKinds.h"
#include "measure/elements/DTGrid.h"
#include "measure/elements/DTFigure.h"
#include "measure/elements/DTPoints.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DTLabel.h"
#include "measure/elements/DTShapeMath.h"
#include "measure/elements/DTText.h"
#include "measure/elements/DirectUI.h"
#include "measure/settings/ProgramCodes.h"

#include <windowsx.h>

#include <memory>

namespace {

// A tool that DTFindElementKind knows is served earlier in the left press, so these three codes
// are compared only for tools that have no element kind.
const int ToolPointer = 13;
const int ToolHand = lensmark::kToolCodeHand;
const int ToolRegion = 15;

// View pixels the pointer must go from a press before it drags.
bool PointerDragged(POINT from, POINT to)
{
    // The squares are compared to avoid a root: 9 stands for a distance of 3 pixels. A move of (2,
    // 2) gives 8 and is still a click, while (3, 0) gives 9 and is a drag.
    const long dx = to.x - from.x, dy = to.y - from.y;
    return dx * dx + dy * dy >= 9;
}

// Compares addresses only and never reads through e, so it can be asked about an element that may
// have been removed since the pointer was stored. A null image holds nothing.
bool Holds(const CDTImage* image, const CDTElement* e)
{
    for (int i = 0; image && i < image->GetChildCount(); ++i)
        if (image->GetChild(i) == e)
            return true;
    return false;
}

// The bounds are widened by 5 pixels on each side so that thin shapes can be caught. With left 10
// and right 20, x from 5 to 24 counts as inside.
bool ContainsPoint(const CDTElement* e, POINT pt)
{
    const RECT& r = e->GetBounds();
    return pt.x >= r.left - 5 && pt.x < r.right + 5 && pt.y >= r.top - 5 && pt.y < r.bottom + 5;
}

}  // namespace

// Walks the children from the highest index down, so the later child wins where two overlap. A
// label hit is reported as a null return with *label set; *label is left untouched otherwise, so
// callers must set it to null first. Passing no label pointer skips the label test.
CDTElement* CDirectUI::HitTest(POINT pt, CDTLabel** label) const
{
    if (!m_pImage)
        return nullptr;
    for (int i = m_pImage->GetChildCount() - 1; i >= 0; --i) {
        CDTElement* e = m_pImage->GetChild(i);
        if (e->IsLocked())
            continue;
        // The label is tried before the same element's bounds, but an element with a higher index
        // whose bounds hold the point has already won by now.
        if (label && e->HitTestLabel(&pt)) {
            *label = e->GetLabelPosition();
            return nullptr;
        }
        if (ContainsPoint(e, pt))
            return e;
    }
    return nullptr;
}

// Returns 1 only when an element was made and attached. The button release in OnInput relies on
// the 0 to hand the click to the shape under it instead.
int CDirectUI::CreateElement(const POINT* pt)
{
    if (!pt || !m_pImage)
        return 0;
    const int kind = m_nTool;
    const DTElementKind* row = DTFindElementKind(kind);
    if (!row || !row->create)
        return 0;
    // Unit, fill and colour are later applied from press and not from the view's defaults, so
    // whatever the kind's create function leaves in it is what the element gets.
    DTPress press{*this, *pt, 0, m_bDefaultSolid, m_clrDefault};
    CDTDraw* e = row->create(press);
    if (!e)
        return 0;
    e->m_nIndex = m_pImage->NextElementNumber();
    wchar_t name[256];
    // The table is indexed by tool code and has DTNextElementKind entries, so a kind that can be
    // created must have a code below that number.
    const std::wstring& prefix = m_prefixes[static_cast<size_t>(kind)];
    DTElementName(name, 256, kind, e->m_nIndex, prefix.empty() ? nullptr : prefix.c_str());
    e->m_nType = kind;
    e->SetUnit(press.unit);
    e->SetSolid(press.solid);
    e->SetColor(press.color);
    e->SetPenWeight(m_nDefaultPenWeight);
    e->SetLineCap(m_nDefaultLineCap);
    e->SetTextSize(m_nDefaultTextSize);
    e->SetFont(m_fontFile.empty() ? nullptr : m_fontFile.c_str());
    e->SetTextColor(m_clrDefaultText);
    e->SetName(name);
    e->m_bShowResult = m_bDefaultShowResult;
    RECT rc{pt->x, pt->y, pt->x, pt->y};
    // The view has not captured the element yet, so after a failed attach it can be deleted
    // without leaving m_pCaptured pointing at it.
    if (FAILED(e->Attach(this, m_pImage, nullptr, &rc))) {
        delete e;
        return 0;
    }
    e->m_nDragPoint = DTFactoryDragPoint(kind);
    e->m_ptAnchor[0] = e->m_ptAnchor[1] = 0;
    // From here on the pointer moves and presses go to the new element, until it is complete or
    // the capture changes.
    SetCapturedElement(e);
    Redraw();
    if (m_pObserver)
        m_pObserver->OnElementAdded(e);
    m_pImage->SetCurrentElement(e);
    return 1;
}

// A null capture, or a captured element that is not a CDTDraw, fails the cast and counts as not
// building.
bool CDirectUI::IsBuilding() const
{
    const CDTDraw* building = dynamic_cast<const CDTDraw*>(m_pCaptured);
    return building != nullptr && !building->IsComplete();
}

// Plays a right button press to the unfinished shape, giving it the chance to complete with the
// points it has. A shape that completes stays in the picture; one that does not is removed.
void CDirectUI::EndBuilding()
{
    if (!IsBuilding() || !m_pImage)
        return;
    auto* building = static_cast<CDTDraw*>(m_pCaptured);
    POINT none{0, 0};
    building->OnRButtonDown(0, &none);
    if (building->IsComplete()) {
        // The shape's handler may already have moved the capture elsewhere, and that newer capture
        // must be kept.
        if (m_pCaptured == building)
            m_pCaptured = nullptr;
        return;
    }
    m_pImage->RemoveElement(building);
    // Cleared directly, because SetCapturedElement would call Deactivate on the element that was
    // just removed.
    m_pCaptured = nullptr;
}

bool CDirectUI::StartLabelDrag(POINT pt)
{
    CDTLabel* label = nullptr;
    HitTest(pt, &label);
    if (!label)
        return false;
    // The offset from the label's corner to the pointer is kept so the label does not jump. A
    // label at (100, 50) pressed at (104, 53) stores (4, 3), and a move to (110, 60) then puts it
    // at (106, 57).
    m_pDragLabel = label;
    m_ptLabelGrab = POINT{pt.x - label->GetX(), pt.y - label->GetY()};
    m_pImage->SetCurrentElement(nullptr);
    return true;
}

// Turns a held-back press on a shape's point into a real one. The stored position and keys are
// replayed, so the shape sees the place that was pressed and not where the pointer has got to.
void CDirectUI::TakePointPress()
{
    CDTElement* pressed = m_pPointPress;
    m_pPointPress = nullptr;
    // The element may have left the picture between the press and now.
    if (!Holds(m_pImage, pressed))
        return;
    pressed->OnLButtonDown(m_nPointPressKeys, &m_ptPointPress);
    m_pImage->SetCurrentElement(pressed);
}

// Ends hovering, label dragging and a pending point press, but leaves m_pCaptured alone, so a
// shape being built survives a loss of focus. OnMouseLeave gets a null point here, which its
// overrides must accept.
void CDirectUI::ResetPointerState()
{
    m_pPointPress = nullptr;
    m_pDragLabel = nullptr;
    if (m_pHovered) {
        m_pHovered->OnMouseLeave(0, nullptr);
        m_pHovered = nullptr;
        Redraw();
    }
    m_region->SetTarget(0);
    m_bMouseCaptured = false;
}

// Only the wheel sets *handled; after the other messages WindowProc still runs the default
// procedure and drops the value returned here.
LRESULT CDirectUI::OnInput(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled)
{
    // The coordinates are read as signed, since a captured pointer left of or above the view gives
    // negative values. For key and focus messages pt means nothing and is not used.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const int keys = static_cast<int>(wParam);
    const bool outside = pt.x < 0 || pt.y < 0 || pt.x >= static_cast<LONG>(m_viewport.Width) ||
                         pt.y >= static_cast<LONG>(m_viewport.Height);
    switch (msg) {
    case WM_LBUTTONDOWN: {
        if (!m_pImage)
            return 0;
        SetFocus(m_hWnd);
        // With Ctrl held the press goes to the picture itself, whatever tool is chosen and even
        // while a shape is being built.
        if (keys & MK_CONTROL) {
            m_pImage->SetCurrentElement(nullptr);
            m_pImage->OnLButtonDown(keys, &pt);
            Redraw();
            return 0;
        }
        CDTDraw* building = dynamic_cast<CDTDraw*>(m_pCaptured);
        // A shape under construction takes each plain press before any hit test, so its next point
        // may lie on top of another element.
        if (building && !building->IsComplete()) {
            building->OnLButtonDown(keys, &pt);
            return 0;
        }
        if (DTFindElementKind(m_nTool) != nullptr) {
            CDTElement* hit = HitTest(pt);
            const auto* shape = dynamic_cast<const CDTDraw*>(hit);
            // A press on a finished shape's point can mean two things: a drag moves that point, a
            // click starts a new shape there. The press is stored, and the following move or
            // release decides.
            if (shape && shape->IsComplete() && shape->HasPointAt(pt)) {
                m_pPointPress = hit;
                m_ptPointPress = pt;
                m_nPointPressKeys = keys;
            } else if (hit) {
                hit->OnLButtonDown(keys, &pt);
                m_pImage->SetCurrentElement(hit);
            } else {
                CreateElement(&pt);
            }
            return 0;
        }
        if (m_nTool == ToolHand) {
            m_pImage->OnLButtonDown(keys, &pt);
        } else if (m_nTool == ToolPointer) {
            // A label under the pointer takes the press before the elements do; otherwise a miss
            // passes null on and clears the selection.
            if (StartLabelDrag(pt))
                return 0;
            CDTElement* hit = HitTest(pt);
            if (hit)
                hit->OnLButtonDown(keys, &pt);
            m_pImage->SetCurrentElement(hit);
        } else if (m_nTool == ToolRegion && m_region->IsEnabled()) {
            m_pImage->SetCurrentElement(nullptr);
            m_region->StartAt(pt.x, pt.y);
        }
        Redraw();
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!m_pImage)
            return 0;
        if (m_pObserver) {
            // Entries 0 and 1 are centimetres from the picture's origin, entries 2 and 3 are
            // picture coordinates. They are reported even when the pointer is outside the view.
            const DTViewMapping m = m_pImage->GetMapping();
            m.ViewToImage(static_cast<float>(pt.x), static_cast<float>(pt.y), &m_cursor[2], &m_cursor[3]);
            const DTCalibration& cal = m_pImage->GetCalibration();
            m_cursor[0] = static_cast<float>(cal.CursorCentimetres(pt.x - m.originX, m.zoom));
            m_cursor[1] = static_cast<float>(cal.CursorCentimetres(pt.y - m.originY, m.zoom));
            m_pObserver->OnCursorMoved(m_cursor);
        }
        // ReleaseCapture sends WM_CAPTURECHANGED, which runs ResetPointerState and so ends the
        // hover. With the left button down the drag goes on outside the view.
        if (outside && !(keys & MK_LBUTTON)) {
            m_region->SetTarget(0);
            if (m_bMouseCaptured)
                ReleaseCapture();
            m_bMouseCaptured = false;
            return 0;
        }
        // Capture is taken on a plain move too; without it the view would not be told that the
        // pointer has left.
        if (!m_bMouseCaptured) {
            SetCapture(m_hWnd);
            m_bMouseCaptured = true;
        }
        // TakePointPress clears m_pPointPress, so this same move can go on to whatever the
        // replayed press captured.
        if (m_pPointPress && PointerDragged(m_ptPointPress, pt))
            TakePointPress();
        if (m_pPointPress) {
            // Not dragged yet: the press may still be a click.
        } else if (m_pDragLabel) {
            m_pDragLabel->MoveTo(pt.x - m_ptLabelGrab.x, pt.y - m_ptLabelGrab.y);
            Redraw();
        } else if (m_region->IsDragging() && m_region->IsEnabled()) {
            m_region->DragTo(pt.x, pt.y);
            Redraw();
        } else if (m_pCaptured) {
            m_pCaptured->OnMouseMove(keys, &pt);
        } else if (m_nTool != ToolHand) {
            CDTElement* hit = HitTest(pt);
            // Moves go to the hovered element while it stays the same; on a change the old one is
            // left before the new one is entered.
            if (hit && hit == m_pHovered) {
                hit->OnMouseMove(keys, &pt);
            } else if (hit != m_pHovered) {
                const bool had = m_pHovered || hit;
                if (m_pHovered)
                    m_pHovered->OnMouseLeave(keys, &pt);
                if (hit)
                    hit->OnMouseEnter(keys, &pt);
                m_pHovered = hit;
                if (had)
                    Redraw();
            }
        }
        return 0;
    }
    case WM_LBUTTONUP:
        if (!m_pImage)
            return 0;
        if (outside) {
            m_pPointPress = nullptr;
            if (m_bMouseCaptured)
                ReleaseCapture();
            m_bMouseCaptured = false;
            return 0;
        }
        // The release can be the first message to show that the pointer went far enough, so the
        // distance is tested again here.
        if (m_pPointPress && PointerDragged(m_ptPointPress, pt)) {
            TakePointPress();
        } else if (m_pPointPress) {
            // A click on the point: the new shape's first point, or, for a
            // tool that makes none there, the shape's as before.
            CDTElement* pressed = m_pPointPress;
            m_pPointPress = nullptr;
            // The new shape starts at the pressed point, not the released one. If it was made, it
            // is now the captured element and receives the OnLButtonUp below.
            if (!CreateElement(&m_ptPointPress) && Holds(m_pImage, pressed)) {
                pressed->OnLButtonDown(m_nPointPressKeys, &m_ptPointPress);
                m_pImage->SetCurrentElement(pressed);
            }
        }
        if (m_pDragLabel) {
            m_pDragLabel = nullptr;
        } else if (m_region->IsDragging()) {
            m_region->DragTo(pt.x, pt.y);
            m_region->SetTarget(0);
            Redraw();
        } else if (m_pCaptured)
            m_pCaptured->OnLButtonUp(keys, &pt);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (m_pImage)
            m_pImage->SetZoom(m_pImage->GetZoomMode() == lensmark::kZoomActualSize ? lensmark::kZoomFit
                                                                                   : lensmark::kZoomActualSize,
                              1.0f);
        return 0;
    case WM_RBUTTONDOWN:
        if (keys & MK_CONTROL) {
            if (IsFullScreen())
                LeaveFullScreen();
            else
                EnterFullScreen();
            return 0;
        }
        if (m_pImage) {
            // Besides starting a drag, this marks that a label was under the right press, which
            // keeps the release from opening the element menu.
            StartLabelDrag(pt);
            CDTDraw* building = dynamic_cast<CDTDraw*>(m_pCaptured);
            if (building && !building->IsComplete())
                building->OnRButtonDown(keys, &pt);
        }
        return 0;
    case WM_RBUTTONUP:
        // The menu is offered for a finished shape other than the ruler. If the observer answers
        // true the tool is kept; in the other cases the right click falls back to the hand tool,
        // and SetTool ends any shape still being built.
        if (!(keys & MK_CONTROL) && m_pImage && m_pObserver && !IsBuilding() && !m_pDragLabel) {
            CDTLabel* label = nullptr;
            auto* shape = dynamic_cast<CDTDraw*>(HitTest(pt, &label));
            POINT screen = pt;
            ClientToScreen(m_hWnd, &screen);
            if (shape && shape->IsComplete() && shape != m_pImage->GetRuler()) {
                m_pImage->SetCurrentElement(shape);
                if (m_pObserver->OnElementMenu(shape, screen))
                    return 0;
            }
        }
        if (!(keys & MK_CONTROL)) {
            m_pDragLabel = nullptr;
            SetTool(ToolHand);
        }
        return 0;
    case WM_MOUSEWHEEL: {
        *handled = true;
        if (!m_pImage)
            return 0;
        // The division drops part notches: a delta of 120 adds 0.2 to the zoom, -240 takes off
        // 0.4, and 60 changes nothing.
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / 120;
        const float zoom = m_pImage->GetZoom() + 2 * notches * 0.1f;
        m_pImage->SetZoom(lensmark::kZoomFree, zoom);
        if (m_pObserver)
            m_pObserver->OnZoomChanged(m_pImage);
        return 0;
    }
    case WM_KEYDOWN: {
        if (wParam == VK_ESCAPE) {
            if (IsFullScreen())
                LeaveFullScreen();
            EndBuilding();
        }
        if (!m_pImage)
            return 0;
        float dx = 0, dy = 0;
        switch (wParam) {
        case VK_LEFT: dx = -1; break;
        case VK_UP: dy = -1; break;
        case VK_RIGHT: dx = 1; break;
        case VK_DOWN: dy = 1; break;
        default: break;
        }
        // The arrows move the selected shape, or the picture when nothing is selected. A selected
        // element that is not a CDTDraw blocks both.
        if (CDTDraw* shape = dynamic_cast<CDTDraw*>(m_pImage->GetSelected()))
            shape->Nudge(dx, dy);
        else if (!m_pImage->GetSelected())
            m_pImage->MoveBy(static_cast<int>(dx), static_cast<int>(dy));
        return 0;
    }
    case WM_KEYUP:
        if (m_pImage && wParam == VK_DELETE) {
            CDTDraw* shape = dynamic_cast<CDTDraw*>(m_pImage->GetSelected());
            // Elements of type 0 cannot be deleted from the keyboard.
            if (shape && shape->GetType() != 0)
                m_pImage->RemoveElement(shape);
        }
        return 0;
    case WM_CHAR:
        if (m_pCaptured)
            m_pCaptured->OnChar(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    case WM_KILLFOCUS:
    case WM_CAPTURECHANGED: ResetPointerState(); return 0;
    case WM_ENABLE:
        if (wParam) {
            // Must be read before ResetPointerState, which clears m_bMouseCaptured.
            const bool held = m_bMouseCaptured && GetCapture() == m_hWnd;
            ResetPointerState();
            if (held)
                ReleaseCapture();
        }
        return 0;
    default: return 0;
    }
}
