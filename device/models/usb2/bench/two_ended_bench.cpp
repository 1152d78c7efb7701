// The two-ended line reorder of a full 2456 x 2058 frame against a plain
// copy of the same number of bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Usb2TimingGenerator.h"

namespace {

const mirel::TwoEndedLayout kFrame = {7963648, 43740, 3848, 2456, 2058};

void TwoEndedUnscramble(benchmark::State& state)
{
    std::vector<uint8_t> frame(kFrame.frameBytes, 0x5A), line(4096);
    for (auto _ : state) {
        mirel::UnscrambleTwoEndedLines(frame.data(), line.data(), line.size(), kFrame);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrame.frameBytes));
}
BENCHMARK(TwoEndedUnscramble);

void TwoEndedPlainCopy(benchmark::State& state)
{
    std::vector<uint8_t> frame(kFrame.frameBytes, 0x5A), copy(kFrame.frameBytes);
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), kFrame.frameBytes);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrame.frameBytes));
}
BENCHMARK(TwoEndedPlainCopy);

}  // namespace
