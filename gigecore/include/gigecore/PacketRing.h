#pragma once

// A stream's packets taken from the kernel without a copy per read (Linux):
// a packet socket whose mapped ring the kernel fills block by block, with a
// filter in the kernel that lets through only UDP datagrams from the
// camera's address to the stream's own address and port. The kernel's UDP
// layer is passed over, so every header field and length it would check is
// checked here before a datagram is handed on; whatever fails is dropped.
// Only a process that may open packet sockets (CAP_NET_RAW in its network
// namespace) gets a ring; others keep reading the UDP socket.

#include "gigecore/SocketBatch.h"

#include <cstddef>
#include <cstdint>

namespace GigeCore {

// One UDP datagram: its payload, the payload's length, the sender's
// address and port in host order, and when it arrived.
using Datagram = StampedDatagram;

// What to do with one IPv4 packet that the ring holds.
enum class PacketVerdict {
    take,      // a whole, sound UDP datagram from the sender to the port
    drop,      // malformed, damaged or not ours
    fragment,  // the first piece of a fragmented datagram of ours
};

// Reads the IPv4 packet at data (length bytes, as the link brought it)
// as a datagram from sourceIp to destinationIp (0: any) and
// destinationPort; checksumChecked says the link or the local stack
// vouched for the UDP checksum already.
PacketVerdict readIpv4Udp(unsigned char const* data, unsigned int length, bool checksumChecked, std::uint32_t sourceIp,
                          std::uint32_t destinationIp, std::uint16_t destinationPort, Datagram& datagram);

class PacketRing {
public:
    PacketRing() = default;
    ~PacketRing() { close(); }
    PacketRing(PacketRing const&) = delete;
    PacketRing& operator=(PacketRing const&) = delete;

    // Opens a ring for the datagrams from sourceIp to the address and port
    // the UDP socket udpSocket is bound to: false (nothing open) where the
    // process may not or the system cannot.
    bool open(int udpSocket, std::uint32_t sourceIp);
    // The same for a socket bound to localIp (0: any) and localPort (host order).
    bool open(std::uint32_t localIp, std::uint16_t localPort, std::uint32_t sourceIp);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // For poll: readable once a block is ready.
    int handle() const { return m_fd; }
    // Takes up to count datagrams without waiting: how many. They lie in
    // the ring until the next call.
    unsigned int take(Datagram* datagrams, unsigned int count);
    // A datagram of ours came in pieces, which only the UDP socket puts
    // together again.
    bool sawFragments() const { return m_fragments; }
    // Datagrams of ours the ring had no room for since the last call.
    std::uint64_t takeDrops();
    // Whether the kernel has said so since the last takeDrops (a block
    // taken came marked as losing): asking before that only costs a call.
    bool losing() const { return m_losing; }

private:
    bool blockReady() const;
    void releaseBlock();

    int m_fd = -1;
    unsigned char* m_map = nullptr;
    std::size_t m_mapBytes = 0;
    unsigned int m_blockBytes = 0;
    unsigned int m_blocks = 0;
    unsigned int m_block = 0;
    // The packets of the block being read: the next one and how many are left.
    unsigned char const* m_packet = nullptr;
    unsigned int m_left = 0;
    bool m_reading = false;
    bool m_fragments = false;
    bool m_losing = false;
    std::uint32_t m_sourceIp = 0;
    std::uint32_t m_localIp = 0;
    std::uint16_t m_localPort = 0;
};

// While a ring takes a stream's datagrams its UDP socket keeps the port
// bound (so that the camera's packets are not answered as unreachable) but
// queues nothing: mute drops every datagram in the kernel, unmute lets them
// in again.
bool muteSocket(int udpSocket);
void unmuteSocket(int udpSocket);

}  // namespace GigeCore
