#pragma once

// How a stream channel's receive thread takes its datagrams on Linux: a
// poll over the channel's socket and a wake-up pipe; what the socket holds
// is taken in one recvmmsg, after the pause the pacer asks for, so that one
// wake-up takes many packets, each with the time it arrived. A process that
// may open a packet socket takes the camera's packets from a mapped ring
// instead, the kernel gathering them into blocks, and the channel's socket
// only keeps the port.

#include "gigecore/ArrivalTime.h"
#include "gigecore/PacketRing.h"
#include "gigecore/ReceivePacer.h"
#include "gigecore/SocketBatch.h"

#include <atomic>
#include <cstdint>

namespace GigeCore {

class StreamReceiver {
public:
    enum : unsigned int { maxBatch = SocketBatch::maxCount };

    StreamReceiver() = default;
    ~StreamReceiver();
    StreamReceiver(StreamReceiver const&) = delete;
    StreamReceiver& operator=(StreamReceiver const&) = delete;

    // Makes the wake-up pipe (where it is closed) and forgets an earlier
    // wake; false when the system gives none (a wake is then seen within a
    // wait's slice).
    bool open();
    // Ties the socket to the receiver and asks the system for a receive
    // buffer of bufferBytes; the camera's address (host order) is where a
    // packet ring takes packets from.
    void attach(int socket, std::uint32_t cameraIp, unsigned int bufferBytes);
    // Waits a while for datagrams on socket and takes up to count of them
    // (at most maxBatch), each cut to size bytes: how many (a length of 0 is
    // nothing usable), 0 when none came (try again), -1 once woken to
    // leave. The datagrams lie in the receiver's buffers until the next call.
    int receive(int socket, unsigned int size, StampedDatagram* datagrams, unsigned int count);
    // Makes a waiting receive, and every later one until open, return -1.
    void wake();
    // Leaves the socket as it is (it may be closed by now).
    void close();
    // Datagrams this host dropped before the receiver could take them (the
    // socket's buffer full while the thread was held back).
    std::uint64_t hostDrops() const { return m_drops.total(m_socket); }
    // The socket attached last (-1: none).
    int socket() const { return m_socket; }

private:
    int takeQueued(int socket, StampedDatagram* datagrams, unsigned int count);
    void closeRing();
    int leave();
    void tryRing(int socket);
    int ringReceive(StampedDatagram* datagrams, unsigned int count);

    int m_pipe[2] = {-1, -1};
    std::atomic<bool> m_woken{false};
    unsigned int m_size = 0;
    ReceivePacer m_pacer;
    SocketBatch m_batch;
    std::atomic<int> m_socket{-1};
    HostDrops m_drops;
    std::atomic<std::uint32_t> m_cameraIp{0};
    // The receive thread's own: the socket the ring was tried for (-1 for
    // none yet) and the ring, open while it takes that socket's packets.
    int m_ringSocket = -1;
    PacketRing m_ring;
    // What the socket queued before the ring took over is still to be read.
    bool m_draining = false;
};

}  // namespace GigeCore
