// The main frame's dialogs: the Tool and Help menus' settings, the camera
// dialogs of the menus, black areas, rulers, and the table of dialogs the
// Sablon cameras open on their own.
#include <windows.h>

#include "measure/shell/AboutDlg.h"
#include "measure/shell/CameraDialogs.h"
#include "measure/settings/Configuration.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "measure/shell/DlgDot.h"
#include "measure/shell/DlgMonitor.h"
#include "measure/shell/DlgOptions.h"
#include "measure/shell/DlgSettingsAudio.h"
#include "measure/shell/DlgSettingsCamera.h"
#include "measure/shell/DlgSettingsDetectBlack.h"
#include "measure/shell/DlgSettingsSnap.h"
#include "measure/shell/DlgSettingsVideo.h"
#include "measure/shell/MainFrame.h"
#include "Panels/Project.h"
#include "Panels/WndColour.h"
#include "Panels/WndDetail.h"
#include "Panels/WndImageList.h"
#include "Panels/WndSettingsRuler.h"
#include "Panels/WndTool.h"
#include "measure/shell/PatternDlg.h"
#include "measure/shell/RulerDlg.h"
#include "measure/shell/StripProjects.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"
#include "measure/capture/VelCameraSDK.h"

namespace {

constexpr double kDefaultScale = 1.0;
constexpr double kDefaultRulerLength = 100.0;

}  // namespace

// ---- the dialogs the Sablon cameras open ----

void CMainFrame::RefreshCameraPanel()
{
    CMainFrame* frame = g_pMainFrame;
    if (frame == nullptr)
        return;
    CWndColour* colour = frame->ColourPanel();
    if (colour == nullptr)
        return;
    // The panel reads a camera's settings only when it is handed one.
    CVelCamera* camera = colour->GetCamera();
    colour->SetCamera(nullptr);
    colour->SetCamera(camera);
    // The capture option below the picture shows the sub-sampling the
    // dialog chose, as the dialog's own list does.
    if (CWndDetail* host = frame->GetSettingsHost())
        host->GetCamera().RefreshLimit();
}

void CMainFrame::InstallCameraDialogs()
{
    m_previousCameraDialogs =
        SetSablonCameraDialogs({ShowCameraSettingsDialog, RefreshCameraPanel, ShowSablonSetupDialog});
    m_bCameraDialogsInstalled = true;
}

void CMainFrame::RemoveCameraDialogs()
{
    if (!m_bCameraDialogsInstalled)
        return;
    SetSablonCameraDialogs(m_previousCameraDialogs);
    m_bCameraDialogsInstalled = false;
}

// ---- the image strip ----

CWndImageList* CMainFrame::ImageStrip()
{
    CWndImageList& strip = m_view.GetBody().GetHost().GetImageList();
    return strip.m_hWnd != nullptr ? &strip : nullptr;
}

void CMainFrame::EmptyStrip()
{
    if (m_pDirectUI != nullptr && m_pLiveImage != nullptr)
        m_pDirectUI->SetImage(m_pLiveImage.get(), 1);
    if (CWndImageList* strip = ImageStrip()) {
        CWndImages& images = strip->GetImages();
        if (images.m_hWnd != nullptr) {
            ::SendMessageW(images.m_hWnd, WM_LIST_REMOVEALL, 0, 0);
            CWndScrollBar& bar = strip->GetScrollBar();
            if (bar.m_hWnd != nullptr) {
                ::SendMessageW(bar.m_hWnd, SBM_SETRANGE, static_cast<WPARAM>(images.GetContentLength()),
                               images.GetVisibleWidth());
                ::SendMessageW(bar.m_hWnd, SBM_SETPOS, 0, 0);
            }
        }
    }
    // The row let go of its entries without telling the list: the list drops
    // them itself, all but the live one.
    if (CShellProjectManager* projects = GetShellProjectManager())
        projects->RemoveAll();
}

void CMainFrame::SetStripSize(int count)
{
    if (CWndImageList* strip = ImageStrip())
        strip->GetImages().SetMaxImageCount(count);
}

// ---- rulers ----

void CMainFrame::RefillRulerCombo()
{
    if (CWndTool* tool = ToolBar())
        tool->FillRulerCombo();
}

void CMainFrame::LoadRuler()
{
    CDlgRulerLoad dialog;
    if (dialog.DoModal(m_hWnd) != IDOK)
        return;
    if (g_pConfiguration != nullptr) {
        g_pConfiguration->m_dReferenceScale = dialog.m_dScale;
        g_pConfiguration->m_nUnitRuler = dialog.m_nUnit;
        g_pConfiguration->m_dRulerLength = dialog.m_dLength;
    }
    CDTImage* image = m_pCurrentImage;
    if (image == nullptr)
        return;
    image->SetScale(dialog.m_dScale);
    if (CDTRuler* ruler = image->GetRuler())
        ruler->SetUnit(dialog.m_nUnit);
    image->SetRulerLength(dialog.m_dLength);
    CWndSettingsRuler& panel = m_view.GetBody().GetHost().GetRuler();
    if (panel.m_hWnd != nullptr)
        panel.SelectRulerUnit();
    RefillRulerCombo();
}

void CMainFrame::SaveRuler()
{
    CDTImage* image = m_pCurrentImage;
    if (image == nullptr)
        return;
    const DTCalibration& calibration = image->GetCalibration();
    const double scale = calibration.scale > 0 ? calibration.scale : kDefaultScale;
    // The length the calibration ruler shows, in centimetres: once calibrated
    // that is the length it was calibrated to, not the reference length the
    // image was given before. Loaded again, the ruler comes back as it was.
    CDTRuler* ruler = image->GetRuler();
    double length = ruler != nullptr && ruler->GetPointCount() >= 2 ? ruler->MeasureLength() : 0;
    if (!(length > 0))
        length = calibration.rulerLength > 0 ? calibration.rulerLength : kDefaultRulerLength;
    const int unit = ruler != nullptr ? ruler->GetUnit() : calibration.rulerUnit;
    CDlgRulerSave dialog(scale, unit, length);
    dialog.DoModal(m_hWnd);
    RefillRulerCombo();
}

// ---- the menu commands ----

bool CMainFrame::OnDialogCommand(UINT id)
{
    CVelCamera* camera = m_pCameraFactory->GetCurrentCamera();
    CConfiguration* config = g_pConfiguration;
    switch (id) {
    case ID_APP_ABOUT: {
        CAboutDlg dialog;
        dialog.DoModal(m_hWnd);
        return true;
    }
    case ID_TOOL_OPTIONS:
        if (config != nullptr) {
            CDlgOptions dialog(config, {[this] { EmptyStrip(); }, [this](int count) { SetStripSize(count); }});
            dialog.DoModal(m_hWnd);
        }
        return true;
    case ID_TOOL_SNAP_OPTIONS:
        if (config != nullptr) {
            CDlgSettingsSnap dialog(config);
            // The camera's serial write takes the number; a Sablon camera hands
            // it on to its device as decimal text.
            if (dialog.DoModal(m_hWnd) == 1 && dialog.WantsSerial() && camera != nullptr) {
                camera->SetSerialNumber(dialog.GetSerialNumber());
            }
        }
        return true;
    case ID_TOOL_AUDIO_OPTIONS:
        if (config != nullptr) {
            CDlgSettingsAudio dialog(config, m_pAudioFactory.get());
            dialog.DoModal(m_hWnd);
        }
        return true;
    case ID_TOOL_MOVIE_OPTIONS:
        if (config != nullptr) {
            CDlgSettingsVideo dialog(config);
            dialog.DoModal(m_hWnd);
        }
        return true;
    case ID_DOT_FILTER: {
        CDlgDot dialog(camera);
        dialog.DoModal(m_hWnd);
        return true;
    }
    case ID_IMAGE_DETECT_BLACK:
        if (config != nullptr) {
            CDlgSettingsDetectBlack dialog(config);
            dialog.DoModal(m_hWnd);
        }
        return true;
    case ID_MEASURE_LOAD_RULER: LoadRuler(); return true;
    case ID_REPORT_RULER: SaveRuler(); return true;
    case ID_MONITOR: {
        CDlgMonitor dialog(camera);
        dialog.DoModal(m_hWnd);
        return true;
    }
    case ID_PATTERN_RECOGNITION:
        if (camera != nullptr) {
            CDlgPattern dialog(camera, m_pPatternFactory.get());
            dialog.DoModal(m_hWnd);
        }
        return true;
    case ID_CAMERA_REGISTER:
        if (camera != nullptr) {
            CDlgRegister dialog(camera);
            dialog.DoModal(m_hWnd);
        }
        return true;
    default: return false;
    }
}
