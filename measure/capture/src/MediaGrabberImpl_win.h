/*
 * Declares a DirectShow video renderer that passes frames to a callback on a thread of its own.
 * The input pin ties that thread to the graph: activation allocates the buffers and starts the
 * worker, deactivation stops it and frees them. In between, the streaming thread fills one of two
 * buffers and signals an event, and the worker takes the filled ones, both sides agreeing through
 * per-buffer states under one lock.
 */
#pragma once

#include <streams.h>

#include "measure/capture/MediaGrabber.h"

// {AC088FFF-4295-4EC3-BB4A-809138F278BC}
DEFINE_GUID(CLSID_MediaGrabber, 0xac088fff, 0x4295, 0x4ec3, 0xbb, 0x4a, 0x80, 0x91, 0x38, 0xf2, 0x78, 0xbc);

class CMediaGrabberImpl;

class CMediaGrabberInputPin : public CRendererInputPin {
public:
    CMediaGrabberInputPin(CMediaGrabberImpl* pRenderer, HRESULT* phr);
    HRESULT Active() override;
    HRESULT Inactive() override;

private:
    CMediaGrabberImpl* m_pGrabber;
};

class CMediaGrabberImpl : public CBaseRenderer, public CMediaGrabber {
public:
    explicit CMediaGrabberImpl(HRESULT* phr);
    ~CMediaGrabberImpl() override;

    // One reference count for both faces.
    STDMETHODIMP_(ULONG) AddRef() override { return CBaseRenderer::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CBaseRenderer::Release(); }

    void SetCallback(CMediaGrabberCallback* callback) override;
    int GetFilter(IBaseFilter** filter) override;
    void GetVideoSize(int* width, int* height) override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT DoRenderSample(IMediaSample* pMediaSample) override;
    CBasePin* GetPin(int n) override;

    void StartWorker();
    void StopWorker();

private:
    static DWORD WINAPI WorkerProc(LPVOID self);
    void Work();
    void FreeBuffers();

    int m_nHeight = 0;
    int m_nWidth = 0;
    HANDLE m_hWorker = nullptr;
    HANDLE m_hFrameEvent = nullptr;
    volatile LONG m_bRunning = 0;
    BYTE* m_pBuffer[2] = {nullptr, nullptr};
    // -1 is stopped, 0 free, 1 being filled, 2 ready, 3 with the callback. After construction the
    // states change only under m_StateLock.
    int m_nState[2] = {0, 0};
    int m_nFrameSize = 0;
    // When each buffer became ready, so that the older goes out first.
    unsigned m_nReady[2] = {0, 0};
    unsigned m_nSequence = 0;
    CCritSec m_StateLock;
};
