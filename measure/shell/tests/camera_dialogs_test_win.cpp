// The camera register and model dialogs, opened modally on the test's
// thread and worked from a second thread through their controls, the way
// a user would; the device behind the camera journals every call.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "measure/shell/CameraDialogs.h"
#include "dialog_driver_win.h"
#include "measure/settings/Configuration.h"
#include "device/core/MirelDevice.h"
#include "device/core/MirelDeviceProperty.h"
#include "device/core/tests/journal_property_win.h"
#include "measure/capture/VelCameraSDK.h"

namespace camera_dialogs_test {

namespace {

// Stands in for the hardware with fixed answers: one valid, connected camera in the open state
// that delivers no image. Tests vary only the type number and the property object, so whatever a
// dialog writes ends up in that object's journal.
class ScriptDevice : public CMirelDevice {
public:
    explicit ScriptDevice(int type) : type(type) {}
    int IsSataCamera() override { return 0; }
    int GetMaxCameraNum() override { return 1; }
    int IsCameraValid(int) override { return 1; }
    int IsCameraConnected() override { return 1; }
    int OpenCamera(int) override { return 1; }
    // The 4700 dialog test names its camera "Cam" and expects the title "Cam - 3"; the 3 agrees
    // with this number, so change both together.
    int GetCameraNo() override { return 3; }
    int GetCameraID() override { return 0; }
    int SetObserver(CMirelObserver*) override { return 1; }
    int SetBufferSamples(int) override { return 1; }
    int GetBufferSamples() override { return 0; }
    int SetKeepRawData(int) override { return 1; }
    int GetKeepRawData() override { return 0; }
    CSablonImage* GetImage() override { return nullptr; }
    int GetCameraType() override { return type; }
    HRESULT GetData(void*) override { return mirel::kFail; }
    int GetBitmapInfo(tagBITMAPINFOHEADER*) override { return 0; }
    // Hands out the address of a member, so the pointer is good only while this device lives. The
    // fixture keeps each device on the heap, and the address therefore stays put when its vector
    // grows.
    CMirelDeviceProperty* GetProperty() override { return &property; }
    int GetStatus() override { return kStateOpen; }
    int Play() override { return 1; }
    int Pause() override { return 1; }
    int Stop() override { return 1; }
    int type;
    JournalProperty property;
};

using Journal = std::vector<std::string>;

// Holds what a dialog needs around it: a configuration behind the global pointer, and cameras
// attached to scripted devices. Tests call Make first, then preset values or read the journal
// through Property.
class CameraDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window classes for trackbars and spin buttons have to be registered before a dialog
        // template that uses them is created; otherwise creating the dialog fails.
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        config = std::make_unique<CConfiguration>();
        // The global only borrows the object; the fixture's unique_ptr remains the owner.
        g_pConfiguration = config.get();
    }
    // Runs before the members are destroyed, so the global never points at a freed configuration.
    // The cameras are therefore destroyed while it is already null.
    void TearDown() override { g_pConfiguration = nullptr; }

    // Builds a device of the given type and a camera attached to it, and keeps both until the
    // fixture is destroyed, so callers must not delete the result. Camera has to derive from
    // CVelCameraSDK, since it is stored as one. Without a name the dialogs show their own caption.
    template <class Camera = CVelCameraSDK>
    Camera* Make(int type, const wchar_t* name = nullptr)
    {
        devices.emplace_back(new ScriptDevice(type));
        auto* camera = new Camera;
        camera->AttachDevice(devices.back().get());
        if (name != nullptr)
            camera->StoreName(name);
        cameras.emplace_back(camera);
        return camera;
    }
    // The index follows the order of the Make calls and is not range-checked, so at least one Make
    // has to come first.
    JournalProperty& Property(size_t index = 0) { return devices[index]->property; }

    // Members are destroyed in reverse order: cameras first, then the devices they were attached
    // to, then the configuration. Reordering these declarations would leave cameras holding
    // pointers to dead devices.
    std::unique_ptr<CConfiguration> config;
    std::vector<std::unique_ptr<ScriptDevice>> devices;
    std::vector<std::unique_ptr<CVelCameraSDK>> cameras;
};

// Sets the two number readers side by side on the same text. ReadRegisterNumber takes a 0x prefix
// as hexadecimal and anything else as decimal up to the first non-digit; ReadHexBackwards treats
// all text as hexadecimal.
TEST_F(CameraDialogsTest, ReadersTakeEveryCharacterAsAPlace)
{
    struct Case {
        const wchar_t* text;
        // The trailing underscore is needed because register is a reserved word in C++.
        int register_;
        int backwards;
    };
    // A character that is no hex digit counts as zero but still holds its place: "1g" read
    // backwards is 1 * 16 + 0 = 16, while the decimal reading stops at the g and gives 1. In
    // "0xz1" the z is such a zero, so both readers return 1. "16" splits them: 16 as decimal, 0x16
    // = 22 as hexadecimal.
    const Case cases[] = {
        {L"0x1F", 31, 31}, {L"0X10", 16, 16},       {L"16", 16, 22},    {L"1g", 1, 16},
        {L"0xz1", 1, 1},   {L"12abc", 12, 0x12abc}, {L"abc", 0, 0xabc}, {L"0x", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shelldlg::ReadRegisterNumber(c.text), c.register_) << c.text;
        EXPECT_EQ(shelldlg::ReadHexBackwards(c.text, false), c.backwards) << c.text;
    }
}

// Opens the dialog twice on one device, once ended with OK and once with Cancel, to show that
// ticks stay in the controls until OK writes them.
TEST_F(CameraDialogsTest, DualAndBinningWrittenOnOkOnly)
{
    CVelCameraSDK* camera = Make(80, L"Cam");
    Property().dual = 1;
    CDlg4700 dialog(camera, camera->GetDevice());
    EXPECT_EQ(dialogdrv::Drive(dialog,
                               [](const dialogdrv::Ui& ui) {
                                   EXPECT_EQ(ui.Title(), L"Cam - 3");
                                   EXPECT_TRUE(ui.Checked(IDC_4700_DUAL));
                                   EXPECT_FALSE(ui.Checked(IDC_4700_BINNING));
                                   // Each click flips a box, so dual goes from 1 to 0 and binning
                                   // from 0 to 1. Both values differ from the start, and a dialog
                                   // that wrote back what it had read would fail.
                                   ui.Click(IDC_4700_DUAL);
                                   ui.Click(IDC_4700_BINNING);
                                   ui.End(IDOK);
                               }),
              IDOK);
    // The comparison covers order and count as well as values. Reading the settings when the
    // dialog opens leaves no entry.
    EXPECT_EQ(Property().journal, (Journal{"SetDualOutput(0)", "SetVerticalBinning(1)"}));

    // The second dialog shares the device, so the two earlier writes have to go before the journal
    // can be expected empty.
    Property().journal.clear();
    CDlg4700 cancelled(camera, camera->GetDevice());
    EXPECT_EQ(dialogdrv::Drive(cancelled,
                               [](const dialogdrv::Ui& ui) {
                                   ui.Click(IDC_4700_BINNING);
                                   ui.End(IDCANCEL);
                               }),
              IDCANCEL);
    EXPECT_TRUE(Property().journal.empty());
}

// Both pointers are null here, and no device exists whose journal could be read. The test rests on
// the dialogs opening with blank boxes and the OK path still returning IDOK.
TEST_F(CameraDialogsTest, WithoutADeviceBoxesAreEmptyAndNothingIsWritten)
{
    CDlg4700 dual(nullptr, nullptr);
    EXPECT_EQ(dialogdrv::Drive(dual,
                               [](const dialogdrv::Ui& ui) {
                                   EXPECT_EQ(ui.Title(), L"4700 Settings");
                                   EXPECT_FALSE(ui.Checked(IDC_4700_DUAL));
                                   EXPECT_FALSE(ui.Checked(IDC_4700_BINNING));
                                   ui.End(IDOK);
                               }),
              IDOK);
    CDlgCameraQ042 q042(nullptr, nullptr);
    EXPECT_EQ(dialogdrv::Drive(q042,
                               [](const dialogdrv::Ui& ui) {
                                   // The loop depends on the control ids from the first channel to
                                   // the high rate box being consecutive. It also covers the
                                   // sampling pair, of which neither choice is ticked without a
                                   // device.
                                   for (int id = IDC_Q042_CHANNEL0; id <= IDC_Q042_HIGH_RATE; ++id)
                                       EXPECT_FALSE(ui.Checked(id)) << id;
                                   ui.End(IDOK);
                               }),
              IDOK);
}

// Runs the dialog once for each set of typed texts. The line count is a decimal number, the two
// positions are hexadecimal without a prefix.
TEST_F(CameraDialogsTest, LineCountAndPositionWrittenOnOk)
{
    struct Case {
        const wchar_t* count;
        const wchar_t* high;
        const wchar_t* low;
        Journal expected;
    };
    // Counts below 1 are raised to 1, as "0" and "-7" show. Positions go through the place-keeping
    // hex reading: "1g" gives 16, "x2" gives 2, and "10" gives 16 rather than ten. The second
    // argument of SetAuxPair is 1 for the high position and 0 for the low one.
    const Case cases[] = {
        {L"0", L"1g", L"ff", {"SetAuxValue(1)", "SetAuxPair(16,1)", "SetAuxPair(255,0)"}},
        {L"-7", L"0", L"x2", {"SetAuxValue(1)", "SetAuxPair(0,1)", "SetAuxPair(2,0)"}},
        {L"480", L"A", L"10", {"SetAuxValue(480)", "SetAuxPair(10,1)", "SetAuxPair(16,0)"}},
    };
    CVelCameraSDK* camera = Make(39);
    // These are the values the dialog shows on opening: 12 in decimal, 0x2a as "2a" and 0x1ff as
    // "1ff", in lower case.
    Property().auxValue = 12;
    Property().auxHigh = 0x2a;
    Property().auxLow = 0x1ff;
    for (const Case& c : cases) {
        Property().journal.clear();
        CDlgLineNum dialog(camera, camera->GetDevice());
        EXPECT_EQ(dialogdrv::Drive(dialog,
                                   [&](const dialogdrv::Ui& ui) {
                                       EXPECT_EQ(ui.Title(), L"Reading lines number settings");
                                       // Every pass expects the preset 12 again, although the pass
                                       // before wrote another count. The journal property records
                                       // such writes without changing what it later returns, which
                                       // keeps the cases independent.
                                       EXPECT_EQ(ui.Text(IDC_LINE_COUNT), L"12");
                                       EXPECT_EQ(ui.Text(IDC_LINE_POS_HIGH), L"2a");
                                       EXPECT_EQ(ui.Text(IDC_LINE_POS_LOW), L"1ff");
                                       ui.Type(IDC_LINE_COUNT, c.count);
                                       ui.Type(IDC_LINE_POS_HIGH, c.high);
                                       ui.Type(IDC_LINE_POS_LOW, c.low);
                                       ui.End(IDOK);
                                   }),
                  IDOK);
        EXPECT_EQ(Property().journal, c.expected) << static_cast<const void*>(c.count);
    }
    Property().journal.clear();
    CDlgLineNum cancelled(camera, camera->GetDevice());
    EXPECT_EQ(dialogdrv::Drive(cancelled, [](const dialogdrv::Ui& ui) { ui.End(IDCANCEL); }), IDCANCEL);
    EXPECT_TRUE(Property().journal.empty());
}

// Covers the three groups of the dialog: one channel out of several, one of two sampling choices,
// and a separate high rate box. OK writes all three, in that order.
TEST_F(CameraDialogsTest, Q042ChannelSamplingAndFrameRate)
{
    CVelCameraSDK* camera = Make(42);
    Property().channel = 2;
    // Sampling 1 stands for the square choice and 0 for BT601, as the ticks checked below and the
    // final SetSamplingRate(0) show.
    Property().sampling = 1;
    Property().highRate = 1;
    CDlgCameraQ042 dialog(camera, camera->GetDevice());
    EXPECT_EQ(dialogdrv::Drive(dialog,
                               [](const dialogdrv::Ui& ui) {
                                   EXPECT_TRUE(ui.Checked(IDC_Q042_CHANNEL2));
                                   EXPECT_FALSE(ui.Checked(IDC_Q042_CHANNEL0));
                                   EXPECT_TRUE(ui.Checked(IDC_Q042_SQUARE));
                                   EXPECT_FALSE(ui.Checked(IDC_Q042_BT601));
                                   EXPECT_TRUE(ui.Checked(IDC_Q042_HIGH_RATE));
                                   ui.Click(IDC_Q042_CHANNEL4);
                                   ui.Click(IDC_Q042_BT601);
                                   // This box starts ticked from highRate = 1, so one click clears
                                   // it and OK writes 0.
                                   ui.Click(IDC_Q042_HIGH_RATE);
                                   ui.End(IDOK);
                               }),
              IDOK);
    EXPECT_EQ(Property().journal, (Journal{"SetChannel(4)", "SetSamplingRate(0)", "SetHighFrameRate(0)"}));

    // With no channel ticked at all the last channel is meant.
    Property().journal.clear();
    // No box belongs to channel 9, so the dialog opens with none ticked and OK falls back to 5.
    // Sampling and rate are written as 1 because the property still returns its presets, not the
    // zeros written by the first dialog.
    Property().channel = 9;
    CDlgCameraQ042 none(camera, camera->GetDevice());
    EXPECT_EQ(dialogdrv::Drive(none, [](const dialogdrv::Ui& ui) { ui.End(IDOK); }), IDOK);
    EXPECT_EQ(Property().journal, (Journal{"SetChannel(5)", "SetSamplingRate(1)", "SetHighFrameRate(1)"}));
}

// Unlike the dialogs that wait for OK, this one writes a register with each move of a trackbar or
// spin button. Edit, trackbar and spin button of one offset have to follow one another.
TEST_F(CameraDialogsTest, KodakOffsetsReachTheCameraAtOnce)
{
    auto* camera = Make<CVelCameraSDK4700Kodak>(54);
    // Gives the offsets 10, 20, 30 and 40, four distinct values, so that a control tied to the
    // wrong offset shows up.
    for (int i = 0; i < 4; ++i)
        camera->m_nOffset[i] = 10 * (i + 1);
    CDlg4700Kodak dialog(camera, camera->GetDevice());
    EXPECT_EQ(dialogdrv::Drive(dialog,
                               [](const dialogdrv::Ui& ui) {
                                   EXPECT_EQ(ui.Text(IDC_OFFSET1_EDIT), L"10");
                                   // The dialog reuses ids whose names come from the VGA dialog.
                                   // The R trackbar shows the fourth offset, 40, and the calc WB
                                   // id is a spin button on the third, 30; further down, the
                                   // colour id is that offset's trackbar.
                                   EXPECT_EQ(ui.TrackPos(IDC_VGA_R_TRACK), 40);
                                   EXPECT_EQ(ui.SpinPos(IDC_VGA_CALC_WB), 30);
                                   // Moving one control updates its two companions, while the
                                   // journal below has a single write for the move. The update of
                                   // the companions must not come back as a further register
                                   // write.
                                   ui.Track(IDC_OFFSET1_TRACK, 100);
                                   EXPECT_EQ(ui.Text(IDC_OFFSET1_EDIT), L"100");
                                   EXPECT_EQ(ui.SpinPos(IDC_OFFSET1_SPIN), 100);
                                   ui.Spin(IDC_VGA_Y_SPIN, 50);
                                   EXPECT_EQ(ui.Text(IDC_VGA_Y_EDIT), L"50");
                                   EXPECT_EQ(ui.TrackPos(IDC_VGA_Y_TRACK), 50);
                                   ui.Track(IDC_VGA_COLOR, 255);
                                   ui.Spin(IDC_VGA_R_SPIN, 0);
                                   ui.End(IDOK);
                               }),
              IDOK);
    // Offset i goes to register 6 + i, so the second one, set to 50, lands in register 7. Ending
    // with OK adds nothing, since the values were already sent.
    EXPECT_EQ(Property().journal,
              (Journal{"SetRegister(6,100)", "SetRegister(7,50)", "SetRegister(8,255)", "SetRegister(9,0)"}));
    // The camera's own copy changes along with the register; index 1 is the offset worked through
    // the Y controls.
    EXPECT_EQ(camera->GetOffset(1), 50);
}

// The way the address is typed decides how the value is shown: register 16 holds 31, which appears
// as "0x1f" for "0x10" and as "31" for "16". The set button accepts either form.
TEST_F(CameraDialogsTest, RegisterGetShowsTheFormOfTheAddress)
{
    CVelCameraSDK* camera = Make(52);
    Property().registers[16] = 0x1F;
    CDlgRegister dialog(camera);
    EXPECT_EQ(dialogdrv::Drive(dialog,
                               [](const dialogdrv::Ui& ui) {
                                   EXPECT_EQ(ui.Text(IDC_REG_ADDRESS), L"0x0");
                                   EXPECT_EQ(ui.Text(IDC_REG_VALUE), L"0x0");
                                   ui.Type(IDC_REG_ADDRESS, L"0x10");
                                   ui.Click(IDC_REG_GET);
                                   EXPECT_EQ(ui.Text(IDC_REG_VALUE), L"0x1f");
                                   ui.Type(IDC_REG_ADDRESS, L"16");
                                   ui.Click(IDC_REG_GET);
                                   EXPECT_EQ(ui.Text(IDC_REG_VALUE), L"31");
                                   ui.Type(IDC_REG_ADDRESS, L"0x20");
                                   ui.Type(IDC_REG_VALUE, L"0x1F");
                                   ui.Click(IDC_REG_SET);
                                   // An empty value writes nothing.
                                   ui.Type(IDC_REG_VALUE, L"");
                                   ui.Click(IDC_REG_SET);
                                   ui.End(IDOK);
                               }),
              IDOK);
    // Only the one complete set request is recorded: address 0x20 = 32 and value 0x1F = 31. The
    // two reads leave no entry, and the number after the slash is 0 for writes made from the
    // dialog.
    EXPECT_EQ(Property().journal, (Journal{"SetRegisterEx(32,31)/0"}));
}

// Makes the property refuse the write and reads the text of the message box that the dialog then
// opens on top of itself.
TEST_F(CameraDialogsTest, RegisterFailureIsReported)
{
    CVelCameraSDK* camera = Make(52);
    Property().refused = {"SetRegisterEx"};
    CDlgRegister dialog(camera);
    // Filled in on the second thread and compared only after Drive has returned, when the dialog
    // is over.
    std::wstring message;
    EXPECT_EQ(dialogdrv::Drive(dialog,
                               [&](const dialogdrv::Ui& ui) {
                                   // The click has to be posted. Its handler opens a modal message
                                   // box, so a click that waited for the handler would block this
                                   // thread, the one that must close the box.
                                   ui.PostClick(IDC_REG_SET);
                                   // The box belongs to the same thread as the dialog, hence the
                                   // search by that thread's id. Passing the dialog as well lets
                                   // the search tell the two windows apart.
                                   const dialogdrv::Ui box{dialogdrv::WaitForDialog(
                                       GetWindowThreadProcessId(ui.dialog, nullptr), ui.dialog)};
                                   ASSERT_NE(box.dialog, nullptr);
                                   // A standard message box gives its text control the id 0xFFFF.
                                   message = box.Text(0xFFFF);
                                   // The box goes first, because the dialog beneath it cannot
                                   // finish its click handler until the box has closed.
                                   box.End(IDOK);
                                   ui.End(IDOK);
                               }),
              IDOK);
    EXPECT_EQ(message, L"Set register failed");
}

// Feeds a small file with mixed line ends, separators and unusable lines to the batch reader. The
// dialog object is enough for this; it is never opened.
TEST_F(CameraDialogsTest, RegisterBatchFileWritesWithItsSections)
{
    CVelCameraSDK* camera = Make(52);
    wchar_t path[MAX_PATH];
    // The process id in the name keeps test runs that share a working directory from writing to
    // the same file.
    std::swprintf(path, MAX_PATH, L"regs_%lu.ini", GetCurrentProcessId());
    // Binary mode keeps the text as given, so the reader meets both \r\n and bare \n line ends.
    FILE* file = _wfopen(path, L"wb");
    ASSERT_NE(file, nullptr);
    // A bracketed number sets the section for the lines after it, 0 before the first one. Blank,
    // comma and semicolon all separate address from value: "40;0x2" under [5] becomes register 40,
    // value 2, section 5. "ab", ";;" and the unclosed "[7" write nothing, and the last line counts
    // even without a line end.
    std::fputs("0x10 5\r\n[2]\r\nab\n0x20, 0x1F\n;;\n[7\n[5]\n40;0x2\r\n12 ,  13", file);
    std::fclose(file);
    CDlgRegister dialog(camera);
    dialog.RunBatchFile(path);
    DeleteFileW(path);
    EXPECT_EQ(Property().journal, (Journal{"SetRegisterEx(16,5)/0", "SetRegisterEx(32,31)/2", "SetRegisterEx(40,2)/5",
                                           "SetRegisterEx(12,13)/5"}));
}

// Tests both sides of the length limit, with each long line starting like a valid register line so
// that a wrongly accepted one would leave a write in the journal.
TEST_F(CameraDialogsTest, RegisterBatchSkipsAnOverlongLineAndGoesOn)
{
    CVelCameraSDK* camera = Make(52);
    wchar_t path[MAX_PATH];
    std::swprintf(path, MAX_PATH, L"regs_long_%lu.ini", GetCurrentProcessId());
    FILE* file = _wfopen(path, L"wb");
    ASSERT_NE(file, nullptr);
    // 1022 characters is the longest line taken; a longer one (a register
    // line with a long tail) is dropped whole, and reading goes on after it.
    const std::string longest = "0x10 7" + std::string(1022 - 6, 'z');
    // The head and the z run already make 1023 characters, one more than allowed, and ",9" brings
    // it to 1025. Were only its start used, register 17 would show up in the journal.
    const std::string overlong = "0x11 8" + std::string(1023 - 6, 'z') + ",9";
    // The overlong line appears twice: once before a good line, to show that reading picks up
    // again, and once at the very end without a line end.
    std::fputs((longest + "\n" + overlong + "\r\n0x20, 0x1F\n" + overlong).c_str(), file);
    std::fclose(file);
    CDlgRegister dialog(camera);
    dialog.RunBatchFile(path);
    DeleteFileW(path);
    EXPECT_EQ(Property().journal, (Journal{"SetRegisterEx(16,7)/0", "SetRegisterEx(32,31)/0"}));
}

// Presets the FPGA registers and checks what each control makes of them on opening, and that
// opening and OK write nothing beyond one correction.
TEST_F(CameraDialogsTest, VgaOptionsInitialiseFromTheRegisters)
{
    CVelCameraSDK* camera = Make(57);
    auto& fpga = Property().fpga;
    // Register 52 is X and 54 is Y; 162 carries the live bit 0x10, 96 the option bits, and 98, 100
    // and 102 the red, green and blue values.
    fpga = {{52, 900}, {54, 30}, {162, 0x10}, {96, 0x6}, {98, 100}, {100, 200}, {102, 300}};
    CDlgVgaOptions dialog(camera, camera->GetDevice());
    EXPECT_EQ(dialogdrv::Drive(dialog,
                               [](const dialogdrv::Ui& ui) {
                                   EXPECT_TRUE(ui.Checked(IDC_VGA_SENSOR));
                                   EXPECT_EQ(SendMessageW(ui.Item(IDC_VGA_RESOLUTION), CB_GETCOUNT, 0, 0), 3);
                                   EXPECT_EQ(SendMessageW(ui.Item(IDC_VGA_RESOLUTION), CB_GETCURSEL, 0, 0), 0);
                                   // X beyond 800 starts at 0, Y stays.
                                   EXPECT_EQ(ui.Text(IDC_VGA_X_EDIT), L"0");
                                   EXPECT_EQ(ui.TrackPos(IDC_VGA_Y_TRACK), 30);
                                   EXPECT_EQ(SendMessageW(ui.Item(IDC_VGA_X_TRACK), TBM_GETRANGEMAX, 0, 0), 800);
                                   EXPECT_TRUE(ui.Checked(IDC_VGA_LIVE));
                                   // A snapshot can be requested only while live mode is off, so
                                   // ticking live disables the button.
                                   EXPECT_FALSE(ui.Enabled(IDC_VGA_SNAPSHOT));
                                   // This box works the other way round from its neighbours: it is
                                   // ticked while bit 0 of register 96 is clear. The preset 0x6
                                   // has bits 1 and 2 set for the two white balance boxes and bit
                                   // 0 clear, so all three are ticked.
                                   EXPECT_TRUE(ui.Checked(IDC_VGA_COLOR));
                                   EXPECT_TRUE(ui.Checked(IDC_VGA_WB));
                                   EXPECT_TRUE(ui.Checked(IDC_VGA_CALC_WB));
                                   EXPECT_EQ(ui.Text(IDC_VGA_G_EDIT), L"200");
                                   EXPECT_EQ(ui.SpinPos(IDC_VGA_B_SPIN), 300);
                                   EXPECT_EQ(ui.TrackPos(IDC_VGA_R_TRACK), 100);
                                   ui.End(IDOK);
                               }),
              IDOK);
    // X was 900, above the 800 allowed at the first resolution, so it is reset to 0 and written
    // back. Every other preset is taken over without a write.
    EXPECT_EQ(Property().journal, (Journal{"SetFpgaRegister(52,0)"}));
}

// Switches to the largest X range, moves X beyond what the first resolution allows, and switches
// back. The order of the writes matters as much as their values.
TEST_F(CameraDialogsTest, VgaResolutionChangeClampsXBeforeTheTiming)
{
    CVelCameraSDK* camera = Make(57);
    CDlgVgaOptions dialog(camera, camera->GetDevice());
    EXPECT_EQ(dialogdrv::Drive(dialog,
                               [&](const dialogdrv::Ui& ui) {
                                   ui.Select(IDC_VGA_RESOLUTION, 2);
                                   EXPECT_EQ(SendMessageW(ui.Item(IDC_VGA_X_TRACK), TBM_GETRANGEMAX, 0, 0), 1280);
                                   ui.Track(IDC_VGA_X_TRACK, 1000);
                                   EXPECT_EQ(ui.Text(IDC_VGA_X_EDIT), L"1000");
                                   // X stands at 1000 and the range shrinks to 800. The position
                                   // drops to 0 rather than to the new maximum.
                                   ui.Select(IDC_VGA_RESOLUTION, 0);
                                   EXPECT_EQ(ui.Text(IDC_VGA_X_EDIT), L"0");
                                   ui.End(IDOK);
                               }),
              IDOK);
    // Each change sets bit 0x20 of register 32, writes registers 36 to 50, and then clears the
    // bit: 1072 becomes 1040, and 48 becomes 16. On the way back the write of 0 to register 52
    // comes before all of this, so the old X is never combined with the narrower timing. Register
    // 36 receives 1280 or 800, the same number as the X range.
    const Journal expected = {
        "SetFpgaRegister(32,1072)", "SetFpgaRegister(36,1280)", "SetFpgaRegister(38,1024)", "SetFpgaRegister(40,432)",
        "SetFpgaRegister(42,30)",   "SetFpgaRegister(44,48)",   "SetFpgaRegister(46,184)",  "SetFpgaRegister(48,1)",
        "SetFpgaRegister(50,3)",    "SetFpgaRegister(32,1040)", "SetFpgaRegister(52,1000)", "SetFpgaRegister(52,0)",
        "SetFpgaRegister(32,48)",   "SetFpgaRegister(36,800)",  "SetFpgaRegister(38,600)",  "SetFpgaRegister(40,240)",
        "SetFpgaRegister(42,66)",   "SetFpgaRegister(44,61)",   "SetFpgaRegister(46,120)",  "SetFpgaRegister(48,21)",
        "SetFpgaRegister(50,6)",    "SetFpgaRegister(32,16)"};
    EXPECT_EQ(Property().journal, expected);
}

// Works through the buttons and boxes in one session, so the journal shows which bits each one
// changes and which preset bits it leaves alone.
TEST_F(CameraDialogsTest, VgaButtonsPulseAndWriteTheirBits)
{
    CVelCameraSDK* camera = Make(57);
    auto& fpga = Property().fpga;
    // The presets put bits in registers that the buttons share with other settings: 0x8 in 162 and
    // 0x2 in 228 have to survive every write below.
    fpga = {{32, 16}, {162, 0x8}, {228, 0x2}};
    CDlgVgaOptions dialog(camera, camera->GetDevice());
    EXPECT_EQ(dialogdrv::Drive(dialog,
                               [](const dialogdrv::Ui& ui) {
                                   ui.Click(IDC_VGA_PATTERN);
                                   ui.Click(IDC_VGA_TEST);
                                   ui.Click(IDC_VGA_SENSOR);
                                   ui.Click(IDC_VGA_SNAPSHOT);
                                   ui.Click(IDC_VGA_FLASH_LOAD);
                                   ui.Click(IDC_VGA_FLASH_SAVE);
                                   // Turning live on adds 0x12 to the preset 0x8, giving 26; the
                                   // second click takes it back to 8 and enables the snapshot
                                   // button again.
                                   ui.Click(IDC_VGA_LIVE);
                                   EXPECT_FALSE(ui.Enabled(IDC_VGA_SNAPSHOT));
                                   ui.Click(IDC_VGA_LIVE);
                                   EXPECT_TRUE(ui.Enabled(IDC_VGA_SNAPSHOT));
                                   // Register 96 starts at 0, which shows as a ticked colour box.
                                   // This click unticks it and sets bit 0, giving 1; the two white
                                   // balance boxes add 2 and 4, giving 3 and 7; ticking colour
                                   // again clears bit 0 and leaves 6.
                                   ui.Click(IDC_VGA_COLOR);
                                   ui.Click(IDC_VGA_WB);
                                   ui.Click(IDC_VGA_CALC_WB);
                                   ui.Click(IDC_VGA_COLOR);
                                   ui.Spin(IDC_VGA_R_SPIN, 500);
                                   EXPECT_EQ(ui.Text(IDC_VGA_R_EDIT), L"500");
                                   EXPECT_EQ(ui.TrackPos(IDC_VGA_R_TRACK), 500);
                                   ui.Track(IDC_VGA_Y_TRACK, 70);
                                   // Resets the three colour values to 256 and writes each of
                                   // them. X and Y are not touched, so the 70 just set for Y is
                                   // not written again.
                                   ui.Click(IDC_VGA_DEFAULT);
                                   EXPECT_EQ(ui.TrackPos(IDC_VGA_R_TRACK), 256);
                                   EXPECT_EQ(ui.SpinPos(IDC_VGA_B_SPIN), 256);
                                   ui.End(IDOK);
                               }),
              IDOK);
    // Pattern, test and sensor write registers 32 and 160 as a pair, which accounts for the first
    // six entries. Snapshot, flash load and flash save are pulses, a bit set and cleared at once:
    // 9 then 8 in 162, 16 then 0 in 230, 3 then 2 in 228.
    const Journal expected = {
        "SetFpgaRegister(32,16)",  "SetFpgaRegister(160,16)",  "SetFpgaRegister(32,17)",  "SetFpgaRegister(160,16)",
        "SetFpgaRegister(32,16)",  "SetFpgaRegister(160,0)",   "SetFpgaRegister(162,9)",  "SetFpgaRegister(162,8)",
        "SetFpgaRegister(230,16)", "SetFpgaRegister(230,0)",   "SetFpgaRegister(228,3)",  "SetFpgaRegister(228,2)",
        "SetFpgaRegister(162,26)", "SetFpgaRegister(162,8)",   "SetFpgaRegister(96,1)",   "SetFpgaRegister(96,3)",
        "SetFpgaRegister(96,7)",   "SetFpgaRegister(96,6)",    "SetFpgaRegister(98,500)", "SetFpgaRegister(54,70)",
        "SetFpgaRegister(98,256)", "SetFpgaRegister(100,256)", "SetFpgaRegister(102,256)"};
    EXPECT_EQ(Property().journal, expected);
}

// Goes through the camera's own ShowSetupDialog instead of building a dialog directly, to show
// that type 80 leads to the 4700 dialog.
TEST_F(CameraDialogsTest, TheCameraOpensTheDialogOfItsType)
{
    CVelCameraSDK* camera = Make(80);
    // Only the setup entry is the real function; the other two are stubs that do nothing. The call
    // returns the table it replaces, which must be kept so that it can be put back.
    const SablonCameraDialogs previous =
        SetSablonCameraDialogs({[](HWND, int, CVelCamera*) { return 0; }, [] {}, ShowSablonSetupDialog});
    std::wstring title;
    // Drive also takes a callable in place of a dialog object. The camera opens the dialog inside
    // it, and the 0 returned is merely a placeholder that the test ignores.
    dialogdrv::Drive(
        [&] {
            camera->ShowSetupDialog();
            return INT_PTR{0};
        },
        [&](const dialogdrv::Ui& ui) {
            title = ui.Title();
            ui.End(IDCANCEL);
        });
    // The table is shared beyond this test, so it is restored before the check.
    SetSablonCameraDialogs(previous);
    EXPECT_EQ(title, L"4700 Settings");
}

}  // namespace

}  // namespace camera_dialogs_test
