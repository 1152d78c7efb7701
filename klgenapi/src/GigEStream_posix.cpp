#include "klgenapi/GigEStream.h"
#include "gigecore/ReceivePacer.h"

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
// what the socket holds is taken in one recvmmsg, after the pause the pacer
// asks for, so that one wake-up takes many packets.
struct ReceivePath {
    std::atomic<int> socket{-1};
    std::atomic<bool> woken{false};
    std::vector<unsigned char> storage;
    unsigned int length = 0;
    GigeCore::ReceivePacer pacer;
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
        path->pacer.setBufferBytes(granted > 0 ? static_cast<unsigned int>(granted) : 0);
    }
    return true;
}

namespace {

void pause(unsigned int micros)
{
    if (micros > 0) {
        timespec span = {0, static_cast<long>(micros) * 1000};
        nanosleep(&span, nullptr);
    }
}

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

}  // namespace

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
    if (path->pacer.flowing()) {
        pause(path->pacer.pauseBeforeRead());
        int const got = takeQueued(*path, fd, datagrams, count);
        path->pacer.took(static_cast<unsigned int>(got), count);
        if (got > 0)
            return got;
    }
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
    pause(path->pacer.pauseAfterWake());
    int const got = takeQueued(*path, fd, datagrams, count);
    path->pacer.tookAfterWake(static_cast<unsigned int>(got), count);
    return got;
}

void receivePathWake(ReceivePath* path) { path->woken = true; }

void receivePathDestroy(ReceivePath* path) { delete path; }

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
