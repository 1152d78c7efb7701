#pragma once

// Small stateless helpers of the library (not exported).

#include <string>
#include <vector>

namespace KLGenApi {

// Every piece between occurrences of delimiter, empty pieces and the piece
// after the last occurrence included, is appended to list.
void splitString(std::string const& text, std::string const& delimiter, std::vector<std::string>& list);

// A 4-byte register's value as the transport layer moves it (the
// register's bytes in the camera's order, in the low four bytes' memory)
// and back.
unsigned long long registerToWire(unsigned int value);
unsigned int registerFromWire(unsigned long long wire);

// Eight bytes in network order: the first four give the high word.
unsigned long long ntoh64(unsigned char const* bytes);

// The address held lowest byte first, as dotted text; null when buffer is
// null or shorter than 16 bytes.
char* ipToString(unsigned int address, char* buffer, unsigned int length);

unsigned short swap16(unsigned short value);
unsigned short pass16(unsigned short value);
unsigned int swap32(unsigned int value);
unsigned int pass32(unsigned int value);
bool isBigEndian();

// Register holding the device-description URL: 0x200 for GigE Vision (0)
// and USB3 Vision (1) devices, 0xFFFFFFFF for any other type.
unsigned int getXmlUrlAddress(int deviceType);

}  // namespace KLGenApi
