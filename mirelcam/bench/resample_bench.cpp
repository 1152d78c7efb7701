// The camera server's resampler against OpenCV's bilinear resize, for the
// size a client typically shows a five-megapixel frame at.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <vector>

#include "mirelcam/MirelPicture.h"

namespace {

const int kSw = 2592, kSh = 1944, kDw = 1280, kDh = 960;

// The bytes are the same on each call, so both benchmarks resample the same picture. The shifted
// term moves the pattern on by one every 4096 bytes; i * 7 alone would repeat every 256.
std::vector<uint8_t> Source()
{
    std::vector<uint8_t> src(static_cast<size_t>(kSw) * kSh * 4);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    return src;
}

void BM_Resample32(benchmark::State& state)
{
    auto src = Source();
    std::vector<uint8_t> dst(static_cast<size_t>(kDw) * kDh * 4);
    for (auto _ : state) {
        mirelvoz::Resample32({src.data(), kSw * 4, kSw, kSh}, {dst.data(), kDw * 4, kDw, kDh});
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_Resample32)->Unit(benchmark::kMillisecond);

void BM_OpenCvLinear(benchmark::State& state)
{
    // Keeps OpenCV from spreading the resize over several threads, which would change what its
    // time means.
    cv::setNumThreads(1);
    auto src = Source();
    cv::Mat in(kSh, kSw, CV_8UC4, src.data());
    // Already has the final size and type, so resize writes into this buffer and the loop times no
    // allocation.
    cv::Mat out(kDh, kDw, CV_8UC4);
    for (auto _ : state) {
        cv::resize(in, out, out.size(), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_OpenCvLinear)->Unit(benchmark::kMillisecond);

}  // namespace
