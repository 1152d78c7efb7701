// Fusing a focus series of eight colour pictures (2048 x 1536 and a camera's
// 2592 x 1944) with each method, through the fusion object and through the
// helper that takes the pictures one at a time: wall time per fusion (the
// passes run on worker threads) and the memory it needed on top of the
// pictures, in planes of the picture's size.
#include "measure/imaging/fusion/FusionImage.h"
#include "focus_series.h"
#include "peak_memory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kPictures = 8;

const std::vector<std::vector<unsigned char>>& FocusSeries(int width, int height)
{
    static std::vector<std::vector<unsigned char>> series;
    static int madeWidth = 0, madeHeight = 0;
    if (width != madeWidth || height != madeHeight) {
        series = MakeFocusSeries(width, height, kPictures);
        madeWidth = width;
        madeHeight = height;
    }
    return series;
}

void FuseEightPictures(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    const auto& series = FocusSeries(width, height);
    std::vector<unsigned char> out(static_cast<size_t>(width) * height * 4, 255);
    int64_t peakAbovePictures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeakMemory();
        const int64_t before = PeakMemoryBytes();
        state.ResumeTiming();

        if (state.range(3)) {
            // A caller that hands the pictures in one at a time.
            FuseBgraPictures(
                static_cast<int>(state.range(0)), width, height, kPictures,
                [&](int i) { return series[static_cast<size_t>(i)].data(); }, out.data());
        } else {
            CFusionImage fusion;
            fusion.SetMethod(static_cast<int>(state.range(0)));
            fusion.SetSize(width, height);
            for (const auto& picture : series)
                fusion.AddImage(32, picture.data());
            fusion.GetResult(32, out.data());
        }

        state.PauseTiming();
        peakAbovePictures = std::max(peakAbovePictures, PeakMemoryBytes() - before);
        state.ResumeTiming();
    }
    // One float plane of the picture's size: the unit the methods' storage is counted in.
    const double planeBytes = static_cast<double>(width) * height * sizeof(float);
    state.counters["peak_MB"] = static_cast<double>(peakAbovePictures) / (1 << 20);
    state.counters["planes"] = static_cast<double>(peakAbovePictures) / planeBytes;
}

}  // namespace

void FusionArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"method", "w", "h", "streamed"});
    for (auto [w, h] : {std::pair{2048, 1536}, std::pair{2592, 1944}})
        for (int method : {0, 1, 2})
            for (int streamed : {0, 1})
                b->Args({method, w, h, streamed});
    b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
}

BENCHMARK(FuseEightPictures)->Apply(FusionArgs);

BENCHMARK_MAIN();
