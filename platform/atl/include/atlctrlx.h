// A hyperlink made from an existing control: the control keeps its text,
// which is drawn underlined in blue on the button face with the hand cursor;
// a left click opens the link's target with the shell's "open" verb.
#pragma once

#include "atlgdi.h"
#include "atlwin.h"

#include <shellapi.h>

#include <string>

namespace WTL {

// Takes over the painting, cursor and mouse handling of a control so that it looks and acts like a
// link. SubclassWindow attaches the object and then loads the cursor and builds the font that
// painting uses. A press captures the mouse, and a release inside the client area calls Navigate
// through T, so a derived class can replace it. The visible text is the window text; the target is
// kept apart in m_strHyperLink.
template <class T, class TBase = ATL::CWindow, class TWinTraits = ATL::CControlWinTraits>
class CHyperLinkImpl : public ATL::CWindowImpl<T, TBase, TWinTraits> {
public:
    std::wstring m_strHyperLink;
    COLORREF m_clrLink = RGB(0, 0, 255);
    // Owned by this object: replaced in MakeLinkFont and deleted in the destructor.
    HFONT m_hFontLink = nullptr;
    HCURSOR m_hCursor = nullptr;
    bool m_bPressed = false;

    ~CHyperLinkImpl()
    {
        if (m_hFontLink)
            ::DeleteObject(m_hFontLink);
    }

    BOOL SubclassWindow(HWND hWnd)
    {
        if (!ATL::CWindowImpl<T, TBase, TWinTraits>::SubclassWindow(hWnd))
            return FALSE;
        Init();
        return TRUE;
    }
    BOOL SetHyperLink(LPCTSTR lpstrLink)
    {
        // A null pointer can't be assigned to a wstring, so it becomes an empty link, which
        // Navigate refuses.
        m_strHyperLink = lpstrLink ? lpstrLink : L"";
        return TRUE;
    }
    LPCTSTR GetHyperLink() const { return m_strHyperLink.c_str(); }

    // Opens the target; a class over this one may do something else.
    bool Navigate()
    {
        if (m_strHyperLink.empty())
            return false;
        auto r = reinterpret_cast<INT_PTR>(
            ::ShellExecute(nullptr, L"open", m_strHyperLink.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        // ShellExecute reports success by a value above 32; lower values are error codes.
        return r > 32;
    }

    BEGIN_MSG_MAP(CHyperLinkImpl)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_NCHITTEST, OnNcHitTest)
    MESSAGE_HANDLER(WM_SETFONT, OnSetFont)
    END_MSG_MAP()

    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    // A static control may answer HTTRANSPARENT, which sends the mouse to the window below;
    // HTCLIENT keeps clicks and cursor here.
    LRESULT OnNcHitTest(UINT, WPARAM, LPARAM, BOOL&) { return HTCLIENT; }
    LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL&)
    {
        ::SetCursor(m_hCursor);
        return TRUE;
    }
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&)
    {
        m_bPressed = true;
        // With the capture the release arrives here even when the mouse has left the control.
        this->SetCapture();
        return 0;
    }
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        if (!m_bPressed)
            return 0;
        m_bPressed = false;
        if (::GetCapture() == this->m_hWnd)
            ::ReleaseCapture();
        // Under capture the coordinates can be negative. The cast keeps the sign: a low word of
        // 0xFFFB is -5, not 65531.
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        RECT rc;
        this->GetClientRect(&rc);
        if (::PtInRect(&rc, pt))
            static_cast<T*>(this)->Navigate();
        return 0;
    }
    LRESULT OnSetFont(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        // The control must store the new font first, because MakeLinkFont asks for it with
        // GetFont.
        LRESULT r = this->DefWindowProc(uMsg, wParam, lParam);
        MakeLinkFont();
        return r;
    }
    LRESULT OnPaint(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        // WM_PRINTCLIENT brings the caller's DC in wParam; CPaintDC is only for WM_PAINT, where it
        // also validates the update region.
        if (wParam) {
            DoPaint(reinterpret_cast<HDC>(wParam));
        } else {
            CPaintDC dc(this->m_hWnd);
            DoPaint(dc.m_hDC);
        }
        return 0;
    }

    void DoPaint(HDC hDC)
    {
        CDCHandle dc(hDC);
        RECT rc;
        this->GetClientRect(&rc);
        // WM_ERASEBKGND is answered without erasing, so the background has to be filled here.
        dc.FillRect(&rc, ::GetSysColorBrush(COLOR_BTNFACE));
        wchar_t text[512] = {};
        this->GetWindowText(text, 512);
        HFONT old = dc.SelectFont(m_hFontLink);
        dc.SetTextColor(m_clrLink);
        dc.SetBkMode(TRANSPARENT);
        dc.DrawText(text, -1, &rc, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
        // The DC may be the caller's, and a font still selected in a DC can't be deleted properly.
        dc.SelectFont(old);
    }

private:
    void Init()
    {
        m_hCursor = ::LoadCursor(nullptr, IDC_HAND);
        MakeLinkFont();
        this->Invalidate();
    }
    // The control's own font, underlined.
    void MakeLinkFont()
    {
        HFONT base = this->GetFont();
        if (!base)
            base = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        LOGFONT lf;
        // On failure the earlier link font stays in use.
        if (::GetObject(base, sizeof(lf), &lf) != sizeof(lf))
            return;
        lf.lfUnderline = TRUE;
        if (m_hFontLink)
            ::DeleteObject(m_hFontLink);
        m_hFontLink = ::CreateFontIndirect(&lf);
    }
};

// The ready-made link. Passing itself as T makes the base's cast in OnLButtonUp valid.
class CHyperLink : public CHyperLinkImpl<CHyperLink> {
public:
    BEGIN_MSG_MAP(CHyperLink)
    CHAIN_MSG_MAP(CHyperLinkImpl<CHyperLink>)
    END_MSG_MAP()
};

}  // namespace WTL
