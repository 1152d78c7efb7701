#pragma once

// How a stream channel's receive thread takes its datagrams. On Linux: a
// poll over the channel's socket and a wake-up pipe; what the socket holds
// is taken in one recvmmsg, after the pause the pacer asks for, so that one
// wake-up takes many packets, each with the time it arrived. A process that
// may open a packet socket takes the camera's packets from a mapped ring
// instead, the kernel gathering them into blocks, and the channel's socket
// only keeps the port. On Windows: several overlapped receives kept queued
// on the channel's socket, completed through an I/O completion port; a
// completion under key 0 is the wake-up.

#include "gigecore/ArrivalTime.h"

#include <cstdint>
#include <memory>

namespace GigeCore {

class StreamReceiver {
public:
    enum : unsigned int {
        maxBatch = 64,
        // The largest datagram taken whole (Windows' receive buffers).
        maxDatagram = 0x19000
    };

    // Whether a datagram's stamp is when it arrived (the system's own stamp
    // on Linux), so that one that came before a grab began can be told from
    // the grab's own. Windows stamps nothing: there a stamp says only that
    // every datagram that came before it has been handed out.
#if defined(_WIN32)
    static constexpr bool stampsArrival = false;
#else
    static constexpr bool stampsArrival = true;
#endif

    StreamReceiver();
    ~StreamReceiver();
    StreamReceiver(StreamReceiver const&) = delete;
    StreamReceiver& operator=(StreamReceiver const&) = delete;

    // Makes the wake-up pipe or completion port (where it is closed) and
    // forgets an earlier wake; false when the system gives none (on Linux a
    // wake is then seen within a wait's slice; on Windows nothing is received).
    bool open();
    // Ties the socket to the receiver and asks the system for a receive
    // buffer of bufferBytes; the camera's address (host order) is where a
    // packet ring takes packets from. False when the socket cannot be tied.
    bool attach(int socket, std::uint32_t cameraIp, unsigned int bufferBytes);
    // Waits a while for datagrams on socket and takes up to count of them
    // (at most maxBatch), each cut to size bytes: how many (a length of 0 is
    // nothing usable), 0 when none came (try again), -1 once woken to
    // leave. The datagrams lie in the receiver's buffers until the next call.
    int receive(int socket, unsigned int size, StampedDatagram* datagrams, unsigned int count);
    // Makes a waiting receive, and every later one until open, return -1.
    void wake();
    // What receive calls on its thread, with context, each time it is about
    // to wait because nothing is ready to take (on Windows before each
    // wait): a taker the thread would wake can be woken then, once what
    // came together has been taken, rather than in the middle of it.
    void beforeWait(void (*call)(void*), void* context);
    // Leaves the socket as it is (it may be closed by now).
    void close();
    // Datagrams this host dropped before the receiver could take them (the
    // socket's buffer full while the thread was held back).
    std::uint64_t hostDrops() const;
    // The socket attached last (-1: none).
    int socket() const;
    // Whether the datagrams come from a packet ring now (never on Windows).
    bool takesFromRing() const;
#if !defined(_WIN32)
    // For tests: hook runs on the thread that opens a packet ring, before
    // it opens (nullptr: none), so that the opening can be held back as a
    // busy machine holds it.
    static void holdRingOpeningsWith(void (*hook)());
#endif
    // Every datagram that arrived before this time (steadyNowUs' clock) has
    // been handed out by receive (0: not known yet): what the socket held
    // then was read to its end, or a wait that began then found nothing.
    // For the receiving thread, after each receive.
    std::uint64_t drainedUs() const;

private:
    // The platform's own: the socket, the wait and the buffers.
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace GigeCore
