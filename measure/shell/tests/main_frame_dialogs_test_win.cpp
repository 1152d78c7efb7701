// The main frame's dialogs: each menu command opens its own dialog, the
// options work the frame's real image strip, the snapshot settings hand the
// serial number to the current camera, and the Sablon cameras' dialog table
// belongs to the frame for its life.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "measure/shell/CameraDialogs.h"
#include "measure/settings/Configuration.h"
#include "measure/elements/DTImage.h"
#include "measure/shell/DlgOptions.h"
#include "measure/shell/DlgSettingsCamera.h"
#include "measure/shell/DlgSettingsSnap.h"
#include "measure/shell/MainFrame.h"
#include "Panels/WndDetail.h"
#include "Panels/WndImageList.h"
#include "Qeno/Qeno.h"
#include "Quadrel/Image.h"
#include "measure/shell/StripProjects.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"
#include "measure/capture/VelCameraSDK.h"
#include "dialog_driver_win.h"
#include "shell_test_util_win.h"
#include "frame_fixture_win.h"

namespace main_frame_dialogs_test {

using namespace shelltest;

namespace {

// A plugged camera that keeps what its serial write was given.
class SerialCamera : public PluggedCamera {
public:
    int StartRecording() override { return 1; }
    int SetSerialNumber(int value) override
    {
        serials.push_back(value);
        return 1;
    }
    std::vector<int> serials;
};

int g_plugged = 0;
SerialCamera* g_camera = nullptr;

void PluggedCameras(CVelCameraFactory* factory)
{
    g_camera = nullptr;
    for (int i = 0; i < g_plugged; ++i) {
        auto* camera = new SerialCamera;
        camera->StoreName(L"Sim-0");
        camera->SetDevicePath(L"\\\\?\\usb#vid_5e4b&pid_0013#sim0#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
        camera->m_pOwner = factory;
        factory->AddCamera(camera);
        g_camera = camera;
    }
}

int SettingsForTest(HWND, int, CVelCamera*) { return 0; }
void RefreshForTest() {}
void SetupForTest(int, CVelCamera*, CMirelDevice*) {}

// The table in place, read without changing it.
SablonCameraDialogs CurrentTable()
{
    const SablonCameraDialogs table = SetSablonCameraDialogs({});
    SetSablonCameraDialogs(table);
    return table;
}

// Sends `command` to the frame and lets `script` work the dialog it opens.
void Command(CMainFrame* frame, UINT command, const std::function<void(const dialogdrv::Ui&)>& script)
{
    dialogdrv::Drive(
        [&] {
            frame->SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
            return INT_PTR{0};
        },
        script);
}

class FrameDialogsTest : public FrameTest {
protected:
    void SetUp() override
    {
        g_plugged = 0;
        // A table of the test's own shows which one the frame restores.
        previousTable_ = SetSablonCameraDialogs({SettingsForTest, RefreshForTest, SetupForTest});
        Start({L"frame-dialogs", PluggedCameras, false, false, false});
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        SetSablonCameraDialogs(previousTable_);
    }
    SablonCameraDialogs previousTable_{};
};

}  // namespace

TEST_F(FrameDialogsTest, SablonDialogTableIsTheShellsForTheFramesLife)
{
    {
        CMainFrame frame(mutex_.c_str());
        const SablonCameraDialogs table = CurrentTable();
        EXPECT_EQ(table.showSettings, &ShowCameraSettingsDialog);
        EXPECT_EQ(table.showSetup, &ShowSablonSetupDialog);
        EXPECT_NE(table.refreshSettingsPanel, nullptr);
        EXPECT_NE(table.refreshSettingsPanel, &RefreshForTest);
        // Without a window the refresh has no panel to reach and does nothing.
        table.refreshSettingsPanel();
    }
    const SablonCameraDialogs restored = CurrentTable();
    EXPECT_EQ(restored.showSettings, &SettingsForTest);
    EXPECT_EQ(restored.showSetup, &SetupForTest);
    EXPECT_EQ(restored.refreshSettingsPanel, &RefreshForTest);
}

// Every menu entry opens a dialog of its own; closing it leaves the frame
// working (the next command opens the next one).
TEST_F(FrameDialogsTest, EachMenuCommandOpensItsOwnDialog)
{
    g_plugged = 1;
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    ASSERT_NE(frame->CameraFactory()->GetCurrentCamera(), nullptr);
    // The options and the snapshot settings have tests of their own below.
    const UINT commands[] = {ID_APP_ABOUT,           ID_TOOL_AUDIO_OPTIONS, ID_TOOL_MOVIE_OPTIONS, ID_DOT_FILTER,
                             ID_IMAGE_DETECT_BLACK,  ID_MEASURE_LOAD_RULER, ID_REPORT_RULER,       ID_MONITOR,
                             ID_PATTERN_RECOGNITION, ID_CAMERA_REGISTER};
    std::set<std::wstring> titles;
    for (UINT command : commands) {
        std::wstring title;
        Command(frame, command, [&](const dialogdrv::Ui& ui) {
            title = ui.Title();
            ui.End(IDCANCEL);
        });
        EXPECT_FALSE(title.empty()) << command;
        EXPECT_TRUE(titles.insert(title).second)
            << command << " shows the same dialog as another: " << std::string(title.begin(), title.end());
    }
    EXPECT_TRUE(g_camera->serials.empty());
}

TEST_F(FrameDialogsTest, SnapshotSettingsHandTheTickedNumberToTheCurrentCamera)
{
    g_plugged = 1;
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    ASSERT_NE(g_camera, nullptr);
    auto run = [&](bool tick, const wchar_t* number, int button) {
        Command(frame, ID_TOOL_SNAP_OPTIONS, [&](const dialogdrv::Ui& ui) {
            // A click on the skinned check button, as a user gives it.
            if (tick) {
                SendMessageW(ui.dialog, WM_COMMAND, MAKEWPARAM(CDlgSettingsSnap::kWriteSerial, BN_CLICKED),
                             reinterpret_cast<LPARAM>(ui.Item(CDlgSettingsSnap::kWriteSerial)));
            }
            ui.Type(CDlgSettingsSnap::kSerial, number);
            ui.End(button);
        });
    };
    run(false, L"77", IDOK);
    run(true, L"88", IDCANCEL);
    EXPECT_TRUE(g_camera->serials.empty());
    run(true, L"4711", IDOK);
    EXPECT_EQ(g_camera->serials, std::vector<int>{4711});
}

// The empty-strip button works the frame's strip and project list at once,
// even when the dialog is then cancelled; OK hands a new size to the strip.
TEST_F(FrameDialogsTest, OptionsEmptyAndSizeTheFramesStrip)
{
    CMainFrame* frame = Create();
    ASSERT_TRUE(frame->IsWindow());
    CWndImageList& strip = frame->View().GetBody().GetHost().GetImageList();
    ASSERT_NE(strip.GetImages().m_hWnd, nullptr);
    CShellProjectManager projects(frame->GetDirectUI());
    Quadrel::CImage picture(8, 8);
    for (const wchar_t* path : {L"C:\\Pictures\\a.bmp", L"C:\\Pictures\\b.bmp"}) {
        CStripProject* project = projects.AddImage(path);
        ASSERT_NE(project, nullptr);
        strip.AddImage(&picture, project);
    }
    ASSERT_EQ(strip.GetImages().GetItemCount(), 2);
    ASSERT_EQ(projects.GetCount(), 2);
    // A size of the test's own: the stored one is whatever ran before.
    config_.m_nMaxImageCount = 30;
    strip.GetImages().SetMaxImageCount(30);

    Command(frame, ID_TOOL_OPTIONS, [&](const dialogdrv::Ui& ui) {
        ui.Click(CDlgOptions::kEmptyStrip);
        ui.Type(CDlgOptions::kStripSize, L"50");
        ui.End(IDCANCEL);
    });
    EXPECT_EQ(strip.GetImages().GetItemCount(), 0);
    EXPECT_EQ(projects.GetCount(), 0);
    EXPECT_EQ(frame->GetDirectUI()->GetImage(), frame->GetLiveImage());
    EXPECT_EQ(strip.GetImages().GetMaxImageCount(), 30);

    Command(frame, ID_TOOL_OPTIONS, [&](const dialogdrv::Ui& ui) {
        ui.Type(CDlgOptions::kStripSize, L"50");
        ui.End(IDOK);
    });
    EXPECT_EQ(config_.m_nMaxImageCount, 50);
    EXPECT_EQ(strip.GetImages().GetMaxImageCount(), 50);
}

}  // namespace main_frame_dialogs_test
