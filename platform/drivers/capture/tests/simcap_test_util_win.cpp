/*
 * Drives the capture server the way an application meets it: its DLL is loaded and its
 * registration exports are called, then devices are found through the system device enumerator.
 * Listing and binding share one walk over the monikers, which a callback can stop early. The
 * control key is written under HKEY_CURRENT_USER and has to be set before the registration that
 * should notice it. The renderer receives samples on the streaming thread and stores one record
 * for each under a lock, while the test thread waits on an event and takes copies.
 */
#include <streams.h>

#include <initguid.h>

#include "simcap_test_util_win.h"

#include "platform/drivers/capture/SimDevices.h"
#include "platform/drivers/capture/SimPicture.h"

namespace {

// The calling convention must match that of the DLL's exports, or the stack is corrupted on 32-bit
// x86.
typedef HRESULT(STDAPICALLTYPE* DllFunction)();

HRESULT CallServer(const char* name)
{
    // Loaded on the first call and kept for the process, so registering and unregistering use the
    // same module. The empty wide literal in front turns the macro's narrow string into a wide one
    // by concatenation.
    static HMODULE module = LoadLibraryW(L"" SIMCAP_DLL);
    if (module == nullptr)
        return HRESULT_FROM_WIN32(GetLastError());
    auto fn = reinterpret_cast<DllFunction>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return fn != nullptr ? fn() : E_NOINTERFACE;
}

// Gives an empty string when the property is missing or is not a string, so callers cannot tell
// those cases from an empty value.
std::wstring ReadBagString(IPropertyBag* bag, const wchar_t* name)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    std::wstring text;
    if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR)
        text = value.bstrVal;
    // Frees the BSTR the bag allocated; text has its own copy by now.
    VariantClear(&value);
    return text;
}

// Calls fn(moniker, bag) for each device; stops when it returns true.
template <class Fn>
void ForEachDevice(REFCLSID category, Fn fn)
{
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.Out()))) {
        return;
    }
    ComPtr<IEnumMoniker> monikers;
    // An empty category answers S_FALSE with no enumerator. That counts as success, so SUCCEEDED
    // would let a null pointer through to the loop.
    if (devices->CreateClassEnumerator(category, &monikers, 0) != S_OK)
        return;
    IMoniker* moniker = nullptr;
    bool done = false;
    while (!done && monikers->Next(1, &moniker, nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        // A device whose property bag cannot be opened is passed over and the walk goes on.
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.Out())))
            done = fn(moniker, bag.get());
        // Released on every turn, the last included; a callback that wants to keep the moniker
        // needs its own reference.
        moniker->Release();
    }
}

}  // namespace

HRESULT RegisterSimCap() { return CallServer("DllRegisterServer"); }
HRESULT UnregisterSimCap() { return CallServer("DllUnregisterServer"); }

// Clears what an interrupted run may have left, so a test starts from the defaults. The key is
// usually absent, hence the ignored result.
ControlKey::ControlKey() { RegDeleteTreeW(HKEY_CURRENT_USER, simcap::kControlKey); }
ControlKey::~ControlKey() { RegDeleteTreeW(HKEY_CURRENT_USER, simcap::kControlKey); }

void ControlKey::SetDword(const std::wstring& device, const wchar_t* name, DWORD value)
{
    std::wstring path = std::wstring(simcap::kControlKey) + L"\\" + device;
    // Creates the device's subkey when it is not there yet.
    RegSetKeyValueW(HKEY_CURRENT_USER, path.c_str(), name, REG_DWORD, &value, sizeof(value));
}

void ControlKey::SetText(const std::wstring& device, const wchar_t* name, const std::wstring& value)
{
    std::wstring path = std::wstring(simcap::kControlKey) + L"\\" + device;
    // The size is in bytes and counts the terminating zero: a two-character text gives (2 + 1) * 2
    // = 6.
    RegSetKeyValueW(HKEY_CURRENT_USER, path.c_str(), name, REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::vector<EnumeratedDevice> EnumerateCategory(REFCLSID category)
{
    std::vector<EnumeratedDevice> found;
    ForEachDevice(category, [&](IMoniker*, IPropertyBag* bag) {
        found.push_back({ReadBagString(bag, L"FriendlyName"), ReadBagString(bag, L"DevicePath")});
        // False keeps the walk going, so the whole category is collected.
        return false;
    });
    return found;
}

HRESULT BindDevice(REFCLSID category, const std::wstring& name, IBaseFilter** filter)
{
    *filter = nullptr;
    // Stays the result when no device has the name. Once one matches, the outcome of binding it
    // replaces this, and the walk ends even if the binding failed.
    HRESULT hr = VFW_E_NOT_FOUND;
    ForEachDevice(category, [&](IMoniker* moniker, IPropertyBag* bag) {
        if (ReadBagString(bag, L"FriendlyName") != name)
            return false;
        hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
        return true;
    });
    return hr;
}

// The event is auto-reset and starts unsignalled: each successful wait consumes the signal.
CCounterRenderer::CCounterRenderer(HRESULT* phr)
    : CBaseRenderer(CLSID_CounterRenderer, NAME("counter renderer"), nullptr, phr),
      m_evFrame(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{}

CCounterRenderer::~CCounterRenderer() { CloseHandle(m_evFrame); }

HRESULT CCounterRenderer::CheckMediaType(const CMediaType* pmt)
{
    // The length check is what lets DoRenderSample read the format block as a VIDEOINFOHEADER.
    if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Video) || !IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_RGB32) ||
        !IsEqualGUID(*pmt->FormatType(), FORMAT_VideoInfo) || pmt->FormatLength() < sizeof(VIDEOINFOHEADER)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CCounterRenderer::DoRenderSample(IMediaSample* pMediaSample)
{
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(m_pInputPin->CurrentMediaType().Format());
    BYTE* bits = nullptr;
    if (vih == nullptr || FAILED(pMediaSample->GetPointer(&bits)))
        return E_FAIL;
    Frame frame{0, vih->bmiHeader.biWidth, vih->bmiHeader.biHeight, -1};
    // The counter is read only from a bottom-up picture (positive height) whose data is complete:
    // 320 x 240 needs 307200 bytes. Other samples are still recorded, with counter 0.
    if (frame.height > 0 && pMediaSample->GetActualDataLength() >= frame.width * frame.height * 4) {
        frame.counter = simcap::ReadFrameCounter(bits, frame.width, frame.height, 4);
    }
    REFERENCE_TIME start = 0, end = 0;
    if (SUCCEEDED(pMediaSample->GetTime(&start, &end)))
        frame.start = start;
    {
        // The lock is dropped before the event is set, so a woken waiter does not run straight
        // into it.
        CAutoLock lock(&m_ListLock);
        m_Frames.push_back(frame);
    }
    SetEvent(m_evFrame);
    return S_OK;
}

std::vector<CCounterRenderer::Frame> CCounterRenderer::Frames()
{
    // Returns a copy, as the streaming thread may append, and so reallocate the vector, at any
    // moment.
    CAutoLock lock(&m_ListLock);
    return m_Frames;
}

bool CCounterRenderer::WaitForFrames(size_t count)
{
    // At most 300 waits of 100 ms, about 30 seconds. Several frames may merge into one signal, so
    // the stored count decides and the event merely shortens the wait.
    for (int i = 0; i < 300; ++i) {
        if (Frames().size() >= count)
            return true;
        WaitForSingleObject(m_evFrame, 100);
    }
    // Catches a frame that came during the last wait.
    return Frames().size() >= count;
}
