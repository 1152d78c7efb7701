/*
 * Sends datagrams between two sockets on loopback, first to a preset remote address and then to
 * one given with the call, and checks the bytes and the sender's port. Closing twice and parsing
 * addresses are checked at the end.
 */
#include "infrakit/tests/log_lines.h"

#include "Netkit/Sock.h"
#include "Netkit/SockAddr.h"
#include "Vedov/Thread.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Corvane::Netkit;

namespace {

// The sockets are non-blocking (nothing there yet reads as 0): a datagram
// on loopback is there after a few tries.
int receive(CSockDgram& sock, char* buffer, unsigned int length, CSockAddr* from)
{
    int received = 0;
    // Only 0 is retried; a negative result ends the loop at once and goes back to the caller, as
    // does 0 when the tries run out.
    for (int tries = 0; tries < 500 && received == 0; ++tries) {
        received = sock.Recv(buffer, length, from);
        if (received == 0)
            Corvane::Vedov::CThread::sleep(10);
    }
    return received;
}

}  // namespace

// The socket classes built into the library carry datagrams over loopback
// with their own log.
TEST(BuiltInSockets, LoopbackDatagrams)
{
    LogLines log(0);
    CSockDgram receiver;
    // Port 0 lets the system choose a free port, so the real one must be read back before anything
    // can be sent there.
    CSockAddrIPv4 const any("127.0.0.1", 0);
    ASSERT_EQ(0, receiver.Open(&any));
    CSockAddrIPv4 receiverAddress;
    ASSERT_EQ(0, receiver.GetLocalAddr(&receiverAddress));
    EXPECT_EQ(0x7F000001u, receiverAddress.GetIp());
    EXPECT_NE(0, receiverAddress.GetPort());

    CSockDgram sender;
    ASSERT_EQ(0, sender.Open(&any));
    CSockAddrIPv4 senderAddress;
    ASSERT_EQ(0, sender.GetLocalAddr(&senderAddress));
    ASSERT_EQ(0, sender.SetRemote(&receiverAddress));
    // No address is passed, so the datagram goes to the one set by SetRemote.
    EXPECT_EQ(4, sender.Send("ping", 4, nullptr));

    char buffer[16] = {};
    CSockAddrIPv4 from;
    ASSERT_EQ(4, receive(receiver, buffer, sizeof buffer, &from));
    EXPECT_EQ(0, std::memcmp(buffer, "ping", 4));
    EXPECT_EQ(senderAddress.GetPort(), from.GetPort());

    EXPECT_EQ(4, sender.Send("pong", 4, &receiverAddress));
    ASSERT_EQ(4, receive(receiver, buffer, sizeof buffer, nullptr));
    EXPECT_EQ(0, std::memcmp(buffer, "pong", 4));

    EXPECT_EQ(0, sender.Close());
    EXPECT_EQ(-1, sender.Close());

    CSockAddrIPv4 address;
    EXPECT_EQ(-1, address.SetAddr("not an address", 1));
    EXPECT_EQ(0, address.SetAddr("192.168.1.10", 3956));
    EXPECT_EQ(0xC0A8010Au, address.GetIp());
}
