// The skinned tree view.
#include "Qeno/QenoTree.h"

#include <cwctype>

// Lets the native tree view do its own work and paints the item labels over it in the skin's
// colours and font. UpdateColorsAndFont fills the colours and the font that DrawItem uses, and the
// destructor frees that font. The three custom draw handlers form a chain: each stage asks for the
// next, and the last one calls DrawItem. The mouse and keyboard handlers adjust the selection
// around the native behaviour.
QenoTree::~QenoTree()
{
    if (m_treeFont != nullptr)
        ::DeleteObject(m_treeFont);
}

LRESULT QenoTree::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    const LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    // The skin's colours and font from the start, not only after the first
    // settings change.
    if (result != -1)
        UpdateColorsAndFont();
    return result;
}

bool QenoTree::UpdateColorsAndFont()
{
    // The skin packs colours as ARGB and GDI wants red in the lowest byte: 0xFF102030 becomes
    // 0x00302010, with the alpha dropped.
    auto rgb = [](uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); };
    m_back = rgb(m_backgroundColor);
    ::SendMessageW(m_hWnd, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(m_back));
    m_ink = rgb(m_textColor);
    // In these pairs index 0 is the look with keyboard focus and index 1 the look without it;
    // DrawItem picks by that index.
    const COLORREF outer[2] = {RGB(170, 200, 245), RGB(220, 220, 220)};
    const COLORREF inner[2] = {RGB(230, 250, 250), RGB(245, 245, 245)};
    const COLORREF top[2] = {RGB(210, 240, 250), RGB(250, 250, 250)};
    const COLORREF bottom[2] = {RGB(185, 215, 250), RGB(235, 235, 235)};
    for (int i = 0; i < 2; ++i) {
        m_outer[i] = outer[i];
        m_inner[i] = inner[i];
        m_top[i] = top[i];
        m_bottom[i] = bottom[i];
    }
    if (m_treeFont != nullptr)
        ::DeleteObject(m_treeFont);
    m_treeFont = ::CreateFontIndirectW(&GetLogFont());
    // After a failure m_treeFont is null, so DrawItem keeps the font already in the device
    // context. The colours have changed by then all the same.
    if (m_treeFont == nullptr)
        return false;
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_treeFont), TRUE);
    return true;
}

void QenoTree::DoPaint(HDC dc)
{
    // Both calls hand over the target context in wParam, so the control draws there instead of
    // beginning a paint of its own. The background must come first or it would cover the items.
    DefWindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
}

// Without m_customItems the chain ends here and the native drawing stands.
DWORD QenoTree::OnPrePaint(int, LPNMCUSTOMDRAW) { return m_customItems ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT; }

DWORD QenoTree::OnItemPrePaint(int, LPNMCUSTOMDRAW) { return m_customItems ? CDRF_NOTIFYPOSTPAINT : CDRF_DODEFAULT; }

DWORD QenoTree::OnItemPostPaint(int, LPNMCUSTOMDRAW draw)
{
    DrawItem(draw);
    return CDRF_DODEFAULT;
}

void QenoTree::DrawItem(LPNMCUSTOMDRAW draw)
{
    HTREEITEM item = reinterpret_cast<HTREEITEM>(draw->dwItemSpec);
    RECT text;
    // TRUE asks for the label's rectangle alone, so icons and lines stay native. The call fails
    // for an item that is not visible, and nothing is drawn.
    if (!GetItemRect(item, &text, TRUE))
        return;
    HDC dc = draw->hdc;
    const int saved = ::SaveDC(dc);
    // This brush may be selected below, so it is deleted after RestoreDC has put the old one back.
    HBRUSH back = ::CreateSolidBrush(m_back);
    ::FillRect(dc, &text, back);
    const UINT state = GetItemState(item, TVIS_SELECTED | TVIS_DROPHILITED);
    HTREEITEM drop = GetNextItem(nullptr, TVGN_DROPHILITE);
    // While a drop target exists it alone is highlighted: with A selected and a drag over B, B is
    // lit and A is plain.
    const bool highlighted = (state & (TVIS_SELECTED | TVIS_DROPHILITED)) != 0 && (drop == nullptr || drop == item);
    if (highlighted) {
        const int look = ::GetFocus() == m_hWnd ? 0 : 1;
        // The pens can be deleted at the end of this block because a stock pen takes their place
        // in the context first.
        HPEN outer = ::CreatePen(PS_SOLID, 1, m_outer[look]);
        HPEN inner = ::CreatePen(PS_SOLID, 1, m_inner[look]);
        ::SelectObject(dc, back);
        ::SelectObject(dc, outer);
        ::RoundRect(dc, text.left, text.top, text.right, text.bottom, 5, 5);
        RECT r = text;
        ::InflateRect(&r, -1, -1);
        ::SelectObject(dc, inner);
        ::RoundRect(dc, r.left, r.top, r.right, r.bottom, 2, 2);
        ::InflateRect(&r, -1, -1);
        const COLORREF from = m_top[look], to = m_bottom[look];
        const int rows = r.bottom - r.top;
        for (int y = 0; y < rows; ++y) {
            // Blends linearly from top to bottom. With 5 rows, 210 to 185 gives 210 at row 0, 198
            // at row 2 and 185 at row 4. A single row takes the top colour, which avoids dividing
            // by zero.
            auto mix = [&](int a, int b) { return rows > 1 ? a + (b - a) * y / (rows - 1) : a; };
            const COLORREF colour = RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
                                        mix(GetBValue(from), GetBValue(to)));
            HBRUSH row = ::CreateSolidBrush(colour);
            RECT line = {r.left, r.top + y, r.right, r.top + y + 1};
            ::FillRect(dc, &line, row);
            ::DeleteObject(row);
        }
        ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
        ::DeleteObject(outer);
        ::DeleteObject(inner);
    }
    wchar_t buffer[256] = {};
    TVITEMW entry = {};
    entry.mask = TVIF_TEXT;
    entry.hItem = item;
    entry.pszText = buffer;
    // The size includes the terminating zero, so a label shows at most 255 characters.
    entry.cchTextMax = 256;
    if (GetItem(&entry) && buffer[0] != 0) {
        if (m_treeFont != nullptr)
            ::SelectObject(dc, m_treeFont);
        ::SetTextColor(dc, m_ink);
        ::SetBkMode(dc, TRANSPARENT);
        RECT place = text;
        place.left += 3;
        place.right -= 2;
        ::DrawTextW(dc, buffer, -1, &place, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    ::RestoreDC(dc, saved);
    ::DeleteObject(back);
}

void QenoTree::ClearSelected(HTREEITEM item)
{
    // The loop walks the siblings and the recursion goes down into children; a null item ends
    // both. Started at the root item, it reaches the whole tree.
    for (; item != nullptr; item = GetNextSiblingItem(item)) {
        ClearSelected(GetChildItem(item));
        TVITEMW entry = {};
        entry.mask = TVIF_STATE;
        entry.hItem = item;
        entry.state = 0;
        // The mask limits the change to the selected bit, so expansion and other states survive.
        entry.stateMask = TVIS_SELECTED;
        SetItem(&entry);
    }
}

LRESULT QenoTree::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    // The native search that follows selects the matching item alone.
    if (std::iswalnum(static_cast<wint_t>(wParam)))
        ClearSelected(GetRootItem());
    handled = FALSE;
    return 0;
}

LRESULT QenoTree::OnDoubleClick(int, LPNMHDR, BOOL&)
{
    const DWORD pos = ::GetMessagePos();
    // The position is in screen coordinates and signed: it can be negative on a monitor left of or
    // above the primary one.
    POINT pt = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    ScreenToClient(&pt);
    const LPARAM at = MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y));
    // The press waits in the tree's drag detection for a button message;
    // the release queued first ends that wait at once.
    ::PostMessageW(m_hWnd, WM_LBUTTONUP, 0, at);
    SendMessageW(WM_LBUTTONDOWN, 0, at);
    SendMessageW(WM_LBUTTONUP, 0, at);
    // Answered: the double click selects and does not expand or collapse.
    return 1;
}

LRESULT QenoTree::OnBeginDrag(int, LPNMHDR header, BOOL& handled)
{
    const NMTREEVIEWW* view = reinterpret_cast<const NMTREEVIEWW*>(header);
    // Other selected items are cleared first, so the dragged item ends up as the sole selection.
    ClearSelected(GetRootItem());
    ::SendMessageW(m_hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(view->itemNew.hItem));
    handled = FALSE;
    return 0;
}
