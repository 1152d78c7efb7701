/*
 * Adjusts the camera's dot filter while the dialog is open. OnInitDialog reads the threshold and
 * the switch from m_pCamera, and OnSlider and OnSwitch write each change straight back, so there
 * is no later step that applies them. Without a camera the controls still work but nothing is
 * stored.
 */
#include "measure/shell/DlgDot.h"

#include "measure/shell/SkinDialogControls.h"
#include "measure/capture/VelCamera.h"

LRESULT CDlgDot::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    skinctl::SetProgramIcon(*this);
    // Without a camera the dialog shows 15 with the filter off, which also leaves the slider and
    // the number disabled.
    const int threshold = m_pCamera != nullptr ? m_pCamera->GetDotFilterThreshold() : 15;
    const bool enabled = m_pCamera != nullptr && m_pCamera->GetDotFilterEnabled() != 0;
    if (auto* slider = dynamic_cast<QenoSlider*>(FindControl(kThreshold))) {
        slider->SetRange(1, 255, false);
        slider->SetPosition(threshold, true);
    }
    skinctl::SetNumber(*this, kThresholdText, threshold);
    skinctl::SetChecked(*this, kEnabled, enabled);
    skinctl::Enable(*this, kThreshold, enabled);
    skinctl::Enable(*this, kThresholdText, enabled);
    CenterWindow(GetParent());
    return TRUE;
}

LRESULT CDlgDot::OnSlider(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // The message may come from another slider; clearing handled lets it go on to other handlers.
    if (reinterpret_cast<HWND>(lParam) != skinctl::Window(*this, kThreshold)) {
        handled = FALSE;
        return 0;
    }
    const int threshold = static_cast<int>(wParam);
    if (auto* slider = dynamic_cast<QenoSlider*>(FindControl(kThreshold)))
        slider->SetPosition(threshold, true);
    if (m_pCamera != nullptr)
        m_pCamera->SetDotFilterThreshold(threshold);
    skinctl::SetNumber(*this, kThresholdText, threshold);
    return 0;
}

LRESULT CDlgDot::OnSwitch(WORD, WORD, HWND, BOOL&)
{
    // Taken here rather than by the button, so the tick flips once.
    const bool on = !skinctl::IsChecked(*this, kEnabled);
    skinctl::SetChecked(*this, kEnabled, on);
    skinctl::Enable(*this, kThreshold, on);
    skinctl::Enable(*this, kThresholdText, on);
    if (m_pCamera != nullptr)
        m_pCamera->SetDotFilterEnabled(on ? 1 : 0);
    return 0;
}
