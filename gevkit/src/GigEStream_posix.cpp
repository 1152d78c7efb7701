// The receive thread's wait on Linux: a poll over the channel's socket and
// a wake-up pipe that the destructor writes to; what the socket holds is
// taken in one recvmmsg, after the pause the pacer asks for, so that one
// wake-up takes many packets, each with the time it arrived. A process that may open a packet socket
// takes the camera's packets from a mapped ring instead, the kernel
// gathering them into blocks, and the channel's socket only keeps the
// port.

#include "gevkit/GigEStream.h"
#include "gigecore/PacketRing.h"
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
    GigeCore::HostDrops drops;
    std::atomic<std::uint32_t> cameraIp{0};
    // The receive thread's own: the socket the ring was tried for (-1 for
    // none yet) and the ring, open while it takes that socket's packets.
    int ringSocket = -1;
    GigeCore::PacketRing ring;
    // What the socket queued before the ring took over is still to be read.
    bool draining = false;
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

bool CPacketWaiter::attach(int socketHandle, std::uint32_t cameraIp)
{
    m_internal->cameraIp = cameraIp;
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

// The ring goes; the socket, still the channel's, queues again.
void closeRing(CPacketWaiter::Internal& in)
{
    if (!in.ring.isOpen())
        return;
    in.drops.ringDropped(in.ring.takeDrops());
    in.ring.close();
    GigeCore::unmuteSocket(in.ringSocket);
    in.drops.unmuted(in.ringSocket);
}

// The thread leaves: the socket, still the channel's, queues again.
int leave(CPacketWaiter::Internal& in)
{
    closeRing(in);
    in.ringSocket = -1;
    return -1;
}

// Moves to the ring once for each socket, where the process may open one;
// what the socket queued before is taken from it first, to the last
// datagram (what came meanwhile through both is taken twice, which the
// stream passes over).
void tryRing(CPacketWaiter::Internal& in, int socketHandle)
{
    closeRing(in);
    in.ringSocket = socketHandle;
    if (!in.ring.open(socketHandle, in.cameraIp))
        return;
    in.drops.muted(socketHandle);
    if (!GigeCore::muteSocket(socketHandle)) {
        in.drops.unmuted(socketHandle);
        in.ring.close();
        return;
    }
    in.draining = true;
}

int ringReceive(CPacketWaiter::Internal& in, SDatagram* datagrams, unsigned int count)
{
    unsigned int got = in.ring.take(in.stamped, count);
    if (got == 0) {
        // Caught up: what the ring had no room for is counted now.
        in.drops.ringDropped(in.ring.takeDrops());
        pollfd fds[2] = {};
        fds[0].fd = in.pipe[0];
        fds[0].events = POLLIN;
        fds[1].fd = in.ring.handle();
        fds[1].events = POLLIN;
        if (poll(fds, 2, 200) <= 0)
            return 0;
        if (fds[0].revents)
            return leave(in);
        got = in.ring.take(in.stamped, count);
    }
    for (unsigned int i = 0; i < got; ++i) {
        GigeCore::StampedDatagram const& from = in.stamped[i];
        datagrams[i] = SDatagram{from.data, from.length, from.ip, from.port, from.arrivedUs};
    }
    return static_cast<int>(got);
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
    if (socketHandle >= 0 && socketHandle != in.ringSocket)
        tryRing(in, socketHandle);
    if (in.ring.isOpen() && in.draining) {
        int const queued = takeQueued(in, socketHandle, datagrams, count);
        if (queued > 0)
            return queued;
        in.draining = false;
    }
    // Only the UDP socket puts a datagram that came in pieces together again.
    if (in.ring.isOpen() && in.ring.sawFragments())
        closeRing(in);
    if (in.ring.isOpen())
        return ringReceive(in, datagrams, count);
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
        return leave(in);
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

std::uint64_t CPacketWaiter::hostDrops() const { return m_internal->drops.total(m_internal->socket); }

void CPacketWaiter::close()
{
    // The socket may be closed by now: it is left as it is.
    m_internal->ring.close();
    m_internal->ringSocket = -1;
    m_internal->socket = -1;
    for (int& fd : m_internal->pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
