// The two-mode camera's trigger-mode reorder of a full frame against a
// plain copy of the same number of bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Usb2LineReorder.h"

namespace {

void TriggerReorder(benchmark::State& state)
{
    const size_t n = mirel::kTwoModeTriggered.sampleCount;
    std::vector<uint8_t> frame(n, 0x5A), reorder(n);
    for (auto _ : state) {
        mirel::InterleaveTriggerGroups(frame.data(), n, reorder.data(), n);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(TriggerReorder);

void TriggerFrameCopy(benchmark::State& state)
{
    const size_t n = mirel::kTwoModeTriggered.sampleCount;
    std::vector<uint8_t> frame(n, 0x5A), reorder(n);
    for (auto _ : state) {
        std::memcpy(reorder.data(), frame.data(), n);
        benchmark::DoNotOptimize(reorder.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(TriggerFrameCopy);

}  // namespace
