// What a child process restricted to two processors checks of the worker
// pool, on every platform: it counts two, a job split into many ranges runs
// on no more than two threads, and a limit above the mask adds none.
#pragma once

#include <mutex>
#include <set>
#include <thread>

#include "Quadrel/Parallel.h"
#include "parallel_limits.h"

// The child's exit code: 0 when the pool keeps to the two processors.
inline int PoolOnTwoProcessors()
{
    if (Quadrel::detail::ProcessorsAllowed() != 2 || Quadrel::WorkerCount() != 2)
        return 4;
    std::mutex lock;
    std::set<std::thread::id> threads;
    Quadrel::ParallelFor(1000, 1, [&](int, int) {
        volatile unsigned spin = 0;
        for (int i = 0; i < 200000; ++i)
            spin = spin + 1;
        std::lock_guard<std::mutex> hold(lock);
        threads.insert(std::this_thread::get_id());
    });
    Quadrel::SetWorkerLimit(6);
    const int limited = Quadrel::WorkerCount();
    return threads.size() <= 2 && limited == 2 ? 0 : 5;
}
