// The memory push source: its one format, the sample times it stamps and
// the rows it copies, seen by a sink behind it.
#include <gtest/gtest.h>

#include "capture_test_util_win.h"

namespace {

TEST(PushSource, OffersOneFormatRaisedToSixteenPixels)
{
    HRESULT hr = S_OK;
    CConvertSource* source = CConvertSource::Create(nullptr, &hr);
    ASSERT_NE(source, nullptr);
    ComPtr<IBaseFilter> filter;
    source->NonDelegatingQueryInterface(IID_IBaseFilter, filter.Out());
    EXPECT_EQ(source->GetPinCount(), 1);
    EXPECT_EQ(source->GetPin(1), nullptr);
    EXPECT_STREQ(source->GetPin(0)->Name(), L"Video");
    EXPECT_EQ(source->SetFormat(8, 8, 32), 0);
    COutput* pin = source->Output();
    CMediaType mt;
    ASSERT_EQ(pin->GetMediaType(0, &mt), S_OK);
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
    EXPECT_EQ(vih->bmiHeader.biWidth, 16);
    EXPECT_EQ(vih->bmiHeader.biHeight, 16);
    EXPECT_EQ(vih->bmiHeader.biSizeImage, 16u * 64u);  // stride 64
    EXPECT_EQ(pin->m_nStride, 64);
    EXPECT_NE(vih->AvgTimePerFrame, 0);  // Wine's multiplexer divides by it
    EXPECT_TRUE(IsEqualGUID(*mt.Subtype(), MEDIASUBTYPE_RGB32));
    CMediaType none;
    EXPECT_EQ(pin->GetMediaType(1, &none), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(pin->GetMediaType(-1, &none), E_INVALIDARG);

    // The check: the right size passes whichever way up; anything else fails.
    auto* check = reinterpret_cast<VIDEOINFOHEADER*>(mt.Format());
    check->bmiHeader.biHeight = -16;
    EXPECT_EQ(pin->CheckMediaType(&mt), S_OK);
    check->bmiHeader.biWidth = 17;
    EXPECT_EQ(pin->CheckMediaType(&mt), E_INVALIDARG);
    check->bmiHeader.biWidth = 16;
    mt.SetSubtype(&MEDIASUBTYPE_RGB565);
    EXPECT_EQ(pin->CheckMediaType(&mt), E_INVALIDARG);
    EXPECT_EQ(pin->CheckMediaType(nullptr), E_POINTER);
    source->SetFormat(753, 20, 24);
    EXPECT_EQ(pin->m_nStride, 2260);
}

// Times restart at every Run; a 24-bit row of 753 pixels is 2259 bytes and
// the first source row lands in the sample's last row.
TEST(PushSource, StampsTimesFromTheFirstFrameAfterRun)
{
    ComInit com;
    HRESULT hr = S_OK;
    auto* sink = new CKeepingSink(&hr);
    ComPtr<IBaseFilter> sink_filter;
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, sink_filter.Out());
    PushGraph g;
    const int w = 753, h = 16, stride = 2260;
    ASSERT_TRUE(g.Build(w, h, 24, sink_filter.get()));
    std::vector<BYTE> frame(static_cast<size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y)
        memset(&frame[static_cast<size_t>(y) * stride], 1 + y, 2259);
    ASSERT_HRESULT_SUCCEEDED(g.control->Run());
    EXPECT_EQ(g.source->Deliver(frame.data(), stride, 5000, 5040), S_OK);
    EXPECT_EQ(g.source->Deliver(frame.data(), stride, 5040, 5040), S_OK);
    g.control->Stop();
    g.source->SetTimeOffset(20);
    ASSERT_HRESULT_SUCCEEDED(g.control->Run());
    EXPECT_EQ(g.source->Deliver(frame.data(), stride, 9000, 9100), S_OK);
    g.control->Stop();
    std::vector<CKeepingSink::Sample> got = sink->Samples();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].start, 0);
    EXPECT_EQ(got[0].end, 400000);
    EXPECT_EQ(got[1].start, 400000);
    EXPECT_EQ(got[2].start, 200000);
    EXPECT_EQ(got[2].end, 1200000);
    ASSERT_EQ(got[0].bytes.size(), static_cast<size_t>(stride) * h);
    for (int row = 0; row < h; ++row) {
        const BYTE* r = &got[0].bytes[static_cast<size_t>(row) * stride];
        EXPECT_EQ(r[0], h - row);
        EXPECT_EQ(r[2258], h - row);
    }
    // Stopped, nothing is delivered and the frame is lost.
    EXPECT_TRUE(FAILED(g.source->Deliver(frame.data(), stride, 9200, 9300)));
}

}  // namespace
