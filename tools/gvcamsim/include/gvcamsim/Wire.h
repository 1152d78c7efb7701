// Big-endian fields as GVCP and GVSP carry them, little-endian ones as zip does.
#pragma once

#include <cstdint>
#include <vector>

namespace gvcamsim {

// Bytes are joined by shifts, so host byte order and alignment of p do not matter.
inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t get32(const uint8_t* p)
{
    // Widened before the shift: a byte promoted to signed int could overflow when moved up 24
    // bits.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
inline uint64_t get64(const uint8_t* p) { return static_cast<uint64_t>(get32(p)) << 32 | get32(p + 4); }

inline void put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
}
inline void put32(std::vector<uint8_t>& v, uint32_t x)
{
    put16(v, static_cast<uint16_t>(x >> 16));
    put16(v, static_cast<uint16_t>(x));
}
// The high half goes first, so 0x0102030405060708 is appended as 01, 02 and on to 08.
inline void put64(std::vector<uint8_t>& v, uint64_t x)
{
    put32(v, static_cast<uint32_t>(x >> 32));
    put32(v, static_cast<uint32_t>(x));
}
inline void set16(uint8_t* p, uint16_t x)
{
    p[0] = static_cast<uint8_t>(x >> 8);
    p[1] = static_cast<uint8_t>(x);
}
// Overwrites in place, unlike put32, so p must already have four bytes of room.
inline void set32(uint8_t* p, uint32_t x)
{
    set16(p, static_cast<uint16_t>(x >> 16));
    set16(p + 2, static_cast<uint16_t>(x));
}

}  // namespace gvcamsim
