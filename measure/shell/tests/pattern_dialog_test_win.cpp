// The pattern dialog over the test program's own pattern plug-in.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "measure/settings/Configuration.h"
#include "measure/shell/PatternDlg.h"
#include "dialog_driver_win.h"
#include "shell_test_util_win.h"

namespace pattern_dialog_test {

namespace {

class PatternDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window classes of the dialog's controls must be registered before it is created; a
        // dialog whose template names an unknown class fails to open.
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        config = std::make_unique<CConfiguration>();
        // The dialog's constructor takes no configuration, so the settings reach it through this
        // global. TearDown clears it before the fixture frees the object it points to.
        g_pConfiguration = config.get();
        config->m_nPatMode = 3000;
        config->m_nPatFrequnce = 1;
        camera = std::make_unique<shelltest::TestCamera>(L"PatternCam");
        // A pattern is attached from the start, so the dialog opens with the list entry selected
        // and Remove has something to detach.
        camera->SetPattern(patterns.bridge, nullptr);
    }
    void TearDown() override
    {
        // Detached while both the camera and the patterns still exist, as the camera holds a
        // pointer into the patterns.
        camera->SetPattern(nullptr, nullptr);
        camera.reset();
        g_pConfiguration = nullptr;
    }
    // Builds a new dialog for each call, so nothing carries over from one run to the next except
    // through the configuration and the camera.
    INT_PTR Run(const std::function<void(const dialogdrv::Ui&)>& script)
    {
        CDlgPattern dialog(camera.get(), &patterns.factory);
        return dialogdrv::Drive(dialog, script);
    }

    shelltest::TestPatterns patterns;
    std::unique_ptr<CConfiguration> config;
    std::unique_ptr<shelltest::TestCamera> camera;
};

TEST_F(PatternDialogTest, ShowsTheStoredChoiceAndTakesIntervalsInRange)
{
    struct Case {
        const wchar_t* typed;
        int radio;
        int patMode;
        int frequence;
    };
    // 9 and 70000 leave the interval, 30000 is taken although the up-down
    // stops at 6000; the mode is applied in every case.
    const Case cases[] = {
        {L"9", IDC_PATTERN_TIME, 3000, 0},
        {L"70000", IDC_PATTERN_EACH, 3000, 2},
        {L"30000", IDC_PATTERN_SNAP, 30000, 1},
    };
    for (const Case& c : cases) {
        // Each case opens on what the one before it stored, so the expected display is read before
        // the run. The second case opens on 3000 with the time button checked, the third on 3000
        // with the each button.
        const int shownMode = config->m_nPatMode;
        const int shownRadio = config->m_nPatFrequnce == 0   ? IDC_PATTERN_TIME
                               : config->m_nPatFrequnce == 1 ? IDC_PATTERN_SNAP
                                                             : IDC_PATTERN_EACH;
        EXPECT_EQ(Run([&](const dialogdrv::Ui& ui) {
                      EXPECT_EQ(ui.Text(IDC_PATTERN_INTERVAL), std::to_wstring(shownMode));
                      EXPECT_TRUE(ui.Checked(shownRadio));
                      // The test factory offers a single pattern, and the attached one is
                      // selected.
                      EXPECT_EQ(SendMessageW(ui.Item(IDC_PATTERN_LIST), LB_GETCOUNT, 0, 0), 1);
                      EXPECT_EQ(SendMessageW(ui.Item(IDC_PATTERN_LIST), LB_GETCURSEL, 0, 0), 0);
                      ui.Type(IDC_PATTERN_INTERVAL, c.typed);
                      ui.Click(c.radio);
                      ui.End(IDOK);
                  }),
                  IDOK);
        EXPECT_EQ(config->m_nPatMode, c.patMode) << c.typed;
        EXPECT_EQ(config->m_nPatFrequnce, c.frequence) << c.typed;
        EXPECT_EQ(camera->m_nPatternMode, c.frequence);
        // The camera is given the interval in every case, also when the typed one was refused:
        // after 9 it holds the old 3000.
        EXPECT_EQ(static_cast<int>(camera->m_timers.patternInterval), c.patMode);
        EXPECT_EQ(camera->GetPatternBridge(), patterns.bridge);
    }
}

TEST_F(PatternDialogTest, UpDownShowsItsPositionAndStopsAt6000)
{
    EXPECT_EQ(Run([](const dialogdrv::Ui& ui) {
                  ui.Spin(IDC_PATTERN_SPIN, 500);
                  EXPECT_EQ(ui.Text(IDC_PATTERN_INTERVAL), L"500");
                  int low = 0, high = 0;
                  // The limits are written through these two pointers before SendMessageW returns.
                  // The message works here because the dialog runs in the same process.
                  SendMessageW(ui.Item(IDC_PATTERN_SPIN), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                               reinterpret_cast<LPARAM>(&high));
                  EXPECT_EQ(low, 10);
                  EXPECT_EQ(high, 6000);
                  ui.End(IDCANCEL);
              }),
              IDCANCEL);
    // The field showed 500, but Cancel stores nothing.
    EXPECT_EQ(config->m_nPatMode, 3000);
}

TEST_F(PatternDialogTest, RemoveDetachesOnlyOnOk)
{
    EXPECT_EQ(Run([](const dialogdrv::Ui& ui) {
                  ui.Click(IDC_PATTERN_REMOVE);
                  // LB_ERR means that no entry is selected. Remove only clears the selection; the
                  // camera keeps its pattern until OK, as the check after Cancel shows.
                  EXPECT_EQ(SendMessageW(ui.Item(IDC_PATTERN_LIST), LB_GETCURSEL, 0, 0), LB_ERR);
                  ui.End(IDCANCEL);
              }),
              IDCANCEL);
    EXPECT_EQ(camera->GetPatternBridge(), patterns.bridge);

    EXPECT_EQ(Run([](const dialogdrv::Ui& ui) {
                  ui.Click(IDC_PATTERN_REMOVE);
                  ui.End(IDOK);
              }),
              IDOK);
    EXPECT_EQ(camera->GetPatternBridge(), nullptr);

    // Chosen again from the list, it is attached again.
    EXPECT_EQ(Run([](const dialogdrv::Ui& ui) {
                  // With no pattern on the camera the dialog opens without a selection, although
                  // the entry is still listed.
                  EXPECT_EQ(SendMessageW(ui.Item(IDC_PATTERN_LIST), LB_GETCURSEL, 0, 0), LB_ERR);
                  // Setting the selection by message sends the dialog no change notification, so
                  // this passes only if OK reads the selection from the list itself.
                  SendMessageW(ui.Item(IDC_PATTERN_LIST), LB_SETCURSEL, 0, 0);
                  ui.End(IDOK);
              }),
              IDOK);
    EXPECT_EQ(camera->GetPatternBridge(), patterns.bridge);
}

}  // namespace

}  // namespace pattern_dialog_test
