// Registration of a filter DLL's classes: the COM server keys and the
// filter mapper's entries.
#include <cstring>
#include <cwchar>

#include "dllsetup.h"

namespace {

// Writes the class key with its display name, then InprocServer32 below it with the DLL path and
// threading model. Both strings must be non-null, since their lengths are measured here.
HRESULT RegisterServer(const CLSID& clsid, LPCWSTR name, LPCWSTR path)
{
    WCHAR clsidText[40];
    if (StringFromGUID2(clsid, clsidText, 40) == 0)
        return E_FAIL;
    WCHAR keyName[80];
    swprintf(keyName, 80, L"CLSID\\%ls", clsidText);
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    // The registry wants a size in bytes with the terminator included: a three-letter name is
    // stored as (3 + 1) * 2 = 8 bytes.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                   static_cast<DWORD>((wcslen(name) + 1) * sizeof(WCHAR)));
    HKEY server = nullptr;
    rc = RegCreateKeyExW(key, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr);
    // The parent key is closed before rc is tested, so the failure return below leaks no handle.
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    static const WCHAR kBoth[] = L"Both";
    rc = RegSetValueExW(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                        static_cast<DWORD>((wcslen(path) + 1) * sizeof(WCHAR)));
    if (rc == ERROR_SUCCESS) {
        rc = RegSetValueExW(server, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(kBoth), sizeof(kBoth));
    }
    RegCloseKey(server);
    // ERROR_SUCCESS converts to S_OK, so this one return serves both outcomes.
    return HRESULT_FROM_WIN32(rc);
}

HRESULT UnregisterServer(const CLSID& clsid)
{
    WCHAR clsidText[40];
    if (StringFromGUID2(clsid, clsidText, 40) == 0)
        return E_FAIL;
    WCHAR keyName[80];
    swprintf(keyName, 80, L"CLSID\\%ls", clsidText);
    // Deletes the class key with its subkeys. A key that is not there counts as success, so
    // unregistering twice works.
    LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, keyName);
    return (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) ? S_OK : HRESULT_FROM_WIN32(rc);
}

// Describes a filter in the version 1 layout, where cPins and rgPins are the valid union members.
// The pin array is borrowed from pFilter, which must stay alive until the mapper call returns.
void FillRegFilter(const AMOVIESETUP_FILTER* pFilter, REGFILTER2* rf2)
{
    std::memset(rf2, 0, sizeof(*rf2));
    rf2->dwVersion = 1;
    rf2->dwMerit = pFilter->dwMerit;
    rf2->cPins = pFilter->nPins;
    rf2->rgPins = pFilter->lpPin;
}

// Returns null when the mapper cannot be created; otherwise the caller owns one reference and must
// release it while COM is still initialised.
IFilterMapper2* CreateMapper()
{
    IFilterMapper2* mapper = nullptr;
    CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                     reinterpret_cast<void**>(&mapper));
    return mapper;
}

// Registration runs from regsvr32, which has initialised COM, or from a
// test that has not: initialise when needed and undo only our own.
class ComScope {
public:
    ComScope() : m_hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope()
    {
        // S_FALSE, meaning COM was already initialised on this thread, is also a success and needs
        // its own CoUninitialize. If the thread uses another threading model the call fails, and
        // there is nothing to undo.
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }

private:
    HRESULT m_hr;
};

}  // namespace

// Looks up the module that contains this very function, which gives the DLL rather than the host
// program. The module's reference count is left unchanged, so the caller must not free the handle.
HMODULE AMovieModuleHandle()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&AMovieModuleHandle), &module);
    return module;
}

// Registers or unregisters the whole template table. Server keys are written before the mapper
// entries and removed after them, so a mapper entry is not left pointing at a class whose keys
// this call has already removed.
STDAPI AMovieDllRegisterServer2(BOOL bRegister)
{
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(AMovieModuleHandle(), path, MAX_PATH);
    // A result equal to the buffer size means the path was cut short, and a truncated path must
    // not reach the registry.
    if (length == 0 || length >= MAX_PATH)
        return E_FAIL;

    ComScope com;
    HRESULT result = S_OK;
    if (bRegister) {
        for (int i = 0; i < g_cTemplates; ++i) {
            HRESULT hr = RegisterServer(*g_Templates[i].m_ClsID, g_Templates[i].m_Name, path);
            if (FAILED(hr))
                return hr;
        }
    }
    IFilterMapper2* mapper = CreateMapper();
    for (int i = 0; i < g_cTemplates; ++i) {
        const AMOVIESETUP_FILTER* setup = g_Templates[i].m_pAMovieSetup_Filter;
        // A template without filter setup data is a plain COM class: it gets server keys but no
        // mapper entry.
        if (setup == nullptr)
            continue;
        // A missing mapper is an error only if some template needs it. The loop goes on, so an
        // unregister call still reaches the key removal below.
        if (mapper == nullptr) {
            result = REGDB_E_CLASSNOTREG;
            continue;
        }
        HRESULT hr;
        if (bRegister) {
            REGFILTER2 rf2;
            FillRegFilter(setup, &rf2);
            hr = mapper->RegisterFilter(*setup->clsID, setup->strName, nullptr, &CLSID_LegacyAmFilterCategory, nullptr,
                                        &rf2);
        } else {
            hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup->clsID);
            // Already gone is as good as removed.
            if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
                hr = S_OK;
        }
        // Keeps the first failure while the remaining filters are still processed.
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    if (mapper != nullptr)
        mapper->Release();
    if (!bRegister) {
        for (int i = 0; i < g_cTemplates; ++i) {
            HRESULT hr = UnregisterServer(*g_Templates[i].m_ClsID);
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
    }
    return result;
}

// Adds or removes one filter's mapper entry in the given category; the COM server keys are not
// touched. On registration a non-null ppBag receives the property bag of the new entry, which the
// caller must release.
HRESULT AMovieRegisterFilterInCategory(REFCLSID clsidCategory, const AMOVIESETUP_FILTER* pFilter, LPCWSTR szInstance,
                                       BOOL bRegister, IPropertyBag** ppBag)
{
    CheckPointer(pFilter, E_POINTER);
    if (ppBag != nullptr)
        *ppBag = nullptr;
    ComScope com;
    IFilterMapper2* mapper = CreateMapper();
    if (mapper == nullptr)
        return REGDB_E_CLASSNOTREG;
    HRESULT hr;
    if (bRegister) {
        REGFILTER2 rf2;
        FillRegFilter(pFilter, &rf2);
        IMoniker* moniker = nullptr;
        // The moniker is requested only when the caller wants the bag, since it serves just to
        // reach the entry's storage.
        hr = mapper->RegisterFilter(*pFilter->clsID, pFilter->strName, ppBag != nullptr ? &moniker : nullptr,
                                    &clsidCategory, szInstance, &rf2);
        if (SUCCEEDED(hr) && moniker != nullptr) {
            hr = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(ppBag));
            moniker->Release();
        }
    } else {
        hr = mapper->UnregisterFilter(&clsidCategory, szInstance, *pFilter->clsID);
        if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
            hr = S_OK;
    }
    mapper->Release();
    return hr;
}
