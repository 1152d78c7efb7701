#pragma once

#include "Utils/Config.h"

namespace Corvane {
namespace Utils {

// Reflected CRC-16 over polynomial 0x8005, nothing inverted: a start of 0
// gives CRC-16/ARC, a start of 0xFFFF CRC-16/MODBUS.
unsigned short crc16(unsigned short start, const unsigned char* data, std::size_t length);
// CRC-32 of ISO 3309 / IEEE 802.3.
unsigned int crc32(const unsigned char* data, std::size_t length);
// Continues a CRC-32: feeding one chunk's result as previous for the next
// chunk gives the CRC-32 of the joined data; previous 0 starts afresh.
unsigned int crc32(unsigned int previous, const unsigned char* data, std::size_t length);

}  // namespace Utils
}  // namespace Corvane
