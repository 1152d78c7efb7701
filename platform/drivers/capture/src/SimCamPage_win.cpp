/*
 * Runs a property page whose window is a dialog template built in memory with a single number
 * field. SetObjects fetches the filter's IAMVideoProcAmp and reads the current value into m_value,
 * Activate creates the window and shows that value, and typing comes back through DialogProc to
 * OnValueChanged, which stores it and marks the page dirty. Apply then writes m_value to the
 * filter. The field is filled only in Activate, so SetObjects has to come first for the current
 * value to appear.
 */
#include "SimCamPage_win.h"

#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

namespace simcap {

namespace {

const wchar_t* TitleOf(long property)
{
    switch (property) {
    case VideoProcAmp_Brightness: return L"Brightness";
    case VideoProcAmp_Contrast: return L"Contrast";
    case VideoProcAmp_Saturation: return L"Saturation";
    }
    return L"Picture";
}

constexpr SIZE kPageSize = {240, 80};

// A dialog with one edit field, built in memory: the page needs no
// resources of the DLL.
std::vector<WORD> PageTemplate()
{
    std::vector<WORD> t(64, 0);
    auto* dlg = reinterpret_cast<DLGTEMPLATE*>(t.data());
    dlg->style = WS_CHILD | DS_CONTROL;
    dlg->cdit = 1;
    dlg->cx = 160;
    dlg->cy = 40;
    size_t at = sizeof(DLGTEMPLATE) / sizeof(WORD) + 3;  // no menu, default class, no title
    // DLGTEMPLATE takes 18 bytes, or 9 WORDs, and the three zero WORDs bring at to 12, which is
    // already even; the item then starts at byte 24.
    at = (at + 1) & ~size_t{1};                          // items are DWORD-aligned
    auto* item = reinterpret_cast<DLGITEMTEMPLATE*>(t.data() + at);
    item->style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER;
    item->x = 8;
    item->y = 8;
    item->cx = 60;
    item->cy = 12;
    item->id = CSimCamPage::kValueId;
    at += sizeof(DLGITEMTEMPLATE) / sizeof(WORD);
    t[at++] = 0xFFFF;
    t[at++] = 0x0081;  // the edit class
    t[at++] = 0;       // no text
    t[at++] = 0;       // no creation data
    t.resize(at);
    return t;
}

}  // namespace

CUnknown* CSimCamPage::Create(long property, LPUNKNOWN pUnk, HRESULT* phr)
{
    auto* page = new (std::nothrow) CSimCamPage(property, pUnk);
    if (page == nullptr)
        *phr = E_OUTOFMEMORY;
    return page;
}

CSimCamPage::CSimCamPage(long property, LPUNKNOWN pUnk)
    : CUnknown(NAME("simulated camera page"), pUnk), m_property(property)
{}

CSimCamPage::~CSimCamPage()
{
    // The window holds a raw pointer to this page in DWLP_USER, so it must be gone before the page
    // is.
    Deactivate();
    if (m_pProcAmp != nullptr)
        m_pProcAmp->Release();
    if (m_pSite != nullptr)
        m_pSite->Release();
}

STDMETHODIMP CSimCamPage::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    CheckPointer(ppv, E_POINTER);
    if (IsEqualIID(riid, IID_IPropertyPage))
        return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSimCamPage::SetPageSite(IPropertyPageSite* pPageSite)
{
    // Taking the new reference before dropping the old one keeps the site alive when the same one
    // is set again.
    if (pPageSite != nullptr)
        pPageSite->AddRef();
    if (m_pSite != nullptr)
        m_pSite->Release();
    m_pSite = pPageSite;
    return S_OK;
}

STDMETHODIMP CSimCamPage::SetObjects(ULONG cObjects, IUnknown** ppUnk)
{
    // The old interface goes first, so after a call rejected for its count the page has no filter
    // and a dirty page's Apply gives E_UNEXPECTED.
    if (m_pProcAmp != nullptr) {
        m_pProcAmp->Release();
        m_pProcAmp = nullptr;
    }
    // SetObjects(0 or 1, null) lets the page go of its filter.
    if (cObjects == 0 || ppUnk == nullptr || ppUnk[0] == nullptr)
        return S_OK;
    if (cObjects != 1)
        return E_INVALIDARG;
    HRESULT hr = ppUnk[0]->QueryInterface(IID_IAMVideoProcAmp, reinterpret_cast<void**>(&m_pProcAmp));
    if (FAILED(hr))
        return hr;
    long flags = 0;
    return m_pProcAmp->Get(m_property, &m_value, &flags);
}

STDMETHODIMP CSimCamPage::GetPageInfo(PROPPAGEINFO* pPageInfo)
{
    CheckPointer(pPageInfo, E_POINTER);
    const wchar_t* title = TitleOf(m_property);
    size_t bytes = (wcslen(title) + 1) * sizeof(wchar_t);
    // The caller frees the title with CoTaskMemFree, so it gets a copy from that allocator and not
    // the static string. "Contrast" needs 9 characters with its terminator, 18 bytes.
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(copy, title, bytes);
    pPageInfo->cb = sizeof(PROPPAGEINFO);
    pPageInfo->pszTitle = copy;
    pPageInfo->size = kPageSize;
    pPageInfo->pszDocString = nullptr;
    pPageInfo->pszHelpFile = nullptr;
    pPageInfo->dwHelpContext = 0;
    return S_OK;
}

STDMETHODIMP CSimCamPage::Activate(HWND hWndParent, LPCRECT pRect, BOOL /*bModal*/)
{
    if (m_hwnd != nullptr)
        return E_UNEXPECTED;
    std::vector<WORD> t = PageTemplate();
    m_hwnd = CreateDialogIndirectParamW(AMovieModuleHandle(), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), hWndParent,
                                        DialogProc, reinterpret_cast<LPARAM>(this));
    if (m_hwnd == nullptr)
        return E_FAIL;
    // Setting the text sends EN_CHANGE at once; m_filling makes OnValueChanged ignore it, so that
    // merely showing the page does not make it dirty.
    m_filling = true;
    SetDlgItemInt(m_hwnd, kValueId, static_cast<UINT>(m_value), TRUE);
    m_filling = false;
    if (pRect != nullptr)
        Move(pRect);
    return S_OK;
}

STDMETHODIMP CSimCamPage::Deactivate()
{
    if (m_hwnd != nullptr)
        DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    return S_OK;
}

STDMETHODIMP CSimCamPage::Show(UINT nCmdShow)
{
    if (m_hwnd == nullptr)
        return E_UNEXPECTED;
    ShowWindow(m_hwnd, static_cast<int>(nCmdShow));
    return S_OK;
}

STDMETHODIMP CSimCamPage::Move(LPCRECT pRect)
{
    CheckPointer(pRect, E_POINTER);
    if (m_hwnd == nullptr)
        return E_UNEXPECTED;
    MoveWindow(m_hwnd, pRect->left, pRect->top, pRect->right - pRect->left, pRect->bottom - pRect->top, TRUE);
    return S_OK;
}

STDMETHODIMP CSimCamPage::Apply()
{
    if (!m_dirty)
        return S_OK;
    if (m_pProcAmp == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = m_pProcAmp->Set(m_property, m_value, VideoProcAmp_Flags_Manual);
    // After a failed Set the page stays dirty, and a later Apply tries again.
    if (SUCCEEDED(hr))
        m_dirty = false;
    return hr;
}

void CSimCamPage::OnValueChanged()
{
    if (m_filling || m_hwnd == nullptr)
        return;
    BOOL ok = FALSE;
    // An empty field gives no number: ok is FALSE and the last value stays, so deleting "12" digit
    // by digit leaves 1 in m_value.
    int value = static_cast<int>(GetDlgItemInt(m_hwnd, kValueId, &ok, TRUE));
    if (!ok)
        return;
    m_value = value;
    m_dirty = true;
    if (m_pSite != nullptr)
        m_pSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

INT_PTR CALLBACK CSimCamPage::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        // The pointer passed by Activate arrives with WM_INITDIALOG. Messages sent before it find
        // null in DWLP_USER, hence the null check below.
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        return TRUE;
    }
    auto* page = reinterpret_cast<CSimCamPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (page != nullptr && msg == WM_COMMAND && LOWORD(wParam) == kValueId && HIWORD(wParam) == EN_CHANGE) {
        page->OnValueChanged();
        return TRUE;
    }
    return FALSE;
}

}  // namespace simcap
