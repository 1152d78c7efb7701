/*
 * Shows one line of text, kept in m_text, as a note or as the cursor position. A note becomes the
 * window text and waits for the next paint, while a cursor position is drawn at once. Both the
 * client rectangle and the text layout follow the window size.
 */
#include "Panels/WndStatus.h"

#include "Panels/PanelMath.h"

#include <cwchar>

LRESULT CWndStatus::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    ::GetClientRect(m_hWnd, &m_clientRect);
    m_layout = Gdiplus::RectF(0.0f, 0.0f, static_cast<Gdiplus::REAL>(m_clientRect.right - m_clientRect.left),
                              static_cast<Gdiplus::REAL>(m_clientRect.bottom - m_clientRect.top));
    return 0;
}

LRESULT CWndStatus::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const int width = static_cast<short>(LOWORD(lParam)), height = static_cast<short>(HIWORD(lParam));
    // An empty size keeps the last layout.
    if (width <= 0 || height <= 0)
        return 0;
    m_clientRect = {0, 0, width, height};
    m_layout = Gdiplus::RectF(0.0f, 0.0f, static_cast<Gdiplus::REAL>(width), static_cast<Gdiplus::REAL>(height));
    return 0;
}

// Draws the background first, which also removes the old text. Empty text, or a missing font or
// brush, leaves only that background.
void CWndStatus::PaintText(HDC dc)
{
    DrawTransparentBackground(dc);
    if (m_text[0] == 0 || m_gdiFont == nullptr || m_textBrush == nullptr)
        return;
    Gdiplus::Graphics graphics(dc);
    graphics.DrawString(m_text, -1, m_gdiFont, m_layout, nullptr, m_textBrush);
}

void CWndStatus::ShowNote(const wchar_t* text)
{
    std::wcsncpy(m_text, text != nullptr ? text : L"", kTextSize - 1);
    // wcsncpy writes no terminator when the text fills the buffer.
    m_text[kTextSize - 1] = 0;
    if (m_hWnd == nullptr)
        return;
    ::SetWindowTextW(m_hWnd, m_text);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CWndStatus::ShowCursorPosition(const float values[4], const wchar_t* unitName)
{
    Panels::FormatCursorPosition(m_text, kTextSize, values, unitName);
    if (m_hWnd == nullptr)
        return;
    // Empties the window text a note has left. The test spares the call on later cursor moves.
    if (::GetWindowTextLengthW(m_hWnd) > 0)
        ::SetWindowTextW(m_hWnd, L"");
    HDC dc = ::GetDC(m_hWnd);
    {
        // The memory DC copies its picture to the window when it is destroyed, so this block must
        // end before ReleaseDC.
        WTL::CMemoryDC memory(dc, m_clientRect);
        PaintText(memory.m_hDC);
    }
    ::ReleaseDC(m_hWnd, dc);
}
