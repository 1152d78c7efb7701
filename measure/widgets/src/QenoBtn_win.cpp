// The glass button: its face painted with GDI+ once per size.
#include "Qeno/QenoControls.h"

namespace {

// The arrow picture glass buttons share: loaded when the first of them is created, released when
// the last is destroyed. Buttons keep a plain pointer to it in m_arrowInUse, and as a GDI+ object
// it has to be gone before GdiplusShutdown.
std::unique_ptr<Gdiplus::Bitmap> g_sharedArrow;
// Changed without a lock, so glass buttons must be created and destroyed on one thread.
int g_glassButtons = 0;

// Body, shine and glow take their opacity from WithAlpha; the two outline colours are used opaque,
// as given here.
const Gdiplus::Color kBody(0xFF9D9DA1), kOuter(0xFFFFFFFF), kInner(0xFF000000), kShine(0xFFFFFFFF), kGlow(0xFF8DBDFF);

// The alpha is cut to a byte, so it has to lie in 0 to 255: 256 would wrap to 0.
Gdiplus::Color WithAlpha(const Gdiplus::Color& colour, int alpha)
{
    return Gdiplus::Color(static_cast<BYTE>(alpha), colour.GetR(), colour.GetG(), colour.GetB());
}

}  // namespace

// Adds a closed outline, clockwise from the top left corner. Its edges lie on x + w and y + h, so
// a one-pixel pen covers w + 1 by h + 1 pixels. With x = 0, w = 99 and r = 4 the top line runs
// from 4 to 95 and the right arc's box from 91 to 99.
void QenoRoundRectPath(Gdiplus::GraphicsPath& path, int x, int y, int w, int h, int r)
{
    const int d = 2 * r;
    path.AddArc(x, y, d, d, 180, 90);
    path.AddLine(x + r, y, x + w - r, y);
    path.AddArc(x + w - d, y, d, d, 270, 90);
    path.AddLine(x + w, y + r, x + w, y + h - r);
    path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
    path.AddLine(x + w - r, y + h, x + r, y + h);
    path.AddArc(x, y + h - d, d, d, 90, 90);
    path.AddLine(x, y + h - r, x, y + r);
    path.CloseFigure();
}

// The same outline with square bottom corners, for a fill that ends in a straight edge across the
// middle of the face.
void QenoTopRoundRectPath(Gdiplus::GraphicsPath& path, int x, int y, int w, int h, int r)
{
    const int d = 2 * r;
    path.AddArc(x, y, d, d, 180, 90);
    path.AddLine(x + r, y, x + w - r, y);
    path.AddArc(x + w - d, y, d, d, 270, 90);
    path.AddLine(x + w, y + r, x + w, y + h);
    path.AddLine(x + w, y + h, x, y + h);
    path.AddLine(x, y + h, x, y + r);
    path.CloseFigure();
}

// Paints in layers, each over the last: white outline, body, glow, shine, black outline. The state
// flags reach the colours through the alphas; hot and pressed also decide whether there is a glow.
void QenoPaintGlassFace(Gdiplus::Graphics& graphics, int x, int y, int w, int h, bool pressed, bool hot, bool lit,
                        double glow)
{
    const QenoGlassAlphas alphas = QenoGlassFaceAlphas(pressed, hot, lit, glow);
    Gdiplus::SmoothingMode mode = graphics.GetSmoothingMode();
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    // The pen reaches one pixel past the path's size, so a face 100 wide uses 99 and its right
    // edge lands on pixel 99, the last one.
    w -= 1;
    h -= 1;
    {
        Gdiplus::GraphicsPath outer;
        QenoRoundRectPath(outer, x, y, w, h, 4);
        Gdiplus::Pen pen(kOuter, 1);
        graphics.DrawPath(&pen, &outer);
    }
    // One pixel inside the white outline on each side. A 100 x 30 face gives rw = 97 and rh = 27,
    // so half is 13.
    const int rx = x + 1, ry = y + 1, rw = w - 2, rh = h - 2;
    const int half = rh / 2;
    Gdiplus::GraphicsPath body;
    QenoRoundRectPath(body, rx, ry, rw, rh, 2);
    Gdiplus::SolidBrush bodyBrush(WithAlpha(kBody, alphas.body));
    graphics.FillPath(&bodyBrush, &body);
    if (hot && !pressed) {
        graphics.SetClip(&body, Gdiplus::CombineModeIntersect);
        Gdiplus::GraphicsPath ellipse;
        // The ellipse is centred across the body (-0.35 + 1.7 / 2 = 0.5) and on its bottom edge
        // (-0.15 + 2.3 / 2 = 1.0), so the glow rises from below. It is larger than the body, hence
        // the clip.
        ellipse.AddEllipse(Gdiplus::RectF(rx - 0.35f * rw, ry - 0.15f * rh, 1.7f * rw, 2.3f * rh));
        Gdiplus::PathGradientBrush brush(&ellipse);
        Gdiplus::RectF bounds;
        ellipse.GetBounds(&bounds);
        brush.SetCenterPoint(Gdiplus::PointF(bounds.X + bounds.Width / 2, bounds.Y + bounds.Height / 2));
        brush.SetCenterColor(WithAlpha(kGlow, alphas.glow));
        // The glow fades to the same colour at alpha 0; one surround colour serves the whole rim.
        Gdiplus::Color surround = WithAlpha(kGlow, 0);
        INT count = 1;
        brush.SetSurroundColors(&surround, &count);
        graphics.FillPath(&brush, &ellipse);
        // This drops a clip the caller may have set, too. RenderFaces hands over a fresh Graphics
        // that has none.
        graphics.ResetClip();
    }
    // GDI+ makes no gradient brush from an empty rectangle, so a very small face goes without the
    // shine.
    if (rw > 0 && half > 0) {
        Gdiplus::GraphicsPath top;
        QenoTopRoundRectPath(top, rx, ry, rw, half + 1, 2);
        // A linear gradient repeats beyond its rectangle. Made one pixel taller than the path, 15
        // against 14 when half is 13, it does not start over in the last row.
        Gdiplus::LinearGradientBrush shine(Gdiplus::Rect(rx, ry, rw, half + 2), WithAlpha(kShine, alphas.shineTop),
                                           WithAlpha(kShine, alphas.shineBottom), Gdiplus::LinearGradientModeVertical);
        graphics.FillPath(&shine, &top);
    }
    {
        Gdiplus::GraphicsPath inner;
        QenoRoundRectPath(inner, rx, ry, rw, rh, 3);
        Gdiplus::Pen pen(kInner, 1);
        graphics.DrawPath(&pen, &inner);
    }
    graphics.SetSmoothingMode(mode);
}

QenoBtn::~QenoBtn() = default;

// Takes ownership of the bitmap, even for an index outside 0 to 3, where it is deleted at once.
// Null clears the picture. The colour key of an earlier skin picture is switched off.
void QenoBtn::SetImage(int index, Gdiplus::Bitmap* bitmap)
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

LRESULT QenoBtn::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (m_hover) {
        m_hover = false;
        Invalidate();
    }
    // Left unhandled so that the native button also learns it lost the capture.
    handled = FALSE;
    return 0;
}

// The caller must not delete the result. It is null while no glass button exists and dangles once
// the last one is destroyed.
Gdiplus::Bitmap* QenoBtn::GetSharedArrow() { return g_sharedArrow.get(); }

// Changes the look, not m_checked: OnDrawItem then shows the hover face whatever the button's
// state. May be called before the window exists.
void QenoBtn::SetChecked(bool checked)
{
    if (checked == m_checkedLook)
        return;
    m_checkedLook = checked;
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

LRESULT QenoBtn::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // Remembers that this button was counted, so OnDestroy gives back one count and no more.
    m_counted = true;
    if (++g_glassButtons == 1)
        g_sharedArrow = QenoLoadSkinBitmap(L"CmBtnArrow");
    m_sideMargin = 3;
    // Must be cleared before the base OnCreate, which reads it when it decides whether to load the
    // default back images.
    m_backDefaults = false;
    QenoButton::OnCreate(uMsg, wParam, lParam, handled);
    // The base OnCreate has loaded an arrow of its own by now. Unless the skin names one in
    // "PicArrow", that copy is dropped for the shared one.
    const bool ownArrow = m_description != nullptr && m_description->FindAttribute(L"PicArrow") != nullptr;
    if (!ownArrow) {
        m_arrow.reset();
        m_arrowWidth = g_sharedArrow ? static_cast<int>(g_sharedArrow->GetWidth()) - 4 : 0;
    }
    m_arrowInUse = ownArrow ? m_arrow.get() : g_sharedArrow.get();
    const LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    // With bit 0x8000 set the button shows no face until it is hovered, pressed or given the
    // checked look.
    m_idleFace = (style & 0x8000) == 0;
    // Needs the font and the arrow width, so it follows the base OnCreate and the choice of arrow.
    FitWidthToText(style);
    // Read from the skin's style: the native one now carries the owner-draw
    // type, whose bits include the default-button bit.
    if (!m_checkable)
        m_default = (GetSkinStyle() & 0xF) == BS_DEFPUSHBUTTON;
    return 0;
}

// Widens m_width to hold the text and never narrows it; the window itself is not resized here. A
// button with either parent-size bit in m_align keeps its width.
void QenoButton::FitWidthToText(LONG_PTR style)
{
    constexpr uint32_t kParentWidth = 0x10, kParentHeight = 0x20;
    if (m_gdiFont == nullptr || m_text.empty() || (m_align & (kParentWidth | kParentHeight)) != 0)
        return;
    HDC dc = ::GetDC(m_hWnd);
    Gdiplus::RectF box;
    {
        Gdiplus::Graphics graphics(dc);
        const INT length = static_cast<INT>(m_text.size());
        if (style & BS_MULTILINE) {
            Gdiplus::RectF within(0, 0, static_cast<float>(m_width), static_cast<float>(m_height));
            graphics.MeasureString(m_text.c_str(), length, m_gdiFont, within, &box);
        } else {
            graphics.MeasureString(m_text.c_str(), length, m_gdiFont, Gdiplus::PointF(0, 0), &box);
        }
    }
    ::ReleaseDC(m_hWnd, dc);
    // A text 70.6 wide needs 70 + 6 = 76, or 88 with a menu arrow of 12: an m_width of 64 becomes
    // 88, one of 120 stays.
    int width = static_cast<int>(box.Width) + 6;
    if (GetSkinStyle() & QENO_BS_MENU)
        width += m_arrowWidth;
    if (m_width < width)
        m_width = width;
}

LRESULT QenoBtn::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    // Cleared first, since the shared arrow may be freed just below.
    m_arrowInUse = nullptr;
    if (m_counted) {
        m_counted = false;
        if (--g_glassButtons == 0)
            g_sharedArrow.reset();
    }
    for (auto& face : m_faces)
        face.reset();
    handled = FALSE;
    return 0;
}

// Paints the four faces ahead of time so that OnDrawItem merely copies one. The old faces go
// first, so an empty size leaves none.
void QenoBtn::RenderFaces(int width, int height)
{
    for (auto& face : m_faces)
        face.reset();
    if (width <= 0 || height <= 0)
        return;
    // The order is what OnDrawItem's face numbers rely on: 1 idle and lit, 2 hover with full glow,
    // 3 pressed.
    struct {
        bool pressed, hot, lit;
        double glow;
    } kinds[] = {
        {false, false, false, 0.0}, {false, false, true, 0.0}, {false, true, true, 1.0}, {true, true, true, 0.0}};
    for (int i = 0; i < 4; ++i) {
        m_faces[i] = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
        Gdiplus::Graphics graphics(m_faces[i].get());
        // Fully transparent, so the background shows through outside the rounded corners.
        graphics.Clear(Gdiplus::Color(0x00FFFFFF));
        QenoPaintGlassFace(graphics, 0, 0, width, height, kinds[i].pressed, kinds[i].hot, kinds[i].lit, kinds[i].glow);
    }
}

LRESULT QenoBtn::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    int cx = static_cast<short>(LOWORD(lParam)), cy = static_cast<short>(HIWORD(lParam));
    m_client = {0, 0, cx, cy};
    m_textLayoutValid = false;
    // An empty size keeps the previous faces; the next real size replaces them.
    if (cx > 0 && cy > 0)
        RenderFaces(cx, cy);
    Invalidate(TRUE);
    return 0;
}

LRESULT QenoBtn::OnKeyDown(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // The parent gets these keys as well; the native button still sees them because handled is
    // cleared.
    if (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_F2)
        ::SendMessageW(GetParent(), WM_KEYDOWN, wParam, lParam);
    handled = FALSE;
    return 0;
}

LRESULT QenoBtn::OnRButtonDown(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    if (GetSkinStyle() & 0x2) {
        // Mouse positions are relative to the window that gets the message, so the point is
        // converted before it is passed on.
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::MapWindowPoints(m_hWnd, GetParent(), &pt, 1);
        ::SendMessageW(GetParent(), WM_RBUTTONDOWN, wParam, MAKELPARAM(pt.x, pt.y));
    }
    return 0;
}

LRESULT QenoBtn::OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    RECT rect = item->rcItem;
    WTL::CMemoryDC memory(item->hDC, rect);
    HDC dc = memory.m_hDC;
    ::SetBkMode(dc, TRANSPARENT);
    const bool pressed = (item->itemState & ODS_SELECTED) != 0 || (m_checkable && m_checked);
    const bool focused = (item->itemState & ODS_FOCUS) != 0;
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    m_drawPressed = pressed;
    m_drawDisabled = disabled;
    if (IsTransparent())
        DrawTransparentBackground(dc);
    else
        OnDrawBackground(dc, rect);
    // Created after the memory DC and so destroyed before it: GDI+ has finished drawing when the
    // DC copies its image to the screen.
    Gdiplus::Graphics graphics(dc);
    int face = -1;
    if (!disabled) {
        if (pressed)
            face = 3;
        else if (m_hover)
            face = 2;
        else if (m_idleFace)
            face = 1;
    }
    // Overrides the choice above, even for a disabled or pressed button.
    if (m_checkedLook)
        face = 2;
    if (face >= 0 && m_faces[face]) {
        graphics.DrawImage(m_faces[face].get(), 0, 0, static_cast<INT>(m_faces[face]->GetWidth()),
                           static_cast<INT>(m_faces[face]->GetHeight()));
    }
    // Measuring needs a Graphics, so it waits for the first paint after a change. A failed layout
    // stays invalid and is tried again at the next paint.
    if (!m_textLayoutValid)
        m_textLayoutValid = ComputeLayout(graphics, !m_text.empty(), m_primary);
    Gdiplus::RectF place(m_imageRect.x, m_imageRect.y, m_imageRect.width, m_imageRect.height);
    // The picture moves by a pixel while pressed. A checkable button is left out, as it would stay
    // shifted for as long as it is checked.
    if (pressed && !m_checkable && !(GetSkinStyle() & QENO_BS_BACKIMGE))
        place.Offset(1, 1);
    if (!m_text.empty() && m_textBrush != nullptr)
        m_primary.Draw(graphics, *m_textBrush);
    // A state without its own picture falls through to the next test and in the end to the normal
    // one.
    int index = kNormal;
    if (disabled && m_images[kDisabled].bitmap)
        index = kDisabled;
    else if (pressed && m_images[kPressed].bitmap)
        index = kPressed;
    else if (m_hover && m_images[kHover].bitmap)
        index = kHover;
    const StateImage& image = m_images[index];
    if (image.bitmap) {
        graphics.DrawImage(
            image.bitmap.get(),
            Gdiplus::RectF(place.X, place.Y, static_cast<float>(image.width), static_cast<float>(image.height)), 0, 0,
            static_cast<float>(image.width), static_cast<float>(image.height), Gdiplus::UnitPixel);
    }
    if (focused) {
        Gdiplus::Pen pen(kInner, 1);
        pen.SetDashStyle(Gdiplus::DashStyleDot);
        // Leaves four pixels free on each side: in a client area 100 wide the line runs from 4 to
        // 4 + 91 = 95.
        graphics.DrawRectangle(&pen, 4, 4, m_client.right - 9, m_client.bottom - 9);
    }
    return 1;
}

// Draws 18-pixel ends unscaled and stretches the bitmap's middle column between them; a rectangle
// 100 wide gets a middle of 64. The height is the bitmap's, not the rectangle's, and the width
// should be at least 36.
void QenoDrawThreeSlice(Gdiplus::Graphics& graphics, Gdiplus::Bitmap* bitmap, const Gdiplus::Rect& rect)
{
    if (bitmap == nullptr)
        return;
    constexpr INT kEnd = 18;
    const INT w = static_cast<INT>(bitmap->GetWidth()), h = static_cast<INT>(bitmap->GetHeight());
    graphics.DrawImage(bitmap, Gdiplus::Rect(rect.X, rect.Y, kEnd, h), 0, 0, kEnd, h, Gdiplus::UnitPixel);
    graphics.DrawImage(bitmap, Gdiplus::Rect(rect.X + kEnd, rect.Y, rect.Width - 2 * kEnd, h), w / 2, 0, 1, h,
                       Gdiplus::UnitPixel);
    graphics.DrawImage(bitmap, Gdiplus::Rect(rect.X + rect.Width - kEnd, rect.Y, kEnd, h), w - kEnd, 0, kEnd, h,
                       Gdiplus::UnitPixel);
}

// Returns a mask the caller must delete, and changes the source bitmap too. ANDing the mask onto a
// target and then ORing the source over it draws the picture without its background. The bitmap
// must not be selected into another DC during the call.
HBITMAP QenoCreateMask(HBITMAP bitmap, int width, int height, COLORREF background)
{
    HBITMAP mask = ::CreateBitmap(width, height, 1, 1, nullptr);
    if (mask == nullptr)
        return nullptr;
    HDC source = ::CreateCompatibleDC(nullptr);
    HDC target = ::CreateCompatibleDC(nullptr);
    HGDIOBJ oldSource = ::SelectObject(source, bitmap);
    HGDIOBJ oldTarget = ::SelectObject(target, mask);
    // A colour-to-monochrome copy makes the background colour white and
    // everything else black.
    ::SetBkColor(source, background);
    ::BitBlt(target, 0, 0, width, height, source, 0, 0, SRCCOPY);
    // Copied back onto colour, the mask's white comes as black and its black
    // as white: ANDed in, it blackens the source's background.
    ::SetBkColor(source, RGB(0, 0, 0));
    ::SetTextColor(source, RGB(255, 255, 255));
    ::BitBlt(source, 0, 0, width, height, target, 0, 0, SRCAND);
    ::SelectObject(source, oldSource);
    ::SelectObject(target, oldTarget);
    ::DeleteDC(source);
    ::DeleteDC(target);
    return mask;
}
