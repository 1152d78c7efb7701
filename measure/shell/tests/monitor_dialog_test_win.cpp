// The monitor options dialog: labelled from the skin, inert, saying so
// beside its empty number fields, and its two colour bars live exactly as
// long as it does.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "measure/shell/DlgMonitor.h"
#include "measure/shell/ShellDialogIds.h"
#include "dialog_driver_win.h"
#include "shell_test_util_win.h"
#include "skin_fixture_win.h"

namespace monitor_dialog_test {

namespace {

// Texts for some labels only: the rest keep the resource's.
const char kSkin[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Skin><Text>"
                     "<MMonitor Text='Monitor'/><Cross Text='Hair'/><CrossCX Text='centre x'/><rawAwb Text='Balance'/>"
                     "<ChannelBlue Text='blue'/><hMonitorShownOnly Text='Shown only'/></Text><Windows/></Skin>";

// Counts the camera operations the dialog might be tempted to call.
class CountingCamera : public shelltest::TestCamera {
public:
    CountingCamera() : TestCamera(L"Counted") {}
    int GetGain() override { return ++calls; }
    int GetShutter() override { return ++calls; }
    int GetAwb() override { return ++calls; }
    int GetRed() override { return ++calls; }
    int GetCrossX(int, int*) override { return ++calls; }
    int GetCrossShow(int, int*) override { return ++calls; }
    void SetCrossX(int, int) override { ++calls; }
    int SetCrossShow(int, int) override { return ++calls; }
    int SetGain(int) override { return ++calls; }
    int SetRed(int) override { return ++calls; }
    // Every override above raises this one counter, getters and setters alike, so a single
    // comparison with 0 covers whatever the dialog did while opening, being clicked and closing.
    int calls = 0;
};

// Passed by address through the LPARAM of EnumChildWindows. It holds plain handles, so they can
// still be asked about with IsWindow after the dialog is gone.
struct BarSearch {
    std::vector<HWND> bars;
};

// EnumChildWindows also visits children of children, so a bar is found whether it sits on the
// dialog itself or inside a frame control. The class name must match in full.
BOOL CALLBACK FindBars(HWND window, LPARAM param)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (std::wstring(name) == CWndColorbar::kClassName)
        reinterpret_cast<BarSearch*>(param)->bars.push_back(window);
    // FALSE would end the enumeration at this window and the second bar would be missed.
    return TRUE;
}

TEST(MonitorDialogTest, LabelsFromTheSkinTwoColourBarsAndNoCameraCalls)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Held by pointer so that the skin can be released before CoUninitialize below; a plain local
    // would live until the end of the test. The size leaves out the literal's closing zero.
    auto skin = std::make_unique<skinfixture::Skin>("monitor", kSkin, sizeof(kSkin) - 1);
    CountingCamera camera;
    CDlgMonitor dialog(&camera);
    // The script copies what it sees into these locals because the controls are gone once Drive
    // returns; the expectations are checked afterwards.
    std::wstring title, cross1, cross2, cx, cy, balance, blue, gain, note;
    bool noteShown = false;
    BarSearch found;
    bool barInsideFrame = false, stillOpen = false;
    const INT_PTR result = dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        title = ui.Title();
        cross1 = ui.Text(IDC_MON_CROSS1);
        cross2 = ui.Text(IDC_MON_CROSS2);
        cx = ui.Text(IDC_MON_C2_CX_LABEL);
        cy = ui.Text(IDC_MON_C1_CY_LABEL);
        balance = ui.Text(IDC_MON_WB);
        blue = ui.Text(IDC_MON_B_LABEL);
        gain = ui.Text(IDC_MON_GAIN_LABEL);
        note = ui.Text(IDC_MON_NOTE);
        noteShown = IsWindowVisible(ui.Item(IDC_MON_NOTE)) != FALSE;
        EnumChildWindows(ui.dialog, FindBars, reinterpret_cast<LPARAM>(&found));
        // Without exactly two bars there is no bars[1] to measure; barInsideFrame then stays false
        // and the count check below reports the cause.
        if (found.bars.size() == 2) {
            RECT frame, bar, overlap;
            GetWindowRect(ui.Item(IDC_MON_C2_BAR), &frame);
            GetWindowRect(found.bars[1], &bar);
            // The overlap equals the bar only when no part of the bar sticks out. A frame from 0
            // to 100 and a bar from 10 to 110 overlap in 10 to 100, which is not the bar.
            barInsideFrame = IntersectRect(&overlap, &frame, &bar) && EqualRect(&overlap, &bar);
        }
        // Taken and ignored: the frames' commands and the up-downs' changes.
        SendMessageW(ui.dialog, WM_COMMAND, MAKEWPARAM(IDC_MON_C1_BAR, BN_CLICKED), 0);
        NMUPDOWN change = {};
        change.hdr.hwndFrom = ui.Item(IDC_MON_C1_CX_SPIN);
        change.hdr.idFrom = IDC_MON_C1_CX_SPIN;
        change.hdr.code = UDN_DELTAPOS;
        change.iDelta = 1;
        // Sent, not posted: the call returns only after the dialog has handled it, so the
        // structure on this stack stays valid for as long as it is read.
        SendMessageW(ui.dialog, WM_NOTIFY, IDC_MON_C1_CX_SPIN, reinterpret_cast<LPARAM>(&change));
        ui.Click(IDC_MON_WB);
        stillOpen = IsWindowVisible(ui.dialog) != FALSE;
        ui.End(IDCANCEL);
    });
    skin.reset();
    CoUninitialize();
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(title, L"Monitor");
    // The skin holds one text, Hair, for both crosses; the dialog adds the number.
    EXPECT_EQ(cross1, L"Hair 1");
    EXPECT_EQ(cross2, L"Hair 2");
    EXPECT_EQ(cx, L"centre x");
    EXPECT_EQ(cy, L"cy");  // no skin text: the resource's stays
    EXPECT_EQ(balance, L"Balance");
    EXPECT_EQ(blue, L"blue");
    EXPECT_EQ(gain, L"Gain");
    // The number fields stay empty; the window says why.
    EXPECT_EQ(note, L"Shown only");
    EXPECT_TRUE(noteShown);
    // Fatal on purpose: with an empty list the loop over the bars below would check nothing and
    // pass.
    ASSERT_EQ(found.bars.size(), 2u);
    EXPECT_TRUE(barInsideFrame);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(camera.calls, 0);
    for (HWND bar : found.bars)
        EXPECT_FALSE(IsWindow(bar));
    // Besides the windows being destroyed, the dialog must have dropped its own pointers to them.
    EXPECT_EQ(dialog.GetColorbar(0), nullptr);
    EXPECT_EQ(dialog.GetColorbar(1), nullptr);
}

}  // namespace

}  // namespace monitor_dialog_test
