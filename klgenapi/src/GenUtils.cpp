/*
 * Small stateless helpers that split text, reorder the bytes of register values and format IPv4
 * addresses. The wire conversions go through byte arrays, so they give the same byte sequence on
 * hosts of either byte order.
 */
#include "klgenapi/GenUtils.h"

#include <cstdio>
#include <cstring>

namespace KLGenApi {

// Pieces are appended to list, which is not cleared first. Empty pieces are kept: "a,,b" split at
// "," gives "a", "" and "b", and a trailing comma adds a last empty piece. Empty text adds
// nothing.
void splitString(std::string const& text, std::string const& delimiter, std::vector<std::string>& list)
{
    if (text.empty())
        return;
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type const found = text.find(delimiter, start);
        if (found == std::string::npos) {
            list.push_back(text.substr(start));
            return;
        }
        list.push_back(text.substr(start, found - start));
        // The next piece begins one byte after the occurrence starts.
        start = found + 1;
    }
}

// Lays the value out in memory with its most significant byte first. On a little-endian host
// 0x12345678 comes back as 0x78563412; the upper 32 bits of the result are zero.
unsigned long long registerToWire(unsigned int value)
{
    unsigned char const bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    unsigned int wire = 0;
    std::memcpy(&wire, bytes, 4);
    return wire;
}

// Undoes registerToWire() and ignores the upper 32 bits of wire.
unsigned int registerFromWire(unsigned long long wire)
{
    unsigned int const low = static_cast<unsigned int>(wire);
    unsigned char bytes[4];
    std::memcpy(bytes, &low, 4);
    return (static_cast<unsigned int>(bytes[0]) << 24) | (static_cast<unsigned int>(bytes[1]) << 16) |
           (static_cast<unsigned int>(bytes[2]) << 8) | bytes[3];
}

// Takes the first byte as the most significant and reads exactly eight, so the caller must supply
// that many.
unsigned long long ntoh64(unsigned char const* bytes)
{
    unsigned long long value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

char* ipToString(unsigned int address, char* buffer, unsigned int length)
{
    if (!buffer || length < 16)
        return nullptr;
    std::snprintf(buffer, length, "%d.%d.%d.%d", static_cast<int>(address & 0xFF),
                  static_cast<int>((address >> 8) & 0xFF), static_cast<int>((address >> 16) & 0xFF),
                  static_cast<int>((address >> 24) & 0xFF));
    return buffer;
}

unsigned short swap16(unsigned short value) { return static_cast<unsigned short>((value >> 8) | (value << 8)); }

unsigned short pass16(unsigned short value) { return value; }

unsigned int swap32(unsigned int value)
{
    // The outer bytes change places by plain shifts and the inner two are masked into position:
    // 0x12345678 becomes 0x78563412.
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

unsigned int pass32(unsigned int value) { return value; }

bool isBigEndian() { return false; }

unsigned int getXmlUrlAddress(int deviceType) { return deviceType == 0 || deviceType == 1 ? 0x200u : 0xFFFFFFFFu; }

}  // namespace KLGenApi
