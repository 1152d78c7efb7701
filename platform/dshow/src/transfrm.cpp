/*
 * Turns one input stream into one output stream, passing samples through Transform into buffers
 * from the output pin's allocator. The two pins hold little logic: they forward connection, type
 * and streaming calls to the filter, which they reach through m_pTransformFilter. Connecting
 * starts at the input, since the output's types depend on the input's. Two locks divide the work:
 * m_csFilter guards state changes and flushing, m_csReceive guards samples and end of stream.
 * Where both are needed, m_csFilter is taken first. StartStreaming and StopStreaming bracket the
 * streaming period.
 */
#include "transfrm.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace {

HRESULT CopyId(LPCWSTR id, LPWSTR* out)
{
    CheckPointer(out, E_POINTER);
    size_t bytes = (wcslen(id) + 1) * sizeof(WCHAR);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*out == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(*out, id, bytes);
    return S_OK;
}

}  // namespace

// --- CTransformInputPin

CTransformInputPin::CTransformInputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                                       LPCWSTR pName)
    : CBaseInputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter)
{}

STDMETHODIMP CTransformInputPin::QueryId(LPWSTR* Id) { return CopyId(L"In", Id); }

HRESULT CTransformInputPin::CheckConnect(IPin* pPin)
{
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pPin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CheckConnect(pPin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* mtIn)
{
    HRESULT hr = m_pTransformFilter->CheckInputType(mtIn);
    // S_FALSE is a refusal as well, so the test is for S_OK and not for FAILED.
    if (hr != S_OK)
        return hr;
    // With the output already connected the new input must still fit it.
    CTransformOutputPin* out = m_pTransformFilter->m_pOutput;
    if (out != nullptr && out->IsConnected()) {
        return m_pTransformFilter->CheckTransform(mtIn, &out->CurrentMediaType());
    }
    return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* mt)
{
    // The pin stores the type first, so the filter already finds it in CurrentMediaType when it is
    // told.
    HRESULT hr = CBasePin::SetMediaType(mt);
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_INPUT, mt);
}

HRESULT CTransformInputPin::CheckStreaming()
{
    // Receive needs somewhere to put its result, so a missing output connection stops samples
    // here; the filter's Receive relies on this and uses m_pOutput without a check.
    CTransformOutputPin* out = m_pTransformFilter->m_pOutput;
    if (out == nullptr || !out->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseInputPin::CheckStreaming();
}

STDMETHODIMP CTransformInputPin::EndOfStream()
{
    // Shares the lock with Receive, so the end of stream cannot overtake a sample still being
    // transformed.
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return m_pTransformFilter->EndOfStream();
}

STDMETHODIMP CTransformInputPin::BeginFlush()
{
    // Takes m_csFilter and not m_csReceive: a Receive blocked downstream holds the latter, and
    // this flush is what sets it free.
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || m_pTransformFilter->m_pOutput == nullptr || !m_pTransformFilter->m_pOutput->IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    // This pin starts refusing samples before downstream is flushed, so late ones are turned away
    // here. EndFlush goes the other way round: downstream is ready before this pin accepts samples
    // again.
    HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->BeginFlush();
}

STDMETHODIMP CTransformInputPin::EndFlush()
{
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || m_pTransformFilter->m_pOutput == nullptr || !m_pTransformFilter->m_pOutput->IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    HRESULT hr = m_pTransformFilter->EndFlush();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    CBasePin::NewSegment(tStart, tStop, dRate);
    return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* pSample)
{
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    // The base checks the pin's state and the sample; S_FALSE, as during a flush, goes back to the
    // caller without a transform.
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK)
        return hr;
    return m_pTransformFilter->Receive(pSample);
}

// --- CTransformOutputPin

CTransformOutputPin::CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                                         LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter)
{}

STDMETHODIMP CTransformOutputPin::QueryId(LPWSTR* Id) { return CopyId(L"Out", Id); }

HRESULT CTransformOutputPin::CheckConnect(IPin* pPin)
{
    // The output's types follow from the input's: connect the input first.
    CTransformInputPin* in = m_pTransformFilter->m_pInput;
    if (in == nullptr || !in->IsConnected())
        return E_UNEXPECTED;
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
    if (FAILED(hr))
        return hr;
    return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin)
{
    // The base class settles the allocator, which leads to DecideBufferSize, so the filter hears
    // of the connection before it must size buffers.
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
    if (FAILED(hr))
        return hr;
    return CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp)
{
    return m_pTransformFilter->DecideBufferSize(pAlloc, pProp);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* mtOut)
{
    CTransformInputPin* in = m_pTransformFilter->m_pInput;
    if (in == nullptr || !in->IsConnected())
        return E_INVALIDARG;
    return m_pTransformFilter->CheckTransform(&in->CurrentMediaType(), mtOut);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CBasePin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmt);
}

HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    CTransformInputPin* in = m_pTransformFilter->m_pInput;
    if (in == nullptr || !in->IsConnected())
        return E_UNEXPECTED;
    return m_pTransformFilter->GetMediaType(iPosition, pMediaType);
}

STDMETHODIMP CTransformOutputPin::Notify(IBaseFilter* /*pSender*/, Quality q)
{
    HRESULT hr = m_pTransformFilter->AlterQuality(q);
    // S_FALSE means the filter did not act on the message. It is not passed upstream; the sender
    // gets E_NOTIMPL.
    if (hr != S_FALSE)
        return hr;
    return E_NOTIMPL;
}

// --- CTransformFilter

CTransformFilter::CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid)
{}

CTransformFilter::~CTransformFilter()
{
    delete m_pInput;
    delete m_pOutput;
}

// Creates both pins on the first call, whatever n is, and hands them out as 0 for input and 1 for
// output. If either cannot be made the result is null even for the other, and the next call tries
// again for the missing one.
CBasePin* CTransformFilter::GetPin(int n)
{
    CAutoLock lock(&m_csFilter);
    if (m_pInput == nullptr) {
        HRESULT hr = S_OK;
        m_pInput = new (std::nothrow) CTransformInputPin(NAME("transform input pin"), this, &hr, L"XForm In");
        if (m_pInput == nullptr || FAILED(hr)) {
            delete m_pInput;
            m_pInput = nullptr;
            return nullptr;
        }
    }
    if (m_pOutput == nullptr) {
        HRESULT hr = S_OK;
        m_pOutput = new (std::nothrow) CTransformOutputPin(NAME("transform output pin"), this, &hr, L"XForm Out");
        if (m_pOutput == nullptr || FAILED(hr)) {
            delete m_pOutput;
            m_pOutput = nullptr;
            return nullptr;
        }
    }
    if (n == 0)
        return m_pInput;
    if (n == 1)
        return m_pOutput;
    return nullptr;
}

STDMETHODIMP CTransformFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    CheckPointer(ppPin, E_POINTER);
    CheckPointer(Id, E_POINTER);
    CBasePin* pin = nullptr;
    // These are the names from QueryId, not the pin names given in GetPin, which are left to the
    // base class.
    if (wcscmp(Id, L"In") == 0)
        pin = GetPin(0);
    else if (wcscmp(Id, L"Out") == 0)
        pin = GetPin(1);
    if (pin != nullptr)
        return GetInterface(static_cast<IPin*>(pin), reinterpret_cast<void**>(ppPin));
    return CBaseFilter::FindPin(Id, ppPin);
}

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION direction, IPin* /*pReceivePin*/)
{
    // A new input type may change what the output offers.
    if (direction == PINDIR_INPUT && m_pOutput != nullptr)
        m_pOutput->IncrementTypeVersion();
    return S_OK;
}

STDMETHODIMP CTransformFilter::Stop()
{
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Stopped)
        return S_OK;
    // StartStreaming runs only with both pins connected, so without them there is nothing to undo.
    if (m_pInput == nullptr || !m_pInput->IsConnected() || m_pOutput == nullptr || !m_pOutput->IsConnected()) {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
        return S_OK;
    }
    // Decommitting the input's allocator first stops new samples arriving;
    // then wait for the one in flight.
    m_pInput->Inactive();
    CAutoLock receive(&m_csReceive);
    // With m_csReceive held no Transform is running, so the output can be decommitted and
    // StopStreaming can release what Transform uses.
    m_pOutput->Inactive();
    HRESULT hr = StopStreaming();
    m_State = State_Stopped;
    m_bEOSDelivered = FALSE;
    return hr;
}

STDMETHODIMP CTransformFilter::Pause()
{
    CAutoLock lock(&m_csFilter);
    HRESULT hr = S_OK;
    if (m_State == State_Paused)
        return S_OK;
    if (m_pInput == nullptr || !m_pInput->IsConnected()) {
        // Nothing will ever come: tell downstream at once.
        if (m_pOutput != nullptr && m_pOutput->IsConnected() && !m_bEOSDelivered) {
            m_pOutput->DeliverEndOfStream();
            m_bEOSDelivered = TRUE;
        }
        m_State = State_Paused;
        return S_OK;
    }
    if (m_pOutput == nullptr || !m_pOutput->IsConnected()) {
        m_State = State_Paused;
        return S_OK;
    }
    // Going from running back to paused must not start streaming twice. From stopped,
    // StartStreaming comes before the base class activates the pins, so the filter is prepared
    // before the first sample arrives.
    if (m_State == State_Stopped) {
        CAutoLock receive(&m_csReceive);
        hr = StartStreaming();
        if (FAILED(hr))
            return hr;
    }
    m_bSampleSkipped = FALSE;
    m_bQualityChanged = FALSE;
    return CBaseFilter::Pause();
}

// Gets a buffer from the output pin and copies the input's times and flags to it. The caller owns
// the reference returned through ppOutSample. When no buffer can be had, m_bSampleSkipped keeps
// its value, so a pending discontinuity is marked on a later sample.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample)
{
    DWORD flags = 0;
    if (m_bSampleSkipped)
        flags |= AM_GBF_PREVFRAMESKIPPED;
    if (pSample->IsSyncPoint() != S_OK)
        flags |= AM_GBF_NOTASYNCPOINT;
    IMediaSample* out = nullptr;
    REFERENCE_TIME start = 0, end = 0;
    // Three outcomes: both times, a start without an end (a success code other than S_OK), or no
    // time. With a start alone, start is passed on and the end pointer is null.
    HRESULT timeHr = pSample->GetTime(&start, &end);
    bool timed = SUCCEEDED(timeHr);
    HRESULT hr =
        m_pOutput->GetDeliveryBuffer(&out, timed ? &start : nullptr, timed && timeHr == S_OK ? &end : nullptr, flags);
    if (FAILED(hr))
        return hr;
    if (timed)
        out->SetTime(&start, timeHr == S_OK ? &end : nullptr);
    out->SetSyncPoint(pSample->IsSyncPoint() == S_OK);
    out->SetPreroll(pSample->IsPreroll() == S_OK);
    // A dropped sample leaves a gap: if the second of three is dropped, the third goes out marked
    // as discontinuous even when its input was not.
    out->SetDiscontinuity(m_bSampleSkipped || pSample->IsDiscontinuity() == S_OK);
    LONGLONG mediaStart = 0, mediaEnd = 0;
    if (pSample->GetMediaTime(&mediaStart, &mediaEnd) == S_OK)
        out->SetMediaTime(&mediaStart, &mediaEnd);
    m_bSampleSkipped = FALSE;
    *ppOutSample = out;
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample)
{
    IMediaSample* out = nullptr;
    HRESULT hr = InitializeOutputSample(pSample, &out);
    if (FAILED(hr))
        return hr;
    hr = Transform(pSample, out);
    if (FAILED(hr)) {
        out->Release();
        // The stream cannot go on; the graph hears of it, the caller gets the code.
        NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
    }
    if (hr == S_OK) {
        // The downstream result goes back to the sender; anything but S_OK makes a source such as
        // CSourceStream stop pushing.
        hr = m_pOutput->Deliver(out);
        m_bSampleSkipped = FALSE;
    } else {
        // S_FALSE: the filter chose to drop this sample.
        m_bSampleSkipped = TRUE;
        // A drop is no error, and returning S_FALSE would tell the sender to stop.
        hr = S_OK;
    }
    out->Release();
    return hr;
}

HRESULT CTransformFilter::EndOfStream()
{
    if (m_pOutput == nullptr)
        return S_OK;
    // Pause reads this flag so as not to send a second end of stream.
    m_bEOSDelivered = TRUE;
    return m_pOutput->DeliverEndOfStream();
}

HRESULT CTransformFilter::BeginFlush()
{
    if (m_pOutput == nullptr)
        return S_OK;
    return m_pOutput->DeliverBeginFlush();
}

HRESULT CTransformFilter::EndFlush()
{
    if (m_pOutput == nullptr)
        return S_OK;
    return m_pOutput->DeliverEndFlush();
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    if (m_pOutput == nullptr || !m_pOutput->IsConnected())
        return S_OK;
    return m_pOutput->DeliverNewSegment(tStart, tStop, dRate);
}
