// The picker buttons, their popups and the colour swatch button.
#include "Qeno/QenoPickers.h"

#include <cwchar>

namespace {

// Drives four kinds of button that open a popup for a number or a colour, and a swatch button that
// draws itself in one colour. A button's OpenPicker loads its current state into a picker and
// shows it; the picker's mouse handlers follow a dragger or the cell under the mouse, store the
// outcome and close; TakeChoice then reads that outcome back, repaints and notifies. Buttons of
// one class share one static picker, so what the last opening left in it must be overwritten
// before the next. Positions and hits on the sliders come from the picker arithmetic.
QenoColorDialogObserver g_colorDialogObserver = nullptr;

const Gdiplus::Color kDashColour(255, 0, 128, 255);

void DrawChosenFrame(Gdiplus::Graphics& graphics, const RECT& cell)
{
    Gdiplus::Pen pen(kDashColour, 2);
    pen.SetDashStyle(Gdiplus::DashStyleDash);
    // The 28 is fixed, not derived from kQenoCellSize, so it has to be changed together with the
    // cell size and the two pixel margin.
    graphics.DrawRectangle(&pen, static_cast<INT>(cell.left - 2), static_cast<INT>(cell.top - 2), 28, 28);
}

void PaintCells(Gdiplus::Graphics& graphics, const QenoPaletteCell* cells, int count, const RECT& client)
{
    Gdiplus::SolidBrush back(Gdiplus::Color(255, 250, 250, 250));
    graphics.FillRectangle(&back, 0, 0, static_cast<INT>(client.right), static_cast<INT>(client.bottom));
    Gdiplus::Pen frame(Gdiplus::Color(255, 201, 201, 201), 1);
    graphics.DrawRectangle(&frame, 0, 0, static_cast<INT>(client.right - 1), static_cast<INT>(client.bottom - 1));
    Gdiplus::Pen outline(Gdiplus::Color(255, 128, 128, 128), 1);
    for (int i = 0; i < count; ++i) {
        const QenoPaletteCell& cell = cells[i];
        Gdiplus::SolidBrush fill(Gdiplus::Color(255, cell.red, cell.green, cell.blue));
        const Gdiplus::Rect square(cell.rect.left, cell.rect.top, kQenoCellSize, kQenoCellSize);
        graphics.FillRectangle(&fill, square);
        // The outline comes after the fill, and its right and bottom lines fall one pixel outside
        // the filled square.
        graphics.DrawRectangle(&outline, square);
    }
}

void SetCells(QenoPaletteCell* cells, int count, int columns, int gridLeft)
{
    // Sets the rectangles that both painting and hit testing use, so what is drawn and what can be
    // clicked stay the same.
    for (int i = 0; i < count; ++i) {
        const QenoPickerRect r = QenoGridCell(i, columns, gridLeft);
        cells[i].rect = {r.left, r.top, r.right, r.bottom};
    }
}

UINT_PTR CALLBACK ColorDialogHook(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    // Returning zero leaves the message to the dialog's own processing.
    if (message != WM_INITDIALOG)
        return 0;
    const CHOOSECOLORW* request = reinterpret_cast<const CHOOSECOLORW*>(lParam);
    // The point was packed as two 16-bit halves. Reading them as short restores the sign, so -100,
    // stored as 0xFF9C, comes back as -100 on a monitor left of the main one.
    const int x = static_cast<short>(LOWORD(request->lCustData));
    const int y = static_cast<short>(HIWORD(request->lCustData));
    RECT rect;
    ::GetWindowRect(dialog, &rect);
    int left = 0, top = 0;
    QenoPlaceColorDialog(x, y, rect.right - rect.left, rect.bottom - rect.top, ::GetSystemMetrics(SM_CXSCREEN),
                         ::GetSystemMetrics(SM_CYSCREEN), left, top);
    ::SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Called after the move, so the observer sees the dialog at its final place.
    if (g_colorDialogObserver != nullptr)
        g_colorDialogObserver(dialog, *request);
    return 0;
}

}  // namespace

void QenoRunPickerLoop(HWND popup)
{
    MSG msg;
    // A nested message loop that lasts as long as the popup holds the mouse capture. The test is
    // repeated after each message, so a handler that closes the popup or loses the capture ends
    // the loop.
    while (popup != nullptr && ::GetCapture() == popup) {
        // No window filter is given, so the thread's other windows go on getting their messages,
        // such as paints, while the popup is up.
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The outer loop still has to see the quit.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // GetMessageW returns -1 on failure and msg then holds nothing to dispatch.
        if (got == -1)
            break;
        // Key messages go to the window with the focus, not to the one with the capture, so the
        // popup is handed its keys directly.
        if (msg.message == WM_KEYDOWN)
            ::SendMessageW(popup, WM_KEYDOWN, msg.wParam, msg.lParam);
        ::DispatchMessageW(&msg);
    }
}

void QenoDrawUnscaled(Gdiplus::Graphics& graphics, Gdiplus::Bitmap* bitmap, int x, int y)
{
    // Callers pass skin images without testing them, so a missing one is simply not drawn.
    if (bitmap == nullptr)
        return;
    const INT w = static_cast<INT>(bitmap->GetWidth()), h = static_cast<INT>(bitmap->GetHeight());
    // The size and the pixel unit are spelled out because GDI+ otherwise scales by the image's
    // stored resolution: a 192 dpi picture would appear at half size on a 96 dpi surface.
    graphics.DrawImage(bitmap, Gdiplus::Rect(x, y, w, h), 0, 0, w, h, Gdiplus::UnitPixel);
}

LRESULT QenoFillGrey(HDC dc, const RECT& rect)
{
    HBRUSH brush = ::CreateSolidBrush(RGB(128, 128, 128));
    ::FillRect(dc, &rect, brush);
    ::DeleteObject(brush);
    return 0;
}

LRESULT QenoDrawRaisedOrSunken(HDC dc, const RECT& rect, bool sunken)
{
    // The light comes from the top left, so swapping the two system colours is enough to turn a
    // raised edge into a sunken one.
    const COLORREF topLeft = ::GetSysColor(sunken ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    const COLORREF bottomRight = ::GetSysColor(sunken ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
    auto line = [dc](int x0, int y0, int x1, int y1, COLORREF colour) {
        HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
        // The old pen is kept so that it can be selected again before the new one is deleted; a
        // pen must not be deleted while a DC still uses it.
        HGDIOBJ old = ::SelectObject(dc, pen);
        ::MoveToEx(dc, x0, y0, nullptr);
        ::LineTo(dc, x1, y1);
        ::SelectObject(dc, old);
        ::DeleteObject(pen);
    };
    line(rect.left, rect.bottom - 1, rect.left, rect.top, topLeft);
    line(rect.left, rect.top, rect.right - 1, rect.top, topLeft);
    line(rect.right - 1, rect.top, rect.right - 1, rect.bottom - 1, bottomRight);
    // LineTo leaves out its end point, so this line aims at left - 1 to colour the pixel at left.
    // For a rect from 0 to 10 it runs from 9 to -1 and covers 9 down to 0.
    line(rect.right - 1, rect.bottom - 1, rect.left - 1, rect.bottom - 1, bottomRight);
    return 0;
}

// ---------------------------------------------------------------------------
// The shared button parts

void QenoPickerButtonBase::BuildFaces(int width, int height)
{
    // The old faces go first, so an empty size leaves no faces at all rather than ones of the
    // wrong size.
    for (auto& face : m_faces)
        face.reset();
    if (width <= 0 || height <= 0)
        return;
    // The order in this table is the index in m_faces: disabled, idle, hovered with full glow,
    // pressed. Code that picks a face by index depends on it.
    struct {
        bool pressed, hot, enabled;
        double glow;
    } kinds[] = {
        {false, false, false, 0.0}, {false, false, true, 0.0}, {false, true, true, 1.0}, {true, true, true, 0.0}};
    for (int i = 0; i < 4; ++i) {
        m_faces[i] = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
        Gdiplus::Graphics graphics(m_faces[i].get());
        // Alpha zero, so whatever the glass face doesn't cover stays transparent when the bitmap
        // is drawn over a background.
        graphics.Clear(Gdiplus::Color(0x00FFFFFF));
        QenoPaintGlassFace(graphics, 0, 0, width, height, kinds[i].pressed, kinds[i].hot, kinds[i].enabled,
                           kinds[i].glow);
    }
}

void QenoPickerButtonBase::DrawNumber(Gdiplus::Graphics& graphics, const wchar_t* text, Gdiplus::Font* font, int width,
                                      int height)
{
    if (font == nullptr || m_ink == nullptr)
        return;
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    // The number is centred in the space right of the picture, with m_gap on both sides: picture
    // 16, gap 4 and width 60 give a box from 20 to 56.
    const int left = PictureWidth() + m_gap;
    const Gdiplus::RectF box(static_cast<float>(left), 0, static_cast<float>(width - m_gap - left),
                             static_cast<float>(height));
    graphics.DrawString(text, -1, font, box, &format, m_ink.get());
}

// ---------------------------------------------------------------------------
// Font size

CFontButton::~CFontButton() = default;

CWeightPicker& CFontButton::GetPicker()
{
    // Built on first use and shared by all font buttons until the program ends. CWeightButton has
    // a separate one of the same type, so the two classes don't disturb each other's range or
    // value.
    static CWeightPicker picker;
    return picker;
}

void CFontButton::Format()
{
    std::wmemset(m_valueText, 0, 8);
    // Painting uses this text, not the number, so it must follow each change of m_value. Eight
    // places hold seven characters and the closing zero.
    std::swprintf(m_valueText, 8, L"%d", m_value);
}

void CFontButton::SetValue(int value)
{
    // With a window the value travels in wParam, where TakeValue looks for it; before that there
    // is nothing to send to, so the members are set directly. A negative value survives the cast
    // to WPARAM and back to int.
    if (m_hWnd != nullptr) {
        SendMessageW(QENO_WM_PICKER_VALUE, static_cast<WPARAM>(value), 0);
        return;
    }
    m_value = value;
    Format();
}

void CFontButton::TakeValue(WPARAM wParam, LPARAM)
{
    m_value = static_cast<int>(wParam);
    Format();
}

HWND CFontButton::OpenPicker(POINT at)
{
    CWeightPicker& picker = GetPicker();
    // Range and value are both set at each opening, because the shared picker still holds those of
    // the button that used it last.
    picker.SetRange(8, 64);
    picker.SetValue(m_value);
    return picker.Show(at, m_hWnd) ? picker.m_hWnd : nullptr;
}

void CFontButton::ClosePicker()
{
    // The popup may have closed by itself already; then there is no handle left to destroy.
    if (GetPicker().m_hWnd != nullptr)
        GetPicker().DestroyWindow();
}

void CFontButton::TakeChoice()
{
    const int value = GetPicker().GetValue();
    // An unchanged value counts as no choice: no repaint and no notice to the parent.
    if (value == m_value)
        return;
    // Set before Invalidate and Notify, so that whoever is notified and asks for the value gets
    // the new one.
    SetValue(value);
    Invalidate();
    Notify();
}

void CFontButton::DrawContent(Gdiplus::Graphics& graphics, int width, int height, int left)
{
    QenoDrawUnscaled(graphics, m_pictureImage.get(), left, Below(height, PictureHeight()));
    DrawNumber(graphics, m_valueText, m_gdiFont, width, height);
}

// ---------------------------------------------------------------------------
// Line weight

CWeightButton::~CWeightButton() = default;

CWeightPicker& CWeightButton::GetPicker()
{
    static CWeightPicker picker;
    return picker;
}

void CWeightButton::Format()
{
    std::wmemset(m_valueText, 0, 8);
    std::swprintf(m_valueText, 8, L"%d", m_weight);
}

void CWeightButton::SetWeight(int weight)
{
    if (m_hWnd != nullptr) {
        SendMessageW(QENO_WM_PICKER_VALUE, static_cast<WPARAM>(weight), 0);
        return;
    }
    m_weight = weight;
    Format();
}

void CWeightButton::SetRange(int minimum, int maximum)
{
    // The two limits go in one message, minimum in wParam and maximum in lParam, so the button
    // can't be left with one old and one new limit. The weight itself is not adjusted to a new
    // range.
    if (m_hWnd != nullptr) {
        SendMessageW(QENO_WM_PICKER_RANGE, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
        return;
    }
    m_minimum = minimum;
    m_maximum = maximum;
}

void CWeightButton::TakeValue(WPARAM wParam, LPARAM)
{
    m_weight = static_cast<int>(wParam);
    Format();
}

bool CWeightButton::TakeRange(WPARAM wParam, LPARAM lParam)
{
    m_minimum = static_cast<int>(wParam);
    m_maximum = static_cast<int>(lParam);
    return true;
}

HWND CWeightButton::OpenPicker(POINT at)
{
    CWeightPicker& picker = GetPicker();
    // Unlike the font button's fixed 8 to 64, the range is the button's own, as last given to
    // SetRange.
    picker.SetRange(m_minimum, m_maximum);
    picker.SetValue(m_weight);
    return picker.Show(at, m_hWnd) ? picker.m_hWnd : nullptr;
}

void CWeightButton::ClosePicker()
{
    if (GetPicker().m_hWnd != nullptr)
        GetPicker().DestroyWindow();
}

void CWeightButton::TakeChoice()
{
    const int value = GetPicker().GetValue();
    if (value == m_weight)
        return;
    SetWeight(value);
    Invalidate();
    Notify();
}

void CWeightButton::DrawContent(Gdiplus::Graphics& graphics, int width, int height, int left)
{
    QenoDrawUnscaled(graphics, m_pictureImage.get(), left, Below(height - 4, PictureHeight()));
    // A sample line in the ink colour. Width 60 and left 4 give a bar from 8 to 52, four pixels
    // high, ending four pixels above the bottom; the picture is placed in height - 4 to make room.
    if (m_ink != nullptr)
        graphics.FillRectangle(m_ink.get(), left + 4, height - 8, width - 2 * left - 8, 4);
    DrawNumber(graphics, m_valueText, m_gdiFont, width, height);
}

// ---------------------------------------------------------------------------
// Colour

CColorButton::~CColorButton() = default;

CColorPicker& CColorButton::GetPicker()
{
    static CColorPicker picker;
    return picker;
}

void CColorButton::SetColor(uint32_t colour)
{
    // Takes effect only once the button has its window; before that the colour is dropped, so call
    // it after creation. The colour is packed as QenoArgb builds it and travels in lParam, unlike
    // the number buttons' values.
    if (m_hWnd != nullptr)
        SendMessageW(QENO_WM_PICKER_VALUE, 0, static_cast<LPARAM>(colour));
}

uint32_t CColorButton::GetColor()
{
    // Writes the capped alpha back to the member, which is why reading the colour can change the
    // button's state.
    if (m_alpha > 255)
        m_alpha = 255;
    return QenoArgb(m_alpha, m_red, m_green, m_blue);
}

void CColorButton::TakeValue(WPARAM, LPARAM lParam)
{
    // The cast keeps the low 32 bits, so any sign bits of a 64-bit lParam are gone before the
    // shifts. 0x80FF8000 gives alpha 128, red 255, green 128 and blue 0.
    const uint32_t colour = static_cast<uint32_t>(lParam);
    m_alpha = static_cast<int>(colour >> 24);
    m_red = static_cast<int>((colour >> 16) & 0xFF);
    m_green = static_cast<int>((colour >> 8) & 0xFF);
    m_blue = static_cast<int>(colour & 0xFF);
}

HWND CColorButton::OpenPicker(POINT at)
{
    // Kept because TakeChoice may open the system colour dialog later and places it at the same
    // point.
    m_clickedAt = at;
    CColorPicker& picker = GetPicker();
    // The picker's Show resets the chosen cell and the close reason but not the alpha, so it has
    // to come from this button each time.
    picker.SetAlpha(m_alpha);
    return picker.Show(at, m_hWnd) ? picker.m_hWnd : nullptr;
}

void CColorButton::ClosePicker()
{
    if (GetPicker().m_hWnd != nullptr)
        GetPicker().DestroyWindow();
}

void CColorButton::TakeChoice()
{
    CColorPicker& picker = GetPicker();
    // Alpha is taken over however the popup closed, even after a cancel. It needs no repaint,
    // since the button's bar is painted opaque.
    if (picker.GetAlpha() != m_alpha)
        m_alpha = picker.GetAlpha();
    switch (picker.GetCloseReason()) {
    case kQenoColorChosen:
        // The end of an alpha drag also closes with kQenoColorChosen. If there is no selected cell
        // then, the null leaves red, green and blue as they were.
        if (const uint8_t* rgb = picker.GetSelectedColor()) {
            m_red = rgb[0];
            m_green = rgb[1];
            m_blue = rgb[2];
            Invalidate();
        }
        break;
    case kQenoCancelled: break;
    default:
        // Reached for kQenoMoreColors. The dialog starts from the current colour, and when it
        // returns false the three channels are untouched.
        if (QenoChooseColor(m_hWnd, m_clickedAt, m_red, m_green, m_blue))
            Invalidate();
        break;
    }
    // Sent for each outcome, a cancel included, so a receiver can't take the notice as proof of a
    // new colour.
    Notify();
}

void CColorButton::DrawContent(Gdiplus::Graphics& graphics, int width, int height, int left)
{
    QenoDrawUnscaled(graphics, m_pictureImage.get(), left, Below(height - 4, PictureHeight()));
    QenoDrawUnscaled(graphics, m_arrow.get(), left + PictureWidth() + m_gap, Below(height - 4, ArrowHeight()));
    // Alpha is fixed at 255 so that the colour stays readable on the button even when the chosen
    // alpha is low.
    Gdiplus::SolidBrush bar(
        Gdiplus::Color(255, static_cast<BYTE>(m_red), static_cast<BYTE>(m_green), static_cast<BYTE>(m_blue)));
    graphics.FillRectangle(&bar, left, height - 8, width - 2 * left, 4);
}

bool QenoChooseColor(HWND owner, POINT at, int& red, int& green, int& blue)
{
    // Custom colours are not kept from one call to the next.
    COLORREF custom[16] = {};
    CHOOSECOLORW request = {};
    request.lStructSize = sizeof request;
    request.hwndOwner = owner;
    request.rgbResult = QenoColorRef(red, green, blue);
    request.lpCustColors = custom;
    // CC_RGBINIT makes the dialog start from rgbResult, and without CC_ENABLEHOOK the hook that
    // positions the dialog would not be called.
    request.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
    // The hook gets no other argument from here, so the click point rides along in lCustData, cut
    // to 16 bits per axis.
    request.lCustData = MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
    request.lpfnHook = ColorDialogHook;
    // Blocks until the dialog is closed. A cancel and a failure both return false here, before the
    // caller's channels are written.
    if (::ChooseColorW(&request) != TRUE)
        return false;
    QenoFromColorRef(request.rgbResult, red, green, blue);
    return true;
}

QenoColorDialogObserver QenoSetColorDialogObserver(QenoColorDialogObserver observer)
{
    // One observer serves all colour dialogs. The previous one is returned so a caller can put it
    // back; nullptr turns the call off.
    QenoColorDialogObserver previous = g_colorDialogObserver;
    g_colorDialogObserver = observer;
    return previous;
}

// ---------------------------------------------------------------------------
// VGA colour

CVGAColorButton::~CVGAColorButton() = default;

CVGAColorPicker& CVGAColorButton::GetPicker()
{
    static CVGAColorPicker picker;
    return picker;
}

void CVGAColorButton::SetColor(uint32_t colour)
{
    if (m_hWnd != nullptr)
        SendMessageW(QENO_WM_PICKER_VALUE, 0, static_cast<LPARAM>(colour));
}

uint32_t CVGAColorButton::GetColor()
{
    if (m_alpha > 255)
        m_alpha = 255;
    return QenoArgb(m_alpha, m_red, m_green, m_blue);
}

void CVGAColorButton::TakeValue(WPARAM, LPARAM lParam)
{
    const uint32_t colour = static_cast<uint32_t>(lParam);
    m_alpha = static_cast<int>(colour >> 24);
    m_red = static_cast<int>((colour >> 16) & 0xFF);
    m_green = static_cast<int>((colour >> 8) & 0xFF);
    m_blue = static_cast<int>(colour & 0xFF);
}

HWND CVGAColorButton::OpenPicker(POINT at)
{
    CVGAColorPicker& picker = GetPicker();
    // No alpha is handed over: this popup has no slider, so the button keeps the alpha it got
    // through SetColor.
    return picker.Show(at, m_hWnd) ? picker.m_hWnd : nullptr;
}

void CVGAColorButton::ClosePicker()
{
    if (GetPicker().m_hWnd != nullptr)
        GetPicker().DestroyWindow();
}

void CVGAColorButton::TakeChoice()
{
    CVGAColorPicker& picker = GetPicker();
    const uint8_t* rgb = picker.GetSelectedColor();
    // Both tests are needed. Hovering alone already sets the picker's chosen cell, so after a
    // cancel there can still be a colour that was never clicked.
    if (picker.GetCloseReason() == kQenoColorChosen && rgb != nullptr) {
        m_red = rgb[0];
        m_green = rgb[1];
        m_blue = rgb[2];
        Invalidate();
    }
    Notify();
}

void CVGAColorButton::DrawContent(Gdiplus::Graphics& graphics, int width, int height, int left)
{
    QenoDrawUnscaled(graphics, m_pictureImage.get(), left, Below(height - 4, PictureHeight()));
    QenoDrawUnscaled(graphics, m_arrow.get(), left + PictureWidth() + m_gap, Below(height - 4, ArrowHeight()));
    Gdiplus::SolidBrush bar(
        Gdiplus::Color(255, static_cast<BYTE>(m_red), static_cast<BYTE>(m_green), static_cast<BYTE>(m_blue)));
    graphics.FillRectangle(&bar, left, height - 8, width - 2 * left, 4);
}

// ---------------------------------------------------------------------------
// The weight popup

CWeightPicker::~CWeightPicker()
{
    // The static pickers are destroyed at program end, when the window may be long gone, so the
    // handle is checked before use.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        DestroyWindow();
}

bool CWeightPicker::Show(POINT at, HWND owner)
{
    // Loaded at each opening because Released drops it, and ahead of Open so that the dragger's
    // size is known for the layout.
    m_draggerImage = QenoLoadSkinBitmap(L"Dragger");
    m_dragging = false;
    return Open(at, owner, 240, 42);
}

void CWeightPicker::Created()
{
    LOGFONTW font = {};
    font.lfHeight = 11;
    // The struct starts zeroed and at most 31 of its 32 characters are copied, so the name stays
    // terminated. These defaults stand if the skin has no font named Small.
    std::wcsncpy(font.lfFaceName, L"Tahoma", 31);
    if (const QenoUiElementFont* small = QenoUI::GetInstance()->FindFont(L"Small")) {
        font.lfHeight = small->GetHeight();
        font.lfWidth = small->GetWidth();
        font.lfWeight = small->GetWeight();
        font.lfItalic = small->IsItalic() ? 1 : 0;
        font.lfUnderline = small->IsUnderline() ? 1 : 0;
        std::wcsncpy(font.lfFaceName, small->GetFamilyName(), 31);
        font.lfFaceName[31] = 0;
    }
    HDC dc = ::GetDC(m_hWnd);
    m_font = std::make_unique<Gdiplus::Font>(dc, &font);
    ::ReleaseDC(m_hWnd, dc);
}

void CWeightPicker::Layout()
{
    m_wedge.reset();
    m_track = {12, 8, m_client.right - 12, m_client.bottom - 8};
    // Only the lowest 8 pixels of the first rectangle are kept as track; the space above is for
    // the number. A 240 by 42 client gives a track from 12 to 228 and from 26 to 34.
    m_track.top = m_track.bottom - 8;
    m_dragger.bottom = m_track.bottom + 4;
    m_dragger.top = m_dragger.bottom - DraggerHeight();
    // Needs the finished track, so it comes after the lines that set it.
    m_dragger.left = QenoWeightValueToX(Track(), DraggerWidth(), m_value, m_minimum, m_maximum);
    m_dragger.right = m_dragger.left + DraggerWidth();
    m_wedge = std::make_unique<Gdiplus::GraphicsPath>();
    // The wedge is one pixel high at the left end and rises to the full track height at the right,
    // so a thicker end stands for a larger value.
    m_wedge->AddLine(static_cast<INT>(m_track.left), m_track.bottom, m_track.left, m_track.bottom - 1);
    m_wedge->AddLine(static_cast<INT>(m_track.left), m_track.bottom - 1, m_track.right, m_track.top);
    m_wedge->AddLine(static_cast<INT>(m_track.right), m_track.top, m_track.right, m_track.bottom);
    m_wedge->CloseFigure();
}

void CWeightPicker::Press(int x, int y)
{
    const POINT pt = {x, y};
    // A press beside the dragger does nothing; it neither moves the dragger nor closes the popup.
    if (!::PtInRect(&m_dragger, pt))
        return;
    m_grab = x - m_dragger.left;
    m_dragging = true;
}

void CWeightPicker::MoveDragger(int x)
{
    m_dragger.left = QenoWeightDragLeft(Track(), DraggerWidth(), x, m_grab);
    m_dragger.right = m_dragger.left + DraggerWidth();
    // The value is read back from the dragger's pixel position, so it moves in steps. On a 216
    // pixel track with range 8 to 64, offsets 0 to 3 give 8 and offset 4 gives 9.
    m_value = QenoWeightXToValue(Track(), m_dragger.left, m_dragger.right, m_minimum, m_maximum);
}

LRESULT CWeightPicker::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    if (!m_dragging)
        return 0;
    MoveDragger(GET_X_LPARAM(lParam));
    // No background erase is asked for, as DoPaint fills the whole client area itself; an erase in
    // between would flicker.
    Invalidate(FALSE);
    return 0;
}

LRESULT CWeightPicker::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // A release that ends no drag is ignored, so the popup stays open for the next press.
    if (!m_dragging)
        return 0;
    // The release point counts as the last move, so the value is final before Close lets the
    // button read it.
    MoveDragger(GET_X_LPARAM(lParam));
    m_dragging = false;
    Close();
    return 0;
}

void CWeightPicker::Released()
{
    // The picker object lives until the program ends, but GDI+ objects have to be gone before GDI+
    // is shut down, so they are freed with the popup.
    m_draggerImage.reset();
    m_wedge.reset();
    m_font.reset();
}

void CWeightPicker::DoPaint(HDC dc)
{
    Gdiplus::Graphics graphics(dc);
    Gdiplus::SolidBrush back(Gdiplus::Color(255, 214, 214, 214));
    graphics.FillRectangle(&back, 0, 0, static_cast<INT>(m_client.right), static_cast<INT>(m_client.bottom));
    Gdiplus::Pen black(Gdiplus::Color(255, 0, 0, 0), 1);
    graphics.DrawRectangle(&black, 0, 0, static_cast<INT>(m_client.right - 1), static_cast<INT>(m_client.bottom - 1));
    // Switched on after the frame, so it smooths the wedge's slanted edge and leaves the straight
    // frame alone.
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    Gdiplus::SolidBrush green(Gdiplus::Color(255, 24, 203, 23));
    if (m_wedge) {
        graphics.FillPath(&green, m_wedge.get());
        Gdiplus::Pen grey(Gdiplus::Color(255, 128, 128, 128), 1);
        graphics.DrawPath(&grey, m_wedge.get());
    }
    QenoDrawUnscaled(graphics, m_draggerImage.get(), m_dragger.left, m_dragger.top);
    if (m_font) {
        wchar_t text[16];
        std::swprintf(text, 16, L"%d", m_value);
        Gdiplus::StringFormat format;
        format.SetAlignment(Gdiplus::StringAlignmentCenter);
        format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        // The number floats in a 24 pixel high box above the dragger and follows it. The extra 8
        // pixels on each side give room for digits wider than the dragger.
        const Gdiplus::RectF box(static_cast<float>(m_dragger.left - 8), static_cast<float>(m_dragger.top - 24),
                                 static_cast<float>(DraggerWidth() + 16), 24.0f);
        graphics.DrawString(text, -1, m_font.get(), box, &format, &green);
    }
}

// ---------------------------------------------------------------------------
// The colour popup

CColorPicker::CColorPicker()
{
    // Only colours are set here; the cells have no place until Layout runs.
    for (int i = 0; i < 40; ++i) {
        m_cells[i].red = kQenoColorPalette[i][0];
        m_cells[i].green = kQenoColorPalette[i][1];
        m_cells[i].blue = kQenoColorPalette[i][2];
    }
}

CColorPicker::~CColorPicker()
{
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        DestroyWindow();
}

bool CColorPicker::Show(POINT at, HWND owner)
{
    m_draggerImage = QenoLoadSkinBitmap(L"Dragger");
    m_moreImage = QenoLoadSkinBitmap(L"MoreColors");
    // A popup that ends without a choice reports so, whatever the last one
    // did.
    m_dragging = false;
    m_chosen = nullptr;
    m_moreHover = false;
    m_closeReason = kQenoCancelled;
    return Open(at, owner, 230, 168);
}

void CColorPicker::Layout()
{
    m_gradientBrush.reset();
    // The five rows of eight cells are centred: a client width of 230 gives a margin of 5, and
    // with it a track from 10 to 194.
    const int grid = (m_client.right - 220) / 2;
    SetCells(m_cells, 40, 8, grid);
    m_track.top = 4 + 5 * kQenoCellPitch + 4;
    m_track.bottom = m_track.top + 12;
    m_track.left = 2 * grid;
    m_track.right = m_client.right - 2 * grid - 26;
    // One pixel wider than the track, matching the extra pixel the alpha dragger may travel.
    m_gradient =
        Gdiplus::Rect(m_track.left, m_track.top, m_track.right - m_track.left + 1, m_track.bottom - m_track.top);
    const int dw = DraggerWidth();
    // Without an image the dragger has no height, so it can't be hit and the slider doesn't
    // respond.
    const int dh = m_draggerImage ? static_cast<int>(m_draggerImage->GetHeight()) : 0;
    m_dragger.bottom = m_track.bottom + 4;
    m_dragger.top = m_dragger.bottom - dh;
    m_dragger.left = QenoAlphaToX(Track(), dw, m_alpha);
    m_dragger.right = m_dragger.left + dw;
    // The brush is tied to the rectangle it was made for, so it is rebuilt whenever the layout
    // changes. It changes in alpha only, over one grey.
    m_gradientBrush = std::make_unique<Gdiplus::LinearGradientBrush>(
        m_gradient, Gdiplus::Color(kQenoMinAlpha, 128, 128, 128), Gdiplus::Color(kQenoMaxAlpha, 128, 128, 128),
        Gdiplus::LinearGradientModeHorizontal);
    const int mw = m_moreImage ? static_cast<int>(m_moreImage->GetWidth()) : 0;
    const int mh = m_moreImage ? static_cast<int>(m_moreImage->GetHeight()) : 0;
    m_more.right = m_client.right - 5;
    m_more.bottom = m_client.bottom - 5;
    m_more.left = m_more.right - mw;
    m_more.top = m_more.bottom - mh;
}

QenoPaletteCell* CColorPicker::CellAt(int x, int y)
{
    const POINT pt = {x, y};
    // Returns a pointer into m_cells, which stays valid as long as the picker does. PtInRect
    // leaves out the right and bottom edges; a point outside the cells gives null.
    for (QenoPaletteCell& cell : m_cells) {
        if (::PtInRect(&cell.rect, pt))
            return &cell;
    }
    return nullptr;
}

void CColorPicker::Press(int x, int y)
{
    const POINT pt = {x, y};
    // The dragger is tested first because it is painted over the cells. It starts a drag that ends
    // on release, while a cell or the more image closes the popup at once.
    if (::PtInRect(&m_dragger, pt)) {
        m_grab = x - m_dragger.left;
        m_dragging = true;
    } else if (QenoPaletteCell* cell = CellAt(x, y)) {
        m_chosen = cell;
        m_closeReason = kQenoColorChosen;
        Close();
    } else if (::PtInRect(&m_more, pt)) {
        m_closeReason = kQenoMoreColors;
        Close();
    }
}

void CColorPicker::Cancel()
{
    m_closeReason = kQenoCancelled;
    Close();
}

void CColorPicker::MoveDragger(int x)
{
    m_dragger.left = QenoAlphaDragLeft(Track(), DraggerWidth(), x, m_grab);
    m_dragger.right = m_dragger.left + DraggerWidth();
    // Alpha is updated during the drag, not just at its end, so the button finds the last position
    // whichever way the popup closes.
    m_alpha = QenoXToAlpha(Track(), m_dragger.left, m_dragger.right);
}

LRESULT CColorPicker::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    if (m_dragging) {
        MoveDragger(x);
        Invalidate(FALSE);
        return 0;
    }
    const POINT pt = {x, y};
    // Over the more image m_chosen is left alone, so the frame stays on the last cell under the
    // mouse.
    if (::PtInRect(&m_more, pt)) {
        if (!m_moreHover) {
            m_moreHover = true;
            Invalidate(FALSE);
        }
        return 0;
    }
    QenoPaletteCell* cell = CellAt(x, y);
    // Compared before the two members are overwritten; otherwise there would be nothing left to
    // tell a change by, and the popup would repaint on each move or not at all.
    const bool changed = m_moreHover || cell != m_chosen;
    m_moreHover = false;
    m_chosen = cell;
    if (changed)
        Invalidate(FALSE);
    return 0;
}

LRESULT CColorPicker::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    if (!m_dragging)
        return 0;
    MoveDragger(GET_X_LPARAM(lParam));
    m_dragging = false;
    m_closeReason = kQenoColorChosen;
    Close();
    return 0;
}

void CColorPicker::Released()
{
    m_gradientBrush.reset();
    m_draggerImage.reset();
    m_moreImage.reset();
}

void CColorPicker::DoPaint(HDC dc)
{
    Gdiplus::Graphics graphics(dc);
    PaintCells(graphics, m_cells, 40, m_client);
    if (m_chosen != nullptr)
        DrawChosenFrame(graphics, m_chosen->rect);
    const int tw = m_track.right - m_track.left;
    Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
    // The layers depend on this order: white, grey squares, then the half transparent gradient, so
    // that the squares show through where alpha is low.
    graphics.FillRectangle(&white, m_track.left, m_track.top, tw, m_track.bottom - m_track.top);
    Gdiplus::SolidBrush check(Gdiplus::Color(255, 204, 204, 204));
    // The pattern repeats every 12 pixels. A 184 pixel track has 15 full repeats and 4 pixels
    // left, which get a piece of the lower grey square.
    const int squares = tw / 12, rest = tw - 12 * squares;
    for (int k = 0; k < squares; ++k) {
        graphics.FillRectangle(&check, m_track.left + 6 + 12 * k, m_track.top, 6, 6);
        graphics.FillRectangle(&check, m_track.left + 12 * k, m_track.top + 6, 6, 6);
    }
    if (rest > 0)
        graphics.FillRectangle(&check, m_track.left + 12 * squares, m_track.top + 6, rest, 6);
    if (m_gradientBrush)
        graphics.FillRectangle(m_gradientBrush.get(), m_gradient);
    QenoDrawUnscaled(graphics, m_draggerImage.get(), m_dragger.left, m_dragger.top);
    QenoDrawUnscaled(graphics, m_moreImage.get(), m_more.left, m_more.top);
    if (m_moreHover) {
        Gdiplus::Pen pen(kDashColour, 2);
        pen.SetDashStyle(Gdiplus::DashStyleDash);
        graphics.DrawRectangle(&pen, static_cast<INT>(m_more.left - 2), static_cast<INT>(m_more.top - 2),
                               static_cast<INT>(m_more.right - m_more.left + 4),
                               static_cast<INT>(m_more.bottom - m_more.top + 4));
    }
}

// ---------------------------------------------------------------------------
// The VGA colour popup

CVGAColorPicker::CVGAColorPicker()
{
    for (int i = 0; i < 16; ++i) {
        m_cells[i].red = kQenoVgaPalette[i][0];
        m_cells[i].green = kQenoVgaPalette[i][1];
        m_cells[i].blue = kQenoVgaPalette[i][2];
    }
}

CVGAColorPicker::~CVGAColorPicker()
{
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        DestroyWindow();
}

bool CVGAColorPicker::Show(POINT at, HWND owner)
{
    // Clears what the previous button's use left behind, so closing without a click reports a
    // cancel.
    m_chosen = nullptr;
    m_closeReason = kQenoCancelled;
    return Open(at, owner, 118, 118);
}

// Four rows of four; a client width of 118 leaves a margin of 5.
void CVGAColorPicker::Layout() { SetCells(m_cells, 16, 4, (m_client.right - 108) / 2); }

QenoPaletteCell* CVGAColorPicker::CellAt(int x, int y)
{
    const POINT pt = {x, y};
    for (QenoPaletteCell& cell : m_cells) {
        if (::PtInRect(&cell.rect, pt))
            return &cell;
    }
    return nullptr;
}

void CVGAColorPicker::Press(int x, int y)
{
    QenoPaletteCell* cell = CellAt(x, y);
    // A press between the cells or on the border keeps the popup open.
    if (cell == nullptr)
        return;
    m_chosen = cell;
    m_closeReason = kQenoColorChosen;
    Close();
}

void CVGAColorPicker::Cancel()
{
    m_closeReason = kQenoCancelled;
    Close();
}

LRESULT CVGAColorPicker::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    QenoPaletteCell* cell = CellAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // m_chosen follows the mouse and becomes null off the cells; a repaint is asked for only when
    // the framed cell changes.
    if (cell != m_chosen) {
        m_chosen = cell;
        Invalidate(FALSE);
    }
    return result;
}

void CVGAColorPicker::DoPaint(HDC dc)
{
    Gdiplus::Graphics graphics(dc);
    PaintCells(graphics, m_cells, 16, m_client);
    if (m_chosen != nullptr)
        DrawChosenFrame(graphics, m_chosen->rect);
}

// ---------------------------------------------------------------------------
// The colour swatch

QenoColorButton::~QenoColorButton() = default;

LRESULT CALLBACK QenoColorButton::SwatchProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Windows reports the second of two quick clicks as a double click. Turned into a plain press
    // before it is dispatched, it makes fast clicking count each time.
    if (message == WM_LBUTTONDBLCLK)
        message = WM_LBUTTONDOWN;
    return WindowProc(hWnd, message, wParam, lParam);
}

LRESULT QenoColorButton::OnMouseRelay(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (m_toolTipWindow != nullptr && m_pCurrentMsg != nullptr) {
        // The tooltip gets a copy, since the current message is only readable through its pointer.
        MSG msg = *m_pCurrentMsg;
        ::SendMessageW(m_toolTipWindow, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
    // Marked as not handled so that the button's real mouse handling still runs after the relay.
    handled = FALSE;
    return 0;
}

LRESULT QenoColorButton::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // The base class goes first; the lines below add to the window as it leaves it.
    QenoWindowImpl<QenoColorButton, WTL::CButtonT<QenoWindowBase>>::OnCreate(uMsg, wParam, lParam, handled);
    // The pen takes m_textColor as it is now, so a later change of that colour doesn't reach the
    // frame through this line.
    m_framePen = std::make_unique<Gdiplus::Pen>(Gdiplus::Color(m_textColor), 1.0f);
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) | BS_OWNERDRAW);
    return 0;
}

LRESULT QenoColorButton::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    const bool down = (wParam & MK_LBUTTON) != 0;
    // The button is held down but the pointer wasn't over the swatch before, so the press began
    // elsewhere and hovering must not start.
    if (down && !m_hover)
        return result;
    const QenoPointer pointer = QenoFollowPointer(m_hWnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (pointer == QenoPointer::Entered) {
        m_hover = true;
        return result;
    }
    if (pointer != QenoPointer::Left)
        return result;
    if (m_hover) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; OnCaptureChanged
        // would otherwise still see the hover as active.
        m_hover = false;
        Invalidate();
    }
    // While the mouse button is down the capture also serves the button's own press, and releasing
    // it would break off the click.
    if (!down)
        ::ReleaseCapture();
    return result;
}

void QenoColorButton::CancelHover()
{
    if (!m_hover)
        return;
    m_hover = false;
    Invalidate();
}

LRESULT QenoColorButton::OnCancelHover(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    CancelHover();
    return result;
}

LRESULT QenoColorButton::OnActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    if (LOWORD(wParam) == WA_INACTIVE)
        CancelHover();
    return result;
}

LRESULT QenoColorButton::OnEnable(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    // A disabled window gets no mouse messages, so no later move would end the hover.
    if (!wParam)
        CancelHover();
    return result;
}

LRESULT QenoColorButton::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (m_hover) {
        ::ReleaseCapture();
        Invalidate();
    }
    // The standard button must also learn that the capture is gone, to end a press in progress.
    handled = FALSE;
    return 0;
}

LRESULT QenoColorButton::OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    RECT rect = item->rcItem;
    // Painting goes to an off-screen bitmap, which the destructor of memory copies to the real DC,
    // so half-finished states don't flicker.
    WTL::CMemoryDC memory(item->hDC, rect);
    HDC dc = memory.m_hDC;
    ::SetBkMode(dc, TRANSPARENT);
    // The state comes with each draw request and is stored before the background calls below.
    m_pressed = (item->itemState & ODS_SELECTED) != 0;
    m_focused = (item->itemState & ODS_FOCUS) != 0;
    m_disabled = (item->itemState & ODS_DISABLED) != 0;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    if (IsTransparent())
        DrawTransparentBackground(dc);
    else
        OnDrawBackground(dc, client);
    // Declared after memory and so destroyed before it, which finishes the GDI+ output before the
    // bitmap is copied.
    Gdiplus::Graphics graphics(dc);
    const INT width = rect.right - rect.left, height = rect.bottom - rect.top;
    Gdiplus::SolidBrush swatch{Gdiplus::Color(m_backgroundColor)};
    // The background is painted first because m_backgroundColor carries its own alpha and may let
    // it show through.
    graphics.FillRectangle(&swatch, 0, 0, width, height);
    if (m_framePen)
        graphics.DrawRectangle(m_framePen.get(), 0, 0, width - 1, height - 1);
    return 1;
}
