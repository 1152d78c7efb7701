/*
 * Implements a horizontal scroll bar drawn from skin pictures. The parent sets range, page and
 * position by message, and these are turned into the thumb rectangle. In the other direction, the
 * mouse handlers move the thumb with PlaceThumb, which derives m_position from it, and then call
 * Notify to tell the parent. m_current is the picture to draw and also serves as the thumb's
 * state.
 */
#include "Panels/PanelSkin.h"
#include "Panels/WndImageList.h"

#include <windowsx.h>

#include <algorithm>

namespace {

const int kCap = 12;       // width of either end of the track picture
const int kTrackEnd = 10;  // the thumb never covers this much of either end
const int kThumbEnd = 7;   // unstretched columns at either end of the thumb

}  // namespace

CWndScrollBar::~CWndScrollBar()
{
    FreePictures();
    ReleaseResources();
}

void CWndScrollBar::FreePictures()
{
    delete m_background;
    delete m_normal;
    delete m_glow;
    delete m_down;
    // m_current borrows one of the three thumb pictures, so it is only cleared.
    m_background = m_normal = m_glow = m_down = m_current = nullptr;
}

int CWndScrollBar::GetThumbState() const
{
    // Tested first because a missing picture is null as well: a null m_current would otherwise
    // match a null m_glow and report 2.
    if (m_current == nullptr)
        return 0;
    if (m_current == m_glow)
        return 2;
    if (m_current == m_down)
        return 3;
    return 1;
}

LRESULT CWndScrollBar::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    FreePictures();
    m_background = LoadSkinBitmap(L"ScrollBarBk");
    m_normal = LoadSkinBitmap(L"ScrollBarNormal");
    m_glow = LoadSkinBitmap(L"ScrollBarGlow");
    m_down = LoadSkinBitmap(L"ScrollBarDown");
    // Must be set before Layout, which takes the thumb height from the current picture.
    m_current = m_normal;
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    Layout(rc.right - rc.left, rc.bottom - rc.top);
    return 0;
}

LRESULT CWndScrollBar::OnSize(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    const int width = static_cast<short>(LOWORD(lParam)), height = static_cast<short>(HIWORD(lParam));
    if (width > 0 && height > 0)
        Layout(width, height);
    handled = FALSE;  // the panel map lays out the skin controls
    return 0;
}

void CWndScrollBar::Layout(int width, int height)
{
    m_track = {0, 0, width, height};
    const int band = m_background != nullptr ? static_cast<int>(m_background->GetHeight()) : height;
    const int y = (height - band) / 2;
    // These three rectangles hold left, top, width and height, not edges; m_track and m_thumb hold
    // real edges. For a width of 300, a height of 20 and a picture 12 high, y is 4, the middle is
    // {12, 4, 276, 12} and the right cap starts at 288.
    m_leftCap = {0, y, kCap, band};
    m_middle = {kCap, y, width - 2 * kCap, band};
    m_rightCap = {width - kCap, y, kCap, band};
    const int thumbHeight = m_current != nullptr ? static_cast<int>(m_current->GetHeight()) : height;
    m_thumb.top = (height - thumbHeight) / 2;
    m_thumb.bottom = m_thumb.top + thumbHeight;
    // A centred thumb of one third of the width, from 100 to 200 in a bar of 300. It stands as
    // long as m_range is 0; otherwise ComputeThumb replaces both edges.
    m_thumb.left = (width - width / 3) / 2;
    m_thumb.right = m_thumb.left + width / 3;
    ComputeThumb();
}

void CWndScrollBar::ComputeThumb()
{
    if (m_range == 0)
        return;
    // The minimum comes from m_normal rather than m_current, so the thumb width does not change
    // with its state.
    const int minWidth = m_normal != nullptr ? static_cast<int>(m_normal->GetWidth()) : 0;
    const Strip::Thumb thumb = Strip::ThumbFor(TrackWidth(), m_range, m_page, m_position, minWidth);
    m_thumb.left = thumb.left;
    m_thumb.right = thumb.right;
}

LRESULT CWndScrollBar::OnSetRange(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    m_range = static_cast<int>(wParam);
    m_page = static_cast<int>(lParam);
    // A shrinking range pulls the position along: position 80 becomes 50 when the range drops to
    // 50.
    if (m_position > m_range)
        m_position = m_range;
    ComputeThumb();
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return 0;
}

LRESULT CWndScrollBar::OnSetPos(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    // Also protects the division by m_range below. A position refused here is not stored.
    if (m_range < m_page || m_range == 0 || TrackWidth() <= 0)
        return 0;
    m_position = static_cast<int>(wParam);
    const int usable = TrackWidth() - 2 * kTrackEnd;
    if (usable < 1) {
        // With no room between the two ends, a null picture makes DoPaint leave out the thumb.
        m_current = nullptr;
    } else {
        const int width = ThumbWidth();
        // With 200 usable pixels, position 50 of 100 gives 200 * 50 / 100 + 10 = 110. The product
        // is formed in 64 bits because it can exceed an int.
        m_thumb.left = static_cast<int>(static_cast<long long>(usable) * m_position / m_range) + kTrackEnd;
        m_thumb.right = m_thumb.left + width;
        // At position 100 of 100 the left edge would be 210. With a thumb of 40 and a track ending
        // at 220, the thumb is pushed back to 180..220.
        if (m_thumb.right > m_track.right) {
            m_thumb.right = m_track.right;
            m_thumb.left = m_thumb.right - width;
        }
    }
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return 0;
}

bool CWndScrollBar::OnThumb(int x, int y) const
{
    POINT pt = {x, y};
    return ::PtInRect(&m_thumb, pt) != FALSE;
}

void CWndScrollBar::PlaceThumb(int left)
{
    const int width = ThumbWidth();
    // The right limit is applied before the left one, so on a track too short for both the left
    // limit wins. With a track ending at 300 and a thumb of 60, left is held between 10 and 230.
    left = std::min<int>(left, m_track.right - kTrackEnd - width);
    left = std::max(left, kTrackEnd);
    m_thumb.left = left;
    m_thumb.right = left + width;
    // Computed from the limited edge, so a pointer far outside the bar cannot push the position
    // further.
    m_position = Strip::PositionForThumb(left, TrackWidth(), m_range);
}

// The parent handles this before the call returns, so m_position must be up to date first. Code 1
// marks a position change.
void CWndScrollBar::Notify()
{
    ::SendMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(m_commandId, 1), reinterpret_cast<LPARAM>(m_hWnd));
}

void CWndScrollBar::SetThumbPicture(Gdiplus::Bitmap* picture)
{
    // Avoids a repaint for every mouse move that changes nothing.
    if (m_current == picture)
        return;
    m_current = picture;
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

LRESULT CWndScrollBar::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    if (m_page < m_range && OnThumb(x, y)) {
        // Remembers where the thumb was gripped so it does not jump under the pointer. Gripped at
        // 130 with its left edge at 110, the offset is 20, and a move to 150 puts the edge at 130.
        m_grab = x - m_thumb.left;
        m_current = m_down;
        m_dragging = 1;
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    }
    return 0;
}

LRESULT CWndScrollBar::OnMouseMove(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    // A drag looks at x alone and skips the hover logic, which would replace the pressed picture.
    if (m_dragging) {
        PlaceThumb(x - m_grab);
        Notify();
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        return 0;
    }
    SetThumbPicture(OnThumb(x, y) ? m_glow : m_normal);
    POINT pt = {x, y};
    ::ClientToScreen(m_hWnd, &pt);
    // With the mouse captured, moves outside the bar arrive here as well, so the window under the
    // pointer is looked up.
    const bool over = ::WindowFromPoint(pt) == m_hWnd;
    if (over && ::GetCapture() != m_hWnd) {
        m_hover = 1;
        ::SetCapture(m_hWnd);
    } else if (!over && (wParam & MK_LBUTTON) == 0 && ::GetCapture() == m_hWnd) {
        // Cleared before the release, because ReleaseCapture sends the capture change at once and
        // OnCaptureChanged tests m_hover. While the left button is down the capture is kept, so a
        // drag can leave the bar.
        m_hover = 0;
        ::ReleaseCapture();
    }
    return 0;
}

LRESULT CWndScrollBar::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    // Ending a drag leaves the thumb where it is. A plain click centres it on the pointer: x 150
    // with a thumb of 60 gives a left edge of 120.
    if (m_dragging)
        PlaceThumb(m_thumb.left);
    else
        PlaceThumb(x - ThumbWidth() / 2);
    Notify();
    // Tested after PlaceThumb, so it is the moved thumb that counts.
    m_current = OnThumb(x, y) ? m_glow : m_normal;
    m_dragging = 0;
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return 0;
}

LRESULT CWndScrollBar::OnCaptureChanged(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    if (m_hover && ::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    return OnLeave(message, wParam, lParam, handled);
}

LRESULT CWndScrollBar::OnLeave(UINT, WPARAM, LPARAM, BOOL& handled)
{
    m_current = m_normal;
    m_hover = 0;
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    handled = FALSE;
    return 0;
}

LRESULT CWndScrollBar::OnLeaveWhenZero(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // A nonzero low word is not a leave, and the message passes on unhandled.
    if (LOWORD(wParam) != 0) {
        handled = FALSE;
        return 0;
    }
    return OnLeave(message, wParam, lParam, handled);
}

LRESULT CWndScrollBar::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    FreePictures();
    handled = FALSE;
    return 0;
}

void CWndScrollBar::DoPaint(WTL::CDCHandle dc)
{
    DrawTransparentBackground(dc);
    Gdiplus::Graphics graphics(dc);
    // Single columns are stretched: no blending with their neighbours.
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    // Samples at pixel centres; otherwise nearest-neighbour stretching is shifted by half a pixel.
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    if (m_background != nullptr) {
        const int width = static_cast<int>(m_background->GetWidth());
        const int height = static_cast<int>(m_background->GetHeight());
        graphics.DrawImage(m_background, Gdiplus::Rect(m_leftCap.left, m_leftCap.top, kCap, height), 0, 0, kCap, height,
                           Gdiplus::UnitPixel);
        // m_middle.right is a width here. Column 13 of the picture is repeated across the middle,
        // so the picture must have more than 13 columns.
        if (m_middle.right > 0 && width > 13)
            graphics.DrawImage(m_background, Gdiplus::Rect(m_middle.left, m_middle.top, m_middle.right, height), 13, 0,
                               1, height, Gdiplus::UnitPixel);
        graphics.DrawImage(m_background, Gdiplus::Rect(m_rightCap.left, m_rightCap.top, kCap, height), width - kCap, 0,
                           kCap, height, Gdiplus::UnitPixel);
    }
    // When a page covers the whole range there is nothing to scroll and no thumb is drawn.
    if (m_current != nullptr && m_page < m_range) {
        const int width = static_cast<int>(m_current->GetWidth());
        const int height = static_cast<int>(m_current->GetHeight());
        const int thumb = ThumbWidth();
        graphics.DrawImage(m_current, Gdiplus::Rect(m_thumb.left, m_thumb.top, kThumbEnd, height), 0, 0, kThumbEnd,
                           height, Gdiplus::UnitPixel);
        // Column 7 fills the space between the two ends: a thumb of 60 leaves 46 columns. At 14 or
        // less the ends alone cover it.
        if (thumb > 2 * kThumbEnd)
            graphics.DrawImage(m_current,
                               Gdiplus::Rect(m_thumb.left + kThumbEnd, m_thumb.top, thumb - 2 * kThumbEnd, height),
                               kThumbEnd, 0, 1, height, Gdiplus::UnitPixel);
        graphics.DrawImage(m_current, Gdiplus::Rect(m_thumb.right - kThumbEnd, m_thumb.top, kThumbEnd, height),
                           width - kThumbEnd, 0, kThumbEnd, height, Gdiplus::UnitPixel);
    }
}
