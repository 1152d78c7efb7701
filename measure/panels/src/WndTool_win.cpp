/*
 * Runs the tool bar: its buttons mark a tool, bring up the matching settings panel and set the
 * tool of the drawing surface. File and camera buttons only pass their command on to m_commands
 * and do nothing while that is not set. The ruler list and the grid button also write to the
 * global configuration. Panel and surface are reached through the panel frame on each use, so
 * handlers test for null each time. OnInit sets the starting marks, enables the camera buttons if
 * a camera exists and fills the ruler list.
 */
#include "Panels/WndTool.h"

#include "measure/settings/Configuration.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "Panels/BodyMath.h"
#include "Panels/WndDetail.h"
#include "Qeno/QenoControls.h"
#include "measure/capture/VelCameraFactory.h"
#include "measure/settings/ProgramCodes.h"

using namespace Panels;

namespace {

CDirectUI* Surface()
{
    CPanelFrame* frame = GetPanelFrame();
    return frame != nullptr ? frame->GetDirectUI() : nullptr;
}

void ShowSettingsPanel(int panel)
{
    if (CPanelFrame* frame = GetPanelFrame())
        frame->ShowPanel(panel);
}

}  // namespace

CWndTool::~CWndTool() { ReleaseResources(); }

// Checks the button whose id is key and unchecks the other markable ones, so a key that fits no
// button clears all marks. The class test has to come before the cast to QenoBtn, which is not
// checked at run time.
void CWndTool::MarkTool(int key)
{
    for (int i = 0; i < GetControlCount(); ++i) {
        QenoWindowBase* control = GetControl(i);
        if (control == nullptr || !IsMarkableToolId(control->GetCommandId()) ||
            !IsGlassButtonClass(control->GetClass()))
            continue;
        static_cast<QenoBtn*>(control)->SetChecked(control->GetCommandId() == key);
    }
}

void CWndTool::ShowButton(int id, bool show)
{
    QenoWindowBase* button = FindControl(id);
    if (button != nullptr && button->IsWindow())
        button->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CWndTool::EnableButton(int id, bool enable)
{
    QenoWindowBase* button = FindControl(id);
    if (button != nullptr && button->IsWindow())
        button->EnableWindow(enable ? TRUE : FALSE);
}

// Turns a play state into button changes. Each button gets one change per state: it is either
// shown or hidden, or enabled or disabled, and Keep leaves it as earlier states made it.
void CWndTool::SetPlayState(int state)
{
    const PlayStateButtons changes = PlayStateChanges(state);
    const std::pair<int, ButtonChange> buttons[] = {
        {kToolRecord, changes.record}, {kToolStopRecording, changes.stopRecording},
        {kToolPlay, changes.play},     {kToolPause, changes.pause},
        {kToolStop, changes.stop},
    };
    for (const auto& [id, change] : buttons) {
        switch (change) {
        case ButtonChange::Show: ShowButton(id, true); break;
        case ButtonChange::Hide: ShowButton(id, false); break;
        case ButtonChange::Enable: EnableButton(id, true); break;
        case ButtonChange::Disable: EnableButton(id, false); break;
        case ButtonChange::Keep: break;
        }
    }
}

void CWndTool::EnableCameraButtons(BOOL enable)
{
    // Walks a range of numbers, so a button whose id lies outside these two ends is not reached,
    // whatever IsSwitchedCameraButton says.
    for (int id = kToolCameraSettings; id <= kToolPause; ++id) {
        if (IsSwitchedCameraButton(id))
            EnableButton(id, enable != FALSE);
    }
}

// Marks one button and shows the panel of another when panelKey is given; 0 means that key serves
// for both. A key without a panel leaves the present panel alone.
void CWndTool::SelectTool(int key, int panelKey)
{
    MarkTool(key);
    const int panel = ToolPanelForKey(panelKey != 0 ? panelKey : key);
    if (panel != 0)
        ShowSettingsPanel(panel);
}

void CWndTool::FillRulerCombo()
{
    m_rulerCombo = static_cast<QenoComboBox*>(FindControl(kToolRulerCombo));
    if (m_rulerCombo == nullptr || !m_rulerCombo->IsWindow())
        return;
    m_rulerCombo->ResetContent();
    // Without a configuration the list stays empty, as it has just been reset.
    if (g_pConfiguration == nullptr)
        return;
    const int count = g_pConfiguration->m_nRulerCount;
    for (int i = 0; i < count; ++i) {
        const CConfiguration::CRulerRecord* ruler = g_pConfiguration->m_pRulers[i];
        // A missing record or name still gets an entry, an empty one. Skipping it would shift the
        // later entries, and OnRulerSelected uses the combo index directly as the index into
        // m_pRulers.
        m_rulerCombo->AddString(ruler != nullptr && ruler->m_pszName != nullptr ? ruler->m_pszName : L"", i);
    }
    // The cast turns a negative stored selection into a very large number, -1 into 4294967295. A
    // negative result selects nothing.
    const int start = RulerComboStart(static_cast<unsigned>(g_pConfiguration->m_nRulerSelect), count);
    if (start >= 0)
        m_rulerCombo->SetCurSel(start);
}

LRESULT CWndTool::OnInit(UINT, WPARAM, LPARAM, BOOL&)
{
    // The selection tool is the display's start; the surface keeps its tool.
    MarkTool(kToolGrid);
    ShowSettingsPanel(112);
    // Without a factory or a camera the switched camera buttons are disabled.
    EnableCameraButtons(g_pCameraFactory != nullptr && g_pCameraFactory->GetCameraCount() > 0);
    FillRulerCombo();
    return 0;
}

LRESULT CWndTool::OnOpen(WORD, WORD, HWND, BOOL&)
{
    if (m_commands)
        m_commands->OnFileOpen();
    return 0;
}

LRESULT CWndTool::OnSave(WORD, WORD, HWND, BOOL&)
{
    if (m_commands)
        m_commands->SaveImage();
    return 0;
}

LRESULT CWndTool::OnSaveAs(WORD, WORD, HWND, BOOL&)
{
    // The high bit of the key state says that the key is down; the low bit is only its toggle
    // state.
    const bool ctrlHeld = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    if (m_commands)
        m_commands->SaveImageAs(SaveAsArgument(ctrlHeld));
    return 0;
}

LRESULT CWndTool::OnCameraCommand(WORD, WORD id, HWND, BOOL&)
{
    if (m_commands == nullptr)
        return 0;
    switch (id) {
    case kToolCameraSettings: m_commands->OnCameraSettings(); break;
    case kToolSnapshot: m_commands->OnSnapshot(); break;
    case kToolRecord: m_commands->OnRecord(); break;
    case kToolStopRecording:
        // The pause has to go out before the stop.
        m_commands->OnPause();
        m_commands->OnToolStop();
        break;
    case kToolPlay: m_commands->OnPlay(); break;
    case kToolPause: m_commands->OnPause(); break;
    case kToolStop: m_commands->OnStop(); break;
    default: break;
    }
    return 0;
}

// Shows or hides the ruler of the current picture, prepares the ruler panel and returns the
// surface to the pointer tool. The live image stands in when the surface has no picture.
LRESULT CWndTool::OnRulerButton(WORD, WORD, HWND, BOOL&)
{
    // The ruler of the picture on the screen, which is the camera's only
    // while it is shown.
    CDirectUI* shown = Surface();
    CDTImage* image = shown != nullptr && shown->GetImage() != nullptr ? shown->GetImage() : m_liveImage;
    CDTRuler* ruler = image != nullptr ? image->GetRuler() : nullptr;
    // A picture without a calibration has no real length to check: the
    // ruler calibrates it first, both ends free and where they can be
    // grabbed. A calibrated one gets the reference-length layout.
    const bool calibrating = image != nullptr && !image->GetCalibration().IsCalibrated();
    if (ruler != nullptr) {
        const bool show = !ruler->IsVisible();
        // Visible first, then placed; a ruler being hidden keeps its place.
        ruler->SetVisible(show ? 1 : 0);
        if (show && calibrating)
            ruler->PlaceForCalibration();
    }
    CPanelFrame* frame = GetPanelFrame();
    // The mode is set before SelectTool brings up the panel.
    if (CWndDetail* host = frame != nullptr ? frame->GetSettingsHost() : nullptr)
        host->GetRuler().m_nMode =
            calibrating ? CWndSettingsRuler::kCalibrationMode : CWndSettingsRuler::kReferenceMode;
    // The grid button shows marked, the ruler panel shown.
    SelectTool(kToolGrid, kToolRuler);
    if (CDirectUI* surface = Surface()) {
        surface->SetTool(lensmark::kToolCodePointer);
        if (CDTImage* image = surface->GetImage())
            image->SelectElement(image->GetRuler());
    }
    return 0;
}

// Takes the ruler chosen in the list into the configuration and the live image. The choice itself
// is stored first, so it is kept even when there is no live image; scale, unit and length are then
// left as they were.
LRESULT CWndTool::OnRulerSelected(WORD, WORD, HWND, BOOL&)
{
    // FillRulerCombo may not have found the control, so it is looked up again.
    if (m_rulerCombo == nullptr)
        m_rulerCombo = static_cast<QenoComboBox*>(FindControl(kToolRulerCombo));
    if (m_rulerCombo == nullptr || g_pConfiguration == nullptr)
        return 0;
    const int index = m_rulerCombo->GetCurSel();
    if (index < 0)
        return 0;
    g_pConfiguration->m_nRulerSelect = index;
    // The list may hold more entries than the configuration has rulers by now.
    if (index >= g_pConfiguration->m_nRulerCount || m_liveImage == nullptr)
        return 0;
    const CConfiguration::CRulerRecord* ruler = g_pConfiguration->m_pRulers[index];
    if (ruler == nullptr)
        return 0;
    g_pConfiguration->m_dReferenceScale = ruler->m_dScale;
    g_pConfiguration->m_nUnitRuler = ruler->m_nUnit;
    g_pConfiguration->m_dRulerLength = ruler->m_dLength;
    m_liveImage->SetScale(ruler->m_dScale);
    if (CDTRuler* element = m_liveImage->GetRuler())
        element->SetUnit(ruler->m_nUnit);
    m_liveImage->SetRulerLength(ruler->m_dLength);
    return 0;
}

// Handles clicks on the buttons ToolButtonAction knows. Other ids, and notifications other than a
// click, are marked as not handled so that another handler can take them.
LRESULT CWndTool::OnToolButton(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    const int id = LOWORD(wParam);
    const ToolAction action = ToolButtonAction(id);
    if (!action.known || HIWORD(wParam) != BN_CLICKED) {
        handled = FALSE;
        return 0;
    }
    MarkTool(id);
    if (action.panel != 0)
        ShowSettingsPanel(action.panel);
    CDirectUI* surface = Surface();
    if (surface != nullptr)
        surface->SetTool(action.tool);
    if (id == kToolGrid && g_pConfiguration != nullptr) {
        // Gives two results: gridShow goes back into the configuration, even without a surface,
        // and showGrid tells the surface what to draw.
        const GridToggle grid = ToggleGrid(g_pConfiguration->m_nGridShow, g_pConfiguration->m_nAllCameras != 0,
                                           g_pConfiguration->m_nCameraSize);
        g_pConfiguration->m_nGridShow = grid.gridShow;
        if (surface != nullptr)
            surface->ShowGrid(grid.showGrid);
    }
    return 0;
}
