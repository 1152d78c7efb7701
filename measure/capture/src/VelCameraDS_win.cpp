#include "measure/capture/VelCameraDS.h"

#include <streams.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "measure/capture/CameraSettingsDialog.h"
#include "measure/settings/Configuration.h"
#include "measure/capture/DSCameraCore.h"
#include "measure/capture/OlePropertySheet.h"

COlePropertySheet* g_pCameraSettingsSheet = nullptr;

namespace {

template <class T>
void SafeRelease(T** pointer)
{
    if (*pointer != nullptr) {
        (*pointer)->Release();
        *pointer = nullptr;
    }
}

const GUID& SetOfKind(int kind)
{
    static_assert(sizeof(GUID) == sizeof(dscam::PropertySetId), "same layout");
    return *reinterpret_cast<const GUID*>(&dscam::PropertySetOfKind(kind));
}

dscam::Subtype SubtypeOf(const GUID& subtype)
{
    if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB8))
        return dscam::Subtype::RGB8;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB565))
        return dscam::Subtype::RGB565;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB555))
        return dscam::Subtype::RGB555;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24))
        return dscam::Subtype::RGB24;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB32))
        return dscam::Subtype::RGB32;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_ARGB32))
        return dscam::Subtype::ARGB32;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_MJPG))
        return dscam::Subtype::MJPG;
    return dscam::Subtype::Other;
}

bool PinCategory(IPin* pin, GUID* category)
{
    IKsPropertySet* props = nullptr;
    if (FAILED(pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&props))))
        return false;
    DWORD returned = 0;
    const HRESULT hr =
        props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, category, sizeof(GUID), &returned);
    props->Release();
    return SUCCEEDED(hr) && returned == sizeof(GUID);
}

}  // namespace

CVelCameraDS::CVelCameraDS(CVelCameraFactory* owner, IBaseFilter* filter)
{
    m_pOwner = owner;
    m_pFilter = filter;
    if (m_pFilter != nullptr)
        m_pFilter->AddRef();
    m_eventWnd.m_pObserver = this;
    m_bDirectShow = 1;
    // The grabber hands frames over bottom-up.
    m_bBottomUp = 1;
    m_bBottomUpSave = 1;
}

CVelCameraDS::~CVelCameraDS()
{
    ReleaseGraph();
    FreeFormats();
    SafeRelease(&m_pKsProps);
    SafeRelease(&m_pStreamConfig);
    SafeRelease(&m_pProcAmp);
    SafeRelease(&m_pFilter);
}

// ---- the private property set ----

HRESULT CVelCameraDS::Send(const GUID& set, BYTE* buffer, DWORD size, bool get)
{
    if (m_pKsProps == nullptr)
        return E_FAIL;
    const DWORD id = static_cast<DWORD>(dscam::ReadInt32(buffer, 16));
    if (get) {
        DWORD returned = 0;
        return m_pKsProps->Get(set, id, buffer, size, buffer, size, &returned);
    }
    return m_pKsProps->Set(set, id, buffer, size, buffer, size);
}

HRESULT CVelCameraDS::Request(uint32_t id, uint32_t flags, int32_t* value)
{
    if (m_pKsProps == nullptr || m_nDeviceKind == 0)
        return E_FAIL;
    BYTE buffer[dscam::kRequestSize];
    dscam::BuildRequest(buffer, dscam::PropertySetOfKind(m_nDeviceKind), id, flags, *value, 0);
    const HRESULT hr = Send(m_propertySet, buffer, sizeof(buffer), flags == dscam::kFlagGet);
    if (SUCCEEDED(hr) && flags == dscam::kFlagGet)
        *value = dscam::ReadInt32(buffer, 24);
    return hr;
}

int CVelCameraDS::Read(uint32_t id, int fallback)
{
    int32_t value = fallback;
    if (FAILED(Request(id, dscam::kFlagGet, &value)))
        return fallback;
    return value;
}

int CVelCameraDS::Write(uint32_t id, int value)
{
    int32_t v = value;
    return SUCCEEDED(Request(id, dscam::kFlagSet, &v)) ? 1 : 0;
}

int CVelCameraDS::SetKsProperty(int id, int value)
{
    int32_t v = value;
    return Request(static_cast<uint32_t>(id), dscam::kFlagSet, &v);
}

int CVelCameraDS::GetKsProperty(int id, int* value)
{
    int32_t v = *value;
    const HRESULT hr = Request(static_cast<uint32_t>(id), dscam::kFlagGet, &v);
    *value = v;
    return hr;
}

int CVelCameraDS::WriteGeometry(int subSample, int x, int y, int width, int height)
{
    if (m_pKsProps == nullptr || m_nDeviceKind == 0)
        return E_FAIL;
    BYTE buffer[dscam::kGeometryRequestSize];
    dscam::BuildGeometryRequest(buffer, dscam::PropertySetOfKind(m_nDeviceKind), subSample, x, y, width, height);
    return Send(m_propertySet, buffer, sizeof(buffer), false);
}

int CVelCameraDS::ApplyGeometry(int x, int y, int width, int height, int subSample)
{
    return SUCCEEDED(WriteGeometry(subSample, x, y, width, height)) ? 1 : 0;
}

void CVelCameraDS::ChangeProductId()
{
    if (m_nDeviceKind != 1 || m_pKsProps == nullptr)
        return;
    BYTE buffer[dscam::kRequestSize];
    dscam::BuildRequest(buffer, dscam::PropertySetOfKind(1), dscam::kPropProductId, dscam::kFlagSet, 0, 0);
    Send(SetOfKind(1), buffer, sizeof(buffer), false);
}

// Registers and properties share one pair of requests that need only the
// property interface: a foreign device gets the all-zero set.
int CVelCameraDS::WriteRegister(int address, int value, int)
{
    if (m_pKsProps == nullptr)
        return 0;
    BYTE buffer[dscam::kRequestSize];
    dscam::BuildRequest(buffer, dscam::PropertySetOfKind(m_nDeviceKind), dscam::kPropRegisterWrite, dscam::kFlagSet,
                        address, value);
    return SUCCEEDED(Send(m_propertySet, buffer, sizeof(buffer), false)) ? 1 : 0;
}

int CVelCameraDS::ReadRegister(int address, int* value, int)
{
    if (m_pKsProps == nullptr || value == nullptr)
        return 0;
    BYTE buffer[dscam::kRequestSize];
    const dscam::PropertySetId& set = dscam::PropertySetOfKind(m_nDeviceKind);
    dscam::BuildRequest(buffer, set, dscam::kPropRegisterRead, dscam::kFlagSet, 0, address);
    if (FAILED(Send(m_propertySet, buffer, sizeof(buffer), false)))
        return 0;
    dscam::BuildRequest(buffer, set, dscam::kPropRegisterRead, dscam::kFlagGet, 0, *value);
    if (FAILED(Send(m_propertySet, buffer, sizeof(buffer), true)))
        return 0;
    *value = dscam::ReadInt32(buffer, 28);
    return 1;
}

int CVelCameraDS::WriteProperty(int id, int value) { return WriteRegister(id, value, 0); }
int CVelCameraDS::ReadProperty(int id, int* value) { return ReadRegister(id, value, 0); }

int CVelCameraDS::GetSerialNumber(char* buffer)
{
    if (m_pKsProps == nullptr || m_nDeviceKind == 0)
        return 0;
    BYTE request[dscam::kRequestSize];
    dscam::BuildRequest(request, dscam::PropertySetOfKind(1), dscam::kPropSerialNumber, dscam::kFlagGet, 0, 0);
    int32_t value = 0;
    if (SUCCEEDED(Send(SetOfKind(1), request, sizeof(request), true)))
        value = dscam::ReadInt32(request, 24);
    std::snprintf(buffer, sizeof(m_szSerialNumber), "%d", value);
    return 1;
}

int CVelCameraDS::SetSerialNumber(int value)
{
    if (m_pKsProps == nullptr)
        return 0;
    BYTE request[dscam::kRequestSize];
    dscam::BuildRequest(request, dscam::PropertySetOfKind(1), dscam::kPropSerialNumber, dscam::kFlagSet, value, 0);
    return SUCCEEDED(Send(SetOfKind(1), request, sizeof(request), false)) ? 1 : 0;
}

int CVelCameraDS::SetSerialNumber(const char* text)
{
    int32_t value = 0;
    if (!dscam::ParseSerialNumber(text, &value))
        return 0;
    return SetSerialNumber(value);
}

void CVelCameraDS::SetName(const wchar_t* name)
{
    GetSerialNumber(m_szSerialNumber);
    m_szSerialNumber[sizeof(m_szSerialNumber) - 1] = 0;
    wchar_t serial[sizeof(m_szSerialNumber)] = {};
    for (size_t i = 0; i < sizeof(m_szSerialNumber) && m_szSerialNumber[i] != 0; ++i) {
        serial[i] = static_cast<unsigned char>(m_szSerialNumber[i]);
    }
    std::wstring display;
    if (dscam::ComposeDisplayName(name, serial, &display))
        StoreName(display.c_str());
}

// ---- camera operations ----

void CVelCameraDS::GetMaxSize(int* width, int* height)
{
    if (width)
        *width = Read(dscam::kPropMaxWidth, 640);
    if (height)
        *height = Read(dscam::kPropMaxHeight, 480);
}

void CVelCameraDS::GetImageRect(int* x, int* y, int* width, int* height)
{
    if (x)
        *x = Read(dscam::kPropImageX, 0);
    if (y)
        *y = Read(dscam::kPropImageY, 0);
    if (width)
        *width = Read(dscam::kPropImageW, 0);
    if (height)
        *height = Read(dscam::kPropImageH, 0);
}

int CVelCameraDS::SupportsFeature1() { return Read(dscam::kPropFeature1, 0) != 0; }
int CVelCameraDS::SupportsFeature2() { return Read(dscam::kPropFeature2, 0) != 0; }
int CVelCameraDS::SupportsAGC() { return Read(dscam::kPropSupportsAgc, 0) != 0; }
int CVelCameraDS::SupportsAEC() { return Read(dscam::kPropSupportsAec, 0) != 0; }

void CVelCameraDS::GetShutterRange(int* min, int* max)
{
    if (min)
        *min = Read(dscam::kPropShutterMin, 0);
    if (max)
        *max = Read(dscam::kPropShutterMax, 100);
}

void CVelCameraDS::GetGainRange(int* min, int* max)
{
    if (min)
        *min = Read(dscam::kPropGainMin, 0);
    if (max)
        *max = Read(dscam::kPropGainMax, 100);
}

int CVelCameraDS::GetOptionCount() { return m_nOptionCount; }
int CVelCameraDS::GetDeviceKind() { return m_nDeviceKind; }
int CVelCameraDS::HasSpecialSettings() { return 0; }
int CVelCameraDS::GetModelCode() { return 1; }

int CVelCameraDS::LoadSettings(int index)
{
    LoadConfig(index);
    if (m_nDeviceKind == 0) {
        std::vector<dscam::FormatSize> sizes;
        for (int i = 0; i < m_formats.m_nCount; ++i) {
            sizes.push_back({m_formats.m_pData[i]->header.biWidth, m_formats.m_pData[i]->header.biHeight});
        }
        const int match =
            dscam::FindFormatOfSize(sizes.data(), static_cast<int>(sizes.size()), m_config.ImageW, m_config.ImageH);
        if (match >= 0)
            m_pCurrentFormat = m_formats.m_pData[match];
    }
    return 1;
}

#define DS_GETTER(Name, id, fallback)                                                                                  \
    int CVelCameraDS::Get##Name() { return Read(id, fallback); }
DS_GETTER(MirrorV, dscam::kPropMirrorV, 0)
DS_GETTER(MirrorH, dscam::kPropMirrorH, 0)
DS_GETTER(Awb, dscam::kPropAwb, 0)
DS_GETTER(Saturation, dscam::kPropSaturation, 0)
DS_GETTER(Brightness, dscam::kPropBrightness, 0)
DS_GETTER(Contrast, dscam::kPropContrast, 0)
DS_GETTER(Hue, dscam::kPropHue, 0)
DS_GETTER(Red, dscam::kPropRed, 0)
DS_GETTER(Green, dscam::kPropGreen, 0)
DS_GETTER(Blue, dscam::kPropBlue, 0)
DS_GETTER(Shutter, dscam::kPropShutter, 200)
DS_GETTER(Gain, dscam::kPropGain, 200)
DS_GETTER(AGC, dscam::kPropAgc, 0)
DS_GETTER(AEC, dscam::kPropAec, 0)
DS_GETTER(Trigger, dscam::kPropTrigger, 0)
DS_GETTER(Timeout, dscam::kPropTimeout, 0)
DS_GETTER(HalfClock, dscam::kPropHalfClock, 0)
#undef DS_GETTER

int CVelCameraDS::GetGamma() { return 120; }
int CVelCameraDS::GetGammaEnabled() { return 0; }
int CVelCameraDS::GetVGA() { return 0; }
int CVelCameraDS::GetTransBits() { return 0; }
int CVelCameraDS::GetSyncH() { return 0; }
int CVelCameraDS::GetSyncV() { return 0; }
int CVelCameraDS::GetBayerInterpolation() { return 0; }
int CVelCameraDS::GetDoubleTrans() { return 1; }

#define DS_SETTER(Name, id)                                                                                            \
    int CVelCameraDS::Set##Name(int value)                                                                             \
    {                                                                                                                  \
        m_config.Name = value;                                                                                         \
        return Write(id, value);                                                                                       \
    }
DS_SETTER(MirrorV, dscam::kPropMirrorV)
DS_SETTER(MirrorH, dscam::kPropMirrorH)
DS_SETTER(Awb, dscam::kPropAwb)
DS_SETTER(Saturation, dscam::kPropSaturation)
DS_SETTER(Brightness, dscam::kPropBrightness)
DS_SETTER(Contrast, dscam::kPropContrast)
DS_SETTER(Hue, dscam::kPropHue)
DS_SETTER(Red, dscam::kPropRed)
DS_SETTER(Green, dscam::kPropGreen)
DS_SETTER(Blue, dscam::kPropBlue)
DS_SETTER(Shutter, dscam::kPropShutter)
DS_SETTER(Gain, dscam::kPropGain)
DS_SETTER(AGC, dscam::kPropAgc)
DS_SETTER(AEC, dscam::kPropAec)
DS_SETTER(Trigger, dscam::kPropTrigger)
DS_SETTER(HalfClock, dscam::kPropHalfClock)
#undef DS_SETTER

void CVelCameraDS::SetTimeout(int value)
{
    m_config.Timeout = value;
    Write(dscam::kPropTimeout, value);
}

int CVelCameraDS::SetColorful(int value)
{
    m_config.Colorful = value;
    return 1;
}

int CVelCameraDS::SetColorCorrection(int value)
{
    m_config.ColorCorrection = value;
    return 1;
}

int CVelCameraDS::SetGamma(int) { return 0; }
int CVelCameraDS::SetGammaEnabled(int) { return 0; }

// ---- formats ----

void CVelCameraDS::SelectMediaType(int index)
{
    if (index >= 0 && index < m_formats.m_nCount)
        m_pCurrentFormat = m_formats.m_pData[index];
}

void CVelCameraDS::FreeFormats()
{
    for (int i = 0; i < m_formats.m_nCount; ++i) {
        MediaTypeEntry* entry = m_formats.m_pData[i];
        FreeMediaType(entry->mediaType);
        delete entry;
    }
    m_formats.SetSize(0);
    m_pCurrentFormat = nullptr;
}

bool CVelCameraDS::BuildFormatList()
{
    IEnumPins* pins = nullptr;
    if (FAILED(m_pFilter->EnumPins(&pins)))
        return false;
    IPin* capture = nullptr;
    IPin* preview = nullptr;
    IPin* pin = nullptr;
    while (capture == nullptr && pins->Next(1, &pin, nullptr) == S_OK) {
        GUID category = GUID_NULL;
        if (PinCategory(pin, &category)) {
            if (IsEqualGUID(category, PIN_CATEGORY_CAPTURE)) {
                capture = pin;
                continue;
            }
            if (IsEqualGUID(category, PIN_CATEGORY_PREVIEW) && preview == nullptr) {
                preview = pin;
                continue;
            }
        }
        pin->Release();
    }
    pins->Release();
    IPin* chosen = capture != nullptr ? capture : preview;
    if (chosen == nullptr)
        return false;
    SafeRelease(&m_pStreamConfig);
    const HRESULT hr = chosen->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&m_pStreamConfig));
    SafeRelease(&capture);
    SafeRelease(&preview);
    if (FAILED(hr))
        return false;

    int count = 0;
    int size = 0;
    if (FAILED(m_pStreamConfig->GetNumberOfCapabilities(&count, &size)) || count <= 0)
        return false;
    std::vector<BYTE> caps(static_cast<size_t>(size > 0 ? size : 1));
    std::vector<dscam::FormatSize> sizes;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        if (FAILED(m_pStreamConfig->GetStreamCaps(i, &type, caps.data())) || type == nullptr)
            continue;
        const dscam::Subtype subtype = SubtypeOf(type->subtype);
        if (subtype != dscam::Subtype::Other && IsEqualGUID(type->formattype, FORMAT_VideoInfo) &&
            type->pbFormat != nullptr && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            auto* entry = new MediaTypeEntry();
            if (SUCCEEDED(CopyMediaType(&entry->mediaType, type))) {
                if (entry->mediaType.pUnk != nullptr) {
                    entry->mediaType.pUnk->Release();
                    entry->mediaType.pUnk = nullptr;
                }
                entry->header = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
                dscam::FormatName(entry->name, 256, entry->header.biWidth, entry->header.biHeight, subtype);
                const int32_t at = m_formats.m_nCount;
                if (m_formats.SetSize(at + 1)) {
                    m_formats.m_pData[at] = entry;
                    sizes.push_back({entry->header.biWidth, entry->header.biHeight});
                } else {
                    FreeMediaType(entry->mediaType);
                    delete entry;
                }
            } else {
                delete entry;
            }
        }
        DeleteMediaType(type);
    }
    const int current =
        dscam::ChooseFormat(sizes.data(), static_cast<int>(sizes.size()), m_config.ImageW, m_config.ImageH);
    m_pCurrentFormat = current >= 0 ? m_formats.m_pData[current] : nullptr;
    return m_formats.m_nCount > 0;
}

// ---- life cycle ----

int CVelCameraDS::DeviceOpen()
{
    if (m_pFilter == nullptr)
        return 0;
    SafeRelease(&m_pKsProps);
    SafeRelease(&m_pProcAmp);
    m_pFilter->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&m_pKsProps));
    m_pFilter->QueryInterface(IID_IAMVideoProcAmp, reinterpret_cast<void**>(&m_pProcAmp));
    bool answers[4] = {};
    for (int kind = 1; kind <= 3 && m_pKsProps != nullptr; ++kind) {
        DWORD support = 0;
        answers[kind] = m_pKsProps->QuerySupported(SetOfKind(kind), 0, &support) == S_OK;
    }
    m_nDeviceKind = dscam::DecideDeviceKind(answers[1], answers[2], answers[3]);
    m_propertySet = SetOfKind(m_nDeviceKind);
    if (m_nDeviceKind != 0) {
        int32_t options = 0;
        if (SUCCEEDED(Request(dscam::kPropOptionCount, dscam::kFlagGet, &options)))
            m_nOptionCount = options;
    } else {
        FreeFormats();
        if (!BuildFormatList())
            return 0;
    }
    m_config.ImageX = Read(dscam::kPropImageX, 0);
    m_config.ImageY = Read(dscam::kPropImageY, 0);
    m_config.ImageW = Read(dscam::kPropImageW, 0);
    m_config.ImageH = Read(dscam::kPropImageH, 0);
    m_config.SubSample = 0;
    return 1;
}

int CVelCameraDS::DevicePrepare()
{
    if (m_pStreamConfig != nullptr && m_pCurrentFormat != nullptr) {
        if (FAILED(m_pStreamConfig->SetFormat(&m_pCurrentFormat->mediaType)))
            return 0;
        m_config.ImageW = std::abs(m_pCurrentFormat->header.biWidth);
        m_config.ImageH = std::abs(m_pCurrentFormat->header.biHeight);
    }
    if (m_nDeviceKind != 0) {
        ApplyGeometry(m_config.ImageX, m_config.ImageY, m_config.ImageW, m_config.ImageH, m_config.SubSample);
    }
    if (m_pFilter == nullptr)
        return 0;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_pGraph)))) {
        return 0;
    }
    if (FAILED(m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl))) ||
        FAILED(m_pGraph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_pEvent)))) {
        return 0;
    }
    HWND window = m_eventWnd.Create();
    if (window == nullptr)
        return 0;
    m_eventWnd.m_pEvent = m_pEvent;
    m_pEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(window), kGraphEventMessage, 0);
    if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                reinterpret_cast<void**>(&m_pBuilder))) ||
        FAILED(m_pBuilder->SetFiltergraph(m_pGraph))) {
        return 0;
    }
    if (FAILED(m_pGraph->AddFilter(m_pFilter, m_pszName)))
        return 0;
    m_pGrabber = CMediaGrabber::Create();
    if (m_pGrabber == nullptr)
        return 0;
    m_pGrabber->GetFilter(&m_pGrabberFilter);
    if (m_pGrabberFilter == nullptr || FAILED(m_pGraph->AddFilter(m_pGrabberFilter, L"SampleGrabber")))
        return 0;
    if (FAILED(
            m_pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, m_pFilter, nullptr, m_pGrabberFilter))) {
        return 0;
    }
    int width = 0;
    int height = 0;
    m_pGrabber->GetVideoSize(&width, &height);
    m_nWidth = std::abs(width);
    m_nHeight = std::abs(height);
    m_pGrabber->m_nUser = 0;
    m_pGrabber->SetCallback(this);
    // A camera in trigger mode saves single pictures when the program asks so.
    const int trigger = GetTrigger() != 0 ? 1 : 0;
    SetTriggerMode(trigger);
    SetTriggerSave(trigger && g_pConfiguration != nullptr ? g_pConfiguration->m_nSingletonTrig : 0);
    return 1;
}

int CVelCameraDS::DeviceStart()
{
    if (m_pControl == nullptr || m_pGrabber == nullptr)
        return 0;
    return SUCCEEDED(m_pControl->Run()) ? 1 : 0;
}

int CVelCameraDS::DeviceResume() { return DeviceStart(); }

int CVelCameraDS::DevicePause()
{
    if (m_pControl == nullptr)
        return 0;
    return SUCCEEDED(m_pControl->Pause()) ? 1 : 0;
}

void CVelCameraDS::RemoveDownstream(IBaseFilter* filter)
{
    if (m_pGraph == nullptr || filter == nullptr)
        return;
    std::vector<IBaseFilter*> next;
    IEnumPins* pins = nullptr;
    if (SUCCEEDED(filter->EnumPins(&pins))) {
        IPin* pin = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK) {
            PIN_DIRECTION direction;
            IPin* peer = nullptr;
            if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
                SUCCEEDED(pin->ConnectedTo(&peer)) && peer != nullptr) {
                PIN_INFO info = {};
                if (SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter != nullptr)
                    next.push_back(info.pFilter);
                peer->Release();
            }
            pin->Release();
        }
        pins->Release();
    }
    for (IBaseFilter* downstream : next) {
        RemoveDownstream(downstream);
        m_pGraph->RemoveFilter(downstream);
        downstream->Release();
    }
}

void CVelCameraDS::ReleaseGraph()
{
    if (m_pEvent != nullptr)
        m_pEvent->SetNotifyWindow(0, 0, 0);
    SafeRelease(&m_pEvent);
    m_eventWnd.m_pEvent = nullptr;
    if (m_pGrabber != nullptr)
        m_pGrabber->SetCallback(nullptr);
    if (m_pControl != nullptr)
        m_pControl->Stop();
    if (m_pGraph != nullptr && m_pFilter != nullptr) {
        RemoveDownstream(m_pFilter);
        m_pGraph->RemoveFilter(m_pFilter);
    }
    SafeRelease(&m_pGrabberFilter);
    if (m_pGrabber != nullptr) {
        m_pGrabber->Release();
        m_pGrabber = nullptr;
    }
    SafeRelease(&m_pControl);
    SafeRelease(&m_pBuilder);
    SafeRelease(&m_pGraph);
    m_eventWnd.Destroy();
}

int CVelCameraDS::DeviceStop()
{
    if (m_pControl == nullptr)
        return 0;
    ReleaseGraph();
    return 1;
}

int CVelCameraDS::DeviceClose()
{
    // The sheet shows this camera's filter: it goes with the camera.
    if (g_pCameraSettingsSheet != nullptr && g_pCameraSettingsSheet->m_hWnd != nullptr) {
        g_pCameraSettingsSheet->PressButton(PSBTN_CANCEL);
    }
    ReleaseGraph();
    SafeRelease(&m_pKsProps);
    SafeRelease(&m_pStreamConfig);
    SafeRelease(&m_pProcAmp);
    SafeRelease(&m_pFilter);
    FreeFormats();
    return 1;
}

int CVelCameraDS::OnSample(BYTE* frame, int)
{
    if (frame == nullptr)
        return 0;
    OnFrame(frame, 0);
    return 1;
}

// ---- "Camera Settings" ----

void CVelCameraDS::ShowSettingsDialog(HWND owner, int)
{
    if (m_nDeviceKind != 0) {
        CDlgSettingsCamera dialog;
        dialog.DoModal(GetActiveWindow(), 0);
        return;
    }
    if (m_pFilter == nullptr)
        return;
    delete g_pCameraSettingsSheet;
    g_pCameraSettingsSheet = new COlePropertySheet(L"Camera Settings", 0, owner);
    g_pCameraSettingsSheet->AddPagesFromObject(m_pFilter);
    g_pCameraSettingsSheet->DoModal(owner);
    g_pCameraSettingsSheet->m_hWnd = nullptr;
    delete g_pCameraSettingsSheet;
    g_pCameraSettingsSheet = nullptr;
}
