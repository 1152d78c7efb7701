// A simulated video capture device: a live source with one capture (or
// preview) pin. A foreign webcam offers its formats through
// IAMStreamConfig; the maker's cameras answer their private property set
// through IKsPropertySet and deliver the picture the geometry request
// chose. All deliver the moving test picture with its frame counter.
#pragma once

#include <streams.h>

#include <vector>

#include "SablonProperties.h"
#include "SimLiveStream_win.h"
#include "platform/drivers/capture/SimDevices.h"

namespace simcap {

class CSimCamFilter;

class CSimCamStream : public CSimLiveStream, public IAMStreamConfig, public IKsPropertySet {
public:
    CSimCamStream(HRESULT* phr, CSimCamFilter* pFilter, bool preview);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IAMStreamConfig
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** ppmt) override;
    STDMETHODIMP GetNumberOfCapabilities(int* piCount, int* piSize) override;
    STDMETHODIMP GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;

    // IKsPropertySet: the pin category.
    STDMETHODIMP Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
                     DWORD cbPropData) override;
    STDMETHODIMP Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
                     DWORD cbPropData, DWORD* pcbReturned) override;
    STDMETHODIMP QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    HRESULT FillBuffer(IMediaSample* pSample) override;
    HRESULT OnThreadCreate() override;

protected:
    bool FilterRunning() override;

private:
    // The formats offered: the device's list, or for the maker's cameras
    // RGB32 at the size the geometry gives.
    std::vector<VideoFormat> Formats();

    CSimCamFilter* m_pCam;
    bool m_preview;
    int m_chosen = -1;  // the format SetFormat fixed, or -1
    uint32_t m_counter = 0;
    REFERENCE_TIME m_next = 0;
    std::vector<uint8_t> m_picture;
};

class CSimCamFilter : public CSource, public IKsPropertySet, public IAMVideoProcAmp, public ISpecifyPropertyPages {
public:
    // One creator per device class: the class factory knows the device
    // only by the function it calls.
    template <int Index>
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
    {
        return Create(Index, pUnk, phr);
    }
    static CUnknown* Create(int index, LPUNKNOWN pUnk, HRESULT* phr);

    CSimCamFilter(const VideoDevice& device, LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // A live source cannot cue a frame while paused.
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;

    // IKsPropertySet: the maker's private sets.
    STDMETHODIMP Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
                     DWORD cbPropData) override;
    STDMETHODIMP Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
                     DWORD cbPropData, DWORD* pcbReturned) override;
    STDMETHODIMP QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) override;

    // IAMVideoProcAmp
    STDMETHODIMP GetRange(long Property, long* pMin, long* pMax, long* pSteppingDelta, long* pDefault,
                          long* pCapsFlags) override;
    STDMETHODIMP Set(long Property, long lValue, long Flags) override;
    STDMETHODIMP Get(long Property, long* lValue, long* Flags) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pPages) override;

    const VideoDevice& Device() const { return m_device; }
    bool IsRunning() const { return m_State == State_Running; }
    Geometry CurrentGeometry();

private:
    struct ProcAmpValue {
        long property;
        long min, max, step, initial;
        long value;
    };
    ProcAmpValue* FindProcAmp(long property);

    VideoDevice m_device;
    CCritSec m_propertyLock;
    SablonPropertyStore m_store;
    std::vector<ProcAmpValue> m_procAmp;
    CSimCamStream* m_pStream = nullptr;
};

// The media type of one format at the frame time the cameras run at.
HRESULT BuildVideoType(const VideoFormat& format, CMediaType* pmt);
constexpr REFERENCE_TIME kFrameTime = 666666;  // 15 frames a second

}  // namespace simcap
