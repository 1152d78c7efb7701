#pragma once

#include <functional>

namespace FUSION {

// Runs body over [0, count) split into contiguous ranges on the machine's
// cores; ranges hold at least grain items, so small jobs stay on the calling
// thread. The first exception thrown by any range is rethrown here.
void ParallelFor(int count, int grain, const std::function<void(int begin, int end)>& body);

int WorkerCount();

} // namespace FUSION
