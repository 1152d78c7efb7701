#include "gigecore/StreamReceiver.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <vector>

using namespace GigeCore;

namespace {

struct Winsock {
    Winsock()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

}  // namespace

// Windows stamps no datagram with its arrival. A receiver that comes back
// to a socket holding more than one batch must not stamp what waited there
// as just come: a stamp tells the resend planner that everything that came
// before it has been handed out, and packets still waiting behind the batch
// would be asked for again. Every batch stamped after the datagrams were all
// sent has handed out the last of them.
TEST(StreamReceiverWin, WhatWaitedInTheSocketIsNotStampedAsJustCome)
{
    Winsock winsock;
    SOCKET const receiver = socket(AF_INET, SOCK_DGRAM, 0);
    SOCKET const sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(receiver, reinterpret_cast<sockaddr*>(&to), sizeof to));
    int length = sizeof to;
    ASSERT_EQ(0, getsockname(receiver, reinterpret_cast<sockaddr*>(&to), &length));

    StreamReceiver stream;
    ASSERT_TRUE(stream.open());
    int const handle = static_cast<int>(receiver);
    ASSERT_TRUE(stream.attach(handle, INADDR_LOOPBACK, 1 << 20));
    StampedDatagram batch[StreamReceiver::maxBatch];
    // Nothing sent yet: a wait that finds nothing.
    ASSERT_EQ(0, stream.receive(handle, 1500, batch, StreamReceiver::maxBatch));
    EXPECT_NE(0u, stream.drainedUs());

    unsigned int const count = 40;
    for (unsigned int i = 0; i < count; ++i) {
        char payload[64] = {};
        payload[0] = static_cast<char>(i);
        ASSERT_EQ(static_cast<int>(sizeof payload),
                  sendto(sender, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
    }
    Sleep(100);
    std::uint64_t const allSent = steadyNowUs();

    std::vector<bool> seen(count, false);
    unsigned int taken = 0;
    for (int call = 0; call < 200 && taken < count; ++call) {
        int const got = stream.receive(handle, 1500, batch, StreamReceiver::maxBatch);
        ASSERT_GE(got, 0);
        for (int i = 0; i < got; ++i) {
            ASSERT_EQ(64u, batch[i].length);
            unsigned int const index = batch[i].data[0];
            ASSERT_LT(index, count);
            EXPECT_FALSE(seen[index]) << index;
            seen[index] = true;
            ++taken;
        }
        if (got > 0 && batch[0].arrivedUs >= allSent) {
            EXPECT_EQ(count, taken) << "a batch stamped after every datagram was sent, " << count - taken
                                    << " of them still waiting";
        }
    }
    EXPECT_EQ(count, taken);
    stream.close();
    closesocket(sender);
    closesocket(receiver);
}
