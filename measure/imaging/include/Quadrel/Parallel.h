#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace Quadrel {

// Runs body over [0, count) split into contiguous ranges on the processors
// the process may run on, with threads kept for the life of the process;
// ranges hold at least grain items, so small jobs stay on the calling thread.
// The first exception thrown by any range is rethrown here.
void ParallelFor(int count, int grain, const std::function<void(int begin, int end)>& body);

// ParallelFor on at most maxThreads threads (the calling thread included).
void ParallelFor(int count, int grain, int maxThreads, const std::function<void(int begin, int end)>& body);

// Runs body(item) for every item of [0, count) on at most maxThreads threads
// (the calling thread included), each of which has a share of its own: the
// items cut into one contiguous run per thread, the same on every call. A
// thread claims the items of its share one at a time from the front and,
// once they are taken, those still left in the others' from the back, so
// that a thread that starts late or runs slowly does fewer while the threads
// still work apart. The first exception thrown by any item is rethrown here.
void ParallelForShares(int count, int maxThreads, const std::function<void(int item)>& body);

// Threads a ParallelFor may use: one per processor of the process's affinity
// mask (fewer under a CPU quota), or fewer when limited.
int WorkerCount();

// Caps the threads of every later ParallelFor (0: every processor the
// process may run on), so that the same work can be compared at several
// thread counts.
void SetWorkerLimit(int threads);

// Working memory of the calling thread, at least `count` floats: kept for the
// thread's next call (a fusion runs hundreds of passes over the same
// threads) and freed when the thread ends.
std::vector<float>& ThreadScratch(std::size_t count);

// The fewest pixels a range of a picture kernel covers: tens of
// microseconds of work, several times what waking a sleeping thread costs,
// so that small pictures are split over fewer threads or none.
constexpr int kMinPixelsPerRange = 1 << 16;

// The fewest pixels worth a thread of its own in a kernel that mostly moves
// memory (BGRA to grey): below that, waking a second thread
// and sharing the caches costs more than the thread saves, so such a
// picture of up to this size stays on the calling thread.
constexpr int kMinPixelsPerCopyThread = 1 << 21;

// The fewest pixels worth a thread of its own in grey to BGRA, which writes
// four bytes for each it reads: with a range per thread, each thread writes
// the same part of a reused output every call, and a second thread pays from
// about a megapixel on.
constexpr int kMinPixelsPerGreyThread = 1 << 19;

// The most pixels of grey to BGRA whose output (32 MiB) the last level cache
// may still hold on the next call; a larger picture's output is written
// straight to memory, in parts the threads claim one at a time.
constexpr int kMaxCachedGreyPixels = 1 << 23;

// Threads for a job of `items` where a thread pays from `perThread` items
// on: at least one.
inline int ThreadsFor(std::size_t items, std::size_t perThread)
{
    return static_cast<int>(std::min<std::size_t>(std::max<std::size_t>(items / perThread, 1), 64));
}

// Threads for a memory-moving kernel over `pixels` pixels.
inline int CopyThreads(std::size_t pixels) { return ThreadsFor(pixels, kMinPixelsPerCopyThread); }

// Threads for grey to BGRA over `pixels` pixels.
inline int GreyThreads(std::size_t pixels) { return ThreadsFor(pixels, kMinPixelsPerGreyThread); }

// Rows of a picture in ranges of at least kMinPixelsPerRange pixels.
template <class Body>
void ForEachRowRange(int height, int width, Body body)
{
    const int grain = width > 0 ? std::max(1, kMinPixelsPerRange / width) : height;
    ParallelFor(height, grain, [&](int begin, int end) { body(begin, end); });
}

}  // namespace Quadrel
