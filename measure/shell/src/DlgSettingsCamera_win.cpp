/*
 * Shows and changes the settings of one camera. OnInitDialog reads the camera into the controls,
 * and ApplyVisibility then hides or shows those that depend on the kind of device. Ticking the
 * trigger or changing the half clock acts on the camera at once, while the rectangle,
 * sub-sampling, VGA, sync, timeout and transfer settings wait for OnOk. The rectangle can be
 * edited only while the first sub-sampling entry is chosen. Handlers cope with a null camera, but
 * ApplyVisibility must not be called without one.
 */
#include "measure/shell/DlgSettingsCamera.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "Qeno/QenoControls.h"
#include "measure/shell/SkinDialogControls.h"
#include "measure/shell/SkinText.h"
#include "measure/capture/VelCamera.h"

namespace {

// The dialog takes the click itself, so the skinned button does not toggle
// on its own: the new tick.
bool Flip(const QenoWindowBase& dialog, int id)
{
    const bool ticked = !skinctl::IsChecked(dialog, id);
    skinctl::SetChecked(dialog, id, ticked);
    return ticked;
}

QenoComboBox* Combo(const QenoWindowBase& dialog, int id)
{
    return dynamic_cast<QenoComboBox*>(dialog.FindControl(id));
}

// An empty or unreadable edit reads 0.
int ReadNumber(const QenoWindowBase& dialog, int id)
{
    return static_cast<int>(std::wcstol(skinctl::GetText(dialog, id).c_str(), nullptr, 10));
}

}  // namespace

// Gives 0 both without a camera and for one that is not DirectShow, so a caller can test for 0
// alone.
int CDlgSettingsCamera::DirectShowKind() const
{
    return m_pCamera != nullptr && m_pCamera->m_bDirectShow != 0 ? m_pCamera->GetDeviceKind() : 0;
}

void CDlgSettingsCamera::EnableRectangle(bool enabled)
{
    for (int id : {kLeft, kTop, kWidth, kHeight})
        skinctl::Enable(*this, id, enabled);
}

void CDlgSettingsCamera::ShowRectangle(int x, int y, int width, int height)
{
    skinctl::SetNumber(*this, kLeft, x);
    skinctl::SetNumber(*this, kTop, y);
    skinctl::SetNumber(*this, kWidth, width);
    skinctl::SetNumber(*this, kHeight, height);
}

// Needs a camera. It reduces DirectShow kinds and model codes to one kind that decides which half
// clock control is seen: a tick box, a level list or neither. It goes by the camera alone, so it
// does not depend on what the controls hold.
void CDlgSettingsCamera::ApplyVisibility()
{
    const bool directShow = m_pCamera->m_bDirectShow != 0;
    int kind = directShow ? m_pCamera->GetDeviceKind() : 0;
    if (!directShow) {
        // Other cameras go by model code: above 1 they are treated as kind 2, at 1 the kind stays
        // 0 and the tick box is left as it is, and at 0 or below the tick box is hidden.
        const int model = m_pCamera->GetModelCode();
        if (model > 1)
            kind = 2;
        else if (model <= 0)
            skinctl::Show(*this, kHalfClock, false);
    }
    if (kind == 1)
        skinctl::Show(*this, kHalfClock, true);
    // Here the half clock has several levels, so the list with its label replaces the tick box and
    // is set from the same camera value.
    if (kind == 2) {
        skinctl::Show(*this, kHalfClock, false);
        skinctl::Show(*this, kHalfClockLabel, true);
        skinctl::Show(*this, kHalfClockLevel, true);
        if (QenoComboBox* level = Combo(*this, kHalfClockLevel))
            level->SetCurSel(m_pCamera->GetHalfClock());
    }
    if (kind == 3) {
        for (int id : {kVga, kTrigger, kTimeout, kDoubleTrans, kTransBits, kSyncH, kSyncV, kHalfClock})
            skinctl::Show(*this, id, false);
    }
    // Kind 1 can only come from a DirectShow device, so this button is hidden for all others.
    skinctl::Show(*this, kProductId, directShow && kind == 1);
}

LRESULT CDlgSettingsCamera::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    skinctl::SetProgramIcon(*this);
    if (QenoComboBox* level = Combo(*this, kHalfClockLevel)) {
        if (level->GetCount() == 0)
            for (int i = 0; i <= 5; ++i)
                level->AddString(std::to_wstring(i).c_str());
    }
    // Without a camera only the level list has been filled; the remaining fields keep what the
    // dialog template gave them.
    if (m_pCamera == nullptr) {
        skinctl::Show(*this, kProductId, false);
        CenterWindow(GetParent());
        return TRUE;
    }
    const int options = m_pCamera->GetOptionCount();
    if (options <= 0) {
        skinctl::Enable(*this, kStep, false);
        skinctl::Enable(*this, kSubSample, false);
    }
    if (QenoComboBox* sampling = Combo(*this, kSubSample)) {
        sampling->ResetContent();
        const wchar_t* first = ShellSkinText(L"Zoom1");
        sampling->AddString(first != nullptr ? first : L"1:1");
        // The list has one entry more than the camera has options, the first being full size. With
        // 2 options it holds Zoom1, Zoom2 and Zoom3 at positions 0 to 2, and a missing translation
        // shows the key.
        for (int i = 2; i <= options + 1; ++i) {
            wchar_t key[16];
            std::swprintf(key, 16, L"Zoom%d", i);
            const wchar_t* text = ShellSkinText(key);
            sampling->AddString(text != nullptr ? text : key);
        }
        // Keeps the position inside the list: with 2 options a camera value of 5 selects entry 2,
        // and with none the result is at most 0.
        const int chosen = std::min(m_pCamera->GetSubSample(), std::max(options, 0));
        sampling->SetCurSel(chosen);
        if (chosen != 0)
            EnableRectangle(false);
    }
    int width = 0, height = 0;
    m_pCamera->GetMaxSize(&width, &height);
    // A camera that reports no usable size leaves the maximum at its earlier values, which the
    // lines below and OnOk rely on.
    if (width > 0 && height > 0) {
        m_nMaxWidth = width;
        m_nMaxHeight = height;
    }
    // The size of the picture the camera gives now (sub-sampled or a part
    // of the sensor), followed by the largest when that is more.
    const int nowWidth = m_pCamera->m_nWidth > 0 ? m_pCamera->m_nWidth : m_nMaxWidth;
    const int nowHeight = m_pCamera->m_nHeight > 0 ? m_pCamera->m_nHeight : m_nMaxHeight;
    wchar_t size[64];
    if (nowWidth == m_nMaxWidth && nowHeight == m_nMaxHeight)
        std::swprintf(size, 64, L"%d x %d", m_nMaxWidth, m_nMaxHeight);
    else
        std::swprintf(size, 64, L"%d x %d (%d x %d)", nowWidth, nowHeight, m_nMaxWidth, m_nMaxHeight);
    skinctl::SetText(*this, kLargest, size);
    int x = 0, y = 0;
    width = height = 0;
    m_pCamera->GetImageRect(&x, &y, &width, &height);
    // An empty rectangle is shown as the whole picture, starting at 0,0.
    if (width <= 0 || height <= 0) {
        x = y = 0;
        width = m_nMaxWidth;
        height = m_nMaxHeight;
    }
    ShowRectangle(x, y, width, height);
    skinctl::SetChecked(*this, kVga, m_pCamera->GetVGA() != 0);
    skinctl::SetChecked(*this, kTrigger, m_pCamera->GetTrigger() != 0);
    skinctl::SetNumber(*this, kTimeout, m_pCamera->GetTimeout());
    const bool doubleTrans = m_pCamera->GetDoubleTrans() != 0;
    skinctl::SetChecked(*this, kDoubleTrans, doubleTrans);
    if (QenoComboBox* bits = Combo(*this, kTransBits)) {
        if (bits->GetCount() == 0)
            for (const wchar_t* entry : {L"8", L"10", L"12", L"14", L"16"})
                bits->AddString(entry);
        // The camera's value is a position in this list, not a number of bits: 0 means 8 and 2
        // means 12. Values outside 0..4 are clamped to the nearest end.
        bits->SetCurSel(std::clamp(m_pCamera->GetTransBits(), 0, 4));
    }
    skinctl::Enable(*this, kTransBits, !doubleTrans);
    skinctl::SetChecked(*this, kSyncH, m_pCamera->GetSyncH() != 0);
    skinctl::SetChecked(*this, kSyncV, m_pCamera->GetSyncV() != 0);
    skinctl::SetChecked(*this, kHalfClock, m_pCamera->GetHalfClock() != 0);
    // Runs after the controls are filled and before the window is centred, so the dialog appears
    // with the right set of controls.
    ApplyVisibility();
    CenterWindow(GetParent());
    return TRUE;
}

LRESULT CDlgSettingsCamera::OnStep(WORD, WORD, HWND, BOOL&)
{
    QenoComboBox* sampling = Combo(*this, kSubSample);
    // An empty list must stop here, since its count is the divisor below.
    if (sampling == nullptr || sampling->GetCount() == 0)
        return 0;
    // Moves to the next entry and wraps at the end: with 3 entries, 2 goes back to 0, which opens
    // the rectangle fields again.
    const int next = (sampling->GetCurSel() + 1) % sampling->GetCount();
    sampling->SetCurSel(next);
    EnableRectangle(next == 0);
    return 0;
}

LRESULT CDlgSettingsCamera::OnSubSampleChosen(WORD, WORD, HWND, BOOL&)
{
    QenoComboBox* sampling = Combo(*this, kSubSample);
    if (sampling != nullptr)
        EnableRectangle(sampling->GetCurSel() == 0);
    return 0;
}

LRESULT CDlgSettingsCamera::OnTrigger(WORD, WORD, HWND, BOOL&)
{
    const bool on = Flip(*this, kTrigger);
    if (m_pCamera == nullptr)
        return 0;
    // Switching off clears the mode before the trigger itself. Switching on asks for the trigger
    // first, because the mode and the save trigger are set only if the camera accepts it.
    if (!on) {
        m_pCamera->SetTriggerMode(0);
        m_pCamera->SetTrigger(0);
        m_pCamera->SetSaveTrigger(0);
    } else {
        const bool accepted = m_pCamera->SetTrigger(1) != 0;
        m_pCamera->SetTriggerMode(accepted ? 1 : 0);
        m_pCamera->SetSaveTrigger(accepted ? 1 : 0);
    }
    return 0;
}

LRESULT CDlgSettingsCamera::OnDoubleTrans(WORD, WORD, HWND, BOOL&)
{
    // The list of bits is usable only while double transfer is off, the same rule OnInitDialog
    // applies.
    skinctl::Enable(*this, kTransBits, !Flip(*this, kDoubleTrans));
    return 0;
}

LRESULT CDlgSettingsCamera::OnHalfClock(WORD, WORD, HWND, BOOL&)
{
    const bool on = Flip(*this, kHalfClock);
    if (m_pCamera != nullptr)
        m_pCamera->SetHalfClock(on ? 1 : 0);
    return 0;
}

LRESULT CDlgSettingsCamera::OnHalfClockLevel(WORD, WORD, HWND, BOOL&)
{
    QenoComboBox* level = Combo(*this, kHalfClockLevel);
    // The list position is itself the level, 0 to 5; a missing selection counts as 0.
    if (m_pCamera != nullptr && level != nullptr)
        m_pCamera->SetHalfClock(std::clamp(level->GetCurSel(), 0, 5));
    return 0;
}

LRESULT CDlgSettingsCamera::OnProductId(WORD, WORD, HWND, BOOL&)
{
    // Only a DirectShow device with a kind other than 0 gets the question, and the product ID
    // changes only after a Yes.
    if (m_pCamera == nullptr || DirectShowKind() == 0)
        return 0;
    const wchar_t* warning = ShellSkinText(L"PidWarnning");
    const wchar_t* caption = ShellSkinText(L"BeCareful");
    if (::MessageBoxW(m_hWnd, warning != nullptr ? warning : L"PidWarnning",
                      caption != nullptr ? caption : L"BeCareful", MB_ICONERROR | MB_YESNO) == IDYES)
        m_pCamera->ChangeProductId();
    return 0;
}

LRESULT CDlgSettingsCamera::OnDefaults(WORD, WORD, HWND, BOOL&)
{
    // Uses the maximum found in OnInitDialog. The rectangle and sub-sampling are set back
    // together, as the fields may be edited only at full size. These are changes to the controls;
    // OnOk passes the rectangle and sub-sampling on.
    ShowRectangle(0, 0, m_nMaxWidth, m_nMaxHeight);
    EnableRectangle(true);
    if (QenoComboBox* sampling = Combo(*this, kSubSample))
        sampling->SetCurSel(0);
    skinctl::SetChecked(*this, kVga, false);
    skinctl::SetChecked(*this, kTrigger, false);
    skinctl::SetChecked(*this, kHalfClock, false);
    skinctl::SetChecked(*this, kDoubleTrans, true);
    skinctl::SetChecked(*this, kSyncH, true);
    skinctl::SetChecked(*this, kSyncV, true);
    skinctl::SetNumber(*this, kTimeout, 3000);
    return 0;
}

LRESULT CDlgSettingsCamera::OnOk(WORD, WORD, HWND, BOOL&)
{
    if (m_pCamera == nullptr) {
        EndDialog(IDOK);
        return 0;
    }
    int x = ReadNumber(*this, kLeft);
    int y = ReadNumber(*this, kTop);
    int width = ReadNumber(*this, kWidth);
    int height = ReadNumber(*this, kHeight);
    // The corner is settled first because the width and height are then cut to what is left beside
    // it. With a maximum of 1280, x = 1000 and width = 500 give a width of 280; x = 1280 lies
    // outside and becomes 0.
    if (x < 0 || x >= m_nMaxWidth)
        x = 0;
    if (y < 0 || y >= m_nMaxHeight)
        y = 0;
    // A negative size means the full size here, and the checks below then shorten it if the corner
    // is not at 0.
    if (width < 0)
        width = m_nMaxWidth;
    if (height < 0)
        height = m_nMaxHeight;
    if (x + width > m_nMaxWidth)
        width = m_nMaxWidth - x;
    if (y + height > m_nMaxHeight)
        height = m_nMaxHeight - y;
    m_pCamera->SetImageRect(x, y, width, height);
    QenoComboBox* sampling = Combo(*this, kSubSample);
    // A negative index, meaning no selection, is not sent to the camera.
    if (sampling != nullptr && sampling->GetCurSel() >= 0)
        m_pCamera->SetSubSample(sampling->GetCurSel());

    // Each switch is written only when it differs from the camera's value.
    const int vga = skinctl::IsChecked(*this, kVga) ? 1 : 0;
    // The camera's value is reduced to 0 or 1 before comparing, so any nonzero value counts as on.
    if (vga != (m_pCamera->GetVGA() != 0 ? 1 : 0))
        m_pCamera->SetVGA(vga);
    const int doubleTrans = skinctl::IsChecked(*this, kDoubleTrans) ? 1 : 0;
    if (doubleTrans != (m_pCamera->GetDoubleTrans() != 0 ? 1 : 0))
        m_pCamera->SetDoubleTrans(doubleTrans);
    const int syncH = skinctl::IsChecked(*this, kSyncH) ? 1 : 0;
    if (syncH != (m_pCamera->GetSyncH() != 0 ? 1 : 0))
        m_pCamera->SetSyncH(syncH);
    const int syncV = skinctl::IsChecked(*this, kSyncV) ? 1 : 0;
    if (syncV != (m_pCamera->GetSyncV() != 0 ? 1 : 0))
        m_pCamera->SetSyncV(syncV);
    // An empty field reads 0 and so becomes 350; 60000 becomes 20000. The limited value is what
    // gets compared and written.
    const int timeout = std::clamp(ReadNumber(*this, kTimeout), 350, 20000);
    if (timeout != m_pCamera->GetTimeout())
        m_pCamera->SetTimeout(timeout);
    // The position is written, not the number of bits, which mirrors how OnInitDialog selects the
    // entry.
    if (QenoComboBox* bits = Combo(*this, kTransBits)) {
        const int chosen = std::clamp(bits->GetCurSel(), 0, 4);
        if (chosen != m_pCamera->GetTransBits())
            m_pCamera->SetTransBits(chosen);
    }
    EndDialog(IDOK);
    return 0;
}

// Runs the dialog modally and returns its end code; the unnamed integer is ignored. The camera may
// be null, and otherwise must stay alive until the call returns.
int ShowCameraSettingsDialog(HWND owner, int, CVelCamera* camera)
{
    CDlgSettingsCamera dialog(camera);
    return static_cast<int>(dialog.DoModal(owner));
}
