// The recorder end to end: buffered and live recordings through Wine's AVI
// multiplexer into files (read back here and by check_avi_files.sh), the
// region, the time stamp, raw frames, sound sources and the failures it
// reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "ConvertorImpl_win.h"
#include "device/image/SablonImage.h"
#include "capture_test_util_win.h"
#include "platform/drivers/capture/tests/simcap_test_util_win.h"

namespace {

struct RecorderDeleter {
    void operator()(CConvertor* r) const { CConvertor::Release(r); }
};
using Recorder = std::unique_ptr<CConvertorImpl, RecorderDeleter>;

Recorder NewRecorder() { return Recorder(static_cast<CConvertorImpl*>(CConvertor::Create())); }

// A 32-bit frame whose every byte is its index.
std::vector<BYTE> IndexFrame(int width, int height, int index)
{
    return std::vector<BYTE>(static_cast<size_t>(width) * height * 4, static_cast<BYTE>(index));
}

std::wstring Fresh(const wchar_t* name)
{
    std::wstring path = OutputPath(name);
    DeleteFileW(path.c_str());
    return path;
}

// Keeps 0, 100, ... 11000 ms of 30 x 20 frames for 10 s and burns them.
void BurnBuffered(int format, const wchar_t* name)
{
    ComInit com;
    MessageLog messages;
    Recorder r = NewRecorder();
    RecordingObserver observer;
    r->m_bLiveMode = 0;
    r->m_pObserver = &observer;
    r->SetVideoSize(30, 20, 32);
    r->SetMovieFormat(format);
    r->SetDuration(10000);
    ASSERT_EQ(r->Start(), 1);
    for (int i = 0; i <= 110; ++i) {
        std::vector<BYTE> frame = IndexFrame(30, 20, i);
        ASSERT_EQ(r->Write(frame.data(), 30 * 4, i * 100), 1);
    }
    EXPECT_EQ(r->m_Frames.Count(), 101u);
    EXPECT_EQ(r->GetDuration(), 10000);
    r->SetFileName(Fresh(name).c_str());
    ASSERT_EQ(r->Burn(), 1);
    ASSERT_TRUE(observer.WaitForEnd());
    EXPECT_EQ(r->Stop(), 1);
    EXPECT_TRUE(MessageLog::Texts().empty());
    // Plays as long as it was recorded: 100 frames 100 ms apart, the newest
    // for 34 ms.
    AviContents avi;
    ASSERT_TRUE(ReadAvi(OutputPath(name), &avi));
    ASSERT_TRUE(avi.timed);
    EXPECT_EQ(avi.timing.length, 101u);
    EXPECT_NEAR(avi.Seconds(), 10.034, 0.001);
    CAutoLock l(&observer.lock);
    ASSERT_FALSE(observer.progress.empty());
    EXPECT_EQ(observer.progress.back(), 100);
    EXPECT_EQ(observer.progress.size(), 101u);
    for (size_t i = 1; i < observer.progress.size(); ++i)
        EXPECT_LE(observer.progress[i - 1], observer.progress[i]);
    ASSERT_GE(observer.states.size(), 2u);
    EXPECT_EQ(observer.states.front(), std::make_pair(0, 1));
    EXPECT_EQ(observer.states.back(), std::make_pair(1, 0));
}

TEST(Recorder, BufferedUncompressedWritesTheLastTenSecondsOldestFirst)
{
    BurnBuffered(0, L"buffered_raw.avi");
    AviContents avi;
    ASSERT_TRUE(ReadAvi(OutputPath(L"buffered_raw.avi"), &avi));
    // Every held frame, the newest included.
    ASSERT_EQ(avi.frames.size(), 101u);
    for (size_t i = 0; i < avi.frames.size(); ++i) {
        ASSERT_EQ(avi.frames[i].size(), 30u * 20 * 4);
        EXPECT_EQ(avi.frames[i][0], 10 + i);
    }
}

TEST(Recorder, BufferedMjpeg) { BurnBuffered(1, L"buffered_mjpeg.avi"); }

TEST(Recorder, BurnNeedsTwoHeldFrames)
{
    ComInit com;
    MessageLog messages;
    Recorder r = NewRecorder();
    r->m_bLiveMode = 0;
    r->SetVideoSize(30, 20, 32);
    ASSERT_EQ(r->Start(), 1);
    std::vector<BYTE> frame = IndexFrame(30, 20, 1);
    r->Write(frame.data(), 120, 0);
    r->SetFileName(Fresh(L"one_frame.avi").c_str());
    EXPECT_EQ(r->Burn(), 0);
    EXPECT_EQ(r->m_nState, RecorderError);
    EXPECT_FALSE(FileExists(OutputPath(L"one_frame.avi")));
    r->Stop();
}

// Live: each frame is written when the next arrives, and the last one when
// the recording stops.
TEST(Recorder, LiveWritesEachFrameWhenTheNextArrives)
{
    ComInit com;
    MessageLog messages;
    Recorder r = NewRecorder();
    r->SetVideoSize(30, 20, 32);
    r->SetMovieFormat(0);
    r->SetFileName(Fresh(L"live.avi").c_str());
    ASSERT_EQ(r->Start(), 1);
    EXPECT_EQ(r->m_nState, RecorderRunning);
    for (int i = 0; i < 5; ++i) {
        std::vector<BYTE> frame = IndexFrame(30, 20, 40 + i);
        ASSERT_EQ(r->Write(frame.data(), 120, 1000 + 40 * (i / 2)), 1);  // pairs of equal times
    }
    EXPECT_EQ(r->Stop(), 1);
    EXPECT_EQ(r->m_nState, RecorderIdle);
    EXPECT_EQ(r->m_pGraph, nullptr);
    AviContents avi;
    ASSERT_TRUE(ReadAvi(OutputPath(L"live.avi"), &avi));
    ASSERT_EQ(avi.frames.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(avi.frames[i][0], 40 + i);
}

// A camera delivering 8 or 12 frames a second is played back at that
// speed, not at the 30 frames a second stamped before the first frame.
TEST(Recorder, LivePlaybackLastsAsLongAsTheRecording)
{
    ComInit com;
    const int intervals[] = {125, 83};
    for (int interval : intervals) {
        MessageLog messages;
        Recorder r = NewRecorder();
        r->SetVideoSize(30, 20, 32);
        r->SetMovieFormat(interval == 125 ? 0 : 1);
        r->SetFileName(Fresh(L"live_rate.avi").c_str());
        ASSERT_EQ(r->Start(), 1);
        for (int i = 0; i < 12; ++i) {
            std::vector<BYTE> frame = IndexFrame(30, 20, i);
            ASSERT_EQ(r->Write(frame.data(), 120, 5000 + i * interval), 1);
        }
        EXPECT_EQ(r->Stop(), 1);
        EXPECT_EQ(r->m_nFramesWritten, 12);
        AviContents avi;
        ASSERT_TRUE(ReadAvi(OutputPath(L"live_rate.avi"), &avi));
        ASSERT_EQ(avi.frames.size(), 12u);
        ASSERT_TRUE(avi.timed);
        // From the first frame's start to the last one's end (34 ms after it).
        EXPECT_NEAR(avi.Seconds(), (11 * interval + 34) / 1000.0, 0.001) << interval;
        EXPECT_TRUE(MessageLog::Texts().empty());
    }
}

// A recording that got no frame leaves no file a player cannot open, and
// says so; a buffered one of fewer than two frames says so too.
TEST(Recorder, ARecordingWithoutFramesSavesNothingAndSaysSo)
{
    ComInit com;
    {
        MessageLog messages;
        Recorder r = NewRecorder();
        r->SetVideoSize(30, 20, 32);
        r->SetMovieFormat(0);
        std::wstring path = Fresh(L"no_frame.avi");
        r->SetFileName(path.c_str());
        ASSERT_EQ(r->Start(), 1);
        EXPECT_EQ(r->Stop(), 1);
        EXPECT_EQ(r->m_nFramesWritten, 0);
        EXPECT_FALSE(FileExists(path));
        ASSERT_EQ(MessageLog::Texts().size(), 1u);
        EXPECT_NE(MessageLog::Texts()[0].find(L"nothing was saved"), std::wstring::npos);
        EXPECT_NE(MessageLog::Texts()[0].find(path), std::wstring::npos);
    }
    for (int held = 0; held < 2; ++held) {
        MessageLog messages;
        Recorder r = NewRecorder();
        r->m_bLiveMode = 0;
        r->SetVideoSize(30, 20, 32);
        ASSERT_EQ(r->Start(), 1);
        std::vector<BYTE> frame = IndexFrame(30, 20, 1);
        if (held == 1)
            r->Write(frame.data(), 120, 0);
        r->SetFileName(Fresh(L"few_frames.avi").c_str());
        EXPECT_EQ(r->Burn(), 0);
        EXPECT_FALSE(FileExists(OutputPath(L"few_frames.avi")));
        ASSERT_EQ(MessageLog::Texts().size(), 1u) << held;
        EXPECT_NE(MessageLog::Texts()[0].find(L"nothing was saved"), std::wstring::npos) << held;
        r->Stop();
    }
}

// The recorder's own source, moved in front of a keeping sink once the
// graph is built, shows the times live mode gives each frame.
TEST(Recorder, LiveFramesEndWhereTheNextBeginsOr34msLater)
{
    ComInit com;
    MessageLog messages;
    Recorder r = NewRecorder();
    r->SetVideoSize(30, 20, 32);
    r->SetMovieFormat(0);
    r->SetFileName(Fresh(L"live_times.avi").c_str());
    ASSERT_EQ(r->Start(), 1);
    IGraphBuilder* graph = r->m_pGraph;
    r->m_pControl->Stop();
    ComPtr<IBaseFilter> mux, writer;
    ASSERT_HRESULT_SUCCEEDED(graph->FindFilterByName(L"AVI Muxer", &mux));
    ASSERT_HRESULT_SUCCEEDED(graph->FindFilterByName(L"File Writer", &writer));
    ASSERT_HRESULT_SUCCEEDED(graph->RemoveFilter(mux.get()));
    ASSERT_HRESULT_SUCCEEDED(graph->RemoveFilter(writer.get()));
    HRESULT hr = S_OK;
    auto* sink = new CKeepingSink(&hr);
    ComPtr<IBaseFilter> sink_filter;
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, sink_filter.Out());
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(sink_filter.get(), L"Sink"));
    ASSERT_HRESULT_SUCCEEDED(ConnectFilters(graph, r->m_pSourceFilter, sink_filter.get()));
    ComPtr<IMediaFilter> media;
    ASSERT_HRESULT_SUCCEEDED(graph->QueryInterface(IID_IMediaFilter, media.Out()));
    media->SetSyncSource(nullptr);
    ASSERT_HRESULT_SUCCEEDED(r->m_pControl->Run());
    const int64_t times[] = {1000, 1000, 1100, 1150};
    for (int64_t t : times) {
        std::vector<BYTE> frame = IndexFrame(30, 20, static_cast<int>(t / 10));
        ASSERT_EQ(r->Write(frame.data(), 120, t), 1);
    }
    r->Stop();
    std::vector<CKeepingSink::Sample> got = sink->Samples();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].start, 0);
    EXPECT_EQ(got[0].end, 340000);  // equal times: 34 ms
    EXPECT_EQ(got[1].start, 0);
    EXPECT_EQ(got[1].end, 1000000);
    EXPECT_EQ(got[2].start, 1000000);
    EXPECT_EQ(got[2].end, 1500000);
    EXPECT_EQ(got[2].bytes[0], 110);
    EXPECT_EQ(got[3].start, 1500000);  // the last frame, written at stop
    EXPECT_EQ(got[3].end, 1840000);
    EXPECT_EQ(got[3].bytes[0], 115);
}

struct RegionCase {
    RECT rect;
    int width, height;  // of the recording
    int region_on;      // after Start
};

// Background grey 0x30; the time stamp in a colour of its own.
TEST(Recorder, RegionsAndTheTimeStamp)
{
    ComInit com;
    const int W = 64, H = 48;
    const RegionCase cases[] = {
        {{10, 10, 21, 40}, W, H, 0},  // 11 pixels wide: the whole frame
        {{30, 20, 50, 40}, 20, 20, 1},
        {{52, 36, 64, 48}, 16, 16, 1},  // 12 x 12 at the bottom edge, in the 16 x 16 format
    };
    int n = 0;
    for (const RegionCase& c : cases) {
        MessageLog messages;
        Recorder r = NewRecorder();
        r->SetVideoSize(W, H, 32);
        r->SetMovieFormat(0);
        r->SetRegion(1, &c.rect);
        r->m_nTimeStampSize = 12;
        r->SetTimeStampColor(20, 200, 90);
        ASSERT_TRUE(r->SetTimeStampFont(L"" LENSMARK_FONT));
        wchar_t name[32];
        swprintf(name, 32, L"region_%d.avi", n++);
        r->SetFileName(Fresh(name).c_str());
        ASSERT_EQ(r->Start(), 1);
        EXPECT_EQ(r->m_bRegion, c.region_on);
        std::vector<BYTE> frame(W * H * 4, 0x30);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(r->Write(frame.data(), W * 4, i * 40), 1);
        r->Stop();
        EXPECT_TRUE(MessageLog::Texts().empty());
        AviContents avi;
        ASSERT_TRUE(ReadAvi(OutputPath(name), &avi));
        ASSERT_EQ(avi.frames.size(), 3u);
        ASSERT_EQ(avi.frames[0].size(), static_cast<size_t>(c.width) * c.height * 4);
        // Rows are stored bottom-up; y counts from the picture's top.
        const std::vector<BYTE>& f = avi.frames[0];
        int min_x = 1 << 20, min_y = 1 << 20, coloured = 0;
        int picture_w = c.region_on ? c.rect.right - c.rect.left : W;
        int picture_h = c.region_on ? c.rect.bottom - c.rect.top : H;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const BYTE* p = &f[(static_cast<size_t>(c.height - 1 - y) * c.width + x) * 4];
                if (x >= picture_w || y >= picture_h) {
                    ASSERT_EQ(p[0] | p[1] | p[2], 0) << "outside the picture " << x << "," << y;
                    continue;
                }
                if (p[0] == 0x30 && p[1] == 0x30 && p[2] == 0x30)
                    continue;
                min_x = std::min(min_x, x);
                min_y = std::min(min_y, y);
                // The colour word is c2 << 16 | c1 << 8 | c0, drawn as red, green, blue.
                if (std::abs(p[2] - 90) <= 8 && std::abs(p[1] - 200) <= 8 && std::abs(p[0] - 20) <= 8)
                    ++coloured;
            }
        }
        // A 12-pixel picture has no room for a digit after x = 8.
        if (picture_w >= 20) {
            EXPECT_GT(coloured, 0) << n;
        }
        // Digits, not blocks: in the box the text covers, few pixels are the
        // stamp's colour itself; the rest show the picture or the strokes'
        // blended edges. Glyph boxes filled with the colour leave almost none.
        if (picture_w >= 64) {
            int max_x = 0, max_y = 0, solid = 0, box = 0;
            for (int y = 0; y < picture_h; ++y) {
                for (int x = 0; x < picture_w; ++x) {
                    const BYTE* p = &f[(static_cast<size_t>(c.height - 1 - y) * c.width + x) * 4];
                    if (p[0] != 0x30 || p[1] != 0x30 || p[2] != 0x30)
                        max_x = std::max(max_x, x), max_y = std::max(max_y, y);
                }
            }
            for (int y = min_y; y <= max_y; ++y) {
                for (int x = min_x; x <= max_x; ++x, ++box) {
                    const BYTE* p = &f[(static_cast<size_t>(c.height - 1 - y) * c.width + x) * 4];
                    if (std::abs(p[2] - 90) <= 8 && std::abs(p[1] - 200) <= 8 && std::abs(p[0] - 20) <= 8)
                        ++solid;
                }
            }
            EXPECT_LT(solid * 100, box * 45) << solid << " of " << box << " pixels are the stamp's colour";
        }
        EXPECT_GE(min_x, 8) << n;
        EXPECT_GE(min_y, 6) << n;
    }
}

// The text rasteriser writes four bytes a pixel: a 24-bit frame is
// recorded as given, without a time stamp written across (and beyond) it.
TEST(Recorder, A24BitFrameGetsNoTimeStamp)
{
    ComInit com;
    MessageLog messages;
    const int W = 40, H = 30, stride = 120;
    Recorder r = NewRecorder();
    r->SetVideoSize(W, H, 24);
    r->SetMovieFormat(0);
    r->m_bTopDown = 1;
    r->m_nTimeStampSize = 12;
    ASSERT_TRUE(r->SetTimeStampFont(L"" LENSMARK_FONT));
    r->SetFileName(Fresh(L"rgb24.avi").c_str());
    ASSERT_EQ(r->Start(), 1);
    std::vector<BYTE> frame(stride * H);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<BYTE>(i * 7);
    ASSERT_EQ(r->Write(frame.data(), stride, 0), 1);
    ASSERT_EQ(r->Write(frame.data(), stride, 40), 1);
    r->Stop();
    AviContents avi;
    ASSERT_TRUE(ReadAvi(OutputPath(L"rgb24.avi"), &avi));
    ASSERT_EQ(avi.frames.size(), 2u);
    ASSERT_EQ(avi.frames[0].size(), frame.size());
    for (int y = 0; y < H; ++y) {
        EXPECT_EQ(memcmp(&avi.frames[0][(H - 1 - y) * stride], &frame[y * stride], stride), 0) << y;
    }
}

TEST(Recorder, QualityTwoReachesTheCompressorAs06)
{
    ComInit com;
    MessageLog messages;
    Recorder r = NewRecorder();
    r->SetVideoSize(32, 32, 32);
    r->SetMovieQuality(5);  // clamped to 2
    EXPECT_EQ(r->m_nMovieQuality, 2);
    r->SetFileName(Fresh(L"quality.avi").c_str());
    ASSERT_EQ(r->Start(), 1);
    ComPtr<IBaseFilter> encoder;
    ASSERT_HRESULT_SUCCEEDED(r->m_pGraph->FindFilterByName(L"MJpeg Encoder", &encoder));
    IPin* out = FirstPin(encoder.get(), PINDIR_OUTPUT);
    ASSERT_NE(out, nullptr);
    ComPtr<IAMVideoCompression> compression;
    ASSERT_HRESULT_SUCCEEDED(out->QueryInterface(IID_IAMVideoCompression, compression.Out()));
    out->Release();
    double quality = 0;
    ASSERT_HRESULT_SUCCEEDED(compression->get_Quality(&quality));
    EXPECT_EQ(quality, static_cast<double>(0.6f));
    encoder.Reset();
    compression.Reset();
    r->Stop();
}

// A class object that refuses to make anything, registered for this
// process only in place of the MJPEG compressor.
class RefusingFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return REGDB_E_CLASSNOTREG;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

TEST(Recorder, FailuresAreReportedAndLeaveNoFile)
{
    ComInit com;
    {
        MessageLog messages;
        RefusingFactory factory;
        DWORD cookie = 0;
        ASSERT_HRESULT_SUCCEEDED(
            CoRegisterClassObject(CLSID_MJPGEnc, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
        Recorder r = NewRecorder();
        r->SetVideoSize(32, 32, 32);
        r->SetMovieFormat(1);
        std::wstring path = Fresh(L"no_encoder.avi");
        r->SetFileName(path.c_str());
        EXPECT_EQ(r->Start(), 0);
        CoRevokeClassObject(cookie);
        EXPECT_EQ(r->m_nState, RecorderError);
        // The message says which file, which filter, why, and what mends it.
        EXPECT_EQ(
            MessageLog::Texts(),
            std::vector<std::wstring>{L"Recording to \"" + path +
                                      L"\" failed: the MJpeg Encoder filter could not be created (the class is not "
                                      L"registered, 0x80040154). Register mjpgenc.dll from the program's folder "
                                      L"with regsvr32."});
        EXPECT_EQ(r->m_pGraph, nullptr);
        // Frames written meanwhile are kept and go nowhere.
        std::vector<BYTE> frame = IndexFrame(32, 32, 1);
        EXPECT_EQ(r->Write(frame.data(), 128, 0), 1);
        EXPECT_EQ(r->Write(frame.data(), 128, 40), 1);
        r->Stop();
        EXPECT_FALSE(FileExists(path));
    }
    {
        MessageLog messages;
        Recorder r = NewRecorder();
        r->SetVideoSize(32, 32, 32);
        r->SetFileName(L"");  // the file writer refuses an empty name
        EXPECT_EQ(r->Start(), 0);
        EXPECT_EQ(r->m_nState, RecorderError);
        const std::vector<std::wstring> texts = MessageLog::Texts();
        ASSERT_EQ(texts.size(), 1u);
        // Which step failed, and the error it failed with.
        const std::wstring start = L"Recording failed: the File Writer refused the file name \"\" (";
        EXPECT_EQ(texts[0].substr(0, start.size()), start) << texts[0];
        EXPECT_NE(texts[0].find(L", 0x8"), std::wstring::npos) << texts[0];
    }
}

// A start that fails only when the graph runs (its file cannot be made)
// says so, lets go of the graph it built at once and leaves no file; stopping
// and releasing the recorder afterwards finds nothing to wait for. A hang
// here is the fault (the test runner's time-out guards it).
TEST(Recorder, AStartThatFailsWhenTheGraphRunsLetsGoOfIt)
{
    ComInit com;
    // A folder of the kernel's: no user, not even root, makes a file in it.
    const std::wstring folder = L"Z:\\sys\\kernel";
    ASSERT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        MessageLog messages;
        const std::wstring path = folder + (format == 0 ? L"\\lensmark_plain.avi" : L"\\lensmark_mjpeg.avi");
        {
            Recorder r = NewRecorder();
            RecordingObserver observer;
            r->m_pObserver = &observer;
            r->SetVideoSize(32, 32, 32);
            r->SetMovieFormat(format);
            r->SetFileName(path.c_str());
            EXPECT_EQ(r->Start(), 0);
            EXPECT_EQ(r->m_nState, RecorderError);
            EXPECT_EQ(r->m_pGraph, nullptr);
            EXPECT_EQ(r->m_pControl, nullptr);
            const std::vector<std::wstring> texts = MessageLog::Texts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find(L"did not start"), std::wstring::npos)
                << std::string(texts[0].begin(), texts[0].end());
            EXPECT_NE(texts[0].find(L"0x80070005"), std::wstring::npos)
                << std::string(texts[0].begin(), texts[0].end());
            std::vector<BYTE> frame = IndexFrame(32, 32, 1);
            EXPECT_EQ(r->Write(frame.data(), 128, 0), 1);
            EXPECT_EQ(r->Write(frame.data(), 128, 40), 1);
            EXPECT_EQ(r->Stop(), 1);
            r->m_pObserver = nullptr;
            CAutoLock l(&observer.lock);
            ASSERT_FALSE(observer.states.empty());
            EXPECT_EQ(observer.states.front(), std::make_pair(0, 2));
        }
        EXPECT_FALSE(FileExists(path));
    }
}

// Raw Bayer frames are held as they come and converted only when written;
// the file holds what the converter gives for each of them.
TEST(Recorder, RawFramesAreConvertedWhenWritten)
{
    ComInit com;
    MessageLog messages;
    const int W = 32, H = 16, kFrames = 4;
    auto configure = [&](CSablonImage* image) {
        image->SetSourceFormat(0);
        image->SetWidth(W);
        image->SetHeight(H);
        image->SetFullWidth(W);
        image->SetFullHeight(H);
    };
    std::vector<std::vector<BYTE>> raws;
    std::mt19937 rng(5);
    for (int i = 0; i < kFrames; ++i) {
        std::vector<BYTE> raw(W * H);
        for (BYTE& b : raw)
            b = static_cast<BYTE>(rng());
        raws.push_back(raw);
    }
    Recorder r = NewRecorder();
    RecordingObserver observer;
    r->m_pObserver = &observer;
    configure(r->GetRawImage());
    r->m_bLiveMode = 0;
    r->m_bRawMode = 1;
    r->m_nRawFrameSize = W * H;
    r->SetVideoSize(W, H, 32);
    r->SetMovieFormat(0);
    ASSERT_EQ(r->Start(), 1);
    for (int i = 0; i < kFrames; ++i) {
        std::vector<BYTE> copy = raws[i];
        ASSERT_EQ(r->Write(copy.data(), W, i * 100), 1);
    }
    r->SetFileName(Fresh(L"raw_mode.avi").c_str());
    ASSERT_EQ(r->Burn(), 1);
    ASSERT_TRUE(observer.WaitForEnd());
    r->Stop();

    std::unique_ptr<CSablonImage> direct(CreateSablonImage32());
    configure(direct.get());
    direct->AllocateBuffers();
    AviContents avi;
    ASSERT_TRUE(ReadAvi(OutputPath(L"raw_mode.avi"), &avi));
    ASSERT_EQ(avi.frames.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        direct->ConvertRawFrame(raws[i].data());
        const BYTE* want = direct->GetBits();
        ASSERT_EQ(avi.frames[i].size(), static_cast<size_t>(W) * H * 4);
        for (int y = 0; y < H; ++y) {
            ASSERT_EQ(memcmp(&avi.frames[i][static_cast<size_t>(H - 1 - y) * W * 4], want + y * W * 4, W * 4), 0)
                << "frame " << i << " row " << y;
        }
    }
}

// Wine lists no ADPCM compressor (and its multiplexer takes no sound):
// a sound source leaves the recording video only, without a failure.
TEST(Recorder, SoundWithoutACompressorLeavesVideoOnly)
{
    ComInit com;
    ASSERT_HRESULT_SUCCEEDED(RegisterSimCap());
    for (int live = 1; live >= 0; --live) {
        MessageLog messages;
        ComPtr<IBaseFilter> audio;
        ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_AudioInputDeviceCategory, L"SimAudio Line Capture", &audio));
        IPin* line = FirstPin(audio.get(), PINDIR_INPUT);
        ASSERT_NE(line, nullptr);
        Recorder r = NewRecorder();
        RecordingObserver observer;
        r->m_pObserver = &observer;
        r->SetAudioSource(audio.get(), line);
        line->Release();
        r->m_bLiveMode = live;
        r->SetVideoSize(32, 32, 32);
        const wchar_t* name = live ? L"sound_live.avi" : L"sound_buffered.avi";
        r->SetFileName(Fresh(name).c_str());
        ASSERT_EQ(r->Start(), 1);
        if (live) {
            ComPtr<IBaseFilter> in_graph;
            EXPECT_TRUE(FAILED(r->m_pGraph->FindFilterByName(L"Audio", &in_graph)));
        }
        for (int i = 0; i < 4; ++i) {
            std::vector<BYTE> frame = IndexFrame(32, 32, i);
            ASSERT_EQ(r->Write(frame.data(), 128, i * 100), 1);
        }
        if (!live) {
            ASSERT_EQ(r->Burn(), 1);
            ASSERT_TRUE(observer.WaitForEnd());
        }
        EXPECT_EQ(r->Stop(), 1);
        EXPECT_TRUE(MessageLog::Texts().empty());
        AviContents avi;
        ASSERT_TRUE(ReadAvi(OutputPath(name), &avi));
        EXPECT_EQ(avi.streams, 1);
        EXPECT_EQ(avi.frames.size(), 4u);
    }
}

}  // namespace
