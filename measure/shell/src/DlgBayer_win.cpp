/*
 * Lets the user set how a raw file is laid out and then decodes the file with those settings.
 * OnInitDialog loads m_options under m_pszKey and fills the fields from it; OnOk reads the fields
 * back into the same m_options and passes them to ImportRawFile. The outcome decides whether the
 * dialog closes and whether m_pPicture receives a picture.
 */
#include "measure/shell/DlgBayer.h"

#include "measure/shell/ShellDialogIds.h"
#include "measure/shell/SkinText.h"

namespace {

const int kPatternButtons[] = {IDC_RAW_BAYER0, IDC_RAW_BAYER1, IDC_RAW_BAYER2, IDC_RAW_BAYER3};

}  // namespace

LRESULT CDlgBayer::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    LoadRawOptions(&m_options, m_pszKey);
    SetDlgItemInt(IDC_RAW_WIDTH, static_cast<UINT>(m_options.width), TRUE);
    SetDlgItemInt(IDC_RAW_HEIGHT, static_cast<UINT>(m_options.height), TRUE);
    SetDlgItemInt(IDC_RAW_STRIDE, static_cast<UINT>(m_options.stride), TRUE);
    SetDlgItemInt(IDC_RAW_OFFSET, static_cast<UINT>(m_options.offset), TRUE);
    // Clamps the loaded value to 0..3 so that it can index kPatternButtons: 7 gives 3, -2 gives 0
    // and 2 stays 2.
    const int pattern = m_options.bayer > 2 ? 3 : m_options.bayer < 0 ? 0 : m_options.bayer;
    ::CheckRadioButton(m_hWnd, IDC_RAW_BAYER0, IDC_RAW_BAYER3, kPatternButtons[pattern]);
    ::CheckDlgButton(m_hWnd, IDC_RAW_AWB, m_options.awb != 0 ? BST_CHECKED : BST_UNCHECKED);

    SetShellSkinText(m_hWnd, L"rawOptions");
    SetShellSkinText(GetDlgItem(IDC_RAW_WIDTH_LABEL), L"rawWidth");
    SetShellSkinText(GetDlgItem(IDC_RAW_HEIGHT_LABEL), L"rawHeight");
    SetShellSkinText(GetDlgItem(IDC_RAW_STRIDE_LABEL), L"rawStride");
    SetShellSkinText(GetDlgItem(IDC_RAW_OFFSET_LABEL), L"rawOffset");
    SetShellSkinText(GetDlgItem(IDC_RAW_BAYER_LABEL), L"rawBayer");
    SetShellSkinText(GetDlgItem(IDC_RAW_AWB), L"rawAwb");
    SetShellSkinText(GetDlgItem(IDOK), L"OK");
    SetShellSkinText(GetDlgItem(IDCANCEL), L"Cancel");
    HICON icon = ::LoadIconW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(IDI_LENSMARK));
    if (icon != nullptr) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    CenterWindow(GetParent());
    return TRUE;
}

LRESULT CDlgBayer::OnOk(WORD, WORD, HWND, BOOL&)
{
    // With no success flag asked for, an empty or non-numeric field simply reads as 0.
    m_options.width = static_cast<int>(GetDlgItemInt(IDC_RAW_WIDTH, nullptr, TRUE));
    m_options.height = static_cast<int>(GetDlgItemInt(IDC_RAW_HEIGHT, nullptr, TRUE));
    m_options.stride = static_cast<int>(GetDlgItemInt(IDC_RAW_STRIDE, nullptr, TRUE));
    m_options.offset = static_cast<int>(GetDlgItemInt(IDC_RAW_OFFSET, nullptr, TRUE));
    m_options.bayer = 0;
    for (int i = 0; i < 4; ++i) {
        if (::IsDlgButtonChecked(m_hWnd, kPatternButtons[i]) == BST_CHECKED)
            m_options.bayer = i;
    }
    m_options.awb = ::IsDlgButtonChecked(m_hWnd, IDC_RAW_AWB) == BST_CHECKED ? 1 : 0;

    auto picture = std::make_unique<Quadrel::CImage>();
    const RawOutcome outcome = ImportRawFile(m_pszPath, &m_options, picture.get(), m_pszKey);
    // Returning without EndDialog leaves the typed values on screen for another try; the unused
    // picture is freed here.
    if (outcome == RawOutcome::KeepOpen)
        return 0;
    // IDOK is also returned for outcomes other than Decoded, so IDOK alone does not tell the
    // caller that m_pPicture was set.
    if (outcome == RawOutcome::Decoded)
        m_pPicture = std::move(picture);
    EndDialog(IDOK);
    return 0;
}
