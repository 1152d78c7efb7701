#include "gigecore/PacketRing.h"

#include "gigecore/ArrivalTime.h"
#include "gigecore/StreamReceiver.h"
#include "gigetest/gvcamsim_peer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/capability.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <atomic>
#include <set>
#include <cstring>
#include <string>
#include <vector>

using namespace GigeCore;

namespace {

std::uint32_t const camera = 0xC0A84D02;  // 192.168.77.2
std::uint32_t const host = 0xC0A84D01;
std::uint16_t const streamPort = 50010;

void put16(std::vector<unsigned char>& p, std::size_t at, unsigned int v)
{
    p[at] = static_cast<unsigned char>(v >> 8);
    p[at + 1] = static_cast<unsigned char>(v);
}

void put32(std::vector<unsigned char>& p, std::size_t at, std::uint32_t v)
{
    put16(p, at, v >> 16);
    put16(p, at + 2, v & 0xFFFF);
}

unsigned int checksum(unsigned char const* p, std::size_t n, std::uint32_t sum = 0)
{
    for (std::size_t i = 0; i < n; i += 2)
        sum += static_cast<std::uint32_t>(p[i]) << 8 | (i + 1 < n ? p[i + 1] : 0);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return ~sum & 0xFFFF;
}

// A sound IPv4 packet of a UDP datagram from the camera's port 20202.
struct Packet {
    std::vector<unsigned char> bytes;
    explicit Packet(std::size_t payload)
    {
        bytes.assign(28 + payload, 0);
        bytes[0] = 0x45;
        put16(bytes, 2, static_cast<unsigned int>(bytes.size()));
        bytes[8] = 64;
        bytes[9] = 17;
        put32(bytes, 12, camera);
        put32(bytes, 16, host);
        put16(bytes, 20, 20202);
        put16(bytes, 22, streamPort);
        put16(bytes, 24, static_cast<unsigned int>(8 + payload));
        for (std::size_t i = 0; i < payload; ++i)
            bytes[28 + i] = static_cast<unsigned char>(i * 7 + 1);
        seal();
    }
    // The checksums of what the packet now says.
    void seal()
    {
        put16(bytes, 10, 0);
        put16(bytes, 10, checksum(bytes.data(), 20));
        unsigned int const udp = static_cast<unsigned int>(bytes[24]) << 8 | bytes[25];
        put16(bytes, 26, 0);
        std::uint32_t pseudo = 17 + udp;
        for (int i = 12; i < 20; i += 2)
            pseudo += static_cast<std::uint32_t>(bytes[i]) << 8 | bytes[i + 1];
        std::size_t const covered = udp <= bytes.size() - 20 ? udp : bytes.size() - 20;
        unsigned int sum = checksum(bytes.data() + 20, covered, pseudo);
        put16(bytes, 26, sum == 0 ? 0xFFFF : sum);
    }
};

}  // namespace

// Every field the kernel's UDP layer would check is checked before a
// datagram is handed on; the payload handed on is exactly the datagram's.
TEST(PacketRing, ReadsOnlySoundDatagramsOfTheStream)
{
    struct Case {
        char const* name;
        void (*change)(Packet&);
        bool checksumChecked;
        PacketVerdict verdict;
        unsigned int length;  // of a datagram taken
    } const cases[] = {
        {"sound", [](Packet&) {}, false, PacketVerdict::take, 100},
        {"link padding after the packet", [](Packet& p) { p.bytes.resize(p.bytes.size() + 6, 0xEE); }, false,
         PacketVerdict::take, 100},
        {"UDP length shorter than the packet",
         [](Packet& p) {
             put16(p.bytes, 24, 8 + 40);
             p.seal();
         },
         false, PacketVerdict::take, 40},
        {"no UDP checksum",
         [](Packet& p) {
             p.bytes[30] ^= 0xFF;
             put16(p.bytes, 26, 0);
         },
         false, PacketVerdict::take, 100},
        {"damaged payload", [](Packet& p) { p.bytes[60] ^= 0x10; }, false, PacketVerdict::drop, 0},
        {"damaged payload the card vouched for", [](Packet& p) { p.bytes[60] ^= 0x10; }, true, PacketVerdict::take,
         100},
        {"IPv6 version", [](Packet& p) { p.bytes[0] = 0x65; }, true, PacketVerdict::drop, 0},
        {"header shorter than 20", [](Packet& p) { p.bytes[0] = 0x44; }, true, PacketVerdict::drop, 0},
        {"header longer than the packet",
         [](Packet& p) {
             p.bytes[0] = 0x4F;
             p.bytes.resize(40);
         },
         true, PacketVerdict::drop, 0},
        {"total beyond what came", [](Packet& p) { p.bytes.resize(p.bytes.size() - 1); }, true, PacketVerdict::drop, 0},
        {"damaged IP header", [](Packet& p) { p.bytes[8] = 3; }, true, PacketVerdict::drop, 0},
        {"TCP",
         [](Packet& p) {
             p.bytes[9] = 6;
             p.seal();
         },
         true, PacketVerdict::drop, 0},
        {"another sender",
         [](Packet& p) {
             put32(p.bytes, 12, camera + 1);
             p.seal();
         },
         false, PacketVerdict::drop, 0},
        {"another destination",
         [](Packet& p) {
             put32(p.bytes, 16, host + 1);
             p.seal();
         },
         false, PacketVerdict::drop, 0},
        {"another port",
         [](Packet& p) {
             put16(p.bytes, 22, streamPort + 1);
             p.seal();
         },
         false, PacketVerdict::drop, 0},
        {"UDP length beyond the packet",
         [](Packet& p) {
             put16(p.bytes, 24, 8 + 101);
             p.seal();
         },
         true, PacketVerdict::drop, 0},
        {"UDP length under its header",
         [](Packet& p) {
             put16(p.bytes, 24, 7);
             p.seal();
         },
         true, PacketVerdict::drop, 0},
        {"too short for a UDP header",
         [](Packet& p) {
             p.bytes.resize(24);
             put16(p.bytes, 2, 24);
             p.seal();
         },
         true, PacketVerdict::drop, 0},
        {"first piece of a fragmented datagram",
         [](Packet& p) {
             put16(p.bytes, 6, 0x2000);
             p.seal();
         },
         true, PacketVerdict::fragment, 0},
        {"later piece",
         [](Packet& p) {
             put16(p.bytes, 6, 0x0010);
             p.seal();
         },
         true, PacketVerdict::drop, 0},
        {"runt", [](Packet& p) { p.bytes.resize(19); }, true, PacketVerdict::drop, 0},
    };
    for (Case const& c : cases) {
        Packet p(100);
        c.change(p);
        Datagram d = {};
        PacketVerdict const verdict = readIpv4Udp(p.bytes.data(), static_cast<unsigned int>(p.bytes.size()),
                                                  c.checksumChecked, camera, host, streamPort, d);
        EXPECT_EQ(c.verdict, verdict) << c.name;
        if (verdict != PacketVerdict::take)
            continue;
        EXPECT_EQ(c.length, d.length) << c.name;
        EXPECT_EQ(p.bytes.data() + 28, d.data) << c.name;
        EXPECT_EQ(camera, d.ip) << c.name;
        EXPECT_EQ(20202, d.port) << c.name;
    }
    // Any destination address when the socket is bound to none.
    Packet p(10);
    Datagram d = {};
    EXPECT_EQ(PacketVerdict::take, readIpv4Udp(p.bytes.data(), 38, false, camera, 0, streamPort, d));
}

namespace {

enum Step : int {
    stepNoNamespace = 77,
    stepOpen = 10,
    stepTake,
    stepContent,
    stepForged,
    stepMuted,
    stepFragments,
    stepUnmuted,
    stepWithoutCapability,
    stepStamp,
    stepMutedDrops,
    stepRingDrops,
    stepHeldBack,
    stepNotRingOpened,
    stepReceiverTake,
    stepNotAdopted,
    stepRingLeft,
};

char const* stepName(int code)
{
    switch (code) {
    case stepOpen: return "the ring did not open as namespace root";
    case stepTake: return "the camera's datagrams did not all come through the ring";
    case stepContent: return "a datagram came through changed";
    case stepForged: return "a datagram from another sender came through";
    case stepMuted: return "the muted UDP socket queued a datagram";
    case stepFragments: return "a fragmented datagram went unnoticed";
    case stepUnmuted: return "the unmuted UDP socket did not get a datagram";
    case stepWithoutCapability: return "the ring opened without CAP_NET_RAW";
    case stepStamp: return "a datagram that waited in the ring was not stamped with its arrival";
    case stepMutedDrops: return "what the muted socket turned away counted as dropped by the host";
    case stepRingDrops: return "what the full ring had no room for was not counted";
    case stepHeldBack: return "the receiver took nothing while its ring was being opened";
    case stepNotRingOpened: return "the receiver did not try a ring";
    case stepReceiverTake: return "a datagram did not come through the receiver";
    case stepNotAdopted: return "the receiver never moved to its ring (its socket still queues)";
    case stepRingLeft: return "a packet ring stayed open after its receiver closed";
    default: return "the child failed";
    }
}

int openUdp(char const* address, std::uint16_t port)
{
    int const fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return -1;
    return fd;
}

void sendTo(int fd, std::uint16_t port, std::vector<unsigned char> const& bytes)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

// Takes what the ring holds, and waits until at least want datagrams came
// or nothing comes for a long while.
void drain(PacketRing& ring, std::vector<std::vector<unsigned char>>& got, std::size_t want)
{
    Datagram batch[16];
    for (int idle = 0; idle < 100;) {
        unsigned int const n = ring.take(batch, 16);
        for (unsigned int i = 0; i < n; ++i)
            got.emplace_back(batch[i].data, batch[i].data + batch[i].length);
        if (n > 0)
            continue;
        if (got.size() >= want)
            break;
        pollfd p = {ring.handle(), POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            ++idle;
    }
}

// Brings the namespace's loopback up with an MTU of 1500 (a wire's).
void loopbackUp()
{
    int const control = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq lo = {};
    std::strcpy(lo.ifr_name, "lo");
    ioctl(control, SIOCGIFFLAGS, &lo);
    lo.ifr_flags |= IFF_UP;
    ioctl(control, SIOCSIFFLAGS, &lo);
    lo.ifr_mtu = 1500;
    ioctl(control, SIOCSIFMTU, &lo);
    close(control);
}

// Runs in a child of its own user and network namespaces, where it is root.
int ringInANamespace()
{
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return stepNoNamespace;
    loopbackUp();
    // The stream's socket on 127.0.0.1; the camera at 127.0.0.2, a forger at 127.0.0.3.
    int const stream = openUdp("127.0.0.1", 0);
    int const cam = openUdp("127.0.0.2", 20202);
    int const forger = openUdp("127.0.0.3", 20202);
    sockaddr_in bound = {};
    socklen_t size = sizeof bound;
    getsockname(stream, reinterpret_cast<sockaddr*>(&bound), &size);
    std::uint16_t const port = ntohs(bound.sin_port);
    PacketRing ring;
    HostDrops drops;
    drops.muted(stream);
    if (stream < 0 || cam < 0 || forger < 0 || !ring.open(stream, 0x7F000002) || !muteSocket(stream))
        return stepOpen;
    // A datagram that waited in the ring carries the time it arrived.
    std::uint64_t const before = steadyNowUs();
    sendTo(cam, port, {7});
    usleep(30000);
    std::uint64_t const waited = steadyNowUs();
    {
        Datagram one[1];
        pollfd p = {ring.handle(), POLLIN, 0};
        unsigned int n = 0;
        for (int i = 0; i < 100 && n == 0; ++i)
            if ((n = ring.take(one, 1)) == 0)
                poll(&p, 1, 100);
        if (n != 1 || one[0].arrivedUs + 1000 < before || one[0].arrivedUs >= waited - 20000)
            return stepStamp;
    }
    std::vector<std::vector<unsigned char>> sent, got;
    for (unsigned int i = 0; i < 300; ++i) {
        std::vector<unsigned char> d(1 + (i * 37) % 1400);
        for (std::size_t j = 0; j < d.size(); ++j)
            d[j] = static_cast<unsigned char>(i + j);
        sent.push_back(d);
        sendTo(cam, port, d);
        if (i % 3 == 0)
            sendTo(forger, port, std::vector<unsigned char>(64, 0x66));
        // Taken as it comes, as a receiver does: on a loaded machine the
        // kernel's timer may hand over a block for each datagram, and a ring
        // left alone for long fills with part-full blocks.
        drain(ring, got, 0);
    }
    // The last, after every forged one.
    sent.push_back(std::vector<unsigned char>(5, 0xAA));
    sendTo(cam, port, sent.back());
    drain(ring, got, sent.size());
    if (got.size() < sent.size())
        return stepTake;
    if (got != sent)
        return std::find(got.begin(), got.end(), std::vector<unsigned char>(64, 0x66)) != got.end() ? stepForged
                                                                                                    : stepContent;
    char scratch[2048];
    if (recv(stream, scratch, sizeof scratch, MSG_DONTWAIT) >= 0)
        return stepMuted;
    if (drops.total(stream) != 0)
        return stepMutedDrops;
    // More than the ring holds, taken only afterwards: every datagram is
    // either taken or counted as dropped.
    unsigned int const flood = 30000;
    for (unsigned int i = 0; i < flood; ++i)
        sendTo(cam, port, std::vector<unsigned char>(1400, 3));
    // Taken until every datagram is accounted for; the bound only keeps a
    // broken ring from hanging the test. The drops are asked for as a
    // receiver does: once a block came marked as losing, and when nothing
    // more comes. The kernel marks a block it closes while drops are
    // counted: once every block is taken and given back, a few datagrams
    // more land in such a block, however slowly a loaded machine filled
    // and handed over the others.
    std::uint64_t taken = 0, ringDrops = 0;
    bool marked = false, lateSent = false;
    unsigned int const late = 5;
    for (int idle = 0; taken + ringDrops < flood + late && idle < 100;) {
        Datagram batch[64];
        unsigned int const n = ring.take(batch, 64);
        taken += n;
        if (ring.losing()) {
            marked = true;
            ringDrops += ring.takeDrops();
        }
        pollfd p = {ring.handle(), POLLIN, 0};
        if (n > 0 || poll(&p, 1, 100) > 0)
            continue;
        ++idle;
        if (!lateSent) {
            for (unsigned int i = 0; i < late; ++i)
                sendTo(cam, port, std::vector<unsigned char>(1400, 4));
            lateSent = true;
        } else if (marked) {
            ringDrops += ring.takeDrops();
        }
    }
    if (ringDrops == 0 || taken + ringDrops != flood + late || !marked)
        return stepRingDrops;
    // A datagram larger than the link goes in pieces.
    int off = IP_PMTUDISC_DONT;
    setsockopt(cam, IPPROTO_IP, IP_MTU_DISCOVER, &off, sizeof off);
    sendTo(cam, port, std::vector<unsigned char>(4000, 1));
    sendTo(cam, port, std::vector<unsigned char>(5, 0xAA));
    got.clear();
    drain(ring, got, 1);
    if (!ring.sawFragments())
        return stepFragments;
    unmuteSocket(stream);
    drops.unmuted(stream);
    if (drops.total(stream) != 0)
        return stepMutedDrops;
    sendTo(cam, port, std::vector<unsigned char>(10, 2));
    pollfd p = {stream, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1 || recv(stream, scratch, sizeof scratch, 0) != 10)
        return stepUnmuted;
    ring.close();
    // Without the capability no ring opens, and nothing stays open.
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    syscall(SYS_capget, &header, caps);
    caps[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
    caps[CAP_NET_RAW / 32].permitted &= ~(1u << (CAP_NET_RAW % 32));
    if (syscall(SYS_capset, &header, caps) != 0 || ring.open(stream, 0x7F000002) || ring.isOpen())
        return stepWithoutCapability;
    return 0;
}

// Runs steps in a child process, which makes namespaces of its own, and
// reads the step that failed from its exit status.
void runStepsInAChild(int (*steps)())
{
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(steps());
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == stepNoNamespace)
        GTEST_SKIP() << "no user and network namespaces here";
    EXPECT_EQ(0, WEXITSTATUS(status)) << stepName(WEXITSTATUS(status));
}

}  // namespace

// On a loopback of a namespace of its own: the camera's datagrams come
// through the ring whole and in order, a forger's never, each with its
// arrival; the muted socket queues nothing, and what it turns away is no
// host drop, while what the full ring had no room for is; a fragmented
// datagram is noticed; without CAP_NET_RAW no ring opens.
TEST(PacketRing, TakesTheCamerasDatagramsOnly) { runStepsInAChild(&ringInANamespace); }

namespace {

std::atomic<int> ringOpenings(0);
std::atomic<bool> ringHeld(true);

void holdRing()
{
    ++ringOpenings;
    while (ringHeld)
        usleep(1000);
}

// Whether count ring openings began, waiting for them a while (a loaded
// machine starts the opening threads late).
bool openingsBegan(int count)
{
    for (int i = 0; i < 10000 && ringOpenings < count; ++i)
        usleep(1000);
    return ringOpenings == count;
}

std::vector<unsigned char> numbered(unsigned int n)
{
    return {static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n), 0x5A};
}

// Receives until every number below upTo came (a bounded wait guards a
// broken receiver); seen keeps each number taken.
bool receiveUpTo(StreamReceiver& receiver, int stream, unsigned int upTo, std::set<unsigned int>& seen)
{
    StampedDatagram batch[StreamReceiver::maxBatch];
    for (int idle = 0; idle < 50 && seen.size() < upTo;) {
        int const n = receiver.receive(stream, 2048, batch, StreamReceiver::maxBatch);
        if (n < 0)
            return false;
        if (n == 0)
            ++idle;
        for (int i = 0; i < n; ++i)
            if (batch[i].length == 3 && batch[i].data[2] == 0x5A)
                seen.insert(static_cast<unsigned int>(batch[i].data[0]) << 8 | batch[i].data[1]);
    }
    return seen.size() >= upTo && *seen.rbegin() == upTo - 1;
}

// In namespaces of its own, as root there: a receiver whose packet ring
// the system is slow to set up takes its socket's datagrams meanwhile,
// then moves to the ring and loses none on the way; one closed while its
// ring still opens leaves no ring behind.
int receiverInANamespace()
{
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return stepNoNamespace;
    loopbackUp();
    int const stream = openUdp("127.0.0.1", 0);
    int const cam = openUdp("127.0.0.2", 20202);
    sockaddr_in bound = {};
    socklen_t size = sizeof bound;
    getsockname(stream, reinterpret_cast<sockaddr*>(&bound), &size);
    std::uint16_t const port = ntohs(bound.sin_port);
    StreamReceiver::holdRingOpeningsWith(&holdRing);
    StreamReceiver receiver;
    if (stream < 0 || cam < 0 || !receiver.open() || !receiver.attach(stream, 0x7F000002, 1u << 20))
        return stepOpen;
    std::set<unsigned int> seen;
    for (unsigned int i = 0; i < 10; ++i)
        sendTo(cam, port, numbered(i));
    if (!receiveUpTo(receiver, stream, 10, seen))
        return stepHeldBack;
    if (!openingsBegan(1))
        return stepNotRingOpened;
    ringHeld = false;
    // Sent and taken in turns until the receiver is on its ring: its
    // socket then queues nothing.
    unsigned int sent = 10;
    bool adopted = false;
    char scratch[16];
    for (int round = 0; round < 500 && !adopted; ++round) {
        for (unsigned int i = 0; i < 20; ++i, ++sent)
            sendTo(cam, port, numbered(sent));
        if (!receiveUpTo(receiver, stream, sent, seen))
            return stepReceiverTake;
        if (round < 3)
            continue;
        sendTo(cam, port, {1});
        usleep(2000);
        adopted = recv(stream, scratch, sizeof scratch, MSG_DONTWAIT) < 0;
    }
    if (!adopted)
        return stepNotAdopted;
    // None missing on the ring either.
    for (unsigned int i = 0; i < 20; ++i, ++sent)
        sendTo(cam, port, numbered(sent));
    if (!receiveUpTo(receiver, stream, sent, seen))
        return stepReceiverTake;
    receiver.close();
    if (GvcamsimPeer::packetSockets() != 0)
        return stepRingLeft;
    // Closed while its ring is still being opened.
    ringHeld = true;
    int const other = openUdp("127.0.0.1", 0);
    StreamReceiver left;
    StampedDatagram batch[4];
    if (other < 0 || !left.open() || !left.attach(other, 0x7F000002, 1u << 20) ||
        left.receive(other, 2048, batch, 4) < 0)
        return stepOpen;
    if (!openingsBegan(2))
        return stepNotRingOpened;
    std::thread release([] {
        usleep(50000);
        ringHeld = false;
    });
    left.close();
    release.join();
    return GvcamsimPeer::packetSockets() == 0 ? 0 : stepRingLeft;
}

}  // namespace

TEST(StreamReceiver, TakesItsSocketsDatagramsWhileItsRingOpens) { runStepsInAChild(&receiverInANamespace); }
