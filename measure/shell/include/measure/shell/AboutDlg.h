#pragma once
// The About box: product version from the program's version block, texts
// from the skin, and a link to the support page.
#include <windows.h>

#include <atlbase.h>
#include <atlctrlx.h>
#include <atlmisc.h>
#include <atlwin.h>

#include <string>

#include "ShellDialogIds.h"

// Opens a link target; the program's own opens it with the shell's "open"
// verb. Returns the previous one.
using LinkOpener = void (*)(const wchar_t* target);
LinkOpener SetLinkOpener(LinkOpener opener);

// "<major>.<minor>.<build>.4" of a product version.
std::wstring FormatProductVersion(const WTL::CFileVersionInfo& info);

class CAboutLink : public WTL::CHyperLinkImpl<CAboutLink> {
public:
    bool Navigate();
    BEGIN_MSG_MAP(CAboutLink)
    CHAIN_MSG_MAP(WTL::CHyperLinkImpl<CAboutLink>)
    END_MSG_MAP()
};

class CAboutDlg : public ATL::CDialogImpl<CAboutDlg> {
public:
    enum { IDD = IDD_ABOUTBOX };
    // The version block read is `module`'s; null for the program itself.
    explicit CAboutDlg(HMODULE module = nullptr) : m_hModule(module) {}

    BEGIN_MSG_MAP(CAboutDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnClose)
    COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    END_MSG_MAP()

    CAboutLink m_link;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClose(WORD, WORD, HWND, BOOL&);

    HMODULE m_hModule;
};
