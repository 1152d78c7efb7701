// The mixer seam: the simulated mixer answers what the audio device list
// asks, through the same interface as the winmm back end.
#include <gtest/gtest.h>

#include "platform/drivers/capture/SimulatedMixerApi.h"
#include "platform/drivers/capture/SimDevices.h"

namespace {

// Reads mixers through the CAudioMixerApi interface and checks the simulated back end against its
// device list and against a hand-made configuration. Walk opens one mixer and returns a list per
// destination, in which entry 0 is the destination line and the later entries are its sources.
// SetAudioMixerApi chooses the object that GetAudioMixerApi returns, and null selects the winmm
// back end. A test that installs its own local object goes back to null at its end.
struct Seen {
    std::wstring name;
    DWORD type;
    DWORD channels;
};

// Walks one mixer the way the microphone search does.
std::vector<std::vector<Seen>> Walk(CAudioMixerApi* api, UINT id, std::wstring* product)
{
    std::vector<std::vector<Seen>> destinations;
    MIXERCAPSW caps;
    // An unknown id gives an empty list and leaves product untouched.
    if (api->GetDevCaps(id, &caps) != MMSYSERR_NOERROR)
        return destinations;
    *product = caps.szPname;
    HMIXER mixer = nullptr;
    if (api->Open(&mixer, id) != MMSYSERR_NOERROR)
        return destinations;
    for (DWORD d = 0; d < caps.cDestinations; ++d) {
        MIXERLINEW line{};
        // The mixer functions expect the structure's size to be filled in by the caller.
        line.cbStruct = sizeof(line);
        line.dwDestination = d;
        // A failure here ends the walk, while a failed source below only ends that destination's
        // list. Both paths still reach Close, on which the open count in the test depends.
        if (api->GetLineInfo(reinterpret_cast<HMIXEROBJ>(mixer), &line, MIXER_GETLINEINFOF_DESTINATION) != 0)
            break;
        std::vector<Seen> seen{{line.szName, line.dwComponentType, line.cChannels}};
        DWORD connections = line.cConnections;
        for (DWORD s = 0; s < connections; ++s) {
            MIXERLINEW source{};
            source.cbStruct = sizeof(source);
            source.dwDestination = d;
            source.dwSource = s;
            if (api->GetLineInfo(reinterpret_cast<HMIXEROBJ>(mixer), &source, MIXER_GETLINEINFOF_SOURCE) != 0)
                break;
            seen.push_back({source.szName, source.dwComponentType, source.cChannels});
        }
        destinations.push_back(seen);
    }
    api->Close(mixer);
    return destinations;
}

TEST(SimCapMixer, EachSimulatedDeviceHasAMixerWithAMicrophoneOnWaveIn)
{
    CSimulatedMixerApi sim(CSimulatedMixerApi::ForSimulatedDevices());
    SetAudioMixerApi(&sim);
    CAudioMixerApi* api = GetAudioMixerApi();
    std::vector<simcap::AudioDevice> devices = simcap::DefaultAudioDevices();
    ASSERT_EQ(api->GetNumDevs(), devices.size());
    for (UINT id = 0; id < devices.size(); ++id) {
        std::wstring product;
        std::vector<std::vector<Seen>> lines = Walk(api, id, &product);
        EXPECT_EQ(product, devices[id].name);
        ASSERT_EQ(lines.size(), 2u);
        ASSERT_EQ(lines[1].size(), 3u);
        // Destination types count from 0 and source types from 4096, so 4099 is the microphone and
        // 4098 the line source.
        EXPECT_EQ(lines[1][0].type, 7u);  // wave-in destination
        EXPECT_EQ(lines[1][1].type, 4099u);
        EXPECT_EQ(lines[1][1].name, L"Microphone");
        EXPECT_EQ(lines[1][1].channels, 1u);
        EXPECT_EQ(lines[1][2].type, 4098u);
        EXPECT_EQ(lines[1][2].channels, 2u);
    }
    EXPECT_EQ(sim.OpenCount(), 0) << "every mixer opened is closed";
    // sim is a local object and must not stay installed after the test returns.
    SetAudioMixerApi(nullptr);
}

TEST(SimCapMixer, AConfiguredMixerIsAnsweredAsConfigured)
{
    SimMixerLine wave_in{MIXERLINE_COMPONENTTYPE_DST_WAVEIN, L"Capture", 2, {}};
    wave_in.sources.push_back({MIXERLINE_COMPONENTTYPE_SRC_ANALOG, L"Aux", 2, {}});
    CSimulatedMixerApi sim({{L"Custom", {wave_in}}});
    std::wstring product;
    std::vector<std::vector<Seen>> lines = Walk(&sim, 0, &product);
    EXPECT_EQ(product, L"Custom");
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 2u);
    EXPECT_EQ(lines[0][1].type, 4106u);
    EXPECT_EQ(lines[0][1].name, L"Aux");
    HMIXER bad = nullptr;
    // One mixer is configured, so 0 is the only valid id and 1 is the first one past it.
    EXPECT_EQ(sim.Open(&bad, 1), static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));
    MIXERLINEW line{};
    line.cbStruct = sizeof(line);
    // Walk has closed its handle by now, so the value 9 stands for no open mixer.
    EXPECT_EQ(
        sim.GetLineInfo(reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(9)), &line, MIXER_GETLINEINFOF_DESTINATION),
        static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
}

TEST(SimCapMixer, TheWinmmBackEndIsTheDefault)
{
    SetAudioMixerApi(nullptr);
    EXPECT_NE(dynamic_cast<CWinmmMixerApi*>(GetAudioMixerApi()), nullptr);
    // The machine has no sound card; whatever winmm lists, asking is safe.
    MIXERCAPSW caps;
    // Without any mixer even id 0 would be invalid, so the query is made only when winmm lists
    // one.
    if (GetAudioMixerApi()->GetNumDevs() > 0) {
        EXPECT_EQ(GetAudioMixerApi()->GetDevCaps(0, &caps), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    }
}

}  // namespace
