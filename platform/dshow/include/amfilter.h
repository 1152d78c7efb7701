// The filter, pin, enumerator, sample and allocator bases that every filter
// of the suite is written on.
#pragma once

#include <dshow.h>

#include "combase.h"
#include "mtype.h"
#include "reftime.h"
#include "wxutil.h"

// Carries media between filters in pooled buffers. When two pins connect they settle on a media
// type and an allocator; after that the output pin draws an empty sample from the allocator, the
// filter fills it, and Deliver passes it to the peer's IMemInputPin. The last Release puts the
// sample back in the pool. A filter exposes its pins through GetPinCount and GetPin, and its state
// changes make them active or inactive, while flushes and the end of the stream travel from pin to
// pin. Filters and pins keep only a pointer to the lock they are given.
class CBasePin;
class CBaseAllocator;

// The lock usually is a member of the derived filter, as in CFileWriter. It is then constructed
// after this base and destroyed before ~CBaseFilter runs, so neither the base constructor nor the
// base destructor may take it.
class CBaseFilter : public CUnknown, public IBaseFilter {
public:
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid);
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* pClsID) override;

    // IMediaFilter. Stop makes every connected pin inactive, Pause makes
    // them active (from stopped), Run keeps the start time and runs them.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // Pure virtual, so neither of these may be called while the base is being constructed or
    // destroyed. Positions run from 0 to GetPinCount() - 1; CFileWriter answers null for others.
    // The plain pointer from GetPin carries no reference for the caller to release.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    // Pins come and go on some filters; enumerators compare versions.
    virtual LONG GetPinVersion() { return m_PinVersion; }
    // Call this after changing the set of pins. An enumerator made at version 1 then sees version
    // 2 and can tell that its position no longer fits.
    void IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }

    // True when paused as well as when running. Taking the lock makes the answer wait for a state
    // change that another thread makes under it.
    BOOL IsActive()
    {
        CAutoLock lock(m_pLock);
        return m_State != State_Stopped;
    }
    // Reads the state without the lock, so a streaming thread can ask while another thread holds
    // it; the state may change right after the answer.
    BOOL IsStopped() { return m_State == State_Stopped; }

    // Time since the graph started, from the graph clock; VFW_E_NO_CLOCK without one.
    virtual HRESULT StreamTime(CRefTime& rtStream);

    // Sends an event to the graph's event sink; the filter is the second
    // parameter of EC_COMPLETE when the caller leaves it out.
    HRESULT NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);

    IFilterGraph* GetFilterGraph() { return m_pGraph; }
    LPCWSTR FilterName() const { return m_pName; }
    CCritSec* FilterLock() { return m_pLock; }

protected:
    FILTER_STATE m_State = State_Stopped;
    IReferenceClock* m_pClock = nullptr;
    // The clock reading at which stream time is zero. With a start of 30,000,000 and a clock at
    // 50,000,000, stream time is 20,000,000 units, or two seconds.
    CRefTime m_tStart;
    CLSID m_clsid;
    CCritSec* m_pLock;
    WCHAR* m_pName = nullptr;
    // The graph owns its filters; these two are not reference counted, or
    // graph and filter would keep each other alive.
    IFilterGraph* m_pGraph = nullptr;
    IMediaEventSink* m_pSink = nullptr;
    LONG m_PinVersion = 1;
};

// One end of a connection, in either direction. m_Connected is both the peer and the connected
// flag, and m_mt is the type of the connection. A concrete pin has to supply at least
// CheckMediaType and the two flush methods.
class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
             PIN_DIRECTION dir);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // A pin lives as long as its filter: its references are the filter's.
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    // Since the count is the filter's, a filter that held counted references to its own pins would
    // keep itself alive.
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // IPin
    STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    // The receiving side of Connect: the output pin calls it on the input pin to propose a type,
    // and a failure here refuses that type.
    STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
    STDMETHODIMP QueryId(LPWSTR* Id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
    STDMETHODIMP EndOfStream() override;
    // Left pure because a flush depends on the direction: CBaseInputPin and CBaseOutputPin each
    // bring their own pair.
    STDMETHODIMP BeginFlush() override = 0;
    STDMETHODIMP EndFlush() override = 0;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // IQualityControl
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;
    STDMETHODIMP SetSink(IQualityControl* piqc) override;

    // What a filter writer overrides.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    // Types offered at positions 0, 1, ...; VFW_S_NO_MORE_ITEMS past the last
    // one and E_INVALIDARG for a negative position.
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
    virtual LONG GetMediaTypeVersion() { return m_TypeVersion; }
    // For a pin whose list of offered types changes, so that enumerators made earlier can notice.
    void IncrementTypeVersion() { InterlockedIncrement(&m_TypeVersion); }

    // The input and output pin classes override some of these hooks for their own connection work.
    // An override further down has to call the inherited one, or that work is lost.
    virtual HRESULT CheckConnect(IPin* pPin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* pReceivePin);
    // Defaults for pins with nothing to prepare or release. Active belongs to the step from
    // stopped to paused, so going back from running to paused does not repeat it.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME /*tStart*/) { return S_OK; }

    BOOL IsConnected() const { return m_Connected != nullptr; }
    IPin* GetConnected() const { return m_Connected; }
    // The pin keeps no state of its own; it asks the filter, without taking the lock.
    BOOL IsStopped() const { return m_pFilter->IsStopped(); }
    LPCWSTR Name() const { return m_pName; }
    PIN_DIRECTION Direction() const { return m_dir; }
    const CMediaType& CurrentMediaType() const { return m_mt; }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    double CurrentRate() const { return m_dRate; }

protected:
    virtual HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
    virtual HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
    HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);
    HRESULT DisconnectInternal();

    WCHAR* m_pName = nullptr;
    IPin* m_Connected = nullptr;
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;
    // Once set, CheckStreaming answers with an error, so a pin that has failed takes no further
    // samples.
    bool m_bRunTimeError = false;
    bool m_bTryMyTypesFirst = false;
    CBaseFilter* m_pFilter;
    IQualityControl* m_pQSink = nullptr;
    LONG m_TypeVersion = 1;
    CMediaType m_mt;
    CRefTime m_tStart;
    // The initial segment runs from zero without an end at normal speed. MAXLONGLONG converts
    // through the REFERENCE_TIME constructor and stays in 100-nanosecond units; the constructor
    // that takes milliseconds is explicit and plays no part here.
    CRefTime m_tStop = MAXLONGLONG;
    double m_dRate = 1.0;
};

// Enumerates the pins of a filter as they were when it was made.
class CEnumPins : public IEnumPins {
public:
    CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnumPins);
    virtual ~CEnumPins();
    // A member-wise copy would duplicate the reference count and the filter pointer without
    // accounting for either; Clone is the way to copy.
    CEnumPins(const CEnumPins&) = delete;
    CEnumPins& operator=(const CEnumPins&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** ppEnum) override;

private:
    // A new enumerator already carries its creator's reference, so handing it out needs no AddRef.
    LONG m_cRef = 1;
    int m_Position = 0;
    // The pin version this position belongs to. With pins A, B and C, position 1 means B; once A
    // is removed it means C, and going on would skip B.
    LONG m_Version;
    CBaseFilter* m_pFilter;
};

// Enumerates a pin's GetMediaType positions.
class CEnumMediaTypes : public IEnumMediaTypes {
public:
    CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pEnumMediaTypes);
    virtual ~CEnumMediaTypes();
    CEnumMediaTypes(const CEnumMediaTypes&) = delete;
    CEnumMediaTypes& operator=(const CEnumMediaTypes&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // The types handed out belong to the caller, who frees each one with DeleteMediaType; the pins
    // from CEnumPins are released instead.
    STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cMediaTypes) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

private:
    LONG m_cRef = 1;
    int m_Position = 0;
    LONG m_Version;
    CBasePin* m_pPin;
};

// The sending half of a connection. It works through the peer's IMemInputPin and one allocator,
// both null until a connection provides them.
class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);

    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;

    // Takes the downstream pin's allocator when it offers one, else makes
    // our own; DecideBufferSize sets the sizes either way.
    virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** pAlloc);
    // Pure because only the concrete filter knows how large its samples get. ppropInputRequest
    // carries what the input pin asks for. SetProperties may grant something else than requested,
    // so an implementation must check the actual sizes before it accepts them.
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) = 0;
    virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);

    // Can block until the pool has a free sample. The caller gets one reference and must release
    // it whether or not Deliver succeeds; with a pool of one buffer, a single forgotten Release
    // leaves the next call waiting.
    virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                      DWORD dwFlags);
    // The result needs a comparison with S_OK: an input pin that is flushing answers S_FALSE,
    // which passes SUCCEEDED although the sample was not taken.
    virtual HRESULT Deliver(IMediaSample* pSample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    HRESULT Active() override;
    HRESULT Inactive() override;

    // Meaningless on an output pin.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

protected:
    IMemAllocator* m_pAllocator = nullptr;
    IMemInputPin* m_pInputPin = nullptr;
};

// The receiving half of a connection. Samples arrive on the upstream filter's streaming thread,
// while flushes and state changes may come from another thread at the same time.
class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    // Tells the pin which allocator the output pin settled on, which need not be the one
    // GetAllocator offered. With bReadOnly set, the samples must not be changed in place.
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    // An override that relies on CheckStreaming must go on only for S_OK, since S_FALSE also
    // counts as success.
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed) override;
    STDMETHODIMP ReceiveCanBlock() override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;

    // Refuses samples until EndFlush. It can arrive while Receive is blocked on the streaming
    // thread, so an override must not first wait for a lock that Receive holds; it has to free
    // that thread instead.
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    HRESULT BreakConnect() override;
    HRESULT Inactive() override;
    HRESULT CheckConnect(IPin* pPin) override;

    // S_OK while samples may flow; S_FALSE while flushing; an error when
    // stopped, unconnected or after a run-time error.
    virtual HRESULT CheckStreaming();

    BOOL IsReadOnly() const { return m_bReadOnly; }
    BOOL IsFlushing() const { return m_bFlushing; }

protected:
    IMemAllocator* m_pAllocator = nullptr;
    BOOL m_bReadOnly = FALSE;
    BOOL m_bFlushing = FALSE;
};

// A sample of a CBaseAllocator: its buffer belongs to the allocator, and
// the last Release hands the sample back to it.
class CMediaSample : public IMediaSample {
public:
    CMediaSample(LPCTSTR pName, CBaseAllocator* pAllocator, HRESULT* phr, LPBYTE pBuffer = nullptr, LONG length = 0);
    virtual ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
    STDMETHODIMP_(LONG) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
    STDMETHODIMP_(LONG) GetActualDataLength() override;
    STDMETHODIMP SetActualDataLength(LONG lLen) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

    // Gives a buffer to a sample that was constructed with the defaults, null and zero length.
    HRESULT SetPointer(BYTE* ptr, LONG cBytes);

protected:
    friend class CBaseAllocator;
    friend class CMemAllocator;

    // Bits of m_dwFlags, combined freely: a sync point with both times set has 0x01 + 0x10 + 0x20
    // = 0x31.
    enum : DWORD {
        Sample_SyncPoint = 0x01,
        Sample_Preroll = 0x02,
        Sample_Discontinuity = 0x04,
        Sample_TypeChanged = 0x08,
        // Start and stop have separate bits because a sample may have a start alone: 0x10 means
        // just a start, 0x30 both. Zero is a valid time, so the bit, not the value of m_Start,
        // tells whether a time was set.
        Sample_TimeValid = 0x10,
        Sample_StopValid = 0x20,
        Sample_MediaTimeValid = 0x40,
    };
    // Samples are reused, so the times, flags and type of one use must not reach the next.
    void ResetProperties();

    DWORD m_dwFlags = 0;
    LPBYTE m_pBuffer;
    LONG m_cbBuffer;
    // Bytes in use, at most m_cbBuffer: a 4096-byte buffer holding 100 bytes of data has 100 here.
    LONG m_lActual;
    REFERENCE_TIME m_Start = 0;
    REFERENCE_TIME m_End = 0;
    LONGLONG m_MediaStart = 0;
    LONGLONG m_MediaEnd = 0;
    AM_MEDIA_TYPE* m_pMediaType = nullptr;
    CBaseAllocator* m_pAllocator;
    // Links the sample into the allocator's free list, so the list needs no nodes of its own.
    CMediaSample* m_pNext = nullptr;
    // Starts at zero, unlike the enumerators' count, because a new sample sits in the free list
    // and nobody holds it yet.
    volatile LONG m_cRef = 0;
};

// A fixed pool of samples. Commit makes the buffers available, GetBuffer takes a sample off the
// free list, and ReleaseBuffer puts it back for a waiting thread. The derived class provides the
// memory.
class CBaseAllocator : public CUnknown, public IMemAllocator {
public:
    CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CBaseAllocator() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    // Blocks until a sample is free unless AM_GBF_NOWAIT; VFW_E_NOT_COMMITTED
    // when the allocator is (or becomes, while waiting) decommitted.
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                           DWORD dwFlags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

protected:
    virtual HRESULT Alloc();
    // Once ~CBaseAllocator runs, the derived override is gone, so a derived class must give up its
    // memory in its own destructor.
    virtual void Free() = 0;

    CCritSec m_Lock;
    CMediaSample* m_pFree = nullptr;  // free list
    LONG m_lFree = 0;
    // Threads short of a sample wait on this semaphore. The wait must happen outside m_Lock, or no
    // other thread could return a sample and end it.
    HANDLE m_hSem;
    LONG m_lWaiting = 0;
    LONG m_lCount = 0;
    LONG m_lAllocated = 0;
    LONG m_lSize = 0;
    LONG m_lAlignment = 0;
    // Bytes reserved in front of the address a sample hands out, not counted in m_lSize.
    LONG m_lPrefix = 0;
    BOOL m_bChanged = FALSE;
    BOOL m_bCommitted = FALSE;
    // Set when Decommit finds samples still in use; the memory has to stay until the last of them
    // returns.
    BOOL m_bDecommitInProgress = FALSE;
};

// Allocates all its buffers as one block.
class CMemAllocator : public CBaseAllocator {
public:
    CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CMemAllocator() override;
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    // Has the signature of LPFNNewCOMObject, so a factory table can name it directly.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

protected:
    HRESULT Alloc() override;
    void Free() override;
    void ReallyFree();

    // The samples point into this block, so a single one still held keeps the whole block from
    // being freed.
    LPBYTE m_pBuffer = nullptr;
};
