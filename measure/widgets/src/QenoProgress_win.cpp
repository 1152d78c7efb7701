// The skinned position bar: a track, a filled part up to the thumb and a
// thumb the user drags or clicks to.
#include "Qeno/QenoControls.h"

#include <algorithm>

// Keeps a position within a range and draws it as a bar built from skin bitmaps. Painting and
// mouse handling share the thumb rectangle, which is placed either from the position by PlaceThumb
// or from the pointer by DragTo. DragTo also works out the new position and sends it to the parent
// as WM_HSCROLL, while positions set from outside are ignored during a drag. Creation loads the
// bitmaps before sizing needs the thumb's dimensions.
QenoProgress::~QenoProgress() = default;

LRESULT QenoProgress::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    QenoWindowImpl<QenoProgress>::OnCreate(uMsg, wParam, lParam, handled);
    if (GetSkinStyle() & WS_DISABLED)
        m_disabled = true;
    m_bitmaps[kTrack] = QenoLoadSkinBitmap(L"ProgressBackGround");
    m_bitmaps[kFillEnds] = QenoLoadSkinBitmap(L"ProgressFull");
    m_bitmaps[kFillHead] = QenoLoadSkinBitmap(L"ProgressHeader");
    m_bitmaps[kThumbNormal] = QenoLoadSkinBitmap(L"ProgressTrackNormal");
    m_bitmaps[kThumbHover] = QenoLoadSkinBitmap(L"ProgressTrackGlow");
    m_bitmaps[kThumbDown] = QenoLoadSkinBitmap(L"ProgressTrackDown");
    // A borrowed pointer: m_bitmaps keeps ownership, and DoPaint skips the thumb when it is null.
    m_current = m_bitmaps[kThumbNormal].get();
    return 0;
}

LRESULT QenoProgress::OnDestroy(UINT, WPARAM, LPARAM, BOOL&)
{
    // Cleared first, because it points at one of the bitmaps freed below.
    m_current = nullptr;
    for (auto& bitmap : m_bitmaps)
        bitmap.reset();
    return 0;
}

// Sets only the horizontal edges; OnSize sets the others. A thumb 21 wide with its centre at 100
// spans 90 to 111.
void QenoProgress::PlaceThumb()
{
    int width = m_bitmaps[kThumbNormal] ? static_cast<int>(m_bitmaps[kThumbNormal]->GetWidth()) : 0;
    int centre = QenoProgressThumbCentre(m_trackLength, m_filled, m_minimum, m_maximum);
    m_thumb.left = centre - width / 2;
    m_thumb.right = m_thumb.left + width;
}

LRESULT QenoProgress::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    int cx = static_cast<short>(LOWORD(lParam)), cy = static_cast<short>(HIWORD(lParam));
    if (cx <= 0 || cy <= 0)
        return 0;
    m_client = {0, 0, cx, cy};
    // PlaceThumb reads this length, so it is set before the call below. A client width of 218
    // gives 200.
    m_trackLength = cx - 18;
    int height = m_bitmaps[kThumbNormal] ? static_cast<int>(m_bitmaps[kThumbNormal]->GetHeight()) : 0;
    // A thumb 20 high in a bar of 30 starts at 5; in a bar of 12 the result of -4 is raised to 0.
    m_thumb.top = std::max((cy - height) / 2, 0);
    m_thumb.bottom = m_thumb.top + height;
    PlaceThumb();
    Invalidate();
    return 0;
}

LRESULT QenoProgress::OnSetRange(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // Both limits travel as signed 16-bit words, the minimum in the low one.
    m_minimum = static_cast<short>(LOWORD(lParam));
    m_maximum = static_cast<short>(HIWORD(lParam));
    Invalidate();
    return 0;
}

LRESULT QenoProgress::OnSetPos(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    // A position set by the program would pull the thumb away from the pointer.
    if (m_dragging)
        return 0;
    m_position = std::min(static_cast<int>(wParam), m_maximum);
    // PlaceThumb works from this distance, not from the position: with a range of 10 to 110,
    // position 60 gives 50.
    m_filled = m_position - m_minimum;
    PlaceThumb();
    Invalidate();
    return 0;
}

LRESULT QenoProgress::OnGetRange(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    int* range = reinterpret_cast<int*>(lParam);
    if (range != nullptr) {
        range[0] = m_minimum;
        range[1] = m_maximum;
    }
    return 0;
}

// PtInRect leaves out the right and bottom edges, so a thumb from 90 to 111 is hit at x 90 to 110.
bool QenoProgress::InThumb(int x, int y) const
{
    POINT pt = {x, y};
    return ::PtInRect(&m_thumb, pt) != FALSE;
}

void QenoProgress::SetThumbPicture(int index)
{
    Gdiplus::Bitmap* wanted = m_bitmaps[index].get();
    if (wanted != m_current) {
        m_current = wanted;
        Invalidate();
    }
}

void QenoProgress::DragTo(int x)
{
    int width = m_client.right;
    // The offset keeps the grabbed point of the thumb under the pointer instead of making the
    // centre jump to it.
    int centre = QenoProgressDragCentre(width, x, m_dragOffset);
    int thumbWidth = m_thumb.right - m_thumb.left;
    m_thumb.left = centre - thumbWidth / 2;
    m_thumb.right = m_thumb.left + thumbWidth;
    m_filled = QenoProgressDragFilled(width, centre, m_minimum, m_maximum);
    m_position = m_minimum + m_filled;
    ::SendMessageW(GetParent(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(m_position)),
                   reinterpret_cast<LPARAM>(m_hWnd));
}

void QenoProgress::Reset()
{
    m_current = m_bitmaps[kThumbNormal].get();
    m_captured = false;
    Invalidate();
}

LRESULT QenoProgress::OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DefWindowProc(uMsg, wParam, lParam);
    // m_captured is set here only when this press takes the capture; OnMouseMove also sets it on
    // entry.
    if (::GetCapture() != m_hWnd) {
        m_captured = true;
        SetCapture();
    }
    m_dragging = true;
    m_current = m_bitmaps[kThumbDown].get();
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    if (InThumb(x, y)) {
        // With the thumb at 90 to 111 the centre is 100, so a press at 105 stores 5.
        m_dragOffset = x - (m_thumb.left + m_thumb.right) / 2;
    } else {
        m_dragOffset = 0;
        DragTo(x);
    }
    Invalidate();
    return 0;
}

LRESULT QenoProgress::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DefWindowProc(uMsg, wParam, lParam);
    const bool down = (wParam & MK_LBUTTON) != 0;
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    QenoPointer pointer = QenoFollowPointer(m_hWnd, x, y);
    if (pointer == QenoPointer::Entered) {
        m_captured = true;
    } else if (pointer == QenoPointer::Left && !down) {
        Reset();
        ::ReleaseCapture();
        return 0;
    }
    if (!m_captured)
        return 0;
    if (down) {
        DragTo(x);
        // RDW_UPDATENOW paints at once, so the thumb keeps up with the pointer.
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    } else {
        SetThumbPicture(InThumb(x, y) ? kThumbHover : kThumbNormal);
    }
    return 0;
}

LRESULT QenoProgress::OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DefWindowProc(uMsg, wParam, lParam);
    // Cleared before DragTo, so a position the parent sets in reply to the message is accepted.
    m_dragging = false;
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    if (QenoPointerOverOther(m_hWnd, x, y)) {
        DragTo(x);
        // Resetting first clears m_captured, so the capture change caused by the release does not
        // release again.
        Reset();
        ::ReleaseCapture();
        Invalidate();
        return 0;
    }
    SetThumbPicture(InThumb(x, y) ? kThumbHover : kThumbNormal);
    DragTo(x);
    return 0;
}

LRESULT QenoProgress::OnCancel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    Reset();
    return result;
}

LRESULT QenoProgress::OnActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    if (LOWORD(wParam) == WA_INACTIVE)
        Reset();
    return result;
}

LRESULT QenoProgress::OnEnable(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    m_disabled = !wParam;
    return result;
}

LRESULT QenoProgress::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (m_captured) {
        ::ReleaseCapture();
        Invalidate();
    }
    Reset();
    // Lets the message go on to further handling.
    handled = FALSE;
    return 0;
}

void QenoProgress::DoPaint(HDC dc)
{
    PaintBackground(*this, dc);
    Gdiplus::Bitmap* track = m_bitmaps[kTrack].get();
    if (track == nullptr)
        return;
    Gdiplus::Graphics graphics(dc);
    const float W = static_cast<float>(m_client.right), H = static_cast<float>(m_client.bottom);
    const float bw = static_cast<float>(track->GetWidth()), bh = static_cast<float>(track->GetHeight());
    const float y0 = std::max((H - bh) / 2, 0.0f);
    // Copies a strip of a bitmap to the bar, stretched from sw to dw wide, with the track's height
    // and top for every piece.
    auto piece = [&](Gdiplus::Bitmap* bitmap, float dx, float dw, float sx, float sw) {
        graphics.DrawImage(bitmap, Gdiplus::RectF(dx, y0, dw, bh), sx, 0, sw, bh, Gdiplus::UnitPixel);
    };
    piece(track, 0, 18, 0, 18);
    piece(track, W - 18, 18, bw - 18, 18);
    // One column from the middle of the track fills the gap between the ends: 182 pixels for a
    // width of 218.
    piece(track, 18, W - 36, bw / 2, 1);
    Gdiplus::Bitmap* ends = m_bitmaps[kFillEnds].get();
    Gdiplus::Bitmap* head = m_bitmaps[kFillHead].get();
    if (m_filled > 0 && ends != nullptr && head != nullptr) {
        const float fw = static_cast<float>(ends->GetWidth()), hw = static_cast<float>(head->GetWidth());
        const float m = (m_thumb.left + m_thumb.right) / 2.0f - 1;
        piece(ends, 10, 1, 10, 1);
        piece(ends, m, 1, fw - 10, 1);
        const float b = m - 11;
        // With m at 99.5 and a head 20 wide, b is 88.5: the head's first column is stretched over
        // 68.5 pixels from 11, and the whole head follows from 79.5 to 99.5.
        if (b - hw > 1) {
            piece(head, 11, b - hw, 0, 1);
            piece(head, 11 + (b - hw), hw, 0, hw);
        } else if (b > 1) {
            // Too short for the head, so a middle column of the ends bitmap is stretched instead.
            piece(ends, 11, b, fw / 2, 1);
        }
    }
    // A disabled bar keeps its fill but shows no thumb.
    if (m_current != nullptr && !m_disabled) {
        graphics.DrawImage(
            m_current,
            Gdiplus::Rect(m_thumb.left, m_thumb.top, m_thumb.right - m_thumb.left, m_thumb.bottom - m_thumb.top), 0, 0,
            static_cast<INT>(m_current->GetWidth()), static_cast<INT>(m_current->GetHeight()), Gdiplus::UnitPixel);
    }
}
