// The owner-drawn skinned button: state images, hover, auto-repeat, check
// state, a drop-down arrow zone and a Url it opens.
#include "Qeno/QenoControls.h"

#include <shellapi.h>

namespace {

// The default opener: hands the address to the shell, which picks the program.
void ShellOpen(const wchar_t* url) { ::ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWMAXIMIZED); }

// Never null, so OnClicked calls it without a test.
QenoOpenUrl g_openUrl = ShellOpen;

constexpr int kGap = 3;

}  // namespace

// Returns the opener in force until now, so a caller can put it back later. Null restores the
// shell's.
QenoOpenUrl QenoSetOpenUrl(QenoOpenUrl opener)
{
    QenoOpenUrl previous = g_openUrl;
    g_openUrl = opener ? opener : ShellOpen;
    return previous;
}

QenoButton::~QenoButton() = default;

// Turning the message into a plain press lets OnLButtonDown run its arrow test and auto-repeat for
// the second of two quick clicks as well.
LRESULT CALLBACK QenoButton::ButtonProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A double click acts as a second press.
    if (message == WM_LBUTTONDBLCLK)
        message = WM_LBUTTONDOWN;
    return WindowProc(hWnd, message, wParam, lParam);
}

// An owner-drawn button has no native check state, so m_checked holds it. OnCreate decides
// m_checkable, so call this once the window exists. Without redraw the change shows at the next
// paint.
void QenoButton::SetCheck(bool check, bool redraw)
{
    if (!m_checkable)
        return;
    m_checked = check;
    if (redraw && m_hWnd != nullptr)
        Invalidate(TRUE);
}

bool QenoButton::SetUrl(const wchar_t* url)
{
    // Keeps at most 259 characters. Null clears the address, and a click then opens nothing.
    m_url = url ? std::wstring(url).substr(0, 259) : std::wstring();
    return true;
}

// Takes effect at the next press. The period is in milliseconds and goes to Sleep as an unsigned
// number, so it must not be negative: -1 would wait forever.
bool QenoButton::SetAutoRepeat(bool on, int periodMs)
{
    m_autoRepeat = on;
    m_repeatPeriod = periodMs;
    return true;
}

// While this is off, OnMouseMove returns before it follows the pointer, so no hover begins.
void QenoButton::SetHotTracking(bool on)
{
    m_hotTracking = on;
    if (m_hWnd != nullptr)
        Invalidate();
}

void QenoButton::SetLayout(int flags)
{
    m_layout = static_cast<uint32_t>(flags);
    if (m_hWnd != nullptr)
        Invalidate();
}

LRESULT QenoButton::OnDrawBackground(HDC dc, const RECT& rect)
{
    HBRUSH brush = ::CreateSolidBrush(RGB(128, 128, 128));
    ::FillRect(dc, &rect, brush);
    ::DeleteObject(brush);
    return 0;
}

LRESULT QenoButton::OnDrawBorder(HDC dc, const RECT& rect)
{
    // Swapping the light and dark colours while pressed makes the border look sunken.
    COLORREF topLeft = ::GetSysColor(m_drawPressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    COLORREF bottomRight = ::GetSysColor(m_drawPressed ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
    auto line = [dc](int x0, int y0, int x1, int y1, COLORREF colour) {
        HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
        HGDIOBJ old = ::SelectObject(dc, pen);
        ::MoveToEx(dc, x0, y0, nullptr);
        ::LineTo(dc, x1, y1);
        ::SelectObject(dc, old);
        ::DeleteObject(pen);
    };
    // LineTo leaves out its end point, so each line starts on the pixel the one before it stopped
    // short of. The last goes on to left - 1 to cover the bottom left corner: with left = 0 and
    // right = 10 it paints pixels 9 down to 0.
    line(rect.left, rect.bottom - 1, rect.left, rect.top, topLeft);
    line(rect.left, rect.top, rect.right - 1, rect.top, topLeft);
    line(rect.right - 1, rect.top, rect.right - 1, rect.bottom - 1, bottomRight);
    line(rect.right - 1, rect.bottom - 1, rect.left - 1, rect.bottom - 1, bottomRight);
    return 0;
}

// The tool tip needs the button's mouse messages to time itself. Clearing handled lets the message
// go on to the handlers after this one.
LRESULT QenoButton::OnMouseRelay(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (m_toolTipWindow != nullptr && m_pCurrentMsg != nullptr) {
        // TTM_RELAYEVENT takes a plain MSG, so the base part of ATL's message record is copied
        // out.
        MSG msg = *m_pCurrentMsg;
        ::SendMessageW(m_toolTipWindow, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
    handled = FALSE;
    return 0;
}

LRESULT QenoButton::OnDestroy(UINT, WPARAM, LPARAM, BOOL&)
{
    for (StateImage& image : m_images)
        image.bitmap.reset();
    m_arrow.reset();
    // The layout was given a plain pointer to this font, so it is detached before the font is
    // freed.
    m_secondary.SetFont(nullptr);
    m_secondaryFont.reset();
    return 0;
}

// A picture named in the skin comes first. The default applies to back-image buttons that allow
// it, which glass buttons do not; null means this state has no picture.
const wchar_t* QenoButton::ImageName(const wchar_t* attribute, const wchar_t* backDefault) const
{
    if (m_description != nullptr) {
        const QenoUiWindow::Attribute* named = m_description->FindAttribute(attribute);
        if (named != nullptr)
            return named->GetValue();
    }
    return (m_backDefaults && (GetSkinStyle() & QENO_BS_BACKIMGE)) ? backDefault : nullptr;
}

void QenoButton::LoadStateImage(int index, const QenoUiElementImage* image)
{
    StateImage& entry = m_images[index];
    entry.bitmap = QenoLoadSkinBitmap(image);
    // Must come before the image is used below: the name looked up may not have led to one.
    if (!entry.bitmap)
        return;
    entry.width = static_cast<int>(entry.bitmap->GetWidth());
    entry.height = static_cast<int>(entry.bitmap->GetHeight());
    const wchar_t* lowName = image->GetKeyColorLow();
    const wchar_t* highName = image->GetKeyColorHigh();
    if (lowName == nullptr && highName == nullptr)
        return;
    entry.keyed = true;
    QenoUI* skin = QenoUI::GetInstance();
    const QenoUiElementColor* low = lowName ? skin->FindColor(lowName) : nullptr;
    const QenoUiElementColor* high = highName ? skin->FindColor(highName) : nullptr;
    // One colour given alone serves as both ends of the range, so exactly that colour becomes
    // transparent.
    if (low == nullptr)
        low = high;
    if (high == nullptr)
        high = low;
    if (low != nullptr) {
        entry.keyLow = Gdiplus::Color(low->GetArgb());
        entry.keyHigh = Gdiplus::Color(high->GetArgb());
    }
}

// The base handler runs first because it makes the brushes and font used below. Then come arrow,
// pictures, address and text layouts; the owner-draw style goes on at the very end.
LRESULT QenoButton::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    QenoWindowImpl<QenoButton, WTL::CButtonT<QenoWindowBase>>::OnCreate(uMsg, wParam, lParam, handled);
    QenoUI* skin = QenoUI::GetInstance();
    if (m_description != nullptr) {
        const QenoUiWindow::Attribute* layout = m_description->FindAttribute(L"Layout");
        if (layout != nullptr)
            m_layout = QenoParseLayout(layout->GetValue());
    }
    const wchar_t* arrowName = L"CmBtnArrow";
    if (m_description != nullptr && m_description->FindAttribute(L"PicArrow") != nullptr) {
        arrowName = m_description->FindAttribute(L"PicArrow")->GetValue();
    }
    m_arrow = QenoLoadSkinBitmap(arrowName);
    // The width kept free for the arrow, also the width of its click zone: an arrow 20 wide gives
    // 16.
    if (m_arrow)
        m_arrowWidth = static_cast<int>(m_arrow->GetWidth()) - 4;

    // The normal picture is the window's own; a back-image button without one falls back to
    // "CmBtn1" if defaults are allowed.
    const QenoUiElementImage* normal = GetPicture();
    if (normal == nullptr && m_backDefaults && (GetSkinStyle() & QENO_BS_BACKIMGE))
        normal = skin->FindImage(L"CmBtn1");
    if (normal != nullptr)
        LoadStateImage(kNormal, normal);
    // The other states: the attribute that names the picture, then the default for back-image
    // buttons.
    struct {
        int index;
        const wchar_t* attribute;
        const wchar_t* backDefault;
    } others[] = {{kHover, L"PicC", L"CmBtn2"}, {kPressed, L"PicCD", L"CmBtn3"}, {kDisabled, L"PicS", L"CmBtn0"}};
    for (const auto& other : others) {
        const wchar_t* name = ImageName(other.attribute, other.backDefault);
        if (name != nullptr)
            LoadStateImage(other.index, skin->FindImage(name));
    }

    if (m_description != nullptr && m_description->FindAttribute(L"Url") != nullptr) {
        // The attribute names a text entry of the skin, not the address itself. If there is no
        // such entry, m_url stays as it was.
        const QenoUiElementText* url = skin->FindText(m_description->FindAttribute(L"Url")->GetValue());
        if (url != nullptr)
            SetUrl(url->GetText());
    }
    // The base OnCreate may have made the tip already; a second one is not wanted.
    if (!m_toolTip.empty() && m_toolTipWindow == nullptr)
        AttachToolTip(*this);
    // Has to be read before BS_OWNERDRAW is set below: that type is 0xB, which contains bit 0x2,
    // so afterwards every button would look checkable.
    m_checkable = (GetStyle() & 0x2) != 0;

    LOGFONTW smaller = GetLogFont();
    // The effect depends on the sign: a height of 12 becomes 11, while -12, which counts character
    // height, becomes -13.
    smaller.lfHeight -= 1;
    HDC dc = ::GetDC(m_hWnd);
    m_secondaryFont = std::make_unique<Gdiplus::Font>(dc, &smaller);
    ::ReleaseDC(m_hWnd, dc);
    // A button's text is one line unless the button is made for more.
    const bool multiline = (GetStyle() & BS_MULTILINE) != 0;
    // Both layouts hold the same text and flags and differ in their font alone.
    for (QenoTextLayout* layout : {&m_primary, &m_secondary}) {
        layout->SetFlags(m_layout);
        layout->SetWordWrap(multiline);
        layout->SetText(m_text.c_str());
    }
    m_primary.SetFont(m_gdiFont);
    m_secondary.SetFont(m_secondaryFont.get());
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) | BS_OWNERDRAW);
    return 0;
}

// The text is kept in m_text and both layouts, and the message is not passed to the native button.
// A null text counts as empty.
LRESULT QenoButton::OnSetText(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
    m_text = text ? text : L"";
    m_primary.SetText(m_text.c_str());
    m_secondary.SetText(m_text.c_str());
    // A new text is measured anew: the old one's box may be too narrow.
    m_textLayoutValid = false;
    Invalidate();
    return TRUE;
}

LRESULT QenoButton::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // The native button handles the move first, so its own press tracking is up to date.
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    const bool down = (wParam & MK_LBUTTON) != 0;
    // With the button held and no hover yet, the press began elsewhere, so dragging across does
    // not light this button up.
    if ((down && !m_hover) || !m_hotTracking)
        return result;
    QenoPointer pointer = QenoFollowPointer(m_hWnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (pointer == QenoPointer::Entered) {
        m_hover = true;
        return result;
    }
    if (pointer != QenoPointer::Left)
        return result;
    if (m_hover) {
        m_hover = false;
        Invalidate();
    }
    // While the button is held the capture stays, as the native button needs it to notice the
    // release.
    if (!down)
        ::ReleaseCapture();
    return result;
}

// Shared by the handlers below. Repaints only when there was a hover to end.
void QenoButton::CancelHover()
{
    if (m_hotTracking && m_hover) {
        m_hover = false;
        Invalidate();
    }
}

LRESULT QenoButton::OnCancelHover(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    CancelHover();
    return result;
}

LRESULT QenoButton::OnActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    // Only losing activation ends the hover; gaining it changes nothing.
    if (LOWORD(wParam) == WA_INACTIVE)
        CancelHover();
    return result;
}

LRESULT QenoButton::OnEnable(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    // A disabled window gets no mouse input, so no later move would end the hover.
    if (!wParam)
        CancelHover();
    return result;
}

// The native button takes the press first. With auto-repeat on, this call then stays in its own
// loop until the button is released, and the parent gets its commands from inside it.
LRESULT QenoButton::OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    m_arrowHit = false;
    if (GetSkinStyle() & QENO_BS_MENU) {
        RECT rc;
        ::GetClientRect(m_hWnd, &rc);
        // With a client area 100 wide and an arrow width of 12, a press at x = 88 or beyond hits
        // the arrow.
        m_arrowHit = GET_X_LPARAM(lParam) >= rc.right - m_arrowWidth;
    }
    if (!m_autoRepeat)
        return result;
    const int id = GetDlgCtrlID();
    HWND parent = GetParent();
    const WPARAM command = MAKEWPARAM(id, BN_CLICKED);
    // Makes sure the release arrives here even when the pointer has left the button; otherwise the
    // loop below would not see it.
    SetCapture();
    int sent = 0;
    MSG msg;
    // Takes nothing but this window's button release from the queue, so other posted input and
    // painting wait until the loop ends. If the release is already queued, no repeated command is
    // sent.
    while (!::PeekMessageW(&msg, m_hWnd, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE)) {
        ::SendMessageW(parent, WM_COMMAND, command, reinterpret_cast<LPARAM>(m_hWnd));
        ++sent;
        ::Sleep(static_cast<DWORD>(m_repeatPeriod));
    }
    // Rounds the repeated commands up to an even number, so that a state flipped by each ends
    // where it was before the release adds its own click. Three sent become four, and five clicks
    // in total; none sent leaves one.
    if (sent % 2 == 1)
        ::SendMessageW(parent, WM_COMMAND, command, reinterpret_cast<LPARAM>(m_hWnd));
    // The release goes to the native button while it still holds the
    // capture: losing the capture first would unpress it, and the click on
    // release that follows the repeated ones would be lost.
    ::SendMessageW(m_hWnd, WM_LBUTTONUP, 0, 0);
    ::ReleaseCapture();
    // Moves made during the loop were not seen. A move to the present position, with no button
    // down, lets OnMouseMove settle the hover.
    POINT pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    ::SendMessageW(m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    return result;
}

LRESULT QenoButton::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (m_hover) {
        ::ReleaseCapture();
        Invalidate();
    }
    // Left unhandled so that the native button can drop its pressed state.
    handled = FALSE;
    return 0;
}

// A checkable button toggles and does not open its address, even if it has one.
LRESULT QenoButton::OnClicked(WORD, WORD, HWND, BOOL&)
{
    if (m_checkable) {
        m_checked = !m_checked;
        Invalidate();
    } else if (!m_url.empty()) {
        g_openUrl(m_url.c_str());
    }
    return 0;
}

// Places text and normal picture in the client area. QenoPlaceContent tries rectangles through the
// callback and returns the final ones. On false m_imageRect keeps its old value, and the callers
// leave the layout marked invalid.
bool QenoButton::ComputeLayout(Gdiplus::Graphics& graphics, bool hasText, QenoTextLayout& layout)
{
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // The normal picture's size alone decides the place; the other states are drawn in the same
    // rectangle.
    const StateImage& normal = m_images[kNormal];
    QenoMeasureText measure = [&](const QenoRectF& rect) {
        layout.SetRect(rect);
        layout.Measure(graphics);
        return layout.GetRect();
    };
    QenoContentPlacement placement;
    if (!QenoPlaceContent(client.right, client.bottom, m_layout, hasText, normal.bitmap != nullptr, normal.width,
                          normal.height, measure, placement, m_sideMargin)) {
        return false;
    }
    // Measuring has left a trial rectangle in the layout, so the final one is set here.
    if (hasText)
        layout.SetRect(placement.text);
    m_imageRect = placement.picture;
    return true;
}

// Returns the picture for a state, or the nearest substitute, or -1 when there is none. Pressed
// falls back to hover, then normal; disabled goes straight to normal.
int QenoButton::ChooseImage(bool pressed, bool disabled) const
{
    auto has = [this](int index) { return m_images[index].bitmap != nullptr; };
    if (disabled)
        return has(kDisabled) ? kDisabled : (has(kNormal) ? kNormal : -1);
    if (pressed) {
        if (has(kPressed))
            return kPressed;
        if (has(kHover))
            return kHover;
        return has(kNormal) ? kNormal : -1;
    }
    // A checked button without a pressed picture shows the hover one, so a checkable button does
    // not use it for hovering: an unchecked one would look checked.
    if (!m_checkable && m_hover && has(kHover))
        return kHover;
    return has(kNormal) ? kNormal : -1;
}

// The entry must have a bitmap. The source height is the destination's, so nothing is scaled
// vertically; sx and sw choose the columns taken.
void QenoButton::DrawImage(Gdiplus::Graphics& graphics, int index, const Gdiplus::RectF& dest, float sx, float sw,
                           bool halfAlpha)
{
    const StateImage& image = m_images[index];
    Gdiplus::ImageAttributes attributes;
    if (image.keyed)
        attributes.SetColorKey(image.keyLow, image.keyHigh);
    if (halfAlpha) {
        // The fourth diagonal value halves the alpha and leaves the colours alone: an opaque 255
        // becomes about 128.
        Gdiplus::ColorMatrix matrix = {
            {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0.5f, 0}, {0, 0, 0, 0, 1}}};
        attributes.SetColorMatrix(&matrix);
    }
    graphics.DrawImage(image.bitmap.get(), dest, sx, 0, sw, dest.Height, Gdiplus::UnitPixel, &attributes);
}

void QenoButton::DrawStateImage(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rect, bool pressed, bool disabled)
{
    const int index = ChooseImage(pressed, disabled);
    if (index < 0)
        return;
    // Source and destination widths are equal, so a state picture larger than the normal one is
    // cropped, not shrunk.
    DrawImage(graphics, index, rect, 0, rect.Width, false);
}

// Draws the face of a back-image button: picture stretched to the rectangle, menu arrow, then
// text. It places the text itself and uses neither text layout.
void QenoButton::DrawSkinnedFace(Gdiplus::Graphics& graphics, const Gdiplus::RectF& rect, bool pressed, bool disabled)
{
    int index = ChooseImage(pressed, disabled);
    if (index >= 0) {
        const StateImage& image = m_images[index];
        const float h = static_cast<float>(image.height), iw = static_cast<float>(image.width);
        auto slice = [&](float dx, float dw, float sx, float sw) {
            Gdiplus::ImageAttributes attributes;
            if (image.keyed)
                attributes.SetColorKey(image.keyLow, image.keyHigh);
            graphics.DrawImage(image.bitmap.get(), Gdiplus::RectF(dx, rect.Y, dw, rect.Height), sx, 0, sw, h,
                               Gdiplus::UnitPixel, &attributes);
        };
        // The outer 4 columns keep their width and the single column at 4 fills the rest: a face
        // 99 wide gets ends at 0 and 95 and a middle of 91. Height is scaled from the whole
        // picture.
        slice(rect.X, 4, 0, 4);
        slice(rect.X + 4, rect.Width - 8, 4, 1);
        slice(rect.X + rect.Width - 4, 4, iw - 4, 4);
    }
    const bool menu = (GetSkinStyle() & QENO_BS_MENU) != 0;
    if (menu && m_arrow) {
        int aw = static_cast<int>(m_arrow->GetWidth()), ah = static_cast<int>(m_arrow->GetHeight());
        // Four pixels from the right edge: a face 99 wide with a 16-pixel arrow puts it at 79.
        int x = static_cast<int>(rect.X + rect.Width) - aw - 4;
        int y = (static_cast<int>(rect.Height) - ah) / 2;
        graphics.DrawImage(m_arrow.get(), x, y, aw, ah);
    }
    if (!m_text.empty() && m_gdiFont != nullptr && m_textBrush != nullptr) {
        Gdiplus::StringFormat format;
        // The near bit wins if both are set; neither means centred.
        auto side = [](uint32_t flags, uint32_t nearBit, uint32_t farBit) {
            if (flags & nearBit)
                return Gdiplus::StringAlignmentNear;
            if (flags & farBit)
                return Gdiplus::StringAlignmentFar;
            return Gdiplus::StringAlignmentCenter;
        };
        format.SetAlignment(side(m_layout, 0x10, 0x20));
        format.SetLineAlignment(side(m_layout, 0x100, 0x200));
        Gdiplus::RectF text = rect;
        if (pressed && !menu)
            text.Offset(1, 1);
        // Keeps the arrow's share out of the text's room, so centred text is centred in what is
        // left.
        if (menu)
            text.Width -= static_cast<float>(m_arrowWidth);
        graphics.DrawString(m_text.c_str(), static_cast<INT>(m_text.size()), m_gdiFont, text, &format, m_textBrush);
    }
}

void QenoButton::DrawPlainCheckBox(Gdiplus::Graphics& graphics, const RECT& rect)
{
    // A check button the skin gives no pictures: a box that shows the tick,
    // the text beside it.
    const float box = 13.0f;
    // Centres the 13-pixel box: a height of 21 gives 4.0, one of 30 gives 8.5.
    const float top = static_cast<float>((rect.bottom - rect.top) - 13) / 2.0f;
    const Gdiplus::Color frame = m_drawDisabled ? Gdiplus::Color(255, 160, 160, 160) : Gdiplus::Color(255, 64, 64, 64);
    Gdiplus::SolidBrush fill(m_drawDisabled ? Gdiplus::Color(255, 236, 236, 236) : Gdiplus::Color(255, 255, 255, 255));
    graphics.FillRectangle(&fill, 1.0f, top, box - 1.0f, box - 1.0f);
    Gdiplus::Pen border(frame, 1.0f);
    graphics.DrawRectangle(&border, 1.0f, top, box - 1.0f, box - 1.0f);
    if (m_checked) {
        Gdiplus::Pen tick(frame, 2.0f);
        const Gdiplus::PointF points[] = {{3.5f, top + 6.5f}, {6.0f, top + 9.0f}, {11.0f, top + 3.5f}};
        graphics.DrawLines(&tick, points, 3);
    }
    if (m_text.empty() || m_gdiFont == nullptr || m_textBrush == nullptr)
        return;
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    // One line: a label a little wider than its room loses its last letters
    // instead of breaking inside a word ("Loc" over "k").
    format.SetFormatFlags(Gdiplus::StringFormatFlagsDisplayFormatControl | Gdiplus::StringFormatFlagsNoWrap);
    // An ampersand underlines the letter after it instead of being drawn.
    format.SetHotkeyPrefix(Gdiplus::HotkeyPrefixShow);
    // Starts 4 pixels after the box, at 17; a button 100 wide leaves 83 for the text.
    const Gdiplus::RectF text(box + 4.0f, 0.0f, static_cast<float>(rect.right - rect.left) - box - 4.0f,
                              static_cast<float>(rect.bottom - rect.top));
    graphics.DrawString(m_text.c_str(), static_cast<INT>(m_text.size()), m_gdiFont, text, &format, m_textBrush);
}

// Paints into a memory DC in one of three ways: a plain check box, a stretched face for back-image
// buttons, or picture and text at their computed places.
LRESULT QenoButton::OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    RECT rect = item->rcItem;
    WTL::CMemoryDC memory(item->hDC, rect);
    HDC dc = memory.m_hDC;
    ::SetBkMode(dc, TRANSPARENT);
    // A checked button is drawn as pressed, so the pressed picture doubles as its checked look.
    // Both flags are members because the drawing helpers read them.
    m_drawPressed = (item->itemState & ODS_SELECTED) != 0 || (m_checkable && m_checked);
    m_drawDisabled = (item->itemState & ODS_DISABLED) != 0;
    if (IsTransparent())
        DrawTransparentBackground(dc);
    else
        OnDrawBackground(dc, rect);
    Gdiplus::Graphics graphics(dc);
    // A disabled picture alone does not count here: the button would have nothing to show in its
    // other states.
    if (m_checkable && !(GetSkinStyle() & QENO_BS_BACKIMGE) && !m_images[kNormal].bitmap && !m_images[kHover].bitmap &&
        !m_images[kPressed].bitmap) {
        DrawPlainCheckBox(graphics, rect);
        return 1;
    }
    if (!m_textLayoutValid) {
        // Both calls write m_imageRect, so the place found with the secondary font is the one that
        // stands, and its result decides whether the layout is valid.
        ComputeLayout(graphics, !m_text.empty(), m_primary);
        m_textLayoutValid = ComputeLayout(graphics, !m_text.empty(), m_secondary);
    }
    if (GetSkinStyle() & QENO_BS_BACKIMGE) {
        Gdiplus::RectF face(0, 0, static_cast<float>(rect.right - 1), static_cast<float>(rect.bottom));
        DrawSkinnedFace(graphics, face, m_drawPressed, m_drawDisabled);
        return 1;
    }
    Gdiplus::RectF place(m_imageRect.x, m_imageRect.y, m_imageRect.width, m_imageRect.height);
    // The shift shows the press when there is no hover picture to do so. A checkable button stays
    // put, since it may remain checked for long.
    if (m_drawPressed && !m_checkable && !m_images[kHover].bitmap)
        place.Offset(1, 1);
    if (!m_text.empty() && m_textBrush != nullptr)
        m_primary.Draw(graphics, *m_textBrush);
    // With a hover picture the states differ by picture. Without one the normal picture serves
    // them, at half opacity while idle and in full when hovered or pressed.
    if (m_images[kHover].bitmap) {
        DrawStateImage(graphics, place, m_drawPressed, m_drawDisabled);
    } else if (m_images[kNormal].bitmap) {
        DrawImage(graphics, kNormal, place, 0, place.Width, !(m_hover || m_drawPressed));
    }
    return 1;
}
