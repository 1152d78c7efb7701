/*
 * Receives DirectShow graph notifications in a message-only window and forwards selected events to
 * an observer. Create and Destroy both drop the event pointer along with an existing window.
 */
#include "measure/capture/DSMessageWnd.h"

#include <dshow.h>

HWND CDSMessageWnd::Create()
{
    if (m_hWnd != nullptr) {
        if (::IsWindow(m_hWnd))
            DestroyWindow();
        m_hWnd = nullptr;
        m_pEvent = nullptr;
    }
    RECT rect = {0, 0, 128, 128};
    return ATL::CWindowImpl<CDSMessageWnd, ATL::CWindow, ATL::CWinTraits<WS_CHILD | WS_VISIBLE, 0>>::Create(
        HWND_MESSAGE, rect, nullptr, WS_CHILD | WS_VISIBLE, 0);
}

void CDSMessageWnd::Destroy()
{
    if (m_hWnd != nullptr) {
        // The handle may outlive its window, so it is checked before destruction.
        if (::IsWindow(m_hWnd))
            DestroyWindow();
        m_hWnd = nullptr;
    }
    m_pEvent = nullptr;
}

LRESULT CDSMessageWnd::OnGraphEvent(UINT, WPARAM, LPARAM, BOOL&)
{
    // One notification may stand for several queued events: drain them all.
    while (m_pEvent != nullptr) {
        long code = 0;
        LONG_PTR first = 0;
        LONG_PTR second = 0;
        // A zero timeout makes GetEvent fail at once on an empty queue, which ends the loop.
        if (FAILED(m_pEvent->GetEvent(&code, &first, &second, 0)))
            break;
        // Every fetched event is freed, even without an observer; the switch needs only the local
        // code.
        m_pEvent->FreeEventParams(code, first, second);
        if (m_pObserver == nullptr)
            continue;
        switch (code) {
        case EC_COMPLETE:
        case EC_END_OF_SEGMENT: m_pObserver->OnComplete(); break;
        case EC_USERABORT: m_pObserver->OnUserAbort(); break;
        case EC_ERRORABORT: m_pObserver->OnErrorAbort(); break;
        case EC_PAUSED: m_pObserver->OnPaused(); break;
        default: break;
        }
    }
    return 0;
}
