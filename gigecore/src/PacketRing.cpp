/*
 * Receives one sender's UDP datagrams through a packet ring that the kernel fills and this process
 * reads in mapped memory. open builds the filter, the ring and the mapping and binds last; take
 * walks the filled blocks, has readIpv4Udp check each packet and hands out pointers into the ring
 * without copying. A block therefore goes back to the kernel only in a later take, once it is read
 * to its end. muteSocket and unmuteSocket stop and resume the queueing of the same traffic on an
 * ordinary UDP socket.
 */
#include "gigecore/PacketRing.h"

#include "gigecore/ArrivalTime.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#ifndef TP_STATUS_CSUM_VALID
#define TP_STATUS_CSUM_VALID (1 << 7)
#endif

namespace GigeCore {

namespace {

enum : unsigned int {
    // 32 MiB, as much as the UDP socket's buffer is asked for, in blocks
    // that hold a whole 1280 x 1024 frame, so that a frame costs the receive
    // thread one or two wake-ups; a slow stream, whose blocks the timeout
    // below hands over part full, still has some 130 ms of them.
    ringBlockBytes = 2u << 20,
    ringBlocks = 16,
    ringFrameBytes = 2048,
    // A block that is not full is handed over once the kernel's timer,
    // every this many ms (at least a tick), finds it unchanged: the last
    // packets of a frame wait no longer.
    ringBlockTimeoutMs = 8,
    udpHeaderBytes = 8,
};

unsigned int ringBe16(unsigned char const* p) { return static_cast<unsigned int>(p[0]) << 8 | p[1]; }

std::uint32_t ringBe32(unsigned char const* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The ones' complement sum of length bytes, added to sum.
std::uint32_t addWords(unsigned char const* p, unsigned int length, std::uint32_t sum)
{
    std::uint64_t wide = sum;
    unsigned int i = 0;
    for (; i + 1 < length; i += 2)
        wide += ringBe16(p + i);
    // An odd last byte counts as the high half of a word whose low half is 0.
    if (i < length)
        wide += static_cast<std::uint32_t>(p[i]) << 8;
    // Carries are folded back in until 16 bits remain: 0x1FFFE becomes 0xFFFE + 1 = 0xFFFF.
    while (wide >> 16)
        wide = (wide & 0xFFFF) + (wide >> 16);
    return static_cast<std::uint32_t>(wide);
}

}  // namespace

// Expects p at the IP header, and addresses and port in host order. The lengths are checked from
// the outside in, so that each read stays within length. A destinationIp of 0 accepts any
// destination. datagram is filled only for take, and its data points into p.
PacketVerdict readIpv4Udp(unsigned char const* p, unsigned int length, bool checksumChecked, std::uint32_t sourceIp,
                          std::uint32_t destinationIp, std::uint16_t destinationPort, Datagram& datagram)
{
    if (!p || length < 20 || (p[0] >> 4) != 4)
        return PacketVerdict::drop;
    // The low four bits count 32-bit words: a first byte of 0x45 is a header of 20 bytes.
    unsigned int const headerBytes = (p[0] & 0x0Fu) * 4;
    unsigned int const total = ringBe16(p + 2);
    // Bytes past the total are the link's padding.
    if (headerBytes < 20 || total < headerBytes || total > length)
        return PacketVerdict::drop;
    // Summed together with its own checksum field, an intact header gives 0xFFFF.
    if (addWords(p, headerBytes, 0) != 0xFFFF)
        return PacketVerdict::drop;
    if (p[9] != IPPROTO_UDP || ringBe32(p + 12) != sourceIp ||
        (destinationIp != 0 && ringBe32(p + 16) != destinationIp))
        return PacketVerdict::drop;
    // The low 13 bits are the fragment's offset and 0x2000 says that more pieces follow. A piece
    // with an offset has no UDP header, so it has to go before the ports are read.
    unsigned int const fragment = ringBe16(p + 6);
    bool const more = (fragment & 0x2000) != 0;
    unsigned int const offset = fragment & 0x1FFF;
    if (offset != 0)
        return PacketVerdict::drop;
    if (total - headerBytes < udpHeaderBytes)
        return PacketVerdict::drop;
    unsigned char const* const udp = p + headerBytes;
    if (ringBe16(udp + 2) != destinationPort)
        return PacketVerdict::drop;
    // Tested after the port, so that only a first piece meant for this port reports fragmenting.
    // The pieces are not put together.
    if (more)
        return PacketVerdict::fragment;
    unsigned int const udpBytes = ringBe16(udp + 4);
    // A UDP length beyond the IP packet is a short packet; one within it
    // cuts what follows off.
    if (udpBytes < udpHeaderBytes || udpBytes > total - headerBytes)
        return PacketVerdict::drop;
    // A UDP checksum of 0 means that the sender computed none, so there is nothing to compare.
    if (!checksumChecked && ringBe16(udp + 6) != 0) {
        // The UDP checksum also covers a pseudo header: both addresses, which are the 8 bytes from
        // offset 12, the protocol and the UDP length.
        std::uint32_t sum = addWords(p + 12, 8, 0);
        sum = addWords(udp, udpBytes, sum + IPPROTO_UDP + udpBytes);
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        if (sum != 0xFFFF)
            return PacketVerdict::drop;
    }
    datagram.data = udp + udpHeaderBytes;
    datagram.length = udpBytes - udpHeaderBytes;
    datagram.ip = sourceIp;
    datagram.port = static_cast<std::uint16_t>(ringBe16(udp));
    return PacketVerdict::take;
}

bool PacketRing::open(int udpSocket, std::uint32_t sourceIp)
{
    close();
    sockaddr_in local = {};
    socklen_t localBytes = sizeof local;
    if (udpSocket < 0 || getsockname(udpSocket, reinterpret_cast<sockaddr*>(&local), &localBytes) != 0 ||
        local.sin_family != AF_INET)
        return false;
    return open(ntohl(local.sin_addr.s_addr), ntohs(local.sin_port), sourceIp);
}

bool PacketRing::open(std::uint32_t localIp, std::uint16_t localPort, std::uint32_t sourceIp)
{
    close();
    // The filter compares both for equality, so neither can be left open here.
    if (sourceIp == 0 || localPort == 0)
        return false;
    m_sourceIp = sourceIp;
    m_localIp = localIp;
    m_localPort = localPort;
    m_fragments = false;

    // No protocol until the filter and the ring stand: nothing else is queued.
    int const fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Packet sockets need the CAP_NET_RAW right; without it the call fails here and the ring stays
    // closed.
    if (fd < 0)
        return false;
    // The kernel's filter sees the IP header at offset 0. Later pieces of a
    // fragmented datagram carry no UDP header and are dropped here; the
    // first piece goes through, so that the fragmenting is noticed.
    enum : std::uint8_t { toDrop = 0xFF };
    // Each test loads a field and falls through when it matches: the packet type, the IP version,
    // the protocol at byte 9 and the source address at byte 12. The loads convert to host order,
    // so sourceIp is compared as it is.
    std::vector<sock_filter> code = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PKTTYPE)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PACKET_HOST, 0, toDrop),
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 0),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xF0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x40, 0, toDrop),
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 9),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_UDP, 0, toDrop),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 12),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, sourceIp, 0, toDrop),
    };
    if (m_localIp != 0) {
        code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 16));
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, m_localIp, 0, toDrop));
    }
    code.push_back(BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 6));
    // Here the drop is on the true branch: any offset bit set marks a later piece.
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, 0x1FFF, toDrop, 0));
    // Loads the IP header's length into the index register, so the next load finds the UDP
    // destination port behind any IP options too.
    code.push_back(BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0));
    code.push_back(BPF_STMT(BPF_LD | BPF_H | BPF_IND, 2));
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, m_localPort, 0, toDrop));
    // Lets 262144 bytes through, more than an IPv4 packet can have, so nothing is cut short.
    code.push_back(BPF_STMT(BPF_RET | BPF_K, 0x40000));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, 0));
    std::size_t const drop = code.size() - 1;
    for (std::size_t i = 0; i < drop; ++i) {
        // Jumps count from the instruction after them. With a local address there are 18
        // instructions and drop is 17; the jump at index 1 gets 15, and 2 + 15 is 17.
        if (code[i].jt == toDrop)
            code[i].jt = static_cast<std::uint8_t>(drop - i - 1);
        if (code[i].jf == toDrop)
            code[i].jf = static_cast<std::uint8_t>(drop - i - 1);
    }
    sock_fprog program = {static_cast<unsigned short>(code.size()), code.data()};
    int version = TPACKET_V3;
    tpacket_req3 request = {};
    request.tp_block_size = ringBlockBytes;
    request.tp_block_nr = ringBlocks;
    request.tp_frame_size = ringFrameBytes;
    // The kernel insists that this equals frames per block times blocks, here 1024 * 16 = 16384.
    request.tp_frame_nr = ringBlockBytes / ringFrameBytes * ringBlocks;
    request.tp_retire_blk_tov = ringBlockTimeoutMs;
    sockaddr_ll link = {};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_IP);
    // The version must come before the ring, since it decides how the kernel reads the ring
    // request.
    if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0 ||
        setsockopt(fd, SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0 ||
        setsockopt(fd, SOL_PACKET, PACKET_RX_RING, &request, sizeof request) != 0) {
        ::close(fd);
        return false;
    }
    std::size_t const bytes = static_cast<std::size_t>(ringBlockBytes) * ringBlocks;
    // Writable, because releaseBlock hands blocks back by writing their status.
    void* const map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    // Binding sets the protocol and so starts the flow of packets. With no interface index given,
    // it listens on all of them.
    if (bind(fd, reinterpret_cast<sockaddr*>(&link), sizeof link) != 0) {
        munmap(map, bytes);
        ::close(fd);
        return false;
    }
    // Set only when every step has worked, so a failed open leaves the closed state.
    m_fd = fd;
    m_map = static_cast<unsigned char*>(map);
    m_mapBytes = bytes;
    m_blockBytes = ringBlockBytes;
    m_blocks = ringBlocks;
    m_block = 0;
    m_reading = false;
    m_packet = nullptr;
    m_left = 0;
    return true;
}

// May be called on a ring that is not open, as both opens do. Unmapping ends the life of all
// datagram pointers that take handed out.
void PacketRing::close()
{
    if (m_map)
        munmap(m_map, m_mapBytes);
    if (m_fd >= 0)
        ::close(m_fd);
    m_map = nullptr;
    m_mapBytes = 0;
    m_fd = -1;
    m_reading = false;
    m_packet = nullptr;
    m_left = 0;
}

bool PacketRing::blockReady() const
{
    auto* const block = reinterpret_cast<tpacket_block_desc*>(m_map + static_cast<std::size_t>(m_block) * m_blockBytes);
    // The acquire load makes sure that the block's contents are read only after the kernel's mark
    // that it is filled.
    return (__atomic_load_n(&block->hdr.bh1.block_status, __ATOMIC_ACQUIRE) & TP_STATUS_USER) != 0;
}

void PacketRing::releaseBlock()
{
    auto* const block = reinterpret_cast<tpacket_block_desc*>(m_map + static_cast<std::size_t>(m_block) * m_blockBytes);
    // The release store keeps earlier reads of the block ahead of the hand-over, after which the
    // kernel may overwrite it.
    __atomic_store_n(&block->hdr.bh1.block_status, TP_STATUS_KERNEL, __ATOMIC_RELEASE);
    m_block = (m_block + 1) % m_blocks;
    m_reading = false;
    m_packet = nullptr;
    m_left = 0;
}

// Never waits: returns 0 when no filled block is there. The datagrams of one call come from a
// single block and stay valid until the next take or close. A block without a usable packet is
// passed over and the next one tried.
unsigned int PacketRing::take(Datagram* datagrams, unsigned int count)
{
    if (m_fd < 0 || count == 0)
        return 0;
    unsigned int got = 0;
    // The kernel stamps each packet on the wall clock as it comes.
    ClockPair const clocks = readClockPair();
    std::uint64_t const wallNs = clocks.wallNs;
    std::uint64_t const steadyUs = clocks.steadyUs;
    while (got == 0) {
        // A block read to its end was kept for the datagrams handed out
        // from it; it goes back now.
        if (m_reading && m_left == 0)
            releaseBlock();
        if (!m_reading) {
            if (!blockReady())
                return 0;
            auto const* const block =
                reinterpret_cast<tpacket_block_desc const*>(m_map + static_cast<std::size_t>(m_block) * m_blockBytes);
            m_reading = true;
            if (__atomic_load_n(&block->hdr.bh1.block_status, __ATOMIC_ACQUIRE) & TP_STATUS_LOSING)
                m_losing = true;
            m_left = block->hdr.bh1.num_pkts;
            // An offset outside the block makes it count as empty, and the next round releases it.
            m_packet = block->hdr.bh1.offset_to_first_pkt < m_blockBytes
                           ? reinterpret_cast<unsigned char const*>(block) + block->hdr.bh1.offset_to_first_pkt
                           : nullptr;
            if (!m_packet)
                m_left = 0;
        }
        unsigned char const* const blockEnd = m_map + static_cast<std::size_t>(m_block + 1) * m_blockBytes;
        for (; got < count && m_left > 0; --m_left) {
            auto const* const header = reinterpret_cast<tpacket3_hdr const*>(m_packet);
            if (m_packet + sizeof(tpacket3_hdr) > blockEnd) {
                // The loop's own decrement brings this to 0, which ends a block whose packet chain
                // runs past its end.
                m_left = 1;
                continue;
            }
            unsigned char const* const data = m_packet + header->tp_mac;
            auto const* const link =
                reinterpret_cast<sockaddr_ll const*>(m_packet + TPACKET_ALIGN(sizeof(tpacket3_hdr)));
            // The packet must be uncut, and its data and link address must lie inside the block.
            bool const whole = header->tp_snaplen == header->tp_len && data + header->tp_snaplen <= blockEnd &&
                               reinterpret_cast<unsigned char const*>(link + 1) <= blockEnd;
            // Moved on before any test can skip the packet. An offset of 0 marks the last one;
            // should the count promise more, the check above stops at blockEnd.
            m_packet = header->tp_next_offset != 0 ? m_packet + header->tp_next_offset : blockEnd;
            if (!whole || link->sll_pkttype != PACKET_HOST)
                continue;
            // Either the kernel has verified the checksum, or the packet comes from this host with
            // its checksum not filled in yet, where summing would wrongly drop it.
            bool const checked = (header->tp_status & (TP_STATUS_CSUM_VALID | TP_STATUS_CSUMNOTREADY)) != 0;
            switch (
                readIpv4Udp(data, header->tp_snaplen, checked, m_sourceIp, m_localIp, m_localPort, datagrams[got])) {
            case PacketVerdict::take:
                datagrams[got].arrivedUs = arrivalUs(
                    static_cast<std::uint64_t>(header->tp_sec) * 1000000000u + header->tp_nsec, wallNs, steadyUs);
                // Only a taken packet uses up an entry; after a drop or a fragment the next packet
                // goes into the same one.
                ++got;
                break;
            case PacketVerdict::fragment: m_fragments = true; break;
            case PacketVerdict::drop: break;
            }
        }
        if (m_left > 0)
            break;
    }
    return got;
}

// Gives the drops since the previous call, not a total. A closed ring or a failed query gives 0.
std::uint64_t PacketRing::takeDrops()
{
    // The kernel counts anew after each reading.
    m_losing = false;
    tpacket_stats_v3 stats = {};
    socklen_t length = sizeof stats;
    if (m_fd < 0 || getsockopt(m_fd, SOL_PACKET, PACKET_STATISTICS, &stats, &length) != 0)
        return 0;
    return stats.tp_drops;
}

bool muteSocket(int udpSocket)
{
    // A program that accepts 0 bytes of everything: the socket stays bound but queues nothing new.
    // What was queued before remains to be read.
    sock_filter none = BPF_STMT(BPF_RET | BPF_K, 0);
    sock_fprog program = {1, &none};
    return setsockopt(udpSocket, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

void unmuteSocket(int udpSocket)
{
    int unused = 0;
    // The kernel wants an int here though it ignores the value. Failure, as with no filter
    // attached, has no effect.
    setsockopt(udpSocket, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused);
}

}  // namespace GigeCore
