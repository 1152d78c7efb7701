// The test source as an in-process server registered in the video-input
// category, the way the simulated cameras are.
#include <streams.h>

#include "TestSource_win.h"

namespace {

const WCHAR kFriendlyName[] = L"DShow Test Source";
const WCHAR kDevicePath[] = L"\\\\?\\usb#vid_0000&pid_0001#dshowtest#{65e8773d-8f56-11d0-a3b9-00a0c9223196}";

const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Capture"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kOutputTypes},
};
const AMOVIESETUP_FILTER kFilter = {&CLSID_DShowTestSource, kFriendlyName, MERIT_DO_NOT_USE, 1, kPins};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {kFriendlyName, &CLSID_DShowTestSource, CTestSource::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer()
{
    HRESULT hr = AMovieDllRegisterServer2(TRUE);
    if (FAILED(hr))
        return hr;
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IPropertyBag* bag = nullptr;
    hr = AMovieRegisterFilterInCategory(CLSID_VideoInputDeviceCategory, &kFilter, kFriendlyName, TRUE, &bag);
    if (SUCCEEDED(hr) && bag != nullptr) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocString(kDevicePath);
        hr = bag->Write(L"DevicePath", &value);
        VariantClear(&value);
        bag->Release();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return hr;
}

STDAPI DllUnregisterServer()
{
    HRESULT hr = AMovieRegisterFilterInCategory(CLSID_VideoInputDeviceCategory, &kFilter, kFriendlyName, FALSE);
    HRESULT hrServer = AMovieDllRegisterServer2(FALSE);
    return FAILED(hr) ? hr : hrServer;
}
