/*
 * Arranges the five panels of the body: render area, column bar, column, bottom bar and host.
 * OnInit attaches them and runs a first layout. OnSize records the client size and OnToggle flips
 * an open flag; both then use Layout, which places everything from that shared state.
 */
#include "Panels/WndProcess.h"

#include "Panels/BodyMath.h"

using namespace Panels;

LRESULT CWndProcess::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    // The render area comes first: it publishes the drawing surface the
    // other panels reach for when they are attached.
    m_render.AttachToControl(FindControl(kRenderId), this);
    // The bar loads its arrow pictures when it is attached.
    m_columnBar.SetHorizontal(0);
    m_columnBar.AttachToControl(FindControl(kColumnBarId), this);
    m_column.AttachToControl(FindControl(kColumnId), this);
    m_bottomBar.AttachToControl(FindControl(kBottomBarId), this);
    m_host.AttachToControl(FindControl(kHostId), this);
    GetClientRect(&m_client);
    Layout();
    return 0;
}

LRESULT CWndProcess::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // Stored even when no layout follows, because OnToggle lays out from m_client and has no size
    // of its own.
    m_client = {0, 0, LOWORD(lParam), HIWORD(lParam)};
    if (BodyNeedsLayout(m_client.right, m_client.bottom))
        Layout();
    return 0;
}

LRESULT CWndProcess::OnToggle(WORD, WORD id, HWND, BOOL&)
{
    // An id other than kColumnBarId is taken as the bottom bar and flips m_hostOpen.
    int& open = id == kColumnBarId ? m_columnOpen : m_hostOpen;
    CWndRuler& bar = id == kColumnBarId ? static_cast<CWndRuler&>(m_columnBar) : m_bottomBar;
    open = open ? 0 : 1;
    if (bar.IsWindow())
        bar.SendMessage(WM_RULER_SETOPEN, static_cast<WPARAM>(open), 0);
    Layout();
    return 0;
}

void CWndProcess::Layout()
{
    const int width = m_client.right, height = m_client.bottom;
    CreateBackBuffer(width, height);
    const BodyLayout layout = LayoutBody(width, height, m_columnOpen != 0, m_hostOpen != 0);
    const struct {
        HWND window;
        const BodyPlacement& place;
    } moves[] = {
        {m_render.m_hWnd, layout.render}, {m_columnBar.m_hWnd, layout.columnBar},
        {m_column.m_hWnd, layout.column}, {m_bottomBar.m_hWnd, layout.bottomBar},
        {m_host.m_hWnd, layout.host},
    };
    // The moves are collected and applied together. If a call fails, batch becomes null, the
    // remaining panels are skipped and EndDeferWindowPos is not called.
    HDWP batch = ::BeginDeferWindowPos(5);
    for (const auto& move : moves) {
        // A panel whose placeholder was missing has no window; the others
        // still move.
        if (move.window == nullptr || batch == nullptr)
            continue;
        if (move.place.shown) {
            batch = ::DeferWindowPos(batch, move.window, nullptr, move.place.x, move.place.y, move.place.width,
                                     move.place.height, SWP_NOZORDER | SWP_SHOWWINDOW);
        } else {
            // SWP_NOMOVE and SWP_NOSIZE make Windows ignore the zeros, so a hidden panel keeps its
            // last rectangle.
            batch = ::DeferWindowPos(batch, move.window, nullptr, 0, 0, 0, 0,
                                     SWP_NOZORDER | SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE);
        }
    }
    if (batch != nullptr)
        ::EndDeferWindowPos(batch);
}
