/*
 * Runs the GigE Vision control protocol over one UDP socket: it builds commands, waits for their
 * acknowledges and decodes them. Register, memory and force-IP commands take m_lock, draw a
 * request id, fill a local packet and call exchange, which leaves the matching answer in the
 * shared m_buffer. The Gvcp functions then decode that buffer, which must happen before the lock
 * is released, as the next command overwrites it. packetResend works under m_sendLock instead, so
 * that it can go out while an exchange waits, and recvEvent takes neither lock.
 */
#include "klgenapi/GigEProtocol.h"

#include "klgenapi/GenError.h"
#include "Netkit/SockPlatform.h"
#include "gigecore/GvcpPacket.h"

#include "Vedov/Time.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace Corvane {
namespace VQGenTL {

using KLGenApi::Detail::reportDebug;
using KLGenApi::Detail::reportError;
using KLGenApi::Detail::reportInfo;

namespace {

unsigned short const kFirstRequestId = 0x1001;
unsigned int const kDiscoveryWindowUs = 500000;
// This bounds what recvEvent hands out: 576 less the 8 header bytes is 568, which the caller's
// data buffer must be able to hold.
unsigned int const kEventBufferSize = 576;

// Packet fields are big-endian. Reading and writing them byte by byte works at any alignment and
// on any host: the bytes 12 34 (hex) read as 0x1234.
unsigned short get16(unsigned char const* p) { return static_cast<unsigned short>((p[0] << 8) | p[1]); }
unsigned int get32(unsigned char const* p)
{
    return (static_cast<unsigned int>(p[0]) << 24) | (static_cast<unsigned int>(p[1]) << 16) |
           (static_cast<unsigned int>(p[2]) << 8) | p[3];
}
void put16(unsigned char* p, unsigned int v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
void put32(unsigned char* p, unsigned int v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}
// The length counts only the payload after this 8-byte header, so the datagram is length + 8 bytes
// long.
void putHeader(unsigned char* p, unsigned char flag, unsigned short command, unsigned int length, unsigned short id)
{
    p[0] = 0x42;
    p[1] = flag;
    put16(p + 2, command);
    put16(p + 4, length);
    put16(p + 6, id);
}

std::string dotted(unsigned int v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return text;
}

}  // namespace

namespace Gvcp {

// header is written only when the acknowledge could be read; on false it keeps what the caller put
// there.
bool decodeAckHeader(unsigned char const* data, std::size_t size, GvcpAckHeader& header)
{
    GigeCore::GvcpAck ack;
    if (!GigeCore::readAck(data, size, ack))
        return false;
    header.status = ack.status;
    header.acknowledge = ack.acknowledge;
    header.length = ack.length;
    header.ackId = ack.ackId;
    return true;
}

// The address and mask keys are the ones the interface code looks up to judge a device's IP
// configuration, so they must change together.
CTLInfo discoveryRecord(unsigned char const* data, std::size_t size)
{
    // A short answer reads as zeros past its end.
    GigeCore::GvcpDiscoveryAnswer ack;
    GigeCore::readDiscoveryAnswer(data, size, ack);
    CTLInfo info;
    char text[32];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", ack.mac[0], ack.mac[1], ack.mac[2], ack.mac[3],
                  ack.mac[4], ack.mac[5]);
    info.addMeta("MAC", text);
    info.addMeta("IP Address", dotted(ack.ip));
    info.addMeta("Subnet Mask", dotted(ack.mask));
    info.addMeta("Default Gateway", dotted(ack.gateway));
    info.addMeta("Vendor", ack.vendor);
    info.addMeta("Model", ack.model);
    info.addMeta("Manufacture Info", ack.info);
    info.addMeta("Version", ack.version);
    info.addMeta("Serial Number", ack.serial);
    std::snprintf(text, sizeof text, "%u.%u", ack.versionMajor, ack.versionMinor);
    info.addMeta("Protocal Version", text);
    info.addMeta("DeviceClass", "Transmitter");
    return info;
}

void readRegisterValues(unsigned char const* data, std::size_t size, unsigned int requested, GvcpReadRegAnswer& answer)
{
    std::memset(&answer, 0, sizeof answer);
    if (!decodeAckHeader(data, size, answer.header))
        return;
    // The count is the least of what the header claims, what was asked for, what values can hold
    // and, in the next step, the whole values that really arrived. With length 16, 3 requested and
    // 20 bytes received: 16 / 4 = 4, cut to 3, and (20 - 8) / 4 = 3 leaves 3.
    unsigned int count = std::min<unsigned int>(answer.header.length / 4, std::min(requested, kGvcpMaxRegisters));
    count = std::min<unsigned int>(count, static_cast<unsigned int>((size - 8) / 4));
    for (unsigned int i = 0; i < count; ++i)
        answer.values[i] = get32(data + 8 + 4 * i);
    answer.count = count;
}

bool readMemoryData(unsigned char const* data, std::size_t size, unsigned int requested, GvcpReadMemAnswer& answer)
{
    std::memset(&answer, 0, sizeof answer);
    if (!decodeAckHeader(data, size, answer.header))
        return false;
    if (answer.header.status != 0)
        return false;
    std::size_t const held = size - 8;
    // The length covers a 4-byte address and then the data. The test for less than 4 comes first,
    // since length - 4u would otherwise wrap to a huge number. A request for 8 bytes is answered
    // with length 12 in a 20-byte datagram: held is 12 and 12 - 4 = 8 passes.
    if (answer.header.length < 4 || answer.header.length > held ||
        answer.header.length - 4u > std::min(requested, kGvcpMaxMemory)) {
        // The camera reported success here, so an error status is put in its place; otherwise the
        // caller would see false with status 0.
        answer.header.status = kGvcpGenericError;
        return false;
    }
    answer.address = get32(data + 8);
    answer.dataLength = answer.header.length - 4u;
    std::memcpy(answer.data, data + 12, answer.dataLength);
    return true;
}

unsigned short nextRequestId(unsigned short id)
{
    // After 0xFFFF the ids go on at 0x1001, so an id of 0 never comes up.
    return id == 0xFFFF ? kFirstRequestId : static_cast<unsigned short>(id + 1);
}

unsigned int decodeEvents(unsigned char const* payload, unsigned int length, unsigned int count, bool extended,
                          EventSink sink, void* context)
{
    if (!payload || count == 0)
        return 0;
    // The records are taken to be of equal size. 48 bytes with 2 extended events give 24 each,
    // which is just enough; 48 bytes with 3 give 16, which only plain events can use.
    unsigned int const size = length / count;
    if (size < (extended ? 24u : 16u))
        return 0;
    for (unsigned int i = 0; i < count; ++i) {
        unsigned char const* record = payload + i * size;
        EventRecord event;
        event.size = size;
        event.eventId = get16(record + 2);
        event.channel = get16(record + 4);
        // The 8 stamp bytes end at offset 16 or, in extended records, at 24; the size check above
        // lets records through only from those lengths on.
        unsigned char const* stamp = record + (extended ? 16 : 8);
        event.timestamp = (static_cast<unsigned long long>(get32(stamp)) << 32) | get32(stamp + 4);
        // This points into the caller's payload, so a sink that needs the bytes after the payload
        // is gone must copy them.
        event.record = reinterpret_cast<char const*>(record);
        if (sink)
            sink(context, event);
    }
    // The count is returned even without a sink, so a caller can use the call just to check the
    // payload.
    return count;
}

}  // namespace Gvcp

// The defaults are three attempts per request and a wait of one second. m_buffer belongs to the
// engine and lives as long as it does.
CGigEProtocol::CGigEProtocol()
    : m_buffer(new unsigned char[kBufferSize]), m_bufferSize(kBufferSize), m_requestId(kFirstRequestId), m_retries(3),
      m_timeout(1000000)
{}

CGigEProtocol::~CGigEProtocol()
{
    m_sock.Close();
    delete[] m_buffer;
}

int CGigEProtocol::setRemoteAddr(char const* address, int port)
{
    // The heartbeat thread may be mid-exchange on this socket (a reconnect
    // while it runs): the address changes between commands, not during one.
    Vedov::CMutexGuard guard(m_lock);
    // The address is remembered even if the socket refuses it, and setLocalAddr applies it to the
    // next socket it opens.
    m_remote.SetAddr(address, static_cast<unsigned short>(port));
    int const rc = m_sock.SetRemote(&m_remote);
    if (rc != 0)
        KLGEN_FAIL(reportError, 6, "set remote socket error(%d), pszAddr(%s), port(%d)\n", rc, address, port);
    return rc;
}

int CGigEProtocol::setLocalAddr(char const* address, int port)
{
    Vedov::CMutexGuard guard(m_lock);
    // A socket cannot be bound a second time, so a new local address needs a new socket.
    m_sock.Close();
    Netkit::CSockAddrIPv4 const local(address, static_cast<unsigned short>(port));
    int const rc = m_sock.Open(&local);
    if (rc != 0)
        KLGEN_FAIL(reportError, 6, "open socket error(%d), pszAddr(%s), port(%d)\n", rc, address, port);
    if (Netkit::Detail::sockSetInt(m_sock.GetHandle(), Netkit::Detail::kReuseAddr, 1) != 0)
        KLGEN_LOG(reportError, "set socket reuseaddr error\n");
    // The remote address set before belongs to the closed socket.
    if (rc == 0 && m_remote.GetIp() != 0)
        m_sock.SetRemote(&m_remote);
    return rc;
}

// Takes no lock of its own: commands with an answer get here holding m_lock, packetResend holding
// m_sendLock, and recvEvent holding neither.
int CGigEProtocol::sendData(char const* data, unsigned int length, Netkit::CSockAddr const* to)
{
    return m_sock.Send(data, length, to);
}

namespace {

// One datagram within timeoutUs: its length (0 when what came was empty or
// could not be read: something came, so the wait did not run out), or -1
// when nothing came or the wait failed.
int waitAndReceive(Netkit::CSockDgram& sock, char* buffer, unsigned int length, Netkit::CSockAddr* from,
                   unsigned long long timeoutUs)
{
    bool ready = false, exception = false;
    int const rc =
        Netkit::Detail::sockWait(sock.GetHandle(), false, static_cast<long long>(timeoutUs), ready, exception);
    if (rc < 0) {
        KLGEN_LOG(reportDebug, "select error\n");
        return -1;
    }
    if (rc == 0) {
        KLGEN_LOG(reportDebug, "select timeout\n");
        return -1;
    }
    // A wait that ended for the exception state, with no data to read, counts as nothing received.
    if (!ready)
        return -1;
    int const received = sock.Recv(buffer, length, from);
    KLGEN_LOG(reportDebug, "receive data ret %d\n", received);
    return received > 0 ? received : 0;
}

}  // namespace

// This waits for the engine's time-out. The receive of an exchange does not pass through here,
// because the core sets the wait for each round itself.
int CGigEProtocol::recvData(char* buffer, unsigned int length, Netkit::CSockAddr* from)
{
    return waitAndReceive(m_sock, buffer, length, from, m_timeout);
}

void CGigEProtocol::setTimeout(unsigned long long microseconds)
{
    // exchange puts the old time-out back when it ends; without the lock, a value set during an
    // exchange would be lost at that point.
    Vedov::CMutexGuard guard(m_lock);
    m_timeout = microseconds;
}

unsigned long long CGigEProtocol::getTimeout() const { return m_timeout; }

// Gives 0 when the socket is not open or its address cannot be read; forceIp takes that 0 to mean
// there is no socket to reopen.
unsigned int CGigEProtocol::getLocalIp()
{
    Netkit::CSockAddrIPv4 local;
    if (!m_sock.IsValid() || m_sock.GetLocalAddr(&local) != 0)
        return 0;
    return local.GetIp();
}

unsigned short CGigEProtocol::getLocalPort()
{
    Netkit::CSockAddrIPv4 local;
    if (!m_sock.IsValid() || m_sock.GetLocalAddr(&local) != 0)
        return 0;
    return local.GetPort();
}

unsigned int CGigEProtocol::getRemoteIp() const { return m_remote.GetIp(); }

unsigned short CGigEProtocol::takeRequestId()
{
    unsigned short id = m_requestId.load();
    // When another thread got in first, the failed compare loads the current value into id, and
    // the next round steps on from there. Two callers thus never draw the same id at once, even
    // though packetResend does not hold m_lock. The id returned is the one before the step.
    while (!m_requestId.compare_exchange_weak(id, Gvcp::nextRequestId(id))) {
    }
    return id;
}

// The core's view of this engine's socket.
class CGigEProtocol::Exchange : public GigeCore::GvcpChannel {
public:
    explicit Exchange(CGigEProtocol& engine) : m_engine(engine) {}
    void send(unsigned char const* data, unsigned int length) override
    {
        m_engine.sendData(reinterpret_cast<char const*>(data), length, &m_engine.m_remote);
    }
    // from is filled in whether or not a datagram came, so only the returned length tells if it
    // means anything.
    int receive(unsigned char* buffer, unsigned int capacity, unsigned long long waitUs,
                GigeCore::GvcpPeer& from) override
    {
        Netkit::CSockAddrIPv4 sender;
        int const n = waitAndReceive(m_engine.m_sock, reinterpret_cast<char*>(buffer), capacity, &sender, waitUs);
        from.ip = sender.GetIp();
        from.port = sender.GetPort();
        return n;
    }
    unsigned long long nowUs() override { return Vedov::CTime::getCurrentMicroSecond(); }
    void stretched(unsigned long long waitUs) override
    {
        // The stretched wait is this request's time-out until it ends.
        m_engine.m_timeout = waitUs;
        KLGEN_LOG(reportInfo, "receive panding timeout acknowledge\n");
    }

private:
    CGigEProtocol& m_engine;
};

// The request goes again whenever its wait runs out, within the link's
// budget; only the acknowledge with its own code and id from the camera
// ends the wait. See GigeCore::exchange.
bool CGigEProtocol::exchange(unsigned char const* command, unsigned int length, unsigned short ack, unsigned short id,
                             int& received, unsigned short& status, unsigned long long deadlineUs)
{
    // stretched overwrites m_timeout during the request. The value is kept here and put back
    // afterwards, so that one slow command does not lengthen the wait of later ones.
    unsigned long long const saved = m_timeout;
    GigeCore::GvcpRequest request;
    request.command = command;
    request.length = length;
    request.id = id;
    request.acknowledge = ack;
    // Only the camera the requests go to answers them; a broadcast is
    // answered from wherever the camera is.
    unsigned int const ip = m_remote.GetIp();
    if (ip != 0 && ip != 0xFFFFFFFFu) {
        request.peer.ip = ip;
        request.peer.port = m_remote.GetPort();
    }
    request.answerTimeoutUs = saved;
    request.attempts = m_retries;
    request.pendingLimitMs = kPendingLimitMs;
    request.deadlineUs = deadlineUs;
    // A write its caller marked (a stop's) may go again early.
    unsigned int const code = get16(command + 2);
    request.repeatable = (code == gvcpWriteRegCmd || code == gvcpWriteMemCmd) && GigeCore::repeatableWrites();
    Exchange channel(*this);
    GigeCore::GvcpOutcome const outcome = GigeCore::exchange(channel, m_link, request, m_buffer, m_bufferSize);
    m_timeout = saved;
    // Only an answer to a request aimed at one camera counts here; the answer to a broadcast
    // leaves the time as it was.
    if (outcome.answered && request.peer.ip != 0)
        m_lastAnswerUs = channel.nowUs();
    // True says only that the acknowledge came; it may still carry an error status, which callers
    // check separately. Without an answer the length is 0 and the status kGvcpNoAnswer, so callers
    // can pass the status on as it is.
    received = outcome.answered ? outcome.length : 0;
    status = outcome.answered ? outcome.status : kGvcpNoAnswer;
    return outcome.answered;
}

namespace {

void takeDiscoveryAnswer(void* context, unsigned char const* data, unsigned int length)
{
    std::vector<CTLInfo>& devices = *static_cast<std::vector<CTLInfo>*>(context);
    CTLInfo const record = Gvcp::discoveryRecord(data, length);
    // A camera whose answer arrives more than once enters the list once, provided the records are
    // equal.
    if (std::find(devices.begin(), devices.end(), record) == devices.end())
        devices.push_back(record);
}

}  // namespace

// The command goes to m_remote, so the caller must aim the engine at the broadcast address first,
// as Finder does. Answers are added to devices without clearing it, and the result is true even
// when none came: an empty list is then the only sign.
bool CGigEProtocol::discovery(std::vector<CTLInfo>& devices)
{
    Vedov::CMutexGuard guard(m_lock);
    unsigned char command[8];
    unsigned short const id = takeRequestId();
    putHeader(command, 0x11, gvcpDiscoveryCmd, 0, id);
    Exchange channel(*this);
    GigeCore::discover(channel, command, sizeof command, id, kDiscoveryWindowUs, m_timeout, m_buffer, m_bufferSize,
                       takeDiscoveryAnswer, &devices);
    return true;
}

bool CGigEProtocol::forceIp(GvcpForceIpRequest const& request, GvcpAckHeader& answer)
{
    Vedov::CMutexGuard guard(m_lock);
    // The 64 bytes are the header and 56 bytes of payload. The zeros stand in the fields between
    // the values, and the gateway at offset 60 fills the last four.
    unsigned char command[64] = {};
    putHeader(command, kGvcpAckRequired, gvcpForceIpCmd, 56, takeRequestId());
    // The packet goes to everyone, so the MAC is what picks out the camera that is meant.
    std::memcpy(command + 10, request.mac, 6);
    put32(command + 28, request.ip);
    put32(command + 44, request.mask);
    put32(command + 60, request.gateway);
    // Must be read before the next step replaces the remote address with the broadcast one. That
    // step takes m_lock again while it is already held here, so the mutex has to allow this for
    // the same thread.
    unsigned int const remembered = m_remote.GetIp();
    setRemoteAddr("255.255.255.255", kGvcpPort);
    // A socket that has a peer takes datagrams from that peer only, and the
    // acknowledge may come from the new address: the socket is opened
    // afresh on its own address and port, without a peer.
    unsigned int const localIp = getLocalIp();
    if (localIp != 0) {
        std::string const local = dotted(localIp);
        setLocalAddr(local.c_str(), getLocalPort());
    }
    int received = 0;
    unsigned short status = 0;
    bool const matched = exchange(command, sizeof command, gvcpForceIpAck, get16(command + 6), received, status);
    if (matched)
        Gvcp::decodeAckHeader(m_buffer, static_cast<std::size_t>(received), answer);
    // Set on every path, so a request without an answer reports kGvcpNoAnswer and not what the
    // caller left in the field.
    answer.status = status;
    bool const ok = matched && status == 0;
    // On success the engine follows the camera to its new address; otherwise it goes back to the
    // former one. If there was none, the address is 0 and the socket is given no peer.
    m_remote.SetAddr(ok ? request.ip : remembered, kGvcpPort);
    if (m_remote.GetIp() != 0)
        m_sock.SetRemote(&m_remote);
    return ok;
}

bool CGigEProtocol::readReg(GvcpReadRegRequest const& request, GvcpReadRegAnswer& answer, unsigned long long deadlineUs)
{
    Vedov::CMutexGuard guard(m_lock);
    std::memset(&answer, 0, sizeof answer);
    // Checked before an id is drawn or a byte is sent. The upper bound also keeps the loop below
    // within command, which has room for kGvcpMaxRegisters addresses.
    if (request.count == 0 || request.count > kGvcpMaxRegisters) {
        answer.header.status = 0x8002;
        return false;
    }
    unsigned char command[8 + 4 * kGvcpMaxRegisters];
    unsigned int const length = 4 * request.count;
    putHeader(command, request.flag, gvcpReadRegCmd, length, takeRequestId());
    for (unsigned int i = 0; i < request.count; ++i)
        put32(command + 8 + 4 * i, request.addresses[i]);
    int received = 0;
    unsigned short status = 0;
    // The id that the acknowledge must carry is read back from the header just built. A request
    // for 2 registers has length 8 and is sent as 16 bytes.
    if (!exchange(command, 8 + length, gvcpReadRegAck, get16(command + 6), received, status, deadlineUs)) {
        answer.header.status = status;
        return false;
    }
    Gvcp::readRegisterValues(m_buffer, static_cast<std::size_t>(received), request.count, answer);
    return answer.header.status == 0;
}

bool CGigEProtocol::writeReg(GvcpWriteRegRequest const& request, GvcpWriteAnswer& answer)
{
    Vedov::CMutexGuard guard(m_lock);
    std::memset(&answer, 0, sizeof answer);
    if (request.count == 0 || request.count > kGvcpMaxRegisters) {
        answer.header.status = 0x8002;
        return false;
    }
    unsigned char command[8 + 8 * kGvcpMaxRegisters];
    unsigned int const length = 8 * request.count;
    putHeader(command, request.flag, gvcpWriteRegCmd, length, takeRequestId());
    for (unsigned int i = 0; i < request.count; ++i) {
        // Address and value alternate: the pair for i = 1 lies at offsets 16 and 20.
        put32(command + 8 + 8 * i, request.addresses[i]);
        put32(command + 12 + 8 * i, request.values[i]);
    }
    int received = 0;
    unsigned short status = 0;
    if (!exchange(command, 8 + length, gvcpWriteRegAck, get16(command + 6), received, status)) {
        answer.header.status = status;
        return false;
    }
    Gvcp::decodeAckHeader(m_buffer, static_cast<std::size_t>(received), answer.header);
    // The index is read only if the answer reached that far; in a shorter one these bytes would be
    // left from an earlier datagram in m_buffer.
    answer.index = received >= 12 ? get16(m_buffer + 10) : 0;
    return answer.header.status == 0;
}

bool CGigEProtocol::readMemory(GvcpReadMemRequest const& request, GvcpReadMemAnswer& answer)
{
    Vedov::CMutexGuard guard(m_lock);
    std::memset(&answer, 0, sizeof answer);
    unsigned char command[16];
    putHeader(command, request.flag, gvcpReadMemCmd, 8, takeRequestId());
    put32(command + 8, request.address);
    put16(command + 12, 0);
    put16(command + 14, request.count);
    int received = 0;
    unsigned short status = 0;
    if (!exchange(command, sizeof command, gvcpReadMemAck, get16(command + 6), received, status)) {
        answer.header.status = status;
        return false;
    }
    // The requested count goes along so that an answer with more data than was asked for is
    // refused.
    return Gvcp::readMemoryData(m_buffer, static_cast<std::size_t>(received), request.count, answer);
}

bool CGigEProtocol::writeMemory(GvcpWriteMemRequest const& request, GvcpWriteAnswer& answer)
{
    Vedov::CMutexGuard guard(m_lock);
    std::memset(&answer, 0, sizeof answer);
    // The limit keeps the copy below within command, which holds 12 bytes ahead of the data.
    if (request.length > kGvcpMaxMemory) {
        answer.header.status = 0x8002;
        return false;
    }
    unsigned char command[12 + kGvcpMaxMemory];
    // The 4 bytes are the address ahead of the data: writing 8 bytes gives length 12 and a packet
    // of 20.
    putHeader(command, request.flag, gvcpWriteMemCmd, 4 + request.length, takeRequestId());
    put32(command + 8, request.address);
    std::memcpy(command + 12, request.data, request.length);
    int received = 0;
    unsigned short status = 0;
    if (!exchange(command, 12 + request.length, gvcpWriteMemAck, get16(command + 6), received, status)) {
        answer.header.status = status;
        return false;
    }
    Gvcp::decodeAckHeader(m_buffer, static_cast<std::size_t>(received), answer.header);
    answer.index = received >= 12 ? get16(m_buffer + 10) : 0;
    return answer.header.status == 0;
}

bool CGigEProtocol::packetResend(GvcpResendRequest const& request)
{
    // A resend has no answer: it never waits behind an exchange that does.
    Vedov::CMutexGuard guard(m_sendLock);
    bool const extended = (request.flag & kGvcpExtendedIds) != 0;
    unsigned int const length = extended ? 20 : 12;
    unsigned char command[28] = {};
    putHeader(command, request.flag, gvcpPacketResendCmd, length, takeRequestId());
    put16(command + 8, request.channel);
    // A plain request carries the low 16 bits of the block id here, so 0x10002 is sent as 2. An
    // extended one sends 0 and puts all 64 bits in two words at offset 20, which is why its length
    // is 20 and not 12.
    put16(command + 10, extended ? 0 : static_cast<unsigned int>(request.blockId & 0xFFFF));
    put32(command + 12, request.firstPacket);
    put32(command + 16, request.lastPacket);
    if (extended) {
        put32(command + 20, static_cast<unsigned int>(request.blockId >> 32));
        put32(command + 24, static_cast<unsigned int>(request.blockId));
    }
    // Tries again only while the socket does not take the whole packet. True means it was sent,
    // not that the missing packets will come.
    for (unsigned int i = 0; i < m_retries; ++i) {
        if (sendData(reinterpret_cast<char const*>(command), 8 + length, &m_remote) == static_cast<int>(8 + length))
            return true;
    }
    return false;
}

// Returns how many events the datagram holds, or 0 when nothing usable came. length and extended
// are written only for an accepted event command, and each of the three output pointers may be
// null.
unsigned int CGigEProtocol::recvEvent(unsigned char* data, bool* extended, unsigned int* length, unsigned int source)
{
    unsigned char buffer[kEventBufferSize] = {};
    Netkit::CSockAddrIPv4 from;
    int const n = recvData(reinterpret_cast<char*>(buffer), sizeof buffer, &from);
    // A runt is no command; a datagram from anyone but the camera is not
    // the camera's event and gets no acknowledge.
    if (n < 8 || buffer[0] != 0x42)
        return 0;
    if (source != 0 && from.GetIp() != source)
        return 0;
    unsigned short const command = get16(buffer + 2);
    // The claimed length is cut to what arrived: 40 bytes received with a claim of 48 leave 32.
    // The check for fewer than 8 bytes above keeps the subtraction from wrapping.
    unsigned int const payload = std::min<unsigned int>(get16(buffer + 4), static_cast<unsigned int>(n) - 8);
    bool const ext = (buffer[1] & kGvcpExtendedIds) != 0;
    if (command != gvcpEventCmd && command != gvcpEventDataCmd)
        return 0;
    if (length)
        *length = payload;
    if (extended)
        *extended = ext;
    unsigned char ack[8];
    // An acknowledge starts with a 16-bit status where a command has its key and flag bytes, so
    // putHeader does not fit here. The request id is echoed so that the sender can match the two.
    put16(ack, 0);
    put16(ack + 2, command == gvcpEventCmd ? gvcpEventAck : gvcpEventDataAck);
    put16(ack + 4, 0);
    put16(ack + 6, get16(buffer + 6));
    // The acknowledge goes to the address and port the event came from, which need not be those in
    // m_remote.
    sendData(reinterpret_cast<char const*>(ack), sizeof ack, &from);
    if (data)
        std::memcpy(data, buffer + 8, payload);
    if (command == gvcpEventDataCmd)
        return 1;
    // Whole records only: 48 bytes are 2 extended events or 3 plain ones. Event data, handled
    // above, always counts as one.
    return payload / (ext ? 24u : 16u);
}

}  // namespace VQGenTL
}  // namespace Corvane
