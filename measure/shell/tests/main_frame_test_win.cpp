// The main frame's lifetime: single instance, size limits, menu states
// without a camera, the tray icon and when the configuration is written.
#include <windows.h>

#include <dbt.h>
#include <shlobj.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "measure/settings/CameraConfig.h"
#include "measure/capture/CameraShellLink.h"
#include "measure/settings/Configuration.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DTLabel.h"
#include "device/core/MirelClock.h"
#include "platform/drivers/sablon/disk/SablonDiskProfiles.h"
#include "platform/drivers/sablon/disk/SablonDiskSim.h"
#include "measure/shell/SimulatedCamera.h"
#include "measure/shell/SkinText.h"
#include "measure/shell/MainFrame.h"
#include "measure/shell/PlugInLoad.h"
#include "measure/elements/DTDraw.h"
#include "Panels/WndColour.h"
#include "Panels/WndDetail.h"
#include "Panels/WndStatus.h"
#include "Qeno/Qeno.h"
#include "Qeno/QenoControls.h"
#include "Quadrel/EffectFactory.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"
#include "dialog_driver_win.h"
#include "shell_test_util_win.h"

namespace main_frame_test {

using namespace shelltest;

namespace {

// A camera in place of a Sablon device: counts what the factory asks of it.
class SimCamera : public CVelCamera {
public:
    SimCamera()
    {
        m_nWidth = 640;
        m_nHeight = 480;
    }
    int DeviceOpen() override { return 1; }
    int DevicePrepare() override { return 1; }
    int DeviceStart() override
    {
        ++starts;
        return 1;
    }
    int DevicePause() override
    {
        ++pauses;
        return 1;
    }
    int DeviceResume() override { return 1; }
    int DeviceStop() override
    {
        ++stops;
        return 1;
    }
    int StartRecording() override
    {
        ++recordings;
        return 1;
    }
    int GetSerialNumber(char*) override { return 0; }
    int SetSerialNumber(int) override { return 0; }
    void ShowSettingsDialog(HWND owner, int) override { settingsOwners.push_back(owner); }
    int starts = 0, pauses = 0, stops = 0, recordings = 0;
    std::vector<HWND> settingsOwners;
};

// The simulated machine: no drives and no USB devices the factory could
// probe; its "other cameras" are as many simulated USB cameras as are
// plugged in.
struct SimMachine {
    int plugged = 0;
    int enumerations = 0;
    // Whether the effect plug-ins were loaded when the cameras were looked for.
    bool plugInsAtEnumeration = false;
};
SimMachine g_machine;

std::wstring SimPath(int index)
{
    return L"\\\\?\\usb#vid_5e4b&pid_0013#sim" + std::to_wstring(index) + L"#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
}

void PluggedCameras(CVelCameraFactory* factory)
{
    ++g_machine.enumerations;
    g_machine.plugInsAtEnumeration = g_pEffectFactory != nullptr && !g_pEffectFactory->m_pszFolder.empty();
    for (int i = 0; i < g_machine.plugged; ++i) {
        auto* camera = new SimCamera;
        camera->StoreName((L"Sim-" + std::to_wstring(i)).c_str());
        camera->SetDevicePath(SimPath(i).c_str());
        camera->m_pOwner = factory;
        factory->AddCamera(camera);
    }
}

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // COM, GDI+ and the program's own skin, as the program starts them.
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring skin(path);
        skin = skin.substr(0, skin.find_last_of(L'\\') + 1) + L"Voz.dll";
        QenoInitialize(skin.c_str(), 1033);
        DeleteTree(LENSMARK_REGISTRY_KEY);
        config_.Load(nullptr);
        DeleteTree(LENSMARK_REGISTRY_KEY);  // so that a write shows
        g_pConfiguration = &config_;
        mutex_ = L"lensmark-frame-test-" + std::to_wstring(GetCurrentProcessId());
        // Only the simulated cameras: the frames never look at this machine's.
        g_machine = SimMachine();
        previous_ = SetCameraFactoryPorts({NoDrive, NoDevice, NoProduct, NoUsb, NoSablon, PluggedCameras, NoView});
    }
    void TearDown() override
    {
        for (auto& frame : frames_) {
            if (frame->IsWindow())
                frame->DestroyWindow();
        }
        frames_.clear();
        Pump();
        SetCameraFactoryPorts(previous_);
        g_pConfiguration = nullptr;
        QenoUninitialize();
    }
    CMainFrame* Create()
    {
        frames_.push_back(std::make_unique<CMainFrame>(mutex_.c_str()));
        CMainFrame* frame = frames_.back().get();
        RECT rect = {0, 0, 1200, 720};
        frame->CreateEx(nullptr, rect);
        return frame;
    }
    static bool Written()
    {
        DWORD value = 0;
        return ReadDword(LENSMARK_REGISTRY_KEY, L"MeasureColor", &value);
    }
    CConfiguration config_;
    CameraFactoryPorts previous_{};
    std::wstring mutex_;
    std::vector<std::unique_ptr<CMainFrame>> frames_;
};

}  // namespace

TEST_F(MainFrameTest, SecondInstanceRestoresTheFirstAndWritesNothing)
{
    CMainFrame* first = Create();
    ASSERT_TRUE(first->IsWindow());
    first->ShowWindow(SW_MINIMIZE);
    Pump();
    ASSERT_TRUE(first->IsIconic());

    CMainFrame* second = Create();
    EXPECT_FALSE(second->IsWindow());
    EXPECT_TRUE(second->IsSecondInstance());
    Pump();
    EXPECT_FALSE(first->IsIconic());
    // The refused frame's destruction does not save the configuration.
    EXPECT_FALSE(Written());
}

// The program's start beside another copy: one with a window is brought
// forward; one that holds the lock without a window (still starting or
// ending) is waited for, and when it stays so the user is told why.
TEST_F(MainFrameTest, AStartBesideAnotherCopyHandsOverWaitsOrSaysWhy)
{
    const RECT rect = {0, 0, 1200, 720};
    {
        CMainFrame* first = Create();
        ASSERT_TRUE(first->IsWindow());
        MainWindowStart start = MakeMainWindow(mutex_.c_str(), rect, 0);
        EXPECT_EQ(start.frame, nullptr);
        EXPECT_TRUE(start.handedOver);
        EXPECT_EQ(start.failure, L"");
        first->DestroyWindow();
        Pump();
    }
    HANDLE held = CreateMutexW(nullptr, FALSE, mutex_.c_str());
    ASSERT_NE(held, nullptr);
    {
        MainWindowStart start = MakeMainWindow(mutex_.c_str(), rect, 0);
        EXPECT_EQ(start.frame, nullptr);
        EXPECT_FALSE(start.handedOver);
        EXPECT_NE(start.failure.find(L"already running but shows no window"), std::wstring::npos) << start.failure;
    }
    {
        // The other copy ends while the start waits: the window is made.
        HANDLE ender = CreateThread(
            nullptr, 0,
            [](void* handle) -> DWORD {
                Sleep(300);
                CloseHandle(static_cast<HANDLE>(handle));
                return 0;
            },
            held, 0, nullptr);
        ASSERT_NE(ender, nullptr);
        MainWindowStart start = MakeMainWindow(mutex_.c_str(), rect, 600000);
        WaitForSingleObject(ender, INFINITE);
        CloseHandle(ender);
        ASSERT_NE(start.frame, nullptr) << start.failure;
        EXPECT_TRUE(start.frame->IsWindow());
        EXPECT_FALSE(start.handedOver);
        start.frame->DestroyWindow();
        Pump();
    }
}

TEST_F(MainFrameTest, MinimumSizeAndCameraEntriesGreyedWithoutCamera)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    MINMAXINFO info = {};
    frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 1024);
    EXPECT_EQ(info.ptMinTrackSize.y, 720);

    HMENU menu = frame->GetMenu();
    ASSERT_NE(menu, nullptr);
    for (UINT id : {ID_CAMERA_SETTINGS, ID_CAMERA_ALL, ID_CAMERA_SPECIAL, ID_CAMERA_REGISTER, ID_IMAGE_BAYER_HIGH,
                    ID_IMAGE_BAYER_BILINEAR, ID_DOT_FILTER, ID_PATTERN_PROPERTY}) {
        EXPECT_TRUE(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) << id;
    }
    EXPECT_TRUE(GetMenuState(menu, 3, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(menu, ID_MEASURE_EXTRA, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_EQ(GetPanelFrame(), frame);
}

// The frame hides the waiting dialog at the end of its creation, often
// before the dialog's thread has made the window; it must stay hidden.
TEST(WaitDialog, HiddenBeforeItExistsStaysHidden)
{
    DlgWaitLoad wait;
    wait.Start();
    wait.Hide();
    HWND dialog = nullptr;
    for (int i = 0; i < 3000 && dialog == nullptr; ++i) {
        Sleep(10);
        dialog = wait.GetWindow();
    }
    ASSERT_NE(dialog, nullptr);
    // Round trips through the dialog's thread let its modal loop reach the
    // point where it shows the dialog on its own.
    for (int i = 0; i < 3; ++i)
        SendMessageW(dialog, WM_NULL, 0, 0);
    EXPECT_FALSE(IsWindowVisible(dialog));
    // Show is posted; a sent message may overtake it, so wait for it to land
    // (bounded: a guard against a hang, not a limit on how fast it comes).
    wait.Show();
    for (int i = 0; i < 3000 && !IsWindowVisible(dialog); ++i)
        Sleep(10);
    EXPECT_TRUE(IsWindowVisible(dialog));
    wait.End();
    EXPECT_EQ(wait.GetWindow(), nullptr);
}

TEST_F(MainFrameTest, TrayDoubleClickTogglesAndClearsTheHideFlag)
{
    config_.m_nRunAtShow = 1;
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    EXPECT_TRUE(frame->HideFlag());
    frame->ShowWindow(SW_SHOWNORMAL);
    Pump();
    EXPECT_FALSE(frame->IsWindowVisible());  // sized while the flag is set: hidden again

    frame->SendMessage(WM_TRAY_NOTIFY, 0, WM_LBUTTONDBLCLK);
    Pump();
    EXPECT_FALSE(frame->HideFlag());
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_TRUE(frame->IsZoomed());

    frame->SendMessage(WM_TRAY_NOTIFY, 0, WM_LBUTTONDBLCLK);
    Pump();
    EXPECT_FALSE(frame->IsWindowVisible());
}

TEST_F(MainFrameTest, TrayShowClearsTheHideFlagSoTheFrameStaysShown)
{
    config_.m_nRunAtShow = 1;
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    frame->SendMessage(WM_COMMAND, ID_TRAY_SHOW);
    Pump();
    EXPECT_FALSE(frame->HideFlag());
    EXPECT_TRUE(frame->IsWindowVisible());
    // A later size message leaves it shown.
    frame->SetWindowPos(nullptr, 0, 0, 1100, 800, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    EXPECT_TRUE(frame->IsWindowVisible());
}

TEST_F(MainFrameTest, CloseWritesTheConfigurationWithTheWindowState)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    Pump();
    frame->SendMessage(WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(frame->IsWindow());
    DWORD maximised = 0;
    ASSERT_TRUE(ReadDword(LENSMARK_REGISTRY_KEY, L"MaxiMized", &maximised));
    EXPECT_EQ(maximised, 1u);
}

// A cancelled shutdown must leave the program as it was; only a real end of
// the logon runs the close steps and writes the settings.
TEST_F(MainFrameTest, OnlyARealEndOfSessionWritesTheConfiguration)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    frame->SendMessage(WM_ENDSESSION, FALSE, 0);
    EXPECT_FALSE(Written());
    frame->SendMessage(WM_ENDSESSION, TRUE, 0);
    EXPECT_TRUE(Written());
}

// The close stores whether the user left the camera panel open or folded.
TEST_F(MainFrameTest, CloseStoresWhetherTheCameraPanelIsOpen)
{
    const struct {
        int stored;
        bool clickHeader;
        int expected;
    } cases[] = {{1, false, 1}, {1, true, 0}};
    for (const auto& c : cases) {
        config_.m_nShowColorSet = c.stored;
        CMainFrame* frame = Create();
        ASSERT_TRUE(frame->IsWindow());
        CWndColour& colour = frame->View().GetBody().GetColumn().GetColour();
        ASSERT_NE(colour.m_hWnd, nullptr);
        // A click in the group's header folds or unfolds it.
        if (c.clickHeader)
            colour.SendMessageW(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
        config_.m_nShowColorSet = -1;
        frame->SendMessage(WM_CLOSE, 0, 0);
        Pump();
        EXPECT_EQ(config_.m_nShowColorSet, c.expected) << c.stored << " " << c.clickHeader;
        DWORD written = 0;
        ASSERT_TRUE(ReadDword(LENSMARK_REGISTRY_KEY, L"ShowColorSet", &written));
        EXPECT_EQ(written, static_cast<DWORD>(c.expected));
        frames_.clear();
    }
}

// Checking the ruler shows the current image's calibration ruler, selects it
// in the surface's ruler tool, puts the ruler panel in its calibration
// layout and marks the grid button; without a current image nothing moves.
TEST_F(MainFrameTest, CheckRulerShowsAndSelectsTheCurrentImagesRuler)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    CDirectUI* surface = frame->GetDirectUI();
    CDTImage* live = frame->GetLiveImage();
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(live, nullptr);
    CDTRuler* ruler = live->GetRuler();
    ASSERT_NE(ruler, nullptr);
    CWndTool& tool = frame->View().GetTool();
    CWndSettingsRuler& panel = frame->View().GetBody().GetHost().GetRuler();
    auto marked = [&tool](int id) {
        auto* button = dynamic_cast<QenoBtn*>(tool.FindControl(id));
        return button != nullptr && button->IsCheckedLook();
    };
    auto prepare = [&] {
        ruler->SetVisible(0);
        surface->SetTool(13);
        panel.m_nMode = CWndSettingsRuler::kReferenceMode;
        tool.SelectTool(9, 0);
    };

    prepare();
    ASSERT_FALSE(ruler->IsVisible());
    ASSERT_TRUE(marked(9));
    EXPECT_EQ(frame->SendMessageW(WM_COMMAND, ID_TOOL_CHECK_RULER), 0);
    EXPECT_TRUE(ruler->IsVisible());
    EXPECT_EQ(surface->GetTool(), 0);
    EXPECT_EQ(live->GetSelected(), ruler);
    EXPECT_EQ(panel.m_nMode, 1);
    EXPECT_TRUE(marked(20));
    EXPECT_FALSE(marked(9));

    // The surface lets go of its image: no current image, no check.
    prepare();
    surface->SetImage(nullptr, 1);
    ASSERT_EQ(frame->GetCurrentImage(), nullptr);
    frame->SendMessageW(WM_COMMAND, ID_TOOL_CHECK_RULER);
    EXPECT_FALSE(ruler->IsVisible());
    EXPECT_EQ(surface->GetTool(), 13);
    EXPECT_EQ(panel.m_nMode, CWndSettingsRuler::kReferenceMode);
    EXPECT_TRUE(marked(9));
}

TEST_F(MainFrameTest, BackgroundColourIsStoredOpaqueAndPaintsTheSurface)
{
    CMainFrame::StoreBackgroundColor(RGB(0, 0, 255));
    EXPECT_EQ(config_.m_nBackgroundColor, 0xFF0000FFu);
    CMainFrame::StoreBackgroundColor(RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(config_.m_nBackgroundColor, 0xFF123456u);

    // Through the chooser, which opens on black: Cancel changes nothing, OK
    // stores the colour and the drawing surface takes it.
    CMainFrame* frame = Create();
    CDirectUI* surface = frame->GetDirectUI();
    ASSERT_NE(surface, nullptr);
    surface->SetBackgroundColor(0xFF123456u);
    for (const int button : {IDCANCEL, IDOK}) {
        dialogdrv::Drive([&] { return frame->SendMessageW(WM_COMMAND, ID_TOOL_BACKGROUND); },
                         [&](const dialogdrv::Ui& ui) { PostMessageW(ui.dialog, WM_COMMAND, button, 0); });
        const uint32_t expected = button == IDOK ? 0xFF000000u : 0xFF123456u;
        EXPECT_EQ(config_.m_nBackgroundColor, expected) << button;
        EXPECT_EQ(surface->GetBackgroundColor(), expected) << button;
    }
}

namespace {

class FrameCameraTest : public MainFrameTest {
protected:
    // A frame with one camera plugged in, stopped.
    CMainFrame* CreateWithCamera()
    {
        g_machine.plugged = 1;
        CMainFrame* frame = Create();
        EXPECT_TRUE(frame->IsWindow());
        factory_ = frame->CameraFactory();
        return frame;
    }
    SimCamera* Camera(int index = 0) const { return static_cast<SimCamera*>(factory_->GetCamera(index)); }
    // The key the way the message loop hands it to the frame.
    void Key(CMainFrame* frame, WPARAM key)
    {
        MSG message = {frame->m_hWnd, WM_KEYDOWN, key, 0, 0, {}};
        frame->PreTranslateMessage(&message);
    }
    int State() const { return factory_->GetState(); }
    CVelCameraFactory* factory_ = nullptr;
};

}  // namespace

TEST_F(FrameCameraTest, FunctionKeysDriveTheCameras)
{
    CMainFrame* frame = CreateWithCamera();
    SimCamera* camera = Camera();
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(State(), CameraFactoryStopped);

    Key(frame, VK_F9);
    EXPECT_EQ(State(), CameraFactoryPlaying);
    Key(frame, VK_F9);
    EXPECT_EQ(State(), CameraFactoryPaused);
    Key(frame, VK_F9);
    EXPECT_EQ(State(), CameraFactoryPlaying);
    Key(frame, VK_F2);  // playing: stops
    EXPECT_EQ(State(), CameraFactoryStopped);

    Key(frame, VK_F2);  // stopped: records and plays
    EXPECT_EQ(State(), CameraFactoryPlaying);
    EXPECT_EQ(camera->recordings, 1);
    Key(frame, VK_F11);
    EXPECT_EQ(State(), CameraFactoryStopped);

    config_.m_nAutoSnap = 1;
    Key(frame, VK_F12);  // stopped: plays, asks for a snapshot and starts the timed ones
    EXPECT_EQ(State(), CameraFactoryPlaying);
    EXPECT_EQ(camera->m_bSnapshotRequest, 1);
    EXPECT_EQ(camera->m_bAutoSnap, 1);
    EXPECT_EQ(camera->starts, 3);
    EXPECT_EQ(camera->pauses, 1);

    // Keys outside the four change nothing.
    Key(frame, VK_F3);
    EXPECT_EQ(State(), CameraFactoryPlaying);
}

// A recordings folder taken away since start-up is made again when a
// recording starts; where it cannot be made, the recording goes to the work
// folder and the status line says where.
TEST_F(FrameCameraTest, RecordingMakesItsFolderOrSaysWhereItGoes)
{
    CMainFrame* frame = CreateWithCamera();
    SimCamera* camera = Camera();
    ASSERT_NE(camera, nullptr);
    wchar_t temp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"lmrec-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring work = root + L"\\work", blocker = root + L"\\file";
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, work.c_str(), nullptr), ERROR_SUCCESS);
    HANDLE file = CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    auto put = [](wchar_t*& field, const std::wstring& text) {
        delete[] field;
        field = new wchar_t[text.size() + 1];
        wcscpy(field, text.c_str());
    };
    put(config_.m_pszWorkDir, work);
    auto isFolder = [](const std::wstring& path) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    };
    const struct {
        std::wstring folder;  // the recordings folder, missing
        std::wstring goesTo;  // where the recording goes
        bool told;
    } cases[] = {
        {root + L"\\gone\\Videos", root + L"\\gone\\Videos", false},
        // A file in the way: the folder cannot be made.
        {blocker + L"\\Videos", work, true},
    };
    const CWndStatus& status = frame->View().GetBody().GetBottomBar().GetStatus();
    int recordings = camera->recordings;
    for (const auto& c : cases) {
        put(config_.m_pszVideoDir, c.folder);
        Key(frame, VK_F2);
        EXPECT_EQ(camera->recordings, ++recordings);
        EXPECT_EQ(State(), CameraFactoryPlaying);
        EXPECT_EQ(std::wstring(config_.m_pszVideoDir), c.goesTo);
        EXPECT_TRUE(isFolder(c.goesTo));
        const std::wstring note = ShellSkinTextWith(L"eRecordingFolder", {c.folder.c_str(), c.goesTo.c_str()})
                                      .substr(0, CWndStatus::kTextSize - 1);
        EXPECT_EQ(note.find(L"%s"), std::wstring::npos);
        EXPECT_NE(note.rfind(L"eRecordingFolder", 0), 0u);
        EXPECT_EQ(status.GetStatusText() == note, c.told) << status.GetStatusText();
        Key(frame, VK_F11);
    }
    RemoveDirectoryW((root + L"\\gone\\Videos").c_str());
    RemoveDirectoryW((root + L"\\gone").c_str());
    RemoveDirectoryW(work.c_str());
    DeleteFileW(blocker.c_str());
    RemoveDirectoryW(root.c_str());
}

TEST_F(FrameCameraTest, WithoutCamerasKeysAndCommandsDoNothing)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    factory_ = frame->CameraFactory();
    ASSERT_EQ(factory_->GetCameraCount(), 0);
    for (WPARAM key : {VK_F9, VK_F2, VK_F12, VK_F11})
        Key(frame, key);
    frame->SendMessageW(WM_COMMAND, ID_TRAY_PLAY);
    frame->SendMessageW(WM_COMMAND, ID_CAMERA_SETTINGS);
    EXPECT_EQ(State(), CameraFactoryStopped);

    // Before the factory opened, snapshot and record ask nothing of anyone.
    factory_->CloseAll();
    frame->OnSnapshot();
    frame->OnRecord();
    EXPECT_EQ(State(), CameraFactoryClosed);
}

TEST_F(FrameCameraTest, TrayAndMenuCommandsReachTheCurrentCamera)
{
    CMainFrame* frame = CreateWithCamera();
    SimCamera* camera = Camera();
    const struct {
        UINT command;
        int state;
    } steps[] = {{ID_TRAY_PLAY, CameraFactoryPlaying},
                 {ID_TRAY_PAUSE, CameraFactoryPaused},
                 {ID_TRAY_STOP, CameraFactoryStopped}};
    for (const auto& step : steps) {
        EXPECT_EQ(frame->SendMessageW(WM_COMMAND, step.command), 0);
        EXPECT_EQ(State(), step.state) << step.command;
    }
    frame->SendMessageW(WM_COMMAND, ID_CAMERA_SETTINGS);
    ASSERT_EQ(camera->settingsOwners.size(), 1u);
    EXPECT_EQ(camera->settingsOwners[0], frame->m_hWnd);
}

// The pattern object's own window opens over the frame: only with a
// pattern on the current camera, whose menu entry is greyed otherwise.
TEST_F(FrameCameraTest, PatternPropertyOpensThePatternsWindowOverTheFrame)
{
    CMainFrame* frame = CreateWithCamera();
    HMENU menu = frame->GetMenu();
    ASSERT_NE(menu, nullptr);
    auto greyed = [menu] { return (GetMenuState(menu, ID_PATTERN_PROPERTY, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    EXPECT_TRUE(greyed());
    EXPECT_EQ(frame->SendMessageW(WM_COMMAND, ID_PATTERN_PROPERTY), 0);

    TestPatterns patterns;
    Camera()->SetPattern(patterns.bridge, nullptr);
    auto* pattern = static_cast<KeyPattern*>(Camera()->GetPatternInstance());
    ASSERT_NE(pattern, nullptr);
    frame->UpdateMenuStates();
    EXPECT_FALSE(greyed());
    EXPECT_EQ(frame->SendMessageW(WM_COMMAND, ID_PATTERN_PROPERTY), 0);
    EXPECT_EQ(pattern->mainWindow, frame->m_hWnd);

    Camera()->SetPattern(nullptr, nullptr);
    frame->UpdateMenuStates();
    EXPECT_TRUE(greyed());
}

namespace {

// A device-interface record the way the system broadcasts it.
std::vector<uint8_t> DeviceRecord(const std::wstring& path)
{
    const size_t nameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    std::vector<uint8_t> bytes(nameOffset + (path.size() + 1) * sizeof(wchar_t));
    auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
    record->dbcc_size = static_cast<DWORD>(bytes.size());
    record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    std::memcpy(record->dbcc_name, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    return bytes;
}

LRESULT DeviceChange(CMainFrame* frame, WPARAM event, std::vector<uint8_t>& record)
{
    return frame->SendMessageW(WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record.data()));
}

}  // namespace

TEST_F(FrameCameraTest, SablonArrivalReEnumeratesAndRemovalWhilePlayingResumesLater)
{
    CMainFrame* frame = CreateWithCamera();
    const int enumerations = g_machine.enumerations;
    std::vector<uint8_t> record = DeviceRecord(SimPath(1));

    // Stopped: a second camera arrives; it is listed, nothing plays.
    g_machine.plugged = 2;
    EXPECT_EQ(DeviceChange(frame, DBT_DEVICEARRIVAL, record), 1);
    EXPECT_EQ(g_machine.enumerations, enumerations + 1);
    EXPECT_EQ(factory_->GetCameraCount(), 2);
    EXPECT_EQ(State(), CameraFactoryStopped);

    // Playing: it leaves; the cameras stop and the rest are listed again.
    frame->OnPlay();
    ASSERT_EQ(State(), CameraFactoryPlaying);
    g_machine.plugged = 1;
    EXPECT_EQ(DeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, record), 1);
    EXPECT_EQ(factory_->GetCameraCount(), 1);
    EXPECT_EQ(State(), CameraFactoryStopped);
    EXPECT_EQ(frame->ResumeFlag(), 1);

    // Back again: the cameras play as before, and the flag is spent.
    g_machine.plugged = 2;
    DeviceChange(frame, DBT_DEVICEARRIVAL, record);
    EXPECT_EQ(factory_->GetCameraCount(), 2);
    EXPECT_EQ(State(), CameraFactoryPlaying);
    EXPECT_EQ(frame->ResumeFlag(), 0);
}

TEST_F(FrameCameraTest, OtherDeviceChangesLeaveTheCamerasAlone)
{
    CMainFrame* frame = CreateWithCamera();
    frame->OnPlay();
    const int enumerations = g_machine.enumerations;
    const std::wstring usbClass = L"{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    const struct {
        const wchar_t* what;
        std::wstring path;
    } cases[] = {
        {L"foreign vendor", L"\\\\?\\usb#vid_046d&pid_0825#5&1#" + usbClass},
        {L"Sablon vendor, product the device layer does not drive", L"\\\\?\\usb#vid_5e4b&pid_0012#5&1#" + usbClass},
        {L"no interface class", L"\\\\?\\usb#vid_5e4b&pid_0013#5&1"},
        {L"class text at the very start", usbClass + L"vid_5e4b&pid_0013"},
        {L"empty path", L""},
    };
    for (const auto& c : cases) {
        for (WPARAM event : {static_cast<WPARAM>(DBT_DEVICEARRIVAL), static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE)}) {
            std::vector<uint8_t> record = DeviceRecord(c.path);
            EXPECT_EQ(DeviceChange(frame, event, record), 1) << c.what;
        }
    }
    // A record whose size ends before the path's terminator is not read past.
    std::vector<uint8_t> cut = DeviceRecord(SimPath(0));
    auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(cut.data());
    record->dbcc_size = static_cast<DWORD>(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + 20 * sizeof(wchar_t));
    DeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, cut);
    // Other events and other record kinds are answered but not looked into.
    std::vector<uint8_t> sablon = DeviceRecord(SimPath(0));
    DeviceChange(frame, DBT_DEVICEQUERYREMOVE, sablon);
    reinterpret_cast<DEV_BROADCAST_HDR*>(sablon.data())->dbch_devicetype = DBT_DEVTYP_VOLUME;
    DeviceChange(frame, DBT_DEVICEREMOVECOMPLETE, sablon);

    EXPECT_EQ(g_machine.enumerations, enumerations);
    EXPECT_EQ(State(), CameraFactoryPlaying);
    EXPECT_EQ(frame->ResumeFlag(), 0);
}

TEST_F(FrameCameraTest, MenuStatesFollowTheCurrentCamera)
{
    config_.m_nAllCameras = 1;
    CMainFrame* frame = CreateWithCamera();
    HMENU menu = frame->GetMenu();
    ASSERT_NE(menu, nullptr);
    auto state = [menu](UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED); };
    // The settings are reached through the tool bar, even with a camera.
    EXPECT_EQ(state(ID_CAMERA_SETTINGS), static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(state(ID_CAMERA_ALL), static_cast<UINT>(MF_CHECKED));
    EXPECT_FALSE(GetMenuState(menu, 3, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_EQ(state(ID_CAMERA_SPECIAL), static_cast<UINT>(MF_GRAYED));  // no special settings
    EXPECT_EQ(state(ID_IMAGE_PLUGIN_ENABLE), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(state(ID_PATTERN_ENABLE), 0u);
    EXPECT_EQ(state(ID_IMAGE_BAYER_HIGH), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(state(ID_IMAGE_BAYER_BILINEAR), 0u);
    EXPECT_EQ(state(ID_CAMERA_REGISTER), 0u);  // a built-in kind
    EXPECT_EQ(state(ID_DOT_FILTER), 0u);

    // The commands tick what they switch.
    frame->SendMessageW(WM_COMMAND, ID_IMAGE_BAYER_BILINEAR);
    EXPECT_EQ(state(ID_IMAGE_BAYER_BILINEAR), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(state(ID_IMAGE_BAYER_HIGH), 0u);
    frame->SendMessageW(WM_COMMAND, ID_IMAGE_PLUGIN_ENABLE);
    EXPECT_EQ(state(ID_IMAGE_PLUGIN_ENABLE), 0u);
    EXPECT_EQ(Camera()->IsEffectChainOn(), 0);
    frame->SendMessageW(WM_COMMAND, ID_CAMERA_ALL);
    EXPECT_EQ(config_.m_nAllCameras, 0);
    EXPECT_EQ(state(ID_CAMERA_ALL), 0u);
    frame->SendMessageW(WM_COMMAND, ID_PATTERN_ENABLE);
    EXPECT_EQ(config_.m_nPatEnable, 1);
    EXPECT_EQ(Camera()->m_bPatternEnabled, 1);
    frame->SendMessageW(WM_COMMAND, ID_IMAGE_REMOVE_BLACK);
    EXPECT_EQ(frame->RemoveBlackFlag(), 1);
    EXPECT_EQ(Camera()->m_bDeadPixelRemoval, 1);

    // Detect again without the camera: every camera entry greys.
    g_machine.plugged = 0;
    frame->SendMessageW(WM_COMMAND, ID_CAMERA_DETECT);
    EXPECT_EQ(factory_->GetCameraCount(), 0);
    EXPECT_EQ(state(ID_CAMERA_ALL), static_cast<UINT>(MF_GRAYED));
    EXPECT_TRUE(GetMenuState(menu, 3, MF_BYPOSITION) & MF_GRAYED);
}

TEST_F(FrameCameraTest, PreviewAtRunPlaysAndCloseKeepsTheDevicePath)
{
    config_.m_nPreviewAtRun = 1;
    g_machine.plugged = 2;
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    factory_ = frame->CameraFactory();
    EXPECT_EQ(State(), CameraFactoryPlaying);

    factory_->SetCurrentCamera(Camera(1));
    CWndColour& colour = frame->View().GetBody().GetColumn().GetColour();
    ASSERT_NE(colour.GetCameraBox(), nullptr);
    EXPECT_EQ(colour.GetCameraBox()->GetCount(), 2);
    EXPECT_EQ(colour.GetCamera(), Camera(1));
    frame->SendMessage(WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(frame->IsWindow());
    // The camera panel keeps none of the deleted cameras.
    EXPECT_EQ(colour.GetCamera(), nullptr);
    EXPECT_EQ(State(), CameraFactoryClosed);
    EXPECT_EQ(factory_->GetCameraCount(), 0);
    ASSERT_NE(config_.m_pszCamera, nullptr);
    EXPECT_EQ(std::wstring(config_.m_pszCamera), SimPath(1));
    std::wstring stored;
    ASSERT_TRUE(ReadString(LENSMARK_REGISTRY_KEY, L"Camera", &stored));
    EXPECT_EQ(stored, SimPath(1));
}

TEST_F(MainFrameTest, PlugInsComeFromTheProgramFolderBeforeTheCameras)
{
    ASSERT_NE(config_.m_pszProgramDir, nullptr);
    std::wstring folder = config_.m_pszProgramDir;
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    folder += L"\\";
    config_.m_nLanguage = 1041;
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    ASSERT_NE(g_pEffectFactory, nullptr);
    ASSERT_NE(g_pPatternFactory, nullptr);
    EXPECT_EQ(g_pEffectFactory->m_pszFolder, folder + L"Effect\\");
    EXPECT_EQ(g_pPatternFactory->m_pszFolder, folder + L"Pattern\\");
    EXPECT_EQ(g_pEffectFactory->m_nLanguage, 1041);
    // A camera's stored effects are restored from them as it is added.
    EXPECT_TRUE(g_machine.plugInsAtEnumeration);
    frame->DestroyWindow();
    frames_.clear();
    EXPECT_EQ(g_pEffectFactory, nullptr);
    EXPECT_EQ(g_pPatternFactory, nullptr);
}

TEST_F(MainFrameTest, PlugInsLoadedBesideTheStartAreTakenBeforeTheCameras)
{
    ASSERT_NE(config_.m_pszProgramDir, nullptr);
    const int fromFolder = LoadPlugInsFrom(config_.m_pszProgramDir, 1041).effects->m_nCount;
    ASSERT_GT(fromFolder, 0) << "the program folder has no effect plug-ins to load";
    // A load nobody takes is waited for and unloaded again.
    const bool loadedBefore = GetModuleHandleW(L"velcam.effect") != nullptr;
    StartPlugInLoad(config_.m_pszProgramDir, 1041);
    EndPlugInLoad();
    EXPECT_EQ(GetModuleHandleW(L"velcam.effect") != nullptr, loadedBefore);
    EXPECT_FALSE(TakeLoadedPlugIns().effects);

    // The frame offers what the load made (its language tells it apart from
    // a load of the frame's own) and has it before the cameras are enumerated.
    StartPlugInLoad(config_.m_pszProgramDir, 1041);
    config_.m_nLanguage = 1033;
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    ASSERT_NE(g_pEffectFactory, nullptr);
    EXPECT_EQ(g_pEffectFactory->m_nLanguage, 1041);
    EXPECT_EQ(g_pEffectFactory->m_nCount, fromFolder);
    EXPECT_TRUE(g_machine.plugInsAtEnumeration);
    // Taken once: nothing is left over.
    EXPECT_FALSE(TakeLoadedPlugIns().effects);
}

TEST_F(FrameCameraTest, TheStoredDevicePathPicksTheCurrentCamera)
{
    config_.SetCamera(SimPath(1).c_str());
    g_machine.plugged = 2;
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    factory_ = frame->CameraFactory();
    EXPECT_EQ(factory_->GetCurrentCamera(), Camera(1));
    EXPECT_EQ(State(), CameraFactoryStopped);
}

namespace {

bool Visible(QenoWindowBase* control) { return control != nullptr && (control->GetStyle() & WS_VISIBLE) != 0; }

uint32_t PicturePixel(CDTImage* image, int x, int y)
{
    D3DLOCKED_RECT locked;
    if (!image->LockSurface(&locked))
        return 0xDEADBEEF;
    uint32_t value;
    std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
    image->UnlockSurface();
    return value;
}

}  // namespace

TEST_F(FrameCameraTest, TheMeasuringViewIsTheClientWithTheLiveImage)
{
    CMainFrame* frame = CreateWithCamera();
    CVelcamMeasureView& view = frame->View();
    ASSERT_TRUE(view.IsWindow());
    EXPECT_EQ(frame->m_hWndClient, view.m_hWnd);
    wchar_t title[32] = {};
    view.GetWindowTextW(title, 32);
    EXPECT_STREQ(title, L"MainFrame");
    ASSERT_TRUE(view.HasPanels());

    // The tool bar across the top, the body under it, both the view's width.
    RECT client, tool, body;
    view.GetClientRect(&client);
    view.GetTool().GetWindowRect(&tool);
    view.GetBody().GetWindowRect(&body);
    view.ScreenToClient(&tool);
    view.ScreenToClient(&body);
    EXPECT_EQ(tool.top, 0);
    EXPECT_EQ(tool.bottom - tool.top, 32);
    EXPECT_EQ(body.top, tool.bottom);
    EXPECT_EQ(body.bottom, client.bottom);
    EXPECT_EQ(body.right - body.left, client.right);

    // The render area's surface shows the live image "Velcam".
    CDirectUI* surface = frame->GetDirectUI();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface, &view.GetBody().GetRender().GetSurface());
    CDTImage* live = frame->GetLiveImage();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(surface->GetImage(), live);
    EXPECT_EQ(frame->GetCurrentImage(), live);
    EXPECT_STREQ(live->GetName(), L"Velcam");
    EXPECT_EQ(view.GetTool().GetLiveImage(), live);

    // A recording camera's information line shows over the live image.
    ShowCameraInfoLine(2, 1);
    ASSERT_NE(surface->GetInfoLine(2), nullptr);
    EXPECT_TRUE(surface->GetInfoLine(2)->IsShown());
    ShowCameraInfoLine(2, 0);
    EXPECT_FALSE(surface->GetInfoLine(2)->IsShown());

    // The camera buttons follow the cameras.
    EXPECT_TRUE(::IsWindowEnabled(view.GetTool().FindControl(27)->m_hWnd));
    g_machine.plugged = 0;
    frame->SendMessageW(WM_COMMAND, ID_CAMERA_DETECT);
    EXPECT_FALSE(::IsWindowEnabled(view.GetTool().FindControl(27)->m_hWnd));
}

TEST_F(FrameCameraTest, CameraFramesReachTheLiveImageInTheirTile)
{
    CMainFrame* frame = CreateWithCamera();
    CDTImage* live = frame->GetLiveImage();
    ASSERT_NE(live, nullptr);
    SimCamera* camera = Camera();
    camera->m_nWidth = 64;
    camera->m_nHeight = 32;
    frame->OnPlay();
    ASSERT_EQ(State(), CameraFactoryPlaying);
    // Playing laid the one tile out at the camera's size.
    EXPECT_EQ(live->GetWidth(), 64);
    EXPECT_EQ(live->GetHeight(), 32);

    // A bottom-up camera: its first row is the picture's last.
    std::vector<uint32_t> pixels(64 * 32, 0xFF0000FFu);
    for (int x = 0; x < 64; ++x)
        pixels[x] = 0xFFFF0000u;
    camera->m_bBottomUp = 1;
    factory_->ForwardFrame(camera, pixels.data(), L"Sim-0", 0);
    EXPECT_EQ(PicturePixel(live, 5, 31), 0xFFFF0000u);
    EXPECT_EQ(PicturePixel(live, 5, 0), 0xFF0000FFu);

    // Stopped, frames are not shown.
    frame->OnStop();
    std::vector<uint32_t> green(64 * 32, 0xFF00FF00u);
    factory_->ForwardFrame(camera, green.data(), L"Sim-0", 0);
    EXPECT_EQ(PicturePixel(live, 5, 0), 0xFF0000FFu);
}

TEST_F(FrameCameraTest, ToolBarButtonsDriveTheCamerasAndFollowTheirState)
{
    CMainFrame* frame = CreateWithCamera();
    CWndTool& tool = frame->View().GetTool();
    auto press = [&tool](int id) { tool.SendMessageW(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };

    press(27);  // play
    EXPECT_EQ(State(), CameraFactoryPlaying);
    EXPECT_FALSE(Visible(tool.FindControl(27)));
    EXPECT_TRUE(Visible(tool.FindControl(28)));
    press(28);  // pause
    EXPECT_EQ(State(), CameraFactoryPaused);
    EXPECT_TRUE(Visible(tool.FindControl(27)));

    press(25);  // record: the stop-recording button takes the record button's place
    EXPECT_EQ(State(), CameraFactoryPlaying);
    EXPECT_EQ(Camera()->m_bStartRecordingRequest, 1);
    EXPECT_TRUE(Visible(tool.FindControl(26)));
    EXPECT_FALSE(Visible(tool.FindControl(25)));
    press(26);  // stop recording
    EXPECT_EQ(State(), CameraFactoryStopped);
    EXPECT_TRUE(Visible(tool.FindControl(25)));
    EXPECT_FALSE(Visible(tool.FindControl(26)));

    press(24);  // snapshot while stopped also plays
    EXPECT_EQ(State(), CameraFactoryPlaying);
    EXPECT_EQ(Camera()->m_bSnapshotRequest, 1);
    press(29);
    EXPECT_EQ(State(), CameraFactoryStopped);
    press(23);
    ASSERT_EQ(Camera()->settingsOwners.size(), 1u);
    EXPECT_EQ(Camera()->settingsOwners[0], frame->m_hWnd);
    // The save buttons ask where to save the live picture, which is no file
    // of its own; cancelled, nothing follows. The open button's dialog is
    // worked in the strip's frame tests.
    for (int id : {2, 3}) {
        std::atomic<bool> pressed{false};
        int dialogs = 0;
        std::thread closer([&, thread = GetCurrentThreadId()] {
            HWND last = nullptr;
            while (!pressed) {
                dialogdrv::FindState state = {nullptr, nullptr};
                EnumThreadWindows(thread, dialogdrv::FindDialog, reinterpret_cast<LPARAM>(&state));
                if (state.found != nullptr && state.found != last) {
                    last = state.found;
                    ++dialogs;
                    PostMessageW(state.found, WM_COMMAND, IDCANCEL, 0);
                }
                Sleep(10);
            }
        });
        press(id);
        pressed = true;
        closer.join();
        EXPECT_EQ(dialogs, 1) << id;
    }
    Pump();
}

namespace {

// A disk camera of the device layer's simulation behind drive 2.
std::unique_ptr<sablon::CSimDiskCamera> g_simDisk;
const sablon::SimDiskModelProfile* g_simProfile = nullptr;

int ReadSimDrive(int drive, uint8_t* block)
{
    if (drive != 2 || g_simProfile == nullptr)
        return 0;
    std::memset(block, 0, 512);
    std::memcpy(block, "SABLON", 6);
    block[26] = g_simProfile->familyByte;
    block[27] = g_simProfile->modelByte;
    return 1;
}
void NoOthers(CVelCameraFactory*) {}

// Ends the program with a message when a step that must come back does not:
// a hang becomes a failure.
class HangWatchdog {
public:
    explicit HangWatchdog(DWORD ms) : ms_(ms), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        thread_ = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
    }
    ~HangWatchdog()
    {
        SetEvent(done_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(done_);
    }

private:
    static DWORD WINAPI Watch(void* self)
    {
        auto* dog = static_cast<HangWatchdog*>(self);
        if (WaitForSingleObject(dog->done_, dog->ms_) == WAIT_OBJECT_0)
            return 0;
        std::fprintf(stderr, "main frame test: playing or closing a camera hung\n");
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
        return 0;
    }
    DWORD ms_;
    HANDLE done_;
    HANDLE thread_ = nullptr;
};

class FrameSablonTest : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        g_simProfile = sablon::SimDiskProfile(52);
        g_simDisk = std::make_unique<sablon::CSimDiskCamera>(g_simProfile->modelByte, g_simProfile->familyByte, 0x2345);
        g_simDisk->SetWordForm(g_simProfile->wordForm);
        const std::vector<uint8_t> frame =
            sablon::SimDiskFrame(sablon::kDiskPlain, g_simProfile->width, g_simProfile->height);
        g_simDisk->SetFrameSource([frame](int) { return frame; });
        backend_.Map(L"\\\\.\\PhysicalDrive2", g_simDisk.get());
        sablon::SetSectorBackend(&backend_);
        CameraFactoryPorts ports = DefaultCameraFactoryPorts();
        ports.readDiskProbe = ReadSimDrive;
        ports.listUsbHardwareIds = NoUsb;
        ports.enumerateOtherCameras = NoOthers;
        ports.describeCaptureView = NoView;
        SetCameraFactoryPorts(ports);
    }
    void TearDown() override
    {
        MainFrameTest::TearDown();
        sablon::SetSectorBackend(nullptr);
        g_simDisk.reset();
        g_simProfile = nullptr;
        // The camera saved its settings under its model's key.
        DeleteTree(LENSMARK_REGISTRY_KEY);
    }
    sablon::CSimBackend backend_;
    mirel::CPauseRecorder pauses_;  // no initialisation table waits
};

}  // namespace

// The real device layer's thread hands frames to the frame while its window
// thread plays, stops and closes: frames reach the live image and neither
// side waits on the other for ever.
TEST_F(FrameSablonTest, LiveFramesReachTheViewAndStoppingDoesNotHang)
{
    HangWatchdog watchdog(180000);
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    CVelCameraFactory* factory = frame->CameraFactory();
    ASSERT_EQ(factory->GetCameraCount(), 1);
    CDTImage* live = frame->GetLiveImage();
    ASSERT_NE(live, nullptr);

    frame->OnPlay();
    ASSERT_EQ(factory->GetState(), CameraFactoryPlaying);
    const int width = g_simProfile->width, height = g_simProfile->height;
    bool shown = false;
    // A guard against a hang, not a limit on how fast frames come.
    for (int i = 0; i < 3000 && !shown; ++i) {
        Pump();
        if (live->GetWidth() == width && live->GetHeight() == height) {
            for (int y = 0; y < height && !shown; y += height / 8) {
                const uint32_t pixel = PicturePixel(live, width / 2, y);
                shown = pixel != 0 && pixel != 0xDEADBEEF;
            }
        }
        if (!shown)
            Sleep(10);
    }
    EXPECT_TRUE(shown) << "no camera frame reached the live image";

    frame->OnStop();
    EXPECT_EQ(factory->GetState(), CameraFactoryStopped);
    frame->OnPlay();
    frame->SendMessage(WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(frame->IsWindow());
    EXPECT_EQ(factory->GetState(), CameraFactoryClosed);
}

// The simulated USB camera the program finds on request: its frames reach
// the live image as the device layer's disk camera's do.
TEST_F(MainFrameTest, SimulatedUsbCameraFramesReachTheView)
{
    HangWatchdog watchdog(180000);
    // The cameras close before their simulated driver goes, however the test ends.
    struct Cleanup {
        std::vector<std::unique_ptr<CMainFrame>>& frames;
        ~Cleanup()
        {
            for (auto& frame : frames) {
                if (frame->IsWindow())
                    frame->DestroyWindow();
            }
            frames.clear();
            RemoveSimulatedCamera();
            SetEnvironmentVariableW(kSimulatedCameraVariable, nullptr);
        }
    } cleanup{frames_};
    ASSERT_TRUE(SetEnvironmentVariableW(kSimulatedCameraVariable, L"14"));
    ASSERT_EQ(InstallSimulatedCamera(), 14);
    // As the run command starts the program: the camera plays from the start.
    config_.m_nPreviewAtRun = 1;
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    CVelCameraFactory* factory = frame->CameraFactory();
    ASSERT_EQ(factory->GetCameraCount(), 1);
    CDTImage* live = frame->GetLiveImage();
    ASSERT_NE(live, nullptr);
    ASSERT_EQ(factory->GetState(), CameraFactoryPlaying);
    CVelCamera* camera = factory->GetCamera(0);
    bool shown = false;
    // A guard against a hang, not a limit on how fast frames come.
    for (int i = 0; i < 3000 && !shown; ++i) {
        Pump();
        const int width = live->GetWidth(), height = live->GetHeight();
        if (width > 0 && height > 0) {
            for (int y = 0; y < height && !shown; y += std::max(1, height / 8)) {
                const uint32_t pixel = PicturePixel(live, width / 2, y);
                shown = (pixel & 0xFFFFFFu) != 0 && pixel != 0xDEADBEEF;
            }
        }
        if (!shown)
            Sleep(10);
    }
    EXPECT_TRUE(shown) << "no frame of the simulated camera reached the live image; camera " << camera->m_nWidth << "x"
                       << camera->m_nHeight << ", image " << live->GetWidth() << "x" << live->GetHeight();
    frame->SendMessage(WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(frame->IsWindow());
}

}  // namespace main_frame_test
