// The receive thread's wait on Linux: a poll over the channel's socket and
// a wake-up pipe that the destructor writes to; what the socket holds is
// taken in one recvmmsg. While packets flow, the thread lets them gather
// for a moment between batches (as a card coalesces its interrupts) instead
// of waking for each one; the pause is kept short, and well inside what the
// socket buffer holds at 10 Gbit/s.

#include "gevkit/GigEStream.h"

#include <cerrno>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

struct CPacketWaiter::Internal {
    int pipe[2] = {-1, -1};
    std::vector<unsigned char> storage;
    unsigned int size = 0;
    // The pause between batches while packets flow, in microseconds.
    unsigned int gatherMicros = 0;
    bool flowing = false;
    mmsghdr messages[gvspReceiveBatch] = {};
    iovec vectors[gvspReceiveBatch] = {};
    sockaddr_in senders[gvspReceiveBatch] = {};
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
    if (socketHandle >= 0) {
        // A privileged process may go past the system's limit; others get
        // up to it.
        int bytes = static_cast<int>(gvspSocketBufferBytes);
        if (setsockopt(socketHandle, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
            setsockopt(socketHandle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        int granted = 0;
        socklen_t length = sizeof granted;
        getsockopt(socketHandle, SOL_SOCKET, SO_RCVBUF, &granted, &length);
        // A quarter of the buffer at 10 Gbit/s (1250 bytes a microsecond), at most a fifth of a millisecond.
        unsigned int micros = granted > 0 ? static_cast<unsigned int>(granted) / 4 / 1250 : 0;
        m_internal->gatherMicros = micros > 200 ? 200 : micros < 20 ? 0 : micros;
    }
    return m_internal->pipe[0] >= 0;
}

namespace {

// Takes what the socket holds without waiting: how many datagrams, 0 for none.
int takeQueued(CPacketWaiter::Internal& in, int socketHandle, SDatagram* datagrams, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i) {
        in.vectors[i].iov_base = in.storage.data() + static_cast<std::size_t>(i) * in.size;
        in.vectors[i].iov_len = in.size;
        mmsghdr& m = in.messages[i];
        m.msg_hdr = msghdr();
        m.msg_hdr.msg_name = &in.senders[i];
        m.msg_hdr.msg_namelen = sizeof in.senders[i];
        m.msg_hdr.msg_iov = &in.vectors[i];
        m.msg_hdr.msg_iovlen = 1;
        m.msg_len = 0;
    }
    int got = recvmmsg(socketHandle, in.messages, count, MSG_DONTWAIT, nullptr);
    if (got <= 0)
        return 0;
    for (int i = 0; i < got; ++i) {
        SDatagram& d = datagrams[i];
        sockaddr_in const& from = in.senders[i];
        d.data = static_cast<unsigned char const*>(in.vectors[i].iov_base);
        bool const usable = from.sin_family == AF_INET && in.messages[i].msg_hdr.msg_namelen >= sizeof from;
        d.length = usable ? in.messages[i].msg_len : 0;
        d.ip = ntohl(from.sin_addr.s_addr);
        d.port = ntohs(from.sin_port);
    }
    return got;
}

} // namespace

int CPacketWaiter::receiveBatch(int socketHandle, unsigned int size, SDatagram* datagrams, unsigned int count)
{
    Internal& in = *m_internal;
    if (count > gvspReceiveBatch)
        count = gvspReceiveBatch;
    if (count == 0 || size == 0)
        return 0;
    if (in.size != size || in.storage.size() < static_cast<std::size_t>(size) * gvspReceiveBatch) {
        in.size = size;
        in.storage.assign(static_cast<std::size_t>(size) * gvspReceiveBatch, 0);
    }
    // A busy stream is read without a wait in between; a flowing one after
    // a short pause that lets its packets gather.
    if (socketHandle >= 0) {
        int got = takeQueued(in, socketHandle, datagrams, count);
        if (got == 0 && in.flowing && in.gatherMicros > 0) {
            timespec pause = {0, static_cast<long>(in.gatherMicros) * 1000};
            nanosleep(&pause, nullptr);
            got = takeQueued(in, socketHandle, datagrams, count);
        }
        in.flowing = got > 0;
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
    return takeQueued(in, socketHandle, datagrams, count);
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
    for (int& fd : m_internal->pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace Detail
} // namespace VQGenTL
} // namespace Corvane
