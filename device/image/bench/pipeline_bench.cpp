// The image pipeline's hot paths on a 5-megapixel frame, beside OpenCV's
// Bayer conversions of the same frame. Compare items per second.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

#include "device/image/SablonImageImpl.h"

namespace {

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;

const std::vector<uint8_t>& Mosaic()
{
    static const std::vector<uint8_t> frame = [] {
        std::mt19937 rng(42);
        std::vector<uint8_t> v(static_cast<size_t>(kWidth) * kHeight);
        for (auto& b : v)
            b = static_cast<uint8_t>(rng());
        return v;
    }();
    return frame;
}

CSablonImageImpl32& Image()
{
    static CSablonImageImpl32 image(1);
    static bool ready = [] {
        image.SetOutputFormat(5);
        image.SetSourceFormat(0);
        image.SetWidth(kWidth);
        image.SetHeight(kHeight);
        image.SetFullWidth(kWidth);
        image.SetFullHeight(kHeight);
        image.SetBayerMode(2);
        image.AllocateBuffers();
        return true;
    }();
    (void)ready;
    return image;
}

void SetItems(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * kWidth * kHeight); }

// The colour kernel alone: with the user colour correction on, as a new
// buffer has it (argument 1), or without colour processing (0).
void BM_Demosaic5x5Kernel(benchmark::State& state)
{
    CFilterBayer filter;
    filter.SetColorCorrection(static_cast<int>(state.range(0)));
    filter.Resize(kWidth, kHeight);
    filter.LoadPaddedRows(Mosaic().data(), kWidth);
    std::vector<uint8_t> out(4 * static_cast<size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        filter.DemosaicColorSse2(nullptr, out.data(), 0, 2);
        benchmark::DoNotOptimize(out.data());
    }
    SetItems(state);
}

// A whole frame through ConvertRawFrame: load, demosaic; method 0 is the
// 5 x 5 kernel, 1 the 2 x 2 interpolation.
void ConvertFrame(benchmark::State& state, int method)
{
    CSablonImageImpl32& image = Image();
    image.SetBayerDecodingMethod(method);
    std::vector<uint8_t> raw = Mosaic();
    for (auto _ : state) {
        image.ConvertRawFrame(raw.data());
        benchmark::DoNotOptimize(image.GetBits());
    }
    SetItems(state);
}

void BM_Convert5x5(benchmark::State& state) { ConvertFrame(state, 0); }
void BM_Convert2x2(benchmark::State& state) { ConvertFrame(state, 1); }

void BM_GreyWorldMeasurement(benchmark::State& state)
{
    CFilterBayer filter;
    filter.Resize(kWidth, kHeight);
    filter.LoadPaddedRows(Mosaic().data(), kWidth);
    int r = 128, g = 128, b = 128;
    for (auto _ : state) {
        filter.MeasureWhiteBalance(0, nullptr, 2, 0, &r, &g, &b);
        benchmark::DoNotOptimize(r);
    }
    SetItems(state);
}

// One thread: a camera converts on its one processing thread.
void OpenCvBayer(benchmark::State& state, int code)
{
    cv::setNumThreads(1);
    cv::Mat mosaic(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(Mosaic().data()));
    cv::Mat out;
    for (auto _ : state) {
        cv::cvtColor(mosaic, out, code);
        benchmark::DoNotOptimize(out.data);
    }
    SetItems(state);
}

void BM_OpenCvBayerToBGRA(benchmark::State& state) { OpenCvBayer(state, cv::COLOR_BayerBG2BGRA); }
void BM_OpenCvBayerToBGREdgeAware(benchmark::State& state) { OpenCvBayer(state, cv::COLOR_BayerBG2BGR_EA); }

}  // namespace

BENCHMARK(BM_Demosaic5x5Kernel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert5x5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert2x2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreyWorldMeasurement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvBayerToBGRA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvBayerToBGREdgeAware)->Unit(benchmark::kMillisecond);
