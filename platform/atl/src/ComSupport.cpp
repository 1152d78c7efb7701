// What mingw's comdef.h and comutil.h declare but no library of the
// toolchain defines: the string conversions of _bstr_t and the raising of
// _com_error with the error information of an object; and the reporting of
// error information by the objects of a server.
#include <comdef.h>

#include "atlcom.h"

#include <new>

namespace _com_util {

BSTR WINAPI ConvertStringToBSTR(const char* pSrc)
{
    if (!pSrc)
        return nullptr;
    int n = ::MultiByteToWideChar(CP_ACP, 0, pSrc, -1, nullptr, 0);
    if (n <= 0)
        _com_issue_error(HRESULT_FROM_WIN32(::GetLastError()));
    BSTR b = ::SysAllocStringLen(nullptr, static_cast<UINT>(n - 1));
    if (!b)
        _com_issue_error(E_OUTOFMEMORY);
    ::MultiByteToWideChar(CP_ACP, 0, pSrc, -1, b, n);
    return b;
}

// The caller frees the result with delete[].
char* WINAPI ConvertBSTRToString(BSTR pSrc)
{
    if (!pSrc)
        return nullptr;
    int len = static_cast<int>(::SysStringLen(pSrc));
    int n = ::WideCharToMultiByte(CP_ACP, 0, pSrc, len, nullptr, 0, nullptr, nullptr);
    char* s = new (std::nothrow) char[static_cast<size_t>(n) + 1];
    if (!s)
        _com_issue_error(E_OUTOFMEMORY);
    ::WideCharToMultiByte(CP_ACP, 0, pSrc, len, s, n, nullptr, nullptr);
    s[n] = 0;
    return s;
}

}  // namespace _com_util

void WINAPI _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid)
{
    IErrorInfo* info = nullptr;
    if (punk) {
        ISupportErrorInfo* support = nullptr;
        if (SUCCEEDED(punk->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) {
            if (support->InterfaceSupportsErrorInfo(riid) == S_OK && ::GetErrorInfo(0, &info) != S_OK)
                info = nullptr;
            support->Release();
        }
    }
    _com_raise_error(hr, info);  // the exception takes over the reference
}

namespace ATL {

HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid, HRESULT hRes)
{
    if (hRes == 0)
        hRes = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x200);
    ICreateErrorInfo* create = nullptr;
    if (FAILED(::CreateErrorInfo(&create)))
        return hRes;
    create->SetGUID(iid);
    LPOLESTR progId = nullptr;
    if (!::IsEqualCLSID(clsid, CLSID_NULL) && SUCCEEDED(::ProgIDFromCLSID(clsid, &progId))) {
        create->SetSource(progId);
        ::CoTaskMemFree(progId);
    }
    create->SetDescription(const_cast<LPOLESTR>(lpszDesc ? lpszDesc : L""));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        ::SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
    return hRes;
}

}  // namespace ATL
