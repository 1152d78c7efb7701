// Frame windows and menu item states.
#pragma once

#include "atlapp.h"

#include <vector>

namespace WTL {

// Builds frame windows that hold a tool bar, a status bar and a client window, and keeps menu item
// states. Creating a frame registers the class described by this macro, then makes the window;
// each later WM_SIZE leads to UpdateLayout, which fits the client between the bars. The bar,
// client and accelerator handles are public members shared by layout, focus handling and message
// translation. CUpdateUI is a separate mix-in: it copies a static map into a state list, which
// setters change and menu messages apply. Its message map must be chained by the window class for
// popups to be updated.
#define DECLARE_FRAME_WND_CLASS(WndClassName, uCommonResourceID)                                                       \
    static ATL::CWndClassInfo& GetWndClassInfo()                                                                       \
    {                                                                                                                  \
        static ATL::CWndClassInfo wc = {{sizeof(WNDCLASSEX), 0, StartWindowProc, 0, 0, nullptr, nullptr, nullptr,      \
                                         reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)), nullptr,    \
                                         WndClassName, nullptr},                                                       \
                                        nullptr,                                                                       \
                                        nullptr,                                                                       \
                                        IDC_ARROW,                                                                     \
                                        TRUE,                                                                          \
                                        0,                                                                             \
                                        {}};                                                                           \
        return wc;                                                                                                     \
    }                                                                                                                  \
    static UINT GetCommonResourceID() { return uCommonResourceID; }

// The part of a frame that does not depend on the final class: the handles, the layout and the
// basic messages. WM_SIZE is left to CFrameWindowImpl, which knows T.
template <class TBase = ATL::CWindow, class TWinTraits = ATL::CFrameWinTraits>
class CFrameWindowImplBase : public ATL::CWindowImplBaseT<TBase, TWinTraits> {
public:
    // The bar and client handles are only used here, not destroyed. Each may be null, and the
    // layout then skips it.
    HWND m_hWndToolBar = nullptr;
    HWND m_hWndStatusBar = nullptr;
    HWND m_hWndClient = nullptr;
    HACCEL m_hAccel = nullptr;

    // Gives the client window what the tool and status bars leave.
    void UpdateLayout(BOOL bResizeBars = TRUE)
    {
        // For example, an 800 by 600 client area with a tool bar 28 high and a status bar 20 high
        // gives top 28 and bottom 580, so the client window becomes 800 by 552.
        RECT rect;
        this->GetClientRect(&rect);
        // The style bit is tested rather than IsWindowVisible, which is false while the frame
        // itself is still hidden. A layout done before the frame is shown thus still counts its
        // bars.
        if (m_hWndToolBar && (::GetWindowLongPtr(m_hWndToolBar, GWL_STYLE) & WS_VISIBLE)) {
            // The bars place themselves along the frame's edge on WM_SIZE, whatever size it
            // carries. This must precede the measuring below, which would otherwise read the old
            // height.
            if (bResizeBars)
                ::SendMessage(m_hWndToolBar, WM_SIZE, 0, 0);
            RECT rc;
            ::GetWindowRect(m_hWndToolBar, &rc);
            // The window rectangle is in screen coordinates, but only its height is used, so no
            // conversion is needed.
            rect.top += rc.bottom - rc.top;
        }
        if (m_hWndStatusBar && (::GetWindowLongPtr(m_hWndStatusBar, GWL_STYLE) & WS_VISIBLE)) {
            if (bResizeBars)
                ::SendMessage(m_hWndStatusBar, WM_SIZE, 0, 0);
            RECT rc;
            ::GetWindowRect(m_hWndStatusBar, &rc);
            // The bottom edge moves up by the bar's height, taken in the same way as for the tool
            // bar.
            rect.bottom -= rc.bottom - rc.top;
        }
        if (m_hWndClient) {
            ::SetWindowPos(m_hWndClient, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    // To be called from the message loop before dispatch. TRUE means the message became a command
    // and must not be dispatched again; without an accelerator table it is FALSE.
    BOOL PreTranslateMessage(MSG* pMsg) { return m_hAccel && ::TranslateAccelerator(this->m_hWnd, m_hAccel, pMsg); }

    // The message map macro takes one argument, and the comma between the template arguments would
    // split it. The typedef gives it a single name.
    typedef CFrameWindowImplBase<TBase, TWinTraits> thisClass;
    BEGIN_MSG_MAP(thisClass)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        if (m_hWndClient)
            return 1;  // the client covers everything
        // With no client window the default handling has to paint the background.
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        // Focus is passed on, so keyboard input reaches the client window and not the bare frame.
        if (m_hWndClient)
            ::SetFocus(m_hWndClient);
        bHandled = FALSE;
        return 1;
    }
    // A top-level frame (neither child nor popup) ends the thread's loop
    // with 1 when it goes.
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        if ((this->GetStyle() & (WS_CHILD | WS_POPUP)) == 0)
            ::PostQuitMessage(1);
        bHandled = FALSE;
        return 1;
    }
};

// Adds creation and resizing for the final class T. Calls go through T, so T can replace the
// window class, the styles, the resource id or UpdateLayout by declaring its own.
template <class T, class TBase = ATL::CWindow, class TWinTraits = ATL::CFrameWinTraits>
class CFrameWindowImpl : public CFrameWindowImplBase<TBase, TWinTraits> {
public:
    using ATL::CWindowImplBaseT<TBase, TWinTraits>::StartWindowProc;
    // No class name and resource id 0 are the defaults. A frame that uses CreateEx repeats the
    // macro in T with its own id.
    DECLARE_FRAME_WND_CLASS(nullptr, 0)

    HWND Create(HWND hWndParent = nullptr, ATL::_U_RECT rect = nullptr, LPCTSTR szWindowName = nullptr,
                DWORD dwStyle = 0, DWORD dwExStyle = 0, HMENU hMenu = nullptr, LPVOID lpCreateParam = nullptr)
    {
        // Registration must come before creation, since the atom it returns names the class to
        // create.
        ATOM atom = T::GetWndClassInfo().Register(&this->m_pfnSuperWindowProc);
        // A style of 0 is replaced by the one from the window traits, so callers can leave both
        // style arguments out.
        dwStyle = T::GetWndStyle(dwStyle);
        dwExStyle = T::GetWndExStyle(dwExStyle);
        // Without a rectangle the system chooses the position and size.
        if (rect.m_lpRect == nullptr)
            rect.m_lpRect = &TBase::rcDefault;
        return ATL::CWindowImplBaseT<TBase, TWinTraits>::Create(hWndParent, rect, szWindowName, dwStyle, dwExStyle,
                                                                hMenu, atom, lpCreateParam);
    }

    // Caption, menu and accelerators from the frame's common resource id.
    HWND CreateEx(HWND hWndParent = nullptr, ATL::_U_RECT rect = nullptr, DWORD dwStyle = 0, DWORD dwExStyle = 0,
                  LPVOID lpCreateParam = nullptr)
    {
        UINT id = T::GetCommonResourceID();
        HINSTANCE hInst = _AtlBaseModule.GetResourceInstance();
        // Zeroed first, so the caption is an empty string if the id has no string. A longer
        // resource is cut to 255 characters.
        TCHAR title[256] = {};
        ::LoadString(hInst, id, title, 256);
        HMENU hMenu = ::LoadMenu(hInst, MAKEINTRESOURCE(id));
        // Once the window exists it owns the menu and destroys it with itself. If creation fails,
        // the branch below has to destroy the menu instead.
        HWND hWnd = Create(hWndParent, rect, title, dwStyle, dwExStyle, hMenu, lpCreateParam);
        if (hWnd) {
            this->m_hAccel = ::LoadAccelerators(hInst, MAKEINTRESOURCE(id));
        } else if (hMenu) {
            ::DestroyMenu(hMenu);
        }
        return hWnd;
    }

    // As above, a name without a comma for the chaining macro.
    typedef CFrameWindowImplBase<TBase, TWinTraits> baseClass;
    BEGIN_MSG_MAP(CFrameWindowImpl)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    CHAIN_MSG_MAP(baseClass)
    END_MSG_MAP()

    LRESULT OnSize(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
    {
        // A minimized frame has no useful client area, so the layout is kept until the frame is
        // restored.
        if (wParam != SIZE_MINIMIZED)
            static_cast<T*>(this)->UpdateLayout();
        // Left unhandled, so the chained base map and the default processing see WM_SIZE too.
        bHandled = FALSE;
        return 1;
    }
};

// Menu item states kept by command id and applied when a popup opens.
#define UPDUI_ENABLED 0x0000
// These values are bits of m_wState. UPDUI_ENABLED is 0, so an enabled item is simply one without
// the disabled bit.
#define UPDUI_DISABLED 0x0100
#define UPDUI_CHECKED 0x0200
// These values are bits of m_wType and say where an item is updated: in popups as they open, or in
// the menu bar by UIUpdateMenuBar. An item in both places combines them with |.
#define UPDUI_MENUPOPUP 0x0001
#define UPDUI_MENUBAR 0x0002

// One row of the static map: a command id and the places where it appears.
struct _AtlUpdateUIMap {
    WORD m_nID;
    WORD m_wType;
};

// Opens a function and a static array that END_UPDATE_UI_MAP closes, so the three macros must be
// used together and with nothing but elements between them.
#define BEGIN_UPDATE_UI_MAP(thisClass)                                                                                 \
    static const WTL::_AtlUpdateUIMap* GetUpdateUIMap()                                                                \
    {                                                                                                                  \
        static const WTL::_AtlUpdateUIMap theMap[] = {
#define UPDATE_ELEMENT(nID, wType) {nID, wType},
// Adds the row with id 0 that ends the loop in the CUpdateUI constructor. Command id 0 can
// therefore not be listed.
#define END_UPDATE_UI_MAP()                                                                                            \
    {                                                                                                                  \
        0, 0                                                                                                           \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    return theMap;                                                                                                     \
    }

// Mix-in for a window class T that has m_hWnd and an update map. The setters only record a state;
// it reaches a menu when a popup opens or UIUpdateMenuBar is called.
template <class T>
class CUpdateUI {
public:
    struct _AtlUpdateUIData {
        WORD m_nID;
        WORD m_wType;
        WORD m_wState;
    };
    // Each object has its own copy of the map plus states, so two windows of one class do not
    // share them.
    std::vector<_AtlUpdateUIData> m_arrUIData;

    CUpdateUI()
    {
        // GetUpdateUIMap is static, so it may be called here although the T part of the object is
        // not constructed yet. Items start enabled and unchecked.
        for (const _AtlUpdateUIMap* p = T::GetUpdateUIMap(); p->m_nID; ++p) {
            m_arrUIData.push_back({p->m_nID, p->m_wType, UPDUI_ENABLED});
        }
    }

    // The stored bit means disabled, hence the negation. FALSE comes back if the id is not in the
    // map.
    BOOL UIEnable(int nID, BOOL bEnable) { return SetState(nID, UPDUI_DISABLED, !bEnable); }
    // Any nonzero nCheck sets the check mark; there is no third state.
    BOOL UISetCheck(int nID, int nCheck) { return SetState(nID, UPDUI_CHECKED, nCheck != 0); }
    WORD UIGetState(int nID) const
    {
        for (const auto& d : m_arrUIData) {
            if (d.m_nID == nID)
                return d.m_wState;
        }
        // An unknown id gives 0, the same value as an enabled, unchecked item.
        return 0;
    }
    // Applies the states to the menu bar of the window at once.
    BOOL UIUpdateMenuBar()
    {
        T* pT = static_cast<T*>(this);
        HMENU hMenu = ::GetMenu(pT->m_hWnd);
        if (!hMenu)
            return FALSE;
        for (const auto& d : m_arrUIData) {
            // Only rows marked for the menu bar are applied; popup rows wait for WM_INITMENUPOPUP.
            if (d.m_wType & UPDUI_MENUBAR)
                Apply(hMenu, d);
        }
        ::DrawMenuBar(pT->m_hWnd);
        return TRUE;
    }

    BEGIN_MSG_MAP(CUpdateUI<T>)
    MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenuPopup)
    END_MSG_MAP()

    LRESULT OnInitMenuPopup(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
    {
        // Stays unhandled, so other handlers and the default processing still get the message.
        bHandled = FALSE;
        HMENU hMenu = reinterpret_cast<HMENU>(wParam);
        // The message arrives before the popup is drawn, so states set since the last opening show
        // at once. Ids the popup does not contain have no effect.
        for (const auto& d : m_arrUIData) {
            if (d.m_wType & UPDUI_MENUPOPUP)
                Apply(hMenu, d);
        }
        return 0;
    }

private:
    BOOL SetState(int nID, WORD flag, bool on)
    {
        // The search stops at the first match, so an id should appear once in the map; a second
        // row would keep its own, unchanged state.
        for (auto& d : m_arrUIData) {
            if (d.m_nID == nID) {
                // Only the given bit changes. An item that is disabled and checked holds 0x0300;
                // enabling it clears 0x0100 and leaves 0x0200, still checked.
                d.m_wState = static_cast<WORD>(on ? (d.m_wState | flag) : (d.m_wState & ~flag));
                return TRUE;
            }
        }
        return FALSE;
    }
    static void Apply(HMENU hMenu, const _AtlUpdateUIData& d)
    {
        ::EnableMenuItem(hMenu, d.m_nID, MF_BYCOMMAND | ((d.m_wState & UPDUI_DISABLED) ? MF_GRAYED : MF_ENABLED));
        ::CheckMenuItem(hMenu, d.m_nID, MF_BYCOMMAND | ((d.m_wState & UPDUI_CHECKED) ? MF_CHECKED : MF_UNCHECKED));
    }
};

}  // namespace WTL
