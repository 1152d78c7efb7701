// The renderer base behind the test source: every sample once and in
// order, at its time with a clock and at once without, end of stream to
// the renderer and the graph, and Stop waiting for a sample being rendered.
#include <gtest/gtest.h>

#include <streams.h>

#include <initguid.h>

#include "TestRenderer_win.h"
#include "TestSource_win.h"
#include "dshow_test_util_win.h"

CTestRenderer::CTestRenderer(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseRenderer(CLSID_DShowTestRenderer, NAME("test renderer"), pUnk, phr)
{
    entered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    release = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

CTestRenderer::~CTestRenderer()
{
    CloseHandle(entered);
    CloseHandle(release);
}

HRESULT CTestRenderer::CheckMediaType(const CMediaType* pmt)
{
    CheckPointer(pmt, E_POINTER);
    if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Video) || !IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_RGB32) ||
        !IsEqualGUID(*pmt->FormatType(), FORMAT_VideoInfo)) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CTestRenderer::DoRenderSample(IMediaSample* pMediaSample)
{
    InterlockedExchange(&rendering, 1);
    if (m_bHold) {
        m_bHold = false;
        SetEvent(entered);
        WaitForSingleObject(release, INFINITE);
    }
    BYTE* bits = nullptr;
    pMediaSample->GetPointer(&bits);
    Rendered r{bits[2], -1, -1};
    REFERENCE_TIME end;
    if (FAILED(pMediaSample->GetTime(&r.start, &end)))
        r.start = -1;
    CRefTime now;
    if (StreamTime(now) == S_OK)
        r.rendered = now;
    {
        CAutoLock lock(&m_ListLock);
        m_Samples.push_back(r);
    }
    InterlockedExchange(&rendering, 0);
    return S_OK;
}

HRESULT CTestRenderer::EndOfStream()
{
    ++m_cEndOfStream;
    return CBaseRenderer::EndOfStream();
}

HRESULT CTestRenderer::Active()
{
    ++m_cActive;
    return S_OK;
}

HRESULT CTestRenderer::Inactive()
{
    ++m_cInactive;
    return S_OK;
}

std::vector<CTestRenderer::Rendered> CTestRenderer::Samples()
{
    CAutoLock lock(&m_ListLock);
    return m_Samples;
}

namespace {

struct RendererGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source_filter;
    ComPtr<IBaseFilter> renderer_filter;
    CTestSource* source = nullptr;
    CTestRenderer* renderer = nullptr;

    void Build(int frames, bool timestamps, LONGLONG frame_time = 400000, bool live = false)
    {
        ASSERT_HRESULT_SUCCEEDED(
            CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.Out()));
        HRESULT hr = S_OK;
        source = static_cast<CTestSource*>(CTestSource::CreateInstance(nullptr, &hr));
        ASSERT_NE(source, nullptr);
        source->NonDelegatingQueryInterface(IID_IBaseFilter, source_filter.Out());
        source->settings.frames = frames;
        source->settings.timestamps = timestamps;
        source->settings.frame_time = frame_time;
        source->settings.live = live;
        source->settings.width = 64;
        source->settings.height = 48;
        renderer = new CTestRenderer(nullptr, &hr);
        ASSERT_HRESULT_SUCCEEDED(hr);
        renderer->NonDelegatingQueryInterface(IID_IBaseFilter, renderer_filter.Out());
        ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(source_filter.get(), L"Source"));
        ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(renderer_filter.get(), L"Renderer"));
        ASSERT_HRESULT_SUCCEEDED(ConnectFilters(graph.get(), source_filter.get(), renderer_filter.get()));
    }
};

void ExpectEveryFrameInOrder(const std::vector<CTestRenderer::Rendered>& samples, int frames)
{
    ASSERT_EQ(static_cast<int>(samples.size()), frames);
    for (int i = 0; i < frames; ++i)
        EXPECT_EQ(samples[i].index, i);
}

TEST(DShowRendererTest, RendersEverySampleAtItsTimeAndCompletes)
{
    ComInit com;
    RendererGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build(15, true));
    EXPECT_EQ(RunToCompletion(g.graph.get()), EC_COMPLETE);
    auto samples = g.renderer->Samples();
    ExpectEveryFrameInOrder(samples, 15);
    for (const auto& s : samples) {
        ASSERT_GE(s.rendered, 0) << "the graph gave the renderer a clock";
        // Never early: a sample is shown once the clock reaches its start
        // (less a millisecond for the clock's own granularity).
        EXPECT_GE(s.rendered, s.start - 10000) << "frame " << s.index;
    }
    EXPECT_EQ(g.renderer->EndOfStreamCount(), 1);
    EXPECT_EQ(g.renderer->ActiveCount(), 1);
    EXPECT_EQ(g.renderer->InactiveCount(), 1);
}

// A live source cues nothing while paused: the renderer's pause must not
// hold up the run, and the frames keep their pace.
TEST(DShowRendererTest, LiveSourceRunsWithoutCueing)
{
    ComInit com;
    RendererGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build(10, true, 400000, true));
    EXPECT_EQ(RunToCompletion(g.graph.get()), EC_COMPLETE);
    ExpectEveryFrameInOrder(g.renderer->Samples(), 10);
}

// Without a clock nothing waits: frames ten seconds apart all arrive at once.
TEST(DShowRendererTest, RendersAtOnceWithoutClock)
{
    ComInit com;
    RendererGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build(8, true, 10 * 10000000LL));
    ComPtr<IMediaFilter> media;
    ASSERT_HRESULT_SUCCEEDED(g.graph->QueryInterface(IID_IMediaFilter, media.Out()));
    ASSERT_HRESULT_SUCCEEDED(media->SetSyncSource(nullptr));
    EXPECT_EQ(RunToCompletion(g.graph.get()), EC_COMPLETE);
    ExpectEveryFrameInOrder(g.renderer->Samples(), 8);
}

// Samples without times render as they come, clock or not.
TEST(DShowRendererTest, RendersUntimedSamplesAtOnce)
{
    ComInit com;
    RendererGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build(8, false));
    EXPECT_EQ(RunToCompletion(g.graph.get()), EC_COMPLETE);
    auto samples = g.renderer->Samples();
    ExpectEveryFrameInOrder(samples, 8);
    for (const auto& s : samples)
        EXPECT_EQ(s.start, -1);
}

DWORD WINAPI StopGraph(LPVOID param)
{
    auto* control = static_cast<IMediaControl*>(param);
    return static_cast<DWORD>(control->Stop());
}

TEST(DShowRendererTest, StopWaitsForTheSampleBeingRendered)
{
    ComInit com;
    RendererGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build(1000000, false));
    g.renderer->HoldNextSample();
    ComPtr<IMediaControl> control;
    ASSERT_HRESULT_SUCCEEDED(g.graph->QueryInterface(IID_IMediaControl, control.Out()));
    ASSERT_HRESULT_SUCCEEDED(control->Run());
    ASSERT_EQ(WaitForSingleObject(g.renderer->entered, 30000), WAIT_OBJECT_0);

    HANDLE stopper = CreateThread(nullptr, 0, StopGraph, control.get(), 0, nullptr);
    ASSERT_NE(stopper, nullptr);
    // Stop has to wait while the sample is inside DoRenderSample.
    EXPECT_EQ(WaitForSingleObject(stopper, 300), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(g.renderer->rendering, 1);
    SetEvent(g.renderer->release);
    ASSERT_EQ(WaitForSingleObject(stopper, 30000), WAIT_OBJECT_0);
    DWORD stopResult = 1;
    GetExitCodeThread(stopper, &stopResult);
    CloseHandle(stopper);
    EXPECT_EQ(stopResult, static_cast<DWORD>(S_OK));
    EXPECT_EQ(g.renderer->rendering, 0);
    auto samples = g.renderer->Samples();
    ASSERT_FALSE(samples.empty());
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(samples[i].index, static_cast<int>(i % 256));
    // Stopped means stopped: nothing more arrives.
    size_t count = samples.size();
    Sleep(100);
    EXPECT_EQ(g.renderer->Samples().size(), count);
}

// Paused, the renderer holds the first sample; the pause completes once it
// is there, and nothing is rendered before Run.
TEST(DShowRendererTest, PauseCuesTheFirstSample)
{
    ComInit com;
    RendererGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build(5, true));
    ComPtr<IMediaControl> control;
    ASSERT_HRESULT_SUCCEEDED(g.graph->QueryInterface(IID_IMediaControl, control.Out()));
    control->Pause();
    FILTER_STATE state;
    EXPECT_EQ(g.renderer_filter->GetState(10000, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    Sleep(50);
    EXPECT_TRUE(g.renderer->Samples().empty());
    EXPECT_EQ(RunToCompletion(g.graph.get()), EC_COMPLETE);
    ExpectEveryFrameInOrder(g.renderer->Samples(), 5);
}

}  // namespace

namespace {

// A file plays through the renderer as a video player plays it: Wine's
// source and splitter in front, seeking and the duration through the
// graph, which asks the renderer, which asks upstream.
TEST(DShowRendererTest, PlaysAFileAndSeeksThroughTheRenderer)
{
    ComInit com;
    std::wstring path = OutputPath(L"play.avi");
    {
        ComPtr<IGraphBuilder> writer_graph;
        ASSERT_HRESULT_SUCCEEDED(
            CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, writer_graph.Out()));
        HRESULT hr = S_OK;
        auto* source = static_cast<CTestSource*>(CTestSource::CreateInstance(nullptr, &hr));
        ComPtr<IBaseFilter> source_filter;
        source->NonDelegatingQueryInterface(IID_IBaseFilter, source_filter.Out());
        source->settings.frames = 10;
        source->settings.width = 64;
        source->settings.height = 48;
        ASSERT_HRESULT_SUCCEEDED(writer_graph->AddFilter(source_filter.get(), L"Source"));
        ASSERT_HRESULT_SUCCEEDED(AddAviWriter(writer_graph.get(), source_filter.get(), path));
        ASSERT_EQ(RunToCompletion(writer_graph.get()), EC_COMPLETE);
    }

    ComPtr<IGraphBuilder> graph;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.Out()));
    ComPtr<IBaseFilter> file;
    ASSERT_HRESULT_SUCCEEDED(graph->AddSourceFilter(path.c_str(), L"File", &file));
    HRESULT hr = S_OK;
    auto* renderer = new CTestRenderer(nullptr, &hr);
    ComPtr<IBaseFilter> renderer_filter;
    renderer->NonDelegatingQueryInterface(IID_IBaseFilter, renderer_filter.Out());
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(renderer_filter.get(), L"SampleGrabber"));
    IPin* out = FirstPin(file.get(), PINDIR_OUTPUT);
    IPin* in = FirstPin(renderer_filter.get(), PINDIR_INPUT);
    ASSERT_TRUE(out != nullptr && in != nullptr);
    hr = graph->Connect(out, in);
    out->Release();
    in->Release();
    ASSERT_HRESULT_SUCCEEDED(hr);

    ComPtr<IMediaSeeking> seeking;
    ASSERT_HRESULT_SUCCEEDED(graph->QueryInterface(IID_IMediaSeeking, seeking.Out()));
    LONGLONG duration = 0;
    ASSERT_HRESULT_SUCCEEDED(seeking->GetDuration(&duration));
    EXPECT_EQ(duration, 10 * 400000LL);
    EXPECT_EQ(RunToCompletion(graph.get()), EC_COMPLETE);
    ExpectEveryFrameInOrder(renderer->Samples(), 10);

    // From the middle: the second half again.
    LONGLONG middle = duration / 2;
    ASSERT_HRESULT_SUCCEEDED(
        seeking->SetPositions(&middle, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    EXPECT_EQ(RunToCompletion(graph.get()), EC_COMPLETE);
    auto samples = renderer->Samples();
    ASSERT_GT(samples.size(), 10u);
    EXPECT_EQ(samples[10].index, 5);
    EXPECT_EQ(samples.back().index, 9);
}

}  // namespace
