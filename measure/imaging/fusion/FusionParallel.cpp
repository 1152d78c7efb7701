/*
 * Divides a counted loop into contiguous ranges, runs the first on the calling thread and the
 * others on threads started for the call, and returns once all are joined.
 */
#include "FusionParallel.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace FUSION {

int WorkerCount()
{
    static const int count = [] {
        // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into
        // 1.
        const unsigned cores = std::thread::hardware_concurrency();
        return static_cast<int>(std::clamp(cores, 1u, 64u));
    }();
    return count;
}

void ParallelFor(int count, int grain, const std::function<void(int, int)>& body)
{
    if (count <= 0)
        return;
    grain = std::max(grain, 1);
    const int parts = std::min(WorkerCount(), (count + grain - 1) / grain);
    if (parts <= 1) {
        body(0, count);
        return;
    }

    std::exception_ptr failure;
    std::mutex failureLock;
    auto run = [&](int part) {
        // For 10 items in 4 parts the ranges are 0-2, 2-5, 5-7 and 7-10, ends excluded. The
        // product is taken in 64 bits so it can't overflow.
        const int begin = static_cast<int>(static_cast<int64_t>(count) * part / parts);
        const int end = static_cast<int>(static_cast<int64_t>(count) * (part + 1) / parts);
        try {
            body(begin, end);
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is kept until
            // after the joins.
            std::lock_guard<std::mutex> hold(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    for (int part = 1; part < parts; ++part) {
        try {
            threads.emplace_back(run, part);
        } catch (const std::system_error&) {
            run(part);  // no thread to be had: do the range here
        }
    }
    run(0);
    for (auto& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace FUSION
