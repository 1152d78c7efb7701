#pragma once
// The slide-show options: how long a picture stays, how long and how
// smooth a transition is, and the size of the show.
#include <windows.h>

#include <atlbase.h>
#include <atlwin.h>

#include "MediaDialogIds.h"
#include "SlideShowTiming.h"

class CDlgSlide : public ATL::CDialogImpl<CDlgSlide> {
public:
    enum { IDD = IDD_SLIDE };

    // The values live under key; tests give a key of their own.
    explicit CDlgSlide(const wchar_t* key = LENSMARK_SLIDE_KEY) : m_pszKey(key) {}

    BEGIN_MSG_MAP(CDlgSlide)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnClose)
    COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    END_MSG_MAP()

    // What the dialog showed, and after it closed what it stored.
    SlideOptions m_options;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    // OK and Cancel alike keep the edited values: only OK starts a show.
    LRESULT OnClose(WORD, WORD id, HWND, BOOL&);

    const wchar_t* m_pszKey;
};
