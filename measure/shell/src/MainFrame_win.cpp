#include "MainFrame.h"

#include <commdlg.h>

#include <cwchar>

#include "Configuration.h"
#include "DlgMeasureExtra.h"
#include "MeasureExtraConfig.h"
#include "Qeno/Qeno.h"
#include "VelCamera.h"
#include "VelCameraFactory.h"

const UINT WM_FRAME_IDENTIFY = RegisterWindowMessageW(LENSMARK_FRAME_IDENTIFY);
const UINT WM_FRAME_CREATED = RegisterWindowMessageW(LENSMARK_FRAME_CREATED);
const UINT WM_RECORDING_STOPPED = RegisterWindowMessageW(LENSMARK_RECORDING_STOPPED);
const UINT WM_CAMERA_SNAPSHOT = RegisterWindowMessageW(LENSMARK_CAMERA_SNAPSHOT);

CMainFrame* g_pMainFrame = nullptr;

namespace {

constexpr int kMinTrackWidth = 1024;
constexpr int kMinTrackHeight = 720;
constexpr int kImageProcessingPopup = 2;

struct FindOther {
  HWND self;
  HWND found;
};

BOOL CALLBACK FindOtherInstance(HWND window, LPARAM data) {
  auto* find = reinterpret_cast<FindOther*>(data);
  if (window == find->self) return TRUE;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, WM_FRAME_IDENTIFY, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer)) return TRUE;
  if (answer != WM_FRAME_IDENTIFY) return TRUE;
  find->found = window;
  return FALSE;
}

void SetItemState(HMENU menu, UINT id, UINT state) {
  EnableMenuItem(menu, id, MF_BYCOMMAND | ((state & MF_GRAYED) ? MF_GRAYED : MF_ENABLED));
  CheckMenuItem(menu, id, MF_BYCOMMAND | ((state & MF_CHECKED) ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace

bool CTrayIcon::Add(HWND owner, HICON icon, const wchar_t* tip) {
  m_data = {};
  m_data.cbSize = sizeof(m_data);
  m_data.hWnd = owner;
  m_data.uID = 0;
  m_data.uCallbackMessage = WM_TRAY_NOTIFY;
  m_data.uFlags = NIF_MESSAGE | NIF_ICON;
  m_data.hIcon = icon;
  if (tip != nullptr) {
    m_data.uFlags |= NIF_TIP;
    wcsncpy(m_data.szTip, tip, ARRAYSIZE(m_data.szTip) - 1);
  }
  m_bAdded = Shell_NotifyIconW(NIM_ADD, &m_data) != FALSE;
  return m_bAdded;
}

void CTrayIcon::Remove() {
  if (!m_bAdded) return;
  Shell_NotifyIconW(NIM_DELETE, &m_data);
  m_bAdded = false;
}

CMainFrame::CMainFrame(const wchar_t* mutexName) : m_pszMutexName(mutexName) {
  g_pMainFrame = this;
  SetPanelFrame(this);
  if (g_pConfiguration != nullptr) m_bHide = g_pConfiguration->m_nRunAtShow != 0;
}

CMainFrame::~CMainFrame() {
  m_waitDialog.End();
  m_trayIcon.Remove();
  if (m_hMutex != nullptr) CloseHandle(m_hMutex);
  if (g_pMainFrame == this) g_pMainFrame = nullptr;
  if (GetPanelFrame() == this) SetPanelFrame(nullptr);
}

BOOL CMainFrame::PreTranslateMessage(MSG* message) {
  if (message->message == WM_KEYDOWN) HandleCameraKey(message->wParam);
  return WTL::CFrameWindowImpl<CMainFrame>::PreTranslateMessage(message);
}

LRESULT CMainFrame::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  m_waitDialog.Start();

  m_hMutex = CreateMutexW(nullptr, FALSE, m_pszMutexName);
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
    FindOther find = {m_hWnd, nullptr};
    EnumWindows(FindOtherInstance, reinterpret_cast<LPARAM>(&find));
    if (find.found != nullptr) {
      ::SetForegroundWindow(find.found);
      ::ShowWindow(find.found, SW_RESTORE);
    }
    m_bSecondInstance = 1;
    return -1;
  }
  m_plugIns.Load(g_pConfiguration);

  m_hMenu = GetMenu();
  if (m_hMenu != nullptr) QenoTranslateMenu(m_hMenu);

  // The measuring view takes this place once it joins the frame.
  m_hWndClient = CreateWindowExW(0, L"Static", L"MainFrame", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                 0, 0, 0, 0, m_hWnd, nullptr, ATL::_AtlBaseModule.GetModuleInstance(), nullptr);

  if (WTL::CAppModule* module = WTL::AtlGetAppModule()) {
    if (WTL::CMessageLoop* loop = module->GetMessageLoop()) {
      loop->AddMessageFilter(this);
      loop->AddIdleHandler(this);
    }
  }

  UpdateMenuStates();
  ::DragAcceptFiles(m_hWnd, TRUE);
  CenterWindow(nullptr);

  HICON icon = LoadIconW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
  m_trayIcon.Add(m_hWnd, icon, L"This is a SystemTray example");
  PostMessageW(WM_FRAME_CREATED, 0, 0);
  m_waitDialog.Hide();
  return 0;
}

namespace {
int FactoryState() { return g_pCameraFactory != nullptr ? g_pCameraFactory->GetState() : CameraFactoryClosed; }
}  // namespace

void CMainFrame::HandleCameraKey(WPARAM key) {
  if (g_pCameraFactory == nullptr || g_pCameraFactory->GetCameraCount() < 1) return;
  const bool playing = FactoryState() == CameraFactoryPlaying;
  switch (key) {
    case VK_F12:
      OnSnapshot();
      break;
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
    case VK_F11:
      OnStop();
      break;
    default:
      break;
  }
}

void CMainFrame::OnPlay() {
  m_bResume = 0;
  // Panel 116 holds the live camera's settings.
  ShowPanel(116);
  if (g_pCameraFactory == nullptr) return;
  const int allCameras = g_pConfiguration != nullptr ? g_pConfiguration->m_nAllCameras : 0;
  g_pCameraFactory->StartAll(allCameras);
}

void CMainFrame::OnPause() {
  if (g_pCameraFactory != nullptr) g_pCameraFactory->PauseAll();
}

void CMainFrame::OnStop() {
  if (g_pCameraFactory != nullptr) g_pCameraFactory->StopAll();
}

void CMainFrame::OnSnapshot() {
  const int state = FactoryState();
  if (state == CameraFactoryClosed) return;
  g_pCameraFactory->RequestSnapshotAll();
  if (state == CameraFactoryPlaying) return;
  OnPlay();
  if (g_pConfiguration != nullptr && g_pConfiguration->m_nAutoSnap != 0) g_pCameraFactory->StartAutoSnapAll();
}

void CMainFrame::OnRecord() {
  const int state = FactoryState();
  if (state == CameraFactoryClosed) return;
  g_pCameraFactory->StartRecordingAll();
  if (state != CameraFactoryPlaying) OnPlay();
}

void CMainFrame::OnCameraSettings() {
  if (g_pCameraFactory == nullptr) return;
  if (CVelCamera* camera = g_pCameraFactory->GetCurrentCamera()) camera->ShowSettingsDialog(m_hWnd, 0);
}

void CMainFrame::UpdateMenuStates() {
  if (m_hMenu == nullptr) return;
  // No camera yet: every entry that acts on the current camera is greyed.
  static const UINT kCameraEntries[] = {ID_CAMERA_SETTINGS,  ID_CAMERA_ALL,       ID_CAMERA_SPECIAL, ID_CAMERA_REGISTER,
                                        ID_IMAGE_BAYER_BILINEAR, ID_IMAGE_BAYER_HIGH, ID_DOT_FILTER};
  for (UINT id : kCameraEntries) SetItemState(m_hMenu, id, MF_GRAYED);
  EnableMenuItem(m_hMenu, kImageProcessingPopup, MF_BYPOSITION | MF_GRAYED);
  DrawMenuBar();
}

void CMainFrame::CloseSteps() {
  if (m_bClosed) return;
  m_bClosed = true;
  m_waitDialog.Show();
  if (g_pConfiguration != nullptr) {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    RECT rect;
    const bool normal = ::GetWindowPlacement(m_hWnd, &placement) &&
                        (placement.showCmd == SW_SHOWNORMAL || placement.showCmd == SW_SHOW ||
                         placement.showCmd == SW_SHOWNOACTIVATE || placement.showCmd == SW_SHOWNA) &&
                        GetWindowRect(&rect);
    g_pConfiguration->m_nMaxiMized = normal ? 0 : 1;
  }
  m_waitDialog.End();
}

LRESULT CMainFrame::OnClose(UINT, WPARAM, LPARAM, BOOL& handled) {
  CloseSteps();
  handled = FALSE;
  return 0;
}

LRESULT CMainFrame::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  if (WTL::CAppModule* module = WTL::AtlGetAppModule()) {
    if (WTL::CMessageLoop* loop = module->GetMessageLoop()) {
      loop->RemoveMessageFilter(this);
      loop->RemoveIdleHandler(this);
    }
  }
  if (m_hMutex != nullptr) {
    CloseHandle(m_hMutex);
    m_hMutex = nullptr;
  }
  if (!m_bSecondInstance && g_pConfiguration != nullptr) g_pConfiguration->Save();
  handled = FALSE;
  return 0;
}

// Cameras are closed and the settings written only when the logon really
// ends: a cancelled shutdown leaves the program running as it was.
LRESULT CMainFrame::OnEndSession(UINT, WPARAM ending, LPARAM, BOOL& handled) {
  if (ending) {
    CloseSteps();
    if (g_pConfiguration != nullptr) g_pConfiguration->Save();
  }
  handled = FALSE;
  return 0;
}

LRESULT CMainFrame::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL&) {
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  info->ptMinTrackSize.x = kMinTrackWidth;
  info->ptMinTrackSize.y = kMinTrackHeight;
  return 0;
}

LRESULT CMainFrame::OnSize(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
  if (wParam != SIZE_MINIMIZED) UpdateLayout();
  if (m_bHide) ShowWindow(SW_HIDE);
  handled = FALSE;
  return 0;
}

LRESULT CMainFrame::OnTrayNotify(UINT, WPARAM, LPARAM lParam, BOOL&) {
  switch (LOWORD(lParam)) {
    case WM_LBUTTONDBLCLK: {
      m_bHide = 0;
      const bool visible = IsWindowVisible() != FALSE;
      ::SetForegroundWindow(m_hWnd);
      ShowWindow(visible ? SW_HIDE : SW_SHOWMAXIMIZED);
      break;
    }
    case WM_RBUTTONDOWN:
      ShowTrayMenu();
      break;
    default:
      break;
  }
  return 0;
}

void CMainFrame::ShowTrayMenu() {
  HMENU menu = LoadMenuW(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(IDR_TRAYMENU));
  if (menu == nullptr) return;
  HMENU popup = GetSubMenu(menu, 0);
  if (popup != nullptr) {
    QenoTranslateMenu(popup);
    POINT cursor;
    GetCursorPos(&cursor);
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
  }
  DestroyMenu(menu);
}

void CMainFrame::StoreBackgroundColor(COLORREF color) {
  if (g_pConfiguration == nullptr) return;
  g_pConfiguration->m_nBackgroundColor =
      0xFF000000u | (static_cast<uint32_t>(GetRValue(color)) << 16) | (static_cast<uint32_t>(GetGValue(color)) << 8) |
      GetBValue(color);
}

namespace {
UINT_PTR CALLBACK CenterOnOwner(HWND dialog, UINT message, WPARAM, LPARAM) {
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
UINT_PTR CALLBACK CenterFileDialog(HWND child, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    HWND dialog = ::GetParent(child);
    ATL::CWindow window(dialog != nullptr ? dialog : child);
    window.CenterWindow(::GetWindow(window, GW_OWNER));
  }
  return 0;
}
}  // namespace

LPOFNHOOKPROC CMainFrame::GetFileDialogHook() { return CenterFileDialog; }

void CMainFrame::OnBackgroundColor() {
  static COLORREF customColors[16] = {};
  CHOOSECOLORW choose = {};
  choose.lStructSize = sizeof(choose);
  choose.hwndOwner = m_hWnd;
  choose.lpCustColors = customColors;
  choose.Flags = CC_ENABLEHOOK;
  choose.lpfnHook = CenterOnOwner;
  if (!ChooseColorW(&choose)) return;
  StoreBackgroundColor(choose.rgbResult);
}

LRESULT CMainFrame::OnCommand(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
  switch (LOWORD(wParam)) {
    case ID_APP_EXIT:
    case ID_TRAY_QUIT:
      PostMessageW(WM_CLOSE, 1, 0);
      return 0;
    case ID_TRAY_SHOW:
      ::SetForegroundWindow(m_hWnd);
      ShowWindow(SW_RESTORE);
      return 0;
    case ID_MEASURE_EXTRA:
      if (g_pMeasureExtra != nullptr) {
        CDlgMeasureExtra dialog(g_pMeasureExtra);
        dialog.DoModal(m_hWnd);
      }
      return 0;
    case ID_TOOL_BACKGROUND:
      OnBackgroundColor();
      return 0;
    case ID_IMAGE_COLOR:
    case ID_IMAGE_PLUGIN:
      return 0;
    case ID_CAMERA_SETTINGS:
      OnCameraSettings();
      return 0;
    case ID_TRAY_PLAY:
      OnPlay();
      return 0;
    case ID_TRAY_PAUSE:
      OnPause();
      return 0;
    case ID_TRAY_STOP:
      OnStop();
      return 0;
    default:
      handled = FALSE;
      return 0;
  }
}
