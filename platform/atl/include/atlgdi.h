// GDI wrappers: device contexts, drawing objects, and double-buffered
// painting. A "T" template with t_bManaged true owns its handle; the
// Handle typedefs only wrap one.
#pragma once

#include "atltypes.h"
#include "atlwin.h"

namespace WTL {

// Wraps GDI handles and paints through an off-screen bitmap. A bool template argument decides at
// compile time whether a wrapper deletes its handle or merely carries it, and the Create members
// replace the held object through Attach. The window device contexts fetch their handle in the
// constructor and give it back in the destructor, so their scope is the painting period. For
// buffered painting, OnPaint sets up such a context, puts a CMemoryDC over it and calls DoPaint on
// T; the buffer's destructor then copies the pixels out. An object must be deselected from its
// device context before it is deleted, which the buffer takes care of for its own bitmap.
template <bool t_bManaged, class H>
class CGdiObjectT {
public:
    H m_hObj;
    CGdiObjectT(H h = nullptr) : m_hObj(h) {}
    // Only the owning form deletes. A handle wrapper can go out of scope while the object lives on
    // elsewhere.
    ~CGdiObjectT()
    {
        if (t_bManaged && m_hObj)
            ::DeleteObject(m_hObj);
    }
    // Handles copy; an owning object does not.
    CGdiObjectT(const CGdiObjectT& o) : m_hObj(o.m_hObj)
    {
        // Two owners would delete one handle twice. The assertion sits in a template member, so it
        // fires only where a copy of an owning object is really made.
        static_assert(!t_bManaged, "an owning GDI object cannot be copied");
    }
    // Deleted for both forms, so one wrapper cannot be assigned to another even if it only wraps.
    // Assign the raw handle instead, which goes through Attach.
    CGdiObjectT& operator=(const CGdiObjectT&) = delete;
    CGdiObjectT& operator=(H h)
    {
        Attach(h);
        return *this;
    }
    void Attach(H h)
    {
        // An owner frees its old object first, except when handed the same handle again, which
        // would otherwise be deleted and then kept. Attach(nullptr) frees and clears.
        if (t_bManaged && m_hObj && m_hObj != h)
            ::DeleteObject(m_hObj);
        m_hObj = h;
    }
    // Gives up ownership without deleting; from then on the caller must delete the object.
    H Detach()
    {
        H h = m_hObj;
        m_hObj = nullptr;
        return h;
    }
    operator H() const { return m_hObj; }
    bool IsNull() const { return m_hObj == nullptr; }
    // Deletes the object even for the non-owning form. On failure, for instance while a bitmap is
    // still selected into a device context, the handle is kept.
    BOOL DeleteObject()
    {
        BOOL ok = ::DeleteObject(m_hObj);
        if (ok)
            m_hObj = nullptr;
        return ok;
    }
};

template <bool t_bManaged>
class CPenT : public CGdiObjectT<t_bManaged, HPEN> {
public:
    using CGdiObjectT<t_bManaged, HPEN>::CGdiObjectT;
    using CGdiObjectT<t_bManaged, HPEN>::operator=;
    HPEN CreatePen(int style, int width, COLORREF color)
    {
        // The new object is made before Attach frees the old one. If creation fails, the old
        // object is gone all the same and the wrapper holds null. The other Create members work
        // alike.
        this->Attach(::CreatePen(style, width, color));
        return this->m_hObj;
    }
};

template <bool t_bManaged>
class CBrushT : public CGdiObjectT<t_bManaged, HBRUSH> {
public:
    using CGdiObjectT<t_bManaged, HBRUSH>::CGdiObjectT;
    using CGdiObjectT<t_bManaged, HBRUSH>::operator=;
    HBRUSH CreateSolidBrush(COLORREF color)
    {
        this->Attach(::CreateSolidBrush(color));
        return this->m_hObj;
    }
    // The brush does not take over hBitmap; the caller still has to delete it.
    HBRUSH CreatePatternBrush(HBITMAP hBitmap)
    {
        this->Attach(::CreatePatternBrush(hBitmap));
        return this->m_hObj;
    }
};

template <bool t_bManaged>
class CFontT : public CGdiObjectT<t_bManaged, HFONT> {
public:
    using CGdiObjectT<t_bManaged, HFONT>::CGdiObjectT;
    using CGdiObjectT<t_bManaged, HFONT>::operator=;
    HFONT CreateFontIndirect(const LOGFONT* lf)
    {
        this->Attach(::CreateFontIndirect(lf));
        return this->m_hObj;
    }
    // GetObject returns the number of bytes it stored, so any other count, including 0 for a null
    // handle, means failure.
    BOOL GetLogFont(LOGFONT* lf) const { return ::GetObject(this->m_hObj, sizeof(LOGFONT), lf) == sizeof(LOGFONT); }
};

template <bool t_bManaged>
class CBitmapT : public CGdiObjectT<t_bManaged, HBITMAP> {
public:
    using CGdiObjectT<t_bManaged, HBITMAP>::CGdiObjectT;
    using CGdiObjectT<t_bManaged, HBITMAP>::operator=;
    // Pass the target's device context. A fresh memory context holds a 1 by 1 monochrome bitmap,
    // and a bitmap compatible with it would be monochrome too.
    HBITMAP CreateCompatibleBitmap(HDC hDC, int w, int h)
    {
        this->Attach(::CreateCompatibleBitmap(hDC, w, h));
        return this->m_hObj;
    }
    HBITMAP LoadBitmap(_U_STRINGorID id)
    {
        // Takes the bitmap from the module's resources, by name or by id.
        this->Attach(::LoadBitmap(_AtlBaseModule.GetResourceInstance(), id.m_lpstr));
        return this->m_hObj;
    }
    BOOL GetSize(SIZE& size) const
    {
        BITMAP bm;
        // The size is written only on success; on FALSE the caller's SIZE is unchanged.
        if (!::GetObject(this->m_hObj, sizeof(bm), &bm))
            return FALSE;
        size.cx = bm.bmWidth;
        size.cy = bm.bmHeight;
        return TRUE;
    }
};

template <bool t_bManaged>
class CRgnT : public CGdiObjectT<t_bManaged, HRGN> {
public:
    using CGdiObjectT<t_bManaged, HRGN>::CGdiObjectT;
    using CGdiObjectT<t_bManaged, HRGN>::operator=;
    // Right and bottom are excluded: CreateRectRgn(0, 0, 10, 10) covers the pixels 0 to 9 in both
    // directions.
    HRGN CreateRectRgn(int l, int t, int r, int b)
    {
        this->Attach(::CreateRectRgn(l, t, r, b));
        return this->m_hObj;
    }
};

typedef CPenT<true> CPen;
typedef CPenT<false> CPenHandle;
typedef CBrushT<true> CBrush;
typedef CBrushT<false> CBrushHandle;
typedef CFontT<true> CFont;
typedef CFontT<false> CFontHandle;
typedef CBitmapT<true> CBitmap;
typedef CBitmapT<false> CBitmapHandle;
typedef CRgnT<true> CRgn;
typedef CRgnT<false> CRgnHandle;

// A device context with the same ownership switch as CGdiObjectT. The owning form ends with
// DeleteDC, so it suits created contexts; one obtained from GetDC or BeginPaint needs the classes
// further down.
template <bool t_bManaged>
class CDCT {
public:
    HDC m_hDC;

    CDCT(HDC hDC = nullptr) : m_hDC(hDC) {}
    ~CDCT()
    {
        if (t_bManaged && m_hDC)
            ::DeleteDC(m_hDC);
    }
    CDCT(const CDCT& o) : m_hDC(o.m_hDC) { static_assert(!t_bManaged, "an owning device context cannot be copied"); }
    // As with the drawing objects, only a raw handle can be assigned.
    CDCT& operator=(const CDCT&) = delete;
    CDCT& operator=(HDC hDC)
    {
        Attach(hDC);
        return *this;
    }
    void Attach(HDC hDC)
    {
        // The owning form deletes a context it replaces, but not when the same handle is attached
        // again.
        if (t_bManaged && m_hDC && m_hDC != hDC)
            ::DeleteDC(m_hDC);
        m_hDC = hDC;
    }
    HDC Detach()
    {
        HDC h = m_hDC;
        m_hDC = nullptr;
        return h;
    }
    operator HDC() const { return m_hDC; }
    bool IsNull() const { return m_hDC == nullptr; }

    // The new context starts with a 1 by 1 monochrome bitmap. A real bitmap has to be selected
    // before drawing shows any result.
    HDC CreateCompatibleDC(HDC hDC = nullptr)
    {
        Attach(::CreateCompatibleDC(hDC));
        return m_hDC;
    }
    BOOL DeleteDC()
    {
        BOOL ok = ::DeleteDC(m_hDC);
        if (ok)
            m_hDC = nullptr;
        return ok;
    }

    int SaveDC() { return ::SaveDC(m_hDC); }
    // A positive n is a value returned by SaveDC; a negative one counts back from the current
    // state, so -1 undoes the last SaveDC.
    BOOL RestoreDC(int n) { return ::RestoreDC(m_hDC, n); }

    // Returns the object that was selected before. Keep it and select it again before deleting the
    // new one, since a selected object must not be deleted.
    HGDIOBJ SelectObject(HGDIOBJ h) { return ::SelectObject(m_hDC, h); }
    HPEN SelectPen(HPEN h) { return static_cast<HPEN>(::SelectObject(m_hDC, h)); }
    HBRUSH SelectBrush(HBRUSH h) { return static_cast<HBRUSH>(::SelectObject(m_hDC, h)); }
    HFONT SelectFont(HFONT h) { return static_cast<HFONT>(::SelectObject(m_hDC, h)); }
    HBITMAP SelectBitmap(HBITMAP h) { return static_cast<HBITMAP>(::SelectObject(m_hDC, h)); }
    HGDIOBJ SelectStockObject(int n) { return ::SelectObject(m_hDC, ::GetStockObject(n)); }
    // The bitmap stays selected and is not handed over, so the caller must not delete it.
    HBITMAP GetCurrentBitmap() const { return static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)); }

    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int m) { return ::SetBkMode(m_hDC, m); }
    int SetMapMode(int m) { return ::SetMapMode(m_hDC, m); }
    int SetROP2(int m) { return ::SetROP2(m_hDC, m); }
    int SetStretchBltMode(int m) { return ::SetStretchBltMode(m_hDC, m); }

    BOOL SetViewportOrg(int x, int y, LPPOINT old = nullptr) { return ::SetViewportOrgEx(m_hDC, x, y, old); }
    BOOL GetViewportOrg(LPPOINT p) const { return ::GetViewportOrgEx(m_hDC, p); }
    BOOL SetWindowOrg(int x, int y, LPPOINT old = nullptr) { return ::SetWindowOrgEx(m_hDC, x, y, old); }
    BOOL OffsetViewportOrg(int dx, int dy, LPPOINT old = nullptr) { return ::OffsetViewportOrgEx(m_hDC, dx, dy, old); }

    int GetClipBox(LPRECT r) const { return ::GetClipBox(m_hDC, r); }
    // Clipping can only shrink this way. To widen it again, use RestoreDC or SelectClipRgn.
    int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
    int IntersectClipRect(LPCRECT r) { return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
    int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
    // The device context uses a copy of the region, so the caller still owns h. A null region
    // removes the clipping.
    int SelectClipRgn(HRGN h) { return ::SelectClipRgn(m_hDC, h); }

    BOOL MoveTo(int x, int y, LPPOINT old = nullptr) { return ::MoveToEx(m_hDC, x, y, old); }
    // The end point itself is not drawn, and it becomes the new current position.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Polygon(const POINT* p, int n) { return ::Polygon(m_hDC, p, n); }
    BOOL Polyline(const POINT* p, int n) { return ::Polyline(m_hDC, p, n); }
    int FillRect(LPCRECT r, HBRUSH b) { return ::FillRect(m_hDC, r, b); }
    int FrameRect(LPCRECT r, HBRUSH b) { return ::FrameRect(m_hDC, r, b); }
    void FillSolidRect(LPCRECT r, COLORREF c)
    {
        // Opaque text output with no characters fills the rectangle with the background color, so
        // no brush has to be created. The former color is put back afterwards.
        COLORREF old = ::SetBkColor(m_hDC, c);
        ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
        ::SetBkColor(m_hDC, old);
    }
    void FillSolidRect(int x, int y, int w, int h, COLORREF c)
    {
        // Turns a size into edges: x 10, y 20, w 30, h 40 become the rectangle 10, 20, 40, 60.
        RECT r = {x, y, x + w, y + h};
        FillSolidRect(&r, c);
    }
    // The rectangle is not const because BF_ADJUST in flags shrinks it to the area inside the
    // edge.
    BOOL DrawEdge(LPRECT r, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, r, edge, flags); }
    // Drawn by XOR, so a second call with the same rectangle removes it.
    BOOL DrawFocusRect(LPCRECT r) { return ::DrawFocusRect(m_hDC, r); }
    BOOL DrawIconEx(int x, int y, HICON h, int cx, int cy, UINT step = 0, HBRUSH b = nullptr, UINT flags = DI_NORMAL)
    {
        return ::DrawIconEx(m_hDC, x, y, h, cx, cy, step, b, flags);
    }

    BOOL TextOut(int x, int y, LPCTSTR s, int n = -1)
    {
        // The system call needs a real count, so a negative n stands for a null-terminated string
        // measured here. DrawText needs no such step, as it accepts -1 itself.
        if (n < 0)
            n = lstrlen(s);
        return ::TextOut(m_hDC, x, y, s, n);
    }
    // With DT_CALCRECT in format nothing is drawn and r receives the size the text needs.
    int DrawText(LPCTSTR s, int n, LPRECT r, UINT format) { return ::DrawText(m_hDC, s, n, r, format); }
    BOOL GetTextExtent(LPCTSTR s, int n, LPSIZE size) const
    {
        if (n < 0)
            n = lstrlen(s);
        return ::GetTextExtentPoint32(m_hDC, s, n, size);
    }
    BOOL GetTextMetrics(LPTEXTMETRIC tm) const { return ::GetTextMetrics(m_hDC, tm); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    BOOL BitBlt(int x, int y, int w, int h, HDC src, int xSrc, int ySrc, DWORD rop)
    {
        return ::BitBlt(m_hDC, x, y, w, h, src, xSrc, ySrc, rop);
    }
    BOOL StretchBlt(int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop)
    {
        return ::StretchBlt(m_hDC, x, y, w, h, src, xSrc, ySrc, wSrc, hSrc, rop);
    }
    // No source context is involved, so rop must be an operation that uses only the brush and the
    // target, such as PATCOPY.
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
};

typedef CDCT<true> CDC;
typedef CDCT<false> CDCHandle;

// For use while handling WM_PAINT. BeginPaint validates the update region; without it the system
// would keep sending WM_PAINT.
class CPaintDC : public CDCT<false> {
public:
    HWND m_hWnd;
    PAINTSTRUCT m_ps;
    explicit CPaintDC(HWND hWnd) : m_hWnd(hWnd) { m_hDC = ::BeginPaint(hWnd, &m_ps); }
    ~CPaintDC()
    {
        ::EndPaint(m_hWnd, &m_ps);
        // EndPaint has already released the context, so the stale handle is cleared.
        Detach();
    }
};

class CClientDC : public CDCT<false> {
public:
    HWND m_hWnd;
    explicit CClientDC(HWND hWnd) : m_hWnd(hWnd) { m_hDC = ::GetDC(hWnd); }
    // Detach clears the member and passes the handle to ReleaseDC in one step. The base is the
    // non-owning form, since DeleteDC is wrong for a context from GetDC.
    ~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }
};

// Like CClientDC, but the context covers the whole window with caption and borders, and its origin
// is the window's top left corner.
class CWindowDC : public CDCT<false> {
public:
    HWND m_hWnd;
    explicit CWindowDC(HWND hWnd) : m_hWnd(hWnd) { m_hDC = ::GetWindowDC(hWnd); }
    ~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
};

// An off-screen copy of a rectangle of a target device context. Drawing
// uses the target's coordinates; the destructor copies the result back.
class CMemoryDC : public CDCT<true> {
public:
    // Borrowed, not owned. It must stay valid until the destructor has copied the buffer back to
    // it.
    HDC m_hDCOriginal;
    RECT m_rcPaint;
    CBitmap m_bmp;
    // The bitmap the new context came with, kept so that m_bmp can be deselected before it is
    // deleted.
    HBITMAP m_hBmpOld;

    // Nothing is copied in from the target, so the drawing code must fill the whole rectangle,
    // background included.
    CMemoryDC(HDC hDC, const RECT& rcPaint) : m_hDCOriginal(hDC), m_rcPaint(rcPaint), m_hBmpOld(nullptr)
    {
        CreateCompatibleDC(m_hDCOriginal);
        int w = m_rcPaint.right - m_rcPaint.left, h = m_rcPaint.bottom - m_rcPaint.top;
        // An empty rectangle still gets a 1 by 1 bitmap, because a size of 0 would yield a
        // monochrome one. The copy back then has no width or height and moves no pixels.
        m_bmp.CreateCompatibleBitmap(m_hDCOriginal, w > 0 ? w : 1, h > 0 ? h : 1);
        m_hBmpOld = SelectBitmap(m_bmp);
        // Shifts drawing into the small bitmap. For a rectangle from 100, 50 to 300, 150 the
        // bitmap is 200 by 100 and the origin -100, -50, so a point drawn at 100, 50 lands on
        // pixel 0, 0.
        SetViewportOrg(-m_rcPaint.left, -m_rcPaint.top);
    }
    ~CMemoryDC()
    {
        ::BitBlt(m_hDCOriginal, m_rcPaint.left, m_rcPaint.top, m_rcPaint.right - m_rcPaint.left,
                 m_rcPaint.bottom - m_rcPaint.top, m_hDC, m_rcPaint.left, m_rcPaint.top, SRCCOPY);
        // After this body the member m_bmp is deleted first and the base deletes the context last.
        // The bitmap must be deselected by then, or its deletion would fail.
        SelectBitmap(m_hBmpOld);
    }
};

// Painting through an off-screen buffer: T draws in DoPaint. With a device
// context in wParam (WM_PRINTCLIENT, or a WM_PAINT sent with one) the buffer
// covers the client rectangle; otherwise the paint rectangle.
template <class T>
class CDoubleBufferImpl {
public:
    // T hides this with its own DoPaint. The context has the origin shifted, and the copy back
    // depends on it, so T must restore any origin it changes.
    void DoPaint(CDCHandle dc) { (void)dc; }

    BEGIN_MSG_MAP(CDoubleBufferImpl)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
    END_MSG_MAP()

    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }

    LRESULT OnPaint(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        T* pT = static_cast<T*>(this);
        // The caller's context is used as it is, without BeginPaint or EndPaint, because it
        // belongs to the sender of the message.
        if (wParam) {
            RECT rc;
            ::GetClientRect(pT->m_hWnd, &rc);
            CMemoryDC dcMem(reinterpret_cast<HDC>(wParam), rc);
            pT->DoPaint(CDCHandle(dcMem.m_hDC));
        } else {
            CPaintDC dc(pT->m_hWnd);
            // Declared after dc, so it is destroyed first: the buffer is copied to the window
            // before EndPaint releases the context.
            CMemoryDC dcMem(dc.m_hDC, dc.m_ps.rcPaint);
            pT->DoPaint(CDCHandle(dcMem.m_hDC));
        }
        return 0;
    }
};

// A window class with buffered painting built in. Its map only chains to CDoubleBufferImpl, so a T
// with a message map of its own must chain to one of the two for painting to work.
template <class T, class TBase = ATL::CWindow, class TWinTraits = ATL::CControlWinTraits>
class CDoubleBufferWindowImpl : public ATL::CWindowImpl<T, TBase, TWinTraits>, public CDoubleBufferImpl<T> {
public:
    BEGIN_MSG_MAP(CDoubleBufferWindowImpl)
    CHAIN_MSG_MAP(CDoubleBufferImpl<T>)
    END_MSG_MAP()
};

}  // namespace WTL
