// The class factory table of a filter DLL and the registration helpers
// behind its DllRegisterServer and DllUnregisterServer.
#pragma once

#include "combase.h"

typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;

struct AMOVIESETUP_FILTER {
    const CLSID* clsID;
    const WCHAR* strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
};

typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
typedef void(CALLBACK* LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

class CFactoryTemplate {
public:
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
    CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

// Defined by each filter DLL.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

// The class factory entry points, over g_Templates. A DLL exports them
// (with DllRegisterServer and DllUnregisterServer) through its .def file.
STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv);
STDAPI DllCanUnloadNow();

// Registers (or removes) every class of g_Templates as an in-process
// server of this DLL, and each one with filter data in the legacy filter
// category through IFilterMapper2.
STDAPI AMovieDllRegisterServer2(BOOL bRegister);

// Registers one filter in a category (video input, audio input, ...)
// under an instance name, with its pins. On registration, when ppBag is
// given, it receives the property bag of the new entry, so that the caller
// can add values such as "DevicePath" beside "FriendlyName".
HRESULT AMovieRegisterFilterInCategory(REFCLSID clsidCategory, const AMOVIESETUP_FILTER* pFilter, LPCWSTR szInstance,
                                       BOOL bRegister, IPropertyBag** ppBag = nullptr);

// The module handle of the DLL this library is linked into.
HMODULE AMovieModuleHandle();
