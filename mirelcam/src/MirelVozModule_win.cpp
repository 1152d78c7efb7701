// The server module: object map, the five exports and registration, per
// machine or, through DllInstall, per user.
#include "MirelVozObjects.h"

class CMirelVozModule : public ATL::CComModule {};
CMirelVozModule _Module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_MirelProperty, CMirelProperty)
OBJECT_ENTRY(CLSID_MirelGrabberCBNet, CMirelGrabberCBNet)
OBJECT_ENTRY(CLSID_MirelGrabberCB, CMirelGrabberCB)
OBJECT_ENTRY(CLSID_MirelCamera, CMirelCamera)
OBJECT_ENTRY(CLSID_MirelBuilder, CMirelBuilder)
END_OBJECT_MAP()

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH) {
        _Module.Init(ObjectMap, hInstance, &LIBID_MirelVoz);
        _Module.AddReplacement(L"APPID", L"{7DD40401-450C-4160-B8F1-DE709B87934B}");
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

// "user" in any case, and nothing after it, registers below the current user.
STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine)
{
    if (pszCmdLine && ::lstrcmpiW(pszCmdLine, L"user") == 0)
        ATL::AtlSetPerUserRegistration(true);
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
