// Q077's field merge of a full 2560 x 2080 transfer against a plain copy of
// the same bytes; the ratio of the two times is what to watch.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "device/models/lyr/math/LyrCcdMath.h"

namespace {

constexpr int kWidth = 2560;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * 2080;

void Q077Merge(benchmark::State& state)
{
    std::vector<uint8_t> frame(kBytes, 0x5A), fields(kBytes);
    for (auto _ : state) {
        mirel::MergeLyrQ077Fields(frame.data(), fields.data(), kBytes, kWidth, kWidth);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(Q077Merge);

void Q077PlainCopy(benchmark::State& state)
{
    std::vector<uint8_t> frame(kBytes, 0x5A), fields(kBytes);
    for (auto _ : state) {
        std::memcpy(fields.data(), frame.data(), kBytes);
        benchmark::DoNotOptimize(fields.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(Q077PlainCopy);

}  // namespace

BENCHMARK_MAIN();
