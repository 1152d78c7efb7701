// The body of the measuring view under the tool bar: the render area, the
// settings column with its collapse bar, the bottom bar with the status
// line and the settings host, laid out anew on every size and toggle.
#pragma once

#include "Panels/WndDetail.h"
#include "Panels/WndRender.h"
#include "Panels/WndRuler.h"
#include "Panels/WndSettings.h"

class CWndProcess : public QenoWindowImpl<CWndProcess> {
public:
    // The placeholders' CommandIDs; the bars report their clicks with theirs.
    enum { kRenderId = 1, kColumnBarId = 2, kColumnId = 3, kBottomBarId = 4, kHostId = 5 };

    CWndProcess() = default;
    ~CWndProcess() override { ReleaseResources(); }

    CWndRender& GetRender() { return m_render; }
    CWndRuler& GetColumnBar() { return m_columnBar; }
    CWndSettings& GetColumn() { return m_column; }
    CWndHorizontalRuler& GetBottomBar() { return m_bottomBar; }
    CWndDetail& GetHost() { return m_host; }
    int IsColumnOpen() const { return m_columnOpen; }
    int IsHostOpen() const { return m_hostOpen; }

    BEGIN_MSG_MAP(CWndProcess)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    COMMAND_ID_HANDLER(kColumnBarId, OnToggle)
    COMMAND_ID_HANDLER(kBottomBarId, OnToggle)
    CHAIN_MSG_MAP(PanelMessageMap<CWndProcess>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnToggle(WORD, WORD id, HWND, BOOL&);
    void Layout();

    // Destroyed in reverse: host, bottom bar, column, column bar, render area.
    CWndRender m_render;
    CWndRuler m_columnBar;
    CWndSettings m_column;
    CWndHorizontalRuler m_bottomBar;
    CWndDetail m_host;
    int m_columnOpen = 1;
    int m_hostOpen = 1;
    RECT m_client = {0, 0, 0, 0};
};
