// The camera settings dialog over a small skin and a camera that logs what
// the dialog writes, worked from a second thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "measure/shell/DlgSettingsCamera.h"
#include "measure/shell/CameraDialogs.h"
#include "Qeno/QenoControls.h"
#include "measure/capture/VelCameraSDK.h"
#include "dialog_driver_win.h"
#include "shell_test_util_win.h"
#include "skin_fixture_win.h"

namespace camera_settings_test {

namespace {

// The tests reach each control by the CommandID given here, so an id changed in this skin has to
// change in the tests too. HalfLabel and HalfLevel have no WS_VISIBLE in their Style: a test that
// finds the level list shown has seen the dialog turn it on. The Zoom texts name the entries of
// the sampling list, the full size first.
const char kSkin[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Skin>"
    "<Text><Camera Text='Camera settings'/><Zoom1 Text='Full'/><Zoom2 Text='Half'/><Zoom3 Text='Quarter'/><PidWarnning "
    "Text='Sure?'/><BeCareful Text='Careful'/></Text>"
    "<Windows><Camera CommandID='605' Text='Camera' Width='400' Height='300'>"
    "<Step Class='BUTTON' CommandID='100' X='10' Y='10' Width='40' Height='20'/>"
    "<Sampling Class='COMBOBOX' CommandID='101' X='60' Y='10' Width='120' Height='22'/>"
    "<Left Class='EDIT' CommandID='103' X='10' Y='40' Width='60' Height='20' Style='WS_CHILD|WS_VISIBLE'/>"
    "<Top Class='EDIT' CommandID='105' X='80' Y='40' Width='60' Height='20' Style='WS_CHILD|WS_VISIBLE'/>"
    "<Width Class='EDIT' CommandID='107' X='150' Y='40' Width='60' Height='20' Style='WS_CHILD|WS_VISIBLE'/>"
    "<Height Class='EDIT' CommandID='109' X='220' Y='40' Width='60' Height='20' Style='WS_CHILD|WS_VISIBLE'/>"
    "<Largest Class='STATIC' CommandID='111' X='290' Y='40' Width='100' Height='20'/>"
    "<Vga Class='BUTTON' CommandID='112' X='10' Y='70' Width='80' Height='20' "
    "Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX'/>"
    "<Trigger Class='BUTTON' CommandID='113' X='100' Y='70' Width='80' Height='20' "
    "Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX'/>"
    "<Timeout Class='EDIT' CommandID='114' X='190' Y='70' Width='60' Height='20' Style='WS_CHILD|WS_VISIBLE'/>"
    "<Double Class='BUTTON' CommandID='115' X='10' Y='95' Width='80' Height='20' "
    "Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX'/>"
    "<Bits Class='COMBOBOX' CommandID='116' X='100' Y='95' Width='80' Height='22'/>"
    "<SyncH Class='BUTTON' CommandID='117' X='10' Y='120' Width='80' Height='20' "
    "Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX'/>"
    "<SyncV Class='BUTTON' CommandID='118' X='100' Y='120' Width='80' Height='20' "
    "Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX'/>"
    "<Half Class='BUTTON' CommandID='119' X='10' Y='145' Width='80' Height='20' "
    "Style='WS_CHILD|WS_VISIBLE|BS_AUTOCHECKBOX'/>"
    "<HalfLabel Class='STATIC' CommandID='120' X='100' Y='145' Width='60' Height='20' Style='WS_CHILD'/>"
    "<HalfLevel Class='COMBOBOX' CommandID='121' X='170' Y='145' Width='60' Height='22' Style='WS_CHILD'/>"
    "<Pid Class='BUTTON' CommandID='900' X='10' Y='170' Width='80' Height='20'/>"
    "<Defaults Class='BUTTON' CommandID='500' X='10' Y='265' Width='70' Height='24'/>"
    "<OK Class='BUTTON' CommandID='1' X='240' Y='265' Width='70' Height='24'/>"
    "<Cancel Class='BUTTON' CommandID='2' X='320' Y='265' Width='70' Height='24'/>"
    "</Camera></Windows></Skin>";

// A camera with settings of its own that logs every write.
class LoggingCamera : public shelltest::TestCamera {
public:
    LoggingCamera() : TestCamera(L"Logged") {}
    // 752 x 480 by default, the bound the expected rectangles are worked out from: a picture
    // starting at 700 has 52 columns left.
    void GetMaxSize(int* width, int* height) override { *width = maxWidth, *height = maxHeight; }
    // Fixed, and not changed by SetImageRect, so each dialog opens on the same four numbers. An
    // edit a test leaves alone shows up in the logged rectangle as 8 for the top or 240 for the
    // height.
    void GetImageRect(int* x, int* y, int* width, int* height) override
    {
        *x = 16, *y = 8, *width = 320, *height = 240;
    }
    // Sampling steps besides the full size: 2 makes a list of three entries, with indexes 0 to 2.
    int GetOptionCount() override { return options; }
    int GetModelCode() override { return model; }
    int GetDeviceKind() override { return kind; }
    // Logged without a value, so a single entry in the log stands for a single call.
    void ChangeProductId() override { log.push_back(L"ChangeProductId"); }
    int GetSubSample() override { return subSample; }
    int GetVGA() override { return vga; }
    int GetTrigger() override { return trigger; }
    int GetTimeout() override { return timeout; }
    int GetDoubleTrans() override { return doubleTrans; }
    int GetTransBits() override { return transBits; }
    int GetSyncH() override { return syncH; }
    int GetSyncV() override { return syncV; }
    int GetHalfClock() override { return halfClock; }
    // The attempt is logged even when the camera refuses it. The answer comes from acceptsTrigger,
    // not from Log, and the trigger field stays as it was, so GetTrigger goes on giving the
    // opening value.
    int SetTrigger(int value) override
    {
        Log(L"Trigger", value);
        return acceptsTrigger;
    }
    int SetSaveTrigger(int value) override { return Log(L"SaveTrigger", value); }
    int SetHalfClock(int value) override { return Log(L"HalfClock", value); }
    // The four numbers go into one entry, in the order left, top, width, height, so a test
    // compares the rectangle as one string.
    void SetImageRect(int x, int y, int width, int height) override
    {
        log.push_back(L"Rect=" + std::to_wstring(x) + L"," + std::to_wstring(y) + L"," + std::to_wstring(width) + L"," +
                      std::to_wstring(height));
    }
    void SetSubSample(int value) override { Log(L"SubSample", value); }
    void SetVGA(int value) override { Log(L"VGA", value); }
    void SetTimeout(int value) override { Log(L"Timeout", value); }
    void SetTransBits(int value) override { Log(L"TransBits", value); }
    void SetDoubleTrans(int value) override { Log(L"DoubleTrans", value); }
    void SetSyncH(int value) override { Log(L"SyncH", value); }
    void SetSyncV(int value) override { Log(L"SyncV", value); }

    // Writes "name=value" at the end of the log. The constant 1 lets the setters that return an
    // int report success by returning this call.
    int Log(const wchar_t* name, int value)
    {
        log.push_back(std::wstring(name) + L"=" + std::to_wstring(value));
        return 1;
    }

    int kind = 0;
    // These are the values the dialog opens with. The tests change them before the dialog is made,
    // and the setters only log, so a write can be told from a setting that was merely shown.
    int maxWidth = 752, maxHeight = 480, options = 2, model = 1, subSample = 0, vga = 0, trigger = 0, timeout = 3000;
    // Double transfer on goes with the bits list being disabled at first, and transBits 2 is the
    // index that list opens on.
    int doubleTrans = 1, transBits = 2, syncH = 1, syncV = 0, halfClock = 0, acceptsTrigger = 1;
    // In order of the calls; the tests compare whole logs, so a write that moves fails them as
    // much as one that is missing.
    std::vector<std::wstring> log;
};

// Sends the dialog the command a click would cause, without clicking the button itself. As it is
// sent and not posted, the handler has finished when this returns, and the log or another
// control's state can be read on the next line.
void Toggle(const dialogdrv::Ui& ui, int id)
{
    SendMessageW(ui.dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ui.Item(id)));
}

// Asks the skinned button object for its tick and not the window. An id that has no control, or
// one that is not a button, reads as unticked.
bool Ticked(const QenoWindowBase& dialog, int id)
{
    auto* button = dynamic_cast<QenoButton*>(dialog.FindControl(id));
    return button != nullptr && button->GetCheck();
}

// CB_ERR, which is -1, when no entry is selected; the tests start their variables at -1 as well,
// so neither case passes for an index.
LRESULT Selection(const dialogdrv::Ui& ui, int id) { return SendMessageW(ui.Item(id), CB_GETCURSEL, 0, 0); }
// Looks at the control's own WS_VISIBLE bit. IsWindowVisible would also depend on the windows
// above it, and so would not tell what the dialog chose for this control.
bool Shown(const dialogdrv::Ui& ui, int id) { return (GetWindowLongW(ui.Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }

class CameraSettingsTest : public skinfixture::DialogTest {
protected:
    void SetUp() override { OpenSkin("camera_settings", kSkin); }
};

TEST_F(CameraSettingsTest, ShowsTheCameraAndWritesOnlyWhatChanged)
{
    LoggingCamera camera;
    CDlgSettingsCamera dialog(&camera);
    // Filled in by the second thread and read after Drive has joined it, so they need no lock.
    std::wstring largest, left, width, timeout;
    LRESULT count = -1, sampling = -1, bits = -1;
    // Each flag starts as the opposite of what is expected below, so a script that did not run
    // cannot pass.
    bool bitsEnabled = true, bitsEnabledAfter = false, halfShown = false, pidShown = true, levelShown = true;
    std::vector<std::wstring> logAfterTrigger;
    const INT_PTR result = dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        largest = ui.Text(111);
        left = ui.Text(103);
        width = ui.Text(107);
        timeout = ui.Text(114);
        count = SendMessageW(ui.Item(101), CB_GETCOUNT, 0, 0);
        sampling = Selection(ui, 101);
        bits = Selection(ui, 116);
        bitsEnabled = ui.Enabled(116);
        halfShown = Shown(ui, 119);
        levelShown = Shown(ui, 121);
        pidShown = Shown(ui, 900);
        Toggle(ui, 113);  // trigger on, taken at once
        // A copy taken before OK, which shows that the trigger is written when it is toggled while
        // the other settings wait for OK.
        logAfterTrigger = camera.log;
        Toggle(ui, 115);  // double transfer off frees the bits
        bitsEnabledAfter = ui.Enabled(116);
        ui.Type(103, L"700");
        ui.Type(107, L"200");
        // A negative top becomes 0 in the rectangle, while the negative height on the next line
        // becomes all that is left below the top: 480 - 0 = 480.
        ui.Type(105, L"-3");
        ui.Type(109, L"-1");
        // The same time-out the camera has. Together with the bits, set again to index 2, it shows
        // that typing or selecting an equal value causes no write.
        ui.Type(114, L"3000");
        ui.Select(116, 2);
        Toggle(ui, 117);
        ui.End(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(largest, L"752 x 480");
    EXPECT_EQ(left, L"16");
    EXPECT_EQ(width, L"320");
    EXPECT_EQ(timeout, L"3000");
    EXPECT_EQ(count, 3);  // Zoom1 and two more
    EXPECT_EQ(sampling, 0);
    EXPECT_EQ(bits, 2);
    EXPECT_FALSE(bitsEnabled);
    EXPECT_TRUE(bitsEnabledAfter);
    EXPECT_TRUE(halfShown);  // model code 1
    EXPECT_FALSE(levelShown);
    EXPECT_FALSE(pidShown);  // not a DirectShow camera
    EXPECT_EQ(logAfterTrigger, (std::vector<std::wstring>{L"Trigger=1", L"SaveTrigger=1"}));
    EXPECT_EQ(camera.m_bTriggerMode, 1);
    // Left 700 with width 200 runs past 752; a negative height is the largest.
    const std::vector<std::wstring> expected = {L"Trigger=1",   L"SaveTrigger=1", L"Rect=700,0,52,480",
                                                L"SubSample=0", L"DoubleTrans=0", L"SyncH=0"};
    // The rectangle and SubSample are written at OK, SubSample even with its value unchanged.
    // DoubleTrans and SyncH follow because they went from 1 to 0. VGA, SyncV, Timeout and
    // TransBits kept their values and have no entry.
    EXPECT_EQ(camera.log, expected);
}

TEST_F(CameraSettingsTest, KeepsTheRectangleAndTimeoutInRange)
{
    struct Case {
        const wchar_t *left, *width, *timeout;
        const wchar_t* rect;
        const wchar_t* written;  // the time-out write, or empty
    };
    // A left of 800 lies beyond 752 and falls back to 0, and its width of 100 stays. With left 10
    // a negative width becomes 752 - 10 = 742. Empty edits count as 0, and a width of 0 is kept,
    // as it is not negative. Time-outs are held between 350 and 20000; the last row's 3000 is what
    // the camera has, so nothing is written.
    const Case cases[] = {
        {L"800", L"100", L"100", L"Rect=0,8,100,240", L"Timeout=350"},
        {L"10", L"-5", L"99999", L"Rect=10,8,742,240", L"Timeout=20000"},
        {L"", L"", L"3000", L"Rect=0,8,0,240", L""},
    };
    for (const Case& c : cases) {
        LoggingCamera camera;
        CDlgSettingsCamera dialog(&camera);
        dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
            ui.Type(103, c.left);
            ui.Type(107, c.width);
            ui.Type(114, c.timeout);
            ui.End(IDOK);
        });
        // The rectangle and SubSample make two entries at least. This has to stop the test, as the
        // lines below read the first and the last entry.
        ASSERT_GE(camera.log.size(), 2u) << c.left;
        EXPECT_EQ(camera.log[0], c.rect) << c.left;
        // Searching backwards from position 0 can match at the very start only, so this asks
        // whether the last entry begins with "Timeout=". In the third row the last entry is
        // "SubSample=0", which gives the empty string that row expects.
        const bool wroteTimeout = camera.log.back().rfind(L"Timeout=", 0) == 0;
        EXPECT_EQ(wroteTimeout ? camera.log.back() : std::wstring(), c.written) << c.left;
    }
}

// The size shown is the picture's as the camera gives it now; the largest
// follows when that is more.
TEST_F(CameraSettingsTest, ShowsThePicturesSizeAndTheLargest)
{
    struct Case {
        int width, height;  // the camera's picture now
        const wchar_t* shown;
    };
    // 188 x 120 is a quarter of the largest each way (752 / 4 and 480 / 4), so both sizes are
    // shown. A picture of 0 x 0, or one as large as the largest, leaves the largest alone.
    const Case cases[] = {
        {0, 0, L"752 x 480"},  // not played yet
        {752, 480, L"752 x 480"},
        {188, 120, L"188 x 120 (752 x 480)"},
    };
    for (const Case& c : cases) {
        LoggingCamera camera;
        // The size comes from these members and not from GetImageRect, whose 320 x 240 appears in
        // none of the expected texts.
        camera.m_nWidth = c.width;
        camera.m_nHeight = c.height;
        CDlgSettingsCamera dialog(&camera);
        std::wstring shown;
        dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
            shown = ui.Text(111);
            ui.End(IDCANCEL);
        });
        EXPECT_EQ(shown, c.shown) << c.width;
    }
}

TEST_F(CameraSettingsTest, ModelCodesChooseTheHalfClockControlsAndDefaultsWriteNothing)
{
    LoggingCamera camera;
    // Code 3 brings the list of half-clock levels in place of the tick box that code 1 shows; the
    // level 4 set next is the index the list opens on.
    camera.model = 3;
    camera.halfClock = 4;
    camera.subSample = 5;  // more than the options: the last entry
    camera.trigger = 1;
    camera.acceptsTrigger = 0;
    CDlgSettingsCamera dialog(&camera);
    bool halfShown = true, levelShown = false, leftEnabled = true, leftEnabledAfterStep = false;
    LRESULT level = -1, sampling = -1;
    std::wstring width, timeout;
    bool vga = true, syncV = false, trigger = true;
    std::vector<std::wstring> logBeforeCancel;
    const INT_PTR result = dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        halfShown = Shown(ui, 119);
        levelShown = Shown(ui, 121);
        level = Selection(ui, 121);
        sampling = Selection(ui, 101);
        // The rectangle is locked while a reduced sampling is selected. The step to entry 0, the
        // full size, opens it again.
        leftEnabled = ui.Enabled(103);
        ui.Click(100);  // steps from the last entry to the first
        leftEnabledAfterStep = ui.Enabled(103);
        // The remainder is 1, and the choice is written at once: HalfClock=1 is the first entry in
        // the log.
        ui.Select(121, 7 % 6);
        // Off is logged as Trigger=0 and SaveTrigger=0. On again is tried with Trigger=1, and
        // after the refusal SaveTrigger=0 is written, so what is saved matches what the camera
        // does.
        Toggle(ui, 113);  // trigger off
        Toggle(ui, 113);  // on again, but the camera refuses
        ui.Type(103, L"30");
        // Defaults changes what the controls show: width 752 where the camera gave 320, and
        // vertical sync ticked where the camera had it off. The click is sent, so the reads below
        // see the result.
        ui.Click(500);
        width = ui.Text(107);
        timeout = ui.Text(114);
        vga = Ticked(dialog, 112);
        syncV = Ticked(dialog, 118);
        trigger = Ticked(dialog, 113);
        // Copied after Defaults and before Cancel, so the two comparisons at the end can tell
        // which of them wrote something.
        logBeforeCancel = camera.log;
        ui.End(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(halfShown);
    EXPECT_TRUE(levelShown);
    EXPECT_EQ(level, 4);
    EXPECT_EQ(sampling, 2);
    EXPECT_FALSE(leftEnabled);
    EXPECT_TRUE(leftEnabledAfterStep);
    EXPECT_EQ(width, L"752");
    EXPECT_EQ(timeout, L"3000");
    EXPECT_FALSE(vga);
    EXPECT_TRUE(syncV);
    EXPECT_FALSE(trigger);
    EXPECT_EQ(camera.m_bTriggerMode, 0);
    const std::vector<std::wstring> expected = {L"HalfClock=1", L"Trigger=0", L"SaveTrigger=0", L"Trigger=1",
                                                L"SaveTrigger=0"};
    EXPECT_EQ(logBeforeCancel, expected);
    EXPECT_EQ(camera.log, expected);  // Cancel writes nothing more
}

TEST_F(CameraSettingsTest, DirectShowDeviceKindsChooseTheControls)
{
    struct Case {
        int kind;
        bool halfClock, level, vga, productId;
    };
    // Kind 1 has the half-clock box and the product id button, kind 2 the list of levels, kind 3
    // none of these. The time-out has no column, as it is shown exactly when VGA is.
    const Case cases[] = {
        {1, true, false, true, true},
        {2, false, true, true, false},
        {3, false, false, false, false},
    };
    for (const Case& c : cases) {
        LoggingCamera camera;
        camera.m_bDirectShow = 1;
        camera.kind = c.kind;
        camera.model = 0;  // not asked of a DirectShow camera
        CDlgSettingsCamera dialog(&camera);
        bool halfClock = false, level = false, vga = false, productId = false, timeout = true;
        std::wstring question;
        dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
            halfClock = Shown(ui, 119);
            level = Shown(ui, 121);
            vga = Shown(ui, 112);
            timeout = Shown(ui, 114);
            productId = Shown(ui, 900);
            if (c.kind == 1) {
                // Asked first: No leaves the id alone, Yes changes it.
                for (int answer : {IDNO, IDYES}) {
                    // Posted, because the handler stays in the question box until it is answered,
                    // and this same thread has to answer it. A sent click would wait for ever.
                    ui.PostClick(900);
                    // The settings dialog is still visible beneath the box and of the same window
                    // class, so it is excluded by its handle. Its thread is asked for by window
                    // because the script runs on another one.
                    const dialogdrv::Ui box{
                        dialogdrv::WaitForDialog(GetWindowThreadProcessId(ui.dialog, nullptr), ui.dialog)};
                    if (box.dialog == nullptr)
                        break;
                    // The id a message box gives the control that holds its text.
                    question = box.Text(0xFFFF);
                    box.End(answer);
                    // Until the box is gone the settings dialog is not back in its own loop, and
                    // the next click would come too early.
                    dialogdrv::WaitGone(box.dialog);
                }
            }
            ui.End(IDCANCEL);
        });
        EXPECT_EQ(halfClock, c.halfClock) << c.kind;
        EXPECT_EQ(level, c.level) << c.kind;
        EXPECT_EQ(vga, c.vga) << c.kind;
        EXPECT_EQ(timeout, c.vga) << c.kind;
        EXPECT_EQ(productId, c.productId) << c.kind;
        if (c.kind == 1) {
            EXPECT_EQ(question, L"Sure?");
            // Two clicks and one entry: the answer No wrote nothing.
            EXPECT_EQ(camera.log, std::vector<std::wstring>{L"ChangeProductId"});
        }
    }
}

// Counts calls of the refresh entry in the table. It is a global because the lambda set there
// captures nothing.
int g_refreshed = 0;

// A Sablon camera without its device shows this dialog through its table;
// the settings panel is refreshed only after OK.
TEST_F(CameraSettingsTest, ASablonCameraShowsItThroughItsDialogTable)
{
    // The table is shared by the whole process, so the earlier one is kept and put back after the
    // loop; a test that runs later finds it unchanged.
    const SablonCameraDialogs previous =
        SetSablonCameraDialogs({ShowCameraSettingsDialog, [] { ++g_refreshed; }, ShowSablonSetupDialog});
    g_refreshed = 0;
    CVelCameraSDK camera;
    std::wstring title, largest;
    LRESULT entries = -1;
    bool halfClock = true;
    // OK has to come first. It raises the count to 1, and the count still being 1 after the second
    // pass shows that Cancel did not refresh.
    for (int end : {IDOK, IDCANCEL}) {
        // The camera makes the dialog itself, so Drive is given a function that shows it. The 0
        // returned is a filler, as the call's result is not looked at.
        dialogdrv::Drive(
            [&] {
                camera.ShowSettingsDialog(nullptr, 0);
                return INT_PTR{0};
            },
            [&](const dialogdrv::Ui& ui) {
                title = ui.Title();
                largest = ui.Text(111);
                entries = SendMessageW(ui.Item(101), CB_GETCOUNT, 0, 0);
                halfClock = Shown(ui, 119);
                // OK stores 100 raised to the lower limit of 350. Cancel drops 5000, so the
                // time-out read at the end is still 350.
                ui.Type(114, end == IDOK ? L"100" : L"5000");
                ui.End(end);
            });
        EXPECT_EQ(g_refreshed, 1) << end;
    }
    SetSablonCameraDialogs(previous);
    EXPECT_EQ(title, L"Camera settings");
    EXPECT_EQ(largest, L"752 x 480");
    EXPECT_EQ(entries, 4);    // three options and the full size
    EXPECT_FALSE(halfClock);  // no model code without a device
    EXPECT_EQ(camera.GetTimeout(), 350);
}

}  // namespace

}  // namespace camera_settings_test
