// The slide show's worker: a burned show hands the recorder the frames of
// the playing time line, a playing show stops at once when asked, and each
// ends with the earlier picture back in view.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "measure/capture/Convertor.h"
#include "measure/shell/SlideShow.h"
#include "measure/shell/SlideShowTiming.h"

namespace slide_show_worker_test {

namespace {

// A hang becomes a failure with a message instead of a test run that never ends.
class Watchdog {
public:
    // The event has to exist before the thread starts, since the thread waits on it at once. The
    // text is kept as a pointer only, so it must outlive the watchdog, as the literals passed by
    // the tests do.
    explicit Watchdog(const char* what) : m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        m_thread = std::thread([this, what] {
            if (WaitForSingleObject(m_done, 60000) == WAIT_OBJECT_0)
                return;
            std::fprintf(stderr, "%s did not end within a minute\n", what);
            std::fflush(stderr);
            // A stuck worker cannot be unwound from here, so the whole process ends. The flush
            // comes first because abort need not write out buffered text.
            std::abort();
        });
    }
    ~Watchdog()
    {
        // The order matters: the event wakes the thread, the join waits until it has left, and
        // only then may the handle it waited on be closed. Without the join, destroying the
        // running std::thread would terminate the program.
        SetEvent(m_done);
        m_thread.join();
        CloseHandle(m_done);
    }

private:
    HANDLE m_done;
    std::thread m_thread;
};

// Strip pictures are colours: the view hands out a small solid picture per
// image pointer.
struct FakeView : CSlideShowView {
    // The parameter hides the member and is empty once moved from, so the loop has to name
    // this->colours.
    explicit FakeView(std::vector<uint32_t> colours) : colours(std::move(colours))
    {
        for (uint32_t colour : this->colours)
            pictures.emplace_back(8 * 6, colour);
    }
    // The pointer is the address of a colour, not a real image, and must not be used as one. It
    // stays valid only while the colours vector is not resized.
    CDTImage* Image(size_t i) { return reinterpret_cast<CDTImage*>(&colours[i]); }
    bool CreateDisplay() override { return ++created > 0; }
    void ShowDisplay(const uint8_t*, int, int, int, bool isDamaged) override
    {
        // The show calls this from its worker. The count goes up after the note is stored, so a
        // test that sees n shows can rely on n notes.
        std::lock_guard<std::mutex> lock(noteLock);
        notes.push_back(isDamaged);
        ++shows;
    }
    // Null stands for the show's own display being in view, which the playing test checks right
    // after Begin.
    void MakeDisplayCurrent() override { current = nullptr; }
    void RemoveDisplay() override { ++removed; }
    void SetCurrentImage(CDTImage* image) override { current = image; }
    bool LockSlide(CDTImage* image, const uint8_t** pixels, int* width, int* height, int* pitch,
                   bool* isDamaged) override
    {
        // Reverses Image(): the distance from the first colour is the picture's index. The pitch
        // of 32 given below is 8 pixels of 4 bytes.
        const size_t i = static_cast<size_t>(reinterpret_cast<uint32_t*>(image) - colours.data());
        *isDamaged = i == damaged;
        *pixels = reinterpret_cast<const uint8_t*>(pictures[i].data());
        *width = 8;
        *height = 6;
        *pitch = 32;
        return true;
    }
    void UnlockSlide(CDTImage*) override {}
    std::vector<uint32_t> colours;
    std::vector<std::vector<uint32_t>> pictures;
    // The picture whose file is damaged, and whether each display showed
    // the note of one.
    size_t damaged = SIZE_MAX;
    std::mutex noteLock;
    std::vector<bool> notes;
    // These are atomic because the test thread may read them while the worker is still changing
    // them.
    std::atomic<int> created{0}, shows{0}, removed{0};
    std::atomic<CDTImage*> current{nullptr};
};

// The log lives in the test, so it can still be read after the show has deleted the recorder. It
// has no lock: read it only once the worker has ended.
struct RecorderLog {
    std::vector<int64_t> times;
    std::vector<uint32_t> centres;
    int stops = 0;
    bool released = false;
};

// Keeps what it is handed in a log the test owns: the show deletes it.
class LoggingRecorder : public CConvertor {
public:
    LoggingRecorder(RecorderLog* log, bool writesFile) : m_pLog(log), m_bWritesFile(writesFile) {}
    ~LoggingRecorder() override { m_pLog->released = true; }
    int Write(const uint8_t* pixels, int stride, int64_t timeMs) override
    {
        m_pLog->times.push_back(timeMs);
        // Row 6, column 8 at 4 bytes a pixel is the middle of a 16 by 12 frame. The tests that
        // burn must therefore call SetSize(16, 12); a smaller frame would be read past its end.
        m_pLog->centres.push_back(*reinterpret_cast<const uint32_t*>(pixels + 6 * stride + 8 * 4));
        return 1;
    }
    CSablonImage* GetRawImage() override { return nullptr; }
    int OnStop() override
    {
        ++m_pLog->stops;
        // An empty file is enough, because what the tests tell apart is whether a video exists
        // when the show looks for it. OnStop reports 1 in both cases.
        if (m_bWritesFile && m_pFileName != nullptr) {
            HANDLE file = CreateFileW(m_pFileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            CloseHandle(file);
        }
        return 1;
    }

private:
    RecorderLog* m_pLog;
    bool m_bWritesFile;
};

std::wstring ProgramDir()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    return dir.substr(0, dir.rfind(L'\\'));
}

// The hook is a plain function pointer and cannot carry a test object, so the paths go to a global
// that SetUp empties.
std::vector<std::wstring> g_folders;
void RecordFolder(const wchar_t* path) { g_folders.emplace_back(path); }

// Pumps this thread's messages until the worker has ended by itself.
bool WaitForEnd(CSlideShow& show)
{
    // 3000 rounds of 10 ms make about 30 seconds, which is less than the watchdog's minute, so a
    // slow worker normally fails the assertion before the process is aborted.
    for (int i = 0; i < 3000 && show.IsWorking(); ++i) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(10);
    }
    return !show.IsWorking();
}

class SlideShowWorker : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_folders.clear();
        // The hook is global to the program. The earlier one is kept here and put back in
        // TearDown, so that later tests do not record into this list.
        previous = SetShowInFolderFunction(RecordFolder);
        wchar_t name[64];
        swprintf(name, 64, L"slideshow_%lu.avi", GetCurrentProcessId());
        wchar_t full[MAX_PATH];
        // The path is made absolute so that it can be compared as text with what the show hands to
        // the hook.
        GetFullPathNameW(name, MAX_PATH, full, nullptr);
        video = full;
        DeleteFileW(video.c_str());
    }
    void TearDown() override
    {
        SetShowInFolderFunction(previous);
        DeleteFileW(video.c_str());
    }
    ShowInFolderFunction previous = nullptr;
    std::wstring video;
};

}  // namespace

TEST_F(SlideShowWorker, BurnedShowFollowsTheTimeLineAndOpensTheVideosFolder)
{
    // Declared first and so destroyed last, the watchdog also covers a hang in the show's
    // destructor.
    Watchdog watchdog("the burned show");
    FakeView view({0xFF102030u, 0xFF405060u, 0xFF708090u});
    // Set before Start, as the worker reads it without a lock.
    view.damaged = 1;
    RecorderLog log;
    // The show takes the recorder over and deletes it, so the test must not; the log's released
    // flag proves it happened.
    auto* recorder = new LoggingRecorder(&log, true);
    recorder->SetFileName(video.c_str());
    CSlideShow show(&view);
    ASSERT_EQ(show.LoadTransitions(ProgramDir().c_str()), 1);
    show.SetPhotoDuration(800);
    show.SetTransitionDuration(300);
    show.SetRate(30);
    for (int i = 0; i < 3; ++i)
        show.AddSlide(view.Image(static_cast<size_t>(i)), i);
    show.SetSize(16, 12);
    show.Start(recorder);
    // The second picture is passed as the one in view before the show, and must be current again
    // at the end.
    show.Begin(view.Image(1));
    ASSERT_TRUE(WaitForEnd(show));

    const auto timeline = BurnTimeline(3, show.Timing(), 800);
    ASSERT_EQ(log.times.size(), timeline.size());
    for (size_t i = 0; i < timeline.size(); ++i) {
        EXPECT_EQ(log.times[i], timeline[i].time) << "frame " << i;
        // Only stills have a known colour. Frames within a transition mix two pictures, so just
        // their times are compared.
        if (timeline[i].progress < 0) {
            EXPECT_EQ(log.centres[i], view.colours[static_cast<size_t>(timeline[i].slide)]) << "still " << i;
        }
    }
    // The first transition starts from black.
    EXPECT_EQ(log.centres[0] & 0xFFFFFFu, 0u);
    // The damaged picture is noted from its transition in until the next
    // one's begins; the last frame the recorder had again was not shown.
    ASSERT_EQ(view.notes.size(), timeline.size() - 1);
    // With 11 frames a slide, the notes are expected on frames 11 to 21 and on no others.
    for (size_t i = 0; i < view.notes.size(); ++i)
        EXPECT_EQ(view.notes[i], timeline[i].slide == 1) << "frame " << i;
    EXPECT_EQ(log.stops, 1);
    EXPECT_TRUE(log.released);
    EXPECT_EQ(view.current.load(), view.Image(1));
    EXPECT_EQ(view.removed.load(), 1);
    // The hook gets the path of the video itself, and exactly once.
    EXPECT_EQ(g_folders, std::vector<std::wstring>{video});
    // Stopping a show that has already ended must not remove the display a second time.
    show.Stop();
    EXPECT_EQ(view.removed.load(), 1);
}

TEST_F(SlideShowWorker, BurnThatWroteNothingOpensNoFolder)
{
    Watchdog watchdog("the burned show");
    FakeView view({0xFF102030u});
    RecorderLog log;
    auto* recorder = new LoggingRecorder(&log, false);
    recorder->SetFileName(video.c_str());
    CSlideShow show(&view);
    ASSERT_EQ(show.LoadTransitions(ProgramDir().c_str()), 1);
    // 500 ms at 30 fps give a step of 7 and so 15 transition frames. The picture's duration is
    // left alone, as it moves the times but not the number of frames.
    show.SetTransitionDuration(500);
    show.SetRate(30);
    show.AddSlide(view.Image(0), 0);
    show.SetSize(16, 12);
    show.Start(recorder);
    show.Begin(view.Image(0));
    ASSERT_TRUE(WaitForEnd(show));
    // 15 transition frames, the picture, and the picture again at its end.
    EXPECT_EQ(log.times.size(), 17u);
    EXPECT_TRUE(log.released);
    EXPECT_TRUE(g_folders.empty());
}

TEST_F(SlideShowWorker, PlayingShowStopsDuringAPictureAndRestoresTheView)
{
    Watchdog watchdog("the playing show");
    FakeView view({0xFF102030u, 0xFF405060u});
    CSlideShow show(&view);
    ASSERT_EQ(show.LoadTransitions(ProgramDir().c_str()), 1);
    // Nine seconds a picture leave ample time for Stop to fall within the wait, before the second
    // transition adds to the 11 displays counted below.
    show.SetPhotoDuration(9000);
    show.SetTransitionDuration(100);
    show.SetRate(100);
    show.AddSlide(view.Image(0), 0);
    show.AddSlide(view.Image(1), 1);
    show.SetSize(16, 12);
    show.Start(nullptr);
    show.Begin(view.Image(1));
    EXPECT_EQ(view.current.load(), nullptr);  // the show's own picture is in view
    // Ten transition frames and the first picture itself, then the long wait.
    for (int i = 0; i < 3000 && view.shows.load() < 11; ++i)
        Sleep(10);
    EXPECT_EQ(view.shows.load(), 11);
    EXPECT_TRUE(show.IsWorking());
    // Stop returns only after the worker has ended, so the view can be checked at once without
    // pumping messages.
    show.Stop();
    EXPECT_FALSE(show.IsWorking());
    EXPECT_EQ(view.current.load(), view.Image(1));
    EXPECT_EQ(view.removed.load(), 1);
    EXPECT_TRUE(g_folders.empty());
}

TEST_F(SlideShowWorker, WithoutMasksOrViewTheShowDoesNotStart)
{
    FakeView view({0xFF102030u});
    CSlideShow show(&view);
    EXPECT_EQ(show.LoadTransitions(nullptr), 0);
    EXPECT_EQ(show.LoadTransitions(L"Z:\\no\\such\\folder"), 0);
    CSlideShow blind(nullptr);
    // The folder is the good one here, so the 0 comes from the missing view alone.
    EXPECT_EQ(blind.LoadTransitions(ProgramDir().c_str()), 0);
    EXPECT_EQ(view.created.load(), 0);
}

TEST(SlideShowPlan, StartsAtTheCurrentStripPictureOrRunsTheWholeStrip)
{
    int pictures[4] = {};
    // The addresses of four ints serve as distinct image pointers; they are only to be compared,
    // never read through. The fourth is the live picture, which is not on the strip.
    auto image = [&](int i) { return reinterpret_cast<CDTImage*>(&pictures[i]); };
    const std::vector<CDTImage*> strip = {image(0), image(1), image(2)};
    CDTImage* live = image(3);
    const struct {
        CDTImage* current;
        CDTImage* first;
        std::vector<int> indices;
    } cases[] = {
        {image(1), image(1), {1, 2}},
        {live, image(0), {0, 1, 2}},
        {nullptr, image(0), {0, 1, 2}},
        {image(2), image(2), {2}},
    };
    for (const auto& c : cases) {
        const SlidePlan plan = PlanSlides(strip, c.current, live);
        EXPECT_EQ(plan.first, c.first);
        std::vector<int> indices;
        for (const auto& slide : plan.slides) {
            // The second member is the position on the strip, not in the plan: started at picture
            // 1, the plan's first entry carries 1, not 0.
            EXPECT_EQ(slide.first, strip[static_cast<size_t>(slide.second)]);
            indices.push_back(slide.second);
        }
        EXPECT_EQ(indices, c.indices);
    }
    // With an empty strip the live picture does not step in: there is no first picture.
    EXPECT_EQ(PlanSlides({}, live, live).first, nullptr);
}

}  // namespace slide_show_worker_test
