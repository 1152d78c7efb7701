/*
 * Checks stream sockets, acceptors, a bandwidth simulator and the SSL classes. Tests that move
 * data build a Pair, which listens on a port the system picks, connects without blocking, waits
 * until the client is writable and then accepts, so both ends are ready when its constructor
 * returns. Here a read of 0 means that nothing has arrived yet, while a peer that has closed shows
 * as -1. The simulator lets a fixed number of bytes through per one-second window, with or without
 * a real stream beneath it, and the SSL classes refuse their operations with a log line.
 */
#include "Netkit/SockStream.h"

#include "Vedov/Thread.h"
#include "infrakit/tests/log_capture.h"
#include "net_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::Netkit;

namespace {

// A listening socket on a free loopback port.
struct Listener {
    CSockAcceptor acceptor;
    CSockAddrIPv4 addr;
    Listener()
    {
        CSockAddrIPv4 local("127.0.0.1", 0);
        EXPECT_EQ(acceptor.Open(local), 0);
        EXPECT_EQ(acceptor.GetLocalAddr(&addr), 0);
    }
};

// A connected pair: client side and accepted side.
struct Pair {
    Listener listener;
    CSockStream client;
    CSockStream server;
    CSockAddrIPv4 peer;
    Pair()
    {
        // Connect returns 0 while the connection may still be under way. The client turns writable
        // when the attempt has ended, and only then does GetConnectStatus give its result. The
        // acceptor does not block either, so it too is waited for before Accept.
        EXPECT_EQ(client.Connect(listener.addr, nullptr), 0);
        EXPECT_TRUE(waitReady(client.GetHandle(), true));
        EXPECT_EQ(client.GetConnectStatus(), 0);
        EXPECT_TRUE(waitReady(listener.acceptor.GetHandle(), false));
        EXPECT_EQ(listener.acceptor.Accept(server, &peer), 0);
    }
};

TEST(SockStream, ConnectAcceptSendReceive)
{
    Pair p;
    CSockAddrIPv4 clientLocal;
    ASSERT_EQ(p.client.GetLocalAddr(&clientLocal), 0);
    // The address that Accept reports is the client's own local end, not the address of the
    // listener.
    EXPECT_TRUE(p.peer == clientLocal);
    EXPECT_EQ(p.server.GetType(), static_cast<unsigned>(SOCK_TYPE_STREAM));
    EXPECT_EQ(p.listener.acceptor.GetType(), static_cast<unsigned>(SOCK_TYPE_ACCEPTOR));

    char buf[32] = {};
    EXPECT_EQ(p.server.Recv(buf, sizeof buf), 0);  // idle, non-blocking
    ASSERT_EQ(p.client.Send("ping", 4), 4);
    // Recv_n waits for the full count, so the test does not depend on how quickly the bytes cross
    // the loopback.
    EXPECT_EQ(p.server.Recv_n(buf, 4, 5000000), 4);
    EXPECT_EQ(std::string(buf, 4), "ping");

    char a[] = "one-";
    char b[] = "two";
    Corvane::Netkit::iovec parts[2] = {{4, a}, {3, b}};
    ASSERT_EQ(p.server.WriteV(parts, 2), 7);
    EXPECT_EQ(p.client.Recv_n(buf, 7, 5000000), 7);
    EXPECT_EQ(std::string(buf, 7), "one-two");

    EXPECT_EQ(p.client.SetSockNoDelay(true), 0);
    EXPECT_EQ(p.client.SetSockKeepAlive(true), 0);
    EXPECT_EQ(p.client.SetSockRecvBuf(65536), 0);
    EXPECT_GT(p.client.GetSockRecvBuf(), 0);
    EXPECT_GT(p.client.GetSockSendBuf(), 0);
}

TEST(SockStream, PeerCloseReadsAsConnectionReset)
{
    Pair p;
    ASSERT_EQ(p.client.Send("forty bytes of data, and then it closes!", 40), 40);
    p.client.Close();
    char buf[100];
    // A length of 0 and a time-out of 0 both return 0 and take nothing: the call after them still
    // gets all 40 bytes.
    EXPECT_EQ(p.server.Recv_n(buf, 0, 0), 0);
    EXPECT_EQ(p.server.Recv_n(buf, 100, 0), 0);
    // The peer closed after 40 of the 100 bytes asked for. Recv_n hands over what it got instead
    // of failing, and the close shows only in the next read.
    EXPECT_EQ(p.server.Recv_n(buf, 100, 5000000), 40);
    EXPECT_EQ(std::string(buf, 5), "forty");
    ASSERT_TRUE(waitReady(p.server.GetHandle(), false));
    // An orderly close would be a 0 from the system call, but 0 already means idle here, so it is
    // turned into -1 with the connection reset code.
    EXPECT_EQ(p.server.Recv(buf, sizeof buf), -1);
    EXPECT_EQ(lastSocketError(), connResetCode());
    EXPECT_EQ(p.server.Recv_n(buf, 100, 5000000), -1);
}

TEST(SockStream, SendAllWithinTimeout)
{
    Pair p;
    // At 4 MiB the data is meant to outgrow the socket buffers, so that Send_n must wait and go on
    // several times.
    std::vector<char> data(4 * 1024 * 1024);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    std::vector<char> got(data.size());
    int received = 0;
    // Reading has to run in a second thread, because Send_n below waits for the buffers to drain.
    // The result needs no lock, since it is read only after the join.
    std::thread reader([&] { received = p.server.Recv_n(got.data(), static_cast<unsigned>(got.size()), 60000000); });
    int sent = p.client.Send_n(data.data(), static_cast<unsigned>(data.size()), 60000000);
    reader.join();
    EXPECT_EQ(sent, static_cast<int>(data.size()));
    EXPECT_EQ(received, static_cast<int>(data.size()));
    EXPECT_TRUE(got == data);
}

TEST(SockStream, SendOnFullBufferWithZeroTimeout)
{
    Pair p;
    // Small buffers make the socket fill up soon, as nobody reads from the server side in this
    // test.
    p.client.SetSockSendBuf(8192);
    p.server.SetSockRecvBuf(8192);
    std::vector<char> chunk(65536, 'x');
    int total = 0;
    for (int i = 0; i < 10000; ++i) {
        // Send may take only a part of the chunk, so the return value is added up and not the
        // chunk size. A return of 0 means that the buffer is full. Even 10000 whole chunks,
        // 655360000 bytes, fit in an int.
        int n = p.client.Send(chunk.data(), static_cast<unsigned>(chunk.size()));
        ASSERT_GE(n, 0);
        if (n == 0)
            break;
        total += n;
    }
    EXPECT_GT(total, 0);
    // With no time to wait, a full buffer gives 0 bytes sent and not an error.
    EXPECT_EQ(p.client.Send_n(chunk.data(), static_cast<unsigned>(chunk.size()), 0), 0);
}

TEST(SockStream, ConnectAddressKindsMustMatch)
{
    CSockStream s;
    CSockAddrStorage noKind;  // input type reads 0
    {
        LogCapture log(2);
        EXPECT_EQ(s.Connect(noKind, nullptr), -1);
        EXPECT_NE(log.text().find("SockAddr type error"), std::string::npos);
    }
    EXPECT_FALSE(s.IsValid());
    CSockAddrIPv4 remote("127.0.0.1", 9);
    CSockAddrIPv6 local("::1", 0);
    // Both addresses are valid by themselves, but an IPv4 remote cannot go with an IPv6 local. The
    // stream must come out of the failure without a descriptor.
    EXPECT_EQ(s.Connect(remote, &local), -1);
    EXPECT_FALSE(s.IsValid());
}

TEST(SockStream, RefusedConnectionShowsInStatus)
{
    CSockAddrIPv4 closed;
    {
        // The listener lives only in this block. Its end closes the socket, which leaves an
        // address where nobody listens.
        Listener gone;
        closed = gone.addr;
    }
    CSockStream s;
    LogCapture log(2);
    int rc = s.Connect(closed, nullptr);
    // A return of 0 says only that the attempt has begun. The refusal arrives later, when the
    // socket turns writable, and GetConnectStatus reports it as -2.
    if (rc == 0) {
        ASSERT_TRUE(waitReady(s.GetHandle(), true));
        EXPECT_EQ(s.GetConnectStatus(), -2);
    } else {
        // Some stacks refuse a loopback connection at once.
        EXPECT_EQ(rc, -1);
        EXPECT_FALSE(s.IsValid());
    }
}

TEST(SockAcceptor, NothingPendingAndBadAddress)
{
    Listener l;
    CSockStream s;
    LogCapture log(6);
    // Nothing pending is an everyday result for a non-blocking acceptor: both forms report it, as
    // -1 and as null, without writing a log line.
    EXPECT_EQ(l.acceptor.Accept(s, nullptr), -1);
    EXPECT_EQ(l.acceptor.Accept(nullptr), nullptr);
    EXPECT_EQ(log.text(), "");

    CSockAcceptor a;
    CSockAddrStorage noKind;
    EXPECT_EQ(a.Open(noKind), -1);
    EXPECT_NE(log.text().find("invalid local addresst type!"), std::string::npos);
    EXPECT_FALSE(a.IsValid());
}

TEST(SockAcceptor, AcceptIntoABusyStreamReportsFailure)
{
    Listener l;
    CSockStream client;
    ASSERT_EQ(client.Connect(l.addr, nullptr), 0);
    ASSERT_TRUE(waitReady(l.acceptor.GetHandle(), false));
    CSockStream busy;
    CSockAddrIPv4 dummy("127.0.0.1", 0);
    CSockDgram holder;
    ASSERT_EQ(holder.Open(&dummy), 0);
    // The busy stream needs a real open descriptor, so one is borrowed from a datagram socket.
    // Detach makes the holder forget it, which leaves the stream as its only owner.
    ASSERT_EQ(busy.Attach(holder.Detach()), 0);
    int before = busy.GetHandle();
    // Accept fails because the target already holds a descriptor, and that descriptor must come
    // through unchanged.
    EXPECT_EQ(l.acceptor.Accept(busy, nullptr), -1);
    EXPECT_EQ(busy.GetHandle(), before);
    // The refused connection was closed, so the client sees its end.
    ASSERT_TRUE(waitReady(client.GetHandle(), false));
    char buf[4];
    EXPECT_EQ(client.Recv(buf, sizeof buf), -1);

    // The pointer form hands out a connection the caller owns.
    CSockStream client2;
    ASSERT_EQ(client2.Connect(l.addr, nullptr), 0);
    ASSERT_TRUE(waitReady(l.acceptor.GetHandle(), false));
    CSockAddrStorage peer;
    // The smart pointer deletes the returned stream when the test ends.
    std::unique_ptr<CSockStream> accepted(l.acceptor.Accept(&peer));
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(peer.GetRealType(), 1u);
}

TEST(SimulatorStream, BudgetPerWindow)
{
    struct Case {
        unsigned rate;
        unsigned len;
        int first;
        int second;
    } const cases[] = {
        {0, 100, 0, 0},                  // no bandwidth set: nothing goes
        {1, 200000, 131072, 0},          // 131072 bytes per window
        {4096, 200000, 200000, 200000},  // 512 MiB per window: must not wrap to 0
        {65535, 200000, 200000, 200000},
    };
    // A rate of 1 allows 131072 bytes, so of 200000 bytes the first send passes 131072 and the
    // second, in the same window, 0. A rate of 4096 gives 2^29 bytes, which in bits is 2^32 and
    // would be 0 in 32 bits; 65535 gives 8589803520 bytes, which is more than 32 bits hold.
    for (auto const& c : cases) {
        // A new simulator per row starts with an unused window. It has no real stream, yet Send
        // reports what the budget lets through.
        CSimulatorStream sim;
        EXPECT_EQ(sim.GetType(), static_cast<unsigned>(SOCK_TYPE_SIMULATOR));
        if (c.rate != 0) {
            EXPECT_EQ(sim.SetBandWidth(c.rate), 0);
        }
        std::vector<char> data(c.len);
        EXPECT_EQ(sim.Send(data.data(), c.len), c.first) << c.rate;
        EXPECT_EQ(sim.Send(data.data(), c.len), c.second) << c.rate;
    }
}

TEST(SimulatorStream, NewWindowAfterOneSecondAndWriteVStopsAtTheCut)
{
    CSimulatorStream sim;
    sim.SetBandWidth(1);
    std::vector<char> data(100000);
    Corvane::Netkit::iovec parts[3] = {{100000, data.data()}, {100000, data.data()}, {100000, data.data()}};
    // The first part passes whole with 100000 bytes, the second is cut to 31072, and the third
    // gets nothing: 131072 in all.
    EXPECT_EQ(sim.WriteV(parts, 3), 131072);
    EXPECT_EQ(sim.Send(data.data(), 1), 0);
    // The pause is a little longer than the one-second window, so the budget is fresh again.
    Corvane::Vedov::CThread::sleep(1100);
    EXPECT_EQ(sim.Send(data.data(), 1000), 1000);
}

TEST(SimulatorStream, SendsThroughTheRealStream)
{
    Pair p;
    {
        CSimulatorStream sim;
        // The simulator only borrows the stream, and the inner block ends it before the stream is
        // used directly again.
        sim.SetRealSocket(&p.client);
        EXPECT_EQ(sim.GetHandle(), p.client.GetHandle());
        sim.SetBandWidth(1);
        std::vector<char> data(200000, 'q');
        int total = 0;
        std::vector<char> got(131072);
        std::thread reader([&] { p.server.Recv_n(got.data(), 131072, 60000000); });
        for (int i = 0; i < 100000 && total < 131072; ++i) {
            // The loop runs only while total is below 131072, so the length stays above zero and
            // the pointer inside the data. The length still exceeds what is left of the budget, so
            // it is the simulator that makes the cut.
            int n = sim.Send(data.data() + total, 200000u - static_cast<unsigned>(total));
            ASSERT_GE(n, 0);
            total += n;
            // A return of 0 here is met by waiting until the socket has room again, which the
            // reader thread brings about.
            if (n == 0)
                waitReady(p.client.GetHandle(), true);
        }
        reader.join();
        EXPECT_EQ(total, 131072);
        EXPECT_EQ(sim.Send(data.data(), 10), 0);
    }
    // The simulator left the real stream's descriptor open.
    EXPECT_EQ(p.client.Send("x", 1), 1);
}

// Over several windows the simulated link never carries more than its rate:
// from the start of the first window to the start of the last, the bytes of
// the windows in between took at least their second each. The measured rate
// is printed; only the upper bound is checked, since a loaded machine may
// send more slowly than the link allows.
TEST(SimulatorStream, HoldsItsRateOverSeveralWindows)
{
    Pair p;
    CSimulatorStream sim;
    sim.SetRealSocket(&p.client);
    sim.SetBandWidth(1);  // 131072 bytes a second
    unsigned const kWindows = 4;
    unsigned const kBudget = 131072;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::vector<char> sink(65536);
        while (!done.load()) {
            if (waitReady(p.server.GetHandle(), false))
                p.server.Recv(sink.data(), static_cast<unsigned>(sink.size()));
        }
    });
    std::vector<char> data(kBudget, 'r');
    std::vector<std::chrono::steady_clock::time_point> starts;
    unsigned long long total = 0;
    bool blocked = true;
    // The loop runs until a fifth window start is noted. That start only closes the measured span,
    // so the bytes sent at that point are not added to the total.
    while (starts.size() <= kWindows) {
        int n = sim.Send(data.data(), kBudget);
        ASSERT_GE(n, 0);
        if (n == 0) {
            blocked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        // A send that succeeds after a refused one is taken as the start of a window. The flag
        // begins as true so that the very first send counts as a start too.
        if (blocked)
            starts.push_back(std::chrono::steady_clock::now());
        blocked = false;
        if (starts.size() <= kWindows)
            total += static_cast<unsigned>(n);
    }
    done = true;
    // The flag alone does not wake a reader that sits in waitReady, so one byte is sent to it,
    // straight through the client and outside the simulator's budget.
    p.client.Send("x", 1);
    reader.join();
    // Every window but the last carried exactly its budget.
    EXPECT_EQ(total, static_cast<unsigned long long>(kWindows) * kBudget);
    double seconds = std::chrono::duration<double>(starts[kWindows] - starts[0]).count();
    // The budget cancels out, which leaves windows divided by seconds: 4 windows in 4.0 seconds
    // give 1.0. The limit of 1.1 below means that the four windows must take at least about 3.64
    // seconds.
    double ratio = static_cast<double>(kWindows) * kBudget / seconds / kBudget;
    std::printf("simulated link: %.3f of its rate over %u windows\n", ratio, kWindows);
    RecordProperty("rate_ratio", std::to_string(ratio));
    EXPECT_LE(ratio, 1.1);
}

TEST(SslStream, EveryOperationFailsWithOneLine)
{
    // The capture must start before the SSL objects are built. The twelve calls account for twelve
    // of the 14 lines, which leaves one for each of the two objects.
    LogCapture log(3);
    CSslStream s;
    CSockAddrIPv4 a("127.0.0.1", 1);
    char buf[4];
    EXPECT_EQ(s.SetPemPath("x"), -1);
    EXPECT_EQ(s.Connect(a, nullptr), -1);
    EXPECT_EQ(s.Send("x", 1), -1);
    EXPECT_EQ(s.Recv(buf, 4), -1);
    EXPECT_EQ(s.Send_n("x", 1, 1), -1);
    EXPECT_EQ(s.Recv_n(buf, 4, 1), -1);
    EXPECT_EQ(s.WriteV(nullptr, 0), -1);
    EXPECT_EQ(s.Connect(nullptr), -1);
    CSslAcceptor acc;
    EXPECT_EQ(acc.SetPemPath("x"), -1);
    EXPECT_EQ(acc.Open(a), -1);
    EXPECT_EQ(acc.Accept(s, nullptr), -1);
    EXPECT_EQ(acc.Accept(nullptr), nullptr);
    auto lines = log.lines();
    EXPECT_EQ(lines.size(), 14u);
    for (auto const& line : lines)
        EXPECT_NE(line.find("The Netkit version is not support ssl!"), std::string::npos) << line;
    EXPECT_EQ(s.GetType(), static_cast<unsigned>(SOCK_TYPE_SSL_STREAM));
    EXPECT_EQ(acc.GetType(), static_cast<unsigned>(SOCK_TYPE_ACCEPTOR));
}

}  // namespace
