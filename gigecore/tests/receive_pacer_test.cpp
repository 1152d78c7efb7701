#include "gigecore/ReceivePacer.h"

#include <gtest/gtest.h>

using namespace GigeCore;

// The pause never outlasts a quarter of what the socket buffer holds at
// 10 Gbit/s, so a sleeping receiver loses nothing; a buffer too small for a
// useful pause gets none.
TEST(ReceivePacer, PauseStaysInsideTheBuffer)
{
    struct Case {
        unsigned int bufferBytes;
        unsigned int ceilingUs;
    } const cases[] = {
        {0, 0}, {64 * 1024, 0}, {212992, 42}, {2 * 1024 * 1024, 419}, {32u << 20, 1000},
    };
    for (Case const& c : cases) {
        ReceivePacer pacer;
        pacer.setBufferBytes(c.bufferBytes);
        pacer.tookAfterWake(10, 64);
        for (int i = 0; i < 20; ++i)
            pacer.took(3, 64);
        EXPECT_EQ(c.ceilingUs, pacer.pauseBeforeRead()) << c.bufferBytes;
        EXPECT_EQ(c.ceilingUs, pacer.pauseAfterWake()) << c.bufferBytes;
    }
}

// Sparse batches lengthen the pause, full ones shorten it and are followed
// at once, packets that come alone shorten it, and a stream that stopped is
// waited for rather than paused for.
TEST(ReceivePacer, PauseFollowsTheStream)
{
    ReceivePacer pacer;
    pacer.setBufferBytes(32u << 20);
    EXPECT_FALSE(pacer.flowing());
    EXPECT_EQ(0u, pacer.pauseBeforeRead());
    EXPECT_EQ(200u, pacer.pauseAfterWake());

    pacer.tookAfterWake(8, 64);
    EXPECT_TRUE(pacer.flowing());
    EXPECT_EQ(200u, pacer.pauseBeforeRead());
    pacer.took(10, 64);
    EXPECT_EQ(400u, pacer.pauseBeforeRead());
    pacer.took(40, 64);  // half full or more: kept
    EXPECT_EQ(400u, pacer.pauseBeforeRead());
    pacer.took(64, 64);  // full: shorter, and the next read comes at once
    EXPECT_EQ(0u, pacer.pauseBeforeRead());
    EXPECT_EQ(200u, pacer.pauseAfterWake());
    for (int i = 0; i < 10; ++i)
        pacer.took(64, 64);
    EXPECT_EQ(unsigned(ReceivePacer::floorUs), pacer.pauseAfterWake());

    pacer.took(0, 64);
    EXPECT_FALSE(pacer.flowing());
    EXPECT_EQ(0u, pacer.pauseBeforeRead());

    for (int i = 0; i < 10; ++i) {
        pacer.tookAfterWake(5, 64);
        pacer.took(5, 64);
    }
    EXPECT_EQ(1000u, pacer.pauseAfterWake());
    pacer.tookAfterWake(1, 64);
    EXPECT_EQ(500u, pacer.pauseAfterWake());
}
