/*
 * Queues media packets as frames and sends them to the senders of a buffer. Put fills the current
 * frame; a packet with mark 1 completes it and starts a pass in which each sender goes on from its
 * own place. Frames that the started senders have passed are freed. putBytes, releasedBytes and
 * position share one byte scale, so skipped frames must be counted too. Frames expire by level and
 * age, and a sender that skips an expired one waits for a key frame of that channel. A timer adds
 * passes for auto-send buffers, taking its own lock before theirs.
 */
#include "Netkit/MediaStreamSender.h"

#include "MediaSenderControl.h"
#include "Netkit/Sock.h"
#include "Netkit/SockStream.h"
#include "Netkit/TnServer.h"
#include "Tn/TnServer.h"
#include "Vedov/Mutex.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"
#include "Vedov/Time.h"
#include "Core/NetLog.h"

#include <atomic>
#include <cstring>

namespace Corvane {
namespace Netkit {

using Vedov::CMutexGuard;
using Vedov::Int64;
using Vedov::UInt64;

namespace {

int const kChannels = 8;
int const BUFFER_INCREMENT = 32;
int const kOtherDataSize = 4096;
int const kLevelMask = 0xFFFFFF;

// The shift is done unsigned so that a set top bit brings in no sign bits: 0x02000005 gives
// channel 2.
int channelOf(int flags) { return static_cast<int>((static_cast<unsigned int>(flags) >> 24) & 0xFF); }

// The level in bits 0 to 23, read as a signed 24-bit number, clamped to
// 1..10 and put back in place.
int clampLevel(int flags)
{
    // Two examples: 0x02000014 holds level 20 and becomes 0x0200000A; 0x00FFFFFF holds level -1
    // and becomes 1.
    int level = flags & kLevelMask;
    if (level & 0x800000)
        level -= 0x1000000;
    if (level < 1)
        level = 1;
    if (level > 10)
        level = 10;
    return static_cast<int>((static_cast<unsigned int>(flags) & 0xFF000000u) | static_cast<unsigned int>(level));
}

}  // namespace

// ---------------------------------------------------------------- packets

CMediaPacket::~CMediaPacket() {}

CLevel2Buffer_IF::CLevel2Buffer_IF() : m_next(nullptr) {}

CLevel2Buffer_IF::~CLevel2Buffer_IF() {}

// ---------------------------------------------------------------- frames

class CFrame {
public:
    // Starts as an open frame: valid stays 0 until the packet with mark 1 arrives.
    CFrame()
        : entries(new iovec[BUFFER_INCREMENT]), packets(new CMediaPacket*[BUFFER_INCREMENT]), size(0), sending(0),
          capacity(BUFFER_INCREMENT), m_packet_num(0), mark(0), flags(1), valid(0), age(0), keyMask(0), next(nullptr),
          infoPacket(nullptr), infoValue(0)
    {}

    ~CFrame()
    {
        // The frame owns the packets it was given and its info packet, and lets go of them only
        // here.
        for (int i = 0; i < m_packet_num; ++i)
            packets[i]->Release();
        if (infoPacket != nullptr)
            infoPacket->Release();
        delete[] entries;
        delete[] packets;
    }

    CFrame(CFrame const&) = delete;
    CFrame& operator=(CFrame const&) = delete;

    int level() const { return flags & kLevelMask; }
    int channel() const { return channelOf(flags); }

    // flags carry the clamped level.
    void add(CMediaPacket* packet, int len, int packetMark, int packetFlags)
    {
        // Room grows in steps of 32, so the 33rd packet moves both arrays to 64 places. The two
        // must grow together because they share an index.
        if (m_packet_num == capacity) {
            int grown = capacity + BUFFER_INCREMENT;
            iovec* moreEntries = new iovec[grown];
            CMediaPacket** morePackets = new CMediaPacket*[grown];
            std::memcpy(moreEntries, entries, sizeof(iovec) * capacity);
            std::memcpy(morePackets, packets, sizeof(CMediaPacket*) * capacity);
            delete[] entries;
            delete[] packets;
            entries = moreEntries;
            packets = morePackets;
            capacity = grown;
            if (MediaBufferPrintLevel() != 0)
                TnPrintf("%p Frame had put %d bytes data, %d packets!\n", static_cast<void*>(this),
                         static_cast<int>(size), m_packet_num);
        }
        packets[m_packet_num] = packet;
        entries[m_packet_num].iov_base = packet->GetBuffer();
        entries[m_packet_num].iov_len = static_cast<unsigned int>(len);
        mark = packetMark;
        // Each packet overwrites the flags, so the level and channel of a complete frame are those
        // of its last packet.
        flags = packetFlags;
        ++m_packet_num;
        size += len;
        if (packetMark == 1) {
            sending = 0;
            valid = 1;
            // The age pass that follows the frame's end in Put raises this to 0, so a new frame
            // starts at age 0.
            age = -1;
        }
    }

    iovec* entries;
    CMediaPacket** packets;
    Int64 size;
    // Bytes written by senders that are part-way through this frame. A sender takes its share back
    // when it finishes or fails, and countValid uses the rest to see that a frame is still in use.
    Int64 sending;
    int capacity;
    int m_packet_num;
    int mark;
    int flags;
    int valid;
    int age;
    // Holds the channel's bit if this is a key frame, otherwise 0.
    unsigned char keyMask;
    CFrame* next;
    // Owned by the frame; released with it or when PutFrameInfo replaces it.
    CMediaPacket* infoPacket;
    int infoValue;
};

// ---------------------------------------------------------------- records

struct MediaSenderState {
    // Place on the byte scale of the buffer's putBytes. Zero means not started, and sendPass then
    // looks for a key frame to begin with.
    Int64 position = 0;
    CMediaStreamSender* next = nullptr;
    CSock* m_stream = nullptr;
    std::atomic<long> exceptionReceiver{0};
    CFrame* frame = nullptr;
    int packetIndex = 0;
    int packetOffset = 0;
    // Bytes of the current frame still to be written, counted from packetIndex and packetOffset.
    Int64 remaining = 0;
    Vedov::CMutex otherLock;
    char otherData[kOtherDataSize];
    int otherLength = 0;
    int emptySends = 0;
    UInt64 emptySince = 0;
    // In seconds. The default is about 136 years, so in practice no timeout is reported until
    // SetSendTimeout sets one.
    unsigned int sendTimeout = 4294967295u;
    unsigned char channelMask = 255;
    // One bit for each channel on which frames are skipped until a key frame comes.
    unsigned char keyWaitMask = 0;
    CMediaStreamSender::SendProc sendProc;
    bool hasSendProc = false;

    // The next frame to send from f on; the frames passed on the way count
    // as sent, and an expired one makes the sender wait for a key frame of
    // its channel.
    CFrame* nextFrame(CFrame* f)
    {
        while (f != nullptr && f->size > 0) {
            if (f->valid != 0 && toBeSent(f))
                return f;
            // Later frames of the channel may build on the expired one. For channel 2 this sets
            // bit value 4, and toBeSent refuses that channel until a frame carries the bit in its
            // keyMask.
            if (f->valid == 0)
                keyWaitMask = static_cast<unsigned char>(keyWaitMask | (1u << (f->channel() & 7)));
            // Skipped bytes count as well, or the sender's position would fall behind and keep
            // frames from being freed.
            position += f->size;
            f = f->next;
        }
        return nullptr;
    }

    // Not a plain question: a key frame ends the wait of its channel as a side effect.
    bool toBeSent(CFrame* f)
    {
        unsigned char bit = static_cast<unsigned char>(1u << (f->channel() & 7));
        if (keyWaitMask & bit) {
            if ((f->keyMask & bit) == 0)
                return false;
            keyWaitMask = static_cast<unsigned char>(keyWaitMask & ~bit);
        }
        return (channelMask & bit) != 0;
    }
};

struct MediaBufferState {
    CFrame* m_frame_header = nullptr;
    CFrame* current = nullptr;
    CMediaStreamSender* m_sender_header = nullptr;
    CLevel2Buffer_IF* m_buffer_header = nullptr;
    Vedov::CMutex lock;
    // Total bytes put, while releasedBytes is the total already freed. Both go back to 0 only
    // together with the whole frame list.
    Int64 putBytes = 0;
    Int64 releasedBytes = 0;
    bool autoSend = false;
    // False while a frame is being filled, so that a timer pass does not send an incomplete frame.
    bool ready = true;
    bool hasSenders = false;
    // Lowest level seen so far on each channel. A frame at that level is taken as a key frame:
    // with levels 3, 1, 3, 1 the first, second and fourth are key frames.
    int channelLevels[kChannels] = {10, 10, 10, 10, 10, 10, 10, 10};
    int frameCount = 0;
    std::atomic<int> validFrames{0};
    CMediaBuffer* owner = nullptr;
    // Next in the auto-send list.
    MediaBufferState* nextAuto = nullptr;

    static MediaSenderState& of(CMediaStreamSender* s) { return *s->m_internal; }

    // A new frame after the current one (or the first).
    void appendFrame()
    {
        CFrame* frame = new CFrame;
        if (current != nullptr)
            current->next = frame;
        else
            m_frame_header = frame;
        current = frame;
        ++frameCount;
    }

    // what names the caller in the log line of each frame freed; null for
    // no line.
    void freeAllFrames(char const* what, int level, char const* function)
    {
        // Resetting the counters fits only when no attached sender holds a position or frame
        // pointer; the callers have reset their senders or have none.
        while (m_frame_header != nullptr) {
            CFrame* frame = m_frame_header;
            m_frame_header = frame->next;
            if (what != nullptr)
                Vedov::logFilter(level, "Unknown", __FILE__, function, __LINE__, "Unknown",
                                 "%s:%d %s CMediaBuffer::%s,m_frame_header:%p\n", __FILE__, __LINE__, function, what,
                                 static_cast<void*>(m_frame_header));
            delete frame;
            --frameCount;
        }
        current = nullptr;
        putBytes = 0;
        releasedBytes = 0;
    }

    void age()
    {
        for (CFrame* f = m_frame_header; f != nullptr && f->size != 0; f = f->next) {
            if (f->valid == 0)
                continue;
            f->age += 1;
            // A higher level expires sooner. Level 10 goes at age 10, since 10 > 10 - 1, and level
            // 1 lasts until age 100. The age rises by one with each completed frame.
            if (f->level() > 10 - f->age / 10) {
                f->valid = 0;
                f->age = -100;
            }
        }
    }

    void countValid()
    {
        int valid = 0;
        // An expired frame still counts while a sender is part-way through it.
        for (CFrame* f = m_frame_header; f != nullptr && f->size != 0; f = f->next)
            if (f->valid != 0 || f->sending >= 1)
                ++valid;
        validFrames = valid;
        if (MediaBufferPrintLevel() != 0 && valid >= 2)
            TnPrintf("%p buffer %d valid frames,invalid frames:%d!\n", static_cast<void*>(owner), valid,
                     frameCount - valid);
    }

    void removeSender(CMediaStreamSender* sender)
    {
        // Walks the links rather than the senders, so removing the first needs no special case. A
        // sender that is not in the list, or null, changes nothing.
        CMediaStreamSender** link = &m_sender_header;
        while (*link != nullptr && *link != sender)
            link = &of(*link).next;
        if (*link == nullptr)
            return;
        *link = of(sender).next;
        of(sender).next = nullptr;
        // The sender keeps no pointer into frames it no longer holds back.
        sender->reset();
        // Without senders nothing would free the frames, so they all go with the last one.
        if (m_sender_header == nullptr && hasSenders) {
            hasSenders = false;
            freeAllFrames("del_sender", 3, "Corvane::Netkit::CMediaBuffer::del_sender");
        }
    }

    void sendPass()
    {
        // Becomes the lowest position among the senders that have started. Waiting senders do not
        // hold frames back, because they can start only at the current frame.
        Int64 low = putBytes;
        CMediaStreamSender* sender = m_sender_header;
        while (sender != nullptr) {
            MediaSenderState& s = of(sender);
            // Must be read before Send, since removeSender clears the link.
            CMediaStreamSender* next = s.next;
            if (s.position == 0) {
                // Not started: it starts at a frame that holds data and is a
                // key frame of its channel.
                if (current == nullptr || current->size == 0 ||
                    current->level() > channelLevels[current->channel() & 7]) {
                    sender = next;
                    continue;
                }
                // The start of the current frame on the byte scale: with 5000 bytes put and a
                // frame of 800 the sender starts at 4200.
                s.position = putBytes - current->size;
                s.frame = current;
                s.packetIndex = 0;
                s.packetOffset = 0;
                s.remaining = current->size;
                // It may start on another channel's key frame: each channel it
                // sends then begins at a key frame of its own.
                s.keyWaitMask = s.channelMask;
            }
            Int64 result = sender->Send(current, 0);
            if (result < 0) {
                // The sender is only unlinked, not deleted; it remains with its owner.
                removeSender(sender);
                if (m_sender_header == nullptr)
                    break;
            } else if (result < low) {
                low = result;
            }
            sender = next;
        }
        Int64 d = low - releasedBytes;
        // Frees only frames that lie wholly below low. With 700 bytes to free and frames of 300
        // and 500, the first goes and the second stays, as 400 are left. The test d > 0 keeps the
        // empty frame at the end.
        while (m_frame_header != nullptr && d > 0 && m_frame_header->size <= d) {
            CFrame* frame = m_frame_header;
            m_frame_header = frame->next;
            if (current == frame)
                current = nullptr;
            d -= frame->size;
            releasedBytes += frame->size;
            --frameCount;
            delete frame;
        }
        if (m_sender_header == nullptr)
            current = nullptr;
    }
};

// ---------------------------------------------------------------- buffer

CMediaBuffer::CMediaBuffer() : m_internal(new MediaBufferState)
{
    m_internal->owner = this;
    m_internal->appendFrame();
}

// DisableAutoSend waits for the auto-send lock, so a timer pass in progress ends before the state
// is deleted, and later ones no longer find this buffer.
CMediaBuffer::~CMediaBuffer()
{
    Clear();
    DisableAutoSend();
    delete m_internal;
}

// Takes over the packet on success; on -1 it stays with the caller. A null packet stores nothing
// and only asks for a send pass, which takes place if no frame is being filled.
int CMediaBuffer::Put(CMediaPacket* packet, int len, int mark, int flags)
{
    MediaBufferState& b = *m_internal;
    CMutexGuard guard(b.lock);
    if (packet != nullptr) {
        // A frame end must name a channel 0..7, and a length cannot be
        // negative; the packet is not taken then.
        if ((mark == 1 && channelOf(flags) >= kChannels) || len < 0) {
            NETKIT_LOG_THIS(2, "Corvane::Netkit::CMediaBuffer::Put", "bad packet: length %d, channel %d\n", len,
                            channelOf(flags));
            return -1;
        }
        b.ready = false;
        CLevel2Buffer_IF** link = &b.m_buffer_header;
        while (*link != nullptr) {
            CLevel2Buffer_IF* level2 = *link;
            // A level 2 buffer that answers with a negative value is unlinked, not deleted. The
            // link then already points at its successor and must not advance.
            if (level2->Put(packet, len, mark, flags) < 0)
                *link = level2->m_next;
            else
                link = &level2->m_next;
        }
        if (b.current == nullptr)
            b.appendFrame();
        int stored = clampLevel(flags);
        b.current->add(packet, len, mark, stored);
        b.putBytes += len;
        if (mark == 1) {
            CFrame* frame = b.current;
            int channel = frame->channel();
            // The minimum is lowered before the comparison below, so a frame with a new lowest
            // level is a key frame itself.
            if (b.channelLevels[channel] > frame->level())
                b.channelLevels[channel] = frame->level();
            if (b.channelLevels[channel] == frame->level())
                frame->keyMask = static_cast<unsigned char>(1u << channel);
            if (b.hasSenders) {
                b.ready = true;
                b.age();
            } else {
                // Nobody to send to: nothing accumulates.
                b.freeAllFrames(nullptr, 0, nullptr);
            }
        }
    }
    if (b.ready) {
        b.sendPass();
        // A completed frame must not take more packets, so the next one starts in a new frame.
        // After a pass without a packet the empty frame is kept, unless the pass cleared current.
        if (b.current == nullptr || packet != nullptr)
            b.appendFrame();
        b.countValid();
    }
    return 0;
}

// Belongs to the frame being filled, so it must come before the packet with mark 1. The frame
// takes over the info packet, and giving the same one again does not release it.
int CMediaBuffer::PutFrameInfo(CMediaPacket* info, int value)
{
    MediaBufferState& b = *m_internal;
    CMutexGuard guard(b.lock);
    if (b.current == nullptr)
        b.appendFrame();
    if (info == nullptr)
        return 0;
    if (b.current->infoPacket != nullptr && b.current->infoPacket != info)
        b.current->infoPacket->Release();
    b.current->infoPacket = info;
    b.current->infoValue = value;
    return 0;
}

void CMediaBuffer::AddSender(CMediaStreamSender* sender)
{
    if (sender == nullptr)
        return;
    MediaBufferState& b = *m_internal;
    CMutexGuard guard(b.lock);
    // The link is overwritten, so the sender must not already be in a buffer's list. It stays the
    // caller's property and begins at a later key frame.
    MediaBufferState::of(sender).next = b.m_sender_header;
    b.m_sender_header = sender;
    b.hasSenders = true;
}

void CMediaBuffer::DelSender(CMediaStreamSender* sender)
{
    MediaBufferState& b = *m_internal;
    CMutexGuard guard(b.lock);
    b.removeSender(sender);
}

void CMediaBuffer::AddLevel2Buffer(CLevel2Buffer_IF* buffer)
{
    if (buffer == nullptr)
        return;
    MediaBufferState& b = *m_internal;
    CMutexGuard guard(b.lock);
    // As with senders, the buffer must not be linked already, since it has only this one link.
    buffer->m_next = b.m_buffer_header;
    b.m_buffer_header = buffer;
}

void CMediaBuffer::DelLevel2Buffer(CLevel2Buffer_IF* buffer)
{
    MediaBufferState& b = *m_internal;
    CMutexGuard guard(b.lock);
    for (CLevel2Buffer_IF** link = &b.m_buffer_header; *link != nullptr; link = &(*link)->m_next) {
        if (*link == buffer) {
            *link = buffer->m_next;
            return;
        }
    }
}

// With a null packet the length, mark and flags are not looked at.
void CMediaBuffer::do_send() { Put(nullptr, 0, 1, 0); }

void CMediaBuffer::Clear()
{
    static char const* const function = "Corvane::Netkit::CMediaBuffer::Clear";
    MediaBufferState& b = *m_internal;
    CMutexGuard guard(b.lock);
    if (b.m_sender_header != nullptr)
        NETKIT_LOG_THIS(3, function, "%s:%d %s m_sender_header:%p not null\n", __FILE__, __LINE__, function,
                        static_cast<void*>(b.m_sender_header));
    if (b.m_buffer_header != nullptr)
        NETKIT_LOG_THIS(3, function, "%s:%d %s m_buffer_header:%p not null\n", __FILE__, __LINE__, function,
                        static_cast<void*>(b.m_buffer_header));
    // Unlike removeSender, this detaches the senders first and frees the frames once, after the
    // loop. Senders and level 2 buffers themselves are not deleted.
    while (b.m_sender_header != nullptr) {
        CMediaStreamSender* sender = b.m_sender_header;
        b.m_sender_header = MediaBufferState::of(sender).next;
        MediaBufferState::of(sender).next = nullptr;
        // Its frames are going: a sender added again starts afresh.
        sender->reset();
    }
    b.hasSenders = false;
    b.m_buffer_header = nullptr;
    b.freeAllFrames("Clear", 6, function);
}

// Needs no lock because the count is atomic; it is the figure of the last send pass.
int CMediaBuffer::GetBufferNum() { return m_internal->validFrames.load(); }

// ---------------------------------------------------------------- sender

namespace {

int writeFrame(CSock* sock, iovec const* iov, int count)
{
    // The casts rely on GetType matching the object's class. An unknown type gives -1, which
    // callers treat as a failed socket.
    switch (sock->GetType()) {
    case SOCK_TYPE_STREAM: return static_cast<CSockStream*>(sock)->WriteV(iov, count);
    case SOCK_TYPE_SIMULATOR: return static_cast<CSimulatorStream*>(sock)->WriteV(iov, count);
    case SOCK_TYPE_DGRAM: return static_cast<CSockDgram*>(sock)->WriteV(iov, count);
    default: return -1;
    }
}

int sendBytes(CSock* sock, char const* data, int len)
{
    unsigned int const n = static_cast<unsigned int>(len);
    switch (sock->GetType()) {
    case SOCK_TYPE_STREAM: return static_cast<CSockStream*>(sock)->Send(data, n);
    case SOCK_TYPE_SIMULATOR: return static_cast<CSimulatorStream*>(sock)->Send(data, n);
    case SOCK_TYPE_DGRAM: return static_cast<CSockDgram*>(sock)->Send(data, n, nullptr);
    default: return -1;
    }
}

}  // namespace

CMediaStreamSender::CMediaStreamSender() : m_internal(new MediaSenderState) {}

CMediaStreamSender::~CMediaStreamSender()
{
    // The stream is not closed or deleted here; it belongs to whoever attached it.
    if (m_internal->m_stream != nullptr)
        NETKIT_LOG_THIS(2, "Corvane::Netkit::CMediaStreamSender::~CMediaStreamSender",
                        "sender destroyed with its stream %p attached; detach it first!\n",
                        static_cast<void*>(m_internal->m_stream));
    delete m_internal;
}

CMediaStreamSender* CMediaStreamSender::Create() { return new CMediaStreamSender; }

int CMediaStreamSender::Attach(CSock* stream)
{
    m_internal->m_stream = stream;
    return 0;
}

CSock* CMediaStreamSender::Detach()
{
    CSock* stream = m_internal->m_stream;
    m_internal->m_stream = nullptr;
    return stream;
}

// Back to not started. Needed whenever the frames may go, since s.frame would otherwise point at a
// deleted one. Channel choice, timeout and queued other data are kept.
void CMediaStreamSender::reset()
{
    MediaSenderState& s = *m_internal;
    s.position = 0;
    s.frame = nullptr;
    s.packetIndex = 0;
    s.packetOffset = 0;
    s.remaining = 0;
    s.keyWaitMask = 0;
}

void CMediaStreamSender::report_exception(char const* function, char const* text)
{
    // Taking the id out makes this a single notification: later failures are silent until
    // WaitException sets an id again.
    long receiver = m_internal->exceptionReceiver.exchange(0);
    if (receiver == 0)
        return;
    NETKIT_LOG_THIS(3, function, "%s", text);
    Notify(receiver, 2, 0);
}

// Counts writes that accepted nothing. The time runs from the first one in a row, and a successful
// write starts the count anew. A timeout only notifies; the sender stays in its buffer and tries
// again on the next pass.
void CMediaStreamSender::empty_send(bool framePath)
{
    MediaSenderState& s = *m_internal;
    UInt64 now = Vedov::CTime::getCurrentMicroSecond();
    if (s.emptySends == 0)
        s.emptySince = now;
    s.emptySends += 1;
    // Widened before multiplying, as seconds times 1000000 soon exceeds 32 bits. A timeout of 0
    // reports at the first empty write.
    if (now - s.emptySince >= static_cast<UInt64>(s.sendTimeout) * 1000000u) {
        if (framePath)
            report_exception("Corvane::Netkit::CMediaStreamSender::Send",
                             "MediaStreamSender Send socket exception for timeout!\n");
        else
            report_exception("Corvane::Netkit::CMediaStreamSender::check_other_data",
                             "MediaStreamSender check_other_data socket exception for timeout!\n");
    }
    if (s.emptySends % 100 == 0)
        NETKIT_LOG_THIS(3, "Corvane::Netkit::CMediaStreamSender::Send", "MediaStreamSender net warnning %d!\n",
                        s.emptySends);
}

// Returns the bytes still queued, 0 when there are none, or -1 on failure. It is called only
// between frames, so other data does not land inside one.
int CMediaStreamSender::check_other_data()
{
    MediaSenderState& s = *m_internal;
    CMutexGuard guard(s.otherLock);
    if (s.otherLength == 0)
        return 0;
    int sent = sendBytes(s.m_stream, s.otherData, s.otherLength);
    if (sent > 0) {
        // What was not accepted moves to the front: of 100 bytes with 60 sent, 40 remain and 40 is
        // returned.
        std::memmove(s.otherData, s.otherData + sent, static_cast<size_t>(s.otherLength - sent));
        s.otherLength -= sent;
        s.emptySends = 0;
        s.emptySince = 0;
        return s.otherLength;
    }
    if (sent == 0) {
        // Still pending: frame data must not overtake it.
        empty_send(false);
        return s.otherLength;
    }
    report_exception("Corvane::Netkit::CMediaStreamSender::check_other_data",
                     "MediaStreamSender check_other_data socket exception!\n");
    return -1;
}

// Moves on to the next frame to send. Returns 0 to go on writing, 1 to stop for this pass, -1 on
// failure.
int CMediaStreamSender::finish_frame()
{
    MediaSenderState& s = *m_internal;
    CFrame* frame = s.frame;
    // Removes this sender's full share, as the whole frame has been counted in by now.
    frame->sending -= frame->size;
    s.packetIndex = 0;
    s.packetOffset = 0;
    // In a send pass this runs with the buffer's lock held. The info packet still belongs to the
    // frame.
    if (s.hasSendProc && s.sendProc)
        s.sendProc(frame->infoPacket, frame->infoValue, static_cast<int>(frame->size));
    s.frame = s.nextFrame(frame->next);
    s.remaining = s.frame != nullptr ? s.frame->size : 0;
    int pending = check_other_data();
    if (pending < 0)
        return -1;
    if (pending > 0 || s.remaining == 0)
        return 1;
    return 0;
}

// Writes frames until the socket takes less than offered or none is left, and returns the sender's
// position, or -1, upon which sendPass removes the sender.
Int64 CMediaStreamSender::Send(CFrame* last, UInt64)
{
    MediaSenderState& s = *m_internal;
    if (s.m_stream == nullptr) {
        NETKIT_LOG_THIS(2, "Corvane::Netkit::CMediaStreamSender::Send", "no stream attached!\n");
        return -1;
    }
    // Only at the start of a frame may other data go out or a frame be skipped. A frame already
    // begun is finished even if it has expired meanwhile, so that the receiving side gets it
    // whole.
    if (s.packetIndex == 0 && s.packetOffset == 0) {
        int pending = check_other_data();
        if (pending < 0)
            return -1;
        if (pending > 0)
            return s.position;
        if (s.frame != nullptr || last == nullptr || last->size == 0) {
            // Checks the waiting frame again, because it may have expired since the last pass.
            s.frame = s.nextFrame(s.frame);
            if (s.frame == nullptr)
                return s.position;
            s.remaining = s.frame->size;
        } else if (s.toBeSent(last)) {
            s.frame = last;
            s.remaining = last->size;
        } else {
            s.frame = s.nextFrame(last);
            if (s.frame == nullptr)
                return s.position;
            s.remaining = s.frame->size;
        }
    }
    for (;;) {
        CFrame* frame = s.frame;
        if (frame == nullptr || s.packetIndex >= frame->m_packet_num)
            return s.position;
        iovec& first = frame->entries[s.packetIndex];
        // The entry is shifted in place to skip the bytes already sent. It must be restored, since
        // the other senders use the same frame and a later call applies the offset again.
        iovec const saved = first;
        first.iov_base = static_cast<char*>(first.iov_base) + s.packetOffset;
        first.iov_len -= static_cast<unsigned int>(s.packetOffset);
        int written = writeFrame(s.m_stream, &first, frame->m_packet_num - s.packetIndex);
        first = saved;
        if (written == 0) {
            empty_send(true);
            return s.position;
        }
        if (written < 0) {
            report_exception("Corvane::Netkit::CMediaStreamSender::Send", "MediaStreamSender Send socket exception!\n");
            // Takes back what this sender had counted in: with 1000 bytes and 700 remaining, 300
            // are subtracted.
            frame->sending += s.remaining - frame->size;
            return -1;
        }
        s.emptySends = 0;
        s.emptySince = 0;
        s.position += written;
        frame->sending += written;
        if (written < s.remaining) {
            s.remaining -= written;
            Int64 left = written;
            while (left > 0) {
                // Turns the byte count into a place. With packets of 100 and 200 bytes and offset
                // 40, 110 written bytes use up the 60 left of the first and end at offset 50 in
                // the second.
                Int64 rest = static_cast<Int64>(frame->entries[s.packetIndex].iov_len) - s.packetOffset;
                if (left >= rest) {
                    left -= rest;
                    ++s.packetIndex;
                    s.packetOffset = 0;
                } else {
                    s.packetOffset += static_cast<int>(left);
                    left = 0;
                }
            }
            return s.position;
        }
        int next = finish_frame();
        if (next < 0)
            return -1;
        if (next > 0)
            return s.position;
    }
}

void CMediaStreamSender::SendOtherData(char const* data, int len)
{
    if (data == nullptr || len <= 0)
        return;
    MediaSenderState& s = *m_internal;
    CMutexGuard guard(s.otherLock);
    // Taken whole or dropped without notice, so a message is never cut. With 4000 bytes queued, 96
    // more fit and 97 do not.
    if (len > kOtherDataSize - s.otherLength)
        return;
    std::memcpy(s.otherData + s.otherLength, data, static_cast<size_t>(len));
    s.otherLength += len;
}

// Hands out the unsent rest of a packet that was cut by a short write and counts it as sent: at
// offset 1000 of 1400 bytes, 400 are copied. Returns 0 if no packet is cut, and -1 with nothing
// changed if the destination is null or too small. No lock is taken, so no send pass may use this
// sender meanwhile.
int CMediaStreamSender::GetTailPacket(char const* destination, int capacity)
{
    MediaSenderState& s = *m_internal;
    if (s.frame == nullptr || s.packetOffset == 0)
        return 0;
    iovec const& entry = s.frame->entries[s.packetIndex];
    int n = static_cast<int>(entry.iov_len) - s.packetOffset;
    if (n > capacity || destination == nullptr)
        return -1;
    std::memcpy(const_cast<char*>(destination), static_cast<char const*>(entry.iov_base) + s.packetOffset,
                static_cast<size_t>(n));
    ++s.packetIndex;
    s.packetOffset = 0;
    s.remaining -= n;
    s.position += n;
    s.frame->sending += n;
    // The copied rest was the end of the frame, so it is completed as in Send, including the send
    // callback.
    if (s.remaining == 0)
        finish_frame();
    return n;
}

void CMediaStreamSender::SetSendChannel(int channel)
{
    MediaSenderState& s = *m_internal;
    if (channel < 0) {
        s.channelMask = 255;
        return;
    }
    if (channel >= kChannels) {
        NETKIT_LOG_THIS(2, "Corvane::Netkit::CMediaStreamSender::SetSendChannel", "channel %d out of range 0..7!\n",
                        channel);
        return;
    }
    // The mask 255 stands for all channels, so the first choice replaces it instead of adding to
    // it: channel 2 gives 4, then channel 3 gives 12.
    if (s.channelMask == 255)
        s.channelMask = 0;
    s.channelMask = static_cast<unsigned char>(s.channelMask | (1u << channel));
}

void CMediaStreamSender::DisableSendChannel(int channel)
{
    if (channel < 0 || channel >= kChannels) {
        NETKIT_LOG_THIS(2, "Corvane::Netkit::CMediaStreamSender::DisableSendChannel", "channel %d out of range 0..7!\n",
                        channel);
        return;
    }
    MediaSenderState& s = *m_internal;
    // Starting from all channels, disabling channel 0 leaves 254.
    s.channelMask = static_cast<unsigned char>(s.channelMask & ~(1u << channel));
}

void CMediaStreamSender::SetSendTimeout(unsigned int seconds) { m_internal->sendTimeout = seconds; }

void CMediaStreamSender::WaitException(long id) { m_internal->exceptionReceiver = id; }

bool CMediaStreamSender::AttachSendProc(SendProc proc)
{
    m_internal->sendProc = proc;
    m_internal->hasSendProc = true;
    return true;
}

bool CMediaStreamSender::DetachSendProc()
{
    m_internal->sendProc = SendProc();
    m_internal->hasSendProc = false;
    return true;
}

int CMediaStreamSender::handle_close(CNetHandler*)
{
    // The sender must therefore come from new, as Create does, and must have left its buffer
    // before it is closed.
    delete this;
    return 0;
}

// ---------------------------------------------------------------- auto send

// Gives the buffers with auto send a send pass every 100 ms.
class CSenderHandler : public CNetHandler {
public:
    CSenderHandler() : m_timer(-1) {}

    // False when it could not arm its timer.
    bool start()
    {
        m_timer = SetTimer(100000);
        return m_timer.load() != -1;
    }

    Int64 handle_timeout(long timerId) override;

    int handle_close(CNetHandler*) override;

private:
    std::atomic<long> m_timer;
};

// Shared by all buffers with auto send. Its lock guards the list and both handler pointers.
struct AutoSend {
    Vedov::CMutex lock;
    MediaBufferState* head = nullptr;
    CSenderHandler* handler = nullptr;
    // A handler that has closed itself until its pool lets go of it.
    CSenderHandler* closing = nullptr;
};

namespace {

AutoSend& autoSend()
{
    static AutoSend* instance = new AutoSend;
    return *instance;
}

}  // namespace

Int64 CSenderHandler::handle_timeout(long timerId)
{
    AutoSend& a = autoSend();
    // Entered by hand because it must be left before Close. A timeout that arrives while
    // EnableAutoSend is still starting the handler waits here until m_timer and a.handler are set.
    a.lock.enter();
    if (timerId != m_timer.load() || a.handler != this) {
        a.lock.leave();
        return -1;
    }
    for (MediaBufferState* b = a.head; b != nullptr; b = b->nextAuto)
        b->owner->do_send();
    // With no buffer left the handler retires. Clearing a.handler first lets the next
    // EnableAutoSend create a new one.
    if (a.head == nullptr) {
        a.handler = nullptr;
        a.closing = this;
        a.lock.leave();
        Close();
        return -1;
    }
    a.lock.leave();
    return 0;
}

int CSenderHandler::handle_close(CNetHandler*)
{
    {
        AutoSend& a = autoSend();
        CMutexGuard guard(a.lock);
        // Otherwise ForgetAutoSendHandler would delete this handler a second time.
        if (a.closing == this)
            a.closing = nullptr;
    }
    delete this;
    return 0;
}

void CMediaBuffer::EnableAutoSend()
{
    MediaBufferState& b = *m_internal;
    {
        // Left before the auto-send lock is taken: the timer takes that lock first and then the
        // buffer's, so holding both in the other order could deadlock.
        CMutexGuard guard(b.lock);
        if (b.autoSend)
            return;
        b.autoSend = true;
    }
    AutoSend& a = autoSend();
    CMutexGuard guard(a.lock);
    if (a.handler == nullptr) {
        CSenderHandler* handler = new CSenderHandler;
        if (handler->start()) {
            a.handler = handler;
        } else {
            NETKIT_LOG_THIS(2, "Corvane::Netkit::CMediaBuffer::EnableAutoSend",
                            "no auto send without a thread pool, create thread pool first!\n");
            // Outside every pool: nothing else knows it.
            if (handler->GetID() == 0)
                delete handler;
            else
                handler->Close();
        }
    }
    // The buffer is listed even if no handler could be started; one started later for another
    // buffer serves it too.
    b.nextAuto = nullptr;
    MediaBufferState** link = &a.head;
    while (*link != nullptr)
        link = &(*link)->nextAuto;
    *link = &b;
}

void CMediaBuffer::DisableAutoSend()
{
    MediaBufferState& b = *m_internal;
    {
        CMutexGuard guard(b.lock);
        if (!b.autoSend)
            return;
        b.autoSend = false;
    }
    // Waits for a timer pass in progress, so after the return the timer no longer reaches this
    // buffer. The handler itself stops at its next timeout if the list is empty.
    AutoSend& a = autoSend();
    CMutexGuard guard(a.lock);
    for (MediaBufferState** link = &a.head; *link != nullptr; link = &(*link)->nextAuto) {
        if (*link == &b) {
            *link = b.nextAuto;
            b.nextAuto = nullptr;
            return;
        }
    }
}

namespace Detail {

void ForgetAutoSendHandler()
{
    AutoSend& a = autoSend();
    CMutexGuard guard(a.lock);
    // The pool that ran the handler is gone with its queue; the handler
    // would never hear of its close.
    delete a.handler;
    a.handler = nullptr;
    delete a.closing;
    a.closing = nullptr;
    // Auto send ends with the reactor; buffers enable it again.
    while (a.head != nullptr) {
        MediaBufferState* b = a.head;
        a.head = b->nextAuto;
        b->nextAuto = nullptr;
        // Same lock order as in the timer pass: the auto-send lock first, then the buffer's.
        CMutexGuard bufferGuard(b->lock);
        b->autoSend = false;
    }
}

}  // namespace Detail

}  // namespace Netkit
}  // namespace Corvane
