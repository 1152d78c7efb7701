#pragma once

#include "Quadrel/Parallel.h"

namespace FUSION {

using Quadrel::ParallelFor;
using Quadrel::ThreadScratch;
using Quadrel::WorkerCount;

// Runs body(y) for every row of a plane of the given size, rows split over
// the cores when the plane is large enough to pay for the threads.
template <class Body>
void ForEachRow(int height, int width, Body body)
{
    Quadrel::ForEachRowRange(height, width, [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            body(y);
    });
}

}  // namespace FUSION
