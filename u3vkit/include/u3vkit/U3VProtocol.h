#pragma once

// The USB3 Vision control channel: GenCP read-memory and write-memory
// commands over the driver's control transfers, one command at a time,
// with the pending acknowledge that extends the wait.

#include "u3vkit/U3VDriver.h"

#include "Vedov/Mutex.h"

#include <cstdint>

namespace Corvane {
namespace VQGenTL {

enum : std::uint32_t { u3vPrefix = 0x43563355 };
enum : std::uint16_t {
    u3vFlagAckRequested = 0x4000,
    u3vReadMemCmd = 0x0800,
    u3vReadMemAck = 0x0801,
    u3vWriteMemCmd = 0x0802,
    u3vWriteMemAck = 0x0803,
    u3vPendingAck = 0x0805
};
enum : std::uint16_t { u3vStatusNoAnswer = 0x9000 };
enum : unsigned int { u3vMaxData = 1024, u3vAckBufferSize = 1036 };

#pragma pack(push, 1)
struct SU3VCommandHeader {
    std::uint32_t prefix;
    std::uint16_t flags;
    std::uint16_t commandId;
    std::uint16_t length;
    std::uint16_t requestId;
};
struct SU3VAckHeader {
    std::uint32_t prefix;
    std::uint16_t status;
    std::uint16_t commandId;
    std::uint16_t length;
    std::uint16_t requestId;
};
struct SU3VReadMemCmd {
    SU3VCommandHeader header;
    std::uint64_t address;
    std::uint16_t reserved;
    std::uint16_t readLength;
};
struct SU3VReadMemAck {
    SU3VAckHeader header;
    std::uint8_t data[u3vMaxData];
};
struct SU3VWriteMemCmd {
    SU3VCommandHeader header;
    std::uint64_t address;
    std::uint8_t data[u3vMaxData];
};
struct SU3VWriteMemAck {
    SU3VAckHeader header;
    std::uint16_t reserved;
    std::uint16_t bytesWritten;
};
struct SU3VPendingAck {
    SU3VAckHeader header;
    std::uint16_t reserved;
    std::uint16_t timeout;
};
#pragma pack(pop)
static_assert(sizeof(SU3VReadMemCmd) == 24, "read command");
static_assert(sizeof(SU3VReadMemAck) == u3vAckBufferSize, "read acknowledge");
static_assert(sizeof(SU3VWriteMemAck) == 16, "write acknowledge");

// Status of an acknowledge to the library's error code, and a code's text.
unsigned int u3vStatusToError(unsigned int status);
char const* u3vErrorText(unsigned int code);

// What kind of answer a received control buffer holds for the command
// with this request id.
enum EU3VAnswer { u3vAnswerOther = 0, u3vAnswerPending = 1, u3vAnswerAck = 2 };
EU3VAnswer u3vClassifyAnswer(std::uint8_t const* data, std::size_t length, std::uint16_t requestId,
                             std::uint16_t expectedCommand, std::uint16_t* pendingTimeout);

class CU3VProtocol {
public:
    CU3VProtocol();
    virtual ~CU3VProtocol();
    CU3VProtocol(CU3VProtocol const&) = delete;
    CU3VProtocol& operator=(CU3VProtocol const&) = delete;

    virtual int sendData(void* buffer, std::uint32_t length, U3VHandle handle);
    virtual int recvData(void* buffer, std::uint32_t capacity, U3VHandle handle);

    bool readMemory(SU3VReadMemCmd& command, SU3VReadMemAck& ack);
    bool writeMemory(SU3VWriteMemCmd& command, SU3VWriteMemAck& ack);
    void setTimeout(std::uint64_t microseconds);
    std::uint64_t getTimeout() const { return m_timeout; }
    void setHandle(U3VHandle handle) { m_handle = handle; }
    U3VHandle getHandle() const { return m_handle; }
    std::uint16_t nextRequestId();
    // The event channel does not pass through the driver: never an event.
    bool readEvent(void* buffer);

private:
    bool runCommand(SU3VCommandHeader& header, std::uint16_t expectedAck, void* ack, std::uint32_t ackSize,
                    char const* pendingLog);

    std::uint8_t* m_recvBuffer;
    std::uint32_t m_recvBufferSize;
    Vedov::CMutex m_mutex;
    std::uint16_t m_requestId;
    std::uint16_t m_attempts;
    std::uint64_t m_timeout;
    U3VHandle m_handle;
};

}  // namespace VQGenTL
}  // namespace Corvane
