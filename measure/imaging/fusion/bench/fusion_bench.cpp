// Fusing a focus series of eight colour pictures (2048 x 1536 and a camera's
// 2592 x 1944) with each method: wall time per fusion (the passes run on
// worker threads) and the memory it needed on top of the pictures, in planes
// of the picture's size.
#include "FusionImage.h"
#include "peak_memory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kPictures = 8;

// A textured scene seen at eight focus depths: picture k is sharp in the
// k-th band of rows and more blurred the further a row is from it.
std::vector<std::vector<unsigned char>> MakeFocusSeries(int width, int height)
{
    std::mt19937 random(1);
    std::uniform_int_distribution<int> noise(0, 255);
    std::vector<unsigned char> scene(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                scene[(static_cast<size_t>(y) * width + x) * 4 + c] = static_cast<unsigned char>(
                    c == 3 ? 255 : 128 + 60 * std::sin(x * 0.01 + c) * std::cos(y * 0.013) + (noise(random) - 128) / 3);
    std::vector<std::vector<unsigned char>> pictures(kPictures, scene);
    const int band = height / kPictures;
    for (int k = 0; k < kPictures; ++k) {
        auto& picture = pictures[k];
        for (int y = 0; y < height; ++y) {
            const int radius = std::min(6, std::abs(y / band - k) * 2);
            if (radius == 0)
                continue;
            unsigned char* row = &picture[static_cast<size_t>(y) * width * 4];
            const unsigned char* source = &scene[static_cast<size_t>(y) * width * 4];
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int d = -radius; d <= radius; ++d)
                        sum += source[std::min(std::max(x + d, 0), width - 1) * 4 + c];
                    row[x * 4 + c] = static_cast<unsigned char>(sum / (2 * radius + 1));
                }
        }
    }
    return pictures;
}

const std::vector<std::vector<unsigned char>>& FocusSeries(int width, int height)
{
    static std::vector<std::vector<unsigned char>> series;
    static int madeWidth = 0, madeHeight = 0;
    if (width != madeWidth || height != madeHeight) {
        series = MakeFocusSeries(width, height);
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

        CFusionImage fusion;
        fusion.SetMethod(static_cast<int>(state.range(0)));
        fusion.SetSize(width, height);
        for (const auto& picture : series)
            fusion.AddImage(32, picture.data());
        fusion.GetResult(32, out.data());

        state.PauseTiming();
        peakAbovePictures = std::max(peakAbovePictures, PeakMemoryBytes() - before);
        state.ResumeTiming();
    }
    // One float plane of the picture's size: the unit the methods' storage is counted in.
    const double planeBytes = static_cast<double>(width) * height * sizeof(float);
    state.counters["peak_MB"] = static_cast<double>(peakAbovePictures) / (1 << 20);
    state.counters["planes"] = static_cast<double>(peakAbovePictures) / planeBytes;
}

} // namespace

void FusionArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"method", "w", "h"});
    for (auto [w, h] : {std::pair{2048, 1536}, std::pair{2592, 1944}})
        for (int method : {0, 1, 2})
            b->Args({method, w, h});
    b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
}

BENCHMARK(FuseEightPictures)->Apply(FusionArgs);

BENCHMARK_MAIN();
