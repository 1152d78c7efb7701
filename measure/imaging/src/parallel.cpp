#include "Quadrel/Parallel.h"

#include "parallel_limits.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace Quadrel {

namespace {

// The most threads a job runs on.
constexpr int kMaxThreads = 64;

// The processors this process may run on (its affinity mask and CPU quota),
// found once: a pool of more threads than that only makes them take turns.
int CoreCount()
{
    static const int count = std::clamp(detail::ProcessorsAllowed(), 1, kMaxThreads);
    return count;
}

// Ranges per thread a job is cut into at most: whoever is free claims the
// next one, so a thread the system holds back delays only its own range.
constexpr int kRangesPerThread = 4;

std::atomic<int> g_limit{0};

// A pause between looks at a flag another thread will set.
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// How long a thread that has just finished its share looks for the next job
// before it sleeps: long enough to catch a caller that splits picture after
// picture, far shorter than the gaps between a camera's frames, so idle
// threads hold no processor that other work could have.
constexpr auto kLinger = std::chrono::microseconds(10);

// How long a caller whose ranges are done waits for the helpers' on the
// processor before it sleeps.
constexpr auto kFinishSpin = std::chrono::microseconds(100);

// One ParallelFor call: its ranges are claimed one at a time by whoever is
// free, the calling thread included, so a caller never waits for a range
// that nobody has started; nested calls from inside a range cannot deadlock.
// The job lives on the caller's stack: helpers hold a reference (refs) from
// taking a ticket until they leave it, and the caller returns only when
// every part is finished and no helper holds one.
struct Job {
    const std::function<void(int, int)>* body = nullptr;
    int count = 0;
    int parts = 0;
    std::atomic<int> refs{0};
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

    // Waits on the processor, for at most kFinishSpin, until every part is
    // done; true when they are.
    bool SpinUntilFinished()
    {
        const auto until = std::chrono::steady_clock::now() + kFinishSpin;
        for (int i = 0; finished.load(std::memory_order_acquire) != parts; ++i) {
            if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until)
                return false;
            CpuRelax();
        }
        return true;
    }

    void WaitUntilFinished()
    {
        // The helpers' last ranges are usually done within microseconds of
        // the caller's: waiting for them on the processor spares the caller
        // the sleep and the wake-up, which on a busy machine can cost more
        // than the whole job.
        if (!SpinUntilFinished()) {
            std::unique_lock<std::mutex> hold(lock);
            allFinished.wait(hold, [this] { return finished.load() == parts; });
        }
        // A helper that ran the last part may still be leaving the job.
        for (int i = 0; refs.load(std::memory_order_acquire) != 0; ++i) {
            if (i < 1024)
                CpuRelax();
            else
                std::this_thread::yield();
        }
    }
};

// Threads kept for the life of the process: a fusion runs hundreds of short
// passes and a camera converts every frame, too many to start threads for each.
// A job is offered in one of a few slots, which threads that have just
// finished (lingering) take from without a lock or a system call; sleeping
// threads are woken only when the lingering ones are too few. (Idle threads
// sleep rather than spin: on a machine shared with other work, spinning
// threads take the time slices the job needs.)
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

    // Offers a job to up to `tickets` threads; false when every slot is taken
    // (by other callers' jobs), and the caller does the job alone.
    bool Offer(Job& job, int tickets, int& slot)
    {
        for (slot = 0; slot < kSlots; ++slot) {
            Job* empty = nullptr;
            if (m_slots[slot].job.compare_exchange_strong(empty, &job))
                break;
        }
        if (slot == kSlots)
            return false;
        m_slots[slot].tickets.store(tickets);
        const int lingering = m_lingering.load();
        if (lingering < tickets) {
            int wake = 0;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                ++m_offers;
                wake = std::min(tickets - lingering, m_sleeping);
            }
            if (wake >= m_threads)
                m_wake.notify_all();
            else
                for (int i = 0; i < wake; ++i)
                    m_wake.notify_one();
        }
        return true;
    }

    // Takes the job out of its slot again. When this returns, no thread can
    // take a ticket of it any more.
    void Withdraw(int slot)
    {
        Slot& s = m_slots[slot];
        s.tickets.store(0);
        s.job.store(nullptr);
        // A thread that saw the job in the slot may still be taking a ticket.
        for (int i = 0; s.visitors.load() != 0; ++i) {
            if (i < 1024)
                CpuRelax();
            else
                std::this_thread::yield();
        }
    }

private:
    static constexpr int kSlots = 8;

    // The tickets live beside the job, so that a thread can see whether a
    // slot has work without touching a job that may be gone.
    struct Slot {
        std::atomic<Job*> job{nullptr};
        std::atomic<int> tickets{0};
        std::atomic<int> visitors{0};
    };

    // Runs a ticket of any offered job; false when there was none.
    bool TakeTicket()
    {
        for (Slot& s : m_slots) {
            if (s.tickets.load(std::memory_order_relaxed) <= 0)
                continue;
            s.visitors.fetch_add(1);
            // The visitor count keeps the job alive until it holds a reference.
            Job* job = s.job.load();
            if (job && s.tickets.fetch_sub(1) > 0) {
                job->refs.fetch_add(1);
                s.visitors.fetch_sub(1);
                job->RunParts();
                // The caller's next job comes when this one is finished,
                // which may be well after this thread's last range: stay
                // awake until then, or the next job finds it asleep.
                job->SpinUntilFinished();
                job->refs.fetch_sub(1, std::memory_order_release);
                return true;
            }
            s.visitors.fetch_sub(1);
        }
        return false;
    }

    bool AnyOffered() const
    {
        for (const Slot& s : m_slots)
            if (s.tickets.load() > 0 && s.job.load() != nullptr)
                return true;
        return false;
    }

    void Work()
    {
        for (;;) {
            while (TakeTicket()) {
            }
            if (Linger())
                continue;
            std::unique_lock<std::mutex> hold(m_lock);
            const uint64_t seen = m_offers;
            // An offer made before the count was read is in its slot now.
            if (AnyOffered())
                continue;
            ++m_sleeping;
            m_wake.wait(hold, [&] { return m_offers != seen; });
            --m_sleeping;
        }
    }

    // Looks for offered work for kLinger; true when some came. It spins
    // rather than yields: on a busy machine a yielding thread hands its
    // processor to other work and comes back long after the next job, which
    // the caller then does alone.
    bool Linger()
    {
        m_lingering.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + kLinger;
        bool found = false;
        for (int i = 0;; ++i) {
            if (AnyOffered()) {
                found = true;
                break;
            }
            if ((i & 15) == 15 && std::chrono::steady_clock::now() >= until)
                break;
            CpuRelax();
        }
        m_lingering.fetch_sub(1);
        return found;
    }

    Slot m_slots[kSlots];
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::atomic<int> m_lingering{0};
    uint64_t m_offers = 0;
    int m_sleeping = 0;
    int m_threads = 0;
};

CWorkerPool& Pool()
{
    // Never destroyed: its threads may still be waiting when the process ends.
    static CWorkerPool* pool = new CWorkerPool(CoreCount() - 1);
    return *pool;
}

// Takes an item of a share whose items left are `left` (the first in the low
// half, the end in the high half): the first when `front`, else the last;
// false when none is left.
bool ClaimItem(std::atomic<uint64_t>& left, bool front, int& item)
{
    uint64_t span = left.load(std::memory_order_relaxed);
    for (;;) {
        const uint32_t first = static_cast<uint32_t>(span), end = static_cast<uint32_t>(span >> 32);
        if (first >= end)
            return false;
        const uint64_t rest = front ? span + 1 : first | static_cast<uint64_t>(end - 1) << 32;
        if (left.compare_exchange_weak(span, rest, std::memory_order_relaxed)) {
            item = static_cast<int>(front ? first : end - 1);
            return true;
        }
    }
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
    ParallelFor(count, grain, WorkerCount(), body);
}

void ParallelFor(int count, int grain, int maxThreads, const std::function<void(int, int)>& body)
{
    if (count <= 0)
        return;
    grain = std::max(grain, 1);
    const int threads = std::min({WorkerCount(), std::max(maxThreads, 1), (count + grain - 1) / grain});
    if (threads <= 1) {
        body(0, count);
        return;
    }
    // Ranges of at least grain items, a few for each thread that takes part.
    const int parts = std::min(threads * kRangesPerThread, std::max(count / grain, threads));

    Job job;
    job.body = &body;
    job.count = count;
    job.parts = parts;
    int slot = 0;
    CWorkerPool& pool = Pool();
    const bool offered = pool.Offer(job, threads - 1, slot);
    job.RunParts();
    if (offered)
        pool.Withdraw(slot);
    job.WaitUntilFinished();
    if (job.failure)
        std::rethrow_exception(job.failure);
}

void ParallelForShares(int count, int maxThreads, const std::function<void(int)>& body)
{
    if (count <= 0)
        return;
    const int threads = std::min({WorkerCount(), std::max(maxThreads, 1), count});
    if (threads <= 1) {
        for (int item = 0; item < count; ++item)
            body(item);
        return;
    }
    // Each share's items left, a cache line from the next (padded rather
    // than aligned: MinGW does not align the stack beyond 16 bytes).
    struct Share {
        std::atomic<uint64_t> left;
        char padding[64 - sizeof(std::atomic<uint64_t>)];
    };
    Share shares[kMaxThreads];
    for (int t = 0; t < threads; ++t) {
        const uint64_t first = static_cast<uint64_t>(count) * t / threads;
        const uint64_t end = static_cast<uint64_t>(count) * (t + 1) / threads;
        shares[t].left.store(first | end << 32, std::memory_order_relaxed);
    }
    ParallelFor(threads, 1, threads, [&](int begin, int end) {
        for (int own = begin; own < end; ++own)
            for (int k = 0; k < threads; ++k) {
                std::atomic<uint64_t>& left = shares[(own + k) % threads].left;
                for (int item = 0; ClaimItem(left, k == 0, item);)
                    body(item);
            }
    });
}

}  // namespace Quadrel
