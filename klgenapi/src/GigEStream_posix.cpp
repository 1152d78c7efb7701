#include "klgenapi/GigEStream.h"
#include "gigecore/ReceivePacer.h"
#include "gigecore/SocketBatch.h"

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
// asks for, so that one wake-up takes many packets, each with the time it
// arrived.
struct ReceivePath {
    std::atomic<int> socket{-1};
    std::atomic<bool> woken{false};
    unsigned int length = 0;
    GigeCore::ReceivePacer pacer;
    GigeCore::SocketBatch batch;
    GigeCore::StampedDatagram stamped[kReceiveBatch] = {};
};

ReceivePath* receivePathCreate() { return new ReceivePath; }

bool receivePathAttach(ReceivePath* path, int socket)
{
    path->socket = socket;
    if (socket >= 0) {
        GigeCore::SocketBatch::stampArrivals(socket);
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
    int const got = path.batch.take(fd, path.length, path.stamped, count);
    for (int i = 0; i < got; ++i) {
        GigeCore::StampedDatagram const& from = path.stamped[i];
        datagrams[i] = SDatagram{from.data, from.length, from.ip, from.port, from.arrivedUs};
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
    path->length = length;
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

Vedov::UInt64 receivePathDrops(ReceivePath const* path) { return GigeCore::socketDrops(path->socket); }

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
