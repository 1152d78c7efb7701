#pragma once
// The top-level window of the measuring program: single instance, waiting
// dialog, tray icon, menus and the life of the configuration.
#include <windows.h>

#include <shellapi.h>
#include "ShellPlugIns.h"

#include <atlbase.h>
#include <atlapp.h>
#include <atlframe.h>
#include <atlwin.h>

#include "DlgWaitLoad.h"
#include "Panels/PanelFrame.h"
#include "ShellResources.h"

// Names of the program's registered window messages and of its instance
// mutex; other copies of the program find each other through them.
#define LENSMARK_FRAME_IDENTIFY L"2A43A051-B078-4449-8659-BFDB1E77E5A1"
#define LENSMARK_FRAME_CREATED L"D194A286-B1B1-4238-BFAE-4024AF3B1817"
#define LENSMARK_RECORDING_STOPPED L"AAB8735E-7D46-466a-9C00-1847EC22B4A3"
#define LENSMARK_CAMERA_SNAPSHOT L"F820101A-FC2B-4f12-ABFA-4F1ACF10F358"
#define LENSMARK_INSTANCE_MUTEX L"36486DA8-9159-4e7b-935E-38338EBCBEA7"

extern const UINT WM_FRAME_IDENTIFY;
extern const UINT WM_FRAME_CREATED;
extern const UINT WM_RECORDING_STOPPED;
extern const UINT WM_CAMERA_SNAPSHOT;

// The tray callback message.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 1;

class CTrayIcon {
 public:
  CTrayIcon() = default;
  ~CTrayIcon() { Remove(); }
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;
  bool Add(HWND owner, HICON icon, const wchar_t* tip);
  void Remove();
  bool IsAdded() const { return m_bAdded; }

 private:
  NOTIFYICONDATAW m_data = {};
  bool m_bAdded = false;
};

class CMainFrame : public WTL::CFrameWindowImpl<CMainFrame>,
                   public WTL::CUpdateUI<CMainFrame>,
                   public WTL::CMessageFilter,
                   public WTL::CIdleHandler,
                   public CPanelFrame {
 public:
  DECLARE_FRAME_WND_CLASS(L"LensmarkMainFrame", IDR_MAINFRAME)

  // The instance mutex's name is fixed for the program; test programs give
  // their own so that parallel runs do not see each other.
  explicit CMainFrame(const wchar_t* mutexName = LENSMARK_INSTANCE_MUTEX);
  ~CMainFrame() override;

  BOOL PreTranslateMessage(MSG* message) override;
  BOOL OnIdle() override { return FALSE; }

  BEGIN_UPDATE_UI_MAP(CMainFrame)
  END_UPDATE_UI_MAP()

  BEGIN_MSG_MAP(CMainFrame)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_FRAME_CREATED, OnFrameCreated)
    MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
    MESSAGE_HANDLER(WM_FRAME_IDENTIFY, OnIdentify)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    MESSAGE_HANDLER(WM_ENDSESSION, OnEndSession)
    MESSAGE_HANDLER(WM_TRAY_NOTIFY, OnTrayNotify)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    CHAIN_MSG_MAP(WTL::CUpdateUI<CMainFrame>)
    CHAIN_MSG_MAP(WTL::CFrameWindowImpl<CMainFrame>)
  END_MSG_MAP()

  // What the panels reach through the frame. The measuring view and its
  // settings host are not part of the frame yet: until they are, there is
  // no drawing surface or live image and the panel requests go nowhere.
  CDirectUI* GetDirectUI() override { return nullptr; }
  CDTImage* GetLiveImage() override { return nullptr; }
  void ShowPanel(int) override {}
  void SetZoomImage(CDTImage*) override {}
  void SetEffect(CVelEffectEntry*) override {}
  void RefreshAwb() override {}
  void SetClipartFile(const wchar_t*) override {}
  LPOFNHOOKPROC GetFileDialogHook() override;

  // Play control over the program's camera factory; each does nothing
  // while there is no factory. The tool bar, the tray menu and the F-keys
  // all come here.
  void OnPlay();
  void OnPause();
  void OnStop();
  void OnToolStop() { OnStop(); }
  void OnSnapshot();
  void OnRecord();
  void OnCameraSettings();
  // The F-keys act only with at least one camera; the key is not consumed.
  void HandleCameraKey(WPARAM key);

  // Greys and ticks the menu entries that depend on the current camera.
  void UpdateMenuStates();
  // Stores a colour the chooser returned as the opaque background colour.
  static void StoreBackgroundColor(COLORREF color);

  bool IsSecondInstance() const { return m_bSecondInstance != 0; }
  bool HideFlag() const { return m_bHide != 0; }
  DlgWaitLoad& WaitDialog() { return m_waitDialog; }
  CTrayIcon& TrayIcon() { return m_trayIcon; }

 private:
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnFrameCreated(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
  LRESULT OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnIdentify(UINT message, WPARAM, LPARAM, BOOL&) { return message; }
  LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnEndSession(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTrayNotify(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);

  // What closing the window and the end of the logon both do.
  void CloseSteps();
  void OnBackgroundColor();
  void ShowTrayMenu();

  HMENU m_hMenu = nullptr;
  HANDLE m_hMutex = nullptr;
  const wchar_t* m_pszMutexName;
  int m_bSecondInstance = 0;
  CShellPlugIns m_plugIns;  // effects and patterns; go before the factories
  CTrayIcon m_trayIcon;
  unsigned char m_bHide = 0;
  bool m_bClosed = false;
  // Set when the cameras were playing as one went away, so that they play
  // again once it is back.
  int m_bResume = 0;
  DlgWaitLoad m_waitDialog;
};

extern CMainFrame* g_pMainFrame;
