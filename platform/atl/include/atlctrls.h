// Wrappers of the common controls. Each template takes the window base it
// wraps (CWindow or a class over it) and names the native class, so that a
// window implementation over it superclasses that class.
#pragma once

#include "atlgdi.h"
#include "atlwin.h"

#include <commctrl.h>

namespace WTL {

// Turns calls on the native button, edit, up-down, scroll bar, tree view and tooltip controls into
// window messages or scroll bar functions, and sorts custom-draw notifications into one method per
// draw stage. The control templates add no data of their own: they work on the m_hWnd that comes
// from TBase, so the window keeps the state and assigning another handle only rebinds the wrapper.
// TBase is a template parameter, hence the this-> before m_hWnd. SendMessage returns once the
// message is processed, so addresses of locals can be passed. CCustomDraw has no window and is
// mixed into a class that chains to its message map.
template <class TBase>
class CButtonT : public TBase {
public:
    CButtonT(HWND hWnd = nullptr) : TBase(hWnd) {}
    CButtonT& operator=(HWND hWnd)
    {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCTSTR GetWndClassName() { return L"BUTTON"; }

    // The result combines flags, so test it with a mask and not for equality: a checked button
    // that has the focus gives BST_CHECKED | BST_FOCUS, 1 + 8 = 9.
    UINT GetState() const { return static_cast<UINT>(::SendMessage(this->m_hWnd, BM_GETSTATE, 0, 0)); }
    // Changes only the pressed look; the check state stays as it is and the parent gets no click.
    void SetState(BOOL bHighlight) { ::SendMessage(this->m_hWnd, BM_SETSTATE, bHighlight, 0); }
    int GetCheck() const { return static_cast<int>(::SendMessage(this->m_hWnd, BM_GETCHECK, 0, 0)); }
    // The parent gets no BN_CLICKED for a check set this way, so code that reacts to the click
    // must be called separately.
    void SetCheck(int nCheck) { ::SendMessage(this->m_hWnd, BM_SETCHECK, nCheck, 0); }
    // The low 16 bits of a window style belong to the control class, the high 16 to the general
    // WS_ flags. A style of 0x50010003 gives 0x0003 here.
    UINT GetButtonStyle() const { return static_cast<UINT>(::GetWindowLongPtr(this->m_hWnd, GWL_STYLE)) & 0xFFFF; }
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE) { ::SendMessage(this->m_hWnd, BM_SETSTYLE, nStyle, bRedraw); }
    // Returns the bitmap the button had before, or null. Neither handle is deleted here, so the
    // caller has to keep track of both.
    HBITMAP SetBitmap(HBITMAP h)
    {
        return reinterpret_cast<HBITMAP>(
            ::SendMessage(this->m_hWnd, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(h)));
    }
    // Acts like a user's click: the parent's BN_CLICKED handler has run by the time this returns,
    // so the button may already be gone if that handler closes the dialog.
    void Click() { ::SendMessage(this->m_hWnd, BM_CLICK, 0, 0); }
};
typedef CButtonT<ATL::CWindow> CButton;

template <class TBase>
class CEditT : public TBase {
public:
    CEditT(HWND hWnd = nullptr) : TBase(hWnd) {}
    CEditT& operator=(HWND hWnd)
    {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCTSTR GetWndClassName() { return L"EDIT"; }

    // Limits what the user can type or paste. Text set by the program may be longer, and text
    // already present is not cut.
    void LimitText(int nMax) { ::SendMessage(this->m_hWnd, EM_LIMITTEXT, nMax, 0); }
    UINT GetLimitText() const { return static_cast<UINT>(::SendMessage(this->m_hWnd, EM_GETLIMITTEXT, 0, 0)); }
    // nEnd is the position after the last selected character: with characters 2, 3 and 4 selected
    // the result is 2 and 5. Equal values mean that nothing is selected.
    void GetSel(int& nStart, int& nEnd) const
    {
        ::SendMessage(this->m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&nStart), reinterpret_cast<LPARAM>(&nEnd));
    }
    // SetSel(0, -1) selects the whole text; a start of -1 removes the selection.
    void SetSel(int nStart, int nEnd, BOOL bNoScroll = FALSE)
    {
        ::SendMessage(this->m_hWnd, EM_SETSEL, nStart, nEnd);
        // EM_SETSEL does not scroll, so a second message brings the caret into view. It has to
        // come after the selection has moved the caret.
        if (!bNoScroll)
            ::SendMessage(this->m_hWnd, EM_SCROLLCARET, 0, 0);
    }
    // With nothing selected the text is inserted at the caret. By default the user can't undo the
    // change.
    void ReplaceSel(LPCTSTR s, BOOL bCanUndo = FALSE)
    {
        ::SendMessage(this->m_hWnd, EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(s));
    }
    int GetLineCount() const { return static_cast<int>(::SendMessage(this->m_hWnd, EM_GETLINECOUNT, 0, 0)); }
    BOOL GetModify() const { return static_cast<BOOL>(::SendMessage(this->m_hWnd, EM_GETMODIFY, 0, 0)); }
    void SetModify(BOOL b = TRUE) { ::SendMessage(this->m_hWnd, EM_SETMODIFY, b, 0); }
    BOOL SetReadOnly(BOOL b = TRUE) { return static_cast<BOOL>(::SendMessage(this->m_hWnd, EM_SETREADONLY, b, 0)); }
    // Both margins travel in one value, left in the low word and right in the high word: 4 and 6
    // become 0x00060004. Each must therefore fit in 16 bits.
    void SetMargins(UINT left, UINT right)
    {
        ::SendMessage(this->m_hWnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(left, right));
    }
};
typedef CEditT<ATL::CWindow> CEdit;

template <class TBase>
class CUpDownCtrlT : public TBase {
public:
    CUpDownCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}
    CUpDownCtrlT& operator=(HWND hWnd)
    {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCTSTR GetWndClassName() { return UPDOWN_CLASS; }

    // Returns the previous buddy, or null if there was none.
    HWND SetBuddy(HWND h)
    {
        return reinterpret_cast<HWND>(::SendMessage(this->m_hWnd, UDM_SETBUDDY, reinterpret_cast<WPARAM>(h), 0));
    }
    HWND GetBuddy() const { return reinterpret_cast<HWND>(::SendMessage(this->m_hWnd, UDM_GETBUDDY, 0, 0)); }
    // The order of the limits sets the direction: with nLower 10 and nUpper 0 the up arrow lowers
    // the position.
    void SetRange32(int nLower, int nUpper) { ::SendMessage(this->m_hWnd, UDM_SETRANGE32, nLower, nUpper); }
    void GetRange32(int& nLower, int& nUpper) const
    {
        ::SendMessage(this->m_hWnd, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&nLower),
                      reinterpret_cast<LPARAM>(&nUpper));
    }
    // Returns the previous position, not the new one. A position outside the range is moved to the
    // nearest limit.
    int SetPos32(int nPos) { return static_cast<int>(::SendMessage(this->m_hWnd, UDM_SETPOS32, 0, nPos)); }
    // The returned number alone can't show a failure; pass lpbError to have it set to TRUE when
    // the value could not be read.
    int GetPos32(LPBOOL lpbError = nullptr) const
    {
        return static_cast<int>(::SendMessage(this->m_hWnd, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(lpbError)));
    }
    int SetBase(int nBase) { return static_cast<int>(::SendMessage(this->m_hWnd, UDM_SETBASE, nBase, 0)); }
};
typedef CUpDownCtrlT<ATL::CWindow> CUpDownCtrl;

template <class TBase>
class CScrollBarT : public TBase {
public:
    CScrollBarT(HWND hWnd = nullptr) : TBase(hWnd) {}
    CScrollBarT& operator=(HWND hWnd)
    {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCTSTR GetWndClassName() { return L"SCROLLBAR"; }

    // The :: is needed in this class: without it the name would resolve to the member itself and
    // not to the system function. SB_CTL says that the handle is the scroll bar control, not a
    // window with bars on its edges.
    int GetScrollPos() const { return ::GetScrollPos(this->m_hWnd, SB_CTL); }
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE) { return ::SetScrollPos(this->m_hWnd, SB_CTL, nPos, bRedraw); }
    BOOL GetScrollRange(LPINT lpMin, LPINT lpMax) const { return ::GetScrollRange(this->m_hWnd, SB_CTL, lpMin, lpMax); }
    BOOL SetScrollRange(int nMin, int nMax, BOOL bRedraw = TRUE)
    {
        return ::SetScrollRange(this->m_hWnd, SB_CTL, nMin, nMax, bRedraw);
    }
    // The caller must set cbSize and fMask first; the mask selects which fields are filled.
    BOOL GetScrollInfo(LPSCROLLINFO p) const { return ::GetScrollInfo(this->m_hWnd, SB_CTL, p); }
    // Returns the position after the system has limited it. With a range of 0 to 99 and a page of
    // 10 the highest position is 99 - 10 + 1 = 90, so asking for 95 gives 90.
    int SetScrollInfo(LPSCROLLINFO p, BOOL bRedraw = TRUE) { return ::SetScrollInfo(this->m_hWnd, SB_CTL, p, bRedraw); }
    BOOL EnableScrollBar(UINT nArrowFlags = ESB_ENABLE_BOTH)
    {
        return ::EnableScrollBar(this->m_hWnd, SB_CTL, nArrowFlags);
    }
};
typedef CScrollBarT<ATL::CWindow> CScrollBar;

template <class TBase>
class CTreeViewCtrlT : public TBase {
public:
    CTreeViewCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}
    CTreeViewCtrlT& operator=(HWND hWnd)
    {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCTSTR GetWndClassName() { return WC_TREEVIEW; }

    UINT GetCount() const { return static_cast<UINT>(::SendMessage(this->m_hWnd, TVM_GETCOUNT, 0, 0)); }
    HTREEITEM InsertItem(LPTVINSERTSTRUCT p)
    {
        return reinterpret_cast<HTREEITEM>(::SendMessage(this->m_hWnd, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(p)));
    }
    HTREEITEM InsertItem(LPCTSTR text, HTREEITEM hParent, HTREEITEM hInsertAfter)
    {
        TVINSERTSTRUCT tvis = {};
        tvis.hParent = hParent;
        tvis.hInsertAfter = hInsertAfter;
        tvis.item.mask = TVIF_TEXT;
        // The field is not const because the same structure also serves for reading text back; an
        // insertion only reads it.
        tvis.item.pszText = const_cast<LPTSTR>(text);
        return InsertItem(&tvis);
    }
    // Only the fields named in nMask count. Text passed without TVIF_TEXT, or lParam without
    // TVIF_PARAM, is ignored.
    HTREEITEM InsertItem(UINT nMask, LPCTSTR text, int nImage, int nSelectedImage, UINT nState, UINT nStateMask,
                         LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter)
    {
        TVINSERTSTRUCT tvis = {};
        tvis.hParent = hParent;
        tvis.hInsertAfter = hInsertAfter;
        tvis.item.mask = nMask;
        tvis.item.pszText = const_cast<LPTSTR>(text);
        tvis.item.iImage = nImage;
        tvis.item.iSelectedImage = nSelectedImage;
        tvis.item.state = nState;
        tvis.item.stateMask = nStateMask;
        tvis.item.lParam = lParam;
        return InsertItem(&tvis);
    }
    BOOL DeleteItem(HTREEITEM h)
    {
        return static_cast<BOOL>(::SendMessage(this->m_hWnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(h)));
    }
    // Deleting TVI_ROOT stands for deleting every item, so no walk over the tree is needed.
    BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    BOOL Expand(HTREEITEM h, UINT nCode = TVE_EXPAND)
    {
        return static_cast<BOOL>(::SendMessage(this->m_hWnd, TVM_EXPAND, nCode, reinterpret_cast<LPARAM>(h)));
    }
    // The navigation methods below all come here and differ only in the TVGN_ code. A null result
    // means there is no such item, which is how a loop over siblings ends.
    HTREEITEM GetNextItem(HTREEITEM h, UINT nCode) const
    {
        return reinterpret_cast<HTREEITEM>(
            ::SendMessage(this->m_hWnd, TVM_GETNEXTITEM, nCode, reinterpret_cast<LPARAM>(h)));
    }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM h) const { return GetNextItem(h, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM h) const { return GetNextItem(h, TVGN_NEXT); }
    HTREEITEM GetParentItem(HTREEITEM h) const { return GetNextItem(h, TVGN_PARENT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM h) const { return GetNextItem(h, TVGN_NEXTVISIBLE); }
    // A null item clears the selection.
    BOOL SelectItem(HTREEITEM h)
    {
        return static_cast<BOOL>(::SendMessage(this->m_hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(h)));
    }
    BOOL GetItem(LPTVITEM p) const
    {
        return static_cast<BOOL>(::SendMessage(this->m_hWnd, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(p)));
    }
    BOOL SetItem(LPTVITEM p)
    {
        return static_cast<BOOL>(::SendMessage(this->m_hWnd, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(p)));
    }
    BOOL GetItemText(HTREEITEM h, LPTSTR text, int nLen) const
    {
        TVITEM item = {};
        item.hItem = h;
        item.mask = TVIF_TEXT;
        item.pszText = text;
        item.cchTextMax = nLen;
        return GetItem(&item);
    }
    // Returns 0 both when the item can't be read and when 0 was stored, so callers that need to
    // tell them apart must use GetItem.
    DWORD_PTR GetItemData(HTREEITEM h) const
    {
        TVITEM item = {};
        item.hItem = h;
        item.mask = TVIF_PARAM;
        return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
    }
    BOOL SetItemData(HTREEITEM h, DWORD_PTR data)
    {
        TVITEM item = {};
        item.hItem = h;
        // The mask limits the change to lParam; the item's text, images and state stay as they are
        // although their fields here are zero.
        item.mask = TVIF_PARAM;
        item.lParam = static_cast<LPARAM>(data);
        return SetItem(&item);
    }
    UINT GetItemState(HTREEITEM h, UINT nStateMask) const
    {
        return static_cast<UINT>(
            ::SendMessage(this->m_hWnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(h), nStateMask));
    }
    BOOL GetItemRect(HTREEITEM h, LPRECT r, BOOL bTextOnly) const
    {
        *reinterpret_cast<HTREEITEM*>(r) = h;
        // TVM_GETITEMRECT takes its item from the start of the rectangle it will fill, so the
        // handle is written there first and then overwritten by the result. On FALSE, as for an
        // item that is not visible, r holds no usable rectangle.
        return static_cast<BOOL>(::SendMessage(this->m_hWnd, TVM_GETITEMRECT, bTextOnly, reinterpret_cast<LPARAM>(r)));
    }
    // The caller fills p->pt in client coordinates; the control fills in flags and hItem. Check
    // flags too, since a hit may lie on the item's button or indent and not on its label.
    HTREEITEM HitTest(TVHITTESTINFO* p) const
    {
        return reinterpret_cast<HTREEITEM>(::SendMessage(this->m_hWnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(p)));
    }
    // Returns the list that was set before for nType. The tree view does not destroy its image
    // lists, so the caller must.
    HIMAGELIST SetImageList(HIMAGELIST h, int nType)
    {
        return reinterpret_cast<HIMAGELIST>(
            ::SendMessage(this->m_hWnd, TVM_SETIMAGELIST, nType, reinterpret_cast<LPARAM>(h)));
    }
    COLORREF SetBkColor(COLORREF c) { return static_cast<COLORREF>(::SendMessage(this->m_hWnd, TVM_SETBKCOLOR, 0, c)); }
    COLORREF SetTextColor(COLORREF c)
    {
        return static_cast<COLORREF>(::SendMessage(this->m_hWnd, TVM_SETTEXTCOLOR, 0, c));
    }
    // Without the TVS_NONEVENHEIGHT style an odd height is rounded down, 21 to 20. Passing -1
    // restores the default height.
    int SetItemHeight(int h) { return static_cast<int>(::SendMessage(this->m_hWnd, TVM_SETITEMHEIGHT, h, 0)); }
};
typedef CTreeViewCtrlT<ATL::CWindow> CTreeViewCtrl;

template <class TBase>
class CToolTipCtrlT : public TBase {
public:
    CToolTipCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}
    CToolTipCtrlT& operator=(HWND hWnd)
    {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCTSTR GetWndClassName() { return TOOLTIPS_CLASS; }

    // Hides the base's Create so that callers need not name the window class; the other arguments
    // go on unchanged.
    HWND Create(HWND hWndParent, ATL::_U_RECT rect = nullptr, LPCTSTR szWindowName = nullptr,
                DWORD dwStyle = WS_POPUP | TTS_ALWAYSTIP, DWORD dwExStyle = 0)
    {
        return TBase::Create(GetWndClassName(), hWndParent, rect, szWindowName, dwStyle, dwExStyle);
    }
    BOOL AddTool(LPTOOLINFO p)
    {
        return static_cast<BOOL>(::SendMessage(this->m_hWnd, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(p)));
    }
    // A tool covering the client area of hWnd.
    BOOL AddTool(HWND hWnd, LPCTSTR text)
    {
        TOOLINFO ti = {};
        ti.cbSize = sizeof(ti);
        // The tooltip subclasses hWnd and sees its mouse messages itself, so this tool needs no
        // RelayEvent.
        ti.uFlags = TTF_SUBCLASS;
        ti.hwnd = hWnd;
        // A tool is identified by hwnd and uId together. The 0 here matches the default id of
        // DelTool and UpdateTipText; a second tool on the same window needs an id of its own.
        ti.uId = 0;
        ti.lpszText = const_cast<LPTSTR>(text);
        ::GetClientRect(hWnd, &ti.rect);
        return AddTool(&ti);
    }
    void DelTool(HWND hWnd, UINT_PTR id = 0)
    {
        TOOLINFO ti = {};
        ti.cbSize = sizeof(ti);
        ti.hwnd = hWnd;
        ti.uId = id;
        ::SendMessage(this->m_hWnd, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    }
    void UpdateTipText(LPCTSTR text, HWND hWnd, UINT_PTR id = 0)
    {
        TOOLINFO ti = {};
        ti.cbSize = sizeof(ti);
        ti.hwnd = hWnd;
        ti.uId = id;
        ti.lpszText = const_cast<LPTSTR>(text);
        ::SendMessage(this->m_hWnd, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
    }
    int GetToolCount() const { return static_cast<int>(::SendMessage(this->m_hWnd, TTM_GETTOOLCOUNT, 0, 0)); }
    void Activate(BOOL bActivate) { ::SendMessage(this->m_hWnd, TTM_ACTIVATE, bActivate, 0); }
    // Only for tools added without TTF_SUBCLASS; their mouse messages have to be passed on before
    // they are dispatched.
    void RelayEvent(LPMSG pMsg) { ::SendMessage(this->m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg)); }
    // Setting a width also lets a tip run over several lines; until then line breaks in its text
    // have no effect.
    int SetMaxTipWidth(int w) { return static_cast<int>(::SendMessage(this->m_hWnd, TTM_SETMAXTIPWIDTH, 0, w)); }
    void SetDelayTime(DWORD dwType, int nTime) { ::SendMessage(this->m_hWnd, TTM_SETDELAYTIME, dwType, nTime); }
};
typedef CToolTipCtrlT<ATL::CWindow> CToolTipCtrl;

// NM_CUSTOMDRAW by draw stage. Map 0 takes the notification as a parent
// gets it and as a control gets it reflected; map 1 only reflected.
template <class T>
class CCustomDraw {
public:
    BEGIN_MSG_MAP(CCustomDraw<T>)
    NOTIFY_CODE_HANDLER(NM_CUSTOMDRAW, OnCustomDraw)
    REFLECTED_NOTIFY_CODE_HANDLER(NM_CUSTOMDRAW, OnCustomDraw)
    ALT_MSG_MAP(1)
    REFLECTED_NOTIFY_CODE_HANDLER(NM_CUSTOMDRAW, OnCustomDraw)
    END_MSG_MAP()

    LRESULT OnCustomDraw(int idCtrl, LPNMHDR pnmh, BOOL& bHandled)
    {
        // The stage methods are not virtual. The cast makes a method of the same name in T win
        // over the default below, so T must derive from CCustomDraw<T>.
        T* pT = static_cast<T*>(this);
        auto* cd = reinterpret_cast<LPNMCUSTOMDRAW>(pnmh);
        switch (cd->dwDrawStage) {
        case CDDS_PREPAINT: return pT->OnPrePaint(idCtrl, cd);
        case CDDS_POSTPAINT: return pT->OnPostPaint(idCtrl, cd);
        case CDDS_PREERASE: return pT->OnPreErase(idCtrl, cd);
        case CDDS_POSTERASE: return pT->OnPostErase(idCtrl, cd);
        case CDDS_ITEMPREPAINT: return pT->OnItemPrePaint(idCtrl, cd);
        case CDDS_ITEMPOSTPAINT: return pT->OnItemPostPaint(idCtrl, cd);
        case CDDS_ITEMPREERASE: return pT->OnItemPreErase(idCtrl, cd);
        case CDDS_ITEMPOSTERASE: return pT->OnItemPostErase(idCtrl, cd);
        // A subitem's stage carries an extra bit: 0x10001 | 0x20000 = 0x30001. It doesn't equal
        // CDDS_ITEMPREPAINT and needs its own case.
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: return pT->OnSubItemPrePaint(idCtrl, cd);
        // Other stages, such as a subitem's post-paint, are marked as not handled so that the
        // message search goes on.
        default: bHandled = FALSE; return CDRF_DODEFAULT;
        }
    }

    // The control sends item stages only if this returns CDRF_NOTIFYITEMDRAW. With the default
    // answer the item methods are not called for that paint cycle.
    DWORD OnPrePaint(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
    DWORD OnPostPaint(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
    DWORD OnPreErase(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
    DWORD OnPostErase(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
    // Return CDRF_NOTIFYSUBITEMDRAW here to get OnSubItemPrePaint, or CDRF_NOTIFYPOSTPAINT to get
    // OnItemPostPaint.
    DWORD OnItemPrePaint(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
    DWORD OnItemPostPaint(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
    DWORD OnItemPreErase(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
    DWORD OnItemPostErase(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
    DWORD OnSubItemPrePaint(int, LPNMCUSTOMDRAW) { return CDRF_DODEFAULT; }
};

}  // namespace WTL
