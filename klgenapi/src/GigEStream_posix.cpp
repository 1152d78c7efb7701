#include "klgenapi/GigEStream.h"
#include "gigecore/PacketRing.h"
#include "gigecore/ReceivePacer.h"
#include "gigecore/SocketBatch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <atomic>
#include <cstring>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

// Waits on the socket in slices so that a wake is seen within one of them;
// what the socket holds is taken in one recvmmsg, after the pause the pacer
// asks for, so that one wake-up takes many packets, each with the time it
// arrived. A process that may open
// a packet socket takes the camera's packets from a mapped ring instead,
// the kernel gathering them into blocks, and the socket only keeps the port.
struct ReceivePath {
    std::atomic<int> socket{-1};
    std::atomic<bool> woken{false};
    unsigned int length = 0;
    GigeCore::ReceivePacer pacer;
    GigeCore::SocketBatch batch;
    GigeCore::StampedDatagram stamped[kReceiveBatch] = {};
    GigeCore::HostDrops drops;
    std::atomic<unsigned int> cameraIp{0};
    // The receive thread's own: the socket the ring was tried for (-1 for
    // none yet) and the ring, open while it takes that socket's packets.
    int ringSocket = -1;
    GigeCore::PacketRing ring;
    // What the socket queued before the ring took over is still to be read.
    bool draining = false;
};

ReceivePath* receivePathCreate() { return new ReceivePath; }

bool receivePathAttach(ReceivePath* path, int socket, unsigned int cameraIp)
{
    path->cameraIp = cameraIp;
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

// The ring goes; the socket, still the channel's, queues again.
void closeRing(ReceivePath& path)
{
    if (!path.ring.isOpen())
        return;
    path.drops.ringDropped(path.ring.takeDrops());
    path.ring.close();
    GigeCore::unmuteSocket(path.ringSocket);
    path.drops.unmuted(path.ringSocket);
}

// The thread leaves: the socket, still the channel's, queues again.
int leave(ReceivePath& path)
{
    closeRing(path);
    path.ringSocket = -1;
    return -1;
}

// Moves to the ring once for each socket, where the process may open one;
// what the socket queued before is taken from it first, to the last
// datagram (what came meanwhile through both is taken twice, which the
// stream passes over).
void tryRing(ReceivePath& path, int fd)
{
    closeRing(path);
    path.ringSocket = fd;
    if (!path.ring.open(fd, path.cameraIp))
        return;
    path.drops.muted(fd);
    if (!GigeCore::muteSocket(fd)) {
        path.drops.unmuted(fd);
        path.ring.close();
        return;
    }
    path.draining = true;
}

int ringReceive(ReceivePath& path, unsigned int length, SDatagram* datagrams, unsigned int count)
{
    unsigned int got = path.ring.take(path.stamped, count);
    if (got == 0) {
        // Caught up: what the ring had no room for is counted now.
        path.drops.ringDropped(path.ring.takeDrops());
        pollfd wait = {};
        wait.fd = path.ring.handle();
        wait.events = POLLIN;
        int const rc = poll(&wait, 1, 100);
        if (path.woken)
            return leave(path);
        if (rc <= 0)
            return 0;
        got = path.ring.take(path.stamped, count);
    }
    for (unsigned int i = 0; i < got; ++i) {
        GigeCore::StampedDatagram const& from = path.stamped[i];
        // Cut as a socket read into buffers of length bytes would.
        datagrams[i] =
            SDatagram{from.data, from.length < length ? from.length : length, from.ip, from.port, from.arrivedUs};
    }
    return static_cast<int>(got);
}

}  // namespace

int receivePathBatch(ReceivePath* path, unsigned int length, SDatagram* datagrams, unsigned int count)
{
    if (!path)
        return -1;
    if (path->woken)
        return leave(*path);
    if (count > static_cast<unsigned int>(kReceiveBatch))
        count = kReceiveBatch;
    int const fd = path->socket;
    if (fd < 0 || length == 0 || count == 0) {
        Vedov::CThread::sleep(10);
        return 0;
    }
    path->length = length;
    if (fd != path->ringSocket)
        tryRing(*path, fd);
    if (path->ring.isOpen() && path->draining) {
        int const queued = takeQueued(*path, fd, datagrams, count);
        if (queued > 0)
            return queued;
        path->draining = false;
    }
    // Only the UDP socket puts a datagram that came in pieces together again.
    if (path->ring.isOpen() && path->ring.sawFragments())
        closeRing(*path);
    if (path->ring.isOpen())
        return ringReceive(*path, length, datagrams, count);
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
        return leave(*path);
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

Vedov::UInt64 receivePathDrops(ReceivePath const* path) { return path->drops.total(path->socket); }

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
