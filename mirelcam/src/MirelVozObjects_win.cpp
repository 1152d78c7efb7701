#include "MirelVozObjects.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "MirelDiskUSB3.h"
#include "MirelFactory.h"
#include "MirelModels.h"
#include "MirelPicture.h"
#include "SablonImage.h"
#include "SablonSectorDevice.h"

namespace mirelvoz {

int ProbeDiskCameraType(int index)
{
    std::unique_ptr<sablon::CSectorDevice> drive(mireldisk::OpenPhysicalDrive(index));
    if (!drive) return 99;
    uint8_t sector[512];
    if (!sablon::ReadSectorsAt(drive.get(), mireldisk::kStatusOffset, sector, sizeof(sector))) return 99;
    return DiskCameraTypeFromSector(sector, sizeof(sector));
}

size_t SafeArrayBytes(const SAFEARRAY* array)
{
    if (!array || !array->pvData) return 0;
    uint64_t bytes = array->cbElements;
    for (USHORT d = 0; d < array->cDims; ++d) bytes *= array->rgsabound[d].cElements;
    return bytes > SIZE_MAX / 2 ? SIZE_MAX / 2 : static_cast<size_t>(bytes);
}

HRESULT InvokeWithVariantRefs(ITypeInfo* info, IDispatch* self, DISPID member, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* exception, UINT* argError)
{
    // The typed references stand in for the client's VARIANTs during the call.
    struct Swap {
        VARIANT* client;  // the VARIANT the client's reference points to
        VARTYPE type;     // VT_BSTR, VT_DISPATCH or VT_I4
        VARIANT* slot;    // the argument in the parameter array
        VARIANT original;
        BSTR text = nullptr;
        BSTR given = nullptr;  // the copy handed in, freed when the method replaced it
        IDispatch* object = nullptr;
        LONG number = 0;
    };
    std::vector<Swap> swaps;
    TYPEATTR* attr = nullptr;
    if (params && params->cArgs && SUCCEEDED(info->GetTypeAttr(&attr))) {
        const WORD funcs = attr->cFuncs;
        info->ReleaseTypeAttr(attr);
        for (UINT i = 0; i < funcs; ++i) {
            FUNCDESC* f = nullptr;
            if (FAILED(info->GetFuncDesc(i, &f))) continue;
            if (f->memid == member) {
                const UINT named = params->cNamedArgs;
                for (UINT a = named; a < params->cArgs; ++a) {
                    // Positional arguments come last to first.
                    const UINT index = params->cArgs - 1 - a;
                    if (index >= static_cast<UINT>(f->cParams)) continue;
                    VARIANT& arg = params->rgvarg[a];
                    const TYPEDESC& t = f->lprgelemdescParam[index].tdesc;
                    if (arg.vt != (VT_VARIANT | VT_BYREF) || !arg.pvarVal || t.vt != VT_PTR || !t.lptdesc) continue;
                    VARTYPE type = VT_EMPTY;
                    if (t.lptdesc->vt == VT_BSTR)
                        type = VT_BSTR;
                    else if (t.lptdesc->vt == VT_I4)
                        type = VT_I4;  // a plain long* out value (GetROI, the range getters)
                    else if (t.lptdesc->vt == VT_PTR && t.lptdesc->lptdesc &&
                             t.lptdesc->lptdesc->vt == VT_USERDEFINED)
                        type = VT_DISPATCH;
                    if (type == VT_EMPTY) continue;
                    Swap s;
                    s.client = arg.pvarVal;
                    s.type = type;
                    s.slot = &arg;
                    s.original = arg;
                    if (type == VT_BSTR && s.client->vt == VT_BSTR) s.text = s.given = ::SysAllocString(s.client->bstrVal);
                    if (type == VT_I4) {
                        VARIANT number;
                        ::VariantInit(&number);
                        if (SUCCEEDED(::VariantChangeType(&number, s.client, 0, VT_I4))) s.number = number.lVal;
                    }
                    swaps.push_back(s);
                }
            }
            info->ReleaseFuncDesc(f);
        }
    }
    for (Swap& s : swaps) {
        s.slot->vt = s.type | VT_BYREF;
        if (s.type == VT_BSTR)
            s.slot->pbstrVal = &s.text;
        else if (s.type == VT_I4)
            s.slot->plVal = &s.number;
        else
            s.slot->ppdispVal = &s.object;
    }
    const HRESULT hr = info->Invoke(self, member, flags, params, result, exception, argError);
    for (Swap& s : swaps) {
        *s.slot = s.original;
        if (s.type == VT_I4) {
            if (SUCCEEDED(hr)) {
                ::VariantClear(s.client);
                s.client->vt = VT_I4;
                s.client->lVal = s.number;
            }
        } else if (s.type == VT_BSTR) {
            if (s.given != s.text) ::SysFreeString(s.given);
            if (SUCCEEDED(hr) && s.text) {
                ::VariantClear(s.client);
                s.client->vt = VT_BSTR;
                s.client->bstrVal = s.text;
            } else {
                ::SysFreeString(s.text);
            }
        } else if (s.object) {
            if (SUCCEEDED(hr)) {
                ::VariantClear(s.client);
                s.client->vt = VT_DISPATCH;
                s.client->pdispVal = s.object;
            } else {
                s.object->Release();
            }
        }
    }
    return hr;
}

}  // namespace mirelvoz

using mirelvoz::SafeArrayBytes;

namespace {

// The SAFEARRAY a client passed by value or by reference, or held in the
// variable a script passes (a VARIANT by reference); null for other variants.
SAFEARRAY* ArrayOf(const VARIANT& v)
{
    if (v.vt == (VT_VARIANT | VT_BYREF)) {
        const VARIANT* held = v.pvarVal;
        return held && held->vt != (VT_VARIANT | VT_BYREF) ? ArrayOf(*held) : nullptr;
    }
    if (!(v.vt & VT_ARRAY)) return nullptr;
    if (v.vt & VT_BYREF) return v.pparray ? *v.pparray : nullptr;
    return v.parray;
}

// Pixels may go only into arrays of plain data: the elements of an array of
// strings, objects or VARIANTs (a script's own arrays) are owned pointers.
bool HoldsPlainData(const SAFEARRAY* array)
{
    return array && array->pvData &&
           !(array->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD));
}

// Client buffers come with the client's sizes: a method only reads what the
// SAFEARRAY really holds, and writes only into an array of plain data.
uint8_t* ArrayData(const VARIANT& v, uint64_t needed, bool written = false)
{
    SAFEARRAY* array = ArrayOf(v);
    if (!array || !array->pvData || SafeArrayBytes(array) < needed) return nullptr;
    if (written && !HoldsPlainData(array)) return nullptr;
    return static_cast<uint8_t*>(array->pvData);
}

uint64_t PixelBytes32(LONG width, LONG height)
{
    return static_cast<uint64_t>(std::llabs(width)) * static_cast<uint64_t>(std::llabs(height)) * 4;
}

// A number that is both the out value and the result.
HRESULT StoreAndReturn(int value, LONG* out)
{
    if (out) *out = value;
    return static_cast<HRESULT>(value);
}

class FileSink : public mirelvoz::IByteSink {
public:
    explicit FileSink(HANDLE file) : m_file(file) {}
    bool Write(const void* data, size_t size) override
    {
        DWORD written = 0;
        return ::WriteFile(m_file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    }

private:
    HANDLE m_file;
};

}  // namespace

// Builder.

STDMETHODIMP CMirelBuilder::CreateCamera(LONG lCameraType, IMirelCamera** ppCamera)
{
    if (static_cast<ULONG>(lCameraType) >= static_cast<ULONG>(mirelvoz::kCameraTypeCount)) return E_INVALIDARG;
    CMirelDevice* device = CreateMirelDevice(static_cast<int>(lCameraType));
    if (!device) return E_INVALIDARG;
    ATL::CComObject<CMirelCamera>* camera = nullptr;
    if (FAILED(ATL::CComObject<CMirelCamera>::CreateInstance(&camera)) || !camera) {
        ReleaseDevice(device);
        return E_INVALIDARG;
    }
    // The device goes in before the query, so that a failed query releases it with the object.
    camera->AddRef();
    camera->SetDevice(device);
    HRESULT hr = camera->QueryInterface(IID_IMirelCamera, reinterpret_cast<void**>(ppCamera));
    camera->Release();
    return hr;
}

STDMETHODIMP CMirelBuilder::GetCameraName(LONG lCameraType, BSTR* bstrName)
{
    if (static_cast<ULONG>(lCameraType) >= static_cast<ULONG>(mirelvoz::kCameraTypeCount)) return E_INVALIDARG;
    const wchar_t* name = GetDeviceModelName(static_cast<int>(lCameraType));
    if (!bstrName) return E_INVALIDARG;
    *bstrName = ::SysAllocString(name ? name : L"");
    return S_OK;
}

STDMETHODIMP CMirelBuilder::GetCameraTypeNum(LONG* lpCameraNum)
{
    return StoreAndReturn(mirelvoz::kCameraTypeCount, lpCameraNum);
}

STDMETHODIMP CMirelBuilder::GetUsb3CameraType(LONG lIndex, LONG* lCameraType)
{
    return StoreAndReturn(mirelvoz::ProbeDiskCameraType(static_cast<int>(lIndex)), lCameraType);
}

// Camera.

CMirelCameraObserver::~CMirelCameraObserver()
{
    if (m_net) m_net->Release();
    if (m_sink) m_sink->Release();
}

void CMirelCameraObserver::OnCameraEvent(int event, void* data, CMirelDevice*)
{
    IMirelGrabberCBNet* net = m_net;
    IMirelGrabberCB* sink = m_sink;
    // Both sinks get the frame's own address, whatever their parameter's type says.
    if (net) net->OnMirelCameraEvent(event, static_cast<LONG**>(data));
    if (sink) sink->OnMirelCameraEvent(event, static_cast<LONG*>(data));
}

CMirelCamera::CMirelCamera()
{
    std::memset(&m_header, 0, sizeof(m_header));
    m_header.biSize = sizeof(BITMAPINFOHEADER);
    m_header.biPlanes = 1;
    m_header.biBitCount = 32;
    m_header.biCompression = BI_RGB;
    m_header.biXPelsPerMeter = 3780;
    m_header.biYPelsPerMeter = 3780;
}

void CMirelCamera::FinalRelease()
{
    if (m_device) {
        m_device->Stop();
        ReleaseDevice(m_device);
        m_device = nullptr;
    }
}

STDMETHODIMP CMirelCamera::IsSataCamera(LONG* lpIsSata)
{
    if (!m_device) return StoreAndReturn(E_HANDLE, lpIsSata);
    if (lpIsSata) *lpIsSata = m_device->IsSataCamera() ? 1 : 0;
    return static_cast<HRESULT>(m_device->IsSataCamera());
}

STDMETHODIMP CMirelCamera::GetMaxCameraNum(LONG* lpNum)
{
    if (!m_device) return StoreAndReturn(E_HANDLE, lpNum);
    if (lpNum) *lpNum = m_device->GetMaxCameraNum();
    return static_cast<HRESULT>(m_device->GetMaxCameraNum());
}

STDMETHODIMP CMirelCamera::IsCameraValid(LONG lCameraNo, LONG* lpValid)
{
    if (!m_device) return E_HANDLE;
    const HRESULT hr = m_device->IsCameraValid(static_cast<int>(lCameraNo)) ? S_OK : E_FAIL;
    if (lpValid) *lpValid = hr;
    return hr;
}

STDMETHODIMP CMirelCamera::OpenCamera(LONG lCameraNo, LONG* lpRet)
{
    if (!m_device) return E_HANDLE;
    const HRESULT hr = m_device->OpenCamera(static_cast<int>(lCameraNo)) == 1 ? S_OK : E_HANDLE;
    if (lpRet) *lpRet = hr;
    return hr;
}

STDMETHODIMP CMirelCamera::GetCameraType(LONG* lpType)
{
    if (!m_device) return StoreAndReturn(E_HANDLE, lpType);
    if (lpType) *lpType = m_device->GetCameraType();
    return static_cast<HRESULT>(m_device->GetCameraType());
}

HRESULT CMirelCamera::RunState(int (CMirelDevice::*operation)(), LONG* lpRet)
{
    if (!m_device) return E_HANDLE;
    const HRESULT hr = (m_device->*operation)() ? S_OK : E_FAIL;
    if (lpRet) *lpRet = hr;
    return hr;
}

STDMETHODIMP CMirelCamera::Play(LONG* lpRet) { return RunState(&CMirelDevice::Play, lpRet); }
STDMETHODIMP CMirelCamera::Pause(LONG* lpRet) { return RunState(&CMirelDevice::Pause, lpRet); }
STDMETHODIMP CMirelCamera::Stop(LONG* lpRet) { return RunState(&CMirelDevice::Stop, lpRet); }

STDMETHODIMP CMirelCamera::GetProperty(IMirelProperty** ppProperty)
{
    if (!m_device) return E_HANDLE;
    if (!ppProperty) return E_POINTER;
    ATL::CComObject<CMirelProperty>* property = nullptr;
    if (FAILED(ATL::CComObject<CMirelProperty>::CreateInstance(&property)) || !property) return E_FAIL;
    property->AddRef();
    property->Bind(m_device->GetProperty());
    property->QueryInterface(IID_IMirelProperty, reinterpret_cast<void**>(ppProperty));
    property->Release();
    return S_OK;
}

// The frame goes only into room the client declared: an array of plain data
// at least the picture's size, or the client's variable (a VARIANT by
// reference, as scripts pass every variable), which then holds an array of
// the picture's bytes. A bare pointer says nothing of its room and is refused.
STDMETHODIMP CMirelCamera::GetData(VARIANT Bits, LONG* lpRet)
{
    if (!m_device) return E_HANDLE;
    if (!(Bits.vt & (VT_ARRAY | VT_BYREF))) return E_FAIL;
    // The device copies the picture it is delivering, stride times height bytes.
    CSablonImage* image = m_device->GetImage();
    const uint64_t frame =
        image ? static_cast<uint64_t>(image->GetStride()) * static_cast<uint64_t>(image->GetHeight()) : 0;
    if (frame == 0) return E_FAIL;  // not playing: no picture to copy

    VARIANT* variable = Bits.vt == (VT_VARIANT | VT_BYREF) ? Bits.pvarVal : nullptr;
    if (Bits.vt == (VT_VARIANT | VT_BYREF) && !variable) return E_INVALIDARG;
    SAFEARRAY* array = ArrayOf(Bits);
    if (array && HoldsPlainData(array) && SafeArrayBytes(array) >= frame)
        return StoreAndReturn(m_device->GetData(array->pvData), lpRet);
    // An array too small, or not of plain data, or another pointer: only a
    // variable the server may refill takes the frame.
    if (!variable || (variable->vt & VT_BYREF)) return E_INVALIDARG;
    if (frame > 0x7FFFFFFF) return E_OUTOFMEMORY;
    SAFEARRAY* bytes = ::SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(frame));
    if (!bytes) return E_OUTOFMEMORY;
    const int result = m_device->GetData(bytes->pvData);
    if (FAILED(static_cast<HRESULT>(result))) {
        ::SafeArrayDestroy(bytes);  // the variable keeps what it held
        return StoreAndReturn(result, lpRet);
    }
    const HRESULT cleared = ::VariantClear(variable);
    if (FAILED(cleared)) {
        ::SafeArrayDestroy(bytes);
        return cleared;
    }
    variable->vt = VT_ARRAY | VT_UI1;
    variable->parray = bytes;
    return StoreAndReturn(result, lpRet);
}

template <class Sink>
HRESULT CMirelCamera::SetSink(Sink*& slot, Sink* sink)
{
    if (!m_device) return E_HANDLE;
    if (sink) {
        sink->AddRef();
        if (slot) slot->Release();
        slot = sink;
        m_device->SetObserver(&m_observer);
    } else if (slot) {
        // Both sinks share the observer: this stops the other one too.
        m_device->SetObserver(nullptr);
        slot->Release();
        slot = nullptr;
    }
    return S_OK;
}

STDMETHODIMP CMirelCamera::SetObserver(IMirelGrabberCB* pObserver) { return SetSink(m_observer.m_sink, pObserver); }
STDMETHODIMP CMirelCamera::SetObserverNet(IMirelGrabberCBNet* pObserver)
{
    return SetSink(m_observer.m_net, pObserver);
}

STDMETHODIMP CMirelCamera::StretchDIBits(LONG hDC, LONG Width, LONG Height, VARIANT vtBits)
{
    uint8_t* bits = ArrayData(vtBits, PixelBytes32(Width, Height));
    if (!bits) return E_INVALIDARG;
    m_header.biWidth = Width;
    m_header.biHeight = Height;
    m_header.biSizeImage = static_cast<DWORD>(Width * Height * 4);
    HDC dc = reinterpret_cast<HDC>(static_cast<intptr_t>(hDC));
    RECT rc = {};
    ::GetClientRect(::WindowFromDC(dc), &rc);
    ::StretchDIBits(dc, 0, 0, rc.right, rc.bottom, 0, 0, Width, Height, bits,
                    reinterpret_cast<BITMAPINFO*>(&m_header), DIB_RGB_COLORS, SRCCOPY);
    return S_OK;
}

STDMETHODIMP CMirelCamera::SetDIBits(LONG hDC, LONG Width, LONG Height, VARIANT vtBits)
{
    uint8_t* bits = ArrayData(vtBits, PixelBytes32(Width, Height));
    if (!bits) return E_INVALIDARG;
    m_header.biWidth = Width;
    m_header.biHeight = -Height;
    m_header.biSizeImage = static_cast<DWORD>(Width * Height * 4);
    HDC dc = reinterpret_cast<HDC>(static_cast<intptr_t>(hDC));
    ::SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(Width), static_cast<DWORD>(Height), 0, 0, 0,
                        static_cast<UINT>(Height), bits, reinterpret_cast<BITMAPINFO*>(&m_header), DIB_RGB_COLORS);
    return S_OK;
}

STDMETHODIMP CMirelCamera::GetStatus(LONG* lStatus)
{
    if (!m_device) return E_HANDLE;
    return StoreAndReturn(m_device->GetStatus(), lStatus);
}

// A change into or out of direct reads (mode 2) while the camera plays or
// is paused is refused by the device: the mode stays as it was.
STDMETHODIMP CMirelCamera::SetBufferSamples(LONG lBufferSample)
{
    if (m_device && !m_device->SetBufferSamples(static_cast<int>(lBufferSample))) return E_ILLEGAL_METHOD_CALL;
    return S_OK;
}

STDMETHODIMP CMirelCamera::GetBufferSamples(LONG* lBufferSamples)
{
    if (!m_device) return E_HANDLE;
    return StoreAndReturn(m_device->GetBufferSamples(), lBufferSamples);
}

STDMETHODIMP CMirelCamera::Resample(VARIANT vtSrc, LONG lSrcWidth, LONG lSrcHeight, VARIANT vtDst, LONG lDstWidth,
                                    LONG lDstHeight, LONG)
{
    if (lDstWidth <= 0 || lDstHeight <= 0 || lSrcWidth < 2 || lSrcHeight < 2) return S_OK;
    uint8_t* src = ArrayData(vtSrc, PixelBytes32(lSrcWidth, lSrcHeight));
    uint8_t* dst = ArrayData(vtDst, PixelBytes32(lDstWidth, lDstHeight), true);
    if (!src || !dst) return E_INVALIDARG;
    mirelvoz::Resample32({src, lSrcWidth * 4, lSrcWidth, lSrcHeight}, {dst, lDstWidth * 4, lDstWidth, lDstHeight});
    return S_OK;
}

STDMETHODIMP CMirelCamera::SaveImage(BSTR bstrFilename, VARIANT vtBits, LONG lWidth, LONG lHeight, LONG lBitCount,
                                     LONG lStride, LONG lFormat, LONG lGray)
{
    SAFEARRAY* array = ArrayOf(vtBits);
    if (!array || !array->pvData || lWidth < 1 || lHeight < 1) return E_FAIL;
    const int bits = lBitCount == 24 ? 24 : 32;
    const int stride = lStride >= 1 ? static_cast<int>(lStride) : mirelvoz::ColourRowSize(lWidth, bits);
    const size_t needed = mirelvoz::SaveImageBytesRead(lWidth, lHeight, bits, stride);
    if (needed == 0 || SafeArrayBytes(array) < needed) return E_INVALIDARG;
    const uint8_t* pixels = static_cast<const uint8_t*>(array->pvData);
    const wchar_t* path = bstrFilename ? bstrFilename : L"";

    if (lFormat == 1) {
        std::FILE* file = ::_wfopen(path, L"wb");
        if (!file) return E_FAIL;
        const bool written = mirelvoz::WriteJpeg(file, pixels, lWidth, lHeight, stride, bits);
        const bool closed = std::fclose(file) == 0;
        return written && closed ? S_OK : E_FAIL;
    }
    HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return E_FAIL;
    FileSink sink(file);
    const bool written = mirelvoz::WriteBmp(sink, pixels, lWidth, lHeight, bits, stride, lGray != 0);
    const bool closed = ::CloseHandle(file) != 0;
    return written && closed ? S_OK : E_FAIL;
}

STDMETHODIMP CMirelCamera::GetCameraID(LONG* lpID)
{
    if (!m_device) return StoreAndReturn(0, lpID);
    if (lpID) *lpID = m_device->GetCameraID();
    return static_cast<HRESULT>(m_device->GetCameraID());
}

STDMETHODIMP CMirelCamera::IsCameraConnected(LONG* lpConnected)
{
    if (!m_device) return S_OK;
    return StoreAndReturn(m_device->IsCameraConnected(), lpConnected);
}

// Property: thin forwarders. A property object made directly by its class
// id has no device property and answers E_HANDLE like a camera without a
// device.

namespace {

HRESULT ValueResult(HRESULT hr, int value, LONG* out)
{
    if (hr < 0) return hr;
    return StoreAndReturn(value, out);
}

}  // namespace

#define BOUND() \
    if (!m_property) return E_HANDLE
#define PASS1(name) \
    STDMETHODIMP CMirelProperty::name(LONG a) { BOUND(); return m_property->name(static_cast<int>(a)); }
#define PASS2(name)                                                                   \
    STDMETHODIMP CMirelProperty::name(LONG a, LONG b)                                \
    {                                                                                 \
        BOUND();                                                                      \
        return m_property->name(static_cast<int>(a), static_cast<int>(b));            \
    }
#define GET0(name)                                          \
    STDMETHODIMP CMirelProperty::name(LONG* out)            \
    {                                                       \
        BOUND();                                            \
        int value = 0;                                      \
        const HRESULT hr = m_property->name(&value);        \
        return ValueResult(hr, value, out);                 \
    }
#define GET1(name)                                                          \
    STDMETHODIMP CMirelProperty::name(LONG a, LONG* out)                    \
    {                                                                       \
        BOUND();                                                            \
        int value = 0;                                                      \
        const HRESULT hr = m_property->name(static_cast<int>(a), &value);   \
        return ValueResult(hr, value, out);                                 \
    }
#define RANGE0(name)                                       \
    STDMETHODIMP CMirelProperty::name(LONG* lMin, LONG* lMax) \
    {                                                      \
        BOUND();                                           \
        int lo = 0, hi = 300;                              \
        const HRESULT hr = m_property->name(&lo, &hi);     \
        if (lMin) *lMin = lo;                              \
        if (lMax) *lMax = hi;                              \
        return hr;                                         \
    }
#define RANGE1(name)                                                             \
    STDMETHODIMP CMirelProperty::name(LONG a, LONG* lMin, LONG* lMax)           \
    {                                                                            \
        BOUND();                                                                 \
        int lo = 0, hi = 300;                                                    \
        const HRESULT hr = m_property->name(static_cast<int>(a), &lo, &hi);      \
        if (lMin) *lMin = lo;                                                    \
        if (lMax) *lMax = hi;                                                    \
        return hr;                                                               \
    }
#define FIRE1(name)                                \
    STDMETHODIMP CMirelProperty::name(LONG a)      \
    {                                              \
        BOUND();                                   \
        m_property->name(static_cast<int>(a));     \
        return S_OK;                               \
    }
#define FIREPTR(name)                                   \
    STDMETHODIMP CMirelProperty::name(LONG* out)        \
    {                                                   \
        BOUND();                                        \
        m_property->name(reinterpret_cast<int*>(out));  \
        return S_OK;                                    \
    }

PASS1(SetBayerDecodingMethod)
GET0(GetBayerDecodingMethod)
PASS1(SetTransMode)
GET0(GetTransMode)
PASS1(SetTransBits)
GET0(GetTransBits)
PASS1(SetOutputFormat)
GET0(GetOutputFormat)
PASS1(SetHorMirror)
GET0(GetHorMirror)
PASS1(SetVerMirror)
GET0(GetVerMirror)
PASS1(SetBayerMode)
GET0(GetBayerMode)
PASS1(SetSubSampleX)
GET0(GetSubSampleX)
PASS1(SetSubSampleY)
GET0(GetSubSampleY)
PASS1(SetExtTrigger)
GET0(GetExtTrigger)
PASS1(SetHalfClock)
GET0(GetHalfClock)
PASS1(SetStrobe)
GET0(GetStrobe)
PASS2(SetRegister)
GET1(GetRegister)
PASS1(SetColorful)
GET0(GetColorful)
PASS1(SetAutoWhiteBalance)
GET0(GetAutoWhiteBalance)
PASS2(SetColorGain)
GET1(GetColorGain)
RANGE1(GetColorGainRange)
GET1(GetColorGainDefault)
PASS1(SetDigitalGlobalGain)
GET0(GetDigitalGlobalGain)
RANGE0(GetDigitalGlobalGainRange)
PASS1(SetAnalogGlobalGain)
GET0(GetAnalogGlobalGain)
RANGE0(GetAnalogGlobalGainRange)
PASS2(SetColorOffset)
GET1(GetColorOffset)
RANGE1(GetColorOffsetRange)
GET1(GetColorOffsetDefault)
PASS1(SetThresh)
GET0(GetThresh)
RANGE0(GetThreshRange)
GET0(GetThreshDefault)
PASS1(SetAutoThresh)
GET0(GetAutoThresh)
PASS1(SetNoGainDep)
GET0(GetNoGainDep)
PASS1(SetCalCtrl)
GET0(GetCalCtrl)
PASS1(SetShutter)
GET0(GetShutter)
RANGE0(GetShutterRange)
GET0(GetShutterDefault)
PASS2(SetProperty)
PASS1(SetTimeout)
GET0(GetTimeout)
PASS1(SetWhitePixelCanceling)
GET0(GetWhitePixelCanceling)
PASS1(SetBlackPixelCanceling)
GET0(GetBlackPixelCanceling)
PASS1(SetDenoise)
GET0(GetDenoise)
PASS1(SetEdgeEnhance)
GET0(GetEdgeEnhance)
PASS1(SetGamma)
GET0(GetGamma)
PASS2(SetProgrammableGamma)
PASS1(SetLensCorrection)
GET0(GetLensCorrection)
PASS1(SetNightMode)
GET0(GetNightMode)
PASS1(SetSaturation)
GET0(GetSaturation)
PASS1(SetBrightness)
GET0(GetBrightness)
PASS1(SetContrast)
GET0(GetContrast)
PASS1(SetHue)
GET0(GetHue)
PASS1(SetIO)
GET0(GetIO)
PASS2(SetSROMRegister)
GET1(GetSROMRegister)
PASS2(SetSROMID)
GET1(GetSROMID)
PASS2(SetFpgaRegister)
GET1(GetFpgaRegister)
PASS1(SetDotFilterThreshold)
GET0(GetDotFilterThreshold)
PASS1(SetDotFilterEnabled)
GET0(GetDotFilterEnabled)
PASS1(SetAutoFocusFilterType)
PASS2(SetAutoFocusRange)
PASS1(SetAutoFocusCurPos)
GET0(GetAutoFocusCurPos)
FIREPTR(GetAutoFocusLevel)
FIRE1(SetAutoFocusMode)
FIRE1(SetColorCorrection)
GET0(GetMark)
FIRE1(SetSharpness)
FIREPTR(GetSharpness)

STDMETHODIMP CMirelProperty::IsPropertySupported(LONG a, LONG* out)
{
    BOUND();
    if (out) *out = m_property->IsPropertySupported(static_cast<int>(a));
    return m_property->IsPropertySupported(static_cast<int>(a));
}

STDMETHODIMP CMirelProperty::GetFullROI(LONG* x, LONG* y, LONG* w, LONG* h)
{
    BOUND();
    int v[4] = {};
    const HRESULT hr = m_property->GetFullROI(&v[0], &v[1], &v[2], &v[3]);
    LONG* out[4] = {x, y, w, h};
    for (int i = 0; i < 4; ++i)
        if (out[i]) *out[i] = v[i];
    return hr;
}

STDMETHODIMP CMirelProperty::SetROI(LONG x, LONG y, LONG w, LONG h)
{
    BOUND();
    return m_property->SetROI(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
}

STDMETHODIMP CMirelProperty::GetROI(LONG* x, LONG* y, LONG* w, LONG* h)
{
    BOUND();
    int v[4] = {};
    const HRESULT hr = m_property->GetROI(&v[0], &v[1], &v[2], &v[3]);
    LONG* out[4] = {x, y, w, h};
    for (int i = 0; i < 4; ++i)
        if (out[i]) *out[i] = v[i];
    return hr;
}

STDMETHODIMP CMirelProperty::SetRegisterB(unsigned char lAddress, unsigned char lValue)
{
    BOUND();
    return m_property->SetRegisterB(lAddress, lValue);
}

STDMETHODIMP CMirelProperty::GetRegisterB(unsigned char lAddress, LONG* lRet)
{
    BOUND();
    int value = 0;
    const HRESULT hr = m_property->GetRegisterB(lAddress, &value);
    // A byte register: widened without its sign.
    return ValueResult(hr, value & 0xFF, lRet);
}

STDMETHODIMP CMirelProperty::ChangePIDtoDS()
{
    BOUND();
    return m_property->ChangePIDtoDS();
}

HRESULT CMirelProperty::PropertyRecord(LONG id, int field, LONG* out)
{
    BOUND();
    int record[6] = {};
    const HRESULT hr = m_property->GetPropertyInfo(static_cast<int>(id), record);
    return ValueResult(hr, record[field], out);
}

// The record is {minimum, maximum, default, value, supported, reserve}.
STDMETHODIMP CMirelProperty::GetProperty(LONG a, LONG* out) { return PropertyRecord(a, 3, out); }
STDMETHODIMP CMirelProperty::GetPropertyDefault(LONG a, LONG* out) { return PropertyRecord(a, 2, out); }
STDMETHODIMP CMirelProperty::GetPropertyMin(LONG a, LONG* out) { return PropertyRecord(a, 0, out); }
STDMETHODIMP CMirelProperty::GetPropertyMax(LONG a, LONG* out) { return PropertyRecord(a, 1, out); }

STDMETHODIMP CMirelProperty::GetProgrammableGamma(LONG a, LONG* out)
{
    BOUND();
    int value = 0;
    const HRESULT hr = m_property->GetProgrammableGamma(static_cast<int>(a), &value);
    if (out) *out = value;
    return hr;
}

STDMETHODIMP CMirelProperty::SetRegisterEx(LONG lMode, LONG lAddress, LONG lValue)
{
    BOUND();
    return m_property->SetRegisterEx(static_cast<int>(lAddress), static_cast<int>(lValue), static_cast<int>(lMode));
}

STDMETHODIMP CMirelProperty::GetRegisterEx(LONG lMode, LONG lAddress, LONG* lRet)
{
    BOUND();
    int value = 0;
    const HRESULT hr = m_property->GetRegisterEx(static_cast<int>(lAddress), &value, static_cast<int>(lMode));
    return ValueResult(hr, value, lRet);
}

STDMETHODIMP CMirelProperty::SetOperatorBlock(LONG startX, LONG startY, LONG blockWidth, LONG blockHeight)
{
    BOUND();
    return m_property->SetOperatorBlock(static_cast<int>(startX), static_cast<int>(startY),
                                        static_cast<int>(blockWidth), static_cast<int>(blockHeight));
}

STDMETHODIMP CMirelProperty::StartAutoFocus()
{
    BOUND();
    m_property->StartAutoFocus();
    return S_OK;
}

STDMETHODIMP CMirelProperty::StopAutoFocus()
{
    BOUND();
    m_property->StopAutoFocus();
    return S_OK;
}

namespace {

// The serial number is eight bytes on the camera, which takes all eight.
constexpr size_t kSerialChars = 8;
constexpr DISPID kSetSerialNumId = 122;
constexpr DISPID kGetSerialNumId = 123;

// A failed method as the type library's dispatch reports it to scripts.
HRESULT DispatchResult(HRESULT hr, EXCEPINFO* exception)
{
    if (SUCCEEDED(hr)) return S_OK;
    if (exception) {
        std::memset(exception, 0, sizeof(*exception));
        exception->scode = hr;
    }
    return DISP_E_EXCEPTION;
}

}  // namespace

STDMETHODIMP CMirelProperty::SetSerialNum(char* serialNum)
{
    BOUND();
    if (!serialNum) return E_POINTER;
    // A shorter text goes padded with zeros.
    char bytes[kSerialChars + 1] = {};
    std::memcpy(bytes, serialNum, strnlen(serialNum, kSerialChars));
    m_property->SetSerialNum(bytes);
    return S_OK;
}

STDMETHODIMP CMirelProperty::GetSerialNum(char* serialNum)
{
    BOUND();
    m_property->GetSerialNum(serialNum);
    return S_OK;
}

STDMETHODIMP CMirelProperty::Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                    VARIANT* result, EXCEPINFO* exception, UINT* argError)
{
    const bool call = riid == IID_NULL && params && params->cNamedArgs == 0;
    if (call && member == kGetSerialNumId && params->cArgs == 0 &&
        (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) {
        char text[64] = {};  // the camera's eight bytes and their end
        const HRESULT hr = GetSerialNum(text);
        if (SUCCEEDED(hr) && result) {
            wchar_t wide[sizeof(text)] = {};
            ::MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(strnlen(text, sizeof(text) - 1)), wide,
                                  static_cast<int>(sizeof(text) - 1));
            ::VariantInit(result);
            result->vt = VT_BSTR;
            result->bstrVal = ::SysAllocString(wide);
        }
        return DispatchResult(hr, exception);
    }
    if (call && member == kSetSerialNumId && params->cArgs == 1 && (flags & DISPATCH_METHOD)) {
        const VARIANT* arg = &params->rgvarg[0];
        if (arg->vt == (VT_VARIANT | VT_BYREF) && arg->pvarVal) arg = arg->pvarVal;
        VARIANT text;
        ::VariantInit(&text);
        if (FAILED(::VariantChangeType(&text, const_cast<VARIANT*>(arg), 0, VT_BSTR))) {
            if (argError) *argError = 0;
            return DISP_E_TYPEMISMATCH;
        }
        char bytes[kSerialChars + 1] = {};
        ::WideCharToMultiByte(CP_ACP, 0, text.bstrVal, static_cast<int>(::SysStringLen(text.bstrVal)), bytes,
                              static_cast<int>(kSerialChars), nullptr, nullptr);
        ::VariantClear(&text);
        if (result) ::VariantInit(result);
        return DispatchResult(SetSerialNum(bytes), exception);
    }
    return CScriptableDispatch::Invoke(member, riid, lcid, flags, params, result, exception, argError);
}
