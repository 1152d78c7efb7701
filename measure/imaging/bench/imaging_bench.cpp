// Hot paths of the imaging library beside OpenCV doing the same job.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <random>
#include <vector>

#include "Quadrel/Image.h"

namespace {

constexpr int kFrameWidth = 2592;
constexpr int kFrameHeight = 1944;

std::vector<uint8_t> RandomBytes(size_t n) {
  std::mt19937 rng(42);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// The camera's per-frame routine: attach the raw frame, convert it.
void ConvertFrame(benchmark::State& state, int format) {
  std::vector<uint8_t> frame = RandomBytes(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4);
  Quadrel::CImage image;
  // The first conversion builds the shared tables; frames after it are what count.
  image.Attach(kFrameWidth, kFrameHeight, kFrameWidth * 4, frame.data());
  image.ConvertToRGB32(format);
  for (auto _ : state) {
    image.Attach(kFrameWidth, kFrameHeight, kFrameWidth * 4, frame.data());
    image.ConvertToRGB32(format);
    benchmark::DoNotOptimize(image.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

void BM_ConvertBayerRGGB(benchmark::State& state) { ConvertFrame(state, Quadrel::kFrameBayerRGGB); }
void BM_ConvertGrey(benchmark::State& state) { ConvertFrame(state, Quadrel::kFrameGray8); }
void BM_ConvertUYVY(benchmark::State& state) { ConvertFrame(state, Quadrel::kFrameUYVY); }

// Argument: OpenCV's thread count (1 compares like with like: a camera
// converts on its one capture thread), 0 for OpenCV's default.
void SetOpenCvThreads(const benchmark::State& state) { cv::setNumThreads(static_cast<int>(state.range(0)) > 0 ? static_cast<int>(state.range(0)) : -1); }

void BM_OpenCvBayerToBGRA(benchmark::State& state) {
  SetOpenCvThreads(state);
  std::vector<uint8_t> frame = RandomBytes(static_cast<size_t>(kFrameWidth) * kFrameHeight);
  cv::Mat mosaic(kFrameHeight, kFrameWidth, CV_8UC1, frame.data());
  cv::Mat out;
  for (auto _ : state) {
    cv::cvtColor(mosaic, out, cv::COLOR_BayerBG2BGRA);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

void Stretch(benchmark::State& state, bool smooth) {
  Quadrel::CImage source(kFrameWidth, kFrameHeight);
  std::vector<uint8_t> bytes = RandomBytes(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4);
  std::copy(bytes.begin(), bytes.end(), source.GetBits());
  Quadrel::CImage destination(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    source.Stretch(destination, smooth);
    benchmark::DoNotOptimize(destination.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void BM_StretchBilinear(benchmark::State& state) { Stretch(state, false); }
void BM_StretchBicubic(benchmark::State& state) { Stretch(state, true); }

void OpenCvResize(benchmark::State& state, int interpolation) {
  cv::setNumThreads(static_cast<int>(state.range(2)) > 0 ? static_cast<int>(state.range(2)) : -1);
  std::vector<uint8_t> bytes = RandomBytes(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4);
  cv::Mat source(kFrameHeight, kFrameWidth, CV_8UC4, bytes.data());
  cv::Mat out;
  const cv::Size size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    cv::resize(source, out, size, 0, 0, interpolation);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void BM_OpenCvResizeLinear(benchmark::State& state) { OpenCvResize(state, cv::INTER_LINEAR); }
void BM_OpenCvResizeCubic(benchmark::State& state) { OpenCvResize(state, cv::INTER_CUBIC); }

}  // namespace

BENCHMARK(BM_ConvertBayerRGGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvBayerToBGRA)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertGrey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertUYVY)->Unit(benchmark::kMillisecond);
// 5 megapixels reduced to 1920 x 1080 and enlarged to 3840 x 2160; OpenCV's
// third argument is its thread count as above.
BENCHMARK(BM_StretchBilinear)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvResizeLinear)->Args({1920, 1080, 1})->Args({3840, 2160, 1})->Args({1920, 1080, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchBicubic)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvResizeCubic)->Args({1920, 1080, 1})->Args({3840, 2160, 1})->Args({1920, 1080, 0})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
