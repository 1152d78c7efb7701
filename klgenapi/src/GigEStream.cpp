/*
 * Turns a GigE Vision camera's stream into finished frame buffers, handed out in the order the
 * buffers were queued. Frames come by one of two ways, chosen in setDeviceObject: from UDP packets
 * that the receive thread batches into m_assembly, or as whole items from an installed filter
 * driver. On the socket way a second thread runs the assembly's timers, sends the resend requests
 * and passes on frame failures, so the receive thread doesn't wait for these. m_queueLock guards
 * the queue, the assembly and the driver handle, while m_resendLock guards the resend and failure
 * lists between the threads. A stream needs its device, socket and payload size set before
 * acquisitionStart, and buffers from queueBuffer before getNextBuffer can return anything.
 */
#include "klgenapi/GigEStream.h"

#include "klgenapi/GenError.h"
#include "gigecore/ArrivalTime.h"
#include "gigecore/PayloadCopy.h"
#include "gigecore/StreamReceiver.h"
#include "klgenapi/GigEInterface.h"

#include "Netkit/SockAddr.h"
#include "Vedov/SystemCall.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace Corvane {
namespace VQGenTL {

using KLGenApi::Detail::reportError;
using KLGenApi::Detail::reportInfo;
using KLGenApi::Detail::reportWarn;

namespace {

unsigned int const kGvcpCapability = 0x0934;
unsigned int const kResendSupported = 0x4;

// Each stream channel has its own register block 0x40 further on, so channel 1 reads 0x0D44 here
// and 0x0D5C in scsp.
unsigned int scps(unsigned short channel) { return 0x0D04 + 0x40u * channel; }
unsigned int scsp(unsigned short channel) { return 0x0D1C + 0x40u * channel; }

unsigned int be16(unsigned char const* p) { return (static_cast<unsigned int>(p[0]) << 8) | p[1]; }
// Each byte is widened to unsigned before its shift: promoted to int, a first byte of 0x80 or more
// would not fit after moving up 24 bits.
unsigned int be32(unsigned char const* p)
{
    return (static_cast<unsigned int>(p[0]) << 24) | (static_cast<unsigned int>(p[1]) << 16) |
           (static_cast<unsigned int>(p[2]) << 8) | p[3];
}

// Compared with GvspHeader::format in dealPacket, where a packet of another format can still mark
// the frame damaged but changes nothing else.
enum { kLeader = 1, kTrailer = 2, kPayload = 3 };

// Steady, so a change of the system's wall clock neither stretches nor cuts short the timeout in
// getNextBuffer.
Vedov::UInt64 nowMs()
{
    return static_cast<Vedov::UInt64>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The clock packets' arrival times are on.
Vedov::UInt64 nowUs() { return GigeCore::steadyNowUs(); }

// Gives null when the entry has no buffer or one of another class, so the callers test the result
// before using it.
CGigeFrameBuffer* gigeBuffer(CGigeStream::SFrameEntry const& entry)
{
    return dynamic_cast<CGigeFrameBuffer*>(entry.buffer.get());
}

// Fills in what the leader and trailer parsers are given here; packetId and format are not set.
// The extended form is told from the header length, which packetBlock gives as 20 or 8. At least
// two bytes must be readable at packet.
GigeCore::GvspHeader coreHeader(unsigned char const* packet, unsigned int headerLength)
{
    GigeCore::GvspHeader header = GigeCore::GvspHeader();
    header.status = static_cast<std::uint16_t>(be16(packet));
    header.headerLength = headerLength;
    header.extendedIds = headerLength == 20;
    return header;
}

// The frame's description from its leader; false (nothing changed) for a
// leader too short for its fields.
bool decodeLeader(SFrameDescription& description, unsigned char const* packet, unsigned int headerLength,
                  unsigned int bytes, Vedov::UInt64 blockId, unsigned int payloadSize)
{
    GigeCore::GvspLeader leader;
    if (!GigeCore::parseGvspLeader(packet, bytes, coreHeader(packet, headerLength), leader))
        return false;
    description.status = be16(packet);
    description.blockId = blockId;
    description.payloadType = leader.payloadType;
    description.timeStamp = leader.timeStamp;
    description.width = leader.width;
    description.height = leader.height;
    // Provisional: a chunk frame's trailer may replace it with the chunk length, and finishFrame
    // puts the received byte count in its place for frames without chunks.
    description.size = payloadSize;
    return true;
}

// The data size a chunk-carrying frame's trailer gives; false (nothing
// changed) for a trailer too short for its fields.
bool decodeTrailer(SFrameDescription& description, unsigned char const* packet, unsigned int headerLength,
                   unsigned int bytes)
{
    GigeCore::GvspTrailer trailer;
    if (!GigeCore::parseGvspTrailer(packet, bytes, coreHeader(packet, headerLength), trailer))
        return false;
    // Without a chunk length the size from the leader stays, and the trailer still counts as
    // decoded.
    if (trailer.hasChunkLength)
        description.size = trailer.chunkLength;
    return true;
}

// Block id and header length of a packet the driver kept; false for a runt.
bool packetBlock(unsigned char const* packet, unsigned int bytes, Vedov::UInt64& blockId, unsigned int& headerLength)
{
    // Eight bytes are the short header, and byte 4 must be readable before the header form can be
    // told.
    if (!packet || bytes < 8)
        return false;
    // The top bit of byte 4 picks the form: 0x83 there means a 20-byte header, 0x03 an 8-byte one.
    // An extended packet is therefore checked again against the longer length.
    bool const extended = (packet[4] & 0x80) != 0;
    headerLength = extended ? 20 : 8;
    if (bytes < headerLength)
        return false;
    // The extended id is 64 bits, high word in bytes 8 to 11 and low word in bytes 12 to 15; the
    // short one is 16 bits in bytes 2 and 3, so 00 2A there is block 42.
    blockId = extended ? (static_cast<Vedov::UInt64>(be32(packet + 8)) << 32) | be32(packet + 12) : be16(packet + 2);
    return true;
}

}  // namespace

namespace Detail {

// Owned by the stream that holds the pointer. The receive thread uses it without a lock, so that
// thread has to be gone before receivePathDestroy.
struct ReceivePath {
    GigeCore::StreamReceiver receiver;
};

ReceivePath* receivePathCreate()
{
    ReceivePath* const path = new ReceivePath;
    path->receiver.open();
    return path;
}

bool receivePathAttach(ReceivePath* path, int socket, unsigned int cameraIp)
{
    return path->receiver.attach(socket, cameraIp, kSocketBufferBytes);
}

int receivePathBatch(ReceivePath* path, unsigned int length, SDatagram* datagrams, unsigned int count)
{
    // Without a path the result is -1, which packetRecvThread takes as the end of its loop.
    return path ? path->receiver.receive(path->receiver.socket(), length, datagrams, count) : -1;
}

void receivePathBeforeWait(ReceivePath* path, void (*call)(void*), void* context)
{
    path->receiver.beforeWait(call, context);
}

void receivePathWake(ReceivePath* path) { path->receiver.wake(); }

void receivePathDestroy(ReceivePath* path) { delete path; }

Vedov::UInt64 receivePathDrops(ReceivePath const* path) { return path->receiver.hostDrops(); }

// The 0 for a missing path equals the receive thread's starting value, so it doesn't count as a
// new drain time.
Vedov::UInt64 receivePathDrained(ReceivePath const* path) { return path ? path->receiver.drainedUs() : 0; }

}  // namespace Detail

// The assembly works on m_queue and is handed this stream, so it must not be used beyond either.
// Both wake-up counters start at zero, so a first pend waits for a post or its timeout.
CGigeStream::CGigeStream(unsigned short channel)
    : m_lastErrorCode(0), m_errorPending(false), m_channel(channel), m_device(nullptr), m_socket(nullptr),
      m_socketHandle(-1), m_packetSize(0), m_deviceIpHost(0), m_devicePort(0), m_bDeviceSupportResend(false),
      m_lostFrames(0), m_payloadSize(0), m_running(false),
      m_recvThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CGigeStream::packetRecvThread, this),
                   "packetRecvThread", 64, 0, 0),
      m_detectThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CGigeStream::packetDetectThread, this),
                     "packetDetectThread", 64, 0, 0),
      m_framesReady(0), m_detectWake(0), m_queue(kQueueMax), m_assembly(m_queue, *this), m_receivePath(nullptr),
      m_driverMode(false), m_driverHandle(0), m_driverBound(false)
{}

CGigeStream::~CGigeStream()
{
    // A stream dropped while bound must not stay behind as a callback's
    // context.
    bool bound;
    {
        Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
        // Copied out so that m_queueLock is free again when acquisitionStopDriver takes it.
        bound = m_driverBound;
    }
    if (bound)
        acquisitionStopDriver();
    // The threads use the path, the device and the queue, so they go before any of these is
    // released.
    stopThreads();
    // The path may still have a receive posted into the buffer.
    if (m_receivePath)
        Detail::receivePathDestroy(m_receivePath);
    m_receivePath = nullptr;
    Component::Detail::CComponentHelper::release(m_device);
    m_device = nullptr;
    // Only forgotten, not freed: the socket belongs to the device, which the reference released
    // above kept valid.
    m_socket = nullptr;
    m_card = Component::TComPtr<ITLInterface>();
    m_failures.clear();
    m_resends.clear();
    m_queue.clear();
}

// Both wake-ups come before the threads are ended, because one thread may be blocked in a receive
// and the other in a pend of up to 100 ms; woken, they get to test looping() at once.
void CGigeStream::stopThreads()
{
    if (m_receivePath)
        Detail::receivePathWake(m_receivePath);
    m_detectWake.post();
    if (!m_recvThread.isThreadOver())
        m_recvThread.destroyThread();
    if (!m_detectThread.isThreadOver())
        m_detectThread.destroyThread();
}

// Works only for a stream made with new, as CFactory::create does, and nothing may touch the
// stream afterwards.
void CGigeStream::destroy() { delete this; }

Vedov::CVersion CGigeStream::getVersion() { return Vedov::CVersion("GevkitStream", 0, 0, 1, "", "Dec 28 2015"); }

bool CGigeStream::setDeviceObject(CGigeDevice* device, Component::TComPtr<ITLInterface> const& card)
{
    // The stream holds a reference to its device (and with it the device's
    // stream socket) for as long as it lives, so that a device let go first
    // stays valid.
    Component::Detail::CComponentHelper::addRef(device);
    // The old reference goes after the new one is taken, so setting the same device again cannot
    // free it in between.
    Component::Detail::CComponentHelper::release(m_device);
    m_device = device;
    m_card = card;
    CGigeInterface* const gige = dynamic_cast<CGigeInterface*>(card.get());
    if (!gige) {
        KLGEN_LOG(reportError, "dynamic cast a interface to CGigeInterface error\n");
        // The device and card are already replaced when this fails.
        return false;
    }
    // With the driver, frames come through getDataItem, so no receive path is made here. The mode
    // also decides which branch acquisitionStart, acquisitionStop, queueBuffer and getNextBuffer
    // follow.
    if (gige->isGigEDriverInstalled()) {
        m_driverMode = true;
        return true;
    }
    if (!m_receivePath)
        m_receivePath = Detail::receivePathCreate();
    return true;
}

bool CGigeStream::setSocketParam(unsigned int packetSize, Netkit::CSockDgram* socket, std::string const& deviceIp)
{
    // Holds until acquisitionStart, which replaces it with the size read from the camera's
    // register.
    m_packetSize = packetSize;
    m_socket = socket;
    m_socketHandle = socket ? socket->GetHandle() : -1;
    m_deviceIp = deviceIp;
    {
        // The camera's address in host order.
        unsigned int a = 0, b = 0, c = 0, d = 0;
        // Catches text after the fourth number: sscanf then reports 5 conversions instead of 4 and
        // the address becomes 0. A number of 256 or more has the same result.
        char tail = 0;
        m_deviceIpHost = std::sscanf(deviceIp.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a < 256 &&
                                 b < 256 && c < 256 && d < 256
                             ? (a << 24) | (b << 16) | (c << 8) | d
                             : 0u;
    }
    if (!m_receivePath)
        m_receivePath = Detail::receivePathCreate();
    // A null socket has left the handle at -1, and the path then stays without a socket.
    if (m_receivePath && m_socketHandle >= 0)
        Detail::receivePathAttach(m_receivePath, m_socketHandle, m_deviceIpHost);
    return true;
}

// Takes the stream off its socket. The receive thread is woken and ended before its path is
// destroyed, since it may be inside a receive on that path. The next acquisitionStart finds the
// thread over and creates it again.
void CGigeStream::releaseSocket()
{
    if (m_receivePath) {
        // A woken path stays woken: the next socket gets a fresh one.
        Detail::receivePathWake(m_receivePath);
        if (!m_recvThread.isThreadOver())
            m_recvThread.destroyThread();
        Detail::receivePathDestroy(m_receivePath);
        m_receivePath = Detail::receivePathCreate();
    } else if (!m_recvThread.isThreadOver()) {
        m_recvThread.destroyThread();
    }
    m_socket = nullptr;
    m_socketHandle = -1;
}

bool CGigeStream::readDeviceRegister(unsigned int address, unsigned int* value)
{
    // False without a device or a place for the value; callers look at the value only after a true
    // result.
    return m_device && value && m_device->readRegisterHost(address, *value);
}

bool CGigeStream::sendPacketResend(Vedov::UInt64 blockId, unsigned int first, unsigned int last, bool extendedId)
{
    return m_device && m_device->requestPacketResend(m_channel, blockId, first, last, extendedId);
}

void CGigeStream::pushStreamEvent(structStreamEventInfo const& info)
{
    // An event nobody listens to is dropped by the event thread anyway;
    // queued, it would only wake that thread.
    if (m_device && m_device->hasStreamEventListeners())
        m_device->pushStreamEvent(info);
}

bool CGigeStream::controlEnginePort(unsigned short* port)
{
    if (!m_device)
        return false;
    *port = m_device->controlPort();
    return true;
}

void CGigeStream::startStreamEvents()
{
    if (!m_device)
        return;
    // Cleared before the thread starts, so events left from an earlier acquisition are not
    // delivered in this one.
    m_device->clearStreamEvents();
    m_device->startStreamEventThread();
}

bool CGigeStream::stopStreamEvents()
{
    if (!m_device)
        return false;
    // The thread stops first and the queue is cleared after it, so the thread isn't taking events
    // while they are thrown away.
    bool const stopped = m_device->stopStreamEventThread();
    m_device->clearStreamEvents();
    return stopped;
}

bool CGigeStream::acquisitionStart(EGrabStrategy strategy)
{
    // Frames go out in the order their buffers were queued, and in no other.
    if (strategy != grabOneByOne) {
        KLGEN_FAIL(reportError, Component::errNotImplemented,
                   "acquisitionStart(%u): grab strategy %d is not provided\n", m_channel, static_cast<int>(strategy));
        return false;
    }
    unsigned int capability = 0;
    // A failed register read counts as a camera without resends.
    bool const resend = readDeviceRegister(kGvcpCapability, &capability) && (capability & kResendSupported);
    m_bDeviceSupportResend = resend;
    KLGEN_LOG(reportWarn, "m_bDeviceSupportResend=%d\n", resend ? 1 : 0);

    unsigned int scpsValue = 0;
    unsigned int size = 0;
    // The low 16 bits less 28 give the usable size, so 1500 becomes 1472. A failed read or a value
    // below 28 leaves size at 0, which the next check refuses.
    if (readDeviceRegister(scps(m_channel), &scpsValue) && (scpsValue & 0xFFFF) >= 28)
        size = (scpsValue & 0xFFFF) - 28;
    // The test for more than 20 comes first, as it keeps the divisor above zero. Taking off 20,
    // the longer header, makes the packet count hold for both forms: 1,920,000 bytes at size 1472
    // give 1920000 / 1452 + 1 = 1323 packets, which must be below kMaxPackets.
    if (!(size > 20 && m_payloadSize / (size - 20) + 1 < kMaxPackets)) {
        KLGEN_FAIL(reportError, 0x2000000F, "acquisitionStart(%u) packetSize is not valid\n", m_channel);
        return false;
    }
    m_packetSize = size;

    startStreamEvents();

    // The driver way leaves here, so neither thread is created for it and m_running is not set.
    if (m_driverMode)
        return acquisitionStartDriver(resend);

    {
        Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
        m_lostFrames = 0;
        // Where stamps are arrivals, what came before now is the grab before's.
        m_assembly.reset(GigeCore::StreamReceiver::stampsArrival ? nowUs() : 0);
        // detectRound runs the resend and loss timers only while this is set, so it goes up
        // together with the freshly reset assembly, under one lock.
        m_running = true;
    }

    unsigned int sourcePort = 0;
    if (!readDeviceRegister(scsp(m_channel), &sourcePort))
        sourcePort = 0;
    // Zero means the port is not known yet; fromCamera then learns it from the first packet with
    // the camera's address.
    m_devicePort = sourcePort & 0xFFFF;
    if (m_socket && (sourcePort & 0xFFFF) != 0) {
        Netkit::CSockAddrIPv4 const device(m_deviceIp.c_str(), static_cast<unsigned short>(sourcePort));
        // One byte sent out from the stream socket to the camera's stream port, which lets a
        // stateful firewall see the camera's packets as answers. Without a known port there is
        // nowhere to send it.
        m_socket->Send("0", 1, &device);
    }

    // acquisitionStop leaves both threads running, so a later start creates only those that are
    // over.
    if (m_recvThread.isThreadOver())
        m_recvThread.createThread();
    if (m_detectThread.isThreadOver())
        m_detectThread.createThread();
    return true;
}

// Ends delivery but keeps the threads and the socket for the next start. The queue is emptied, so
// the buffers have to be queued again before that grab.
bool CGigeStream::acquisitionStop()
{
    if (stopStreamEvents())
        KLGEN_LOG(reportInfo, "destroy stream event Thread Success\n");
    if (m_driverMode)
        return acquisitionStopDriver();
    {
        Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
        m_running = false;
        m_queue.clear();
    }
    // Taken only after m_queueLock is free again. Requests and failures not yet picked up by
    // detectRound are dropped without an event.
    Vedov::TLockGuard<Vedov::CMutex> guard(m_resendLock);
    m_resends.clear();
    m_failures.clear();
    return true;
}

// Set this before acquisitionStart: it enters the packet count check there, bounds how far
// copyPayload grows a buffer, and is the size given to the driver and to buffers showing its
// items.
bool CGigeStream::setPayloadSize(unsigned int bytes)
{
    m_payloadSize = bytes;
    return true;
}

bool CGigeStream::getQueuedBufferMax(unsigned int* count)
{
    *count = kQueueMax;
    return true;
}

bool CGigeStream::getLostFrameCount(unsigned int* count)
{
    if (m_driverMode) {
        unsigned int handle;
        {
            Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
            handle = m_driverHandle;
        }
        // The leading :: reaches the driver's function; without it the name would find this
        // method. The handle was copied so that the driver is called without m_queueLock.
        return ::getLostFrameCount(handle, count);
    }
    *count = m_lostFrames;
    return true;
}

bool CGigeStream::queueBuffer(Component::TComPtr<ITLFrameBuffer> const& buffer)
{
    void* item = nullptr;
    unsigned int handle = 0;
    {
        Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
        // A refused buffer is not taken over, and in driver mode the item it shows stays held as
        // well.
        if (m_queue.full())
            return false;
        // Starts with no memory pointer and no capacity; copyPayload fetches them from the buffer
        // with the frame's first payload.
        SFrameEntry entry = SFrameEntry();
        entry.buffer = buffer;
        m_queue.push(entry);
        if (!m_driverMode)
            return true;
        // The frame's pixels lie in the driver's item until its buffer
        // comes back; another frame's item stays with its own buffer.
        for (auto it = m_pendingItems.begin(); it != m_pendingItems.end(); ++it)
            if (it->first == buffer.get()) {
                item = it->second;
                m_pendingItems.erase(it);
                break;
            }
        handle = m_driverHandle;
    }
    // The driver is called after the lock is released, with the handle copied while it was held.
    if (item)
        releaseDataItem(handle, item);
    return true;
}

bool CGigeStream::getNextBuffer(Component::TComPtr<ITLFrameBuffer>& buffer, unsigned int timeoutMilliseconds)
{
    if (m_driverMode)
        return getDriverNextBuffer(buffer, timeoutMilliseconds);
    bool taken = false;
    Vedov::UInt64 blockId = 0, timestamp = 0;
    Vedov::UInt64 const start = nowMs();
    // The largest unsigned value means no time limit, so it is passed to pend as it is and not
    // counted down.
    bool const forever = timeoutMilliseconds == 0xFFFFFFFFu;
    for (;;) {
        {
            Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
            // Only the front is looked at: a finished frame behind an unfinished one waits, which
            // keeps the order of the queued buffers.
            if (!m_queue.empty() && m_queue.front().complete) {
                SFrameEntry& head = m_queue.front();
                buffer = head.buffer;
                blockId = head.blockId;
                timestamp = head.description.timeStamp;
                // The head is a reference into the queue, so its key is used and its fields are
                // copied before the pop. Closing the block tells the assembly that the entry is
                // leaving.
                m_assembly.closeBlock(head.key);
                m_queue.pop();
                taken = true;
                break;
            }
        }
        // A wake-up left from a frame already taken waits again for the time left.
        Vedov::UInt64 const spent = nowMs() - start;
        // With a timeout of 0 the queue is looked at once and the loop ends without waiting.
        if (!forever && spent >= timeoutMilliseconds)
            break;
        // With a timeout of 1000 and a wake-up after 300 ms that brought no frame, the next wait
        // is 700 ms.
        unsigned int const left =
            forever ? timeoutMilliseconds : static_cast<unsigned int>(timeoutMilliseconds - spent);
        m_framesReady.pend(left);
    }
    bool pending = false;
    unsigned int code = 0;
    std::string text;
    {
        Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
        // A stored failure is reported once, by whichever call comes next, even if that call also
        // delivers a frame; the return value tells only about the frame. It is copied so that the
        // report is made without the lock.
        if (m_errorPending) {
            m_errorPending = false;
            pending = true;
            code = m_lastErrorCode;
            text = m_lastErrorText;
        }
    }
    if (pending)
        KLGEN_FAIL(reportError, static_cast<int>(code), "%s", text.c_str());
    if (taken) {
        structStreamEventInfo const info = {8, 1, m_channel, blockId, timestamp};
        pushStreamEvent(info);
    }
    return taken;
}

void CGigeStream::packetRecvThread(Vedov::CThreadLite& thread)
{
    Detail::SDatagram batch[Detail::kReceiveBatch];
    unsigned int stalls = 0;
    Vedov::UInt64 lastDrainedUs = 0;
    // The taker wakes once the packets that came together are all taken,
    // not at the detect thread's next round, and not in the middle of them
    // (where it would only take this thread's place).
    m_readyPending = false;
    if (m_receivePath)
        Detail::receivePathBeforeWait(m_receivePath, &CGigeStream::wakeTaker, this);
    while (thread.looping()) {
        // While held, nothing is read from the socket, and the flag is looked at again every
        // millisecond.
        if (m_receiveHeld) {
            Vedov::CThread::sleep(1);
            continue;
        }
        unsigned int const size = m_packetSize;
        // Caps the length asked of the receiver at kReceiveBufferSize, whatever packet size was
        // negotiated.
        unsigned int const length = size < kReceiveBufferSize ? size : static_cast<unsigned int>(kReceiveBufferSize);
        int const count = Detail::receivePathBatch(m_receivePath, length, batch, Detail::kReceiveBatch);
        // A missing path ends up here too. The wakeTaker after the loop still announces a frame
        // finished before the end.
        if (count < 0)
            break;
        unsigned int const every = m_stallEvery;
        // Zero turns the stalls off and must be tested before the remainder, which would divide by
        // it. With 10, every tenth batch that holds packets is split: of 9 packets 4 are
        // assembled, then comes the sleep, then the other 5.
        if (count > 0 && every > 0 && ++stalls % every == 0) {
            // Held back halfway through the batch: its second half waits.
            unsigned int const half = static_cast<unsigned int>(count) / 2;
            m_readyPending = assemble(batch, half) || m_readyPending;
            // Announced before the sleep, or a frame finished in the first half would wait out the
            // whole stall.
            wakeTaker(this);
            Vedov::CThread::sleep(static_cast<int>(m_stallMs.load()));
            m_readyPending = assemble(batch + half, static_cast<unsigned int>(count) - half) || m_readyPending;
        } else if (count > 0) {
            // assemble has to stand on the left: behind an already true m_readyPending, the ||
            // would skip the call and lose the batch.
            m_readyPending = assemble(batch, static_cast<unsigned int>(count)) || m_readyPending;
        }
        // Told once what came before is in the frames, not before.
        Vedov::UInt64 const drainedUs = Detail::receivePathDrained(m_receivePath);
        if (drainedUs != lastDrainedUs) {
            lastDrainedUs = drainedUs;
            drained(drainedUs);
        }
    }
    wakeTaker(this);
}

bool CGigeStream::assemble(Detail::SDatagram const* datagrams, unsigned int count)
{
    Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
    // The whole batch is taken under one hold of the lock and with one time, instead of locking
    // for each packet.
    return m_assembly.takeBatch(datagrams, count, nowUs());
}

bool CGigeStream::holdsFrames()
{
    Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
    return m_assembly.holdsFrames();
}

void CGigeStream::drained(Vedov::UInt64 drainedUs)
{
    Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
    m_assembly.drained(drainedUs);
}

// Static, because it is registered as a plain function pointer with the stream as context. Several
// finished frames may share one post: getNextBuffer looks at the queue before it waits, so the
// others are found without a post of their own.
void CGigeStream::wakeTaker(void* stream)
{
    CGigeStream* const self = static_cast<CGigeStream*>(stream);
    if (self->m_readyPending) {
        self->m_readyPending = false;
        self->m_framesReady.post();
    }
}

bool CGigeStream::fromCamera(unsigned int ip, unsigned short port)
{
    // Port 0 is refused because it stands for "not known yet" in m_devicePort.
    if (ip != m_deviceIpHost || port == 0)
        return false;
    // Once the port is known only a read: no locked exchange per packet.
    unsigned int known = m_devicePort.load(std::memory_order_relaxed);
    // A failed exchange writes the stored port into known, hence the second comparison. If another
    // thread stored 5000 first, a packet from 5000 is still accepted and one from any other port
    // refused.
    return known == port || (known == 0 && (m_devicePort.compare_exchange_strong(known, port) || known == port));
}

void CGigeStream::packetDetectThread(Vedov::CThreadLite& thread)
{
    while (thread.looping()) {
        // Woken by a request or a failure; otherwise often enough for the
        // resend waits while a frame is open, seldom while none is.
        bool active = false;
        {
            Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
            active = m_assembly.assembling();
        }
        m_detectWake.pend(active ? kResendWaitMs / 2 : 100);
        // Uses up the remaining posts, so many failures cost one round. Nothing is missed, because
        // a failure is recorded before its post and detectRound takes the whole lists afterwards.
        while (m_detectWake.tryPend() == 0) {
        }
        detectRound();
    }
}

// One round of the detect thread: timers first, then the records they and the receive thread left.
// Each lock is held only to change or swap out shared state, and posts, requests and events follow
// without it.
void CGigeStream::detectRound()
{
    bool ready;
    {
        Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
        if (m_running && !m_driverMode)
            m_assembly.checkTimers(nowUs(), m_bDeviceSupportResend);
        // Asked even when the timers are off, so a finished front frame can also be announced from
        // here.
        ready = m_assembly.announceFront();
    }
    if (ready)
        m_framesReady.post();
    std::deque<SResendRecord> resends;
    std::deque<SFailureRecord> failures;
    {
        Vedov::TLockGuard<Vedov::CMutex> guard(m_resendLock);
        // Swapping leaves empty lists behind, so the receive thread can go on recording while the
        // requests are sent.
        resends.swap(m_resends);
        failures.swap(m_failures);
    }
    // The requests go out without the lock.
    if (m_bDeviceSupportResend) {
        for (SResendRecord const& resend : resends)
            for (std::size_t i = 0; i < resend.ranges.size(); ++i)
                sendPacketResend(resend.blockId, resend.ranges[i].first, resend.ranges[i].second,
                                 m_assembly.extendedIds());
    }
    for (SFailureRecord const& failure : failures) {
        // The events are pushed in the order the failures were recorded.
        structStreamEventInfo const info = {4, failure.status, m_channel, failure.blockId, failure.timestamp};
        pushStreamEvent(info);
    }
}

// Takes a single packet and announces a finished frame at once, where packetRecvThread holds the
// announcement until its receiver is about to wait.
void CGigeStream::receivePacket(unsigned char const* packet, unsigned int bytes)
{
    bool ready;
    {
        Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
        ready = m_assembly.takeOne(packet, bytes, nowUs());
    }
    if (ready)
        m_framesReady.post();
}

// Must run with m_queueLock held, since getNextBuffer reads the fields set by recordFailure under
// that lock. A status other than 2 and 4 counts as packet loss. The record is in the list before
// the post, so the woken thread finds it.
void CGigeStream::frameLost(Vedov::UInt64 blockId, Vedov::UInt64 timestamp, unsigned int status)
{
    if (status == 2)
        recordFailure(0x30000001, "ERROR_FRAME_DROP\n");
    else if (status == 4)
        recordFailure(0x30000003, "ERROR_IMAGE_ERROR\n");
    else
        recordFailure(0x30000002, "ERROR_PACKET_LOST\n");
    {
        Vedov::TLockGuard<Vedov::CMutex> guard(m_resendLock);
        SFailureRecord const failure = {blockId, timestamp, status};
        m_failures.push_back(failure);
    }
    m_detectWake.post();
    ++m_lostFrames;
}

// Queued even for a camera without resends (taken and dropped there), so
// that the queue's bound holds whatever the camera is.
void CGigeStream::askResend(SFrameEntry const& entry, GigeCore::PacketRange const* ranges, unsigned int count)
{
    if (count == 0)
        return;
    SResendRecord record;
    record.blockId = entry.blockId;
    record.timestamp = entry.description.timeStamp;
    record.missing = 0;
    for (unsigned int i = 0; i < count; ++i) {
        record.ranges.push_back(std::make_pair(ranges[i].first, ranges[i].last));
        // Ranges include both ends: 5 to 7 is 7 - 5 + 1 = 3 packets.
        record.missing += ranges[i].last - ranges[i].first + 1;
    }
    Vedov::TLockGuard<Vedov::CMutex> guard(m_resendLock);
    // At the bound the new request is dropped and the older ones stay. No wake-up is posted here,
    // so a record waits for the next swap in detectRound.
    if (m_resends.size() < kMaxResendRecords)
        m_resends.push_back(record);
}

bool CGigeStream::finishFrame(SFrameEntry& entry)
{
    // An image whose leader claims more than what came is no good frame.
    unsigned int const type = entry.description.payloadType;
    // Bit 0 marks an image, so 0x4001, an image with chunks, passes both the size check here and
    // the chunk branch below.
    bool const image = (type & 1) != 0;
    if (image && !GigeCore::gvspImageFits(entry.description.width, entry.description.height, entry.pixelFormat,
                                          entry.bytes, m_payloadSize, type == 1))
        return false;
    CGigeFrameBuffer* const buffer = gigeBuffer(entry);
    // Chunk frames keep the size from the leader or trailer, which was already passed on to the
    // buffer. Other frames get the bytes that really came, and so the buffer needs the description
    // once more.
    if (type == 4 || (type & 0x4000)) {
        if (buffer)
            buffer->parseChunkData();
    } else {
        entry.description.size = entry.bytes;
        if (buffer)
            buffer->setFrameDescription(entry.description);
    }
    return true;
}

// Applies one packet to its frame entry. The packet must be at least as long as its header, since
// body is formed from it unchecked; the payload case then makes sure that data follows.
void CGigeStream::dealPacket(SFrameEntry& entry, GigeCore::GvspHeader const& header, unsigned char const* packet,
                             unsigned int bytes)
{
    unsigned int const packetId = header.packetId;
    unsigned int const headerLength = header.headerLength;
    // Spoils the frame as a whole, but the packet is still handled below.
    if ((header.status & 0x8000) || header.status == 0x4010)
        entry.damaged = true;
    unsigned char const* const body = packet + headerLength;
    // Payload packets skip the dynamic cast, as copyPayload keeps the memory pointer in the entry.
    CGigeFrameBuffer* const buffer = header.format == kPayload ? nullptr : gigeBuffer(entry);
    switch (header.format) {
    case kLeader: {
        decodeLeader(entry.description, packet, headerLength, bytes, entry.blockId, m_payloadSize);
        // Parsed a second time for the pixel format, which the frame description doesn't carry and
        // finishFrame needs for its size check.
        GigeCore::GvspLeader leader;
        if (GigeCore::parseGvspLeader(packet, bytes, coreHeader(packet, headerLength), leader))
            entry.pixelFormat = leader.pixelFormat;
        if (buffer)
            buffer->setFrameDescription(entry.description);
        break;
    }
    case kTrailer: {
        // The trailer has the frame's last packet id and ids count from 0, so trailer 10 means 11
        // packets: the leader, payloads 1 to 9 and the trailer.
        entry.expected = packetId + 1;
        entry.trailerSeen = true;
        decodeTrailer(entry.description, packet, headerLength, bytes);
        if (buffer)
            buffer->setFrameDescription(entry.description);
        break;
    }
    case kPayload: {
        // Keeps the two subtractions below from wrapping around zero.
        if (m_packetSize <= headerLength || packetId < 1)
            break;
        if (bytes <= headerLength) {
            KLGEN_LOG(reportError, "payload packet error,has no payload data\n");
            break;
        }
        // Taken from the negotiated size and not from this packet's length, so a shorter last
        // packet still lands in its place. At size 1472 with an 8-byte header the step is 1464,
        // and packet 3 starts at 2928.
        unsigned int const step = m_packetSize - headerLength;
        Vedov::UInt64 const offset = static_cast<Vedov::UInt64>(step) * (packetId - 1);
        copyPayload(entry, packetId, body, static_cast<unsigned int>(offset), bytes - headerLength);
        break;
    }
    default: break;
    }
}

void CGigeStream::copyPayload(SFrameEntry& entry, unsigned int packetId, unsigned char const* data, unsigned int offset,
                              unsigned int length)
{
    // Fetched once per frame and kept in the entry until the buffer grows.
    if (!entry.memory) {
        CGigeFrameBuffer* const frame = gigeBuffer(entry);
        entry.memory = frame ? frame->getDataPointer() : nullptr;
        entry.capacity = entry.memory ? frame->getAllocatedSize() : 0;
    }
    if (!entry.memory) {
        KLGEN_LOG(reportError, "pFrameData is NULL\n");
        // Counted although there is nowhere to put it, so the frame's byte count still tells what
        // came.
        entry.bytes += length;
        return;
    }
    unsigned int const capacity = entry.capacity;
    // Written as a subtraction because offset + length could wrap in 32 bits. The first test keeps
    // capacity - offset from wrapping in turn.
    if (offset < capacity && length <= capacity - offset) {
        GigeCore::copyPayload(entry.memory + offset, data, length);
        entry.bytes += length;
        return;
    }
    CGigeFrameBuffer* const buffer = gigeBuffer(entry);
    // Grow in whole steps until the packet fits, but never past the payload
    // size the camera gave (without one, what 12000 packets carry): data
    // beyond it spoils the frame.
    Vedov::UInt64 const end = static_cast<Vedov::UInt64>(offset) + length;
    Vedov::UInt64 const limit =
        m_payloadSize ? m_payloadSize
                      : static_cast<Vedov::UInt64>(kMaxPackets) * (m_packetSize - (m_assembly.extendedIds() ? 20 : 8));
    if (end > limit) {
        entry.damaged = true;
        return;
    }
    // Works from a capacity of 0 as well. Cutting back to the limit still leaves room for the
    // packet, since end is at most limit here.
    Vedov::UInt64 grown = capacity;
    while (grown < end)
        grown += kGrowStep;
    if (grown > limit)
        grown = limit;
    KLGEN_LOG(reportWarn, "packetId[%u] over flow,buffer reallocted [%u]->[%u]\n", packetId, capacity,
              static_cast<unsigned int>(grown));
    // Its memory moves as it grows.
    entry.memory = nullptr;
    // On failure the pointer stays null, so the next payload asks the buffer again instead of
    // writing through the old address. This packet's bytes are then not counted.
    if (!buffer || !buffer->growDataMem(static_cast<unsigned int>(grown)))
        return;
    entry.memory = buffer->getDataPointer();
    entry.capacity = buffer->getAllocatedSize();
    if (!entry.memory || offset >= entry.capacity || length > entry.capacity - offset)
        return;
    GigeCore::copyPayload(entry.memory + offset, data, length);
    entry.bytes += length;
}

// Keeps only the latest failure, which the next getNextBuffer reports and clears. The caller must
// hold m_queueLock, under which these fields are read.
void CGigeStream::recordFailure(unsigned int code, char const* text)
{
    m_lastErrorCode = code;
    m_lastErrorText = text;
    m_errorPending = true;
}

bool CGigeStream::acquisitionStartDriver(bool needResend)
{
    unsigned short controlPort = 0;
    if (!m_driverMode || !controlEnginePort(&controlPort))
        return false;
    unsigned short localPort = 0;
    Netkit::CSockAddrIPv4 local;
    // Without a socket or a readable local address the port given to the driver is 0.
    if (m_socket && m_socket->GetLocalAddr(&local) == 0)
        localPort = local.GetPort();

    // Starts all zero; the card's MAC address fills the first six bytes and the other ten stay
    // zero.
    unsigned char binding[16] = {};
    std::string mac;
    CGigeInterface* const card = dynamic_cast<CGigeInterface*>(m_card.get());
    CTLInfo cardInfo;
    if (card)
        card->getInformation(cardInfo);
    if (card && cardInfo.getMetaValue("MAC", mac)) {
        int const read = std::sscanf(mac.c_str(), "%02hhx:%02hhx:%02hhx:%02hhx:%02hhx:%02hhx", &binding[0], &binding[1],
                                     &binding[2], &binding[3], &binding[4], &binding[5]);
        if (read != 6)
            KLGEN_LOG(reportError, "device mac address error %s\n", mac.c_str());
    }

    unsigned int handle = 0;
    if (!bindFilter(binding, localPort, &handle))
        return false;
    unsigned int queued = 0;
    {
        Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
        // The handle and the bound flag are set before the callback is registered, so from then on
        // the destructor knows it has to detach this stream.
        m_driverHandle = handle;
        m_driverBound = true;
        queued = static_cast<unsigned int>(m_queue.size());
    }
    setNeedResend(handle, needResend);
    // Registered before the filter starts, so that a status from its first frames finds the
    // stream.
    setStreamEventCallback(handle, &CGigeStream::onDriverFrameStatus, this);
    SFilterInfo info = {m_payloadSize, queued, m_packetSize, m_channel, controlPort};
    if (!setFilterInfo(handle, &info) || !startFilter(handle)) {
        {
            Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
            // Cleared before the unbinding, so the destructor doesn't stop a filter that is
            // already gone. The callback's context is this stream, so a binding must not outlive
            // it.
            m_driverBound = false;
        }
        unbindFilter(handle);
        return false;
    }
    return true;
}

bool CGigeStream::acquisitionStopDriver()
{
    if (!m_driverMode)
        return false;
    unsigned int handle;
    {
        Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
        // Copied and released before the callback lock is taken: onDriverFrameStatus takes the
        // callback lock first and m_queueLock second, and holding them here the other way round
        // could deadlock.
        handle = m_driverHandle;
        m_driverBound = false;
    }
    {
        // Once past here no frame-status callback runs for this stream.
        std::lock_guard<std::recursive_mutex> guard(Detail::driverCallbackLock());
        setStreamEventCallback(handle, nullptr, this);
    }
    if (handle)
        stopFilter(handle);
    unbindFilter(handle);
    Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
    m_queue.clear();
    return true;
}

bool CGigeStream::getDriverNextBuffer(Component::TComPtr<ITLFrameBuffer>& buffer, unsigned int timeout)
{
    unsigned int handle;
    {
        Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
        // getDataItem may wait for the whole timeout, and m_queueLock must stay free for
        // queueBuffer and the status callback meanwhile.
        handle = m_driverHandle;
    }
    void* item = nullptr;
    if (!getDataItem(handle, timeout, &item)) {
        KLGEN_LOG(reportError, "getDataItem error\n");
        return false;
    }
    if (!item) {
        KLGEN_LOG(reportError, "getDriverNextBuffer m_pData NULL\n");
        return false;
    }
    // The item starts with an SGigEDataItem, whose offsets for leader, trailer and payload count
    // from this address.
    unsigned char* const base = static_cast<unsigned char*>(item);
    Vedov::UInt64 blockId = 0, timestamp = 0;
    bool given = false;
    {
        Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
        // The driver delivers whole frames, so the front buffer is taken without a look at its
        // complete flag.
        CGigeFrameBuffer* const frame = m_queue.empty() ? nullptr : gigeBuffer(m_queue.front());
        if (frame) {
            SGigEDataItem head;
            // Copied out, so nothing depends on how the item is aligned.
            std::memcpy(&head, base, sizeof head);
            SFrameDescription description = SFrameDescription();
            Vedov::UInt64 leaderBlock = 0, trailerBlock = 0;
            unsigned int headerLength = 0;
            unsigned char const* const leader = base + head.leaderOffset;
            // A runt or undecodable leader leaves the description at its initial values, and the
            // frame is still delivered.
            if (packetBlock(leader, head.leaderLength, leaderBlock, headerLength))
                decodeLeader(description, leader, headerLength, head.leaderLength, leaderBlock, m_payloadSize);
            unsigned char const* const trailer = base + head.trailerOffset;
            if (packetBlock(trailer, head.trailerLength, trailerBlock, headerLength) &&
                decodeTrailer(description, trailer, headerLength, head.trailerLength)) {
                // The leader's block id wins; the trailer's is used only where the leader gave
                // none.
                if (description.blockId == 0)
                    description.blockId = trailerBlock;
            }
            frame->setFrameDescription(description);
            // A buffer made for the driver's card holds no memory: it shows
            // the item's pixels in place.
            // The driver's item holds the payload size after the payload offset.
            frame->setDataPointer(base + head.payloadOffset, m_payloadSize);
            unsigned int const type = description.payloadType;
            // Parsed only after the description and the data pointer are set, so that the buffer
            // already shows this frame.
            if (type == 4 || (type & 0x4000))
                frame->parseChunkData();
            buffer = m_queue.front().buffer;
            // Links the buffer to its item. queueBuffer finds the pair by this address when the
            // buffer comes back and only then returns the item to the driver, as the caller reads
            // the pixels from it until then.
            m_pendingItems.push_back(std::make_pair(buffer.get(), item));
            blockId = description.blockId;
            timestamp = description.timeStamp;
            m_queue.pop();
            given = true;
        }
    }
    if (!given) {
        // No buffer to show the frame in: the driver has its item back.
        KLGEN_LOG(reportError, "getDriverNextBuffer frmBuffer NULL\n");
        // Nothing was added to m_pendingItems on this path, so no later queueBuffer would return
        // the item.
        releaseDataItem(handle, item);
        return false;
    }
    structStreamEventInfo const info = {8, 1, m_channel, blockId, timestamp};
    pushStreamEvent(info);
    bool pending = false;
    unsigned int code = 0;
    std::string text;
    {
        Vedov::TLockGuard<Vedov::CMutex> guard(m_queueLock);
        if (m_errorPending) {
            m_errorPending = false;
            pending = true;
            code = m_lastErrorCode;
            text = m_lastErrorText;
        }
    }
    if (pending)
        KLGEN_FAIL(reportError, static_cast<int>(code), "%s", text.c_str());
    return true;
}

void KLG_DRIVER_CALL CGigeStream::onDriverFrameStatus(unsigned int, SGigEStreamEvent* status, void* context)
{
    CGigeStream* const stream = static_cast<CGigeStream*>(context);
    if (!stream || !status)
        return;
    // Held for the whole callback, so acquisitionStopDriver, which takes the same lock to detach,
    // waits until the stream is no longer in use here.
    std::lock_guard<std::recursive_mutex> callbacks(Detail::driverCallbackLock());
    structStreamEventInfo const info = {4, status->status, stream->m_channel, status->blockId, status->timeStamp};
    stream->pushStreamEvent(info);
    Vedov::TLockGuard<Vedov::CMutex> guard(stream->m_queueLock);
    switch (status->status) {
    case 2: stream->recordFailure(0x30000001, "ERROR_FRAME_DROP\n"); break;
    case 3: stream->recordFailure(0x30000002, "ERROR_PACKET_LOST\n"); break;
    case 4: stream->recordFailure(0x30000003, "ERROR_IMAGE_ERROR\n"); break;
    default: stream->m_errorPending = true; break;
    }
}

char const* CGigeStream::CFactory::getClassID() { return "Gevkit"; }

// The caller owns the new stream and ends it with destroy().
ITLStream* CGigeStream::CFactory::create(unsigned short channel) { return new CGigeStream(channel); }

}  // namespace VQGenTL
}  // namespace Corvane
