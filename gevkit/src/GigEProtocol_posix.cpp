#include "gevkit/GigEProtocol.h"

#include <arpa/inet.h>
#include <poll.h>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

int waitReadable(int fd, uint64 microseconds)
{
    if (fd < 0)
        return -1;
    pollfd p{};
    p.fd = fd;
    p.events = POLLIN;
    // poll counts in milliseconds; round up so a short wait is not zero.
    uint64 ms = (microseconds + 999) / 1000;
    int rc = poll(&p, 1, ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms));
    if (rc < 0)
        return -1;
    return rc > 0 ? 1 : 0;
}

unsigned int inetAddr(char const* text) { return static_cast<unsigned int>(inet_addr(text)); }

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
