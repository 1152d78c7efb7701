// The main frame's side of the measuring view: the view as the frame's
// client, the live image camera frames are shown in, and what the drawing
// surface reports.
#include <windows.h>

#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "measure/capture/CameraShellLink.h"
#include "measure/settings/Configuration.h"
#include "measure/elements/DTDraw.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DirectUI.h"
#include "measure/shell/MainFrame.h"
#include "Panels/WndColour.h"
#include "Panels/WndDetail.h"
#include "Panels/WndImageList.h"
#include "Panels/WndLayers.h"
#include "Panels/WndRuler.h"
#include "Panels/WndSettingsRuler.h"
#include "Panels/WndStatus.h"
#include "Panels/WndTool.h"
#include "measure/shell/RulerDlg.h"
#include "measure/shell/SkinText.h"
#include "measure/capture/VelCameraFactory.h"
#include "measure/settings/ProgramCodes.h"

namespace {

// A camera's recording shows its tile's information line over the live image.
void ShowLiveInfoLine(int tile, int show)
{
    CMainFrame* frame = g_pMainFrame;
    CDTImage* live = frame != nullptr ? frame->GetLiveImage() : nullptr;
    if (live == nullptr)
        return;
    if (show) {
        live->ShowInfoLine(tile);
    } else {
        live->HideInfoLine(tile);
    }
}

}  // namespace

CWndTool* CMainFrame::ToolBar()
{
    CWndTool& tool = m_view.GetTool();
    return tool.m_hWnd != nullptr ? &tool : nullptr;
}

CWndColour* CMainFrame::ColourPanel()
{
    CWndColour& colour = m_view.GetBody().GetColumn().GetColour();
    return colour.m_hWnd != nullptr ? &colour : nullptr;
}

void CMainFrame::CloseCameras()
{
    // The camera panel must not keep a camera the factory is about to delete.
    if (CWndColour* colour = ColourPanel()) {
        colour->SetCamera(nullptr);
        colour->ClearCameras();
    }
    HandCameraToPanels(nullptr);
    m_pCameraFactory->SetObserver(nullptr);
    if (m_pCameraFactory->GetState() != CameraFactoryClosed)
        m_pCameraFactory->CloseAll();
}

void CMainFrame::CreateView()
{
    m_view.SetObserver(this);
    m_view.SetCommands(this);
    // Made at the frame's client size: the drawing surface sets up its device
    // for the size its window has when it is made.
    RECT client;
    GetClientRect(&client);
    m_hWndClient =
        m_view.Create(m_hWnd, client, L"MainFrame", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    if (CWndTool* tool = ToolBar()) {
        tool->EnableCameraButtons(m_pCameraFactory->GetCameraCount() >= 1);
        tool->SetPlayState(m_pCameraFactory->GetState());
    }
}

void CMainFrame::CreateLiveImage()
{
    if (m_pDirectUI == nullptr)
        return;
    auto image = std::make_unique<CDTImage>();
    RECT rect = {0, 0, 800, 600};
    if (FAILED(image->Attach(m_pDirectUI, nullptr, L"Velcam", &rect)))
        return;
    m_pLiveImage = std::move(image);
    m_pCurrentImage = m_pLiveImage.get();
    m_pDirectUI->SetImage(m_pLiveImage.get(), 1);
    if (CWndTool* tool = ToolBar())
        tool->SetLiveImage(m_pLiveImage.get());
    SetCameraInfoLineFunction(ShowLiveInfoLine);
}

void CMainFrame::ReleaseLiveImage()
{
    if (m_pLiveImage != nullptr)
        SetCameraInfoLineFunction(nullptr);
    m_pCurrentImage = nullptr;
    if (CWndTool* tool = ToolBar())
        tool->SetLiveImage(nullptr);
    if (m_pLiveImage == nullptr)
        return;
    if (m_pDirectUI != nullptr)
        m_pDirectUI->RemoveImage(m_pLiveImage.get());
    m_pLiveImage.reset();
}

// ---- the settings host: what the panels ask of one another ----

CWndDetail* CMainFrame::GetSettingsHost()
{
    CWndDetail& host = m_view.GetBody().GetHost();
    return host.m_hWnd != nullptr ? &host : nullptr;
}

void CMainFrame::ShowPanel(int id)
{
    if (CWndDetail* host = GetSettingsHost())
        host->ShowPanel(id);
}

void CMainFrame::SetZoomImage(CDTImage* image)
{
    if (CWndDetail* host = GetSettingsHost())
        host->SetZoomImage(image);
}

void CMainFrame::SetEffect(CVelEffectEntry* entry)
{
    if (CWndDetail* host = GetSettingsHost())
        host->GetEffect().SetEffect(entry);
}

void CMainFrame::RefreshAwb()
{
    if (CWndDetail* host = GetSettingsHost())
        host->GetAwb().Refresh();
}

void CMainFrame::SetClipartFile(const wchar_t* path)
{
    if (CWndDetail* host = GetSettingsHost())
        host->GetClipart().SetClipartFile(path);
}

// ---- what the drawing surface reports ----

void CMainFrame::OnElementAdded(CDTElement* element)
{
    CWndLayers& layers = m_view.GetBody().GetColumn().GetLayers();
    if (layers.m_hWnd == nullptr)
        return;
    // A project read into a strip entry out of view reports its elements too:
    // only the listed picture's own get rows.
    const CDTImage* listed = layers.GetImage();
    if (listed == nullptr)
        return;
    for (int i = 0; i < listed->GetChildCount(); ++i) {
        if (listed->GetChild(i) == element) {
            layers.AddElement(element);
            return;
        }
    }
}

void CMainFrame::OnElementSelected(CDTElement* element)
{
    CWndLayers& layers = m_view.GetBody().GetColumn().GetLayers();
    if (layers.m_hWnd != nullptr)
        layers.Select(element);
    if (CWndDetail* host = GetSettingsHost())
        host->SetElement(dynamic_cast<CDTDraw*>(element));
}

void CMainFrame::OnElementRemoved(CDTElement* element)
{
    CWndLayers& layers = m_view.GetBody().GetColumn().GetLayers();
    if (layers.m_hWnd != nullptr)
        layers.RemoveElement(element);
}

void CMainFrame::OnImageAttached(CDTImage* image)
{
    // Another picture: its own history starts.
    m_pHistoryImage = nullptr;
    CWndLayers& layers = m_view.GetBody().GetColumn().GetLayers();
    if (layers.m_hWnd != nullptr)
        layers.SetImage(image);
    if (CWndDetail* host = GetSettingsHost())
        host->SetImage(image);
    m_pCurrentImage = image;
}

void CMainFrame::OnImageLayoutChanged()
{
    if (CWndDetail* host = GetSettingsHost())
        host->GetZoom().ShowImageSize();
}

void CMainFrame::OnCursorMoved(const float* values)
{
    CWndStatus& status = m_view.GetBody().GetBottomBar().GetStatus();
    if (values == nullptr || status.m_hWnd == nullptr)
        return;
    // The view reports centimetres; the user reads the unit the picture was
    // calibrated in, and pixels alone before a calibration.
    const CDTImage* image = m_pDirectUI != nullptr ? m_pDirectUI->GetImage() : nullptr;
    if (image == nullptr || !image->GetCalibration().IsCalibrated()) {
        status.ShowCursorPosition(values, nullptr);
        return;
    }
    const int unit = image->GetCalibration().rulerUnit;
    const float shown[4] = {static_cast<float>(FromCentimetres(unit, values[0])),
                            static_cast<float>(FromCentimetres(unit, values[1])), values[2], values[3]};
    status.ShowCursorPosition(shown, DTUnitName(unit));
}

void CMainFrame::OnElementChanged(int index)
{
    if (CWndDetail* host = GetSettingsHost())
        host->OnElementChanged(index);
}

void CMainFrame::OnZoomChanged(CDTImage* image) { SetZoomImage(image); }

void CMainFrame::OnRegionChanged(int enable) { m_pCameraFactory->UpdateCaptureRegions(enable); }

// ---- checking the calibration ruler ----

namespace {
// The surface's calibration-ruler tool: shows the ruler and selects it.
// The tool bar marks the grid button and shows the ruler panel.
constexpr int kToolGridId = 20;
constexpr int kToolRulerId = 7;
}  // namespace

void CMainFrame::OnCheckRuler()
{
    CDTImage* image = m_pCurrentImage;
    if (image == nullptr)
        return;
    if (CDTRuler* ruler = image->GetRuler()) {
        ruler->PlaceForCalibration();
        ruler->SetVisible(1);
    }
    CWndDetail& host = m_view.GetBody().GetHost();
    host.GetRuler().m_nMode = CWndSettingsRuler::kCalibrationMode;
    if (m_pDirectUI != nullptr)
        m_pDirectUI->SetTool(lensmark::kToolCodeRuler);
    if (CWndTool* tool = ToolBar())
        tool->SelectTool(kToolGridId, kToolRulerId);
}

// ---- a length as the scale ----

bool CMainFrame::OnElementMenu(CDTElement* element, POINT screen)
{
    auto* line = dynamic_cast<CDTDraw*>(element);
    if (line == nullptr || line->GetType() != lensmark::kToolCodeLength)
        return false;
    HMENU menu = ::CreatePopupMenu();
    if (menu == nullptr)
        return false;
    ::AppendMenuW(menu, MF_STRING, ID_USE_AS_SCALE, ShellSkinTextWith(L"MUseAsScale", {}).c_str());
    const UINT chosen = static_cast<UINT>(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN,
                                                           screen.x, screen.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(menu);
    if (chosen == ID_USE_AS_SCALE)
        UseAsScale(line);
    return true;
}

void CMainFrame::UseAsScale(CDTDraw* line)
{
    CDTImage* image = m_pCurrentImage;
    CDTRuler* ruler = image != nullptr ? image->GetRuler() : nullptr;
    if (line == nullptr || ruler == nullptr || line->GetPoints().size() < 2)
        return;
    // The line's length in picture pixels, along all its points.
    const std::vector<DTPoint>& points = line->GetPoints();
    double pixels = 0;
    for (size_t i = 1; i < points.size(); ++i)
        pixels += std::hypot(static_cast<double>(points[i].x) - points[i - 1].x,
                             static_cast<double>(points[i].y) - points[i - 1].y);
    if (!(pixels > 0))
        return;
    const int last = g_pConfiguration != nullptr ? g_pConfiguration->m_nUnitRuler : DTUnitMillimetre;
    const DTCalibration& calibration = image->GetCalibration();
    const double shown = calibration.IsCalibrated() ? calibration.Display(pixels, last) : pixels;
    CDlgUseAsScale dialog(std::round(shown * 1000) / 1000, last);
    if (dialog.DoModal(m_hWnd) != IDOK)
        return;
    // The ruler, hidden, lies over the line's length; the ruler panel
    // calibrates from it as its own button does.
    ruler->PlaceForCalibration();
    const DTPoint& from = points.front();
    const DTPoint& to = points.back();
    const double span = std::hypot(static_cast<double>(to.x) - from.x, static_cast<double>(to.y) - from.y);
    const double dx = span > 0 ? (to.x - from.x) / span : 1.0, dy = span > 0 ? (to.y - from.y) / span : 0.0;
    ruler->SetImagePoint(0, from.x, from.y);
    ruler->SetImagePoint(1, static_cast<float>(from.x + dx * pixels), static_cast<float>(from.y + dy * pixels));
    ruler->CreateHandles();
    CWndSettingsRuler& panel = m_view.GetBody().GetHost().GetRuler();
    panel.SetImage(image);
    if (!panel.CalibrateTo(dialog.m_nUnit, dialog.m_dLength))
        return;
    // The result at once: the line chosen anew, its panel showing its new
    // value in its new unit.
    image->SelectElement(nullptr);
    image->SelectElement(line);
    if (m_pDirectUI != nullptr)
        m_pDirectUI->Redraw();
}

// ---- undo ----

void CMainFrame::NoteEdits()
{
    CDTImage* image = m_pCurrentImage;
    if (image == nullptr || m_pDirectUI == nullptr || m_pDirectUI->GetImage() != image)
        return;
    if (m_pDirectUI->IsBuilding() || ::GetKeyState(VK_LBUTTON) < 0)
        return;
    DTEditState state;
    image->CaptureEditState(&state);
    if (image != m_pHistoryImage) {
        m_history.Reset(state);
        m_pHistoryImage = image;
        return;
    }
    m_history.Observe(state);
}

void CMainFrame::Undo() { StepHistory(false); }

void CMainFrame::Redo() { StepHistory(true); }

void CMainFrame::StepHistory(bool forward)
{
    CDTImage* image = m_pCurrentImage;
    if (image == nullptr || m_pDirectUI == nullptr)
        return;
    // A shape half made is dropped first, as Escape drops it.
    m_pDirectUI->EndBuilding();
    NoteEdits();
    const DTEditState* state = nullptr;
    if (image == m_pHistoryImage)
        state = forward ? m_history.Redo() : m_history.Undo();
    if (state == nullptr || !image->RestoreEditState(*state)) {
        ShowStatusNote(ShellSkinTextWith(forward ? L"hNothingToRedo" : L"hNothingToUndo", {}).c_str());
        return;
    }
    // The panels show the calibration and the values as they are now.
    if (CWndDetail* host = GetSettingsHost())
        host->SetImage(image);
    ShowStatusNote(ShellSkinTextWith(forward ? L"EditRedone" : L"EditUndone", {}).c_str());
}

// ---- projects and fusion ----

void CMainFrame::OnMeasureLoad()
{
    CDTImage* image = m_pCurrentImage;
    if (image == nullptr)
        return;
    std::vector<wchar_t> buffer(32 * 1024, L'\0');
    OPENFILENAMEW open = {};
    open.lStructSize = sizeof(open);
    open.hwndOwner = m_hWnd;
    open.lpstrFilter = L"Project Files (*.prj)\0*.prj\0";
    open.nFilterIndex = 1;
    open.lpstrFile = buffer.data();
    open.nMaxFile = static_cast<DWORD>(buffer.size());
    open.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ENABLEHOOK;
    open.lpfnHook = GetFileDialogHook();
    if (!::GetOpenFileNameW(&open))
        return;
    const wchar_t* path = buffer.data();
    // The camera's picture changes with every frame: measurements laid over
    // it would measure something else than they were made on. The file holds
    // that picture; it joins the strip and is shown with them.
    if (image == m_pLiveImage.get()) {
        AddStripFile(path, 0, true);
        return;
    }
    image->OpenProject(path);
}

void CMainFrame::OnFuse()
{
    CWndImageList* strip = ImageStrip();
    if (strip == nullptr)
        return;
    CWndImages& images = strip->GetImages();
    int selected = 0;
    for (int i = 0; i < images.GetItemCount(); ++i)
        selected += images.IsSelected(i);
    // Fewer than two pictures are answered at once with a message: no
    // waiting dialog under it.
    if (selected < 2) {
        images.FuseImages();
        return;
    }
    m_waitDialog.Show();
    images.FuseImages();
    m_waitDialog.Hide();
}
