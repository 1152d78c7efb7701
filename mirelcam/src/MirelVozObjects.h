// Mirel: the device classes of the Sablon layer (CMirelDevice, mirelmodels) and the COM server MirelVoz.
#pragma once
// The COM classes of the camera server: builder, camera, property and the
// two sink classes. The module file puts them into its object map; tests
// link them directly to drive them with devices of their own.

#include <atlcom.h>

#include <initializer_list>
#include <string>

#include "device/core/MirelDevice.h"
#include "device/core/MirelDeviceProperty.h"
#include "MirelVoz_h.h"

#ifndef E_ILLEGAL_METHOD_CALL
// "A method was called at an unexpected time": the answer to a buffer-mode
// change the playing camera cannot take.
#define E_ILLEGAL_METHOD_CALL static_cast<HRESULT>(0x8000000EL)
#endif

namespace mirelvoz {

// The camera types this server offers: the older build's 99 models.
constexpr int kCameraTypeCount = 99;

// The disk probe: the camera type of a Sablon camera on physical drive
// `index`, 99 when there is none.
int ProbeDiskCameraType(int index);

// Byte size of the data a SAFEARRAY holds; 0 for none.
size_t SafeArrayBytes(const SAFEARRAY* array);

// Scripting clients hold every variable as a VARIANT and pass it by
// reference as such; the type library's typed in-out and out parameters (a
// BSTR*, an interface pointer's address, a long*) would refuse it with a type
// mismatch. This
// hands such arguments over as the typed reference and puts the result back
// into the client's VARIANT.
HRESULT InvokeWithVariantRefs(ITypeInfo* info, IDispatch* self, DISPID member, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* exception, UINT* argError);

// A failed method's HRESULT, with error information for the calling thread
// that names the method and says what went wrong: `detail` when given, else
// the usual meaning of `hr` for this server. Successes pass unchanged.
HRESULT ReportFailure(HRESULT hr, const CLSID& clsid, const IID& iid, const char* method,
                      const std::wstring& detail = std::wstring());

template <class T, const IID* piid>
class ATL_NO_VTABLE CScriptableDispatch : public ATL::IDispatchImpl<T, piid, &LIBID_MirelVoz> {
public:
    STDMETHOD(Invoke)
    (DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
     UINT* argError) override
    {
        if (riid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo* info = nullptr;
        HRESULT hr = this->GetTypeInfo(0, lcid, &info);
        if (FAILED(hr))
            return hr;
        hr = InvokeWithVariantRefs(info, static_cast<IDispatch*>(static_cast<T*>(this)), member, flags, params, result,
                                   exception, argError);
        info->Release();
        return hr;
    }
};

}  // namespace mirelvoz

// The result of a method, reported with its name when it failed.
#define CHECKED(...) Checked(__func__, __VA_ARGS__)

class ATL_NO_VTABLE CMirelBuilder : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                                    public ATL::CComCoClass<CMirelBuilder, &CLSID_MirelBuilder>,
                                    public mirelvoz::CScriptableDispatch<IMirelBuilder, &IID_IMirelBuilder>,
                                    public ATL::ISupportErrorInfoImpl<&IID_IMirelBuilder> {
public:
    DECLARE_REGISTRY_RESOURCEID(201)
    BEGIN_COM_MAP(CMirelBuilder)
    COM_INTERFACE_ENTRY(IMirelBuilder)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    HRESULT Checked(const char* method, HRESULT hr, const std::wstring& detail = std::wstring())
    {
        return mirelvoz::ReportFailure(hr, CLSID_MirelBuilder, IID_IMirelBuilder, method, detail);
    }

    STDMETHOD(CreateCamera)(LONG lCameraType, IMirelCamera** ppCamera) override;
    STDMETHOD(GetCameraName)(LONG lCameraType, BSTR* bstrName) override;
    STDMETHOD(GetCameraTypeNum)(LONG* lpCameraNum) override;
    STDMETHOD(GetUsb3CameraType)(LONG lIndex, LONG* lCameraType) override;
};

// Forwards the device's events to the client's sinks, on the device's
// thread: the frame pointer is only valid during the call, so the sinks
// are called directly rather than marshalled.
class CMirelCameraObserver : public CMirelObserver {
public:
    virtual ~CMirelCameraObserver();
    void OnCameraEvent(int event, void* data, CMirelDevice* device) override;

    IMirelGrabberCBNet* m_net = nullptr;
    IMirelGrabberCB* m_sink = nullptr;
};

// The arrays GetData hands to scripts, whose variables take each frame in a
// new array. Fresh memory costs far more to touch the first time than the
// frame costs to copy, so the next array is made ready, every page touched,
// on a thread of its own while the script works on the frame it has.
class CFrameArrays {
public:
    CFrameArrays() = default;
    CFrameArrays(const CFrameArrays&) = delete;
    CFrameArrays& operator=(const CFrameArrays&) = delete;
    ~CFrameArrays();
    // An array of `bytes` bytes, the prepared one when it fits; null when out of memory.
    SAFEARRAY* Take(ULONG bytes);
    // Starts making the next array.
    void Prepare(ULONG bytes);
    void Drop();

private:
    static DWORD WINAPI Make(void* context);
    void Finish();

    HANDLE m_thread = nullptr;
    SAFEARRAY* m_ready = nullptr;
    ULONG m_bytes = 0;
};

class ATL_NO_VTABLE CMirelCamera : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                                   public ATL::CComCoClass<CMirelCamera, &CLSID_MirelCamera>,
                                   public mirelvoz::CScriptableDispatch<IMirelCamera, &IID_IMirelCamera>,
                                   public ATL::ISupportErrorInfoImpl<&IID_IMirelCamera> {
public:
    DECLARE_REGISTRY_RESOURCEID(205)
    BEGIN_COM_MAP(CMirelCamera)
    COM_INTERFACE_ENTRY(IMirelCamera)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    HRESULT Checked(const char* method, HRESULT hr, const std::wstring& detail = std::wstring())
    {
        return mirelvoz::ReportFailure(hr, CLSID_MirelCamera, IID_IMirelCamera, method, detail);
    }

    CMirelCamera();
    void FinalRelease();
    // Takes ownership of the device.
    void SetDevice(CMirelDevice* device) { m_device = device; }

    STDMETHOD(IsSataCamera)(LONG* lpIsSata) override;
    STDMETHOD(GetMaxCameraNum)(LONG* lpNum) override;
    STDMETHOD(IsCameraValid)(LONG lCameraNo, LONG* lpValid) override;
    STDMETHOD(OpenCamera)(LONG lCameraNo, LONG* lpRet) override;
    STDMETHOD(GetCameraType)(LONG* lpType) override;
    STDMETHOD(Play)(LONG* lpRet) override;
    STDMETHOD(Pause)(LONG* lpRet) override;
    STDMETHOD(Stop)(LONG* lpRet) override;
    STDMETHOD(GetProperty)(IMirelProperty** ppProperty) override;
    STDMETHOD(GetData)(VARIANT Bits, LONG* lpRet) override;
    STDMETHOD(SetObserver)(IMirelGrabberCB* pObserver) override;
    STDMETHOD(StretchDIBits)(LONG hDC, LONG Width, LONG Height, VARIANT vtBits) override;
    STDMETHOD(GetStatus)(LONG* lStatus) override;
    STDMETHOD(SetBufferSamples)(LONG lBufferSample) override;
    STDMETHOD(GetBufferSamples)(LONG* lBufferSamples) override;
    STDMETHOD(SetDIBits)(LONG hDC, LONG Width, LONG Height, VARIANT vtBits) override;
    STDMETHOD(Resample)
    (VARIANT vtSrc, LONG lSrcWidth, LONG lSrcHeight, VARIANT vtDst, LONG lDstWidth, LONG lDstHeight,
     LONG lMethod) override;
    STDMETHOD(SetObserverNet)(IMirelGrabberCBNet* pObserver) override;
    STDMETHOD(SaveImage)
    (BSTR bstrFilename, VARIANT vtBits, LONG lWidth, LONG lHeight, LONG lBitCount, LONG lStride, LONG lFormat,
     LONG lGray) override;
    STDMETHOD(GetCameraID)(LONG* lpID) override;
    STDMETHOD(IsCameraConnected)(LONG* lpConnected) override;

private:
    HRESULT RunState(const char* method, int (CMirelDevice::*operation)(), LONG* lpRet);
    std::wstring NoCamera(LONG index);
    void ReleaseClaim();
    template <class Sink>
    HRESULT SetSink(Sink*& slot, Sink* sink);

    CMirelDevice* m_device = nullptr;
    // Held while this object has its camera open (see OpenCamera).
    HANDLE m_claim = nullptr;
    std::wstring m_claimName;
    BITMAPINFOHEADER m_header;
    CMirelCameraObserver m_observer;
    CFrameArrays m_frameArrays;
};

#define MIRELVOZ_P1(name) STDMETHOD(name)(LONG a) override
#define MIRELVOZ_P2(name) STDMETHOD(name)(LONG a, LONG b) override
#define MIRELVOZ_G0(name) STDMETHOD(name)(LONG * out) override
#define MIRELVOZ_G1(name) STDMETHOD(name)(LONG a, LONG * out) override

class ATL_NO_VTABLE CMirelProperty : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                                     public ATL::CComCoClass<CMirelProperty, &CLSID_MirelProperty>,
                                     public mirelvoz::CScriptableDispatch<IMirelProperty, &IID_IMirelProperty>,
                                     public ATL::ISupportErrorInfoImpl<&IID_IMirelProperty> {
public:
    DECLARE_REGISTRY_RESOURCEID(202)
    BEGIN_COM_MAP(CMirelProperty)
    COM_INTERFACE_ENTRY(IMirelProperty)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    HRESULT Checked(const char* method, HRESULT hr, const std::wstring& detail = std::wstring())
    {
        return mirelvoz::ReportFailure(hr, CLSID_MirelProperty, IID_IMirelProperty, method, detail);
    }

    // Not owned: the device's property object lives as long as the device,
    // and the device as long as its camera object, which `camera` names: the
    // property object holds it, so that a client may release the camera first.
    void Bind(CMirelDeviceProperty* property, IUnknown* camera = nullptr)
    {
        m_property = property;
        m_camera = camera;
    }

    MIRELVOZ_P1(SetBayerDecodingMethod);
    MIRELVOZ_G0(GetBayerDecodingMethod);
    MIRELVOZ_G1(IsPropertySupported);
    MIRELVOZ_P1(SetTransMode);
    MIRELVOZ_G0(GetTransMode);
    MIRELVOZ_P1(SetTransBits);
    MIRELVOZ_G0(GetTransBits);
    MIRELVOZ_P1(SetOutputFormat);
    MIRELVOZ_G0(GetOutputFormat);
    MIRELVOZ_P1(SetHorMirror);
    MIRELVOZ_G0(GetHorMirror);
    MIRELVOZ_P1(SetVerMirror);
    MIRELVOZ_G0(GetVerMirror);
    MIRELVOZ_P1(SetBayerMode);
    MIRELVOZ_G0(GetBayerMode);
    MIRELVOZ_P1(SetSubSampleX);
    MIRELVOZ_G0(GetSubSampleX);
    MIRELVOZ_P1(SetSubSampleY);
    MIRELVOZ_G0(GetSubSampleY);
    STDMETHOD(GetFullROI)(LONG* x, LONG* y, LONG* w, LONG* h) override;
    STDMETHOD(SetROI)(LONG x, LONG y, LONG w, LONG h) override;
    STDMETHOD(GetROI)(LONG* x, LONG* y, LONG* w, LONG* h) override;
    MIRELVOZ_P1(SetExtTrigger);
    MIRELVOZ_G0(GetExtTrigger);
    MIRELVOZ_P1(SetHalfClock);
    MIRELVOZ_G0(GetHalfClock);
    MIRELVOZ_P1(SetStrobe);
    MIRELVOZ_G0(GetStrobe);
    MIRELVOZ_P2(SetRegister);
    MIRELVOZ_G1(GetRegister);
    STDMETHOD(SetRegisterB)(unsigned char lAddress, unsigned char lValue) override;
    STDMETHOD(GetRegisterB)(unsigned char lAddress, LONG* lRet) override;
    MIRELVOZ_P1(SetColorful);
    MIRELVOZ_G0(GetColorful);
    MIRELVOZ_P1(SetAutoWhiteBalance);
    MIRELVOZ_G0(GetAutoWhiteBalance);
    MIRELVOZ_P2(SetColorGain);
    MIRELVOZ_G1(GetColorGain);
    STDMETHOD(GetColorGainRange)(LONG lChannel, LONG* lMin, LONG* lMax) override;
    MIRELVOZ_G1(GetColorGainDefault);
    MIRELVOZ_P1(SetDigitalGlobalGain);
    MIRELVOZ_G0(GetDigitalGlobalGain);
    STDMETHOD(GetDigitalGlobalGainRange)(LONG* lMin, LONG* lMax) override;
    MIRELVOZ_P1(SetAnalogGlobalGain);
    MIRELVOZ_G0(GetAnalogGlobalGain);
    STDMETHOD(GetAnalogGlobalGainRange)(LONG* lMin, LONG* lMax) override;
    MIRELVOZ_P2(SetColorOffset);
    MIRELVOZ_G1(GetColorOffset);
    STDMETHOD(GetColorOffsetRange)(LONG lChannel, LONG* lMin, LONG* lMax) override;
    MIRELVOZ_G1(GetColorOffsetDefault);
    MIRELVOZ_P1(SetThresh);
    MIRELVOZ_G0(GetThresh);
    STDMETHOD(GetThreshRange)(LONG* lMin, LONG* lMax) override;
    MIRELVOZ_G0(GetThreshDefault);
    MIRELVOZ_P1(SetAutoThresh);
    MIRELVOZ_G0(GetAutoThresh);
    MIRELVOZ_P1(SetNoGainDep);
    MIRELVOZ_G0(GetNoGainDep);
    MIRELVOZ_P1(SetCalCtrl);
    MIRELVOZ_G0(GetCalCtrl);
    MIRELVOZ_P1(SetShutter);
    MIRELVOZ_G0(GetShutter);
    STDMETHOD(GetShutterRange)(LONG* lMin, LONG* lMax) override;
    MIRELVOZ_G0(GetShutterDefault);
    STDMETHOD(ChangePIDtoDS)() override;
    MIRELVOZ_P2(SetProperty);
    MIRELVOZ_G1(GetProperty);
    MIRELVOZ_G1(GetPropertyDefault);
    MIRELVOZ_G1(GetPropertyMin);
    MIRELVOZ_G1(GetPropertyMax);
    MIRELVOZ_P1(SetTimeout);
    MIRELVOZ_G0(GetTimeout);
    MIRELVOZ_P1(SetWhitePixelCanceling);
    MIRELVOZ_G0(GetWhitePixelCanceling);
    MIRELVOZ_P1(SetBlackPixelCanceling);
    MIRELVOZ_G0(GetBlackPixelCanceling);
    MIRELVOZ_P1(SetDenoise);
    MIRELVOZ_G0(GetDenoise);
    MIRELVOZ_P1(SetEdgeEnhance);
    MIRELVOZ_G0(GetEdgeEnhance);
    MIRELVOZ_P1(SetGamma);
    MIRELVOZ_G0(GetGamma);
    MIRELVOZ_P2(SetProgrammableGamma);
    MIRELVOZ_G1(GetProgrammableGamma);
    MIRELVOZ_P1(SetLensCorrection);
    MIRELVOZ_G0(GetLensCorrection);
    MIRELVOZ_P1(SetNightMode);
    MIRELVOZ_G0(GetNightMode);
    MIRELVOZ_P1(SetSaturation);
    MIRELVOZ_G0(GetSaturation);
    MIRELVOZ_P1(SetBrightness);
    MIRELVOZ_G0(GetBrightness);
    MIRELVOZ_P1(SetContrast);
    MIRELVOZ_G0(GetContrast);
    MIRELVOZ_P1(SetHue);
    MIRELVOZ_G0(GetHue);
    MIRELVOZ_P1(SetIO);
    MIRELVOZ_G0(GetIO);
    MIRELVOZ_P2(SetSROMRegister);
    MIRELVOZ_G1(GetSROMRegister);
    MIRELVOZ_P2(SetSROMID);
    MIRELVOZ_G1(GetSROMID);
    STDMETHOD(SetRegisterEx)(LONG lMode, LONG lAddress, LONG lValue) override;
    STDMETHOD(GetRegisterEx)(LONG lMode, LONG lAddress, LONG* lRet) override;
    MIRELVOZ_P2(SetFpgaRegister);
    MIRELVOZ_G1(GetFpgaRegister);
    MIRELVOZ_P1(SetDotFilterThreshold);
    MIRELVOZ_G0(GetDotFilterThreshold);
    MIRELVOZ_P1(SetDotFilterEnabled);
    MIRELVOZ_G0(GetDotFilterEnabled);
    MIRELVOZ_P1(SetAutoFocusFilterType);
    MIRELVOZ_P2(SetAutoFocusRange);
    MIRELVOZ_P1(SetAutoFocusCurPos);
    STDMETHOD(SetOperatorBlock)(LONG startX, LONG startY, LONG blockWidth, LONG blockHeight) override;
    MIRELVOZ_G0(GetAutoFocusCurPos);
    STDMETHOD(StartAutoFocus)() override;
    STDMETHOD(StopAutoFocus)() override;
    MIRELVOZ_G0(GetAutoFocusLevel);
    MIRELVOZ_P1(SetAutoFocusMode);
    MIRELVOZ_P1(SetColorCorrection);
    MIRELVOZ_G0(GetMark);
    STDMETHOD(SetSerialNum)(char* serialNum) override;
    STDMETHOD(GetSerialNum)(char* serialNum) override;

    // Scripts hand the serial number over as a string and take it back as
    // one: through the type library's char* they would pass and get a
    // single character in a VARIANT.
    STDMETHOD(Invoke)
    (DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
     UINT* argError) override;
    MIRELVOZ_P1(SetSharpness);
    MIRELVOZ_G0(GetSharpness);

private:
    HRESULT PropertyRecord(LONG id, int field, LONG* out);
    std::wstring WindowOutsideSensor(LONG x, LONG y, LONG w, LONG h);
    HRESULT OutsideRange(const char* method, LONG value, int lo, int hi);
    HRESULT Refused(const char* method, LONG value, HRESULT hr);
    HRESULT Refused(const char* method, std::initializer_list<LONG> values, HRESULT hr);
    std::wstring ArgumentsText(const char* method, std::initializer_list<LONG> values);
    HRESULT Kept(const char* method, LONG asked, HRESULT hr) { return Kept(method, asked, hr, asked, 0); }
    HRESULT Kept(const char* method, LONG asked, HRESULT hr, LONG sent, LONG channel = 0);
    HRESULT NoChannel(const char* method, LONG channel);
    HRESULT SetInRecordRange(const char* method, int record, LONG value, HRESULT (CMirelDeviceProperty::*set)(int));

    CMirelDeviceProperty* m_property = nullptr;
    ATL::CComPtr<IUnknown> m_camera;
};

// The sink classes only exist for the type library: clients implement the
// sinks themselves.
class ATL_NO_VTABLE CMirelGrabberCB : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                                      public ATL::CComCoClass<CMirelGrabberCB, &CLSID_MirelGrabberCB>,
                                      public mirelvoz::CScriptableDispatch<IMirelGrabberCB, &IID_IMirelGrabberCB> {
public:
    DECLARE_REGISTRY_RESOURCEID(204)
    BEGIN_COM_MAP(CMirelGrabberCB)
    COM_INTERFACE_ENTRY(IMirelGrabberCB)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    STDMETHOD(OnMirelCameraEvent)(LONG, LONG*) override { return S_OK; }
};

class ATL_NO_VTABLE CMirelGrabberCBNet
    : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
      public ATL::CComCoClass<CMirelGrabberCBNet, &CLSID_MirelGrabberCBNet>,
      public mirelvoz::CScriptableDispatch<IMirelGrabberCBNet, &IID_IMirelGrabberCBNet> {
public:
    DECLARE_REGISTRY_RESOURCEID(203)
    BEGIN_COM_MAP(CMirelGrabberCBNet)
    COM_INTERFACE_ENTRY(IMirelGrabberCBNet)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    STDMETHOD(OnMirelCameraEvent)(LONG, LONG**) override { return S_OK; }
};
