#pragma once

/// @file
/// One enumeration entry as callers see it; copied byte for byte by the flat
/// interface.

#include <cstddef>
#include <cstdint>

namespace KLGenApi {

/// @name Fixed-size integers of the interface
///@{

/// Signed 64 bits.
typedef std::int64_t int64;
/// Unsigned 64 bits.
typedef std::uint64_t uint64;
/// Unsigned 32 bits.
typedef std::uint32_t uint32;
/// Unsigned 8 bits.
typedef std::uint8_t uint8;
///@}

/// One entry of an enumeration feature.
struct SEnumEntry {
    uint64 value;           ///< the entry's value
    char symbol[64];        ///< its symbol, zero-terminated
    char description[256];  ///< its description, zero-terminated
};
static_assert(sizeof(SEnumEntry) == 328, "SEnumEntry is 328 bytes");
static_assert(offsetof(SEnumEntry, symbol) == 8 && offsetof(SEnumEntry, description) == 72, "SEnumEntry field offsets");

}  // namespace KLGenApi
