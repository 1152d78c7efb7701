// CBaseFilter and the pin enumerator.
#include <cstring>
#include <cwchar>
#include <new>

#include "amfilter.h"

namespace {

// Returns a copy that the caller frees with delete[]. Null means either that there was no name or
// that memory ran out.
WCHAR* CopyName(LPCWSTR name)
{
    if (name == nullptr)
        return nullptr;
    size_t len = wcslen(name) + 1;
    auto* copy = new (std::nothrow) WCHAR[len];
    if (copy != nullptr)
        std::memcpy(copy, name, len * sizeof(WCHAR));
    return copy;
}

}  // namespace

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk), m_clsid(clsid), m_pLock(pLock)
{}

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* /*phr*/)
    : CBaseFilter(pName, pUnk, pLock, clsid)
{}

CBaseFilter::~CBaseFilter()
{
    // Frees the name copied by JoinFilterGraph and the clock reference taken by SetSyncSource. The
    // graph and sink pointers hold no reference, so they are not released.
    delete[] m_pName;
    if (m_pClock != nullptr)
        m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    CheckPointer(ppv, E_POINTER);
    // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer answers
    // for all three.
    if (IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) || IsEqualIID(riid, IID_IPersist)) {
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID)
{
    CheckPointer(pClsID, E_POINTER);
    *pClsID = m_clsid;
    return S_OK;
}

// Deactivates the connected pins. A failing pin does not end the loop: the others are still told
// to stop, the filter becomes stopped regardless, and the first error is returned.
STDMETHODIMP CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT hr = S_OK;
    if (m_State != State_Stopped) {
        int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin != nullptr && pin->IsConnected()) {
                HRESULT hrPin = pin->Inactive();
                if (FAILED(hrPin) && SUCCEEDED(hr))
                    hr = hrPin;
            }
        }
    }
    m_State = State_Stopped;
    return hr;
}

STDMETHODIMP CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    // Pins are activated only on the way up from stopped. Pausing a running filter just changes
    // m_State.
    if (m_State == State_Stopped) {
        int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin != nullptr && pin->IsConnected()) {
                HRESULT hr = pin->Active();
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

// Goes from stopped to running by way of Pause, so the pins are active before they are told to
// run. On a filter that is already running only m_tStart changes.
STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(m_pLock);
    if (m_State == State_Stopped) {
        // Pause takes m_pLock again on this thread, so the lock must be re-entrant.
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    // Stored before the pins run, so a StreamTime call made from a pin's Run already uses the new
    // start.
    m_tStart = tStart;
    if (m_State == State_Paused) {
        int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin != nullptr && pin->IsConnected()) {
                HRESULT hr = pin->Run(tStart);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

// State changes finish inside Stop, Pause and Run, so there is nothing to wait for and the timeout
// is ignored.
STDMETHODIMP CBaseFilter::GetState(DWORD /*dwMSecs*/, FILTER_STATE* State)
{
    CheckPointer(State, E_POINTER);
    *State = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock)
{
    CAutoLock lock(m_pLock);
    // The new clock is referenced before the old one is released. When both are the same object,
    // the reverse order could drop its last reference. Null removes the clock.
    if (pClock != nullptr)
        pClock->AddRef();
    if (m_pClock != nullptr)
        m_pClock->Release();
    m_pClock = pClock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock)
{
    CheckPointer(pClock, E_POINTER);
    CAutoLock lock(m_pLock);
    *pClock = m_pClock;
    // Having no clock is not an error: the caller gets null and S_OK.
    if (m_pClock != nullptr)
        m_pClock->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::StreamTime(CRefTime& rtStream)
{
    if (m_pClock == nullptr)
        return VFW_E_NO_CLOCK;
    REFERENCE_TIME now = 0;
    HRESULT hr = m_pClock->GetTime(&now);
    if (FAILED(hr))
        return hr;
    // Times are in units of 100 ns. With the clock at 50,000,000 and m_tStart at 20,000,000 the
    // result is 30,000,000, or 3 seconds. It is negative before the start time is reached.
    rtStream = now - m_tStart;
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum)
{
    CheckPointer(ppEnum, E_POINTER);
    *ppEnum = new (std::nothrow) CEnumPins(this, nullptr);
    return *ppEnum == nullptr ? E_OUTOFMEMORY : S_OK;
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    CheckPointer(ppPin, E_POINTER);
    CheckPointer(Id, E_POINTER);
    CAutoLock lock(m_pLock);
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* pin = GetPin(i);
        // Ids are the pin names, compared exactly and with case. Unnamed pins cannot be found this
        // way.
        if (pin != nullptr && pin->Name() != nullptr && wcscmp(pin->Name(), Id) == 0) {
            return GetInterface(static_cast<IPin*>(pin), reinterpret_cast<void**>(ppPin));
        }
    }
    *ppPin = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    CheckPointer(pInfo, E_POINTER);
    std::memset(pInfo->achName, 0, sizeof(pInfo->achName));
    if (m_pName != nullptr) {
        // Copies at most MAX_FILTER_NAME - 1 characters into the zeroed buffer, so even a cut name
        // stays terminated.
        wcsncpy(pInfo->achName, m_pName, MAX_FILTER_NAME - 1);
    }
    pInfo->pGraph = m_pGraph;
    // The caller receives its own reference to the graph and must release it.
    if (m_pGraph != nullptr)
        m_pGraph->AddRef();
    return S_OK;
}

// Called with a graph when the filter joins and with null when it leaves; leaving also clears the
// sink and the name.
STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName)
{
    CAutoLock lock(m_pLock);
    m_pGraph = pGraph;
    // Cleared first, so a graph without an event sink leaves null here and NotifyEvent returns
    // E_NOTIMPL.
    m_pSink = nullptr;
    if (pGraph != nullptr) {
        // Kept without a reference: the graph outlives its filters' membership.
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
            m_pSink = sink;
            sink->Release();
        }
    }
    delete[] m_pName;
    m_pName = pGraph != nullptr ? CopyName(pName) : nullptr;
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* /*pVendorInfo*/) { return E_NOTIMPL; }

HRESULT CBaseFilter::NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    IMediaEventSink* sink = m_pSink;
    if (sink == nullptr)
        return E_NOTIMPL;
    // EC_COMPLETE carries the sending filter in its second parameter, so a caller that passes 0
    // has this filter filled in.
    if (EventCode == EC_COMPLETE && EventParam2 == 0) {
        EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    }
    return sink->Notify(EventCode, EventParam1, EventParam2);
}

// --- CEnumPins

CEnumPins::CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnumPins) : m_pFilter(pFilter)
{
    // The enumerator keeps its filter alive, because each later call asks it for pins and the pin
    // version.
    m_pFilter->AddRef();
    if (pEnumPins != nullptr) {
        m_Position = pEnumPins->m_Position;
        m_Version = pEnumPins->m_Version;
    } else {
        // A new enumerator records the current pin version, whereas a clone keeps the version and
        // position of its source.
        m_Version = pFilter->GetPinVersion();
    }
}

CEnumPins::~CEnumPins() { m_pFilter->Release(); }

STDMETHODIMP CEnumPins::QueryInterface(REFIID riid, void** ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IEnumPins) || IsEqualIID(riid, IID_IUnknown)) {
        return GetInterface(static_cast<IEnumPins*>(this), ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CEnumPins::Release()
{
    LONG ref = InterlockedDecrement(&m_cRef);
    if (ref == 0)
        delete this;
    return static_cast<ULONG>(ref);
}

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched)
{
    CheckPointer(ppPins, E_POINTER);
    // Without pcFetched the caller could not tell how many pins came back, so only requests for up
    // to one pin may omit it.
    if (pcFetched == nullptr && cPins > 1)
        return E_INVALIDARG;
    if (m_Version != m_pFilter->GetPinVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG fetched = 0;
    int count = m_pFilter->GetPinCount();
    while (fetched < cPins && m_Position < count) {
        CBasePin* pin = m_pFilter->GetPin(m_Position++);
        // Null pins use up a position but are not counted as fetched. With three non-null pins and
        // m_Position at 2, asking for two returns one pin and S_FALSE.
        if (pin == nullptr)
            continue;
        ppPins[fetched] = pin;
        pin->AddRef();
        ++fetched;
    }
    if (pcFetched != nullptr)
        *pcFetched = fetched;
    return fetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins)
{
    if (m_Version != m_pFilter->GetPinVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    int count = m_pFilter->GetPinCount();
    // The sum is made in 64 bits, so a huge cPins cannot wrap round. Landing exactly on the end is
    // still S_OK: position 1 plus 2 with three pins gives 3, which is not above the count.
    if (static_cast<LONGLONG>(m_Position) + cPins > count) {
        m_Position = count;
        return S_FALSE;
    }
    m_Position += static_cast<int>(cPins);
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset()
{
    // Adopting the current version lets an enumerator that reported VFW_E_ENUM_OUT_OF_SYNC be used
    // again.
    m_Version = m_pFilter->GetPinVersion();
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum)
{
    CheckPointer(ppEnum, E_POINTER);
    if (m_Version != m_pFilter->GetPinVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    *ppEnum = new (std::nothrow) CEnumPins(m_pFilter, this);
    return *ppEnum == nullptr ? E_OUTOFMEMORY : S_OK;
}
