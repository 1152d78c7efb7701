/*
 * Fills the about dialog from the skin's texts and the module's version resource, and opens its
 * support link through a replaceable function. That function is one pointer shared by the whole
 * process, so a replacement stays in force until it is set again.
 */
#include "measure/shell/AboutDlg.h"

#include <shellapi.h>

#include <cstdio>

#include "measure/shell/SkinText.h"

namespace {

void ShellOpen(const wchar_t* target) { ::ShellExecuteW(nullptr, L"open", target, nullptr, nullptr, SW_SHOWNORMAL); }

LinkOpener g_opener = ShellOpen;

}  // namespace

LinkOpener SetLinkOpener(LinkOpener opener)
{
    const LinkOpener previous = g_opener;
    // Null restores the shell opener, so the pointer is never null and Navigate can call it
    // unchecked.
    g_opener = opener != nullptr ? opener : ShellOpen;
    return previous;
}

std::wstring FormatProductVersion(const WTL::CFileVersionInfo& info)
{
    wchar_t text[64];
    std::swprintf(text, 64, L"%d.%d.%d.4", static_cast<int>(HIWORD(info.GetProductVersionMS())),
                  static_cast<int>(LOWORD(info.GetProductVersionMS())),
                  static_cast<int>(HIWORD(info.GetProductVersionLS())));
    return text;
}

bool CAboutLink::Navigate()
{
    if (m_strHyperLink.empty())
        return false;
    g_opener(m_strHyperLink.c_str());
    return true;
}

LRESULT CAboutDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    HICON icon = ::LoadIconW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(IDI_LENSMARK));
    if (icon != nullptr) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    CenterWindow(GetParent());
    SetShellSkinText(m_hWnd, L"AboutProduct");
    WTL::CFileVersionInfo info;
    info.Open(m_hModule);
    ::SetDlgItemTextW(m_hWnd, IDC_ABOUT_VERSION, FormatProductVersion(info).c_str());
    SetShellSkinText(GetDlgItem(IDC_ABOUT_COPYRIGHT), L"Copyright");
    SetShellSkinText(GetDlgItem(IDC_ABOUT_DESCRIBE), L"Describe");
    SetShellSkinText(GetDlgItem(IDOK), L"OK");
    m_link.SubclassWindow(GetDlgItem(IDC_ABOUT_LINK));
    if (const wchar_t* support = ShellSkinText(L"Support"))
        m_link.SetHyperLink(support);
    return TRUE;
}

LRESULT CAboutDlg::OnClose(WORD, WORD id, HWND, BOOL&)
{
    // The closing command's id becomes the dialog's result.
    EndDialog(id);
    return 0;
}
