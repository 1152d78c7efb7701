/*
 * Wraps a Win32 event and a worker thread that is driven by requests. CallWorker stores a
 * parameter, signals m_EventSend and waits on m_EventComplete; the worker reads it through
 * GetRequest or CheckRequest and answers with Reply, which wakes the caller. Holding m_AccessLock
 * through the exchange keeps to one request at a time.
 */
#include "wxutil.h"

CAMEvent::CAMEvent(BOOL fManualReset, HRESULT* phr)
{
    m_hEvent = CreateEventW(nullptr, fManualReset, FALSE, nullptr);
    if (m_hEvent == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
}

CAMEvent::~CAMEvent()
{
    if (m_hEvent != nullptr)
        CloseHandle(m_hEvent);
}

// Send is manual-reset so that a request can be looked at repeatedly until Reply; complete is
// auto-reset, so a reply releases one wait.
CAMThread::CAMThread(HRESULT* phr) : m_EventSend(TRUE, phr), m_EventComplete(FALSE, phr) {}

CAMThread::~CAMThread() { Close(); }

DWORD WINAPI CAMThread::InitialThreadProc(LPVOID pv)
{
    auto* thread = static_cast<CAMThread*>(pv);
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    DWORD result = thread->ThreadProc();
    if (SUCCEEDED(hr))
        CoUninitialize();
    return result;
}

BOOL CAMThread::Create()
{
    CAutoLock lock(&m_AccessLock);
    if (ThreadExists())
        return FALSE;
    DWORD id = 0;
    m_hThread = CreateThread(nullptr, 0, InitialThreadProc, this, 0, &id);
    return m_hThread != nullptr;
}

void CAMThread::Close()
{
    HANDLE thread = InterlockedExchangePointer(&m_hThread, nullptr);
    if (thread != nullptr) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

DWORD CAMThread::CallWorker(DWORD dwParam)
{
    CAutoLock lock(&m_AccessLock);
    if (!ThreadExists())
        return static_cast<DWORD>(E_FAIL);
    m_dwParam = dwParam;
    m_EventSend.Set();
    m_EventComplete.Wait();
    return m_dwReturnVal;
}

DWORD CAMThread::GetRequest()
{
    m_EventSend.Wait();
    return m_dwParam;
}

// Looks without taking: the request stays pending until Reply.
BOOL CAMThread::CheckRequest(DWORD* pParam)
{
    if (!m_EventSend.Check())
        return FALSE;
    if (pParam != nullptr)
        *pParam = m_dwParam;
    return TRUE;
}

void CAMThread::Reply(DWORD dw)
{
    m_dwReturnVal = dw;
    // Reset before waking the caller: afterwards it could wipe out the caller's next request.
    m_EventSend.Reset();
    m_EventComplete.Set();
}
