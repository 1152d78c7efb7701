#include "klgenapi/GigEStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

// Waits on the socket in slices so that a wake is seen within one of them;
// what the socket holds is taken in one recvmmsg. While packets flow, the
// thread lets them gather for a moment between batches (as a card coalesces
// its interrupts) instead of waking for each one; the pause is kept short,
// and well inside what the socket buffer holds at 10 Gbit/s.
struct ReceivePath {
    std::atomic<int> socket{-1};
    std::atomic<bool> woken{false};
    std::vector<unsigned char> storage;
    unsigned int length = 0;
    // The pause between batches while packets flow, in microseconds.
    unsigned int gatherMicros = 0;
    bool flowing = false;
    mmsghdr messages[kReceiveBatch] = {};
    iovec vectors[kReceiveBatch] = {};
    sockaddr_in senders[kReceiveBatch] = {};
};

ReceivePath* receivePathCreate() { return new ReceivePath; }

bool receivePathAttach(ReceivePath* path, int socket)
{
    path->socket = socket;
    if (socket >= 0) {
        // A privileged process may go past the system's limit; others get up to it.
        int bytes = kSocketBufferBytes;
        if (setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
            setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        int granted = 0;
        socklen_t size = sizeof granted;
        getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &granted, &size);
        // A quarter of the buffer at 10 Gbit/s (1250 bytes a microsecond), at most a fifth of a millisecond.
        unsigned int micros = granted > 0 ? static_cast<unsigned int>(granted) / 4 / 1250 : 0;
        path->gatherMicros = micros > 200 ? 200 : micros < 20 ? 0 : micros;
    }
    return true;
}

namespace {

int takeQueued(ReceivePath& path, int fd, SDatagram* datagrams, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i) {
        path.vectors[i].iov_base = path.storage.data() + static_cast<std::size_t>(i) * path.length;
        path.vectors[i].iov_len = path.length;
        mmsghdr& m = path.messages[i];
        m.msg_hdr = msghdr();
        m.msg_hdr.msg_name = &path.senders[i];
        m.msg_hdr.msg_namelen = sizeof path.senders[i];
        m.msg_hdr.msg_iov = &path.vectors[i];
        m.msg_hdr.msg_iovlen = 1;
        m.msg_len = 0;
    }
    int const got = recvmmsg(fd, path.messages, count, MSG_DONTWAIT, nullptr);
    if (got <= 0)
        return 0;
    for (int i = 0; i < got; ++i) {
        sockaddr_in const& from = path.senders[i];
        SDatagram& d = datagrams[i];
        d.data = static_cast<unsigned char const*>(path.vectors[i].iov_base);
        bool const usable = from.sin_family == AF_INET && path.messages[i].msg_hdr.msg_namelen >= sizeof from;
        d.length = usable ? path.messages[i].msg_len : 0;
        d.ip = ntohl(from.sin_addr.s_addr);
        d.port = ntohs(from.sin_port);
    }
    return got;
}

} // namespace

int receivePathBatch(ReceivePath* path, unsigned int length, SDatagram* datagrams, unsigned int count)
{
    if (!path || path->woken)
        return -1;
    if (count > static_cast<unsigned int>(kReceiveBatch))
        count = kReceiveBatch;
    int const fd = path->socket;
    if (fd < 0 || length == 0 || count == 0) {
        Vedov::CThread::sleep(10);
        return 0;
    }
    if (path->length != length) {
        path->length = length;
        path->storage.assign(static_cast<std::size_t>(length) * kReceiveBatch, 0);
    }
    // A busy stream is read without a wait in between; a flowing one after
    // a short pause that lets its packets gather.
    int got = takeQueued(*path, fd, datagrams, count);
    if (got == 0 && path->flowing && path->gatherMicros > 0) {
        timespec pause = {0, static_cast<long>(path->gatherMicros) * 1000};
        nanosleep(&pause, nullptr);
        got = takeQueued(*path, fd, datagrams, count);
    }
    path->flowing = got > 0;
    if (got > 0)
        return got;
    pollfd wait = {};
    wait.fd = fd;
    wait.events = POLLIN;
    int const rc = poll(&wait, 1, 100);
    if (path->woken)
        return -1;
    if (rc < 0) {
        Vedov::CThread::sleep(10);
        return 0;
    }
    if (rc == 0 || !(wait.revents & POLLIN))
        return 0;
    return takeQueued(*path, fd, datagrams, count);
}

void receivePathWake(ReceivePath* path) { path->woken = true; }

void receivePathDestroy(ReceivePath* path) { delete path; }

} // namespace Detail
} // namespace VQGenTL
} // namespace Corvane
