// CBasePin, the media-type enumerator, and the output and input pin bases.
#include <cstring>
#include <cwchar>
#include <new>

#include "amfilter.h"

namespace {

// Returns null both for a null name and when memory runs out, so users of m_pName have to test for
// it. The array belongs to the caller and is freed with delete[].
WCHAR* CopyName(LPCWSTR name)
{
    if (name == nullptr)
        return nullptr;
    // The length includes the terminator: "In" gives len 3, so three WCHARs are allocated and
    // copied.
    size_t len = wcslen(name) + 1;
    auto* copy = new (std::nothrow) WCHAR[len];
    if (copy != nullptr)
        std::memcpy(copy, name, len * sizeof(WCHAR));
    return copy;
}

}  // namespace

// A failed name copy is not reported through phr. The pin then has a null m_pName, which
// QueryPinInfo and QueryId present as an empty name. No reference is taken on the filter, and the
// lock is borrowed, so both have to outlive the pin.
CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* /*phr*/, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr), m_pName(CopyName(pName)), m_dir(dir), m_pLock(pLock), m_pFilter(pFilter)
{}

CBasePin::~CBasePin()
{
    delete[] m_pName;
    // This reference was taken in AttemptConnection or ReceiveConnection; a pin destroyed while
    // still connected gives it back here.
    if (m_Connected != nullptr)
        m_Connected->Release();
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IPin))
        return GetInterface(static_cast<IPin*>(this), ppv);
    if (IsEqualIID(riid, IID_IQualityControl))
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin has no lifetime count of its own: references to it are counted on the filter. Holding a
// pin therefore keeps the whole filter alive, and releasing the last reference may destroy the
// filter together with the pin.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) { return m_mt.Set(*pmt); }

// The base pin offers no types, so an enumerator over it ends at once. An override returns S_OK
// for each valid position, counted from 0; CEnumMediaTypes takes any other result as the end of
// the list.
HRESULT CBasePin::GetMediaType(int iPosition, CMediaType* /*pMediaType*/)
{
    return iPosition < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

// Two pins can join only when their directions differ. Overrides may acquire interfaces here,
// which is why callers run BreakConnect even when this check fails.
HRESULT CBasePin::CheckConnect(IPin* pPin)
{
    PIN_DIRECTION dir;
    HRESULT hr = pPin->QueryDirection(&dir);
    if (FAILED(hr))
        return hr;
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::CompleteConnect(IPin* /*pReceivePin*/) { return S_OK; }

// The lock is held for the whole negotiation, including the calls into the other pin. A null pmt
// leaves the choice of type open, a partial one filters the candidates, and a complete one is the
// single type tried.
STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    CheckPointer(pReceivePin, E_POINTER);
    CAutoLock lock(m_pLock);
    if (m_Connected != nullptr)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    CMediaType partial;
    if (pmt != nullptr)
        partial = *pmt;
    HRESULT hr = AgreeMediaType(pReceivePin, pmt != nullptr ? &partial : nullptr);
    if (FAILED(hr)) {
        // A failed attempt leaves no trace of itself on our side.
        FreeMediaType(m_mt);
        m_mt.InitMediaType();
    }
    return hr;
}

// Tries one concrete type from start to finish. Each failure path undoes what was acquired,
// because TryMediaTypes calls this again with the next candidate and needs the pin back in its
// unconnected state.
HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt)
{
    HRESULT hr = CheckConnect(pReceivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(pmt);
    // S_FALSE from CheckMediaType is a success code but still means refusal, so the test is
    // against S_OK and the result is turned into a real error for the caller.
    if (hr != S_OK) {
        BreakConnect();
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    // The peer is recorded before SetMediaType and CompleteConnect run, so overrides of those can
    // already use m_Connected.
    m_Connected = pReceivePin;
    m_Connected->AddRef();
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
        hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(pReceivePin);
            if (SUCCEEDED(hr))
                return hr;
            // The peer has accepted and considers itself connected by now, so it has to be told to
            // let go when our own completion fails.
            pReceivePin->Disconnect();
        }
    }
    // The hook runs while m_Connected is still set, so an override can reach the peer during its
    // cleanup.
    BreakConnect();
    if (m_Connected != nullptr) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

// Offers each listed type that fits pmt until one connects. The list ends on any result other than
// S_OK from Next, and the best failure reason so far is returned; VFW_E_NO_ACCEPTABLE_TYPES means
// that nothing more specific came up.
HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum)
{
    HRESULT hr = pEnum->Reset();
    if (FAILED(hr))
        return hr;
    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* candidate = nullptr;
        ULONG fetched = 0;
        hr = pEnum->Next(1, &candidate, &fetched);
        if (hr != S_OK || fetched != 1)
            return hrFailure;
        // The local copy lets the enumerator's allocation be freed straight away, so none of the
        // exits below has to release it.
        CMediaType type(*candidate);
        DeleteMediaType(candidate);
        if (pmt == nullptr || type.MatchesPartial(pmt)) {
            hr = AttemptConnection(pReceivePin, &type);
            if (SUCCEEDED(hr))
                return hr;
            // The first specific reason is more use to the caller than the generic one.
            if (hrFailure == VFW_E_NO_ACCEPTABLE_TYPES && hr != E_FAIL && hr != VFW_E_TYPE_NOT_ACCEPTED)
                hrFailure = hr;
        }
    }
}

// A complete type skips enumeration altogether. Otherwise both pins' lists are searched, one per
// pass, with pmt as an optional filter.
HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt)
{
    if (pmt != nullptr && !pmt->IsPartiallySpecified())
        return AttemptConnection(pReceivePin, pmt);

    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int pass = 0; pass < 2; ++pass) {
        // With m_bTryMyTypesFirst false, pass 0 compares true with false and picks the peer's
        // list, and pass 1 compares false with false and picks ours. With it true the order is
        // reversed.
        bool mine = (pass == 0) == m_bTryMyTypesFirst;
        IEnumMediaTypes* types = nullptr;
        HRESULT hr = mine ? EnumMediaTypes(&types) : pReceivePin->EnumMediaTypes(&types);
        if (FAILED(hr) || types == nullptr)
            continue;
        hr = TryMediaTypes(pReceivePin, pmt, types);
        types->Release();
        if (SUCCEEDED(hr))
            return hr;
        // A generic failure does not overwrite a specific one from the first pass, but a specific
        // one from the second pass replaces it.
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES)
            hrFailure = hr;
    }
    return hrFailure;
}

// The passive half of a connection, called by the other pin's AttemptConnection. It checks and
// stores the type in the same order but never calls ReceiveConnection or Disconnect on the
// connector, which does its own cleanup when this returns an error.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    CheckPointer(pConnector, E_POINTER);
    CheckPointer(pmt, E_POINTER);
    CAutoLock lock(m_pLock);
    if (m_Connected != nullptr)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType type(*pmt);
    hr = CheckMediaType(&type);
    if (hr != S_OK) {
        BreakConnect();
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    m_Connected = pConnector;
    m_Connected->AddRef();
    hr = SetMediaType(&type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pConnector);
        if (SUCCEEDED(hr))
            return S_OK;
    }
    // Here m_Connected is already null when BreakConnect runs, unlike in DisconnectInternal, so an
    // override must not count on reaching the peer.
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
    return hr;
}

// Expects the caller to hold the lock and to have checked the state. S_FALSE reports that there
// was nothing to disconnect. If BreakConnect fails, the pin stays connected and keeps its
// reference. Only this side is released; the peer needs its own Disconnect.
HRESULT CBasePin::DisconnectInternal()
{
    if (m_Connected == nullptr)
        return S_FALSE;
    HRESULT hr = BreakConnect();
    if (FAILED(hr))
        return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    return S_OK;
}

STDMETHODIMP CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin)
{
    CheckPointer(pPin, E_POINTER);
    CAutoLock lock(m_pLock);
    *pPin = m_Connected;
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    // The caller receives its own reference and has to release it.
    m_Connected->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    CheckPointer(pmt, E_POINTER);
    CAutoLock lock(m_pLock);
    if (m_Connected == nullptr) {
        // Zeroing the structure leaves no stray format pointer that the caller might later try to
        // free.
        std::memset(pmt, 0, sizeof(*pmt));
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(pmt, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo)
{
    CheckPointer(pInfo, E_POINTER);
    // The filter pointer is handed out with a reference that the caller has to release.
    pInfo->pFilter = m_pFilter;
    m_pFilter->AddRef();
    // wcsncpy adds no terminator when it cuts a long name short. Copying at most MAX_PIN_NAME - 1
    // characters into a zeroed buffer leaves the last one as the terminator.
    std::memset(pInfo->achName, 0, sizeof(pInfo->achName));
    if (m_pName != nullptr)
        wcsncpy(pInfo->achName, m_pName, MAX_PIN_NAME - 1);
    pInfo->dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir)
{
    CheckPointer(pPinDir, E_POINTER);
    *pPinDir = m_dir;
    return S_OK;
}

// The id is the pin's name, or an empty string without one. It comes from CoTaskMemAlloc, so the
// caller frees it with CoTaskMemFree.
STDMETHODIMP CBasePin::QueryId(LPWSTR* Id)
{
    CheckPointer(Id, E_POINTER);
    LPCWSTR name = m_pName != nullptr ? m_pName : L"";
    size_t bytes = (wcslen(name) + 1) * sizeof(WCHAR);
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*Id == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(*Id, name, bytes);
    return S_OK;
}

// Any result of CheckMediaType other than S_OK, errors included, becomes S_FALSE: the caller
// learns that the type is refused, not why.
STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    CheckPointer(pmt, E_POINTER);
    CMediaType type(*pmt);
    HRESULT hr = CheckMediaType(&type);
    return hr == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    CheckPointer(ppEnum, E_POINTER);
    *ppEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    return *ppEnum == nullptr ? E_OUTOFMEMORY : S_OK;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin** /*apPin*/, ULONG* /*nPin*/) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter* /*pSender*/, Quality /*q*/) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc)
{
    CAutoLock lock(m_pLock);
    m_pQSink = piqc;  // not referenced: the sink is the graph's and outlives us
    return S_OK;
}

// --- CEnumMediaTypes

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pEnumMediaTypes) : m_pPin(pPin)
{
    // The enumerator calls back into the pin for each type, so it keeps the pin, and through it
    // the filter, alive until it is destroyed.
    m_pPin->AddRef();
    if (pEnumMediaTypes != nullptr) {
        // A clone continues from the same place and inherits the version as well, so it goes out
        // of sync at the same moment as its source.
        m_Position = pEnumMediaTypes->m_Position;
        m_Version = pEnumMediaTypes->m_Version;
    } else {
        m_Version = pPin->GetMediaTypeVersion();
    }
}

CEnumMediaTypes::~CEnumMediaTypes() { m_pPin->Release(); }

STDMETHODIMP CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IEnumMediaTypes) || IsEqualIID(riid, IID_IUnknown)) {
        return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CEnumMediaTypes::Release()
{
    // The new count is kept in a local because the member no longer exists after the delete.
    LONG ref = InterlockedDecrement(&m_cRef);
    if (ref == 0)
        delete this;
    return static_cast<ULONG>(ref);
}

// Asks the pin for types one position at a time. With two types on offer and three requested from
// position 0, it returns both, sets the count to 2 and answers S_FALSE. The caller frees each
// returned type with DeleteMediaType.
STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched)
{
    CheckPointer(ppMediaTypes, E_POINTER);
    // Without a count the caller could not tell how many entries of a larger request were filled
    // in.
    if (pcFetched == nullptr && cMediaTypes > 1)
        return E_INVALIDARG;
    // A changed version means the pin's list may differ from the one already walked, so the old
    // position has lost its meaning until Reset.
    if (m_Version != m_pPin->GetMediaTypeVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG fetched = 0;
    while (fetched < cMediaTypes) {
        CMediaType type;
        if (m_pPin->GetMediaType(m_Position, &type) != S_OK)
            break;
        ++m_Position;
        ppMediaTypes[fetched] = CreateMediaType(&type);
        if (ppMediaTypes[fetched] == nullptr)
            break;
        ++fetched;
    }
    if (pcFetched != nullptr)
        *pcFetched = fetched;
    return fetched == cMediaTypes ? S_OK : S_FALSE;
}

// Fetches the types it passes over, because the pin does not report how many it has. On S_FALSE
// the position stays at the end of the list.
STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes)
{
    if (m_Version != m_pPin->GetMediaTypeVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    while (cMediaTypes > 0) {
        CMediaType type;
        if (m_pPin->GetMediaType(m_Position, &type) != S_OK)
            return S_FALSE;
        ++m_Position;
        --cMediaTypes;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset()
{
    m_Position = 0;
    // Taking the current version is what makes an out-of-sync enumerator usable again.
    m_Version = m_pPin->GetMediaTypeVersion();
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum)
{
    CheckPointer(ppEnum, E_POINTER);
    if (m_Version != m_pPin->GetMediaTypeVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    *ppEnum = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
    return *ppEnum == nullptr ? E_OUTOFMEMORY : S_OK;
}

// --- CBaseOutputPin

CBaseOutputPin::CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT)
{}

// Besides the direction check, this obtains the sample interface of the downstream pin and keeps
// the reference in m_pInputPin. BreakConnect gives it back, so it has to run before another
// attempt overwrites the pointer.
HRESULT CBaseOutputPin::CheckConnect(IPin* pPin)
{
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
    return FAILED(hr) ? E_NOINTERFACE : S_OK;
}

// Agreeing on an allocator is the last step of a connection; when it fails, AttemptConnection
// undoes the rest.
HRESULT CBaseOutputPin::CompleteConnect(IPin* /*pReceivePin*/) { return DecideAllocator(m_pInputPin, &m_pAllocator); }

// Both pointers are tested and cleared, so this may run after a half-finished attempt or twice in
// a row.
HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_pAllocator != nullptr) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin != nullptr) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc)
{
    HRESULT hr = S_OK;
    auto* allocator = new (std::nothrow) CMemAllocator(NAME("output pin allocator"), nullptr, &hr);
    if (allocator == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hr)) {
        delete allocator;
        return hr;
    }
    // The query gives the caller its reference; the raw pointer is dropped here and no further
    // Release is due.
    return allocator->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(ppAlloc));
}

// On success *ppAlloc holds a reference to an allocator that has been sized and announced to the
// downstream pin. On failure it is null.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES request;
    std::memset(&request, 0, sizeof(request));
    // The result is ignored on purpose of being optional: CBaseInputPin answers E_NOTIMPL, which
    // leaves the request at zero, and the alignment is then raised to 1.
    pPin->GetAllocatorRequirements(&request);
    if (request.cbAlign == 0)
        request.cbAlign = 1;

    // The downstream pin's allocator first, our own when it has none or
    // refuses the sizes.
    for (int attempt = 0; attempt < 2; ++attempt) {
        HRESULT hr = attempt == 0 ? pPin->GetAllocator(ppAlloc) : InitAllocator(ppAlloc);
        if (SUCCEEDED(hr) && *ppAlloc != nullptr) {
            hr = DecideBufferSize(*ppAlloc, &request);
            if (SUCCEEDED(hr))
                hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
            if (SUCCEEDED(hr))
                return S_OK;
        }
        // A rejected allocator is released before the second attempt writes to the same pointer.
        if (*ppAlloc != nullptr) {
            (*ppAlloc)->Release();
            *ppAlloc = nullptr;
        }
        if (attempt == 1)
            return FAILED(hr) ? hr : VFW_E_NO_ALLOCATOR;
    }
    return VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                          DWORD dwFlags)
{
    if (m_pAllocator == nullptr)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

// Samples travel through m_pInputPin, while end of stream, flushes and new segments go through
// m_Connected. Both lead to the same downstream pin.
HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample)
{
    if (m_pInputPin == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->NewSegment(tStart, tStop, dRate);
}

// Until Commit the allocator hands out no buffers, so this has to precede the first
// GetDeliveryBuffer.
HRESULT CBaseOutputPin::Active()
{
    if (m_pAllocator == nullptr)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    m_bRunTimeError = false;
    if (m_pAllocator == nullptr)
        return VFW_E_NO_ALLOCATOR;
    // Decommit also wakes a thread blocked in GetBuffer, which then gets an error in place of a
    // sample.
    return m_pAllocator->Decommit();
}

// These notifications arrive from upstream, so receiving one on an output pin is a caller's
// mistake.
STDMETHODIMP CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
STDMETHODIMP CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
STDMETHODIMP CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

// --- CBaseInputPin

CBaseInputPin::CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT)
{}

CBaseInputPin::~CBaseInputPin()
{
    if (m_pAllocator != nullptr)
        m_pAllocator->Release();
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IMemInputPin))
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

// Creates an allocator on first demand and keeps it. The pin holds one reference and the caller
// gets another, so later calls return the same object until NotifyAllocator or BreakConnect
// replaces or drops it.
STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    CheckPointer(ppAllocator, E_POINTER);
    CAutoLock lock(m_pLock);
    if (m_pAllocator == nullptr) {
        HRESULT hr = S_OK;
        auto* allocator = new (std::nothrow) CMemAllocator(NAME("input pin allocator"), nullptr, &hr);
        if (allocator == nullptr)
            return E_OUTOFMEMORY;
        if (FAILED(hr)) {
            delete allocator;
            return hr;
        }
        hr = allocator->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator));
        if (FAILED(hr))
            return hr;
    }
    return GetInterface(m_pAllocator, reinterpret_cast<void**>(ppAllocator));
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    CheckPointer(pAllocator, E_POINTER);
    CAutoLock lock(m_pLock);
    // The new reference is taken before the old one is dropped: the upstream pin often announces
    // the very allocator it got from GetAllocator, which might otherwise be destroyed in between.
    pAllocator->AddRef();
    if (m_pAllocator != nullptr)
        m_pAllocator->Release();
    m_pAllocator = pAllocator;
    m_bReadOnly = bReadOnly;
    return S_OK;
}

HRESULT CBaseInputPin::CheckConnect(IPin* pPin) { return CBasePin::CheckConnect(pPin); }

HRESULT CBaseInputPin::BreakConnect()
{
    if (m_pAllocator != nullptr) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

// Says whether data may be processed now. The order decides the answer when several conditions
// hold: a flushing pin with a pending run-time error reports S_FALSE, not the error. Callers have
// to compare with S_OK, since S_FALSE passes SUCCEEDED.
HRESULT CBaseInputPin::CheckStreaming()
{
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    if (m_bFlushing)
        return S_FALSE;
    if (m_bRunTimeError)
        return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

// Does the checks common to input pins and applies a format change. It does not consume the
// sample; an override calls this first and continues only on S_OK.
STDMETHODIMP CBaseInputPin::Receive(IMediaSample* pSample)
{
    CheckPointer(pSample, E_POINTER);
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    // A sample may carry a new format; refuse one we cannot take.
    AM_MEDIA_TYPE* changed = nullptr;
    // GetMediaType answers S_OK only when the sample carries a type of its own; an ordinary sample
    // gives S_FALSE.
    if (pSample->GetMediaType(&changed) == S_OK && changed != nullptr) {
        CMediaType type(*changed);
        DeleteMediaType(changed);
        hr = CheckMediaType(&type);
        if (hr != S_OK) {
            // The flag makes CheckStreaming refuse later samples until EndFlush or Inactive clears
            // it, so the abort event is not repeated for each of them.
            m_bRunTimeError = true;
            m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
            return VFW_E_INVALIDMEDIATYPE;
        }
        hr = SetMediaType(&type);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Stops at the first sample that does not return S_OK. If the second of three is refused, the
// count is 1 and the result is that sample's code.
STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed)
{
    CheckPointer(pSamples, E_POINTER);
    HRESULT hr = S_OK;
    long processed = 0;
    while (processed < nSamples) {
        hr = Receive(pSamples[processed]);
        if (hr != S_OK)
            break;
        ++processed;
    }
    if (nSamplesProcessed != nullptr)
        *nSamplesProcessed = processed;
    return hr;
}

// S_OK means that Receive may block, which is the cautious answer for a base class.
STDMETHODIMP CBaseInputPin::ReceiveCanBlock() { return S_OK; }

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* /*pProps*/) { return E_NOTIMPL; }

STDMETHODIMP CBaseInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    // From here CheckStreaming answers S_FALSE, so samples arriving during the flush are dropped
    // without an error.
    m_bFlushing = TRUE;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = FALSE;
    m_bRunTimeError = false;
    return S_OK;
}

// Clears the flush and error flags so that the next start is not refused because of the last run.
HRESULT CBaseInputPin::Inactive()
{
    m_bRunTimeError = false;
    m_bFlushing = FALSE;
    if (m_pAllocator == nullptr)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}
