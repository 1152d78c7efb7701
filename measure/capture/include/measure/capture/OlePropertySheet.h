#pragma once
// A filter's OLE property pages inside one ordinary property sheet: each
// page object is hosted in a page whose dialog is an empty in-memory
// template of the size the page asks for, and the sheet is the pages' site.
#include <windows.h>

#ifdef SubclassWindow
#undef SubclassWindow
#endif
#include <atlbase.h>
#include <atlapp.h>
#include <atlwin.h>
#include <atldlgs.h>
#include <ocidl.h>

#include <cstdint>
#include <vector>

// An in-memory DLGTEMPLATE without items in a movable global block.
class CDynamicDialogTemplate {
public:
    static constexpr SIZE_T kBlockSize = 256;
    CDynamicDialogTemplate() = default;
    ~CDynamicDialogTemplate();
    CDynamicDialogTemplate(const CDynamicDialogTemplate&) = delete;
    CDynamicDialogTemplate& operator=(const CDynamicDialogTemplate&) = delete;

    // Fails when a template exists or the texts do not fit the block. The
    // point size and face are written only with DS_SETFONT in `style`.
    bool Create(int width, int height, DWORD style, DWORD exStyle, const wchar_t* title, const wchar_t* face,
                WORD pointSize);
    // The template, valid while this object lives; null before Create.
    const DLGTEMPLATE* Get() const { return m_pLocked; }

    HGLOBAL m_hBlock = nullptr;
    SIZE_T m_nSize = 0;
    SIZE_T m_nUsed = 0;

private:
    DLGTEMPLATE* m_pLocked = nullptr;
};

// A property page whose dialog is a dynamic template.
template <class T>
class CDynamicPropertyPageImpl : public WTL::CPropertyPageImpl<T> {
public:
    CDynamicDialogTemplate m_template;

    // Builds the template once and makes the page header use it.
    bool BuildTemplate(int width, int height, DWORD style, DWORD exStyle, const wchar_t* face, WORD pointSize)
    {
        if (m_template.Get() == nullptr &&
            !m_template.Create(width, height, style, exStyle, nullptr, face, pointSize)) {
            return false;
        }
        this->m_psp.pResource = m_template.Get();
        this->m_psp.dwFlags |= PSP_DLGINDIRECT;
        return true;
    }
};

// The property-sheet font's dialog base units, program-wide; 0 until known.
struct SheetBaseUnits {
    int x = 0;
    int y = 0;
    // Where they came from: 1 comctl32's sheet template, 2 GetDialogBaseUnits.
    int source = 0;
};
SheetBaseUnits& GetSheetBaseUnits();

class COlePropertyPage : public CDynamicPropertyPageImpl<COlePropertyPage> {
public:
    // Takes over one reference to `page`.
    explicit COlePropertyPage(IPropertyPage* page);
    ~COlePropertyPage();

    // The page's template from its size in the sheet font's dialog units.
    bool BuildPageTemplate();

    BEGIN_MSG_MAP(COlePropertyPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotifyApply)
    CHAIN_MSG_MAP(CDynamicPropertyPageImpl<COlePropertyPage>)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnNotifyApply(UINT, WPARAM, LPARAM lParam, BOOL& handled);

    IPropertyPage* m_pPage = nullptr;
    wchar_t* m_pszTitle = nullptr;
    int32_t m_bSiteSet = 0;
    int32_t m_nWidth = 320;
    int32_t m_nHeight = 240;
};

class COlePropertySheet : public WTL::CPropertySheetImpl<COlePropertySheet>, public IPropertyPageSite {
public:
    COlePropertySheet(const wchar_t* title, UINT startPage, HWND parent);
    ~COlePropertySheet();

    // One page per property page the object names; the filter's name becomes
    // the caption.
    void AddPagesFromObject(IUnknown* object);

    // IPropertyPageSite; the sheet is not reference-counted.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP OnStatusChange(DWORD flags) override;
    STDMETHODIMP GetLocaleID(LCID* locale) override;
    STDMETHODIMP GetPageContainer(IUnknown** container) override;
    STDMETHODIMP TranslateAccelerator(MSG* msg) override;

    BEGIN_MSG_MAP(COlePropertySheet)
    MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
    CHAIN_MSG_MAP(WTL::CPropertySheetImpl<COlePropertySheet>)
    END_MSG_MAP()

    LRESULT OnShowWindow(UINT, WPARAM, LPARAM, BOOL& handled);

    std::vector<COlePropertyPage*> m_pages;
    wchar_t* m_pszCaption = nullptr;

private:
    bool m_bShown = false;
};
