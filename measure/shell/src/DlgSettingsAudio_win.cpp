/*
 * Chooses the audio device, its input line and the line's volume. The combo positions are the
 * indexes used with the factory and the device, so the lists must be filled in the order the
 * factory and device return them. A new device makes ListLines rebuild the lines and show the
 * volume of the selected one. The volume is written to the line as the slider moves, whereas the
 * device, line and enabled switch are applied in OnOk.
 */
#include "measure/shell/DlgSettingsAudio.h"

#include <cwchar>

#include "measure/settings/Configuration.h"
#include "Qeno/QenoUI.h"
#include "measure/shell/SkinDialogControls.h"
#include "measure/capture/VelAudioFactory.h"

namespace {

// Gives null when the control is missing or is not a combo box, so callers test the result.
QenoComboBox* Combo(const QenoWindowBase& dialog, int id)
{
    return dynamic_cast<QenoComboBox*>(dialog.FindControl(id));
}

// The skin's volume text is a format for one whole number; anything else
// it might hold (another conversion) is not handed to the formatter.
bool TakesOneNumber(const wchar_t* format)
{
    int numbers = 0;
    for (const wchar_t* p = format; *p != L'\0'; ++p) {
        if (*p != L'%')
            continue;
        // Takes the character after the percent sign along with it, so "%d%%" counts one number
        // and passes. "%s", "%5d" and a lone percent sign at the end are refused.
        if (p[1] == L'%') {
            ++p;
        } else if (p[1] == L'd') {
            ++numbers;
            ++p;
        } else {
            return false;
        }
    }
    return numbers == 1;
}

}  // namespace

// Reads the combo afresh on each call, so the result follows the current selection; it is null
// without a factory or a combo.
CAudioDevice* CDlgSettingsAudio::ChosenDevice()
{
    QenoComboBox* devices = Combo(*this, kDevice);
    if (m_pFactory == nullptr || devices == nullptr)
        return nullptr;
    return m_pFactory->GetDevice(devices->GetCurSel());
}

CAudioInput* CDlgSettingsAudio::ChosenLine()
{
    CAudioDevice* device = ChosenDevice();
    QenoComboBox* lines = Combo(*this, kLine);
    if (device == nullptr || lines == nullptr)
        return nullptr;
    return device->GetInput(lines->GetCurSel());
}

void CDlgSettingsAudio::ShowVolume(int percent)
{
    const QenoUiElementText* format = QenoUI::GetInstance()->FindText(L"MicrophoneVolume");
    wchar_t text[128] = {};
    // The skin text is used as a format string, so it must pass TakesOneNumber first; otherwise
    // the plain "%d%%" shows, for instance, 40%.
    const bool usable = format != nullptr && TakesOneNumber(format->GetText());
    std::swprintf(text, 128, usable ? format->GetText() : L"%d%%", percent);
    skinctl::SetText(*this, kVolumeText, text);
    if (auto* slider = dynamic_cast<QenoSlider*>(FindControl(kVolume)))
        slider->SetPosition(percent, true);
}

// Must run after the device has been selected, since ChosenDevice decides which lines are listed.
// With no device the list ends up empty and both the line combo and the slider are disabled.
void CDlgSettingsAudio::ListLines()
{
    QenoComboBox* lines = Combo(*this, kLine);
    if (lines == nullptr)
        return;
    lines->ResetContent();
    CAudioDevice* device = ChosenDevice();
    const int count = device != nullptr ? device->GetInputCount() : 0;
    for (int i = 0; i < count; ++i) {
        const wchar_t* name = device->GetInput(i)->m_pszName;
        lines->AddString(name != nullptr ? name : L"");
    }
    // A current input outside the list falls back to the first line.
    if (count > 0)
        lines->SetCurSel(device->m_nCurrentInput >= 0 && device->m_nCurrentInput < count ? device->m_nCurrentInput : 0);
    skinctl::Enable(*this, kLine, count > 1);
    skinctl::Enable(*this, kVolume, count > 0);
    CAudioInput* line = ChosenLine();
    // The line's volume is a fraction; adding 0.5 before the cast rounds it, so 0.666 becomes
    // 66.6, then 67.1 and finally 67 percent.
    if (line != nullptr)
        ShowVolume(static_cast<int>(line->GetVolume() * 100.0 + 0.5));
}

LRESULT CDlgSettingsAudio::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    skinctl::SetProgramIcon(*this);
    skinctl::SetChecked(*this, kEnabled, m_pConfig->m_nAudioEnabled != 0);
    if (auto* slider = dynamic_cast<QenoSlider*>(FindControl(kVolume)))
        slider->SetRange(0, 100, false);
    if (QenoComboBox* devices = Combo(*this, kDevice)) {
        devices->ResetContent();
        const int count = m_pFactory != nullptr ? m_pFactory->GetDeviceCount() : 0;
        for (int i = 0; i < count; ++i) {
            const wchar_t* name = m_pFactory->GetDevice(i)->m_pszName;
            devices->AddString(name != nullptr ? name : L"");
        }
        if (count > 0)
            devices->SetCurSel(m_pFactory->m_nCurrent >= 0 && m_pFactory->m_nCurrent < count ? m_pFactory->m_nCurrent
                                                                                             : 0);
        skinctl::Enable(*this, kDevice, count > 1);
    }
    // Comes after the device selection and the slider range, because it depends on both: the first
    // picks the lines, the second bounds the position it sets.
    ListLines();
    CenterWindow(GetParent());
    return TRUE;
}

LRESULT CDlgSettingsAudio::OnSlider(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    if (reinterpret_cast<HWND>(lParam) != skinctl::Window(*this, kVolume)) {
        handled = FALSE;
        return 0;
    }
    const int percent = static_cast<int>(wParam);
    // The volume is the line's own: it changes at once and Cancel keeps it.
    if (CAudioInput* line = ChosenLine())
        line->SetVolume(percent / 100.0);
    ShowVolume(percent);
    return 0;
}

LRESULT CDlgSettingsAudio::OnDeviceChosen(WORD, WORD, HWND, BOOL&)
{
    ListLines();
    return 0;
}

LRESULT CDlgSettingsAudio::OnLineChosen(WORD, WORD, HWND, BOOL&)
{
    if (CAudioInput* line = ChosenLine())
        ShowVolume(static_cast<int>(line->GetVolume() * 100.0 + 0.5));
    return 0;
}

LRESULT CDlgSettingsAudio::OnOk(WORD, WORD, HWND, BOOL&)
{
    QenoComboBox* devices = Combo(*this, kDevice);
    // The device is selected before its line. If no device can be found for the combo's position,
    // both selections are skipped, but the enabled switch is still stored.
    if (m_pFactory != nullptr && devices != nullptr && ChosenDevice() != nullptr) {
        m_pFactory->SelectDevice(devices->GetCurSel());
        if (CAudioInput* line = ChosenLine())
            ChosenDevice()->SelectInput(line);
    }
    m_pConfig->m_nAudioEnabled = skinctl::IsChecked(*this, kEnabled) ? 1 : 0;
    EndDialog(IDOK);
    return 0;
}
