// The render area of the measuring view body: it holds the Direct3D drawing
// surface, sets it up from the configuration before its window exists and
// publishes it to the rest of the program.
#pragma once

#include "measure/elements/DirectUI.h"
#include "Panels/PanelFrame.h"

class CDirectUIMeasureObserver;

class CWndRender : public QenoWindowImpl<CWndRender> {
public:
    // The program's cursor resource for the drawing surface.
    enum { kCursorId = 228 };

    CWndRender() = default;
    ~CWndRender() override;

    CDirectUI& GetSurface() { return m_surface; }
    // The main frame's measurement observer; set before the window exists.
    void SetObserver(CDirectUIMeasureObserver* observer) { m_observer = observer; }

    BEGIN_MSG_MAP(CWndRender)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    void Configure();

    CDirectUI m_surface;
    CDirectUIMeasureObserver* m_observer = nullptr;
};
