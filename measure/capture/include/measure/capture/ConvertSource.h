#pragma once
// The memory push source: a source filter without a streaming thread of its
// own. Its owner pushes each frame with Deliver, which copies it into a
// media sample and delivers it downstream on the owner's thread.

#include <streams.h>

#include <cstdint>

// {0E226CEB-5DC1-4125-AECB-A71CF2F6C37C}
DEFINE_GUID(CLSID_ConvertSource, 0x0e226ceb, 0x5dc1, 0x4125, 0xae, 0xcb, 0xa7, 0x1c, 0xf2, 0xf6, 0xc3, 0x7c);

class CConvertSource;

class COutput : public CBaseOutputPin {
public:
    COutput(CConvertSource* pSource, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;

    CConvertSource* m_pSource;
    int m_nHeight = 480;
    int m_nWidth = 752;
    int m_nBits = 24;
    int m_nStride = 0;
    int64_t m_nDelivered = 0;
    int64_t m_nBaseTime = 0;
    int64_t m_nTimeOffset = 0;
    // The picture's own size inside the format: a picture smaller than the
    // smallest format fills only part of each sample.
    int m_nPictureWidth = 752;
    int m_nPictureHeight = 480;
};

class CConvertSource : public CSource {
public:
    static CConvertSource* Create(LPUNKNOWN pUnk, HRESULT* phr);
    ~CConvertSource() override;

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;

    virtual HRESULT SetFormat(int width, int height, int bits);
    virtual HRESULT Deliver(const BYTE* pixels, int stride, int64_t startMs, int64_t endMs);
    virtual HRESULT SetTimeOffset(int64_t ms);

    COutput* Output() { return m_pOutput; }

private:
    CConvertSource(LPUNKNOWN pUnk, HRESULT* phr);
    COutput* m_pOutput = nullptr;
};
