#pragma once

// GVCP framing as both SDKs read and write it: big-endian fields, the
// 8-byte command and acknowledge headers and the discovery answer's layout.

#include <cstddef>
#include <cstdint>
#include <string>

namespace GigeCore {

enum : std::uint16_t {
    kGvcpPort = 3956,
    kGvcpDiscoveryCmd = 0x0002,
    kGvcpDiscoveryAck = 0x0003,
    kGvcpPendingAck = 0x0089,
    kGvcpNoAnswer = 0x9000,
};

enum : unsigned int { kGvcpDiscoveryAckSize = 256 };

inline std::uint16_t get16(unsigned char const* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t get32(unsigned char const* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}
inline void put16(unsigned char* p, unsigned int v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
inline void put32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

struct GvcpAck {
    std::uint16_t status = 0;
    std::uint16_t acknowledge = 0;
    std::uint16_t length = 0;
    std::uint16_t ackId = 0;
};

// False for a datagram too short to hold a header.
bool readAck(unsigned char const* data, std::size_t size, GvcpAck& ack);

// Key 0x42, flags, command, payload length and request id.
void writeCommandHeader(unsigned char* p, std::uint8_t flags, std::uint16_t command, std::uint16_t length,
                        std::uint16_t id);

// The fields of a discovery answer. Text fields end at their first zero
// byte and never run past their width.
struct GvcpDiscoveryAnswer {
    unsigned int versionMajor = 0, versionMinor = 0;
    unsigned char mac[6] = {};
    std::uint32_t ip = 0, mask = 0, gateway = 0;  // host order
    std::string vendor, model, version, info, serial, userName;
};

// Reads the 256-byte layout; bytes a shorter answer lacks read as zero.
// True only when the whole layout arrived.
bool readDiscoveryAnswer(unsigned char const* data, std::size_t size, GvcpDiscoveryAnswer& answer);

// What an acknowledge's status means to both SDKs: the error code each
// leaves as the last error, and its text. A status not listed is a
// generic error.
struct GvcpStatusError {
    std::uint32_t code;
    char const* text;
};
GvcpStatusError gvcpStatusError(unsigned int status);
// The text of one of those codes; "Generic Error" for any other.
char const* gvcpErrorText(std::uint32_t code);

}  // namespace GigeCore
