#pragma once
// The camera kind for every DirectShow video-capture device: foreign
// webcams (kind 0, with a list of capture formats) and the maker's own
// cameras that answer one of its private property sets (kinds 1 to 3).
// Frames come through a capture graph that ends in the media grabber.
#include <windows.h>

#include <dshow.h>

#include "DSMessageWnd.h"
#include "MediaGrabber.h"
#include "VelCamera.h"

// One capture format of a foreign webcam.
struct MediaTypeEntry {
    BITMAPINFOHEADER header;
    AM_MEDIA_TYPE mediaType;  // deep copy: own format block, no pUnk
    wchar_t name[256];
};

class COlePropertySheet;

class CVelCameraDS : public CVelCamera, public CDSMessageWndObserver, public CMediaGrabberCallback {
public:
    // Takes a reference to the capture filter; Close releases it.
    CVelCameraDS(CVelCameraFactory* owner, IBaseFilter* filter);
    ~CVelCameraDS() override;

    void ShowSettingsDialog(HWND owner, int page) override;
    void GetMaxSize(int* width, int* height) override;
    void GetImageRect(int* x, int* y, int* width, int* height) override;
    int SupportsFeature1() override;
    int SupportsFeature2() override;
    int SupportsAGC() override;
    int SupportsAEC() override;
    void GetShutterRange(int* min, int* max) override;
    void GetGainRange(int* min, int* max) override;
    int GetOptionCount() override;
    int GetDeviceKind() override;
    int HasSpecialSettings() override;
    int GetModelCode() override;
    int LoadSettings(int index) override;

    int GetMirrorV() override;
    int GetMirrorH() override;
    int GetAwb() override;
    int GetSaturation() override;
    int GetBrightness() override;
    int GetContrast() override;
    int GetHue() override;
    int GetGamma() override;
    int GetGammaEnabled() override;
    int GetRed() override;
    int GetGreen() override;
    int GetBlue() override;
    int GetShutter() override;
    int GetGain() override;
    int GetAGC() override;
    int GetAEC() override;
    int GetVGA() override;
    int GetTrigger() override;
    int GetTimeout() override;
    int GetDoubleTrans() override;
    int GetTransBits() override;
    int GetSyncH() override;
    int GetSyncV() override;
    int GetHalfClock() override;
    int GetBayerInterpolation() override;

    int SetMirrorV(int value) override;
    int SetMirrorH(int value) override;
    int SetAwb(int value) override;
    int SetColorful(int value) override;
    int SetColorCorrection(int value) override;
    int SetSaturation(int value) override;
    int SetBrightness(int value) override;
    int SetContrast(int value) override;
    int SetHue(int value) override;
    int SetGamma(int value) override;
    int SetGammaEnabled(int value) override;
    int SetRed(int value) override;
    int SetGreen(int value) override;
    int SetBlue(int value) override;
    int SetShutter(int value) override;
    int SetGain(int value) override;
    int SetAGC(int value) override;
    int SetAEC(int value) override;
    int SetTrigger(int value) override;
    int SetHalfClock(int value) override;
    void SetTimeout(int value) override;

    void ChangeProductId() override;
    int WriteRegister(int address, int value, int width) override;
    int ReadRegister(int address, int* value, int width) override;
    int WriteProperty(int id, int value) override;
    int ReadProperty(int id, int* value) override;
    int GetSerialNumber(char* buffer) override;
    int SetSerialNumber(int value) override;
    // The serial number as text: one to nine decimal digits; anything else
    // writes nothing and answers 0.
    int SetSerialNumber(const char* text);

    int DeviceOpen() override;
    int DeviceClose() override;
    int DevicePrepare() override;
    int DeviceStart() override;
    int DeviceResume() override;
    int DevicePause() override;
    int DeviceStop() override;

    // The display name: the name, with the serial number after a hyphen when
    // the device reports one.
    virtual void SetName(const wchar_t* name);
    virtual int WriteGeometry(int subSample, int x, int y, int width, int height);
    // Request statuses (HRESULT).
    virtual int SetKsProperty(int id, int value);
    virtual int GetKsProperty(int id, int* value);
    virtual int ApplyGeometry(int x, int y, int width, int height, int subSample);

    // Makes a format of the list current; other indexes are ignored.
    void SelectMediaType(int index);
    int GetMediaTypeCount() const { return m_formats.m_nCount; }
    const MediaTypeEntry* GetMediaType(int index) const
    {
        return index >= 0 && index < m_formats.m_nCount ? m_formats.m_pData[index] : nullptr;
    }
    const MediaTypeEntry* GetCurrentMediaType() const { return m_pCurrentFormat; }

    // On the grabber's worker thread.
    int OnSample(BYTE* frame, int user) override;

    IBaseFilter* m_pFilter = nullptr;
    IKsPropertySet* m_pKsProps = nullptr;
    IAMStreamConfig* m_pStreamConfig = nullptr;
    IGraphBuilder* m_pGraph = nullptr;
    ICaptureGraphBuilder2* m_pBuilder = nullptr;
    IMediaControl* m_pControl = nullptr;
    IMediaEventEx* m_pEvent = nullptr;
    IBaseFilter* m_pGrabberFilter = nullptr;
    CMediaGrabber* m_pGrabber = nullptr;
    IAMVideoProcAmp* m_pProcAmp = nullptr;
    GrowArray<MediaTypeEntry*> m_formats;
    MediaTypeEntry* m_pCurrentFormat = nullptr;
    CDSMessageWnd m_eventWnd;
    int32_t m_nOptionCount = 0;
    int32_t m_nDeviceKind = 0;
    GUID m_propertySet = GUID_NULL;

private:
    // One request through the private property set `set`; `buffer` goes out
    // as instance and as property data.
    HRESULT Send(const GUID& set, BYTE* buffer, DWORD size, bool get);
    HRESULT Request(uint32_t id, uint32_t flags, int32_t* value);
    int Read(uint32_t id, int fallback);
    int Write(uint32_t id, int value);
    bool BuildFormatList();
    void FreeFormats();
    void RemoveDownstream(IBaseFilter* filter);
    void ReleaseGraph();
};

// The one "Camera Settings" sheet open over a foreign device, or null.
extern COlePropertySheet* g_pCameraSettingsSheet;
