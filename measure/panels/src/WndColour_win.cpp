/*
 * Runs the camera colour panel, keeping buttons, sliders and text fields in step with a
 * CVelCamera. OnInit finds the controls, fills the camera box and calls Refresh, which reads the
 * camera into the controls; the handlers carry user changes the other way. Controls that were not
 * found stay null and are passed over, and m_camera is null while there is no camera. The index
 * into m_adjust and m_adjustFields has a fixed meaning throughout: gamma, saturation, brightness,
 * contrast, hue, sharpness, shutter, gain. Camera rows carry a key into m_boxCameras, effect rows
 * the entry pointer itself.
 */
#include "Panels/WndColour.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DirectUI.h"
#include "Panels/PanelMath.h"
#include "Qeno/QenoControls.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"
#include "Quadrel/EffectFactory.h"
#include "measure/settings/ProgramCodes.h"

#include <cwchar>
#include <cwctype>

namespace {

int FactoryCameraCount() { return g_pCameraFactory != nullptr ? g_pCameraFactory->GetCameraCount() : 0; }

void Check(QenoButton* button, bool on)
{
    if (button != nullptr)
        button->SetCheck(on, true);
}

bool Checked(QenoButton* button) { return button != nullptr && button->GetCheck(); }

void Enable(QenoWindowBase* control, BOOL enable)
{
    if (control != nullptr && control->m_hWnd != nullptr)
        ::EnableWindow(control->m_hWnd, enable);
}

int ReadField(HWND field)
{
    wchar_t text[32] = {};
    ::GetWindowTextW(field, text, 32);
    const wchar_t* p = text;
    while (std::iswspace(*p))
        ++p;
    // Reading stops at the first character that is not a digit, and text without a number gives 0.
    return static_cast<int>(std::wcstol(p, nullptr, 10));
}

void SetRange(QenoSlider* slider, int minimum, int maximum)
{
    if (slider != nullptr)
        slider->SetRange(minimum, maximum, true);
}

}  // namespace

CWndColour::CWndColour() { m_keptControl = 0; }

void CWndColour::SetField(HWND field, int value, bool asUnsigned)
{
    if (field == nullptr)
        return;
    wchar_t text[32];
    // The two forms differ only for negative values: -1 would show as 4294967295 when unsigned.
    if (asUnsigned) {
        std::swprintf(text, 32, L"%u", static_cast<unsigned>(value));
    } else {
        std::swprintf(text, 32, L"%d", value);
    }
    ::SetWindowTextW(field, text);
}

void CWndColour::ShowValue(QenoSlider* slider, HWND field, int value, bool asUnsigned)
{
    // Slider and field are updated independently, as either may be missing.
    if (slider != nullptr)
        slider->SetPosition(value, true);
    SetField(field, value, asUnsigned);
}

int CWndColour::KeyOf(CVelCamera* camera)
{
    for (size_t i = 0; i < m_boxCameras.size(); ++i) {
        if (m_boxCameras[i] == camera)
            return static_cast<int>(i);
    }
    // A camera not seen before is appended, so the key is its index and repeated calls give the
    // same one. Entries must not shift while rows of the box hold keys.
    m_boxCameras.push_back(camera);
    return static_cast<int>(m_boxCameras.size() - 1);
}

LRESULT CWndColour::OnInit(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // The cast gives null both for a missing control and for one of another kind.
    m_cameraBox = dynamic_cast<QenoComboBox*>(FindControl(kCameraBoxId));
    // Button ids run from 1 to 5, so a handler finds its button at m_buttons[id - 1].
    for (int i = 0; i < 5; ++i)
        m_buttons[i] = dynamic_cast<QenoButton*>(FindControl(1 + i));
    const int rgbIds[3] = {kRedId, kGreenId, kBlueId};
    for (int i = 0; i < 3; ++i) {
        m_rgb[i] = dynamic_cast<QenoSlider*>(FindControl(rgbIds[i]));
        // The text field of a colour has the id right after its slider.
        QenoWindowBase* field = FindControl(rgbIds[i] + 1);
        m_rgbFields[i] = field != nullptr ? field->m_hWnd : nullptr;
    }
    const int awbIds[3] = {kAwbManualId, kAwbOnceId, kAwbAutoId};
    for (int i = 0; i < 3; ++i)
        m_awbButtons[i] = dynamic_cast<QenoButton*>(FindControl(awbIds[i]));
    m_extra = FindControl(kExtraId);
    m_aec = dynamic_cast<QenoButton*>(FindControl(kAecId));
    m_agc = dynamic_cast<QenoButton*>(FindControl(kAgcId));
    for (int k = 0; k < kAdjustCount; ++k) {
        // Ids go up in threes from kGammaId, slider first and field next: for k = 6 the slider is
        // kGammaId + 18 and the field kGammaId + 19.
        m_adjust[k] = dynamic_cast<QenoSlider*>(FindControl(kGammaId + 3 * k));
        QenoWindowBase* field = FindControl(kGammaId + 1 + 3 * k);
        m_adjustFields[k] = field != nullptr ? field->m_hWnd : nullptr;
    }
    // These ranges are the same for all cameras and are set once; Refresh sets the others for each
    // camera.
    for (QenoSlider* slider : m_rgb)
        SetRange(slider, 1, 256);
    SetRange(m_adjust[5], 0, 256);

    m_effects.SetRowHeight(24);
    // The list needs its window before Refresh, which sends messages to it.
    m_effects.AttachToControl(FindControl(kEffectListId), this);

    if (m_cameraBox != nullptr) {
        for (int i = 0; i < FactoryCameraCount(); ++i) {
            CVelCamera* camera = g_pCameraFactory->GetCamera(i);
            m_cameraBox->AddString(camera->m_pszName ? camera->m_pszName : L"", KeyOf(camera));
        }
    }
    // Set after the box is filled, so that Refresh can find the camera's row and select it.
    m_camera = g_pCameraFactory != nullptr ? g_pCameraFactory->GetCurrentCamera() : nullptr;
    Refresh();
    UpdateCameraBoxState();
    // Starts collapsed only if a configuration exists and says 0; without one the panel starts
    // open.
    SetCollapsed(g_pConfiguration != nullptr && g_pConfiguration->m_nShowColorSet == 0 ? 1 : 0);
    return OnGroupInit(message, wParam, lParam, handled);
}

void CWndColour::UpdateCameraBoxState()
{
    if (m_cameraBox != nullptr)
        m_cameraBox->EnableWindow(FactoryCameraCount() > 1);
}

void CWndColour::ClearCameras()
{
    if (m_cameraBox == nullptr)
        return;
    m_cameraBox->ResetContent();
    // Dropped together with the rows, whose keys point into it.
    m_boxCameras.clear();
}

void CWndColour::AddCamera(CVelCamera* camera)
{
    if (camera != nullptr && m_cameraBox != nullptr) {
        m_cameraBox->AddString(camera->m_pszName ? camera->m_pszName : L"", KeyOf(camera));
    }
    UpdateCameraBoxState();
}

void CWndColour::RemoveCamera(CVelCamera* camera)
{
    if (camera != nullptr && m_cameraBox != nullptr) {
        const int key = KeyOf(camera);
        m_cameraBox->DeleteString(-1, key);
        // The slot is emptied rather than erased, so the keys held by the other rows still point
        // at their cameras.
        m_boxCameras[static_cast<size_t>(key)] = nullptr;
    }
    UpdateCameraBoxState();
}

void CWndColour::SetCamera(CVelCamera* camera)
{
    // Setting the same camera again does not re-read its values; that takes a call to Refresh.
    if (camera == m_camera)
        return;
    m_camera = camera;
    Refresh();
}

void CWndColour::AddEffect(CVelEffectEntry* entry)
{
    if (m_camera == nullptr || entry == nullptr)
        return;
    const wchar_t* name = entry->bridge != nullptr ? entry->bridge->m_pszName.c_str() : L"";
    // The row keeps the bare pointer, so the entry must be taken out with RemoveEffect before it
    // is freed.
    m_effects.AddItem(name, nullptr, reinterpret_cast<LONG_PTR>(entry), true);
    ::SendMessageW(m_effects.m_hWnd, WM_LIST_SELECTITEM, 0, reinterpret_cast<LPARAM>(entry));
    if (CPanelFrame* frame = GetPanelFrame()) {
        frame->SetEffect(entry);
        frame->ShowPanel(lensmark::kPanelEffect);
    }
}

void CWndColour::RemoveEffect(CVelEffectEntry* entry)
{
    if (m_camera == nullptr)
        return;
    // The row is found by the pointer value alone; the entry is not read here.
    m_effects.RemoveItem(reinterpret_cast<LONG_PTR>(entry));
    // Turns the frame to another panel, since the effect panel may have been showing the entry
    // just removed.
    if (CPanelFrame* frame = GetPanelFrame())
        frame->ShowPanel(lensmark::kPanelAwb);
}

void CWndColour::EnableControls(BOOL enable)
{
    for (QenoButton* button : m_buttons)
        Enable(button, enable);
    for (QenoSlider* slider : m_rgb)
        Enable(slider, enable);
    for (QenoSlider* slider : m_adjust)
        Enable(slider, enable);
    for (QenoButton* button : m_awbButtons)
        Enable(button, enable);
    // The AEC and AGC buttons are left out, because Refresh enables them by what the camera
    // supports.
    Enable(m_extra, enable);
    // These two have no member of their own and are looked up by id.
    for (int id : {kRemoveEffectsId, kNothingId}) {
        if (HWND child = ::GetDlgItem(m_hWnd, id))
            ::EnableWindow(child, enable);
    }
}

void CWndColour::CheckAwbMode(int mode)
{
    // A negative mode leaves the buttons as they were; a mode above 2 would clear all three.
    if (mode < 0)
        return;
    Check(m_awbButtons[0], mode == 0);
    Check(m_awbButtons[1], mode == 1);
    Check(m_awbButtons[2], mode == 2);
}

void CWndColour::Refresh()
{
    ::SendMessageW(m_effects.m_hWnd, WM_LIST_REMOVEALL, 0, 0);
    // The effect list is emptied before this test, so without a camera no effects of the former
    // one stay listed.
    if (m_camera == nullptr) {
        EnableControls(FALSE);
        return;
    }
    EnableControls(TRUE);
    CVelCamera* camera = m_camera;
    Check(m_buttons[2], camera->GetColorCorrection() != 0);
    Check(m_buttons[1], camera->GetColorful() != 0);
    Check(m_buttons[4], camera->GetMirrorH() != 0);
    Check(m_buttons[3], camera->GetMirrorV() != 0);
    if (m_cameraBox != nullptr) {
        for (int i = 0; i < m_cameraBox->GetCount(); ++i) {
            const int key = m_cameraBox->GetItemData(i);
            // Rows are matched by camera, not by position. The key is checked against the list
            // first, and slots emptied by RemoveCamera cannot match, as camera is not null here.
            if (key >= 0 && static_cast<size_t>(key) < m_boxCameras.size() &&
                m_boxCameras[static_cast<size_t>(key)] == camera) {
                m_cameraBox->SetCurSel(i);
                break;
            }
        }
    }
    for (int i = 0; i < camera->GetEffectCount(); ++i) {
        CVelEffectEntry* entry = camera->GetEffect(i);
        const wchar_t* name = entry->bridge != nullptr ? entry->bridge->m_pszName.c_str() : L"";
        m_effects.AddItem(name, nullptr, reinterpret_cast<LONG_PTR>(entry), true);
    }
    // Chooses between scales that start at 0 and scales centred on 0: saturation runs from 0 to 20
    // or from -10 to 10, brightness from 0 to 510 or from -255 to 255. OnReset makes the same
    // choice, so the two must change together.
    const bool b = camera->m_bBottomUpSave != 0;
    SetRange(m_adjust[0], 1, 200);
    SetRange(m_adjust[1], b ? 0 : -10, b ? 20 : 10);
    SetRange(m_adjust[2], b ? 0 : -255, b ? 510 : 255);
    SetRange(m_adjust[3], b ? 0 : -127, b ? 20 : 127);
    SetRange(m_adjust[4], 0, 360);
    ShowValue(m_rgb[0], m_rgbFields[0], camera->GetRed(), true);
    ShowValue(m_rgb[1], m_rgbFields[1], camera->GetGreen(), true);
    ShowValue(m_rgb[2], m_rgbFields[2], camera->GetBlue(), true);
    CheckAwbMode(camera->GetAwb());
    // Refreshing also writes to the camera: gamma is switched on here, and the sharpness just read
    // is set again further down.
    camera->SetGammaEnabled(1);
    ShowValue(m_adjust[0], m_adjustFields[0], camera->GetGamma(), false);
    ShowValue(m_adjust[1], m_adjustFields[1], camera->GetSaturation(), false);
    ShowValue(m_adjust[2], m_adjustFields[2], camera->GetBrightness(), false);
    ShowValue(m_adjust[3], m_adjustFields[3], camera->GetContrast(), false);
    ShowValue(m_adjust[4], m_adjustFields[4], camera->GetHue(), false);
    const int sharpness = camera->GetSharpness();
    ShowValue(m_adjust[5], m_adjustFields[5], sharpness, false);
    camera->SetSharpness(sharpness);
    // These values stand if the camera leaves them untouched, which gives a shutter slider from 0
    // to 1200.
    int minimum = 0, maximum = 1200;
    camera->GetShutterRange(&minimum, &maximum);
    SetRange(m_adjust[6], minimum, maximum);
    ShowValue(m_adjust[6], m_adjustFields[6], camera->GetShutter(), true);
    minimum = 0;
    maximum = 0;
    camera->GetGainRange(&minimum, &maximum);
    // Only the slider's range is capped; the field still shows the gain the camera reports.
    if (maximum > Panels::kGainSliderMax)
        maximum = Panels::kGainSliderMax;
    SetRange(m_adjust[7], minimum, maximum);
    ShowValue(m_adjust[7], m_adjustFields[7], camera->GetGain(), true);
    // Shutter and gain are enabled whatever AEC and AGC say, and EnableControls does not cover
    // their text fields.
    for (int k = 6; k < 8; ++k) {
        Enable(m_adjust[k], TRUE);
        if (m_adjustFields[k] != nullptr)
            ::EnableWindow(m_adjustFields[k], TRUE);
    }
    Enable(m_aec, camera->SupportsAEC() != 0);
    Enable(m_agc, camera->SupportsAGC() != 0);
    Check(m_aec, camera->GetAEC() != 0);
    Check(m_agc, camera->GetAGC() != 0);
}

LRESULT CWndColour::OnSettings(WORD, WORD, HWND, BOOL&)
{
    CPanelFrame* frame = GetPanelFrame();
    if (frame == nullptr)
        return 0;
    frame->ShowPanel(lensmark::kPanelCamera);
    // Without a surface only the panel changes.
    if (CDirectUI* surface = frame->GetDirectUI())
        surface->SetImage(frame->GetLiveImage(), 1);
    return 0;
}

LRESULT CWndColour::OnColorful(WORD, WORD id, HWND, BOOL&)
{
    if (m_camera == nullptr)
        return 0;
    QenoButton* button = m_buttons[id - 1];
    auto set = [this, id](int on) {
        return id == kColorfulId ? m_camera->SetColorful(on) : m_camera->SetColorCorrection(on);
    };
    // The setting is changed while the camera is stopped. No path below returns early, so a
    // refused setting still reaches Prepare and Start.
    m_camera->Stop();
    // The button follows only when the camera accepts the change, so after a refusal it still
    // shows the setting in force.
    if (Checked(button)) {
        if (set(0))
            Check(button, false);
    } else if (set(1)) {
        Check(button, true);
    }
    // A camera that gives up its capture at Stop (a DirectShow graph is
    // torn down) starts again only after Prepare.
    m_camera->Prepare();
    m_camera->Start();
    return 0;
}

LRESULT CWndColour::OnMirror(WORD, WORD id, HWND, BOOL&)
{
    QenoButton* button = m_buttons[id - 1];
    // The button flips even without a camera, and the camera is neither stopped nor asked whether
    // it accepted the change, unlike in OnColorful.
    const bool on = !Checked(button);
    Check(button, on);
    if (m_camera == nullptr)
        return 0;
    if (id == kMirrorVId) {
        m_camera->SetMirrorV(on);
    } else {
        m_camera->SetMirrorH(on);
    }
    return 0;
}

LRESULT CWndColour::OnRemoveEffects(WORD, WORD, HWND, BOOL&)
{
    if (m_camera == nullptr)
        return 0;
    for (int row = 0; row < m_effects.GetItemCount(); ++row) {
        // All rows are marked first and removed in one call, because removing entries inside the
        // loop could shorten the list it walks.
        reinterpret_cast<CVelEffectEntry*>(m_effects.GetItem(row)->m_data)->remove = 1;
    }
    m_camera->RemoveMarkedEffects();
    return 0;
}

LRESULT CWndColour::OnCameraSelected(WORD, WORD, HWND, BOOL&)
{
    if (m_cameraBox == nullptr || g_pCameraFactory == nullptr)
        return 0;
    const int selected = m_cameraBox->GetCurSel();
    if (selected < 0)
        return 0;
    // Only the factory is told here. m_camera stays as it is until SetCamera is called, which also
    // refreshes the controls.
    if (CVelCamera* camera = g_pCameraFactory->GetCamera(selected))
        g_pCameraFactory->SetCurrentCamera(camera);
    return 0;
}

LRESULT CWndColour::OnEffectSelected(WORD, WORD, HWND, BOOL&)
{
    CWndListEx::CItem* current = m_effects.GetCurrent();
    if (CPanelFrame* frame = GetPanelFrame()) {
        // With no row selected the frame gets null, and the effect panel is shown all the same.
        frame->SetEffect(current != nullptr ? reinterpret_cast<CVelEffectEntry*>(current->m_data) : nullptr);
        frame->ShowPanel(lensmark::kPanelEffect);
    }
    return 0;
}

LRESULT CWndColour::OnAwbMode(WORD, WORD id, HWND, BOOL&)
{
    // Any id other than the manual and once buttons counts as mode 2.
    const int mode = id == kAwbManualId ? 0 : id == kAwbOnceId ? 1 : 2;
    CheckAwbMode(mode);
    if (m_camera != nullptr) {
        m_camera->SetAwb(mode);
        // In manual mode the sliders set the colours again, so they are first brought to the
        // values the camera holds now.
        if (mode == 0) {
            ShowValue(m_rgb[0], m_rgbFields[0], m_camera->GetRed(), true);
            ShowValue(m_rgb[1], m_rgbFields[1], m_camera->GetGreen(), true);
            ShowValue(m_rgb[2], m_rgbFields[2], m_camera->GetBlue(), true);
        }
    }
    // Called last, when the camera already has the new mode.
    if (CPanelFrame* frame = GetPanelFrame())
        frame->RefreshAwb();
    return 0;
}

LRESULT CWndColour::OnAutomatic(WORD, WORD id, HWND, BOOL&)
{
    QenoButton* button = id == kAecId ? m_aec : m_agc;
    auto set = [this, id](int on) { return id == kAecId ? m_camera->SetAEC(on) : m_camera->SetAGC(on); };
    if (!Checked(button)) {
        Check(button, true);
        // Switching on needs no read-back, so it ends here.
        if (m_camera != nullptr)
            set(1);
        return 0;
    }
    Check(button, false);
    if (m_camera == nullptr)
        return 0;
    set(0);
    // While automatic control ran, the camera may have moved away from what the controls show.
    // Both values are read again, whichever of the two was switched off.
    ShowValue(m_adjust[7], m_adjustFields[7], m_camera->GetGain(), true);
    ShowValue(m_adjust[6], m_adjustFields[6], m_camera->GetShutter(), true);
    return 0;
}

LRESULT CWndColour::OnTypedValue(WORD, WORD id, HWND, BOOL&)
{
    // Any id other than the shutter field's means gain.
    const int k = id == kShutterFieldId ? 6 : 7;
    HWND field = m_adjustFields[k];
    QenoSlider* slider = m_adjust[k];
    if (field == nullptr)
        return 0;
    const int typed = static_cast<int>(static_cast<unsigned>(ReadField(field)));
    int value = typed;
    if (slider != nullptr) {
        int minimum = 0, maximum = 0;
        slider->GetRange(minimum, maximum);
        value = Panels::ClampToRange(typed, minimum, maximum);
        // The text is rewritten only if the limit changed the number: with a range of 0 to 1200, a
        // typed 5000 becomes 1200 in the field, the slider and the camera.
        if (value != typed)
            SetField(field, value, true);
        slider->SetPosition(value, true);
    }
    if (m_camera == nullptr)
        return 0;
    if (k == 6) {
        m_camera->SetShutter(value);
    } else {
        m_camera->SetGain(value);
    }
    return 0;
}

LRESULT CWndColour::OnSliderPosition(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
{
    HWND sender = reinterpret_cast<HWND>(lParam);
    const int value = static_cast<int>(wParam);
    for (int i = 0; i < 3; ++i) {
        // The sender is recognised by its window, so sliders that were not found must be skipped
        // before their handle is read.
        if (m_rgb[i] == nullptr || m_rgb[i]->m_hWnd != sender)
            continue;
        // The field follows the slider even when there is no camera to set.
        SetField(m_rgbFields[i], value, true);
        if (m_camera == nullptr)
            return 0;
        if (i == 0)
            m_camera->SetRed(value);
        if (i == 1)
            m_camera->SetGreen(value);
        if (i == 2)
            m_camera->SetBlue(value);
        return 0;
    }
    for (int k = 0; k < kAdjustCount; ++k) {
        if (m_adjust[k] == nullptr || m_adjust[k]->m_hWnd != sender)
            continue;
        // Shown as signed, because saturation, brightness and contrast can be negative on the
        // centred scales.
        SetField(m_adjustFields[k], value, false);
        if (m_camera == nullptr)
            return 0;
        switch (k) {
        case 0: m_camera->SetGamma(value); break;
        case 1: m_camera->SetSaturation(value); break;
        case 2: m_camera->SetBrightness(value); break;
        case 3: m_camera->SetContrast(value); break;
        case 4: m_camera->SetHue(value); break;
        case 5: m_camera->SetSharpness(value); break;
        case 6: m_camera->SetShutter(value); break;
        default: m_camera->SetGain(value); break;
        }
        return 0;
    }
    return 0;
}

LRESULT CWndColour::OnReset(WORD, WORD, HWND, BOOL&)
{
    if (m_camera == nullptr)
        return 1;
    // Manual mode comes first, as in another mode the camera could override the colours written
    // below.
    CheckAwbMode(0);
    m_camera->SetAwb(0);
    const bool b = m_camera->m_bBottomUpSave != 0;
    // The middle of the ranges Refresh sets: 10 in 0 to 20 and 255 in 0 to 510, or 0 where the
    // scale is centred.
    const int saturation = b ? 10 : 0, brightness = b ? 255 : 0, contrast = b ? 10 : 0;
    // The controls get the same constants as the camera and nothing is read back, so a value
    // changed here must be changed in both blocks. Shutter, gain, mirroring and effects are not
    // reset.
    for (int i = 0; i < 3; ++i)
        ShowValue(m_rgb[i], m_rgbFields[i], 128, true);
    ShowValue(m_adjust[1], m_adjustFields[1], saturation, true);
    ShowValue(m_adjust[2], m_adjustFields[2], brightness, true);
    ShowValue(m_adjust[3], m_adjustFields[3], contrast, true);
    ShowValue(m_adjust[4], m_adjustFields[4], 0, true);
    ShowValue(m_adjust[5], m_adjustFields[5], 0, true);
    ShowValue(m_adjust[0], m_adjustFields[0], 128, true);
    m_camera->SetRed(128);
    m_camera->SetGreen(128);
    m_camera->SetBlue(128);
    m_camera->SetSaturation(saturation);
    m_camera->SetBrightness(brightness);
    m_camera->SetContrast(contrast);
    m_camera->SetHue(0);
    m_camera->SetSharpness(0);
    m_camera->SetGamma(128);
    return 1;
}
