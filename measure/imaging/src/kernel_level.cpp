/*
 * Detects the processor's instruction set once and combines it with an optional override held in
 * one atomic, so a changed level applies to later KernelLevel calls.
 */
#include "kernel_level.h"

#include <algorithm>
#include <atomic>

namespace Quadrel {

namespace {

int Supported()
{
    static const int level = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? kKernelAvx512
                             : __builtin_cpu_supports("avx2")                                        ? kKernelAvx2
                                                                                                     : kKernelSse2;
    return level;
}

// Negative means nothing has been set, and KernelLevel then uses the detected level.
std::atomic<int> g_level{-1};

}  // namespace

int KernelLevel()
{
    const int level = g_level.load(std::memory_order_relaxed);
    return level < 0 ? Supported() : level;
}

void SetKernelLevel(int level) { g_level.store(std::min(std::max(level, 0), Supported()), std::memory_order_relaxed); }

}  // namespace Quadrel
