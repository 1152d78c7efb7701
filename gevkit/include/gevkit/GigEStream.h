#pragma once

// The GVSP receiver of one stream channel: packets are assembled into the
// frame buffers the caller queued, missing packets are asked for again,
// and complete frames leave in queue order. In socket mode two threads of
// the stream receive from the channel's socket; on a card served by the
// filter driver the driver assembles the frames and the stream takes them
// over without a copy.

#include "gevkit/GigEFrameBuffer.h"

#include "gigecore/ArrivalTime.h"
#include "gigecore/FrameAssembly.h"
#include "gigecore/GvspPacket.h"
#include "gigecore/ResendPlanner.h"

#include "GenTL/CircularQueue.h"
#include "GenTL/TLInterfaces.h"
#include "Netkit/Sock.h"
#include "Vedov/CString.h"
#include "Vedov/Mutex.h"
#include "Vedov/Semaphore.h"
#include "Vedov/Thread.h"

#include <atomic>
#include <bitset>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

struct SGigEDriverStreamEvent;

namespace Corvane {
namespace VQGenTL {

class CGigeDevice;

enum : unsigned int {
    gvspMaxPackets = GigeCore::assemblyMaxPackets,
    gvspFrameQueueSize = 100,
    gvspMaxResendRequests = 1000,
    gvspPacketBufferSize = 0x19000
};

struct SFrameSlot {
    SFrameInfo information;
    std::uint64_t blockId;
    bool complete;
    std::uint32_t received;
    std::uint32_t expected;
    std::uint32_t bytes;
    bool damaged;
    bool trailerSeen;
    std::bitset<gvspMaxPackets> receivedIds;
    bool inUse;
    Component::TComPtr<ITLFrameBuffer> buffer;
    // The driver item this buffer was handed out with (driver mode).
    std::uint64_t driverItem;
    // Socket mode: the block's place in the camera's sequence (16-bit ids
    // unwrapped), the pixel format its leader gave, the times (microseconds)
    // of its first and latest packet, and its missing packets.
    std::uint64_t key;
    std::uint32_t pixelFormat;
    std::uint64_t firstUs;
    std::uint64_t lastPacketUs;
    GigeCore::FrameGaps gaps;
    // The buffer's memory and size, looked up at the frame's first payload
    // packet rather than at every packet.
    unsigned char* memory;
    unsigned int capacity;

    SFrameSlot()
        : information(), blockId(0), complete(false), received(0), expected(0), bytes(0), damaged(false),
          trailerSeen(false), inUse(false), driverItem(0), key(0), pixelFormat(0), firstUs(0), lastPacketUs(0),
          memory(nullptr), capacity(0)
    {}
    void reset()
    {
        blockId = 0;
        complete = false;
        received = expected = bytes = 0;
        damaged = trailerSeen = inUse = false;
        receivedIds.reset();
        key = 0;
        pixelFormat = 0;
        firstUs = lastPacketUs = 0;
        gaps.reset();
        memory = nullptr;
        capacity = 0;
    }
};

// How often the detect thread looks at open frames (milliseconds).
enum : unsigned int { gvspResendWaitMs = 10 };

struct SPacketRange {
    std::uint32_t first;
    std::uint32_t last;
};

struct SResendRequest {
    std::uint64_t blockId;
    std::uint64_t timeStamp;
    std::vector<SPacketRange> ranges;
};

struct SFrameErrorEvent {
    std::uint64_t blockId;
    std::uint64_t timeStamp;
    std::uint32_t status;
};

// A parsed GVSP header.
struct SGvspHeader {
    std::uint16_t status;
    bool extendedIds;
    std::uint8_t format;
    std::uint64_t blockId;
    std::uint32_t packetId;
    unsigned int headerLength;
};

// Parsers of what the camera sends; false when the packet is too short.
bool parseGvspHeader(unsigned char const* data, unsigned int length, SGvspHeader& header);
// Fills status, block id, payload type, time stamp, width and height (and
// the size from payloadSize) from a leader packet.
void readGvspLeader(unsigned char const* data, unsigned int length, SGvspHeader const& header,
                    std::uint32_t payloadSize, SFrameInfo& info);
// Payload type and, for chunk payloads, the size from a trailer packet.
void readGvspTrailer(unsigned char const* data, unsigned int length, SGvspHeader const& header, SFrameInfo& info);

namespace Detail {
// One datagram of a batch: where it lies, its length, its sender's
// address and port in host order, and when it arrived (microseconds on the
// steady clock; 0: when it is taken).
using SDatagram = GigeCore::StampedDatagram;

enum : unsigned int {
    // Datagrams taken from the socket at once.
    gvspReceiveBatch = 64,
    // The socket receive buffer asked for (the system may grant less).
    gvspSocketBufferBytes = 32u << 20
};

// How the receive thread waits for packets: receives kept queued on an I/O
// completion port on Windows; elsewhere a poll with a wake-up pipe, and
// whatever the socket holds taken in one call.
class CPacketWaiter {
public:
    CPacketWaiter();
    ~CPacketWaiter();
    CPacketWaiter(CPacketWaiter const&) = delete;
    CPacketWaiter& operator=(CPacketWaiter const&) = delete;

    bool create();
    // Ties the socket to the waiter and enlarges its receive buffer; the
    // camera's address (host order) is where a packet ring takes packets from.
    bool attach(int socketHandle, std::uint32_t cameraIp);
    // Waits until datagrams come and takes up to count of them (at most
    // gvspReceiveBatch), each cut to size bytes: how many (a length of 0 is
    // nothing usable), 0 when none came (try again), -1 when woken to
    // leave. The datagrams lie in the waiter's buffers until the next call.
    int receiveBatch(int socketHandle, unsigned int size, SDatagram* datagrams, unsigned int count);
    // Called on the receiving thread whenever receiveBatch is about to wait.
    void beforeWait(void (*call)(void*), void* context);
    void wake();
    void close();
    // Datagrams this host dropped before the waiter could take them (the
    // socket's buffer full while the thread was held back).
    std::uint64_t hostDrops() const;
    // Whether the packets come from a packet ring now (Linux).
    bool takesFromRing() const;
    // Every datagram that arrived before this time was taken (0: not known).
    std::uint64_t drainedUs() const;

    struct Internal;

private:
    Internal* m_internal;
};
}  // namespace Detail

class CGigeStream : public ITLStream {
public:
    class CFactory : public ITLStream::IFactory {
    public:
        CFactory();
        ~CFactory() override;
        char const* getClassID() override;
        ITLStream* create(unsigned short channel) override;
    };

    explicit CGigeStream(unsigned short channel);
    void destroy() override { delete this; }
    Vedov::CVersion getVersion() override;

    bool acquisitionStart(EGrabStrategy strategy) override;
    bool acquisitionStop() override;
    bool setPayloadSize(unsigned int bytes) override;
    bool getQueuedBufferMax(unsigned int* count) override;
    bool queueBuffer(Component::TComPtr<ITLFrameBuffer> const& buffer) override;
    bool getNextBuffer(Component::TComPtr<ITLFrameBuffer>& buffer, unsigned int timeoutMilliseconds) override;
    bool getLostFrameCount(unsigned int* count) override;

    // For the device.
    bool setDeviceObject(CGigeDevice* device, Component::TComPtr<ITLInterface> const& card);
    bool setSocket(Netkit::CSockDgram* socket, unsigned int packetSize, Vedov::CString const& cameraIp);
    // Before the device closes the channel's socket: the receive thread ends
    // and the handle is forgotten, so that nothing here waits on or reads a
    // handle number the process may already have given to another socket.
    void releaseSocket();
    unsigned short getChannel() const { return m_channel; }
    unsigned short channel() const { return m_channel; }

    // One received packet, as the receive thread hands it over.
    void onPacket(unsigned char const* data, unsigned int length);
    // A batch of them under one hold of the frame lock.
    void onPackets(Detail::SDatagram const* datagrams, unsigned int count);
    // Whether a datagram from this sender (host order) is the camera's:
    // its address, and its stream port once known (from the source-port
    // register, else from its first datagram).
    bool fromCamera(std::uint32_t ip, std::uint16_t port);
    unsigned int foreignPackets() const { return m_foreignPackets; }
    // Whether the receive thread takes the packets from a packet ring now
    // (it sets one up beside it once it runs).
    bool takesFromRing() const;
    // Stream packets this host dropped before the stream could take them:
    // losses of its own that it rightly asks the camera for again.
    std::uint64_t hostDrops() const;
    // Whether a queued buffer holds a frame under way or one not taken yet
    // (socket mode).
    bool holdsFrames();
    // For tests: the receive thread stops for stallMs halfway through
    // every everyBatches-th batch it takes (0: never), as a thread kept
    // from running on a loaded machine does.
    void stallReceiveThread(unsigned int everyBatches, unsigned int stallMs);
    // For tests: while held, the receive thread takes nothing and what
    // comes waits in the host's queue, as behind a thread kept from running.
    void holdReceiveThread(bool held) { m_receiveHeld = held; }
    // Every packet that arrived before this time (steady clock, in
    // microseconds) has been taken by the receive thread (0: not known yet).
    std::uint64_t drainedUs() const;
    // Socket-mode assembly of the packets onPacket hands in, without the
    // receive and detect threads or a device (what a fuzzer drives at
    // hundreds of inputs a second): the channel's packet size and whether
    // the camera takes resend requests, as given.
    void startAssembly(unsigned int packetSize, bool resend);
    // One round of the detect thread's resend and loss timers, now.
    void checkTimersNow();
    unsigned int packetSize() const { return m_packetSize; }
    bool driverMode() const { return m_driverMode; }

    // The driver's stream-error notification (driver mode).
    static void driverEventHandler(std::uint64_t handle, ::SGigEDriverStreamEvent const* event, void* context);

protected:
    ~CGigeStream() override;

private:
    using Assembly = GigeCore::FrameAssembly<SFrameSlot, CircularQueue<SFrameSlot>, CGigeStream>;
    friend Assembly;
    // What the frame assembly asks of the stream, the frame lock held.
    unsigned int payloadSize() const { return m_payloadSize; }
    void dealPacket(SFrameSlot& slot, GigeCore::GvspHeader const& header, unsigned char const* data,
                    unsigned int length);
    // A payload packet's bytes into the frame's buffer.
    void copyPayload(SFrameSlot& slot, GigeCore::GvspHeader const& header, unsigned char const* data,
                     unsigned int length);
    bool finishFrame(SFrameSlot& slot);
    std::uint64_t frameTimeStamp(SFrameSlot const& slot) const { return slot.information.timeStamp; }
    void frameLost(std::uint64_t blockId, std::uint64_t timeStamp, unsigned int status);
    void askResend(SFrameSlot const& slot, GigeCore::PacketRange const* ranges, unsigned int count);
    void postStreamEvent(unsigned int kind, unsigned int status, unsigned int channel, std::uint64_t blockId,
                         std::uint64_t timeStamp);
    void reportPendingError(char const* function);
    void setStreamError(unsigned int code);
    void receiveThread(Vedov::CThreadLite& thread);
    // A batch under one hold of the frame lock: whether the front frame
    // became complete.
    bool assemble(Detail::SDatagram const* datagrams, unsigned int count);
    // Under the frame lock: wakes a long-waiting detect thread for an open frame that misses packets.
    void wakeDetectForGaps();
    // The receive thread took every packet that arrived before drainedUs.
    void drained(std::uint64_t drainedUs);
    // Before the receive thread waits: the taker of a frame completed since
    // is woken now (the receive thread's own, as readyPending is).
    static void wakeTaker(void* stream);
    bool m_readyPending = false;
    void detectThread(Vedov::CThreadLite& thread);
    void sendSourcePortDatagram();
    void resetAssembly();
    void stopThreads();

    bool acquisitionStartDriver(bool resend, unsigned int startValue);
    bool getDriverNextBuffer(Component::TComPtr<ITLFrameBuffer>& buffer, unsigned int timeout);
    void driverStop();

    // Last stream error.
    std::atomic<unsigned int> m_errorCode;
    Vedov::CString m_errorMessage;
    Vedov::CMutex m_errorLock;
    std::atomic<bool> m_errorPending;

    unsigned short m_channel;
    // The stream holds its device (and with it the device's stream socket)
    // for as long as it lives, so that a device let go first stays valid.
    Component::TComPtr<ITLDevice> m_deviceHold;
    CGigeDevice* m_device;
    Netkit::CSockDgram* m_socket;
    std::atomic<int> m_socketHandle;
    std::atomic<unsigned int> m_packetSize;
    Vedov::CString m_cameraIp;
    std::atomic<std::uint32_t> m_cameraIpHost;
    std::atomic<std::uint32_t> m_cameraPort;  // 0: not known yet
    std::atomic<unsigned int> m_foreignPackets;
    std::atomic<bool> m_resendSupported;
    std::atomic<unsigned int> m_lostFrames;
    std::atomic<unsigned int> m_payloadSize;
    std::atomic<unsigned int> m_stallEvery;
    std::atomic<unsigned int> m_stallMs;
    std::atomic<bool> m_receiveHeld{false};
    std::atomic<bool> m_running;
    Vedov::CThreadLite m_receiveThread;
    Vedov::CThreadLite m_detectThread;
    bool m_receiveRunning;
    bool m_detectRunning;
    Vedov::CMutex m_frameLock;
    Vedov::CMutex m_eventLock;
    Vedov::CSemaphore m_frameReady;
    // Wakes the detect thread when a request or an event is waiting.
    Vedov::CSemaphore m_detectWake;
    // The detect thread waits long (no frame was open): the receive thread
    // wakes it once a frame misses packets.
    std::atomic<bool> m_detectIdle{false};
    CircularQueue<SFrameSlot> m_frames;
    // The socket-mode reception of the frames queued (the frame lock held).
    Assembly m_assembly;
    std::deque<SResendRequest> m_resends;
    std::deque<SFrameErrorEvent> m_errorEvents;
    Detail::CPacketWaiter m_waiter;
    bool m_driverMode;
    std::uint64_t m_filterHandle;
    // Driver items handed out with a buffer and not yet given back, by the
    // buffer they went out in.
    std::map<ITLFrameBuffer*, std::uint64_t> m_driverItems;
    // Items taken when no buffer was queued; given back by the next queueBuffer.
    std::vector<std::uint64_t> m_strayItems;
    Vedov::CMutex m_itemLock;
    Component::TComPtr<ITLInterface> m_interface;
};

}  // namespace VQGenTL
}  // namespace Corvane
