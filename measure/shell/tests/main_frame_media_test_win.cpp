// The image strip through the main frame: snapshot files and their entries,
// dropped and added files, and the recent images loaded after creation and
// written back at close.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "measure/settings/CameraConfig.h"
#include "measure/capture/CameraShellLink.h"
#include "measure/settings/Configuration.h"
#include "measure/elements/DTImage.h"
#include "measure/elements/DTLabel.h"
#include "measure/elements/DirectUI.h"
#include "measure/shell/MainFrame.h"
#include "Panels/WndImageList.h"
#include "Panels/WndLayers.h"
#include "Panels/WndSettingsView.h"
#include "Qeno/Qeno.h"
#include "Quadrel/Image.h"
#include "measure/shell/MediaDialogIds.h"
#include "measure/shell/RecentImages.h"
#include "measure/shell/SimulatedCamera.h"
#include "measure/shell/SlideShow.h"
#include "measure/shell/StripProjects.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"
#include "dialog_driver_win.h"
#include "shell_test_util_win.h"
#include "frame_fixture_win.h"

namespace main_frame_media_test {

using namespace shelltest;

namespace {

class MediaCamera : public PluggedCamera {
public:
    MediaCamera() : PluggedCamera(8, 4) {}
};

int g_plugged = 0;
void PluggedCameras(CVelCameraFactory* factory)
{
    for (int i = 0; i < g_plugged; ++i) {
        auto* camera = new MediaCamera;
        camera->StoreName((L"Sim-" + std::to_wstring(i)).c_str());
        camera->m_pOwner = factory;
        factory->AddCamera(camera);
    }
}

// A 32-bit BMP of one colour.
void WriteBmp(const std::wstring& path, int width, int height, uint32_t colour)
{
    WriteBmp32(path, width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, colour));
}

// A drop of these paths, as the shell hands it to a window.
HDROP MakeDrop(const std::vector<std::wstring>& paths)
{
    size_t chars = 1;
    for (const auto& path : paths)
        chars += path.size() + 1;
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

uint32_t ElementPixel(CDTImage* image, int x, int y)
{
    D3DLOCKED_RECT locked;
    if (image == nullptr || !image->LockSurface(&locked))
        return 0xDEADBEEF;
    uint32_t value;
    std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
    image->UnlockSurface();
    return value;
}

class FrameMediaTest : public FrameTest {
protected:
    void SetUp() override
    {
        g_plugged = 1;
        Start({L"media", PluggedCameras, true, true, false});
    }
    CMainFrame* Create()
    {
        FrameTest::Create();
        EXPECT_TRUE(frame_->IsWindow());
        return frame_.get();
    }
    bool WaitForRecents(CMainFrame*) { return FrameTest::WaitForRecents(); }
    static int StripItems()
    {
        CWndImageList* strip = GetImageStrip();
        return strip != nullptr ? strip->GetImages().GetItemCount() : -1;
    }
};

}  // namespace

TEST_F(FrameMediaTest, SnapshotsDropsAndAddedFilesBecomeStripEntries)
{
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
    frame->SendMessageW(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(
                                          {File(L"dropped.BMP"), File(L"dropped.png"), File(L"dropped.raw")})));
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

    // A damaged file (its pixels said to start inside its header) gives its
    // entry with what could be read, and the user is told; whole files, as
    // above, bring no message.
    WriteBmp(File(L"damaged.bmp"), 4, 4, 0xFF00FF00u);
    {
        FILE* file = _wfopen(File(L"damaged.bmp").c_str(), L"r+b");
        ASSERT_NE(file, nullptr);
        const uint8_t intoHeader[4] = {20, 0, 0, 0};
        std::fseek(file, 10, SEEK_SET);
        std::fwrite(intoHeader, 1, 4, file);
        std::fclose(file);
    }
    std::wstring told;
    std::thread reader([thread = GetCurrentThreadId(), &told] {
        const dialogdrv::Ui box{dialogdrv::WaitForDialog(thread)};
        ASSERT_NE(box.dialog, nullptr);
        told = box.Text(0xFFFF);
        box.End(IDOK);
        dialogdrv::WaitGone(box.dialog);
    });
    EXPECT_EQ(frame->AddStripFile(File(L"damaged.bmp").c_str(), 0, true), 1);
    reader.join();
    EXPECT_EQ(told,
              L"This picture file is damaged: only the part that could be read is shown.\n" + File(L"damaged.bmp"));
    ASSERT_EQ(projects->GetCount(), 4);
    CStripProject* damaged = projects->Find(File(L"damaged.bmp").c_str());
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(frame->GetDirectUI()->GetImage(), damaged->GetImage());

    // A picture one row larger than the program holds (its header is
    // enough: it is refused before its pixels are read) gives no entry, and
    // the user is told its size beside the limit.
    {
        // A true-colour TGA header, 8192 x 4097.
        std::vector<uint8_t> header(18 + 64, 0);
        header[2] = 2;
        header[12] = 0x00;
        header[13] = 0x20;
        header[14] = 0x01;
        header[15] = 0x10;
        header[16] = 24;
        FILE* file = _wfopen(File(L"large.tga").c_str(), L"wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(header.data(), 1, header.size(), file);
        std::fclose(file);
    }
    told.clear();
    std::thread largeReader([thread = GetCurrentThreadId(), &told] {
        const dialogdrv::Ui box{dialogdrv::WaitForDialog(thread)};
        ASSERT_NE(box.dialog, nullptr);
        told = box.Text(0xFFFF);
        box.End(IDOK);
        dialogdrv::WaitGone(box.dialog);
    });
    EXPECT_EQ(frame->AddStripFile(File(L"large.tga").c_str(), 0, true), 0);
    largeReader.join();
    EXPECT_EQ(told, L"This picture is too large to open: it has 8192 \u00D7 4097 pixels (33.6 megapixels), and the "
                    L"program opens pictures of at most 33.5 megapixels.\n" +
                        File(L"large.tga"));
    EXPECT_EQ(projects->GetCount(), 4);
    EXPECT_EQ(frame->GetDirectUI()->GetImage(), damaged->GetImage());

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

    // Its element holds the picture read when it was added: bringing the
    // entry into view reads the file no second time (a large picture would
    // cost its decoding time and memory twice), so a file changed meanwhile
    // shows only when the entry is refreshed.
    CStripProject* played = projects->Find(File(L"while-playing.jpg.bmp").c_str());
    ASSERT_NE(played, nullptr);
    EXPECT_TRUE(played->IsImageLoaded());
    WriteBmp(File(L"while-playing.jpg.bmp"), 4, 4, 0xFFFF0000u);
    EXPECT_EQ(frame->AddStripFile(File(L"while-playing.jpg.bmp").c_str(), 0), 0);
    EXPECT_EQ(frame->GetDirectUI()->GetImage(), played->GetImage());
    EXPECT_EQ(ElementPixel(played->GetImage(), 1, 1) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(frame->AddStripFile(File(L"while-playing.jpg.bmp").c_str(), 1), 1);
    EXPECT_EQ(ElementPixel(played->GetImage(), 1, 1) & 0xFFFFFFu, 0xFF0000u);
}

// A picture made current stays as it was while camera frames arrive: they
// go into the live picture.
// Play with a video of the strip in view plays that video, not the
// cameras, and Pause pauses it; with the live picture back in view Play
// plays the cameras again.
// A strip picture in view whose entry lets go of it (the entry made again,
// the strip cleared) leaves the frame and its panels: none keeps the
// picture that is gone.
TEST_F(FrameMediaTest, APictureInViewThatGoesLeavesTheFrameAndItsPanels)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(WaitForRecents(frame));
    WriteBmp(File(L"goes.bmp"), 4, 4, 0xFF00FF00u);
    EXPECT_EQ(frame->AddStripFile(File(L"goes.bmp").c_str(), 0), 1);
    CStripProject* entry = frame->Projects()->Find(File(L"goes.bmp").c_str());
    ASSERT_NE(entry, nullptr);
    CDTImage* picture = entry->GetImage();
    ASSERT_NE(picture, nullptr);
    frame->GetDirectUI()->SetImage(picture, 1);
    Pump();
    CWndLayers& layers = frame->View().GetBody().GetColumn().GetLayers();
    ASSERT_EQ(frame->GetCurrentImage(), picture);
    ASSERT_EQ(layers.GetImage(), picture);
    const size_t held = frame->GetDirectUI()->GetImageCount();

    entry->ReleaseElement();
    Pump();
    EXPECT_EQ(frame->GetDirectUI()->GetImage(), nullptr);
    EXPECT_EQ(frame->GetDirectUI()->GetImageCount(), held - 1);
    EXPECT_EQ(frame->GetCurrentImage(), nullptr);
    EXPECT_EQ(layers.GetImage(), nullptr);
}

TEST_F(FrameMediaTest, PlayPlaysTheVideoInView)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(WaitForRecents(frame));
    std::wstring media = L"" LENSMARK_SHELL_MEDIA L"/raw_1.5.avi";
    std::replace(media.begin(), media.end(), L'/', L'\\');
    ASSERT_TRUE(CopyFileW(media.c_str(), File(L"clip.avi").c_str(), FALSE));
    ASSERT_EQ(frame->AddStripFile(File(L"clip.avi").c_str(), 0, true), 1);
    auto* video = dynamic_cast<CProjectVideo*>(frame->Projects()->Find(File(L"clip.avi").c_str()));
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(frame->GetCurrentImage(), video->GetImage());
    frame->OnPlay();
    EXPECT_EQ(CProjectVideo::GetPlaying(), video);
    EXPECT_NE(frame->CameraFactory()->GetState(), CameraFactoryPlaying);
    // A loaded machine may show only a few of the short clip's frames before
    // it ends: Play starts an ended video over, so it is pressed again now
    // and then until the video has been seen doing what is looked for.
    auto whilePlaying = [&](const std::function<bool()>& seen) {
        ULONGLONG pressed = GetTickCount64();
        return PumpUntil([&] {
            if (seen())
                return true;
            if (GetTickCount64() - pressed > 2000) {
                frame->OnPlay();
                pressed = GetTickCount64();
            }
            return false;
        });
    };
    EXPECT_TRUE(whilePlaying([&] { return video->GetFramesShown() >= 3; })) << video->GetFramesShown();
    // The zoom panel shows the video's length, its position bar, play and
    // pause, and the bar follows it.
    CWndSettingsZoom& zoom = frame->View().GetBody().GetHost().GetZoom();
    ASSERT_NE(GetZoomVideoSource(), nullptr);
    EXPECT_EQ(GetZoomVideoSource()->FindVideo(video->GetImage()), video->GetPlayer());
    EXPECT_EQ(GetZoomVideoSource()->FindVideo(frame->GetLiveImage()), nullptr);
    auto control = [&](int id) {
        QenoWindowBase* window = zoom.FindControl(id);
        return window != nullptr ? window->m_hWnd : nullptr;
    };
    for (int id : {CWndSettingsZoom::kTimeLabelId, CWndSettingsZoom::kPositionId, CWndSettingsZoom::kPlayId,
                   CWndSettingsZoom::kPauseId})
        EXPECT_TRUE((GetWindowLongW(control(id), GWL_STYLE) & WS_VISIBLE) != 0) << id;
    EXPECT_STRNE(zoom.GetTimeText(), L"");
    EXPECT_TRUE(
        whilePlaying([&] { return SendMessageW(control(CWndSettingsZoom::kPositionId), PBM_GETPOS, 0, 0) > 0; }));
    frame->OnPause();
    EXPECT_NE(frame->CameraFactory()->GetState(), CameraFactoryPaused);

    frame->GetDirectUI()->SetImage(frame->GetLiveImage(), 1);
    frame->OnPlay();
    EXPECT_EQ(frame->CameraFactory()->GetState(), CameraFactoryPlaying);
    frame->OnStop();
}

// A video that comes again while its entry is still being made (its first
// frame is awaited with the window's messages running: a drop, an open or a
// recording arriving is taken meanwhile) stays one entry with one
// thumbnail, shown once in the view. It plays, and the program closes while
// it plays: its picture leaves the view once, and nothing is left there
// that is gone.
TEST_F(FrameMediaTest, AVideoAddedAgainWhileItOpensIsOneEntryAndClosesWhilePlaying)
{
    std::wstring media = L"" LENSMARK_SHELL_MEDIA L"/raw_1.5.avi";
    std::replace(media.begin(), media.end(), L'/', L'\\');
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CMainFrame* frame = Create();
        ASSERT_TRUE(WaitForRecents(frame));
        const std::wstring clip = File((L"clip" + std::to_wstring(round) + L".avi").c_str());
        ASSERT_TRUE(CopyFileW(media.c_str(), clip.c_str(), FALSE));
        const int entries = frame->Projects()->GetCount();
        const int items = StripItems();
        const size_t shown = frame->GetDirectUI()->GetImageCount();
        // The drop waits in the queue; the recording's arrival takes it in
        // while it awaits the first frame.
        frame->PostMessageW(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({clip})), 0);
        EXPECT_EQ(frame->AddStripFile(clip.c_str(), 0), 1);
        Pump();
        EXPECT_EQ(frame->Projects()->GetCount(), entries + 1);
        EXPECT_EQ(StripItems(), items + 1);
        EXPECT_EQ(frame->GetDirectUI()->GetImageCount(), shown + 1);
        auto* video = dynamic_cast<CProjectVideo*>(frame->Projects()->Find(clip.c_str()));
        ASSERT_NE(video, nullptr);
        frame->GetDirectUI()->SetImage(video->GetImage(), 1);
        frame->OnPlay();
        ASSERT_EQ(CProjectVideo::GetPlaying(), video);
        EXPECT_TRUE(PumpUntil([&] { return video->GetFramesShown() >= 2; })) << video->GetFramesShown();
        frame->SendMessageW(WM_CLOSE, 0, 0);
        Pump();
        EXPECT_FALSE(frame->IsWindow());
        EXPECT_EQ(CProjectVideo::GetPlaying(), nullptr);
    }
}

// A video whose file went since it joined the strip is not played: the user
// is told which file, and the cameras stay as they were.
TEST_F(FrameMediaTest, AVideoThatCannotPlaySaysWhichFile)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(WaitForRecents(frame));
    std::wstring media = L"" LENSMARK_SHELL_MEDIA L"/raw_1.5.avi";
    std::replace(media.begin(), media.end(), L'/', L'\\');
    ASSERT_TRUE(CopyFileW(media.c_str(), File(L"gone.avi").c_str(), FALSE));
    ASSERT_EQ(frame->AddStripFile(File(L"gone.avi").c_str(), 0, true), 1);
    auto* video = dynamic_cast<CProjectVideo*>(frame->Projects()->Find(File(L"gone.avi").c_str()));
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(frame->GetCurrentImage(), video->GetImage());
    ASSERT_TRUE(DeleteFileW(File(L"gone.avi").c_str()));
    std::wstring told;
    std::thread reader([thread = GetCurrentThreadId(), &told] {
        const dialogdrv::Ui box{dialogdrv::WaitForDialog(thread)};
        ASSERT_NE(box.dialog, nullptr);
        told = box.Text(0xFFFF);
        box.End(IDOK);
        dialogdrv::WaitGone(box.dialog);
    });
    frame->OnPlay();
    reader.join();
    EXPECT_EQ(told, L"The video cannot be played: its file is gone, damaged or in a form this machine has no decoder "
                    L"for.\n" +
                        File(L"gone.avi"));
    EXPECT_NE(frame->CameraFactory()->GetState(), CameraFactoryPlaying);
    // The program goes on: the live picture plays again.
    frame->GetDirectUI()->SetImage(frame->GetLiveImage(), 1);
    frame->OnPlay();
    EXPECT_EQ(frame->CameraFactory()->GetState(), CameraFactoryPlaying);
    frame->OnStop();
}

// A video of the strip that is neither the newest entry nor in view keeps
// its first frame alone, and its picture comes back from it.
TEST_F(FrameMediaTest, VideoOutOfViewKeepsOnlyItsFirstFrame)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(WaitForRecents(frame));
    std::wstring media = L"" LENSMARK_SHELL_MEDIA L"/raw_1.5.avi";
    std::replace(media.begin(), media.end(), L'/', L'\\');
    ASSERT_TRUE(CopyFileW(media.c_str(), File(L"clip.avi").c_str(), FALSE));
    ASSERT_EQ(frame->AddStripFile(File(L"clip.avi").c_str(), 0, true), 1);
    auto* video = dynamic_cast<CProjectVideo*>(frame->Projects()->Find(File(L"clip.avi").c_str()));
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(video->HasFirstFrame());
    const Quadrel::CImage& first = video->GetFirstFrame();
    uint32_t expected;
    std::memcpy(&expected, first.GetBits() + 60 * first.GetPitch() + 80 * 4, 4);
    EXPECT_EQ(ElementPixel(video->GetImage(), 80, 60) & 0xFFFFFFu, expected & 0xFFFFFFu);

    WriteBmp(File(L"after.bmp"), 4, 4, 0xFF00FF00u);
    ASSERT_EQ(frame->AddStripFile(File(L"after.bmp").c_str(), 0, true), 1);
    ASSERT_NE(frame->GetDirectUI()->GetImage(), video->GetImage());
    EXPECT_EQ(video->IsImageLoaded(), 0);
    EXPECT_EQ(ElementPixel(video->GetImage(), 80, 60), 0xDEADBEEFu);
    EXPECT_EQ(frame->AddStripFile(File(L"clip.avi").c_str(), 0, true), 1);
    EXPECT_EQ(frame->GetDirectUI()->GetImage(), video->GetImage());
    EXPECT_EQ(video->IsImageLoaded(), 1);
    EXPECT_EQ(ElementPixel(video->GetImage(), 80, 60) & 0xFFFFFFu, expected & 0xFFFFFFu);
}

// The Save As at a recording's end opens in the folder the recordings go
// to, whatever folder is current.
TEST_F(FrameMediaTest, RecordingSaveAsOpensWhereRecordingsGo)
{
    CMainFrame* frame = Create();
    const std::wstring videos = folder_ + L"\\videos";
    ASSERT_TRUE(CreateDirectoryW(videos.c_str(), nullptr));
    delete[] config_.m_pszVideoDir;
    config_.m_pszVideoDir = new wchar_t[videos.size() + 1];
    wcscpy(config_.m_pszVideoDir, videos.c_str());
    wchar_t current[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, current);
    ASSERT_NE(std::wstring(current), videos);
    std::wstring shown, chosen = L"untouched";
    dialogdrv::Drive([&] { return static_cast<INT_PTR>(frame->AskRecordingPath(L"clip.avi", &chosen)); },
                     [&](const dialogdrv::Ui& ui) {
                         wchar_t path[MAX_PATH] = L"";
                         for (int i = 0; i < 500 && path[0] == 0; ++i) {
                             SendMessageW(ui.dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
                             if (path[0] == 0)
                                 Sleep(10);
                         }
                         shown = path;
                         ui.End(IDCANCEL);
                     });
    EXPECT_EQ(shown, videos);
    EXPECT_EQ(chosen, L"untouched");
}

TEST_F(FrameMediaTest, CameraFramesGoToTheLivePictureOnly)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(WaitForRecents(frame));
    WriteBmp(File(L"opened.bmp"), 40, 30, 0xFFFF0000u);
    ASSERT_EQ(frame->AddStripFile(File(L"opened.bmp").c_str(), 0), 1);
    CDTImage* opened = frame->Projects()->Find(File(L"opened.bmp").c_str())->GetImage();
    frame->GetDirectUI()->SetImage(opened, 1);
    ASSERT_EQ(frame->GetCurrentImage(), opened);
    ASSERT_EQ(opened->GetWidth(), 40);
    CVelCamera* camera = frame->CameraFactory()->GetCamera(0);
    ASSERT_NE(camera, nullptr);
    std::vector<uint32_t> blue(8 * 4, 0xFF0000FFu);
    frame->OnFrameSize(1, 8, 4);
    frame->OnFrame(camera, blue.data(), L"", 0);
    EXPECT_EQ(opened->GetWidth(), 40);
    EXPECT_EQ(opened->GetHeight(), 30);
    EXPECT_EQ(frame->GetLiveImage()->GetWidth(), 8);
    EXPECT_EQ(frame->GetLiveImage()->GetHeight(), 4);
    EXPECT_EQ(frame->GetCurrentImage(), opened);
}

TEST_F(FrameMediaTest, RecentsLoadAfterCreationAndCloseWritesTheStripBack)
{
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
void RunSlideDialogs(CMainFrame* frame, int burn, bool expectSave, const wchar_t* duration = L"100")
{
    const DWORD thread = GetCurrentThreadId();
    bool sawSave = false;
    std::thread driver([&] {
        const dialogdrv::Ui slide{dialogdrv::WaitForDialog(thread)};
        ASSERT_NE(slide.dialog, nullptr);
        SetDlgItemTextW(slide.dialog, IDC_SLIDE_DURATION, duration);
        SetDlgItemTextW(slide.dialog, IDC_SLIDE_TRANSITION, L"100");
        SetDlgItemTextW(slide.dialog, IDC_SLIDE_WIDTH, L"200");
        SetDlgItemTextW(slide.dialog, IDC_SLIDE_HEIGHT, L"150");
        slide.End(IDOK);
        dialogdrv::WaitGone(slide.dialog);
        if (!expectSave)
            return;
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

TEST_F(FrameMediaTest, SlideShowPlaysTheStripAndPutsTheEarlierPictureBack)
{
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

namespace {

// Points the BMP's pixels into its own header: it still decodes, damaged.
void DamageBmp(const std::wstring& path)
{
    FILE* file = _wfopen(path.c_str(), L"r+b");
    ASSERT_NE(file, nullptr);
    const uint8_t intoHeader[4] = {20, 0, 0, 0};
    std::fseek(file, 10, SEEK_SET);
    std::fwrite(intoHeader, 1, 4, file);
    std::fclose(file);
}

const wchar_t kDamagedMessage[] = L"This picture file is damaged: only the part that could be read is shown.\n";

struct DamageBoxSearch {
    HWND found;
};

BOOL CALLBACK FindDamageBox(HWND window, LPARAM param)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (wcscmp(name, L"#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    if (dialogdrv::Ui{window}.Text(0xFFFF).rfind(kDamagedMessage, 0) != 0)
        return TRUE;
    reinterpret_cast<DamageBoxSearch*>(param)->found = window;
    return FALSE;
}

// Answers, from a thread of its own, each box of `thread` that tells of a
// damaged file, for as long as it runs, and keeps their texts. It waits for
// boxes without a bound and leaves every other window alone: the test knows
// from the program when the boxes are over (a box holds the call that shows
// it until it is answered).
class DamageBoxAnswerer {
public:
    explicit DamageBoxAnswerer(DWORD thread) : m_thread([this, thread] { Run(thread); }) {}
    ~DamageBoxAnswerer() { Stop(); }
    std::vector<std::wstring> Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_told;
    }

private:
    void Run(DWORD thread)
    {
        while (!m_stop) {
            DamageBoxSearch search{nullptr};
            EnumThreadWindows(thread, FindDamageBox, reinterpret_cast<LPARAM>(&search));
            if (search.found == nullptr) {
                Sleep(10);
                continue;
            }
            const dialogdrv::Ui box{search.found};
            m_told.push_back(box.Text(0xFFFF));
            box.End(IDOK);
            dialogdrv::WaitGone(box.dialog);
        }
    }

    std::atomic<bool> m_stop{false};
    std::vector<std::wstring> m_told;
    std::thread m_thread;
};

}  // namespace

// Pictures read again from their files (the recent images at start, an
// entry coming back into view) tell of damage as an opened file does, once
// for each entry until its file reads whole again; a slide show notes the
// damage over the picture and goes on.
TEST_F(FrameMediaTest, DamagedPicturesReadAgainAreToldOnce)
{
    const std::wstring message = kDamagedMessage;
    WriteBmp(File(L"whole.bmp"), 4, 4, 0xFF112233u);
    WriteBmp(File(L"broken.bmp"), 4, 4, 0xFF445566u);
    DamageBmp(File(L"broken.bmp"));
    config_.ClearRecents();
    config_.SetRecent(0, File(L"whole.bmp").c_str());
    config_.SetRecent(1, File(L"broken.bmp").c_str());
    g_plugged = 0;
    auto answers = std::make_unique<DamageBoxAnswerer>(GetCurrentThreadId());
    CMainFrame* frame = Create();
    ASSERT_TRUE(WaitForRecents(frame));
    EXPECT_EQ(answers->Stop(), std::vector<std::wstring>{message + File(L"broken.bmp")});
    CShellProjectManager* projects = frame->Projects();
    ASSERT_EQ(projects->GetCount(), 2);
    CStripProject* whole = projects->Find(File(L"whole.bmp").c_str());
    CStripProject* broken = projects->Find(File(L"broken.bmp").c_str());
    ASSERT_TRUE(whole != nullptr && broken != nullptr);

    // The damaged entry read again is not told of twice; the whole one,
    // damaged on disk meanwhile, is told of when read again.
    answers = std::make_unique<DamageBoxAnswerer>(GetCurrentThreadId());
    broken->ReleaseImageSurface();
    EXPECT_EQ(broken->LoadImage(), 1);
    DamageBmp(File(L"whole.bmp"));
    whole->ReleaseImageSurface();
    EXPECT_EQ(whole->LoadImage(), 1);
    EXPECT_EQ(answers->Stop(), std::vector<std::wstring>{message + File(L"whole.bmp")});
    EXPECT_TRUE(whole->IsDamaged());

    // Written whole again, it reads without a word.
    answers = std::make_unique<DamageBoxAnswerer>(GetCurrentThreadId());
    WriteBmp(File(L"whole.bmp"), 4, 4, 0xFF112233u);
    whole->ReleaseImageSurface();
    EXPECT_EQ(whole->LoadImage(), 1);
    EXPECT_FALSE(whole->IsDamaged());

    // A slide show notes the damaged picture over it and goes on, with its
    // picture in view and when the show reads it from its file; the note
    // goes with the show.
    CDirectUI* surface = frame->GetDirectUI();
    const CDTInfoLine* line = surface->GetInfoLine(0);
    ASSERT_NE(line, nullptr);
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "read from its file" : "in view");
        surface->SetImage(broken->GetImage(), 1);
        if (fromFile)
            broken->ReleaseImageSurface();
        RunSlideDialogs(frame, 0, false, L"9000");
        ASSERT_NE(frame->SlideShow(), nullptr);
        EXPECT_TRUE(
            PumpUntil([&] { return line->IsShown() && line->GetText() == L"Damaged file: partly shown"; }, INFINITE));
        EXPECT_EQ(line->GetImage(), surface->GetImage());
        EXPECT_NE(surface->GetImage(), broken->GetImage());
        EXPECT_GT(line->GetWidth(), 0);
        EXPECT_LT(line->GetWidth(), 256) << "the note is cut off";
        EXPECT_TRUE(frame->SlideShow()->IsWorking());
        std::thread cancel([thread = GetCurrentThreadId()] {
            const dialogdrv::Ui slide{dialogdrv::WaitForDialog(thread)};
            ASSERT_NE(slide.dialog, nullptr);
            slide.End(IDCANCEL);
        });
        frame->BurnSlideShow(0);
        cancel.join();
        EXPECT_FALSE(line->IsShown());
        EXPECT_EQ(surface->GetImage(), broken->GetImage());
    }
    EXPECT_EQ(answers->Stop(), std::vector<std::wstring>{});

    frame->SendMessageW(WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(frame->IsWindow());
}

namespace {

// Where a check script beside the test wants the written files copied, or
// empty when the test runs on its own.
std::wstring OutputFolder()
{
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"LENSMARK_MEDIA_OUT", folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder) : std::wstring();
}

void HandOver(const std::wstring& file, const wchar_t* name)
{
    const std::wstring out = OutputFolder();
    if (!out.empty()) {
        EXPECT_TRUE(CopyFileW(file.c_str(), (out + L"\\" + name).c_str(), FALSE)) << name;
    }
}

std::vector<std::wstring> g_shownFolders;
void RecordShownFolder(const wchar_t* path) { g_shownFolders.emplace_back(path); }
// Catches the shell calls of a test and puts the real one back after it.
struct ShownFolders {
    ShownFolders() : previous(SetShowInFolderFunction(RecordShownFolder)) { g_shownFolders.clear(); }
    ~ShownFolders() { SetShowInFolderFunction(previous); }
    ShowInFolderFunction previous;
};

// Burns the strip through its context command: the options dialog gets a
// 300 ms transition at 30 fps, 800 ms a picture, 160 x 120, and the save
// dialog the typed name. Returns once the worker has written the video,
// or false when it did not end in time.
bool BurnThroughStrip(CMainFrame* frame, const std::wstring& typed)
{
    const DWORD thread = GetCurrentThreadId();
    std::thread driver([&] {
        const dialogdrv::Ui slide{dialogdrv::WaitForDialog(thread)};
        ASSERT_NE(slide.dialog, nullptr);
        slide.Type(IDC_SLIDE_DURATION, L"800");
        slide.Type(IDC_SLIDE_TRANSITION, L"300");
        slide.Type(IDC_SLIDE_RATE, L"30");
        slide.Type(IDC_SLIDE_WIDTH, L"160");
        slide.Type(IDC_SLIDE_HEIGHT, L"120");
        slide.End(IDOK);
        dialogdrv::WaitGone(slide.dialog);
        HWND save = dialogdrv::WaitForDialog(thread);
        ASSERT_NE(save, nullptr);
        // The explorer-style dialog's file name box.
        SetDlgItemTextW(save, 0x47c, typed.c_str());
        PostMessageW(save, WM_COMMAND, IDOK, 0);
        dialogdrv::WaitGone(save);
        // A dialog that refused the name would hold the test forever.
        if (IsWindow(save)) {
            ADD_FAILURE() << "the save dialog kept the name open";
            PostMessageW(save, WM_COMMAND, IDCANCEL, 0);
        }
    });
    GetImageStrip()->SendMessageW(WM_COMMAND, 32811, 0);
    driver.join();
    if (frame->SlideShow() == nullptr)
        return false;
    for (int i = 0; i < 3000; ++i) {
        Pump();
        if (!frame->SlideShow()->IsWorking())
            return true;
        Sleep(20);
    }
    return false;
}

}  // namespace

TEST_F(FrameMediaTest, BurnedStripWritesTheVideoAndShowsItsFolder)
{
    g_plugged = 0;
    CMainFrame* frame = Create();
    ASSERT_TRUE(WaitForRecents(frame));
    ASSERT_NE(GetImageStrip(), nullptr);
    const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (int i = 0; i < 3; ++i) {
        const std::wstring name = File((L"slide" + std::to_wstring(i) + L".bmp").c_str());
        WriteBmp(name, 40, 30, colours[i]);
        ASSERT_EQ(frame->AddStripFile(name.c_str(), 0), 1);
    }
    CDirectUI* surface = frame->GetDirectUI();
    CDTImage* first = frame->Projects()->GetAt(0)->GetImage();
    surface->SetImage(first, 1);
    const ShownFolders shown;

    // A name ending in ".AVI" is used as typed; the earlier picture comes
    // back and the folder opens on the file.
    ASSERT_TRUE(BurnThroughStrip(frame, File(L"burned.AVI")));
    const std::wstring video = File(L"burned.AVI");
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExW(video.c_str(), GetFileExInfoStandard, &data));
    EXPECT_GT(data.nFileSizeLow, 160u * 120u);
    EXPECT_EQ(surface->GetImage(), first);
    ASSERT_EQ(g_shownFolders.size(), 1u);
    EXPECT_EQ(g_shownFolders[0], video);
    HandOver(video, L"burned.avi");

    // Any other ending gets ".avi".
    ASSERT_TRUE(BurnThroughStrip(frame, File(L"second.mp4")));
    ASSERT_EQ(g_shownFolders.size(), 2u);
    EXPECT_EQ(g_shownFolders[1], File(L"second.mp4.avi"));
    EXPECT_NE(GetFileAttributesW(File(L"second.mp4.avi").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(File(L"second.mp4").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(surface->GetImage(), first);
}

namespace {

// The view's selection the capture region is cut from; none while empty.
RECT g_selection = {0, 0, 0, 0};
int SelectionView(int, CaptureViewInfo* info)
{
    if (g_selection.right <= g_selection.left)
        return 0;
    *info = CaptureViewInfo{};
    info->imageWidth = 64;
    info->imageHeight = 48;
    info->hasSelection = 1;
    info->selection = g_selection;
    return 1;
}

// The picture as it looks: a red top row over a pattern that differs in
// every pixel, so that a flipped or shifted part shows.
uint32_t PicturePixel(int x, int y)
{
    if (y == 0)
        return 0xFFFF0000u;
    return 0xFF000000u | static_cast<uint32_t>((x * 4) & 0xFF) << 16 | static_cast<uint32_t>((y * 5) & 0xFF) << 8 |
           static_cast<uint32_t>(((x + y) * 2) & 0xFF);
}

// The frame of a camera that delivers the bottom row first.
std::vector<uint32_t> BottomUpFrame(int width, int height)
{
    std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame[static_cast<size_t>(height - 1 - y) * width + x] = PicturePixel(x, y);
    return frame;
}

int Luma(uint32_t colour)
{
    const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    return (r * 299 + g * 587 + b * 114 + 500) / 1000;
}

uint32_t FilePixel(const std::wstring& path, int x, int y)
{
    Quadrel::CImage picture;
    if (!picture.Load(path.c_str()) || x >= picture.GetWidth() || y >= picture.GetHeight())
        return 0xDEADBEEF;
    uint32_t value;
    std::memcpy(&value, picture.GetBits() + y * picture.GetPitch() + x * 4, 4);
    return value | 0xFF000000u;
}

}  // namespace

TEST_F(FrameMediaTest, SnapshotFilesFollowFormatGreyFixedNamesAndSelection)
{
    CameraFactoryPorts ports = {NoDrive, NoDevice, NoProduct, NoUsb, NoSablon, PluggedCameras, SelectionView};
    SetCameraFactoryPorts(ports);
    g_selection = RECT{0, 0, 0, 0};
    g_plugged = 2;
    CMainFrame* frame = Create();
    ASSERT_TRUE(WaitForRecents(frame));
    CShellProjectManager* projects = frame->Projects();
    CVelCamera* camera = frame->CameraFactory()->GetCamera(0);
    CVelCamera* other = frame->CameraFactory()->GetCamera(1);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(other, nullptr);
    for (CVelCamera* c : {camera, other}) {
        c->m_nWidth = 64;
        c->m_nHeight = 48;
        // The flag that says how the camera's frames are to be saved.
        c->m_bBottomUp = 0;
        c->m_bBottomUpSave = 1;
    }
    std::vector<uint32_t> frameBits = BottomUpFrame(64, 48);
    const std::wstring prefix = std::wstring(camera->m_pszName) + L"(" + std::to_wstring(camera->m_nNumber) + L")";
    const std::wregex stamped(
        LR"(\(\d+\)-(1[0-2]|[1-9])\.(3[01]|[12]\d|[1-9])-(2[0-3]|1\d|\d);[0-5]?\d;[0-5]?\d;\d{1,3}\.(bmp|jpg|png))");

    // One time-stamped file a request, named after the camera and the time,
    // in the format asked for; each its own entry.
    auto snap = [&](CVelCamera* from) {
        const std::vector<std::wstring> before = FilesIn(folder_);
        Sleep(2);  // two shots of one millisecond share a name
        SendCameraSnapshot(from, frameBits.data(), 0);
        for (const auto& name : FilesIn(folder_))
            if (std::find(before.begin(), before.end(), name) == before.end())
                return File(name.c_str());
        return std::wstring();
    };
    const struct {
        int format;
        int gray;
        const wchar_t* extension;
        const wchar_t* handedOver;
    } cases[] = {
        {0, 0, L".bmp", L"colour.bmp"}, {1, 0, L".jpg", L"colour.jpg"}, {2, 0, L".png", L"colour.png"},
        {7, 0, L".png", L"other.png"},  {0, 1, L".bmp", L"grey.bmp"},   {1, 1, L".jpg", L"grey.jpg"},
        {2, 1, L".png", L"grey.png"},
    };
    int entries = projects->GetCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handedOver);
        config_.m_nImageFormat = c.format;
        config_.m_nSaveAsGray = c.gray;
        const std::wstring file = snap(camera);
        ASSERT_FALSE(file.empty());
        const std::wstring name = file.substr(folder_.size() + 1);
        EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0) << name.c_str();
        EXPECT_TRUE(std::regex_search(name, stamped)) << name.c_str();
        EXPECT_EQ(name.substr(name.size() - 4), c.extension);
        EXPECT_EQ(projects->GetCount(), ++entries);
        if (c.format != 1) {
            // Upright, whatever the frame's row order: the red row on top.
            for (const auto& at : {std::make_pair(5, 0), std::make_pair(9, 17), std::make_pair(60, 47)}) {
                const uint32_t want = PicturePixel(at.first, at.second);
                const uint32_t got = FilePixel(file, at.first, at.second);
                if (c.gray) {
                    EXPECT_NEAR(static_cast<int>(got & 0xFF), Luma(want), 3) << at.first << "," << at.second;
                    EXPECT_EQ((got >> 8) & 0xFFFF, (got & 0xFF) * 0x101) << "grey " << at.first << "," << at.second;
                } else {
                    EXPECT_EQ(got, want) << at.first << "," << at.second;
                }
            }
        }
        HandOver(file, c.handedOver);
    }

    // A selection on the view: the file holds the selected part of the
    // picture, not its mirror image.
    config_.m_nImageFormat = 2;
    config_.m_nSaveAsGray = 0;
    const std::wstring full = snap(camera);
    g_selection = RECT{10, 5, 42, 29};
    const std::wstring part = snap(camera);
    g_selection = RECT{0, 0, 0, 0};
    ASSERT_FALSE(full.empty());
    ASSERT_FALSE(part.empty());
    Quadrel::CImage cut;
    ASSERT_TRUE(cut.Load(part.c_str()));
    EXPECT_EQ(cut.GetWidth(), 32);
    EXPECT_EQ(cut.GetHeight(), 24);
    EXPECT_EQ(FilePixel(part, 0, 0), PicturePixel(10, 5));
    EXPECT_EQ(FilePixel(part, 31, 23), PicturePixel(41, 28));
    HandOver(full, L"full.png");
    HandOver(part, L"part.png");

    // Fixed names: one file a camera, whatever the number of shots; its
    // entry shows the last.
    config_.m_nSingletonTrig = 1;
    entries = projects->GetCount();
    const std::wstring fixed = snap(camera);
    EXPECT_EQ(fixed, File((prefix + L".png").c_str()));
    const std::wstring otherFixed = snap(other);
    EXPECT_NE(otherFixed, fixed);
    EXPECT_EQ(projects->GetCount(), entries + 2);
    const size_t files = FilesIn(folder_).size();
    std::fill(frameBits.begin(), frameBits.end(), 0xFF0000FFu);
    SendCameraSnapshot(camera, frameBits.data(), 0);
    SendCameraSnapshot(other, frameBits.data(), 0);
    EXPECT_EQ(FilesIn(folder_).size(), files);
    EXPECT_EQ(projects->GetCount(), entries + 2);
    CStripProject* entry = projects->Find(fixed.c_str());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(ElementPixel(entry->GetImage(), 3, 2) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(FilePixel(fixed, 3, 2), 0xFF0000FFu);
}

// The simulated camera of the program's setting, playing: its capture
// thread asks for the snapshot and waits while the frame writes it.
TEST_F(FrameMediaTest, SimulatedCameraSnapshotComesFromItsCaptureThread)
{
    ASSERT_TRUE(SetEnvironmentVariableW(kSimulatedCameraVariable, L"14"));
    ASSERT_EQ(InstallSimulatedCamera(), 14);
    // The frame goes before the simulated driver, also when a check fails.
    struct Uninstall {
        std::unique_ptr<CMainFrame>& frame;
        ~Uninstall()
        {
            if (frame != nullptr && frame->IsWindow())
                frame->DestroyWindow();
            frame.reset();
            Pump();
            RemoveSimulatedCamera();
            SetEnvironmentVariableW(kSimulatedCameraVariable, nullptr);
        }
    } uninstall{frame_};
    config_.m_nImageFormat = 2;
    CMainFrame* frame = Create();
    ASSERT_TRUE(WaitForRecents(frame));
    CVelCamera* camera = frame->CameraFactory()->GetCamera(0);
    ASSERT_NE(camera, nullptr);
    const std::wstring name = camera->m_pszName != nullptr ? camera->m_pszName : L"";
    const int number = camera->m_nNumber;

    frame->OnSnapshot();
    std::vector<std::wstring> files;
    for (int i = 0; i < 1500 && (files.empty() || frame->Projects()->GetCount() == 0); ++i) {
        Pump();
        Sleep(10);
        files = FilesIn(folder_);
    }
    frame->OnStop();
    Pump();
    ASSERT_EQ(files.size(), 1u) << "no snapshot arrived";
    const std::wstring prefix = name + L"(" + std::to_wstring(number) + L")-";
    EXPECT_EQ(files[0].compare(0, prefix.size(), prefix), 0) << files[0].c_str();
    EXPECT_TRUE(std::regex_search(files[0], std::wregex(LR"(\)-\d+\.\d+-\d+;\d+;\d+;\d+\.png$)"))) << files[0].c_str();
    Quadrel::CImage picture;
    ASSERT_TRUE(picture.Load(File(files[0].c_str()).c_str()));
    EXPECT_EQ(picture.GetWidth(), camera->m_nWidth);
    EXPECT_EQ(picture.GetHeight(), camera->m_nHeight);
    ASSERT_EQ(frame->Projects()->GetCount(), 1);
    EXPECT_EQ(std::wstring(frame->Projects()->GetAt(0)->GetPath()), File(files[0].c_str()));

    wchar_t key[512];
    if (MakeCameraKeyPath(name.c_str(), 0, key, 512))
        RegDeleteTreeW(HKEY_CURRENT_USER, key);
}

}  // namespace main_frame_media_test
