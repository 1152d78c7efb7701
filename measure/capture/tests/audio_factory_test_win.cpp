// The audio capture devices over the simulated sound sources and the
// simulated mixer behind the mixer seam.
#include <gtest/gtest.h>

#include <string>

#include "platform/drivers/capture/SimulatedMixerApi.h"
#include "measure/settings/Configuration.h"
#include "ConvertorImpl_win.h"
#include "measure/capture/VelAudioFactory.h"
#include "simcap_present_win.h"

namespace {

// Puts a simulated mixer and a fresh configuration behind the globals that the audio factory uses,
// and takes them away again after each test.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT that fails in SetUp also keeps the test body from running, so no test works
        // without the simulated capture devices.
        ASSERT_HRESULT_SUCCEEDED(EnsureSimCapRegistered());
        SetAudioMixerApi(&mixer);
        g_pConfiguration = &config;
    }
    void TearDown() override
    {
        // Both globals point to members of this fixture, so they are cleared before the fixture is
        // destroyed.
        g_pConfiguration = nullptr;
        SetAudioMixerApi(nullptr);
    }
    // The tests look devices up by name, so they do not rely on the order of enumeration. A
    // missing name gives -1, which callers should check before using it as an index.
    int IndexOf(const CVelAudioFactory& factory, const wchar_t* name)
    {
        for (int i = 0; i < factory.GetDeviceCount(); ++i) {
            if (std::wstring(factory.GetDevice(i)->m_pszName) == name)
                return i;
        }
        return -1;
    }
    // Declared first so that it is destroyed last, after the mixer and the configuration.
    ComInit com;
    CSimulatedMixerApi mixer{CSimulatedMixerApi::ForSimulatedDevices()};
    CConfiguration config;
};

TEST_F(AudioTest, SavedChoicesFallBackAndTheMicrophoneLineIsFound)
{
    CVelAudioFactory factory;
    EXPECT_EQ(g_pAudioFactory, &factory);
    // Neither saved choice exists: with two devices the valid indexes are 0 and 1, so 2 is one
    // past the end, and 999 is no line. Enumerate falls back to device 0 and writes the choices it
    // made back to the configuration.
    config.m_nAudioDevice = 2;
    config.m_nAudioInput = 999;
    ASSERT_EQ(factory.Enumerate(), 2);
    EXPECT_EQ(mixer.OpenCount(), 0);  // every mixer opened is closed again
    EXPECT_EQ(factory.m_nCurrent, 0);
    EXPECT_EQ(config.m_nAudioDevice, 0);
    EXPECT_EQ(config.m_nAudioInput, factory.GetCurrentDevice()->m_nCurrentInput);

    const int usb = IndexOf(factory, L"SimAudio USB Capture");
    const int lineOnly = IndexOf(factory, L"SimAudio Line Capture");
    ASSERT_GE(usb, 0);
    ASSERT_GE(lineOnly, 0);
    CAudioDevice* device = factory.GetDevice(usb);
    ASSERT_EQ(device->GetInputCount(), 2);
    EXPECT_STREQ(device->GetInput(0)->m_pszName, L"Line In");
    EXPECT_STREQ(device->GetCurrentInput()->m_pszName, L"Microphone (USB)");
    EXPECT_EQ(device->GetCurrentInput()->m_nIndex, 1);
    // No line of the other device is named like the mixer's microphone.
    EXPECT_EQ(factory.GetDevice(lineOnly)->m_nCurrentInput, 0);

    // A saved choice that still exists wins.
    config.m_nAudioDevice = usb;
    config.m_nAudioInput = 0;
    ASSERT_EQ(factory.Enumerate(), 2);
    EXPECT_EQ(factory.m_nCurrent, usb);
    EXPECT_EQ(factory.GetCurrentDevice()->m_nCurrentInput, 0);

    // One below and one past the valid range. Both calls must leave the current device and the
    // saved choice unchanged.
    for (int index : {-1, 2}) {
        factory.SelectDevice(index);
        EXPECT_EQ(factory.m_nCurrent, usb);
        EXPECT_EQ(config.m_nAudioDevice, usb);
    }
    factory.SelectDevice(lineOnly);
    EXPECT_EQ(config.m_nAudioDevice, lineOnly);

    // The pointer is fetched again because Enumerate has run since the first one was taken.
    device = factory.GetDevice(usb);
    CAudioInput stranger(L"Elsewhere", 0, nullptr, nullptr);
    device->SelectInput(&stranger);
    EXPECT_EQ(device->m_nCurrentInput, 0);
    device->SelectInput(device->GetInput(1));
    EXPECT_EQ(device->m_nCurrentInput, 1);
    EXPECT_EQ(config.m_nAudioInput, 1);
}

TEST_F(AudioTest, VolumeGoesThroughThePinsMixer)
{
    CVelAudioFactory factory;
    ASSERT_EQ(factory.Enumerate(), 2);
    CAudioInput* line = factory.GetDevice(IndexOf(factory, L"SimAudio USB Capture"))->GetInput(1);
    ASSERT_NE(line->m_pMixer, nullptr);
    line->SetVolume(0.25);
    // The mixer is reached directly through the pin to check both directions: SetVolume must
    // arrive at the mixer, and a level of 0.5 set behind the line's back must show in GetVolume. A
    // cached volume would still say 0.25.
    ComPtr<IAMAudioInputMixer> direct;
    ASSERT_HRESULT_SUCCEEDED(line->m_pPin->QueryInterface(IID_IAMAudioInputMixer, direct.Out()));
    double level = 0;
    ASSERT_HRESULT_SUCCEEDED(direct->get_MixLevel(&level));
    EXPECT_DOUBLE_EQ(level, 0.25);
    direct->put_MixLevel(0.5);
    EXPECT_DOUBLE_EQ(line->GetVolume(), 0.5);

    // With no mixer there is nothing to pass the volume on to, so the line has to remember the
    // value itself.
    CAudioInput unmixed(L"No mixer", 0, nullptr, nullptr);
    unmixed.SetVolume(0.75);
    EXPECT_DOUBLE_EQ(unmixed.GetVolume(), 0.75);
}

TEST_F(AudioTest, MixerSearchByTypeAndChannels)
{
    // Each card holds destinations and each destination holds source lines. Three analog lines are
    // decoys: one on another card, one under the speakers and one with a single channel.
    CSimulatedMixerApi analog({{L"Other Card",
                                {{MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                                  L"Rec",
                                  2,
                                  {{MIXERLINE_COMPONENTTYPE_SRC_ANALOG, L"Wrong card", 2, {}}}}}},
                               {L"Analog Card",
                                {{MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
                                  L"Out",
                                  2,
                                  {{MIXERLINE_COMPONENTTYPE_SRC_ANALOG, L"Playback", 2, {}}}},
                                 {MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                                  L"Rec",
                                  2,
                                  {{MIXERLINE_COMPONENTTYPE_SRC_ANALOG, L"Mono Aux", 1, {}},
                                   {MIXERLINE_COMPONENTTYPE_SRC_ANALOG, L"Stereo Aux", 2, {}},
                                   {MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, L"Mic", 1, {}}}}}}});
    SetAudioMixerApi(&analog);
    wchar_t name[MIXER_LONG_NAME_CHARS] = {};
    // The card name matches whatever its case. Of the analog lines only "Stereo Aux" sits on the
    // right card, under the recording destination, with two channels.
    ASSERT_EQ(CVelAudioFactory::FindMixerLineName(L"analog card", MIXERLINE_COMPONENTTYPE_SRC_ANALOG, name), 1);
    EXPECT_STREQ(name, L"Stereo Aux");
    // The microphone has one channel and is still found, so the channel count that ruled out "Mono
    // Aux" does not rule out a microphone.
    ASSERT_EQ(CVelAudioFactory::FindMixerLineName(L"Analog Card", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, name), 1);
    EXPECT_STREQ(name, L"Mic");
    // A type that the card lacks and a card that does not exist both give 0.
    EXPECT_EQ(CVelAudioFactory::FindMixerLineName(L"Analog Card", MIXERLINE_COMPONENTTYPE_SRC_LINE, name), 0);
    EXPECT_EQ(CVelAudioFactory::FindMixerLineName(L"No Card", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, name), 0);
    EXPECT_EQ(analog.OpenCount(), 0);
}

// A camera's recorder set-up takes the chosen device and line as its sound.
class SoundCamera : public CVelCamera {
public:
    int GetSerialNumber(char*) override { return 0; }
    int SetSerialNumber(int) override { return 0; }
};

TEST_F(AudioTest, RecorderTakesTheCurrentLine)
{
    SoundCamera camera;
    camera.m_pRecorder = CConvertor::Create();
    // Sound is switched off, yet the filter and pin are still expected on the recorder below. Only
    // m_bSound carries the setting.
    config.m_nAudioEnabled = 0;
    {
        // Without an audio factory the recording has no sound source.
        ASSERT_EQ(camera.ConfigureRecorder(), 1);
        EXPECT_EQ(static_cast<CConvertorImpl*>(camera.m_pRecorder)->m_pAudioFilter, nullptr);
    }
    CVelAudioFactory factory;
    ASSERT_EQ(factory.Enumerate(), 2);
    factory.SelectDevice(IndexOf(factory, L"SimAudio USB Capture"));
    ASSERT_EQ(camera.ConfigureRecorder(), 1);
    auto* recorder = static_cast<CConvertorImpl*>(camera.m_pRecorder);
    EXPECT_EQ(recorder->m_pAudioFilter, factory.GetCurrentDevice()->m_pFilter);
    EXPECT_EQ(recorder->m_pAudioPin, factory.GetCurrentDevice()->GetCurrentInput()->m_pPin);
    EXPECT_EQ(recorder->m_bSound, 0);
    // DetachRecorder takes the recorder off the camera, and the test then releases it itself.
    CConvertor::Release(camera.DetachRecorder());
}

}  // namespace
