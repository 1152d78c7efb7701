// The media grabber renderer. Two frame buffers sit between the graph's
// streaming thread and the worker: the renderer copies into a free (or the
// not yet taken) buffer and never waits; the worker hands ready buffers to
// the callback, oldest first.
#include "measure/capture/MediaGrabber.h"

#include <streams.h>

#include <new>

#include "MediaGrabberImpl_win.h"

CMediaGrabberInputPin::CMediaGrabberInputPin(CMediaGrabberImpl* pRenderer, HRESULT* phr)
    : CRendererInputPin(pRenderer, phr, L"In"), m_pGrabber(pRenderer)
{}

HRESULT CMediaGrabberInputPin::Active()
{
    // The buffers have to exist before the base class lets samples through, because DoRenderSample
    // drops frames while they are null.
    m_pGrabber->StartWorker();
    return CRendererInputPin::Active();
}

HRESULT CMediaGrabberInputPin::Inactive()
{
    // This sets both states to -1 first, so a sample that arrives from then on is dropped.
    m_pGrabber->StopWorker();
    return CRendererInputPin::Inactive();
}

CMediaGrabberImpl::CMediaGrabberImpl(HRESULT* phr)
    : CBaseRenderer(CLSID_MediaGrabber, NAME("Convert Media Grabber"), nullptr, phr)
{
    // Manual reset: a signal sent while the callback runs stays set until Work or StartWorker
    // clears it.
    m_hFrameEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CMediaGrabberImpl::~CMediaGrabberImpl()
{
    // The worker waits on the event and reads the buffers, so it has to end before either goes
    // away.
    StopWorker();
    if (m_hFrameEvent != nullptr)
        CloseHandle(m_hFrameEvent);
    FreeBuffers();
}

void CMediaGrabberImpl::FreeBuffers()
{
    for (BYTE*& b : m_pBuffer) {
        delete[] b;
        b = nullptr;
    }
}

CMediaGrabber* CMediaGrabber::Create()
{
    HRESULT hr = S_OK;
    auto* grabber = new (std::nothrow) CMediaGrabberImpl(&hr);
    if (grabber == nullptr)
        return nullptr;
    if (SUCCEEDED(hr))
        grabber->AddRef();
    return grabber;
}

void CMediaGrabberImpl::SetCallback(CMediaGrabberCallback* callback) { m_pCallback = callback; }

int CMediaGrabberImpl::GetFilter(IBaseFilter** filter)
{
    if (filter == nullptr)
        return 0;
    *filter = nullptr;
    // On success the caller owns the reference taken here. The return value is 0 in either case,
    // so *filter tells whether it worked.
    NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter));
    return 0;
}

void CMediaGrabberImpl::GetVideoSize(int* width, int* height)
{
    if (width != nullptr)
        *width = m_nWidth;
    if (height != nullptr)
        *height = m_nHeight;
}

CBasePin* CMediaGrabberImpl::GetPin(int n)
{
    if (n != 0)
        return nullptr;
    CAutoLock lock(&m_InterfaceLock);
    // The pin is made on first request, in place of the base class's own, so that its Active and
    // Inactive drive the worker.
    if (m_pInputPin == nullptr) {
        HRESULT hr = S_OK;
        m_pInputPin = new (std::nothrow) CMediaGrabberInputPin(this, &hr);
        if (m_pInputPin != nullptr && FAILED(hr)) {
            delete m_pInputPin;
            m_pInputPin = nullptr;
        }
    }
    return m_pInputPin;
}

HRESULT CMediaGrabberImpl::CheckMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    // StartWorker counts on the four bytes per pixel of RGB32, and SetMediaType on the
    // VIDEOINFOHEADER layout.
    if (IsEqualGUID(*pmt->Type(), MEDIATYPE_Video) && IsEqualGUID(*pmt->FormatType(), FORMAT_VideoInfo) &&
        IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_RGB32)) {
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CMediaGrabberImpl::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CBaseRenderer::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    if (pmt->Format() == nullptr || pmt->FormatLength() < sizeof(VIDEOINFOHEADER))
        return E_UNEXPECTED;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->Format());
    // A negative height marks a top-down picture. Only the size is kept, so -480 and 480 both give
    // 480 and the row order is not recorded.
    m_nHeight = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
    m_nWidth = vih->bmiHeader.biWidth;
    return S_OK;
}

HRESULT CMediaGrabberImpl::DoRenderSample(IMediaSample* pMediaSample)
{
    BYTE* data = nullptr;
    if (FAILED(pMediaSample->GetPointer(&data)) || data == nullptr)
        return S_OK;
    int chosen;
    {
        CAutoLock lock(&m_StateLock);
        // Stopped, or the buffers could not be allocated. S_OK drops the frame without reporting
        // an error to the graph.
        if (m_nState[0] < 0 || m_nState[1] < 0 || m_pBuffer[0] == nullptr || m_pBuffer[1] == nullptr)
            return S_OK;
        // The buffer in state 3 must not be touched, as the callback is reading it. States 2 and 0
        // choose buffer 1; 3 and 2 also choose 1, replacing the frame that waits there; 2 and 3
        // choose 0.
        if (m_nState[0] == 0) {
            chosen = 0;
        } else if (m_nState[1] != 0 && m_nState[0] != 3) {
            chosen = 0;
        } else {
            chosen = 1;
        }
        // State 1 keeps the worker off this buffer while the copy runs outside the lock.
        m_nState[chosen] = 1;
    }
    // A sample shorter than a frame (a broken upstream) fills what it has.
    LONG length = pMediaSample->GetActualDataLength();
    size_t bytes = static_cast<size_t>(m_nFrameSize);
    if (length >= 0 && static_cast<size_t>(length) < bytes)
        bytes = static_cast<size_t>(length);
    memcpy(m_pBuffer[chosen], data, bytes);
    {
        CAutoLock lock(&m_StateLock);
        m_nState[chosen] = 2;
        m_nReady[chosen] = ++m_nSequence;
        SetEvent(m_hFrameEvent);
    }
    return S_OK;
}

void CMediaGrabberImpl::StartWorker()
{
    // An earlier worker has to be gone before its buffers are replaced. The call also leaves the
    // states at -1 and the event set, which is undone below.
    StopWorker();
    CAutoLock lock(&m_StateLock);
    FreeBuffers();
    m_nState[0] = m_nState[1] = 0;
    // Four bytes per pixel: 640 by 480 gives 1,228,800 bytes.
    m_nFrameSize = m_nHeight * m_nWidth * 4;
    for (BYTE*& b : m_pBuffer)
        b = new (std::nothrow) BYTE[m_nFrameSize > 0 ? m_nFrameSize : 1];
    if (m_pBuffer[0] == nullptr || m_pBuffer[1] == nullptr) {
        FreeBuffers();
        return;
    }
    ResetEvent(m_hFrameEvent);
    // Set before the thread exists, since Work tests it first and would otherwise return at once.
    m_bRunning = 1;
    m_hWorker = CreateThread(nullptr, 0, WorkerProc, this, 0, nullptr);
    if (m_hWorker == nullptr)
        m_bRunning = 0;
}

void CMediaGrabberImpl::StopWorker()
{
    {
        CAutoLock lock(&m_StateLock);
        m_nState[0] = m_nState[1] = -1;
        m_bRunning = 0;
        // Wakes a worker that is waiting for a frame; it then sees the -1 states and returns.
        SetEvent(m_hFrameEvent);
    }
    // The exchange gives the handle to one caller only, so it is waited on and closed once.
    HANDLE worker = InterlockedExchangePointer(&m_hWorker, nullptr);
    if (worker != nullptr) {
        // The callback may be sending this thread a message; keep answering.
        for (;;) {
            DWORD r = MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT);
            if (r != WAIT_OBJECT_0 + 1)
                break;
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
        }
        CloseHandle(worker);
    }
    // The lock is not held during the wait, because the worker needs it to finish. Freeing comes
    // last, since the callback may read a buffer until the worker ends.
    CAutoLock lock(&m_StateLock);
    FreeBuffers();
}

DWORD WINAPI CMediaGrabberImpl::WorkerProc(LPVOID self)
{
    static_cast<CMediaGrabberImpl*>(self)->Work();
    return 0;
}

void CMediaGrabberImpl::Work()
{
    while (m_bRunning == 1) {
        WaitForSingleObject(m_hFrameEvent, INFINITE);
        // Every ready buffer is handed out before the next wait: a frame that
        // lands while the callback runs is not left for a later wake-up.
        for (;;) {
            int taken = -1;
            BYTE* buffer = nullptr;
            {
                CAutoLock lock(&m_StateLock);
                // Reset before the states are read and under the lock that guards SetEvent, so a
                // frame stored later sets the event again and is not missed.
                ResetEvent(m_hFrameEvent);
                if (m_nState[0] < 0 || m_nState[1] < 0)
                    return;
                bool ready0 = m_nState[0] == 2, ready1 = m_nState[1] == 2;
                if (ready0 && ready1) {
                    taken = m_nReady[0] < m_nReady[1] ? 0 : 1;
                } else if (ready0) {
                    taken = 0;
                } else if (ready1) {
                    taken = 1;
                }
                if (taken < 0)
                    break;
                // State 3 reserves the buffer for the callback, which may use the pointer only
                // until OnSample returns.
                m_nState[taken] = 3;
                buffer = m_pBuffer[taken];
            }
            CMediaGrabberCallback* callback = m_pCallback;
            if (callback != nullptr)
                callback->OnSample(buffer, m_nUser);
            CAutoLock lock(&m_StateLock);
            // StopWorker may have written -1 during the callback; writing 0 over it would hide the
            // stop from the next pass.
            if (m_nState[taken] == 3)
                m_nState[taken] = 0;
        }
    }
}
