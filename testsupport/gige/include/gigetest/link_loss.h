#pragma once

// The frames-whole table a GigE stream runs beside the simulated camera:
// 512 x 512 frames over a link that loses (and delays) every datagram the
// camera sends, acknowledges and resent packets included; the share of
// frames that come whole, one lost-frame event for every frame that does
// not come, none for one that does, and how much of the stream the camera
// was asked to send again. The receive thread is held back now and then, as
// on a loaded machine: packets that wait in the host's queue meanwhile are
// not lost, and are not asked for. A frame whose packets the camera, asked
// late by a loaded machine, no longer had cannot come whole: it is weighed
// as such.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace GigeTest {

struct LinkCase {
    std::string name;
    std::string fault;  // the simulator's control command that makes the link so
    double goal;        // percent of frames whole at least
    double maxResent;   // packets re-sent, in percent of the stream's packets, at most
};

// The table's links, their losses seeded from firstSeed on.
inline std::vector<LinkCase> linkCases(int firstSeed)
{
    auto seed = [firstSeed](int i) { return " seed " + std::to_string(firstSeed + i); };
    // A lost packet is asked for again, and so is a resent one the link
    // loses: loss / (1 - loss) of the stream, a little more where the
    // link also loses the request. Packets that only waited in this host's
    // queue while the receiver was held back are not asked for.
    return {
        {"loss 1 %", "fault link loss 1" + seed(0), 99.5, 2.5},
        {"loss 5 %", "fault link loss 5" + seed(1), 99.5, 9.0},
        {"loss 10 %", "fault link loss 10" + seed(2), 99.0, 16.0},
        {"loss 20 %", "fault link loss 20" + seed(5), 95.0, 34.0},
        {"10 % delayed 5 ms", "fault link loss 0 reorder 10 5" + seed(3), 99.0, 2.5},
        // Reordered links keep 99 % of frames: on a starved machine a frame
        // whose packets came late and out of order may run out of asks.
        // Packets overtaken by a little are waited for, not asked for: a
        // receiver that asks at once for every gap re-sends many times the
        // overtaken share. On a starved machine the camera's own sender may
        // hold an overtaken packet past the window, so each of them may be
        // asked for once; three times the share still tells the two apart.
        {"2 % delayed 1 ms", "fault link loss 0 reorder 2 1" + seed(6), 99.0, 6.0},
        {"loss 5 %, 10 % delayed", "fault link loss 5 reorder 10 5" + seed(4), 99.0, 9.0},
        {"loss 0.1 %", "fault link loss 0.1" + seed(7), 99.5, 1.0},
        // Packets from the camera's port that fit no frame are passed over:
        // they cost no frame and raise no loss.
        {"5 % malformed beside", "fault link loss 0 malformed 5" + seed(8), 99.5, 2.5},
        // Leaders from the camera's port for blocks far ahead, one beside
        // a stream packet in a hundred: they start no frame that comes and
        // cost none.
        {"1 % forged leaders", "fault link loss 0 forge 1" + seed(9), 99.5, 2.5},
    };
}

struct LinkRun {
    std::uint32_t rate;  // the frame rate register's float bits
    unsigned int side;
    unsigned int frames;
    // The receive thread stops for stallMs after every stallEvery-th batch.
    unsigned int stallEvery = 16;
    unsigned int stallMs = 15;
};

inline LinkRun linkRun()
{
#if defined(__SANITIZE_THREAD__)
    // Under the thread checker everything runs several times slower: a
    // tenth of the frame rate keeps the link, not the checker, the cause.
    return {0x40A00000, 512, 60, 4, 15};  // 5 frames a second
#else
    return {0x42480000, 512, 200, 16, 15};  // 50 frames a second
#endif
}

// What one link's run counted.
struct LinkCount {
    unsigned int sent = 0, whole = 0;
    unsigned int lostEvents = 0, eventsForDelivered = 0;
    unsigned int dropped = 0;  // of the lost events, those for want of a buffer
    // Packets the camera sent again, and the packets of the frames sent.
    unsigned long long resent = 0, packets = 0;
    // Stream packets this host dropped (its socket's queue full): losses
    // the receiver rightly asks for again, beside the link's.
    unsigned long long hostDrops = 0;
    // Packets the camera was asked for and no longer had: their frames
    // cannot come whole (a receiver kept from running asks late).
    unsigned long long unavailable = 0;
};

// The packets of the frames sent: leader, payload packets of packetData
// bytes each, and trailer.
inline unsigned long long streamPackets(unsigned int frames, unsigned int payload, unsigned int packetData)
{
    return static_cast<unsigned long long>(frames) * ((payload + packetData - 1) / packetData + 2);
}

inline void printLinkHeader()
{
    std::printf("%-24s %6s %6s %6s %7s %8s %6s\n", "link", "sent", "whole", "lost", "events", "resent", "host");
}

// The lost-frame events a run must tell at least: one for every frame
// that did not come whole, but for a last frame this host dropped whole (no
// packet of it, and none after it, shows it was sent).
inline unsigned int mustTell(LinkCount const& n)
{
    unsigned int const missing = n.sent - n.whole;
    return n.hostDrops > 0 && missing > 0 ? missing - 1 : missing;
}

// Prints the link's row and checks it against the table.
inline void checkLink(LinkCase const& c, unsigned int frames, LinkCount const& n)
{
    // What the host dropped itself the camera was rightly asked for again.
    unsigned long long const linkResent = n.resent > n.hostDrops ? n.resent - n.hostDrops : 0;
    // A frame whose packets the camera no longer had cannot come whole.
    unsigned int const beyond = static_cast<unsigned int>(
        n.unavailable < static_cast<unsigned long long>(n.sent - n.whole) ? n.unavailable : n.sent - n.whole);
    double const resent = n.packets ? 100.0 * static_cast<double>(linkResent) / static_cast<double>(n.packets) : 0.0;
    std::printf("%-24s %6u %6u %6u %7u %7.2f%% %6llu   (%.1f %% whole; %u dropped for want of a buffer; camera "
                "without %llu)\n",
                c.name.c_str(), n.sent, n.whole, n.sent - n.whole, n.lostEvents, resent, n.hostDrops,
                n.sent ? 100.0 * n.whole / n.sent : 0.0, n.dropped, n.unavailable);
    EXPECT_EQ(frames, n.sent) << c.name;
    EXPECT_GE(100.0 * (n.whole + beyond), c.goal * n.sent) << c.name;
    EXPECT_LE(n.lostEvents, n.sent - n.whole) << c.name;
    EXPECT_GE(n.lostEvents, mustTell(n)) << c.name;
    EXPECT_EQ(0u, n.eventsForDelivered) << c.name;
    EXPECT_LE(resent, c.maxResent) << c.name << ": " << n.resent << " of " << n.packets << " packets re-sent, "
                                   << n.hostDrops << " dropped by this host";
}

}  // namespace GigeTest
