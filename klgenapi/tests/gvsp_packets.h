#pragma once

// GVSP packets as a camera sends them, for the stream tests.

#include "Vedov/Config.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace KlgGvsp {

using Corvane::Vedov::UInt64;

typedef std::vector<unsigned char> Bytes;

inline void put16(Bytes& b, std::size_t at, unsigned int v)
{
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}
inline void put32(Bytes& b, std::size_t at, unsigned int v)
{
    put16(b, at, v >> 16);
    put16(b, at + 2, v & 0xFFFF);
}

// A GVSP packet: header of the standard or extended-id form, then body.
inline Bytes packet(UInt64 block, unsigned int id, unsigned int format, Bytes const& body, bool extended = false,
                    unsigned int status = 0)
{
    std::size_t const header = extended ? 20 : 8;
    // Made at its full size, body copied in place (a small vector grown by
    // insert draws a false array-bounds warning from GCC 12 at -O3).
    Bytes b(header + body.size(), 0);
    put16(b, 0, status);
    b[4] = static_cast<unsigned char>((extended ? 0x80 : 0) | format);
    if (extended) {
        put32(b, 8, static_cast<unsigned int>(block >> 32));
        put32(b, 12, static_cast<unsigned int>(block));
        put32(b, 16, id);
    } else {
        put16(b, 2, static_cast<unsigned int>(block));
        b[5] = static_cast<unsigned char>(id >> 16);
        b[6] = static_cast<unsigned char>(id >> 8);
        b[7] = static_cast<unsigned char>(id);
    }
    std::copy(body.begin(), body.end(), b.begin() + static_cast<std::ptrdiff_t>(header));
    return b;
}

inline Bytes leaderBody(unsigned int payloadType, unsigned int width, unsigned int height, UInt64 timestamp)
{
    Bytes b(36, 0);
    put16(b, 2, payloadType);
    put32(b, 4, static_cast<unsigned int>(timestamp >> 32));
    put32(b, 8, static_cast<unsigned int>(timestamp));
    put32(b, 12, 0x01080001);
    put32(b, 16, width);
    put32(b, 20, height);
    return b;
}

inline Bytes trailerBody(unsigned int payloadType, unsigned int sizeField = 0)
{
    Bytes b(8, 0);
    put16(b, 2, payloadType);
    put32(b, 4, sizeField);
    return b;
}

inline Bytes pattern(std::size_t size, unsigned int seed)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<unsigned char>(i * 7 + seed);
    return b;
}

}  // namespace KlgGvsp
