// The receive thread's wait on Linux: a poll over the channel's socket and
// a wake-up pipe that the destructor writes to; what the socket holds is
// taken in one recvmmsg, after the pause the pacer asks for, so that one
// wake-up takes many packets, each with the time it arrived.

#include "gevkit/GigEStream.h"
#include "gigecore/ReceivePacer.h"
#include "gigecore/SocketBatch.h"

#include <cerrno>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

struct CPacketWaiter::Internal {
    int pipe[2] = {-1, -1};
    unsigned int size = 0;
    GigeCore::ReceivePacer pacer;
    GigeCore::SocketBatch batch;
    GigeCore::StampedDatagram stamped[gvspReceiveBatch] = {};
    std::atomic<int> socket{-1};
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
    for (int fd : m_internal->pipe)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    return true;
}

bool CPacketWaiter::attach(int socketHandle)
{
    m_internal->socket = socketHandle;
    if (socketHandle >= 0) {
        GigeCore::SocketBatch::stampArrivals(socketHandle);
        // A privileged process may go past the system's limit; others get
        // up to it.
        int bytes = static_cast<int>(gvspSocketBufferBytes);
        if (setsockopt(socketHandle, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
            setsockopt(socketHandle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        int granted = 0;
        socklen_t length = sizeof granted;
        getsockopt(socketHandle, SOL_SOCKET, SO_RCVBUF, &granted, &length);
        m_internal->pacer.setBufferBytes(granted > 0 ? static_cast<unsigned int>(granted) : 0);
    }
    return m_internal->pipe[0] >= 0;
}

namespace {

void pause(unsigned int micros)
{
    if (micros > 0) {
        timespec span = {0, static_cast<long>(micros) * 1000};
        nanosleep(&span, nullptr);
    }
}

// Takes what the socket holds without waiting: how many datagrams, 0 for none.
int takeQueued(CPacketWaiter::Internal& in, int socketHandle, SDatagram* datagrams, unsigned int count)
{
    int const got = in.batch.take(socketHandle, in.size, in.stamped, count);
    for (int i = 0; i < got; ++i) {
        GigeCore::StampedDatagram const& from = in.stamped[i];
        datagrams[i] = SDatagram{from.data, from.length, from.ip, from.port, from.arrivedUs};
    }
    return got;
}

}  // namespace

int CPacketWaiter::receiveBatch(int socketHandle, unsigned int size, SDatagram* datagrams, unsigned int count)
{
    Internal& in = *m_internal;
    if (count > gvspReceiveBatch)
        count = gvspReceiveBatch;
    if (count == 0 || size == 0)
        return 0;
    in.size = size;
    if (socketHandle >= 0 && in.pacer.flowing()) {
        pause(in.pacer.pauseBeforeRead());
        int const got = takeQueued(in, socketHandle, datagrams, count);
        in.pacer.took(static_cast<unsigned int>(got), count);
        if (got > 0)
            return got;
    }
    pollfd fds[2] = {};
    fds[0].fd = in.pipe[0];
    fds[0].events = POLLIN;
    fds[1].fd = socketHandle;
    fds[1].events = POLLIN;
    // A socket handed over later is picked up at the next round.
    int rc = poll(fds, socketHandle >= 0 ? 2 : 1, 200);
    if (rc <= 0)
        return 0;
    if (fds[0].revents)
        return -1;
    if (!(fds[1].revents & POLLIN))
        return 0;
    pause(in.pacer.pauseAfterWake());
    int const got = takeQueued(in, socketHandle, datagrams, count);
    in.pacer.tookAfterWake(static_cast<unsigned int>(got), count);
    return got;
}

void CPacketWaiter::wake()
{
    if (m_internal->pipe[1] >= 0) {
        char byte = 'q';
        ssize_t n = write(m_internal->pipe[1], &byte, 1);
        (void)n;
    }
}

std::uint64_t CPacketWaiter::hostDrops() const { return GigeCore::socketDrops(m_internal->socket); }

void CPacketWaiter::close()
{
    for (int& fd : m_internal->pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
