// The image strip through the main frame: snapshot files and their entries,
// dropped and added files, and the recent images loaded after creation and
// written back at close.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CameraShellLink.h"
#include "Configuration.h"
#include "DTImage.h"
#include "DirectUI.h"
#include "MainFrame.h"
#include "Panels/WndImageList.h"
#include "Qeno/Qeno.h"
#include "MediaDialogIds.h"
#include "RecentImages.h"
#include "SlideShow.h"
#include "StripProjects.h"
#include "VelCamera.h"
#include "VelCameraFactory.h"
#include "dialog_driver_win.h"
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

class MediaCamera : public CVelCamera {
 public:
  MediaCamera() {
    m_nWidth = 8;
    m_nHeight = 4;
  }
  int DeviceOpen() override { return 1; }
  int DevicePrepare() override { return 1; }
  int DeviceStart() override { return 1; }
  int DevicePause() override { return 1; }
  int DeviceResume() override { return 1; }
  int DeviceStop() override { return 1; }
  int GetSerialNumber(char*) override { return 0; }
  int SetSerialNumber(int) override { return 0; }
};

int g_plugged = 0;
int NoDrive(int, uint8_t*) { return 0; }
CMirelDevice* NoDevice(int) { return nullptr; }
CMirelDevice* NoProduct(const wchar_t*) { return nullptr; }
void NoUsb(std::vector<std::wstring>* ids) { ids->clear(); }
CVelCamera* NoSablon(CMirelDevice*, int) { return nullptr; }
int NoView(int, CaptureViewInfo*) { return 0; }
void PluggedCameras(CVelCameraFactory* factory) {
  for (int i = 0; i < g_plugged; ++i) {
    auto* camera = new MediaCamera;
    camera->StoreName((L"Sim-" + std::to_wstring(i)).c_str());
    camera->m_pOwner = factory;
    factory->AddCamera(camera);
  }
}

// A 32-bit BMP of one colour, bottom row first.
void WriteBmp(const std::wstring& path, int width, int height, uint32_t colour) {
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof(info);
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 32;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, colour);
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size() * 4);
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(handle, &file, sizeof(file), &written, nullptr);
  WriteFile(handle, &info, sizeof(info), &written, nullptr);
  WriteFile(handle, pixels.data(), static_cast<DWORD>(pixels.size() * 4), &written, nullptr);
  CloseHandle(handle);
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

// A drop of these paths, as the shell hands it to a window.
HDROP MakeDrop(const std::vector<std::wstring>& paths) {
  size_t chars = 1;
  for (const auto& path : paths) chars += path.size() + 1;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  auto* text = reinterpret_cast<wchar_t*>(drop + 1);
  for (const auto& path : paths) {
    std::memcpy(text, path.c_str(), path.size() * sizeof(wchar_t));
    text += path.size() + 1;
  }
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

uint32_t ElementPixel(CDTImage* image, int x, int y) {
  D3DLOCKED_RECT locked;
  if (image == nullptr || !image->LockSurface(&locked)) return 0xDEADBEEF;
  uint32_t value;
  std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
  image->UnlockSurface();
  return value;
}

class FrameMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring skin(path);
    skin = skin.substr(0, skin.find_last_of(L'\\') + 1) + L"Voz.dll";
    QenoInitialize(skin.c_str(), 1033);
    DeleteTree(LENSMARK_REGISTRY_KEY);
    config_.Load(nullptr);
    g_pConfiguration = &config_;
    mutex_ = L"lensmark-media-test-" + std::to_wstring(GetCurrentProcessId());
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"lensmark-media-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
    config_.SetImageDir(folder_.c_str());
    g_plugged = 1;
    previous_ = SetCameraFactoryPorts({NoDrive, NoDevice, NoProduct, NoUsb, NoSablon, PluggedCameras, NoView});
  }
  void TearDown() override {
    if (frame_ != nullptr && frame_->IsWindow()) frame_->DestroyWindow();
    frame_.reset();
    Pump();
    SetCameraFactoryPorts(previous_);
    g_pConfiguration = nullptr;
    QenoUninitialize();
    for (const auto& name : FilesIn(folder_)) DeleteFileW((folder_ + L"\\" + name).c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  CMainFrame* Create() {
    frame_ = std::make_unique<CMainFrame>(mutex_.c_str());
    RECT rect = {0, 0, 1200, 720};
    frame_->CreateEx(nullptr, rect);
    EXPECT_TRUE(frame_->IsWindow());
    return frame_.get();
  }
  // Bounded: a loader that never ends fails here instead of hanging.
  bool WaitForRecents(CMainFrame* frame) {
    for (int i = 0; i < 1500; ++i) {
      Pump();
      if (frame->Recents() != nullptr && frame->Recents()->IsFinished()) return true;
      Sleep(10);
    }
    return false;
  }
  std::wstring File(const wchar_t* name) const { return folder_ + L"\\" + name; }
  static int StripItems() {
    CWndImageList* strip = GetImageStrip();
    return strip != nullptr ? strip->GetImages().GetItemCount() : -1;
  }

  CConfiguration config_;
  CameraFactoryPorts previous_{};
  std::wstring mutex_;
  std::wstring folder_;
  std::unique_ptr<CMainFrame> frame_;
};

}  // namespace

TEST_F(FrameMediaTest, SnapshotsDropsAndAddedFilesBecomeStripEntries) {
  CMainFrame* frame = Create();
  ASSERT_TRUE(WaitForRecents(frame));
  CShellProjectManager* projects = frame->Projects();
  ASSERT_NE(projects, nullptr);
  EXPECT_EQ(GetStripFrame(), frame);
  CVelCamera* camera = frame->CameraFactory()->GetCamera(0);
  ASSERT_NE(camera, nullptr);
  const int itemsBefore = StripItems();

  // A time-stamped snapshot: the file, its entry and its thumbnail, and with
  // the cameras stopped its picture in view.
  std::vector<uint32_t> red(8 * 4, 0xFFFF0000u);
  SendCameraSnapshot(camera, red.data(), 0);
  std::vector<std::wstring> files = FilesIn(folder_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0], std::wregex(LR"(Sim-0\(0\)-\d+\.\d+-\d+;\d+;\d+;\d+\.bmp)")))
      << files[0].c_str();
  ASSERT_EQ(projects->GetCount(), 1);
  CStripProject* shot = projects->GetAt(0);
  EXPECT_EQ(std::wstring(shot->GetPath()), File(files[0].c_str()));
  if (itemsBefore >= 0) {
    EXPECT_EQ(StripItems(), itemsBefore + 1);
  }
  EXPECT_EQ(frame->GetDirectUI()->GetImage(), shot->GetImage());
  EXPECT_EQ(ElementPixel(shot->GetImage(), 3, 2) & 0xFFFFFFu, 0xFF0000u);

  // Fixed names: one file, one entry, whose picture follows the last shot.
  config_.m_nSingletonTrig = 1;
  SendCameraSnapshot(camera, red.data(), 0);
  std::vector<uint32_t> blue(8 * 4, 0xFF0000FFu);
  SendCameraSnapshot(camera, blue.data(), 0);
  EXPECT_EQ(FilesIn(folder_).size(), 2u);
  ASSERT_EQ(projects->GetCount(), 2);
  CStripProject* fixed = projects->Find(File(L"Sim-0(0).bmp").c_str());
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(ElementPixel(fixed->GetImage(), 3, 2) & 0xFFFFFFu, 0x0000FFu);

  // Drops take pictures by extension in any letter case; ".png" and ".raw"
  // are left out.
  WriteBmp(File(L"dropped.BMP"), 4, 4, 0xFF00FF00u);
  WriteBmp(File(L"dropped.png"), 4, 4, 0xFF00FF00u);
  WriteBmp(File(L"dropped.raw"), 4, 4, 0xFF00FF00u);
  frame->SendMessageW(WM_DROPFILES,
                      reinterpret_cast<WPARAM>(MakeDrop({File(L"dropped.BMP"), File(L"dropped.png"),
                                                         File(L"dropped.raw")})));
  ASSERT_EQ(projects->GetCount(), 3);
  EXPECT_NE(projects->Find(File(L"dropped.bmp").c_str()), nullptr);

  // Adding the same file again adds nothing but brings it into view; a
  // file that does not decode gives no entry.
  frame->GetDirectUI()->SetImage(frame->GetLiveImage(), 1);
  EXPECT_EQ(frame->AddStripFile(File(L"DROPPED.bmp").c_str(), 0), 0);
  EXPECT_EQ(projects->GetCount(), 3);
  EXPECT_EQ(frame->GetDirectUI()->GetImage(), projects->Find(File(L"dropped.bmp").c_str())->GetImage());
  EXPECT_EQ(frame->AddStripFile(File(L"missing.jpg").c_str(), 0), 0);
  EXPECT_EQ(projects->GetCount(), 3);

  // The open command adds what its dialog hands back.
  WriteBmp(File(L"opened.bmp"), 4, 4, 0xFF00FF00u);
  std::thread opener([thread = GetCurrentThreadId(), name = File(L"opened.bmp")] {
    HWND open = dialogdrv::WaitForDialog(thread);
    ASSERT_NE(open, nullptr);
    // The explorer-style dialog's file name box.
    SetDlgItemTextW(open, 0x47c, name.c_str());
    PostMessageW(open, WM_COMMAND, IDOK, 0);
    dialogdrv::WaitGone(open);
  });
  frame->SendMessageW(WM_COMMAND, ID_FILE_OPEN);
  opener.join();
  EXPECT_NE(projects->Find(File(L"opened.bmp").c_str()), nullptr);
  const int afterOpen = projects->GetCount();

  // The opened file while the cameras play: added, but the live picture stays.
  frame->OnPlay();
  ASSERT_EQ(frame->CameraFactory()->GetState(), CameraFactoryPlaying);
  WriteBmp(File(L"while-playing.jpg.bmp"), 4, 4, 0xFF00FF00u);
  EXPECT_EQ(frame->AddStripFile(File(L"while-playing.jpg.bmp").c_str(), 0), 1);
  EXPECT_EQ(projects->GetCount(), afterOpen + 1);
  EXPECT_EQ(frame->GetDirectUI()->GetImage(), frame->GetLiveImage());
  frame->OnStop();
}

TEST_F(FrameMediaTest, RecentsLoadAfterCreationAndCloseWritesTheStripBack) {
  WriteBmp(File(L"a.bmp"), 4, 4, 0xFF112233u);
  WriteBmp(File(L"b.bmp"), 4, 4, 0xFF445566u);
  config_.ClearRecents();
  config_.SetRecent(0, File(L"a.bmp").c_str());
  config_.SetRecent(1, File(L"A.BMP").c_str());  // the same file again
  config_.SetRecent(2, File(L"gone.bmp").c_str());
  config_.SetRecent(3, File(L"b.bmp").c_str());
  g_plugged = 0;
  CMainFrame* frame = Create();
  ASSERT_TRUE(WaitForRecents(frame));
  CShellProjectManager* projects = frame->Projects();
  ASSERT_EQ(projects->GetCount(), 2);
  EXPECT_EQ(std::wstring(projects->GetAt(0)->GetPath()), File(L"a.bmp"));
  EXPECT_EQ(std::wstring(projects->GetAt(1)->GetPath()), File(L"b.bmp"));
  // The last one loaded is in view.
  EXPECT_EQ(frame->GetDirectUI()->GetImage(), projects->GetAt(1)->GetImage());

  WriteBmp(File(L"c.bmp"), 4, 4, 0xFF778899u);
  EXPECT_EQ(frame->AddStripFile(File(L"c.bmp").c_str(), 0), 1);
  frame->SendMessageW(WM_CLOSE, 0, 0);
  Pump();
  EXPECT_FALSE(frame->IsWindow());
  ASSERT_NE(config_.m_pszRecents[2], nullptr);
  EXPECT_EQ(std::wstring(config_.m_pszRecents[0]), File(L"a.bmp"));
  EXPECT_EQ(std::wstring(config_.m_pszRecents[1]), File(L"b.bmp"));
  EXPECT_EQ(std::wstring(config_.m_pszRecents[2]), File(L"c.bmp"));
  EXPECT_TRUE(config_.m_pszRecents[3] == nullptr || config_.m_pszRecents[3][0] == 0);
  EXPECT_EQ(GetStripFrame(), nullptr);
}

namespace {

// Works the slide options dialog (OK) and, when one comes, cancels the save
// dialog after it, from a thread of its own while the frame shows them.
void RunSlideDialogs(CMainFrame* frame, int burn, bool expectSave) {
  const DWORD thread = GetCurrentThreadId();
  bool sawSave = false;
  std::thread driver([&] {
    const dialogdrv::Ui slide{dialogdrv::WaitForDialog(thread)};
    ASSERT_NE(slide.dialog, nullptr);
    SetDlgItemTextW(slide.dialog, IDC_SLIDE_DURATION, L"100");
    SetDlgItemTextW(slide.dialog, IDC_SLIDE_TRANSITION, L"100");
    SetDlgItemTextW(slide.dialog, IDC_SLIDE_WIDTH, L"200");
    SetDlgItemTextW(slide.dialog, IDC_SLIDE_HEIGHT, L"150");
    slide.End(IDOK);
    dialogdrv::WaitGone(slide.dialog);
    if (!expectSave) return;
    HWND save = dialogdrv::WaitForDialog(thread);
    ASSERT_NE(save, nullptr);
    sawSave = true;
    PostMessageW(save, WM_COMMAND, IDCANCEL, 0);
  });
  frame->BurnSlideShow(burn);
  driver.join();
  EXPECT_EQ(sawSave, expectSave);
}

}  // namespace

TEST_F(FrameMediaTest, SlideShowPlaysTheStripAndPutsTheEarlierPictureBack) {
  g_plugged = 0;
  CMainFrame* frame = Create();
  ASSERT_TRUE(WaitForRecents(frame));
  WriteBmp(File(L"one.bmp"), 40, 30, 0xFFFF0000u);
  WriteBmp(File(L"two.bmp"), 40, 30, 0xFF0000FFu);
  ASSERT_EQ(frame->AddStripFile(File(L"one.bmp").c_str(), 0), 1);
  ASSERT_EQ(frame->AddStripFile(File(L"two.bmp").c_str(), 0), 1);
  CDirectUI* surface = frame->GetDirectUI();
  CDTImage* one = frame->Projects()->GetAt(0)->GetImage();
  CDTImage* two = frame->Projects()->GetAt(1)->GetImage();
  // Shown from the first picture on.
  surface->SetImage(one, 1);

  // A burn whose save dialog is cancelled plays instead: the show's own
  // element is in view while it runs.
  RunSlideDialogs(frame, 1, true);
  ASSERT_NE(frame->SlideShow(), nullptr);
  EXPECT_TRUE(frame->SlideShow()->IsWorking());
  CDTImage* shown = surface->GetImage();
  EXPECT_NE(shown, one);
  EXPECT_NE(shown, two);
  EXPECT_NE(shown, frame->GetLiveImage());

  // The next request stops the running show first; cancelled, none follows
  // and the picture the show began with is current again.
  std::thread cancel([thread = GetCurrentThreadId()] {
    const dialogdrv::Ui slide{dialogdrv::WaitForDialog(thread)};
    ASSERT_NE(slide.dialog, nullptr);
    slide.End(IDCANCEL);
  });
  frame->BurnSlideShow(0);
  cancel.join();
  EXPECT_EQ(frame->SlideShow(), nullptr);
  Pump();
  EXPECT_EQ(surface->GetImage(), one);

  // A playing show ends with the frame.
  RunSlideDialogs(frame, 0, false);
  ASSERT_NE(frame->SlideShow(), nullptr);
  frame->SendMessageW(WM_CLOSE, 0, 0);
  Pump();
  EXPECT_FALSE(frame->IsWindow());
}
