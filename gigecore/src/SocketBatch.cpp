/*
 * Reads queued datagrams from a socket in one call without waiting, and counts what the host lost
 * on the way. A batch is read into storage the object owns, then each datagram gets its sender and
 * an arrival time that arrivalUs works out from the kernel's stamp and one pair of clock readings.
 * The data pointers handed out point into that storage, so the next read overwrites what they
 * show. The drop count joins the socket's own counter with the ring's losses and leaves out what
 * the socket dropped while muted.
 */
#include "gigecore/SocketBatch.h"

#include "gigecore/ArrivalTime.h"

#include <arpa/inet.h>
#include <linux/sock_diag.h>

#include <cstring>

namespace GigeCore {

void SocketBatch::stampArrivals(int socket)
{
    int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

int SocketBatch::take(int socket, unsigned int size, StampedDatagram* datagrams, unsigned int count)
{
    if (count > maxCount)
        count = maxCount;
    if (count == 0 || size == 0)
        return 0;
    // Room for maxCount datagrams is taken whatever count is, so only a new size moves the
    // storage.
    if (m_size != size || m_storage.size() < static_cast<std::size_t>(size) * maxCount) {
        m_size = size;
        m_storage.assign(static_cast<std::size_t>(size) * maxCount, 0);
    }
    for (unsigned int i = 0; i < count; ++i) {
        m_vectors[i].iov_base = m_storage.data() + static_cast<std::size_t>(i) * size;
        m_vectors[i].iov_len = size;
        mmsghdr& m = m_messages[i];
        // Built anew for each read: the kernel writes the actual name and control lengths back
        // into the header, and a shortened length would cut the next sender or stamp.
        m.msg_hdr = msghdr();
        m.msg_hdr.msg_name = &m_senders[i];
        m.msg_hdr.msg_namelen = sizeof m_senders[i];
        m.msg_hdr.msg_iov = &m_vectors[i];
        m.msg_hdr.msg_iovlen = 1;
        m.msg_hdr.msg_control = m_control[i].bytes;
        m.msg_hdr.msg_controllen = sizeof m_control[i].bytes;
        m.msg_len = 0;
    }
    int const got = recvmmsg(socket, m_messages, count, MSG_DONTWAIT, nullptr);
    if (got <= 0)
        return 0;
    ClockPair const clocks = readClockPair();
    std::uint64_t const wallNs = clocks.wallNs;
    std::uint64_t const steadyUs = clocks.steadyUs;
    for (int i = 0; i < got; ++i) {
        StampedDatagram& d = datagrams[i];
        msghdr& header = m_messages[i].msg_hdr;
        sockaddr_in const& from = m_senders[i];
        d.data = static_cast<unsigned char const*>(m_vectors[i].iov_base);
        bool const usable = from.sin_family == AF_INET && header.msg_namelen >= sizeof from;
        // A datagram without a full IPv4 sender keeps its place with length 0, so the return value
        // still matches the entries filled.
        d.length = usable ? m_messages[i].msg_len : 0;
        d.ip = ntohl(from.sin_addr.s_addr);
        d.port = ntohs(from.sin_port);
        std::uint64_t stampNs = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS &&
                c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
                timespec stamp;
                // Copied out, as control data need not be aligned for a timespec.
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                stampNs =
                    static_cast<std::uint64_t>(stamp.tv_sec) * 1000000000u + static_cast<std::uint64_t>(stamp.tv_nsec);
            }
        d.arrivedUs = arrivalUs(stampNs, wallNs, steadyUs);
    }
    return got;
}

std::uint64_t socketDrops(int socket)
{
    std::uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof info;
    // A kernel that fills in too few counters to reach the drops one counts as 0, like a failed
    // call.
    if (socket < 0 || getsockopt(socket, SOL_SOCKET, SO_MEMINFO, info, &length) != 0 ||
        length < sizeof(std::uint32_t) * (SK_MEMINFO_DROPS + 1))
        return 0;
    return info[SK_MEMINFO_DROPS];
}

void HostDrops::muted(int socket)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_mutedAt = socketDrops(socket);
    m_muted = true;
}

void HostDrops::unmuted(int socket)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_muted)
        return;
    std::uint64_t const now = socketDrops(socket);
    // Muted at 100 and unmuted at 130 adds 30 here; total then takes these 30 off the socket's 130
    // and is back at 100.
    m_mutedDrops += now > m_mutedAt ? now - m_mutedAt : 0;
    m_muted = false;
}

void HostDrops::ringDropped(std::uint64_t count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_ringDrops += count;
}

std::uint64_t HostDrops::total(int socket) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // While muted the socket's count stands still at its value from the muting.
    std::uint64_t const own = m_muted ? m_mutedAt : socketDrops(socket);
    return (own > m_mutedDrops ? own - m_mutedDrops : 0) + m_ringDrops;
}

}  // namespace GigeCore
