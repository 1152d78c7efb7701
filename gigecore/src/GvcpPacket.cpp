/*
 * Reads and writes the fixed layouts of GVCP packets and turns status codes into the library's
 * errors. Multi-byte fields go through the get and put helpers, so host byte order stays out of
 * this code. Lengths are checked before a header is read, and a discovery answer is first copied
 * into a zeroed buffer of full size. One table serves both the lookup by status and the lookup by
 * error code.
 */
#include "gigecore/GvcpPacket.h"

#include <algorithm>
#include <cstring>

namespace GigeCore {

namespace {

// A field that fills its whole width has no terminating zero, so width ends the scan as well.
std::string text(unsigned char const* p, std::size_t width)
{
    std::size_t n = 0;
    while (n < width && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<char const*>(p), n);
}

}  // namespace

// Reads the eight header bytes only: ack.length is what the packet claims and is not compared with
// size. On false, ack is left as it was.
bool readAck(unsigned char const* data, std::size_t size, GvcpAck& ack)
{
    if (data == nullptr || size < 8)
        return false;
    ack.status = get16(data);
    ack.acknowledge = get16(data + 2);
    ack.length = get16(data + 4);
    ack.ackId = get16(data + 6);
    return true;
}

// p needs room for eight bytes; length is written as given, and any payload is the caller's to add
// from p + 8.
void writeCommandHeader(unsigned char* p, std::uint8_t flags, std::uint16_t command, std::uint16_t length,
                        std::uint16_t id)
{
    p[0] = 0x42;
    p[1] = flags;
    put16(p + 2, command);
    put16(p + 4, length);
    put16(p + 6, id);
}

bool readDiscoveryAnswer(unsigned char const* data, std::size_t size, GvcpDiscoveryAnswer& answer)
{
    // Zeros stand in for whatever a short answer lacks, so the fixed offsets below stay readable.
    // The last field ends at 240 + 16 = 256, which the buffer must hold.
    unsigned char d[kGvcpDiscoveryAckSize] = {};
    if (data != nullptr)
        std::memcpy(d, data, std::min<std::size_t>(size, sizeof d));
    answer = GvcpDiscoveryAnswer();
    answer.versionMajor = get16(d + 8);
    answer.versionMinor = get16(d + 10);
    std::memcpy(answer.mac, d + 18, 6);
    answer.ip = get32(d + 44);
    answer.mask = get32(d + 60);
    answer.gateway = get32(d + 76);
    answer.vendor = text(d + 80, 32);
    answer.model = text(d + 112, 32);
    answer.version = text(d + 144, 32);
    answer.info = text(d + 176, 48);
    answer.serial = text(d + 224, 16);
    answer.userName = text(d + 240, 16);
    // A short answer yields false, though the fields that did arrive have been filled in.
    return data != nullptr && size >= kGvcpDiscoveryAckSize;
}

namespace {

struct StatusRow {
    unsigned int status;
    GvcpStatusError error;
};

// Error codes must stay distinct, since gvcpErrorText searches by them and takes the first match.
StatusRow const kStatusTable[] = {
    {0x0100, {0x20000004, "Resend packet"}},
    {0x8001, {0x20000001, "Not Support By The Device"}},
    // A code of its own: 1 is the register access's bad length.
    {0x8002, {0x20000015, "Invalid Parameter"}},
    {0x8003, {0x20000002, "Invalid Address"}},
    {0x8004, {0x20000005, "Address Register Write Protect"}},
    {0x8005, {0x20000007, "Bad Aligned Address"}},
    {0x8006, {0x20000006, "Access Denied"}},
    {0x8007, {0x20000008, "A Required Resource Is Not Currently Available"}},
    {0x800C, {0x20000003, "The Request Packet Is Not Available Anymore"}},
    {0x8FFF, {0x20000009, "Generic Error"}},
    {kGvcpNoAnswer, {0x20000011, "Command Timeout"}},
};

}  // namespace

GvcpStatusError gvcpStatusError(unsigned int status)
{
    for (StatusRow const& row : kStatusTable)
        if (row.status == status)
            return row.error;
    // A status without a row gets the same error as 0x8FFF.
    return GvcpStatusError{0x20000009, "Generic Error"};
}

// The text lives as long as the program, so the caller neither copies nor frees it.
char const* gvcpErrorText(std::uint32_t code)
{
    for (StatusRow const& row : kStatusTable)
        if (row.error.code == code)
            return row.error.text;
    return "Generic Error";
}

}  // namespace GigeCore
