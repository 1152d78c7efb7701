/*
 * Lets the user open a picture, run a threshold detection over its pixels, read the count found,
 * and save a corrected copy or the map. The threshold lives in the configuration: slider and edit
 * both write it at once, and each brings the other into line. The buttons follow the order of
 * work, since opening a picture enables detection and detection enables the two saves, which rely
 * on what the remover holds from that run.
 */
#include "measure/shell/DlgSettingsDetectBlack.h"

#include <commdlg.h>

#include <cwchar>
#include <string>

#include "measure/settings/Configuration.h"
#include "measure/shell/SkinDialogControls.h"

// One pointer serves all instances of the dialog. A replacement must keep PickFile's terms: the
// buffer holds MAX_PATH characters, and true means it now holds a path.
CDlgSettingsDetectBlack::FilePicker CDlgSettingsDetectBlack::s_pickFile = CDlgSettingsDetectBlack::PickFile;

DWORD CDlgSettingsDetectBlack::FileDialogFlags(bool save)
{
    // A picture to open must exist; a bitmap to write is mostly a new name,
    // and an existing one is replaced only when the user agrees.
    return OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLEHOOK | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
}

bool CDlgSettingsDetectBlack::PickFile(HWND owner, bool save, wchar_t* path)
{
    // A filter is a run of label and pattern strings ended by an empty one. The literal's own
    // terminator supplies that last null.
    static const wchar_t kImages[] = L"Image Files\0*.bmp;*.jpg;*.png\0";
    static const wchar_t kBitmaps[] = L"Bitmap Files\0*.bmp\0";
    OPENFILENAMEW choose = {};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = owner;
    choose.lpstrFilter = save ? kBitmaps : kImages;
    choose.lpstrFile = path;
    choose.nMaxFile = MAX_PATH;
    choose.Flags = FileDialogFlags(save);
    choose.lpfnHook = skinctl::CenterFileDialog;
    // The dialog takes the buffer's content as its first file name, so it must be a terminated
    // string before the call.
    path[0] = L'\0';
    return (save ? ::GetSaveFileNameW(&choose) : ::GetOpenFileNameW(&choose)) != FALSE;
}

void CDlgSettingsDetectBlack::ShowThreshold(int threshold)
{
    // While the flag is up OnThresholdTyped returns at once, so a slider value of 100 shown here
    // is not cut back to 99 by the edit's own check.
    m_bShowing = true;
    skinctl::SetNumber(*this, kThresholdText, threshold);
    m_bShowing = false;
}

LRESULT CDlgSettingsDetectBlack::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    skinctl::SetProgramIcon(*this);
    // Zero lies below the slider's range of 1 to 100.
    if (m_pConfig->m_nBlackThreshold == 0)
        m_pConfig->m_nBlackThreshold = 1;
    if (auto* slider = dynamic_cast<QenoSlider*>(FindControl(kThreshold))) {
        slider->SetRange(1, 100, false);
        slider->SetPosition(m_pConfig->m_nBlackThreshold, true);
    }
    ShowThreshold(m_pConfig->m_nBlackThreshold);
    CenterWindow(GetParent());
    return TRUE;
}

LRESULT CDlgSettingsDetectBlack::OnSlider(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // Scroll messages of other controls are passed on unhandled.
    if (reinterpret_cast<HWND>(lParam) != skinctl::Window(*this, kThreshold)) {
        handled = FALSE;
        return 0;
    }
    m_pConfig->m_nBlackThreshold = static_cast<int>(wParam);
    if (auto* slider = dynamic_cast<QenoSlider*>(FindControl(kThreshold)))
        slider->SetPosition(m_pConfig->m_nBlackThreshold, true);
    // Shown as it is: the slider reaches 100, which the edit would not accept.
    ShowThreshold(m_pConfig->m_nBlackThreshold);
    return 0;
}

LRESULT CDlgSettingsDetectBlack::OnThresholdTyped(WORD, WORD, HWND, BOOL&)
{
    if (m_bShowing)
        return 0;
    int threshold = static_cast<int>(std::wcstol(skinctl::GetText(*this, kThresholdText).c_str(), nullptr, 10));
    // Text that is no number reads as 0 and becomes 1, and 250 becomes 99. Only a corrected value
    // is written back, so valid typing is not disturbed.
    if (threshold <= 0 || threshold > 99) {
        threshold = threshold <= 0 ? 1 : 99;
        ShowThreshold(threshold);
    }
    m_pConfig->m_nBlackThreshold = threshold;
    if (auto* slider = dynamic_cast<QenoSlider*>(FindControl(kThreshold)))
        slider->SetPosition(threshold, true);
    return 0;
}

LRESULT CDlgSettingsDetectBlack::OnOpen(WORD, WORD, HWND, BOOL&)
{
    wchar_t path[MAX_PATH] = {};
    if (!s_pickFile(m_hWnd, false, path))
        return 0;
    m_source.Load(path);
    skinctl::Enable(*this, kDetect, true);
    return 0;
}

LRESULT CDlgSettingsDetectBlack::OnDetect(WORD, WORD, HWND, BOOL&)
{
    // OnOpen enables the button whatever came of the loading, so the picture is checked here.
    if (!m_source.IsValid())
        return 0;
    m_remover.m_nThreshold = m_pConfig->m_nBlackThreshold;
    m_remover.Detect(m_source.GetBits(), m_source.GetWidth(), m_source.GetHeight(), m_source.GetPitch());
    wchar_t count[16];
    std::swprintf(count, 16, L"%u", static_cast<unsigned>(m_remover.m_nCount));
    skinctl::SetText(*this, kResult, count);
    skinctl::Enable(*this, kSaveCorrected, true);
    skinctl::Enable(*this, kSaveMap, true);
    return 0;
}

LRESULT CDlgSettingsDetectBlack::OnSaveCorrected(WORD, WORD, HWND, BOOL&)
{
    if (!m_source.IsValid() || m_source.GetWidth() <= 0 || m_source.GetHeight() <= 0)
        return 0;
    wchar_t path[MAX_PATH] = {};
    if (!s_pickFile(m_hWnd, true, path))
        return 0;
    // The correction is made on a copy, which leaves the source as loaded for another detection
    // with a different threshold.
    m_corrected.CopyFrom(m_source);
    m_remover.Apply(m_corrected.GetBits(), m_corrected.GetWidth(), m_corrected.GetHeight(), m_corrected.GetPitch());
    m_corrected.SaveBitmap(path, 1);
    return 0;
}

LRESULT CDlgSettingsDetectBlack::OnSaveMap(WORD, WORD, HWND, BOOL&)
{
    if (m_pConfig->m_pszProgramDir == nullptr)
        return 0;
    const std::wstring path = std::wstring(m_pConfig->m_pszProgramDir) + L"\\removepixels.bin";
    m_remover.SaveMap(path.c_str());
    return 0;
}
