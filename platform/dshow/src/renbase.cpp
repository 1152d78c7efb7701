/*
 * Receives samples on a single input pin, holds each until its presentation time and hands it to
 * DoRenderSample. The pin does the connection and streaming checks and forwards the rest to the
 * renderer. State changes run under m_InterfaceLock, while m_RendererLock guards the abort and
 * end-of-stream flags and the drawing itself. A streaming thread waits on events without holding
 * either lock, so Stop and BeginFlush can signal m_evAbort first and take the renderer lock
 * afterwards. Where both locks are needed, the interface lock is taken first.
 */
#include "renbase.h"

#include <initializer_list>

#include <cwchar>
#include <new>

// --- CRendererInputPin

CRendererInputPin::CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR Name)
    : CBaseInputPin(NAME("renderer input pin"), pRenderer, pRenderer->GetInterfaceLock(), phr, Name),
      m_pRenderer(pRenderer)
{}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* pmt) { return m_pRenderer->CheckMediaType(pmt); }

HRESULT CRendererInputPin::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CBaseInputPin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    // The base has stored the type by now, so the renderer's own setup sees the pin's current
    // format.
    return m_pRenderer->SetMediaType(pmt);
}

HRESULT CRendererInputPin::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = m_pRenderer->CompleteConnect(pReceivePin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CompleteConnect(pReceivePin);
}

HRESULT CRendererInputPin::BreakConnect()
{
    HRESULT hr = m_pRenderer->BreakConnect();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::Active() { return m_pRenderer->Active(); }

// Both halves run even if the renderer's fails, so the allocator is still decommitted. The
// renderer's error takes precedence in the result.
HRESULT CRendererInputPin::Inactive()
{
    HRESULT hr = m_pRenderer->Inactive();
    HRESULT hrBase = CBaseInputPin::Inactive();
    return FAILED(hr) ? hr : hrBase;
}

// The base checks come first, including a format change carried by the sample, so the renderer
// already has the new type when the sample reaches it. This call blocks until the sample is shown
// or abandoned.
STDMETHODIMP CRendererInputPin::Receive(IMediaSample* pMediaSample)
{
    HRESULT hr = CBaseInputPin::Receive(pMediaSample);
    if (hr != S_OK)
        return hr;
    return m_pRenderer->Receive(pMediaSample);
}

STDMETHODIMP CRendererInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return m_pRenderer->EndOfStream();
}

STDMETHODIMP CRendererInputPin::BeginFlush()
{
    // The pin starts refusing samples before the renderer aborts the current one, so no new sample
    // slips in behind it. EndFlush goes the other way round and reopens the pin last.
    CBaseInputPin::BeginFlush();
    return m_pRenderer->BeginFlush();
}

STDMETHODIMP CRendererInputPin::EndFlush()
{
    HRESULT hr = m_pRenderer->EndFlush();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::EndFlush();
}

// --- CBaseRenderer

CBaseRenderer::CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(pName, pUnk, &m_InterfaceLock, RenderClass)
{
    // Abort, running and complete are manual-reset events, because they describe a condition that
    // lasts. State change and timer are auto-reset, as each wakes one wait. Abort and complete
    // start signalled, which matches a stopped renderer.
    m_evAbort = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    m_evRunning = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_evStateChange = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_evComplete = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    m_evTimer = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_bAbort = TRUE;
    if ((m_evAbort == nullptr || m_evRunning == nullptr || m_evStateChange == nullptr || m_evComplete == nullptr ||
         m_evTimer == nullptr) &&
        phr != nullptr) {
        *phr = E_OUTOFMEMORY;
    }
}

CBaseRenderer::~CBaseRenderer()
{
    // The seeking object refers to the pin without a reference, so it goes before the pin.
    delete m_pPosition;
    delete m_pInputPin;
    for (HANDLE h : {m_evAbort, m_evRunning, m_evStateChange, m_evComplete, m_evTimer}) {
        if (h != nullptr)
            CloseHandle(h);
    }
}

STDMETHODIMP CBaseRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IAMFilterMiscFlags))
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    // The seeking object is created on first request and then reused. Passing the filter's owner
    // makes the interface share the filter's identity and lifetime. GetPin takes the same lock
    // again, which a critical section allows on one thread.
    if (IsEqualIID(riid, IID_IMediaSeeking)) {
        CAutoLock lock(&m_InterfaceLock);
        if (m_pPosition == nullptr) {
            HRESULT hr = S_OK;
            m_pPosition = new (std::nothrow) CPosPassThru(NAME("renderer seeking"), GetOwner(), &hr, GetPin(0));
            if (m_pPosition == nullptr)
                return E_OUTOFMEMORY;
        }
        return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Creates the one pin on first use and returns null for any index but 0. The pointer comes without
// an added reference, and the renderer stays its owner.
CBasePin* CBaseRenderer::GetPin(int n)
{
    CAutoLock lock(&m_InterfaceLock);
    if (n != 0)
        return nullptr;
    if (m_pInputPin == nullptr) {
        HRESULT hr = S_OK;
        m_pInputPin = new (std::nothrow) CRendererInputPin(this, &hr, L"In");
        if (m_pInputPin != nullptr && FAILED(hr)) {
            delete m_pInputPin;
            m_pInputPin = nullptr;
        }
    }
    return m_pInputPin;
}

STDMETHODIMP CBaseRenderer::FindPin(LPCWSTR Id, IPin** ppPin)
{
    CheckPointer(ppPin, E_POINTER);
    CheckPointer(Id, E_POINTER);
    CBasePin* pin = GetPin(0);
    if (pin != nullptr && (wcscmp(Id, L"In") == 0 || wcscmp(Id, pin->Name()) == 0)) {
        return GetInterface(static_cast<IPin*>(pin), reinterpret_cast<void**>(ppPin));
    }
    *ppPin = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseRenderer::Stop()
{
    CAutoLock lock(&m_InterfaceLock);
    if (m_State == State_Stopped)
        return S_OK;
    // Signalled before the renderer lock is taken: a thread waiting for its sample's time leaves
    // at once and does not delay the stop.
    SetEvent(m_evAbort);
    ResetEvent(m_evRunning);
    SignalStateChange();
    {
        // Waits for the sample being rendered; none starts after this.
        CAutoLock render(&m_RendererLock);
        m_bAbort = TRUE;
    }
    HRESULT hr = CBaseFilter::Stop();
    m_bEOS = FALSE;
    m_bEOSDelivered = FALSE;
    m_bHaveSample = FALSE;
    SetEvent(m_evComplete);
    OnStopStreaming();
    return hr;
}

STDMETHODIMP CBaseRenderer::Pause()
{
    CAutoLock lock(&m_InterfaceLock);
    FILTER_STATE old = m_State;
    // Only a start from the stopped state clears the flags of the previous run. Pausing a running
    // renderer keeps m_bEOS and the sample flag.
    if (old == State_Stopped) {
        {
            CAutoLock render(&m_RendererLock);
            m_bAbort = FALSE;
            m_bEOS = FALSE;
            m_bEOSDelivered = FALSE;
            m_bHaveSample = FALSE;
        }
        ResetEvent(m_evAbort);
        HRESULT hr = OnStartStreaming();
        if (FAILED(hr))
            return hr;
    }
    HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr))
        return hr;
    ResetEvent(m_evRunning);
    // Paused, the renderer waits for a sample to show before the pause is
    // complete; without a connection there is nothing to wait for.
    if (old == State_Stopped && m_pInputPin != nullptr && m_pInputPin->IsConnected()) {
        ResetEvent(m_evComplete);
    } else {
        SetEvent(m_evComplete);
    }
    SignalStateChange();
    return S_OK;
}

STDMETHODIMP CBaseRenderer::Run(REFERENCE_TIME StartTime)
{
    CAutoLock lock(&m_InterfaceLock);
    if (m_State == State_Running)
        return S_OK;
    HRESULT hr = CBaseFilter::Run(StartTime);
    if (FAILED(hr))
        return hr;
    SetEvent(m_evComplete);
    SetEvent(m_evRunning);
    SignalStateChange();
    // Without a connection no end of stream will ever arrive, so completion is reported at once.
    // The same happens if the stream ended while paused, since EndOfStream holds the event back
    // until Run.
    BOOL connected = m_pInputPin != nullptr && m_pInputPin->IsConnected();
    if (!connected || m_bEOS)
        SendEndOfStream();
    return S_OK;
}

// Takes no lock, so a long timeout does not hold up Stop or Run. While paused it waits for the
// first sample or the end of the stream; a timeout of 0 just polls.
STDMETHODIMP CBaseRenderer::GetState(DWORD dwMSecs, FILTER_STATE* State)
{
    CheckPointer(State, E_POINTER);
    *State = m_State;
    if (m_State != State_Paused)
        return S_OK;
    if (WaitForSingleObject(m_evComplete, dwMSecs) != WAIT_OBJECT_0)
        return VFW_S_STATE_INTERMEDIATE;
    return S_OK;
}

// Returns TRUE when the sample is due and FALSE when streaming was aborted. Each other wake-up
// goes round the loop and checks the state, clock and base time again. The caller must not hold
// the renderer lock.
BOOL CBaseRenderer::WaitForRenderTime(IMediaSample* pMediaSample)
{
    for (;;) {
        if (WaitForSingleObject(m_evAbort, 0) == WAIT_OBJECT_0)
            return FALSE;
        // While paused the sample is held here until Run or an abort.
        if (WaitForSingleObject(m_evRunning, 0) != WAIT_OBJECT_0) {
            HANDLE paused[2] = {m_evAbort, m_evRunning};
            WaitForMultipleObjects(2, paused, FALSE, INFINITE);
            continue;
        }
        REFERENCE_TIME start = 0, end = 0;
        IReferenceClock* clock = nullptr;
        REFERENCE_TIME base = 0;
        {
            // The clock gets its own reference under the lock, so it stays valid during the waits
            // that follow without it.
            CAutoLock lock(&m_RendererLock);
            clock = m_pClock;
            if (clock != nullptr)
                clock->AddRef();
            base = m_tStart;
        }
        // Without a clock or a time stamp there is nothing to wait for, so the sample is shown at
        // once.
        if (clock == nullptr || FAILED(pMediaSample->GetTime(&start, &end))) {
            if (clock != nullptr)
                clock->Release();
            return TRUE;
        }
        REFERENCE_TIME now = 0;
        clock->GetTime(&now);
        // Sample times count from the start of the run. With a base of 100000000 and a start of
        // 5000000 the sample is due when the clock reads 105000000.
        if (now >= base + start) {
            clock->Release();
            return TRUE;
        }
        DWORD_PTR cookie = 0;
        HRESULT hr = clock->AdviseTime(base, start, reinterpret_cast<HEVENT>(m_evTimer), &cookie);
        if (FAILED(hr)) {
            // A clock that cannot advise: poll it.
            clock->Release();
            // Times are in units of 100 ns, so dividing by 10000 gives milliseconds. 5000000
            // remaining units wait 500 ms; less than 1 ms is raised to 1, and more than 1000 is
            // cut to 1000 before the clock is read again.
            LONGLONG wait = (base + start - now) / 10000;
            HANDLE waits[2] = {m_evAbort, m_evStateChange};
            WaitForMultipleObjects(2, waits, FALSE, static_cast<DWORD>(wait < 1 ? 1 : wait > 1000 ? 1000 : wait));
            continue;
        }
        HANDLE waits[3] = {m_evAbort, m_evStateChange, m_evTimer};
        DWORD which = WaitForMultipleObjects(3, waits, FALSE, INFINITE);
        clock->Unadvise(cookie);
        clock->Release();
        // Index 2 is the timer, so the sample's time has come.
        if (which == WAIT_OBJECT_0 + 2)
            return TRUE;
        // Stopped, flushed or paused again: look at the state once more.
    }
}

HRESULT CBaseRenderer::Receive(IMediaSample* pMediaSample)
{
    {
        CAutoLock lock(&m_RendererLock);
        if (m_bAbort)
            return S_FALSE;
        if (m_bEOS)
            return VFW_E_SAMPLE_REJECTED_EOS;
        // Marks the first sample since a start or flush, so that OnReceiveFirstSample runs once
        // for it, even while paused.
        if (!m_bHaveSample) {
            m_bHaveSample = TRUE;
            OnReceiveFirstSample(pMediaSample);
        }
    }
    // A sample has arrived, which completes a pending pause and lets GetState return S_OK.
    SetEvent(m_evComplete);
    if (!WaitForRenderTime(pMediaSample))
        return S_FALSE;
    CAutoLock render(&m_RendererLock);
    // The lock was free during the wait, so a stop or flush may have come in between and the flag
    // has to be read again.
    if (m_bAbort)
        return S_FALSE;
    OnRenderStart(pMediaSample);
    HRESULT hr = DoRenderSample(pMediaSample);
    OnRenderEnd(pMediaSample);
    if (FAILED(hr)) {
        NotifyEvent(EC_ERRORABORT, hr, 0);
    }
    return hr;
}

HRESULT CBaseRenderer::EndOfStream()
{
    // Taking the renderer lock makes this wait for a sample that is being drawn.
    CAutoLock lock(&m_RendererLock);
    if (m_bAbort)
        return S_OK;
    m_bEOS = TRUE;
    SetEvent(m_evComplete);
    if (m_State == State_Running)
        return SendEndOfStream();
    return S_OK;
}

// Sends EC_COMPLETE at most once until a stop, a fresh start or a flush clears m_bEOSDelivered.
HRESULT CBaseRenderer::SendEndOfStream()
{
    if (m_bEOSDelivered)
        return S_OK;
    m_bEOSDelivered = TRUE;
    return NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT CBaseRenderer::BeginFlush()
{
    // The event releases a waiting Receive; the lock below then waits for one already drawing.
    // When this returns, nothing more is drawn until EndFlush.
    SetEvent(m_evAbort);
    SignalStateChange();
    CAutoLock render(&m_RendererLock);
    m_bAbort = TRUE;
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush()
{
    CAutoLock lock(&m_InterfaceLock);
    {
        CAutoLock render(&m_RendererLock);
        // A stopped renderer has to keep its abort state, which Pause clears on the next start.
        if (m_State == State_Stopped)
            return S_OK;
        m_bAbort = FALSE;
        m_bEOS = FALSE;
        m_bEOSDelivered = FALSE;
        m_bHaveSample = FALSE;
    }
    ResetEvent(m_evAbort);
    // The flush discarded the sample that was on hold, so the pause is incomplete again until a
    // new one arrives.
    if (m_State == State_Paused)
        ResetEvent(m_evComplete);
    return S_OK;
}
