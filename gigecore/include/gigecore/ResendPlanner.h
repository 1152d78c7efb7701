#pragma once

// When to ask a camera again for the packets of a frame that did not come.
// Packets overtake one another on real networks, so a gap is asked for only
// once it has stayed open for a reorder window of a few packet times (the
// packet rate measured as the packets come), and the window is measured on
// the packets' own arrival times: a gap is asked for once a packet that
// arrived after its window has been taken, so that a receive thread kept
// from running (a loaded machine) does not ask for packets that wait in the
// socket's queue behind it. A packet is asked for a
// bounded number of times, with a growing wait between the asks; a gap is
// asked for as one range; and a packet that comes late closes only its own
// place in its gap. How long to wait for an answer follows how long the
// camera's answers take, so a slow camera or a starved machine is waited
// for rather than given up on. Times are microseconds of one steady clock, given by
// the caller, so that the planner runs the same under test as on a wire.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace GigeCore {

struct ResendSettings {
    // The reorder window: this many packet times, held between the bounds.
    unsigned int windowPackets = 32;
    std::uint64_t minWindowUs = 3000;
    std::uint64_t maxWindowUs = 20000;
    // Packets shown late by needless asks (a second copy came) are waited
    // for longer, up to half a frame's time-out: an ask then still has the
    // rest of it to be answered.
    std::uint64_t maxLateUs = 500000;
    // The wait after an ask before the next: twice the time the camera's
    // answers have taken, held between the bounds; then twice that, four
    // times, up to retryGrowth times it.
    std::uint64_t minRetryUs = 10000;
    std::uint64_t maxRetryUs = 200000;
    unsigned int retryGrowth = 8;
    // How often one packet is asked for at most.
    unsigned int maxAsks = 8;
    // When nothing arrives at all (the frame's last packets lost, the
    // camera paused), a wait is over this long after it ran out on the
    // clock; long enough for a receive thread held back by a busy machine
    // to catch up.
    std::uint64_t stillUs = 100000;
};

// The waits of the moment, from the stream's packet rate and answers.
struct ResendTiming {
    std::uint64_t windowUs;
    std::uint64_t retryUs;
};

struct PacketRange {
    std::uint32_t first;
    std::uint32_t last;
};

// The packet rate of a stream, from the times batches of packets arrive,
// and how long the camera takes to answer a resend request.
class PacketClock {
public:
    void reset();
    // count packets taken, the latest of them arrived at arrivedUs.
    void packets(unsigned int count, std::uint64_t arrivedUs);
    // An asked-for packet came answerUs after it was first asked for (0:
    // the packet was not asked for).
    void answered(std::uint64_t answerUs);
    // A packet that was asked for came a second time: the first copy was
    // only late, not lost. The window grows to twice what it was (up to
    // maxLateUs) and stays so for the stream, so that packets delayed that
    // long are waited for from then on, not asked for again and again.
    void needless(ResendSettings const& settings);
    ResendTiming timing(ResendSettings const& settings) const;
    // When the latest packet taken arrived (0: none yet).
    std::uint64_t lastUs() const { return m_lastUs; }

private:
    std::uint64_t m_lastUs = 0;
    // Microseconds a packet, in 1/16 (0: not known yet).
    std::uint64_t m_perPacket16 = 0;
    // The answers' time, smoothed (0: none yet).
    std::uint64_t m_answerUs = 0;
    // The least window, grown by needless asks (0: the settings' own).
    std::uint64_t m_leastWindowUs = 0;
};

// The gaps of one frame.
class FrameGaps {
public:
    void reset();
    // A packet of the frame came; it arrived at arrivedUs. The ids between
    // the highest seen so far and this one open a gap; an id inside a gap
    // closes that place only. How long after it was first asked for it
    // arrived (0: it was not asked for).
    std::uint64_t arrived(std::uint32_t id, std::uint64_t arrivedUs);
    // Packets known to be missing without a later one having shown it (the
    // end of a frame that went quiet, a block skipped whole): first to last
    // open a gap (ids already seen or inside a gap are left as they are).
    void missing(std::uint32_t first, std::uint32_t last, std::uint64_t nowUs);
    // The frame's last packet id became known: nothing beyond it is missing.
    void endsAt(std::uint32_t last);
    // The ranges to ask for now, at most maxRanges into out, each counted
    // as asked at nowUs; how many. arrivedUs: when the latest packet taken
    // so far arrived. A wait is over once a packet that arrived after it
    // was taken, or, with nothing taken since, stillUs after it on nowUs.
    unsigned int due(std::uint64_t nowUs, std::uint64_t arrivedUs, ResendTiming const& timing,
                     ResendSettings const& settings, PacketRange* out, unsigned int maxRanges);
    // Whether a gap was asked for its last time and its wait ran out by
    // nowUs: the frame cannot become whole.
    bool exhausted(std::uint64_t nowUs, ResendTiming const& timing, ResendSettings const& settings) const;
    bool anyGap() const { return !m_gaps.empty(); }
    bool anyPacket() const { return m_any; }
    std::uint32_t highest() const { return m_highest; }
    // Whether any packet was asked for since the last reset.
    bool asked() const { return m_asked; }
    // A packet asked for came a second time: true the first time for the
    // frame (one frame's late packets grow the window once).
    bool secondCopy();
    // Packets were asked for and no second copy came yet.
    bool awaitsSecondCopy() const { return m_asked && !m_secondCopy; }

    // Gaps kept per frame; past that, the newest grows over the next.
    static constexpr std::size_t maxGaps = 64;

private:
    struct Gap {
        std::uint32_t first;
        std::uint32_t last;
        std::uint64_t sinceUs;
        std::uint64_t firstAskedUs;
        std::uint64_t askedUs;
        unsigned int asks;
        // Not shown by a later packet but supposed (a quiet or overtaken
        // frame's end): a packet of it that comes shows the camera still
        // sending, and the window starts again.
        bool supposed;
    };
    static std::uint64_t retryWait(Gap const& gap, ResendTiming const& timing, ResendSettings const& settings);
    void add(std::uint32_t first, std::uint32_t last, std::uint64_t nowUs, bool supposed = false);
    std::uint64_t close(std::uint32_t id, std::uint64_t nowUs);

    std::vector<Gap> m_gaps;
    std::uint32_t m_highest = 0;
    bool m_any = false;
    bool m_asked = false;
    bool m_secondCopy = false;
};

}  // namespace GigeCore
