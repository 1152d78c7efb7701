// The MJPEG compressor as the recorder uses it: created by its class
// identifier from the registered server, quality through
// IAMVideoCompression, behind the test source and in front of Wine's AVI
// multiplexer. check_avi_files.sh decodes the files with ffmpeg.
#include <gtest/gtest.h>

#include <cwchar>

#include "TestSource_win.h"
#include "dshow_test_util_win.h"

namespace {

// A finite number, so the stream ends by itself and EC_COMPLETE can arrive.
constexpr int kFrames = 12;

// Holds a graph with the source and the compressor added but not connected, so a test can still
// change the source's settings and the quality before it joins them.
struct EncoderGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source_filter;
    ComPtr<IBaseFilter> encoder;
    // Holds no reference; valid as long as source_filter is.
    CTestSource* source = nullptr;

    // Returns void because the fatal assertions need it. They leave only this method, so callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    void Build()
    {
        ASSERT_HRESULT_SUCCEEDED(
            CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.Out()));
        HRESULT hr = S_OK;
        source = static_cast<CTestSource*>(CTestSource::CreateInstance(nullptr, &hr));
        ASSERT_NE(source, nullptr);
        source->NonDelegatingQueryInterface(IID_IBaseFilter, source_filter.Out());
        source->settings.frames = kFrames;
        source->settings.live = true;
        ASSERT_HRESULT_SUCCEEDED(
            CoCreateInstance(CLSID_MJPGEnc, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, encoder.Out()))
            << "the compressor is registered with regsvr32 before the tests";
        ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(source_filter.get(), L"Mem Source Filter"));
        ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(encoder.get(), L"MJpeg Encoder"));
    }

    // The interface belongs to the output pin, not to the filter. It carries its own reference, so
    // the pin can be released at once.
    HRESULT Compression(IAMVideoCompression** out)
    {
        IPin* pin = FirstPin(encoder.get(), PINDIR_OUTPUT);
        if (pin == nullptr)
            return E_FAIL;
        HRESULT hr = pin->QueryInterface(IID_IAMVideoCompression, reinterpret_cast<void**>(out));
        pin->Release();
        return hr;
    }
};

LONGLONG FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    // The high half is widened before the shift, which would otherwise overflow 32 bits. A missing
    // file gives -1 above.
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

TEST(DShowMjpegTest, QualityRoundTripsAndOtherSettingsAreNotImplemented)
{
    ComInit com;
    EncoderGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build());
    ComPtr<IAMVideoCompression> compression;
    ASSERT_HRESULT_SUCCEEDED(g.Compression(&compression));
    // The widened floats, such as 0.8f, differ slightly from the double 0.8. They must come back
    // exactly, so the quality may not be rounded when it is stored.
    for (double q : {1.0, double{0.8f}, double{0.6f}, 0.0, 0.123}) {
        ASSERT_HRESULT_SUCCEEDED(compression->put_Quality(q));
        // Outside the valid range, so a call that leaves it untouched is noticed.
        double got = -5;
        ASSERT_HRESULT_SUCCEEDED(compression->get_Quality(&got));
        EXPECT_EQ(got, q);
    }
    EXPECT_EQ(compression->put_Quality(1.5), E_INVALIDARG);
    EXPECT_HRESULT_SUCCEEDED(compression->put_Quality(-1));  // the default

    WCHAR description[128] = {};
    // Counted in bytes both ways: 256 go in for 128 characters, and the length used comes back,
    // terminator included.
    int description_size = sizeof(description);
    int version_size = 0;
    double default_quality = 0;
    LONG capabilities = 0;
    ASSERT_HRESULT_SUCCEEDED(compression->GetInfo(nullptr, &version_size, description, &description_size, nullptr,
                                                  nullptr, &default_quality, &capabilities));
    EXPECT_GT(version_size, 0);
    EXPECT_NE(wcsstr(description, L"MJPEG"), nullptr);
    EXPECT_EQ(description_size, static_cast<int>((wcslen(description) + 1) * sizeof(WCHAR)));
    EXPECT_EQ(default_quality, 0.75);
    EXPECT_EQ(capabilities, CompressionCaps_CanQuality);

    // Only quality is reported as a capability, and the remaining methods must agree with that.
    LONG value = 0;
    DWORDLONG size = 0;
    EXPECT_EQ(compression->put_KeyFrameRate(1), E_NOTIMPL);
    EXPECT_EQ(compression->get_KeyFrameRate(&value), E_NOTIMPL);
    EXPECT_EQ(compression->put_PFramesPerKeyFrame(1), E_NOTIMPL);
    EXPECT_EQ(compression->get_PFramesPerKeyFrame(&value), E_NOTIMPL);
    EXPECT_EQ(compression->put_WindowSize(1), E_NOTIMPL);
    EXPECT_EQ(compression->get_WindowSize(&size), E_NOTIMPL);
    EXPECT_EQ(compression->OverrideKeyFrame(1), E_NOTIMPL);
    EXPECT_EQ(compression->OverrideFrameSize(1, 1), E_NOTIMPL);
}

TEST(DShowMjpegTest, RecordsMjpegAviAtTwoQualities)
{
    ComInit com;
    LONGLONG sizes[2] = {};
    const wchar_t* names[2] = {L"mjpeg_q100.avi", L"mjpeg_q60.avi"};
    const float qualities[2] = {1.0f, 0.6f};  // what the recorder passes
    for (int i = 0; i < 2; ++i) {
        // Built anew in each round, so the second file shares no filter or setting with the first.
        EncoderGraph g;
        ASSERT_NO_FATAL_FAILURE(g.Build());
        ComPtr<IAMVideoCompression> compression;
        ASSERT_HRESULT_SUCCEEDED(g.Compression(&compression));
        ASSERT_HRESULT_SUCCEEDED(compression->put_Quality(qualities[i]));
        // Must come before AddAviWriter, because the compressor offers no output type until its
        // input is connected.
        ASSERT_HRESULT_SUCCEEDED(ConnectFilters(g.graph.get(), g.source_filter.get(), g.encoder.get()));
        std::wstring path = OutputPath(names[i]);
        ASSERT_HRESULT_SUCCEEDED(AddAviWriter(g.graph.get(), g.encoder.get(), path));
        EXPECT_EQ(RunToCompletion(g.graph.get()), EC_COMPLETE);
        // Read after RunToCompletion has stopped the graph, when the file is no longer growing.
        sizes[i] = FileSize(path);
    }
    // Rules out the -1 of a missing file; with the next line it covers both files.
    EXPECT_GT(sizes[1], 0);
    EXPECT_GT(sizes[0], sizes[1]);
}

// A sample shorter than its frame cannot be encoded: the graph hears of
// it as an error abort, and nothing crashes.
TEST(DShowMjpegTest, ShortSampleAbortsTheStream)
{
    ComInit com;
    EncoderGraph g;
    ASSERT_NO_FATAL_FAILURE(g.Build());
    // Lies within the 12 frames, so the stream starts normally and reaches the short sample.
    g.source->settings.short_frame = 3;
    ASSERT_HRESULT_SUCCEEDED(ConnectFilters(g.graph.get(), g.source_filter.get(), g.encoder.get()));
    ASSERT_HRESULT_SUCCEEDED(AddAviWriter(g.graph.get(), g.encoder.get(), OutputPath(L"aborted.avi")));
    // The exact code matters: EC_COMPLETE would mean the short sample passed unnoticed, and 0 that
    // no end event came.
    EXPECT_EQ(RunToCompletion(g.graph.get()), EC_ERRORABORT);
}

}  // namespace
