#include "gigecore/FrameAssembly.h"
#include "gigetest/malformed_gvsp.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace GigeCore {
namespace assembly_test {

// The camera: 64 x 48 Mono8 in six payload packets of 512 bytes, the
// trailer at packet id 7, 16-bit block ids.
std::uint32_t const cameraWidth = 64, cameraHeight = 48, mono8 = 0x01080001;
unsigned int const packetBytes = 8 + 512;
std::uint32_t const imageBytes = cameraWidth * cameraHeight;
std::uint32_t const trailerId = imageBytes / 512 + 1;

struct Slot {
    std::uint64_t blockId = 0;
    bool complete = false;
    std::uint32_t received = 0, expected = 0, bytes = 0;
    bool damaged = false, trailerSeen = false;
    std::bitset<assemblyMaxPackets> receivedIds;
    bool inUse = false;
    int buffer = 0;
    std::uint64_t key = 0;
    std::uint32_t pixelFormat = 0;
    std::uint64_t firstUs = 0, lastPacketUs = 0;
    FrameGaps gaps;
    std::uint16_t payloadType = 0;
    std::uint32_t width = 0, height = 0;

    void reset()
    {
        int const kept = buffer;
        *this = Slot();
        buffer = kept;
    }
};

struct Queue {
    std::deque<Slot> slots;
    std::size_t size() const { return slots.size(); }
    Slot& at(unsigned int i) { return slots[i]; }
    Slot& front() { return slots.front(); }
    Slot& back() { return slots.back(); }
    void push(Slot const& slot) { slots.push_back(slot); }
    void pop() { slots.pop_front(); }
    void clear() { slots.clear(); }
    bool empty() const { return slots.empty(); }
};

struct Frame {
    std::uint64_t blockId;
    std::uint32_t width, height, bytes;
};

// A stack's stream as the assembly sees it: the frames' leader and trailer
// fields and payload bytes, what was lost and what was asked for again.
struct Host {
    unsigned int packetSize() const { return packetBytes; }
    unsigned int payloadSize() const { return imageBytes; }
    bool fromCamera(std::uint32_t, std::uint16_t) { return true; }
    void dealPacket(Slot& slot, GvspHeader const& header, unsigned char const* data, unsigned int length)
    {
        if ((header.status & 0x8000) || header.status == 0x4010)
            slot.damaged = true;
        GvspLeader leader;
        switch (header.format) {
        case gvspLeader:
            if (parseGvspLeader(data, length, header, leader)) {
                slot.payloadType = leader.payloadType;
                slot.pixelFormat = leader.pixelFormat;
                slot.width = leader.width;
                slot.height = leader.height;
            }
            break;
        case gvspTrailer:
            slot.trailerSeen = true;
            slot.expected = header.packetId + 1;
            break;
        default: slot.bytes += length - header.headerLength;
        }
    }
    bool finishFrame(Slot& slot)
    {
        return (slot.payloadType & gvspPayloadImage) &&
               gvspImageFits(slot.width, slot.height, slot.pixelFormat, slot.bytes, imageBytes, true);
    }
    std::uint64_t frameTimeStamp(Slot const&) const { return 0; }
    void frameLost(std::uint64_t blockId, std::uint64_t, unsigned int status)
    {
        lost.push_back(blockId);
        causes[blockId] = status;
    }
    void askResend(Slot const& slot, PacketRange const*, unsigned int) { asked.push_back(slot.blockId); }

    std::vector<std::uint64_t> lost, asked;
    // The status each lost block was told with.
    std::map<std::uint64_t, unsigned int> causes;
    std::uint64_t nowUs = 0;
};

using Packet = GigeTest::GvspBytes;

Packet leader(std::uint32_t block) { return GigeTest::Malformed::leader(block, cameraWidth, cameraHeight); }

Packet payload(std::uint32_t block, std::uint32_t id)
{
    return GigeTest::Malformed::packet(gvspPayload, block, id, 0, 512);
}

Packet trailer(std::uint32_t block) { return GigeTest::Malformed::trailer(block, trailerId, 0, cameraHeight); }

// A camera streaming through the assembly, a taker taking each frame as it
// becomes whole and queueing its buffer again.
class Stream {
public:
    explicit Stream(int buffers = 8) : m_assembly(m_queue, m_host)
    {
        for (int i = 0; i < buffers; ++i) {
            Slot slot;
            slot.buffer = i;
            m_queue.push(slot);
        }
        m_assembly.reset(0);
    }

    void take(Packet const& packet) { takeAt(packet, m_host.nowUs + 10); }

    // A packet that arrives at us (not before the one taken last).
    void takeAt(Packet const& packet, std::uint64_t us)
    {
        m_host.nowUs = us;
        m_assembly.takeOne(packet.data(), static_cast<unsigned int>(packet.size()), m_host.nowUs);
        m_assembly.checkTimers(m_host.nowUs, true);
        while (!m_queue.empty() && m_queue.front().complete) {
            Slot const& front = m_queue.front();
            delivered.push_back({front.blockId, front.width, front.height, front.bytes});
            m_assembly.closeBlock(front.key);
            Slot fresh;
            fresh.buffer = front.buffer;
            m_queue.pop();
            m_queue.push(fresh);
        }
    }

    // Time passing without packets, the timers checked every millisecond.
    void idle(std::uint64_t us)
    {
        for (std::uint64_t end = m_host.nowUs + us; m_host.nowUs < end; m_host.nowUs += 1000)
            m_assembly.checkTimers(m_host.nowUs, true);
    }

    std::uint64_t now() const { return m_host.nowUs; }
    Host const& host() const { return m_host; }
    bool missingPackets() { return m_assembly.missingPackets(); }
    bool holdsFrames() { return m_assembly.holdsFrames(); }

    std::vector<Frame> delivered;

private:
    Queue m_queue;
    Host m_host;
    FrameAssembly<Slot, Queue, Host> m_assembly;
};

// Each malformed kind sprayed between the camera's packets for a while, then
// stopped: no frame of another size than the camera's is handed out, only
// frames sprayed into are asked for again or lost (never one delivered
// whole, nor one the camera never sent), and once the spray stopped every
// frame comes whole.
TEST(FrameAssembly, MalformedPacketsNeverHoldTheStreamUp)
{
    std::uint32_t const frames = 120, sprayFrom = 5, sprayTo = 40;
    for (GigeTest::MalformedKind const& kind : GigeTest::malformedKinds(cameraWidth)) {
        SCOPED_TRACE(kind.what);
        std::mt19937 random(7);
        Stream stream;
        for (std::uint32_t block = 1; block <= frames; ++block) {
            std::vector<Packet> packets{leader(block)};
            for (std::uint32_t id = 1; id < trailerId; ++id)
                packets.push_back(payload(block, id));
            packets.push_back(trailer(block));
            bool const spraying = block >= sprayFrom && block < sprayTo;
            for (Packet const& packet : packets) {
                stream.take(packet);
                if (spraying)
                    stream.take(kind.make(block, random));
            }
            stream.idle(1000);
        }
        stream.idle(3 * assemblyFrameTimeoutMs * 1000);

        std::set<std::uint64_t> whole;
        for (Frame const& frame : stream.delivered) {
            EXPECT_EQ(cameraWidth, frame.width) << "block " << frame.blockId;
            EXPECT_EQ(cameraHeight, frame.height) << "block " << frame.blockId;
            EXPECT_EQ(imageBytes, frame.bytes) << "block " << frame.blockId;
            whole.insert(frame.blockId);
        }
        for (std::uint32_t block = sprayTo; block <= frames; ++block)
            EXPECT_EQ(1u, whole.count(block)) << "block " << block << " after the spray";
        // Only the camera's frames sprayed into may have gone.
        for (std::uint64_t block : stream.host().lost) {
            EXPECT_TRUE(block >= sprayFrom && block < sprayTo) << "block " << block << " lost";
            EXPECT_EQ(0u, whole.count(block)) << "block " << block << " delivered, then lost";
        }
        for (std::uint64_t block : stream.host().asked)
            EXPECT_TRUE(block >= sprayFrom && block < sprayTo) << "block " << block << " asked for";
    }
}

// A camera streaming at a steady packet rate over a link that holds packet
// 3 of every other frame back 5 ms, longer than the least reorder window
// (32 packet times of 100 us): the late packets are asked for until the
// first second copy shows the asks needless (one, or two more while the
// camera's answer takes 3 ms), and from then on packets that late are
// waited for. Every frame comes whole, whether the re-sent copy comes
// before the late one or after its frame went out.
TEST(FrameAssembly, PacketsLateByMoreThanTheWindowAreAskedForOnce)
{
    for (std::uint64_t const answerUs : {500u, 3000u}) {
        Stream stream;
        std::multimap<std::uint64_t, Packet> wire;  // arrival time, packet
        std::uint64_t t = 1000;
        std::uint32_t const frames = 40;
        for (std::uint32_t block = 1; block <= frames; ++block) {
            wire.emplace(t, leader(block));
            t += 100;
            for (std::uint32_t id = 1; id < trailerId; ++id, t += 100)
                wire.emplace(id == 3 && block % 2 == 0 ? t + 5000 : t, payload(block, id));
            wire.emplace(t, trailer(block));
            t += 100;
        }
        std::size_t asked = 0;
        while (!wire.empty()) {
            auto const next = wire.begin();
            stream.takeAt(next->second, next->first);
            wire.erase(next);
            // The camera answers each ask answerUs later.
            for (; asked < stream.host().asked.size(); ++asked)
                wire.emplace(stream.now() + answerUs,
                             payload(static_cast<std::uint32_t>(stream.host().asked[asked]), 3));
        }
        stream.idle(3 * assemblyFrameTimeoutMs * 1000);
        EXPECT_GE(asked, 1u) << "answered after " << answerUs << " us";
        EXPECT_LE(asked, answerUs < 1000 ? 1u : 3u) << "answered after " << answerUs << " us";
        EXPECT_EQ(frames, stream.delivered.size()) << "answered after " << answerUs << " us";
        EXPECT_TRUE(stream.host().lost.empty()) << "answered after " << answerUs << " us";
    }
}

// What has a receiver wake its timers: a frame with a gap, or one a newer
// frame overtook; not a frame whose packets so far came in order.
TEST(FrameAssembly, MissingPacketsAreToldAsTheyShow)
{
    struct Case {
        char const* what;
        std::vector<Packet> packets;
        bool missing;
    } const cases[] = {
        {"nothing", {}, false},
        {"a leader", {leader(1)}, false},
        {"in order so far", {leader(1), payload(1, 1), payload(1, 2)}, false},
        {"a payload packet skipped", {leader(1), payload(1, 1), payload(1, 3)}, true},
        {"the leader lost", {payload(1, 1)}, true},
        {"overtaken before its trailer", {leader(1), payload(1, 1), leader(2), payload(2, 1)}, true},
    };
    for (Case const& c : cases) {
        Stream stream;
        for (Packet const& packet : c.packets)
            stream.take(packet);
        EXPECT_EQ(c.missing, stream.missingPackets()) << c.what;
    }
    // A whole frame misses nothing.
    Stream stream;
    stream.take(leader(1));
    for (std::uint32_t id = 1; id < trailerId; ++id)
        stream.take(payload(1, id));
    stream.take(trailer(1));
    ASSERT_EQ(1u, stream.delivered.size());
    EXPECT_FALSE(stream.missingPackets());
}

// A frame is held until it is taken whole or told lost, however long after
// the camera's last packet its re-sent packets make it whole: a taker that
// stops taking while one is held leaves a frame neither delivered nor told.
TEST(FrameAssembly, HoldsAFrameUntilItIsTakenOrTold)
{
    // Block 1 but for its payload packet 2.
    std::vector<Packet> shortOfOne{leader(1)};
    for (std::uint32_t id = 1; id < trailerId; ++id)
        if (id != 2)
            shortOfOne.push_back(payload(1, id));
    shortOfOne.push_back(trailer(1));
    std::vector<Packet> madeWhole = shortOfOne;
    madeWhole.push_back(payload(1, 2));
    struct Case {
        char const* what;
        std::vector<Packet> packets;
        std::uint64_t quietUs;  // then nothing comes for this long
        bool held;
        std::size_t delivered, lost;
    } const cases[] = {
        {"nothing", {}, 0, false, 0, 0},
        {"a frame short of a packet", shortOfOne, 0, true, 0, 0},
        {"its re-sent packet came late", madeWhole, 0, false, 1, 0},
        {"it never came", shortOfOne, 3 * assemblyFrameTimeoutMs * 1000, false, 0, 1},
    };
    for (Case const& c : cases) {
        Stream stream;
        for (Packet const& packet : c.packets)
            stream.take(packet);
        stream.idle(c.quietUs);
        EXPECT_EQ(c.held, stream.holdsFrames()) << c.what;
        EXPECT_EQ(c.delivered, stream.delivered.size()) << c.what;
        EXPECT_EQ(c.lost, stream.host().lost.size()) << c.what;
    }
}

// A frame that goes because no buffer is free is told as dropped, whether
// it was whole or still waiting for packets; one whose packets did not
// come, or a jump further than any pool could hold, as packets lost.
TEST(FrameAssembly, LossForWantOfABufferIsToldAsDropped)
{
    // The packets of a block, but for packet id `missing` (0: none missing).
    auto frame = [](std::uint32_t block, std::uint32_t missing) {
        std::vector<Packet> packets{leader(block)};
        for (std::uint32_t id = 1; id < trailerId; ++id)
            if (id != missing)
                packets.push_back(payload(block, id));
        packets.push_back(trailer(block));
        return packets;
    };
    struct Case {
        char const* what;
        std::vector<std::uint32_t> blocks;  // sent in this order, each short of packet 2 when incomplete
        bool incomplete;
        bool timeOut;  // the stream then goes quiet long enough to give up what waits
        std::map<std::uint64_t, unsigned int> causes;
    };
    // Past a pool's worth of blocks the camera lost what lies between.
    std::uint32_t const far = 3 + assemblyMaxSkippedBlocks;
    std::map<std::uint64_t, unsigned int> between;
    for (std::uint64_t block = 2; block < far; ++block)
        between[block] = framePacketsLost;
    Case const cases[] = {
        {"frames waiting for packets outnumber the pool",
         {1, 2, 3, 4, 5, 6},
         true,
         false,
         {{1, frameDropped}, {2, frameDropped}}},
        {"blocks skipped past the free buffers",
         {1, 8},
         false,
         false,
         {{5, frameDropped}, {6, frameDropped}, {7, frameDropped}}},
        {"what waits in the pool times out", {1, 2}, true, true, {{1, framePacketsLost}, {2, framePacketsLost}}},
        {"a jump further than a pool could hold", {1, far}, false, false, between},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Stream stream(4);
        for (std::uint32_t block : c.blocks)
            for (Packet const& packet : frame(block, c.incomplete ? 2 : 0))
                stream.take(packet);
        if (c.timeOut)
            stream.idle(3 * assemblyFrameTimeoutMs * 1000);
        EXPECT_EQ(c.causes, stream.host().causes);
    }
}

}  // namespace assembly_test
}  // namespace GigeCore
