// The skinned slider: a bar in three slices and a thumb dragged along it.
#include "Qeno/QenoControls.h"

#include <algorithm>

// Keeps an integer position inside a range and shows it as a thumb on a stretched bar. Creation
// loads the bitmaps, sizing sets the thumb's vertical place, and m_thumbCentre gives its
// horizontal place. Setting a position runs from value to centre; dragging runs the other way,
// from pointer to centre to value, and reports to the parent. The mouse handlers share m_tracking
// and m_current, which Reset puts back to rest when the pointer, capture or activation is lost.
QenoSlider::~QenoSlider() = default;

// The bounds come back through the parameters and the current position as the return value.
int QenoSlider::GetRange(int& minimum, int& maximum) const
{
    minimum = m_minimum;
    maximum = m_maximum;
    return m_position;
}

int QenoSlider::SetRange(int minimum, int maximum, bool redraw)
{
    m_minimum = minimum;
    m_maximum = maximum;
    // The old position is pulled into the new range: at 80, a change to 0..50 leaves 50.
    m_position = std::max(m_position, m_minimum);
    m_position = std::min(m_position, m_maximum);
    if (m_hWnd != nullptr && redraw)
        Invalidate();
    return m_position;
}

int QenoSlider::SetPos(int position)
{
    int previous = m_position;
    // Clamping is done here because SetPosition stores what it is given: with a range of 0..100,
    // 150 becomes 100. The caller gets the position from before the call.
    position = std::max(position, m_minimum);
    position = std::min(position, m_maximum);
    SetPosition(position, true);
    return previous;
}

void QenoSlider::SetPosition(int position, bool redraw)
{
    // With equal bounds there is no distance to place a thumb along, so the call leaves position
    // and thumb as they were.
    if (m_minimum == m_maximum)
        return;
    m_position = position;
    // Without a window the value is still kept; OnCreate places the thumb from it later.
    if (m_hWnd == nullptr)
        return;
    UpdateThumb(ClientWidth());
    if (redraw)
        Invalidate();
}

int QenoSlider::GetThumbState() const
{
    // The state is told by which bitmap m_current points to. The null test matters because an
    // unloaded slot is null too and would otherwise match an empty m_current.
    if (m_current != nullptr && m_current == m_thumbs[kPressed].get())
        return kPressed;
    if (m_current != nullptr && m_current == m_thumbs[kHover].get())
        return kHover;
    return kNormal;
}

int QenoSlider::ClientWidth() const
{
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    return rc.right;
}

void QenoSlider::PlaceThumb()
{
    if (!m_thumbs[kNormal])
        return;
    int width = static_cast<int>(m_thumbs[kNormal]->GetWidth());
    // A bitmap 15 wide centred at 50 gives left 43 and right 58. Top and bottom are left alone, as
    // OnSize sets them.
    m_thumb.left = m_thumbCentre - width / 2;
    m_thumb.right = m_thumb.left + width;
}

void QenoSlider::UpdateThumb(int width)
{
    m_thumbCentre = QenoSliderThumbCentre(width, m_position, m_minimum, m_maximum);
    PlaceThumb();
}

void QenoSlider::DragTo(int x)
{
    int width = ClientWidth();
    m_thumbCentre = QenoSliderDragCentre(width, x);
    PlaceThumb();
    // The value is taken from the centre that was just stored, not from the raw x, so value and
    // thumb agree. It is stored before the message goes out, so a parent that asks for the
    // position while handling it gets the new one.
    m_position = QenoSliderDragValue(width, m_thumbCentre, m_minimum, m_maximum);
    ::SendMessageW(GetParent(), QENO_WM_SLIDER_DRAG, static_cast<WPARAM>(m_position), reinterpret_cast<LPARAM>(m_hWnd));
}

void QenoSlider::Reset()
{
    m_tracking = false;
    m_focus = false;
    m_current = m_thumbs[kNormal].get();
    Invalidate();
}

bool QenoSlider::InThumb(int x, int y) const
{
    POINT pt = {x, y};
    // PtInRect counts the left and top edges as inside, the right and bottom edges as outside.
    return ::PtInRect(&m_thumb, pt) != FALSE;
}

void QenoSlider::ShowRestingThumb(int x, int y)
{
    Gdiplus::Bitmap* wanted = m_thumbs[kNormal].get();
    if (InThumb(x, y) && m_thumbs[kHover])
        wanted = m_thumbs[kHover].get();
    // Repainting on a change of bitmap alone keeps plain mouse movement from redrawing the
    // control.
    if (wanted != m_current) {
        m_current = wanted;
        Invalidate();
    }
}

LRESULT QenoSlider::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    QenoWindowImpl<QenoSlider>::OnCreate(uMsg, wParam, lParam, handled);
    m_disabled = (GetSkinStyle() & WS_DISABLED) != 0;
    m_bars[kBar] = QenoLoadSkinBitmap(*this, L"PicBk", L"SliderBk");
    m_bars[kBarDisabled] = QenoLoadSkinBitmap(*this, L"PicBkS", L"SliderBkDisable");
    m_bars[kBarBorder] = QenoLoadSkinBitmap(*this, L"PicBkBorder", L"SliderBkBorder");
    m_bars[kBarDisabledBorder] = QenoLoadSkinBitmap(*this, L"PicBkSBorder", L"SliderBkDisableBorder");
    m_thumbs[kNormal] = QenoLoadSkinBitmap(*this, L"Pic", L"SliderTrack");
    m_thumbs[kHover] = QenoLoadSkinBitmap(*this, L"PicC", L"SliderTrackGlow");
    m_thumbs[kPressed] = QenoLoadSkinBitmap(*this, L"PicD", L"SliderTrackDown");
    m_thumbs[kDisabled] = QenoLoadSkinBitmap(*this, L"PicS", L"SliderTrackDisable");
    // m_current borrows from m_thumbs and owns nothing. The normal bitmap must be loaded before
    // UpdateThumb, since PlaceThumb takes the width from it.
    m_current = m_thumbs[kNormal].get();
    UpdateThumb(ClientWidth());
    // A slider says what it sets: on hovering, and as its window text.
    if (!m_toolTip.empty()) {
        if (m_toolTipWindow == nullptr)
            AttachToolTip(*this);
        ::SetWindowTextW(m_hWnd, m_toolTip.c_str());
    }
    return 0;
}

LRESULT QenoSlider::OnDestroy(UINT, WPARAM, LPARAM, BOOL&)
{
    // The borrowed pointer is dropped before the bitmaps it may point to are freed.
    m_current = nullptr;
    for (auto& bitmap : m_thumbs)
        bitmap.reset();
    for (auto& bitmap : m_bars)
        bitmap.reset();
    m_tracking = false;
    m_focus = false;
    return 0;
}

LRESULT QenoSlider::OnSize(UINT, WPARAM, LPARAM, BOOL&)
{
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    if (m_thumbs[kNormal]) {
        int height = static_cast<int>(m_thumbs[kNormal]->GetHeight());
        // A thumb 20 high in a client area 50 high gets top 15 and bottom 35.
        m_thumb.top = (rc.bottom - height) / 2;
        m_thumb.bottom = m_thumb.top + height;
    }
    UpdateThumb(rc.right);
    Invalidate();
    return 0;
}

LRESULT QenoSlider::OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DefWindowProc(uMsg, wParam, lParam);
    SetCapture();
    m_tracking = true;
    if (m_thumbs[kPressed])
        m_current = m_thumbs[kPressed].get();
    // These macros keep the sign, which matters under capture, where the pointer can be left of or
    // above the window.
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    // A press on the thumb itself does not move it; a press elsewhere on the slider brings the
    // thumb there at once.
    if (!InThumb(x, y))
        DragTo(x);
    Invalidate();
    return 0;
}

LRESULT QenoSlider::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DefWindowProc(uMsg, wParam, lParam);
    const bool down = (wParam & MK_LBUTTON) != 0;
    // A button held down without tracking belongs to a press this slider did not take, so it must
    // not start a drag.
    if (down && !m_tracking)
        return 0;
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    QenoPointer pointer = QenoFollowPointer(m_hWnd, x, y);
    if (pointer == QenoPointer::Entered) {
        m_tracking = true;
    } else if (pointer == QenoPointer::Left && !down) {
        // Reset clears m_tracking first, so the WM_CAPTURECHANGED that ReleaseCapture sends finds
        // it false and does not release again.
        Reset();
        ::ReleaseCapture();
        return 0;
    }
    if (!m_tracking)
        return 0;
    if (down) {
        if (m_thumbs[kPressed])
            m_current = m_thumbs[kPressed].get();
        DragTo(x);
        // RDW_UPDATENOW paints before the call returns, so the thumb keeps up with the pointer.
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    } else {
        ShowRestingThumb(x, y);
    }
    return 0;
}

LRESULT QenoSlider::OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DefWindowProc(uMsg, wParam, lParam);
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    if (QenoPointerOverOther(m_hWnd, x, y)) {
        Reset();
        ::ReleaseCapture();
        Invalidate();
        return 0;
    }
    // m_tracking stays set after a release over the slider, so the next moves go on choosing
    // between the normal and hover thumbs.
    m_current = m_thumbs[kNormal].get();
    if (InThumb(x, y) && m_thumbs[kHover])
        m_current = m_thumbs[kHover].get();
    Invalidate();
    return 0;
}

LRESULT QenoSlider::OnCancel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    Reset();
    return result;
}

LRESULT QenoSlider::OnActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    if (LOWORD(wParam) == WA_INACTIVE)
        Reset();
    else
        m_focus = true;
    return result;
}

LRESULT QenoSlider::OnEnable(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    if (!wParam)
        Reset();
    return result;
}

LRESULT QenoSlider::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (m_tracking) {
        ::ReleaseCapture();
        Invalidate();
    }
    Reset();
    // Leaving the message unhandled lets further processing see it.
    handled = FALSE;
    return 0;
}

void QenoSlider::DoPaint(HDC dc)
{
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    PaintBackground(*this, dc);
    Gdiplus::Graphics graphics(dc);
    Gdiplus::Bitmap* bar = m_disabled ? (m_border ? m_bars[kBarDisabledBorder].get() : m_bars[kBarDisabled].get())
                                      : (m_border ? m_bars[kBarBorder].get() : m_bars[kBar].get());
    if (bar != nullptr) {
        int bw = static_cast<int>(bar->GetWidth()), bh = static_cast<int>(bar->GetHeight());
        // The bar is cut into a left half, one middle column and a right half. With a bitmap 20
        // wide and a client width of 200, the ends cover 0..10 and 190..200, and the column at 10
        // is stretched over the 180 between them.
        int half = bw / 2;
        int y = (rc.bottom - bh) / 2;
        graphics.DrawImage(bar, Gdiplus::Rect(0, y, half, bh), 0, 0, half, bh, Gdiplus::UnitPixel);
        graphics.DrawImage(bar, Gdiplus::Rect(half, y, rc.right - bw, bh), half, 0, 1, bh, Gdiplus::UnitPixel);
        graphics.DrawImage(bar, Gdiplus::Rect(half + rc.right - bw, y, half, bh), bw - half, 0, half, bh,
                           Gdiplus::UnitPixel);
    }
    if (m_current != nullptr) {
        graphics.DrawImage(
            m_current,
            Gdiplus::Rect(m_thumb.left, m_thumb.top, m_thumb.right - m_thumb.left, m_thumb.bottom - m_thumb.top), 0, 0,
            static_cast<INT>(m_current->GetWidth()), static_cast<INT>(m_current->GetHeight()), Gdiplus::UnitPixel);
    }
}
