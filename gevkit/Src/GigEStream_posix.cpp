// The receive thread's wait on Linux: a poll over the channel's socket and
// a wake-up pipe that the destructor writes to.

#include "GigEStream.h"

#include <cerrno>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

// -1 marks an end that is not open; the other methods test for it before they use the pipe.
struct CPacketWaiter::Internal {
    int pipe[2] = {-1, -1};
};

CPacketWaiter::CPacketWaiter() : m_internal(new Internal) {}

CPacketWaiter::~CPacketWaiter()
{
    close();
    delete m_internal;
}

bool CPacketWaiter::create()
{
    if (m_internal->pipe[0] >= 0)
        return true;
    if (::pipe(m_internal->pipe) != 0) {
        m_internal->pipe[0] = m_internal->pipe[1] = -1;
        return false;
    }
    // Close-on-exec keeps programs started by this process from inheriting the pipe.
    for (int fd : m_internal->pipe)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    return true;
}

// Nothing is tied to the socket here, since each receive passes it to poll; the result only says
// whether the pipe exists.
bool CPacketWaiter::attach(int) { return m_internal->pipe[0] >= 0; }

// Returns the datagram's length, 0 when there is nothing to use and the caller may try again, or
// -1 once woken. Sender address and port are written in host byte order, and only with a positive
// result.
int CPacketWaiter::receive(int socketHandle, char* buffer, unsigned int size, std::uint32_t* fromIp,
                           std::uint16_t* fromPort)
{
    pollfd fds[2] = {};
    fds[0].fd = m_internal->pipe[0];
    fds[0].events = POLLIN;
    fds[1].fd = socketHandle;
    fds[1].events = POLLIN;
    // A socket handed over later is picked up at the next round.
    int rc = poll(fds, socketHandle >= 0 ? 2 : 1, 200);
    if (rc <= 0)
        return 0;
    // Tested before the socket so that steady traffic cannot hold up a wake-up. The byte is never
    // read, so later calls return -1 too.
    if (fds[0].revents)
        return -1;
    if (!(fds[1].revents & POLLIN))
        return 0;
    sockaddr_in from = {};
    socklen_t fromLength = sizeof from;
    // Linux may report a socket readable and then discard the datagram, for instance on a bad
    // checksum; a blocking call would then hang where the pipe cannot wake it.
    ssize_t n = recvfrom(socketHandle, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n <= 0 || from.sin_family != AF_INET)
        return 0;
    *fromIp = ntohl(from.sin_addr.s_addr);
    *fromPort = ntohs(from.sin_port);
    return static_cast<int>(n);
}

void CPacketWaiter::wake()
{
    if (m_internal->pipe[1] >= 0) {
        char byte = 'q';
        ssize_t n = write(m_internal->pipe[1], &byte, 1);
        (void)n;
    }
}

void CPacketWaiter::close()
{
    // Taken by reference so that each end goes back to -1, which makes a second close harmless.
    for (int& fd : m_internal->pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace Detail
} // namespace VQGenTL
} // namespace Corvane
