// A small in-process COM server made with the layer: two aggregatable
// classes with dual interfaces, registry scripts and a type library in the
// resources, per-user registration through DllInstall, and a cdecl export
// that takes a counted string by value.
#include <atlcom.h>
#include <atlmisc.h>

#include "AtlTestServer_h.h"

class CAtlTestModule : public CComModule {};
CAtlTestModule _Module;

class ATL_NO_VTABLE CAtlCalc : public CComObjectRootEx<CComSingleThreadModel>,
                               public CComCoClass<CAtlCalc, &CLSID_AtlCalc>,
                               public IDispatchImpl<IAtlCalc, &IID_IAtlCalc, &LIBID_AtlTestLib> {
public:
    DECLARE_REGISTRY_RESOURCEID(201)
    BEGIN_COM_MAP(CAtlCalc)
    COM_INTERFACE_ENTRY(IAtlCalc)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(Add)(LONG a, LONG b, LONG* result) override
    {
        if (!result)
            return E_POINTER;
        *result = a + b;
        return S_OK;
    }
    STDMETHOD(Greet)(BSTR name, LONG times, BSTR* result) override
    {
        if (!result)
            return E_POINTER;
        if (times < 0)
            return E_INVALIDARG;
        CComBSTR text(L"Hello");
        for (LONG i = 0; i < times; ++i) {
            text += L" ";
            text += name ? name : L"";
        }
        *result = text.Detach();
        return S_OK;
    }
};

class ATL_NO_VTABLE CAtlNote : public CComObjectRootEx<CComSingleThreadModel>,
                               public CComCoClass<CAtlNote, &CLSID_AtlNote>,
                               public IDispatchImpl<IAtlNote, &IID_IAtlNote, &LIBID_AtlTestLib> {
public:
    DECLARE_REGISTRY_RESOURCEID(202)
    BEGIN_COM_MAP(CAtlNote)
    COM_INTERFACE_ENTRY(IAtlNote)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(Echo)(BSTR text, BSTR* result) override
    {
        if (!result)
            return E_POINTER;
        *result = ::SysAllocString(text ? text : L"");
        return S_OK;
    }
};

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_AtlCalc, CAtlCalc)
OBJECT_ENTRY(CLSID_AtlNote, CAtlNote)
END_OBJECT_MAP()

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH) {
        _Module.Init(ObjectMap, hInstance, &LIBID_AtlTestLib);
        _Module.AddReplacement(L"APPID", L"{42432180-6BFF-4A1A-9568-F657506991A6}");
        ::DisableThreadLibraryCalls(hInstance);
    } else if (dwReason == DLL_PROCESS_DETACH) {
        _Module.Term();
    }
    return TRUE;
}

STDAPI DllCanUnloadNow() { return _Module.DllCanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    return _Module.DllGetClassObject(rclsid, riid, ppv);
}

// The application id first, then the classes in map order, then the type library.
STDAPI DllRegisterServer()
{
    HRESULT hr = _Module.UpdateRegistryFromResource(101, TRUE);
    if (SUCCEEDED(hr))
        hr = _Module.DllRegisterServer(TRUE);
    return hr;
}

STDAPI DllUnregisterServer()
{
    HRESULT hr = _Module.DllUnregisterServer(TRUE);
    HRESULT hrApp = _Module.UpdateRegistryFromResource(101, FALSE);
    return FAILED(hr) ? hr : hrApp;
}

// "user" (any case, nothing after it) registers below the current user.
STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine)
{
    if (pszCmdLine && ::lstrcmpiW(pszCmdLine, L"user") == 0)
        AtlSetPerUserRegistration(true);
    HRESULT hr;
    if (bInstall) {
        hr = DllRegisterServer();
        if (FAILED(hr))
            DllUnregisterServer();
    } else {
        hr = DllUnregisterServer();
    }
    return hr;
}

// Reports the reference count it sees and copies the text.
extern "C" int __cdecl AtlTestReadString(WTL::CString text, wchar_t* out, int capacity)
{
    if (out && capacity > 0)
        ::lstrcpynW(out, text, capacity);
    return static_cast<int>(text.GetData()->nRefs);
}

extern "C" LONG __cdecl AtlTestModuleLockCount() { return _Module.GetLockCount(); }
