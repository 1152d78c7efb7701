/*
 * Edits the values of up to kCount name and value pairs held by m_pExtra. OnInitDialog shows one
 * row for each named pair and hides the others; OnOK writes the values back to the pairs and saves
 * them, while OnCancel closes without touching them.
 */
#include "measure/shell/DlgMeasureExtra.h"

#include "Qeno/Qeno.h"
#include "measure/shell/SkinText.h"

// Runs parallel to kValueIds and m_Pairs: the same row number picks the name control, the value
// control and the pair, so the order must match in all three.
const int CDlgMeasureExtra::kNameIds[CMeasureExtraConfig::kCount] = {IDC_EXTRA_NAME0, IDC_EXTRA_NAME1, IDC_EXTRA_NAME2,
                                                                     IDC_EXTRA_NAME3, IDC_EXTRA_NAME4, IDC_EXTRA_NAME5,
                                                                     IDC_EXTRA_NAME6, IDC_EXTRA_NAME7};
const int CDlgMeasureExtra::kValueIds[CMeasureExtraConfig::kCount] = {
    IDC_EXTRA_VALUE0, IDC_EXTRA_VALUE1, IDC_EXTRA_VALUE2, IDC_EXTRA_VALUE3,
    IDC_EXTRA_VALUE4, IDC_EXTRA_VALUE5, IDC_EXTRA_VALUE6, IDC_EXTRA_VALUE7};

namespace {

// A window takes its skin text; without the skin it keeps its own.
void ApplySkinText(HWND window, const wchar_t* key)
{
    if (window == nullptr)
        return;
    SetShellSkinText(window, key);
}

}  // namespace

LRESULT CDlgMeasureExtra::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    ApplySkinText(m_hWnd, L"MMeasureExtra");
    ApplySkinText(GetDlgItem(IDC_EXTRA_ATTRIBUTE), L"ExtraAttribute");
    ApplySkinText(GetDlgItem(IDC_EXTRA_VALUE), L"ExtraValue");
    ApplySkinText(GetDlgItem(IDOK), L"OK");
    ApplySkinText(GetDlgItem(IDCANCEL), L"Cancel");
    HINSTANCE instance = ATL::_AtlBaseModule.GetResourceInstance();
    HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    if (icon != nullptr) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    for (int row = 0; row < CMeasureExtraConfig::kCount; ++row) {
        const CMeasureExtraConfig::EXTRA_PAIR& pair = m_pExtra->m_Pairs[row];
        if (pair.m_pszName != nullptr) {
            ::SetDlgItemTextW(m_hWnd, kNameIds[row], pair.m_pszName);
            if (pair.m_pszValue != nullptr)
                ::SetDlgItemTextW(m_hWnd, kValueIds[row], pair.m_pszValue);
        } else {
            ::ShowWindow(GetDlgItem(kNameIds[row]), SW_HIDE);
            ::ShowWindow(GetDlgItem(kValueIds[row]), SW_HIDE);
        }
    }
    CenterWindow(GetParent());
    return TRUE;
}

LRESULT CDlgMeasureExtra::OnOK(WORD, WORD, HWND, BOOL&)
{
    // Serves first for the name and then for the value; the extra character holds the terminating
    // null, and longer text is cut to kMaxText.
    wchar_t text[CMeasureExtraConfig::kMaxText + 1];
    for (int row = 0; row < CMeasureExtraConfig::kCount; ++row) {
        // Hidden rows read empty, so the first one ends the list.
        if (::GetDlgItemTextW(m_hWnd, kNameIds[row], text, CMeasureExtraConfig::kMaxText + 1) == 0)
            break;
        // The pair is looked up by the name shown, not by row. This must come before the value is
        // read, because that overwrites text.
        CMeasureExtraConfig::EXTRA_PAIR* pair = m_pExtra->Find(text);
        if (pair == nullptr)
            continue;
        if (::GetDlgItemTextW(m_hWnd, kValueIds[row], text, CMeasureExtraConfig::kMaxText + 1) == 0)
            pair->ClearValue();
        else
            pair->SetValue(text);
    }
    // Saves once, after all rows are in the pairs.
    m_pExtra->Save();
    ::EndDialog(m_hWnd, IDOK);
    return 0;
}

LRESULT CDlgMeasureExtra::OnCancel(WORD, WORD, HWND, BOOL&)
{
    ::EndDialog(m_hWnd, IDCANCEL);
    return 0;
}
