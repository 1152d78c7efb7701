/*
 * Edits the snapshot settings: folder, picture format, grey saving, automatic snapping with its
 * interval, single trigger and an optional serial number. Opening copies the configuration into
 * the controls, and only OnOk copies them back, so a folder picked in the browser is just text in
 * the control until then. The serial number is the exception: it stays in the dialog's own members
 * and starts switched off each time.
 */
#include "measure/shell/DlgSettingsSnap.h"

#include <shlobj.h>

#include <algorithm>
#include <cwchar>

#include "measure/settings/Configuration.h"
#include "Qeno/QenoControls.h"
#include "measure/shell/ShellResources.h"

namespace {

// The browser opens on the folder snapshots go to now.
int CALLBACK BrowseStart(HWND window, UINT message, LPARAM, LPARAM data)
{
    // The folder can be selected only once the browser's window exists, which this message
    // reports. TRUE says that the data is a path string and not an item list.
    if (message == BFFM_INITIALIZED && data != 0)
        ::SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

bool IsFolder(const wchar_t* path)
{
    const DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool CDlgSettingsSnap::IsChecked(int id) const
{
    // A control that is missing or of another type reads as unchecked.
    auto* button = dynamic_cast<QenoButton*>(FindControl(id));
    return button != nullptr && button->GetCheck();
}

void CDlgSettingsSnap::SetChecked(int id, bool checked)
{
    auto* button = dynamic_cast<QenoButton*>(FindControl(id));
    if (button != nullptr)
        button->SetCheck(checked, true);
}

void CDlgSettingsSnap::SetText(int id, const wchar_t* text)
{
    QenoWindowBase* control = FindControl(id);
    if (control != nullptr && control->m_hWnd != nullptr)
        ::SetWindowTextW(control->m_hWnd, text);
}

LRESULT CDlgSettingsSnap::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    HICON icon = ::LoadIconW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    if (icon != nullptr) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    SetText(kFolder, m_pConfig->m_pszImageDir != nullptr ? m_pConfig->m_pszImageDir : L"");
    if (auto* format = dynamic_cast<QenoComboBox*>(FindControl(kFormat))) {
        // The entries are added only to an empty list, so a list that already has them gets no
        // duplicates. Their order is the stored format number: 0, 1, 2.
        if (format->GetCount() == 0) {
            format->AddString(L"BMP");
            format->AddString(L"JPEG");
            format->AddString(L"PNG");
        }
        const int stored = m_pConfig->m_nImageFormat;
        // Every stored value other than 0 or 1 selects PNG.
        format->SetCurSel(stored == 0 || stored == 1 ? stored : 2);
    }
    SetChecked(kGray, m_pConfig->m_nSaveAsGray != 0);
    SetChecked(kAutoSnap, m_pConfig->m_nAutoSnap != 0);
    wchar_t number[16];
    std::swprintf(number, 16, L"%d", m_pConfig->m_nSnapInterval);
    SetText(kInterval, number);
    SetChecked(kSingleTrigger, m_pConfig->m_nSingletonTrig != 0);
    SetChecked(kWriteSerial, false);
    SetText(kSerial, L"0");
    CenterWindow(GetParent());
    return TRUE;
}

LRESULT CDlgSettingsSnap::OnBrowse(WORD, WORD, HWND, BOOL&)
{
    BROWSEINFOW info = {};
    info.hwndOwner = m_hWnd;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_STATUSTEXT;
    if (m_pConfig->m_pszImageDir != nullptr) {
        info.lpfn = BrowseStart;
        // The callback gets this pointer as its data, so the string must stay in place until the
        // browser closes.
        info.lParam = reinterpret_cast<LPARAM>(m_pConfig->m_pszImageDir);
    }
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
    if (chosen == nullptr)
        return 0;
    wchar_t path[MAX_PATH] = {};
    // An item without a file system path leaves the folder text as it was.
    if (::SHGetPathFromIDListW(chosen, path))
        SetText(kFolder, path);
    ::CoTaskMemFree(chosen);
    return 0;
}

LRESULT CDlgSettingsSnap::OnOk(WORD, WORD, HWND, BOOL&)
{
    auto* format = dynamic_cast<QenoComboBox*>(FindControl(kFormat));
    QenoWindowBase* folder = FindControl(kFolder);
    // Without the format list or the folder control nothing at all is stored, yet the dialog still
    // ends with IDOK.
    if (format != nullptr && folder != nullptr && folder->m_hWnd != nullptr) {
        m_pConfig->m_nImageFormat = format->GetCurSel();
        wchar_t text[MAX_PATH] = {};
        ::GetWindowTextW(folder->m_hWnd, text, MAX_PATH);
        // A typed path that is not an existing folder is dropped without a message, and the
        // earlier folder stays in force.
        if (IsFolder(text))
            m_pConfig->SetImageDir(text);
        m_pConfig->m_nSaveAsGray = IsChecked(kGray) ? 1 : 0;
        m_pConfig->m_nAutoSnap = IsChecked(kAutoSnap) ? 1 : 0;
        wchar_t number[16] = {};
        GetDlgItemTextW(kInterval, number, 16);
        // Text that is no number reads as 0 and becomes 10; 99999 becomes 60000.
        m_pConfig->m_nSnapInterval = std::clamp(static_cast<int>(std::wcstol(number, nullptr, 10)), 10, 60000);
        m_bWriteSerial = IsChecked(kWriteSerial);
        // The number is read only when it is to be written; otherwise the member keeps its earlier
        // value.
        if (m_bWriteSerial) {
            GetDlgItemTextW(kSerial, number, 16);
            m_nSerialNumber = static_cast<int>(std::wcstol(number, nullptr, 10));
        }
        m_pConfig->m_nSingletonTrig = IsChecked(kSingleTrigger) ? 1 : 0;
    }
    EndDialog(IDOK);
    return 0;
}
