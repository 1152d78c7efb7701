// Multicast groups joined through the datagram socket's open. These run only
// inside the network namespace that tests/in_netns.sh creates (ctest entry
// netkit_multicast); anywhere else they skip.
#include "Netkit/Sock.h"

#include "net_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Corvane::Netkit;

namespace {

bool inNamespace() { return std::getenv("LENSMARK_NETNS") != nullptr; }

int recvWait(CSockDgram& sock, char* buf, unsigned len, CSockAddr* from)
{
    if (!waitReady(sock.GetHandle(), false))
        return -100;
    return sock.Recv(buf, len, from);
}

}  // namespace

TEST(Multicast, EveryMemberOfTheGroupReceives)
{
    if (!inNamespace())
        GTEST_SKIP() << "needs the network namespace of tests/in_netns.sh";

    // Two members of 239.1.2.3 on one port, sharing it through address reuse
    // (which applies only to a port given up front).
    unsigned short port = 0;
    {
        CSockDgram probe;
        CSockAddrIPv4 loop("127.0.0.1", 0);
        ASSERT_EQ(probe.Open(&loop), 0);
        CSockAddrIPv4 bound;
        ASSERT_EQ(probe.GetLocalAddr(&bound), 0);
        port = bound.GetPort();
    }
    ASSERT_NE(port, 0);
    CSockAddrIPv4 samePort("239.1.2.3", port);
    CSockDgram first;
    ASSERT_EQ(first.Open(&samePort, true), 0);
    CSockDgram second;
    ASSERT_EQ(second.Open(&samePort, true), 0);

    CSockDgram sender;
    CSockAddrIPv4 any("127.0.0.1", 0);
    ASSERT_EQ(sender.Open(&any), 0);
    ASSERT_EQ(sender.Send("frame", 5, &samePort), 5);

    for (CSockDgram* member : {&first, &second}) {
        char buf[16] = {};
        EXPECT_EQ(recvWait(*member, buf, sizeof buf, nullptr), 5);
        EXPECT_STREQ(buf, "frame");
    }
}

TEST(Multicast, JoiningAgainOnTheLoopbackKeepsTheMembership)
{
    if (!inNamespace())
        GTEST_SKIP() << "needs the network namespace of tests/in_netns.sh";

    CSockAddrIPv4 group("239.4.5.6", 0);
    CSockDgram member;
    ASSERT_EQ(member.Open(&group, true), 0);
    CSockAddrIPv4 bound;
    ASSERT_EQ(member.GetLocalAddr(&bound), 0);
    CSockAddrIPv4 target("239.4.5.6", bound.GetPort());
    // Joining again on the loop-back interface keeps the membership.
    EXPECT_EQ(member.SetMulticastIF("127.0.0.1"), 0);
    EXPECT_EQ(member.SetMulticastTTL(1), 0);
    EXPECT_EQ(member.SetMulticastLoop(true), 0);

    CSockDgram sender;
    CSockAddrIPv4 any("127.0.0.1", 0);
    ASSERT_EQ(sender.Open(&any), 0);
    ASSERT_EQ(sender.Send("one", 3, &target), 3);
    char buf[8] = {};
    EXPECT_EQ(recvWait(member, buf, sizeof buf, nullptr), 3);
    EXPECT_STREQ(buf, "one");
}
