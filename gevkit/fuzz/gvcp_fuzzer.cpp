// What a camera (or anything on the network) sends the GVCP client: the
// first byte picks the parser, the rest is the datagram.

#include "gevkit/GigEProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace Corvane::VQGenTL;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 1 || size > 2048)
        return 0;
    unsigned int const n = static_cast<unsigned int>(size - 1);
    unsigned char const* datagram = data + 1;
    switch (data[0] % 3) {
    case 0: {
        CTLInfo info;
        CGigEProtocol::parseDiscoveryAck(datagram, n, info);
        break;
    }
    case 1: {
        SGvcpAckHeader ack;
        unsigned char payload[2048];
        unsigned int length = 0;
        bool extended = false;
        CGigEProtocol::parseEvent(datagram, n, ack, payload, &length, &extended);
        break;
    }
    default: {
        if (n < 8)
            return 0;
        SGvcpAckHeader header;
        std::memcpy(&header, datagram, sizeof header);
        // The receive buffer never holds more than 1024 bytes.
        unsigned int const got = n > 1024 ? 1024 : n;
        SGvcpRegAck reg;
        SGvcpMemAck mem;
        for (int kind = 0; kind < 4; ++kind)
            CGigEProtocol::copyAcknowledge(datagram, got, header, kind,
                                           kind < 2 ? static_cast<void*>(&reg) : static_cast<void*>(&mem));
        break;
    }
    }
    return 0;
}
