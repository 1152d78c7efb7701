#include "Quadrel/Parallel.h"

#include "parallel_limits.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace Quadrel {

namespace {

// The processors this process may run on (its affinity mask and CPU quota),
// found once: a pool of more threads than that only makes them take turns.
int CoreCount()
{
    static const int count = std::clamp(detail::ProcessorsAllowed(), 1, 64);
    return count;
}

// Ranges per thread a job is cut into at most: whoever is free claims the
// next one, so a thread the system holds back delays only its own range.
constexpr int kRangesPerThread = 4;

std::atomic<int> g_limit{0};

// How long a thread that has just finished its share looks for the next job
// before it sleeps: long enough to catch a caller that splits picture after
// picture, far shorter than the gaps between a camera's frames, so idle
// threads hold no processor that other work could have.
constexpr auto kLinger = std::chrono::microseconds(10);

// One ParallelFor call: its ranges are claimed one at a time by whoever is
// free, the calling thread included, so a caller never waits for a range
// that nobody has started; nested calls from inside a range cannot deadlock.
struct Job {
    const std::function<void(int, int)>* body = nullptr;
    int count = 0;
    int parts = 0;
    std::atomic<int> next{0};
    std::atomic<int> finished{0};
    std::mutex lock;
    std::condition_variable allFinished;
    std::exception_ptr failure;

    void RunParts()
    {
        for (;;) {
            const int part = next.fetch_add(1);
            if (part >= parts)
                return;
            const int begin = static_cast<int>(static_cast<int64_t>(count) * part / parts);
            const int end = static_cast<int>(static_cast<int64_t>(count) * (part + 1) / parts);
            try {
                (*body)(begin, end);
            } catch (...) {
                std::lock_guard<std::mutex> hold(lock);
                if (!failure)
                    failure = std::current_exception();
            }
            if (finished.fetch_add(1) + 1 == parts) {
                std::lock_guard<std::mutex> hold(lock);
                allFinished.notify_all();
            }
        }
    }

    void WaitUntilFinished()
    {
        std::unique_lock<std::mutex> hold(lock);
        allFinished.wait(hold, [this] { return finished.load() == parts; });
    }
};

// Threads kept for the life of the process: a fusion runs hundreds of short
// passes and a camera converts every frame, too many to start threads for each.
class CWorkerPool {
public:
    explicit CWorkerPool(int threads)
    {
        for (int i = 0; i < threads; ++i) {
            try {
                std::thread([this] { Work(); }).detach();
                ++m_threads;
            } catch (const std::system_error&) {
                break;  // fewer helpers: the callers do more of the work
            }
        }
    }

    // Hands a job to up to `tickets` threads, waking no more of them than
    // that. (Idle threads sleep rather than spin: on a machine shared with
    // other work, spinning threads take the time slices the job needs.)
    void Post(const std::shared_ptr<Job>& job, int tickets)
    {
        int wake = 0;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            for (int i = 0; i < tickets; ++i)
                m_queue.push_back(job);
            m_queued.store(static_cast<int>(m_queue.size()), std::memory_order_release);
            // Lingering threads take tickets without being woken.
            wake = std::min(tickets - std::min(tickets, m_lingering.load(std::memory_order_relaxed)), m_sleeping);
        }
        if (wake >= m_threads)
            m_wake.notify_all();
        else
            for (int i = 0; i < wake; ++i)
                m_wake.notify_one();
    }

private:
    void Work()
    {
        for (;;) {
            Linger();
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> hold(m_lock);
                if (m_queue.empty()) {
                    ++m_sleeping;
                    m_wake.wait(hold, [this] { return !m_queue.empty(); });
                    --m_sleeping;
                }
                job = std::move(m_queue.front());
                m_queue.pop_front();
                m_queued.store(static_cast<int>(m_queue.size()), std::memory_order_release);
            }
            job->RunParts();
        }
    }

    // Looks for queued work for kLinger, yielding the processor in between.
    void Linger()
    {
        m_lingering.fetch_add(1, std::memory_order_relaxed);
        const auto until = std::chrono::steady_clock::now() + kLinger;
        while (m_queued.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        m_lingering.fetch_sub(1, std::memory_order_relaxed);
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::atomic<int> m_queued{0};
    std::atomic<int> m_lingering{0};
    std::deque<std::shared_ptr<Job>> m_queue;
    int m_sleeping = 0;
    int m_threads = 0;
};

CWorkerPool& Pool()
{
    // Never destroyed: its threads may still be waiting when the process ends.
    static CWorkerPool* pool = new CWorkerPool(CoreCount() - 1);
    return *pool;
}

}  // namespace

int WorkerCount()
{
    const int limit = g_limit.load(std::memory_order_relaxed);
    return limit > 0 ? std::min(limit, CoreCount()) : CoreCount();
}

void SetWorkerLimit(int threads) { g_limit.store(std::max(threads, 0), std::memory_order_relaxed); }

void ParallelFor(int count, int grain, const std::function<void(int, int)>& body)
{
    if (count <= 0)
        return;
    grain = std::max(grain, 1);
    const int threads = std::min(WorkerCount(), (count + grain - 1) / grain);
    if (threads <= 1) {
        body(0, count);
        return;
    }
    // Ranges of at least grain items, a few for each thread that takes part.
    const int parts = std::min(threads * kRangesPerThread, std::max(count / grain, threads));

    auto job = std::make_shared<Job>();
    job->body = &body;
    job->count = count;
    job->parts = parts;
    Pool().Post(job, threads - 1);
    job->RunParts();
    job->WaitUntilFinished();
    if (job->failure)
        std::rethrow_exception(job->failure);
}

}  // namespace Quadrel
