#pragma once

// The transport's GVCP client: one UDP socket, one remote address, one
// request at a time. Requests are retried and wait for the acknowledge that
// carries their own id; a pending acknowledge extends the wait. The second
// use is the message channel, where the camera sends and the engine
// acknowledges.

#include "GenTL/TLInfo.h"

#include "gigecore/GvcpExchange.h"

#include "Netkit/Sock.h"
#include "Netkit/SockAddr.h"
#include "Vedov/Function.h"
#include "Vedov/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Corvane {
namespace VQGenTL {

unsigned short const kGvcpPort = 3956;
// What one request carries at most: 136 registers, 536 bytes of memory.
unsigned int const kGvcpMaxRegisters = 136;
// The longest wait (milliseconds) a pending acknowledge can add to a command.
unsigned int const kPendingLimitMs = 10000;
unsigned int const kGvcpMaxMemory = 536;
// Not a camera's status: the request got no acknowledge at all.
unsigned short const kGvcpNoAnswer = 0x9000;
unsigned short const kGvcpGenericError = 0x8FFF;

enum GvcpCommand {
    gvcpDiscoveryCmd = 0x0002,
    gvcpDiscoveryAck = 0x0003,
    gvcpForceIpCmd = 0x0004,
    gvcpForceIpAck = 0x0005,
    gvcpPacketResendCmd = 0x0040,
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
    gvcpEventDataAck = 0x00C3
};

// Flag bits of a command.
unsigned char const kGvcpAckRequired = 0x01;
unsigned char const kGvcpExtendedIds = 0x10;

struct GvcpAckHeader {
    unsigned short status;
    unsigned short acknowledge;
    unsigned short length;
    unsigned short ackId;
};

struct GvcpReadRegRequest {
    unsigned int count;
    unsigned char flag;
    unsigned int addresses[kGvcpMaxRegisters];
};
struct GvcpReadRegAnswer {
    unsigned int count;
    GvcpAckHeader header;
    unsigned int values[kGvcpMaxRegisters];
};
struct GvcpWriteRegRequest {
    unsigned int count;
    unsigned char flag;
    unsigned int addresses[kGvcpMaxRegisters];
    unsigned int values[kGvcpMaxRegisters];
};
// The index is that of the pair that failed (or the number written).
struct GvcpWriteAnswer {
    GvcpAckHeader header;
    unsigned short index;
};
struct GvcpReadMemRequest {
    unsigned char flag;
    unsigned int address;
    unsigned short count;
};
struct GvcpReadMemAnswer {
    GvcpAckHeader header;
    unsigned int address;
    unsigned int dataLength;
    unsigned char data[kGvcpMaxMemory];
};
struct GvcpWriteMemRequest {
    unsigned char flag;
    unsigned int address;
    unsigned int length;
    unsigned char data[kGvcpMaxMemory];
};
struct GvcpForceIpRequest {
    unsigned char mac[6];
    unsigned int ip;
    unsigned int mask;
    unsigned int gateway;
};
struct GvcpResendRequest {
    unsigned char flag;
    unsigned short channel;
    unsigned long long blockId;
    unsigned int firstPacket;
    unsigned int lastPacket;
};

// The wire forms, free of sockets so that they can be checked alone.
namespace Gvcp {

// False when fewer than 8 bytes came.
bool decodeAckHeader(unsigned char const* data, std::size_t size, GvcpAckHeader& header);
// The values of a read-register acknowledge of size bytes: never more
// than requested, nor than the datagram holds.
void readRegisterValues(unsigned char const* data, std::size_t size, unsigned int requested, GvcpReadRegAnswer& answer);
// The data of a successful read-memory acknowledge; false (status
// 0x8FFF) when it claims more than was asked for or than it holds.
bool readMemoryData(unsigned char const* data, std::size_t size, unsigned int requested, GvcpReadMemAnswer& answer);
// The camera record of a discovery acknowledge of size bytes; fields past
// the datagram's end read empty (zero).
CTLInfo discoveryRecord(unsigned char const* data, std::size_t size);
// The id that follows id: 0x1001 … 0xFFFF, then 0x1001 again.
unsigned short nextRequestId(unsigned short id);

// One record of an event or event-data command.
struct EventRecord {
    unsigned int size;
    unsigned short eventId;
    unsigned short channel;
    unsigned long long timestamp;
    char const* record;
};
// Splits payload (length bytes, count records) into its records. A record
// shorter than the event header (16 bytes, 24 with extended ids) is
// dropped. Returns the number of records handed to proc.
typedef void (*EventSink)(void* context, EventRecord const& record);
unsigned int decodeEvents(unsigned char const* payload, unsigned int length, unsigned int count, bool extended,
                          EventSink sink, void* context);

}  // namespace Gvcp

class CGigEProtocol {
public:
    CGigEProtocol();
    virtual ~CGigEProtocol();
    CGigEProtocol(CGigEProtocol const&) = delete;
    CGigEProtocol& operator=(CGigEProtocol const&) = delete;

    virtual int setRemoteAddr(char const* address, int port);
    virtual int setLocalAddr(char const* address, int port);
    virtual int sendData(char const* data, unsigned int length, Netkit::CSockAddr const* to);
    // Bytes received (0 for an empty datagram), or -1 on time-out and error.
    virtual int recvData(char* buffer, unsigned int length, Netkit::CSockAddr* from);

    void setTimeout(unsigned long long microseconds);
    unsigned long long getTimeout() const;
    // Host order; 0 while the socket has none.
    unsigned int getLocalIp();
    unsigned short getLocalPort();
    // The current destination, host order.
    unsigned int getRemoteIp() const;
    // When the camera last answered a request of this channel (on the
    // microsecond clock; 0 before its first answer).
    unsigned long long lastAnswerUs() const { return m_lastAnswerUs; }

    bool discovery(std::vector<CTLInfo>& devices);
    bool forceIp(GvcpForceIpRequest const& request, GvcpAckHeader& answer);
    // deadlineUs (on the microsecond clock, 0 for none): the read waits no
    // longer and sends nothing after it.
    bool readReg(GvcpReadRegRequest const& request, GvcpReadRegAnswer& answer, unsigned long long deadlineUs = 0);
    bool writeReg(GvcpWriteRegRequest const& request, GvcpWriteAnswer& answer);
    bool readMemory(GvcpReadMemRequest const& request, GvcpReadMemAnswer& answer);
    bool writeMemory(GvcpWriteMemRequest const& request, GvcpWriteAnswer& answer);
    bool packetResend(GvcpResendRequest const& request);
    // Waits up to the time-out for one event or event-data command from
    // source (host order; 0 takes any sender), acknowledges it and copies
    // its payload (at most 568 bytes) to data. Returns the number of
    // records, 0 when nothing usable came.
    unsigned int recvEvent(unsigned char* data, bool* extended, unsigned int* length, unsigned int source = 0);

private:
    class Exchange;
    unsigned short takeRequestId();
    // One request: sent, retried, and its acknowledge (code ack, the
    // request's id) left in the receive buffer. Its length in received.
    bool exchange(unsigned char const* command, unsigned int length, unsigned short ack, unsigned short id,
                  int& received, unsigned short& status, unsigned long long deadlineUs = 0);

    enum { kBufferSize = 1024 };
    unsigned char* m_buffer;
    unsigned int m_bufferSize;
    Netkit::CSockDgram m_sock;
    Netkit::CSockAddrIPv4 m_remote;
    Vedov::CMutex m_lock;
    Vedov::CMutex m_sendLock;
    std::atomic<unsigned short> m_requestId;
    unsigned short m_retries;
    // Read without the lock (by getTimeout), so kept atomic.
    std::atomic<unsigned long long> m_timeout;
    // What the exchanges have learned of the link to the camera.
    GigeCore::GvcpLinkModel m_link;
    std::atomic<unsigned long long> m_lastAnswerUs{0};
};

}  // namespace VQGenTL
}  // namespace Corvane
