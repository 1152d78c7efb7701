// I420 into the renderer's two colour formats against OpenCV's conversions of
// the same frame. Read the ratios, not the times.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

#include "YuvConvert.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// One buffer holds the three planes back to back: Y fills the first 2073600 bytes, U starts at
// 2073600 and V at 2592000, 3110400 bytes in all.
struct Frame {
    Frame() : yuv(kW * kH * 3 / 2)
    {
        // The fixed seed yields the same noise on each run, so that timings compare like with
        // like.
        std::mt19937 rng(7);
        for (auto& b : yuv)
            b = static_cast<uint8_t>(rng());
    }
    const uint8_t* y() const { return yuv.data(); }
    const uint8_t* u() const { return yuv.data() + kW * kH; }
    const uint8_t* v() const { return yuv.data() + kW * kH * 5 / 4; }
    std::vector<uint8_t> yuv;
};

const Frame& TheFrame()
{
    // Built on the first call, which the benchmarks make ahead of their loops, so that filling the
    // frame is not timed.
    static const Frame frame;
    return frame;
}

void BM_I420ToBGRX(benchmark::State& state)
{
    const Frame& f = TheFrame();
    std::vector<uint8_t> out(kW * kH * 4);
    for (auto _ : state) {
        Renderkit::I420ToBGRX(out.data(), kW * 4, f.y(), f.u(), f.v(), kW, kW / 2, kW, kH, false);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_I420ToBGR24BottomUp(benchmark::State& state)
{
    const Frame& f = TheFrame();
    std::vector<uint8_t> out(kW * kH * 3), line(kW * 3 + 4);
    for (auto _ : state) {
        // The negative height asks for bottom-up rows, as CGDIRender does; a row of 5760 bytes is
        // a multiple of 4 and needs no padding.
        Renderkit::I420ToBGR24(f.y(), kW, f.u(), f.v(), kW / 2, out.data(), kW, -kH, kW * 3, line.data(),
                               static_cast<int64_t>(line.size()));
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_OpenCV(benchmark::State& state, int code)
{
    cv::setNumThreads(static_cast<int>(state.range(0)));
    const Frame& f = TheFrame();
    const cv::Mat src(kH * 3 / 2, kW, CV_8UC1, const_cast<uint8_t*>(f.yuv.data()));
    cv::Mat out;
    for (auto _ : state) {
        cv::cvtColor(src, out, code);
        benchmark::DoNotOptimize(out.data);
    }
    // The thread count is process-wide; a negative value restores OpenCV's default for whatever
    // runs next.
    cv::setNumThreads(-1);
}

}  // namespace

BENCHMARK(BM_I420ToBGRX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_I420ToBGR24BottomUp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenCV, I420ToBGRA, cv::COLOR_YUV2BGRA_I420)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenCV, I420ToBGR, cv::COLOR_YUV2BGR_I420)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
