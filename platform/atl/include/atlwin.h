// Windows: the window wrapper, window traits and classes, the window and
// dialog implementation templates with their thunked procedures, message
// maps and notification reflection.
#pragma once

#include "atldef.h"

#include <cwchar>

namespace ATL {

// A rectangle argument that may be given by pointer or by reference.
class _U_RECT {
public:
    // The rectangle is referred to and not copied, so it must outlive the call it is passed to. A
    // null pointer asks the window code for its default rectangle.
    _U_RECT(LPRECT lpRect) : m_lpRect(lpRect) {}
    _U_RECT(RECT& rc) : m_lpRect(&rc) {}
    _U_RECT(std::nullptr_t) : m_lpRect(nullptr) {}
    // Lets a literal 0 stand for no rectangle, since 0 matches int exactly and needs no conversion
    // to a pointer. The value itself is not looked at.
    _U_RECT(int zero) : m_lpRect(nullptr) { (void)zero; }
    LPRECT m_lpRect;
};

// A menu handle or a child window identifier.
class _U_MENUorID {
public:
    // CreateWindowEx has a single parameter for the menu of a top-level window and the identifier
    // of a child, so each constructor brings its argument into that form.
    _U_MENUorID(HMENU hMenu) : m_hMenu(hMenu) {}
    _U_MENUorID(UINT nID) : m_hMenu(reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))) {}
    // A signed identifier is sign-extended to pointer width: -1 becomes all one bits, where the
    // UINT constructor would leave the upper half zero in a 64-bit program.
    _U_MENUorID(int nID) : m_hMenu(reinterpret_cast<HMENU>(static_cast<INT_PTR>(nID))) {}
    HMENU m_hMenu;
};

// Carries a string pointer or a resource identifier in one pointer-sized value. MAKEINTRESOURCE
// keeps the low 16 bits and leaves the rest zero, which is how the resource functions tell an
// identifier from an address, so identifiers have to fit in 16 bits.
class _U_STRINGorID {
public:
    _U_STRINGorID(LPCTSTR lpString) : m_lpstr(lpString) {}
    _U_STRINGorID(UINT nID) : m_lpstr(MAKEINTRESOURCE(nID)) {}
    LPCTSTR m_lpstr;
};

// A thin wrapper over a window handle. It has no destructor and does not own the window, so copies
// and temporaries such as CWindow(h) leave the window alone when they go. Many methods just pass
// m_hWnd to the Win32 function of the same name and return its result, failure values included.
class CWindow {
public:
    // Leaves position and size to the system. The width is computed as right minus left, and 0 -
    // 0x80000000 in 32 bits is 0x80000000 again, which is CW_USEDEFAULT.
    static inline RECT rcDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
    HWND m_hWnd;

    CWindow(HWND hWnd = nullptr) : m_hWnd(hWnd) {}
    CWindow& operator=(HWND hWnd)
    {
        m_hWnd = hWnd;
        return *this;
    }
    operator HWND() const { return m_hWnd; }

    // Null says that no existing window class stands behind the wrapper. CWindowImpl::Create asks
    // for this name, and a wrapper that returns one makes the new class a superclass of it.
    static LPCTSTR GetWndClassName() { return nullptr; }

    // Replaces the handle without destroying or checking the window that was held before.
    void Attach(HWND hWndNew) { m_hWnd = hWndNew; }
    HWND Detach()
    {
        HWND h = m_hWnd;
        m_hWnd = nullptr;
        return h;
    }

    // Stores the result even when it is null, so a failed call also drops the handle held before.
    // The rectangle gives edges while CreateWindowEx wants a size: left 10 and right 110 become a
    // width of 100.
    HWND Create(LPCTSTR lpstrWndClass, HWND hWndParent, _U_RECT rect = nullptr, LPCTSTR szWindowName = nullptr,
                DWORD dwStyle = 0, DWORD dwExStyle = 0, _U_MENUorID MenuOrID = 0U, LPVOID lpCreateParam = nullptr)
    {
        if (rect.m_lpRect == nullptr)
            rect.m_lpRect = &rcDefault;
        m_hWnd =
            ::CreateWindowEx(dwExStyle, lpstrWndClass, szWindowName, dwStyle, rect.m_lpRect->left, rect.m_lpRect->top,
                             rect.m_lpRect->right - rect.m_lpRect->left, rect.m_lpRect->bottom - rect.m_lpRect->top,
                             hWndParent, MenuOrID.m_hMenu, _AtlBaseModule.GetModuleInstance(), lpCreateParam);
        return m_hWnd;
    }
    BOOL DestroyWindow()
    {
        // The handle is cleared only after success; on failure the object still refers to the
        // window.
        if (!::DestroyWindow(m_hWnd))
            return FALSE;
        m_hWnd = nullptr;
        return TRUE;
    }

    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }
    LONG_PTR GetWindowLongPtr(int nIndex) const { return ::GetWindowLongPtr(m_hWnd, nIndex); }
    LONG_PTR SetWindowLongPtr(int nIndex, LONG_PTR v) { return ::SetWindowLongPtr(m_hWnd, nIndex, v); }
    // FALSE means that the style already had the requested bits, not that the call failed.
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0)
    {
        return ModifyLong(GWL_STYLE, dwRemove, dwAdd, nFlags);
    }
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0)
    {
        return ModifyLong(GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
    }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessage(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessage(m_hWnd, message, wParam, lParam);
    }
    // Sends the message to the children in Z order, and with bDeep set also to the children below
    // each of them, after their parent. The calls are synchronous, and the next sibling is looked
    // up only when the current branch is finished.
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE)
    {
        for (HWND h = ::GetTopWindow(m_hWnd); h; h = ::GetNextWindow(h, GW_HWNDNEXT)) {
            ::SendMessage(h, message, wParam, lParam);
            if (bDeep && ::GetTopWindow(h))
                CWindow(h).SendMessageToDescendants(message, wParam, lParam, bDeep);
        }
    }

    BOOL SetWindowText(LPCTSTR s) { return ::SetWindowText(m_hWnd, s); }
    int GetWindowText(LPTSTR s, int n) const { return ::GetWindowText(m_hWnd, s, n); }
    int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
    BOOL GetWindowText(BSTR* pbstr) const
    {
        // SysAllocStringLen adds room for the terminator to the n characters, which is why n + 1
        // can be passed as the buffer size below. The caller frees the result with SysFreeString;
        // the value that *pbstr had before is overwritten and not freed.
        int n = GetWindowTextLength();
        *pbstr = ::SysAllocStringLen(nullptr, static_cast<UINT>(n));
        if (!*pbstr)
            return FALSE;
        ::GetWindowText(m_hWnd, *pbstr, n + 1);
        return TRUE;
    }
    // The window uses the font without owning it, so hFont has to stay valid while the window
    // draws with it.
    void SetFont(HFONT hFont, BOOL bRedraw = TRUE)
    {
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(hFont), bRedraw);
    }
    HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
    HMENU GetMenu() const { return ::GetMenu(m_hWnd); }
    BOOL SetMenu(HMENU hMenu) { return ::SetMenu(m_hWnd, hMenu); }
    BOOL DrawMenuBar() { return ::DrawMenuBar(m_hWnd); }
    HMENU GetSystemMenu(BOOL bRevert) const { return ::GetSystemMenu(m_hWnd, bRevert); }
    // bBigIcon travels as wParam, where TRUE equals ICON_BIG and FALSE equals ICON_SMALL. The
    // result is the icon of that size that was set before.
    HICON SetIcon(HICON hIcon, BOOL bBigIcon = TRUE)
    {
        return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bBigIcon, reinterpret_cast<LPARAM>(hIcon)));
    }

    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    BOOL MoveWindow(int x, int y, int w, int h, BOOL bRepaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, x, y, w, h, bRepaint);
    }
    // Turns edges into position and size: {10, 20, 110, 70} becomes the position 10, 20 and a size
    // of 100 by 50. For a child window the edges are client coordinates of the parent.
    BOOL MoveWindow(LPCRECT r, BOOL bRepaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, bRepaint);
    }
    BOOL SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
    {
        return ::SetWindowPos(m_hWnd, hWndInsertAfter, x, y, cx, cy, nFlags);
    }
    BOOL SetWindowPos(HWND hWndInsertAfter, LPCRECT r, UINT nFlags)
    {
        return ::SetWindowPos(m_hWnd, hWndInsertAfter, r->left, r->top, r->right - r->left, r->bottom - r->top, nFlags);
    }
    BOOL GetWindowRect(LPRECT r) const { return ::GetWindowRect(m_hWnd, r); }
    BOOL GetClientRect(LPRECT r) const { return ::GetClientRect(m_hWnd, r); }
    BOOL ClientToScreen(LPPOINT p) const { return ::ClientToScreen(m_hWnd, p); }
    BOOL ClientToScreen(LPRECT r) const
    {
        // A RECT lies in memory like two POINTs, left and top followed by right and bottom, so the
        // two corners are converted one after the other. The second call is skipped when the first
        // one fails.
        return ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(r)) &&
               ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(r) + 1);
    }
    BOOL ScreenToClient(LPPOINT p) const { return ::ScreenToClient(m_hWnd, p); }
    BOOL ScreenToClient(LPRECT r) const
    {
        return ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(r)) &&
               ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(r) + 1);
    }
    int MapWindowPoints(HWND hWndTo, LPPOINT p, UINT n) const { return ::MapWindowPoints(m_hWnd, hWndTo, p, n); }
    // Converts both corners in one call, hence the count of 2. A null hWndTo stands for screen
    // coordinates.
    int MapWindowPoints(HWND hWndTo, LPRECT r) const
    {
        return ::MapWindowPoints(m_hWnd, hWndTo, reinterpret_cast<LPPOINT>(r), 2);
    }

    // Belongs in a WM_PAINT handler, and has to be matched by EndPaint with the same structure.
    HDC BeginPaint(LPPAINTSTRUCT ps) { return ::BeginPaint(m_hWnd, ps); }
    void EndPaint(LPPAINTSTRUCT ps) { ::EndPaint(m_hWnd, ps); }
    // A device context obtained here is handed back through ReleaseDC on the same window.
    HDC GetDC() { return ::GetDC(m_hWnd); }
    HDC GetWindowDC() { return ::GetWindowDC(m_hWnd); }
    int ReleaseDC(HDC hDC) { return ::ReleaseDC(m_hWnd, hDC); }
    BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
    // Turning redraw on again does not repaint what changed in the meantime; that takes an
    // Invalidate afterwards.
    void SetRedraw(BOOL bRedraw = TRUE) { SendMessage(WM_SETREDRAW, bRedraw); }
    BOOL Invalidate(BOOL bErase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, bErase); }
    BOOL InvalidateRect(LPCRECT r, BOOL bErase = TRUE) { return ::InvalidateRect(m_hWnd, r, bErase); }
    BOOL ValidateRect(LPCRECT r) { return ::ValidateRect(m_hWnd, r); }
    BOOL RedrawWindow(LPCRECT r = nullptr, HRGN hRgn = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE)
    {
        return ::RedrawWindow(m_hWnd, r, hRgn, flags);
    }
    // After a successful call the system owns the region, so the caller must neither use nor
    // delete it any more.
    int SetWindowRgn(HRGN hRgn, BOOL bRedraw = FALSE) { return ::SetWindowRgn(m_hWnd, hRgn, bRedraw); }

    // Without proc the ticks arrive as WM_TIMER with nIDEvent in wParam. Using an identifier again
    // on the same window replaces the running timer.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC proc = nullptr)
    {
        return ::SetTimer(m_hWnd, nIDEvent, nElapse, proc);
    }
    BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    static HWND GetFocus() { return ::GetFocus(); }
    HWND SetCapture() { return ::SetCapture(m_hWnd); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    HWND SetActiveWindow() { return ::SetActiveWindow(m_hWnd); }
    BOOL BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }

    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND SetParent(HWND hWndNewParent) { return ::SetParent(m_hWnd, hWndNewParent); }
    HWND GetWindow(UINT nCmd) const { return ::GetWindow(m_hWnd, nCmd); }
    HWND GetTopWindow() const { return ::GetTopWindow(m_hWnd); }
    BOOL IsChild(HWND hWnd) const { return ::IsChild(m_hWnd, hWnd); }
    // Climbs from parent to parent while the window has WS_CHILD. The style is tested before
    // GetParent is asked, so owners are not followed: a popup dialog owned by a frame returns
    // itself.
    HWND GetTopLevelParent() const
    {
        HWND h = m_hWnd, parent = h;
        while (parent && (::GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD)) {
            parent = ::GetParent(h);
            if (parent)
                h = parent;
        }
        return h;
    }
    // GA_ROOTOWNER follows parents and owners alike, so for an owned dialog this reaches the
    // window at the top of the owner chain, where GetTopLevelParent stops at the dialog.
    HWND GetTopLevelWindow() const { return ::GetAncestor(m_hWnd, GA_ROOTOWNER); }

    HWND GetDlgItem(int nID) const { return ::GetDlgItem(m_hWnd, nID); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    // Returns the identifier the control had before.
    int SetDlgCtrlID(int nID) { return static_cast<int>(::SetWindowLongPtr(m_hWnd, GWLP_ID, nID)); }
    BOOL SetDlgItemText(int nID, LPCTSTR s) { return ::SetDlgItemText(m_hWnd, nID, s); }
    UINT GetDlgItemText(int nID, LPTSTR s, int n) const { return ::GetDlgItemText(m_hWnd, nID, s, n); }
    BOOL SetDlgItemInt(int nID, UINT v, BOOL bSigned = TRUE) { return ::SetDlgItemInt(m_hWnd, nID, v, bSigned); }
    // The result is 0 both for the number 0 and for text that is no number; ok tells the two
    // apart.
    UINT GetDlgItemInt(int nID, BOOL* ok = nullptr, BOOL bSigned = TRUE) const
    {
        return ::GetDlgItemInt(m_hWnd, nID, ok, bSigned);
    }
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::SendDlgItemMessage(m_hWnd, nID, message, wParam, lParam);
    }
    BOOL CheckDlgButton(int nID, UINT nCheck) { return ::CheckDlgButton(m_hWnd, nID, nCheck); }
    UINT IsDlgButtonChecked(int nID) const { return ::IsDlgButtonChecked(m_hWnd, nID); }
    HWND GetNextDlgTabItem(HWND hWndCtl, BOOL bPrevious = FALSE) const
    {
        return ::GetNextDlgTabItem(m_hWnd, hWndCtl, bPrevious);
    }

    // Works in one of two coordinate systems: a child is placed in the client coordinates of its
    // parent, another window in screen coordinates. In both cases rcCenter is the rectangle to
    // centre on and rcArea the one to stay inside.
    BOOL CenterWindow(HWND hWndCenter = nullptr)
    {
        // Without a given window a child is centred on its parent and another window on its owner.
        // For a window without an owner the handle stays null, and the work area serves instead.
        if (!hWndCenter) {
            hWndCenter = (GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
        }
        RECT rcDlg, rcArea, rcCenter;
        ::GetWindowRect(m_hWnd, &rcDlg);
        // Taking the monitor from the reference window makes a dialog appear on the display where
        // its owner is. The work area used below leaves out the taskbar.
        HMONITOR mon = ::MonitorFromWindow(hWndCenter ? hWndCenter : m_hWnd, MONITOR_DEFAULTTONEAREST);
        // GetMonitorInfo requires the size field to be filled in beforehand.
        MONITORINFO mi = {sizeof(mi), {}, {}, 0};
        ::GetMonitorInfo(mon, &mi);
        rcArea = mi.rcWork;
        if (GetStyle() & WS_CHILD) {
            HWND parent = ::GetParent(m_hWnd);
            ::GetClientRect(parent, &rcArea);
            // GetClientRect answers relative to hWndCenter itself, so the rectangle is mapped into
            // the coordinates of the parent before it is used.
            if (hWndCenter) {
                ::GetClientRect(hWndCenter, &rcCenter);
                ::MapWindowPoints(hWndCenter, parent, reinterpret_cast<LPPOINT>(&rcCenter), 2);
            } else {
                rcCenter = rcArea;
            }
        } else if (hWndCenter && !::IsIconic(hWndCenter) && ::IsWindowVisible(hWndCenter)) {
            ::GetWindowRect(hWndCenter, &rcCenter);
        } else {
            // A minimised or hidden owner has no useful position, so the window goes to the middle
            // of the work area.
            rcCenter = rcArea;
        }
        int w = rcDlg.right - rcDlg.left, h = rcDlg.bottom - rcDlg.top;
        int x = (rcCenter.left + rcCenter.right) / 2 - w / 2;
        int y = (rcCenter.top + rcCenter.bottom) / 2 - h / 2;
        // The right and bottom edges are corrected before the left and top ones, so a window
        // larger than the area keeps its top left corner visible. With an area of 0 to 100 and a
        // width of 120, x starts at -10, becomes -20 here and ends at 0.
        if (x + w > rcArea.right)
            x = rcArea.right - w;
        if (x < rcArea.left)
            x = rcArea.left;
        if (y + h > rcArea.bottom)
            y = rcArea.bottom - h;
        if (y < rcArea.top)
            y = rcArea.top;
        return ::SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

private:
    // Clears bits first and sets bits second, so a bit named in both arguments ends up set: 0x5
    // with 0x1 removed and 0x2 added gives 0x6.
    BOOL ModifyLong(int index, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
    {
        DWORD old = static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, index));
        DWORD now = (old & ~dwRemove) | dwAdd;
        if (old == now)
            return FALSE;
        ::SetWindowLongPtr(m_hWnd, index, static_cast<LONG_PTR>(now));
        // The system caches frame data, so a style that alters the border shows only after a
        // SetWindowPos with SWP_FRAMECHANGED, which a caller can pass here. The fixed flags keep
        // position, size, order and activation as they are.
        if (nFlags)
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                           SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
        return TRUE;
    }
};

// Default styles of a window implementation.
template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0>
class CWinTraits {
public:
    // A style of 0 means that the caller has no preference and takes the template's value. Another
    // value replaces the default completely; the two are not merged.
    static DWORD GetWndStyle(DWORD dwStyle) { return dwStyle == 0 ? t_dwStyle : dwStyle; }
    static DWORD GetWndExStyle(DWORD dwExStyle) { return dwExStyle == 0 ? t_dwExStyle : dwExStyle; }
};

// Merges instead of replacing: the template's bits are added to whatever the caller passes. With
// CWinTraits as the base, the base defaults come in only when the caller passed 0, since otherwise
// the base returns the caller's own value.
template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0, class TWinTraits = CWinTraits<>>
class CWinTraitsOR {
public:
    static DWORD GetWndStyle(DWORD dwStyle) { return dwStyle | t_dwStyle | TWinTraits::GetWndStyle(dwStyle); }
    static DWORD GetWndExStyle(DWORD dwExStyle)
    {
        return dwExStyle | t_dwExStyle | TWinTraits::GetWndExStyle(dwExStyle);
    }
};

// The default of CWindowImpl: a visible child whose painting is clipped around its own children
// and its siblings.
typedef CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0> CControlWinTraits;
// Has no WS_VISIBLE, so a frame created with these defaults stays hidden until it is shown.
typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE>
    CFrameWinTraits;
typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_MDICHILD>
    CMDIChildWinTraits;
// Adds no bits of its own, so the styles are exactly those the caller passes.
typedef CWinTraits<0, 0> CNullTraits;

// Window class of a window implementation. With an original class name the
// class is a superclass: it takes the original's settings and remembers the
// original procedure, to which unhandled messages go.
struct CWndClassInfo {
    // Starts with the declared settings; Register completes them and, for a superclass, replaces
    // most of them with those of the original class.
    WNDCLASSEX m_wc;
    // Null for a plain class. CWindowImpl::Create fills in a null entry from the class name of T,
    // so this has to be settled before the first Register.
    LPCTSTR m_lpszOrigName;
    // Set by the registration and kept, so later windows of the class get the procedure without
    // another lookup.
    WNDPROC pWndProc;
    LPCTSTR m_lpszCursorID;
    BOOL m_bSystemCursor;
    // Stays 0 until a registration succeeds, so the next window tries again after a failure.
    ATOM m_atom;
    // Storage for a generated name; m_wc.lpszClassName then points here, so the object must stay
    // where it is.
    TCHAR m_szAutoName[48];

    // Registers the class on first use and returns its atom, or 0 on failure, which Create treats
    // as an error. The lock covers the test and the registration together, so two threads creating
    // their first window at the same time do not both register.
    ATOM Register(WNDPROC* pProc)
    {
        CComCritSecLock lock(_AtlWinModule.m_csWindowCreate);
        if (m_atom == 0) {
            HINSTANCE hInst = _AtlBaseModule.GetModuleInstance();
            // Procedure and name are saved before m_wc is overwritten with the original's
            // settings, which bring a procedure and a name of their own.
            WNDPROC start = m_wc.lpfnWndProc;
            LPCTSTR name = m_wc.lpszClassName;
            if (m_lpszOrigName) {
                WNDCLASSEX orig;
                std::memset(&orig, 0, sizeof(orig));
                orig.cbSize = sizeof(orig);
                // Looks for the class under this module first and then, with a null instance,
                // among the system classes. Nothing has been changed yet when both lookups fail.
                if (!::GetClassInfoEx(hInst, m_lpszOrigName, &orig) &&
                    !::GetClassInfoEx(nullptr, m_lpszOrigName, &orig)) {
                    return 0;
                }
                pWndProc = orig.lpfnWndProc;
                m_wc = orig;
                // The original may be a global class; the new one is registered for this module
                // alone.
                m_wc.style &= ~CS_GLOBALCLASS;
            } else {
                pWndProc = ::DefWindowProc;
                // The cursor can only be loaded now, since a static initializer holds just its
                // identifier. A superclass does not come here and keeps the cursor of the
                // original.
                if (m_lpszCursorID && !m_wc.hCursor) {
                    m_wc.hCursor = ::LoadCursor(m_bSystemCursor ? nullptr : hInst, m_lpszCursorID);
                }
            }
            m_wc.cbSize = sizeof(m_wc);
            m_wc.lpfnWndProc = start;
            m_wc.hInstance = hInst;
            if (!name) {
                // The address of this object makes the name unique within the process. The
                // nine-character prefix, up to 16 hexadecimal digits and the terminator fit in the
                // 48 characters.
                std::swprintf(m_szAutoName, sizeof(m_szAutoName) / sizeof(m_szAutoName[0]), L"Lensmark:%p",
                              static_cast<void*>(this));
                name = m_szAutoName;
            }
            m_wc.lpszClassName = name;
            WNDCLASSEX existing;
            std::memset(&existing, 0, sizeof(existing));
            existing.cbSize = sizeof(existing);
            // A class of this name may exist already, and its atom is then taken over. Only a
            // class registered below is recorded in _AtlWinModule.
            ATOM atom = static_cast<ATOM>(::GetClassInfoEx(hInst, name, &existing));
            if (atom) {
                m_atom = atom;
            } else {
                m_atom = ::RegisterClassEx(&m_wc);
                if (m_atom)
                    _AtlWinModule.AddRegisteredClass(&m_atom);
            }
        }
        // For a plain class *pProc stays untouched, so the caller keeps the ::DefWindowProc it
        // started with. This runs on later calls too, because each new window object needs its own
        // copy of the original procedure.
        if (m_lpszOrigName && pProc)
            *pProc = pWndProc;
        return m_atom;
    }
};

// These styles repaint the whole window when its size changes and deliver double-click messages.
#define DECLARE_WND_CLASS(WndClassName)                                                                                \
    DECLARE_WND_CLASS_EX(WndClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

// The static object is created on the first call and shared by the windows of the class. A system
// colour is given as its index plus 1, because 0 means no brush, so a bkgnd of -1 yields a class
// without a background. StartWindowProc must be visible where the macro is used.
#define DECLARE_WND_CLASS_EX(WndClassName, style, bkgnd)                                                               \
    static ATL::CWndClassInfo& GetWndClassInfo()                                                                       \
    {                                                                                                                  \
        static ATL::CWndClassInfo wc = {{sizeof(WNDCLASSEX), style, StartWindowProc, 0, 0, nullptr, nullptr, nullptr,  \
                                         reinterpret_cast<HBRUSH>(static_cast<INT_PTR>((bkgnd) + 1)), nullptr,         \
                                         WndClassName, nullptr},                                                       \
                                        nullptr,                                                                       \
                                        nullptr,                                                                       \
                                        IDC_ARROW,                                                                     \
                                        TRUE,                                                                          \
                                        0,                                                                             \
                                        {}};                                                                           \
        return wc;                                                                                                     \
    }

// The style, brush and cursor are left empty because Register takes them from OrigWndClassName.
// What survives from this initializer is the new name and StartWindowProc.
#define DECLARE_WND_SUPERCLASS(WndClassName, OrigWndClassName)                                                         \
    static ATL::CWndClassInfo& GetWndClassInfo()                                                                       \
    {                                                                                                                  \
        static ATL::CWndClassInfo wc = {{sizeof(WNDCLASSEX), 0, StartWindowProc, 0, 0, nullptr, nullptr, nullptr,      \
                                         nullptr, nullptr, WndClassName, nullptr},                                     \
                                        OrigWndClassName,                                                              \
                                        nullptr,                                                                       \
                                        nullptr,                                                                       \
                                        TRUE,                                                                          \
                                        0,                                                                             \
                                        {}};                                                                           \
        return wc;                                                                                                     \
    }

// The message-map interface every window implementation answers.
class CMessageMap {
public:
    // TRUE means that the message is finished and lResult holds the answer; after FALSE the caller
    // goes on to default handling. dwMsgMapID selects a section of the map, 0 being the main one.
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID) = 0;
};

// Set on WM_NCDESTROY and cleared once the outermost message of the object has returned, which is
// when the object lets go of its handle.
#define WINSTATE_DESTROYED 0x00000001

// Notifications reflected to a control arrive as their message plus this.
#ifndef OCM__BASE
#define OCM__BASE (WM_USER + 0x1c00)
#endif
#ifndef OCM_COMMAND
// The base is 0x400 + 0x1C00 = 0x2000, so WM_COMMAND (0x111) comes back to the control as 0x2111
// and cannot be mistaken for a command sent by a child of its own. The guards keep definitions
// that another header has made already.
#define OCM_COMMAND (OCM__BASE + WM_COMMAND)
#endif
#ifndef OCM_CTLCOLORBTN
#define OCM_CTLCOLORBTN (OCM__BASE + WM_CTLCOLORBTN)
#endif
#ifndef OCM_CTLCOLOREDIT
#define OCM_CTLCOLOREDIT (OCM__BASE + WM_CTLCOLOREDIT)
#endif
#ifndef OCM_CTLCOLORDLG
#define OCM_CTLCOLORDLG (OCM__BASE + WM_CTLCOLORDLG)
#endif
#ifndef OCM_CTLCOLORLISTBOX
#define OCM_CTLCOLORLISTBOX (OCM__BASE + WM_CTLCOLORLISTBOX)
#endif
#ifndef OCM_CTLCOLORMSGBOX
#define OCM_CTLCOLORMSGBOX (OCM__BASE + WM_CTLCOLORMSGBOX)
#endif
#ifndef OCM_CTLCOLORSCROLLBAR
#define OCM_CTLCOLORSCROLLBAR (OCM__BASE + WM_CTLCOLORSCROLLBAR)
#endif
#ifndef OCM_CTLCOLORSTATIC
#define OCM_CTLCOLORSTATIC (OCM__BASE + WM_CTLCOLORSTATIC)
#endif
#ifndef OCM_DRAWITEM
#define OCM_DRAWITEM (OCM__BASE + WM_DRAWITEM)
#endif
#ifndef OCM_MEASUREITEM
#define OCM_MEASUREITEM (OCM__BASE + WM_MEASUREITEM)
#endif
#ifndef OCM_DELETEITEM
#define OCM_DELETEITEM (OCM__BASE + WM_DELETEITEM)
#endif
#ifndef OCM_VKEYTOITEM
#define OCM_VKEYTOITEM (OCM__BASE + WM_VKEYTOITEM)
#endif
#ifndef OCM_CHARTOITEM
#define OCM_CHARTOITEM (OCM__BASE + WM_CHARTOITEM)
#endif
#ifndef OCM_COMPAREITEM
#define OCM_COMPAREITEM (OCM__BASE + WM_COMPAREITEM)
#endif
#ifndef OCM_HSCROLL
#define OCM_HSCROLL (OCM__BASE + WM_HSCROLL)
#endif
#ifndef OCM_VSCROLL
#define OCM_VSCROLL (OCM__BASE + WM_VSCROLL)
#endif
#ifndef OCM_PARENTNOTIFY
#define OCM_PARENTNOTIFY (OCM__BASE + WM_PARENTNOTIFY)
#endif
#ifndef OCM_NOTIFY
#define OCM_NOTIFY (OCM__BASE + WM_NOTIFY)
#endif

// Common base of windows and dialogs: joins the handle wrapper TBase with the message map and
// holds the state that the static procedures need. Derived classes supply the procedure that fills
// in m_pCurrentMsg and m_dwState.
template <class TBase = CWindow>
class CWindowImplRoot : public TBase, public CMessageMap {
public:
    // Small piece of code that belongs to this object and is installed as the window's procedure.
    // It replaces the handle argument with the object pointer, so the object must not move or go
    // while the window still calls it.
    CWndProcThunk m_thunk;
    // Points at a MSG on the stack of the running procedure, so it must not be kept beyond the
    // handler. Null means that no message is being processed, and the cleanup after destruction
    // relies on that.
    const MSG* m_pCurrentMsg = nullptr;
    DWORD m_dwState = 0;

    CWindowImplRoot() : TBase() {}
    virtual ~CWindowImplRoot() = default;

    const MSG* GetCurrentMessage() const { return m_pCurrentMsg; }

    // Sends a control notification up to the parent unchanged.
    LRESULT ForwardNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
    {
        switch (uMsg) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_PARENTNOTIFY:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_COMPAREITEM:
        case WM_DELETEITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORSCROLLBAR:
        // The parent's answer is returned as it is; for the colour messages, for example, it is
        // the brush to paint with.
        case WM_CTLCOLORSTATIC: return ::SendMessage(::GetParent(this->m_hWnd), uMsg, wParam, lParam);
        default: bHandled = FALSE; return 0;
        }
    }

    // Sends a control notification back to the control it came from, as
    // message + OCM__BASE. Leaves bHandled false when there is no control.
    LRESULT ReflectNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
    {
        HWND hWndChild = nullptr;
        switch (uMsg) {
        case WM_COMMAND:
            // A command from a menu or an accelerator has a zero lParam, so there is no control to
            // send it to.
            if (lParam)
                hWndChild = reinterpret_cast<HWND>(lParam);
            break;
        case WM_NOTIFY: hWndChild = reinterpret_cast<LPNMHDR>(lParam)->hwndFrom; break;
        case WM_PARENTNOTIFY:
            // The low word names the event. For creation and destruction lParam is the child's
            // handle; for the other events the high word is looked up as a control identifier.
            switch (LOWORD(wParam)) {
            case WM_CREATE:
            case WM_DESTROY: hWndChild = reinterpret_cast<HWND>(lParam); break;
            default: hWndChild = ::GetDlgItem(this->m_hWnd, HIWORD(wParam)); break;
            }
            break;
        case WM_DRAWITEM:
            // A wParam of 0 marks a menu item, which has no control window. The same test guards
            // the three cases that follow.
            if (wParam)
                hWndChild = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)->hwndItem;
            break;
        case WM_MEASUREITEM:
            // This structure carries an identifier but no window handle, so the control has to be
            // looked up.
            if (wParam)
                hWndChild = ::GetDlgItem(this->m_hWnd, reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)->CtlID);
            break;
        case WM_COMPAREITEM:
            if (wParam)
                hWndChild = reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam)->hwndItem;
            break;
        case WM_DELETEITEM:
            if (wParam)
                hWndChild = reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)->hwndItem;
            break;
        // These messages carry the control's handle in lParam. It is 0 for the scroll bars that
        // belong to the window itself, so those are not reflected.
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: hWndChild = reinterpret_cast<HWND>(lParam); break;
        default: break;
        }
        if (!hWndChild) {
            bHandled = FALSE;
            return 1;
        }
        // wParam and lParam stay as they were, so the control reads them just like the original
        // notification. Its answer becomes the answer to the notification.
        return ::SendMessage(hWndChild, OCM__BASE + uMsg, wParam, lParam);
    }

    // A reflected notification nobody handled goes to the control's own
    // default procedure as the original message.
    static BOOL DefaultReflectionHandler(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
    {
        // The range runs from 0x2111 to 0x2138 and takes in the command, both scroll messages and
        // the colour messages. Being static, the method has no object to ask and calls the
        // system's ::DefWindowProc.
        if (uMsg >= OCM__BASE + WM_COMMAND && uMsg <= OCM__BASE + WM_CTLCOLORSTATIC) {
            lResult = ::DefWindowProc(hWnd, uMsg - OCM__BASE, wParam, lParam);
            return TRUE;
        }
        // Most of these lie outside the range above: WM_NOTIFY is 0x4E and WM_PARENTNOTIFY 0x210,
        // for instance.
        if (uMsg == OCM_NOTIFY || uMsg == OCM_PARENTNOTIFY || uMsg == OCM_DRAWITEM || uMsg == OCM_MEASUREITEM ||
            uMsg == OCM_COMPAREITEM || uMsg == OCM_DELETEITEM || uMsg == OCM_VKEYTOITEM || uMsg == OCM_CHARTOITEM ||
            uMsg == OCM_HSCROLL || uMsg == OCM_VSCROLL) {
            lResult = ::DefWindowProc(hWnd, uMsg - OCM__BASE, wParam, lParam);
            return TRUE;
        }
        return FALSE;
    }
};

// Ties an object to a window, either by creating one or by subclassing one that exists.
// StartWindowProc receives the first message of a created window and installs the thunk; from then
// on messages reach WindowProc, which runs the message map and passes what is left to
// m_pfnSuperWindowProc. The object is released from its window on WM_NCDESTROY or by
// UnsubclassWindow.
template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public CWindowImplRoot<TBase> {
public:
    // Where unhandled messages go: the system default for a plain class, the original procedure
    // for a superclass, the previous one for a subclassed window. The value ::DefWindowProc also
    // serves as the sign that there is nothing to give back at the end.
    WNDPROC m_pfnSuperWindowProc = ::DefWindowProc;

    CWindowImplBaseT() = default;
    // An object that goes before its window leaves the window with the
    // procedure it had before ours, so no message reaches freed memory.
    ~CWindowImplBaseT() override
    {
        // The procedure is put back only when the window is still alive and the thunk is still in
        // front. If another procedure has been installed over ours, replacing it would cut that
        // one out.
        if (this->m_hWnd && this->m_thunk.IsAllocated() && ::IsWindow(this->m_hWnd) &&
            reinterpret_cast<WNDPROC>(::GetWindowLongPtr(this->m_hWnd, GWLP_WNDPROC)) == this->m_thunk.GetWNDPROC()) {
            ::SetWindowLongPtr(this->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
        }
    }

    static DWORD GetWndStyle(DWORD dwStyle) { return TWinTraits::GetWndStyle(dwStyle); }
    static DWORD GetWndExStyle(DWORD dwExStyle) { return TWinTraits::GetWndExStyle(dwExStyle); }

    // StartWindowProc and SubclassWindow both ask for the procedure here, so an override changes
    // it for created and subclassed windows alike.
    virtual WNDPROC GetWindowProc() { return WindowProc; }
    // Called when the handle has been cleared and the thunk freed. WindowProc does not touch the
    // object after this call, so an override may delete an object allocated with new.
    virtual void OnFinalMessage(HWND hWnd) { (void)hWnd; }

    static LRESULT CALLBACK StartWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        // Fetches the object that Create registered just before CreateWindowEx. Without a record
        // the window has no object and gets the system's default handling.
        auto* pThis = static_cast<CWindowImplBaseT*>(_AtlWinModule.ExtractCreateWndData());
        if (!pThis)
            return ::DefWindowProc(hWnd, uMsg, wParam, lParam);
        // Set before CreateWindowEx returns, so handlers that run during creation, such as the one
        // for WM_CREATE, can already use the window.
        pThis->m_hWnd = hWnd;
        pThis->m_thunk.Init(pThis->GetWindowProc(), pThis);
        WNDPROC pProc = pThis->m_thunk.GetWNDPROC();
        ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pProc));
        // The first message goes through the thunk as well, so it reaches the message map like the
        // later ones.
        return pProc(hWnd, uMsg, wParam, lParam);
    }

    // Reached through the thunk: the first argument is the object.
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        // The thunk has put the object's address in the place of the handle, so the real handle is
        // taken from m_hWnd from here on.
        auto* pThis = reinterpret_cast<CWindowImplBaseT*>(hWnd);
        MSG msg = {pThis->m_hWnd, uMsg, wParam, lParam, 0, {0, 0}};
        // Handlers can cause further messages to the same window, so calls nest. Each level
        // remembers the outer message and restores it, and the outermost level is the one that
        // finds null here.
        const MSG* pOldMsg = pThis->m_pCurrentMsg;
        pThis->m_pCurrentMsg = &msg;
        LRESULT lRes = 0;
        BOOL bRet = pThis->ProcessWindowMessage(pThis->m_hWnd, uMsg, wParam, lParam, lRes, 0);
        pThis->m_pCurrentMsg = pOldMsg;
        if (uMsg == WM_NCDESTROY) {
            // Read before the default handling, which may change the window's procedure. The
            // comparison further down skips the restoring when the value is no longer the same.
            LONG_PTR ourProc = ::GetWindowLongPtr(pThis->m_hWnd, GWLP_WNDPROC);
            if (!bRet)
                lRes = pThis->DefWindowProc(uMsg, wParam, lParam);
            // A subclassed window gets its previous procedure back unless
            // someone subclassed it after us.
            if (pThis->m_pfnSuperWindowProc != ::DefWindowProc &&
                ::GetWindowLongPtr(pThis->m_hWnd, GWLP_WNDPROC) == ourProc) {
                ::SetWindowLongPtr(pThis->m_hWnd, GWLP_WNDPROC,
                                   reinterpret_cast<LONG_PTR>(pThis->m_pfnSuperWindowProc));
            }
            // Only marked here, because an outer message may still be running in this object.
            pThis->m_dwState |= WINSTATE_DESTROYED;
        } else if (!bRet) {
            lRes = pThis->DefWindowProc(uMsg, wParam, lParam);
        }
        // The object lets go of the window at the outermost level only. When a WM_COMMAND handler
        // destroys the window, WM_NCDESTROY arrives nested with pOldMsg set, so the handle and the
        // thunk survive until the WM_COMMAND call gets here.
        if ((pThis->m_dwState & WINSTATE_DESTROYED) && pOldMsg == nullptr) {
            // The handle is saved because m_hWnd is cleared before OnFinalMessage receives it.
            HWND hWndThis = pThis->m_hWnd;
            pThis->m_hWnd = nullptr;
            pThis->m_dwState &= ~WINSTATE_DESTROYED;
            // The thunk goes with the window; the jump has left it already.
            pThis->m_thunk.Free();
            pThis->OnFinalMessage(hWndThis);
        }
        return lRes;
    }

    HWND Create(HWND hWndParent, _U_RECT rect, LPCTSTR szWindowName, DWORD dwStyle, DWORD dwExStyle,
                _U_MENUorID MenuOrID, ATOM atom, LPVOID lpCreateParam = nullptr)
    {
        // An atom of 0 means that the class could not be registered. An object that has a window
        // already is refused as well, since it can serve only one at a time.
        if (atom == 0 || this->m_hWnd)
            return nullptr;
        // Allocated before the window exists, so a lack of memory is reported as a failed call and
        // does not turn up in the middle of creation.
        if (!this->m_thunk.Alloc()) {
            ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // This record is how StartWindowProc finds the object: the system calls it with a bare
        // window handle, so the link has to be in place before CreateWindowEx sends the first
        // message.
        _AtlWinModule.AddCreateWndData(&this->m_thunk.cd, this);
        // A child without an identifier gets one that no other child has.
        if (MenuOrID.m_hMenu == nullptr && (dwStyle & WS_CHILD))
            MenuOrID.m_hMenu = reinterpret_cast<HMENU>(this);
        if (rect.m_lpRect == nullptr)
            rect.m_lpRect = &TBase::rcDefault;
        // The class is named by its atom, so a generated class name does not have to be known
        // here. As in CWindow::Create, the size is computed from the edges.
        HWND hWnd = ::CreateWindowEx(dwExStyle, MAKEINTATOM(atom), szWindowName, dwStyle, rect.m_lpRect->left,
                                     rect.m_lpRect->top, rect.m_lpRect->right - rect.m_lpRect->left,
                                     rect.m_lpRect->bottom - rect.m_lpRect->top, hWndParent, MenuOrID.m_hMenu,
                                     _AtlBaseModule.GetModuleInstance(), lpCreateParam);
        // When no message reached the window the record is still waiting.
        _AtlWinModule.RemoveCreateWndData(&this->m_thunk.cd);
        if (!hWnd && !this->m_hWnd)
            this->m_thunk.Free();
        return hWnd;
    }

    // Unlike the CWindow version this leaves m_hWnd alone: WindowProc clears it while handling the
    // destruction, when no outer message needs it any more.
    BOOL DestroyWindow() { return ::DestroyWindow(this->m_hWnd); }

    // Puts the object's procedure in front of an existing window's.
    BOOL SubclassWindow(HWND hWnd)
    {
        // An object that has a window already is refused, because its saved super procedure would
        // be overwritten.
        if (this->m_hWnd || !::IsWindow(hWnd))
            return FALSE;
        // The thunk must be complete before it is installed, since the window may receive a
        // message right afterwards.
        if (!this->m_thunk.Init(GetWindowProc(), this))
            return FALSE;
        WNDPROC pProc = this->m_thunk.GetWNDPROC();
        WNDPROC pfnOld =
            reinterpret_cast<WNDPROC>(::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pProc)));
        // A null previous procedure means that the window could not be changed, so the thunk is
        // not in use and can go.
        if (!pfnOld) {
            this->m_thunk.Free();
            return FALSE;
        }
        // Kept for unhandled messages and for giving the window back later.
        m_pfnSuperWindowProc = pfnOld;
        this->m_hWnd = hWnd;
        return TRUE;
    }

    // Gives the window its previous procedure back. Refuses (null) when
    // another procedure was put in front of ours, unless forced.
    HWND UnsubclassWindow(BOOL bForce = FALSE)
    {
        if (!this->m_hWnd)
            return nullptr;
        WNDPROC ourProc = this->m_thunk.GetWNDPROC();
        WNDPROC current = reinterpret_cast<WNDPROC>(::GetWindowLongPtr(this->m_hWnd, GWLP_WNDPROC));
        // Removing our procedure from the middle of a chain would also disconnect the one
        // installed after it, and that one may still call our thunk. With bForce set the caller
        // accepts this.
        if (current != ourProc && !bForce)
            return nullptr;
        ::SetWindowLongPtr(this->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
        // Back to the default value, so the object can be used for another window without a stale
        // procedure. The window itself lives on, and OnFinalMessage is not called.
        m_pfnSuperWindowProc = ::DefWindowProc;
        HWND hWnd = this->m_hWnd;
        this->m_hWnd = nullptr;
        this->m_thunk.Free();
        return hWnd;
    }

    // The message being processed, to the super procedure.
    LRESULT DefWindowProc()
    {
        // Outside a message there is nothing to pass on, and the result is 0.
        const MSG* pMsg = this->m_pCurrentMsg;
        return pMsg ? DefWindowProc(pMsg->message, pMsg->wParam, pMsg->lParam) : 0;
    }
    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        // CallWindowProc is needed instead of a direct call, because a saved procedure may be a
        // special handle that the system uses to convert between ANSI and Unicode windows.
        return ::CallWindowProc(m_pfnSuperWindowProc, this->m_hWnd, uMsg, wParam, lParam);
    }
};

typedef CWindowImplBaseT<CWindow> CWindowImplBase;

// The class to derive windows from, with the derived class as T. Create asks T for class
// information and styles at compile time, so a static method of the same name in T takes the place
// of the one here without being virtual.
template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
public:
    using CWindowImplBaseT<TBase, TWinTraits>::StartWindowProc;
    // The null name makes Register generate one. The static object lives in this template, so each
    // set of template arguments gets a window class of its own.
    DECLARE_WND_CLASS(nullptr)

    HWND Create(HWND hWndParent, _U_RECT rect = nullptr, LPCTSTR szWindowName = nullptr, DWORD dwStyle = 0,
                DWORD dwExStyle = 0, _U_MENUorID MenuOrID = 0U, LPVOID lpCreateParam = nullptr)
    {
        CWndClassInfo& info = T::GetWndClassInfo();
        // Over a control wrapper the class becomes a superclass of the
        // control's class.
        if (info.m_lpszOrigName == nullptr)
            info.m_lpszOrigName = T::GetWndClassName();
        // For a superclass this stores the original procedure in the object; otherwise the default
        // stays in place. It has to happen before the window exists, since its first messages may
        // already need it.
        ATOM atom = info.Register(&this->m_pfnSuperWindowProc);
        // A style of 0 is replaced by the default from the traits, so this must come before the
        // base version tests for WS_CHILD.
        dwStyle = T::GetWndStyle(dwStyle);
        dwExStyle = T::GetWndExStyle(dwExStyle);
        if (rect.m_lpRect == nullptr)
            rect.m_lpRect = &TBase::rcDefault;
        return CWindowImplBaseT<TBase, TWinTraits>::Create(hWndParent, rect, szWindowName, dwStyle, dwExStyle, MenuOrID,
                                                           atom, lpCreateParam);
    }
};

// Dialogs: the same thunk, installed as the dialog procedure.
template <class TBase = CWindow>
class CDialogImplBaseT : public CWindowImplRoot<TBase> {
public:
    // A dialog whose object goes first keeps only the default dialog handling.
    ~CDialogImplBaseT() override
    {
        // Applies the rule of the window version to the dialog procedure: it is replaced only
        // while the window lives and still points at our thunk.
        if (this->m_hWnd && this->m_thunk.IsAllocated() && ::IsWindow(this->m_hWnd) &&
            reinterpret_cast<WNDPROC>(::GetWindowLongPtr(this->m_hWnd, DWLP_DLGPROC)) == this->m_thunk.GetWNDPROC()) {
            ::SetWindowLongPtr(this->m_hWnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(OrphanDialogProc));
        }
    }
    // Answers FALSE to everything, which tells the dialog manager to do its own default handling.
    static INT_PTR CALLBACK OrphanDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
    // Override this to put another procedure behind the thunk; StartDialogProc installs whatever
    // it returns.
    virtual DLGPROC GetDialogProc() { return DialogProc; }
    // Called after the handle and the thunk are gone. DialogProc returns without using the object
    // again, so an override may delete it.
    virtual void OnFinalMessage(HWND hWnd) { (void)hWnd; }

    // Receives the first message of a new dialog, which can come before WM_INITDIALOG, and ties
    // the window to the registered object. It then installs the thunk as dialog procedure and
    // passes that first message through it.
    static INT_PTR CALLBACK StartDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* pThis = static_cast<CDialogImplBaseT*>(_AtlWinModule.ExtractCreateWndData());
        // FALSE leaves a dialog without a registered object to the dialog manager.
        if (!pThis)
            return FALSE;
        pThis->m_hWnd = hWnd;
        pThis->m_thunk.Init(reinterpret_cast<WNDPROC>(pThis->GetDialogProc()), pThis);
        auto pProc = reinterpret_cast<DLGPROC>(pThis->m_thunk.GetWNDPROC());
        ::SetWindowLongPtr(hWnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(pProc));
        return pProc(hWnd, uMsg, wParam, lParam);
    }

    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        // As in the window version, the thunk has replaced the handle with the object's address.
        auto* pThis = reinterpret_cast<CDialogImplBaseT*>(hWnd);
        MSG msg = {pThis->m_hWnd, uMsg, wParam, lParam, 0, {0, 0}};
        const MSG* pOldMsg = pThis->m_pCurrentMsg;
        pThis->m_pCurrentMsg = &msg;
        LRESULT lRes = 0;
        BOOL bRet = pThis->ProcessWindowMessage(pThis->m_hWnd, uMsg, wParam, lParam, lRes, 0);
        pThis->m_pCurrentMsg = pOldMsg;
        // A dialog procedure reports whether it handled the message, not the message's result.
        // FALSE lets the dialog manager apply its default, so there is no call to a default
        // procedure here.
        INT_PTR result = FALSE;
        if (bRet) {
            switch (uMsg) {
            // These answer through the procedure's own result.
            case WM_COMPAREITEM:
            case WM_VKEYTOITEM:
            case WM_CHARTOITEM:
            case WM_INITDIALOG:
            case WM_QUERYDRAGICON:
            case WM_CTLCOLORMSGBOX:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG:
            case WM_CTLCOLORSCROLLBAR:
            case WM_CTLCOLORSTATIC: result = static_cast<INT_PTR>(lRes); break;
            // For other messages the answer is stored in the dialog, and TRUE tells the dialog
            // manager to return it. On WM_NCDESTROY, the last message of the window, storing is
            // skipped.
            default:
                if (uMsg != WM_NCDESTROY)
                    ::SetWindowLongPtr(pThis->m_hWnd, DWLP_MSGRESULT, lRes);
                result = TRUE;
                break;
            }
        }
        if (uMsg == WM_NCDESTROY)
            pThis->m_dwState |= WINSTATE_DESTROYED;
        // Waits for the outermost message for the same reason as in WindowProc: a handler that
        // destroys the dialog still runs inside this object.
        if ((pThis->m_dwState & WINSTATE_DESTROYED) && pOldMsg == nullptr) {
            HWND hWndThis = pThis->m_hWnd;
            pThis->m_hWnd = nullptr;
            pThis->m_dwState &= ~WINSTATE_DESTROYED;
            pThis->m_thunk.Free();
            pThis->OnFinalMessage(hWndThis);
        }
        return result;
    }

    // Does nothing, because defaults belong to the dialog manager. It lets code shared with
    // windows call DefWindowProc() in a dialog as well.
    LRESULT DefWindowProc() { return 0; }
    // Converts dialog units into pixels in place, using the font of this dialog, so the dialog
    // must exist.
    BOOL MapDialogRect(LPRECT r) { return ::MapDialogRect(this->m_hWnd, r); }

    // Registers this object for the next dialog the calling thread creates
    // through StartDialogProc (for callers that run the dialog themselves).
    BOOL PrepareCreate(bool bModal = true)
    {
        // On failure nothing has been registered, and the caller must not go on to create the
        // dialog.
        if (!this->m_thunk.Alloc())
            return FALSE;
        // EndDialog depends on this value, so a caller that runs the dialog itself has to pass the
        // kind it really creates.
        m_bModal = bModal;
        _AtlWinModule.AddCreateWndData(&this->m_thunk.cd, this);
        return TRUE;
    }
    // Takes the registration back when the dialog never started.
    void CancelCreate() { _AtlWinModule.RemoveCreateWndData(&this->m_thunk.cd); }

    // Modal dialogs end with EndDialog, modeless ones are destroyed.
    BOOL EndDialog(int nRetCode)
    {
        // nRetCode reaches the caller of DoModal as its result; for a modeless dialog it has no
        // receiver and is ignored.
        return m_bModal ? ::EndDialog(this->m_hWnd, nRetCode) : ::DestroyWindow(this->m_hWnd);
    }

    bool m_bModal = false;
};

typedef CDialogImplBaseT<CWindow> CDialogImplBase;

// The class to derive dialogs from, with the derived class as T. T::IDD names the dialog template
// in the resources. It is needed only where DoModal or Create is used, because members of a class
// template are compiled on use; the Indirect forms take a template from memory instead.
template <class T, class TBase = CWindow>
class CDialogImpl : public CDialogImplBaseT<TBase> {
public:
    // Returns when the dialog has ended, with the value given to EndDialog, or -1 when it could
    // not start. dwInitParam arrives as lParam of WM_INITDIALOG.
    INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow(), LPARAM dwInitParam = 0)
    {
        return RunModal(nullptr, MAKEINTRESOURCE(T::IDD), hWndParent, dwInitParam);
    }
    INT_PTR DoModalIndirect(LPCDLGTEMPLATE pTemplate, HWND hWndParent = ::GetActiveWindow(), LPARAM dwInitParam = 0)
    {
        return RunModal(pTemplate, nullptr, hWndParent, dwInitParam);
    }
    // Returns at once with the handle, so the object has to outlive the call, and the caller's
    // message loop should use IsDialogMessage to get keyboard navigation.
    HWND Create(HWND hWndParent, LPARAM dwInitParam = 0)
    {
        return RunModeless(nullptr, MAKEINTRESOURCE(T::IDD), hWndParent, dwInitParam);
    }
    HWND CreateIndirect(LPCDLGTEMPLATE pTemplate, HWND hWndParent, LPARAM dwInitParam = 0)
    {
        return RunModeless(pTemplate, nullptr, hWndParent, dwInitParam);
    }
    BOOL DestroyWindow() { return ::DestroyWindow(this->m_hWnd); }

private:
    INT_PTR RunModal(LPCDLGTEMPLATE pTemplate, LPCTSTR name, HWND hWndParent, LPARAM dwInitParam)
    {
        // An object that is in use already, or has no thunk, gives -1, the value DialogBoxParam
        // uses for its own failures.
        if (this->m_hWnd || !this->PrepareCreate(true))
            return -1;
        // The template comes from the resource instance, which may be a different module from the
        // one holding the code.
        HINSTANCE hInst = _AtlBaseModule.GetResourceInstance();
        INT_PTR r = pTemplate ? ::DialogBoxIndirectParam(hInst, pTemplate, hWndParent, T::StartDialogProc, dwInitParam)
                              : ::DialogBoxParam(hInst, name, hWndParent, T::StartDialogProc, dwInitParam);
        // If the dialog never started, the record would still be waiting and would be picked up by
        // the next dialog created through StartDialogProc.
        this->CancelCreate();
        if (!this->m_hWnd)
            this->m_thunk.Free();
        return r;
    }
    HWND RunModeless(LPCDLGTEMPLATE pTemplate, LPCTSTR name, HWND hWndParent, LPARAM dwInitParam)
    {
        // Registers the dialog as modeless, so that EndDialog destroys it; the Win32 EndDialog is
        // meant for modal ones.
        if (this->m_hWnd || !this->PrepareCreate(false))
            return nullptr;
        HINSTANCE hInst = _AtlBaseModule.GetResourceInstance();
        HWND h = pTemplate ? ::CreateDialogIndirectParam(hInst, pTemplate, hWndParent, T::StartDialogProc, dwInitParam)
                           : ::CreateDialogParam(hInst, name, hWndParent, T::StartDialogProc, dwInitParam);
        // Withdraws a record that no dialog has picked up, as in RunModal.
        this->CancelCreate();
        if (!h && !this->m_hWnd)
            this->m_thunk.Free();
        return h;
    }
};

}  // namespace ATL

// ---------------------------------------------------------------------------
// Message maps. Each entry sets bHandled to TRUE before its handler runs; a
// handler that clears it lets the message go on to the next entry, a chained
// map, and in the end the default procedure.

#define BEGIN_MSG_MAP(theClass)                                                                                        \
public:                                                                                                                \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,                    \
                              DWORD dwMsgMapID = 0)                                                                    \
    {                                                                                                                  \
        BOOL bHandled = TRUE;                                                                                          \
        (void)hWnd;                                                                                                    \
        (void)uMsg;                                                                                                    \
        (void)wParam;                                                                                                  \
        (void)lParam;                                                                                                  \
        (void)lResult;                                                                                                 \
        (void)bHandled;                                                                                                \
        switch (dwMsgMapID) {                                                                                          \
        case 0:

// Starts another section of the same map. The leading break ends the section before it, so a
// message not handled there does not run on into this one. A section is reached through the map
// number, for example with CHAIN_MSG_MAP_ALT.
#define ALT_MSG_MAP(msgMapID)                                                                                          \
    break;                                                                                                             \
    case msgMapID:

// Closes the last section and the function. Reaching the end means that no entry finished the
// message, and so does an unknown map number; both return FALSE.
#define END_MSG_MAP()                                                                                                  \
    break;                                                                                                             \
    default: break;                                                                                                    \
        }                                                                                                              \
        return FALSE;                                                                                                  \
        }

// Entries are tried in the order they are written, and the first one that leaves bHandled set ends
// the search. When a handler clears it, its lResult counts for nothing if the default procedure
// answers later.
#define MESSAGE_HANDLER(msg, func)                                                                                     \
    if (uMsg == (msg)) {                                                                                               \
        bHandled = TRUE;                                                                                               \
        lResult = func(uMsg, wParam, lParam, bHandled);                                                                \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Both ends belong to the range. Since the first match wins, an entry for a single message inside
// the range has to stand before this one.
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)                                                                 \
    if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {                                                                     \
        bHandled = TRUE;                                                                                               \
        lResult = func(uMsg, wParam, lParam, bHandled);                                                                \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// The low word of wParam is the identifier and the high word the notification code. A menu sends
// code 0 and an accelerator 1, both with a null control handle.
#define COMMAND_HANDLER(id, code, func)                                                                                \
    if (uMsg == WM_COMMAND && (id) == LOWORD(wParam) && (code) == HIWORD(wParam)) {                                    \
        bHandled = TRUE;                                                                                               \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);                      \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Accepts any code, so the same handler serves a button, a menu item and an accelerator with this
// identifier. An entry for one particular code has to come earlier in the map.
#define COMMAND_ID_HANDLER(id, func)                                                                                   \
    if (uMsg == WM_COMMAND && (id) == LOWORD(wParam)) {                                                                \
        bHandled = TRUE;                                                                                               \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);                      \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Matches a code from any sender. Code 0 also matches menu commands, whose high word is 0.
#define COMMAND_CODE_HANDLER(code, func)                                                                               \
    if (uMsg == WM_COMMAND && (code) == HIWORD(wParam)) {                                                              \
        bHandled = TRUE;                                                                                               \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);                      \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Suits a block of consecutive identifiers; the handler learns from its second argument which one
// was meant.
#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                                                   \
    if (uMsg == WM_COMMAND && LOWORD(wParam) >= (idFirst) && LOWORD(wParam) <= (idLast)) {                             \
        bHandled = TRUE;                                                                                               \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);                      \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// The message is tested first because lParam points at an NMHDR only for WM_NOTIFY, and the order
// of the conditions keeps other messages from being read that way. Many notification codes are
// negative constants while the field is unsigned, so cd is cast: -2 is compared as 0xFFFFFFFE.
#define NOTIFY_HANDLER(id, cd, func)                                                                                   \
    if (uMsg == WM_NOTIFY && static_cast<UINT_PTR>(id) == reinterpret_cast<LPNMHDR>(lParam)->idFrom &&                 \
        static_cast<UINT>(cd) == reinterpret_cast<LPNMHDR>(lParam)->code) {                                            \
        bHandled = TRUE;                                                                                               \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);                         \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Passes on every code of one control, so the handler has to look at the code in the header before
// it casts to a larger structure.
#define NOTIFY_ID_HANDLER(id, func)                                                                                    \
    if (uMsg == WM_NOTIFY && static_cast<UINT_PTR>(id) == reinterpret_cast<LPNMHDR>(lParam)->idFrom) {                 \
        bHandled = TRUE;                                                                                               \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);                         \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Ignores the identifier, so the handler can be called for several controls and tells them apart
// by hwndFrom or idFrom.
#define NOTIFY_CODE_HANDLER(cd, func)                                                                                  \
    if (uMsg == WM_NOTIFY && static_cast<UINT>(cd) == reinterpret_cast<LPNMHDR>(lParam)->code) {                       \
        bHandled = TRUE;                                                                                               \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);                         \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Compares idFrom as an unsigned value of pointer width, with both ends included.
#define NOTIFY_RANGE_HANDLER(idFirst, idLast, func)                                                                    \
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom >= static_cast<UINT_PTR>(idFirst) &&            \
        reinterpret_cast<LPNMHDR>(lParam)->idFrom <= static_cast<UINT_PTR>(idLast)) {                                  \
        bHandled = TRUE;                                                                                               \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);                         \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Reflected forms: the notification as it arrives back at the control.
#define REFLECTED_COMMAND_HANDLER(id, code, func)                                                                      \
    if (uMsg == OCM_COMMAND && (id) == LOWORD(wParam) && (code) == HIWORD(wParam)) {                                   \
        bHandled = TRUE;                                                                                               \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);                      \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Runs in the control, not in its parent. The parent has to reflect the message for this to match,
// for example through REFLECT_NOTIFICATIONS.
#define REFLECTED_COMMAND_CODE_HANDLER(code, func)                                                                     \
    if (uMsg == OCM_COMMAND && (code) == HIWORD(wParam)) {                                                             \
        bHandled = TRUE;                                                                                               \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);                      \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// The NMHDR still lies in the memory of the original sender and is valid only during the call. The
// result travels back through the parent to the sender.
#define REFLECTED_NOTIFY_CODE_HANDLER(cd, func)                                                                        \
    if (uMsg == OCM_NOTIFY && static_cast<UINT>(cd) == reinterpret_cast<LPNMHDR>(lParam)->code) {                      \
        bHandled = TRUE;                                                                                               \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);                         \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Takes variable arguments so that a base class with commas in its template argument list can be
// named. The call is qualified and thus not virtual, and without a map number it runs section 0 of
// that base.
#define CHAIN_MSG_MAP(...)                                                                                             \
    {                                                                                                                  \
        if (__VA_ARGS__::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))                                    \
            return TRUE;                                                                                               \
    }

// Runs one alternate section of a base class, which lets a class choose among groups of handlers
// kept there.
#define CHAIN_MSG_MAP_ALT(theChainClass, msgMapID)                                                                     \
    {                                                                                                                  \
        if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID))                        \
            return TRUE;                                                                                               \
    }

// Hands the message to another object. hWnd is still the window of this map, while the member's
// own handle, if it has one, may be a different window.
#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                                           \
    {                                                                                                                  \
        if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))                                \
            return TRUE;                                                                                               \
    }

// With the number of an alternate section, a member can keep handlers for another window apart
// from those for its own messages.
#define CHAIN_MSG_MAP_ALT_MEMBER(theChainMember, msgMapID)                                                             \
    {                                                                                                                  \
        if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID))                      \
            return TRUE;                                                                                               \
    }

// Belongs in the map of the parent. It comes after the entries for notifications that the parent
// handles itself, because a message with a control behind it ends here.
#define REFLECT_NOTIFICATIONS()                                                                                        \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = this->ReflectNotifications(uMsg, wParam, lParam, bHandled);                                          \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Passes notifications one level up, for a container whose own parent should handle them. The
// entries after it no longer see those messages.
#define FORWARD_NOTIFICATIONS()                                                                                        \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = this->ForwardNotifications(uMsg, wParam, lParam, bHandled);                                          \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Belongs at the end of the map of a control, since it finishes each reflected notification that
// gets this far. Entries for reflected messages placed after it would not be reached.
#define DEFAULT_REFLECTION_HANDLER()                                                                                   \
    if (this->DefaultReflectionHandler(hWnd, uMsg, wParam, lParam, lResult))                                           \
        return TRUE;
