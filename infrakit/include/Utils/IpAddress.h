#pragma once

namespace Corvane {

// An IPv4 address as four bytes, also read as one 32-bit value in host byte
// order. The first octet of the dotted form is the value's most significant
// byte, so on a little-endian host the bytes lie in reverse dotted order.
union IpAddress {
    unsigned char bytes[4];
    unsigned int value;
};

}  // namespace Corvane
