/*
 * Drives the camera's per-frame logic with plain numbers in place of a device and a running clock.
 * A frame clock counts frames and hands back a title once a second has passed, a planner turns
 * request flags and timers into snapshot and pattern decisions, and an effect runner swaps two
 * images between steps. The clock and the timers carry state from one call to the next, so the
 * tests feed them frame times in rising order. The text and file name helpers are checked as plain
 * input and output.
 */
#include "measure/capture/CameraFrameCore.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "Quadrel/Image.h"

using namespace camcore;

TEST(CameraFrameClock, UpdatesOncePerSecondWindow)
{
    FrameClock clock;
    clock.Restart(5000);
    EXPECT_EQ(clock.Count(5999, L"Voz-0"), nullptr);  // 999 ms: nothing yet
    EXPECT_EQ(clock.fps, 0.0);
    EXPECT_EQ(clock.title[0], 0);
    // At 1000 ms the window closes. This call counts its own frame too, so two frames in one
    // second give 2.00; the window's count goes back to 0 while the total stays at 2.
    const wchar_t* title = clock.Count(6000, L"Voz-0");
    ASSERT_NE(title, nullptr);
    EXPECT_DOUBLE_EQ(clock.fps, 2.0);
    EXPECT_EQ(clock.framesSince, 0u);
    EXPECT_EQ(clock.frameCount, 2u);
    EXPECT_STREQ(title, L"Voz-0-2.00 - 00:00:01");
    // The new window began at 6000, so 999 ms later there is no title yet.
    EXPECT_EQ(clock.Count(6999, L"Voz-0"), nullptr);
}

TEST(CameraFrameClock, TitleAfterOneHourTwoMinutesFiveSeconds)
{
    FrameClock clock;
    const uint32_t start = 100;
    clock.Restart(start);
    const uint32_t run = (3600 + 120 + 5) * 1000;
    // 2997 frames in the last 100 s window give 29.97 per second.
    clock.lastFpsTime = start + run - 100000;
    // Count adds the current frame itself: 2996 becomes 2997 before the division by 100 s.
    clock.framesSince = 2996;
    const wchar_t* title = clock.Count(start + run, L"Voz-0");
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, L"Voz-0-29.97 - 01:02:05");
}

TEST(CameraFrameClock, RunTimeTexts)
{
    struct Case {
        uint32_t ms;
        const wchar_t* h;
        const wchar_t* m;
        const wchar_t* s;
    };
    // Part seconds are dropped, so 9999 ms reads 09. The hours start again at 00 after 99 while
    // minutes and seconds run on: 100 h and 61 s reads 00, 01, 01.
    const Case cases[] = {
        {0, L"00", L"00", L"00"},
        {9999, L"00", L"00", L"09"},
        {(3600 + 120 + 5) * 1000u, L"01", L"02", L"05"},
        {99u * 3600 * 1000 + 59 * 60 * 1000 + 59 * 1000, L"99", L"59", L"59"},
        {100u * 3600 * 1000, L"00", L"00", L"00"},
        {100u * 3600 * 1000 + 61 * 1000, L"00", L"01", L"01"},
    };
    for (const Case& c : cases) {
        wchar_t h[8], m[8], s[8];
        FormatRunTime(c.ms, h, m, s);
        EXPECT_STREQ(h, c.h) << c.ms;
        EXPECT_STREQ(m, c.m) << c.ms;
        EXPECT_STREQ(s, c.s) << c.ms;
    }
}

TEST(CameraFrameClock, LongNameGivesBoundedTitle)
{
    std::wstring name(250, L'N');
    FrameClock clock;
    clock.Restart(0);
    clock.title[63] = L'#';  // must be overwritten by the terminator at most
    const wchar_t* title = clock.Count(1000, name.c_str());
    ASSERT_NE(title, nullptr);
    const size_t length = std::wcslen(title);
    // The tail takes 16 characters, so 47 of the 250 name characters remain, and the last of the
    // 64 slots holds the terminator.
    EXPECT_EQ(length, 63u);
    // The rate and time stay readable; the name is what is cut.
    EXPECT_EQ(std::wstring(title).substr(length - 16), L"-1.00 - 00:00:01");
}

TEST(CameraFramePlan, SnapshotTriggerAndAutoSnapCases)
{
    FrameTimers timers;
    FrameRequests r;
    r.snapshot = 1;
    r.trigger = 1;
    FramePlan p = PlanFrame(r, timers, 10);
    EXPECT_EQ(p.snapshot, 1);
    EXPECT_EQ(p.snapshotFlag, 0);  // a requested snapshot wins over the trigger

    FrameRequests trig;
    trig.trigger = 1;
    trig.triggerSave = 1;
    trig.autoSnap = 1;
    p = PlanFrame(trig, timers, 20);
    EXPECT_EQ(p.snapshot, 1);
    EXPECT_EQ(p.snapshotFlag, 1);
    EXPECT_EQ(timers.lastAutoSnap, 0u);  // no automatic snapshot in trigger mode
}

TEST(CameraFramePlan, AutoSnapEvery75FramesAt25PerSecond)
{
    FrameTimers timers;
    timers.autoSnapInterval = 3000;
    timers.lastAutoSnap = 0;  // SetAutoSnap(1): the next frame snaps
    FrameRequests r;
    r.autoSnap = 1;
    std::vector<int> snapFrames;
    const uint32_t base = 1000000;
    for (int i = 0; i < 400; ++i) {
        if (PlanFrame(r, timers, base + i * 40u).snapshot)
            snapFrames.push_back(i);
    }
    // 3000 ms at 40 ms a frame is 75 frames, so 400 frames snap at 0, 75 and on to 375, six times.
    ASSERT_GE(snapFrames.size(), 5u);
    EXPECT_EQ(snapFrames[0], 0);
    for (size_t i = 1; i < snapFrames.size(); ++i)
        EXPECT_EQ(snapFrames[i] - snapFrames[i - 1], 75);
}

TEST(CameraFramePlan, PatternModes)
{
    struct Case {
        int mode;
        int frames;
        int expectInterval;
        int expectWithSnap;
    };
    // 100 frames 40 ms apart with a 1000 ms interval and snapshots on frames 10 and 50.
    const Case cases[] = {{1, 100, 0, 2}, {2, 100, 100, 0}, {0, 100, 4, 0}, {3, 100, 4, 0}};
    // Mode 1 runs with snapshots alone and mode 2 on all frames. Modes 0 and 3 follow the
    // interval: the frame times run from 40 to 4000, so they are due at 1000, 2000, 3000 and 4000.
    for (const Case& c : cases) {
        FrameTimers timers;
        timers.patternInterval = 1000;
        timers.lastPattern = 0;
        FrameRequests r;
        r.patternEnabled = 1;
        r.patternMode = c.mode;
        int interval = 0, withSnap = 0;
        for (int i = 0; i < c.frames; ++i) {
            r.snapshot = (i == 10 || i == 50);
            FramePlan p = PlanFrame(r, timers, 40 + i * 40u);
            if (p.intervalPattern) {
                ++interval;
                EXPECT_EQ(p.intervalPatternKind, c.mode == 2 ? 2 : c.mode);
            }
            withSnap += p.snapshotPattern;
        }
        EXPECT_EQ(interval, c.expectInterval) << c.mode;
        EXPECT_EQ(withSnap, c.expectWithSnap) << c.mode;
    }
}

TEST(CameraFramePlan, UnsignedDifferenceAcrossClockWrap)
{
    // The subtraction wraps with the clock: from 0xFFFFF000 to 5 is 4101 ms, which is due, and
    // from 0xFFFFFFF0 to 5 is 21 ms, which is not.
    EXPECT_TRUE(IsDue(5, 0xFFFFF000u, 3000));
    EXPECT_FALSE(IsDue(5, 0xFFFFFFF0u, 3000));
}

TEST(CameraEffectChain, PingPongLeavesResultInTheRightImage)
{
    Quadrel::CImage frame, work;
    std::vector<uint8_t> buffer(4 * 2 * 2, 0);
    frame.Attach(2, 2, 8, buffer.data());
    work.Create(2, 2);
    auto addOne = [](int, Quadrel::CImage* dst, Quadrel::CImage* src) {
        for (int i = 0; i < 16; ++i)
            dst->GetBits()[i] = static_cast<uint8_t>(src->GetBits()[i] + 1);
    };
    EXPECT_EQ(RunPingPong(&frame, &work, 0, addOne), &frame);
    // Three steps go frame to work, work to frame, frame to work, so an odd count ends in the work
    // image.
    EXPECT_EQ(RunPingPong(&frame, &work, 3, addOne), &work);
    EXPECT_EQ(work.GetBits()[0], 3);
    // The three steps left 2 in the frame's buffer; without the reset the next run would end at 4.
    buffer.assign(buffer.size(), 0);
    EXPECT_EQ(RunPingPong(&frame, &work, 2, addOne), &frame);
    EXPECT_EQ(buffer[0], 2);  // the driver's buffer holds the result
}

TEST(CameraNames, RecordingPathAndSafeNames)
{
    EXPECT_EQ(RecordingPath(L"C:\\Videos", L"Voz-0", 3, 3, 14, 5, 9, 7), L"C:\\Videos\\Voz-0-3.3-14;5;9;7.avi");
    EXPECT_EQ(RecordingPath(L"C", L"Voz-0", 3, 3, 14, 5, 9, 7), L"");
    EXPECT_EQ(RecordingPath(L"", L"Voz-0", 3, 3, 14, 5, 9, 7), L"");
    EXPECT_EQ(RecordingPath(L"C:\\V", L"", 3, 3, 14, 5, 9, 7), L"");
    EXPECT_EQ(RecordingPath(L"C:\\V", nullptr, 3, 3, 14, 5, 9, 7), L"");
    EXPECT_EQ(RecordingPath(L"C:\\V", L"USB Camera: Front", 1, 2, 3, 4, 5, 6),
              L"C:\\V\\USB Camera_ Front-1.2-3;4;5;6.avi");
    // Each separator and each dot of a pair becomes an underscore, so a name can't climb out of
    // the folder. The single dot in "Cam 1.5" stays.
    EXPECT_EQ(SafeNameForPath(L"..\\..\\x"), L"______x");
    EXPECT_EQ(SafeNameForPath(L"a/b*c?d\"e<f>g|h"), L"a_b_c_d_e_f_g_h");
    EXPECT_EQ(SafeNameForPath(L"Cam 1.5"), L"Cam 1.5");
}

TEST(CameraNames, RecordingDurationLimits)
{
    // Seconds are held between 2 and 60 before they become milliseconds, so -5 gives 2000 and 61
    // gives 60000.
    const int in[] = {-5, 0, 1, 2, 30, 60, 61, 100};
    const int64_t out[] = {2000, 2000, 2000, 2000, 30000, 60000, 60000, 60000};
    for (size_t i = 0; i < sizeof(in) / sizeof(in[0]); ++i)
        EXPECT_EQ(RecordingMilliseconds(in[i]), out[i]);
}
