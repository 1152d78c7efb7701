// The test source through Wine's AVI multiplexer and file writer; the
// file is checked with ffprobe and ffmpeg by check_avi_files.sh.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "TestSource_win.h"
#include "dshow_test_util_win.h"

namespace {

constexpr int kFrames = 12;

// The frames as a top-down BGR file, what ffmpeg gives back for them.
void WriteSourceFrames(const wchar_t* name, int frames, int width, int height)
{
    std::vector<BYTE> bits(static_cast<size_t>(width) * height * 4);
    FILE* f = _wfopen(name, L"wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < frames; ++i) {
        FillTestFrame(bits.data(), width, height, i);
        for (int y = height - 1; y >= 0; --y) {
            for (int x = 0; x < width; ++x)
                std::fwrite(&bits[(static_cast<size_t>(y) * width + x) * 4], 1, 3, f);
        }
    }
    std::fclose(f);
}

CTestSource* NewSource(IBaseFilter** filter)
{
    HRESULT hr = S_OK;
    auto* source = static_cast<CTestSource*>(CTestSource::CreateInstance(nullptr, &hr));
    if (source == nullptr || FAILED(hr))
        return nullptr;
    source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter));
    return source;
}

TEST(DShowGraphTest, SourceThroughAviMuxToFile)
{
    ComInit com;
    ComPtr<IGraphBuilder> graph;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.Out()));
    ComPtr<IBaseFilter> filter;
    CTestSource* source = NewSource(&filter);
    ASSERT_NE(source, nullptr);
    source->settings.frames = kFrames;
    source->settings.live = true;
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(filter.get(), L"Test Source"));
    ASSERT_HRESULT_SUCCEEDED(AddAviWriter(graph.get(), filter.get(), OutputPath(L"raw.avi")));
    EXPECT_EQ(RunToCompletion(graph.get()), EC_COMPLETE);
    WriteSourceFrames(L"source_frames.bgr24", kFrames, 320, 240);
}

// The filter's pins come and go with the filter: a pin keeps its filter
// alive and reports it, and the enumerator sees every pin.
TEST(DShowGraphTest, PinsBelongToTheirFilter)
{
    ComInit com;
    ComPtr<IBaseFilter> filter;
    ASSERT_NE(NewSource(&filter), nullptr);
    ComPtr<IEnumPins> pins;
    ASSERT_HRESULT_SUCCEEDED(filter->EnumPins(&pins));
    IPin* got[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(pins->Next(2, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    ComPtr<IPin> pin;
    *(&pin) = got[0];
    PIN_INFO info;
    ASSERT_HRESULT_SUCCEEDED(pin->QueryPinInfo(&info));
    EXPECT_EQ(info.pFilter, filter.get());
    EXPECT_STREQ(info.achName, L"Capture");
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    info.pFilter->Release();
    LPWSTR id = nullptr;
    ASSERT_HRESULT_SUCCEEDED(pin->QueryId(&id));
    ComPtr<IPin> found;
    EXPECT_HRESULT_SUCCEEDED(filter->FindPin(id, &found));
    EXPECT_EQ(found.get(), pin.get());
    CoTaskMemFree(id);
    ComPtr<IPin> missing;
    EXPECT_EQ(filter->FindPin(L"nothing", &missing), VFW_E_NOT_FOUND);

    FILTER_INFO finfo;
    ASSERT_HRESULT_SUCCEEDED(filter->QueryFilterInfo(&finfo));
    EXPECT_EQ(finfo.pGraph, nullptr);
    EXPECT_STREQ(finfo.achName, L"");
    CLSID clsid;
    ASSERT_HRESULT_SUCCEEDED(filter->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_DShowTestSource));
    // Releasing the filter first leaves the pin holding it.
    filter.Reset();
    PIN_DIRECTION dir;
    EXPECT_HRESULT_SUCCEEDED(pin->QueryDirection(&dir));
}

// Joining a graph names the filter; the graph's state reaches it.
TEST(DShowGraphTest, FilterFollowsGraphStates)
{
    ComInit com;
    ComPtr<IGraphBuilder> graph;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.Out()));
    ComPtr<IBaseFilter> filter;
    CTestSource* source = NewSource(&filter);
    ASSERT_NE(source, nullptr);
    // Finite: Wine's multiplexer crashes on a sample that arrives while the
    // graph stops it, and the graph stops it before our source.
    source->settings.frames = 3;
    source->settings.live = true;
    source->settings.width = 64;
    source->settings.height = 48;
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(filter.get(), L"Named Source"));
    FILTER_INFO info;
    ASSERT_HRESULT_SUCCEEDED(filter->QueryFilterInfo(&info));
    EXPECT_STREQ(info.achName, L"Named Source");
    EXPECT_EQ(info.pGraph, static_cast<IFilterGraph*>(graph.get()));
    if (info.pGraph != nullptr)
        info.pGraph->Release();
    ASSERT_HRESULT_SUCCEEDED(AddAviWriter(graph.get(), filter.get(), OutputPath(L"states.avi")));

    ComPtr<IMediaControl> control;
    ASSERT_HRESULT_SUCCEEDED(graph->QueryInterface(IID_IMediaControl, control.Out()));
    FILTER_STATE state;
    ASSERT_HRESULT_SUCCEEDED(control->Pause());
    ASSERT_HRESULT_SUCCEEDED(filter->GetState(0, &state));
    EXPECT_EQ(state, State_Paused);
    ASSERT_HRESULT_SUCCEEDED(control->Run());
    ASSERT_HRESULT_SUCCEEDED(filter->GetState(0, &state));
    EXPECT_EQ(state, State_Running);
    ComPtr<IReferenceClock> clock;
    EXPECT_HRESULT_SUCCEEDED(filter->GetSyncSource(&clock));
    EXPECT_TRUE(static_cast<bool>(clock));
    EXPECT_EQ(WaitForEnd(graph.get()), EC_COMPLETE);
    ASSERT_HRESULT_SUCCEEDED(control->Stop());
    ASSERT_HRESULT_SUCCEEDED(filter->GetState(0, &state));
    EXPECT_EQ(state, State_Stopped);
    // Stopped, the pins can be disconnected again.
    IPin* out = FirstPin(filter.get(), PINDIR_OUTPUT);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(graph->Disconnect(out), S_OK);
    ComPtr<IPin> peer;
    EXPECT_EQ(out->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    out->Release();
}

}  // namespace
