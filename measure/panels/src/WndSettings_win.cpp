/*
 * Stacks two child panels in a column, the first of which can be collapsed. OnInit attaches both,
 * OnSize stores the window size, and OnToggle flips the collapsed state; the last two finish in
 * Layout, which moves the children.
 */
#include "Panels/WndSettings.h"

#include "Panels/PanelMath.h"

LRESULT CWndSettings::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    m_colour.AttachToControl(FindControl(kGroupId), this);
    m_layers.AttachToControl(FindControl(kListId), this);
    // The stored size waits for the first WM_SIZE: a fold before it lays
    // out at 0 x 0.
    return 0;
}

LRESULT CWndSettings::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    m_size.right = static_cast<short>(LOWORD(lParam));
    m_size.bottom = static_cast<short>(HIWORD(lParam));
    Layout(m_size.right, m_size.bottom);
    return 0;
}

LRESULT CWndSettings::OnToggle(WORD, WORD, HWND, BOOL&)
{
    // The state has to change before Layout, which reads it. The stored size is used because a
    // toggle brings none of its own.
    m_colour.SetCollapsed(!m_colour.IsCollapsed());
    Layout(m_size.right, m_size.bottom);
    return 0;
}

void CWndSettings::Layout(int width, int height)
{
    // An empty window gets no back buffer, but the children are still placed.
    if (GetControlCount() > 0 && width > 0 && height > 0)
        CreateBackBuffer(width, height);
    Panels::SettingsColumnLayout layout =
        Panels::LayoutSettingsColumn(width, height, m_colour.IsCollapsed() != 0, m_colour.GetHeight());
    // A panel without a window is left out.
    if (m_colour.m_hWnd != nullptr) {
        ::MoveWindow(m_colour.m_hWnd, layout.group.left, layout.group.top, layout.group.Width(), layout.group.Height(),
                     TRUE);
    }
    if (m_layers.m_hWnd != nullptr) {
        ::MoveWindow(m_layers.m_hWnd, layout.list.left, layout.list.top, layout.list.Width(), layout.list.Height(),
                     TRUE);
    }
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}
