// Media samples and the memory allocator.
#include <climits>
#include <cstring>
#include <new>

#include "amfilter.h"

// --- CMediaSample

CMediaSample::CMediaSample(LPCTSTR /*pName*/, CBaseAllocator* pAllocator, HRESULT* /*phr*/, LPBYTE pBuffer, LONG length)
    : m_pBuffer(pBuffer), m_cbBuffer(length), m_lActual(length), m_pAllocator(pAllocator)
{}

CMediaSample::~CMediaSample()
{
    // The sample owns its copy of the media type, so it goes with the sample.
    if (m_pMediaType != nullptr)
        DeleteMediaType(m_pMediaType);
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IMediaSample) || IsEqualIID(riid, IID_IUnknown)) {
        return GetInterface(static_cast<IMediaSample*>(this), ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

// The last release does not delete the sample but hands it back to its allocator for reuse.
// ReleaseBuffer may let go of the last reference to the allocator, which destroys the samples too,
// so nothing after that call may touch a member. That is why the local ref is returned.
STDMETHODIMP_(ULONG) CMediaSample::Release()
{
    LONG ref = InterlockedDecrement(&m_cRef);
    if (ref == 0) {
        ResetProperties();
        m_pAllocator->ReleaseBuffer(this);
    }
    return static_cast<ULONG>(ref);
}

// Clearing the flags is enough to invalidate the times, because the getters look at the flags
// before the stored values. The data length goes back to the full buffer size.
void CMediaSample::ResetProperties()
{
    m_dwFlags = 0;
    m_lActual = m_cbBuffer;
    if (m_pMediaType != nullptr) {
        DeleteMediaType(m_pMediaType);
        m_pMediaType = nullptr;
    }
}

// Points the sample at other memory without freeing the old buffer, as the sample does not own its
// bytes.
HRESULT CMediaSample::SetPointer(BYTE* ptr, LONG cBytes)
{
    if (cBytes < 0)
        return VFW_E_BUFFER_OVERFLOW;
    m_pBuffer = ptr;
    m_cbBuffer = cBytes;
    m_lActual = cBytes;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** ppBuffer)
{
    CheckPointer(ppBuffer, E_POINTER);
    *ppBuffer = m_pBuffer;
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize() { return m_cbBuffer; }

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd)
{
    CheckPointer(pTimeStart, E_POINTER);
    CheckPointer(pTimeEnd, E_POINTER);
    if (!(m_dwFlags & Sample_TimeValid))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *pTimeStart = m_Start;
    // A start without a stop still succeeds, with a stop one unit after the start. The separate
    // success code tells the caller that this stop was made up.
    if (!(m_dwFlags & Sample_StopValid)) {
        *pTimeEnd = m_Start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pTimeEnd = m_End;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd)
{
    // Both flags are dropped first, so a null start clears the times altogether and a null end
    // leaves only the start valid.
    m_dwFlags &= ~(Sample_TimeValid | Sample_StopValid);
    if (pTimeStart == nullptr)
        return S_OK;
    m_Start = *pTimeStart;
    m_dwFlags |= Sample_TimeValid;
    if (pTimeEnd != nullptr) {
        m_End = *pTimeEnd;
        m_dwFlags |= Sample_StopValid;
    }
    return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint() { return (m_dwFlags & Sample_SyncPoint) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL bIsSyncPoint)
{
    if (bIsSyncPoint)
        m_dwFlags |= Sample_SyncPoint;
    else
        m_dwFlags &= ~Sample_SyncPoint;
    return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll() { return (m_dwFlags & Sample_Preroll) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetPreroll(BOOL bIsPreroll)
{
    if (bIsPreroll)
        m_dwFlags |= Sample_Preroll;
    else
        m_dwFlags &= ~Sample_Preroll;
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength() { return m_lActual; }

STDMETHODIMP CMediaSample::SetActualDataLength(LONG lLen)
{
    // A length that does not fit is refused and the old one stays. Zero is allowed.
    if (lLen < 0 || lLen > m_cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    m_lActual = lLen;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType)
{
    CheckPointer(ppMediaType, E_POINTER);
    // S_FALSE with a null pointer means the format has not changed since the previous sample.
    // Otherwise the caller gets a copy of its own to free.
    if (!(m_dwFlags & Sample_TypeChanged) || m_pMediaType == nullptr) {
        *ppMediaType = nullptr;
        return S_FALSE;
    }
    *ppMediaType = CreateMediaType(m_pMediaType);
    return *ppMediaType == nullptr ? E_OUTOFMEMORY : S_OK;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType)
{
    if (m_pMediaType != nullptr) {
        DeleteMediaType(m_pMediaType);
        m_pMediaType = nullptr;
    }
    if (pMediaType == nullptr) {
        m_dwFlags &= ~Sample_TypeChanged;
        return S_OK;
    }
    m_pMediaType = CreateMediaType(pMediaType);
    // The old type is already gone at this point, so the flag must be cleared to match.
    if (m_pMediaType == nullptr) {
        m_dwFlags &= ~Sample_TypeChanged;
        return E_OUTOFMEMORY;
    }
    m_dwFlags |= Sample_TypeChanged;
    return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity() { return (m_dwFlags & Sample_Discontinuity) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL bDiscontinuity)
{
    if (bDiscontinuity)
        m_dwFlags |= Sample_Discontinuity;
    else
        m_dwFlags &= ~Sample_Discontinuity;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    CheckPointer(pTimeStart, E_POINTER);
    CheckPointer(pTimeEnd, E_POINTER);
    if (!(m_dwFlags & Sample_MediaTimeValid))
        return VFW_E_MEDIA_TIME_NOT_SET;
    *pTimeStart = m_MediaStart;
    *pTimeEnd = m_MediaEnd;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    // A null start clears the media times. Otherwise both ends are required, unlike SetTime, which
    // can do without a stop.
    if (pTimeStart == nullptr) {
        m_dwFlags &= ~Sample_MediaTimeValid;
        return S_OK;
    }
    CheckPointer(pTimeEnd, E_POINTER);
    m_MediaStart = *pTimeStart;
    m_MediaEnd = *pTimeEnd;
    m_dwFlags |= Sample_MediaTimeValid;
    return S_OK;
}

// --- CBaseAllocator

CBaseAllocator::CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr) : CUnknown(pName, pUnk)
{
    // The semaphore starts at 0 and counts wake-ups for waiting threads, not free samples; the
    // free list itself is guarded by m_Lock.
    m_hSem = CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr);
    if (m_hSem == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
}

CBaseAllocator::~CBaseAllocator()
{
    if (m_hSem != nullptr)
        CloseHandle(m_hSem);
}

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IMemAllocator))
        return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    CheckPointer(pRequest, E_POINTER);
    CheckPointer(pActual, E_POINTER);
    CAutoLock lock(&m_Lock);
    if (m_bCommitted)
        return VFW_E_ALREADY_COMMITTED;
    // Allocated and free counts differ while any sample is out, and the sizes must not change
    // under a sample in use.
    if (m_lAllocated != m_lFree)
        return VFW_E_BUFFERS_OUTSTANDING;
    if (pRequest->cBuffers <= 0 || pRequest->cbBuffer < 0 || pRequest->cbPrefix < 0)
        return E_INVALIDARG;
    LONG align = pRequest->cbAlign <= 0 ? 1 : pRequest->cbAlign;
    // A power of two has a single bit set, so 16 & 15 is 0 and passes, while 12 & 11 is 8 and is
    // refused.
    if ((align & (align - 1)) != 0)
        return VFW_E_BADALIGN;
    m_lCount = pRequest->cBuffers;
    m_lSize = pRequest->cbBuffer;
    m_lAlignment = align;
    m_lPrefix = pRequest->cbPrefix;
    // Tells the next Alloc that buffers kept from an earlier commit no longer fit.
    m_bChanged = TRUE;
    *pActual = *pRequest;
    pActual->cbAlign = align;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    CheckPointer(pProps, E_POINTER);
    CAutoLock lock(&m_Lock);
    pProps->cBuffers = m_lCount;
    pProps->cbBuffer = m_lSize;
    pProps->cbAlign = m_lAlignment;
    pProps->cbPrefix = m_lPrefix;
    return S_OK;
}

// Only checks that a count and a size have been set; a derived class calls it first and then makes
// the samples.
HRESULT CBaseAllocator::Alloc()
{
    if (m_lCount <= 0 || m_lSize <= 0)
        return VFW_E_SIZENOTSET;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::Commit()
{
    CAutoLock lock(&m_Lock);
    if (m_bCommitted)
        return S_OK;
    // Samples are still out from the last Decommit, so their memory is still there and
    // SetProperties has refused changes meanwhile. Calling Alloc here would free buffers in use.
    if (m_bDecommitInProgress) {
        // The samples still out come back to a committed allocator again.
        m_bDecommitInProgress = FALSE;
        m_bCommitted = TRUE;
        return S_OK;
    }
    HRESULT hr = Alloc();
    if (FAILED(hr))
        return hr;
    m_bCommitted = TRUE;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::Decommit()
{
    CAutoLock lock(&m_Lock);
    if (!m_bCommitted)
        return S_OK;
    // Cleared first, so GetBuffer refuses from now on. If samples are out, Free is put off until
    // ReleaseBuffer takes back the last one.
    m_bCommitted = FALSE;
    if (m_lFree == m_lAllocated) {
        Free();
    } else {
        m_bDecommitInProgress = TRUE;
    }
    // Whoever waits in GetBuffer wakes up and finds the allocator decommitted.
    if (m_lWaiting > 0) {
        ReleaseSemaphore(m_hSem, m_lWaiting, nullptr);
        m_lWaiting = 0;
    }
    return S_OK;
}

// Takes the head of the free list, or waits for a sample unless AM_GBF_NOWAIT is given. Null times
// leave the sample without time stamps.
STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                       DWORD dwFlags)
{
    CheckPointer(ppBuffer, E_POINTER);
    *ppBuffer = nullptr;
    CMediaSample* sample = nullptr;
    for (;;) {
        {
            CAutoLock lock(&m_Lock);
            if (!m_bCommitted)
                return VFW_E_NOT_COMMITTED;
            if (m_pFree != nullptr) {
                sample = m_pFree;
                m_pFree = sample->m_pNext;
                sample->m_pNext = nullptr;
                --m_lFree;
                break;
            }
            if (dwFlags & AM_GBF_NOWAIT)
                return VFW_E_TIMEOUT;
            // Counted under the lock, so a release that comes before the wait below still sees
            // this waiter. The semaphore remembers the signal, and no wake-up is lost.
            ++m_lWaiting;
        }
        // Waits outside the lock, or no other thread could return a sample. Waking is no promise:
        // another thread may have taken the sample or the allocator may be decommitted, so the
        // loop checks everything again.
        WaitForSingleObject(m_hSem, INFINITE);
    }
    // A sample out keeps its allocator alive.
    NonDelegatingAddRef();
    // Set directly rather than through AddRef: the sample is off the free list and nobody else
    // holds it yet.
    sample->m_cRef = 1;
    sample->ResetProperties();
    sample->SetTime(pStartTime, pEndTime);
    *ppBuffer = sample;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample* pSample)
{
    CheckPointer(pSample, E_POINTER);
    // The cast relies on the sample being one that this allocator made.
    auto* sample = static_cast<CMediaSample*>(pSample);
    {
        CAutoLock lock(&m_Lock);
        sample->m_pNext = m_pFree;
        m_pFree = sample;
        ++m_lFree;
        if (m_lWaiting > 0) {
            --m_lWaiting;
            ReleaseSemaphore(m_hSem, 1, nullptr);
        }
        // The last sample home completes a Decommit that had to wait.
        if (m_bDecommitInProgress && m_lFree == m_lAllocated) {
            m_bDecommitInProgress = FALSE;
            Free();
        }
    }
    // Undoes the reference taken in GetBuffer. It comes last and outside the lock because it may
    // destroy this allocator together with m_Lock.
    NonDelegatingRelease();
    return S_OK;
}

// --- CMemAllocator

CMemAllocator::CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr) : CBaseAllocator(pName, pUnk, phr) {}

CMemAllocator::~CMemAllocator()
{
    // Each sample out holds a reference, so all are back by now. Free keeps the buffers, which is
    // why ReallyFree has to follow.
    Decommit();
    ReallyFree();
}

CUnknown* WINAPI CMemAllocator::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    auto* allocator = new (std::nothrow) CMemAllocator(NAME("CMemAllocator"), pUnk, phr);
    if (allocator == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
    return allocator;
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    CheckPointer(pRequest, E_POINTER);
    CheckPointer(pActual, E_POINTER);
    ALLOCATOR_PROPERTIES request = *pRequest;
    LONG align = request.cbAlign <= 0 ? 1 : request.cbAlign;
    // Each buffer with its prefix starts on an aligned address.
    LONGLONG whole = static_cast<LONGLONG>(request.cbBuffer) + request.cbPrefix;
    // Rounds buffer plus prefix up to a multiple of the alignment, then gives the extra bytes to
    // the buffer. For 1000 bytes, prefix 4 and alignment 16, 1004 becomes 1008 and the buffer
    // 1004. The request is copied first, so the caller's structure stays as it was.
    LONGLONG rounded = (whole + align - 1) / align * align;
    if (rounded > LONG_MAX)
        return E_OUTOFMEMORY;
    request.cbBuffer = static_cast<LONG>(rounded - request.cbPrefix);
    return CBaseAllocator::SetProperties(&request, pActual);
}

HRESULT CMemAllocator::Alloc()
{
    HRESULT hr = CBaseAllocator::Alloc();
    if (FAILED(hr))
        return hr;
    // With unchanged sizes the samples from the last commit are still on the free list, so nothing
    // needs to be made.
    if (!m_bChanged && m_pBuffer != nullptr)
        return S_OK;
    ReallyFree();

    // The stride covers one prefix and one buffer. Sizes are worked out in 64 bits so that a large
    // count cannot wrap before the 2 GB test.
    LONGLONG stride = static_cast<LONGLONG>(m_lSize) + m_lPrefix;
    LONGLONG total = stride * m_lCount + m_lAlignment;
    if (total > 0x7fffffffLL)
        return E_OUTOFMEMORY;
    m_pBuffer = static_cast<LPBYTE>(VirtualAlloc(nullptr, static_cast<SIZE_T>(total), MEM_COMMIT, PAGE_READWRITE));
    if (m_pBuffer == nullptr)
        return E_OUTOFMEMORY;

    LPBYTE next = m_pBuffer;
    for (LONG i = 0; i < m_lCount; ++i, next += stride) {
        // The sample points past its prefix, so the prefix bytes lie just before the address that
        // GetPointer returns.
        auto* sample = new (std::nothrow) CMediaSample(NAME("memory sample"), this, &hr, next + m_lPrefix, m_lSize);
        if (sample == nullptr)
            return E_OUTOFMEMORY;
        sample->m_pNext = m_pFree;
        m_pFree = sample;
        ++m_lFree;
        ++m_lAllocated;
    }
    // Cleared only after all samples exist. If Alloc fails halfway, the flag stays set and the
    // next try frees the partial set and starts over.
    m_bChanged = FALSE;
    return S_OK;
}

// Keeps the buffers for the next Commit unless the sizes change.
void CMemAllocator::Free() {}

// Deletes only what is on the free list, so it may run only when no sample is out; Commit and the
// reference held by each sample see to that. The samples go before the block they point into.
void CMemAllocator::ReallyFree()
{
    while (m_pFree != nullptr) {
        CMediaSample* sample = m_pFree;
        m_pFree = sample->m_pNext;
        delete sample;
    }
    m_lFree = 0;
    m_lAllocated = 0;
    if (m_pBuffer != nullptr) {
        VirtualFree(m_pBuffer, 0, MEM_RELEASE);
        m_pBuffer = nullptr;
    }
}
