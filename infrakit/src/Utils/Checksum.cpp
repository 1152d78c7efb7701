/*
 * Computes CRC-16 and CRC-32 a byte at a time, low bit first, from tables built at compile time.
 * Both can run over data in pieces, by passing one result in as the next start.
 */
#include "Utils/Checksum.h"

namespace Corvane {
namespace Utils {

namespace {

// Each entry is the remainder of one byte after eight single-bit steps, so the loops below need
// one look-up a byte.
struct ReflectedTable {
    unsigned int entry[256];
    constexpr explicit ReflectedTable(unsigned int polynomial) : entry()
    {
        for (unsigned int i = 0; i < 256; ++i) {
            unsigned int value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? (value >> 1) ^ polynomial : value >> 1;
            entry[i] = value;
        }
    }
};

// 0xA001 is 0x8005 reflected, 0xEDB88320 is 0x04C11DB7 reflected.
constexpr ReflectedTable crc16Table(0xA001);
constexpr ReflectedTable crc32Table(0xEDB88320);

}  // namespace

unsigned short crc16(unsigned short start, const unsigned char* data, std::size_t length)
{
    unsigned int value = start;
    for (std::size_t i = 0; i < length; ++i)
        value = (value >> 8) ^ crc16Table.entry[(value ^ data[i]) & 0xFF];
    return static_cast<unsigned short>(value);
}

unsigned int crc32(unsigned int previous, const unsigned char* data, std::size_t length)
{
    // Undoes the final inversion of the previous piece; a previous value of 0 starts with all bits
    // set.
    unsigned int value = ~previous;
    for (std::size_t i = 0; i < length; ++i)
        value = (value >> 8) ^ crc32Table.entry[(value ^ data[i]) & 0xFF];
    return ~value;
}

unsigned int crc32(const unsigned char* data, std::size_t length) { return crc32(0u, data, length); }

}  // namespace Utils
}  // namespace Corvane
