// The two-field merge of a full 2560 x 1920 frame against a plain copy of
// the same number of bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Usb2RegisterWords.h"

namespace {

const mirel::TwoFieldLayout kLayout = {5869568, 2894, 2560, 960, 1067 * 2894 + 1155, 5 * 2894 + 205};

void TwoFieldMerge(benchmark::State& state)
{
    std::vector<uint8_t> frame(kLayout.sampleCount, 0x5A), fields(kLayout.sampleCount);
    for (auto _ : state) {
        mirel::MergeTwoFields(frame.data(), fields.data(), kLayout);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kLayout.sampleCount));
}
BENCHMARK(TwoFieldMerge);

void PlainCopy(benchmark::State& state)
{
    std::vector<uint8_t> frame(kLayout.sampleCount, 0x5A), fields(kLayout.sampleCount);
    for (auto _ : state) {
        std::memcpy(fields.data(), frame.data(), kLayout.sampleCount);
        benchmark::DoNotOptimize(fields.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kLayout.sampleCount));
}
BENCHMARK(PlainCopy);

}  // namespace

BENCHMARK_MAIN();
