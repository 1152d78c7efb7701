// The webcam's settings pages: one small page per picture value, an
// edit field in a dialog of its own. A typed value marks the page dirty;
// Apply writes it to the filter through IAMVideoProcAmp.
#pragma once

#include <streams.h>

namespace simcap {

class CSimCamPage : public CUnknown, public IPropertyPage {
public:
    template <long Property>
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
    {
        return Create(Property, pUnk, phr);
    }
    static CUnknown* Create(long property, LPUNKNOWN pUnk, HRESULT* phr);

    CSimCamPage(long property, LPUNKNOWN pUnk);
    ~CSimCamPage() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP SetPageSite(IPropertyPageSite* pPageSite) override;
    STDMETHODIMP Activate(HWND hWndParent, LPCRECT pRect, BOOL bModal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* pPageInfo) override;
    STDMETHODIMP SetObjects(ULONG cObjects, IUnknown** ppUnk) override;
    STDMETHODIMP Show(UINT nCmdShow) override;
    STDMETHODIMP Move(LPCRECT pRect) override;
    STDMETHODIMP IsPageDirty() override { return m_dirty ? S_OK : S_FALSE; }
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

    // The edit field's control id.
    static constexpr int kValueId = 1001;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void OnValueChanged();

    long m_property;
    IPropertyPageSite* m_pSite = nullptr;
    IAMVideoProcAmp* m_pProcAmp = nullptr;
    HWND m_hwnd = nullptr;
    bool m_dirty = false;
    bool m_filling = false;
    long m_value = 0;
};

}  // namespace simcap
