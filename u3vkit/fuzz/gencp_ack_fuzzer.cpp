// What comes back on the control channel, and the driver's notification
// record. The answers drive a read-memory and a write-memory command through
// the protocol's own loop (pending acknowledges and all): a command that
// reports success must have been answered by an acknowledge of its own kind
// and request id with status 0.
//
// Input: one control byte, then answers, each a length byte and that many
// bytes (up to the receive buffer). Bit 0 of an answer's length byte puts
// the request id of the command in flight into the answer.

#include "u3vkit/U3VProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace Corvane::VQGenTL;

namespace {

class CScriptedProtocol : public CU3VProtocol {
public:
    CScriptedProtocol(std::uint8_t const* data, std::size_t size) : m_data(data), m_size(size) {}

    int sendData(void* buffer, std::uint32_t length, U3VHandle) override
    {
        if (length < sizeof(SU3VCommandHeader))
            __builtin_trap();
        std::memcpy(&m_sent, buffer, sizeof m_sent);
        return 0;
    }
    int recvData(void* buffer, std::uint32_t capacity, U3VHandle) override
    {
        if (m_size == 0)
            return -1;
        std::uint8_t const control = m_data[0];
        std::size_t length = control * 5u;
        ++m_data;
        --m_size;
        if (length > m_size)
            length = m_size;
        if (length > capacity)
            length = capacity;
        std::memcpy(buffer, m_data, length);
        if ((control & 1) && capacity >= sizeof(SU3VAckHeader))
            std::memcpy(static_cast<std::uint8_t*>(buffer) + 10, &m_sent.requestId, 2);
        m_data += length;
        m_size -= length;
        return 0;
    }

    SU3VCommandHeader m_sent{};

private:
    std::uint8_t const* m_data;
    std::size_t m_size;
};

void checkAck(bool ok, SU3VAckHeader const& ack, std::uint16_t expected, SU3VCommandHeader const& sent)
{
    // An acknowledge's prefix is not looked at (a pending one's is).
    if (ok && (ack.commandId != expected || ack.status != 0 || ack.requestId != sent.requestId))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::uint16_t pending = 0;
    for (std::uint16_t expected : {std::uint16_t(0x0801), std::uint16_t(0x0803)})
        u3vClassifyAnswer(data, size, 0x1001, expected, &pending);
    if (size >= 2)
        u3vStatusToError(static_cast<unsigned int>(data[0] | (data[1] << 8)));
    SU3VNotification notification;
    u3vDecodeNotification(data, size, notification);

    CScriptedProtocol protocol(data, size);
    protocol.setTimeout(1000);
    SU3VReadMemCmd read{};
    read.address = 0x1000;
    read.readLength = 64;
    SU3VReadMemAck readAck{};
    bool ok = protocol.readMemory(read, readAck);
    checkAck(ok, readAck.header, u3vReadMemAck, protocol.m_sent);
    SU3VWriteMemCmd write{};
    write.header.length = 12;
    write.address = 0x2000;
    SU3VWriteMemAck writeAck{};
    ok = protocol.writeMemory(write, writeAck);
    checkAck(ok, writeAck.header, u3vWriteMemAck, protocol.m_sent);
    return 0;
}
