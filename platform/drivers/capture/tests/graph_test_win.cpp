// The devices in a capture graph built the way the DirectShow camera
// builds it: Wine's capture graph builder renders the capture pin into a
// renderer that takes RGB32 only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "SablonProperties.h"
#include "platform/drivers/capture/SimGuids.h"
#include "simcap_test_util_win.h"

namespace {

using namespace simcap;

// Runs the simulated cameras in DirectShow capture graphs and checks the size, times and counters
// of the frames that reach the renderer. Build creates the graph and the builder, adds the device
// and a counting renderer, and has the builder connect them; Capture then runs the graph and
// returns the recorded frames. A test that needs a certain format or geometry binds g.device and
// sets it up before Build, which keeps a device that is already there. ExpectIncreasingCounters
// judges the order of the frames, while their number is checked by the tests.
struct CaptureGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IBaseFilter> device;
    // Not owned: renderer_filter holds the reference that keeps this object alive. Null until
    // Build gets as far as creating the renderer.
    CCounterRenderer* renderer = nullptr;
    ComPtr<IBaseFilter> renderer_filter;

    // Stops at the first failure and leaves what was made so far in the members. When only the
    // last step fails, the graph, device and renderer are still usable, and the preview test goes
    // on from there.
    HRESULT Build(const wchar_t* name, const GUID* category = &PIN_CATEGORY_CAPTURE)
    {
        HRESULT hr;
        if (FAILED(hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         graph.Out()))) {
            return hr;
        }
        if (FAILED(hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_ICaptureGraphBuilder2, builder.Out()))) {
            return hr;
        }
        if (FAILED(hr = builder->SetFiltergraph(graph.get())))
            return hr;
        // Binds by name only when no device was given. Binding again would replace the instance on
        // which the caller has already chosen a format.
        if (!device && FAILED(hr = BindDevice(CLSID_VideoInputDeviceCategory, name, &device)))
            return hr;
        if (FAILED(hr = graph->AddFilter(device.get(), name)))
            return hr;
        hr = S_OK;
        renderer = new CCounterRenderer(&hr);
        // Takes the first reference on the new renderer, whose count starts at zero, before the
        // graph can add and release its own.
        renderer->NonDelegatingQueryInterface(IID_IBaseFilter, renderer_filter.Out());
        if (FAILED(hr = graph->AddFilter(renderer_filter.get(), L"Renderer")))
            return hr;
        return builder->RenderStream(category, &MEDIATYPE_Video, device.get(), nullptr, renderer_filter.get());
    }

    // Runs until `frames` frames arrived, then stops.
    std::vector<CCounterRenderer::Frame> Capture(size_t frames)
    {
        ComPtr<IMediaControl> control;
        graph->QueryInterface(IID_IMediaControl, control.Out());
        // Callers see a graph that will not run as an empty list, which their check on the number
        // of frames then reports.
        if (!control || FAILED(control->Run()))
            return {};
        // The outcome of the wait is not looked at, so the list may be shorter than asked, and
        // also longer, since frames go on arriving until Stop. Callers check the size before they
        // read frames[0].
        renderer->WaitForFrames(frames);
        // Stopping first means that the list is read when the stream no longer adds to it.
        control->Stop();
        return renderer->Frames();
    }
};

// Fixes the capability at `index` on the device's output pin, as the
// camera does with its current format before it builds the graph.
HRESULT ChooseFormat(IBaseFilter* device, int index)
{
    IPin* pin = FirstPin(device, PINDIR_OUTPUT);
    if (pin == nullptr)
        return E_FAIL;
    ComPtr<IAMStreamConfig> config;
    HRESULT hr = pin->QueryInterface(IID_IAMStreamConfig, config.Out());
    // The configuration interface holds its own reference, so the one from FirstPin can go before
    // the result is checked.
    pin->Release();
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps;
    hr = config->GetStreamCaps(index, &mt, reinterpret_cast<BYTE*>(&caps));
    // An index past the last capability gives S_FALSE, which is a success code. It is turned into
    // E_INVALIDARG so that callers testing for failure notice it and no missing media type reaches
    // SetFormat.
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_INVALIDARG;
    hr = config->SetFormat(mt);
    // GetStreamCaps allocated both the structure and its format block; SetFormat does not take
    // them over, so they are freed whether it succeeded or not.
    DeleteMediaType(mt);
    return hr;
}

// Counters must grow strictly but may skip: 3, 5 passes as a dropped frame, 5, 5 fails as a
// repeated one. Start times may be equal. A list of no or one frame passes without a check, so
// callers assert the count first.
void ExpectIncreasingCounters(const std::vector<CCounterRenderer::Frame>& frames)
{
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_GT(frames[i].counter, frames[i - 1].counter) << "frame " << i;
        EXPECT_GE(frames[i].start, frames[i - 1].start) << "frame " << i;
    }
}

TEST(SimCapGraph, WebcamCaptureReachesAnRgb32RendererWithCounters)
{
    ComInit com;
    CaptureGraph g;
    ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_VideoInputDeviceCategory, L"SimCam USB Webcam", &g.device));
    ASSERT_HRESULT_SUCCEEDED(ChooseFormat(g.device.get(), 2));  // RGB32 640 x 480
    ASSERT_HRESULT_SUCCEEDED(g.Build(L"SimCam USB Webcam"));
    std::vector<CCounterRenderer::Frame> frames = g.Capture(5);
    ASSERT_GE(frames.size(), 5u);
    EXPECT_EQ(frames[0].width, 640);
    EXPECT_EQ(frames[0].height, 480);
    EXPECT_GE(frames[0].start, 0) << "frames carry graph-clock times";
    ExpectIncreasingCounters(frames);
}

TEST(SimCapGraph, TheCapabilitiesAreTheConfiguredOnes)
{
    ComInit com;
    ControlKey control;
    // The order of the entries is the order of the capability indexes, so index 1 must come back
    // as RGB32 1280 x 720.
    control.SetText(L"SimCam USB Webcam", L"Formats", L"YUY2 320x240;RGB32 1280x720;MJPG 640x480");
    ComPtr<IBaseFilter> device;
    ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_VideoInputDeviceCategory, L"SimCam USB Webcam", &device));
    IPin* pin = FirstPin(device.get(), PINDIR_OUTPUT);
    ASSERT_NE(pin, nullptr);
    ComPtr<IAMStreamConfig> config;
    ASSERT_HRESULT_SUCCEEDED(pin->QueryInterface(IID_IAMStreamConfig, config.Out()));
    pin->Release();
    int count = 0, size = 0;
    ASSERT_HRESULT_SUCCEEDED(config->GetNumberOfCapabilities(&count, &size));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(size, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    // Subtype, size and bit depth wanted at each index; the compressed MJPG entry is expected to
    // state 24 bits.
    struct Expected {
        const GUID* subtype;
        LONG width, height;
        WORD bits;
    } expected[] = {
        {&MEDIASUBTYPE_YUY2, 320, 240, 16}, {&MEDIASUBTYPE_RGB32, 1280, 720, 32}, {&MEDIASUBTYPE_MJPG, 640, 480, 24}};
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps;
        ASSERT_EQ(config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
        EXPECT_TRUE(IsEqualGUID(mt->subtype, *expected[i].subtype)) << i;
        ASSERT_TRUE(IsEqualGUID(mt->formattype, FORMAT_VideoInfo));
        // The cast is valid only because the format type was checked on the line before.
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
        EXPECT_EQ(vih->bmiHeader.biWidth, expected[i].width);
        EXPECT_EQ(vih->bmiHeader.biHeight, expected[i].height);
        EXPECT_EQ(vih->bmiHeader.biBitCount, expected[i].bits);
        EXPECT_GT(vih->AvgTimePerFrame, 0) << "the multiplexer divides by it";
        EXPECT_EQ(caps.MaxOutputSize.cx, expected[i].width);
        DeleteMediaType(mt);
    }
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps;
    // The first index past the end, here 3, gives S_FALSE and no failure code; ChooseFormat
    // depends on this answer.
    EXPECT_EQ(config->GetStreamCaps(count, &mt, reinterpret_cast<BYTE*>(&caps)), S_FALSE);
}

TEST(SimCapGraph, ThePreviewOnlyDeviceStreamsFromItsPreviewPin)
{
    ComInit com;
    CaptureGraph g;
    // Wine's capture graph builder looks for a capture pin before anything
    // else and renders no device without one, in either category.
    EXPECT_HRESULT_FAILED(g.Build(L"SimCam Preview Webcam"));
    // Build failed in its last step only, so the device and the renderer are already in the graph
    // and can be connected by hand.
    IPin* pin = FirstPin(g.device.get(), PINDIR_OUTPUT);
    ASSERT_NE(pin, nullptr);
    ComPtr<IKsPropertySet> props;
    ASSERT_HRESULT_SUCCEEDED(pin->QueryInterface(IID_IKsPropertySet, props.Out()));
    GUID category = GUID_NULL;
    DWORD returned = 0;
    // The pin category needs no instance data, hence the null pointer and zero size.
    EXPECT_EQ(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(category), &returned),
              S_OK);
    EXPECT_TRUE(IsEqualGUID(category, PIN_CATEGORY_PREVIEW));
    IPin* input = FirstPin(g.renderer_filter.get(), PINDIR_INPUT);
    ASSERT_NE(input, nullptr);
    // Connects the two pins through the graph itself, which does not ask for a capture pin as the
    // builder does.
    EXPECT_HRESULT_SUCCEEDED(g.graph->Connect(pin, input));
    input->Release();
    pin->Release();
    // Capture needs only the graph and the renderer, so it works here although Build reported a
    // failure.
    std::vector<CCounterRenderer::Frame> frames = g.Capture(3);
    ASSERT_GE(frames.size(), 3u);
    ExpectIncreasingCounters(frames);
}

TEST(SimCapGraph, AChosenFormatIsTheOneDelivered)
{
    ComInit com;
    CaptureGraph g;
    ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_VideoInputDeviceCategory, L"SimCam USB Webcam", &g.device));
    // The format is set while the pin is unconnected; the frame size checked at the end shows that
    // building the graph kept it.
    ASSERT_HRESULT_SUCCEEDED(ChooseFormat(g.device.get(), 5));  // RGB32 1280 x 720
    ASSERT_HRESULT_SUCCEEDED(g.Build(L"SimCam USB Webcam"));
    std::vector<CCounterRenderer::Frame> frames = g.Capture(2);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].width, 1280);
    EXPECT_EQ(frames[0].height, 720);
}

// What Wine's builder does with a format the renderer cannot take: the
// answer goes into the building notes; either way a graph that builds
// must deliver counted RGB32 frames.
TEST(SimCapGraph, OtherFormatsInFrontOfAnRgb32Renderer)
{
    ComInit com;
    const struct {
        int index;
        const char* name;
    } formats[] = {{0, "RGB24"}, {1, "MJPG"}, {3, "YUY2"}};
    for (const auto& f : formats) {
        // Created anew for each format, so the graph and device of one round are released before
        // the next begins, also after a continue.
        CaptureGraph g;
        ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_VideoInputDeviceCategory, L"SimCam USB Webcam", &g.device));
        ASSERT_HRESULT_SUCCEEDED(ChooseFormat(g.device.get(), f.index));
        HRESULT hr = g.Build(L"SimCam USB Webcam");
        std::printf("capture graph builder, %s source into an RGB32-only renderer: 0x%08lx\n", f.name,
                    static_cast<unsigned long>(hr));
        // A refused format is an accepted outcome; only a graph that was built has to deliver
        // frames.
        if (FAILED(hr))
            continue;
        std::vector<CCounterRenderer::Frame> frames = g.Capture(3);
        ASSERT_GE(frames.size(), 3u) << f.name;
        ExpectIncreasingCounters(frames);
    }
}

TEST(SimCapGraph, AGeometryRequestChangesTheDeliveredSize)
{
    ComInit com;
    CaptureGraph g;
    ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_VideoInputDeviceCategory, L"Sablon DS Camera K1", &g.device));
    ComPtr<IKsPropertySet> props;
    ASSERT_HRESULT_SUCCEEDED(g.device->QueryInterface(IID_IKsPropertySet, props.Out()));
    // Layout of the request: the set's GUID in bytes 0 to 15, the property id at 16, the flags at
    // 20, and five 32-bit values from 24 to 43. Bytes beyond those stay zero.
    BYTE request[kGeometryRequestSize] = {};
    std::memcpy(request, &PROPSETID_SablonKind1, 16);
    uint32_t head[] = {kGeometry, kFlagSet};
    int32_t values[] = {1, 16, 16, 800, 600};  // half size of an 800 x 600 window
    std::memcpy(request + 16, head, sizeof(head));
    std::memcpy(request + 24, values, sizeof(values));
    // The same buffer serves as instance data and as property data, as in the maker's other
    // requests.
    ASSERT_EQ(props->Set(PROPSETID_SablonKind1, kGeometry, request, sizeof(request), request, sizeof(request)), S_OK);
    ASSERT_HRESULT_SUCCEEDED(g.Build(L"Sablon DS Camera K1"));
    std::vector<CCounterRenderer::Frame> frames = g.Capture(3);
    ASSERT_GE(frames.size(), 3u);
    // The 800 x 600 window is halved in both directions by the first value of the request, giving
    // 400 x 300.
    EXPECT_EQ(frames[0].width, 400);
    EXPECT_EQ(frames[0].height, 300);
    ExpectIncreasingCounters(frames);
}

TEST(SimCapGraph, ADeviceRemovedWhileRunningAbortsTheStream)
{
    ComInit com;
    ControlKey control;
    // Makes the device vanish after three frames. It is set before Build, which creates the
    // device.
    control.SetDword(L"Sablon DS Camera K2", L"RemoveAfter", 3);
    CaptureGraph g;
    ASSERT_HRESULT_SUCCEEDED(g.Build(L"Sablon DS Camera K2"));
    ComPtr<IMediaControl> media;
    ASSERT_HRESULT_SUCCEEDED(g.graph->QueryInterface(IID_IMediaControl, media.Out()));
    ComPtr<IMediaEvent> events;
    ASSERT_HRESULT_SUCCEEDED(g.graph->QueryInterface(IID_IMediaEvent, events.Out()));
    ASSERT_HRESULT_SUCCEEDED(media->Run());
    // The stream ends (EC_COMPLETE through the renderer) and the graph hears
    // of the failure; the second is the one that says the device is gone.
    long aborted = 0;
    LONG_PTR reason = 0;
    // Bounds the wait: 200 rounds of at most 100 ms each end after about 20 s even if the abort
    // never comes. Other events, such as the completion, are read and passed over.
    for (int i = 0; i < 200 && aborted == 0; ++i) {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        // A timeout also ends up here; no event was delivered then, so there are no parameters to
        // free.
        if (events->GetEvent(&code, &p1, &p2, 100) != S_OK)
            continue;
        // The first parameter of EC_ERRORABORT is the error code, a plain number that stays valid
        // after the parameters are freed.
        if (code == EC_ERRORABORT)
            aborted = code, reason = p1;
        events->FreeEventParams(code, p1, p2);
    }
    media->Stop();
    EXPECT_EQ(aborted, EC_ERRORABORT);
    // The parameter is pointer-sized; the cast brings it back to the 32 bits of an HRESULT so that
    // the comparison also holds in a 64-bit build.
    EXPECT_EQ(static_cast<HRESULT>(reason), HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED));
    // The frames before the removal all arrive, and none follows them.
    EXPECT_EQ(g.renderer->Frames().size(), 3u);
}

}  // namespace
