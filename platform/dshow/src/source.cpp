/*
 * Base for a filter that produces its own samples: CSource keeps a table of stream pins, and a
 * CSourceStream pushes samples downstream from a worker thread. A stream enters itself in the
 * table when constructed and leaves it when destroyed. Active commits the allocator, creates the
 * thread, then initialises and pauses it; Inactive decommits, then stops, exits and joins it.
 * ThreadProc answers these requests and runs DoBufferProcessingLoop, which takes a buffer, has
 * FillBuffer fill it and delivers it. The pin table and the state changes share the filter's state
 * lock.
 */
#include "source.h"

#include <cstring>
#include <cwchar>
#include <new>

CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT* /*phr*/)
    : CBaseFilter(pName, lpunk, &m_cStateLock, clsid)
{}

CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid) : CBaseFilter(pName, lpunk, &m_cStateLock, clsid) {}

CSource::~CSource()
{
    // Each stream removes itself from the table as it is deleted.
    while (m_iPins > 0)
        delete m_paStreams[m_iPins - 1];
    delete[] m_paStreams;
}

int CSource::GetPinCount()
{
    CAutoLock lock(&m_cStateLock);
    return m_iPins;
}

CBasePin* CSource::GetPin(int n)
{
    CAutoLock lock(&m_cStateLock);
    if (n < 0 || n >= m_iPins)
        return nullptr;
    return m_paStreams[n];
}

HRESULT CSource::AddPin(CSourceStream* pStream)
{
    CAutoLock lock(&m_cStateLock);
    // The new table is built before the old one is freed, so a failed allocation leaves the
    // existing pins as they were.
    auto* streams = new (std::nothrow) CSourceStream*[m_iPins + 1];
    if (streams == nullptr)
        return E_OUTOFMEMORY;
    for (int i = 0; i < m_iPins; ++i)
        streams[i] = m_paStreams[i];
    streams[m_iPins] = pStream;
    delete[] m_paStreams;
    m_paStreams = streams;
    ++m_iPins;
    IncrementPinVersion();
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pStream)
{
    CAutoLock lock(&m_cStateLock);
    for (int i = 0; i < m_iPins; ++i) {
        if (m_paStreams[i] != pStream)
            continue;
        // Closing the gap keeps indices contiguous, which the numbers from QueryId rely on:
        // removing index 1 of 3 moves entry 2 to 1, so the pin known as "3" becomes "2".
        for (int j = i + 1; j < m_iPins; ++j)
            m_paStreams[j - 1] = m_paStreams[j];
        --m_iPins;
        IncrementPinVersion();
        return S_OK;
    }
    return S_FALSE;
}

STDMETHODIMP CSource::FindPin(LPCWSTR Id, IPin** ppPin)
{
    CheckPointer(ppPin, E_POINTER);
    CheckPointer(Id, E_POINTER);
    // Stream pins are known by their number ("1" is the first) as well as
    // by their name.
    wchar_t* end = nullptr;
    long number = wcstol(Id, &end, 10);
    // The whole string must be a number: "2" gives index 1, while "2a", or a number with no pin
    // such as "0", is looked up by the base class.
    if (end != Id && *end == L'\0') {
        CBasePin* pin = GetPin(static_cast<int>(number) - 1);
        if (pin != nullptr)
            return GetInterface(static_cast<IPin*>(pin), reinterpret_cast<void**>(ppPin));
    }
    return CBaseFilter::FindPin(Id, ppPin);
}

int CSource::FindPinNumber(IPin* iPin)
{
    CAutoLock lock(&m_cStateLock);
    for (int i = 0; i < m_iPins; ++i) {
        if (static_cast<IPin*>(m_paStreams[i]) == iPin)
            return i;
    }
    return -1;
}

// --- CSourceStream

CSourceStream::CSourceStream(LPCTSTR pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName)
    : CAMThread(phr), CBaseOutputPin(pObjectName, pms, pms->pStateLock(), phr, pName), m_pFilter(pms)
{
    HRESULT hr = m_pFilter->AddPin(this);
    if (FAILED(hr) && phr != nullptr)
        *phr = hr;
}

CSourceStream::~CSourceStream() { m_pFilter->RemovePin(this); }

STDMETHODIMP CSourceStream::QueryId(LPWSTR* Id)
{
    CheckPointer(Id, E_POINTER);
    // Numbers start at 1, so the -1 for a pin missing from the table becomes 0 and is refused
    // below.
    int number = m_pFilter->FindPinNumber(this) + 1;
    if (number < 1)
        return VFW_E_NOT_FOUND;
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc(12 * sizeof(WCHAR)));
    if (*Id == nullptr)
        return E_OUTOFMEMORY;
    // Twelve characters hold the longest 32-bit int with its sign and terminator; the caller frees
    // the string with CoTaskMemFree.
    swprintf(*Id, 12, L"%d", number);
    return S_OK;
}

HRESULT CSourceStream::Active()
{
    CAutoLock lock(m_pFilter->pStateLock());
    if (m_pFilter->IsActive())
        return S_FALSE;
    if (!IsConnected())
        return S_OK;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    if (ThreadExists())
        return E_UNEXPECTED;
    if (!Create())
        return E_FAIL;
    hr = Init();
    if (FAILED(hr))
        return hr;
    return Pause();
}

HRESULT CSourceStream::Inactive()
{
    CAutoLock lock(m_pFilter->pStateLock());
    if (!IsConnected())
        return S_OK;
    // Decommit first: a thread waiting for a buffer wakes up with an error
    // and goes back to its requests.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (FAILED(hr))
        return hr;
    if (ThreadExists()) {
        hr = Stop();
        if (FAILED(hr))
            return hr;
        hr = Exit();
        if (FAILED(hr))
            return hr;
        // Waits for the thread to end while the state lock is held, so OnThreadDestroy must not
        // need that lock.
        Close();
    }
    return S_OK;
}

BOOL CSourceStream::CheckRequest(Command* pCom)
{
    DWORD param = 0;
    BOOL pending = CAMThread::CheckRequest(&param);
    if (pending && pCom != nullptr)
        *pCom = static_cast<Command>(param);
    return pending;
}

DWORD CSourceStream::ThreadProc()
{
    Command com;
    do {
        com = GetRequest();
        if (com != CMD_INIT)
            Reply(static_cast<DWORD>(E_UNEXPECTED));
    } while (com != CMD_INIT);

    HRESULT hr = OnThreadCreate();
    if (FAILED(hr)) {
        OnThreadDestroy();
        Reply(static_cast<DWORD>(hr));
        return 1;
    }
    Reply(S_OK);

    for (;;) {
        // A request stays pending until Reply, so the CMD_STOP that ended DoBufferProcessingLoop
        // unanswered is read again here and gets its S_OK.
        com = GetRequest();
        switch (com) {
        case CMD_EXIT:
            Reply(S_OK);
            OnThreadDestroy();
            return 0;
        case CMD_RUN:
        case CMD_PAUSE:
            // Answer before streaming, or the thread that sent the command would be blocked for as
            // long as the loop runs.
            Reply(S_OK);
            DoBufferProcessingLoop();
            break;
        case CMD_STOP: Reply(S_OK); break;
        default: Reply(static_cast<DWORD>(E_NOTIMPL)); break;
        }
    }
}

HRESULT CSourceStream::DoBufferProcessingLoop()
{
    OnThreadStartPlay();
    Command com;
    do {
        while (!CheckRequest(&com)) {
            IMediaSample* sample = nullptr;
            HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
            if (FAILED(hr)) {
                // Decommitted while stopping: wait for the stop request.
                Sleep(1);
                continue;
            }
            hr = FillBuffer(sample);
            if (hr == S_OK) {
                hr = Deliver(sample);
                sample->Release();
                // Downstream refused the sample (flushing or stopped): stop
                // pushing until we are told otherwise.
                if (hr != S_OK)
                    return S_OK;
            } else if (hr == S_FALSE) {
                sample->Release();
                // After the end of stream the thread goes back to waiting in ThreadProc; a later
                // run or pause enters the loop afresh and calls FillBuffer again.
                DeliverEndOfStream();
                return S_OK;
            } else {
                sample->Release();
                DeliverEndOfStream();
                m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
        }
        // A command arrived: run and pause keep the loop going.
        if (com == CMD_RUN || com == CMD_PAUSE) {
            Reply(S_OK);
        } else if (com != CMD_STOP) {
            // CMD_EXIT lands here too, which is why Inactive stops the loop before it asks the
            // thread to exit.
            Reply(static_cast<DWORD>(E_UNEXPECTED));
        }
    } while (com != CMD_STOP);
    return S_FALSE;
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* pMediaType)
{
    CAutoLock lock(m_pFilter->pStateLock());
    CMediaType mine;
    if (FAILED(GetMediaType(&mine)))
        return E_FAIL;
    // The single type from GetMediaType is the one accepted; a pin that offers several must
    // override this together with the indexed GetMediaType.
    return mine == *pMediaType ? S_OK : E_FAIL;
}

HRESULT CSourceStream::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    CAutoLock lock(m_pFilter->pStateLock());
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    return GetMediaType(pMediaType);
}
