#pragma once

// The GVCP client: command/acknowledge exchanges with a GigE Vision camera
// over one UDP socket, with request ids, retries and pending
// acknowledges, plus discovery, force IP, packet resend and the receiving
// side of the message channel. Also the byte-order and address helpers of
// the GigE transport.

#include "GenTL/TLInfo.h"
#include "gigecore/GvcpExchange.h"
#include "Netkit/Sock.h"
#include "Netkit/SockAddr.h"
#include "Vedov/Config.h"
#include "Vedov/Mutex.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvane {
namespace VQGenTL {

typedef Vedov::UInt64 uint64;

class CByteOrder {
public:
    static CByteOrder& instance();

    std::uint16_t toNet16(std::uint16_t v) const;
    std::uint32_t toNet32(std::uint32_t v) const;
    std::uint64_t toNet64(std::uint64_t v) const;
    std::uint16_t fromNet16(std::uint16_t v) const { return toNet16(v); }
    std::uint32_t fromNet32(std::uint32_t v) const { return toNet32(v); }
    std::uint64_t fromNet64(std::uint64_t v) const { return toNet64(v); }

private:
    CByteOrder() : m_bigEndian(0) {}
    int m_bigEndian;
};

// Dotted decimal of a host-order address; null when buffer is null or
// shorter than 16.
char* ipToString(unsigned int ip, char* buffer, unsigned int size);
bool isValidSubnetMask(unsigned int maskInNetworkOrder);
unsigned int ipStringToHost(char const* text);
// The platform's inet_addr: the address in network order.
unsigned int ipStringToNet(char const* text);
// Four parts of one to three decimal digits each, none above 255.
bool isValidIpFormat(std::string const& text, bool allowZeroFirst);
bool isUnicastIp(std::string const& text);
void splitString(std::string const& text, char const* delimiter, std::vector<std::string>& parts);
// The first-URL text "Local:NAME;ADDRESS;SIZE" (hexadecimal numbers).
bool parseFirstUrl(char const* text, std::string& name, unsigned int& address, unsigned int& size);
uint64 elapsedMicroseconds(uint64 const* start, uint64 const* end);

enum {
    gvcpPort = 3956,
    gvcpKey = 0x42,
    gvcpFlagAck = 0x01,
    gvcpFlagExtendedIds = 0x08,
    gvcpFlagBroadcast = 0x10,
    gvcpDiscoveryCmd = 0x0002,
    gvcpDiscoveryAck = 0x0003,
    gvcpForceIpCmd = 0x0004,
    gvcpForceIpAck = 0x0005,
    gvcpResendCmd = 0x0040,
    gvcpReadRegCmd = 0x0080,
    gvcpReadRegAck = 0x0081,
    gvcpWriteRegCmd = 0x0082,
    gvcpWriteRegAck = 0x0083,
    gvcpReadMemCmd = 0x0084,
    gvcpReadMemAck = 0x0085,
    gvcpWriteMemCmd = 0x0086,
    gvcpWriteMemAck = 0x0087,
    gvcpPendingAck = 0x0089,
    gvcpEventCmd = 0x00C0,
    gvcpEventAck = 0x00C1,
    gvcpEventDataCmd = 0x00C2,
    gvcpEventDataAck = 0x00C3,
    // Written into an acknowledge when nothing at all came back.
    gvcpStatusNoAnswer = 0x9000,
    // The longest wait (milliseconds) a pending acknowledge can add to a command.
    gvcpPendingLimitMs = 10000,
    // Bits of the GVCP capability register (0x0934), counted from its lowest.
    gvcpCapConcatenation = 1u << 0,
    gvcpCapPacketResend = 1u << 2
};

// Headers as the caller sees them, fields in host order until sent.
struct SGvcpCmdHeader {
    std::uint8_t key;
    std::uint8_t flags;
    std::uint16_t command;
    std::uint16_t length;
    std::uint16_t reqId;
};
struct SGvcpAckHeader {
    std::uint16_t status;
    std::uint16_t acknowledge;
    std::uint16_t length;
    std::uint16_t ackId;
};

// A GVCP datagram never exceeds 576 bytes on the wire, 548 of them GVCP.
enum { gvcpMaxDatagram = 552, gvcpMaxRegisters = 67, gvcpMaxMemory = 536 };

// Register commands: count, then the datagram (addresses, or address and
// value pairs). Values stay in network order both ways.
struct SGvcpRegCmd {
    std::uint32_t count;
    SGvcpCmdHeader header;
    std::uint32_t payload[(gvcpMaxDatagram - 8) / 4];
};
struct SGvcpRegAck {
    std::uint32_t count;
    SGvcpAckHeader header;
    std::uint32_t payload[(gvcpMaxDatagram - 8) / 4];
};
// Memory commands: address, then the byte count (read) or the data (write).
struct SGvcpMemCmd {
    SGvcpCmdHeader header;
    std::uint32_t address;
    std::uint8_t data[gvcpMaxDatagram - 12];
};
struct SGvcpMemAck {
    SGvcpAckHeader header;
    std::uint32_t address;
    std::uint8_t data[gvcpMaxDatagram - 12];
};
struct SGvcpForceIpCmd {
    SGvcpCmdHeader header;
    std::uint8_t reserved1[2];
    std::uint8_t mac[6];
    std::uint8_t reserved2[12];
    std::uint32_t ip;
    std::uint8_t reserved3[12];
    std::uint32_t mask;
    std::uint8_t reserved4[12];
    std::uint32_t gateway;
};
struct SGvcpResendCmd {
    SGvcpCmdHeader header;
    std::uint16_t channel;
    std::uint16_t blockId16;
    std::uint32_t firstPacket;
    std::uint32_t lastPacket;
    // The 64-bit block id of the extended form, high word first.
    std::uint32_t blockIdHigh;
    std::uint32_t blockIdLow;
};
static_assert(sizeof(SGvcpResendCmd) == 28, "resend command layout");
static_assert(sizeof(SGvcpForceIpCmd) == 64, "force IP command layout");
static_assert(sizeof(SGvcpMemCmd) == gvcpMaxDatagram, "memory command layout");

class CGigEProtocol {
public:
    CGigEProtocol();
    virtual ~CGigEProtocol();
    CGigEProtocol(CGigEProtocol const&) = delete;
    CGigEProtocol& operator=(CGigEProtocol const&) = delete;

    virtual int setRemoteAddr(char const* ip, unsigned short port);
    virtual int setLocalAddr(char const* ip, unsigned short port);
    virtual int sendData(char const* data, unsigned int length, Netkit::CSockAddr const* to);
    // Bytes received (0 for an empty datagram), or -1 on time-out and error.
    virtual int recvData(char* buffer, unsigned int length, Netkit::CSockAddr* from);

    unsigned short nextRequestId();
    void setTimeout(uint64 microseconds);
    uint64 getTimeout() const { return m_timeout; }
    unsigned short getLocalPort();
    unsigned int getLocalIp();
    unsigned int getRemoteIp() const { return m_remote.GetIp(); }
    // When the camera last answered a command of this channel (on the
    // microsecond clock; 0 before its first answer).
    uint64 lastAnswerUs() const { return m_lastAnswerUs; }

    bool discovery(uint64 totalMicroseconds, std::vector<CTLInfo>& devices);
    bool forceIp(SGvcpForceIpCmd& command, SGvcpAckHeader& ack);
    // deadlineUs (on the microsecond clock, 0 for none): the read waits no
    // longer and sends nothing after it.
    bool readReg(SGvcpRegCmd& command, SGvcpRegAck& ack, uint64 deadlineUs = 0);
    bool writeReg(SGvcpRegCmd& command, SGvcpRegAck& ack);
    // command.data starts with the 16-bit reserved field and the 16-bit
    // byte count; ack.header.length tells what came back.
    bool readMemory(SGvcpMemCmd& command, SGvcpMemAck& ack);
    bool writeMemory(SGvcpMemCmd& command, SGvcpMemAck& ack);
    bool sendResend(SGvcpResendCmd& command);
    // The only sender recvEvent takes events from (the camera's address).
    void setEventSource(char const* ip);
    // Returns the number of event items (0 when nothing usable arrived).
    int recvEvent(unsigned char* payload, unsigned int* payloadLength, bool* extendedIds);

    // The parsers, open to the fuzzers.
    static bool parseDiscoveryAck(unsigned char const* data, unsigned int length, CTLInfo& info);
    // Copies an expected acknowledge of n received bytes into its record
    // (SGvcpRegAck for kinds 0 and 1, SGvcpMemAck for 2 and 3), never
    // reading past what arrived; the header keeps the length the camera
    // claimed.
    static void copyAcknowledge(unsigned char const* data, unsigned int n, SGvcpAckHeader const& header, int kind,
                                void* ack);
    static int parseEvent(unsigned char const* data, unsigned int length, SGvcpAckHeader& ack, unsigned char* payload,
                          unsigned int* payloadLength, bool* extendedIds);

    enum ExchangeKind { exReadReg, exWriteReg, exReadMem, exWriteMem };

private:
    class Channel;
    bool exchange(char* command, unsigned int commandBytes, unsigned short reqId, unsigned short expectedAck,
                  ExchangeKind kind, void* ack, uint64 deadlineUs = 0);
    // The exchange of the core, on this object's socket; the answer (if
    // any) is left in the receive buffer. repeatable: see
    // GigeCore::GvcpRequest.
    GigeCore::GvcpOutcome exchangeRaw(unsigned char const* command, unsigned int commandBytes, unsigned short reqId,
                                      unsigned short expectedAck, bool anySender, uint64 deadlineUs = 0,
                                      bool repeatable = false);

    char* m_buffer;
    unsigned int m_bufferSize;
    Netkit::CSockDgram m_sock;
    Netkit::CSockAddrIPv4 m_remote;
    Netkit::CSockAddrIPv4 m_eventSource;
    Vedov::CMutex m_lock;
    Vedov::CMutex m_sendLock;
    std::atomic<unsigned short> m_nextId;
    unsigned short m_attempts;
    // Read by getTimeout and the receive waits without the lock.
    std::atomic<uint64> m_timeout;
    std::string m_localIp;
    unsigned short m_localPort;
    // Size of the last datagram the current exchange received.
    unsigned int m_received;
    // What the exchanges have learned of the link to the camera.
    GigeCore::GvcpLinkModel m_link;
    std::atomic<uint64> m_lastAnswerUs{0};
};

namespace Detail {
// Waits until fd is readable: 1 readable, 0 time-out, -1 error.
int waitReadable(int fd, uint64 microseconds);
unsigned int inetAddr(char const* text);
}  // namespace Detail

}  // namespace VQGenTL
}  // namespace Corvane
