#pragma once

// One GVSP stream channel of a GigE camera. The user queues empty frame
// buffers and takes completed frames in queue order; in between a receive
// thread assembles the channel's packets into the queued buffers by block
// id and a detect thread announces complete frames, asks the camera to
// resend missing packets and reports the frames that failed.

#include "GenTL/CircularQueue.h"
#include "klgenapi/GigEDriverClient.h"
#include "klgenapi/GigEDevice.h"
#include "klgenapi/GigEFrameBuffer.h"
#include "GenTL/TLInterfaces.h"

#include "gigecore/ArrivalTime.h"
#include "gigecore/FrameAssembly.h"
#include "gigecore/GvspPacket.h"
#include "gigecore/ResendPlanner.h"

#include "Vedov/Mutex.h"
#include "Vedov/Semaphore.h"
#include "Vedov/Thread.h"

#include <atomic>
#include <bitset>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace Corvane {
namespace VQGenTL {

namespace Detail {
// One datagram of a batch: where it lies, its length, its sender's
// address and port in host order, and when it arrived (microseconds on the
// steady clock; 0: when it is taken).
using SDatagram = GigeCore::StampedDatagram;

enum {
    // Datagrams taken from the socket at once.
    kReceiveBatch = 64,
    // The socket receive buffer asked for (the system may grant less).
    kSocketBufferBytes = 32 << 20
};

// The platform's way of waiting for datagrams: receives kept queued on an
// IO completion port on Windows; elsewhere a wait on the socket, and
// whatever it holds taken in one call.
struct ReceivePath;
ReceivePath* receivePathCreate();
// Ties the socket to the path and enlarges its receive buffer; the camera's
// address (host order) is where a packet ring takes packets from.
bool receivePathAttach(ReceivePath* path, int socket, unsigned int cameraIp);
// Waits until datagrams come and takes up to count of them (at most
// kReceiveBatch), each cut to length bytes: how many (a length of 0 is
// nothing usable), 0 when none came, -1 when the thread was told to end.
// The datagrams lie in the path's buffers until the next call.
int receivePathBatch(ReceivePath* path, unsigned int length, SDatagram* datagrams, unsigned int count);
// Called on the receiving thread whenever receivePathBatch is about to wait.
void receivePathBeforeWait(ReceivePath* path, void (*call)(void*), void* context);
// Makes a waiting receivePathNext return -1.
void receivePathWake(ReceivePath* path);
// Datagrams this host dropped before the path could take them (the
// socket's buffer full while the thread was held back).
Vedov::UInt64 receivePathDrops(ReceivePath const* path);
// Every datagram that arrived before this time was taken (0: not known).
Vedov::UInt64 receivePathDrained(ReceivePath const* path);
void receivePathDestroy(ReceivePath* path);
}  // namespace Detail

class CGigeStream : public ITLStream, public IGigeStreamChannel {
public:
    enum {
        kQueueMax = 100,
        kMaxPackets = GigeCore::assemblyMaxPackets,
        kReceiveBufferSize = 102400,
        kMaxResendRecords = 1000,
        kGrowStep = 1048576,
    };

    struct SFrameEntry {
        SFrameDescription description;
        Vedov::UInt64 blockId;
        bool complete;
        // Packets received and expected, and the payload bytes received.
        unsigned int received;
        unsigned int expected;
        unsigned int bytes;
        // A packet carried an error status.
        bool damaged;
        bool trailerSeen;
        std::bitset<kMaxPackets> receivedIds;
        bool inUse;
        Component::TComPtr<ITLFrameBuffer> buffer;
        // The block's place in the camera's sequence (16-bit ids unwrapped),
        // the pixel format its leader gave, the times (microseconds) of the
        // first and latest packet, and its missing packets.
        Vedov::UInt64 key;
        unsigned int pixelFormat;
        Vedov::UInt64 firstUs;
        Vedov::UInt64 lastPacketUs;
        GigeCore::FrameGaps gaps;
        // The buffer's memory and size, looked up at the frame's first
        // payload packet (and again when it grows) rather than at each.
        unsigned char* memory = nullptr;
        unsigned int capacity = 0;

        // Cleared: nothing but the frame buffer kept.
        void reset()
        {
            Component::TComPtr<ITLFrameBuffer> const keep = buffer;
            *this = SFrameEntry();
            buffer = keep;
        }
    };

    // How often the detect thread looks at open frames (milliseconds).
    enum { kResendWaitMs = 10 };

    struct SResendRecord {
        Vedov::UInt64 blockId;
        Vedov::UInt64 timestamp;
        unsigned int missing;
        std::deque<std::pair<unsigned int, unsigned int>> ranges;
    };

    struct SFailureRecord {
        Vedov::UInt64 blockId;
        Vedov::UInt64 timestamp;
        unsigned int status;
    };

    explicit CGigeStream(unsigned short channel);
    ~CGigeStream() override;

    void destroy() override;
    Vedov::CVersion getVersion() override;
    bool acquisitionStart(EGrabStrategy strategy) override;
    bool acquisitionStop() override;
    bool setPayloadSize(unsigned int bytes) override;
    bool getQueuedBufferMax(unsigned int* count) override;
    bool queueBuffer(Component::TComPtr<ITLFrameBuffer> const& buffer) override;
    bool getNextBuffer(Component::TComPtr<ITLFrameBuffer>& buffer, unsigned int timeoutMilliseconds) override;
    bool getLostFrameCount(unsigned int* count) override;

    unsigned short getChannelIndex() const override { return m_channel; }
    bool setDeviceObject(CGigeDevice* device, Component::TComPtr<ITLInterface> const& card) override;
    bool setSocketParam(unsigned int packetSize, Netkit::CSockDgram* socket, std::string const& deviceIp) override;
    void releaseSocket() override;

    // One datagram of the channel, as the receive thread hands it over.
    void receivePacket(unsigned char const* packet, unsigned int bytes);
    // Whether a datagram from this sender (host order) is the camera's:
    // its address, and its stream port once known (from the source-port
    // register, else from its first datagram).
    bool fromCamera(unsigned int ip, unsigned short port);
    // One round of the detect thread after its pause.
    void detectRound();

    // The filter driver's frame-status callback; stream is the stream
    // given at registration.
    static void KLG_DRIVER_CALL onDriverFrameStatus(unsigned int handle, SGigEStreamEvent* status, void* stream);

    class CFactory : public ITLStream::IFactory {
    public:
        char const* getClassID() override;
        ITLStream* create(unsigned short channel) override;
    };

    // The channel's packet size, GVSP header included.
    unsigned int packetSize() const { return m_packetSize; }
    // Stream packets this host dropped before the stream could take them:
    // losses of its own that it rightly asks the camera for again.
    Vedov::UInt64 hostDrops() const { return m_receivePath ? Detail::receivePathDrops(m_receivePath) : 0; }
    // Whether a queued buffer holds a frame under way or one not taken yet
    // (socket mode).
    bool holdsFrames();
    // For tests: the receive thread stops for stallMs halfway through
    // every everyBatches-th batch it takes (0: never), as a thread kept
    // from running on a loaded machine does.
    void stallReceiveThread(unsigned int everyBatches, unsigned int stallMs)
    {
        m_stallMs = stallMs;
        m_stallEvery = everyBatches;
    }
    // For tests: while held, the receive thread takes nothing and what
    // comes waits in the host's queue, as behind a thread kept from running.
    void holdReceiveThread(bool held) { m_receiveHeld = held; }
    // Every packet that arrived before this time (steady clock, in
    // microseconds) has been taken by the receive thread (0: not known yet).
    Vedov::UInt64 drainedUs() const { return m_receivePath ? Detail::receivePathDrained(m_receivePath) : 0; }

protected:
    // The device's services; a test without a camera stands in for them.
    virtual bool readDeviceRegister(unsigned int address, unsigned int* value);
    virtual bool sendPacketResend(Vedov::UInt64 blockId, unsigned int first, unsigned int last, bool extendedId);
    virtual void pushStreamEvent(structStreamEventInfo const& info);
    virtual void startStreamEvents();
    virtual bool stopStreamEvents();
    // The local UDP port of the device's control engine; false without a device.
    virtual bool controlEnginePort(unsigned short* port);

    // Lets a test run the receive path on a socket of its own.
    void setPacketSizeForTest(unsigned int packetSize) { m_packetSize = packetSize; }
    void stopThreads();

private:
    void packetRecvThread(Vedov::CThreadLite& thread);
    // A batch under one hold of the queue lock: whether the front frame
    // became complete.
    bool assemble(Detail::SDatagram const* datagrams, unsigned int count);
    // The receive thread took every packet that arrived before drainedUs.
    void drained(Vedov::UInt64 drainedUs);
    // Before the receive thread waits: the taker of a frame completed since
    // is woken now (the receive thread's own, as m_readyPending is).
    static void wakeTaker(void* stream);
    bool m_readyPending = false;
    void packetDetectThread(Vedov::CThreadLite& thread);
    using Assembly = GigeCore::FrameAssembly<SFrameEntry, CircularQueue<SFrameEntry>, CGigeStream>;
    friend Assembly;
    // What the frame assembly asks of the stream, the queue lock held.
    unsigned int payloadSize() const { return m_payloadSize; }
    void dealPacket(SFrameEntry& entry, GigeCore::GvspHeader const& header, unsigned char const* packet,
                    unsigned int bytes);
    bool finishFrame(SFrameEntry& entry);
    Vedov::UInt64 frameTimeStamp(SFrameEntry const& entry) const { return entry.description.timeStamp; }
    void frameLost(Vedov::UInt64 blockId, Vedov::UInt64 timestamp, unsigned int status);
    void askResend(SFrameEntry const& entry, GigeCore::PacketRange const* ranges, unsigned int count);
    void copyPayload(SFrameEntry& entry, unsigned int packetId, unsigned char const* data, unsigned int offset,
                     unsigned int length);
    void recordFailure(unsigned int code, char const* text);
    bool acquisitionStartDriver(bool needResend);
    bool acquisitionStopDriver();
    bool getDriverNextBuffer(Component::TComPtr<ITLFrameBuffer>& buffer, unsigned int timeout);

    unsigned int m_lastErrorCode;
    std::string m_lastErrorText;
    bool m_errorPending;
    unsigned short m_channel;
    CGigeDevice* m_device;
    Netkit::CSockDgram* m_socket;
    int m_socketHandle;
    std::atomic<unsigned int> m_packetSize;
    std::string m_deviceIp;
    std::atomic<unsigned int> m_deviceIpHost;
    std::atomic<unsigned int> m_devicePort;  // 0: not known yet
    std::atomic<bool> m_bDeviceSupportResend;
    std::atomic<unsigned int> m_lostFrames;
    unsigned int m_payloadSize;
    bool m_running;
    std::atomic<unsigned int> m_stallEvery{0};
    std::atomic<unsigned int> m_stallMs{0};
    std::atomic<bool> m_receiveHeld{false};
    Vedov::CThreadLite m_recvThread;
    Vedov::CThreadLite m_detectThread;
    Vedov::CMutex m_queueLock;
    Vedov::CMutex m_resendLock;
    Vedov::CSemaphore m_framesReady;
    // Wakes the detect thread when a request or a failure is waiting.
    Vedov::CSemaphore m_detectWake;
    CircularQueue<SFrameEntry> m_queue;
    // The socket-mode reception of the frames queued (the queue lock held).
    Assembly m_assembly;
    std::deque<SResendRecord> m_resends;
    std::deque<SFailureRecord> m_failures;
    Detail::ReceivePath* m_receivePath;
    bool m_driverMode;
    unsigned int m_driverHandle;
    // Bound and not yet unbound: the driver's table still names this stream.
    bool m_driverBound;
    // The driver's items of the frames handed out, each given back when
    // its own buffer is queued again (under the queue lock).
    std::vector<std::pair<ITLFrameBuffer*, void*>> m_pendingItems;
    Component::TComPtr<ITLInterface> m_card;
};

}  // namespace VQGenTL
}  // namespace Corvane
