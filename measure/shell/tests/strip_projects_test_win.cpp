// The strip's entries and the video entries: the list's lookups and order,
// thumbnails of real AVI files through Wine's DirectShow, and playback.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "measure/capture/Convertor.h"
#include "measure/shell/StripProjects.h"
#include "shell_test_util_win.h"
#include "measure/widgets/tests/message_window_win.h"

namespace strip_projects_test {

using namespace shelltest;

namespace {

void PumpFor(DWORD ms)
{
    PumpUntil([] { return false; }, ms);
}

// Mean absolute difference per channel, or a huge value when sizes differ.
double MeanDifference(const Quadrel::CImage& a, const Quadrel::CImage& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetWidth() == 0)
        return 1e9;
    double sum = 0;
    for (int y = 0; y < a.GetHeight(); ++y) {
        const uint8_t* pa = a.GetBits() + static_cast<size_t>(y) * a.GetPitch();
        const uint8_t* pb = b.GetBits() + static_cast<size_t>(y) * b.GetPitch();
        for (int x = 0; x < a.GetWidth() * 4; ++x)
            if (x % 4 != 3)
                sum += std::abs(static_cast<int>(pa[x]) - static_cast<int>(pb[x]));
    }
    return sum / (a.GetWidth() * a.GetHeight() * 3.0);
}

class StripProjectsTest : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(StripProjectsTest, ListFindsIgnoringCaseAndKeepsOrder)
{
    CShellProjectManager manager(nullptr);
    EXPECT_EQ(GetProjectManager(), &manager);
    CStripProject* a = manager.AddImage(L"C:\\Pictures\\a.bmp");
    CStripProject* b = manager.AddImage(L"C:\\Pictures\\b.bmp");
    CStripProject* c = manager.AddImage(L"C:\\Pictures\\c.bmp");
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a->GetImage(), nullptr);
    EXPECT_EQ(manager.AddImage(L"c:\\PICTURES\\A.BMP"), a);
    EXPECT_EQ(manager.Find(L"C:\\Pictures\\a.bm"), nullptr);
    EXPECT_EQ(manager.Find(L"C:\\Pictures\\a.bmpx"), nullptr);
    EXPECT_EQ(manager.GetCount(), 3);

    auto order = [&] {
        std::wstring names;
        for (int i = 0; i < manager.GetCount(); ++i)
            names += manager.GetAt(i)->GetPath()[12];
        return names;
    };
    struct Case {
        CProject* target;
        CProject* dragged;
        int moved;
        const wchar_t* after;
    } cases[] = {
        {a, c, 1, L"cab"},        // to the front
        {b, a, 1, L"cab"},        // already right before it
        {c, b, 1, L"bca"},        // the last one to the front
        {a, a, 0, L"bca"},        // onto itself
        {nullptr, a, 0, L"bca"},  // nowhere
    };
    for (const Case& k : cases) {
        EXPECT_EQ(manager.Move(k.target, k.dragged), k.moved);
        EXPECT_EQ(order(), k.after);
    }
    manager.Remove(c);
    EXPECT_EQ(order(), L"ba");
    EXPECT_EQ(manager.Find(L"C:\\Pictures\\c.bmp"), nullptr);
    manager.RemoveAll();
    EXPECT_EQ(manager.GetCount(), 0);
    EXPECT_NE(manager.GetLive()->GetImage(), nullptr);
    manager.Clear();
    EXPECT_EQ(manager.GetLive()->GetImage(), nullptr);
}

TEST(RateLineTest, FormsRateAndTimeSincePlayStart)
{
    struct Case {
        double rate;
        ULONGLONG ms;
        const wchar_t* line;
    } cases[] = {
        {12.345, 0, L"12.35 - 00:00:00"},
        {25, 3600000, L"25.00 - 01:00:00"},  // a one-hour video at its end
        {9.999, 3599999, L"10.00 - 00:59:59"},
        {30, 99ull * 3600000 + 10 * 60000 + 5000, L"30.00 - 99:10:05"},
        {1, 100ull * 3600000 + 61000, L"1.00 - 00:01:01"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(FormatRateLine(k.rate, k.ms), k.line) << k.ms;
}

TEST_F(StripProjectsTest, ThumbnailIsTheMiddleOfShortAndOneSecondIntoLongVideos)
{
    struct Case {
        const char* video;
        LONGLONG duration;
        double tolerance;  // Wine's JPEG path blurs colour edges more than ffmpeg's
    } cases[] = {
        {"raw_1.5", 15000000, 8},
        {"raw_5", 50000000, 8},
        {"mjpeg_1.5", 15000000, 18},
        {"mjpeg_5", 50000000, 18},
    };
    CShellProjectManager manager(nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.video);
        const std::string name = k.video;
        Quadrel::CImage expected, first;
        ASSERT_TRUE(expected.Load(Media((name + ".thumb.bmp").c_str()).c_str()));
        ASSERT_TRUE(first.Load(Media((name + ".first.bmp").c_str()).c_str()));
        CProjectVideo* video = manager.AddVideo(Media((name + ".avi").c_str()).c_str());
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->IsVideo(), 1);
        EXPECT_FALSE(video->HasGraph());
        ASSERT_TRUE(video->HasFirstFrame());
        EXPECT_EQ(video->GetVideoWidth(), 160);
        EXPECT_EQ(video->GetVideoHeight(), 120);
        EXPECT_NEAR(static_cast<double>(video->GetDuration()), static_cast<double>(k.duration), 1000000.0);
        // Decoders differ in colour; the frame must still be nearer the one
        // ffmpeg finds at that time than the video's first.
        const double closest = MeanDifference(video->GetFirstFrame(), expected);
        const double toFirst = MeanDifference(video->GetFirstFrame(), first);
        EXPECT_LT(closest, k.tolerance) << closest;
        EXPECT_LT(closest + 5, toFirst) << closest << " " << toFirst;
        EXPECT_EQ(video->GetFirstFrame().GetBits()[3], 255);
        EXPECT_EQ(manager.AddVideo(Media((name + ".avi").c_str()).c_str()), video);
    }
}

// A clip from the program's own recorder: 20 grey frames, 100 ms apart,
// each a step lighter; the thumbnail is the one at 1 s.
TEST_F(StripProjectsTest, ThumbnailOfARecordingOfOurOwn)
{
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring path =
        std::wstring(folder) + L"strip_recording_" + std::to_wstring(GetCurrentProcessId()) + L".avi";
    DeleteFileW(path.c_str());
    CConvertor* recorder = CConvertor::Create();
    ASSERT_NE(recorder, nullptr);
    recorder->m_bTimeStamp = 0;
    recorder->m_bSound = 0;
    recorder->SetVideoSize(64, 48, 32);
    recorder->SetMovieFormat(1);
    recorder->SetFileName(path.c_str());
    ASSERT_EQ(recorder->Start(), 1);
    for (int i = 0; i < 20; ++i) {
        std::vector<BYTE> frame(64 * 48 * 4, static_cast<BYTE>(i * 12));
        ASSERT_EQ(recorder->Write(frame.data(), 64 * 4, i * 100), 1);
    }
    EXPECT_EQ(recorder->Stop(), 1);
    CConvertor::Release(recorder);

    {
        CShellProjectManager manager(nullptr);
        CProjectVideo* video = manager.AddVideo(path.c_str());
        ASSERT_NE(video, nullptr);
        ASSERT_TRUE(video->HasFirstFrame());
        EXPECT_EQ(video->GetVideoWidth(), 64);
        EXPECT_EQ(video->GetVideoHeight(), 48);
        const Quadrel::CImage& thumb = video->GetFirstFrame();
        const uint8_t* centre = thumb.GetBits() + 24 * thumb.GetPitch() + 32 * 4;
        // The frame at 1 s, give or take the one before it (the multiplexer's
        // frame rate rounds the recorder's times).
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(centre[c], 114, 9) << c;
    }
    DeleteFileW(path.c_str());
}

TEST_F(StripProjectsTest, FilesWithoutVideoGiveNoEntry)
{
    CShellProjectManager manager(nullptr);
    EXPECT_EQ(manager.AddVideo(Media("missing.avi").c_str()), nullptr);
    EXPECT_EQ(manager.AddVideo(Media("at_1.bmp").c_str()), nullptr);
    EXPECT_EQ(manager.GetCount(), 0);
}

// A graph that is built but only paused: the grabber never sees a frame.
class StalledVideo : public CProjectVideo {
public:
    using CProjectVideo::CProjectVideo;
    HRESULT StartGraph() override
    {
        started = true;
        return CProjectVideo::Pause() ? S_OK : E_FAIL;
    }
    bool started = false;
};

TEST_F(StripProjectsTest, FirstFrameWaitEndsWhenTheGraphNeverDelivers)
{
    CShellProjectManager manager(nullptr);
    CProjectVideo::SetFirstFrameTimeout(1000);
    StalledVideo video(&manager, Media("raw_1.5.avi").c_str());
    EXPECT_EQ(video.Create(), 0);
    CProjectVideo::SetFirstFrameTimeout(10000);
    EXPECT_TRUE(video.started);
    EXPECT_FALSE(video.HasFirstFrame());
    EXPECT_FALSE(video.HasGraph());
}

// Receives the strip progress positions a playing video posts.
struct ProgressWindow {
    std::vector<int> positions;
    qeno_test::MessageWindow window{[this](UINT m, WPARAM w, LPARAM, LRESULT*) {
        if (m == WM_USER + 2)
            positions.push_back(static_cast<int>(w));
        return false;
    }};
};

class CountingVideo : public CProjectVideo {
public:
    using CProjectVideo::CProjectVideo;
    void OnComplete() override
    {
        ++completions;
        CProjectVideo::OnComplete();
    }
    int completions = 0;
};

TEST_F(StripProjectsTest, EndedVideoRestartsFromTheBeginning)
{
    CShellProjectManager manager(nullptr);
    ProgressWindow progress;
    manager.SetProgressWindow(progress.window.hwnd);
    CountingVideo video(&manager, Media("mjpeg_1.5.avi").c_str());
    ASSERT_EQ(video.Create(), 1);
    ASSERT_EQ(video.Play(), 1);
    EXPECT_EQ(CProjectVideo::GetPlaying(), &video);
    ASSERT_TRUE(PumpUntil([&] { return video.completions == 1; })) << video.GetFramesShown();
    const long firstRun = video.GetFramesShown();
    EXPECT_GE(firstRun, 10);
    // The end's position is posted by the graph's thread after the end was
    // counted: it comes, with nothing after it.
    EXPECT_TRUE(PumpUntil([&] { return !progress.positions.empty() && progress.positions.back() == 0; }));
    ASSERT_FALSE(progress.positions.empty());
    EXPECT_EQ(progress.positions.back(), 0);
    int highest = 0;
    for (int p : progress.positions) {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 100);
        highest = std::max(highest, p);
    }
    EXPECT_GE(highest, 50);
    EXPECT_TRUE(video.HasGraph());  // the end keeps the graph
    // The grabber's thread may hand over the last frame after the end was
    // told: the bar stays where the end set it.
    std::vector<BYTE> late(static_cast<size_t>(video.GetVideoWidth()) * video.GetVideoHeight() * 4, 0x80);
    video.OnSample(late.data(), 1);
    const size_t told = progress.positions.size();
    Pump();
    EXPECT_EQ(progress.positions.size(), told);
    EXPECT_EQ(progress.positions.back(), 0);

    // The clip has 15 frames: more than that again can only come from the start.
    ASSERT_EQ(video.Play(), 1);
    EXPECT_TRUE(PumpUntil([&] { return video.GetFramesShown() >= firstRun + 12; })) << video.GetFramesShown();
    PumpUntil([&] { return video.completions == 2; });
    video.Close();
    EXPECT_EQ(CProjectVideo::GetPlaying(), nullptr);
}

TEST_F(StripProjectsTest, SecondVideoStopsTheFirstAndTheRateLineComesEverySecond)
{
    CShellProjectManager manager(nullptr);
    CProjectVideo* first = manager.AddVideo(Media("raw_5.avi").c_str());
    CProjectVideo* second = manager.AddVideo(Media("mjpeg_5.avi").c_str());
    ASSERT_TRUE(first && second);

    // At most a line a second of playing: the clock starts before the play
    // does and is read after the lines are counted, so a slow start or a
    // stall of this thread only makes the bound wider.
    const ULONGLONG started = GetTickCount64();
    ASSERT_EQ(first->Play(), 1);
    ASSERT_TRUE(PumpUntil([&] { return first->GetRateLines() >= 2; })) << first->GetFramesShown();
    const long lines = first->GetRateLines();
    const ULONGLONG seconds = (GetTickCount64() - started) / 1000;
    EXPECT_LE(lines, static_cast<long>(seconds) + 1);
    const std::wstring line = first->GetRateLine();
    EXPECT_TRUE(std::regex_match(line, std::wregex(L"\\d+\\.\\d\\d - 00:00:0[1-9]"))) << line.c_str();
    EXPECT_GT(std::wcstod(line.c_str(), nullptr), 0.0);

    ASSERT_EQ(second->Play(), 1);
    EXPECT_EQ(CProjectVideo::GetPlaying(), second);
    EXPECT_FALSE(first->HasGraph());
    const long stoppedAt = first->GetFramesShown();
    EXPECT_TRUE(PumpUntil([&] { return second->GetFramesShown() >= 5; }));
    EXPECT_EQ(first->GetFramesShown(), stoppedAt);

    EXPECT_EQ(second->Pause(), 1);
    manager.Remove(second);
    EXPECT_EQ(CProjectVideo::GetPlaying(), nullptr);
    PumpFor(50);
}

}  // namespace

}  // namespace strip_projects_test
