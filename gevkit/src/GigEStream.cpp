/*
 * Receives a camera's image stream over GigE Vision and hands out frames in the order their
 * buffers were queued. Without the driver, a receive thread feeds batches of datagrams to
 * m_assembly, which works on the queued slots through this stream's methods, while a detect thread
 * runs the timers and sends resend requests and events. With the driver, frames come as items
 * whose memory the queued buffers point into. m_frameLock guards the queue and the assembly,
 * m_eventLock the lists for the detect thread. Device, socket and payload size have to be set
 * before acquisitionStart.
 */
#include "gevkit/GigEStream.h"

#include "gevkit/GigEDevice.h"
#include "gevkit/GigEDriverClient.h"
#include "gevkit/GigEInterface.h"
#include "gevkit/GigEProtocol.h"
#include "GenTL/TLLog.h"
#include "gigecore/ArrivalTime.h"
#include "gigecore/PayloadCopy.h"
#include "gigecore/StreamReceiver.h"

#include "Netkit/SockAddr.h"
#include "Vedov/SystemCall.h"
#include "Vedov/ProcessServices.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Corvane {
namespace VQGenTL {

namespace {

// Codes that end up in m_errorCode and from there in the last error of the thread that takes a
// buffer; errPacketSize is used by acquisitionStart alone.
enum : unsigned int {
    errPacketSize = 0x2000000F,
    errFrameDrop = 0x30000001,
    errPacketLost = 0x30000002,
    errImageError = 0x30000003
};

// The texts carry their own line end because reportPendingError logs them as they are. A code
// without its own case gets the image error text.
char const* errorText(unsigned int code)
{
    switch (code) {
    case errFrameDrop: return "ERROR_FRAME_DROP\n";
    case errPacketLost: return "ERROR_PACKET_LOST\n";
    default: return "ERROR_IMAGE_ERROR\n";
    }
}

// The driver event handlers of every stream run under this one mutex.
Vedov::CMutex& driverEventMutex()
{
    // A function-local static is built on the first call, so a handler cannot meet it before its
    // construction.
    static Vedov::CMutex mutex;
    return mutex;
}

}  // namespace

// ---- the receive thread's wait ------------------------------------------------------

namespace Detail {

// Keeps the receiver behind a pointer, so only this source needs its definition.
struct CPacketWaiter::Internal {
    GigeCore::StreamReceiver receiver;
};

CPacketWaiter::CPacketWaiter() : m_internal(new Internal) {}

// Closes the receiver before it is deleted; the stream's destructor has closed it once already by
// then, after its threads were stopped.
CPacketWaiter::~CPacketWaiter()
{
    close();
    delete m_internal;
}

// The stream calls this right after close, which gives it a fresh receiver; attach then follows in
// setSocket.
bool CPacketWaiter::create() { return m_internal->receiver.open(); }

bool CPacketWaiter::attach(int socketHandle, std::uint32_t cameraIp)
{
    return m_internal->receiver.attach(socketHandle, cameraIp, gvspSocketBufferBytes);
}

int CPacketWaiter::receiveBatch(int socketHandle, unsigned int size, SDatagram* datagrams, unsigned int count)
{
    return m_internal->receiver.receive(socketHandle, size, datagrams, count);
}

// Registers a call that the receive thread gets before it waits for more packets; the stream uses
// it to wake the taker.
void CPacketWaiter::beforeWait(void (*call)(void*), void* context) { m_internal->receiver.beforeWait(call, context); }

void CPacketWaiter::wake() { m_internal->receiver.wake(); }

std::uint64_t CPacketWaiter::hostDrops() const { return m_internal->receiver.hostDrops(); }

bool CPacketWaiter::takesFromRing() const { return m_internal->receiver.takesFromRing(); }

std::uint64_t CPacketWaiter::drainedUs() const { return m_internal->receiver.drainedUs(); }

void CPacketWaiter::close() { m_internal->receiver.close(); }

}  // namespace Detail

// ---- packet parsers ---------------------------------------------------------------

namespace {

GigeCore::GvspHeader coreHeader(SGvspHeader const& header)
{
    // The values go in by position, so their order has to follow the declaration of
    // GigeCore::GvspHeader.
    GigeCore::GvspHeader core = {header.status,  header.extendedIds, header.format,
                                 header.blockId, header.packetId,    header.headerLength};
    return core;
}

}  // namespace

// Fills header only when the whole parse succeeds; on false it keeps what it held before.
bool parseGvspHeader(unsigned char const* data, unsigned int length, SGvspHeader& header)
{
    GigeCore::GvspHeader core;
    if (!GigeCore::parseGvspHeader(data, length, core))
        return false;
    header.status = core.status;
    header.extendedIds = core.extendedIds;
    header.format = core.format;
    header.blockId = core.blockId;
    header.packetId = core.packetId;
    header.headerLength = core.headerLength;
    return true;
}

void readGvspLeader(unsigned char const* data, unsigned int length, SGvspHeader const& header,
                    std::uint32_t payloadSize, SFrameInfo& info)
{
    // These three are set even when the leader itself cannot be read, so a frame with a short
    // leader still has its block ID and the negotiated size.
    info.status = header.status;
    info.blockId = header.blockId;
    info.size = payloadSize;
    GigeCore::GvspLeader leader;
    // A leader too short for its fields describes nothing.
    if (!GigeCore::parseGvspLeader(data, length, coreHeader(header), leader))
        return;
    info.payloadType = leader.payloadType;
    info.timeStamp = leader.timeStamp;
    info.width = leader.width;
    info.height = leader.height;
}

// Meant to run after readGvspLeader on the same info: it replaces the payload type, and the size
// only if the trailer brings a chunk length. A trailer that cannot be parsed leaves the leader's
// values standing.
void readGvspTrailer(unsigned char const* data, unsigned int length, SGvspHeader const& header, SFrameInfo& info)
{
    GigeCore::GvspTrailer trailer;
    if (!GigeCore::parseGvspTrailer(data, length, coreHeader(header), trailer))
        return;
    info.payloadType = trailer.payloadType;
    if (trailer.hasChunkLength)
        info.size = trailer.chunkLength;
}

// ---- life ---------------------------------------------------------------------------

CGigeStream::CGigeStream(unsigned short channel)
    : m_errorCode(0), m_errorPending(false), m_channel(channel), m_device(nullptr), m_socket(nullptr),
      m_socketHandle(-1), m_packetSize(0), m_cameraIpHost(0), m_cameraPort(0), m_foreignPackets(0),
      m_resendSupported(false), m_lostFrames(0), m_payloadSize(0), m_stallEvery(0), m_stallMs(0), m_running(false),
      m_receiveThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CGigeStream::receiveThread, this),
                      "packetRecvThread", 64, 0, 0),
      m_detectThread(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CGigeStream::detectThread, this),
                     "packetDetectThread", 64, 0, 0),
      m_receiveRunning(false), m_detectRunning(false), m_frameReady(0), m_detectWake(0), m_frames(gvspFrameQueueSize),
      m_assembly(m_frames, *this), m_driverMode(false), m_filterHandle(0)
{}

// The semaphores are posted and the waiter is woken first, so that threads blocked in a wait come
// back and can end. The waiter is closed only after stopThreads, because the receive thread reads
// from it until then.
CGigeStream::~CGigeStream()
{
    m_running = false;
    m_frameReady.post();
    m_detectWake.post();
    m_waiter.wake();
    stopThreads();
    m_device = nullptr;
    m_socket = nullptr;
    m_waiter.close();
    m_filterHandle = 0;
    m_frames.clear();
}

void CGigeStream::stopThreads()
{
    // The flags allow a second call, and a call after releaseSocket, which may already have ended
    // the receive thread.
    if (m_receiveRunning) {
        m_receiveThread.destroyThread();
        m_receiveRunning = false;
    }
    if (m_detectRunning) {
        m_detectThread.destroyThread();
        m_detectRunning = false;
    }
}

bool CGigeStream::setDeviceObject(CGigeDevice* device, Component::TComPtr<ITLInterface> const& card)
{
    if (device)
        device->addRef();
    // m_deviceHold keeps the device as an ITLDevice, while the other methods work through the
    // plain pointer m_device.
    m_deviceHold = Component::TComPtr<ITLDevice>(device, nullptr);
    m_device = device;
    m_interface = card;
    CGigeInterface* gige = dynamic_cast<CGigeInterface*>(card.get());
    if (!gige) {
        GENTL_LOG(2, "CGigeStream::setDeviceObject", "dynamic cast a interface to CGigeInterface error\n");
        return false;
    }
    // With the driver installed, frames arrive as driver items, so the waiter is not opened at
    // all.
    if (gige->isGigEDriverInstalled()) {
        m_driverMode = true;
        return true;
    }
    // Closing first lets a repeated call start again with a new receiver.
    m_waiter.close();
    m_waiter.create();
    return true;
}

bool CGigeStream::setSocket(Netkit::CSockDgram* socket, unsigned int packetSize, Vedov::CString const& cameraIp)
{
    m_socket = socket;
    m_packetSize = packetSize;
    m_cameraIp = cameraIp;
    m_cameraIpHost = ipStringToHost(cameraIp.c_str());
    // The value -1 stands for no socket and keeps the waiter from being attached below.
    // setDeviceObject has to come first, since it settles m_driverMode and opens the waiter.
    m_socketHandle = socket ? socket->GetHandle() : -1;
    if (!m_driverMode && m_socketHandle >= 0)
        m_waiter.attach(m_socketHandle, m_cameraIpHost);
    return true;
}

// Ends only the receive thread, as it is the one that uses the socket handle; the detect thread
// keeps running. The next acquisitionStart creates the receive thread again.
void CGigeStream::releaseSocket()
{
    if (m_receiveRunning) {
        // On Windows the thread may wait for a datagram without end.
        m_waiter.wake();
        m_receiveThread.destroyThread();
        m_receiveRunning = false;
        // A wake the thread did not take would end the next one at once.
        if (!m_driverMode) {
            m_waiter.close();
            m_waiter.create();
        }
    }
    // Cleared after the thread has ended, because receiveThread passes m_socketHandle to the
    // waiter in every round.
    m_socket = nullptr;
    m_socketHandle = -1;
}

// The value feeds the packet count check in acquisitionStart, the frame size set from a leader and
// the payload length in driver mode, so it has to be there before a start.
bool CGigeStream::setPayloadSize(unsigned int bytes)
{
    m_payloadSize = bytes;
    return true;
}

bool CGigeStream::getQueuedBufferMax(unsigned int* count)
{
    if (count)
        *count = gvspFrameQueueSize;
    return true;
}

// m_lostFrames counts what frameLost reports from the assembly, which driver mode does not use;
// there the driver's own count is asked for.
bool CGigeStream::getLostFrameCount(unsigned int* count)
{
    if (m_driverMode) {
        std::uint32_t lost = 0;
        if (count && ::getLostFrameCount(m_filterHandle, &lost))
            *count = lost;
        return true;
    }
    if (count)
        *count = m_lostFrames;
    return true;
}

// ---- start and stop -------------------------------------------------------------------

void CGigeStream::sendSourcePortDatagram()
{
    // The registers of the channels lie 0x40 apart, so channel 0 reads 0x0D1C and channel 1 reads
    // 0x0D5C.
    std::uint32_t scsp = 0;
    if (!m_device || !m_socket)
        return;
    // A camera without the source-port register gets nothing; its port is
    // learnt from its first datagram.
    if (!m_device->readRegisterHost(0x0D1C + 0x40u * m_channel, scsp) || (scsp & 0xFFFF) == 0)
        return;
    // With the port stored before the first packet, fromCamera accepts that port alone and does
    // not have to learn it.
    m_cameraPort = scsp & 0xFFFF;
    Netkit::CSockAddrIPv4 camera(m_cameraIp.c_str(), static_cast<unsigned short>(scsp & 0xFFFF));
    m_socket->Send("0", 1, &camera);
}

bool CGigeStream::acquisitionStart(EGrabStrategy)
{
    // It stays 0 when the read fails, and without bit 2 (value 4) no packet is asked for again
    // during this grab.
    std::uint32_t capability = 0;
    bool readOk = m_device && m_device->readRegisterHost(0x0934, capability);
    m_resendSupported = readOk && (capability & 4u);
    GENTL_LOG(3, "CGigeStream::acquisitionStart", "m_bDeviceSupportResend=%d\n", m_resendSupported.load() ? 1 : 0);

    std::uint32_t scps = 0;
    unsigned int packetSize = 0;
    // Only the low 16 bits are the size, and 28 is taken off: 1500 leaves 1472. A value below 28
    // gives 0, since the unsigned subtraction would otherwise wrap to a huge size.
    if (m_device && m_device->readRegisterHost(0x0D04 + 0x40u * m_channel, scps))
        packetSize = (scps & 0xFFFF) >= 28 ? (scps & 0xFFFF) - 28 : 0;
    // The test for 20 comes first, as it keeps the divisor from being zero or wrapping. With 1472
    // a packet carries 1452 bytes, so a payload of 1000000 gives 688 + 1 = 689 packets, which has
    // to be below gvspMaxPackets.
    if (packetSize <= 20 || m_payloadSize / (packetSize - 20) + 1 >= gvspMaxPackets)
        GENTL_FAIL(2, errPacketSize, "CGigeStream::acquisitionStart", "acquisitionStart(%u) packetSize is not valid\n",
                   m_channel);
    if (packetSize != m_packetSize)
        m_packetSize = packetSize;

    if (m_device)
        m_device->streamChannelStarted(m_channel);

    // The driver does its own reception, so neither the assembly nor the two threads are started
    // for it.
    if (m_driverMode)
        return acquisitionStartDriver(m_resendSupported, 0);

    // Old frame state goes first, then the port, and only then the datagram is sent, because
    // sendSourcePortDatagram may store the new port. Clearing the port after it would lose that
    // value.
    resetAssembly();
    m_cameraPort = 0;
    sendSourcePortDatagram();
    // acquisitionStop leaves both threads running, so a later start creates only the ones that are
    // not there.
    if (!m_receiveRunning)
        m_receiveRunning = m_receiveThread.createThread();
    if (!m_detectRunning)
        m_detectRunning = m_detectThread.createThread();
    // Set last: until then getNextBuffer hands out nothing and the detect thread leaves the timers
    // alone.
    m_running = true;
    return true;
}

// The threads of an earlier grab may still be running at this point, hence the lock around the
// reset.
void CGigeStream::resetAssembly()
{
    m_lostFrames = 0;
    Vedov::CMutexGuard guard(m_frameLock);
    // Where stamps are arrivals, what came before now is the grab before's.
    m_assembly.reset(GigeCore::StreamReceiver::stampsArrival ? GigeCore::steadyNowUs() : 0);
}

// Prepares the assembly without device, socket or threads. Packets then come in through onPacket
// or onPackets, and checkTimersNow takes the place of the detect thread's rounds.
void CGigeStream::startAssembly(unsigned int packetSize, bool resend)
{
    m_packetSize = packetSize;
    m_resendSupported = resend;
    resetAssembly();
    m_running = true;
}

bool CGigeStream::acquisitionStop()
{
    // Goes down before the channel is closed, so that without the driver no further frame is
    // handed out and no new timer round begins while the rest is being stopped.
    m_running = false;
    m_frameReady.post();
    if (m_device)
        m_device->streamChannelStopped(m_channel);
    if (m_driverMode) {
        driverStop();
        return true;
    }
    {
        Vedov::CMutexGuard guard(m_frameLock);
        // Buffers still queued are dropped here too, so they have to be queued again before the
        // next grab can fill them.
        m_frames.clear();
    }
    Vedov::CMutexGuard guard(m_eventLock);
    // What is still listed belongs to the grab that ends; left in place, the detect thread would
    // send it during the next one.
    m_resends.clear();
    m_errorEvents.clear();
    return true;
}

// ---- buffers ----------------------------------------------------------------------------

bool CGigeStream::queueBuffer(Component::TComPtr<ITLFrameBuffer> const& buffer)
{
    {
        Vedov::CMutexGuard guard(m_frameLock);
        // A full queue refuses the buffer and leaves everything else as it was, driver items
        // included.
        if (m_frames.full())
            return false;
        SFrameSlot slot;
        slot.buffer = buffer;
        m_frames.push(slot);
    }
    if (m_driverMode) {
        // The item this buffer went out with goes back once; so do items
        // taken while no buffer was queued.
        std::vector<std::uint64_t> giveBack;
        {
            // m_driverItems is keyed by the buffer's address and tells which item that buffer's
            // data pointer leads into. Queuing the buffer again means its reader is done, so the
            // item can go back.
            Vedov::CMutexGuard guard(m_itemLock);
            auto it = m_driverItems.find(buffer.get());
            if (it != m_driverItems.end()) {
                giveBack.push_back(it->second);
                // Erased together with the hand-over to giveBack, or driverStop would release the
                // same item a second time.
                m_driverItems.erase(it);
            }
            giveBack.insert(giveBack.end(), m_strayItems.begin(), m_strayItems.end());
            m_strayItems.clear();
        }
        // The driver is called after m_itemLock has been left; the local list belongs to this call
        // alone.
        for (std::uint64_t item : giveBack)
            ::releaseDataItem(m_filterHandle, item);
    }
    return true;
}

void CGigeStream::reportPendingError(char const* function)
{
    // The exchange lets one caller take the report and clears it in the same step. Several errors
    // between two frames become one report, that of the last code stored.
    if (!m_errorPending.exchange(false))
        return;
    Vedov::CString message;
    unsigned int code;
    {
        // Code and text are copied together under the lock, so they belong to the same error, and
        // logging runs without it.
        Vedov::CMutexGuard guard(m_errorLock);
        message = m_errorMessage;
        code = m_errorCode;
    }
    Detail::logLine(2, __FILE__, function, __LINE__, message.c_str());
    Vedov::setErrMsg(static_cast<int>(code), message.c_str());
    Vedov::setLastError(static_cast<int>(code));
}

// Leaves m_errorPending to the caller, which raises it afterwards; a taker that sees the flag then
// finds the code in place.
void CGigeStream::setStreamError(unsigned int code)
{
    Vedov::CMutexGuard guard(m_errorLock);
    m_errorCode = code;
    m_errorMessage = errorText(code);
}

bool CGigeStream::getNextBuffer(Component::TComPtr<ITLFrameBuffer>& buffer, unsigned int timeoutMilliseconds)
{
    if (m_driverMode)
        return getDriverNextBuffer(buffer, timeoutMilliseconds);
    m_frameLock.enter();
    // Only the front counts: a complete frame behind an incomplete one waits, which keeps the
    // order. The semaphore is no proof of a frame, since acquisitionStop posts it too, so the
    // state is checked again under the lock after each wake.
    while (!m_running || m_frames.empty() || !m_frames.front().complete) {
        m_frameLock.leave();
        if (m_frameReady.pend(timeoutMilliseconds) != 0)
            return false;
        m_frameLock.enter();
    }
    SFrameSlot& front = m_frames.front();
    // front refers into the queue, so whatever is needed later is copied out before pop.
    // closeBlock needs the slot's key and for the same reason comes before pop as well.
    std::uint64_t blockId = front.blockId;
    std::uint64_t timeStamp = front.information.timeStamp;
    buffer = front.buffer;
    m_assembly.closeBlock(front.key);
    m_frames.pop();
    m_frameLock.leave();
    // Reports and events come after the lock is left, so the receive thread is not held up by
    // logging or by the event queue.
    reportPendingError("CGigeStream::getNextBuffer");
    postStreamEvent(stackEventStreamFrame, streamStatusFrameReady, m_channel, blockId, timeStamp);
    return true;
}

void CGigeStream::postStreamEvent(unsigned int kind, unsigned int status, unsigned int channel, std::uint64_t blockId,
                                  std::uint64_t timeStamp)
{
    // An event nobody listens to would only wake the event thread.
    if (!m_device || !m_device->hasStreamEventListeners())
        return;
    // For frame and error events alike, value1 carries the block ID and value2 the time stamp.
    structStreamEventInfo info;
    info.type = kind;
    info.status = status;
    info.channel = channel;
    info.value1 = blockId;
    info.value2 = timeStamp;
    m_device->streamEventQueue().putMessage(info, 0);
}

// ---- reception ---------------------------------------------------------------------------

namespace {

// The clock packets' arrival times are on.
std::uint64_t nowUs() { return GigeCore::steadyNowUs(); }

}  // namespace

// The assembly is driven under m_frameLock, so m_errorLock and m_eventLock are taken inside it
// here. Code that holds one of those two must not enter m_frameLock, or two threads could block
// each other.
void CGigeStream::frameLost(std::uint64_t blockId, std::uint64_t timeStamp, unsigned int status)
{
    // A status that is neither packet loss nor frame drop counts as an image error.
    unsigned int code = status == streamStatusPacketLost  ? errPacketLost
                        : status == streamStatusFrameDrop ? errFrameDrop
                                                          : errImageError;
    setStreamError(code);
    m_errorPending = true;
    {
        Vedov::CMutexGuard guard(m_eventLock);
        SFrameErrorEvent event = {blockId, timeStamp, status};
        // Only noted here: detectThread posts it to the device later, outside m_frameLock.
        m_errorEvents.push_back(event);
    }
    m_detectWake.post();
    ++m_lostFrames;
}

void CGigeStream::askResend(SFrameSlot const& slot, GigeCore::PacketRange const* ranges, unsigned int count)
{
    // An empty list would only use up one of the limited places in m_resends.
    if (!m_resendSupported || count == 0)
        return;
    SResendRequest request;
    request.blockId = slot.blockId;
    request.timeStamp = slot.information.timeStamp;
    // The ranges are copied because the request is sent later by the detect thread, when the slot
    // may already hold another frame or be gone.
    for (unsigned int i = 0; i < count; ++i) {
        SPacketRange range = {ranges[i].first, ranges[i].last};
        request.ranges.push_back(range);
    }
    Vedov::CMutexGuard guard(m_eventLock);
    // Once gvspMaxResendRequests are waiting, further ones are dropped, which bounds the list when
    // many packets are lost. A request that arises in the detect thread's own timer check goes out
    // in the same round, as the list is taken after it.
    if (m_resends.size() < gvspMaxResendRequests)
        m_resends.push_back(request);
}

// Takes a single packet and wakes the taker at once. The post comes after the lock is left, so the
// woken thread does not run straight into it.
void CGigeStream::onPacket(unsigned char const* data, unsigned int length)
{
    bool ready;
    {
        Vedov::CMutexGuard guard(m_frameLock);
        ready = m_assembly.takeOne(data, length, nowUs());
        wakeDetectForGaps();
    }
    if (ready)
        m_frameReady.post();
}

// Returns whether a frame became ready and leaves the wake to the caller: onPackets posts
// directly, receiveThread collects it in m_readyPending.
bool CGigeStream::assemble(Detail::SDatagram const* datagrams, unsigned int count)
{
    Vedov::CMutexGuard guard(m_frameLock);
    bool const ready = m_assembly.takeBatch(datagrams, count, nowUs());
    wakeDetectForGaps();
    return ready;
}

// The caller has to hold m_frameLock, because the assembly is read here.
void CGigeStream::wakeDetectForGaps()
{
    // A gap (the grab's first frame's, or one after a quiet spell) is asked
    // for after its reorder window, not once the long wait ends.
    if (m_detectIdle.load(std::memory_order_relaxed) && m_assembly.missingPackets()) {
        // Cleared before the post, so the following packets of the same gap do not post again
        // while the detect thread is waking up.
        m_detectIdle = false;
        m_detectWake.post();
    }
}

void CGigeStream::drained(std::uint64_t drainedUs)
{
    Vedov::CMutexGuard guard(m_frameLock);
    m_assembly.drained(drainedUs);
}

void CGigeStream::onPackets(Detail::SDatagram const* datagrams, unsigned int count)
{
    if (assemble(datagrams, count))
        m_frameReady.post();
}

// Static, with the stream as context, so that the waiter can call it. m_readyPending belongs to
// the receive thread, which sets it and also runs this; several ready frames of one burst give one
// post.
void CGigeStream::wakeTaker(void* stream)
{
    CGigeStream* const self = static_cast<CGigeStream*>(stream);
    if (self->m_readyPending) {
        self->m_readyPending = false;
        self->m_frameReady.post();
    }
}

bool CGigeStream::finishFrame(SFrameSlot& slot)
{
    // The leader put the negotiated payload size here; a plain frame reports the bytes that came,
    // so 900000 received of 1000000 gives 900000. A chunk payload keeps the length from its
    // trailer, if that brought one.
    if (!isChunkPayload(slot.information.payloadType))
        slot.information.size = slot.bytes;
    // An image whose leader claims more than what came is no good frame.
    if ((slot.information.payloadType & payloadImage) &&
        !GigeCore::gvspImageFits(slot.information.width, slot.information.height, slot.pixelFormat, slot.bytes,
                                 m_payloadSize, !isChunkPayload(slot.information.payloadType)))
        return false;
    // A chunk frame got its information with the leader and trailer in dealPacket, so only its
    // chunks are left to read. A plain frame needs it once more because its size has just changed.
    CGigeFrameBuffer* frame = dynamic_cast<CGigeFrameBuffer*>(slot.buffer.get());
    if (isChunkPayload(slot.information.payloadType)) {
        if (frame)
            frame->parseChunks();
    } else if (frame) {
        frame->setFrameInfo(slot.information);
    }
    return true;
}

void CGigeStream::dealPacket(SFrameSlot& slot, GigeCore::GvspHeader const& core, unsigned char const* data,
                             unsigned int length)
{
    // Bit 15 of the status or the value 0x4010 marks the frame as damaged, but the packet is still
    // used for what it holds.
    if ((core.status & 0x8000) || core.status == 0x4010)
        slot.damaged = true;
    // Nearly every packet carries payload: it goes straight into the buffer.
    if (core.format == 3) {
        copyPayload(slot, core, data, length);
        return;
    }
    // Filled by position like coreHeader, in the other direction.
    SGvspHeader const header = {core.status,  core.extendedIds, core.format,
                                core.blockId, core.packetId,    core.headerLength};
    CGigeFrameBuffer* const frame = dynamic_cast<CGigeFrameBuffer*>(slot.buffer.get());
    switch (header.format) {
    case 1: {
        readGvspLeader(data, length, header, m_payloadSize, slot.information);
        // Parsed a second time for the pixel format alone, which readGvspLeader does not pass on
        // and finishFrame needs for its size check.
        GigeCore::GvspLeader leader;
        if (GigeCore::parseGvspLeader(data, length, core, leader))
            slot.pixelFormat = leader.pixelFormat;
        if (frame)
            frame->setFrameInfo(slot.information);
        break;
    }
    case 2:
        slot.trailerSeen = true;
        // Packet IDs count from 0 and the trailer has the last one, so its ID plus one is the
        // number of packets: with 689 payload packets the trailer has ID 690 and 691 are expected.
        slot.expected = header.packetId + 1;
        readGvspTrailer(data, length, header, slot.information);
        // Set again after the leader, since the trailer can change the payload type and the size.
        if (frame)
            frame->setFrameInfo(slot.information);
        break;
    default: break;
    }
}

void CGigeStream::copyPayload(SFrameSlot& slot, GigeCore::GvspHeader const& header, unsigned char const* data,
                              unsigned int length)
{
    // Both tests protect the offset below: a header as long as the packet would leave no payload
    // size per packet, and ID 0 would lie before the buffer.
    if (header.headerLength >= m_packetSize || header.packetId == 0)
        return;
    // Signed on purpose: a header longer than the datagram gives a negative length, which the
    // check below turns away.
    std::int32_t dataLength = static_cast<std::int32_t>(length - header.headerLength);
    // Payload starts with packet 1, and each packet before this one is taken as full. With a
    // packet size of 1472 and a header of 20, packet 3 goes to 2 * 1452 = 2904, whatever order the
    // packets arrive in.
    std::int32_t offset =
        static_cast<std::int32_t>(header.packetId - 1) * static_cast<std::int32_t>(m_packetSize - header.headerLength);
    if (offset < 0 || dataLength < 1) {
        GENTL_LOG(2, "CGigeStream::doPacketDeal", "payload packet error,has no payload data\n");
        return;
    }
    unsigned char const* payload = data + header.headerLength;
    // Looked up with the first payload packet and kept in the slot, which saves the cast and two
    // calls for each packet after it.
    if (!slot.memory) {
        CGigeFrameBuffer* const frame = dynamic_cast<CGigeFrameBuffer*>(slot.buffer.get());
        if (frame) {
            frame->getDataPointer(slot.memory);
            frame->getBufferSize(slot.capacity);
        }
    }
    unsigned char* const memory = slot.memory;
    unsigned int const size = slot.capacity;
    std::uint32_t at = static_cast<std::uint32_t>(offset), n = static_cast<std::uint32_t>(dataLength);
    if (!memory) {
        GENTL_LOG(2, "CGigeStream::doPacketDeal", "pFrameData is NULL\n");
    } else if (at < size && n <= size - at) {
        GigeCore::copyPayload(memory + at, payload, n);
    } else {
        // Nothing beyond the buffer the negotiated payload size gave.
        GENTL_LOG(3, "CGigeStream::doPacketDeal", "packetId[%u] beyond the buffer [%u]\n", header.packetId, size);
        slot.damaged = true;
        return;
    }
    slot.bytes += n;
}

// Does the timer part of a detect thread round on the caller's thread, for use after
// startAssembly.
void CGigeStream::checkTimersNow()
{
    Vedov::CMutexGuard guard(m_frameLock);
    if (m_running && !m_driverMode)
        m_assembly.checkTimers(nowUs(), m_resendSupported);
}

std::uint64_t CGigeStream::hostDrops() const { return m_waiter.hostDrops(); }

// Takes m_frameLock, so it must not be called from code that the assembly runs under it.
bool CGigeStream::holdsFrames()
{
    Vedov::CMutexGuard guard(m_frameLock);
    return m_assembly.holdsFrames();
}

bool CGigeStream::takesFromRing() const { return m_waiter.takesFromRing(); }

std::uint64_t CGigeStream::drainedUs() const { return m_waiter.drainedUs(); }

void CGigeStream::stallReceiveThread(unsigned int everyBatches, unsigned int stallMs)
{
    // The duration is stored before the count that switches the stall on, so the receive thread
    // finds it in place. Zero for everyBatches switches it off.
    m_stallMs = stallMs;
    m_stallEvery = everyBatches;
}

void CGigeStream::receiveThread(Vedov::CThreadLite& thread)
{
    Detail::SDatagram batch[Detail::gvspReceiveBatch];
    unsigned int stalls = 0;
    std::uint64_t lastDrainedUs = 0;
    // The taker wakes once the packets that came together are all taken,
    // not at the detect thread's next round, and not in the middle of them
    // (where it would only take this thread's place).
    m_readyPending = false;
    m_waiter.beforeWait(&CGigeStream::wakeTaker, this);
    while (thread.looping()) {
        // While held, the thread takes nothing from the waiter and looks again after a
        // millisecond.
        if (m_receiveHeld) {
            Vedov::CThread::sleep(1);
            continue;
        }
        // Read anew in each round, because acquisitionStart may change the packet size while the
        // thread keeps running. A size below 8 or above the packet buffer is replaced by the full
        // buffer size.
        unsigned int size = m_packetSize;
        if (size < 8 || size > gvspPacketBufferSize)
            size = gvspPacketBufferSize;
        // A negative count ends the thread; zero only starts the next round.
        int n = m_waiter.receiveBatch(m_socketHandle, size, batch, Detail::gvspReceiveBatch);
        if (n < 0)
            break;
        // A datagram may report more than was asked for; the parsers must not read past the bytes
        // taken.
        for (int i = 0; i < n; ++i)
            if (batch[i].length > size)
                batch[i].length = size;
        unsigned int const every = m_stallEvery;
        // Empty rounds are not counted, as stalls only goes up when packets came. With every at
        // 10, the batches 10, 20, 30 and so on are held back.
        if (n > 0 && every > 0 && ++stalls % every == 0) {
            // Held back halfway through the batch: its second half waits.
            unsigned int const half = static_cast<unsigned int>(n) / 2;
            m_readyPending = assemble(batch, half) || m_readyPending;
            // Frames finished by the first half are announced before the sleep, or the taker would
            // sit out the stall as well.
            wakeTaker(this);
            Vedov::CThread::sleep(static_cast<int>(m_stallMs.load()));
            m_readyPending = assemble(batch + half, static_cast<unsigned int>(n) - half) || m_readyPending;
        } else if (n > 0) {
            // assemble has to stand on the left: the other way round, a wake already pending would
            // skip it and lose the batch.
            m_readyPending = assemble(batch, static_cast<unsigned int>(n)) || m_readyPending;
        }
        // Told once what came before is in the frames, not before.
        std::uint64_t const drainedUs = m_waiter.drainedUs();
        // Only a new value is passed on, which saves taking m_frameLock in the rounds without one.
        if (drainedUs != lastDrainedUs) {
            lastDrainedUs = drainedUs;
            drained(drainedUs);
        }
    }
    // A frame that became ready just before the loop ended would otherwise get no wake from here.
    wakeTaker(this);
}

// Accepts datagrams from the camera's address and from one port, which is learnt from the first of
// them if it is not known yet. With no port known, 49152 is stored; a later datagram from 49153 is
// counted as foreign.
bool CGigeStream::fromCamera(std::uint32_t ip, std::uint16_t port)
{
    if (ip != m_cameraIpHost || port == 0) {
        ++m_foreignPackets;
        return false;
    }
    // Once the port is known only a read: no locked exchange per packet.
    std::uint32_t known = m_cameraPort.load(std::memory_order_relaxed);
    // When another thread stores a port first, the failed exchange puts that port into known, and
    // the last comparison decides by it.
    if (known == port || (known == 0 && (m_cameraPort.compare_exchange_strong(known, port) || known == port)))
        return true;
    ++m_foreignPackets;
    return false;
}

void CGigeStream::detectThread(Vedov::CThreadLite& thread)
{
    bool active = false;
    while (thread.looping()) {
        // Woken by a request or an event; otherwise often enough for the
        // resend waits while a frame is open, seldom while none is (the
        // receive thread wakes it once a frame misses packets).
        m_detectIdle = !active;
        m_detectWake.pend(active ? gvspResendWaitMs / 2 : 100);
        m_detectIdle = false;
        // Uses up further posts, so a burst of lost frames costs one round. Nothing is missed by
        // that, because the lists are taken only afterwards.
        while (m_detectWake.tryPend() == 0) {
        }
        {
            Vedov::CMutexGuard guard(m_frameLock);
            if (m_running && !m_driverMode)
                m_assembly.checkTimers(nowUs(), m_resendSupported);
            // Decides the length of the next wait: short while a frame is being assembled, 100 ms
            // otherwise.
            active = m_assembly.assembling();
            // A front frame that became complete since (its elder given up)
            // wakes the taker once; one it was woken for does not again.
            if (m_assembly.announceFront())
                m_frameReady.post();
        }
        std::deque<SResendRequest> resends;
        std::deque<SFrameErrorEvent> events;
        {
            Vedov::CMutexGuard guard(m_eventLock);
            // Swapping keeps the lock short; the requests and events then go out without any lock,
            // so reception goes on meanwhile.
            resends.swap(m_resends);
            events.swap(m_errorEvents);
        }
        // Without resend support the requests taken above are simply dropped with the local list.
        if (m_resendSupported && m_device)
            for (SResendRequest const& request : resends)
                for (auto const& range : request.ranges)
                    m_device->requestPacketResend(m_channel, request.blockId, range.first, range.last,
                                                  m_assembly.extendedIds());
        for (SFrameErrorEvent const& event : events)
            postStreamEvent(stackEventStreamError, event.status, m_channel, event.blockId, event.timeStamp);
    }
}

// ---- driver mode ---------------------------------------------------------------------------

bool CGigeStream::acquisitionStartDriver(bool resend, unsigned int startValue)
{
    if (!m_driverMode || !m_device)
        return false;
    // Stays 0 when there is no socket or its address cannot be read, and is passed to the driver
    // like that.
    unsigned short localPort = 0;
    if (m_socket) {
        Netkit::CSockAddrIPv4 local;
        if (m_socket->GetLocalAddr(&local) == 0)
            localPort = local.GetPort();
    }
    unsigned char mac[6] = {0, 0, 0, 0, 0, 0};
    if (m_interface) {
        CTLInfo card;
        m_interface->getInformation(card);
        std::string text;
        if (card.getMetaValue("MAC", text)) {
            // Each field reads up to two hex digits into one byte. If fewer than six are found,
            // the bytes not read stay 0 and the start goes on after the log entry.
            int fields = std::sscanf(text.c_str(), "%02hhx:%02hhx:%02hhx:%02hhx:%02hhx:%02hhx", &mac[0], &mac[1],
                                     &mac[2], &mac[3], &mac[4], &mac[5]);
            if (fields < 6)
                GENTL_LOG(2, "CGigeStream::acquisitionStartDriver", "device mac address error %s\n", text.c_str());
        }
    }
    if (!::bindFilter(mac, localPort, &m_filterHandle))
        return false;
    ::setNeedResend(m_filterHandle, resend);
    ::setStreamEventCallback(m_filterHandle, &CGigeStream::driverEventHandler, this);
    SFilterInfo info;
    info.payloadSize = m_payloadSize.load();
    {
        Vedov::CMutexGuard guard(m_frameLock);
        // The driver is told how many buffers are queued at this moment, so they should be queued
        // before the start.
        info.bufferCount = m_frames.size();
    }
    info.packetSize = m_packetSize.load();
    info.channel = m_channel;
    info.controlPort = m_device->getLocalPort();
    // The filter is started only if its settings were accepted; after a failure of either call the
    // binding is undone, as acquisitionStart reports no running grab then.
    if (!::setFilterInfo(m_filterHandle, &info) || !::startFilter(m_filterHandle, startValue)) {
        ::unbindFilter(m_filterHandle);
        return false;
    }
    return true;
}

bool CGigeStream::getDriverNextBuffer(Component::TComPtr<ITLFrameBuffer>& buffer, unsigned int timeout)
{
    // Gets one finished frame as an item, whose value is the address of its memory; zero means
    // there is none.
    std::uint64_t item = 0;
    if (!::getDataItem(m_filterHandle, timeout, &item)) {
        GENTL_LOG(2, "CGigeStream::getDriverNextBuffer", "getDataItem error\n");
        return false;
    }
    if (item == 0) {
        GENTL_LOG(2, "CGigeStream::getDriverNextBuffer", "getDriverNextBuffer m_pData NULL\n");
        return false;
    }
    m_frameLock.enter();
    CGigeFrameBuffer* frame =
        m_frames.empty() ? nullptr : dynamic_cast<CGigeFrameBuffer*>(m_frames.front().buffer.get());
    // Without a usable front buffer the item has nowhere to go, but it still has to return to the
    // driver, so it is kept in m_strayItems.
    if (!frame) {
        bool empty = m_frames.empty();
        m_frameLock.leave();
        if (!empty)
            GENTL_LOG(2, "CGigeStream::getDriverNextBuffer", "getDriverNextBuffer frmBuffer NULL\n");
        // The item goes back with the next queued buffer.
        Vedov::CMutexGuard guard(m_itemLock);
        m_strayItems.push_back(item);
        return false;
    }
    unsigned char* base = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(item));
    SGigEDataItem header;
    // The item begins with a header that gives the offsets of leader, trailer and payload from
    // base. Copying it out avoids relying on the alignment of that address.
    std::memcpy(&header, base, sizeof header);
    SFrameInfo info = SFrameInfo();
    SGvspHeader packet;
    if (parseGvspHeader(base + header.leaderOffset, header.leaderLength, packet))
        readGvspLeader(base + header.leaderOffset, header.leaderLength, packet, m_payloadSize, info);
    // Runs after the leader so that a chunk length from the trailer wins over the payload size.
    if (parseGvspHeader(base + header.trailerOffset, header.trailerLength, packet))
        readGvspTrailer(base + header.trailerOffset, header.trailerLength, packet, info);
    frame->setFrameInfo(info);
    // The driver's item holds the payload size after the payload offset.
    frame->setDataPointer(base + header.payloadOffset, m_payloadSize);
    if (isChunkPayload(info.payloadType))
        frame->parseChunks();
    // Copied to the caller before pop, which removes the slot that holds it.
    buffer = m_frames.front().buffer;
    m_frames.pop();
    m_frameLock.leave();
    {
        Vedov::CMutexGuard guard(m_itemLock);
        // The lookup creates an entry of 0 for a buffer not listed yet, and 0 means that no item
        // is held.
        std::uint64_t& held = m_driverItems[buffer.get()];
        // A buffer handed out again without being queued keeps one item only.
        if (held && held != item)
            m_strayItems.push_back(held);
        held = item;
    }
    postStreamEvent(stackEventStreamFrame, streamStatusFrameReady, m_channel, info.blockId, info.timeStamp);
    reportPendingError("CGigeStream::getDriverNextBuffer");
    return true;
}

// The order matters: the callback goes first so that no new events are asked for, then the filter
// stops, the items go back, and the handle is unbound last because the calls before it need it.
void CGigeStream::driverStop()
{
    ::setStreamEventCallback(m_filterHandle, nullptr, this);
    ::stopFilter(m_filterHandle);
    // Every item still out goes back before the filter is unbound.
    std::vector<std::uint64_t> giveBack;
    {
        // Covers the items of buffers the application still has. Their data pointers lead into
        // these items, so the data must not be used after the stop.
        Vedov::CMutexGuard guard(m_itemLock);
        for (auto const& held : m_driverItems)
            giveBack.push_back(held.second);
        giveBack.insert(giveBack.end(), m_strayItems.begin(), m_strayItems.end());
        m_driverItems.clear();
        m_strayItems.clear();
    }
    for (std::uint64_t item : giveBack)
        ::releaseDataItem(m_filterHandle, item);
    ::unbindFilter(m_filterHandle);
    Vedov::CMutexGuard guard(m_frameLock);
    m_frames.clear();
}

void CGigeStream::driverEventHandler(std::uint64_t, ::SGigEDriverStreamEvent const* event, void* context)
{
    // The context is the stream that acquisitionStartDriver registered.
    CGigeStream* stream = static_cast<CGigeStream*>(context);
    if (!stream || !event)
        return;
    Vedov::CMutexGuard guard(driverEventMutex());
    stream->postStreamEvent(stackEventStreamError, event->status, event->channel, event->blockId, event->timeStamp);
    // A status outside 2 to 4 is still posted as an event but leaves the stored code and text
    // unchanged.
    if (event->status >= 2 && event->status <= 4)
        stream->setStreamError(event->status == 2 ? errFrameDrop : event->status == 3 ? errPacketLost : errImageError);
    stream->m_errorPending = true;
}

}  // namespace VQGenTL
}  // namespace Corvane
