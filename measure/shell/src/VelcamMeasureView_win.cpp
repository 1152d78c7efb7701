#include "measure/shell/VelcamMeasureView.h"

#include "Panels/PanelFrame.h"

LRESULT CVelcamMeasureView::OnCreate(UINT, WPARAM, LPARAM, BOOL&)
{
    // The render area reports to the frame from its first message on.
    m_body.GetRender().SetObserver(m_pObserver);
    if (m_tool.Create(nullptr, m_hWnd, nullptr, L"Tool") != nullptr) {
        RECT rect;
        m_tool.GetWindowRect(&rect);
        m_nToolHeight = rect.bottom - rect.top;
    }
    // The body first: the tool bar looks for the drawing surface the render
    // area publishes when it starts.
    if (m_body.Create(nullptr, m_hWnd, nullptr, L"Process") != nullptr) {
        m_body.SendMessage(WM_PANEL_INIT, reinterpret_cast<WPARAM>(m_body.m_hWnd), 0);
    }
    if (m_tool.m_hWnd != nullptr)
        m_tool.SendMessage(WM_PANEL_INIT, reinterpret_cast<WPARAM>(m_tool.m_hWnd), 0);
    RECT client;
    GetClientRect(&client);
    Layout(client.right, client.bottom);
    return 0;
}

LRESULT CVelcamMeasureView::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    Layout(LOWORD(lParam), HIWORD(lParam));
    return 0;
}

void CVelcamMeasureView::Layout(int width, int height)
{
    if (width < 1 || height < 1)
        return;
    const int toolHeight = m_tool.m_hWnd != nullptr ? m_nToolHeight : 0;
    if (m_tool.m_hWnd != nullptr)
        m_tool.MoveWindow(0, 0, width, toolHeight, TRUE);
    const int bodyHeight = height > toolHeight ? height - toolHeight : 0;
    if (m_body.m_hWnd != nullptr)
        m_body.MoveWindow(0, toolHeight, width, bodyHeight, TRUE);
}
