// UDP datagrams per second through the reactor against a plain blocking
// receive loop, both fed on loop-back by the same sender thread. The
// receivers acknowledge every 64 datagrams and the sender keeps at most 256
// in flight, so that nothing is lost to a full socket buffer and both sides
// move the same datagrams.
#include "Netkit/NetHandler.h"
#include "Netkit/NetThread.h"
#include "Netkit/Sock.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace Corvane::Netkit;

namespace {

int const kBatch = 20000;
int const kWindow = 256;
int const kAckEvery = 64;

void sendBatch(CSockAddrIPv4 to)
{
    CSockDgram tx;
    CSockAddrIPv4 local("127.0.0.1", 0);
    tx.SetBlockOpt(true);
    tx.Open(&local);
    int acked = 0;
    char payload[64] = "datagram";
    for (int i = 0; i < kBatch; ++i) {
        while (i - acked >= kWindow) {
            char ack[16] = {};
            if (tx.Recv(ack, sizeof ack - 1, nullptr) > 0 && std::atoi(ack) > acked)
                acked = std::atoi(ack);
        }
        tx.Send(payload, sizeof payload, &to);
    }
}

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

class Receiver : public CNetHandler {
public:
    using CNetHandler::RegisterSock;
    using CNetHandler::RemoveSock;

    int handle_input(int) override
    {
        char buf[128];
        CSockAddrIPv4 from;
        while (sock.Recv(buf, sizeof buf, &from) > 0) {
            int n = ++count;
            ackIfDue(sock, n, from);
            if (n == kBatch) {
                std::lock_guard<std::mutex> lock(mutex);
                cv.notify_all();
            }
        }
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
        r.Close();
        std::unique_lock<std::mutex> lock(r.mutex);
        r.cv.wait(lock, [&] { return r.closed; });
    }
    CNetThread::DestroyThreadPool();
}

} // namespace

BENCHMARK(BlockingRecvfrom)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReactorHandleInput)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
