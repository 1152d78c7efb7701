#include "gigecore/ArrivalTime.h"
#include "gigecore/SocketBatch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace GigeCore;

namespace {

struct Loopback {
    int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};

    explicit Loopback(int receiveBuffer = 0)
    {
        if (receiveBuffer > 0)
            setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(receiver, reinterpret_cast<sockaddr*>(&to), sizeof to);
        socklen_t length = sizeof to;
        getsockname(receiver, reinterpret_cast<sockaddr*>(&to), &length);
    }
    ~Loopback()
    {
        close(receiver);
        close(sender);
    }
    void send(std::vector<unsigned char> const& bytes)
    {
        sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
};

}  // namespace

// The system's wall-clock stamp becomes a time on the steady clock by its
// whole age; a stamp from a wall clock set back, or none, is now.
TEST(ArrivalTime, StampsBecomeSteadyTimes)
{
    struct Case {
        std::uint64_t stampNs, wallNs, steadyUs, expected;
    } const cases[] = {
        {1000000000, 1000500000, 70000, 69500},  // 500 us old
        {0, 1000500000, 70000, 70000},           // no stamp
        {2000000000, 1000000000, 70000, 70000},  // from the future
        {1000, 9000000000, 50000000, 41000001},  // nine seconds old: all of it
        {1000000000, 1000500000, 100, 0},        // before the steady clock began
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.expected, arrivalUs(c.stampNs, c.wallNs, c.steadyUs)) << c.stampNs << " " << c.wallNs;
}

// Datagrams that waited in the socket are taken with the time they arrived,
// not the time they were taken.
TEST(SocketBatch, DatagramsCarryTheirArrival)
{
    Loopback link;
    SocketBatch::stampArrivals(link.receiver);
    SocketBatch batch;
    StampedDatagram datagrams[4];
    // The system turns its receive stamps on a moment after the first
    // socket asks: until then a datagram is stamped when it is read.
    for (int i = 0; i < 1000; ++i) {
        link.send({0});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::uint64_t const sent = steadyNowUs();
        if (batch.take(link.receiver, 100, datagrams, 4) == 1 && datagrams[0].arrivedUs < sent)
            break;
    }
    std::uint64_t const before = steadyNowUs();
    link.send({1, 2, 3});
    link.send({4, 5});
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::uint64_t const waited = steadyNowUs();
    ASSERT_EQ(2, batch.take(link.receiver, 100, datagrams, 4));
    EXPECT_EQ(3u, datagrams[0].length);
    EXPECT_EQ(2u, datagrams[1].length);
    EXPECT_EQ(5, datagrams[1].data[1]);
    EXPECT_EQ(INADDR_LOOPBACK, datagrams[0].ip);
    for (StampedDatagram const& d : {datagrams[0], datagrams[1]}) {
        EXPECT_GE(d.arrivedUs + 1000, before);  // the clocks' readings may differ by a little
        EXPECT_LT(d.arrivedUs, waited);
    }
    EXPECT_EQ(0, batch.take(link.receiver, 100, datagrams, 4));
    EXPECT_EQ(0u, socketDrops(link.receiver));
}

// What the socket could not hold is counted: every datagram sent is either
// taken or counted as dropped by this host.
TEST(SocketBatch, DropsOfAFullSocketAreCounted)
{
    Loopback link(2048);
    SocketBatch::stampArrivals(link.receiver);
    unsigned int const sent = 200;
    for (unsigned int i = 0; i < sent; ++i)
        link.send(std::vector<unsigned char>(1000, static_cast<unsigned char>(i)));
    SocketBatch batch;
    StampedDatagram datagrams[SocketBatch::maxCount];
    unsigned int taken = 0;
    for (int got; (got = batch.take(link.receiver, 1000, datagrams, SocketBatch::maxCount)) > 0;)
        taken += static_cast<unsigned int>(got);
    EXPECT_GT(socketDrops(link.receiver), 0u);
    EXPECT_EQ(sent, taken + socketDrops(link.receiver));
    EXPECT_EQ(0u, socketDrops(-1));
}
