#include "gigecore/ResendPlanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace GigeCore;

namespace {

ResendTiming const fixed = {2000, 10000};  // window, first retry wait

// arrivedUs: when the latest packet taken arrived (by default the receiver
// keeps up: it took everything that arrived until nowUs).
std::string ask(FrameGaps& gaps, std::uint64_t nowUs, ResendSettings const& settings,
                ResendTiming const& timing = fixed, std::uint64_t arrivedUs = ~std::uint64_t(0))
{
    PacketRange ranges[64];
    unsigned int const n =
        gaps.due(nowUs, arrivedUs == ~std::uint64_t(0) ? nowUs : arrivedUs, timing, settings, ranges, 64);
    std::string text;
    for (unsigned int i = 0; i < n; ++i)
        text += (text.empty() ? "" : " ") + std::to_string(ranges[i].first) + "-" + std::to_string(ranges[i].last);
    return text;
}

// Asks until the frame is given up; how many asks, and when it was given up.
unsigned int askUntilExhausted(FrameGaps& gaps, ResendSettings const& settings, ResendTiming const& timing,
                               std::uint64_t& now)
{
    unsigned int asks = 0;
    for (now = 0; now < 100000000; now += 1000) {
        if (!ask(gaps, now, settings, timing).empty())
            ++asks;
        if (gaps.exhausted(now, timing, settings))
            break;
    }
    return asks;
}

}  // namespace

TEST(ResendPlanner, AGapIsAskedOnlyAfterTheReorderWindow)
{
    ResendSettings settings;
    FrameGaps gaps;
    gaps.arrived(0, 1000);
    gaps.arrived(1, 1010);
    gaps.arrived(4, 1020);  // 2 and 3 overtaken
    EXPECT_EQ("", ask(gaps, 1500, settings));
    EXPECT_EQ(0u, gaps.arrived(2, 1600));  // late, inside the window: closes its place only
    EXPECT_EQ("", ask(gaps, 2000, settings));
    EXPECT_EQ("3-3", ask(gaps, 3020, settings));
    // A late original after the ask closes its place and nothing else, and
    // tells how long the answer took.
    gaps.arrived(9, 3100);
    EXPECT_EQ(180u, gaps.arrived(3, 3200));
    EXPECT_FALSE(gaps.exhausted(1000000, fixed, settings));
    EXPECT_EQ("5-8", ask(gaps, 5100, settings));
    gaps.arrived(6, 5200);
    EXPECT_EQ("", ask(gaps, 5300, settings));
    EXPECT_EQ("5-5 7-8", ask(gaps, 5100 + fixed.retryUs, settings));
}

// A receive thread held back (a loaded machine) takes its packets late: a
// gap whose packets arrived right behind it is not asked for however late
// they are taken; a gap counts as lost once a packet that arrived after its
// window is taken, or, when nothing arrives at all, stillUs past the window.
TEST(ResendPlanner, LossIsJudgedByWhenPacketsArrivedNotWhenTheyAreTaken)
{
    ResendSettings settings;
    FrameGaps gaps;
    gaps.arrived(0, 1000);
    gaps.arrived(4, 1020);  // 1 to 3 not yet taken
    // The thread was held for 40 ms; nothing it took arrived after the window.
    EXPECT_EQ("", ask(gaps, 41000, settings, fixed, 1020));
    // It catches up: the packets had arrived right behind.
    gaps.arrived(2, 1030);
    gaps.arrived(1, 1040);
    gaps.arrived(3, 1050);
    gaps.arrived(6, 1060);  // 5 did not come
    EXPECT_EQ("", ask(gaps, 41100, settings, fixed, 1060));
    gaps.arrived(7, 1060 + fixed.windowUs - 10);
    EXPECT_EQ("", ask(gaps, 41200, settings, fixed, 1060 + fixed.windowUs - 10));
    gaps.arrived(8, 1060 + fixed.windowUs);
    EXPECT_EQ("5-5", ask(gaps, 41300, settings, fixed, 1060 + fixed.windowUs));
    // Asked again by the same rule: once a packet arrived after the retry wait.
    std::uint64_t const retry = 41300 + fixed.retryUs;
    EXPECT_EQ("", ask(gaps, retry + 50000, settings, fixed, retry - 1));
    EXPECT_EQ("5-5", ask(gaps, retry + 50000, settings, fixed, retry));
    // Nothing arrives any more: asked once the clock ran stillUs past the wait.
    std::uint64_t const next = retry + 50000 + 2 * fixed.retryUs;
    EXPECT_EQ("", ask(gaps, next + settings.stillUs - 1, settings, fixed, retry));
    EXPECT_EQ("5-5", ask(gaps, next + settings.stillUs, settings, fixed, retry));
}

// The end of a frame that went quiet is only supposed missing: when the
// camera turns out to be still sending it (its sender held up on a busy
// machine), what is left is waited for a window from the latest packet, and
// what a later packet skipped over is shown missing from then.
TEST(ResendPlanner, ASupposedEndWaitsWhileTheCameraStillSends)
{
    ResendSettings settings;
    FrameGaps gaps;
    for (std::uint32_t id = 0; id < 4; ++id)
        gaps.arrived(id, 1000 + id);
    gaps.missing(4, 10, 5000);  // quiet: 4 to 10, the trailer's place, supposed
    gaps.arrived(4, 5100);
    gaps.arrived(5, 5200);
    EXPECT_EQ("", ask(gaps, 5200 + fixed.windowUs - 1, settings));
    gaps.arrived(8, 5300);  // 6 and 7 skipped over
    EXPECT_EQ("", ask(gaps, 5300 + fixed.windowUs - 1, settings));
    EXPECT_EQ("6-7 9-10", ask(gaps, 5300 + fixed.windowUs, settings));
}

TEST(ResendPlanner, EachPacketIsAskedABoundedNumberOfTimes)
{
    ResendSettings settings;
    FrameGaps gaps;
    gaps.arrived(0, 0);
    gaps.arrived(3, 0);
    std::uint64_t now = 0;
    EXPECT_EQ(settings.maxAsks, askUntilExhausted(gaps, settings, fixed, now));
    EXPECT_TRUE(gaps.exhausted(now, fixed, settings));
    // The waits between asks grew and were bounded.
    EXPECT_GE(now, fixed.windowUs + fixed.retryUs * (1 + 2 + 4));
    EXPECT_LE(now, fixed.windowUs + fixed.retryUs * settings.retryGrowth * settings.maxAsks + 1000);
}

// A camera (or a machine) slow to answer is waited for in proportion: the
// frame is given up after the same number of asks, later.
TEST(ResendPlanner, RetryWaitFollowsTheAnswers)
{
    ResendSettings settings;
    PacketClock quick, slow;
    for (int i = 0; i < 50; ++i) {
        quick.answered(1000);
        slow.answered(60000);
    }
    ResendTiming const fast = quick.timing(settings), late = slow.timing(settings);
    EXPECT_EQ(settings.minRetryUs, fast.retryUs);
    EXPECT_EQ(120000u, late.retryUs);
    FrameGaps a, b;
    a.arrived(0, 0);
    a.arrived(2, 0);
    b.arrived(0, 0);
    b.arrived(2, 0);
    std::uint64_t givenUpFast = 0, givenUpLate = 0;
    EXPECT_EQ(settings.maxAsks, askUntilExhausted(a, settings, fast, givenUpFast));
    EXPECT_EQ(settings.maxAsks, askUntilExhausted(b, settings, late, givenUpLate));
    EXPECT_GT(givenUpLate, givenUpFast * 6);
    // Answers that never came bound the wait.
    PacketClock stuck;
    stuck.answered(100000000);
    EXPECT_EQ(settings.maxRetryUs, stuck.timing(settings).retryUs);
}

TEST(ResendPlanner, MissingTailAndGapLimit)
{
    ResendSettings settings;
    FrameGaps gaps;
    // A frame that went quiet after packet 2: its end is asked as one range.
    gaps.arrived(0, 0);
    gaps.arrived(2, 0);
    gaps.missing(1, 9, 100);  // the part below what came is already a gap
    EXPECT_EQ("1-1 3-9", ask(gaps, 10000, settings));
    // The trailer came at 6: nothing beyond it is missing.
    gaps.endsAt(6);
    EXPECT_EQ("1-1 3-6", ask(gaps, 10000 + fixed.retryUs, settings));

    // Every other packet lost: the gaps stay bounded, and every lost packet
    // is still asked for.
    FrameGaps many;
    for (std::uint32_t id = 0; id < 1000; id += 2)
        many.arrived(id, 0);
    PacketRange ranges[FrameGaps::maxGaps + 1];
    unsigned int const n = many.due(10000, 10000, fixed, settings, ranges, FrameGaps::maxGaps + 1);
    ASSERT_LE(n, FrameGaps::maxGaps);
    EXPECT_EQ(997u, ranges[n - 1].last);
    for (unsigned int i = 0; i + 1 < n; ++i)
        EXPECT_LT(ranges[i].last, ranges[i + 1].first);
}

TEST(ResendPlanner, WindowFollowsThePacketRate)
{
    ResendSettings settings;
    struct Case {
        char const* what;
        unsigned int batch;
        std::uint64_t everyUs;
        std::uint64_t windowUs;
    } const cases[] = {
        {"not known yet", 0, 0, settings.minWindowUs},
        {"1,000 packets a second: 32 ms held at the bound", 1, 1000, settings.maxWindowUs},
        {"line rate: the lower bound", 64, 640, settings.minWindowUs},
        {"in between: a few packet times", 1, 250, 8000},
    };
    for (Case const& c : cases) {
        PacketClock clock;
        for (std::uint64_t t = 1; c.batch && t < 200; ++t)
            clock.packets(c.batch, 1000000 + t * c.everyUs);
        EXPECT_EQ(c.windowUs, clock.timing(settings).windowUs) << c.what;
    }
}

// Packets held back longer than the window (a link that delays some by
// 5 ms, at line rate): the first of them are asked for needlessly, and
// their second copies grow the window until the rest are waited for.
TEST(ResendPlanner, NeedlessAsksGrowTheWindowPastTheDelay)
{
    ResendSettings settings;
    PacketClock clock;
    for (std::uint64_t t = 1; t < 200; ++t)
        clock.packets(64, 1000000 + t * 640);
    ASSERT_EQ(settings.minWindowUs, clock.timing(settings).windowUs);
    std::uint64_t const delayUs = 5000;
    // Frames of 100 packets, one in ten delayed: how many asks each frame.
    std::vector<unsigned int> asks;
    for (std::uint64_t frame = 0; frame < 6; ++frame) {
        FrameGaps gaps;
        std::uint64_t const start = 2000000 + frame * 100000;
        std::vector<std::uint64_t> due;  // when each delayed packet arrives
        unsigned int n = 0;
        for (std::uint32_t id = 0; id < 100; ++id) {
            std::uint64_t const now = start + id * 10;
            if (id % 10 == 5)
                due.push_back(now + delayUs);
            else
                clock.answered(gaps.arrived(id, now));
            PacketRange ranges[64];
            n += gaps.due(now, now, clock.timing(settings), settings, ranges, 64);
        }
        // The packets still on their way, each at its time; one asked for
        // already came back re-sent meanwhile, so this copy is the second.
        for (std::size_t i = 0; i < due.size(); ++i) {
            std::uint64_t const now = due[i];
            PacketRange ranges[64];
            unsigned int const asked = gaps.due(now, now, clock.timing(settings), settings, ranges, 64);
            n += asked;
            if (gaps.secondCopy())
                clock.needless(settings);
            clock.answered(gaps.arrived(static_cast<std::uint32_t>(i * 10 + 5), now));
        }
        asks.push_back(n);
    }
    EXPECT_GT(asks.front(), 0u);
    for (std::size_t f = 1; f < asks.size(); ++f)
        EXPECT_EQ(0u, asks[f]) << "frame " << f;
    EXPECT_EQ(2 * settings.minWindowUs, clock.timing(settings).windowUs);
    // Bounded (past the window's own bound: a simulator held back by a busy
    // machine sends its delayed packets up to a quarter second late), and a
    // new stream starts from the packet rate again.
    for (int i = 0; i < 20; ++i)
        clock.needless(settings);
    EXPECT_EQ(settings.maxLateUs, clock.timing(settings).windowUs);
    clock.reset();
    EXPECT_EQ(settings.minWindowUs, clock.timing(settings).windowUs);
}
