/*
 * Waits on a socket with select and turns dotted address text into a number through Winsock.
 */
#include "gevkit/GigEProtocol.h"

#include <winsock2.h>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

int waitReadable(int fd, uint64 microseconds)
{
    if (fd < 0)
        return -1;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<SOCKET>(fd), &readable);
    timeval wait;
    // The wait is split into whole seconds and the rest: 1500000 gives 1 second and 500000
    // microseconds.
    wait.tv_sec = static_cast<long>(microseconds / 1000000);
    wait.tv_usec = static_cast<long>(microseconds % 1000000);
    int rc = select(0, &readable, nullptr, nullptr, &wait);
    if (rc == SOCKET_ERROR)
        return -1;
    return rc > 0 ? 1 : 0;
}

unsigned int inetAddr(char const* text) { return static_cast<unsigned int>(inet_addr(text)); }

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
