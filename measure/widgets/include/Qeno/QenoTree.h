// The skinned tree view: the native tree with its selection drawn as a
// rounded gradient frame (blue with the focus, grey without), the skin's
// colours and font, and painting through an off-screen buffer.
#pragma once

#include "Qeno/QenoWindow.h"

#include <atlctrls.h>
#include <atlgdi.h>

class QenoTree : public QenoWindowImpl<QenoTree, WTL::CTreeViewCtrlT<QenoWindowBase>>,
                 public WTL::CCustomDraw<QenoTree>,
                 public WTL::CDoubleBufferImpl<QenoTree> {
public:
    QenoTree() = default;
    ~QenoTree() override;

    // Takes the skin's background and text colours and its font; false
    // (native font kept) when the font cannot be made.
    bool UpdateColorsAndFont();
    COLORREF GetBackColor() const { return m_back; }
    COLORREF GetTextColor() const { return m_ink; }
    HFONT GetTreeFont() const { return m_treeFont; }

    void DoPaint(HDC dc);
    DWORD OnPrePaint(int, LPNMCUSTOMDRAW);
    DWORD OnItemPrePaint(int, LPNMCUSTOMDRAW);
    DWORD OnItemPostPaint(int, LPNMCUSTOMDRAW draw);

    BEGIN_MSG_MAP(QenoTree)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_SETFOCUS, OnFocus)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnFocus)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    MESSAGE_HANDLER(WM_WININICHANGE, OnSettingsChange)
    MESSAGE_HANDLER(WM_SYSCOLORCHANGE, OnSettingsChange)
    MESSAGE_HANDLER(WM_FONTCHANGE, OnSettingsChange)
    MESSAGE_HANDLER(WM_THEMECHANGED, OnSettingsChange)
    REFLECTED_NOTIFY_CODE_HANDLER(NM_DBLCLK, OnDoubleClick)
    REFLECTED_NOTIFY_CODE_HANDLER(TVN_BEGINDRAGW, OnBeginDrag)
    CHAIN_MSG_MAP_ALT(WTL::CCustomDraw<QenoTree>, 1)
    CHAIN_MSG_MAP(WTL::CDoubleBufferImpl<QenoTree>)
    DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnFocus(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        Invalidate();
        handled = FALSE;
        return 0;
    }
    LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSettingsChange(UINT, WPARAM, LPARAM, BOOL&)
    {
        UpdateColorsAndFont();
        Invalidate();
        return 0;
    }
    LRESULT OnDoubleClick(int, LPNMHDR, BOOL&);
    LRESULT OnBeginDrag(int, LPNMHDR, BOOL&);
    void ClearSelected(HTREEITEM item);
    void DrawItem(LPNMCUSTOMDRAW draw);

    bool m_customItems = true;
    COLORREF m_back = 0;
    COLORREF m_ink = 0;
    // Outer and inner frame, gradient top and bottom; with and without focus.
    COLORREF m_outer[2] = {}, m_inner[2] = {}, m_top[2] = {}, m_bottom[2] = {};
    HFONT m_treeFont = nullptr;
};
