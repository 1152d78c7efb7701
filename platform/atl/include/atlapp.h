// Application: message loops with their filters and idle handlers, and the
// application module that keeps one loop per thread.
#pragma once

#include "atlbase.h"
#include "atlwin.h"

#include <map>
#include <vector>

namespace WTL {

using namespace ATL;

class CMessageFilter {
public:
    virtual BOOL PreTranslateMessage(MSG* pMsg) = 0;
};

class CIdleHandler {
public:
    virtual BOOL OnIdle() = 0;
};

class CMessageLoop {
public:
    std::vector<CMessageFilter*> m_aMsgFilter;
    std::vector<CIdleHandler*> m_aIdleHandler;
    MSG m_msg{};

    virtual ~CMessageLoop() = default;

    BOOL AddMessageFilter(CMessageFilter* p)
    {
        m_aMsgFilter.push_back(p);
        return TRUE;
    }
    BOOL RemoveMessageFilter(CMessageFilter* p) { return Remove(m_aMsgFilter, p); }
    BOOL AddIdleHandler(CIdleHandler* p)
    {
        m_aIdleHandler.push_back(p);
        return TRUE;
    }
    BOOL RemoveIdleHandler(CIdleHandler* p) { return Remove(m_aIdleHandler, p); }

    // Runs until WM_QUIT; the quit value is the result. Idle handlers run
    // each time the queue has emptied after a message that counts.
    int Run()
    {
        BOOL bDoIdle = TRUE;
        int nIdleCount = 0;
        for (;;) {
            while (bDoIdle && !::PeekMessage(&m_msg, nullptr, 0, 0, PM_NOREMOVE)) {
                if (!OnIdle(nIdleCount++))
                    bDoIdle = FALSE;
            }
            BOOL bRet = ::GetMessage(&m_msg, nullptr, 0, 0);
            if (bRet == -1)
                continue;
            if (!bRet)
                break;
            if (!PreTranslateMessage(&m_msg)) {
                ::TranslateMessage(&m_msg);
                ::DispatchMessage(&m_msg);
            }
            if (IsIdleMessage(&m_msg)) {
                bDoIdle = TRUE;
                nIdleCount = 0;
            }
        }
        return static_cast<int>(m_msg.wParam);
    }

    static BOOL IsIdleMessage(MSG* pMsg)
    {
        switch (pMsg->message) {
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
        case WM_PAINT:
        case 0x0118:  // WM_SYSTIMER (caret blink)
            return FALSE;
        default: return TRUE;
        }
    }

    // The filter added last sees a message first; one that answers TRUE
    // consumes it.
    virtual BOOL PreTranslateMessage(MSG* pMsg)
    {
        for (size_t i = m_aMsgFilter.size(); i-- > 0;) {
            if (i >= m_aMsgFilter.size())
                continue;  // a filter removed itself or others
            CMessageFilter* f = m_aMsgFilter[i];
            if (f && f->PreTranslateMessage(pMsg))
                return TRUE;
        }
        return FALSE;
    }

    virtual BOOL OnIdle(int nIdleCount)
    {
        (void)nIdleCount;
        for (size_t i = 0; i < m_aIdleHandler.size(); ++i) {
            CIdleHandler* h = m_aIdleHandler[i];
            if (h)
                h->OnIdle();
        }
        return FALSE;  // once per empty queue
    }

private:
    template <class P>
    static BOOL Remove(std::vector<P*>& v, P* p)
    {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (*it == p) {
                v.erase(it);
                return TRUE;
            }
        }
        return FALSE;
    }
};

class CAppModule : public CComModule {
public:
    DWORD m_dwMainThreadID = 0;

    HRESULT Init(_ATL_OBJMAP_ENTRY* pObjMap, HINSTANCE hInstance, const GUID* pLibID = nullptr)
    {
        m_dwMainThreadID = ::GetCurrentThreadId();
        return CComModule::Init(pObjMap, hInstance, pLibID);
    }
    void Term()
    {
        {
            CComCritSecLock lock(m_csMsgLoop);
            m_loops.clear();
        }
        CComModule::Term();
    }

    BOOL AddMessageLoop(CMessageLoop* pMsgLoop)
    {
        CComCritSecLock lock(m_csMsgLoop);
        return m_loops.emplace(::GetCurrentThreadId(), pMsgLoop).second;
    }
    BOOL RemoveMessageLoop()
    {
        CComCritSecLock lock(m_csMsgLoop);
        return m_loops.erase(::GetCurrentThreadId()) != 0;
    }
    CMessageLoop* GetMessageLoop(DWORD dwThreadID = ::GetCurrentThreadId())
    {
        CComCritSecLock lock(m_csMsgLoop);
        auto it = m_loops.find(dwThreadID);
        return it == m_loops.end() ? nullptr : it->second;
    }

private:
    CComCriticalSection m_csMsgLoop;
    std::map<DWORD, CMessageLoop*> m_loops;
};

// The application's module; set by the CAppModule the program declares.
inline CAppModule* AtlGetAppModule() { return static_cast<CAppModule*>(ATL::_pModule); }

}  // namespace WTL

#ifndef _WTL_NO_AUTOMATIC_NAMESPACE
using namespace WTL;
#endif
