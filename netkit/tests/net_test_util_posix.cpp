/*
 * Implements the socket tests' helpers on POSIX calls: errno gives the error code, poll bounds the
 * wait for a descriptor, and the python peers run through the shell, blocking the calling thread
 * until they exit.
 */
#include "net_test_util.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

int lastSocketError() { return errno; }
int connResetCode() { return ECONNRESET; }

bool waitReady(int fd, bool forWrite)
{
    pollfd p{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    // The returned events are not examined: an error or hang-up also makes poll return 1, while a
    // ten-second timeout (0) or failure (-1) gives false.
    return ::poll(&p, 1, 10000) == 1;
}

bool runOutsideSender(unsigned short port, int count)
{
    char command[1024];
    std::snprintf(command, sizeof command, "python3 %s/udp_sender.py %u %d", LENSMARK_TEST_DATA,
                  static_cast<unsigned>(port), count);
    int status = std::system(command);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int moveToDescriptorZero(int fd)
{
    if (::dup2(fd, 0) != 0)
        return -1;
    ::close(fd);
    return 0;
}

int runTelnetPeer(unsigned short port)
{
    char command[1024];
    std::snprintf(command, sizeof command, "python3 %s/telnet_peer.py %u", LENSMARK_TEST_DATA,
                  static_cast<unsigned>(port));
    int status = std::system(command);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}
