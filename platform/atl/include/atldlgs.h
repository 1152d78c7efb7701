// Common dialogs and property sheets.
#pragma once

#include "atlwin.h"

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <prsht.h>

#include <type_traits>
#include <vector>

namespace WTL {

// Open and save dialogs. With OFN_ENABLEHOOK the object's message map is
// the hook: it runs on the explorer child dialog, and the CDN_ notifications
// reach the On… members of T.
template <class T>
class CFileDialogImpl : public ATL::CDialogImplBaseT<ATL::CWindow> {
public:
    // The structure points into this object: lpstrFile and lpstrFileTitle name the two buffers
    // below. The object must therefore stay at the same address from construction until the dialog
    // has closed.
    OPENFILENAME m_ofn;
    BOOL m_bOpenFileDialog;
    TCHAR m_szFileTitle[_MAX_FNAME];
    TCHAR m_szFileName[MAX_PATH];

    // Default extension and filter are stored as pointers, not copied, so the caller's strings
    // must live until DoModal returns. The filter is a list of null-terminated pairs closed by an
    // extra null.
    CFileDialogImpl(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                    DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                    HWND hWndParent = nullptr)
        : m_bOpenFileDialog(bOpenFileDialog)
    {
        std::memset(&m_ofn, 0, sizeof(m_ofn));
        m_szFileTitle[0] = 0;
        m_szFileName[0] = 0;
        m_ofn.lStructSize = sizeof(m_ofn);
        m_ofn.lpstrFile = m_szFileName;
        m_ofn.nMaxFile = MAX_PATH;
        m_ofn.lpstrDefExt = lpszDefExt;
        m_ofn.lpstrFileTitle = m_szFileTitle;
        m_ofn.nMaxFileTitle = _MAX_FNAME;
        // The explorer style and the hook are added whatever dwFlags holds. To run without the
        // hook, clear OFN_ENABLEHOOK in m_ofn.Flags before DoModal, which tests the bit again.
        m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLEHOOK;
        m_ofn.lpstrFilter = lpszFilter;
        m_ofn.hInstance = _AtlBaseModule.GetResourceInstance();
        // The procedure is taken through T, so T may supply its own. The cast is needed because a
        // dialog procedure returns a signed type and a hook an unsigned one.
        m_ofn.lpfnHook = reinterpret_cast<LPOFNHOOKPROC>(T::StartDialogProc);
        m_ofn.hwndOwner = hWndParent;
        // A longer name is cut to MAX_PATH - 1 characters and still ends in a null. Without a name
        // the buffer stays empty, which the dialog needs in order to start with no file name.
        if (lpszFileName)
            lstrcpyn(m_szFileName, lpszFileName, MAX_PATH);
    }

    // Runs the dialog and blocks until it closes. The return value is IDOK, IDCANCEL, or 0 if the
    // hook could not be prepared. An owner given to the constructor wins over hWndParent.
    INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow())
    {
        if (!m_ofn.hwndOwner)
            m_ofn.hwndOwner = hWndParent;
        BOOL hooked = (m_ofn.Flags & OFN_ENABLEHOOK) != 0;
        // This has to come before the dialog call, because the hook runs inside that call and must
        // find this object by then.
        if (hooked && !PrepareCreate(true))
            return 0;
        BOOL ok = m_bOpenFileDialog ? ::GetOpenFileName(&m_ofn) : ::GetSaveFileName(&m_ofn);
        if (hooked) {
            CancelCreate();
            // With no window attached to this object the thunk is released here, since no window
            // procedure goes through it.
            if (!m_hWnd)
                m_thunk.Free();
        }
        // The hook dialog is gone once the call returns, so the handle is dropped and does not
        // linger in a reused object.
        m_hWnd = nullptr;
        // IDCANCEL stands for a failed call as well as for the user's cancel. CommDlgExtendedError
        // tells them apart: it gives 0 after a plain cancel.
        return ok ? IDOK : IDCANCEL;
    }

    // The file dialog itself is the hook dialog's parent.
    HWND GetFileDialogWindow() const { return ::GetParent(m_hWnd); }
    // The CDM_ messages are understood by the file dialog, not by the hook child, so the text goes
    // to the parent. It works only while the hook dialog exists.
    BOOL SetControlText(int nCtrlID, LPCTSTR text)
    {
        return static_cast<BOOL>(
            ::SendMessage(GetFileDialogWindow(), CDM_SETCONTROLTEXT, nCtrlID, reinterpret_cast<LPARAM>(text)));
    }

    BEGIN_MSG_MAP(CFileDialogImpl)
    NOTIFY_CODE_HANDLER(CDN_FILEOK, _OnFileOK)
    NOTIFY_CODE_HANDLER(CDN_FOLDERCHANGE, _OnFolderChange)
    NOTIFY_CODE_HANDLER(CDN_INITDONE, _OnInitDone)
    NOTIFY_CODE_HANDLER(CDN_SELCHANGE, _OnSelChange)
    NOTIFY_CODE_HANDLER(CDN_TYPECHANGE, _OnTypeChange)
    END_MSG_MAP()

    LRESULT _OnFileOK(int, LPNMHDR pnmh, BOOL&)
    {
        // The sense is inverted: a nonzero answer to CDN_FILEOK keeps the dialog open. OnFileOK
        // returning TRUE gives 0 and accepts the file, while FALSE gives 1 and rejects it.
        return !static_cast<T*>(this)->OnFileOK(reinterpret_cast<LPOFNOTIFY>(pnmh));
    }
    LRESULT _OnFolderChange(int, LPNMHDR pnmh, BOOL&)
    {
        static_cast<T*>(this)->OnFolderChange(reinterpret_cast<LPOFNOTIFY>(pnmh));
        return 0;
    }
    LRESULT _OnInitDone(int, LPNMHDR pnmh, BOOL&)
    {
        static_cast<T*>(this)->OnInitDone(reinterpret_cast<LPOFNOTIFY>(pnmh));
        return 0;
    }
    LRESULT _OnSelChange(int, LPNMHDR pnmh, BOOL&)
    {
        static_cast<T*>(this)->OnSelChange(reinterpret_cast<LPOFNOTIFY>(pnmh));
        return 0;
    }
    LRESULT _OnTypeChange(int, LPNMHDR pnmh, BOOL&)
    {
        static_cast<T*>(this)->OnTypeChange(reinterpret_cast<LPOFNOTIFY>(pnmh));
        return 0;
    }

    // These defaults are not virtual. The handlers above cast to T, so a member of the same name
    // and a fitting signature in T hides the default and is called instead.
    BOOL OnFileOK(LPOFNOTIFY) { return TRUE; }
    void OnFolderChange(LPOFNOTIFY) {}
    void OnInitDone(LPOFNOTIFY) {}
    void OnSelChange(LPOFNOTIFY) {}
    void OnTypeChange(LPOFNOTIFY) {}
};

// The ready-made dialog for callers that need no notifications. A class that wants them derives
// from CFileDialogImpl with itself as T, because here the casts stop at CFileDialog.
class CFileDialog : public CFileDialogImpl<CFileDialog> {
public:
    using CFileDialogImpl<CFileDialog>::CFileDialogImpl;
    BEGIN_MSG_MAP(CFileDialog)
    CHAIN_MSG_MAP(CFileDialogImpl<CFileDialog>)
    END_MSG_MAP()
};

// ---------------------------------------------------------------------------
// Property sheets.

class CPropertySheetWindow : public ATL::CWindow {
public:
    CPropertySheetWindow(HWND hWnd = nullptr) : CWindow(hWnd) {}
    int GetPageCount() const
    {
        HWND tab = GetTabControl();
        return tab ? static_cast<int>(::SendMessage(tab, TCM_GETITEMCOUNT, 0, 0)) : 0;
    }
    // The result is null once a modeless sheet has been ended by OK or Cancel.
    // CPropertySheetImpl::OnCommand relies on this to know when to destroy the window.
    HWND GetActivePage() const { return reinterpret_cast<HWND>(::SendMessage(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0)); }
    HWND GetTabControl() const { return reinterpret_cast<HWND>(::SendMessage(m_hWnd, PSM_GETTABCONTROL, 0, 0)); }
    // The page losing activation is asked first through PSN_KILLACTIVE, so the change can be
    // refused.
    BOOL SetActivePage(int index) { return static_cast<BOOL>(::SendMessage(m_hWnd, PSM_SETCURSEL, index, 0)); }
    void SetTitle(LPCTSTR title, UINT style = 0)
    {
        ::SendMessage(m_hWnd, PSM_SETTITLE, style, reinterpret_cast<LPARAM>(title));
    }
    // On success the sheet takes over the page handle; on FALSE it still belongs to the caller.
    BOOL AddPage(HPROPSHEETPAGE h)
    {
        return static_cast<BOOL>(::SendMessage(m_hWnd, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(h)));
    }
    void RemovePage(int index) { ::SendMessage(m_hWnd, PSM_REMOVEPAGE, index, 0); }
    BOOL PressButton(int button) { return static_cast<BOOL>(::SendMessage(m_hWnd, PSM_PRESSBUTTON, button, 0)); }
    // Each page that was opened gets PSN_APPLY; the result is TRUE only if the pages accept the
    // changes.
    BOOL Apply() { return static_cast<BOOL>(::SendMessage(m_hWnd, PSM_APPLY, 0, 0)); }
    // Marks or unmarks one page. The sheet keeps its Apply button enabled while some page is
    // marked.
    void SetModified(HWND hWndPage, BOOL bChanged = TRUE)
    {
        ::SendMessage(m_hWnd, bChanged ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(hWndPage), 0);
    }
};

// Runs a sheet from a list of pages. Pages are gathered in m_arrPages, DoModal or Create hands
// them to PropertySheet, and PropSheetCallback ties the new window to this object. The system
// creates the window, hence the null window traits.
template <class T, class TBase = CPropertySheetWindow>
class CPropertySheetImpl : public ATL::CWindowImplBaseT<TBase, ATL::CNullTraits> {
public:
    PROPSHEETHEADER m_psh;
    // Handles this object still owns. The destructor destroys what is left here, so a handle must
    // leave the list as soon as a sheet has taken it.
    std::vector<HPROPSHEETPAGE> m_arrPages;

    // The header starts with the callback flag, the module's resources, the
    // title, the start page and the parent.
    CPropertySheetImpl(ATL::_U_STRINGorID title = static_cast<LPCTSTR>(nullptr), UINT uStartPage = 0,
                       HWND hWndParent = nullptr)
    {
        std::memset(&m_psh, 0, sizeof(m_psh));
        m_psh.dwSize = sizeof(m_psh);
        // Without this flag PropSheetCallback would not be called, and the sheet window would
        // never be subclassed.
        m_psh.dwFlags = PSH_USECALLBACK;
        m_psh.hInstance = _AtlBaseModule.GetResourceInstance();
        m_psh.phpage = nullptr;
        m_psh.nPages = 0;
        m_psh.pszCaption = title.m_lpstr;
        m_psh.nStartPage = uStartPage;
        m_psh.hwndParent = hWndParent;
        m_psh.pfnCallback = T::PropSheetCallback;
    }
    ~CPropertySheetImpl()
    {
        // Pages that never reached a sheet still need destroying.
        for (HPROPSHEETPAGE h : m_arrPages)
            ::DestroyPropertySheetPage(h);
    }

    // On PSCB_INITIALIZED the sheet window becomes this object's.
    static int CALLBACK PropSheetCallback(HWND hWnd, UINT uMsg, LPARAM lParam)
    {
        (void)lParam;
        if (uMsg == PSCB_INITIALIZED) {
            // Takes the T pointer that DoModal or Create registered just before PropertySheet. It
            // was stored as T*, so the cast back must name the same type.
            T* pT = static_cast<T*>(_AtlWinModule.ExtractCreateWndData());
            if (pT) {
                // Subclassing comes first so that m_hWnd is set when OnSheetInitialized runs. The
                // list is emptied before that hook too, so AddPage and GetPageCount called there
                // already work on the live window.
                pT->SubclassWindow(hWnd);
                pT->_CleanUpPages();
                pT->OnSheetInitialized();
            }
        }
        return 0;
    }
    void OnSheetInitialized() {}

    // Before the sheet exists the page is queued; afterwards it is sent straight to the window.
    // FALSE leaves ownership with the caller, which the overload below uses to destroy its handle.
    BOOL AddPage(HPROPSHEETPAGE hPage)
    {
        if (!hPage)
            return FALSE;
        if (this->m_hWnd)
            return static_cast<BOOL>(::SendMessage(this->m_hWnd, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(hPage)));
        m_arrPages.push_back(hPage);
        return TRUE;
    }
    BOOL AddPage(LPCPROPSHEETPAGE pPage)
    {
        HPROPSHEETPAGE h = ::CreatePropertySheetPage(pPage);
        if (!h)
            return FALSE;
        if (!AddPage(h)) {
            ::DestroyPropertySheetPage(h);
            return FALSE;
        }
        return TRUE;
    }
    // The list is empty while a sheet runs, so the count then comes from the window's tab control.
    int GetPageCount() const { return this->m_hWnd ? TBase::GetPageCount() : static_cast<int>(m_arrPages.size()); }

    INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow())
    {
        // The flag is cleared here and set in Create, so one header serves both kinds of sheet.
        // OnCommand and OnSysCommand read it later.
        m_psh.dwFlags &= ~PSH_MODELESS;
        if (!m_psh.hwndParent)
            m_psh.hwndParent = hWndParent;
        // The array address is taken only now because each push_back may move the vector's
        // storage.
        m_psh.phpage = m_arrPages.empty() ? nullptr : m_arrPages.data();
        m_psh.nPages = static_cast<UINT>(m_arrPages.size());
        // The value -1 is also what PropertySheet returns on failure, so callers have one value to
        // test.
        if (!this->m_thunk.Alloc())
            return -1;
        _AtlWinModule.AddCreateWndData(&this->m_thunk.cd, static_cast<T*>(this));
        INT_PTR r = ::PropertySheet(&m_psh);
        // The entry lies inside this object. Removing it right after the call keeps it from
        // staying registered if the callback did not run.
        _AtlWinModule.RemoveCreateWndData(&this->m_thunk.cd);
        if (!this->m_hWnd)
            this->m_thunk.Free();
        _CleanUpPages();
        return r;
    }
    // Starts a modeless sheet and returns at once with its window. This object must outlive that
    // window, whose messages now pass through it.
    HWND Create(HWND hWndParent = nullptr)
    {
        m_psh.dwFlags |= PSH_MODELESS;
        if (!m_psh.hwndParent)
            m_psh.hwndParent = hWndParent;
        m_psh.phpage = m_arrPages.empty() ? nullptr : m_arrPages.data();
        m_psh.nPages = static_cast<UINT>(m_arrPages.size());
        if (!this->m_thunk.Alloc())
            return nullptr;
        _AtlWinModule.AddCreateWndData(&this->m_thunk.cd, static_cast<T*>(this));
        HWND h = reinterpret_cast<HWND>(::PropertySheet(&m_psh));
        _AtlWinModule.RemoveCreateWndData(&this->m_thunk.cd);
        _CleanUpPages();
        return h;
    }

    // The sheet owns the pages once it runs.
    void _CleanUpPages()
    {
        m_arrPages.clear();
        m_psh.phpage = nullptr;
        m_psh.nPages = 0;
    }

    BEGIN_MSG_MAP(CPropertySheetImpl)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    MESSAGE_HANDLER(WM_SYSCOMMAND, OnSysCommand)
    END_MSG_MAP()

    // A modeless sheet is destroyed once OK or Cancel has left no page.
    LRESULT OnCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        // The sheet has to handle the button first: only then does a null active page tell that it
        // has finished. If a page refused OK, the active page is still there and the window stays.
        LRESULT lRet = this->DefWindowProc(uMsg, wParam, lParam);
        if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) &&
            (m_psh.dwFlags & PSH_MODELESS) && this->GetActivePage() == nullptr) {
            this->DestroyWindow();
        }
        return lRet;
    }
    LRESULT OnSysCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
    {
        // The system uses the low four bits of a WM_SYSCOMMAND value itself, so they are masked
        // off: 0xF063 compares equal to SC_CLOSE, 0xF060. Closing then takes the same route as the
        // Cancel button, through OnCommand.
        if ((m_psh.dwFlags & PSH_MODELESS) && (wParam & 0xFFF0) == SC_CLOSE) {
            this->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
            return 0;
        }
        bHandled = FALSE;
        return 0;
    }
};

class CPropertyPageWindow : public ATL::CWindow {
public:
    CPropertyPageWindow(HWND hWnd = nullptr) : CWindow(hWnd) {}
    // A page is a child of its sheet, so the parent window is the sheet.
    CPropertySheetWindow GetPropertySheet() const { return CPropertySheetWindow(GetParent()); }
    void SetModified(BOOL bChanged = TRUE) { GetPropertySheet().SetModified(m_hWnd, bChanged); }
};

// Finds the dialog template id of a page class at compile time. This general form gives 0 for a
// class without an IDD; the specialization below is chosen when T::IDD is a valid expression.
template <class T, class = void>
struct _AtlPageTemplateID {
    static constexpr UINT value = 0;
};
template <class T>
struct _AtlPageTemplateID<T, std::void_t<decltype(T::IDD)>> {
    static constexpr UINT value = T::IDD;
};

// Base of a page class. The constructor fills the header, PropPageCallback registers the object
// when the sheet creates the dialog, and OnNotify turns sheet notifications into calls on T.
template <class T, class TBase = CPropertyPageWindow>
class CPropertyPageImpl : public ATL::CDialogImplBaseT<TBase> {
public:
    PROPSHEETPAGE m_psp;

    // The page header: callback flag, the module's resources, the dialog
    // start procedure and this page as parameter. A page class without an
    // IDD sets its own template (PSP_DLGINDIRECT).
    CPropertyPageImpl(ATL::_U_STRINGorID title = static_cast<LPCTSTR>(nullptr))
    {
        std::memset(&m_psp, 0, sizeof(m_psp));
        m_psp.dwSize = sizeof(m_psp);
        m_psp.dwFlags = PSP_USECALLBACK;
        m_psp.hInstance = _AtlBaseModule.GetResourceInstance();
        // T is complete by the time this constructor body is instantiated, so its IDD can be
        // looked up. An id of 0 yields a null template pointer.
        m_psp.pszTemplate = MAKEINTRESOURCE(_AtlPageTemplateID<T>::value);
        m_psp.pfnDlgProc = T::StartDialogProc;
        m_psp.pfnCallback = T::PropPageCallback;
        // PropPageCallback gets the object back from this value, so the page must stay at its
        // address while the sheet can still use it.
        m_psp.lParam = reinterpret_cast<LPARAM>(this);
        if (title.m_lpstr) {
            m_psp.pszTitle = title.m_lpstr;
            // Without this flag the sheet ignores pszTitle and takes the caption of the dialog
            // template.
            m_psp.dwFlags |= PSP_USETITLE;
        }
    }

    // Lets a page object be passed where a page header pointer is expected, such as
    // CPropertySheetImpl::AddPage.
    operator PROPSHEETPAGE*() { return &m_psp; }
    HPROPSHEETPAGE Create() { return ::CreatePropertySheetPage(&m_psp); }

    // Just before the sheet makes the page's dialog, register the page for
    // the dialog start procedure.
    static UINT CALLBACK PropPageCallback(HWND hWnd, UINT uMsg, LPPROPSHEETPAGE ppsp)
    {
        (void)hWnd;
        if (uMsg == PSPCB_CREATE) {
            auto* pPage = reinterpret_cast<CPropertyPageImpl*>(ppsp->lParam);
            // The start procedure reads the entry back as this base type, so exactly this pointer
            // is registered, not the derived one.
            auto* pDialog = static_cast<ATL::CDialogImplBaseT<TBase>*>(pPage);
            // Answering 0 to PSPCB_CREATE stops the sheet from creating this page.
            if (!pDialog->m_thunk.Alloc())
                return 0;
            // The sheet creates page dialogs modeless, so the page must not be treated as one
            // ended by EndDialog.
            pDialog->m_bModal = false;
            _AtlWinModule.AddCreateWndData(&pDialog->m_thunk.cd, pDialog);
        }
        return 1;
    }

    BEGIN_MSG_MAP(CPropertyPageImpl)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    END_MSG_MAP()

    // Sheet notifications go to the On… members of T.
    LRESULT OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
    {
        auto* pnmh = reinterpret_cast<LPNMHDR>(lParam);
        // Controls on the page send WM_NOTIFY as well. Only messages from the sheet or from the
        // page itself are taken here; the rest stay unhandled for other handlers.
        if (pnmh->hwndFrom != ::GetParent(this->m_hWnd) && pnmh->hwndFrom != this->m_hWnd) {
            bHandled = FALSE;
            return 1;
        }
        T* pT = static_cast<T*>(this);
        switch (pnmh->code) {
        // Each code has its own convention for refusing: -1 here, nonzero for PSN_KILLACTIVE,
        // PSN_QUERYCANCEL and PSN_WIZFINISH. The BOOL hooks hide this, so TRUE from T means "go
        // on" in each case.
        case PSN_SETACTIVE: return pT->OnSetActive() ? 0 : -1;
        case PSN_KILLACTIVE: return !pT->OnKillActive();
        // A refusal keeps the sheet open and the current page in front.
        case PSN_APPLY: return pT->OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
        case PSN_RESET: pT->OnReset(); return 0;
        case PSN_QUERYCANCEL: return !pT->OnQueryCancel();
        // The wizard hooks pass their number through unchanged: 0 moves on, -1 stays, and a page's
        // dialog id jumps to that page.
        case PSN_WIZNEXT: return pT->OnWizardNext();
        case PSN_WIZBACK: return pT->OnWizardBack();
        case PSN_WIZFINISH: return !pT->OnWizardFinish();
        case PSN_HELP: pT->OnHelp(); return 0;
        default: bHandled = FALSE; return 0;
        }
    }

    // Defaults that let the sheet proceed. T replaces one by declaring a member of the same name;
    // there is no virtual call.
    BOOL OnSetActive() { return TRUE; }
    BOOL OnKillActive() { return TRUE; }
    BOOL OnApply() { return TRUE; }
    void OnReset() {}
    BOOL OnQueryCancel() { return TRUE; }
    int OnWizardNext() { return 0; }
    int OnWizardBack() { return 0; }
    BOOL OnWizardFinish() { return TRUE; }
    void OnHelp() {}
};

}  // namespace WTL
