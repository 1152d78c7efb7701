// The program's own list panel: equal-height rows of one text line each,
// drawn with GDI+, scrolled by a platform scroll bar shown only when the
// rows do not fit, with single, Ctrl and Shift selection.
#pragma once

#include "Panels/PanelFrame.h"

#include <string>
#include <vector>

// Keeps its rows as CItem objects held by pointer in m_items, which callers change through methods
// such as AddItem or by sending the window WM_LIST messages. Mouse and scroll messages come in
// through the same message map, and painting reaches DoPaint by way of the WTL double-buffer base.
// Selection lives in two places that must agree: the flag in each row, and the m_current and
// m_anchor pointers of the list. The parent hears of changes as WM_COMMAND notifications.
class CWndListEx : public QenoWindowImpl<CWndListEx>, public WTL::CDoubleBufferImpl<CWndListEx> {
public:
    class CItem {
    public:
        // A null text becomes an empty string, since constructing a std::wstring from a null
        // pointer is undefined.
        CItem(CWndListEx* owner, const wchar_t* text, LONG_PTR data)
            : m_owner(owner), m_data(data), m_text(text ? text : L"")
        {}
        // Virtual so that deleting a derived row through a CItem pointer, the type m_items holds,
        // also runs the derived destructor.
        virtual ~CItem() = default;

        // Kept in the row because Ctrl and Shift can select several rows at once, while m_current
        // names just one.
        int m_selected = 0;
        CWndListEx* m_owner;
        RECT m_rect = {0, 0, 0, 0};
        // The caller's object; rows are found by it. Pointer-sized, since
        // callers hand in their objects' addresses.
        LONG_PTR m_data;
        std::wstring m_text;
    };

    // wParam of WM_LIST_ADDITEM.
    struct ItemRecord {
        const wchar_t* text;
        int picture;
        LONG_PTR data;
    };

    enum { kScrollBarId = 100 };
    // These travel in the high word of WM_COMMAND's wParam, as CWndLayers' COMMAND_HANDLER for
    // kNotifySelection shows, so changing a value changes what parents match on.
    enum NotifyCode { kNotifySelection = 1, kNotifyDoubleClick = 2, kNotifyRightButton = 100 };

    CWndListEx() = default;
    ~CWndListEx() override;

    CItem* AddItem(const wchar_t* text, IStream* icon, LONG_PTR data, bool redraw);
    int RemoveItem(LONG_PTR data);
    int RemoveAll();

    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    CItem* GetItem(int index) const;
    CItem* GetCurrent() const { return m_current; }
    CItem* GetAnchor() const { return m_anchor; }
    int GetPosition() const { return m_position; }
    int GetScrollBarWidth() const { return m_scrollBarWidth; }
    HWND GetScrollBar() const { return m_scrollBar; }
    const RECT& GetListRect() const { return m_listRect; }
    uint32_t GetBandColor() const { return m_bandColor; }
    uint32_t GetSelectedTextColor() const { return m_selectedTextColor; }

    // Only stores the height: rows already laid out keep their rectangles until the next layout.
    void SetRowHeight(int height) { m_rowHeight = height; }
    int GetRowHeight() const { return m_rowHeight; }
    void SetMultipleSelection(int on) { m_multipleSelection = on; }

    // The double-buffer base answers WM_ERASEBKGND without erasing, so the background has to be
    // painted here along with the rows.
    void DoPaint(WTL::CDCHandle dc);

    BEGIN_MSG_MAP(CWndListEx)
    MESSAGE_HANDLER(WM_PANEL_INIT, OnInit)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_VSCROLL, OnVScroll)
    MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
    MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRButtonDown)
    MESSAGE_HANDLER(WM_CHAR, OnChar)
    MESSAGE_HANDLER(WM_LIST_ADDITEM, OnAddItem)
    MESSAGE_HANDLER(WM_LIST_REMOVEITEM, OnRemoveItem)
    MESSAGE_HANDLER(WM_LIST_REMOVEALL, OnRemoveAll)
    MESSAGE_HANDLER(WM_LIST_SWAPITEMS, OnSwapItems)
    MESSAGE_HANDLER(WM_LIST_SELECTITEM, OnSelectItem)
    CHAIN_MSG_MAP(WTL::CDoubleBufferImpl<CWndListEx>)
    CHAIN_MSG_MAP(PanelMessageMap<CWndListEx>)
    END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnVScroll(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseWheel(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    // Returning 0 with the handled flag left set ends WM_CHAR here, so neither the chained maps
    // nor the default window procedure sees it.
    LRESULT OnChar(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnAddItem(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRemoveItem(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRemoveAll(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSwapItems(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSelectItem(UINT, WPARAM, LPARAM, BOOL&);

    void LayoutScrollBar();
    void UpdateRowRects();
    int HitRow(int x, int y);
    void SelectRange(int from, int to);
    void SetCurrentNotify(CItem* item);
    void Notify(int code);
    void InvalidateList();
    void FreeItems();
    void FreeGdiObjects();

    HWND m_scrollBar = nullptr;
    int m_position = 0;
    int m_multipleSelection = 1;
    int m_hover = 0;
    int m_rowHeight = 56;
    int m_scrollBarWidth = 0;
    RECT m_listRect = {0, 0, 0, 0};
    // ARGB with alpha in the top byte: 0xFF808080 is opaque, with red, green and blue at 128 each.
    uint32_t m_bandColor = 0xFF808080;
    uint32_t m_selectedTextColor = 0xFFFFFFFF;
    Gdiplus::Font* m_font = nullptr;
    Gdiplus::SolidBrush* m_bandBrush = nullptr;
    Gdiplus::SolidBrush* m_selectedTextBrush = nullptr;
    std::vector<CItem*> m_items;
    // Refers to a row without owning it, as m_anchor does, so neither may outlive the row's
    // removal; null means no row.
    CItem* m_current = nullptr;
    CItem* m_anchor = nullptr;
};
