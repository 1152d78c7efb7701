/*
 * Edits the settings for recording: movie format, quality, duration, three switches, and the
 * colour and size of the timer. OnInitDialog fills the controls from the configuration and OnOk
 * writes them back, turning list positions into stored numbers. The duration differs from the
 * rest, because OnSlider stores it while the slider moves. Controls that cannot be found are
 * passed over, so their settings keep their values.
 */
#include "measure/shell/DlgSettingsVideo.h"

#include <algorithm>

#include "measure/settings/Configuration.h"
#include "Qeno/QenoPickers.h"
#include "measure/shell/SkinDialogControls.h"
#include "measure/shell/SkinText.h"

namespace {

// Labels come from the skin when it has the key, otherwise from the English fallback.
const wchar_t* TextOr(const wchar_t* key, const wchar_t* fallback)
{
    const wchar_t* text = ShellSkinText(key);
    return text != nullptr ? text : fallback;
}

void Fill(QenoComboBox* combo, std::initializer_list<const wchar_t*> entries)
{
    // Filling only an empty list keeps a second initialisation from doubling the entries. The
    // order given is the order of the stored numbers, so it must not change.
    if (combo == nullptr || combo->GetCount() != 0)
        return;
    for (const wchar_t* entry : entries)
        combo->AddString(entry);
}

}  // namespace

LRESULT CDlgSettingsVideo::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    skinctl::SetProgramIcon(*this);
    if (auto* format = dynamic_cast<QenoComboBox*>(FindControl(kFormat))) {
        Fill(format, {TextOr(L"MovieUncompressed", L"Uncompressed"), L"MJPEG"});
        // Only 1 selects MJPEG; any other stored number shows as uncompressed.
        format->SetCurSel(m_pConfig->m_nMovieFormat == 1 ? 1 : 0);
    }
    if (auto* quality = dynamic_cast<QenoComboBox*>(FindControl(kQuality))) {
        Fill(quality,
             {TextOr(L"QualityBest", L"Best"), TextOr(L"QualityMedium", L"Medium"), TextOr(L"QualityLow", L"Low")});
        const int stored = m_pConfig->m_nMovieQuality;
        // Values other than 0 and 1 show as the lowest quality, the same rule OnOk applies when
        // storing.
        quality->SetCurSel(stored == 0 || stored == 1 ? stored : 2);
    }
    if (auto* slider = dynamic_cast<QenoSlider*>(FindControl(kDuration))) {
        // The range is set before the position, so that the position is placed within the new
        // limits.
        slider->SetRange(2, 30, false);
        slider->SetPosition(m_pConfig->m_nDuration, true);
    }
    skinctl::SetNumber(*this, kDurationText, m_pConfig->m_nDuration);
    skinctl::SetChecked(*this, kAddVideo, m_pConfig->m_nAddVideo != 0);
    skinctl::SetChecked(*this, kHighSpeed, m_pConfig->m_nHighSpeedRecord != 0);
    skinctl::SetChecked(*this, kShowTimer, m_pConfig->m_nShowRecordTimer != 0);
    // The top byte is forced to full, here and when storing: 0x00FF8000 becomes 0xFFFF8000. A
    // stored colour without alpha thus still shows opaque.
    if (auto* colour = dynamic_cast<CColorButton*>(FindControl(kTimerColor)))
        colour->SetColor(m_pConfig->m_nRecordTimerCl | 0xFF000000u);
    if (auto* size = dynamic_cast<CFontButton*>(FindControl(kTimerSize)))
        size->SetValue(m_pConfig->m_nRecordTimerSize);
    CenterWindow(GetParent());
    return TRUE;
}

LRESULT CDlgSettingsVideo::OnSlider(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // The message carries the window of the slider that moved. One from another control is left to
    // other handlers.
    if (reinterpret_cast<HWND>(lParam) != skinctl::Window(*this, kDuration)) {
        handled = FALSE;
        return 0;
    }
    // Taken at once, so that Cancel keeps it.
    m_pConfig->m_nDuration = static_cast<int>(wParam);
    if (auto* slider = dynamic_cast<QenoSlider*>(FindControl(kDuration)))
        slider->SetPosition(m_pConfig->m_nDuration, true);
    skinctl::SetNumber(*this, kDurationText, m_pConfig->m_nDuration);
    return 0;
}

LRESULT CDlgSettingsVideo::OnOk(WORD, WORD, HWND, BOOL&)
{
    if (auto* format = dynamic_cast<QenoComboBox*>(FindControl(kFormat)))
        m_pConfig->m_nMovieFormat = format->GetCurSel() != 0 ? 1 : 0;
    if (auto* quality = dynamic_cast<QenoComboBox*>(FindControl(kQuality))) {
        const int chosen = quality->GetCurSel();
        // No selection gives -1, which is stored as 2 like the last entry.
        m_pConfig->m_nMovieQuality = chosen == 0 || chosen == 1 ? chosen : 2;
    }
    if (auto* slider = dynamic_cast<QenoSlider*>(FindControl(kDuration)))
        m_pConfig->m_nDuration = slider->GetPos();
    m_pConfig->m_nAddVideo = skinctl::IsChecked(*this, kAddVideo) ? 1 : 0;
    m_pConfig->m_nHighSpeedRecord = skinctl::IsChecked(*this, kHighSpeed) ? 1 : 0;
    m_pConfig->m_nShowRecordTimer = skinctl::IsChecked(*this, kShowTimer) ? 1 : 0;
    if (auto* colour = dynamic_cast<CColorButton*>(FindControl(kTimerColor)))
        m_pConfig->m_nRecordTimerCl = colour->GetColor() | 0xFF000000u;
    // The size is held between 12 and 64 whatever the button returns: 8 becomes 12 and 80 becomes
    // 64.
    if (auto* size = dynamic_cast<CFontButton*>(FindControl(kTimerSize)))
        m_pConfig->m_nRecordTimerSize = std::clamp(size->GetValue(), 12, 64);
    EndDialog(IDOK);
    return 0;
}
