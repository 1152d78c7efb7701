// The skin pictures of the controls, the text layout, the label and the
// scroll bar.
#include "Qeno/QenoControls.h"

// Loads the picture through GDI+ and hands the caller sole ownership. Null stands for every
// ordinary way of having no picture: no image element, no file name, no stream, or data GDI+
// cannot decode. Callers therefore need only a null test before drawing.
std::unique_ptr<Gdiplus::Bitmap> QenoLoadSkinBitmap(const QenoUiElementImage* image)
{
    if (image == nullptr || image->GetFile() == nullptr)
        return nullptr;
    CComPtr<IStream> stream;
    try {
        // Attach takes over the reference that OpenSkinFile hands out without adding one, so the
        // smart pointer's release is the matching one.
        stream.Attach(QenoUI::GetInstance()->OpenSkinFile(image->GetFile()));
    } catch (const QenoException& e) {
        // A picture the archive lacks is a missing picture, not a failed
        // window: the control draws without it. A damaged archive still
        // reaches the creator.
        if (e.GetCode() != 2)
            throw;
        return nullptr;
    }
    if (!stream)
        return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream));
    // FromStream may return an object even when decoding failed. The status has to be asked, or a
    // broken picture would pass the callers' null test.
    if (bitmap && bitmap->GetLastStatus() != Gdiplus::Ok)
        bitmap.reset();
    return bitmap;
}

std::unique_ptr<Gdiplus::Bitmap> QenoLoadSkinBitmap(const wchar_t* elementName)
{
    if (elementName == nullptr)
        return nullptr;
    return QenoLoadSkinBitmap(QenoUI::GetInstance()->FindImage(elementName));
}

// The window's own attribute wins over the default element. The default serves only when the
// window has no description or the description lacks the attribute.
std::unique_ptr<Gdiplus::Bitmap> QenoLoadSkinBitmap(const QenoWindowBase& window, const wchar_t* attribute,
                                                    const wchar_t* defaultElement)
{
    const wchar_t* name = defaultElement;
    if (window.GetDescription() != nullptr) {
        const QenoUiWindow::Attribute* named = window.GetDescription()->FindAttribute(attribute);
        if (named != nullptr)
            name = named->GetValue();
    }
    return QenoLoadSkinBitmap(name);
}

// Follows the pointer by means of mouse capture. The first move without capture takes it and
// reports Entered; later moves report Over, or Left once another window lies under the pointer.
// Capture is what lets the window still receive the move that leaves it. Left does not release the
// capture here, so that remains with the caller.
QenoPointer QenoFollowPointer(HWND window, int x, int y)
{
    if (::GetCapture() != window && ::GetActiveWindow() != nullptr && ::GetParent(window) != nullptr) {
        ::SetCapture(window);
        ::InvalidateRect(window, nullptr, TRUE);
        return QenoPointer::Entered;
    }
    return QenoPointerOverOther(window, x, y) ? QenoPointer::Left : QenoPointer::Over;
}

bool QenoPointerOverOther(HWND window, int x, int y)
{
    // Under capture the client coordinates may be negative or beyond the window's size, so the
    // test is made on the screen point. A point with no window under it does not count as being
    // over another one.
    POINT pt = {x, y};
    ::ClientToScreen(window, &pt);
    HWND under = ::WindowFromPoint(pt);
    return under != nullptr && under != window;
}

// ---------------------------------------------------------------------------

QenoTextLayout::QenoTextLayout(const wchar_t* text, Gdiplus::Font* font) : m_font(font), m_flags(0x100)
{
    SetText(text);
}

// Sets up the one format shared by Measure and Draw, so that both break and align the text alike.
// They differ in wrapping only: measuring may wrap, to find out whether the text needs more than
// one line, while drawing a text found to fit on one line forbids it.
void QenoTextLayout::Format(Gdiplus::StringFormat& format, bool drawing) const
{
    Gdiplus::StringAlignment alignment = Gdiplus::StringAlignmentCenter;
    if (m_flags & 0x10)
        alignment = Gdiplus::StringAlignmentNear;
    else if (m_flags & 0x20)
        alignment = Gdiplus::StringAlignmentFar;
    format.SetAlignment(alignment);
    format.SetLineAlignment(alignment);
    INT flags = Gdiplus::StringFormatFlagsDisplayFormatControl;
    if (!m_wordWrap || (drawing && m_oneLine))
        flags |= Gdiplus::StringFormatFlagsNoWrap;
    format.SetFormatFlags(flags);
    // Measured as drawn: the ampersand takes no room, the letter after it is underlined.
    format.SetHotkeyPrefix(Gdiplus::HotkeyPrefixShow);
}

void QenoTextLayout::Measure(Gdiplus::Graphics& graphics)
{
    if (m_text.empty() || m_font == nullptr)
        return;
    Gdiplus::StringFormat format;
    Format(format, false);
    Gdiplus::RectF layout(m_rect.x, m_rect.y, m_rect.width, m_rect.height);
    Gdiplus::RectF box;
    INT fitted = 0, lines = 0;
    // Cleared first, so that a failed measurement leaves Draw with the bounded rectangle and
    // normal wrapping.
    m_oneLine = false;
    if (graphics.MeasureString(m_text.c_str(), static_cast<INT>(m_text.size()), m_font, layout, &format, &box, &fitted,
                               &lines) != Gdiplus::Ok) {
        return;
    }
    // Both tests are needed: a single line may also be one whose end did not fit, and then fewer
    // characters are fitted than the text has.
    m_oneLine = lines == 1 && fitted == static_cast<INT>(m_text.size());
    m_box = {box.X, box.Y, box.Width, box.Height};
    // Wine's measurement leaves the box at the layout's left edge whatever
    // the alignment; Windows moves it. Placing it here gives both the same.
    if (m_flags & 0x10)
        m_box.x = m_rect.x;
    else if (m_flags & 0x20)
        m_box.x = m_rect.x + m_rect.width - m_box.width;
    else
        m_box.x = m_rect.x + (m_rect.width - m_box.width) / 2;
    // The rectangle is input and result at once. Measuring again without a new SetRect would start
    // from the already aligned rectangle, not from the space first offered.
    m_rect = QenoAlignMeasured(m_rect, m_box, m_flags);
}

void QenoTextLayout::Draw(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush)
{
    if (m_text.empty() || m_font == nullptr)
        return;
    Gdiplus::StringFormat format;
    Format(format, true);
    Gdiplus::RectF layout(m_rect.x, m_rect.y, m_rect.width, m_rect.height);
    // A zero width means no limit to GDI+, and X then is the point the alignment refers to. For a
    // rectangle at 40 with width 60, X becomes 100 for right-aligned text, 70 for centred text and
    // stays 40 for left-aligned text.
    if (m_oneLine) {
        // Unbounded in width from where the alignment anchors it: a box as
        // narrow as the measured text may cut its last letters.
        if (m_flags & 0x20)
            layout.X += layout.Width;
        else if (!(m_flags & 0x10))
            layout.X += layout.Width / 2;
        layout.Width = 0;
    }
    graphics.DrawString(m_text.c_str(), static_cast<INT>(m_text.size()), m_font, layout, &format, &brush);
}

// ---------------------------------------------------------------------------

QenoStatic::~QenoStatic() = default;

LRESULT QenoStatic::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    QenoWindowImpl<QenoStatic>::OnCreate(uMsg, wParam, lParam, handled);
    m_bitmap = QenoLoadSkinBitmap(GetPicture());
    if (m_description != nullptr) {
        // Without a Layout attribute m_layoutFlags keeps the value it already has.
        const QenoUiWindow::Attribute* layout = m_description->FindAttribute(L"Layout");
        if (layout != nullptr)
            m_layoutFlags = QenoParseLayout(layout->GetValue());
    }
    m_layout.SetFont(m_gdiFont);
    m_layout.SetFlags(m_layoutFlags);
    m_layout.SetText(m_text.c_str());
    return 0;
}

LRESULT QenoStatic::OnSetText(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
    m_text = text ? text : L"";
    m_layout.SetText(m_text.c_str());
    // A new text is measured anew: the old one's box may be too narrow.
    m_textLayoutValid = false;
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return TRUE;
}

// Places text and picture inside the client area. QenoPlaceContent decides the placement and calls
// back to measure text in the rectangles it wants to try. On false the picture rectangle is left
// as it was, and since DoPaint stores the result in m_textLayoutValid, the next paint tries again.
bool QenoStatic::ComputeLayout(Gdiplus::Graphics& graphics, bool hasText)
{
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    int w = m_bitmap ? static_cast<int>(m_bitmap->GetWidth()) : 0;
    int h = m_bitmap ? static_cast<int>(m_bitmap->GetHeight()) : 0;
    QenoMeasureText measure = [&](const QenoRectF& rect) {
        m_layout.SetRect(rect);
        m_layout.Measure(graphics);
        return m_layout.GetRect();
    };
    QenoContentPlacement placement;
    if (!QenoPlaceContent(client.right, client.bottom, m_layoutFlags, hasText, m_bitmap != nullptr, w, h, measure,
                          placement)) {
        return false;
    }
    // The callback leaves its last trial rectangle in m_layout, so the final one must replace it
    // before drawing.
    if (hasText)
        m_layout.SetRect(placement.text);
    m_pictureRect = placement.picture;
    return true;
}

void QenoStatic::DoPaint(HDC dc)
{
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    PaintBackground(*this, dc);
    Gdiplus::Graphics graphics(dc);
    // The layout is worked out at paint time because measuring needs a Graphics object. It is then
    // kept until something clears m_textLayoutValid, as OnSetText does.
    if (!m_textLayoutValid) {
        m_layout.SetText(m_text.c_str());
        m_textLayoutValid = ComputeLayout(graphics, !m_text.empty());
    }
    if (!m_text.empty() && m_textBrush != nullptr)
        m_layout.Draw(graphics, *m_textBrush);
    if (m_bitmap) {
        // As a background the picture is stretched over the whole client area and its computed
        // placement is not used.
        if (GetSkinStyle() & QENO_BS_BACKIMGE) {
            graphics.DrawImage(m_bitmap.get(), 0, 0, client.right, client.bottom);
        } else {
            graphics.DrawImage(m_bitmap.get(), m_pictureRect.x, m_pictureRect.y, m_pictureRect.width,
                               m_pictureRect.height);
        }
    }
}

// ---------------------------------------------------------------------------

QenoScrollBar::~QenoScrollBar() = default;
