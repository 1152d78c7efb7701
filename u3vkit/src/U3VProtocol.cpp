/*
 * Carries out register reads and writes over the USB3 Vision control channel and translates device
 * status values into error codes and texts. readMemory and writeMemory fill in the command header,
 * and runCommand adds prefix and request id, sends the command and receives until
 * u3vClassifyAnswer finds the matching acknowledge or the attempts run out. The receive buffer, id
 * counter and timeout are shared by all commands, so runCommand holds m_mutex for the whole
 * exchange and one command runs at a time.
 */
#include "u3vkit/U3VProtocol.h"

#include "GenTL/TLLog.h"

#include <cstring>

namespace Corvane {
namespace VQGenTL {

namespace {

struct StatusRow {
    unsigned int status;
    unsigned int code;
    char const* text;
};

// Searched in both directions, by status and by code, so both columns must stay free of
// duplicates; the first match wins.
StatusRow const kStatusTable[] = {
    {0x0100, 0x20000004, "Resend packet"},
    {0x8001, 0x20000001, "Not Support By The Device"},
    // A code of its own: 1 is the register access's bad length.
    {0x8002, 0x20000015, "Invalid Parameter"},
    {0x8003, 0x20000002, "Invalid Address"},
    {0x8004, 0x20000005, "Address Register Write Protect"},
    {0x8006, 0x20000006, "Access Denied"},
    {0x8005, 0x20000007, "Bad Aligned Address"},
    {0x8007, 0x20000008, "A Required Resource Is Not Currently Available"},
    {0x800C, 0x20000003, "The Request Packet Is Not Available Anymore"},
    {0x8FFF, 0x20000009, "Generic Error"},
    {0x9000, 0x20000011, "Command Timeout"},
};

std::uint64_t const kMinTimeout = 50000;

}  // namespace

// Meant for failures only: a status not in the table, 0 included, comes back as the generic error.
unsigned int u3vStatusToError(unsigned int status)
{
    for (auto const& row : kStatusTable)
        if (row.status == status)
            return row.code;
    return 0x20000009;
}

char const* u3vErrorText(unsigned int code)
{
    for (auto const& row : kStatusTable)
        if (row.code == code)
            return row.text;
    return "Generic Error";
}

EU3VAnswer u3vClassifyAnswer(std::uint8_t const* data, std::size_t length, std::uint16_t requestId,
                             std::uint16_t expectedCommand, std::uint16_t* pendingTimeout)
{
    if (!data || length < sizeof(SU3VAckHeader))
        return u3vAnswerOther;
    SU3VAckHeader header;
    std::memcpy(&header, data, sizeof header);
    // Checked before the pending test, so a late answer to an earlier command, pending or not,
    // cannot affect the current one.
    if (header.requestId != requestId)
        return u3vAnswerOther;
    if (header.prefix == u3vPrefix && header.commandId == u3vPendingAck) {
        if (pendingTimeout) {
            std::uint16_t timeout = 0;
            // An answer too short for the full pending record reports a timeout of 0.
            if (length >= sizeof(SU3VPendingAck))
                std::memcpy(&timeout, data + 14, 2);
            *pendingTimeout = timeout;
        }
        return u3vAnswerPending;
    }
    return header.commandId == expectedCommand ? u3vAnswerAck : u3vAnswerOther;
}

CU3VProtocol::CU3VProtocol()
    : m_recvBuffer(new std::uint8_t[u3vAckBufferSize]), m_recvBufferSize(u3vAckBufferSize), m_requestId(0x1001),
      m_attempts(1), m_timeout(kMinTimeout), m_handle(nullptr)
{}

CU3VProtocol::~CU3VProtocol() { delete[] m_recvBuffer; }

int CU3VProtocol::sendData(void* buffer, std::uint32_t length, U3VHandle handle)
{
    // The timeout is kept in microseconds but handed over in milliseconds: 50000 becomes 50.
    SU3VControlTransfer transfer = {length, static_cast<std::uint32_t>(m_timeout / 1000), buffer};
    return U3V_controlSendData(handle, &transfer);
}

int CU3VProtocol::recvData(void* buffer, std::uint32_t capacity, U3VHandle handle)
{
    SU3VControlTransfer transfer = {capacity, static_cast<std::uint32_t>(m_timeout / 1000), buffer};
    return U3V_controlRecvData(handle, &transfer);
}

// Raises smaller values to the 50 ms minimum. The lock makes it wait for a running command, which
// would otherwise overwrite the new value when it restores its own.
void CU3VProtocol::setTimeout(std::uint64_t microseconds)
{
    Vedov::CMutexGuard guard(m_mutex);
    m_timeout = microseconds < kMinTimeout ? kMinTimeout : microseconds;
}

std::uint16_t CU3VProtocol::nextRequestId()
{
    std::uint16_t id = m_requestId++;
    // After 0xFFFF the counter wraps to 0 and restarts at 0x1001, so 0 is not used as an id. The
    // caller must hold m_mutex.
    if (m_requestId == 0)
        m_requestId = 0x1001;
    return id;
}

bool CU3VProtocol::readEvent(void*) { return false; }

bool CU3VProtocol::runCommand(SU3VCommandHeader& header, std::uint16_t expectedAck, void* ack, std::uint32_t ackSize,
                              char const* pendingLog)
{
    Vedov::CMutexGuard guard(m_mutex);
    header.prefix = u3vPrefix;
    header.requestId = nextRequestId();
    std::uint16_t const requestId = header.requestId;
    std::uint64_t const saved = m_timeout;
    bool received = false;
    bool answered = false;
    for (unsigned int attempt = 0; attempt < m_attempts && !answered; ++attempt) {
        // The command is sent again only while nothing at all has been received; after any answer,
        // further attempts just listen.
        if (!received)
            sendData(&header, static_cast<std::uint32_t>(sizeof header) + header.length, m_handle);
        for (;;) {
            // The whole buffer is classified, not just the received length, so bytes of an earlier
            // answer must not remain.
            std::memset(m_recvBuffer, 0, m_recvBufferSize);
            if (recvData(m_recvBuffer, m_recvBufferSize, m_handle) != 0)
                break;
            received = true;
            std::uint16_t pending = 0;
            EU3VAnswer kind = u3vClassifyAnswer(m_recvBuffer, m_recvBufferSize, requestId, expectedAck, &pending);
            if (kind == u3vAnswerPending) {
                // The device asks for more time in milliseconds. With saved at 50000, a pending
                // value of 200 gives (200 + 10) * 1000 = 210000 microseconds, while 30 changes
                // nothing.
                if (static_cast<std::uint64_t>(pending) * 1000 > saved)
                    m_timeout = (static_cast<std::uint64_t>(pending) + 10) * 1000;
                GENTL_LOG(2, "CU3VProtocol::runCommand", "%s", pendingLog);
                continue;
            }
            if (kind == u3vAnswerAck) {
                std::memcpy(ack, m_recvBuffer, ackSize);
                answered = true;
            }
            break;
        }
    }
    // The extension applies to this command only.
    m_timeout = saved;
    SU3VAckHeader result;
    std::memcpy(&result, ack, sizeof result);
    if (!received) {
        // Lets the caller tell a silent device from one that answered with an error status.
        result.status = u3vStatusNoAnswer;
        std::memcpy(ack, &result, sizeof result);
    }
    return answered && result.status == 0;
}

bool CU3VProtocol::readMemory(SU3VReadMemCmd& command, SU3VReadMemAck& ack)
{
    command.header.flags = u3vFlagAckRequested;
    command.header.commandId = u3vReadMemCmd;
    // Payload bytes after the header; runCommand sends the header plus this many.
    command.header.length = 12;
    return runCommand(command.header, u3vReadMemAck, &ack, sizeof ack, "receive panding timeout\n");
}

bool CU3VProtocol::writeMemory(SU3VWriteMemCmd& command, SU3VWriteMemAck& ack)
{
    // Flags and length go out as the caller set them, since the payload size depends on the data
    // written.
    command.header.commandId = u3vWriteMemCmd;
    return runCommand(command.header, u3vWriteMemAck, &ack, sizeof ack, "receive panding timeout \n");
}

}  // namespace VQGenTL
}  // namespace Corvane
