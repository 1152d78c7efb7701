/*
 * Implements a scrolling list window that owns its rows, paints them with GDI+ and reports clicks
 * to its parent as WM_COMMAND. Adding and removing go through window messages, whose handlers
 * change the row vector and then lay out the scroll bar again. Row rectangles are derived from the
 * scroll position and refreshed before each paint or hit test. Selection lives in three places: a
 * flag on each row, the current row, and the anchor where a Shift range starts. The last two point
 * into the row vector, so code that deletes rows must clear them.
 */
#include "Panels/WndListEx.h"

#include "Panels/PanelMath.h"

#include <windowsx.h>

#include <algorithm>

using Panels::ListScrollLayout;

namespace {

bool ModifierDown() { return ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_SHIFT) < 0; }

// Reads the window's own style bit. IsWindowVisible would also depend on the parents, and would
// report a shown scroll bar as hidden while the panel is.
bool IsShown(HWND window) { return window != nullptr && (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

// The colour a skin attribute of the description names, when it has one.
bool SkinColor(QenoUiWindow* description, const wchar_t* attribute, uint32_t& color)
{
    // On each failure the colour is left untouched, so the caller's existing value stays as the
    // default.
    if (description == nullptr)
        return false;
    const QenoUiWindow::Attribute* found = description->FindAttribute(attribute);
    if (found == nullptr)
        return false;
    QenoUiElementColor* element = QenoUI::GetInstance()->FindColor(found->GetValue());
    if (element == nullptr)
        return false;
    color = element->GetArgb();
    return true;
}

}  // namespace

// OnDestroy may have freed the same things already; both helpers leave empty or null state behind,
// so a second run does nothing.
CWndListEx::~CWndListEx()
{
    FreeItems();
    FreeGdiObjects();
}

CWndListEx::CItem* CWndListEx::GetItem(int index) const
{
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return m_items[static_cast<size_t>(index)];
}

CWndListEx::CItem* CWndListEx::AddItem(const wchar_t* text, IStream* icon, LONG_PTR data, bool redraw)
{
    // The record lives on the stack, which works because SendMessage returns after the handler has
    // finished with it.
    ItemRecord record = {text, icon != nullptr ? 1 : 0, data};
    LRESULT item = ::SendMessageW(m_hWnd, WM_LIST_ADDITEM, reinterpret_cast<WPARAM>(&record), 0);
    // The add handler itself does not repaint the rows. A caller that passes false for redraw, for
    // instance while adding many rows, has to invalidate the window afterwards.
    if (redraw && m_hWnd != nullptr)
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
    // The call takes over the caller's reference to the icon, so the caller must not release it
    // again.
    if (icon != nullptr)
        icon->Release();
    return reinterpret_cast<CItem*>(item);
}

int CWndListEx::RemoveItem(LONG_PTR data)
{
    // Index -1 tells the handler to search by data instead. Data of 0 matches no row. The result
    // is the number of rows left.
    return static_cast<int>(::SendMessageW(m_hWnd, WM_LIST_REMOVEITEM, static_cast<WPARAM>(-1), data));
}

int CWndListEx::RemoveAll() { return static_cast<int>(::SendMessageW(m_hWnd, WM_LIST_REMOVEALL, 0, 0)); }

void CWndListEx::FreeItems()
{
    for (CItem* item : m_items)
        delete item;
    m_items.clear();
    // Both point at rows just deleted, so they have to be reset together with the vector.
    m_current = m_anchor = nullptr;
}

void CWndListEx::FreeGdiObjects()
{
    delete m_font;
    delete m_bandBrush;
    delete m_selectedTextBrush;
    m_font = nullptr;
    m_bandBrush = m_selectedTextBrush = nullptr;
}

LRESULT CWndListEx::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    m_listRect.right = rc.right;
    m_listRect.bottom = rc.bottom;
    // Created without WS_VISIBLE, so it stays hidden until LayoutScrollBar finds that it is
    // needed. Its 32 pixel width is measured again there.
    m_scrollBar = ::CreateWindowExW(0, L"SCROLLBAR", nullptr, WS_CHILD | SBS_VERT | SBS_RIGHTALIGN, rc.right - 32,
                                    rc.top, 32, rc.bottom - rc.top, m_hWnd,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kScrollBarId)), nullptr, nullptr);
    // Skin colours must be read before the brushes below are built from them.
    SkinColor(m_description, L"ClBand", m_bandColor);
    SkinColor(m_description, L"ClTextSel", m_selectedTextColor);
    // Lets initialisation run again without leaking the earlier font and brushes.
    FreeGdiObjects();
    LOGFONTW font = GetLogFont();
    font.lfWeight = FW_NORMAL;
    HDC dc = ::GetDC(m_hWnd);
    m_font = new Gdiplus::Font(dc, &font);
    ::ReleaseDC(m_hWnd, dc);
    m_bandBrush = new Gdiplus::SolidBrush(Gdiplus::Color(m_bandColor));
    m_selectedTextBrush = new Gdiplus::SolidBrush(Gdiplus::Color(m_selectedTextColor));
    // With an empty client area the layout is left to OnSize.
    if (rc.right > rc.left && rc.bottom > rc.top)
        LayoutScrollBar();
    return 0;
}

LRESULT CWndListEx::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // The size words are read as signed, so 0xFFFF becomes -1 and is rejected by the test below.
    const int width = static_cast<short>(LOWORD(lParam));
    const int height = static_cast<short>(HIWORD(lParam));
    if (width < 0)
        return 0;
    m_listRect = {0, 0, width, height};
    LayoutScrollBar();
    return 0;
}

// Must run after each change in row count or window size. It passes the current scroll position to
// the layout and takes back the one to use, along with the list's right edge and the bar's width.
void CWndListEx::LayoutScrollBar()
{
    RECT rc = {0, 0, 0, 0};
    ::GetClientRect(m_hWnd, &rc);
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    int barWindowWidth = 0;
    if (m_scrollBar != nullptr) {
        RECT bar;
        ::GetWindowRect(m_scrollBar, &bar);
        barWindowWidth = bar.right - bar.left;
    }
    ListScrollLayout layout =
        Panels::LayoutListScroll(GetItemCount(), m_rowHeight, width, height, barWindowWidth, m_position);
    m_listRect.top = 0;
    m_listRect.bottom = height;
    m_listRect.right = layout.listRight;
    m_position = layout.position;
    m_scrollBarWidth = layout.barWidth;
    if (m_scrollBar == nullptr)
        return;
    if (!layout.barShown) {
        ::ShowWindow(m_scrollBar, SW_HIDE);
        return;
    }
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // Windows limits the thumb to nMax - nPage + 1. With a total of 480 and a height of 200, the
    // furthest position is 480 - 200 + 1 = 281.
    info.nMax = layout.total;
    info.nPage = static_cast<UINT>(height);
    info.nPos = m_position;
    ::SetScrollInfo(m_scrollBar, SB_CTL, &info, TRUE);
    ::MoveWindow(m_scrollBar, layout.bar.left, layout.bar.top, layout.bar.Width(), layout.bar.Height(), FALSE);
    ::ShowWindow(m_scrollBar, SW_SHOW);
}

// Stored rectangles go stale when the position, the order or the row count changes, so call this
// before relying on m_rect.
void CWndListEx::UpdateRowRects()
{
    RECT rc = {0, 0, 0, 0};
    ::GetClientRect(m_hWnd, &rc);
    for (size_t i = 0; i < m_items.size(); ++i) {
        Panels::PanelRect row =
            Panels::ListRowRect(static_cast<int>(i), m_rowHeight, m_position, rc.left, rc.right, m_scrollBarWidth);
        m_items[i]->m_rect = {row.left, row.top, row.right, row.bottom};
    }
}

int CWndListEx::HitRow(int x, int y)
{
    UpdateRowRects();
    POINT pt = {x, y};
    for (size_t i = 0; i < m_items.size(); ++i) {
        // PtInRect excludes the bottom edge, so a point on an edge shared by two rows belongs to
        // the lower one. A point below the last row gives -1.
        if (::PtInRect(&m_items[i]->m_rect, pt))
            return static_cast<int>(i);
    }
    return -1;
}

// Works on the top edges of rows, in either direction, and needs fresh rectangles from HitRow.
// With tops 0, 24, 48 and 72, an anchor at 72 and a click at 24 select the last three rows and
// clear the first.
void CWndListEx::SelectRange(int anchorTop, int rowTop)
{
    const int low = std::min(anchorTop, rowTop), high = std::max(anchorTop, rowTop);
    for (CItem* item : m_items)
        item->m_selected = item->m_rect.top >= low && item->m_rect.top <= high;
}

// The parent handles this before the call returns and may call back into the list, so state it
// might read should be set beforehand.
void CWndListEx::Notify(int code)
{
    ::SendMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(m_commandId, code), reinterpret_cast<LPARAM>(m_hWnd));
}

void CWndListEx::SetCurrentNotify(CItem* item)
{
    if (item == m_current)
        return;
    m_current = item;
    Notify(kNotifySelection);
}

void CWndListEx::InvalidateList() { ::InvalidateRect(m_hWnd, &m_listRect, TRUE); }

LRESULT CWndListEx::OnLButtonDown(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DefWindowProc();
    if (m_items.empty())
        return 0;
    const int hit = HitRow(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    CItem* row = hit >= 0 ? m_items[static_cast<size_t>(hit)] : nullptr;
    const bool shift = (wParam & MK_SHIFT) != 0, ctrl = (wParam & MK_CONTROL) != 0;
    // Without multiple selection the modifiers are ignored. A click outside the rows gives a null
    // row, which clears the selection, the current row and the anchor.
    if (!m_multipleSelection || (!shift && !ctrl)) {
        m_current = row;
        for (CItem* item : m_items)
            item->m_selected = item == row;
        m_anchor = row;
        InvalidateList();
    } else if (ctrl && !shift) {
        if (row != nullptr) {
            // The row becomes current even when this click switches its selection off.
            m_current = row;
            row->m_selected = !row->m_selected;
            m_anchor = row;
            InvalidateList();
        }
    } else if (row != nullptr) {
        if (m_anchor == nullptr)
            m_anchor = row;
        // The anchor is not moved to the clicked row, so a further Shift click can stretch or
        // shrink the range from the same start.
        SelectRange(m_anchor->m_rect.top, row->m_rect.top);
        m_current = row;
        InvalidateList();
    }
    // Sent for each click on a non-empty list, even if the current row is unchanged, because a
    // Ctrl or Shift click can alter the selection flags alone.
    Notify(kNotifySelection);
    ::SetCapture(m_hWnd);
    ::SetFocus(m_hWnd);
    return 0;
}

LRESULT CWndListEx::OnRButtonDown(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DefWindowProc();
    if (m_items.empty())
        return 0;
    const int hit = HitRow(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    CItem* row = hit >= 0 ? m_items[static_cast<size_t>(hit)] : nullptr;
    const bool shift = (wParam & MK_SHIFT) != 0, ctrl = (wParam & MK_CONTROL) != 0;
    if (!m_multipleSelection || (!shift && !ctrl)) {
        for (CItem* item : m_items)
            item->m_selected = item == row;
        // The flags are set first, so the parent sees the new selection when notified. A right
        // click outside the rows clears the flags but keeps the current row.
        if (row != nullptr)
            SetCurrentNotify(row);
        m_anchor = row;
        InvalidateList();
    } else if (ctrl && !shift) {
        if (row != nullptr) {
            SetCurrentNotify(row);
            m_current->m_selected = !m_current->m_selected;
            m_anchor = row;
            InvalidateList();
        }
    } else if (row != nullptr) {
        if (m_anchor == nullptr)
            m_anchor = row;
        SelectRange(m_anchor->m_rect.top, row->m_rect.top);
        SetCurrentNotify(row);
        InvalidateList();
    }
    // Follows any selection notice, so the parent already knows the row when it handles the right
    // button.
    Notify(kNotifyRightButton);
    ::SetCapture(m_hWnd);
    ::SetFocus(m_hWnd);
    return 0;
}

LRESULT CWndListEx::OnLButtonDblClk(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const int hit = HitRow(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (hit < 0)
        return 0;
    CItem* row = m_items[static_cast<size_t>(hit)];
    // The next Shift click then starts a new range at its own row.
    m_anchor = nullptr;
    // Usually sends nothing, since the first click of the pair has already made this row current.
    SetCurrentNotify(row);
    Notify(kNotifyDoubleClick);
    return 0;
}

LRESULT CWndListEx::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    DefWindowProc();
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ClientToScreen(m_hWnd, &pt);
    // Capture is given up when the button is released outside the list. Inside, it is kept so that
    // OnMouseMove can notice the pointer leaving.
    if (::WindowFromPoint(pt) != m_hWnd) {
        m_hover = 0;
        ::ReleaseCapture();
    }
    return 0;
}

LRESULT CWndListEx::OnMouseMove(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    DefWindowProc();
    const bool leftDown = (wParam & MK_LBUTTON) != 0;
    // A button held down before hovering began belongs to a drag from elsewhere, so the list does
    // not take the capture from it.
    if (leftDown && !m_hover)
        return 0;
    // Hovering is tracked by holding the capture: the list goes on receiving moves outside its
    // window, and the hit test below can then end the hover.
    if (::GetCapture() != m_hWnd && ::GetParent(m_hWnd) != nullptr) {
        m_hover = 1;
        ::SetCapture(m_hWnd);
        InvalidateList();
        return 0;
    }
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ClientToScreen(m_hWnd, &pt);
    if (::WindowFromPoint(pt) != m_hWnd) {
        if (m_hover) {
            m_hover = 0;
            InvalidateList();
        }
        // While the button is down the capture stays, and OnLButtonUp releases it.
        if (!leftDown)
            ::ReleaseCapture();
    }
    return 0;
}

LRESULT CWndListEx::OnVScroll(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // Messages from any other scroll bar are passed on unhandled.
    if (m_scrollBar == nullptr || reinterpret_cast<HWND>(lParam) != m_scrollBar) {
        handled = FALSE;
        return 0;
    }
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_POS;
    ::GetScrollInfo(m_scrollBar, SB_CTL, &info);
    // The high word of wParam carries a position just for the thumb codes; for line and page
    // requests the current position is the starting point.
    const int next = Panels::ListScrollRequest(LOWORD(wParam), info.nPos, HIWORD(wParam), info.nMin, info.nMax);
    if (next != info.nPos) {
        ::SetScrollPos(m_scrollBar, SB_CTL, next, TRUE);
        m_position = next;
        InvalidateList();
    }
    ::SetFocus(m_scrollBar);
    return 0;
}

LRESULT CWndListEx::OnMouseWheel(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    // While the bar is hidden LayoutScrollBar does not update its range, so the values read below
    // could be out of date.
    if (!IsShown(m_scrollBar))
        return 0;
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    ::GetScrollInfo(m_scrollBar, SB_CTL, &info);
    // The wheel delta is signed: 0xFF88 is -120, one notch towards the user. Without the cast it
    // would read as 65416.
    const int delta = static_cast<short>(HIWORD(wParam));
    m_position = Panels::ListWheelPosition(m_position, delta, info.nMin, info.nMax, static_cast<int>(info.nPage));
    ::SetScrollPos(m_scrollBar, SB_CTL, m_position, TRUE);
    InvalidateList();
    return 0;
}

LRESULT CWndListEx::OnAddItem(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    const ItemRecord* record = reinterpret_cast<const ItemRecord*>(wParam);
    if (record == nullptr)
        return 0;
    CItem* item = new CItem(this, record->text, record->data);
    m_items.push_back(item);
    LayoutScrollBar();
    // The new row's address is the message result, which AddItem hands to its caller. The list
    // keeps ownership, so the pointer is good until the row is removed.
    return reinterpret_cast<LRESULT>(item);
}

LRESULT CWndListEx::OnRemoveItem(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // A valid index names the row directly. A negative one searches for the first row whose data
    // equals lParam.
    const INT_PTR index = static_cast<INT_PTR>(wParam);
    auto found = m_items.end();
    if (index < 0 && lParam != 0) {
        found = std::find_if(m_items.begin(), m_items.end(), [lParam](CItem* item) { return item->m_data == lParam; });
    } else if (index >= 0 && index < static_cast<INT_PTR>(m_items.size())) {
        found = m_items.begin() + index;
    }
    if (found != m_items.end()) {
        CItem* item = *found;
        if (item == m_current) {
            // Cleared before notifying, so that the parent finds no current row instead of one
            // about to be deleted.
            m_current = nullptr;
            Notify(kNotifySelection);
        }
        // A removed anchor would leave the next Shift click a freed row.
        if (item == m_anchor)
            m_anchor = nullptr;
        // The position is searched again because the parent's handler may have changed the vector
        // during the notice, which would invalidate the earlier iterator.
        m_items.erase(std::find(m_items.begin(), m_items.end(), item));
        delete item;
    }
    LayoutScrollBar();
    InvalidateList();
    return GetItemCount();
}

LRESULT CWndListEx::OnRemoveAll(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_current != nullptr) {
        // Same order as for a single row: the parent is told while the rows still exist, but
        // already sees no current one.
        m_current = nullptr;
        Notify(kNotifySelection);
    }
    FreeItems();
    LayoutScrollBar();
    InvalidateList();
    return 0;
}

LRESULT CWndListEx::OnSwapItems(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    const INT_PTR a = static_cast<INT_PTR>(wParam), b = static_cast<INT_PTR>(lParam);
    const INT_PTR count = static_cast<INT_PTR>(m_items.size());
    if (a < 0 || b < 0 || a >= count || b >= count || a == b)
        return 0;
    // Just the pointers change places, so the current row, the anchor and the selection flags stay
    // with their rows.
    std::swap(m_items[static_cast<size_t>(a)], m_items[static_cast<size_t>(b)]);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return 1;
}

// Applies a selection that comes from outside. It sends no notice, which keeps a parent that
// reacts to notices by selecting a row from looping.
LRESULT CWndListEx::OnSelectItem(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    m_anchor = nullptr;
    int matched = -1;
    // With Ctrl or Shift held the other rows keep their flags, so a multiple selection survives
    // when the parent sends the selection back during a click.
    const bool keep = ModifierDown();
    for (size_t i = 0; i < m_items.size(); ++i) {
        CItem* item = m_items[i];
        if (item->m_data == lParam) {
            item->m_selected = 1;
            m_current = item;
            matched = static_cast<int>(i);
        } else if (!keep) {
            item->m_selected = 0;
        }
    }
    // A nonzero wParam asks for scrolling to the matched row; when no row matches, row 0 is used
    // as the target.
    if (m_current != nullptr && wParam != 0 && IsShown(m_scrollBar)) {
        SCROLLINFO info = {};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_PAGE;
        ::GetScrollInfo(m_scrollBar, SB_CTL, &info);
        m_position =
            Panels::ListScrollToRow(m_rowHeight, matched < 0 ? 0 : matched, info.nMax, static_cast<int>(info.nPage));
        ::SetScrollPos(m_scrollBar, SB_CTL, m_position, TRUE);
    }
    InvalidateList();
    return 1;
}

LRESULT CWndListEx::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    FreeItems();
    FreeGdiObjects();
    // Lets the message continue to further handling after the rows and drawing objects are gone.
    handled = FALSE;
    return 0;
}

void CWndListEx::DoPaint(WTL::CDCHandle dc)
{
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    if (IsTransparent()) {
        DrawTransparentBackground(dc);
    } else if (m_backgroundBrush != nullptr) {
        Gdiplus::Graphics background(dc);
        background.FillRectangle(m_backgroundBrush, 0, 0, static_cast<INT>(rc.right - rc.left),
                                 static_cast<INT>(rc.bottom - rc.top));
    }
    // The position may have changed since the last hit test, so the rectangles are refreshed
    // before any row is drawn.
    UpdateRowRects();
    Gdiplus::Graphics graphics(dc);
    Gdiplus::StringFormat format;
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    for (CItem* item : m_items) {
        const RECT& r = item->m_rect;
        Gdiplus::Brush* text = m_textBrush;
        if (item->m_selected) {
            // The band starts at the row's left edge and stops short of the right one. With left 4
            // and right 200 its width is 200 - 8 - 2 = 190, so it ends at 194.
            if (m_bandBrush != nullptr)
                graphics.FillRectangle(m_bandBrush, static_cast<INT>(r.left), static_cast<INT>(r.top),
                                       static_cast<INT>(r.right - 2 * r.left - 2), static_cast<INT>(r.bottom - r.top));
            text = m_selectedTextBrush;
        }
        // Without a font or brush the text is skipped, though a selected row has its band by then.
        if (text == nullptr || m_font == nullptr)
            continue;
        // Text starts 8 pixels inside the row, and the full row height lets the format centre it
        // vertically.
        Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(r.left + 8), static_cast<Gdiplus::REAL>(r.top),
                              static_cast<Gdiplus::REAL>(r.right - r.left - 6),
                              static_cast<Gdiplus::REAL>(m_rowHeight));
        graphics.DrawString(item->m_text.c_str(), -1, m_font, layout, &format, text);
    }
}
