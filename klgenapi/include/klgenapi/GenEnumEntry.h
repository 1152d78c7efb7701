#pragma once

// One enumeration entry as callers see it; copied byte for byte by the flat
// interface.

#include <cstddef>
#include <cstdint>

namespace KLGenApi {

typedef std::int64_t int64;
typedef std::uint64_t uint64;
typedef std::uint32_t uint32;
typedef std::uint8_t uint8;

struct SEnumEntry {
    uint64 value;
    char symbol[64];
    char description[256];
};
static_assert(sizeof(SEnumEntry) == 328, "SEnumEntry is 328 bytes");
static_assert(offsetof(SEnumEntry, symbol) == 8 && offsetof(SEnumEntry, description) == 72, "SEnumEntry field offsets");

}  // namespace KLGenApi
