/*
 * Hosts the COM property pages of a DirectShow object in a native property sheet.
 * AddPagesFromObject asks the object for its page classes, creates each page, and wraps it in a
 * sheet page whose dialog template is built in memory; once that dialog opens, the COM page is
 * activated inside it. Templates are sized in dialog units, so the sheet constructor first
 * measures the sheet's font, and the resulting base units are shared by the pages. The sheet also
 * serves as the pages' site and so hears of their changes.
 */
#include "measure/capture/OlePropertySheet.h"

#include <cstring>
#include <cwchar>

#include <dshow.h>

#include "measure/capture/DSCameraCore.h"

namespace {

// The caller owns the copy and releases it with delete[]. Null stays null, which is distinct from
// an empty string.
wchar_t* CopyText(const wchar_t* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::wcslen(text);
    auto* copy = new wchar_t[length + 1];
    std::memcpy(copy, text, (length + 1) * sizeof(wchar_t));
    return copy;
}

// The point size of the sheet's own dialog template in comctl32: header,
// menu, class and title come before it.
bool SheetFontPointSize(WORD* pointSize)
{
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    if (comctl == nullptr)
        return false;
    bool found = false;
    HRSRC resource = FindResourceW(comctl, MAKEINTRESOURCEW(1006), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    HGLOBAL loaded = resource != nullptr ? LoadResource(comctl, resource) : nullptr;
    const auto* words = loaded != nullptr ? static_cast<const WORD*>(LockResource(loaded)) : nullptr;
    const DWORD size = resource != nullptr ? SizeofResource(comctl, resource) : 0;
    // A plain DLGTEMPLATE (an extended one has 0xFFFF as its second word).
    if (words != nullptr && size >= sizeof(DLGTEMPLATE) + 8 && words[1] != 0xFFFF) {
        const auto* dlg = reinterpret_cast<const DLGTEMPLATE*>(words);
        const size_t count = size / sizeof(WORD);
        size_t at = sizeof(DLGTEMPLATE) / sizeof(WORD);
        // Steps over one variable-length field: either 0xFFFF and an ordinal, two words, or text
        // up to and including its zero. It returns false when the field runs past the resource.
        // With empty menu and class and the title "A", at goes 9, 10, 11, 13, and words[13] is the
        // point size.
        auto skip = [&](bool ordinalAllowed) {
            if (at >= count)
                return false;
            if (ordinalAllowed && words[at] == 0xFFFF) {
                at += 2;
                return true;
            }
            while (at < count && words[at] != 0)
                ++at;
            ++at;
            return at <= count;
        };
        // The order of the calls is the order of the fields: menu, class, title. Only a template
        // with DS_SETFONT has a point size after them.
        if ((dlg->style & DS_SETFONT) && skip(true) && skip(true) && skip(false) && at < count) {
            *pointSize = words[at];
            found = true;
        }
    }
    FreeLibrary(comctl);
    return found;
}

void ComputeSheetBaseUnits()
{
    // Measured once and then reused. If a step below fails the units stay unset, and
    // BuildPageTemplate falls back to the system's dialog base units.
    SheetBaseUnits& units = GetSheetBaseUnits();
    if (units.x > 0 && units.y > 0)
        return;
    WORD pointSize = 0;
    if (!SheetFontPointSize(&pointSize))
        return;
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return;
    // A point is 1/72 inch, and a negative height asks for character height rather than cell
    // height. 8 points at 96 dpi give -11.
    const int height = -MulDiv(pointSize, GetDeviceCaps(screen, LOGPIXELSY), 72);
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, nullptr);
    if (font != nullptr) {
        HGDIOBJ old = SelectObject(screen, font);
        static const wchar_t kAlphabet[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        SIZE extent = {};
        if (GetTextExtentPointW(screen, kAlphabet, 52, &extent)) {
            // The average letter width, rounded: cx / 26 is twice the average over 52 letters, and
            // adding 1 before halving rounds up. An extent of 338 gives 13, then 7.
            units.x = (extent.cx / 26 + 1) / 2;
            units.y = extent.cy;
            units.source = 1;
        }
        // A font must not be deleted while it is selected into a device context.
        SelectObject(screen, old);
        DeleteObject(font);
    }
    ReleaseDC(nullptr, screen);
}

}  // namespace

SheetBaseUnits& GetSheetBaseUnits()
{
    // One shared instance, changed in place through the reference by ComputeSheetBaseUnits and
    // BuildPageTemplate.
    static SheetBaseUnits units;
    return units;
}

// ---- the template ----

CDynamicDialogTemplate::~CDynamicDialogTemplate()
{
    if (m_hBlock != nullptr) {
        if (m_pLocked != nullptr)
            GlobalUnlock(m_hBlock);
        GlobalFree(m_hBlock);
    }
}

bool CDynamicDialogTemplate::Create(int width, int height, DWORD style, DWORD exStyle, const wchar_t* title,
                                    const wchar_t* face, WORD pointSize)
{
    // A template is built once; a second call fails and leaves the first one as it was.
    if (m_hBlock != nullptr)
        return false;
    const wchar_t* caption = title != nullptr ? title : L"";
    const wchar_t* font = face != nullptr ? face : L"";
    // Header, menu, class, title; then size and face with a font.
    SIZE_T used = sizeof(DLGTEMPLATE) + 2 * sizeof(WORD) + (std::wcslen(caption) + 1) * sizeof(wchar_t);
    if (style & DS_SETFONT)
        used += sizeof(WORD) + (std::wcslen(font) + 1) * sizeof(wchar_t);
    // Checked before anything is written, so the copies below stay inside the block. An empty
    // title with the face "MS Sans Serif" needs 24 + 30 = 54 bytes.
    if (used > kBlockSize)
        return false;
    m_hBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kBlockSize);
    if (m_hBlock == nullptr)
        return false;
    m_pLocked = static_cast<DLGTEMPLATE*>(GlobalLock(m_hBlock));
    if (m_pLocked == nullptr) {
        GlobalFree(m_hBlock);
        m_hBlock = nullptr;
        return false;
    }
    m_nSize = kBlockSize;
    m_pLocked->style = style;
    m_pLocked->dwExtendedStyle = exStyle;
    // No controls of its own: the hosted page puts its window into the empty dialog.
    m_pLocked->cdit = 0;
    m_pLocked->x = 0;
    m_pLocked->y = 0;
    m_pLocked->cx = static_cast<short>(width);
    m_pLocked->cy = static_cast<short>(height);
    auto* words = reinterpret_cast<WORD*>(reinterpret_cast<BYTE*>(m_pLocked) + sizeof(DLGTEMPLATE));
    *words++ = 0;  // no menu
    *words++ = 0;  // the default class
    const size_t captionLength = std::wcslen(caption) + 1;
    std::memcpy(words, caption, captionLength * sizeof(wchar_t));
    words += captionLength;
    if (style & DS_SETFONT) {
        *words++ = pointSize;
        std::memcpy(words, font, (std::wcslen(font) + 1) * sizeof(wchar_t));
    }
    m_nUsed = used;
    return true;
}

// ---- one hosted page ----

COlePropertyPage::COlePropertyPage(IPropertyPage* page) : m_pPage(page) {}

COlePropertyPage::~COlePropertyPage()
{
    if (m_pPage != nullptr) {
        // The documented way to let a page go of its objects.
        if (m_bSiteSet)
            m_pPage->SetObjects(0, nullptr);
        m_pPage->Release();
    }
    delete[] m_pszTitle;
}

bool COlePropertyPage::BuildPageTemplate()
{
    SheetBaseUnits& units = GetSheetBaseUnits();
    // The low word is the width and the high word the height. They go into the shared units, so
    // later pages are converted with the same values.
    if (units.x <= 0 || units.y <= 0) {
        const LONG base = GetDialogBaseUnits();
        units.x = LOWORD(base);
        units.y = HIWORD(base);
        units.source = 2;
    }
    int width = 0;
    int height = 0;
    dscam::PixelsToDialogUnits(m_nWidth, m_nHeight, units.x, units.y, &width, &height);
    return BuildTemplate(width, height, WS_CHILD | DS_FIXEDSYS, WS_EX_CONTROLPARENT, L"MS Sans Serif", 8);
}

LRESULT COlePropertyPage::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    RECT client = {};
    GetClientRect(&client);
    // The page makes its window a child of this dialog and fills the client area. If activation
    // fails the dialog stays empty.
    if (m_pPage != nullptr && SUCCEEDED(m_pPage->Activate(m_hWnd, &client, TRUE)))
        m_pPage->Show(SW_SHOW);
    return 1;
}

LRESULT COlePropertyPage::OnNotifyApply(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Only an apply notice from the sheet or from this window is answered here; others are left to
    // the remaining handlers.
    if (header->code != static_cast<UINT>(PSN_APPLY) ||
        (header->hwndFrom != GetParent() && header->hwndFrom != m_hWnd)) {
        handled = FALSE;
        return 0;
    }
    // A page that could not apply keeps the sheet open on it.
    if (m_pPage != nullptr && FAILED(m_pPage->Apply()))
        return PSNRET_INVALID;
    return PSNRET_NOERROR;
}

// ---- the sheet ----

COlePropertySheet::COlePropertySheet(const wchar_t* title, UINT startPage, HWND parent)
    : WTL::CPropertySheetImpl<COlePropertySheet>(title, startPage, parent)
{
    // A private copy, because the sheet header keeps only a pointer and the caller's title may go
    // away before the sheet does.
    m_pszCaption = CopyText(title);
    m_psh.pszCaption = m_pszCaption;
    m_psh.dwFlags |= PSH_NOCONTEXTHELP;
    // Has to come before pages are added, since their templates are sized with these units.
    ComputeSheetBaseUnits();
}

COlePropertySheet::~COlePropertySheet()
{
    for (COlePropertyPage* page : m_pages)
        delete page;
    m_pages.clear();
    m_psh.pszCaption = nullptr;
    delete[] m_pszCaption;
}

void COlePropertySheet::AddPagesFromObject(IUnknown* object)
{
    if (object == nullptr)
        return;
    ISpecifyPropertyPages* specify = nullptr;
    if (FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify))))
        return;
    IBaseFilter* filter = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)))) {
        FILTER_INFO info = {};
        if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
            // A named filter replaces the caption given to the constructor; an unnamed one leaves
            // it.
            if (info.achName[0] != 0) {
                delete[] m_pszCaption;
                m_pszCaption = CopyText(info.achName);
                m_psh.pszCaption = m_pszCaption;
            }
            // QueryFilterInfo adds a reference to the graph, which has to be given back.
            if (info.pGraph != nullptr)
                info.pGraph->Release();
        }
        filter->Release();
    }
    CAUUID pages = {};
    if (SUCCEEDED(specify->GetPages(&pages))) {
        IMalloc* allocator = nullptr;
        CoGetMalloc(1, &allocator);
        for (ULONG i = 0; i < pages.cElems; ++i) {
            IPropertyPage* hosted = nullptr;
            // A page class that cannot be created is left out, and the rest are still added.
            if (FAILED(CoCreateInstance(pages.pElems[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                        reinterpret_cast<void**>(&hosted)))) {
                continue;
            }
            hosted->SetObjects(1, &object);
            // The wrapper takes over the reference from CoCreateInstance and releases it in its
            // destructor.
            auto* page = new COlePropertyPage(hosted);
            if (SUCCEEDED(hosted->SetPageSite(static_cast<IPropertyPageSite*>(this))))
                page->m_bSiteSet = 1;
            auto* info =
                allocator != nullptr ? static_cast<PROPPAGEINFO*>(allocator->Alloc(sizeof(PROPPAGEINFO))) : nullptr;
            if (info != nullptr) {
                // Zeroed so that, if GetPageInfo fails without filling it, the string pointers
                // freed below are null.
                std::memset(info, 0, sizeof(PROPPAGEINFO));
                info->cb = sizeof(PROPPAGEINFO);
                if (SUCCEEDED(hosted->GetPageInfo(info))) {
                    if (info->pszTitle != nullptr) {
                        // Copied because the page's own string is freed a few lines on, while
                        // m_psp keeps pointing at the title.
                        page->m_pszTitle = CopyText(info->pszTitle);
                        page->m_psp.pszTitle = page->m_pszTitle;
                        page->m_psp.dwFlags |= PSP_USETITLE;
                    }
                    page->m_nWidth = info->size.cx;
                    page->m_nHeight = info->size.cy;
                }
                CoTaskMemFree(info->pszTitle);
                CoTaskMemFree(info->pszDocString);
                CoTaskMemFree(info->pszHelpFile);
                allocator->Free(info);
            }
            page->BuildPageTemplate();
            m_pages.push_back(page);
            // Title and template must be set before this call, which reads m_psp. The wrapper is
            // already in m_pages, so the destructor deletes it.
            AddPage(static_cast<LPCPROPSHEETPAGE>(&page->m_psp));
        }
        if (allocator != nullptr)
            allocator->Release();
        CoTaskMemFree(pages.pElems);
    }
    specify->Release();
}

STDMETHODIMP COlePropertySheet::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IPropertyPageSite) || IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<IPropertyPageSite*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP COlePropertySheet::OnStatusChange(DWORD flags)
{
    // A changed value reaches the filter at once.
    if (flags & PROPPAGESTATUS_DIRTY) {
        // The call does not say which page changed, so each page is applied; a failure in one does
        // not hold up the others.
        for (COlePropertyPage* page : m_pages) {
            if (page->m_pPage != nullptr)
                page->m_pPage->Apply();
        }
    }
    return S_OK;
}

STDMETHODIMP COlePropertySheet::GetLocaleID(LCID* locale)
{
    if (locale == nullptr)
        return E_POINTER;
    *locale = GetUserDefaultLCID();
    return S_OK;
}

STDMETHODIMP COlePropertySheet::GetPageContainer(IUnknown** container)
{
    if (container != nullptr)
        *container = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP COlePropertySheet::TranslateAccelerator(MSG*) { return E_NOTIMPL; }

LRESULT COlePropertySheet::OnShowWindow(UINT, WPARAM, LPARAM, BOOL& handled)
{
    // Lets the default handling of the message run too. The icon and the centring are done only on
    // the first showing.
    handled = FALSE;
    if (m_bShown)
        return 0;
    m_bShown = true;
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    if (icon != nullptr)
        SetIcon(icon, TRUE);
    CenterWindow(GetParent());
    return 0;
}
