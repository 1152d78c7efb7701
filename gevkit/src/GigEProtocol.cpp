/*
 * Speaks GVCP with a camera over a datagram socket and holds the byte order, address and text
 * helpers this needs. Register, memory and force IP commands are converted in place to network
 * order and go through exchangeRaw, where the core's exchange sends and waits by way of Channel,
 * which leads back to sendData and recvData. The answer lands in m_buffer and is unpacked from
 * there. These commands and discovery hold m_lock throughout, as they share m_buffer and
 * m_timeout, while resends use m_sendLock. setLocalAddr opens the socket and setRemoteAddr aims
 * it, so both come before register and memory commands.
 */
#include "gevkit/GigEProtocol.h"

#include "GenTL/TLLog.h"
#include "gigecore/CardNetwork.h"
#include "gigecore/GvcpPacket.h"

#include "Vedov/Time.h"

#include <cstdio>
#include <cstring>

namespace Corvane {
namespace VQGenTL {

// ---- byte order and addresses -------------------------------------------

CByteOrder& CByteOrder::instance()
{
    static CByteOrder order;
    return order;
}

std::uint16_t CByteOrder::toNet16(std::uint16_t v) const
{
    if (m_bigEndian == 1)
        return v;
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}

std::uint32_t CByteOrder::toNet32(std::uint32_t v) const
{
    if (m_bigEndian == 1)
        return v;
    // The halves change places and so do the bytes within each. For 0x0A000001 the low half 0x0001
    // becomes 0x0100 and moves up, and the high half 0x0A00 becomes 0x000A, giving 0x0100000A.
    // Doing it twice restores the value.
    return (static_cast<std::uint32_t>(toNet16(static_cast<std::uint16_t>(v))) << 16) |
           toNet16(static_cast<std::uint16_t>(v >> 16));
}

std::uint64_t CByteOrder::toNet64(std::uint64_t v) const
{
    if (m_bigEndian == 1)
        return v;
    return (static_cast<std::uint64_t>(toNet32(static_cast<std::uint32_t>(v))) << 32) |
           toNet32(static_cast<std::uint32_t>(v >> 32));
}

char* ipToString(unsigned int ip, char* buffer, unsigned int size)
{
    if (buffer == nullptr || size < 16)
        return nullptr;
    std::snprintf(buffer, size, "%d.%d.%d.%d", static_cast<int>((ip >> 24) & 0xFF), static_cast<int>((ip >> 16) & 0xFF),
                  static_cast<int>((ip >> 8) & 0xFF), static_cast<int>(ip & 0xFF));
    return buffer;
}

bool isValidSubnetMask(unsigned int maskInNetworkOrder)
{
    return GigeCore::isValidSubnetMask(CByteOrder::instance().fromNet32(maskInNetworkOrder));
}

unsigned int ipStringToNet(char const* text) { return Detail::inetAddr(text ? text : ""); }

unsigned int ipStringToHost(char const* text) { return CByteOrder::instance().fromNet32(ipStringToNet(text)); }

bool isValidIpFormat(std::string const& text, bool allowZeroFirst)
{
    std::vector<std::string> parts;
    splitString(text, ".", parts);
    if (parts.size() != 4)
        return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // A part that is not a plain number would make the platform's
        // parser answer 255.255.255.255, which force IP would then send.
        std::string const& part = parts[i];
        if (part.empty() || part.size() > 3)
            return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255)
            return false;
        if (i == 0 && !allowZeroFirst && value < 1)
            return false;
    }
    return true;
}

bool isUnicastIp(std::string const& text)
{
    std::size_t dot = text.find('.');
    if (dot == std::string::npos)
        return false;
    int first = 0;
    std::sscanf(text.substr(0, dot).c_str(), "%d", &first);
    return first < 224;
}

// Appends to parts without clearing it. Empty pieces are kept, which isValidIpFormat relies on to
// refuse doubled dots: "a..b" gives "a", "" and "b". Empty text adds nothing.
void splitString(std::string const& text, char const* delimiter, std::vector<std::string>& parts)
{
    if (text.empty())
        return;
    std::string delim = delimiter ? delimiter : "";
    // An empty delimiter would match at start without moving it, so the loop below would never
    // end.
    if (delim.empty()) {
        parts.push_back(text);
        return;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(delim, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + delim.size();
    }
}

// "Local:cam.zip;1000;2A" gives the name cam.zip, address 0x1000 and size 42, as both numbers are
// read as hex. The outputs are written only after all three fields have parsed, so a false return
// leaves them alone.
bool parseFirstUrl(char const* text, std::string& name, unsigned int& address, unsigned int& size)
{
    // The five characters of the location word ("Local") are not compared.
    if (text == nullptr || std::strlen(text) < 5)
        return false;
    char file[513] = {0};
    unsigned int at = 0, bytes = 0;
    if (std::sscanf(text + 5, ":%512[^;];%x;%x", file, &at, &bytes) < 3)
        return false;
    name = file;
    address = at;
    size = bytes;
    return true;
}

// A null start or end stands for the current time, read once so that two nulls give 0. The
// difference is unsigned, so an end before the start wraps to a huge value.
uint64 elapsedMicroseconds(uint64 const* start, uint64 const* end)
{
    uint64 now = Vedov::CTime::getCurrentMicroSecond();
    return (end ? *end : now) - (start ? *start : now);
}

// ---- protocol ------------------------------------------------------------

namespace {

CByteOrder& order() { return CByteOrder::instance(); }

// Has to run last in building a command: on a little-endian host length and reqId no longer read
// correctly afterwards, so callers keep the id in a variable of its own.
void convertCmdHeader(SGvcpCmdHeader& h)
{
    h.command = order().toNet16(h.command);
    h.length = order().toNet16(h.length);
    h.reqId = order().toNet16(h.reqId);
}

void readAckHeader(char const* data, SGvcpAckHeader& h)
{
    std::memcpy(&h, data, sizeof h);
    h.status = order().fromNet16(h.status);
    h.acknowledge = order().fromNet16(h.acknowledge);
    h.length = order().fromNet16(h.length);
    h.ackId = order().fromNet16(h.ackId);
}

std::uint16_t net16At(unsigned char const* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::string ipText(std::uint32_t hostOrder)
{
    char text[16];
    return ipToString(hostOrder, text, sizeof text);
}

}  // namespace

CGigEProtocol::CGigEProtocol()
    : m_buffer(new char[1024]), m_bufferSize(1024), m_remote(0u, 0), m_eventSource(0u, 0), m_nextId(0x1001),
      m_attempts(3), m_timeout(1000000), m_localPort(0), m_received(0)
{}

CGigEProtocol::~CGigEProtocol()
{
    m_sock.Close();
    delete[] m_buffer;
}

// Hands out 0x1001 to 0xFFFF and then starts over at 0x1001, so 0 is never used as an id. The
// compare-and-swap is needed because sendResend takes ids under m_sendLock while other commands
// hold m_lock; if another thread got in first, id is reloaded and next worked out again.
unsigned short CGigEProtocol::nextRequestId()
{
    unsigned short id = m_nextId.load();
    unsigned short next;
    do {
        next = static_cast<unsigned short>(id + 1) == 0 ? 0x1001 : static_cast<unsigned short>(id + 1);
    } while (!m_nextId.compare_exchange_weak(id, next));
    return id;
}

void CGigEProtocol::setEventSource(char const* ip) { m_eventSource = Netkit::CSockAddrIPv4(ip ? ip : "", 0); }

int CGigEProtocol::setRemoteAddr(char const* ip, unsigned short port)
{
    // The heartbeat thread may be mid-exchange on this socket (a reconnect
    // while it runs): the address changes between commands, not during one.
    Vedov::CMutexGuard guard(m_lock);
    m_remote = Netkit::CSockAddrIPv4(ip ? ip : "", port);
    int rc = m_sock.SetRemote(&m_remote);
    if (rc != 0)
        GENTL_FAIL(2, 6, "CGigEProtocol::setRemoteAddr", "set remote socket error(%d), pszAddr(%s), port(%d)\n", rc,
                   ip ? ip : "", port);
    return rc;
}

int CGigEProtocol::setLocalAddr(char const* ip, unsigned short port)
{
    Vedov::CMutexGuard guard(m_lock);
    m_sock.Close();
    Netkit::CSockAddrIPv4 local(ip ? ip : "", port);
    int rc = m_sock.Open(&local, true);
    if (rc != 0) {
        GENTL_FAIL(2, 6, "CGigEProtocol::setLocalAddr", "open socket error(%d), pszAddr(%s), port(%d)\n", rc,
                   ip ? ip : "", port);
        return rc;
    }
    // Just the first successful binding is recorded. getLocalPort asks the socket for the real
    // number, so a caller's port 0 is replaced by the one the system picked, and forceIp can later
    // bind to the same address and port again.
    if (m_localPort == 0) {
        m_localIp = ip ? ip : "";
        m_localPort = getLocalPort();
    }
    return 0;
}

int CGigEProtocol::sendData(char const* data, unsigned int length, Netkit::CSockAddr const* to)
{
    int n = m_sock.Send(data, length, to);
    return n < 0 ? -1 : n;
}

int CGigEProtocol::recvData(char* buffer, unsigned int length, Netkit::CSockAddr* from)
{
    int ready = Detail::waitReadable(m_sock.GetHandle(), m_timeout);
    if (ready < 0) {
        GENTL_LOG(6, "CGigEProtocol::recvData", "select error");
        return -1;
    }
    if (ready == 0) {
        GENTL_LOG(6, "CGigEProtocol::recvData", "select timeout");
        return -1;
    }
    int n = m_sock.Recv(buffer, length, from);
    GENTL_LOG(6, "CGigEProtocol::recvData", "receive data ret %d", n);
    // Something came, so the wait did not run out: an empty datagram (or
    // one that could not be read) is 0, not the time-out's -1.
    return n > 0 ? n : 0;
}

// Waits for a running exchange to finish, because that exchange changes m_timeout for its waits
// and puts a saved copy back at the end, which would undo a value set in between.
void CGigEProtocol::setTimeout(uint64 microseconds)
{
    Vedov::CMutexGuard guard(m_lock);
    m_timeout = microseconds;
}

unsigned short CGigEProtocol::getLocalPort()
{
    Netkit::CSockAddrIPv4 local;
    if (m_sock.GetLocalAddr(&local) != 0)
        return 0;
    return local.GetPort();
}

unsigned int CGigEProtocol::getLocalIp()
{
    Netkit::CSockAddrIPv4 local;
    if (m_sock.GetLocalAddr(&local) != 0)
        return 0;
    return local.GetIp();
}

// Unpacks a datagram of n bytes into the caller's record, whose type must match kind: SGvcpRegAck
// for the register kinds, SGvcpMemAck for the memory kinds. header is already in host order, but
// register values are left in network order for the caller.
void CGigEProtocol::copyAcknowledge(unsigned char const* data, unsigned int n, SGvcpAckHeader const& header, int kind,
                                    void* ackRecord)
{
    if (data == nullptr || n < 8)
        return;
    unsigned int bytes = n;
    if (bytes > gvcpMaxDatagram)
        bytes = gvcpMaxDatagram;
    // The copy is bounded by what arrived and by what the header claims, whichever is less. With
    // 20 bytes received, a claimed length of 8 copies 8 bytes, or two registers, and a claimed 100
    // copies 12, or three.
    unsigned int payloadBytes = bytes - 8;
    if (header.length < payloadBytes)
        payloadBytes = header.length;
    switch (kind) {
    case exReadReg:
    case exWriteReg: {
        SGvcpRegAck& ack = *static_cast<SGvcpRegAck*>(ackRecord);
        ack.header = header;
        std::memcpy(ack.payload, data + 8, payloadBytes);
        ack.count = payloadBytes / 4;
        if (kind == exWriteReg && payloadBytes >= 4) {
            std::uint16_t* index = reinterpret_cast<std::uint16_t*>(ack.payload) + 1;
            *index = order().fromNet16(*index);
        }
        break;
    }
    case exReadMem:
    case exWriteMem: {
        SGvcpMemAck& ack = *static_cast<SGvcpMemAck*>(ackRecord);
        // The header keeps the length the camera claimed.
        ack.header = header;
        std::memcpy(&ack.address, data + 8, payloadBytes < 4 ? payloadBytes : 4);
        if (kind == exReadMem) {
            ack.address = order().fromNet32(ack.address);
            if (payloadBytes > 4)
                std::memcpy(ack.data, data + 12, payloadBytes - 4);
        } else {
            std::uint16_t* index = reinterpret_cast<std::uint16_t*>(&ack.address) + 1;
            *index = order().fromNet16(*index);
        }
        break;
    }
    }
}

// The core's view of this object's socket. Every wait goes through the
// virtual recvData with the answer time-out set to the wait's length.
class CGigEProtocol::Channel : public GigeCore::GvcpChannel {
public:
    Channel(CGigEProtocol& protocol, Netkit::CSockAddr const* to) : m_protocol(protocol), m_to(to) {}
    void send(unsigned char const* data, unsigned int length) override
    {
        m_protocol.sendData(reinterpret_cast<char const*>(data), length, m_to);
    }
    int receive(unsigned char* buffer, unsigned int capacity, unsigned long long waitUs,
                GigeCore::GvcpPeer& from) override
    {
        // This overwrites the object's time-out, so exchangeRaw and discovery save it beforehand
        // and restore it afterwards.
        m_protocol.m_timeout = waitUs;
        Netkit::CSockAddrIPv4 sender;
        int n = m_protocol.recvData(reinterpret_cast<char*>(buffer), capacity, &sender);
        from.ip = sender.GetIp();
        from.port = sender.GetPort();
        return n;
    }
    unsigned long long nowUs() override { return Vedov::CTime::getCurrentMicroSecond(); }
    void stretched(unsigned long long) override
    {
        GENTL_LOG(4, "CGigEProtocol::exchange", "receive panding timeout acknowledge");
    }

private:
    CGigEProtocol& m_protocol;
    Netkit::CSockAddr const* m_to;
};

// Runs one request through the core's exchange. The caller must hold m_lock and read the answer
// out of m_buffer before the next exchange reuses it. anySender is for commands whose answer may
// come from an address other than m_remote.
GigeCore::GvcpOutcome CGigEProtocol::exchangeRaw(unsigned char const* command, unsigned int commandBytes,
                                                 unsigned short reqId, unsigned short expectedAck, bool anySender,
                                                 uint64 deadlineUs, bool repeatable)
{
    uint64 const saved = m_timeout;
    GigeCore::GvcpRequest request;
    request.command = command;
    request.length = commandBytes;
    request.id = reqId;
    request.acknowledge = expectedAck;
    // Only the camera the commands go to answers them; a broadcast is
    // answered from wherever the camera is.
    unsigned int const ip = m_remote.GetIp();
    if (!anySender && ip != 0 && ip != 0xFFFFFFFFu) {
        request.peer.ip = ip;
        request.peer.port = m_remote.GetPort();
    }
    request.answerTimeoutUs = saved;
    request.attempts = m_attempts;
    request.pendingLimitMs = gvcpPendingLimitMs;
    request.deadlineUs = deadlineUs;
    request.repeatable = repeatable;
    Channel channel(*this, &m_remote);
    GigeCore::GvcpOutcome outcome =
        GigeCore::exchange(channel, m_link, request, reinterpret_cast<unsigned char*>(m_buffer), m_bufferSize);
    m_timeout = saved;
    // A broadcast may be answered by some other camera, so its answer does not move
    // m_lastAnswerUs.
    if (outcome.answered && request.peer.ip != 0)
        m_lastAnswerUs = channel.nowUs();
    return outcome;
}

// True needs both an answer and a status of 0. Without an answer the record's status becomes
// gvcpStatusNoAnswer; after a refusal it holds the camera's own status, so the caller can tell the
// two apart.
bool CGigEProtocol::exchange(char* command, unsigned int commandBytes, unsigned short reqId, unsigned short expectedAck,
                             ExchangeKind kind, void* ackRecord, uint64 deadlineUs)
{
    // A write its caller marked (a stop's) may go again early.
    bool const repeatable = (kind == exWriteReg || kind == exWriteMem) && GigeCore::repeatableWrites();
    GigeCore::GvcpOutcome outcome = exchangeRaw(reinterpret_cast<unsigned char const*>(command), commandBytes, reqId,
                                                expectedAck, false, deadlineUs, repeatable);
    SGvcpAckHeader header{};
    if (outcome.answered) {
        m_received = static_cast<unsigned int>(outcome.length);
        readAckHeader(m_buffer, header);
        copyAcknowledge(reinterpret_cast<unsigned char const*>(m_buffer), m_received, header, kind, ackRecord);
    } else if (kind == exReadReg || kind == exWriteReg) {
        static_cast<SGvcpRegAck*>(ackRecord)->header.status = gvcpStatusNoAnswer;
    } else {
        static_cast<SGvcpMemAck*>(ackRecord)->header.status = gvcpStatusNoAnswer;
    }
    return outcome.answered && header.status == 0;
}

// The caller gives the addresses in host order. They are converted in place, so on a little-endian
// host the command has to be filled again before another call. The header length covers the
// payload alone: three registers make 12, in a datagram of 20 bytes.
bool CGigEProtocol::readReg(SGvcpRegCmd& command, SGvcpRegAck& ack, uint64 deadlineUs)
{
    Vedov::CMutexGuard guard(m_lock);
    unsigned int count = command.count;
    if (count == 0 || count > gvcpMaxRegisters)
        return false;
    command.header.key = gvcpKey;
    command.header.command = gvcpReadRegCmd;
    command.header.length = static_cast<std::uint16_t>(4 * count);
    unsigned short id = command.header.reqId = nextRequestId();
    for (unsigned int i = 0; i < count; ++i)
        command.payload[i] = order().toNet32(command.payload[i]);
    convertCmdHeader(command.header);
    return exchange(reinterpret_cast<char*>(&command.header), 8 + 4 * count, id, gvcpReadRegAck, exReadReg, &ack,
                    deadlineUs);
}

// payload holds pairs of address and value. Just the address of each pair is converted, so the
// caller must supply the values in network order already.
bool CGigEProtocol::writeReg(SGvcpRegCmd& command, SGvcpRegAck& ack)
{
    Vedov::CMutexGuard guard(m_lock);
    unsigned int count = command.count;
    if (count == 0 || 2 * count > (gvcpMaxDatagram - 8) / 4)
        return false;
    command.header.key = gvcpKey;
    command.header.command = gvcpWriteRegCmd;
    command.header.length = static_cast<std::uint16_t>(8 * count);
    unsigned short id = command.header.reqId = nextRequestId();
    for (unsigned int i = 0; i < count; ++i)
        command.payload[2 * i] = order().toNet32(command.payload[2 * i]);
    convertCmdHeader(command.header);
    return exchange(reinterpret_cast<char*>(&command.header), 8 + 8 * count, id, gvcpWriteRegAck, exWriteReg, &ack);
}

bool CGigEProtocol::readMemory(SGvcpMemCmd& command, SGvcpMemAck& ack)
{
    Vedov::CMutexGuard guard(m_lock);
    std::uint16_t asked = 0;
    // The byte count travels in data bytes 2 and 3. It is kept in host order before being
    // converted, because the check after the exchange needs it.
    std::memcpy(&asked, command.data + 2, 2);
    command.header.key = gvcpKey;
    command.header.command = gvcpReadMemCmd;
    command.header.length = 8;
    unsigned short id = command.header.reqId = nextRequestId();
    command.address = order().toNet32(command.address);
    std::uint16_t netCount = order().toNet16(asked);
    std::memcpy(command.data + 2, &netCount, 2);
    convertCmdHeader(command.header);
    ack.header.length = 0;
    m_received = 0;
    // For 8 bytes asked, the claimed length may run from 4 to 12, and a claim of 12 needs at least
    // 20 bytes received. An answer that fails this check can still leave status 0 in ack, so the
    // caller has to go by the return value.
    bool ok = exchange(reinterpret_cast<char*>(&command.header), 16, id, gvcpReadMemAck, exReadMem, &ack);
    // An answer that claims less than its address, more than was asked for
    // or more than it carries is a failed command, not a shorter or longer
    // read.
    if (ok && (ack.header.length < 4 || ack.header.length > 4u + asked || ack.header.length + 8u > m_received))
        return false;
    return ok;
}

bool CGigEProtocol::writeMemory(SGvcpMemCmd& command, SGvcpMemAck& ack)
{
    Vedov::CMutexGuard guard(m_lock);
    // The caller sets the length to 4 for the address plus the data bytes: 16 bytes of data give
    // 20 and a datagram of 28. It is copied out before convertCmdHeader turns the field to network
    // order.
    unsigned int length = command.header.length;
    if (length < 4 || length > gvcpMaxDatagram - 8)
        return false;
    command.header.key = gvcpKey;
    command.header.command = gvcpWriteMemCmd;
    unsigned short id = command.header.reqId = nextRequestId();
    command.address = order().toNet32(command.address);
    convertCmdHeader(command.header);
    return exchange(reinterpret_cast<char*>(&command.header), 8 + length, id, gvcpWriteMemAck, exWriteMem, &ack);
}

bool CGigEProtocol::parseDiscoveryAck(unsigned char const* d, unsigned int length, CTLInfo& info)
{
    // Answers shorter than the discovery layout are not read at all.
    GigeCore::GvcpDiscoveryAnswer answer;
    if (!GigeCore::readDiscoveryAnswer(d, length, answer))
        return false;
    char mac[32];
    std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", answer.mac[0], answer.mac[1], answer.mac[2],
                  answer.mac[3], answer.mac[4], answer.mac[5]);
    info = CTLInfo();
    info.addMeta("MAC", mac);
    info.addMeta("IP Address", ipText(answer.ip));
    info.addMeta("Subnet Mask", ipText(answer.mask));
    info.addMeta("Default Gateway", ipText(answer.gateway));
    info.addMeta("Vendor", answer.vendor);
    info.addMeta("Model", answer.model);
    info.addMeta("Manufacture Info", answer.info);
    info.addMeta("Version", answer.version);
    info.addMeta("Serial Number", answer.serial);
    info.addMeta("User Defined Name", answer.userName);
    char version[16];
    std::snprintf(version, sizeof version, "%u.%u", answer.versionMajor, answer.versionMinor);
    info.addMeta("Protocal Version", version);
    info.addMeta("DeviceClass", "Transmitter");
    return true;
}

namespace {

struct DiscoveryList {
    std::vector<CTLInfo>* devices;
};

// Runs as the callback of the core's discover, with the context that discovery passed. Answers
// that cannot be parsed are skipped, and one equal to an entry already listed is not added again.
void takeDiscoveryAnswer(void* context, unsigned char const* data, unsigned int length)
{
    std::vector<CTLInfo>& devices = *static_cast<DiscoveryList*>(context)->devices;
    CTLInfo info;
    if (!CGigEProtocol::parseDiscoveryAck(data, length, info))
        return;
    for (auto& device : devices)
        if (device == info)
            return;
    devices.push_back(info);
}

}  // namespace

// Adds the cameras that answer to devices without clearing it. The result is true even when none
// answered, so the caller has to look at the list. m_lock is held the whole time, so register and
// memory commands wait until the search ends.
bool CGigEProtocol::discovery(uint64 totalMicroseconds, std::vector<CTLInfo>& devices)
{
    Vedov::CMutexGuard guard(m_lock);
    unsigned char command[8];
    unsigned short id = nextRequestId();
    GigeCore::writeCommandHeader(command, gvcpFlagAck | gvcpFlagBroadcast, gvcpDiscoveryCmd, 0, id);
    uint64 const wait = m_timeout;
    Channel channel(*this, &m_remote);
    DiscoveryList list{&devices};
    GigeCore::discover(channel, command, sizeof command, id, totalMicroseconds, wait,
                       reinterpret_cast<unsigned char*>(m_buffer), m_bufferSize, takeDiscoveryAnswer, &list);
    m_timeout = wait;
    return true;
}

bool CGigEProtocol::forceIp(SGvcpForceIpCmd& command, SGvcpAckHeader& ack)
{
    Vedov::CMutexGuard guard(m_lock);
    command.header.key = gvcpKey;
    command.header.flags = gvcpFlagAck | gvcpFlagBroadcast;
    command.header.command = gvcpForceIpCmd;
    unsigned short id = command.header.reqId = nextRequestId();
    unsigned int oldRemote = m_remote.GetIp();
    unsigned int newRemote = command.ip;
    command.ip = order().toNet32(command.ip);
    command.mask = order().toNet32(command.mask);
    command.gateway = order().toNet32(command.gateway);
    convertCmdHeader(command.header);
    // A copy, because setLocalAddr may assign m_localIp while still holding the pointer passed to
    // it. Both setters lock m_lock again under this guard, so the mutex has to be recursive.
    std::string localIp = m_localIp;
    setLocalAddr(localIp.c_str(), m_localPort);
    // A camera whose address does not fit this network cannot be reached at it, so the command
    // goes to everyone, and the last argument below accepts an answer from any sender.
    setRemoteAddr("255.255.255.255", gvcpPort);
    GigeCore::GvcpOutcome outcome =
        exchangeRaw(reinterpret_cast<unsigned char const*>(&command), sizeof command, id, gvcpForceIpAck, true);
    SGvcpAckHeader header{};
    bool answered = outcome.answered;
    if (answered) {
        readAckHeader(m_buffer, header);
        ack = header;
    } else {
        ack.status = gvcpStatusNoAnswer;
    }
    bool ok = answered && header.status == 0;
    // Later commands follow the camera to its new address after success and return to the former
    // one otherwise, on gvcpPort in both cases.
    m_remote = Netkit::CSockAddrIPv4(ok ? newRemote : oldRemote, gvcpPort);
    m_sock.SetRemote(&m_remote);
    return ok;
}

bool CGigEProtocol::sendResend(SGvcpResendCmd& command)
{
    // A resend has no answer: it never waits behind an exchange that does.
    Vedov::CMutexGuard guard(m_sendLock);
    command.header.key = gvcpKey;
    command.header.command = gvcpResendCmd;
    command.header.reqId = nextRequestId();
    // header.length comes from the caller and decides how much of the structure is sent: 12 gives
    // 20 bytes. It is read before the conversion, and a length reaching past the structure is
    // refused.
    unsigned int bytes = 8u + command.header.length;
    if (bytes > sizeof command)
        return false;
    command.channel = order().toNet16(command.channel);
    command.blockId16 = order().toNet16(command.blockId16);
    command.firstPacket = order().toNet32(command.firstPacket);
    command.lastPacket = order().toNet32(command.lastPacket);
    command.blockIdHigh = order().toNet32(command.blockIdHigh);
    command.blockIdLow = order().toNet32(command.blockIdLow);
    convertCmdHeader(command.header);
    for (unsigned short attempt = 0; attempt < m_attempts; ++attempt)
        if (sendData(reinterpret_cast<char*>(&command), bytes, &m_remote) == static_cast<int>(bytes))
            return true;
    return false;
}

// Returns the number of events and fills ack in network order, ready to send. A command of neither
// event kind leaves acknowledge 0, which tells recvEvent to send nothing. payload may be null;
// otherwise it needs room for length - 8 bytes.
int CGigEProtocol::parseEvent(unsigned char const* data, unsigned int length, SGvcpAckHeader& ack,
                              unsigned char* payload, unsigned int* payloadLength, bool* extendedIds)
{
    if (data == nullptr || length < 8)
        return 0;
    std::uint8_t flags = data[1];
    std::uint16_t command = net16At(data + 2);
    std::memset(&ack, 0, sizeof ack);
    // The id goes back exactly as it came.
    std::memcpy(&ack.ackId, data + 6, 2);
    // In an event command this flag bit marks the longer event layout, not a broadcast. A payload
    // of 48 bytes is two events of 24 with it and three of 16 without.
    bool extended = (flags & gvcpFlagBroadcast) != 0;
    if (extendedIds)
        *extendedIds = extended;
    unsigned int bytes = length - 8;
    if (payloadLength)
        *payloadLength = bytes;
    if (command == gvcpEventCmd) {
        ack.acknowledge = order().toNet16(gvcpEventAck);
        if (payload)
            std::memcpy(payload, data + 8, bytes);
        return static_cast<int>(extended ? bytes / 24 : bytes / 16);
    }
    if (command == gvcpEventDataCmd) {
        ack.acknowledge = order().toNet16(gvcpEventDataAck);
        if (payload)
            std::memcpy(payload, data + 8, bytes);
        return 1;
    }
    return 0;
}

// Waits up to m_timeout for one datagram and returns the number of events in it; 0 also stands for
// nothing received or a sender other than the camera. payload, if given, needs room for 568 bytes,
// the 576 of the datagram less its header.
int CGigEProtocol::recvEvent(unsigned char* payload, unsigned int* payloadLength, bool* extendedIds)
{
    unsigned char datagram[576];
    std::memset(datagram, 0, sizeof datagram);
    Netkit::CSockAddrIPv4 from;
    int n = recvData(reinterpret_cast<char*>(datagram), sizeof datagram, &from);
    if (n <= 0)
        return 0;
    // A datagram from anyone but the camera is no event of the camera's and
    // gets no acknowledge.
    if (m_eventSource.GetIp() != 0 && from.GetIp() != m_eventSource.GetIp())
        return 0;
    SGvcpAckHeader ack;
    int items = parseEvent(datagram, static_cast<unsigned int>(n), ack, payload, payloadLength, extendedIds);
    // The acknowledge goes to the address and port the event came from, not to m_remote.
    if (ack.acknowledge != 0)
        sendData(reinterpret_cast<char*>(&ack), sizeof ack, &from);
    return items;
}

}  // namespace VQGenTL
}  // namespace Corvane
