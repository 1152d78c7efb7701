// The main frame's lifetime: single instance, size limits, menu states
// without a camera, the tray icon and when the configuration is written.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Configuration.h"
#include "MainFrame.h"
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
