// The audio and video settings dialogs over a small skin, worked from a
// second thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure/settings/Configuration.h"
#include "measure/shell/DlgSettingsAudio.h"
#include "measure/shell/DlgSettingsVideo.h"
#include "Qeno/QenoPickers.h"
#include "measure/capture/VelAudioFactory.h"
#include "dialog_driver_win.h"
#include "skin_fixture_win.h"

namespace audio_video_settings_test {

namespace {

using namespace skinfixture::xml;

// One skin serves both dialogs, and they reuse control ids with different meanings: 105 is the
// volume slider in one and the duration slider in the other, 106 a check button in the first and a
// text in the second. The volume text is a format string in which %% stands for one percent sign,
// so 80 gives "Volume 80%".
const std::string kSkin = SkinXml(
    "<Audio Text='Audio settings'/><Video Text='Video settings'/><MicrophoneVolume Text='Volume %d%%'/>",
    "<Audio CommandID='602' Text='Audio' Width='360' Height='200'>" +
        Control("Device", "COMBOBOX", 101, 10, 10, 200, 22) + Control("Line", "COMBOBOX", 103, 10, 40, 200, 22) +
        Control("VolumeText", "STATIC", 104, 10, 70, 120, 20) + Control("Volume", "SLIDER", 105, 140, 70, 200, 20) +
        Check("Enabled", 106, 10, 100) + OkCancel(165) +
        "</Audio>"
        "<Video CommandID='603' Text='Video' Width='360' Height='240'>" +
        Control("Format", "COMBOBOX", 101, 10, 10, 150, 22) + Control("Quality", "COMBOBOX", 103, 170, 10, 150, 22) +
        Control("Duration", "SLIDER", 105, 10, 40, 200, 20) + Control("DurationText", "STATIC", 106, 220, 40, 60, 20) +
        Check("High", 107, 10, 70) + Check("Sound", 108, 10, 95) + Check("Timer", 109, 10, 120) +
        Control("Colour", "BUTTONCOLOR", 110, 120, 120, 60, 24) + Control("Size", "BUTTONFONT", 111, 190, 120, 60, 24) +
        OkCancel(205) + "</Video>");

// Sends the dialog the click notice directly, without mouse input. Each call flips the setting, so
// the result depends on the state before it.
void Toggle(const dialogdrv::Ui& ui, int id)
{
    SendMessageW(ui.dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ui.Item(id)));
}

// What a user's drag of a skinned slider sends the dialog.
void Slide(const dialogdrv::Ui& ui, int id, int position)
{
    SendMessageW(ui.dialog, QENO_WM_SLIDER_DRAG, position, reinterpret_cast<LPARAM>(ui.Item(id)));
}

// A skinned check button keeps its tick to itself.
bool Ticked(const QenoWindowBase& dialog, int id)
{
    // A control that is missing or is no button reads as unticked, the same as one that is clear.
    auto* button = dynamic_cast<QenoButton*>(dialog.FindControl(id));
    return button != nullptr && button->GetCheck();
}

LRESULT Selection(const dialogdrv::Ui& ui, int id) { return SendMessageW(ui.Item(id), CB_GETCURSEL, 0, 0); }
LRESULT Count(const dialogdrv::Ui& ui, int id) { return SendMessageW(ui.Item(id), CB_GETCOUNT, 0, 0); }

// Grows the array by one and fills the new last slot; this relies on SetSize having raised
// m_nCount already.
template <class T>
void Append(GrowArray<T*>* array, T* item)
{
    array->SetSize(array->m_nCount + 1);
    array->m_pData[array->m_nCount - 1] = item;
}

// Two devices without filters: the first with two lines, the second with one.
void AddDevices(CVelAudioFactory* factory)
{
    auto* first = new CAudioDevice(L"Desk microphone", nullptr);
    auto* line = new CAudioInput(L"Line in", 0, nullptr, nullptr);
    line->m_dVolume = 0.25;
    Append(&first->m_inputs, line);
    line = new CAudioInput(L"Microphone", 1, nullptr, nullptr);
    // Not a whole percentage on purpose of the rounding check: 0.504 has to show as 50%.
    line->m_dVolume = 0.504;
    Append(&first->m_inputs, line);
    first->m_nCurrentInput = 0;
    auto* second = new CAudioDevice(L"Camera microphone", nullptr);
    line = new CAudioInput(L"Capture", 0, nullptr, nullptr);
    line->m_dVolume = 0.8;
    Append(&second->m_inputs, line);
    second->m_nCurrentInput = 0;
    Append(&factory->m_devices, first);
    Append(&factory->m_devices, second);
    // The second device is current, matching m_nAudioDevice = 1 in the fixture, so the dialog
    // opens on the device with a single line.
    factory->m_nCurrent = 1;
}

class AudioVideoSettingsTest : public skinfixture::DialogTest {
protected:
    void SetUp() override
    {
        OpenSkin("audio_video", kSkin);
        // The global configuration is pointed at the fixture's own for the length of a test, so
        // both ways of reaching the settings meet the same object. TearDown restores it before the
        // base class cleans up.
        previous = g_pConfiguration;
        g_pConfiguration = &config;
        config.m_nAudioEnabled = 1;
        config.m_nAudioDevice = 1;
        config.m_nAudioInput = 0;
    }
    void TearDown() override
    {
        g_pConfiguration = previous;
        DialogTest::TearDown();
    }
    CConfiguration* previous = nullptr;
    CConfiguration config;
};

TEST_F(AudioVideoSettingsTest, AudioListsDevicesAndLinesAndStoresTheChoiceOnOk)
{
    CVelAudioFactory factory;
    AddDevices(&factory);
    CDlgSettingsAudio dialog(&config, &factory);
    std::wstring title, firstVolume, lineVolume, movedVolume;
    // The start values differ from the expected ones, so a callback that never ran fails the
    // checks. Everything is read inside the callback, while the controls exist, and compared after
    // the dialog has closed.
    LRESULT device = -1, lines = -1, linesAfter = -1, line = -1;
    bool deviceEnabled = false, lineEnabledOne = true, lineEnabledTwo = false, sliderEnabled = false;
    const INT_PTR result = dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        title = ui.Title();
        device = Selection(ui, 101);
        lines = Count(ui, 103);
        deviceEnabled = ui.Enabled(101);
        lineEnabledOne = ui.Enabled(103);
        sliderEnabled = ui.Enabled(105);
        firstVolume = ui.Text(104);
        // Changing the device refills the line list: the count goes from 1 to 2, and the selection
        // follows that device's current line, 0.
        ui.Select(101, 0);
        linesAfter = Count(ui, 103);
        line = Selection(ui, 103);
        lineEnabledTwo = ui.Enabled(103);
        ui.Select(103, 1);
        lineVolume = ui.Text(104);
        // The slider acts on the line chosen at that moment, the second one of the first device,
        // so 70 is stored there as 0.7.
        Slide(ui, 105, 70);
        movedVolume = ui.Text(104);
        Toggle(ui, 106);
        ui.End(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(title, L"Audio settings");
    EXPECT_EQ(device, 1);
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(deviceEnabled);
    EXPECT_FALSE(lineEnabledOne);  // one line only
    EXPECT_TRUE(sliderEnabled);
    EXPECT_EQ(firstVolume, L"Volume 80%");
    EXPECT_EQ(linesAfter, 2);
    EXPECT_EQ(line, 0);
    EXPECT_TRUE(lineEnabledTwo);
    EXPECT_EQ(lineVolume, L"Volume 50%");  // 50.4 rounds down
    EXPECT_EQ(movedVolume, L"Volume 70%");

    EXPECT_DOUBLE_EQ(factory.GetDevice(0)->GetInput(1)->m_dVolume, 0.7);
    // OK carries the choice to three places: the factory's current device, that device's current
    // line and the configuration. The toggle has turned the enabled setting from 1 to 0.
    EXPECT_EQ(factory.m_nCurrent, 0);
    EXPECT_EQ(factory.GetDevice(0)->m_nCurrentInput, 1);
    EXPECT_EQ(config.m_nAudioDevice, 0);
    EXPECT_EQ(config.m_nAudioInput, 1);
    EXPECT_EQ(config.m_nAudioEnabled, 0);
}

TEST_F(AudioVideoSettingsTest, AudioVolumeSurvivesCancelAndNothingElseChanges)
{
    CVelAudioFactory factory;
    AddDevices(&factory);
    CDlgSettingsAudio dialog(&config, &factory);
    const INT_PTR result = dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        ui.Select(101, 0);
        Slide(ui, 105, 33);
        Toggle(ui, 106);
        ui.End(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    // The volume is written to the line while the slider moves, so Cancel does not take it back:
    // 33 stays as 0.33. Device and enabled state wait for OK and keep their old values.
    EXPECT_DOUBLE_EQ(factory.GetDevice(0)->GetInput(0)->m_dVolume, 0.33);
    EXPECT_EQ(factory.m_nCurrent, 1);
    EXPECT_EQ(config.m_nAudioDevice, 1);
    EXPECT_EQ(config.m_nAudioEnabled, 1);
}

TEST_F(AudioVideoSettingsTest, AudioWithoutSoundCardDisablesItsControls)
{
    CVelAudioFactory factory;
    CDlgSettingsAudio dialog(&config, &factory);
    bool device = true, line = true, slider = true;
    const INT_PTR result = dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        device = ui.Enabled(101);
        line = ui.Enabled(103);
        slider = ui.Enabled(105);
        // With no device there is no line to receive the volume; the message must simply pass
        // without effect.
        Slide(ui, 105, 10);  // nothing to set
        ui.End(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(device);
    EXPECT_FALSE(line);
    EXPECT_FALSE(slider);
    // OK with an empty device list leaves the stored device at 1 and does not overwrite it with an
    // empty selection, so the choice outlasts a missing sound card.
    EXPECT_EQ(config.m_nAudioDevice, 1);
    EXPECT_EQ(config.m_nAudioEnabled, 1);
}

TEST_F(AudioVideoSettingsTest, VideoShowsAndStoresTheRecordingSettings)
{
    config.m_nMovieFormat = 1;
    // A stored 9 is shown as entry 2 of the list, so the stored value is not used as the index as
    // it stands. Picking entry 0 later stores 0.
    config.m_nMovieQuality = 9;
    config.m_nDuration = 12;
    config.m_nAddVideo = 1;
    config.m_nHighSpeedRecord = 0;
    config.m_nShowRecordTimer = 1;
    config.m_nRecordTimerCl = 0x00123456;
    config.m_nRecordTimerSize = 36;
    CDlgSettingsVideo dialog(&config);
    LRESULT format = -1, quality = -1;
    std::wstring duration, moved;
    bool sound = false, high = true, timer = false;
    const INT_PTR result = dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        format = Selection(ui, 101);
        quality = Selection(ui, 103);
        duration = ui.Text(106);
        // Button 108 shows m_nAddVideo, 107 m_nHighSpeedRecord and 109 m_nShowRecordTimer. The
        // first two are toggled below and come back inverted; the third is left alone and must
        // keep its 1.
        sound = Ticked(dialog, 108);
        high = Ticked(dialog, 107);
        timer = Ticked(dialog, 109);
        ui.Select(101, 0);
        ui.Select(103, 0);
        Slide(ui, 105, 25);
        moved = ui.Text(106);
        Toggle(ui, 107);
        Toggle(ui, 108);
        // The colour picker passes its value in the second message argument, the size picker in
        // the first.
        SendMessageW(ui.Item(110), QENO_WM_PICKER_VALUE, 0, 0x10ABCDEF);
        SendMessageW(ui.Item(111), QENO_WM_PICKER_VALUE, 100, 0);
        ui.End(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(format, 1);
    EXPECT_EQ(quality, 2);
    EXPECT_EQ(duration, L"12");
    EXPECT_TRUE(sound);
    EXPECT_FALSE(high);
    EXPECT_TRUE(timer);
    EXPECT_EQ(moved, L"25");
    EXPECT_EQ(config.m_nMovieFormat, 0);
    EXPECT_EQ(config.m_nMovieQuality, 0);
    EXPECT_EQ(config.m_nDuration, 25);
    EXPECT_EQ(config.m_nHighSpeedRecord, 1);
    EXPECT_EQ(config.m_nAddVideo, 0);
    EXPECT_EQ(config.m_nShowRecordTimer, 1);
    // The top byte is forced to FF whatever the picker sent: 0x10ABCDEF is stored as 0xFFABCDEF.
    EXPECT_EQ(config.m_nRecordTimerCl, 0xFFABCDEFu);
    // The picked size of 100 is held to the upper limit of 64.
    EXPECT_EQ(config.m_nRecordTimerSize, 64);
}

TEST_F(AudioVideoSettingsTest, VideoDurationSurvivesCancelAndSmallTimerSizesGrow)
{
    config.m_nDuration = 12;
    config.m_nRecordTimerSize = 36;
    config.m_nMovieFormat = 0;
    {
        // The inner block destroys the first dialog before a second one is built on the same
        // configuration.
        CDlgSettingsVideo dialog(&config);
        dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
            Slide(ui, 105, 3);
            ui.Select(101, 1);
            ui.End(IDCANCEL);
        });
    }
    // Like the volume, the duration is stored as the slider moves and outlives Cancel, while the
    // format picked in the same run is dropped.
    EXPECT_EQ(config.m_nDuration, 3);
    EXPECT_EQ(config.m_nMovieFormat, 0);
    CDlgSettingsVideo dialog(&config);
    dialogdrv::Drive(dialog, [&](const dialogdrv::Ui& ui) {
        SendMessageW(ui.Item(111), QENO_WM_PICKER_VALUE, 5, 0);
        ui.End(IDOK);
    });
    EXPECT_EQ(config.m_nDuration, 3);
    // A size of 5 is raised to the lower limit of 12. The duration of 3 from the cancelled run
    // passes unchanged through this OK.
    EXPECT_EQ(config.m_nRecordTimerSize, 12);
}

}  // namespace

namespace {

// The program's own skin describes both dialogs with every control the code
// looks for.
TEST(AudioVideoSkinTest, TheProgramSkinHoldsEveryControl)
{
    // This test has no fixture, so it opens COM and the skin itself and releases them in reverse
    // order before the checks.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    skinfixture::OpenProgramSkin();
    CConfiguration config;
    CVelAudioFactory factory;
    std::vector<int> missing;
    std::wstring audioTitle, videoTitle;
    CDlgSettingsAudio audio(&config, &factory);
    dialogdrv::Drive(audio, [&](const dialogdrv::Ui& ui) {
        audioTitle = ui.Title();
        // Ids 1 and 2 are the standard OK and Cancel buttons; the others are those the dialog's
        // code works with.
        for (int id : {1, 2, 101, 103, 104, 105, 106})
            if (ui.Item(id) == nullptr)
                missing.push_back(id);
        ui.End(IDCANCEL);
    });
    CDlgSettingsVideo video(&config);
    dialogdrv::Drive(video, [&](const dialogdrv::Ui& ui) {
        videoTitle = ui.Title();
        // Video ids are noted with 600 added, so in the failure message 105 means the audio dialog
        // and 705 the video dialog.
        for (int id : {1, 2, 101, 103, 105, 106, 107, 108, 109, 110, 111})
            if (ui.Item(id) == nullptr)
                missing.push_back(600 + id);
        ui.End(IDCANCEL);
    });
    QenoUI::ReleaseInstance();
    CoUninitialize();
    EXPECT_EQ(audioTitle, L"Audio settings");
    EXPECT_EQ(videoTitle, L"Video settings");
    // The message after the check is evaluated only on failure, so missing[0] is not read from an
    // empty vector.
    EXPECT_TRUE(missing.empty()) << missing.size() << " controls missing, first " << missing[0];
}

}  // namespace

}  // namespace audio_video_settings_test
