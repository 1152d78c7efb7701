// The simulated capture devices as one in-process server. Registration
// puts every device the control key does not mark absent into its device
// category, with "DevicePath" beside "FriendlyName"; registering again
// first removes every device, so that a changed control key takes effect.
#include <streams.h>

#include "SimAudioFilter_win.h"
#include "SimCamFilter_win.h"
#include "SimCamPage_win.h"
#include "platform/drivers/capture/SimDevices.h"
#include "platform/drivers/capture/SimGuids.h"

using simcap::CSimAudioFilter;
using simcap::CSimCamFilter;
using simcap::CSimCamPage;

namespace {

const AMOVIESETUP_MEDIATYPE kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};
// The four flags say that the pin is not rendered, is an output, and exists exactly once on the
// filter.
const AMOVIESETUP_PIN kVideoPins[] = {
    {const_cast<LPWSTR>(L"Capture"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kVideoTypes},
};

const AMOVIESETUP_MEDIATYPE kAudioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const AMOVIESETUP_PIN kAudioPins[] = {
    {const_cast<LPWSTR>(L"Capture"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kAudioTypes},
};

HRESULT WriteDevicePath(IPropertyBag* bag, const std::wstring& path)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(path.c_str());
    HRESULT hr = value.bstrVal == nullptr ? E_OUTOFMEMORY : bag->Write(L"DevicePath", &value);
    // Frees the string whether or not the write worked; a null string from a failed allocation is
    // fine here too.
    VariantClear(&value);
    return hr;
}

// Adds or removes one device in a category. path matters only when registering: with a null path
// no property bag is asked for, so audio devices get no DevicePath.
HRESULT RegisterDevice(REFCLSID category, const CLSID* clsid, const std::wstring& name, const std::wstring* path,
                       BOOL bRegister)
{
    const bool audio = IsEqualGUID(category, CLSID_AudioInputDeviceCategory);
    // MERIT_DO_NOT_USE keeps the graph builder from picking a simulated device by itself when it
    // connects pins.
    const AMOVIESETUP_FILTER setup = {clsid, name.c_str(), MERIT_DO_NOT_USE, 1, audio ? kAudioPins : kVideoPins};
    IPropertyBag* bag = nullptr;
    HRESULT hr = AMovieRegisterFilterInCategory(category, &setup, name.c_str(), bRegister,
                                                bRegister && path != nullptr ? &bag : nullptr);
    if (SUCCEEDED(hr) && bag != nullptr)
        hr = WriteDevicePath(bag, *path);
    if (bag != nullptr)
        bag->Release();
    return hr;
}

// Goes through the default tables without the registry's changes, so a device since marked absent
// is removed too. One failure does not stop the rest; the first error is returned.
HRESULT UnregisterDevices()
{
    HRESULT result = S_OK;
    for (const simcap::VideoDevice& d : simcap::DefaultVideoDevices()) {
        HRESULT hr = RegisterDevice(CLSID_VideoInputDeviceCategory, d.clsid, d.name, nullptr, FALSE);
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    for (const simcap::AudioDevice& d : simcap::DefaultAudioDevices()) {
        HRESULT hr = RegisterDevice(CLSID_AudioInputDeviceCategory, d.clsid, d.name, nullptr, FALSE);
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}

}  // namespace

// The DirectShow base classes find this table and its count by these global names. The setup
// column is null, so AMovieDllRegisterServer2 registers only the COM classes, and RegisterDevice
// adds the devices to their categories. A new device needs an entry both here and in the default
// tables.
CFactoryTemplate g_Templates[] = {
    {L"SimCam USB Webcam", &CLSID_SimCamWebcam, CSimCamFilter::CreateInstance<0>, nullptr, nullptr},
    {L"SimCam Preview Webcam", &CLSID_SimCamPreview, CSimCamFilter::CreateInstance<1>, nullptr, nullptr},
    {L"SimCam YUY2 Webcam", &CLSID_SimCamYuy2, CSimCamFilter::CreateInstance<2>, nullptr, nullptr},
    {L"Sablon DS Camera K1", &CLSID_SimCamKind1, CSimCamFilter::CreateInstance<3>, nullptr, nullptr},
    {L"Sablon DS Camera K2", &CLSID_SimCamKind2, CSimCamFilter::CreateInstance<4>, nullptr, nullptr},
    {L"Sablon DS Camera K3", &CLSID_SimCamKind13, CSimCamFilter::CreateInstance<5>, nullptr, nullptr},
    {L"SimAudio USB Capture", &CLSID_SimAudioUsb, CSimAudioFilter::CreateInstance<0>, nullptr, nullptr},
    {L"SimAudio Line Capture", &CLSID_SimAudioLine, CSimAudioFilter::CreateInstance<1>, nullptr, nullptr},
    {L"SimCam Brightness Page", &CLSID_SimPageBrightness, CSimCamPage::CreateInstance<VideoProcAmp_Brightness>, nullptr,
     nullptr},
    {L"SimCam Contrast Page", &CLSID_SimPageContrast, CSimCamPage::CreateInstance<VideoProcAmp_Contrast>, nullptr,
     nullptr},
    {L"SimCam Saturation Page", &CLSID_SimPageSaturation, CSimCamPage::CreateInstance<VideoProcAmp_Saturation>, nullptr,
     nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

// Registers the classes first, then clears the device entries and adds the present ones. After the
// first failure the later devices are skipped and the error is returned, while entries already
// made stay.
STDAPI DllRegisterServer()
{
    HRESULT hr = AMovieDllRegisterServer2(TRUE);
    if (FAILED(hr))
        return hr;
    // The property bags of the new entries are used after the registration
    // helper has returned: keep COM up (regsvr32 has it up already).
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The result is dropped, so a failed removal does not prevent the new registration.
    UnregisterDevices();
    for (const simcap::VideoDevice& d : simcap::VideoDevices()) {
        if (d.absent)
            continue;
        hr = RegisterDevice(CLSID_VideoInputDeviceCategory, d.clsid, d.name, &d.device_path, TRUE);
        if (FAILED(hr))
            break;
    }
    for (const simcap::AudioDevice& d : simcap::AudioDevices()) {
        // Once hr holds a failure, from the video loop or this one, the remaining devices are
        // passed over and hr survives to the end.
        if (d.absent || FAILED(hr))
            continue;
        hr = RegisterDevice(CLSID_AudioInputDeviceCategory, d.clsid, d.name, nullptr, TRUE);
    }
    // S_FALSE, given when COM was already up on this thread, counts as success and needs its own
    // CoUninitialize; a failed call, as with another threading mode, must not be balanced.
    if (SUCCEEDED(com))
        CoUninitialize();
    return FAILED(hr) ? hr : S_OK;
}

STDAPI DllUnregisterServer()
{
    HRESULT hr = UnregisterDevices();
    HRESULT hrServer = AMovieDllRegisterServer2(FALSE);
    // Both removals have run by now, whatever the first gave; if both failed, the error from the
    // device entries is reported.
    return FAILED(hr) ? hr : hrServer;
}
