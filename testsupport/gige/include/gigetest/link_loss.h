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
// out. So is one lost after the simulator itself, held back by a loaded
// machine, sent a re-sent or delayed packet of it later than it was due
// and was asked for it again meanwhile; and those asks' packets are not
// the receiver's re-sends: the table judges the receiver against the link
// it configured, not against a camera that could not keep its own time.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace GigeTest {

struct LinkCase {
    std::string name;
    std::string fault;  // the simulator's control command that makes the link so
    double goal;        // percent of frames whole at least
    double maxResent;   // packets re-sent, in percent of the stream's packets, at most
    // Buffers queued (0: tableBuffers, enough that none is ever wanted), and
    // of the frames sent, in percent, those that may be told as packets
    // lost: with few buffers the rest went for want of one and are told as
    // dropped.
    unsigned int pool = 0;
    double maxPacketsLost = 100.0;
};

// Buffers queued for a row that sets none: frames waiting for their re-sent
// packets on a starved machine do not run the stream out of them.
unsigned int const tableBuffers = 64;

inline unsigned int poolOf(LinkCase const& c) { return c.pool ? c.pool : tableBuffers; }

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
        // The same link into the 8 buffers of the older SDK's example:
        // frames that wait for their re-sent packets outnumber them and
        // many go, told as dropped; no more are told as packets lost than
        // the link itself loses with a full pool. How many come whole
        // depends on how soon the taker gives buffers back, so on the
        // machine's load: not judged.
        {"loss 20 %, 8 buffers", "fault link loss 20" + seed(5), 0.0, 34.0, 8, 5.0},
        {"10 % delayed 5 ms", "fault link loss 0 reorder 10 5" + seed(3), 99.0, 2.5},
        // The same link on four more draws: the bound holds in every run,
        // not on average (a delayed packet is waited for, not asked for
        // again and again).
        {"10 % delayed 5 ms, 2", "fault link loss 0 reorder 10 5" + seed(10), 99.0, 2.5},
        {"10 % delayed 5 ms, 3", "fault link loss 0 reorder 10 5" + seed(11), 99.0, 2.5},
        {"10 % delayed 5 ms, 4", "fault link loss 0 reorder 10 5" + seed(12), 99.0, 2.5},
        {"10 % delayed 5 ms, 5", "fault link loss 0 reorder 10 5" + seed(13), 99.0, 2.5},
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
    // Packets re-sent on requests that only the simulator's own lateness
    // made needed (an earlier copy left after the request came, or later
    // than it was due: the simulator's "resent-late"), and of the frames
    // that did not come, those whose block had such a request.
    unsigned long long resentLate = 0;
    unsigned int lostLate = 0;
    // Blocks that came neither whole nor with a lost-frame event (see untold).
    std::vector<unsigned long long> untold;
    // What the simulator tells of the first few blocks that did not come
    // (see lostLog).
    std::string lost;
};

// The simulator's log ("log BLOCK": when the block was sent, and each
// resend request for it, when it came and how late it was answered) of the
// first few blocks of a run that were not delivered, one line each.
template <class Delivered, class Control>
std::string lostLog(unsigned int sent, Delivered const& delivered, Control const& control)
{
    std::string out;
    unsigned int shown = 0;
    for (unsigned long long block = 1; block <= sent && shown < 4; ++block)
        if (delivered.count(block) == 0) {
            out += "    block " + std::to_string(block) + ": " + control("log " + std::to_string(block)) + "\n";
            ++shown;
        }
    return out;
}

// Of the blocks in the simulator's answer to "late" (block ids after an
// optional "ok"), how many are not among those delivered.
template <class Delivered>
unsigned int lateUndelivered(std::string const& reply, Delivered const& delivered)
{
    std::istringstream words(reply);
    std::string word;
    std::set<unsigned long long> late;
    while (words >> word)
        if (word != "ok" && word.find_first_not_of("0123456789") == std::string::npos)
            late.insert(std::stoull(word));
    unsigned int n = 0;
    for (unsigned long long block : late)
        n += delivered.count(block) == 0;
    return n;
}

// The packets of the frames sent: leader, payload packets of packetData
// bytes each, and trailer.
inline unsigned long long streamPackets(unsigned int frames, unsigned int payload, unsigned int packetData)
{
    return static_cast<unsigned long long>(frames) * ((payload + packetData - 1) / packetData + 2);
}

inline void printLinkHeader()
{
    std::printf("%-24s %6s %6s %6s %7s %8s %6s %6s\n", "link", "sent", "whole", "lost", "events", "resent", "host",
                "late");
}

// The lost-frame events a run must tell at least: one for every frame
// that did not come whole, but for a last frame this host dropped whole (no
// packet of it, and none after it, shows it was sent).
inline unsigned int mustTell(LinkCount const& n)
{
    unsigned int const missing = n.sent - n.whole;
    return n.hostDrops > 0 && missing > 0 ? missing - 1 : missing;
}

// The blocks of a run (1 to sent: each run starts the camera's count
// again) that came neither whole nor with a lost-frame event; but for the
// last one where this host dropped packets, which nothing after it shows.
template <class Delivered, class Told>
std::vector<unsigned long long> untold(LinkCount const& n, Delivered const& delivered, Told const& told)
{
    std::vector<unsigned long long> out;
    for (unsigned long long block = 1; block <= n.sent; ++block)
        if (delivered.count(block) == 0 && told.count(block) == 0 && !(n.hostDrops > 0 && block == n.sent))
            out.push_back(block);
    return out;
}

// Prints the link's row and checks it against the table.
inline void checkLink(LinkCase const& c, unsigned int frames, LinkCount const& n)
{
    // What the host dropped itself the camera was rightly asked for again;
    // what the simulator's lateness asked for is no re-send of the link's.
    unsigned long long const notLink = n.hostDrops + n.resentLate;
    unsigned long long const linkResent = n.resent > notLink ? n.resent - notLink : 0;
    // Frames that could not come whole for the simulator's sake are not the
    // receiver's losses: those whose packets it no longer had, and those it
    // was late with. The goal counts the receiver's own losses only.
    unsigned int const missing = n.sent - n.whole;
    unsigned long long const excused = n.unavailable + n.lostLate;
    unsigned int const weighedOut = static_cast<unsigned int>(excused < missing ? excused : missing);
    double const resent = n.packets ? 100.0 * static_cast<double>(linkResent) / static_cast<double>(n.packets) : 0.0;
    std::printf("%-24s %6u %6u %6u %7u %7.2f%% %6llu %6llu   (%.1f %% whole; %u dropped for want of a buffer; camera "
                "without %llu, late with %u)\n",
                c.name.c_str(), n.sent, n.whole, missing, n.lostEvents, resent, n.hostDrops, n.resentLate,
                n.sent ? 100.0 * n.whole / n.sent : 0.0, n.dropped, n.unavailable, n.lostLate);
    std::printf("%s", n.lost.c_str());
    EXPECT_EQ(frames, n.sent) << c.name;
    EXPECT_GE(100.0 * (n.whole + weighedOut), c.goal * n.sent)
        << c.name << ": " << n.whole << " of " << n.sent << " whole, " << weighedOut << " lost for the simulator";
    EXPECT_LE(n.lostEvents, n.sent - n.whole) << c.name;
    EXPECT_GE(n.lostEvents, mustTell(n)) << c.name;
    unsigned int const packetsLost = n.lostEvents - n.dropped;
    EXPECT_LE(100.0 * (packetsLost > weighedOut ? packetsLost - weighedOut : 0), c.maxPacketsLost * n.sent)
        << c.name << ": " << packetsLost << " told as packets lost, " << n.dropped << " as dropped";
    std::string untold;
    for (unsigned long long block : n.untold)
        untold += " " + std::to_string(block);
    EXPECT_TRUE(n.untold.empty()) << c.name << ": no lost-frame event for block(s)" << untold << " of " << n.sent
                                  << " (" << n.hostDrops << " packets dropped by this host)";
    EXPECT_EQ(0u, n.eventsForDelivered) << c.name;
    EXPECT_LE(resent, c.maxResent) << c.name << ": " << n.resent << " of " << n.packets << " packets re-sent, "
                                   << n.hostDrops << " dropped by this host, " << n.resentLate
                                   << " asked for the simulator's lateness";
}

}  // namespace GigeTest
