/*
 * Times the library's mutex and semaphore beside standard counterparts doing the same work. The
 * mutex pair locks and unlocks on one thread without contention, while PingPong runs one loop for
 * either signal type, needing only post and pend.
 */
#include "Vedov/Mutex.h"
#include "Vedov/Semaphore.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Corvane::Vedov;

namespace {

void MutexEnterLeave(benchmark::State& state)
{
    CMutex mutex;
    for (auto _ : state) {
        mutex.enter();
        mutex.leave();
    }
}
BENCHMARK(MutexEnterLeave);

void StdMutexLockUnlock(benchmark::State& state)
{
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(StdMutexLockUnlock);

// One round trip: post to a partner thread, pend for its answer.
template <class Signal>
void PingPong(benchmark::State& state)
{
    Signal ping;
    Signal pong;
    // A plain bool is enough as long as the signal orders the threads: it is written before the
    // last post and read after the matching pend.
    bool stop = false;
    std::thread partner([&] {
        for (;;) {
            ping.pend();
            if (stop)
                return;
            pong.post();
        }
    });
    for (auto _ : state) {
        ping.post();
        pong.pend();
    }
    stop = true;
    ping.post();
    partner.join();
}

void SemaphorePingPong(benchmark::State& state) { PingPong<CSemaphore>(state); }
// Much of a round trip is spent blocked, which CPU time would leave out.
BENCHMARK(SemaphorePingPong)->UseRealTime();

class CountedSignal {
public:
    void post()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        ++m_count;
        m_condition.notify_one();
    }
    void pend()
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        // The count keeps a post made before the wait from being lost, and a spurious wake-up goes
        // back to waiting.
        m_condition.wait(hold, [this] { return m_count > 0; });
        --m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    int m_count = 0;
};

void ConditionVariablePingPong(benchmark::State& state) { PingPong<CountedSignal>(state); }
BENCHMARK(ConditionVariablePingPong)->UseRealTime();

}  // namespace
