#pragma once

// Datagrams taken from a UDP socket many at a time (Linux), each with the
// time it arrived (the kernel's stamp, on the steady clock of
// gigecore/ArrivalTime.h), and how many datagrams the socket dropped for
// want of room: a receiver judges a gap by when its packets arrived, not
// by when it got to them, and counts what its own host lost.

#include "gigecore/ArrivalTime.h"

#include <sys/socket.h>
#include <netinet/in.h>

#include <cstdint>
#include <ctime>
#include <mutex>
#include <vector>

namespace GigeCore {

class SocketBatch {
public:
    enum : unsigned int { maxCount = 64 };

    // Asks the socket to stamp each datagram with its arrival.
    static void stampArrivals(int socket);
    // Takes up to count datagrams (at most maxCount), each cut to size
    // bytes, without waiting: how many (0 for none). They lie in the
    // batch's buffers until the next call.
    int take(int socket, unsigned int size, StampedDatagram* datagrams, unsigned int count);

private:
    struct Control {
        // Room for the stamp and one more message the system may add.
        alignas(cmsghdr) unsigned char bytes[CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(std::uint64_t) * 4)];
    };
    std::vector<unsigned char> m_storage;
    unsigned int m_size = 0;
    mmsghdr m_messages[maxCount] = {};
    iovec m_vectors[maxCount] = {};
    sockaddr_in m_senders[maxCount] = {};
    Control m_control[maxCount] = {};
};

// Datagrams the socket dropped since it was made, for want of room in its
// receive buffer (0 where the system does not say).
std::uint64_t socketDrops(int socket);

// What a stream's host dropped: its UDP socket's drops, except those of
// the time the socket was muted while a packet ring took its datagrams,
// and the rings' own. Read from any thread.
class HostDrops {
public:
    void muted(int socket);
    void unmuted(int socket);
    void ringDropped(std::uint64_t count);
    std::uint64_t total(int socket) const;

private:
    mutable std::mutex m_lock;
    bool m_muted = false;
    std::uint64_t m_mutedAt = 0;
    std::uint64_t m_mutedDrops = 0;
    std::uint64_t m_ringDrops = 0;
};

}  // namespace GigeCore
