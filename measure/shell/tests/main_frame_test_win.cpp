// The main frame's lifetime: single instance, size limits, menu states
// without a camera, the tray icon and when the configuration is written.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Configuration.h"
#include "MainFrame.h"
#include "VelCamera.h"
#include "VelCameraFactory.h"
#include "shell_test_util_win.h"

using namespace shelltest;

namespace {

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteTree(LENSMARK_REGISTRY_KEY);
    config_.Load(nullptr);
    DeleteTree(LENSMARK_REGISTRY_KEY);  // so that a write shows
    g_pConfiguration = &config_;
    mutex_ = L"lensmark-frame-test-" + std::to_wstring(GetCurrentProcessId());
  }
  void TearDown() override {
    for (auto& frame : frames_) {
      if (frame->IsWindow()) frame->DestroyWindow();
    }
    frames_.clear();
    Pump();
    g_pConfiguration = nullptr;
  }
  CMainFrame* Create() {
    frames_.push_back(std::make_unique<CMainFrame>(mutex_.c_str()));
    CMainFrame* frame = frames_.back().get();
    RECT rect = {0, 0, 1200, 720};
    frame->CreateEx(nullptr, rect);
    return frame;
  }
  static bool Written() {
    DWORD value = 0;
    return ReadDword(LENSMARK_REGISTRY_KEY, L"MeasureColor", &value);
  }
  CConfiguration config_;
  std::wstring mutex_;
  std::vector<std::unique_ptr<CMainFrame>> frames_;
};

}  // namespace

TEST_F(MainFrameTest, SecondInstanceRestoresTheFirstAndWritesNothing) {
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

TEST_F(MainFrameTest, MinimumSizeAndCameraEntriesGreyedWithoutCamera) {
  CMainFrame* frame = Create();
  ASSERT_TRUE(frame->IsWindow());
  MINMAXINFO info = {};
  frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 1024);
  EXPECT_EQ(info.ptMinTrackSize.y, 720);

  HMENU menu = frame->GetMenu();
  ASSERT_NE(menu, nullptr);
  for (UINT id : {ID_CAMERA_SETTINGS, ID_CAMERA_ALL, ID_CAMERA_SPECIAL, ID_CAMERA_REGISTER, ID_IMAGE_BAYER_HIGH,
                  ID_IMAGE_BAYER_BILINEAR, ID_DOT_FILTER}) {
    EXPECT_TRUE(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) << id;
  }
  EXPECT_TRUE(GetMenuState(menu, 2, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(menu, ID_MEASURE_EXTRA, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(GetPanelFrame(), frame);
}

// The frame hides the waiting dialog at the end of its creation, often
// before the dialog's thread has made the window; it must stay hidden.
TEST(WaitDialog, HiddenBeforeItExistsStaysHidden) {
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
  for (int i = 0; i < 3; ++i) SendMessageW(dialog, WM_NULL, 0, 0);
  EXPECT_FALSE(IsWindowVisible(dialog));
  wait.Show();
  for (int i = 0; i < 3; ++i) SendMessageW(dialog, WM_NULL, 0, 0);
  EXPECT_TRUE(IsWindowVisible(dialog));
  wait.End();
  EXPECT_EQ(wait.GetWindow(), nullptr);
}

TEST_F(MainFrameTest, TrayDoubleClickTogglesAndClearsTheHideFlag) {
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

TEST_F(MainFrameTest, CloseWritesTheConfigurationWithTheWindowState) {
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
TEST_F(MainFrameTest, OnlyARealEndOfSessionWritesTheConfiguration) {
  CMainFrame* frame = Create();
  ASSERT_TRUE(frame->IsWindow());
  frame->SendMessage(WM_ENDSESSION, FALSE, 0);
  EXPECT_FALSE(Written());
  frame->SendMessage(WM_ENDSESSION, TRUE, 0);
  EXPECT_TRUE(Written());
}

TEST_F(MainFrameTest, BackgroundColourIsStoredOpaque) {
  CMainFrame::StoreBackgroundColor(RGB(0, 0, 255));
  EXPECT_EQ(config_.m_nBackgroundColor, 0xFF0000FFu);
  CMainFrame::StoreBackgroundColor(RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(config_.m_nBackgroundColor, 0xFF123456u);
}

namespace {

// A camera in place of a Sablon device: counts what the factory asks of it.
class SimCamera : public CVelCamera {
 public:
  SimCamera() {
    m_nWidth = 640;
    m_nHeight = 480;
  }
  int DeviceOpen() override { return 1; }
  int DevicePrepare() override { return 1; }
  int DeviceStart() override { ++starts; return 1; }
  int DevicePause() override { ++pauses; return 1; }
  int DeviceResume() override { return 1; }
  int DeviceStop() override { ++stops; return 1; }
  int StartRecording() override { ++recordings; return 1; }
  int GetSerialNumber(char*) override { return 0; }
  int SetSerialNumber(int) override { return 0; }
  void ShowSettingsDialog(HWND owner, int) override { settingsOwners.push_back(owner); }
  int starts = 0, pauses = 0, stops = 0, recordings = 0;
  std::vector<HWND> settingsOwners;
};

// The machine holds nothing the factory could find on its own: only the
// cameras each test adds.
int NoDrive(int, uint8_t*) { return 0; }
CMirelDevice* NoDevice(int) { return nullptr; }
CMirelDevice* NoProduct(const wchar_t*) { return nullptr; }
void NoUsb(std::vector<std::wstring>* ids) { ids->clear(); }
CVelCamera* NoSablon(CMirelDevice*, int) { return nullptr; }
void NoOthers(CVelCameraFactory*) {}
int NoView(int, CaptureViewInfo*) { return 0; }

class FrameCameraTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    previous_ = SetCameraFactoryPorts({NoDrive, NoDevice, NoProduct, NoUsb, NoSablon, NoOthers, NoView});
    factory_ = std::make_unique<CVelCameraFactory>();
  }
  void TearDown() override {
    factory_->CloseAll();
    factory_.reset();
    SetCameraFactoryPorts(previous_);
    MainFrameTest::TearDown();
  }
  SimCamera* AddCamera() {
    auto* camera = new SimCamera;
    camera->StoreName(L"Sim");
    camera->m_pOwner = factory_.get();
    EXPECT_EQ(factory_->AddCamera(camera), 1);
    factory_->SetCurrentCamera(camera);
    factory_->OpenAll();
    return camera;
  }
  // The key the way the message loop hands it to the frame.
  void Key(CMainFrame* frame, WPARAM key) {
    MSG message = {frame->m_hWnd, WM_KEYDOWN, key, 0, 0, {}};
    frame->PreTranslateMessage(&message);
  }
  int State() const { return factory_->GetState(); }
  CameraFactoryPorts previous_{};
  std::unique_ptr<CVelCameraFactory> factory_;
};

}  // namespace

TEST_F(FrameCameraTest, FunctionKeysDriveTheCameras) {
  CMainFrame* frame = Create();
  ASSERT_TRUE(frame->IsWindow());
  SimCamera* camera = AddCamera();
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

TEST_F(FrameCameraTest, WithoutCamerasKeysAndCommandsDoNothing) {
  CMainFrame* frame = Create();
  ASSERT_TRUE(frame->IsWindow());
  factory_->OpenAll();
  ASSERT_EQ(factory_->GetCameraCount(), 0);
  for (WPARAM key : {VK_F9, VK_F2, VK_F12, VK_F11}) Key(frame, key);
  frame->SendMessageW(WM_COMMAND, ID_TRAY_PLAY);
  frame->SendMessageW(WM_COMMAND, ID_CAMERA_SETTINGS);
  EXPECT_EQ(State(), CameraFactoryStopped);

  // Before the factory opened, snapshot and record ask nothing of anyone.
  factory_->CloseAll();
  frame->OnSnapshot();
  frame->OnRecord();
  EXPECT_EQ(State(), CameraFactoryClosed);
}

TEST_F(FrameCameraTest, TrayAndMenuCommandsReachTheCurrentCamera) {
  CMainFrame* frame = Create();
  ASSERT_TRUE(frame->IsWindow());
  SimCamera* camera = AddCamera();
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
