// The receive thread's wait on Linux: a poll over the channel's socket and
// a wake-up pipe that the destructor writes to; what the socket holds is
// taken in one recvmmsg, after the pause the pacer asks for, so that one
// wake-up takes many packets.

#include "gevkit/GigEStream.h"
#include "gigecore/ReceivePacer.h"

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
    GigeCore::ReceivePacer pacer;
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

}  // namespace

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
