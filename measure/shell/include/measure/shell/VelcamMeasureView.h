#pragma once
// The measuring view: the main frame's client. The tool bar runs across its
// top and the body (render area, settings column, status bar and settings
// host) fills the rest; both are made from the skin's "Tool" and "Process"
// descriptions.
#include <windows.h>

#include <atlbase.h>
#include <atlwin.h>

#include "Panels/WndProcess.h"
#include "Panels/WndTool.h"

class CDirectUIMeasureObserver;

class CVelcamMeasureView
    : public ATL::CWindowImpl<CVelcamMeasureView, ATL::CWindow,
                              ATL::CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0>> {
public:
    DECLARE_WND_CLASS_EX(L"VelcamMeasureView", CS_DBLCLKS, -1)

    CVelcamMeasureView() = default;
    ~CVelcamMeasureView() override = default;

    // Set before the window exists: the drawing surface reports to it and
    // the tool bar's buttons call it.
    void SetObserver(CDirectUIMeasureObserver* observer) { m_pObserver = observer; }
    void SetCommands(CToolBarCommands* commands) { m_tool.SetCommands(commands); }

    CWndTool& GetTool() { return m_tool; }
    CWndProcess& GetBody() { return m_body; }
    // Both panels were made; without the skin's descriptions neither is.
    bool HasPanels() const { return m_tool.m_hWnd != nullptr && m_body.m_hWnd != nullptr; }

    BEGIN_MSG_MAP(CVelcamMeasureView)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    END_MSG_MAP()

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    void Layout(int width, int height);

    CDirectUIMeasureObserver* m_pObserver = nullptr;
    CWndTool m_tool;
    CWndProcess m_body;
    int m_nToolHeight = 0;
};
