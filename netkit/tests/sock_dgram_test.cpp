/*
 * Passes real packets over loopback to check datagram sockets, together with the attach, detach
 * and close calls of the base socket. Bound sockets ask for port 0, so the system picks a free
 * port, and they read the resulting address back so that other sockets can send to it. A receive
 * that expects a packet first waits for readiness, because a non-blocking read that comes too
 * early returns 0. Log captures live only around the calls whose log output is judged.
 */
#include "Netkit/Sock.h"

#include "infrakit/tests/log_capture.h"
#include "net_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace Corvane::Netkit;

namespace {

// A datagram socket bound to a free loopback port.
struct BoundDgram {
    CSockDgram sock;
    CSockAddrIPv4 addr;
    explicit BoundDgram(char const* ip = "127.0.0.1")
    {
        CSockAddrIPv4 local(ip, 0);
        EXPECT_EQ(sock.Open(&local), 0);
        EXPECT_EQ(sock.GetLocalAddr(&addr), 0);
    }
    int recvWait(char* buf, unsigned len, CSockAddr* from)
    {
        // A wait that runs out returns -100, which differs from the 0 and -1 of Recv, so a failed
        // expectation shows whether the packet was late or the read itself failed.
        if (!waitReady(sock.GetHandle(), false))
            return -100;
        return sock.Recv(buf, len, from);
    }
};

TEST(SockDgram, OpenWithoutLocalAddress)
{
    CSockDgram d;
    EXPECT_EQ(d.GetType(), static_cast<unsigned>(SOCK_TYPE_DGRAM));
    // With a null address the second argument decides: true fails and leaves no descriptor, and
    // the same object can still be opened afterwards.
    EXPECT_EQ(d.Open(nullptr, true), -1);
    EXPECT_FALSE(d.IsValid());
    EXPECT_EQ(d.Open(nullptr), 0);
    EXPECT_TRUE(d.IsValid());
    EXPECT_FALSE(d.GetBlockOpt());
    char buf[8];
    // Unbound and non-blocking: nothing there, no wait.
    LogCapture log(6);
    EXPECT_EQ(d.Recv(buf, sizeof buf, nullptr), 0);
    EXPECT_EQ(log.text(), "");
}

TEST(SockDgram, RoundTripFillsSenderOfEachKind)
{
    BoundDgram rx;
    BoundDgram tx;
    ASSERT_NE(rx.addr.GetPort(), 0);
    EXPECT_EQ(rx.addr.GetIp(), 0x7F000001u);

    CSockAddrIPv4 from4;
    CSockAddrStorage fromStorage;
    // One send is repeated for three sender arguments: an IPv4 address, a storage that can hold
    // either kind, and null for a caller who does not ask who sent.
    CSockAddr* froms[] = {&from4, &fromStorage, nullptr};
    for (CSockAddr* from : froms) {
        ASSERT_EQ(tx.sock.Send("hello", 5, &rx.addr), 5);
        char buf[16] = {};
        ASSERT_EQ(rx.recvWait(buf, sizeof buf, from), 5);
        EXPECT_EQ(std::string(buf, 5), "hello");
    }
    EXPECT_TRUE(from4 == tx.addr);
    char text[48];
    ASSERT_NE(fromStorage.GetIpStr(text, sizeof text), nullptr);
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(fromStorage.GetPort(), tx.addr.GetPort());
}

TEST(SockDgram, SendArgumentChecks)
{
    BoundDgram d;
    EXPECT_EQ(d.sock.Send("x", 1, nullptr), -1);  // no default destination
    EXPECT_EQ(d.sock.Send(nullptr, 1, &d.addr), -1);
    EXPECT_EQ(d.sock.Send("x", 0, &d.addr), -1);
    CSockAddrIPv4 invalid(0xFFFFFFFFu, 0);
    EXPECT_EQ(d.sock.Send("x", 1, &invalid), -1);
    char buf[4];
    EXPECT_EQ(d.sock.Recv(nullptr, 4, nullptr), -1);
    EXPECT_EQ(d.sock.Recv(buf, 0, nullptr), -1);
    // This iovec holds the length first and the pointer second, the reverse of the POSIX struct,
    // so its initialisers cannot be copied from system code.
    Corvane::Netkit::iovec part{1, const_cast<char*>("x")};
    EXPECT_EQ(d.sock.WriteV(&part, 1), -1);         // no default destination
    EXPECT_EQ(d.sock.SetMulticastLoop(false), -1);  // no group joined
}

TEST(SockDgram, SetRemoteConnectsOnlyToSinglePeers)
{
    struct Case {
        unsigned int ip;
        bool connected;
    } const cases[] = {
        {0x7F00000Fu, true},                                              // ends in four one bits, still one host
        {0x7F00001Fu, true},  {0x7F000001u, true}, {0x7F0000FFu, false},  // subnet broadcast
        {0xFFFFFFFFu, false},                                             // limited broadcast
    };
    for (auto const& c : cases) {
        CSockDgram d;
        ASSERT_EQ(d.Open(nullptr), 0);
        CSockAddrIPv4 remote(c.ip, 3956);
        EXPECT_EQ(d.SetRemote(&remote), 0) << std::hex << c.ip;
        CSockAddrIPv4 peer;
        EXPECT_EQ(d.GetRemoteAddr(&peer) == 0, c.connected) << std::hex << c.ip;
        if (c.connected) {
            EXPECT_TRUE(peer == remote);
        }
    }
    CSockDgram d;
    EXPECT_EQ(d.SetRemote(nullptr), -1);
    // Broadcast needs no descriptor: nothing is connected.
    CSockAddrIPv4 broadcast(0xFFFFFFFFu, 3956);
    EXPECT_EQ(d.SetRemote(&broadcast), 0);
}

TEST(SockDgram, ConnectedSocketTakesOnlyItsPeer)
{
    BoundDgram rx;
    BoundDgram peer;
    BoundDgram stranger;
    ASSERT_EQ(rx.sock.SetRemote(&peer.addr), 0);
    // The stranger sends first on purpose: if its packet were let in, the read below would return
    // 2 bytes instead of 3.
    ASSERT_EQ(stranger.sock.Send("no", 2, &rx.addr), 2);
    ASSERT_EQ(peer.sock.Send("yes", 3, &rx.addr), 3);
    char buf[8] = {};
    CSockAddrIPv4 from;
    ASSERT_EQ(rx.recvWait(buf, sizeof buf, &from), 3);
    EXPECT_EQ(std::string(buf, 3), "yes");
    EXPECT_TRUE(from == peer.addr);

    // The default destination carries Send without an address and WriteV.
    ASSERT_EQ(rx.sock.Send("ab", 2, nullptr), 2);
    char part1[] = "gather";
    char part2[] = "-send";
    Corvane::Netkit::iovec parts[2] = {{6, part1}, {5, part2}};
    ASSERT_EQ(rx.sock.WriteV(parts, 2), 11);
    // Datagram borders survive: the earlier Send arrives alone as 2 bytes, and WriteV joins its 6
    // and 5 bytes into one datagram of 11.
    ASSERT_EQ(peer.recvWait(buf, sizeof buf, nullptr), 2);
    char big[32] = {};
    ASSERT_EQ(peer.recvWait(big, sizeof big, nullptr), 11);
    EXPECT_EQ(std::string(big, 11), "gather-send");
}

TEST(SockDgram, ShortBufferIsAnErrorAndTheDatagramIsGone)
{
    BoundDgram rx;
    BoundDgram tx;
    ASSERT_EQ(tx.sock.Send("0123456789", 10, &rx.addr), 10);
    // This second datagram shows what happens to the first: the failed read drops all 10 bytes, so
    // the next read returns 2 and not a leftover of the first.
    ASSERT_EQ(tx.sock.Send("ok", 2, &rx.addr), 2);
    char buf[4];
    {
        LogCapture log(2);
        EXPECT_EQ(rx.recvWait(buf, sizeof buf, nullptr), -1);
        EXPECT_NE(log.text().find("recv from failed!"), std::string::npos);
    }
    EXPECT_EQ(rx.recvWait(buf, sizeof buf, nullptr), 2);
}

TEST(SockDgram, IPv4SenderAddressDoesNotTakeAnIPv6Datagram)
{
    CSockDgram rx;
    CSockAddrIPv6 local("::1", 0);
    if (rx.Open(&local) != 0)
        GTEST_SKIP() << "no IPv6 loopback here";
    CSockAddrIPv6 rxAddr;
    ASSERT_EQ(rx.GetLocalAddr(&rxAddr), 0);
    CSockDgram tx;
    CSockAddrIPv6 txLocal("::1", 0);
    ASSERT_EQ(tx.Open(&txLocal), 0);
    ASSERT_EQ(tx.Send("six", 3, &rxAddr), 3);
    ASSERT_TRUE(waitReady(rx.GetHandle(), false));
    CSockAddrIPv4 from(0x01020304u, 9);
    char buf[8];
    {
        LogCapture log(2);
        EXPECT_EQ(rx.Recv(buf, sizeof buf, &from), 3);
        EXPECT_EQ(log.lines().size(), 1u);
    }
    EXPECT_EQ(from.GetIp(), 0x01020304u);
    EXPECT_EQ(from.GetPort(), 9);

    ASSERT_EQ(tx.Send("v6", 2, &rxAddr), 2);
    ASSERT_TRUE(waitReady(rx.GetHandle(), false));
    CSockAddrIPv6 from6;
    EXPECT_EQ(rx.Recv(buf, sizeof buf, &from6), 2);
    CSockAddrIPv6 txAddr;
    ASSERT_EQ(tx.GetLocalAddr(&txAddr), 0);
    EXPECT_TRUE(from6 == txAddr);
}

TEST(Sock, AttachDetachAndClose)
{
    BoundDgram d;
    int fd = d.sock.GetHandle();
    // Attaching to a socket that already has a descriptor is refused, and the old one stays in
    // place.
    EXPECT_EQ(d.sock.Attach(5), -1);
    EXPECT_EQ(d.sock.GetHandle(), fd);
    // Detach gives the descriptor away, so the Close after it has nothing to close and fails.
    // Another owner must take the descriptor, or it would stay open.
    EXPECT_EQ(d.sock.Detach(), fd);
    EXPECT_EQ(d.sock.Close(), -1);
    CSock owner;
    EXPECT_EQ(owner.GetType(), static_cast<unsigned>(SOCK_TYPE_PLAIN));
    EXPECT_EQ(owner.Attach(fd), 0);
    EXPECT_EQ(owner.Close(), 0);
    EXPECT_FALSE(owner.IsValid());

    CSockDgram blocking;
    // The option can be set before there is a descriptor, since the object itself remembers it.
    blocking.SetBlockOpt(true);
    EXPECT_TRUE(blocking.GetBlockOpt());
    EXPECT_EQ(blocking.Open(nullptr), 0);
}

}  // namespace
