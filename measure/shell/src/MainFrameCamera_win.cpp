// The main frame's side of the cameras: what the camera factory reports,
// USB cameras coming and going, the camera entries of the menus and their
// commands.
#include <windows.h>

#include <dbt.h>
#include <objbase.h>

#include <cstddef>
#include <cwchar>
#include <cwctype>
#include <string>

#include "measure/capture/CameraFrameCore.h"
#include "measure/settings/Configuration.h"
#include "measure/capture/DSCameraCore.h"
#include "measure/elements/DTImage.h"
#include "measure/shell/MainFrame.h"
#include "Panels/BodyMath.h"
#include "Panels/PanelMessage.h"
#include "Panels/WndColour.h"
#include "Panels/WndDetail.h"
#include "Panels/WndProcess.h"
#include "Panels/WndStatus.h"
#include "Panels/WndTool.h"
#include "measure/shell/StartupLog.h"
#include "measure/capture/VelAudioFactory.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"
#include "measure/settings/ProgramCodes.h"
#include "measure/shell/ShellResources.h"
#include "measure/shell/SkinText.h"

namespace {

// The USB device interface class: every USB device arriving or leaving.
const GUID kUsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// Counted from 0 along the menu bar and used by position, so moving the menus about means changing
// this number.
constexpr int kImageProcessingPopup = 3;

// Sets both sides of an entry at once: a state without MF_GRAYED enables it and one without
// MF_CHECKED removes its tick. A state of 0 is thus an enabled, unticked entry.
void SetItemState(HMENU menu, UINT id, UINT state)
{
    EnableMenuItem(menu, id, MF_BYCOMMAND | ((state & MF_GRAYED) ? MF_GRAYED : MF_ENABLED));
    CheckMenuItem(menu, id, MF_BYCOMMAND | ((state & MF_CHECKED) ? MF_CHECKED : MF_UNCHECKED));
}

// Changes the tick alone and leaves the entry enabled or greyed as it was.
void TickItem(HMENU menu, UINT id, bool ticked)
{
    if (menu != nullptr)
        CheckMenuItem(menu, id, MF_BYCOMMAND | (ticked ? MF_CHECKED : MF_UNCHECKED));
}

// The skin's text of `key`; the key itself without the skin.
std::wstring SkinTextOr(const wchar_t* key)
{
    const wchar_t* text = ShellSkinText(key);
    return text != nullptr ? text : key;
}

std::wstring Upper(const wchar_t* text, size_t length)
{
    // The length is passed in because the text need not end with a null.
    std::wstring result(text, length);
    for (wchar_t& c : result)
        c = static_cast<wchar_t>(std::towupper(c));
    return result;
}

// The path names a USB device interface (the class text after its first
// character) of one of the cameras the device layer drives.
bool IsOwnCameraPath(const wchar_t* path, size_t length, const wchar_t* interfaceText)
{
    if (length == 0 || interfaceText[0] == 0)
        return false;
    const std::wstring upper = Upper(path, length);
    // The comparison is exact, so both sides must be upper case: the path is raised here, the
    // class text in RegisterDeviceNotifications.
    const size_t at = upper.rfind(interfaceText);
    if (at == std::wstring::npos || at < 1)
        return false;
    return IsSablonCameraDevicePath(upper.c_str());
}

}  // namespace

// ---- what the camera factory reports ----

// Camera frames go to the live picture, never into another picture that was
// made current (an opened file, a snapshot in view).
void CMainFrame::OnFrame(CVelCamera* camera, void* data, const wchar_t* title, int format)
{
    CDTImage* image = m_pLiveImage.get();
    if (image == nullptr || camera == nullptr || data == nullptr)
        return;
    const int bytesPerPixel = camcore::FrameBytesPerPixel(format);
    // Zero bytes per pixel marks a format that cannot be shown, and the frame is dropped.
    if (bytesPerPixel == 0)
        return;
    // Only whole BGRA frames come bottom-up; converted formats are never flipped.
    const int flip = format == 0 ? camera->m_bBottomUp : 0;
    // Rows are taken as closely packed: 1920 pixels of 3 bytes make a row of 5760 bytes.
    image->ShowImageTile(title, data, camera->m_nWidth, camera->m_nHeight, camera->m_nWidth * bytesPerPixel,
                         camera->m_nTileIndex, camera->m_nOffsetX, camera->m_nOffsetY, flip, format);
    StartupMarkFirstFrame();
}

void CMainFrame::OnFrameSize(int tiles, int width, int height)
{
    CDTImage* image = m_pLiveImage.get();
    // A layout without tiles or without area is ignored, and the image keeps the one it has.
    if (tiles <= 0 || width <= 0 || height <= 0 || image == nullptr)
        return;
    image->SetTileLayout(tiles, width, height);
}

void CMainFrame::OnStateChanged(int state)
{
    // The tool bar may not exist, so every use of a panel here asks for it first.
    if (CWndTool* tool = ToolBar())
        tool->SetPlayState(state);
    // Finished recordings are saved once the capture threads are out of the way.
    if (state == CameraFactoryStopped && IsWindow())
        PostMessageW(WM_RECORDING_STOPPED, 0, 0);
}

void CMainFrame::OnCurrentCameraChanged(CVelCamera* camera)
{
    if (CWndColour* colour = ColourPanel())
        colour->SetCamera(camera);
    // The settings panels change camera before the menu states are worked out again.
    HandCameraToPanels(camera);
    UpdateMenuStates();
}

void CMainFrame::OnCameraAdded(CVelCamera* camera)
{
    if (CWndColour* colour = ColourPanel())
        colour->AddCamera(camera);
    // The count is asked anew on each arrival and removal, so the buttons go off only with the
    // last camera.
    if (CWndTool* tool = ToolBar())
        tool->EnableCameraButtons(m_pCameraFactory->GetCameraCount() >= 1);
}

void CMainFrame::OnCameraRemoved(int)
{
    if (CWndTool* tool = ToolBar())
        tool->EnableCameraButtons(m_pCameraFactory->GetCameraCount() >= 1);
}

void CMainFrame::OnEffectAdded(CVelEffectEntry* entry)
{
    if (CWndColour* colour = ColourPanel())
        colour->AddEffect(entry);
}

void CMainFrame::OnEffectRemoved(CVelEffectEntry* entry)
{
    CWndColour* colour = ColourPanel();
    if (colour == nullptr)
        return;
    colour->RemoveEffect(entry);
    ShowPanel(lensmark::kPanelAwb);
}

LRESULT CMainFrame::OnRecordingStopped(UINT, WPARAM, LPARAM, BOOL&)
{
    // Runs from the message queue, after the state change that posted it has returned.
    m_pCameraFactory->SaveRecordings();
    return 0;
}

void CMainFrame::OnRecordingFailed(CVelCamera*)
{
    // Only the fact of the failure is posted, not the camera, so no pointer waits in the queue for
    // a camera that may be gone by then. The handler looks at all cameras instead.
    if (IsWindow())
        PostMessageW(WM_RECORDING_FAILED, 0, 0);
}

// The record button comes back once no camera records any more; the
// camera plays on.
LRESULT CMainFrame::OnRecordingFailedMessage(UINT, WPARAM, LPARAM, BOOL&)
{
    for (int i = 0; i < m_pCameraFactory->GetCameraCount(); ++i) {
        if (m_pCameraFactory->GetCamera(i)->GetRecorder() != nullptr)
            return 0;
    }
    if (CWndTool* tool = ToolBar()) {
        if (QenoWindowBase* record = tool->FindControl(Panels::kToolRecord))
            record->ShowWindow(SW_SHOW);
        if (QenoWindowBase* stopRecording = tool->FindControl(Panels::kToolStopRecording))
            stopRecording->ShowWindow(SW_HIDE);
    }
    return 0;
}

void CMainFrame::HandCameraToPanels(CVelCamera* camera)
{
    // A null camera is passed on as well; that is how ReEnumerateCameras makes the three panels
    // let go of theirs.
    CWndDetail* host = GetSettingsHost();
    if (host == nullptr)
        return;
    host->GetAwb().SetCamera(camera);
    host->GetCamera().SetCamera(camera);
    host->GetGrid().SetCamera(camera);
}

void CMainFrame::ReEnumerateCameras()
{
    // The colour panel's list is emptied before the cameras close, and OnCameraAdded fills it
    // again as cameras are reported.
    if (CWndColour* colour = ColourPanel())
        colour->ClearCameras();
    // The settings panels must not keep a camera that is about to go.
    HandCameraToPanels(nullptr);
    m_pCameraFactory->CloseAll();
    m_pCameraFactory->OpenAll();
    if (CWndTool* tool = ToolBar())
        tool->EnableCameraButtons(m_pCameraFactory->GetCameraCount() >= 1);
}

// ---- USB cameras coming and going ----

void CMainFrame::RegisterDeviceNotifications()
{
    // The class text is made once and kept. OnDeviceChange compares arriving paths with it, and
    // while it is empty no path is accepted.
    if (m_szDeviceInterface[0] == 0) {
        StringFromGUID2(kUsbDeviceInterface, m_szDeviceInterface, ARRAYSIZE(m_szDeviceInterface));
        CharUpperW(m_szDeviceInterface);
    }
    DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kUsbDeviceInterface;
    // Without the registration no device events come; the program works on.
    m_hDeviceNotify = RegisterDeviceNotificationW(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void CMainFrame::UnregisterDeviceNotifications()
{
    if (m_hDeviceNotify == nullptr)
        return;
    UnregisterDeviceNotification(m_hDeviceNotify);
    // Clearing the handle makes a second call harmless.
    m_hDeviceNotify = nullptr;
}

LRESULT CMainFrame::OnDeviceChange(UINT, WPARAM event, LPARAM lParam, BOOL&)
{
    // Only finished arrivals and removals matter. Other events, some of which carry no record, are
    // answered and left alone.
    if ((event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) || lParam == 0)
        return 1;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    // The header comes first in every record and tells its kind, so it is checked before the
    // record is read as a device interface.
    if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return 1;
    const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
    // The path is read only inside the record's own size, terminated or not.
    const size_t nameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    // This also keeps the unsigned subtraction below from wrapping round.
    if (header->dbch_size <= nameOffset)
        return 1;
    // The name starts at byte 28, so a record of 128 bytes has room for 50 characters, and the
    // search for the terminator stops there.
    const size_t room = (header->dbch_size - nameOffset) / sizeof(wchar_t);
    const size_t length = wcsnlen(record->dbcc_name, room);
    if (!IsOwnCameraPath(record->dbcc_name, length, m_szDeviceInterface))
        return 1;

    if (event == DBT_DEVICEARRIVAL) {
        // The new camera is known to the factory only after the enumeration, so playing can resume
        // only after it.
        ReEnumerateCameras();
        if (m_bResume)
            OnPlay();
        return 1;
    }
    // The state must be read before StopAll changes it. The flag is only set here, never cleared,
    // so a second removal while all is stopped does not lose the wish to play on when a camera
    // returns.
    if (m_pCameraFactory->GetState() == CameraFactoryPlaying)
        m_bResume = 1;
    m_pCameraFactory->StopAll();
    ReEnumerateCameras();
    return 1;
}

// ---- menu states and the camera commands ----

void CMainFrame::UpdateMenuStates()
{
    if (m_hMenu == nullptr)
        return;
    CVelCamera* camera = m_pCameraFactory->GetCurrentCamera();
    // Without a camera its entries are greyed and lose their ticks, and the whole image processing
    // menu is closed off. The early return keeps the code below free of null checks on the camera.
    if (camera == nullptr) {
        static const UINT kCameraEntries[] = {ID_CAMERA_SETTINGS, ID_CAMERA_ALL,           ID_CAMERA_SPECIAL,
                                              ID_CAMERA_REGISTER, ID_IMAGE_BAYER_BILINEAR, ID_IMAGE_BAYER_HIGH,
                                              ID_DOT_FILTER};
        for (UINT id : kCameraEntries)
            SetItemState(m_hMenu, id, MF_GRAYED);
        SetItemState(m_hMenu, ID_PATTERN_PROPERTY, MF_GRAYED);
        EnableMenuItem(m_hMenu, kImageProcessingPopup, MF_BYPOSITION | MF_GRAYED);
        // The greyed popup stands on the menu bar itself, which is not repainted by changing its
        // state.
        DrawMenuBar();
        return;
    }
    const CConfiguration* config = g_pConfiguration;
    // The camera's settings are reached through the tool bar.
    SetItemState(m_hMenu, ID_CAMERA_SETTINGS, MF_GRAYED);
    EnableMenuItem(m_hMenu, kImageProcessingPopup, MF_BYPOSITION | MF_ENABLED);
    DrawMenuBar();
    SetItemState(m_hMenu, ID_CAMERA_SPECIAL, camera->HasSpecialSettings() ? 0 : MF_GRAYED);
    SetItemState(m_hMenu, ID_IMAGE_PLUGIN_ENABLE, camera->IsEffectChainOn() ? MF_CHECKED : 0);
    SetItemState(m_hMenu, ID_PATTERN_ENABLE, config != nullptr && config->m_nPatEnable ? MF_CHECKED : 0);
    SetItemState(m_hMenu, ID_CAMERA_ALL, config != nullptr && config->m_nAllCameras ? MF_CHECKED : 0);
    // Exactly one of the two Bayer entries is ticked: every value other than 1 counts as the high
    // quality one.
    const bool bilinear = camera->GetBayerInterpolation() == 1;
    SetItemState(m_hMenu, ID_IMAGE_BAYER_BILINEAR, bilinear ? MF_CHECKED : 0);
    SetItemState(m_hMenu, ID_IMAGE_BAYER_HIGH, bilinear ? 0 : MF_CHECKED);
    // Devices of kind 0 get no register entry; OnMenuSelect tells the user so when the greyed
    // entry is pointed at.
    SetItemState(m_hMenu, ID_CAMERA_REGISTER, camera->GetDeviceKind() == 0 ? MF_GRAYED : 0);
    SetItemState(m_hMenu, ID_DOT_FILTER, 0);
    // Only a pattern object the camera holds has a window of its own.
    SetItemState(m_hMenu, ID_PATTERN_PROPERTY, camera->GetPatternInstance() != nullptr ? 0 : MF_GRAYED);
}

// Returns true for every id it knows, even when there was no camera or configuration to act on,
// and false only for ids that are not its own.
bool CMainFrame::OnCameraCommand(UINT id)
{
    CVelCamera* camera = m_pCameraFactory->GetCurrentCamera();
    CConfiguration* config = g_pConfiguration;
    switch (id) {
    case ID_CAMERA_ALL:
        if (config != nullptr) {
            // The stored number is turned into 0 or 1, whatever non-zero value it held, and the
            // menu follows it.
            config->m_nAllCameras = config->m_nAllCameras ? 0 : 1;
            TickItem(m_hMenu, id, config->m_nAllCameras != 0);
        }
        return true;
    case ID_CAMERA_DETECT: {
        // Detection closes the cameras; one that played plays again.
        const bool playing = m_pCameraFactory->GetState() == CameraFactoryPlaying;
        // The enumeration holds up this thread, so the wait window is shown before it and hidden
        // straight after.
        m_waitDialog.Show();
        ReEnumerateCameras();
        m_waitDialog.Hide();
        const int count = m_pCameraFactory->GetCameraCount();
        // The state was noted before the cameras closed; with none found there is nothing to play.
        if (playing && count >= 1)
            OnPlay();
        std::wstring found = SkinTextOr(L"CamerasFound");
        // The count is put in by search and not by a format call, so a skin text with other
        // percent signs does no harm. With two cameras "%s found" becomes "2 found", and a text
        // without the mark gets " 2" at its end.
        const size_t at = found.find(L"%s");
        if (at != std::wstring::npos)
            found.replace(at, 2, std::to_wstring(count));
        else
            found += L" " + std::to_wstring(count);
        ShowStatusNote(found.c_str());
        return true;
    }
    case ID_PATTERN_PROPERTY:
        // The camera hands its pattern object the frame window to open its
        // own window over.
        if (camera != nullptr)
            camera->NotifyPatternWindow();
        return true;
    case ID_CAMERA_SPECIAL:
        if (camera != nullptr)
            camera->ShowSetupDialog();
        return true;
    case ID_IMAGE_PLUGIN_ENABLE:
        if (camera != nullptr) {
            // The switch belongs to the camera and not to the configuration, so the new value is
            // worked out from the camera's own state.
            const int on = camera->IsEffectChainOn() ? 0 : 1;
            camera->SetEffectChainOn(on);
            TickItem(m_hMenu, id, on != 0);
            // The tick shows only when the menu opens again, and a chain of
            // no effects changes no picture: the status line says what the
            // switch did.
            const wchar_t* note = !on ? L"EffectsOff" : camera->GetEffectCount() > 0 ? L"EffectsOn" : L"EffectsOnNone";
            ShowStatusNote(SkinTextOr(note).c_str());
        }
        return true;
    case ID_IMAGE_BAYER_HIGH:
    case ID_IMAGE_BAYER_BILINEAR: {
        // Both ticks are set together so the two entries act as one choice. The menu changes even
        // when no camera takes the setting.
        const bool bilinear = id == ID_IMAGE_BAYER_BILINEAR;
        TickItem(m_hMenu, ID_IMAGE_BAYER_HIGH, !bilinear);
        TickItem(m_hMenu, ID_IMAGE_BAYER_BILINEAR, bilinear);
        if (camera != nullptr)
            camera->SetBayerInterpolation(bilinear ? 1 : 0);
        return true;
    }
    case ID_IMAGE_REMOVE_BLACK:
        // The flag lives in the frame and is given to all cameras of the factory, not just the
        // current one.
        m_bRemoveBlack = m_bRemoveBlack ? 0 : 1;
        TickItem(m_hMenu, id, m_bRemoveBlack != 0);
        m_pCameraFactory->SetDeadPixelRemovalAll(m_bRemoveBlack);
        return true;
    case ID_PATTERN_ENABLE:
        if (config != nullptr) {
            config->m_nPatEnable = config->m_nPatEnable ? 0 : 1;
            TickItem(m_hMenu, id, config->m_nPatEnable != 0);
            // The new value is stored first and then handed to every camera, so configuration and
            // cameras agree.
            m_pCameraFactory->SetPatternEnabledAll(config->m_nPatEnable);
        }
        return true;
    default: return false;
    }
}

LRESULT CMainFrame::OnInitMenuPopup(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    // The message is left unhandled so that the default handling still takes place.
    handled = FALSE;
    const auto popup = reinterpret_cast<HMENU>(wParam);
    // GetMenuState gives -1 for a menu without the entry, which singles out the popup that holds
    // undo and redo.
    if (popup == nullptr || ::GetMenuState(popup, ID_EDIT_UNDO, MF_BYCOMMAND) == static_cast<UINT>(-1))
        return 0;
    // Must come before the history is asked what it can undo or redo, so that the answer covers
    // the latest edits.
    NoteEdits();
    // The history belongs to one image. With another picture current both entries are grey, and
    // two null pointers do not count as a match.
    const bool own = m_pCurrentImage == m_pHistoryImage && m_pHistoryImage != nullptr;
    ::EnableMenuItem(popup, ID_EDIT_UNDO, MF_BYCOMMAND | (own && m_history.CanUndo() ? MF_ENABLED : MF_GRAYED));
    ::EnableMenuItem(popup, ID_EDIT_REDO, MF_BYCOMMAND | (own && m_history.CanRedo() ? MF_ENABLED : MF_GRAYED));
    return 0;
}

// ---- what the user is told ----

void CMainFrame::ShowStatusNote(const wchar_t* text)
{
    // The status bar is reached through the panels, so a note given before they exist is dropped.
    if (!m_view.HasPanels())
        return;
    CWndStatus& status = m_view.GetBody().GetBottomBar().GetStatus();
    if (status.m_hWnd != nullptr)
        status.ShowNote(text);
}

void CMainFrame::TellUser(const wchar_t* key, UINT icon)
{
    ::MessageBoxW(m_hWnd, SkinTextOr(key).c_str(), MessageCaption(m_hWnd).c_str(), MB_OK | icon);
}

LRESULT CMainFrame::OnMenuSelect(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    handled = FALSE;
    // The low word is a command id only for plain entries; for a popup it is a position, which is
    // why MF_POPUP is ruled out below.
    const UINT id = LOWORD(wParam), flags = HIWORD(wParam);
    const wchar_t* key = nullptr;
    // Only a greyed entry gets an explanation. Flags of 0xFFFF with no menu handle report that the
    // menu has closed.
    if (flags != 0xFFFF && (flags & MF_POPUP) == 0 && (flags & (MF_GRAYED | MF_DISABLED)) != 0 && lParam != 0) {
        // The reason depends on the camera: without one that is the cause, and with one the entry
        // is grey because this camera lacks the feature or, for the settings, because they are
        // reached elsewhere.
        CVelCamera* camera = m_pCameraFactory->GetCurrentCamera();
        switch (id) {
        case ID_CAMERA_SETTINGS: key = camera != nullptr ? L"hCameraSettings" : L"hNoCamera"; break;
        case ID_CAMERA_SPECIAL: key = camera != nullptr ? L"hNoSpecial" : L"hNoCamera"; break;
        case ID_CAMERA_REGISTER: key = camera != nullptr ? L"hNoRegisters" : L"hNoCamera"; break;
        case ID_PATTERN_PROPERTY: key = camera != nullptr ? L"hNoPatternObject" : L"hNoCamera"; break;
        // UpdateMenuStates greys these only when there is no camera, so one reason is enough.
        case ID_CAMERA_ALL:
        case ID_IMAGE_BAYER_BILINEAR:
        case ID_IMAGE_BAYER_HIGH:
        case ID_DOT_FILTER: key = L"hNoCamera"; break;
        case ID_EDIT_UNDO: key = L"hNothingToUndo"; break;
        case ID_EDIT_REDO: key = L"hNothingToRedo"; break;
        default: break;
        }
    }
    if (key != nullptr) {
        ShowStatusNote(SkinTextOr(key).c_str());
        // Remembers that the note in the status line came from here. Moving on to an enabled entry
        // or closing the menu then clears it once, while notes from commands, such as the number
        // of cameras found, are left standing.
        m_bMenuNote = true;
    } else if (m_bMenuNote) {
        ShowStatusNote(L"");
        m_bMenuNote = false;
    }
    return 0;
}
