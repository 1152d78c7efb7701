// A renderer that records what it renders: the red byte of each frame
// (the test source's frame index), the sample's start time and the stream
// time at which it was rendered. It can be held inside DoRenderSample.
#pragma once

#include <streams.h>

#include <vector>

// {2F7C51A8-6D3E-4B90-A1C4-8E5F20D7B963}
DEFINE_GUID(CLSID_DShowTestRenderer, 0x2f7c51a8, 0x6d3e, 0x4b90, 0xa1, 0xc4, 0x8e, 0x5f, 0x20, 0xd7, 0xb9, 0x63);

class CTestRenderer : public CBaseRenderer {
public:
    struct Rendered {
        int index;
        REFERENCE_TIME start;     // -1 without a time
        REFERENCE_TIME rendered;  // stream time when rendered, -1 without a clock
    };

    CTestRenderer(LPUNKNOWN pUnk, HRESULT* phr);
    ~CTestRenderer() override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT DoRenderSample(IMediaSample* pMediaSample) override;
    HRESULT EndOfStream() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    std::vector<Rendered> Samples();
    int EndOfStreamCount() const { return m_cEndOfStream; }
    int ActiveCount() const { return m_cActive; }
    int InactiveCount() const { return m_cInactive; }

    // Holding: the next DoRenderSample signals `entered` and waits for `release`.
    void HoldNextSample() { m_bHold = true; }
    HANDLE entered;
    HANDLE release;
    volatile LONG rendering = 0;  // 1 while inside DoRenderSample

private:
    CCritSec m_ListLock;
    std::vector<Rendered> m_Samples;
    volatile bool m_bHold = false;
    int m_cEndOfStream = 0;
    int m_cActive = 0;
    int m_cInactive = 0;
};
