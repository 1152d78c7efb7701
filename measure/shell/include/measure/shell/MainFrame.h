#pragma once
// The top-level window of the measuring program: single instance, waiting
// dialog, tray icon, menus and the life of the configuration.
#include <windows.h>

#include <shellapi.h>

#include <atlbase.h>
#include <atlapp.h>
#include <atlframe.h>
#include <atlwin.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>

#include "measure/elements/DTEditHistory.h"
#include "measure/elements/DirectUI.h"
#include "DlgWaitLoad.h"
#include "Panels/PanelFrame.h"
#include "Panels/Project.h"
#include "Panels/WndTool.h"
#include "ShellResources.h"
#include "StripProjects.h"
#include "measure/capture/VelCameraFactory.h"
#include "measure/capture/VelCameraSDK.h"
#include "VelcamMeasureView.h"

class CDTImage;
class CRecentImages;
class CShellProjectManager;
class CSlideShow;
class CSlideShowView;
class CVelAudioFactory;
namespace Quadrel {
class CEffectFactory;
class CPatternFactory;
}  // namespace Quadrel
class CWndColour;
class CWndDetail;
class CWndImageList;
class CWndTool;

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
// Posted from a camera's frame thread: its recording did not start.
constexpr UINT WM_RECORDING_FAILED = WM_APP + 41;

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

enum class ReportTarget;

class CMainFrame : public WTL::CFrameWindowImpl<CMainFrame>,
                   public WTL::CUpdateUI<CMainFrame>,
                   public WTL::CMessageFilter,
                   public WTL::CIdleHandler,
                   public CDirectUIMeasureObserver,
                   public CVelCameraFactoryObserver,
                   public CPanelFrame,
                   public CToolBarCommands,
                   public CStripFrame,
                   public CVelCameraFactoryShell {
public:
    DECLARE_FRAME_WND_CLASS(L"LensmarkMainFrame", IDR_MAINFRAME)

    // The instance mutex's name is fixed for the program; test programs give
    // their own so that parallel runs do not see each other.
    explicit CMainFrame(const wchar_t* mutexName = LENSMARK_INSTANCE_MUTEX);
    ~CMainFrame() override;

    BOOL PreTranslateMessage(MSG* message) override;
    // Once the messages are handled: the user's last action, when it changed
    // the measurements, becomes a step of undo.
    BOOL OnIdle() override
    {
        NoteEdits();
        return FALSE;
    }

    BEGIN_UPDATE_UI_MAP(CMainFrame)
    END_UPDATE_UI_MAP()

    BEGIN_MSG_MAP(CMainFrame)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
    MESSAGE_HANDLER(WM_FRAME_CREATED, OnFrameCreated)
    MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
    MESSAGE_HANDLER(WM_RECORDING_STOPPED, OnRecordingStopped)
    MESSAGE_HANDLER(WM_RECORDING_FAILED, OnRecordingFailedMessage)
    MESSAGE_HANDLER(WM_FRAME_IDENTIFY, OnIdentify)
    MESSAGE_HANDLER(WM_DEVICECHANGE, OnDeviceChange)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    MESSAGE_HANDLER(WM_MENUSELECT, OnMenuSelect)
    MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenuPopup)
    MESSAGE_HANDLER(WM_ENDSESSION, OnEndSession)
    MESSAGE_HANDLER(WM_TRAY_NOTIFY, OnTrayNotify)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_CAMERA_SNAPSHOT, OnCameraSnapshot)
    MESSAGE_HANDLER(WM_DROPFILES, OnDropFiles)
    MESSAGE_HANDLER(WM_STRIP_PICTURE_DAMAGED, OnStripPictureDamaged)
    CHAIN_MSG_MAP(WTL::CUpdateUI<CMainFrame>)
    CHAIN_MSG_MAP(WTL::CFrameWindowImpl<CMainFrame>)
    END_MSG_MAP()

    // What the panels reach through the frame: the settings host of the
    // measuring view's body takes their requests; before the view exists
    // they do nothing.
    CDirectUI* GetDirectUI() override { return m_pDirectUI; }
    void SetDirectUI(CDirectUI* surface) override { m_pDirectUI = surface; }
    CDTImage* GetLiveImage() override { return m_pLiveImage.get(); }
    CWndDetail* GetSettingsHost() override;
    void ShowPanel(int id) override;
    void SetZoomImage(CDTImage* image) override;
    void SetEffect(CVelEffectEntry* entry) override;
    void RefreshAwb() override;
    void SetClipartFile(const wchar_t* path) override;
    LPOFNHOOKPROC GetFileDialogHook() override;
    // The calibration panel's load and save buttons.
    void OnLoadRuler() override { LoadRuler(); }
    void OnSaveRuler() override { SaveRuler(); }

    // Play control over the program's camera factory; each does nothing
    // while there is no factory. The tool bar, the tray menu and the F-keys
    // all come here.
    void OnPlay() override;
    void OnPause() override;
    void OnStop() override;
    void OnToolStop() override { OnStop(); }
    void OnSnapshot() override;
    void OnRecord() override;
    void OnCameraSettings() override;
    void OnFileOpen() override;
    // Saving the current image: rendered 1 draws it at full resolution with
    // its measurements, 0 copies what the screen shows. SaveCurrentImage
    // returns the writer's result, 0 on failure.
    void SaveImage() override;
    void SaveImageAs(int rendered) override;
    int SaveCurrentImage(const wchar_t* path, int rendered);
    // The measurement exports: the document and spreadsheet through the
    // report library, and the text or project file through a save dialog.
    void ExportToWord();
    void ExportToExcel();
    void ExportReport();
    void ExportThroughReportsink(ReportTarget target, const std::wstring& text);
    // The report library loaded for each export; tests give another path.
    void SetReportLibrary(const wchar_t* library) { m_reportLibrary = library; }

    // What the drawing surface reports, on the window's thread.
    void OnElementAdded(CDTElement* element) override;
    void OnElementSelected(CDTElement* element) override;
    void OnElementRemoved(CDTElement* element) override;
    void OnImageAttached(CDTImage* image) override;
    void OnImageLayoutChanged() override;
    void OnCursorMoved(const float* values) override;
    void OnElementChanged(int index) override;
    void OnZoomChanged(CDTImage* image) override;
    void OnRegionChanged(int enable) override;
    // A length's context menu: "Use as Scale...".
    bool OnElementMenu(CDTElement* element, POINT screen) override;
    // The length becomes the picture's scale: the user gives its known
    // length and unit in one box; the picture is calibrated at once.
    void UseAsScale(CDTDraw* line);
    // The current image's calibration ruler shown and selected for checking
    // against the picture; nothing without a current image.
    void OnCheckRuler();
    // Opens a project file into the current picture: its measurements join
    // it. Over the live picture the project comes with its own picture: it
    // joins the strip and is shown, also while the cameras play. Nothing
    // without a current image.
    void OnMeasureLoad();
    // Fuses the strip's selected pictures into a new picture of the strip.
    void OnFuse();
    // Undo and redo of the current picture's measurements: every change
    // since it became current, as many steps back as DTEditHistory keeps.
    // NoteEdits takes a finished action as a step; while the mouse is held
    // or a shape is being made the action is not over.
    void NoteEdits();
    void Undo();
    void Redo();
    const DTEditHistory& EditHistory() const { return m_history; }

    // The image strip's files: 1 when the file is in the strip afterwards.
    // A file added by the strip itself (a snapshot, a recording) leaves the
    // live picture in view while the cameras play; one the user opened is
    // shown at once.
    int AddStripFile(const wchar_t* path, int refresh, bool opened = false);
    // The strip's own pictures (fused ones) are written by the program.
    void AddImageFile(const wchar_t* path, int refresh) override
    {
        NoteWrittenPicture(path);
        AddStripFile(path, refresh);
    }
    // Pictures the program wrote since it started (snapshots, saves, fused
    // pictures): "Save" writes over these without asking, over any other
    // picture only when the user agrees to lose the original.
    void NoteWrittenPicture(const wchar_t* path);
    bool WrotePicture(const wchar_t* path) const;
    // Passes a writer's result on, noting the path when it wrote.
    int NoteWritten(const wchar_t* path, int written);
    void BurnSlideShow(int burn) override;
    CShellProjectManager* Projects() const { return m_pProjects; }
    CRecentImages* Recents() const { return m_pRecents; }
    CSlideShow* SlideShow() const { return m_pSlideShow; }

    CVelcamMeasureView& View() { return m_view; }
    CDTImage* GetCurrentImage() const { return m_pCurrentImage; }
    // The F-keys act only with at least one camera; the key is not consumed.
    void HandleCameraKey(WPARAM key);

    // Greys and ticks the menu entries that depend on the current camera.
    void UpdateMenuStates();
    // Empties the camera combo, closes every camera and enumerates again.
    void ReEnumerateCameras();

    // What the camera factory reports; frames arrive on a camera's thread.
    void OnFrame(CVelCamera* camera, void* data, const wchar_t* title, int format) override;
    void OnFrameSize(int tiles, int width, int height) override;
    void OnStateChanged(int state) override;
    void OnCurrentCameraChanged(CVelCamera* camera) override;
    void OnCameraAdded(CVelCamera* camera) override;
    void OnCameraRemoved(int index) override;
    void OnEffectAdded(CVelEffectEntry* entry) override;
    void OnEffectRemoved(CVelEffectEntry* entry) override;
    void OnRecordingFailed(CVelCamera* camera) override;

    // Finished recordings: the camera factory asks where each goes, the
    // frame moves or writes it there and adds it to the image strip.
    bool AskRecordingPath(const wchar_t* proposedName, std::wstring* chosen) override;
    bool MoveRecording(const wchar_t* from, const wchar_t* to) override;
    bool BurnRecording(CConvertor* recorder) override;
    void ShowInFolder(const wchar_t* path) override;
    void AddToImageStrip(const wchar_t* path) override;

    CVelCameraFactory* CameraFactory() const { return m_pCameraFactory.get(); }
    int ResumeFlag() const { return m_bResume; }
    int RemoveBlackFlag() const { return m_bRemoveBlack; }
    // Stores a colour the chooser returned as the opaque background colour.
    static void StoreBackgroundColor(COLORREF color);

    bool IsSecondInstance() const { return m_bSecondInstance != 0; }
    // A second copy found the first one's window and brought it forward.
    bool HandedOver() const { return m_bHandedOver; }
    bool HideFlag() const { return m_bHide != 0; }
    DlgWaitLoad& WaitDialog() { return m_waitDialog; }
    CTrayIcon& TrayIcon() { return m_trayIcon; }

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnActivate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnFrameCreated(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnIdentify(UINT message, WPARAM, LPARAM, BOOL&) { return message; }
    LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT DoCommand(WPARAM wParam, BOOL& handled);
    LRESULT OnRecordingStopped(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRecordingFailedMessage(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDeviceChange(UINT, WPARAM, LPARAM, BOOL&);
    // A greyed menu entry that is highlighted says on the status line why it
    // cannot act now.
    LRESULT OnMenuSelect(UINT, WPARAM, LPARAM, BOOL&);
    // Undo and Redo are greyed when there is no step.
    LRESULT OnInitMenuPopup(UINT, WPARAM, LPARAM, BOOL&);
    void StepHistory(bool forward);
    // The status line's note (empty clears it).
    void ShowStatusNote(const wchar_t* text);
    // Before a recording: its folder is made again, or the user is told
    // where the recording goes.
    void KeepRecordingFolder();
    // A message box over the frame, with the skin's text of `key`, titled
    // with the program's name.
    void TellUser(const wchar_t* key, UINT icon = MB_ICONINFORMATION);
    // The camera entries of the command table; false for any other command.
    bool OnCameraCommand(UINT id);
    // Whether the status line shows a menu entry's note.
    bool m_bMenuNote = false;
    // The effect and pattern plug-ins of the program folder, published for
    // the cameras' settings to restore from.
    void LoadPlugIns();
    void RegisterDeviceNotifications();
    void UnregisterDeviceNotifications();
    // The camera factory's run state.
    int FactoryState() const;
    // The measuring view's tool bar and camera panel; null before the view exists.
    CWndTool* ToolBar();
    CWndColour* ColourPanel();
    // The measuring view as the client and the live image in its surface.
    void CreateView();
    void CreateLiveImage();
    void ReleaseLiveImage();
    // The white-balance, camera and grid settings panels take the camera.
    void HandCameraToPanels(CVelCamera* camera);
    // The factory stops telling the frame and closes every camera.
    void CloseCameras();
    LRESULT OnEndSession(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTrayNotify(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    // The dialogs of the menus; false for any other command.
    bool OnDialogCommand(UINT id);
    // Saving and exporting; false for any other command.
    bool OnSaveCommand(UINT id);
    // The shell's dialogs the Sablon cameras open, for the frame's life.
    void InstallCameraDialogs();
    void RemoveCameraDialogs();
    static void RefreshCameraPanel();
    // The video entry in view; null for a picture or the live image.
    CProjectVideo* CurrentVideo() const;
    // The image strip; null before the view has made it.
    CWndImageList* ImageStrip();
    void EmptyStrip();
    void SetStripSize(int count);
    void LoadRuler();
    void SaveRuler();
    void RefillRulerCombo();

    // What closing the window and the end of the logon both do.
    void CloseSteps();
    void OnBackgroundColor();
    void ShowTrayMenu();

    // The image strip's side of the frame: its entries, the recent images,
    // the snapshots the cameras send and the files dropped on the window.
    void CreateMedia();
    void StopRecents();
    void ReleaseMedia();
    void StopSlideShow();
    LRESULT OnCameraSnapshot(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDropFiles(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnStripPictureDamaged(UINT, WPARAM, LPARAM, BOOL&);

    // Made with the frame, before its window: the factories stay for the
    // frame's whole life and are deleted only with it.
    std::unique_ptr<CVelCameraFactory> m_pCameraFactory;
    std::unique_ptr<CVelAudioFactory> m_pAudioFactory;
    std::unique_ptr<Quadrel::CEffectFactory> m_pEffectFactory;
    std::unique_ptr<Quadrel::CPatternFactory> m_pPatternFactory;
    CVelcamMeasureView m_view;
    // Set by the render area when it makes its surface.
    CDirectUI* m_pDirectUI = nullptr;
    // The image camera frames are shown in, "Velcam" in the surface.
    std::unique_ptr<CDTImage> m_pLiveImage;
    // The image the view shows; camera frames are drawn into it from the
    // cameras' threads. Not owned.
    std::atomic<CDTImage*> m_pCurrentImage{nullptr};
    HMENU m_hMenu = nullptr;
    HANDLE m_hMutex = nullptr;
    const wchar_t* m_pszMutexName;
    int m_bSecondInstance = 0;
    bool m_bHandedOver = false;
    CTrayIcon m_trayIcon;
    unsigned char m_bHide = 0;
    bool m_bClosed = false;
    // Set when the cameras were playing as one went away, so that they play
    // again once it is back.
    int m_bResume = 0;
    int m_bRemoveBlack = 0;
    HDEVNOTIFY m_hDeviceNotify = nullptr;
    wchar_t m_szDeviceInterface[64] = {};
    DlgWaitLoad m_waitDialog;
    // Made with the window, released with it.
    CShellProjectManager* m_pProjects = nullptr;
    CRecentImages* m_pRecents = nullptr;
    CSlideShow* m_pSlideShow = nullptr;
    CSlideShowView* m_pSlideView = nullptr;
    std::wstring m_reportLibrary = L"Reportsink.dll";
    // Full paths in lower case.
    std::set<std::wstring> m_writtenPictures;
    DTEditHistory m_history;
    // The picture m_history belongs to; null starts it again.
    CDTImage* m_pHistoryImage = nullptr;
    SablonCameraDialogs m_previousCameraDialogs{};
    bool m_bCameraDialogsInstalled = false;
};

extern CMainFrame* g_pMainFrame;

// The main window as the program starts it. A second copy of the program
// hands over to the first one's window and makes none; while the first copy
// holds the program's lock but shows no window yet (it is starting or still
// ending) the start waits up to `otherCopyWait` ms for the window or the end.
struct MainWindowStart {
    std::unique_ptr<CMainFrame> frame;  // the window made; null when none
    bool handedOver = false;            // the running copy was brought forward
    std::wstring failure;               // for the user: why no window came
};
MainWindowStart MakeMainWindow(const wchar_t* mutexName, RECT rect, DWORD otherCopyWait);
