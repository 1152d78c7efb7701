// A filter DLL's registration in the video-input category as the system
// device enumerator sees it, its class factory, and aggregation.
#include <gtest/gtest.h>

#include <string>

#include "TestSource_win.h"
#include "dshow_test_util_win.h"

namespace {

const wchar_t kFriendlyName[] = L"DShow Test Source";
const wchar_t kDevicePath[] = L"\\\\?\\usb#vid_0000&pid_0001#dshowtest#{65e8773d-8f56-11d0-a3b9-00a0c9223196}";

typedef HRESULT(STDAPICALLTYPE* DllFunction)();

class TestFilterDll {
public:
    TestFilterDll() : module_(LoadLibraryW(L"" DSHOW_TESTFILTER_DLL)) {}
    ~TestFilterDll()
    {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    HMODULE module() const { return module_; }
    HRESULT Call(const char* name)
    {
        auto fn = reinterpret_cast<DllFunction>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
        return fn != nullptr ? fn() : E_NOINTERFACE;
    }

private:
    HMODULE module_;
};

std::wstring ReadString(IPropertyBag* bag, const wchar_t* name)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    std::wstring text;
    if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR)
        text = value.bstrVal;
    VariantClear(&value);
    return text;
}

// Looks for our entry in the category; fills its device path and binds
// it when asked.
bool FindTestDevice(std::wstring* device_path, IBaseFilter** filter)
{
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.Out()))) {
        return false;
    }
    ComPtr<IEnumMoniker> monikers;
    if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK)
        return false;
    IMoniker* moniker = nullptr;
    bool found = false;
    while (!found && monikers->Next(1, &moniker, nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.Out())) &&
            ReadString(bag.get(), L"FriendlyName") == kFriendlyName) {
            found = true;
            if (device_path != nullptr)
                *device_path = ReadString(bag.get(), L"DevicePath");
            if (filter != nullptr)
                moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
        }
        moniker->Release();
    }
    return found;
}

TEST(DShowRegistrationTest, VideoInputCategoryListsTheFilterWithItsDevicePath)
{
    ComInit com;
    TestFilterDll dll;
    ASSERT_NE(dll.module(), nullptr);
    ASSERT_HRESULT_SUCCEEDED(dll.Call("DllRegisterServer"));
    std::wstring path;
    IBaseFilter* filter = nullptr;
    EXPECT_TRUE(FindTestDevice(&path, &filter));
    EXPECT_EQ(path, kDevicePath);
    ASSERT_NE(filter, nullptr) << "the moniker creates the filter through the class factory";
    CLSID clsid;
    EXPECT_HRESULT_SUCCEEDED(filter->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_DShowTestSource));
    // While one of its filters lives, the DLL stays loaded.
    EXPECT_EQ(dll.Call("DllCanUnloadNow"), S_FALSE);
    filter->Release();
    EXPECT_EQ(dll.Call("DllCanUnloadNow"), S_OK);

    ASSERT_HRESULT_SUCCEEDED(dll.Call("DllUnregisterServer"));
    EXPECT_FALSE(FindTestDevice(nullptr, nullptr));
    ComPtr<IBaseFilter> gone;
    EXPECT_EQ(CoCreateInstance(CLSID_DShowTestSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, gone.Out()),
              REGDB_E_CLASSNOTREG);
    // Unregistering twice is harmless.
    EXPECT_HRESULT_SUCCEEDED(dll.Call("DllUnregisterServer"));
}

TEST(DShowRegistrationTest, ClassFactoryAnswersOnlyItsClasses)
{
    ComInit com;
    TestFilterDll dll;
    ASSERT_NE(dll.module(), nullptr);
    typedef HRESULT(STDAPICALLTYPE * GetClassObject)(REFCLSID, REFIID, void**);
    auto get =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(dll.module(), "DllGetClassObject")));
    ASSERT_NE(get, nullptr);
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(get(CLSID_MJPGEnc, IID_IClassFactory, factory.Out()), CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(get(CLSID_DShowTestSource, IID_IClassFactory, factory.Out()), S_OK);
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.Out()), S_OK);
    ComPtr<IUnknown> outer_probe;
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(filter.get()), IID_IBaseFilter, outer_probe.Out()),
              CLASS_E_NOAGGREGATION);
}

// An outer object holding the filter's own unknown and answering one
// interface of its own.
class Outer : public IPersistStream {
public:
    LONG refs = 1;
    IUnknown* inner = nullptr;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPersistStream)) {
            *ppv = static_cast<IPersistStream*>(this);
            AddRef();
            return S_OK;
        }
        return inner != nullptr ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs)); }
    STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
    STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
};

TEST(DShowRegistrationTest, AggregatedFilterAnswersThroughTheOuterObject)
{
    ComInit com;
    Outer outer;
    HRESULT hr = S_OK;
    CUnknown* object = CTestSource::CreateInstance(&outer, &hr);
    ASSERT_NE(object, nullptr);
    object->NonDelegatingAddRef();
    outer.inner = reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(object));

    // The inner unknown hands out the filter; the filter's own IUnknown
    // methods then belong to the outer object.
    IBaseFilter* filter = nullptr;
    ASSERT_HRESULT_SUCCEEDED(outer.inner->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
    EXPECT_EQ(outer.refs, 2) << "the reference went to the outer object";
    IPersistStream* persist = nullptr;
    ASSERT_HRESULT_SUCCEEDED(filter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)));
    EXPECT_EQ(persist, static_cast<IPersistStream*>(&outer));
    persist->Release();
    IUnknown* identity = nullptr;
    ASSERT_HRESULT_SUCCEEDED(filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(identity, static_cast<IUnknown*>(static_cast<IPersistStream*>(&outer)));
    identity->Release();
    // A pin's filter is reached through the outer object too.
    IPin* pin = FirstPin(filter, PINDIR_OUTPUT);
    ASSERT_NE(pin, nullptr);
    LONG before = outer.refs;
    pin->AddRef();
    EXPECT_EQ(outer.refs, before + 1);
    pin->Release();
    pin->Release();
    filter->Release();
    EXPECT_EQ(outer.refs, 1);
    // Releasing the inner unknown destroys the filter.
    LONG objects = CBaseObject::ObjectsActive();
    outer.inner->Release();
    EXPECT_LT(CBaseObject::ObjectsActive(), objects);
}

}  // namespace
