// The factory's DirectShow branch: every video-capture device becomes a
// camera unless a camera found earlier already stands for it.
#include <dshow.h>

#include <cstdio>
#include <string>

#include "measure/capture/DSCameraCore.h"
#include "measure/capture/VelCameraDS.h"
#include "measure/capture/VelCameraFactory.h"

namespace {

std::wstring ReadBagText(IPropertyBag* bag, const wchar_t* name)
{
    VARIANT value;
    VariantInit(&value);
    std::wstring text;
    if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal != nullptr) {
        text = value.bstrVal;
    }
    VariantClear(&value);
    return text;
}

}  // namespace

void CVelCameraFactory::EnumerateDirectShowCameras()
{
    ICreateDevEnum* devices = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&devices)))) {
        return;
    }
    IEnumMoniker* monikers = nullptr;
    const HRESULT hr = devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0);
    devices->Release();
    // S_FALSE: the category is empty.
    if (hr != S_OK || monikers == nullptr)
        return;
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        IPropertyBag* bag = nullptr;
        IBaseFilter* filter = nullptr;
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
            const std::wstring name = ReadBagText(bag, L"FriendlyName");
            moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
            const std::wstring path = ReadBagText(bag, L"DevicePath");
            // A Sablon USB camera is listed under its hardware id, which shares
            // no prefix with DirectShow's path of the same device: the two are
            // matched by their vendor, product and instance parts as well.
            bool claimed = !path.empty() && FindByDevicePath(path.c_str(), path.size()) != nullptr;
            for (int i = 0; i < m_cameras.m_nCount && !claimed; ++i) {
                claimed = dscam::SameUsbDevice(m_cameras.m_pData[i]->m_pszDevicePath, path.c_str());
            }
            if (filter != nullptr && !path.empty() && !claimed) {
                auto* camera = new CVelCameraDS(this, filter);
                wchar_t display[300];
                std::swprintf(display, 300, L"%ls-%d", name.c_str(), m_cameras.m_nCount);
                camera->SetName(display);
                camera->SetDevicePath(path.c_str());
                AddCamera(camera);
            }
        }
        if (filter != nullptr)
            filter->Release();
        if (bag != nullptr)
            bag->Release();
        moniker->Release();
    }
    monikers->Release();
}
