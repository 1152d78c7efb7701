#pragma once

#include <algorithm>
#include <functional>

namespace FUSION {

// Runs body over [0, count) split into contiguous ranges on the machine's
// cores; ranges hold at least grain items, so small jobs stay on the calling
// thread. The first exception thrown by any range is rethrown here.
void ParallelFor(int count, int grain, const std::function<void(int begin, int end)>& body);

int WorkerCount();

// Runs body(y) for every row of a plane of the given size, rows split over
// the cores when the plane is large enough to pay for the threads.
template <class Body>
void ForEachRow(int height, int width, Body body)
{
    const int grain = width > 0 ? std::max(1, (1 << 16) / width) : height;
    ParallelFor(height, grain, [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            body(y);
    });
}

} // namespace FUSION
