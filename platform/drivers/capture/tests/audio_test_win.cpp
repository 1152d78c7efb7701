// The simulated sound devices: their pins and lines as the audio device
// list reads them, and their sound recorded through Wine's multiplexer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>

#include "platform/drivers/capture/SimDevices.h"
#include "simcap_test_util_win.h"

namespace {

// Checks the simulated sound devices through DirectShow: their listing, their pins, the mixer on
// the input pins, and the PCM they stream. A test binds a device by its friendly name, and
// PinNames then walks the filter's pins, filling names and directions in step so that one index
// describes the same pin in both. The streaming test joins the device to a CSoundSink in a filter
// graph, runs it to the end, and reads the collected samples and start times under the sink's
// lock. The last test only prints what the audio compressor category holds.
std::vector<std::wstring> PinNames(IBaseFilter* filter, std::vector<PIN_DIRECTION>* directions)
{
    std::vector<std::wstring> names;
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)))
        return names;
    IPin* pin = nullptr;
    // Next returns S_FALSE, a success code, when the pins run out, so the loop compares with S_OK;
    // SUCCEEDED would go on with no pin.
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_INFO info;
        if (SUCCEEDED(pin->QueryPinInfo(&info))) {
            names.push_back(info.achName);
            directions->push_back(info.dir);
            // QueryPinInfo hands out a counted reference to the owning filter, which would keep
            // the filter alive if it were not released here.
            if (info.pFilter != nullptr)
                info.pFilter->Release();
        }
        pin->Release();
    }
    return names;
}

TEST(SimCapAudio, EveryAudioDeviceIsListed)
{
    // Declared first and so destroyed last: the interface pointers of the test are released before
    // it.
    ComInit com;
    std::vector<EnumeratedDevice> listed = EnumerateCategory(CLSID_AudioInputDeviceCategory);
    for (const simcap::AudioDevice& d : simcap::DefaultAudioDevices()) {
        // Devices beyond the default ones may be listed too; the test asks only that no default
        // one is absent.
        EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const EnumeratedDevice& e) {
            return e.friendly_name == d.name;
        })) << std::string(d.name.begin(), d.name.end());
    }
}

TEST(SimCapAudio, LinesComeFirstInOrderThenTheOutput)
{
    ComInit com;
    struct Case {
        const wchar_t* device;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"SimAudio USB Capture", {L"Line In", L"Microphone (USB)", L"Capture"}},
        {L"SimAudio Line Capture", {L"Line In", L"Capture"}},
    };
    for (const Case& c : cases) {
        ComPtr<IBaseFilter> filter;
        ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_AudioInputDeviceCategory, c.device, &filter));
        std::vector<PIN_DIRECTION> directions;
        EXPECT_EQ(PinNames(filter.get(), &directions), c.names);
        for (size_t i = 0; i < directions.size(); ++i) {
            // Holds for any number of pins: with three, indexes 0 and 1 must be inputs and index 2
            // the output.
            EXPECT_EQ(directions[i], i + 1 < directions.size() ? PINDIR_INPUT : PINDIR_OUTPUT) << i;
        }
    }
}

TEST(SimCapAudio, EachLineKeepsItsOwnMixLevelAndEnable)
{
    ComInit com;
    ComPtr<IBaseFilter> filter;
    ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_AudioInputDeviceCategory, L"SimAudio USB Capture", &filter));
    IPin* line = nullptr;
    ComPtr<IAMAudioInputMixer> mixers[2];
    ComPtr<IEnumPins> pins;
    ASSERT_HRESULT_SUCCEEDED(filter->EnumPins(&pins));
    // Relies on the lines being enumerated before the output, so the first two pins are both
    // inputs with a mixer each.
    for (auto& mixer : mixers) {
        ASSERT_EQ(pins->Next(1, &line, nullptr), S_OK);
        ASSERT_HRESULT_SUCCEEDED(line->QueryInterface(IID_IAMAudioInputMixer, mixer.Out()));
        line->Release();
    }
    ASSERT_HRESULT_SUCCEEDED(mixers[1]->put_MixLevel(0.25));
    ASSERT_HRESULT_SUCCEEDED(mixers[1]->put_Enable(TRUE));
    // A level above 1.0 is refused, and the 0.25 read back below shows that the refusal left the
    // stored level alone.
    EXPECT_EQ(mixers[1]->put_MixLevel(1.5), E_INVALIDARG);
    double level = 0;
    BOOL enabled = FALSE;
    ASSERT_HRESULT_SUCCEEDED(mixers[1]->get_MixLevel(&level));
    EXPECT_EQ(level, 0.25);
    ASSERT_HRESULT_SUCCEEDED(mixers[1]->get_Enable(&enabled));
    EXPECT_TRUE(enabled);
    // The first line was never written to, so a level shared between the pins would show here as
    // 0.25.
    ASSERT_HRESULT_SUCCEEDED(mixers[0]->get_MixLevel(&level));
    EXPECT_EQ(level, 1.0);
}

// A sink that keeps what the sound source delivers.
class CSoundSink : public CBaseRenderer {
public:
    explicit CSoundSink(HRESULT* phr) : CBaseRenderer(GUID_NULL, NAME("sound sink"), nullptr, phr) {}
    // Accepts any audio type without looking at the sample format, although DoRenderSample reads
    // 16-bit values; the test checks the connected format for that.
    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        return IsEqualGUID(*pmt->Type(), MEDIATYPE_Audio) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Runs on the streaming thread, so the appends are made under lock_. The data length is in
    // bytes and halved to count shorts: 17640 bytes give 8820 values, or 4410 stereo frames.
    HRESULT DoRenderSample(IMediaSample* sample) override
    {
        BYTE* bits = nullptr;
        REFERENCE_TIME start = -1, end = -1;
        sample->GetPointer(&bits);
        sample->GetTime(&start, &end);
        CAutoLock lock(&lock_);
        auto* pcm = reinterpret_cast<const short*>(bits);
        samples.insert(samples.end(), pcm, pcm + sample->GetActualDataLength() / 2);
        starts.push_back(start);
        return S_OK;
    }
    CCritSec lock_;
    std::vector<short> samples;
    // One entry per delivered buffer, in units of 100 ns.
    std::vector<REFERENCE_TIME> starts;
};

// Wine 8's AVI multiplexer takes video streams only, so the sound is
// checked where it leaves the device.
TEST(SimCapAudio, TheOutputIsATimedStereoToneAt44100Hz)
{
    ComInit com;
    ControlKey control;
    // Ends the stream after five buffers, which gives the graph a completion to wait for and the
    // test an exact sample count.
    control.SetDword(L"SimAudio USB Capture", L"Buffers", 5);
    ComPtr<IGraphBuilder> graph;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.Out()));
    ComPtr<IBaseFilter> device;
    ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_AudioInputDeviceCategory, L"SimAudio USB Capture", &device));
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(device.get(), L"Audio"));
    HRESULT hr = S_OK;
    // A base class object starts with a reference count of zero. The query below takes the first
    // reference, so sink_filter owns the object and the raw pointer is good only while a reference
    // is held.
    auto* sink = new CSoundSink(&hr);
    ComPtr<IBaseFilter> sink_filter;
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, sink_filter.Out());
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(sink_filter.get(), L"Sink"));
    IPin* out = FirstPin(device.get(), PINDIR_OUTPUT);
    ASSERT_NE(out, nullptr);
    AM_MEDIA_TYPE mt;
    ASSERT_HRESULT_SUCCEEDED(ConnectFilters(graph.get(), device.get(), sink_filter.get()));
    // Works only on a connected pin, hence after ConnectFilters. The format block it allocates
    // belongs to the caller.
    ASSERT_HRESULT_SUCCEEDED(out->ConnectionMediaType(&mt));
    out->Release();
    ASSERT_TRUE(IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx));
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    EXPECT_EQ(wfx->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wfx->nSamplesPerSec, 44100u);
    EXPECT_EQ(wfx->nChannels, 2);
    EXPECT_EQ(wfx->wBitsPerSample, 16);
    // Frees the format block but not the structure, which is on the stack; wfx points into that
    // block and must not be used afterwards.
    FreeMediaType(mt);
    EXPECT_EQ(RunToCompletion(graph.get(), 30000), EC_COMPLETE);
    CAutoLock lock(&sink->lock_);
    // Five buffers of 4410 frames with two channels make 44100 values, half a second of sound.
    ASSERT_EQ(sink->samples.size(), 5u * 4410 * 2);
    // 4410 frames at 44100 Hz last 0.1 s, which is 1000000 units of 100 ns; an exact match means
    // neither gap nor overlap.
    for (size_t i = 1; i < sink->starts.size(); ++i)
        EXPECT_EQ(sink->starts[i] - sink->starts[i - 1], 1000000);
    // Both channels carry the same tone, which is not silence.
    short peak = 0;
    // Steps over left and right pairs; the size checked above is even, so i + 1 stays in range.
    for (size_t i = 0; i < sink->samples.size(); i += 2) {
        ASSERT_EQ(sink->samples[i], sink->samples[i + 1]);
        peak = std::max(peak, sink->samples[i]);
    }
    EXPECT_GT(peak, 4000);
}

}  // namespace

namespace {

// What the recorder's sound-compressor search finds here: printed for
// the building notes, never a condition of the test.
TEST(SimCapAudio, TheAudioCompressorCategoryAsTheRecorderSearchesIt)
{
    ComInit com;
    ComPtr<ICreateDevEnum> devices;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum, devices.Out()));
    ComPtr<IEnumMoniker> monikers;
    // An empty category is reported as S_FALSE with no enumerator, so a plain success check would
    // lead to a null pointer below.
    if (devices->CreateClassEnumerator(CLSID_AudioCompressorCategory, &monikers, 0) != S_OK) {
        std::printf("audio compressor category: empty\n");
        return;
    }
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        LPOLESTR name = nullptr;
        if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &name))) {
            // The search works on a lowered copy, so the name is matched in any case but printed
            // as it was given.
            std::wstring lower(name);
            for (auto& c : lower)
                c = static_cast<wchar_t>(towlower(c));
            std::printf("audio compressor: %ls%s\n", name,
                        lower.find(L"adpcm") != std::wstring::npos ? "  <- adpcm" : "");
            // The display name is allocated by the moniker and freed by the caller.
            CoTaskMemFree(name);
        }
        moniker->Release();
    }
}

}  // namespace
