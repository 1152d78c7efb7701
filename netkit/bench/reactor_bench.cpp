// UDP datagrams per second through the reactor against a plain blocking
// receive loop, both fed on loop-back by the same sender thread. The
// receivers acknowledge every 64 datagrams and the sender keeps at most 256
// in flight, so that nothing is lost to a full socket buffer and both sides
// move the same datagrams.
//
// The burst case sends without flow control: bursts of 1,000 datagrams of
// 1,400 bytes paced at 50,000 a second, each datagram to a reactor socket and
// to a plain loop's socket on another port in the same run, and reports for
// both how many were lost and how many waited over 1 ms before being read.
// LENSMARK_BURST_DATAGRAMS sets the count per receiver (1,000,000 by default).
#include "Netkit/NetHandler.h"
#include "Netkit/NetThread.h"
#include "Netkit/Sock.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace Corvane::Netkit;

namespace {

int const kBatch = 20000;
int const kWindow = 256;
// Has to stay below kWindow: the sender stops at 256 unacknowledged datagrams and would wait
// forever if the first acknowledgement were due later than that.
int const kAckEvery = 64;

// Sends one batch from a fresh socket, whose port the system picks. The receiver learns that port
// from each datagram's source address, so the acknowledgements find their way back without any
// set-up.
void sendBatch(CSockAddrIPv4 to)
{
    CSockDgram tx;
    CSockAddrIPv4 local("127.0.0.1", 0);
    tx.SetBlockOpt(true);
    tx.Open(&local);
    int acked = 0;
    char payload[64] = "datagram";
    for (int i = 0; i < kBatch; ++i) {
        // With nothing acknowledged the loop blocks at i = 256; the acknowledgement for 64 brings
        // the difference down to 192 and sending goes on.
        while (i - acked >= kWindow) {
            char ack[16] = {};
            // An acknowledgement carries the running count as text. The zeroed buffer and the byte
            // held back keep it terminated, and a number that isn't higher than the last is
            // ignored.
            if (tx.Recv(ack, sizeof ack - 1, nullptr) > 0 && std::atoi(ack) > acked)
                acked = std::atoi(ack);
        }
        tx.Send(payload, sizeof payload, &to);
    }
}

// The count must start again at 1 for every batch, since the sender compares it with its own loop
// index.
void ackIfDue(CSockDgram& rx, int count, CSockAddrIPv4& from)
{
    if (count % kAckEvery != 0)
        return;
    char ack[16];
    int len = std::snprintf(ack, sizeof ack, "%d", count);
    rx.Send(ack, static_cast<unsigned>(len), &from);
}

void BlockingRecvfrom(benchmark::State& state)
{
    CSockDgram rx;
    CSockAddrIPv4 local("127.0.0.1", 0);
    rx.SetBlockOpt(true);
    rx.Open(&local);
    CSockAddrIPv4 addr;
    // The socket was bound to port 0, so the port that the system chose has to be read back before
    // a sender can be aimed at it.
    rx.GetLocalAddr(&addr);
    for (auto _ : state) {
        std::thread sender(sendBatch, addr);
        char buf[128];
        CSockAddrIPv4 from;
        for (int count = 1; count <= kBatch; ++count) {
            rx.Recv(buf, sizeof buf, &from);
            ackIfDue(rx, count, from);
        }
        sender.join();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Counts datagrams on the reactor's threads while the benchmark thread waits on cv, first for a
// full batch and at the end for the close. The using lines make the two base methods callable from
// the benchmark function.
class Receiver : public CNetHandler {
public:
    using CNetHandler::RegisterSock;
    using CNetHandler::RemoveSock;

    int handle_input(int) override
    {
        char buf[128];
        CSockAddrIPv4 from;
        // One callback reads on until Recv has nothing more to give, so it may take many
        // datagrams.
        while (sock.Recv(buf, sizeof buf, &from) > 0) {
            // Keeps this increment's own result: a second load of count could already show another
            // thread's datagram, and the test for kBatch could be missed or met twice.
            int n = ++count;
            ackIfDue(sock, n, from);
            if (n == kBatch) {
                // count changes outside the mutex. Taking it before the notify keeps the wake-up
                // from falling between the waiter's check of count and its going to sleep.
                std::lock_guard<std::mutex> lock(mutex);
                cv.notify_all();
            }
        }
        return 0;
    }
    int handle_close(CNetHandler*) override
    {
        // The waiter destroys this object once it sees closed. Notifying with the lock held means
        // that notify_all has returned before the waiter can get that far.
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        cv.notify_all();
        return 0;
    }

    CSockDgram sock;
    std::atomic<int> count{0};
    std::mutex mutex;
    std::condition_variable cv;
    bool closed = false;
};

void ReactorHandleInput(benchmark::State& state)
{
    CNetThread::CreateThreadPool(static_cast<unsigned>(state.range(0)), false);
    {
        Receiver r;
        CSockAddrIPv4 local("127.0.0.1", 0);
        r.sock.Open(&local);
        CSockAddrIPv4 addr;
        r.sock.GetLocalAddr(&addr);
        r.RegisterSock(r.sock, 1, 0);
        for (auto _ : state) {
            // Safe to reset only because the previous round waited for its full batch; the new
            // sender starts after this.
            r.count = 0;
            std::thread sender(sendBatch, addr);
            {
                std::unique_lock<std::mutex> lock(r.mutex);
                r.cv.wait(lock, [&] { return r.count.load() >= kBatch; });
            }
            sender.join();
        }
        state.SetItemsProcessed(state.iterations() * kBatch);
        r.RemoveSock(r.sock);
        // The receiver lives on this stack, so the scope may not end before handle_close has run.
        // The pool is destroyed after the scope, as its threads are needed to get there.
        r.Close();
        std::unique_lock<std::mutex> lock(r.mutex);
        r.cv.wait(lock, [&] { return r.closed; });
    }
    CNetThread::DestroyThreadPool();
}

// ---------------------------------------------------------------- bursts

int const kBurstSize = 1000;
int const kBurstRate = 50000;
int const kBurstPayload = 1400;

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An unset, non-numeric, zero or negative setting falls back to 1,000,000.
int burstCount()
{
    char const* text = std::getenv("LENSMARK_BURST_DATAGRAMS");
    int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : 1000000;
}

// What a receiver saw: datagrams read and those read more than 1 ms after
// they were sent.
struct BurstTally {
    // Atomic because the receiving thread counts while the benchmark thread resets and reads.
    std::atomic<long long> received{0};
    std::atomic<long long> late{0};

    void count(char const* buf, int len)
    {
        // The first 16 bytes hold the sequence number and, from byte 8, the send time; anything
        // shorter has no time to compare.
        if (len < 16)
            return;
        long long sent;
        std::memcpy(&sent, buf + 8, sizeof sent);
        received.fetch_add(1, std::memory_order_relaxed);
        // Both times come from the steady clock of the same process, so their difference is the
        // wait in nanoseconds.
        if (nowNs() - sent > 1000000)
            late.fetch_add(1, std::memory_order_relaxed);
    }
};

void sendBursts(CSockAddrIPv4 reactorAddr, CSockAddrIPv4 plainAddr, int total)
{
    CSockDgram tx;
    CSockAddrIPv4 local("127.0.0.1", 0);
    tx.SetBlockOpt(true);
    tx.Open(&local);
    char payload[kBurstPayload] = {};
    // 1,000 datagrams at 50,000 a second give a period of 20 ms.
    auto const period = std::chrono::nanoseconds(1000000000LL * kBurstSize / kBurstRate);
    auto next = std::chrono::steady_clock::now();
    for (long long seq = 0; seq < total;) {
        for (int i = 0; i < kBurstSize && seq < total; ++i, ++seq) {
            std::memcpy(payload, &seq, sizeof seq);
            // One time stamp, taken before the first send, serves both copies.
            long long t = nowNs();
            std::memcpy(payload + 8, &t, sizeof t);
            tx.Send(payload, sizeof payload, &reactorAddr);
            tx.Send(payload, sizeof payload, &plainAddr);
        }
        // The schedule advances from its own last value, not from the current time. After a burst
        // that overran, sleep_until returns at once and the average rate is caught up.
        next += period;
        std::this_thread::sleep_until(next);
    }
}

class BurstReceiver : public CNetHandler {
public:
    using CNetHandler::RegisterSock;
    using CNetHandler::RemoveSock;

    int handle_input(int) override
    {
        char buf[kBurstPayload + 64];
        CSockAddrIPv4 from;
        int n;
        while ((n = sock.Recv(buf, sizeof buf, &from)) > 0)
            tally.count(buf, n);
        return 0;
    }
    int handle_close(CNetHandler*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        cv.notify_all();
        return 0;
    }

    CSockDgram sock;
    BurstTally tally;
    std::mutex mutex;
    std::condition_variable cv;
    bool closed = false;
};

// Arg: reactor threads (0 = the pool's default for the machine).
void ReactorBurstLoss(benchmark::State& state)
{
    int const total = burstCount();
    CNetThread::CreateThreadPool(static_cast<unsigned>(state.range(0)), false);
    double reactorLoss = 0, plainLoss = 0, reactorLate = 0, plainLate = 0;
    {
        BurstReceiver r;
        CSockAddrIPv4 local("127.0.0.1", 0);
        r.sock.Open(&local);
        CSockAddrIPv4 reactorAddr;
        r.sock.GetLocalAddr(&reactorAddr);
        r.RegisterSock(r.sock, 1, 0);

        CSockDgram plain;
        plain.SetBlockOpt(true);
        plain.Open(&local);
        CSockAddrIPv4 plainAddr;
        plain.GetLocalAddr(&plainAddr);
        // Short receive time-outs let the plain loop see the end of the run.
        timeval tv{0, 50000};
        setsockopt(plain.GetHandle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

        for (auto _ : state) {
            r.tally.received = 0;
            r.tally.late = 0;
            BurstTally plainTally;
            std::atomic<bool> stop{false};
            std::thread plainLoop([&] {
                char buf[kBurstPayload + 64];
                CSockAddrIPv4 from;
                while (!stop.load()) {
                    int n = plain.Recv(buf, sizeof buf, &from);
                    if (n > 0)
                        plainTally.count(buf, n);
                }
            });
            sendBursts(reactorAddr, plainAddr, total);
            // Gives both receivers time to empty their socket buffers; what is still unread
            // afterwards counts as lost.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop = true;
            // The loop uses plainTally and stop by reference, so it must have ended before they
            // are read for the last time and go out of scope.
            plainLoop.join();
            // 999,000 received of 1,000,000 adds 0.1. The late shares below are also taken of the
            // datagrams sent, not of those received.
            reactorLoss += 100.0 * (total - r.tally.received.load()) / total;
            plainLoss += 100.0 * (total - plainTally.received.load()) / total;
            reactorLate += 100.0 * r.tally.late.load() / total;
            plainLate += 100.0 * plainTally.late.load() / total;
        }
        r.RemoveSock(r.sock);
        r.Close();
        std::unique_lock<std::mutex> lock(r.mutex);
        r.cv.wait(lock, [&] { return r.closed; });
    }
    CNetThread::DestroyThreadPool();
    double runs = static_cast<double>(state.iterations());
    state.counters["reactor_lost_%"] = reactorLoss / runs;
    state.counters["plain_lost_%"] = plainLoss / runs;
    state.counters["reactor_late_%"] = reactorLate / runs;
    state.counters["plain_late_%"] = plainLate / runs;
    state.SetItemsProcessed(state.iterations() * total);
}

}  // namespace

// Real time is measured because much of the work runs on threads other than the benchmark's own.
BENCHMARK(BlockingRecvfrom)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReactorHandleInput)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// A default run of 1,000 bursts at 20 ms lasts about 20 seconds, so the iteration count is fixed
// at one.
BENCHMARK(ReactorBurstLoss)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
