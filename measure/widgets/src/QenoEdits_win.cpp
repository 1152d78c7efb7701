// The edit boxes and the spin control over their native windows.
#include "Qeno/QenoControls.h"

#include <cwchar>

// The brush and font are created in OnCreate and belong to this object. Either is null if the
// window was never created.
QenoEdt::~QenoEdt()
{
    if (m_brush != nullptr)
        ::DeleteObject(m_brush);
    if (m_font != nullptr)
        ::DeleteObject(m_font);
}

LRESULT QenoEdt::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // The native edit must process its creation first, since the text and font set below are sent
    // to it.
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    m_brush = ::CreateSolidBrush(RGB(255, 255, 255));
    m_font = ::CreateFontIndirectW(&GetLogFont());
    if (!m_text.empty())
        ::SetWindowTextW(m_hWnd, m_text.c_str());
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
    return result;
}

QenoCommonEdit::~QenoCommonEdit() = default;

void QenoCommonEdit::SetText(const wchar_t* text)
{
    ::SetWindowTextW(m_hWnd, text);
    m_text = text ? text : L"";
    m_textLayoutValid = false;
}

LRESULT QenoCommonEdit::OnChange(WORD, WORD, HWND, BOOL&)
{
    // Room for 15 characters and the terminator; the longest 32-bit number, -2147483648, takes 11.
    wchar_t text[16] = {};
    ::GetWindowTextW(m_hWnd, text, 16);
    return QenoParseEditNumber(text, m_value) ? 0 : -1;
}

QenoSpinCtrl::~QenoSpinCtrl() = default;

LRESULT QenoSpinCtrl::OnDeltaPos(int, LPNMHDR header, BOOL&)
{
    if (m_buddy == nullptr)
        return 0;
    const NMUPDOWN* change = reinterpret_cast<const NMUPDOWN*>(header);
    // Computed in 64 bits so that delta times step cannot overflow before the limits apply. A
    // value of 5 with delta -1 and step 10 gives -5, which is raised to 0.
    int64_t value = static_cast<int64_t>(m_buddy->GetValue()) + static_cast<int64_t>(change->iDelta) * m_step;
    if (value < 0)
        value = 0;
    // A number the edit could not hold again stays at its largest.
    if (value > INT32_MAX)
        value = INT32_MAX;
    m_value = static_cast<int>(value);
    wchar_t text[16];
    std::swprintf(text, 16, L"%d", m_value);
    m_buddy->SetText(text);
    m_buddy->SetValue(m_value);
    // Zero lets the up-down control go on with its own position change.
    return 0;
}
