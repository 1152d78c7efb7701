// A test picture source on CSourceStream: RGB32 frames, bottom-up, whose
// pixels carry the frame index (red = index modulo 256, blue and green a
// gradient), time-stamped at 25 frames a second.
#pragma once

#include <streams.h>

// {6B0E3F52-9A41-4C7D-8E21-3D5A0C9B7E14}
DEFINE_GUID(CLSID_DShowTestSource, 0x6b0e3f52, 0x9a41, 0x4c7d, 0x8e, 0x21, 0x3d, 0x5a, 0x0c, 0x9b, 0x7e, 0x14);

struct TestSourceSettings {
    int frames = 10;
    int width = 320;
    int height = 240;
    bool timestamps = true;
    LONGLONG frame_time = 400000;  // 100-ns units
    int short_frame = -1;          // index of a frame delivered too short, or -1
    // A live source (a camera) delivers only while running and cannot cue
    // a frame when paused.
    bool live = false;
};

// The pixels of frame `index` as the source stores them.
void FillTestFrame(BYTE* bits, int width, int height, int index);

class CTestSource;

class CTestStream : public CSourceStream {
public:
    CTestStream(HRESULT* phr, CTestSource* pParent);

    HRESULT GetMediaType(CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    HRESULT FillBuffer(IMediaSample* pSample) override;
    HRESULT OnThreadCreate() override;
    HRESULT DoBufferProcessingLoop() override;
    using CSourceStream::GetMediaType;

private:
    CTestSource* m_pSource;
    int m_iFrame = 0;
};

class CTestSource : public CSource {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    CTestSource(LPUNKNOWN pUnk, HRESULT* phr);

    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    BOOL IsRunning() const { return m_State == State_Running; }

    TestSourceSettings settings;
    CTestStream* Stream() { return m_pStream; }

private:
    CTestStream* m_pStream = nullptr;
};
