// The Vista-style glass button and its face painters.
#include "Qeno/QenoVista.h"

namespace {

// Shared by the Vista buttons of the process. g_vistaButtons counts those between OnCreate and
// OnDestroy: the first one loads the bitmap and the last one frees it, so a pointer from
// GetSharedArrow must not be kept beyond that.
std::unique_ptr<Gdiplus::Bitmap> g_vistaArrow;
int g_vistaButtons = 0;

// The cast keeps the low eight bits: 153 passes unchanged, while 256 would become 0, which is
// fully transparent.
Gdiplus::Color WithAlpha(const Gdiplus::Color& colour, int alpha)
{
    return Gdiplus::Color(static_cast<BYTE>(alpha), colour.GetR(), colour.GetG(), colour.GetB());
}

// Runs up the left side, across the top and down the right without closing the figure, so DrawPath
// leaves the bottom edge open while FillPath closes it implicitly. The order matters, since GDI+
// joins each segment to the end of the one before.
void TabOutlinePath(Gdiplus::GraphicsPath& path, int x, int y, int w, int h, int r)
{
    const int d = 2 * r;
    path.AddLine(x, y + h - r, x, y + r);
    path.AddArc(x, y, d, d, 180, 90);
    path.AddLine(x + r, y, x + w - r, y);
    path.AddArc(x + w - d, y, d, d, 270, 90);
    path.AddLine(x + w, y + r, x + w, y + h - r);
}

}  // namespace

QenoVistaBackGround::~QenoVistaBackGround() { Reset(); }

QenoTabPaint::~QenoTabPaint() = default;

void QenoVistaBackGround::Reset()
{
    m_x = m_y = m_width = m_height = 0;
    m_outer.reset();
    m_inner.reset();
    m_body.reset();
    m_glow.reset();
    m_shine.reset();
}

// A one-pixel pen also covers the far edge of a path, hence the reduced sizes. A 100 by 30
// rectangle gives an outer outline of 99 by 29 and inner paths of 97 by 27, one pixel in on each
// side.
void QenoVistaBackGround::Build(int x, int y, int w, int h)
{
    ++m_builds;
    const int rx = x + 1, ry = y + 1, rw = w - 3, rh = h - 3;
    auto outline = [this](int px, int py, int pw, int ph, int radius) {
        auto path = std::make_unique<Gdiplus::GraphicsPath>();
        if (m_tab)
            TabOutlinePath(*path, px, py, pw, ph, radius);
        else
            QenoRoundRectPath(*path, px, py, pw, ph, radius);
        return path;
    };
    m_outer = outline(x, y, w - 1, h - 1, 4);
    m_body = outline(rx, ry, rw, rh, 2);
    m_inner = outline(rx, ry, rw, rh, 3);
    m_glow = std::make_unique<Gdiplus::GraphicsPath>();
    // With rw 97 and rh 27 the ellipse starts 33 left of the body and 4 above it and measures 164
    // by 62. Its centre therefore lies on the body's bottom edge, which is where the glow is
    // strongest.
    m_glow->AddEllipse(rx - static_cast<int>(0.35 * rw), ry - static_cast<int>(0.15 * rh), static_cast<int>(1.7 * rw),
                       static_cast<int>(2.3 * rh));
    m_shine = std::make_unique<Gdiplus::GraphicsPath>();
    QenoTopRoundRectPath(*m_shine, rx, ry, rw, rh / 2 + 1, 2);
}

void QenoVistaBackGround::Draw(Gdiplus::Graphics& graphics, const RECT& rect, bool pressed, bool hot, bool lit,
                               float glow)
{
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The paths hold absolute coordinates, so a move makes them stale just as a resize does. With
    // an unchanged rectangle they are reused from one paint to the next.
    if (width != m_width || height != m_height || rect.left != m_x || rect.top != m_y) {
        Reset();
        m_x = rect.left;
        m_y = rect.top;
        m_width = width;
        m_height = height;
    }
    if (!m_outer)
        Build(m_x, m_y, m_width, m_height);
    const int rx = m_x + 1, ry = m_y + 1, rw = m_width - 3, rh = m_height - 3;
    const Gdiplus::SmoothingMode mode = graphics.GetSmoothingMode();
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    {
        Gdiplus::Pen pen(m_outerColour, 1);
        graphics.DrawPath(&pen, m_outer.get());
    }
    Gdiplus::SolidBrush body(WithAlpha(m_bodyColour, pressed ? 204 : 127));
    graphics.FillPath(&body, m_body.get());
    if (hot && !pressed) {
        // The glow ellipse reaches past the button, so without this clip it would spill onto the
        // surroundings. The clip is lifted again before the shine and the inner outline are drawn.
        graphics.SetClip(m_body.get(), Gdiplus::CombineModeIntersect);
        // The centre alpha is not proportional to glow over its whole range: 1.0 gives 178, but
        // the 50.0 passed by OnDrawItem gives 8900, whose low byte is 196.
        Gdiplus::PathGradientBrush brush(m_glow.get());
        Gdiplus::RectF bounds;
        m_glow->GetBounds(&bounds);
        brush.SetCenterPoint(Gdiplus::PointF(bounds.X + bounds.Width / 2, bounds.Y + bounds.Height / 2));
        // Only the low byte of the strength's alpha counts.
        brush.SetCenterColor(WithAlpha(m_glowColour, static_cast<int>(glow * 178.0f + 0.5f) & 0xFF));
        Gdiplus::Color surround = WithAlpha(m_glowColour, 0);
        INT count = 1;
        brush.SetSurroundColors(&surround, &count);
        graphics.FillPath(&brush, m_glow.get());
        graphics.ResetClip();
    }
    // A gradient brush needs a rectangle with some area, so a very small button gets no shine. The
    // brush is one pixel taller than the shine path, which keeps the gradient from starting over
    // in the last row. Alpha falls from 153 to 51 when lit, and from 61 to 20 when pressed or
    // unlit.
    if (rw > 0 && rh / 2 + 1 > 0) {
        const int alpha = (pressed || !lit) ? 61 : 153;
        Gdiplus::LinearGradientBrush shine(Gdiplus::Rect(rx, ry, rw, rh / 2 + 2), WithAlpha(m_shineColour, alpha),
                                           WithAlpha(m_shineColour, alpha / 3), Gdiplus::LinearGradientModeVertical);
        graphics.FillPath(&shine, m_shine.get());
    }
    if (!m_tab) {
        Gdiplus::Pen pen(m_innerColour, 1);
        graphics.DrawPath(&pen, m_inner.get());
    }
    graphics.SetSmoothingMode(mode);
}

// ---------------------------------------------------------------------------

QenoButtonVista::QenoButtonVista()
    : m_hand(::LoadCursorW(nullptr, IDC_HAND)), m_arrowCursor(::LoadCursorW(nullptr, IDC_ARROW))
{}

QenoButtonVista::~QenoButtonVista() = default;

Gdiplus::Bitmap* QenoButtonVista::GetSharedArrow() { return g_vistaArrow.get(); }

// Takes ownership of the bitmap in every case, even for an index out of range, where it is deleted
// at once. Null empties the slot and zeroes its size.
void QenoButtonVista::SetImage(int index, Gdiplus::Bitmap* bitmap)
{
    if (index < 0 || index > 3) {
        delete bitmap;
        return;
    }
    StateImage& image = m_images[index];
    image.bitmap.reset(bitmap);
    image.width = bitmap ? static_cast<int>(bitmap->GetWidth()) : 0;
    image.height = bitmap ? static_cast<int>(bitmap->GetHeight()) : 0;
    image.keyed = false;
}

LRESULT QenoButtonVista::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    m_counted = true;
    if (++g_vistaButtons == 1)
        g_vistaArrow = QenoLoadSkinBitmap(L"CmBtnArrow");
    m_sideMargin = 3;
    m_backDefaults = false;
    QenoButton::OnCreate(uMsg, wParam, lParam, handled);
    // A PicArrow attribute in the description keeps the button's own arrow. Otherwise the shared
    // one is measured: a bitmap 20 wide gives 16, and a failed load gives 0.
    const bool ownArrow = m_description != nullptr && m_description->FindAttribute(L"PicArrow") != nullptr;
    if (!ownArrow) {
        m_arrow.reset();
        m_arrowWidth = g_vistaArrow ? static_cast<int>(g_vistaArrow->GetWidth()) - 4 : 0;
    }
    const LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    // The reverse of the glass button: a flat or menu style shows its face
    // at rest.
    m_idleFace = (style & 0x8000) != 0;
    FitWidthToText(style);
    // The low four style bits hold the button type as one number, so they are compared whole
    // rather than tested as a flag.
    if (!m_checkable)
        m_default = (GetSkinStyle() & 0xF) == BS_DEFPUSHBUTTON;
    return 0;
}

LRESULT QenoButtonVista::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    // Pairs one decrement with the increment in OnCreate, so a repeated destroy cannot lower the
    // shared count twice.
    if (m_counted) {
        m_counted = false;
        if (--g_vistaButtons == 0)
            g_vistaArrow.reset();
    }
    handled = FALSE;
    return 0;
}

LRESULT QenoButtonVista::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (m_hover) {
        m_hover = false;
        m_linkHover = false;
        Invalidate();
    }
    handled = FALSE;
    return 0;
}

LRESULT QenoButtonVista::OnSize(UINT, WPARAM, LPARAM, BOOL&)
{
    m_textLayoutValid = false;
    Invalidate(TRUE);
    return 0;
}

// The parent gets a copy of these keys, and the button still processes them itself because handled
// is cleared.
LRESULT QenoButtonVista::OnKeyDown(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    if (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_F2)
        ::SendMessageW(GetParent(), WM_KEYDOWN, wParam, lParam);
    handled = FALSE;
    return 0;
}

LRESULT QenoButtonVista::OnRButtonDown(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    if (GetSkinStyle() & 0x2) {
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::MapWindowPoints(m_hWnd, GetParent(), &pt, 1);
        ::SendMessageW(GetParent(), WM_RBUTTONDOWN, wParam, MAKELPARAM(pt.x, pt.y));
    }
    return 0;
}

LRESULT QenoButtonVista::OnMouseMoveVista(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    const LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    const bool down = (wParam & MK_LBUTTON) != 0;
    // A drag that began elsewhere must not light the button. It also means that once a held button
    // has left, hover returns only on a move without the left button.
    if ((down && !m_hover) || !m_hotTracking)
        return result;
    const int x = GET_X_LPARAM(lParam);
    if (!m_url.empty() && m_hand != nullptr) {
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        const QenoRectF& text = m_primary.GetRect();
        int left = 0, right = 0;
        QenoLinkSpan(m_layout, text.x, text.width, client.right, left, right);
        m_linkHover = left < x && x < right;
        ::SetCursor(m_linkHover ? m_hand : m_arrowCursor);
    } else {
        m_linkHover = false;
    }
    Invalidate();
    const QenoPointer pointer = QenoFollowPointer(m_hWnd, x, GET_Y_LPARAM(lParam));
    if (pointer == QenoPointer::Entered) {
        m_hover = true;
        return result;
    }
    if (pointer != QenoPointer::Left)
        return result;
    // Hover is cleared before the capture is released, because ReleaseCapture sends
    // WM_CAPTURECHANGED at once and OnCaptureChanged then finds nothing to do. While the button is
    // held the capture stays, so the release still arrives here.
    m_hover = false;
    m_linkHover = false;
    Invalidate();
    if (!down)
        ::ReleaseCapture();
    return result;
}

// Picks an image with fallbacks: pressed, then hover, then normal. A checkable button uses the
// hover image as its checked look when disabled, and ignores the pointer when idle. Nothing is
// drawn if the chosen slot is empty.
void QenoButtonVista::DrawStateImage(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rect, bool pressed,
                                     bool disabled)
{
    auto has = [this](int index) { return m_images[index].bitmap != nullptr; };
    int index = -1;
    if (disabled) {
        if (m_checkable)
            index = m_checked ? kHover : kNormal;
        else
            index = has(kDisabled) ? kDisabled : kNormal;
    } else if (pressed) {
        index = has(kPressed) ? kPressed : (has(kHover) ? kHover : kNormal);
    } else {
        index = (!m_checkable && m_hover && has(kHover)) ? kHover : kNormal;
    }
    if (!has(index))
        return;
    const StateImage& image = m_images[index];
    DrawImage(graphics, index,
              Gdiplus::RectF(rect.X, rect.Y, static_cast<float>(image.width), static_cast<float>(image.height)), 0,
              static_cast<float>(image.width), false);
}

LRESULT QenoButtonVista::OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    RECT rect = item->rcItem;
    // Drawing goes to memory and reaches the item's DC when this object is destroyed. The Graphics
    // below is declared later and so destroyed first, which completes its output before the copy.
    WTL::CMemoryDC memory(item->hDC, rect);
    HDC dc = memory.m_hDC;
    ::SetBkMode(dc, TRANSPARENT);
    const bool pressed = (item->itemState & ODS_SELECTED) != 0 || (m_checkable && m_checked);
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    m_drawPressed = pressed;
    m_drawDisabled = disabled;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    if (IsTransparent())
        DrawTransparentBackground(dc);
    else
        OnDrawBackground(dc, client);
    Gdiplus::Graphics graphics(dc);
    const QenoVistaFace face = QenoVistaFaceFor(m_idleFace, pressed, m_hover);
    if (face.drawn)
        QenoVistaBackGround::Draw(graphics, rect, face.pressed, face.hot, face.lit, 50.0f);
    // The layout is kept between paints until OnSize clears the flag. It has to precede reading
    // m_imageRect and drawing m_primary.
    if (!m_textLayoutValid)
        m_textLayoutValid = ComputeLayout(graphics, !m_text.empty(), m_primary);
    Gdiplus::RectF place(m_imageRect.x, m_imageRect.y, m_imageRect.width, m_imageRect.height);
    if (pressed && !m_checkable && !(GetSkinStyle() & QENO_BS_BACKIMGE))
        place.Offset(1, 1);
    if (!m_text.empty()) {
        Gdiplus::SolidBrush amber(Gdiplus::Color(0xFFFFBB00));
        Gdiplus::Brush* brush = m_linkHover ? static_cast<Gdiplus::Brush*>(&amber) : m_textBrush;
        if (brush != nullptr)
            m_primary.Draw(graphics, *brush);
    }
    // The hover image decides the mode: with it, DrawStateImage chooses by state; without it, the
    // normal image serves every state, even if pressed or disabled images are set.
    if (m_images[kHover].bitmap) {
        DrawStateImage(graphics, place, pressed, disabled);
    } else if (m_images[kNormal].bitmap) {
        const StateImage& image = m_images[kNormal];
        DrawImage(graphics, kNormal,
                  Gdiplus::RectF(place.X, place.Y, static_cast<float>(image.width), static_cast<float>(image.height)),
                  0, static_cast<float>(image.width), false);
    }
    return 1;
}
