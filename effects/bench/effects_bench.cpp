// Each effect on a 5-megapixel picture; reports megapixels per second.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Quadrel/Image.h"
#include "velcam/Effects.h"

namespace {

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;

// Allocation and filling stay outside the timed loop, so the figures cover the effect alone.
template <typename Run>
void RunEffect(benchmark::State& state, Run run)
{
    Quadrel::CImage source(kWidth, kHeight), destination(kWidth, kHeight);
    // Four bytes a pixel make 20,155,392 bytes, and i * 31 stays below 625 million, within int.
    // The i / 4097 term shifts the pattern, which would otherwise repeat every 256 bytes.
    for (int i = 0; i < kWidth * kHeight * 4; ++i)
        source.m_pBits[i] = static_cast<uint8_t>(i * 31 + i / 4097);
    for (auto _ : state) {
        run(destination, source);
        // Makes the result count as used, so the compiler cannot drop the work.
        benchmark::DoNotOptimize(destination.m_pBits);
    }
    // kIsRate divides by the measured time: 100 iterations of 5.04 megapixels in 2 seconds report
    // about 252.
    state.counters["MPix/s"] =
        benchmark::Counter(kWidth * kHeight / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Sharpen(benchmark::State& s)
{
    RunEffect(s, [](auto& d, auto& x) { velcam::Sharpen(d, x); });
}
void BM_Negative(benchmark::State& s)
{
    RunEffect(s, [](auto& d, auto& x) { velcam::Negative(d, x); });
}
void BM_Solarize(benchmark::State& s)
{
    RunEffect(s, [](auto& d, auto& x) { velcam::Solarize(d, x, 500); });
}
void BM_SplitRGB(benchmark::State& s)
{
    RunEffect(s, [](auto& d, auto& x) { velcam::SplitRGB(d, x, 500); });
}
void BM_Sepia(benchmark::State& s)
{
    RunEffect(s, [](auto& d, auto& x) { velcam::Sepia(d, x, 500); });
}
void BM_Threshold(benchmark::State& s)
{
    RunEffect(s, [](auto& d, auto& x) { velcam::Threshold(d, x, 500); });
}

BENCHMARK(BM_Sharpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Negative)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Solarize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sepia)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Threshold)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
