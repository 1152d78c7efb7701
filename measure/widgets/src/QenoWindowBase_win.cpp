// What a skinned window takes from its description, and the layout of its
// child controls.
#include "Qeno/QenoWindow.h"

#include <commctrl.h>

#include <cwchar>

// Ties a window to its skin description, creates and places its child controls, and paints its
// background. Loading finds the description, takes over the parent's font and colours and then
// applies the attributes; CreateControls and LayoutControls work from the result. The drawing
// resources are built from the final colours and font, so they have to be created after loading.
// Transparent windows copy their background from the back buffer of another window, which is
// filled by sending that window WM_PAINT with the buffer's DC in wParam.
QenoBackBuffer::QenoBackBuffer(HWND window, int width, int height) : m_width(width), m_height(height)
{
    HDC windowDc = ::GetDC(window);
    m_dc = ::CreateCompatibleDC(windowDc);
    m_bitmap = ::CreateCompatibleBitmap(windowDc, width, height);
    ::ReleaseDC(window, windowDc);
    if (m_dc && m_bitmap)
        m_oldBitmap = ::SelectObject(m_dc, m_bitmap);
}

QenoBackBuffer::~QenoBackBuffer()
{
    // A bitmap cannot be deleted properly while it is selected into a DC, so the original one goes
    // back first. Each handle is tested because the constructor may have obtained just some of
    // them.
    if (m_dc && m_oldBitmap)
        ::SelectObject(m_dc, m_oldBitmap);
    if (m_bitmap)
        ::DeleteObject(m_bitmap);
    if (m_dc)
        ::DeleteDC(m_dc);
}

// This font stands until InheritFromParent or a Font attribute replaces it.
QenoWindowBase::QenoWindowBase(HWND hWnd) : ATL::CWindow(hWnd)
{
    std::memset(&m_font, 0, sizeof(m_font));
    m_font.lfHeight = 12;
    std::wcscpy(m_font.lfFaceName, L"MS Sans Serif");
}

QenoWindowBase::~QenoWindowBase()
{
    // After CopyFrom the controls are borrowed from the other window, and deleting them here would
    // free them twice.
    if (!m_controlsShared) {
        for (QenoWindowBase* control : m_controls)
            delete control;
    }
    m_controls.clear();
    delete m_backBuffer;
}

// A shallow copy: both objects then refer to the same window handle and the same control objects,
// so the source must outlive this one while the controls are in use. Controls owned until now are
// deleted first, and the borrowed ones take their transparent background from this window from
// here on.
void QenoWindowBase::CopyFrom(const QenoWindowBase& other)
{
    m_hWnd = other.m_hWnd;
    m_parent = other.m_parent;
    m_backgroundOwner = other.m_backgroundOwner;
    m_description = other.m_description;
    m_commandId = other.m_commandId;
    m_class = other.m_class;
    m_text = other.m_text;
    m_toolTip = other.m_toolTip;
    m_picture = other.m_picture;
    m_x = other.m_x;
    m_y = other.m_y;
    m_width = other.m_width;
    m_height = other.m_height;
    m_minWidth = other.m_minWidth;
    m_maxWidth = other.m_maxWidth;
    m_minHeight = other.m_minHeight;
    m_maxHeight = other.m_maxHeight;
    m_backgroundColor = other.m_backgroundColor;
    m_textColor = other.m_textColor;
    m_font = other.m_font;
    m_style = other.m_style;
    m_exStyle = other.m_exStyle;
    m_menu = other.m_menu;
    m_transparent = other.m_transparent;
    m_align = other.m_align;
    if (!m_controlsShared) {
        for (QenoWindowBase* control : m_controls)
            delete control;
    }
    m_controls = other.m_controls;
    // The back buffer stays with the other window.
    delete m_backBuffer;
    m_backBuffer = nullptr;
    m_controlsShared = true;
    for (QenoWindowBase* control : m_controls)
        control->m_backgroundOwner = this;
}

// Has to run before ApplyAttributes, so that the window's own attributes override what is
// inherited here.
void QenoWindowBase::InheritFromParent()
{
    if (m_parent == nullptr)
        return;
    m_font = m_parent->m_font;
    m_backgroundColor = m_parent->m_backgroundColor;
    m_textColor = m_parent->m_textColor;
    m_transparent = m_parent->m_transparent;
}

// The two callables do the same lookup in different places, first among the parent's children and
// then in the whole skin. The skin is also searched when the parent has a description but no
// matching child. On false, the inherited font and colours remain in place.
template <class InParent, class InSkin>
bool QenoWindowBase::BindAndApply(QenoWindowBase* parent, InParent inParent, InSkin inSkin)
{
    m_parent = parent;
    InheritFromParent();
    // A parent bound to no description has nothing to look under: the
    // whole skin is searched.
    if (parent != nullptr && parent->m_description != nullptr) {
        if (QenoUiWindow* child = inParent(parent->m_description)) {
            Bind(child);
            return ApplyAttributes();
        }
    }
    Bind(inSkin(QenoUI::GetInstance()));
    return m_description != nullptr && ApplyAttributes();
}

bool QenoWindowBase::LoadSkin(QenoWindowBase* parent, const wchar_t* name)
{
    return BindAndApply(
        parent, [name](QenoUiWindow* description) { return description->FindChild(name); },
        [name](QenoUI* skin) { return skin->FindDescription(name); });
}

bool QenoWindowBase::LoadSkinByCommandId(QenoWindowBase* parent, int id)
{
    return BindAndApply(
        parent, [id](QenoUiWindow* description) { return description->FindChildByCommandId(id); },
        [id](QenoUI* skin) { return skin->FindWindowByCommandId(id); });
}

namespace {

bool Is(const wchar_t* name, const wchar_t* expected) { return ::_wcsicmp(name, expected) == 0; }

}  // namespace

// Attributes are applied in document order, so a later duplicate wins, and unknown names are
// skipped. A text, colour or font that the skin cannot resolve leaves the earlier value, often an
// inherited one, untouched.
bool QenoWindowBase::ApplyAttributes()
{
    if (m_description == nullptr || m_description->GetAttributeCount() == 0)
        return false;
    QenoUI* skin = QenoUI::GetInstance();
    // Maps the plain integer attributes to their fields, so the chain of name tests below handles
    // just those that need a lookup or parsing.
    struct IntField {
        const wchar_t* name;
        int* field;
    };
    const IntField intFields[] = {{L"CommandID", &m_commandId},
                                  {L"X", &m_x},
                                  {L"Y", &m_y},
                                  {L"Width", &m_width},
                                  {L"Height", &m_height},
                                  {L"MinWidth", &m_minWidth},
                                  {L"MaxWidth", &m_maxWidth},
                                  {L"MinHeight", &m_minHeight},
                                  {L"MaxHeight", &m_maxHeight},
                                  {L"Menu", &m_menu}};
    for (int i = 0; i < m_description->GetAttributeCount(); ++i) {
        const QenoUiWindow::Attribute* attribute = m_description->GetAttribute(i);
        const wchar_t* name = attribute->GetName();
        const wchar_t* value = attribute->GetValue();
        bool done = false;
        for (const IntField& f : intFields) {
            if (Is(name, f.name)) {
                *f.field = attribute->GetIntValue();
                done = true;
                break;
            }
        }
        if (done)
            continue;
        if (Is(name, L"Class")) {
            m_class = value;
        } else if (Is(name, L"Text")) {
            if (QenoUiElementText* text = skin->FindText(value))
                m_text = text->GetText();
        } else if (Is(name, L"ToolTip")) {
            if (QenoUiElementText* text = skin->FindText(value))
                m_toolTip = text->GetText();
        } else if (Is(name, L"Pic")) {
            m_picture = skin->FindImage(value);
        } else if (Is(name, L"ClBkGround")) {
            if (QenoUiElementColor* color = skin->FindColor(value))
                m_backgroundColor = color->GetArgb();
        } else if (Is(name, L"ClText")) {
            if (QenoUiElementColor* color = skin->FindColor(value))
                m_textColor = color->GetArgb();
        } else if (Is(name, L"Font")) {
            // Members of the font record that are not set here, such as the character set, keep
            // their inherited values.
            if (QenoUiElementFont* font = skin->FindFont(value)) {
                m_font.lfHeight = font->GetHeight();
                m_font.lfWidth = font->GetWidth();
                m_font.lfWeight = font->GetWeight();
                m_font.lfItalic = font->IsItalic();
                m_font.lfUnderline = font->IsUnderline();
                // A longer family name is cut to what the record holds.
                const size_t room = sizeof(m_font.lfFaceName) / sizeof(m_font.lfFaceName[0]);
                // wcsncpy writes no terminator when the name fills the space, hence the explicit
                // one. The face name holds 32 characters, so 31 remain for the text.
                std::wcsncpy(m_font.lfFaceName, font->GetFamilyName(), room - 1);
                m_font.lfFaceName[room - 1] = 0;
            }
        } else if (Is(name, L"Style")) {
            m_style = QenoParseStyle(value);
        } else if (Is(name, L"ExStyle")) {
            m_exStyle = QenoParseExStyle(value);
        } else if (Is(name, L"Transparent")) {
            m_transparent = attribute->IsTrue();
        } else if (Is(name, L"Align")) {
            m_align = QenoParseAlign(value);
        }
    }
    return true;
}

// Searches the direct controls, not their children. With duplicate ids the one created first is
// returned.
QenoWindowBase* QenoWindowBase::FindControl(int id) const
{
    for (QenoWindowBase* control : m_controls) {
        if (control->m_commandId == id)
            return control;
    }
    return nullptr;
}

QenoWindowBase* QenoWindowBase::FindControlByName(const wchar_t* name) const
{
    for (QenoWindowBase* control : m_controls) {
        if (control->m_description != nullptr && control->m_description->IsNamed(name))
            return control;
    }
    return nullptr;
}

QenoWindowBase* QenoWindowBase::GetControl(int index) const
{
    if (index < 0 || index >= GetControlCount())
        return nullptr;
    return m_controls[static_cast<size_t>(index)];
}

// An empty size keeps the existing buffer. The new one is stored before WM_PAINT is sent, so a
// paint handler that calls GetBackBuffer gets this buffer instead of starting another creation.
void QenoWindowBase::CreateBackBuffer(int width, int height)
{
    if (width < 1 || height < 1)
        return;
    delete m_backBuffer;
    m_backBuffer = new QenoBackBuffer(m_hWnd, width, height);
    ::SendMessageW(m_hWnd, WM_PAINT, reinterpret_cast<WPARAM>(m_backBuffer->GetDC()), 0);
}

// Returns null when no buffer exists and the client area is empty. The repaint flag matters for an
// existing buffer; a new one has already been painted by CreateBackBuffer.
QenoBackBuffer* QenoWindowBase::GetBackBuffer(bool repaint)
{
    if (m_backBuffer == nullptr) {
        RECT rc = {0, 0, 0, 0};
        ::GetClientRect(m_hWnd, &rc);
        CreateBackBuffer(rc.right - rc.left, rc.bottom - rc.top);
    } else if (repaint) {
        ::SendMessageW(m_hWnd, WM_PAINT, reinterpret_cast<WPARAM>(m_backBuffer->GetDC()), 0);
    }
    return m_backBuffer;
}

// The order of creation is also the layout order, and LayoutControls places controls relative to
// the one before. A child for which no control is made is skipped and not counted.
int QenoWindowBase::CreateControls()
{
    if (m_description == nullptr)
        return 0;
    int made = 0;
    for (int i = 0; i < m_description->GetChildCount(); ++i) {
        if (QenoWindowBase* control = QenoCreateControl(this, m_description->GetChild(i))) {
            m_controls.push_back(control);
            ++made;
        }
    }
    return made;
}

void QenoWindowBase::LayoutControls(int W, int H)
{
    // The buffer is renewed at the new size before any control moves, so that transparent controls
    // repainted by the moves copy from a current background.
    if (!m_controls.empty() && W > 0 && H > 0)
        CreateBackBuffer(W, H);
    int px = 0, py = 0, pw = 0, ph = 0;
    for (QenoWindowBase* control : m_controls) {
        // The low half of m_x and m_y is a signed offset, and the high half is a margin used for
        // the stretching flags below. For example, 0x00050003 means offset 3 and margin 5, and a
        // low half of 0xFFFE means -2.
        int x = static_cast<int16_t>(control->m_x & 0xFFFF);
        int y = static_cast<int16_t>(control->m_y & 0xFFFF);
        int w = control->m_width, h = control->m_height;
        uint32_t f = control->m_align;
        if (Is(control->m_class.c_str(), L"SCROLLBAR") && control->m_hWnd != nullptr) {
            // Scroll bars keep the thickness the system gave them.
            RECT rc;
            ::GetWindowRect(control->m_hWnd, &rc);
            // The left and top alignment styles share one bit, as do right and bottom, so the
            // direction must be known before that bit can select width or height.
            if (control->m_style & SBS_VERT) {
                if (control->m_style & (SBS_LEFTALIGN | SBS_RIGHTALIGN))
                    w = rc.right - rc.left;
            } else if (control->m_style & (SBS_TOPALIGN | SBS_BOTTOMALIGN)) {
                h = rc.bottom - rc.top;
            }
        }
        if (f == 0) {
            ::MoveWindow(control->m_hWnd, x, y, w, h, FALSE);
        } else {
            // The offset shifts the control from the centre: with W 200, w 50 and offset 3, x
            // becomes 3 + 75 = 78.
            if (f & ALIGN_PARENT_HCENTER)
                x += (W - w) / 2;
            if (f & ALIGN_PARENT_VCENTER)
                y += (H - h) / 2;
            // Here the offset counts inward from the right edge: 200 - 50 - 3 = 147. If both sides
            // are flagged, left wins.
            if (!(f & ALIGN_PARENT_LEFT) && (f & ALIGN_PARENT_RIGHT))
                x = W - w - x;
            if (!(f & ALIGN_PARENT_TOP) && (f & ALIGN_PARENT_BOTTOM))
                y = H - h - y;
            // Placement against the previous control overrides the parent alignment above, and the
            // first matching flag wins. With px 10, pw 40 and offset 5, OFFSET_PRE_RIGHT gives 55.
            // The offset forms use x as the steps above left it.
            if (f & ALIGN_PRE_LEFT) {
                x = px;
            } else if (f & ALIGN_PRE_RIGHT) {
                x = px + pw - w;
            } else if (f & OFFSET_PRE_LEFT) {
                x = px - (x + w);
            } else if (f & OFFSET_PRE_RIGHT) {
                x = px + pw + x;
            }
            if (f & ALIGN_PRE_TOP) {
                y = py;
            } else if (f & ALIGN_PRE_BOTTOM) {
                y = py + ph - h;
            } else if (f & OFFSET_PRE_TOP) {
                y = py + y;
            } else if (f & OFFSET_PRE_BOTTOM) {
                y = py + ph + y;
            }
            // Stretching comes last because it needs the final position. With W 200, x 3 and
            // margin 5 the width becomes 192, replacing the configured one.
            if (f & ALIGN_PARENT_WIDTH)
                w = W - x - static_cast<int16_t>(control->m_x >> 16);
            if (f & ALIGN_PARENT_HEIGHT)
                h = H - y - static_cast<int16_t>(control->m_y >> 16);
            ::MoveWindow(control->m_hWnd, x, y, w, h, TRUE);
            if (!control->m_controls.empty())
                control->CreateBackBuffer(w, h);
        }
        // Recorded for unaligned controls too, so any control can anchor its successor. The first
        // control sees a previous rectangle of all zeros at the parent's origin.
        px = x;
        py = y;
        pw = w;
        ph = h;
    }
}

// Releasing first makes repeated calls possible without leaks. The brushes and the font are
// snapshots, so later changes to the window's colours or font need another call.
void QenoWindowResources::Create(QenoWindowBase& window)
{
    Release();
    m_backgroundBrush = new Gdiplus::SolidBrush(Gdiplus::Color(window.m_backgroundColor));
    m_textBrush = new Gdiplus::SolidBrush(Gdiplus::Color(window.m_textColor));
    HDC dc = ::GetDC(window.m_hWnd);
    m_gdiFont = new Gdiplus::Font(dc, &window.m_font);
    ::ReleaseDC(window.m_hWnd, dc);
}

// The pointers are nulled so that a second call does nothing and PaintBackground can tell that
// there is no brush.
void QenoWindowResources::Release()
{
    delete m_backgroundBrush;
    delete m_textBrush;
    delete m_gdiFont;
    m_backgroundBrush = m_textBrush = nullptr;
    m_gdiFont = nullptr;
}

// The tool covers the client area as it is at this moment. TTF_SUBCLASS lets the tooltip watch the
// window's mouse messages itself, so nothing has to be relayed.
void QenoWindowResources::AttachToolTip(QenoWindowBase& window)
{
    if (m_toolTipWindow == nullptr) {
        m_toolTipWindow =
            ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window.m_hWnd, nullptr, nullptr, nullptr);
    }
    if (m_toolTipWindow == nullptr)
        return;
    TOOLINFOW info;
    std::memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);
    info.uFlags = TTF_SUBCLASS;
    info.hwnd = window.m_hWnd;
    info.lpszText = const_cast<wchar_t*>(window.m_toolTip.c_str());
    ::GetClientRect(window.m_hWnd, &info.rect);
    ::SendMessageW(m_toolTipWindow, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    ::SendMessageW(m_toolTipWindow, TTM_ACTIVATE, TRUE, 0);
}

// The tooltip starts inactive; SetToolTip switches it on or off after setting the text.
void QenoWindowResources::EnsureToolTip(QenoWindowBase& window)
{
    if (m_toolTipWindow != nullptr)
        return;
    m_toolTipWindow =
        ::CreateWindowExW(WS_EX_LEFT, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, window.m_hWnd, nullptr, nullptr, nullptr);
    if (m_toolTipWindow == nullptr)
        return;
    ::SendMessageW(m_toolTipWindow, TTM_ACTIVATE, FALSE, 0);
    // Long texts wrap.
    ::SendMessageW(m_toolTipWindow, TTM_SETMAXTIPWIDTH, 0, 400);
}

// The first call registers the tool, and later ones find it by window and uId and replace its
// text. Null text changes nothing, not even the active state. Just the low byte of activate
// counts, so 0x100 deactivates.
void QenoWindowResources::SetToolTip(QenoWindowBase& window, const wchar_t* text, int activate)
{
    if (text == nullptr)
        return;
    EnsureToolTip(window);
    if (m_toolTipWindow == nullptr)
        return;
    TOOLINFOW info;
    std::memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);
    info.uFlags = TTF_SUBCLASS;
    info.hwnd = window.m_hWnd;
    info.uId = 1;
    info.lpszText = const_cast<wchar_t*>(text);
    if (::SendMessageW(m_toolTipWindow, TTM_GETTOOLCOUNT, 0, 0) == 0) {
        // The tool keeps this rectangle when the window grows later.
        ::GetClientRect(window.m_hWnd, &info.rect);
        ::SendMessageW(m_toolTipWindow, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    ::SendMessageW(m_toolTipWindow, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    ::SendMessageW(m_toolTipWindow, TTM_ACTIVATE, (activate & 0xFF) != 0 ? TRUE : FALSE, 0);
}

void QenoWindowResources::PaintBackground(QenoWindowBase& window, HDC dc)
{
    if (window.m_transparent) {
        DrawTransparentBackground(window, dc);
        return;
    }
    if (m_backgroundBrush == nullptr)
        return;
    RECT rc;
    ::GetClientRect(window.m_hWnd, &rc);
    Gdiplus::Graphics graphics(dc);
    graphics.FillRectangle(m_backgroundBrush, 0, 0, rc.right - rc.left, rc.bottom - rc.top);
}

// The window redirected by CopyFrom takes precedence over the skin parent. Without either, or
// without a buffer, nothing is painted.
void QenoWindowResources::DrawTransparentBackground(QenoWindowBase& window, HDC dc)
{
    QenoWindowBase* source = window.m_backgroundOwner ? window.m_backgroundOwner : window.m_parent;
    if (source == nullptr)
        return;
    RECT rc;
    ::GetWindowRect(window.m_hWnd, &rc);
    // The window's corner is converted to client coordinates of its Win32 parent, and these serve
    // as the source position in the buffer. That fits when the buffer shows that parent's client
    // area.
    POINT corner = {rc.left, rc.top};
    ::ScreenToClient(::GetParent(window.m_hWnd), &corner);
    QenoBackBuffer* buffer = source->GetBackBuffer(false);
    if (buffer == nullptr)
        return;
    ::BitBlt(dc, 0, 0, rc.right - rc.left, rc.bottom - rc.top, buffer->GetDC(), corner.x, corner.y, SRCCOPY);
}

QenoWindow::~QenoWindow() { ReleaseResources(); }
