// The slide show's options dialog and its numbers: limits, the video name
// of a burned show, the pace of transitions and a burned show's time line.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "measure/shell/DlgSlide.h"
#include "Quadrel/Image.h"
#include "Quadrel/Transition.h"
#include "measure/shell/SlideShowTiming.h"
#include "dialog_driver_win.h"
#include "shell_test_util_win.h"

namespace slide_show_test {

namespace {

// The process id in the key keeps two test runs at the same time from reading or deleting each
// other's values.
std::wstring TestKey()
{
    wchar_t key[128];
    swprintf(key, 128, L"%ls\\SlideTest%lu", LENSMARK_REGISTRY_KEY, GetCurrentProcessId());
    return key;
}

}  // namespace

TEST(SlideShowOptions, LimitsApplyAtBothEnds)
{
    struct Case {
        SlideOptions typed;
        SlideOptions kept;
    };
    // The values stand in the order duration, transition, fps, width, height. The first row puts
    // fps over its top and the other four under their bottoms, the second puts each value just
    // past its top, the third must pass unchanged, and the zeros show each lower limit: 50, 100,
    // 15, 160 and 120.
    const Case cases[] = {
        {{20, 50, 200, 100, 100}, {50, 100, 100, 160, 120}},
        {{9001, 2001, 101, 1601, 1201}, {9000, 2000, 100, 1600, 1200}},
        {{800, 300, 30, 800, 600}, {800, 300, 30, 800, 600}},
        {{0, 0, 0, 0, 0}, {50, 100, 15, 160, 120}},
    };
    for (const Case& c : cases) {
        // LimitSlideOptions changes its argument in place, so the row is copied first.
        SlideOptions options = c.typed;
        LimitSlideOptions(&options);
        EXPECT_EQ(options.duration, c.kept.duration);
        EXPECT_EQ(options.transition, c.kept.transition);
        EXPECT_EQ(options.fps, c.kept.fps);
        EXPECT_EQ(options.width, c.kept.width);
        EXPECT_EQ(options.height, c.kept.height);
    }
}

TEST(SlideShowOptions, CancelStoresTheLimitedValuesAndTheNextOpeningShowsThem)
{
    const std::wstring key = TestKey();
    // A tree left under this key by an earlier process with the same id would replace the defaults
    // the first dialog has to show.
    shelltest::DeleteTree(key.c_str());
    CDlgSlide first(key.c_str());
    const INT_PTR result = dialogdrv::Drive(first, [](const dialogdrv::Ui& ui) {
        // The defaults, as no value is stored yet.
        EXPECT_EQ(ui.Text(IDC_SLIDE_DURATION), L"800");
        EXPECT_EQ(ui.Text(IDC_SLIDE_TRANSITION), L"300");
        EXPECT_EQ(ui.Text(IDC_SLIDE_RATE), L"30");
        EXPECT_EQ(ui.Text(IDC_SLIDE_WIDTH), L"800");
        EXPECT_EQ(ui.Text(IDC_SLIDE_HEIGHT), L"600");
        // Each typed value lies outside its limits: 200 is kept as 100 fps, 100 as a width of 160
        // and 20 as a duration of 50. The dialog ends with Cancel, yet the limited values must be
        // in the registry afterwards.
        ui.Type(IDC_SLIDE_RATE, L"200");
        ui.Type(IDC_SLIDE_WIDTH, L"100");
        ui.Type(IDC_SLIDE_DURATION, L"20");
        ui.End(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    DWORD value = 0;
    ASSERT_TRUE(shelltest::ReadDword(key.c_str(), L"Fps", &value));
    EXPECT_EQ(value, 100u);
    ASSERT_TRUE(shelltest::ReadDword(key.c_str(), L"Width", &value));
    EXPECT_EQ(value, 160u);
    ASSERT_TRUE(shelltest::ReadDword(key.c_str(), L"Duration", &value));
    EXPECT_EQ(value, 50u);
    // The height was not typed, so its 600 shows that untouched values are stored along with the
    // edited ones.
    ASSERT_TRUE(shelltest::ReadDword(key.c_str(), L"Height", &value));
    EXPECT_EQ(value, 600u);

    // A new object on the same key has nothing in memory from the first, so what it shows must
    // come from the registry.
    CDlgSlide second(key.c_str());
    EXPECT_EQ(dialogdrv::Drive(second,
                               [](const dialogdrv::Ui& ui) {
                                   EXPECT_EQ(ui.Text(IDC_SLIDE_RATE), L"100");
                                   EXPECT_EQ(ui.Text(IDC_SLIDE_WIDTH), L"160");
                                   EXPECT_EQ(ui.Text(IDC_SLIDE_DURATION), L"50");
                                   ui.Type(IDC_SLIDE_TRANSITION, L"500");
                                   ui.End(IDOK);
                               }),
              IDOK);
    EXPECT_EQ(second.m_options.transition, 500u);
    EXPECT_EQ(second.m_options.fps, 100u);
    shelltest::DeleteTree(key.c_str());
}

TEST(SlideShowVideo, NamesEndInAvi)
{
    // Only a whole ".avi" at the end counts, in upper or lower case, and the name is then left as
    // typed. Any other ending stays and ".avi" is added after it: "show.wmv" gives "show.wmv.avi",
    // and the bare dot of "show." gives "show..avi".
    const struct {
        const wchar_t* typed;
        const wchar_t* used;
    } cases[] = {
        {L"C:\\v\\show.avi", L"C:\\v\\show.avi"},     {L"C:\\v\\show.AVI", L"C:\\v\\show.AVI"},
        {L"C:\\v\\show.aVi", L"C:\\v\\show.aVi"},     {L"C:\\v\\show", L"C:\\v\\show.avi"},
        {L"C:\\v\\show.wmv", L"C:\\v\\show.wmv.avi"}, {L"C:\\v\\show.avix", L"C:\\v\\show.avix.avi"},
        {L"C:\\v\\show.av", L"C:\\v\\show.av.avi"},   {L"C:\\v\\show.", L"C:\\v\\show..avi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SlideVideoName(c.typed), c.used) << c.typed;
}

TEST(SlideShowTiming, RateGivesIntervalStepAndFrames)
{
    // The interval is 1000 / rate in whole milliseconds, and the step is the percent of the
    // transition one interval covers. At 30 fps and 500 ms, 33 ms are 6.6 percent, which becomes
    // 7; progress 0, 7 and so on to 98 makes 15 frames, as 100 itself is not a frame. The lowest
    // rate here is 10, while the options dialog stops at 15.
    const struct {
        int rate, transition, interval, step, frames;
    } cases[] = {
        {30, 300, 33, 11, 10},    {30, 500, 33, 7, 15},
        {100, 100, 10, 10, 10},   {5, 300, 100, 30, 4},  // rate raised to 10; step capped at 30
        {1000, 2000, 10, 1, 100},                        // rate capped at 100; step at least 1
        {30, 2000, 33, 2, 50},
    };
    for (const auto& c : cases) {
        const SlideTiming timing = ComputeSlideTiming(c.rate, c.transition);
        SCOPED_TRACE(testing::Message() << c.rate << " fps, " << c.transition << " ms");
        EXPECT_EQ(timing.frameInterval, c.interval);
        EXPECT_EQ(timing.step, c.step);
        EXPECT_EQ(TransitionFrameCount(timing.step), c.frames);
    }
}

TEST(SlideShowTiming, BurnedShowFollowsThePlayingTimeLine)
{
    const SlideTiming timing = ComputeSlideTiming(30, 300);  // 33 ms, 10 frames a transition
    const auto frames = BurnTimeline(3, timing, 800);
    // Three slides of 10 transition frames and one still make 33, and the closing frame makes 34.
    ASSERT_EQ(frames.size(), 34u);
    int64_t expected = 0;
    size_t i = 0;
    // Time and index run on across the slides. The first slide's transition takes the times 0 to
    // 297, its still comes at 330, and the second slide begins at 330 + 800 = 1130. A progress of
    // -1 marks a still.
    for (int slide = 0; slide < 3; ++slide) {
        for (int k = 0; k < 10; ++k, ++i) {
            EXPECT_EQ(frames[i].slide, slide);
            EXPECT_EQ(frames[i].progress, k * 11);
            EXPECT_EQ(frames[i].time, expected);
            expected += 33;
        }
        EXPECT_EQ(frames[i].progress, -1);
        EXPECT_EQ(frames[i].time, expected);
        expected += 800;
        ++i;
    }
    // The last picture again, where its 800 ms end.
    EXPECT_EQ(frames[i].slide, 2);
    EXPECT_EQ(frames[i].progress, -1);
    EXPECT_EQ(frames[i].time, 3 * (330 + 800));
    EXPECT_EQ(i + 1, frames.size());
    EXPECT_TRUE(BurnTimeline(0, timing, 800).empty());
}

TEST(SlideShowTiming, PlayingShowSleepsUntilTheNextFrame)
{
    // The arguments are the time now, the time of the last frame and the interval. At 1020, 20 of
    // 33 ms have passed and 13 are left; a late frame gives 0, never a huge unsigned number. In
    // the wrap case, 16 ms before the wrap and 10 after make 26, which leaves 7.
    EXPECT_EQ(NextTransitionWait(1000, 1000, 33), 33u);
    EXPECT_EQ(NextTransitionWait(1020, 1000, 33), 13u);
    EXPECT_EQ(NextTransitionWait(1033, 1000, 33), 0u);
    EXPECT_EQ(NextTransitionWait(5000, 1000, 33), 0u);
    // Across the wrap of the millisecond clock.
    EXPECT_EQ(NextTransitionWait(10, 0xFFFFFFF0u, 33), 7u);
}

TEST(SlideShowTransitions, ProgramFolderCarriesWipeMasks)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring archive(path);
    // The archive is looked up beside the test program, not in the current folder, so the test can
    // be started from anywhere.
    archive = archive.substr(0, archive.rfind(L'\\')) + L"\\transition.dll";
    const int count = LoadTransitionArchive(archive.c_str());
    ASSERT_GE(count, 4);
    for (int i = 0; i < count; ++i) {
        // The cast is unchecked: it relies on each index of the archive giving a wipe. Another
        // kind of transition in there would make the mask checks below read the wrong type.
        auto* wipe = static_cast<CTransitionWipe*>(CreateTransition(i));
        ASSERT_NE(wipe, nullptr);
        ASSERT_NE(wipe->m_pMask, nullptr) << i;
        EXPECT_EQ(wipe->m_pMask->GetWidth(), 160) << i;
        EXPECT_EQ(wipe->m_pMask->GetHeight(), 120) << i;
        DestroyTransition(wipe);
    }
}

}  // namespace slide_show_test
