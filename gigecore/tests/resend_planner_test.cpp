#include "gigecore/ResendPlanner.h"

#include <gtest/gtest.h>

#include <string>

using namespace GigeCore;

namespace {

std::string ask(FrameGaps& gaps, std::uint64_t nowUs, std::uint64_t windowUs, ResendSettings const& settings)
{
    PacketRange ranges[64];
    unsigned int const n = gaps.due(nowUs, windowUs, settings, ranges, 64);
    std::string text;
    for (unsigned int i = 0; i < n; ++i)
        text += (text.empty() ? "" : " ") + std::to_string(ranges[i].first) + "-" + std::to_string(ranges[i].last);
    return text;
}

} // namespace

TEST(ResendPlanner, AGapIsAskedOnlyAfterTheReorderWindow)
{
    ResendSettings settings;
    FrameGaps gaps;
    gaps.arrived(0, 1000);
    gaps.arrived(1, 1010);
    gaps.arrived(4, 1020);  // 2 and 3 overtaken
    EXPECT_EQ("", ask(gaps, 1500, 2000, settings));
    gaps.arrived(2, 1600);  // late, inside the window: closes its place only
    EXPECT_EQ("", ask(gaps, 2000, 2000, settings));
    EXPECT_EQ("3-3", ask(gaps, 3020, 2000, settings));
    // A late original after the ask closes its place and nothing else.
    gaps.arrived(9, 3100);
    gaps.arrived(3, 3200);
    EXPECT_FALSE(gaps.exhausted(1000000, settings));
    EXPECT_EQ("5-8", ask(gaps, 5100, 2000, settings));
    gaps.arrived(6, 5200);
    EXPECT_EQ("", ask(gaps, 5300, 2000, settings));
    EXPECT_EQ("5-5 7-8", ask(gaps, 5100 + settings.retryUs, 2000, settings));
}

TEST(ResendPlanner, EachPacketIsAskedABoundedNumberOfTimes)
{
    ResendSettings settings;
    FrameGaps gaps;
    gaps.arrived(0, 0);
    gaps.arrived(3, 0);
    unsigned int asks = 0;
    std::uint64_t now = 0;
    for (; now < 10000000; now += 1000) {
        if (!ask(gaps, now, 2000, settings).empty())
            ++asks;
        if (gaps.exhausted(now, settings))
            break;
    }
    EXPECT_EQ(settings.maxAsks, asks);
    EXPECT_TRUE(gaps.exhausted(now, settings));
    // The waits between asks grew and were bounded.
    EXPECT_GE(now, 2000 + settings.retryUs * 3);
    EXPECT_LE(now, 2000 + settings.maxRetryUs * settings.maxAsks + 1000);
}

TEST(ResendPlanner, MissingTailAndGapLimit)
{
    ResendSettings settings;
    FrameGaps gaps;
    // A frame that went quiet after packet 2: its end is asked as one range.
    gaps.arrived(0, 0);
    gaps.arrived(2, 0);
    gaps.missing(1, 9, 100);  // the part below what came is already a gap
    EXPECT_EQ("1-1 3-9", ask(gaps, 10000, 2000, settings));

    // Every other packet lost: the gaps stay bounded, and every lost packet
    // is still asked for.
    FrameGaps many;
    for (std::uint32_t id = 0; id < 1000; id += 2)
        many.arrived(id, 0);
    PacketRange ranges[FrameGaps::maxGaps + 1];
    unsigned int const n = many.due(10000, 2000, settings, ranges, FrameGaps::maxGaps + 1);
    ASSERT_LE(n, FrameGaps::maxGaps);
    EXPECT_EQ(997u, ranges[n - 1].last);
    for (unsigned int i = 0; i + 1 < n; ++i)
        EXPECT_LT(ranges[i].last, ranges[i + 1].first);
}

TEST(ResendPlanner, WindowFollowsThePacketRate)
{
    ResendSettings settings;
    PacketClock clock;
    EXPECT_EQ(settings.minWindowUs, clock.windowUs(settings));
    // 1,000 packets a second: a window of 32 ms is held at the upper bound.
    for (std::uint64_t t = 1; t < 200; ++t)
        clock.packets(1, t * 1000);
    EXPECT_EQ(settings.maxWindowUs, clock.windowUs(settings));
    // Line rate: the lower bound.
    PacketClock fast;
    for (std::uint64_t t = 1; t < 200; ++t)
        fast.packets(64, 1000000 + t * 640);
    EXPECT_EQ(settings.minWindowUs, fast.windowUs(settings));
    // In between: a few packet times.
    PacketClock middle;
    for (std::uint64_t t = 1; t < 200; ++t)
        middle.packets(1, t * 250);
    EXPECT_EQ(8000u, middle.windowUs(settings));
}
