// The collapse bars of the measuring view body: a thin bar with one centred
// arrow; a click near the arrow asks the parent to collapse or expand the
// area behind it. The horizontal form carries the status line and the zoom
// buttons.
#pragma once

#include "Panels/PanelFrame.h"
#include "Panels/WndStatus.h"

class CWndRuler : public QenoWindowImpl<CWndRuler>, public WTL::CDoubleBufferImpl<CWndRuler> {
public:
    CWndRuler() = default;
    ~CWndRuler() override;

    // Set by the owner before the bar's window is attached.
    void SetHorizontal(int horizontal) { m_horizontal = horizontal; }
    int IsHorizontal() const { return m_horizontal; }
    int IsOpen() const { return m_open; }
    int IsPressed() const { return m_pressed; }
    const RECT& GetArrowRect() const { return m_arrow; }
    RECT GetHitZone() const;
    Gdiplus::Bitmap* GetCollapseImage() const { return m_collapseImage; }
    Gdiplus::Bitmap* GetExpandImage() const { return m_expandImage; }
    Gdiplus::Bitmap* GetCurrentImage() const { return m_currentImage; }

    void DoPaint(WTL::CDCHandle dc);

    BEGIN_MSG_MAP(CWndRuler)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    MESSAGE_HANDLER(WM_RULER_SETOPEN, OnSetOpen)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    CHAIN_MSG_MAP(WTL::CDoubleBufferImpl<CWndRuler>)
    CHAIN_MSG_MAP(PanelMessageMap<CWndRuler>)
    END_MSG_MAP()

protected:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetOpen(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);

private:
    void FreeImages();
    void CenterArrow();

    int m_clientHeight = 0;
    int m_clientWidth = 0;
    int m_horizontal = 1;
    Gdiplus::Bitmap* m_collapseImage = nullptr;
    Gdiplus::Bitmap* m_expandImage = nullptr;
    Gdiplus::Bitmap* m_currentImage = nullptr;
    RECT m_arrow = {0, 0, 0, 0};
    int m_open = 1;
    int m_pressed = 0;
};

class CWndHorizontalRuler : public CWndRuler {
public:
    enum { kStatusId = 1, kZoomOutId = 2, kZoomInId = 3, kFitId = 4 };

    CWndStatus& GetStatus() { return m_status; }

    BEGIN_MSG_MAP(CWndHorizontalRuler)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInitHorizontal)
    COMMAND_ID_HANDLER(kZoomOutId, OnZoom)
    COMMAND_ID_HANDLER(kZoomInId, OnZoom)
    COMMAND_ID_HANDLER(kFitId, OnFit)
    CHAIN_MSG_MAP(CWndRuler)
    END_MSG_MAP()

private:
    LRESULT OnInitHorizontal(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnZoom(WORD, WORD id, HWND, BOOL&);
    LRESULT OnFit(WORD, WORD, HWND, BOOL&);

    CWndStatus m_status;
};
