// Fusing a focus series of eight 2048 x 1536 colour pictures with each
// method: time per fusion and the memory it needed on top of the pictures.
#include "FusionImage.h"
#include "peak_memory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 2048, kHeight = 1536, kPictures = 8;

// A textured scene seen at eight focus depths: picture k is sharp in the
// k-th band of rows and more blurred the further a row is from it.
const std::vector<std::vector<unsigned char>>& FocusSeries()
{
    static const std::vector<std::vector<unsigned char>> series = [] {
        std::mt19937 random(1);
        std::uniform_int_distribution<int> noise(0, 255);
        std::vector<unsigned char> scene(static_cast<size_t>(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 4; ++c)
                    scene[(static_cast<size_t>(y) * kWidth + x) * 4 + c] = static_cast<unsigned char>(
                        c == 3 ? 255 : 128 + 60 * std::sin(x * 0.01 + c) * std::cos(y * 0.013) + (noise(random) - 128) / 3);
        std::vector<std::vector<unsigned char>> pictures(kPictures, scene);
        const int band = kHeight / kPictures;
        for (int k = 0; k < kPictures; ++k) {
            auto& picture = pictures[k];
            for (int y = 0; y < kHeight; ++y) {
                const int radius = std::min(6, std::abs(y / band - k) * 2);
                if (radius == 0)
                    continue;
                unsigned char* row = &picture[static_cast<size_t>(y) * kWidth * 4];
                const unsigned char* source = &scene[static_cast<size_t>(y) * kWidth * 4];
                for (int x = 0; x < kWidth; ++x)
                    for (int c = 0; c < 3; ++c) {
                        int sum = 0;
                        for (int d = -radius; d <= radius; ++d)
                            sum += source[std::min(std::max(x + d, 0), kWidth - 1) * 4 + c];
                        row[x * 4 + c] = static_cast<unsigned char>(sum / (2 * radius + 1));
                    }
            }
        }
        return pictures;
    }();
    return series;
}

void FuseEightPictures(benchmark::State& state)
{
    const auto& series = FocusSeries();
    std::vector<unsigned char> out(static_cast<size_t>(kWidth) * kHeight * 4, 255);
    int64_t peakAbovePictures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeakMemory();
        const int64_t before = PeakMemoryBytes();
        state.ResumeTiming();

        CFusionImage fusion;
        fusion.SetMethod(static_cast<int>(state.range(0)));
        fusion.SetSize(kWidth, kHeight);
        for (const auto& picture : series)
            fusion.AddImage(32, picture.data());
        fusion.GetResult(32, out.data());

        state.PauseTiming();
        peakAbovePictures = std::max(peakAbovePictures, PeakMemoryBytes() - before);
        state.ResumeTiming();
    }
    const double planeBytes = 2048.0 * 2048.0 * sizeof(float);
    state.counters["peak_MB"] = static_cast<double>(peakAbovePictures) / (1 << 20);
    state.counters["planes_per_picture"] = static_cast<double>(peakAbovePictures) / planeBytes / kPictures;
}

} // namespace

BENCHMARK(FuseEightPictures)->ArgName("method")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
