#pragma once
// A message-only window that a filter graph posts its notification message
// to: the window drains the graph's event queue on its own thread and turns
// the events it knows into calls of an observer.
#include <windows.h>

// windowsx.h (pulled in by the DirectShow headers) would rename the
// window template's member.
#ifdef SubclassWindow
#undef SubclassWindow
#endif
#include <atlbase.h>
#include <atlwin.h>

struct IMediaEventEx;

class CDSMessageWndObserver {
public:
    virtual ~CDSMessageWndObserver() = default;
    virtual void OnErrorAbort() {}
    virtual void OnPaused() {}
    // The end of the stream or of a segment.
    virtual void OnComplete() {}
    virtual void OnUserAbort() {}
};

// The message the graph is told to post (WM_APP + 1).
constexpr UINT kGraphEventMessage = 0x8001;

class CDSMessageWnd : public ATL::CWindowImpl<CDSMessageWnd, ATL::CWindow, ATL::CWinTraits<WS_CHILD | WS_VISIBLE, 0>> {
public:
    DECLARE_WND_CLASS(L"LensmarkGraphEvents")

    // Destroys an earlier window (and forgets its event source), then creates
    // the message-only window; its handle, or null.
    HWND Create();
    // Destroys the window when there is one; always forgets the event source.
    void Destroy();

    BEGIN_MSG_MAP(CDSMessageWnd)
    MESSAGE_HANDLER(kGraphEventMessage, OnGraphEvent)
    END_MSG_MAP()

    LRESULT OnGraphEvent(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

    // Not owned: the graph's owner clears it when it releases the graph.
    IMediaEventEx* m_pEvent = nullptr;
    CDSMessageWndObserver* m_pObserver = nullptr;
};
