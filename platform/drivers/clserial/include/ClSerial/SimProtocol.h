#pragma once

// The line protocol of the simulated Camera Link cameras. A request is one
// write: a fixed head and its payload; the answer is a status, a length and
// the answer's bytes. Every request carries the time-out its sender was
// given, so that a test can see which time-out reached the line.

#include <cstdint>
#include <cstring>
#include <string>

namespace ClSerial {

enum ESimOp : std::uint8_t {
    opProbe = 1,         // payload: device-id template; answer: cookie (4 bytes), device id
    opXmlIds = 2,        // answer: the XML id text
    opXmlSize = 3,       // payload: XML id; answer: size (4 bytes)
    opXmlRead = 4,       // address: offset, count: bytes; answer: the bytes
    opRead = 5,          // address, count; answer: the bytes
    opWrite = 6,         // address, payload: the bytes
    opGetBaud = 7,       // answer: current rate bit (4 bytes)
    opGetSupported = 8,  // answer: supported rate bits (4 bytes)
    opSetBaud = 9        // count: the new rate bit
};

struct SSimRequestHead {
    std::uint8_t op;
    std::uint32_t timeoutMs;
    std::uint32_t cookie;
    std::uint64_t address;
    std::uint32_t count;
    std::uint32_t payloadLength;
};

enum : unsigned int { simRequestHeadSize = 25, simAnswerHeadSize = 8 };

inline std::string encodeRequest(SSimRequestHead head, void const* payload)
{
    std::string frame(simRequestHeadSize, '\0');
    char* p = &frame[0];
    std::memcpy(p, &head.op, 1);
    std::memcpy(p + 1, &head.timeoutMs, 4);
    std::memcpy(p + 5, &head.cookie, 4);
    std::memcpy(p + 9, &head.address, 8);
    std::memcpy(p + 17, &head.count, 4);
    std::memcpy(p + 21, &head.payloadLength, 4);
    if (head.payloadLength)
        frame.append(static_cast<char const*>(payload), head.payloadLength);
    return frame;
}

// False for a frame too short for its own head and payload.
inline bool decodeRequest(char const* frame, std::size_t size, SSimRequestHead& head, std::string& payload)
{
    if (size < simRequestHeadSize)
        return false;
    std::memcpy(&head.op, frame, 1);
    std::memcpy(&head.timeoutMs, frame + 1, 4);
    std::memcpy(&head.cookie, frame + 5, 4);
    std::memcpy(&head.address, frame + 9, 8);
    std::memcpy(&head.count, frame + 17, 4);
    std::memcpy(&head.payloadLength, frame + 21, 4);
    if (size - simRequestHeadSize != head.payloadLength)
        return false;
    payload.assign(frame + simRequestHeadSize, head.payloadLength);
    return true;
}

inline std::string encodeAnswer(std::int32_t status, std::string const& data)
{
    std::string frame(simAnswerHeadSize, '\0');
    std::uint32_t length = static_cast<std::uint32_t>(data.size());
    std::memcpy(&frame[0], &status, 4);
    std::memcpy(&frame[4], &length, 4);
    return frame + data;
}

}  // namespace ClSerial
