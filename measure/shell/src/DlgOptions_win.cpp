/*
 * Edits the program options kept in m_pConfig. OnInitDialog copies them into the controls and OnOk
 * copies them back, with the font written only if m_bFontChanged was set by OnBrowse or
 * OnDefaults. Emptying the strip and remembering the font folder do not wait for OnOk. Strip
 * changes go out through the callbacks in m_strip, which may be unset.
 */
#include "measure/shell/DlgOptions.h"

#include <commdlg.h>
#include <shlobj.h>

#include <cwchar>
#include <string>

#include "measure/settings/Configuration.h"
#include "Qeno/QenoControls.h"
#include "Qeno/QenoUI.h"
#include "measure/shell/SkinDialogControls.h"
#include "measure/shell/SkinText.h"

namespace {

// The combo's entries in this order.
const int kLanguages[] = {1033, 2052, 1028, 1041};

// Turns a language identifier into its combo position, for example 1028 into 2. An unknown
// identifier gives 0, the first entry.
int LanguageIndex(int language)
{
    for (int i = 0; i < 4; ++i)
        if (kLanguages[i] == language)
            return i;
    return 0;
}

}  // namespace

// OnBrowse calls the picker through this pointer, so another function with the same signature can
// take the place of the system file dialog.
CDlgOptions::FontPicker CDlgOptions::s_pickFont = CDlgOptions::PickFontFile;

// Asks for one existing font file and returns false when the user cancels or the dialog fails. The
// caller's path buffer must hold MAX_PATH characters, since that size is what the system dialog is
// told.
bool CDlgOptions::PickFontFile(HWND owner, const wchar_t* folder, wchar_t* path)
{
    static const wchar_t kFilter[] = L"Font Files\0*.ttf;*.otf;\0";
    OPENFILENAMEW choose = {};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = owner;
    choose.lpstrFilter = kFilter;
    choose.lpstrFile = path;
    choose.nMaxFile = MAX_PATH;
    choose.lpstrInitialDir = folder;
    choose.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_FORCESHOWHIDDEN | OFN_ENABLEHOOK;
    choose.lpfnHook = skinctl::CenterFileDialog;
    // The system dialog takes the initial file name from this buffer, so it must start as an empty
    // string.
    path[0] = L'\0';
    return ::GetOpenFileNameW(&choose) != FALSE;
}

LRESULT CDlgOptions::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    skinctl::SetProgramIcon(*this);
    skinctl::SetText(*this, kFont, m_pConfig->m_pszFont != nullptr ? m_pConfig->m_pszFont : L"");
    if (auto* language = dynamic_cast<QenoComboBox*>(FindControl(kLanguage))) {
        // Filled only when empty, so entries already in the combo are not doubled. The order must
        // match kLanguages, because the selected index is used to look up the identifier.
        if (language->GetCount() == 0) {
            language->AddString(L"English");
            language->AddString(L"\u7b80\u4f53\u4e2d\u6587");
            language->AddString(L"\u7e41\u9ad4\u4e2d\u6587");
            language->AddString(L"\u65e5\u672c\u8a9e");
        }
        language->SetCurSel(LanguageIndex(m_pConfig->m_nLanguage));
    }
    skinctl::SetNumber(*this, kStripSize, m_pConfig->m_nMaxImageCount);
    skinctl::SetChecked(*this, kRunAtStartup, m_pConfig->m_nRunAtStartup != 0);
    skinctl::SetChecked(*this, kPreviewAtRun, m_pConfig->m_nPreviewAtRun != 0);
    skinctl::SetChecked(*this, kRunAtShow, m_pConfig->m_nRunAtShow != 0);
    CenterWindow(GetParent());
    return TRUE;
}

LRESULT CDlgOptions::OnBrowse(WORD, WORD, HWND, BOOL&)
{
    wchar_t path[MAX_PATH] = {};
    if (!s_pickFont(m_hWnd, m_pConfig->m_pszFontDir, path))
        return 0;
    if (skinctl::IsFile(path)) {
        skinctl::SetText(*this, kFont, path);
        m_bFontChanged = true;
    }
    m_pConfig->SetFontDir(path);
    return 0;
}

LRESULT CDlgOptions::OnDefaults(WORD, WORD, HWND, BOOL&)
{
    wchar_t fonts[MAX_PATH] = {};
    // The font field changes only if the folder is found and holds this file; otherwise the
    // present font stays. The strip size is reset in either case, and nothing reaches m_pConfig
    // before OnOk.
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_CURRENT, fonts))) {
        const std::wstring font = std::wstring(fonts) + L"\\ARIALUNI.TTF";
        if (skinctl::IsFile(font.c_str())) {
            skinctl::SetText(*this, kFont, font.c_str());
            m_bFontChanged = true;
        }
    }
    skinctl::SetNumber(*this, kStripSize, 64);
    return 0;
}

LRESULT CDlgOptions::OnEmptyStrip(WORD, WORD, HWND, BOOL&)
{
    // Not undone by Cancel: the strip is emptied now.
    if (m_strip.empty)
        m_strip.empty();
    return 0;
}

// Counts up to 92 pass without a question; from 93 on the user must answer Yes. If the skin has no
// text, the key itself is shown.
bool CDlgOptions::Accepts(unsigned count)
{
    if (count < 93)
        return true;
    const wchar_t* warning = ShellSkinText(L"MaxImageWarning");
    const wchar_t* caption = ShellSkinText(L"Prompt");
    return ::MessageBoxW(m_hWnd, warning != nullptr ? warning : L"MaxImageWarning",
                         caption != nullptr ? caption : L"Prompt", MB_ICONINFORMATION | MB_YESNO) == IDYES;
}

void CDlgOptions::ShowRestartNotice(uint32_t language)
{
    // The skin and the menus take their language when the program starts: say
    // so in the language chosen (English where the skin has no translation).
    auto text = [language](const wchar_t* key) -> const wchar_t* {
        QenoUI* skin = QenoUI::GetInstance();
        QenoUiElement* found = skin->FindElementIn(key, QenoElementKind::Text, language);
        if (found == nullptr)
            found = skin->FindElementIn(key, QenoElementKind::Text, kQenoDefaultLanguage);
        return found != nullptr ? static_cast<QenoUiElementText*>(found)->GetText() : key;
    };
    ::MessageBoxW(m_hWnd, text(L"LanguageRestart"), text(L"Prompt"), MB_ICONINFORMATION | MB_OK);
}

LRESULT CDlgOptions::OnOk(WORD, WORD, HWND, BOOL&)
{
    auto* language = dynamic_cast<QenoComboBox*>(FindControl(kLanguage));
    // Without these controls there is nothing reliable to read, so the dialog closes and leaves
    // the configuration as it was.
    if (language == nullptr || skinctl::Window(*this, kFont) == nullptr) {
        EndDialog(IDOK);
        return 0;
    }
    const int chosen = language->GetCurSel();
    const int previous = m_pConfig->m_nLanguage;
    // Index 0 and a missing selection (a negative index) both end as 1033; 1 to 3 are looked up,
    // so 3 gives 1041.
    m_pConfig->m_nLanguage = chosen >= 1 && chosen <= 3 ? kLanguages[chosen] : 1033;
    const std::wstring font = skinctl::GetText(*this, kFont);
    if (m_bFontChanged && skinctl::IsFile(font.c_str()))
        m_pConfig->SetFont(font.c_str());

    // The typed size is limited to 12..320 before the user is asked: text without digits reads 0
    // and becomes 12, while 500 becomes 320 and then brings up the warning. Answering No keeps the
    // old size, yet the remaining options are still stored and the dialog closes.
    const std::wstring typed = skinctl::GetText(*this, kStripSize);
    unsigned long count = std::wcstoul(typed.c_str(), nullptr, 10);
    if (count < 12)
        count = 12;
    if (count > 320)
        count = 320;
    if (Accepts(static_cast<unsigned>(count)) && static_cast<int>(count) != m_pConfig->m_nMaxImageCount) {
        m_pConfig->m_nMaxImageCount = static_cast<int>(count);
        if (m_strip.setSize)
            m_strip.setSize(static_cast<int>(count));
    }
    m_pConfig->m_nRunAtStartup = skinctl::IsChecked(*this, kRunAtStartup) ? 1 : 0;
    m_pConfig->m_nPreviewAtRun = skinctl::IsChecked(*this, kPreviewAtRun) ? 1 : 0;
    m_pConfig->m_nRunAtShow = skinctl::IsChecked(*this, kRunAtShow) ? 1 : 0;
    if (m_pConfig->m_nLanguage != previous)
        ShowRestartNotice(static_cast<uint32_t>(m_pConfig->m_nLanguage));
    EndDialog(IDOK);
    return 0;
}
