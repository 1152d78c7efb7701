// The webcam's property pages as a property sheet hosts them: created
// from the identifiers the filter names, activated in a window, a typed
// value reported dirty, Apply writing it to the filter.
#include <gtest/gtest.h>

#include "SimCamPage_win.h"
#include "simcap_test_util_win.h"

namespace {

// Takes the webcam's property pages through the steps of a property sheet and checks that an
// edited value reaches the filter. TestSite plays the sheet's part and counts the dirty notices of
// a page. Each page gets its site and the filter before it is activated in a host window; after
// the edit and Apply, the value is read back through the filter's own IAMVideoProcAmp. At the end
// of a round the page is deactivated and gives up the filter and the site.
class TestSite : public IPropertyPageSite {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite)) {
            *ppv = static_cast<IPropertyPageSite*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The site is a local variable of the test, so its lifetime does not follow the count and
    // Release must not delete it.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP OnStatusChange(DWORD flags) override
    {
        // The argument is a set of bits, so the dirty bit is tested on its own.
        if (flags & PROPPAGESTATUS_DIRTY)
            ++dirty;
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID* id) override
    {
        *id = GetUserDefaultLCID();
        return S_OK;
    }
    STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
    int dirty = 0;
};

TEST(SimCapPages, EachPageChangesItsValueOfTheFilter)
{
    ComInit com;
    ComPtr<IBaseFilter> filter;
    ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_VideoInputDeviceCategory, L"SimCam USB Webcam", &filter));
    ComPtr<ISpecifyPropertyPages> specify;
    ASSERT_HRESULT_SUCCEEDED(filter->QueryInterface(IID_ISpecifyPropertyPages, specify.Out()));
    CAUUID pages{};
    ASSERT_HRESULT_SUCCEEDED(specify->GetPages(&pages));
    // Keeps expected[i] in range below; the pages must also come in the order of that table.
    ASSERT_EQ(pages.cElems, 3u);
    ComPtr<IAMVideoProcAmp> procAmp;
    ASSERT_HRESULT_SUCCEEDED(filter->QueryInterface(IID_IAMVideoProcAmp, procAmp.Out()));
    HWND host =
        CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    const struct {
        const wchar_t* title;
        long property;
        int value;
    } expected[] = {{L"Brightness", VideoProcAmp_Brightness, -12},
                    {L"Contrast", VideoProcAmp_Contrast, 77},
                    {L"Saturation", VideoProcAmp_Saturation, 33}};
    for (ULONG i = 0; i < pages.cElems; ++i) {
        ComPtr<IPropertyPage> page;
        ASSERT_HRESULT_SUCCEEDED(
            CoCreateInstance(pages.pElems[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.Out()));
        TestSite site;
        ASSERT_HRESULT_SUCCEEDED(page->SetPageSite(&site));
        IUnknown* objects[] = {filter.get()};
        ASSERT_HRESULT_SUCCEEDED(page->SetObjects(1, objects));
        PROPPAGEINFO info{};
        ASSERT_HRESULT_SUCCEEDED(page->GetPageInfo(&info));
        EXPECT_STREQ(info.pszTitle, expected[i].title);
        EXPECT_GT(info.size.cx, 0);
        // GetPageInfo allocates the title for the caller.
        CoTaskMemFree(info.pszTitle);
        RECT rect = {0, 0, 300, 200};
        ASSERT_HRESULT_SUCCEEDED(page->Activate(host, &rect, TRUE));
        ASSERT_HRESULT_SUCCEEDED(page->Show(SW_SHOW));
        EXPECT_EQ(site.dirty, 0) << "showing the value is no change";
        // Takes the first child of the host. That is the current page, because the one before was
        // deactivated before this round.
        HWND pageWindow = FindWindowExW(host, nullptr, nullptr, nullptr);
        ASSERT_NE(pageWindow, nullptr);
        // The value goes in as text, and the last argument makes it signed, so -12 is written with
        // its minus sign despite the cast. The call returns after the control has handled the
        // text, so the notice can be checked at once.
        SetDlgItemInt(pageWindow, simcap::CSimCamPage::kValueId, static_cast<UINT>(expected[i].value), TRUE);
        EXPECT_GE(site.dirty, 1);
        EXPECT_EQ(page->IsPageDirty(), S_OK);
        ASSERT_HRESULT_SUCCEEDED(page->Apply());
        long value = 0, flags = 0;
        ASSERT_HRESULT_SUCCEEDED(procAmp->Get(expected[i].property, &value, &flags));
        EXPECT_EQ(value, expected[i].value) << i;
        // Clean is S_FALSE and dirty is S_OK; both are success codes, so they have to be compared
        // exactly.
        EXPECT_EQ(page->IsPageDirty(), S_FALSE);
        page->Deactivate();
        page->SetObjects(0, nullptr);
        // site was declared after page and is destroyed before it, so the page has to let go of it
        // here.
        page->SetPageSite(nullptr);
    }
    CoTaskMemFree(pages.pElems);
    DestroyWindow(host);
}

}  // namespace
