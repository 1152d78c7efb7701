// The MJPEG compressor filter: RGB24 or RGB32 video in, one baseline JPEG
// per sample out (every sample a sync point), quality through
// IAMVideoCompression on the output pin.
#pragma once

#include <streams.h>

#include <vector>

#include "platform/dshow/mjpeg/JpegEncoder.h"

// The pin keeps a pointer to the filter, whose full class comes only after it.
class CMJPGEnc;

// Adds the compression interface to the standard output pin. It stores no setting itself: quality
// calls are passed to the filter, where Transform reads the value.
class CMJPGOutputPin : public CTransformOutputPin, public IAMVideoCompression {
public:
    CMJPGOutputPin(CMJPGEnc* pFilter, HRESULT* phr);

    // IAMVideoCompression brings in a second set of IUnknown methods. The macro defines them once
    // for the whole object, forwarding to its owner.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Quality is the one setting: 0..1, negative for the default.
    STDMETHODIMP put_Quality(double quality) override;
    STDMETHODIMP get_Quality(double* quality) override;
    STDMETHODIMP GetInfo(LPWSTR version, int* version_size, LPWSTR description, int* description_size, LONG* frame_rate,
                         LONG* key, double* quality, LONG* capabilities) override;
    // This and the stubs below refuse settings that have no meaning when each frame is coded alone
    // and only quality can be chosen.
    STDMETHODIMP put_KeyFrameRate(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_KeyFrameRate(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP put_PFramesPerKeyFrame(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_PFramesPerKeyFrame(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP put_WindowSize(DWORDLONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_WindowSize(DWORDLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP OverrideKeyFrame(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP OverrideFrameSize(LONG, LONG) override { return E_NOTIMPL; }

private:
    CMJPGEnc* m_pEncoder;
};

class CMJPGEnc : public CTransformFilter {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    CBasePin* GetPin(int n) override;
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;

    double Quality();
    void SetQuality(double quality);

private:
    // Private, so that instances come from CreateInstance, the function the class factory table
    // calls.
    explicit CMJPGEnc(LPUNKNOWN pUnk);

    // Guards m_dQuality alone; go through Quality and SetQuality, even inside the class.
    CCritSec m_QualityLock;
    double m_dQuality = mjpeg::kDefaultQuality;
    mjpeg::JpegEncoder m_Encoder;
    // Kept between frames so that its capacity is reused instead of being allocated for each
    // sample.
    std::vector<uint8_t> m_Jpeg;
};
