#pragma once

#include <algorithm>
#include <functional>

namespace Quadrel {

// Runs body over [0, count) split into contiguous ranges on the machine's
// cores, with threads kept for the life of the process; ranges hold at least
// grain items, so small jobs stay on the calling thread. The first exception
// thrown by any range is rethrown here.
void ParallelFor(int count, int grain, const std::function<void(int begin, int end)>& body);

// Threads a ParallelFor may use: every core, or fewer when limited.
int WorkerCount();

// Caps the threads of every later ParallelFor (0: every core), so that the
// same work can be compared at several thread counts.
void SetWorkerLimit(int threads);

// Rows of a picture in ranges worth a thread each: about 64 K pixels.
template <class Body>
void ForEachRowRange(int height, int width, Body body) {
  const int grain = width > 0 ? std::max(1, (1 << 16) / width) : height;
  ParallelFor(height, grain, [&](int begin, int end) { body(begin, end); });
}

}  // namespace Quadrel
