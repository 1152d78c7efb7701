#pragma once

// A GVSP receiver's frames: the packets of each block go into the frame
// buffer its block holds in the caller's queue, blocks are told apart in the
// camera's order across a 16-bit id's wrap, missing packets are asked for
// (ResendPlanner), and a frame leaves whole or is reported lost, dropped or
// damaged, its buffer going to the back of the queue. Both stacks keep their
// own queue, slots and events; this is what they do alike with them.
//
// Slot: the stack's frame slot, with the fields below (blockId, complete,
// received, expected, bytes, damaged, trailerSeen, receivedIds, inUse,
// buffer, key, pixelFormat, firstUs, lastPacketUs, gaps), reset() (the
// reception state cleared, the buffer kept) and a default state that holds
// nothing. Queue: the stack's fixed ring of slots (size, at, front, back,
// push, pop, clear, empty). Host: the stack's stream, which answers
//   unsigned int packetSize() const, payloadSize() const
//   bool fromCamera(std::uint32_t ip, std::uint16_t port)
//   void dealPacket(Slot&, GvspHeader const&, unsigned char const* data, unsigned int length)
//       (a packet new to its frame: the leader's and trailer's fields, the payload's bytes,
//       copied with copyPayload: this fences them before the frame can be handed over)
//   bool finishFrame(Slot&)  (every packet came undamaged; false: the frame is no good)
//   std::uint64_t frameTimeStamp(Slot const&) const
//   void frameLost(std::uint64_t blockId, std::uint64_t timeStamp, unsigned int status)
//   void askResend(Slot const&, PacketRange const* ranges, unsigned int count)
// Every call is made under the lock the host holds over its queue.

#include "gigecore/GvspPacket.h"
#include "gigecore/PayloadCopy.h"
#include "gigecore/ResendPlanner.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

namespace GigeCore {

// The statuses of a frame that was not delivered, as stream events give them.
// Dropped: it went for want of a buffer (a newer block needed one and none
// was free), whole or still waiting for packets; a bigger pool keeps it.
// Packets lost: what was missing did not come in time.
enum : unsigned int { frameDropped = 2, framePacketsLost = 3, frameImageError = 4 };

// How the receiver waits for what is missing (milliseconds and counts).
enum : unsigned int {
    // Packet ids a frame may have, 0 to this less one.
    assemblyMaxPackets = 12000,
    // A frame that got no packet for this long is lost.
    assemblyFrameTimeoutMs = 1000,
    // Without resends, a frame that a newer one overtook waits this long for late packets.
    assemblyLateWaitMs = 40,
    // Blocks at most that a jump in block ids reserves buffers for.
    assemblyMaxSkippedBlocks = 32,
    // Blocks at most a jump in block ids reports lost.
    assemblyMaxReportedSkips = 1024,
    // Blocks finished (delivered, dropped or lost) that late packets cannot open again.
    assemblyClosedBlocks = 256
};

template <class Slot, class Queue, class Host>
class FrameAssembly {
public:
    FrameAssembly(Queue& frames, Host& host) : m_frames(frames), m_host(host) {}
    FrameAssembly(FrameAssembly const&) = delete;
    FrameAssembly& operator=(FrameAssembly const&) = delete;

    // A new acquisition, started at startUs (on the packets' arrival clock;
    // 0: not known): the block sequence is forgotten and every queued slot
    // holds no block. A datagram that arrived before then is one of the
    // acquisition before, which the receive thread had not taken yet (held
    // back on a busy machine): taken now it would open frames and set the
    // block sequence of the new one (whose block ids start over), and the
    // new acquisition's first frames would be passed over as old ones.
    void reset(std::uint64_t startUs = 0)
    {
        m_startUs = startUs;
        m_firstPacketSeen = false;
        m_lastBlockId = 0;
        m_highestKey = 0;
        m_keyKnown = false;
        m_announcedKey = ~std::uint64_t(0);
        m_closed.clear();
        m_packetClock.reset();
        m_drainedUs = 0;
        for (unsigned int i = 0; i < static_cast<unsigned int>(m_frames.size()); ++i)
            m_frames.at(i).reset();
    }

    // A batch of datagrams, each with its sender and arrival (0: now);
    // whether the frame at the front became complete for a taker to wake.
    template <class Datagram>
    bool takeBatch(Datagram const* datagrams, unsigned int count, std::uint64_t now)
    {
        unsigned int taken = 0;
        std::uint64_t latest = 0;
        estimateLastPackets();
        for (unsigned int i = 0; i < count; ++i)
            if (datagrams[i].length > 0 && (datagrams[i].arrivedUs == 0 || datagrams[i].arrivedUs >= m_startUs) &&
                m_host.fromCamera(datagrams[i].ip, datagrams[i].port)) {
                std::uint64_t const arrived =
                    datagrams[i].arrivedUs != 0 && datagrams[i].arrivedUs <= now ? datagrams[i].arrivedUs : now;
                takePacket(datagrams[i].data, datagrams[i].length, arrived);
                latest = arrived > latest ? arrived : latest;
                ++taken;
            }
        m_packetClock.packets(taken, latest);
        finishPayloadCopies();
        return announceFront();
    }

    // One packet of the camera's, arrived now; as takeBatch.
    bool takeOne(unsigned char const* data, unsigned int length, std::uint64_t now)
    {
        m_packetClock.packets(1, now);
        estimateLastPackets();
        takePacket(data, length, now);
        finishPayloadCopies();
        return announceFront();
    }

    // Every packet that arrived before drainedUs has been taken (the
    // receiver read what its socket held to the end, or waited and nothing
    // came). Until a receiver tells this, the clock stands for it.
    void drained(std::uint64_t drainedUs)
    {
        if (drainedUs > m_drainedUs)
            m_drainedUs = drainedUs;
    }

    // Whether the frame at the front is complete and not yet announced.
    bool announceFront()
    {
        if (m_frames.empty() || !m_frames.front().complete || m_frames.front().key == m_announcedKey)
            return false;
        m_announcedKey = m_frames.front().key;
        return true;
    }

    // Whether a frame is being assembled.
    bool assembling()
    {
        for (unsigned int i = 0; i < static_cast<unsigned int>(m_frames.size()); ++i)
            if (m_frames.at(i).inUse && !m_frames.at(i).complete)
                return true;
        return false;
    }

    // Whether a queued buffer holds a block: a frame being received, or one
    // whole and not taken yet. Until none does, a frame of the blocks sent
    // may still come (re-sent packets make it whole long after the camera
    // stopped) or be told lost.
    bool holdsFrames()
    {
        for (unsigned int i = 0; i < static_cast<unsigned int>(m_frames.size()); ++i)
            if (m_frames.at(i).inUse)
                return true;
        return false;
    }

    // Whether an open frame misses packets its timers look after: a gap
    // in it, or a newer frame that overtook it. A receiver whose timers
    // wait long while no frame is open wakes them for it.
    bool missingPackets()
    {
        for (unsigned int i = 0; i < static_cast<unsigned int>(m_frames.size()); ++i) {
            Slot const& slot = m_frames.at(i);
            if (slot.inUse && !slot.complete && (slot.gaps.anyGap() || (m_keyKnown && slot.key < m_highestKey)))
                return true;
        }
        return false;
    }

    // A block that is finished (its frame taken): late packets do not open it again.
    void closeBlock(std::uint64_t key)
    {
        int const index = slotOf(key);
        m_closed.push_back({key, index >= 0 && m_frames.at(static_cast<unsigned int>(index)).gaps.awaitsSecondCopy()});
        while (m_closed.size() > assemblyClosedBlocks)
            m_closed.pop_front();
    }

    // The resend and loss timers of every open frame at now; missing
    // packets are asked for only where the camera takes resend requests.
    void checkTimers(std::uint64_t now, bool resend)
    {
        std::uint32_t const estimated = estimatedLastPacket(m_extendedIds);
        ResendTiming const timing = m_packetClock.timing(m_resendSettings);
        // When the latest packet taken arrived.
        std::uint64_t const received = m_packetClock.lastUs();
        // A frame is given up only by what the receiver has taken: up to
        // when it had taken every packet that arrived. Packets that wait in
        // its queue while it is held back (a starved receive thread) keep
        // their frame; a frame whose packets really stopped is given up once
        // the receiver has read its queue to the end. (Asking for what is
        // missing follows the packets taken, and at worst asks again.)
        std::uint64_t settled = m_drainedUs == 0 ? now : (m_drainedUs < now ? m_drainedUs : now);
        if (received > settled)
            settled = received;
        for (unsigned int i = 0; i < static_cast<unsigned int>(m_frames.size());) {
            Slot& slot = m_frames.at(i);
            if (!slot.inUse || slot.complete) {
                ++i;
                continue;
            }
            bool const farLeader = leaderAhead(slot);
            if (farLeader && ((received > slot.lastPacketUs && received - slot.lastPacketUs >= timing.windowUs) ||
                              (settled > slot.lastPacketUs &&
                               settled - slot.lastPacketUs >= timing.windowUs + m_resendSettings.stillUs))) {
                // A leader ahead of the blocks being sent, and nothing more
                // of its block while packets that came a window later were
                // taken (or while nothing came at all): a leader from
                // elsewhere, or one whose payload was lost whole. Its buffer
                // goes back without a word and its block stays open: its
                // payload, should it come after all, opens it again (or the
                // next block's marks it skipped) and asks for the leader.
                discardSlot(i);
                continue;
            }
            if (farLeader) {
                // Not asked for until told apart: a camera asked for a
                // block it never began answers that it has none of it.
                ++i;
                continue;
            }
            bool const overtaken = slot.key < m_highestKey;
            bool const quiet = now - slot.lastPacketUs >= timing.windowUs;
            bool lost = settled > slot.lastPacketUs && settled - slot.lastPacketUs >= assemblyFrameTimeoutMs * usPerMs;
            if (!lost && resend) {
                // The end of a frame that went quiet or was overtaken, up to
                // where its trailer should be.
                if ((overtaken || quiet) && !slot.trailerSeen && estimated > 0)
                    slot.gaps.missing(slot.gaps.anyPacket() ? slot.gaps.highest() + 1 : 0, estimated, now);
                PacketRange ranges[32];
                unsigned int const n = slot.gaps.due(now, received, timing, m_resendSettings, ranges, 32);
                if (n > 0)
                    m_host.askResend(slot, ranges, n);
                lost = slot.gaps.exhausted(received, timing, m_resendSettings);
            } else if (!lost && overtaken) {
                std::uint64_t const late = assemblyLateWaitMs * usPerMs;
                lost = (received > slot.lastPacketUs && received - slot.lastPacketUs >= late) ||
                       (settled > slot.lastPacketUs && settled - slot.lastPacketUs >= late + m_resendSettings.stillUs);
            }
            if (lost) {
                failSlot(i, framePacketsLost);
                continue;  // the next slot moved to this index
            }
            ++i;
        }
    }

    // A frame that holds a leader alone, of a block the camera's payload has
    // not reached yet.
    bool leaderAhead(Slot const& slot) const { return leaderAlone(slot) && m_keyKnown && slot.key > m_highestKey; }

    // The block id the camera gives a block key.
    std::uint64_t rawBlockId(std::uint64_t key) const { return m_extendedIds ? key : key % 65535u + 1; }
    // Whether the camera's packets carry extended ids (known from its first packet).
    bool extendedIds() const { return m_extendedIds; }
    // The block id of the packet taken last (0: none since the start).
    std::uint64_t lastBlockId() const { return m_lastBlockId; }

private:
    enum : std::uint64_t { usPerMs = 1000 };

    // 16-bit block ids run 1 to 65535 and then start at 1 again; the key
    // counts blocks in the camera's order across that wrap, from the
    // nearest key already seen.
    std::uint64_t blockKey(GvspHeader const& header) const
    {
        if (header.extendedIds)
            return header.blockId;
        std::uint64_t const sequence = header.blockId - 1;
        if (!m_keyKnown)
            return sequence + 65535u * 16u;
        std::int64_t diff = static_cast<std::int64_t>((sequence + 65535u - m_highestKey % 65535u) % 65535u);
        if (diff > 32767)
            diff -= 65535;
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(m_highestKey) + diff);
    }

    // Where a frame's trailer should be, from the payload and packet sizes (0: not known).
    std::uint32_t estimatedLastPacket(bool extendedIds) const
    {
        unsigned int const header = extendedIds ? 20u : 8u;
        unsigned int const packet = m_host.packetSize();
        std::uint64_t const payload = m_host.payloadSize();
        if (packet <= header || payload == 0)
            return 0;
        std::uint64_t const per = packet - header;
        std::uint64_t const last = (payload + per - 1) / per + 1;
        return last < assemblyMaxPackets ? static_cast<std::uint32_t>(last) : assemblyMaxPackets - 1;
    }

    // Where a frame's trailer should be, for either id width, as the packet
    // and payload sizes give it now: once for a batch, not for each packet.
    void estimateLastPackets()
    {
        m_lastPacket[0] = estimatedLastPacket(false);
        m_lastPacket[1] = estimatedLastPacket(true);
    }

    static bool leaderAlone(Slot const& slot) { return slot.received == 1 && slot.receivedIds[0]; }

    bool isClosed(std::uint64_t key) const
    {
        for (ClosedBlock const& closed : m_closed)
            if (closed.key == key)
                return true;
        return false;
    }

    // A packet of a finished block came: where the block had packets asked
    // for, it is a second copy (the frame was made whole by the re-sent
    // ones, the first were only late).
    void lateToClosed(std::uint64_t key)
    {
        for (ClosedBlock& closed : m_closed)
            if (closed.key == key && closed.asked) {
                closed.asked = false;
                m_packetClock.needless(m_resendSettings);
            }
    }

    int takeFreeSlot(std::uint64_t key, std::uint64_t now)
    {
        for (unsigned int i = 0; i < static_cast<unsigned int>(m_frames.size()); ++i) {
            Slot& slot = m_frames.at(i);
            if (!slot.inUse) {
                open(slot, key, now);
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    void open(Slot& slot, std::uint64_t key, std::uint64_t now)
    {
        slot.reset();
        slot.inUse = true;
        slot.key = key;
        slot.blockId = rawBlockId(key);
        slot.firstUs = slot.lastPacketUs = now;
    }

    // The index of the slot that holds the block (-1: none).
    int slotOf(std::uint64_t key)
    {
        for (unsigned int i = 0; i < static_cast<unsigned int>(m_frames.size()); ++i)
            if (m_frames.at(i).inUse && m_frames.at(i).key == key)
                return static_cast<int>(i);
        return -1;
    }

    // The payload of a block beyond the next: the blocks between that have
    // no frame yet were skipped over. Each gets its buffer in order now and
    // is asked for whole, or is lost at once when no buffer is free. (A jump
    // further than any loss is the camera starting over: nothing between is
    // reported.) One whose leader came opened its own frame, which asks for
    // the rest.
    void markSkipped(std::uint64_t key, std::uint64_t now)
    {
        if (!m_keyKnown || key <= m_highestKey + 1 || key - m_highestKey - 1 > assemblyMaxReportedSkips ||
            isClosed(key))
            return;
        std::uint64_t const skipped = key - m_highestKey - 1;
        for (std::uint64_t k = m_highestKey + 1; k < key; ++k) {
            if (isClosed(k) || slotOf(k) >= 0)
                continue;
            if (skipped > assemblyMaxSkippedBlocks) {
                reportLost(k, 0, framePacketsLost);
                continue;
            }
            int const ghost = takeFreeSlot(k, now);
            if (ghost < 0) {
                reportLost(k, 0, frameDropped);
                continue;
            }
            // Asked for whole once the reorder window has passed.
            std::uint32_t const last = estimatedLastPacket(m_extendedIds);
            if (last > 0)
                m_frames.at(static_cast<unsigned int>(ghost)).gaps.missing(0, last, now);
        }
    }

    // The slot of the packet's block, opened when new; -1 when it has none.
    // A leader is the one packet anyone can send that opens a frame without
    // any of its payload: a leader of a block beyond the next neither marks
    // the blocks between as skipped nor takes the buffer of a frame still
    // being received; the block's payload packets do, also when its leader
    // came first and opened its frame. A trailer opens nothing and moves
    // nothing: it only ends a frame already under way. A packet of a new block with no
    // buffer free takes that of the finished frame nobody took, or else (not
    // a leader) of the frame that has gone longest without a packet.
    int findSlot(std::uint64_t key, std::uint64_t now, bool leader, bool trailer)
    {
        if (m_frames.empty())
            return -1;
        if (!leader && !trailer && m_keyKnown && key > m_highestKey + 1)
            markSkipped(key, now);
        // Most packets belong to the frame of the packet before them.
        unsigned int const n = static_cast<unsigned int>(m_frames.size());
        if (m_recentIndex < n && m_frames.at(m_recentIndex).inUse && m_frames.at(m_recentIndex).key == key)
            return static_cast<int>(m_recentIndex);
        int const held = slotOf(key);
        if (held >= 0) {
            m_recentIndex = static_cast<unsigned int>(held);
            return held;
        }
        // A trailer ends a frame under way and opens none. A block the
        // camera's payload has passed that holds no frame is finished (or
        // was never the camera's): late packets do not open it again.
        if (isClosed(key)) {
            lateToClosed(key);
            return -1;
        }
        if (trailer || (m_keyKnown && key <= m_highestKey))
            return -1;
        int const index = takeFreeSlot(key, now);
        if (index >= 0)
            return index;
        if (m_frames.front().complete || !m_frames.front().inUse) {
            recycleFront();
            open(m_frames.back(), key, now);
            return static_cast<int>(m_frames.size() - 1);
        }
        // A leader that came alone ahead of the camera's blocks gives its
        // buffer to a packet of the blocks being sent (its block stays
        // open). A leader alone takes no buffer of a frame being received; a
        // lost leader is asked for again with the rest of its frame's gaps.
        bool const sent = !leader || (m_keyKnown && key == m_highestKey + 1);
        for (unsigned int i = 0; sent && i < n; ++i)
            if (leaderAhead(m_frames.at(i))) {
                discardSlot(i);
                open(m_frames.back(), key, now);
                return static_cast<int>(m_frames.size() - 1);
            }
        if (leader)
            return -1;
        // The frame that has gone longest without a packet gives way: it
        // goes for want of a buffer, not for packets that did not come.
        unsigned int quietest = 0;
        for (unsigned int i = 1; i < n; ++i)
            if (m_frames.at(i).inUse && !m_frames.at(i).complete &&
                m_frames.at(i).lastPacketUs < m_frames.at(quietest).lastPacketUs)
                quietest = i;
        failSlot(quietest, frameDropped);
        open(m_frames.back(), key, now);
        return static_cast<int>(m_frames.size() - 1);
    }

    void reportLost(std::uint64_t key, std::uint64_t timeStamp, unsigned int status)
    {
        m_host.frameLost(rawBlockId(key), timeStamp, status);
        closeBlock(key);
    }

    // Every queued buffer holds a block: the front one's frame goes.
    void recycleFront()
    {
        Slot& front = m_frames.front();
        unsigned int status;
        if (!front.complete && (!front.trailerSeen || front.expected != front.received))
            status = framePacketsLost;
        else if (!front.damaged)
            status = frameDropped;
        else
            status = frameImageError;
        if (front.inUse)
            reportLost(front.key, m_host.frameTimeStamp(front), status);
        Slot fresh = Slot();
        fresh.buffer = front.buffer;
        m_frames.pop();
        m_frames.push(fresh);
    }

    // Reports the slot at index as not delivered and moves its buffer to the back.
    void failSlot(unsigned int index, unsigned int status)
    {
        Slot& failed = m_frames.at(index);
        reportLost(failed.key, m_host.frameTimeStamp(failed), status);
        discardSlot(index);
    }

    // Moves the buffer of the slot at index, its block forgotten, to the back.
    void discardSlot(unsigned int index)
    {
        Slot& failed = m_frames.at(index);
        if (index == 0) {
            Slot fresh = Slot();
            fresh.buffer = failed.buffer;
            m_frames.pop();
            m_frames.push(fresh);
            return;
        }
        // Out of the middle: the others keep their order, the buffer goes last.
        std::vector<Slot> kept;
        unsigned int const n = static_cast<unsigned int>(m_frames.size());
        kept.reserve(n);
        for (unsigned int i = 0; i < n; ++i)
            kept.push_back(m_frames.at(i));
        m_frames.clear();
        for (unsigned int i = 0; i < n; ++i)
            if (i != index)
                m_frames.push(kept[i]);
        Slot fresh = Slot();
        fresh.buffer = kept[index].buffer;
        m_frames.push(fresh);
    }

    // One packet; when it arrived, in microseconds.
    void takePacket(unsigned char const* data, unsigned int length, std::uint64_t arrived)
    {
        GvspHeader header;
        if (!parseGvspHeader(data, length, header) || header.blockId == 0)
            return;
        // One camera speaks one id width.
        if (m_firstPacketSeen && header.extendedIds != m_extendedIds)
            return;
        std::uint32_t maxPacketId = m_lastPacket[header.extendedIds ? 1 : 0];
        if (maxPacketId == 0)
            maxPacketId = assemblyMaxPackets;
        bool const gone = gvspPacketGone(header.status);
        // A packet that cannot be part of a frame neither opens a frame nor
        // moves the block sequence: it is dropped here.
        if (!gone && !gvspPacketCanBelong(data, length, header, m_host.packetSize(), maxPacketId))
            return;
        if (!m_firstPacketSeen) {
            m_firstPacketSeen = true;
            m_extendedIds = header.extendedIds;
        }
        std::uint64_t const key = blockKey(header);
        if (gone) {
            // The camera has no copy left of a packet it was asked for: the
            // frame cannot become whole. An answer nobody asked for is ignored.
            for (unsigned int i = 0; i < static_cast<unsigned int>(m_frames.size()); ++i) {
                Slot const& slot = m_frames.at(i);
                if (slot.inUse && !slot.complete && slot.key == key && slot.gaps.asked()) {
                    failSlot(i, framePacketsLost);
                    return;
                }
            }
            return;
        }
        bool const leader = header.format == gvspLeader;
        bool const trailer = header.format == gvspTrailer;
        int const index = findSlot(key, arrived, leader, trailer);
        // The block sequence moves with the blocks' payload, not with a
        // leader or a trailer alone.
        if (!leader && !trailer && (!m_keyKnown || key > m_highestKey)) {
            m_highestKey = key;
            m_keyKnown = true;
        }
        m_lastBlockId = header.blockId;
        if (index < 0)
            return;
        Slot& slot = m_frames.at(static_cast<unsigned int>(index));
        if (slot.complete) {
            if (slot.gaps.secondCopy())
                m_packetClock.needless(m_resendSettings);
            return;
        }
        std::uint32_t const id = header.packetId;
        if (id >= assemblyMaxPackets || (slot.trailerSeen && id >= slot.expected))
            return;
        // A second trailer, or one before payload that came, is not the
        // frame's end: it is passed over.
        if (trailer && (slot.trailerSeen || (slot.receivedIds >> id).any()))
            return;
        slot.lastPacketUs = arrived;
        // A leader that came alone is taken again by the next: a leader
        // from elsewhere does not keep the camera's own out of its frame.
        if (leader && leaderAlone(slot))
            m_host.dealPacket(slot, header, data, length);
        if (slot.receivedIds[id]) {
            // A second copy of a packet asked for: the first was only late.
            if (slot.gaps.secondCopy())
                m_packetClock.needless(m_resendSettings);
        } else {
            slot.receivedIds.set(id);
            ++slot.received;
            m_host.dealPacket(slot, header, data, length);
            if (header.format == gvspTrailer) {
                // Only the packets up to the trailer belong to the frame.
                std::uint32_t counted = 0;
                for (std::uint32_t k = 0; k < slot.expected && k < assemblyMaxPackets; ++k)
                    counted += slot.receivedIds[k];
                slot.received = counted;
            }
        }
        m_packetClock.answered(slot.gaps.arrived(id, arrived));
        if (trailer)
            slot.gaps.endsAt(id);
        if (slot.trailerSeen && slot.received == slot.expected) {
            if (slot.damaged || !m_host.finishFrame(slot)) {
                failSlot(static_cast<unsigned int>(index), frameImageError);
                return;
            }
            slot.complete = true;
        }
    }

    Queue& m_frames;
    Host& m_host;
    // When the acquisition started: what arrived before is of the one before.
    std::uint64_t m_startUs = 0;
    bool m_firstPacketSeen = false;
    std::atomic<bool> m_extendedIds{false};
    std::uint64_t m_lastBlockId = 0;
    // The highest block key seen since start, and the recently finished ones.
    std::uint64_t m_highestKey = 0;
    bool m_keyKnown = false;
    // The block last announced to a waiting taker.
    std::uint64_t m_announcedKey = ~std::uint64_t(0);
    struct ClosedBlock {
        std::uint64_t key;
        // Packets of it were asked for, and no second copy has come yet.
        bool asked;
    };
    std::deque<ClosedBlock> m_closed;
    // Where a frame's trailer should be (16-bit, extended ids), and the slot
    // the last packet went to.
    std::uint32_t m_lastPacket[2] = {0, 0};
    unsigned int m_recentIndex = 0;
    // The camera's packet rate, and when to ask for what is missing.
    PacketClock m_packetClock;
    ResendSettings m_resendSettings;
    // Every packet that arrived before then has been taken (0: not told).
    std::uint64_t m_drainedUs = 0;
};

}  // namespace GigeCore
