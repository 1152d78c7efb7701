/*
 * Draws and runs a panel group with a header band whose controls can be hidden and shown. A click
 * on the header does not fold the group here: it goes to the parent as a command, and SetCollapsed
 * changes the controls when it is called. OnSize keeps m_client current, and both painting and
 * header hit testing depend on it.
 */
#include "Panels/WndGroup.h"

#include "Panels/PanelMath.h"
#include "Panels/PanelSkin.h"

#include <windowsx.h>

CWndGroup::~CWndGroup() { delete m_headerPicture; }

void CWndGroup::SetCollapsed(int collapsed)
{
    m_collapsed = collapsed;
    for (int i = 0; i < GetControlCount(); ++i) {
        // The control at index m_keptControl is skipped, so it stays as it is in both states.
        if (i == m_keptControl)
            continue;
        QenoWindowBase* control = GetControl(i);
        if (control != nullptr && control->m_hWnd != nullptr)
            ::ShowWindow(control->m_hWnd, collapsed ? SW_HIDE : SW_SHOW);
    }
}

LRESULT CWndGroup::OnGroupInit(UINT, WPARAM, LPARAM, BOOL&)
{
    m_expandedHeight = GetHeight();
    ::GetClientRect(m_hWnd, &m_client);
    // Deleting first keeps a repeated init from leaking the earlier bitmap.
    delete m_headerPicture;
    m_headerPicture = LoadSkinBitmap(GetPicture());
    return 0;
}

LRESULT CWndGroup::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    m_client = {0, 0, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    m_textLayoutValid = false;
    LayoutControls(m_client.right, m_client.bottom);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return 0;
}

LRESULT CWndGroup::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    delete m_headerPicture;
    // The destructor deletes this pointer again, so it must be null by then.
    m_headerPicture = nullptr;
    handled = FALSE;
    return 0;
}

LRESULT CWndGroup::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // Only the width matters to the hit test. The parent tells groups apart by m_commandId in the
    // low word.
    if (Panels::GroupHeaderHit(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), m_client.right - m_client.left)) {
        ::SendMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(m_commandId, 0), reinterpret_cast<LPARAM>(m_hWnd));
    }
    return 0;
}

void CWndGroup::DoPaint(WTL::CDCHandle dc)
{
    const INT width = static_cast<INT>(m_client.right - m_client.left);
    const INT height = static_cast<INT>(m_client.bottom - m_client.top);
    if (IsTransparent()) {
        DrawTransparentBackground(dc);
    } else if (m_backgroundBrush != nullptr) {
        Gdiplus::Graphics background(dc);
        background.FillRectangle(m_backgroundBrush, 0, 0, width, height);
    }
    Gdiplus::Graphics graphics(dc);
    Gdiplus::SolidBrush band(Gdiplus::Color(0xFF464646));
    graphics.FillRectangle(&band, 0, 0, width, 12);
    Gdiplus::Pen frame(Gdiplus::Color(0xFF333333), 1.0f);
    // Height less one puts the bottom line on the last row: 99 for a height of 100.
    graphics.DrawRectangle(&frame, 0, 0, width, height - 1);
    if (m_headerPicture == nullptr)
        return;
    const int w = static_cast<int>(m_headerPicture->GetWidth()), h = static_cast<int>(m_headerPicture->GetHeight());
    Panels::PanelRect at = Panels::GroupHeaderPicture(w, h);
    graphics.DrawImage(m_headerPicture, Gdiplus::Rect(at.left, at.top, w, h), 0, 0, w, h, Gdiplus::UnitPixel);
}
