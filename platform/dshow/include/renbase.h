// Renderers: a filter with one input pin that presents each sample at its
// time on the graph clock (at once when there is no clock or no time),
// holds the first sample while paused, and reports the end of the stream
// to the graph.
#pragma once

#include "amfilter.h"
#include "posthru.h"

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR Name);

    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP Receive(IMediaSample* pMediaSample) override;

    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

protected:
    CBaseRenderer* m_pRenderer;
};

class CBaseRenderer : public CBaseFilter, public IAMFilterMiscFlags {
public:
    CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CBaseRenderer() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMediaSeeking goes to the pin upstream, so that a graph playing a
    // file can seek and find its duration through the renderer.
    // The graph counts its renderers by this flag to know when every
    // stream has ended.
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME StartTime) override;
    // VFW_S_STATE_INTERMEDIATE while paused without a sample to show.
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;

    // What a renderer writes.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* pMediaSample) = 0;
    virtual HRESULT SetMediaType(const CMediaType* /*pmt*/) { return S_OK; }
    virtual HRESULT CompleteConnect(IPin* /*pReceivePin*/) { return S_OK; }
    virtual HRESULT BreakConnect() { return S_OK; }
    virtual HRESULT OnStartStreaming() { return S_OK; }
    virtual HRESULT OnStopStreaming() { return S_OK; }
    virtual void OnReceiveFirstSample(IMediaSample* /*pMediaSample*/) {}
    virtual void OnRenderStart(IMediaSample* /*pMediaSample*/) {}
    virtual void OnRenderEnd(IMediaSample* /*pMediaSample*/) {}
    // Hooks for the input pin becoming active (pause from stop) and inactive (stop).
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }

    virtual HRESULT Receive(IMediaSample* pMediaSample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    // Tells the graph (EC_COMPLETE) once the stream has ended while running.
    virtual HRESULT SendEndOfStream();

    CCritSec* GetInterfaceLock() { return &m_InterfaceLock; }
    CCritSec* GetRendererLock() { return &m_RendererLock; }
    BOOL IsEndOfStream() const { return m_bEOS; }

protected:
    // Waits until the sample is due, or until the renderer is stopped or
    // flushed (then FALSE).
    BOOL WaitForRenderTime(IMediaSample* pMediaSample);
    void SignalStateChange() { SetEvent(m_evStateChange); }

    CCritSec m_InterfaceLock;  // the filter lock
    CCritSec m_RendererLock;   // held while a sample is rendered
    CRendererInputPin* m_pInputPin = nullptr;
    // IMediaSeeking for the graph, passed upstream: made on first request.
    CPosPassThru* m_pPosition = nullptr;
    BOOL m_bEOS = FALSE;
    BOOL m_bEOSDelivered = FALSE;
    BOOL m_bAbort = FALSE;       // stopped or flushing: no sample is rendered
    BOOL m_bHaveSample = FALSE;  // a sample arrived since pausing
    HANDLE m_evAbort;            // manual: set while stopped or flushing
    HANDLE m_evRunning;          // manual: set while running
    HANDLE m_evStateChange;      // auto: any change of state
    HANDLE m_evComplete;         // manual: pause has completed
    HANDLE m_evTimer;            // auto: clock advice
};
