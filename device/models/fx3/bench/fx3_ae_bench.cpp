// The automatic exposure's centre measure on a full 4608 x 3288 frame,
// against a plain sum over the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "device/models/fx3/Fx3ModelMath.h"

namespace {

constexpr int kWidth = 4608;
constexpr int kHeight = 3288;

std::vector<uint8_t> Frame()
{
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 31 + i / 4097);
    return frame;
}

void BM_CentreMean(benchmark::State& state)
{
    const std::vector<uint8_t> frame = Frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(mirel::Fx3CentreMean(frame.data(), kWidth, kHeight));
}

// The same centre bytes summed line by line with std::accumulate.
void BM_AccumulateCentre(benchmark::State& state)
{
    const std::vector<uint8_t> frame = Frame();
    const int rows = kHeight / 3, columns = kWidth / 3;
    for (auto _ : state) {
        uint64_t sum = 0;
        for (int y = rows; y < 2 * rows; ++y) {
            const uint8_t* line = frame.data() + static_cast<size_t>(y) * kWidth + columns;
            sum = std::accumulate(line, line + columns, sum);
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_CentreMean)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccumulateCentre)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
