#pragma once
// The raw options dialog: how to read a raw Bayer file the user opened.
// OK decodes the file; a file too short for the size given keeps the
// dialog open.
#include <windows.h>

#include <atlbase.h>
#include <atlwin.h>

#include <memory>

#include "MediaDialogIds.h"
#include "Quadrel/Image.h"
#include "RawImport.h"

class CDlgBayer : public ATL::CDialogImpl<CDlgBayer> {
public:
    enum { IDD = IDD_RAW_OPTIONS };

    // The values live under key; tests give a key of their own.
    explicit CDlgBayer(const wchar_t* path, const wchar_t* key = LENSMARK_RAW_KEY) : m_pszPath(path), m_pszKey(key) {}

    BEGIN_MSG_MAP(CDlgBayer)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // The decoded picture after OK, or null.
    std::unique_ptr<Quadrel::CImage> m_pPicture;
    RawOptions m_options;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOk(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD id, HWND, BOOL&)
    {
        EndDialog(id);
        return 0;
    }

    const wchar_t* m_pszPath;
    const wchar_t* m_pszKey;
};
