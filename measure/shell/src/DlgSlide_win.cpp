/*
 * Shows the slide options kept under the dialog's key as five number fields and stores them again,
 * within their limits, when the dialog closes.
 */
#include "measure/shell/DlgSlide.h"

#include "measure/shell/ShellDialogIds.h"
#include "measure/shell/SkinText.h"

namespace {

// Pairs a control with the option it edits, so that loading and storing walk one table and cannot
// disagree about which field belongs where.
struct Field {
    int id;
    unsigned SlideOptions::*value;
};

const Field kFields[] = {
    {IDC_SLIDE_DURATION, &SlideOptions::duration}, {IDC_SLIDE_TRANSITION, &SlideOptions::transition},
    {IDC_SLIDE_RATE, &SlideOptions::fps},          {IDC_SLIDE_WIDTH, &SlideOptions::width},
    {IDC_SLIDE_HEIGHT, &SlideOptions::height},
};

}  // namespace

LRESULT CDlgSlide::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    LoadSlideOptions(&m_options, m_pszKey);
    for (const Field& field : kFields)
        SetDlgItemInt(field.id, m_options.*field.value, FALSE);
    SetShellSkinText(GetDlgItem(IDC_SLIDE_WIDTH_LABEL), L"RegionW");
    SetShellSkinText(GetDlgItem(IDC_SLIDE_HEIGHT_LABEL), L"RegionH");
    SetShellSkinText(GetDlgItem(IDC_SLIDE_DURATION_LABEL), L"sDuration");
    SetShellSkinText(GetDlgItem(IDC_SLIDE_TRANSITION_LABEL), L"sTransition");
    SetShellSkinText(GetDlgItem(IDC_SLIDE_RATE_LABEL), L"sRate");
    SetShellSkinText(m_hWnd, L"sOptions");
    HICON icon = ::LoadIconW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(IDI_LENSMARK));
    if (icon != nullptr) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    CenterWindow(GetParent());
    return TRUE;
}

LRESULT CDlgSlide::OnClose(WORD, WORD id, HWND, BOOL&)
{
    // Empty or unreadable text gives 0 here, so the limits must be applied before the options are
    // stored.
    for (const Field& field : kFields)
        m_options.*field.value = GetDlgItemInt(field.id, nullptr, FALSE);
    LimitSlideOptions(&m_options);
    StoreSlideOptions(m_options, m_pszKey);
    // The values are stored whatever the closing command was; its id becomes the dialog's result.
    EndDialog(id);
    return 0;
}
