/*
 * Runs the program's main window, from the check for another running copy to the saving of the
 * settings at the end. MakeMainWindow makes frames until one opens, the running copy takes over,
 * or the time is up. OnCreate then builds in a fixed order: plug-ins, cameras, audio, view, live
 * image, tray icon. Menu picks and tray choices pass through OnCommand to DoCommand, camera keys
 * come in by PreTranslateMessage, and both end in the same handlers, which drive the camera
 * factory. Closing runs through CloseSteps, OnDestroy and the destructor, and since these can
 * overlap, each must bear that an earlier one has already released something.
 */
#include "measure/shell/MainFrame.h"

#include <commdlg.h>

#include <cwchar>
#include <string>

#include "measure/settings/CameraConfig.h"
#include "measure/settings/Configuration.h"
#include "measure/elements/DTImage.h"
#include "measure/shell/DlgMeasureExtra.h"
#include "measure/shell/MeasureExport.h"
#include "measure/settings/MeasureExtraConfig.h"
#include "Panels/WndColour.h"
#include "Qeno/Qeno.h"
#include "Quadrel/EffectFactory.h"
#include "Panels/PanelMessage.h"
#include "Panels/WndDetail.h"
#include "measure/shell/SkinText.h"
#include "measure/shell/PlugInLoad.h"
#include "measure/shell/StartupLog.h"
#include "measure/shell/StripProjects.h"
#include "measure/capture/VelAudioFactory.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"
#include "measure/settings/ProgramCodes.h"

// Windows gives the same number to every process that registers the same string, so separate
// copies can talk to each other with these. The numbers are known at run time only and cannot
// serve as case labels.
const UINT WM_FRAME_IDENTIFY = RegisterWindowMessageW(LENSMARK_FRAME_IDENTIFY);
const UINT WM_FRAME_CREATED = RegisterWindowMessageW(LENSMARK_FRAME_CREATED);
const UINT WM_RECORDING_STOPPED = RegisterWindowMessageW(LENSMARK_RECORDING_STOPPED);
const UINT WM_CAMERA_SNAPSHOT = RegisterWindowMessageW(LENSMARK_CAMERA_SNAPSHOT);

CMainFrame* g_pMainFrame = nullptr;

namespace {

// The smallest size, in pixels, that the user can drag the window to; OnGetMinMaxInfo hands it to
// Windows. It counts the whole window, with borders and title.
constexpr int kMinTrackWidth = 1024;
constexpr int kMinTrackHeight = 720;
// The tool bar's record and stop-recording buttons share a place.
constexpr int kToolRecordId = 25;
constexpr int kToolStopRecordingId = 26;

// Carries the search through the one LPARAM that EnumWindows passes on: self goes in, found comes
// out, and found stays null when no window answers.
struct FindOther {
    HWND self;
    HWND found;
};

// EnumWindows calls this for one top-level window after another. TRUE goes on to the next window,
// FALSE ends the search at the first match.
BOOL CALLBACK FindOtherInstance(HWND window, LPARAM data)
{
    auto* find = reinterpret_cast<FindOther*>(data);
    if (window == find->self)
        return TRUE;
    DWORD_PTR answer = 0;
    // A plain SendMessage would hang this start behind a window that does not respond. Here a hung
    // window is given up, others get at most two seconds, and a zero return (failure or timeout)
    // passes the window over.
    if (!SendMessageTimeoutW(window, WM_FRAME_IDENTIFY, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer))
        return TRUE;
    // A window counts as another copy when it answers with the message's own number. A foreign
    // window that leaves the message to DefWindowProc answers 0.
    if (answer != WM_FRAME_IDENTIFY)
        return TRUE;
    find->found = window;
    return FALSE;
}

}  // namespace

// Puts the icon in the tray. The shell reports mouse events on it to the owner as WM_TRAY_NOTIFY,
// which OnTrayNotify reads. The result says whether the shell took the icon, and Remove depends on
// that same flag.
bool CTrayIcon::Add(HWND owner, HICON icon, const wchar_t* tip)
{
    m_data = {};
    m_data.cbSize = sizeof(m_data);
    m_data.hWnd = owner;
    m_data.uID = 0;
    m_data.uCallbackMessage = WM_TRAY_NOTIFY;
    m_data.uFlags = NIF_MESSAGE | NIF_ICON;
    m_data.hIcon = icon;
    if (tip != nullptr) {
        m_data.uFlags |= NIF_TIP;
        // The structure was zeroed above, so copying one character less than the array holds
        // leaves a terminator: a longer tip is cut short.
        wcsncpy(m_data.szTip, tip, ARRAYSIZE(m_data.szTip) - 1);
    }
    m_bAdded = Shell_NotifyIconW(NIM_ADD, &m_data) != FALSE;
    return m_bAdded;
}

// May be called repeatedly, or without a successful Add: the flag makes the further calls do
// nothing. The shell finds the icon by the window and id that Add left in m_data.
void CTrayIcon::Remove()
{
    if (!m_bAdded)
        return;
    Shell_NotifyIconW(NIM_DELETE, &m_data);
    m_bAdded = false;
}

// Makes the frame known through g_pMainFrame and the panel frame before any window exists. The
// effect and pattern factories made here are stand-bys that LoadPlugIns replaces when plug-ins
// load.
CMainFrame::CMainFrame(const wchar_t* mutexName)
    : m_pCameraFactory(std::make_unique<CVelCameraFactory>()), m_pAudioFactory(std::make_unique<CVelAudioFactory>()),
      m_pEffectFactory(std::make_unique<Quadrel::CEffectFactory>()),
      m_pPatternFactory(std::make_unique<Quadrel::CPatternFactory>()), m_pszMutexName(mutexName)
{
    g_pMainFrame = this;
    SetPanelFrame(this);
    InstallCameraDialogs();
    // While m_bHide is set, OnSize hides the window again; the tray's double click and its show
    // command clear it.
    if (g_pConfiguration != nullptr)
        m_bHide = g_pConfiguration->m_nRunAtShow != 0;
}

CMainFrame::~CMainFrame()
{
    // After a normal close OnDestroy has already released the media, so this is a second call and
    // must do no harm.
    ReleaseMedia();
    m_waitDialog.End();
    m_trayIcon.Remove();
    if (m_hMutex != nullptr)
        CloseHandle(m_hMutex);
    // A window destroyed without its close steps still lets go of its cameras
    // before the factory goes.
    m_pCameraFactory->SetObserver(nullptr);
    m_pCameraFactory->SetShell(nullptr);
    if (m_pCameraFactory->GetState() != CameraFactoryClosed)
        m_pCameraFactory->CloseAll();
    // The globals here and below are cleared only if they still point at this frame's objects, so
    // that another frame's pointers are left alone.
    if (g_pPatternFactory == m_pPatternFactory.get())
        g_pPatternFactory = nullptr;
    if (g_pEffectFactory == m_pEffectFactory.get())
        g_pEffectFactory = nullptr;
    // The explicit resets fix the order of destruction, whatever order the members are declared
    // in: patterns, effects, audio, then cameras. The camera dialogs stay installed until the
    // camera factory is gone.
    m_pPatternFactory.reset();
    m_pEffectFactory.reset();
    m_pAudioFactory.reset();
    m_pCameraFactory.reset();
    RemoveCameraDialogs();
    if (g_pMainFrame == this)
        g_pMainFrame = nullptr;
    if (GetPanelFrame() == this)
        SetPanelFrame(nullptr);
}

// Sees messages before they are dispatched. A camera key is acted on here but not swallowed: the
// message still goes on to the frame's accelerators. Returning FALSE early, as for an edit field,
// skips the accelerators and lets the field have the key.
BOOL CMainFrame::PreTranslateMessage(MSG* message)
{
    if (message->message == WM_KEYDOWN) {
        HandleCameraKey(message->wParam);
        // A text field undoes its own typing.
        wchar_t kind[16] = L"";
        if ((message->wParam == 'Z' || message->wParam == 'Y') && ::GetClassNameW(message->hwnd, kind, 16) > 0 &&
            ::lstrcmpiW(kind, L"Edit") == 0)
            return FALSE;
        // The picture holds the mouse while the pointer is over it, and a
        // window that holds the mouse gets no accelerator: the frame's keys
        // (all with Ctrl) take it back, unless a button is down for a drag.
        if (::GetKeyState(VK_CONTROL) < 0 && ::GetCapture() != nullptr && ::GetKeyState(VK_LBUTTON) >= 0 &&
            ::GetKeyState(VK_RBUTTON) >= 0)
            ::ReleaseCapture();
    }
    return WTL::CFrameWindowImpl<CMainFrame>::PreTranslateMessage(message);
}

// Returning -1 makes CreateEx fail. MakeMainWindow then asks IsSecondInstance and HandedOver to
// tell a running copy from a real failure, so both flags must be set before the return.
LRESULT CMainFrame::OnCreate(UINT, WPARAM, LPARAM, BOOL&)
{
    m_waitDialog.Start();

    m_hMutex = CreateMutexW(nullptr, FALSE, m_pszMutexName);
    // Read at once, before another call can overwrite it: CreateMutexW succeeds for an existing
    // name too, and only the last error tells. Access denied means that the name exists but
    // belongs to a copy this one may not open. Nobody takes ownership of the mutex; its existence
    // is the signal.
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
        FindOther find = {m_hWnd, nullptr};
        EnumWindows(FindOtherInstance, reinterpret_cast<LPARAM>(&find));
        // Null when the other copy holds the mutex but has no window that answers, as while it
        // starts or ends. m_bHandedOver then stays false and MakeMainWindow tries again.
        if (find.found != nullptr) {
            ::SetForegroundWindow(find.found);
            ::ShowWindow(find.found, SW_RESTORE);
            m_bHandedOver = true;
        }
        m_bSecondInstance = 1;
        return -1;
    }

    // Sets the global effect and pattern pointers, so the steps after this one find both factories
    // in place.
    LoadPlugIns();
    StartupMark("plug-ins");
    // Enumeration may make a camera current before the frame listens: the
    // menus and panels are brought up to date from the factory below.
    m_pCameraFactory->OpenAll();
    m_pCameraFactory->SetObserver(this);
    m_pCameraFactory->SetShell(this);
    StartupMark("cameras");
    m_pAudioFactory->Enumerate();
    StartupMark("audio");

    m_hMenu = GetMenu();
    if (m_hMenu != nullptr)
        QenoTranslateMenu(m_hMenu);

    CreateView();
    StartupMark("view");

    if (WTL::CAppModule* module = WTL::AtlGetAppModule()) {
        if (WTL::CMessageLoop* loop = module->GetMessageLoop()) {
            // From here on the loop calls PreTranslateMessage and the idle handler through plain
            // pointers to this frame; OnDestroy must take them out again. Without a loop the
            // camera keys do not work.
            loop->AddMessageFilter(this);
            loop->AddIdleHandler(this);
        }
    }

    CreateLiveImage();
    StartupMark("live-image");
    UpdateMenuStates();
    ::DragAcceptFiles(m_hWnd, TRUE);
    RegisterDeviceNotifications();
    CenterWindow(nullptr);

    // Comes after the view and the live image, because OnPlay puts the live image on the surface
    // before it starts the cameras. Cameras that already play are left alone.
    if (m_pCameraFactory->GetCameraCount() >= 1 && g_pConfiguration != nullptr &&
        g_pConfiguration->m_nPreviewAtRun != 0 && m_pCameraFactory->GetState() != CameraFactoryPlaying) {
        OnPlay();
    }
    StartupMark("play");
    CreateMedia();

    HICON icon = LoadIconW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    m_trayIcon.Add(m_hWnd, icon, L"This is a SystemTray example");
    // Posted, not sent: the message is handled once the creation has returned and the message loop
    // runs.
    PostMessageW(WM_FRAME_CREATED, 0, 0);
    m_waitDialog.Hide();
    StartupMark("created", true);
    return 0;
}

// Returns one of three results: a frame that is open, handedOver when the running copy was brought
// to the front, or a failure text. With otherCopyWait at 1000 and attempts that take no time, it
// tries at 0, 250, 500, 750 and 1000 ms and then reports the failure.
MainWindowStart MakeMainWindow(const wchar_t* mutexName, RECT rect, DWORD otherCopyWait)
{
    MainWindowStart start;
    const ULONGLONG began = ::GetTickCount64();
    for (;;) {
        start.frame = std::make_unique<CMainFrame>(mutexName);
        if (start.frame->CreateEx(nullptr, rect) != nullptr)
            return start;
        // Taken before the frame is destroyed, since the calls in its destructor may change the
        // last error that the failure text is made from.
        const DWORD error = ::GetLastError();
        if (!start.frame->IsSecondInstance()) {
            start.frame.reset();
            start.failure = L"The main window could not be made: " + SystemErrorText(error);
            return start;
        }
        const bool handedOver = start.frame->HandedOver();
        // The frame must go before the wait. A mutex handle it still held would keep the name
        // alive, and the next attempt would take this very process for another copy.
        start.frame.reset();
        if (handedOver) {
            start.handedOver = true;
            return start;
        }
        if (::GetTickCount64() - began >= otherCopyWait) {
            start.failure = L"Lensmark is already running but shows no window. End Lensmark.exe in the Task "
                            L"Manager and start the program again.";
            return start;
        }
        ::Sleep(250);
    }
}

// Chooses where the factories come from. The test looks at the effects alone: a load without
// effects is replaced as a whole by one made here, if the program folder is known. A factory that
// is still missing leaves the constructor's own in place.
void CMainFrame::LoadPlugIns()
{
    // Loaded beside the start when the program began a load; here otherwise.
    LoadedPlugIns loaded = TakeLoadedPlugIns();
    const CConfiguration* config = g_pConfiguration;
    if (!loaded.effects && config != nullptr && config->m_pszProgramDir != nullptr)
        loaded = LoadPlugInsFrom(config->m_pszProgramDir, config->m_nLanguage);
    if (loaded.effects)
        m_pEffectFactory = std::move(loaded.effects);
    if (loaded.patterns)
        m_pPatternFactory = std::move(loaded.patterns);
    // Set after the moves, which destroy the constructor's factories: a pointer taken earlier
    // would dangle.
    g_pEffectFactory = m_pEffectFactory.get();
    g_pPatternFactory = m_pPatternFactory.get();
}

int CMainFrame::FactoryState() const { return m_pCameraFactory->GetState(); }

// Does nothing without a camera. F2 and F9 are switches on the factory's state: F2 records or
// stops, F9 plays or pauses. The state is read once, before a handler can change it.
void CMainFrame::HandleCameraKey(WPARAM key)
{
    if (m_pCameraFactory->GetCameraCount() < 1)
        return;
    const bool playing = FactoryState() == CameraFactoryPlaying;
    switch (key) {
    case VK_F12: OnSnapshot(); break;
    case VK_F2:
        if (playing)
            OnStop();
        else
            OnRecord();
        break;
    case VK_F9:
        if (playing)
            OnPause();
        else
            OnPlay();
        break;
    case VK_F11: OnStop(); break;
    default: break;
    }
}

// Plays either the strip's video or the cameras. The video has its turn only while the cameras are
// not playing; if they are, control falls through to the live part even with a video in view.
void CMainFrame::OnPlay()
{
    // A video of the strip in view plays itself; the live entry, chosen in
    // the strip, brings the cameras back.
    if (CProjectVideo* video = CurrentVideo()) {
        if (FactoryState() != CameraFactoryPlaying) {
            // The zoom panel's position bar follows it.
            CWndDetail* host = GetSettingsHost();
            // Set before Play, so that the position bar is already connected when the video
            // starts.
            if (host != nullptr && m_pProjects != nullptr)
                m_pProjects->SetProgressWindow(host->GetZoom().m_hWnd);
            if (video->Play() == 0) {
                // Its file may have gone, or no decoder on this machine reads it.
                const std::wstring message = ShellSkinTextWith(L"eVideoNotPlayed", {video->GetPath()});
                ::MessageBoxW(m_hWnd, message.c_str(), MessageCaption(m_hWnd).c_str(), MB_OK | MB_ICONWARNING);
                return;
            }
            ShowPanel(lensmark::kPanelZoom);
            if (host != nullptr)
                host->GetZoom().ShowVideo();
            return;
        }
    }
    m_bResume = 0;
    // The live image replaces the strip picture on the surface before the cameras start to
    // deliver.
    if (m_pDirectUI != nullptr && m_pLiveImage != nullptr)
        m_pDirectUI->SetImage(m_pLiveImage.get(), 1);
    ShowPanel(lensmark::kPanelZoom);
    const int allCameras = g_pConfiguration != nullptr ? g_pConfiguration->m_nAllCameras : 0;
    m_pCameraFactory->StartAll(allCameras);
}

// Finds the strip entry whose image is the one in view, comparing pointers. Gives null for the
// live image, for no image, and, through the dynamic_cast, for an entry that is not a video.
CProjectVideo* CMainFrame::CurrentVideo() const
{
    CDTImage* image = m_pCurrentImage;
    if (m_pProjects == nullptr || image == nullptr || image == m_pLiveImage.get())
        return nullptr;
    for (int i = 0; i < m_pProjects->GetCount(); ++i) {
        CStripProject* entry = m_pProjects->GetAt(i);
        if (entry->GetImage() == image)
            return dynamic_cast<CProjectVideo*>(entry);
    }
    return nullptr;
}

void CMainFrame::OnPause()
{
    if (CProjectVideo* video = CurrentVideo()) {
        // A video that is in view but not the one playing is no target for the pause; the cameras
        // are paused instead.
        if (video == CProjectVideo::GetPlaying()) {
            video->Pause();
            return;
        }
    }
    m_pCameraFactory->PauseAll();
}

void CMainFrame::OnStop() { m_pCameraFactory->StopAll(); }

// Asks for the snapshot first and starts the cameras afterwards if they were not playing.
// Automatic snapping is started only on that second path, when the settings ask for it.
void CMainFrame::OnSnapshot()
{
    const int state = FactoryState();
    if (state == CameraFactoryClosed)
        return;
    m_pCameraFactory->RequestSnapshotAll();
    if (state == CameraFactoryPlaying)
        return;
    OnPlay();
    if (g_pConfiguration != nullptr && g_pConfiguration->m_nAutoSnap != 0)
        m_pCameraFactory->StartAutoSnapAll();
}

void CMainFrame::OnRecord()
{
    // Read before the recording starts, so the test at the end asks whether the cameras played
    // when the user gave the command, whatever StartRecordingAll does to the state.
    const int state = FactoryState();
    if (state == CameraFactoryClosed)
        return;
    KeepRecordingFolder();
    m_pCameraFactory->StartRecordingAll();
    // The two buttons are swapped by hand, one shown and the other hidden. A missing tool bar or
    // button is passed over and does not hold up the recording.
    if (CWndTool* tool = ToolBar()) {
        if (QenoWindowBase* stopRecording = tool->FindControl(kToolStopRecordingId))
            stopRecording->ShowWindow(SW_SHOW);
        if (QenoWindowBase* record = tool->FindControl(kToolRecordId))
            record->ShowWindow(SW_HIDE);
    }
    if (state != CameraFactoryPlaying)
        OnPlay();
}

void CMainFrame::OnCameraSettings()
{
    if (CVelCamera* camera = m_pCameraFactory->GetCurrentCamera())
        camera->ShowSettingsDialog(m_hWnd, 0);
}

// The orderly end, run once however often it is called: from OnClose, or from OnEndSession when
// the logon ends. It changes the settings in memory only; Save follows in OnDestroy or
// OnEndSession.
void CMainFrame::CloseSteps()
{
    if (m_bClosed)
        return;
    m_bClosed = true;
    m_waitDialog.Show();
    UnregisterDeviceNotifications();
    StopSlideShow();
    // The camera panel opens the next time the way it is left now.
    if (g_pConfiguration != nullptr) {
        CWndColour* colour = ColourPanel();
        g_pConfiguration->m_nShowColorSet = colour != nullptr && !colour->IsCollapsed() ? 1 : 0;
    }
    // The device path, not the name: names follow the enumeration order.
    CVelCamera* current = m_pCameraFactory->GetCurrentCamera();
    if (g_pConfiguration != nullptr && current != nullptr && current->m_pszName != nullptr &&
        current->m_pszName[0] != 0) {
        g_pConfiguration->SetCamera(current->m_pszDevicePath);
    }
    CloseCameras();
    m_pAudioFactory->Clear();
    // The loader keeps the recents it did not reach; the list it writes back
    // comes from the strip, which empties only after it.
    StopRecents();
    if (m_pProjects != nullptr)
        m_pProjects->Clear();
    if (g_pConfiguration != nullptr) {
        WINDOWPLACEMENT placement = {};
        // GetWindowPlacement fails unless the length is filled in first.
        placement.length = sizeof(placement);
        RECT rect;
        const bool normal = ::GetWindowPlacement(m_hWnd, &placement) &&
                            (placement.showCmd == SW_SHOWNORMAL || placement.showCmd == SW_SHOW ||
                             placement.showCmd == SW_SHOWNOACTIVATE || placement.showCmd == SW_SHOWNA) &&
                            GetWindowRect(&rect);
        // Stores 0 for a window in a normal show state, and 1 for other states or when one of the
        // queries fails.
        g_pConfiguration->m_nMaxiMized = normal ? 0 : 1;
    }
    m_waitDialog.End();
}

LRESULT CMainFrame::OnClose(UINT, WPARAM, LPARAM, BOOL& handled)
{
    CloseSteps();
    // Passes WM_CLOSE on to the default handling, which destroys the window and so leads to
    // OnDestroy.
    handled = FALSE;
    return 0;
}

LRESULT CMainFrame::OnActivate(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_pDirectUI != nullptr)
        m_pDirectUI->ResetLostDevice();
    return 0;
}

// Reached after a normal close and also when OnCreate returned -1, so members may be unset and the
// cameras already closed.
LRESULT CMainFrame::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    // Destroyed without the close steps: the cameras stop drawing before the
    // live image leaves the surface, which still exists here.
    CloseCameras();
    ReleaseMedia();
    ReleaseLiveImage();
    if (WTL::CAppModule* module = WTL::AtlGetAppModule()) {
        if (WTL::CMessageLoop* loop = module->GetMessageLoop()) {
            // The loop keeps plain pointers to this frame; left in, they would be called after the
            // frame is gone.
            loop->RemoveMessageFilter(this);
            loop->RemoveIdleHandler(this);
        }
    }
    if (m_hMutex != nullptr) {
        CloseHandle(m_hMutex);
        // Nulled so that the destructor does not close the handle twice. Once the last handle is
        // closed the name is free, and a waiting copy can start.
        m_hMutex = nullptr;
    }
    // A second copy must not save: it would write its own settings over those of the copy that is
    // running.
    if (!m_bSecondInstance && g_pConfiguration != nullptr)
        g_pConfiguration->Save();
    handled = FALSE;
    return 0;
}

// Cameras are closed and the settings written only when the logon really
// ends: a cancelled shutdown leaves the program running as it was.
LRESULT CMainFrame::OnEndSession(UINT, WPARAM ending, LPARAM, BOOL& handled)
{
    if (ending) {
        CloseSteps();
        // Windows may end the process once this message is answered, so the save cannot wait for
        // OnDestroy.
        if (g_pConfiguration != nullptr)
            g_pConfiguration->Save();
    }
    handled = FALSE;
    return 0;
}

LRESULT CMainFrame::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    info->ptMinTrackSize.x = kMinTrackWidth;
    info->ptMinTrackSize.y = kMinTrackHeight;
    return 0;
}

LRESULT CMainFrame::OnSize(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    // A minimised window has no room to lay out, so the panels keep the places they had.
    if (wParam != SIZE_MINIMIZED)
        UpdateLayout();
    if (m_bHide)
        ShowWindow(SW_HIDE);
    handled = FALSE;
    return 0;
}

LRESULT CMainFrame::OnTrayNotify(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    switch (LOWORD(lParam)) {
    // Switches between hidden and maximised. Clearing m_bHide first matters: showing the window
    // sends WM_SIZE, and OnSize would hide it again.
    case WM_LBUTTONDBLCLK: {
        m_bHide = 0;
        const bool visible = IsWindowVisible() != FALSE;
        ::SetForegroundWindow(m_hWnd);
        ShowWindow(visible ? SW_HIDE : SW_SHOWMAXIMIZED);
        break;
    }
    case WM_RBUTTONDOWN: ShowTrayMenu(); break;
    default: break;
    }
    return 0;
}

void CMainFrame::ShowTrayMenu()
{
    HMENU menu = LoadMenuW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(IDR_TRAYMENU));
    if (menu == nullptr)
        return;
    // A menu resource is loaded as a menu bar, which cannot be tracked; its first submenu is the
    // one that pops up. The pick arrives at this window as WM_COMMAND with a zero lParam and takes
    // the user's path in OnCommand.
    HMENU popup = GetSubMenu(menu, 0);
    if (popup != nullptr) {
        QenoTranslateMenu(popup);
        POINT cursor;
        GetCursorPos(&cursor);
        TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
    }
    // Destroys the popup too, since a submenu goes with its parent.
    DestroyMenu(menu);
}

// Turns a COLORREF, which keeps red in the lowest byte, into opaque ARGB with blue lowest.
// RGB(255, 128, 0) is 0x000080FF as a COLORREF and is stored as 0xFFFF8000.
void CMainFrame::StoreBackgroundColor(COLORREF color)
{
    if (g_pConfiguration == nullptr)
        return;
    g_pConfiguration->m_nBackgroundColor = 0xFF000000u | (static_cast<uint32_t>(GetRValue(color)) << 16) |
                                           (static_cast<uint32_t>(GetGValue(color)) << 8) | GetBValue(color);
}

namespace {
// A hook for the colour dialog, which passes its own handle here. Returning 0 leaves the message
// to the dialog's own handling.
UINT_PTR CALLBACK CenterOnOwner(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        ATL::CWindow window(dialog);
        window.CenterWindow(::GetParent(dialog));
    }
    return 0;
}
}  // namespace

namespace {
// An explorer-style file dialog hands its hook a child of the dialog: the
// dialog itself is that child's parent.
UINT_PTR CALLBACK CenterFileDialog(HWND child, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        HWND dialog = ::GetParent(child);
        ATL::CWindow window(dialog != nullptr ? dialog : child);
        window.CenterWindow(::GetWindow(window, GW_OWNER));
    }
    return 0;
}
}  // namespace

// Meant for dialogs opened with OFN_EXPLORER and OFN_ENABLEHOOK. An old-style dialog would pass
// itself as the child, and the hook would then centre its parent.
LPOFNHOOKPROC CMainFrame::GetFileDialogHook() { return CenterFileDialog; }

void CMainFrame::OnBackgroundColor()
{
    // Static, so the colours the user mixes last until the program ends; they start out black.
    static COLORREF customColors[16] = {};
    CHOOSECOLORW choose = {};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = m_hWnd;
    choose.lpCustColors = customColors;
    choose.Flags = CC_ENABLEHOOK;
    choose.lpfnHook = CenterOnOwner;
    if (!ChooseColorW(&choose))
        return;
    StoreBackgroundColor(choose.rgbResult);
    // Reads the stored value back because the surface takes the converted ARGB colour, not the
    // COLORREF in rgbResult.
    if (m_pDirectUI != nullptr && g_pConfiguration != nullptr)
        m_pDirectUI->SetBackgroundColor(g_pConfiguration->m_nBackgroundColor);
}

LRESULT CMainFrame::OnCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // A control's notice is no command of the user's.
    if (lParam != 0)
        return DoCommand(wParam, handled);
    // Some commands take seconds (an export writes a picture of many
    // megabytes): the hourglass shows meanwhile. Afterwards the window is
    // painted anew, so that no menu or box stays drawn over the picture.
    const HCURSOR pointer = ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
    const LRESULT result = DoCommand(wParam, handled);
    ::SetCursor(pointer);
    // The command may have destroyed the window, and then there is nothing left to paint.
    if (IsWindow()) {
        if (m_pDirectUI != nullptr)
            m_pDirectUI->Redraw();
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    return result;
}

// Handles its own ids first, then offers the rest to the camera, dialog and save handlers in turn;
// the first that accepts ends the search. An id that nobody takes leaves handled FALSE, so the
// message goes on.
LRESULT CMainFrame::DoCommand(WPARAM wParam, BOOL& handled)
{
    switch (LOWORD(wParam)) {
    case ID_APP_EXIT:
    // Posted, so that the command finishes and OnCommand repaints before the window starts to
    // close.
    case ID_TRAY_QUIT: PostMessageW(WM_CLOSE, 1, 0); return 0;
    case ID_TRAY_SHOW:
        // As the double click does: a frame shown from the tray stays shown.
        m_bHide = 0;
        ::SetForegroundWindow(m_hWnd);
        ShowWindow(SW_RESTORE);
        return 0;
    case ID_MEASURE_EXTRA:
        if (g_pMeasureExtra != nullptr) {
            CDlgMeasureExtra dialog(g_pMeasureExtra);
            dialog.DoModal(m_hWnd);
        }
        return 0;
    case ID_FILE_OPEN: OnFileOpen(); return 0;
    case ID_TOOL_BACKGROUND: OnBackgroundColor(); return 0;
    // The colours and the effects are set in the camera panel: the entries
    // say so.
    case ID_IMAGE_COLOR: TellUser(L"eMenuColour"); return 0;
    case ID_IMAGE_PLUGIN: TellUser(L"eMenuPlugIn"); return 0;
    case ID_CAMERA_SETTINGS: OnCameraSettings(); return 0;
    case ID_TOOL_CHECK_RULER: OnCheckRuler(); return 0;
    case ID_MEASURE_LOAD: OnMeasureLoad(); return 0;
    case ID_FUSE: OnFuse(); return 0;
    case ID_EDIT_UNDO: Undo(); return 0;
    case ID_EDIT_REDO: Redo(); return 0;
    case ID_TRAY_PLAY: OnPlay(); return 0;
    case ID_TRAY_PAUSE: OnPause(); return 0;
    case ID_TRAY_STOP: OnStop(); return 0;
    default:
        if (OnCameraCommand(LOWORD(wParam)))
            return 0;
        if (OnDialogCommand(LOWORD(wParam))) {
            // The pattern dialog may have given the camera a pattern or taken it.
            if (LOWORD(wParam) == ID_PATTERN_RECOGNITION)
                UpdateMenuStates();
            return 0;
        }
        if (OnSaveCommand(LOWORD(wParam)))
            return 0;
        handled = FALSE;
        return 0;
    }
}
