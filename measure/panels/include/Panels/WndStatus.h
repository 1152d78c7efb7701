// The status line on the bottom bar: the cursor position over the picture
// in image pixels and in calibrated units.
#pragma once

#include "Panels/PanelFrame.h"

class CWndStatus : public QenoWindowImpl<CWndStatus>, public WTL::CDoubleBufferImpl<CWndStatus> {
public:
    enum { kTextSize = 256 };

    CWndStatus() = default;
    ~CWndStatus() override = default;

    // values: unit x, unit y, pixel x, pixel y; unitName names the unit of
    // the first two, null on a picture without a calibration (pixels
    // alone). Painted at once, not through WM_PAINT, so the text follows
    // the cursor.
    void ShowCursorPosition(const float values[4], const wchar_t* unitName);
    // A note in place of the position (why a menu entry is greyed, what a
    // command found), until the cursor moves over the picture again. The
    // window's text holds it too.
    void ShowNote(const wchar_t* text);
    void PaintText(HDC dc);
    void DoPaint(WTL::CDCHandle dc) { PaintText(dc); }

    const wchar_t* GetStatusText() const { return m_text; }
    const RECT& GetClientRectangle() const { return m_clientRect; }
    const Gdiplus::RectF& GetLayoutRect() const { return m_layout; }

    BEGIN_MSG_MAP(CWndStatus)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    CHAIN_MSG_MAP(WTL::CDoubleBufferImpl<CWndStatus>)
    CHAIN_MSG_MAP(PanelMessageMap<CWndStatus>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);

    RECT m_clientRect = {0, 0, 0, 0};
    Gdiplus::RectF m_layout;
    wchar_t m_text[kTextSize] = {};
};
