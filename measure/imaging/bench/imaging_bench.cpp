// Hot paths of the imaging library beside OpenCV doing the same job, each at
// one thread and at every core. Times are wall times (the kernels run on
// worker threads). The "loop" forms do a frame's worth of other work between
// calls, as a camera's per-frame routine does, so that neither side keeps
// the frame in cache or its threads spinning.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "Quadrel/DecodeBayer.h"
#include "Quadrel/Image.h"
#include "Quadrel/Parallel.h"
#include "kernel_level.h"

namespace {

constexpr int kFrameWidth = 2592;
constexpr int kFrameHeight = 1944;

std::vector<uint8_t> RandomBytes(size_t n)
{
    std::mt19937 rng(42);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// Argument 0 of every benchmark: the thread count, 0 for every core.
void SetThreads(const benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    Quadrel::SetWorkerLimit(threads);
    cv::setNumThreads(threads > 0 ? threads : -1);
}

// What a camera does besides converting: copy a frame through memory.
void OtherWork()
{
    static std::vector<uint8_t> a(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4, 1), b(a.size());
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
}

// The camera's per-frame routine: attach the raw frame, convert it.
void ConvertFrame(benchmark::State& state, int format, bool loop)
{
    SetThreads(state);
    std::vector<uint8_t> frame = RandomBytes(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4);
    Quadrel::CImage image;
    image.Attach(kFrameWidth, kFrameHeight, kFrameWidth * 4, frame.data());
    image.ConvertToRGB32(format);
    for (auto _ : state) {
        if (loop) {
            state.PauseTiming();
            OtherWork();
            state.ResumeTiming();
        }
        image.Attach(kFrameWidth, kFrameHeight, kFrameWidth * 4, frame.data());
        image.ConvertToRGB32(format);
        benchmark::DoNotOptimize(image.GetBits());
    }
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
    Quadrel::SetWorkerLimit(0);
}

void OpenCvConvert(benchmark::State& state, int code, int channels, bool loop)
{
    SetThreads(state);
    std::vector<uint8_t> frame = RandomBytes(static_cast<size_t>(kFrameWidth) * kFrameHeight * channels);
    cv::Mat source(kFrameHeight, kFrameWidth, CV_8UC(channels), frame.data());
    cv::Mat out;
    for (auto _ : state) {
        if (loop) {
            state.PauseTiming();
            OtherWork();
            state.ResumeTiming();
        }
        cv::cvtColor(source, out, code);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

void BM_ConvertBayerRGGB(benchmark::State& s) { ConvertFrame(s, Quadrel::kFrameBayerRGGB, false); }
void BM_ConvertBayerGBRG(benchmark::State& s) { ConvertFrame(s, Quadrel::kFrameBayerGBRG, false); }
void BM_ConvertBayerRGGBLoop(benchmark::State& s) { ConvertFrame(s, Quadrel::kFrameBayerRGGB, true); }
void BM_ConvertGrey(benchmark::State& s) { ConvertFrame(s, Quadrel::kFrameGray8, false); }
void BM_ConvertUYVY(benchmark::State& s) { ConvertFrame(s, Quadrel::kFrameUYVY, false); }
// OpenCV names a mosaic by its second row's first two colours.
void BM_OpenCvBayerRGGB(benchmark::State& s) { OpenCvConvert(s, cv::COLOR_BayerBG2BGRA, 1, false); }
void BM_OpenCvBayerGBRG(benchmark::State& s) { OpenCvConvert(s, cv::COLOR_BayerGR2BGRA, 1, false); }
void BM_OpenCvBayerRGGBLoop(benchmark::State& s) { OpenCvConvert(s, cv::COLOR_BayerBG2BGRA, 1, true); }
void BM_OpenCvGrey(benchmark::State& s) { OpenCvConvert(s, cv::COLOR_GRAY2BGRA, 1, false); }
void BM_OpenCvUYVY(benchmark::State& s) { OpenCvConvert(s, cv::COLOR_YUV2BGRA_UYVY, 2, false); }

// Arguments: threads, destination width, height.
void Stretch(benchmark::State& state, bool smooth)
{
    SetThreads(state);
    Quadrel::CImage source(kFrameWidth, kFrameHeight);
    std::vector<uint8_t> bytes = RandomBytes(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4);
    std::copy(bytes.begin(), bytes.end(), source.GetBits());
    Quadrel::CImage destination(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    for (auto _ : state) {
        source.Stretch(destination, smooth);
        benchmark::DoNotOptimize(destination.GetBits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(1) * state.range(2));
    Quadrel::SetWorkerLimit(0);
}

void OpenCvResize(benchmark::State& state, int interpolation)
{
    SetThreads(state);
    std::vector<uint8_t> bytes = RandomBytes(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4);
    cv::Mat source(kFrameHeight, kFrameWidth, CV_8UC4, bytes.data());
    cv::Mat out;
    const cv::Size size(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    for (auto _ : state) {
        cv::resize(source, out, size, 0, 0, interpolation);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * state.range(1) * state.range(2));
}

void BM_StretchBilinear(benchmark::State& s) { Stretch(s, false); }
void BM_StretchBicubic(benchmark::State& s) { Stretch(s, true); }
void BM_OpenCvResizeLinear(benchmark::State& s) { OpenCvResize(s, cv::INTER_LINEAR); }
void BM_OpenCvResizeCubic(benchmark::State& s) { OpenCvResize(s, cv::INTER_CUBIC); }

void ThreadArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
}

// 5 megapixels reduced to 1920 x 1080 and enlarged to 3840 x 2160.
void StretchArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"threads", "w", "h"});
    for (int threads : {1, 0})
        for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
            b->Args({threads, w, h});
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

// Raw Bayer files. Each round decodes the same picture three ways,
// interleaved so that the machine's load falls on all alike: with a fresh
// decoder (as when every picture gets its own, and as every decode did
// before the decoder kept its buffers), with one decoder kept across
// pictures, and with OpenCV's VNG demosaic. The time reported is the kept
// decoder's; the counters are the ratios. Arguments: threads (0 for every
// core, both libraries alike), width, height.
void BM_DecodeBayerRaw(benchmark::State& state)
{
    SetThreads(state);
    const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
    const std::vector<uint8_t> raw = RandomBytes(static_cast<size_t>(width) * height);
    auto decode = [&](Quadrel::CDecodeBayer& decoder) {
        decoder.m_nLineBytes = width;
        decoder.m_nBayerType = 2;
        if (!decoder.Decode(raw.data(), width, height, static_cast<int64_t>(raw.size())))
            throw std::runtime_error("decode failed");
        benchmark::DoNotOptimize(decoder.m_pOutput);
    };
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    Quadrel::CDecodeBayer kept;
    decode(kept);  // the kept decoder's buffers exist from the first picture on
    const cv::Mat source(height, width, CV_8UC1, const_cast<uint8_t*>(raw.data()));
    cv::Mat vngOut;
    double fresh = 0, keptTotal = 0, vng = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        {
            Quadrel::CDecodeBayer once;
            decode(once);
        }
        const Clock::time_point t1 = Clock::now();
        decode(kept);
        const Clock::time_point t2 = Clock::now();
        cv::cvtColor(source, vngOut, cv::COLOR_BayerBG2BGR_VNG);
        benchmark::DoNotOptimize(vngOut.data);
        const Clock::time_point t3 = Clock::now();
        fresh += seconds(t0, t1);
        keptTotal += seconds(t1, t2);
        vng += seconds(t2, t3);
        state.SetIterationTime(seconds(t1, t2));
    }
    state.counters["fresh_ms"] = 1000 * fresh / static_cast<double>(state.iterations());
    state.counters["vng_ms"] = 1000 * vng / static_cast<double>(state.iterations());
    state.counters["kept/fresh"] = keptTotal / fresh;
    state.counters["kept/vng"] = keptTotal / vng;
    state.SetItemsProcessed(state.iterations() * width * height);
    Quadrel::SetWorkerLimit(0);
    cv::setNumThreads(-1);
}

// 1.3, 12 and 50 megapixels, at one thread and at every core.
void BayerRawArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"threads", "w", "h"});
    for (int threads : {1, 0})
        for (auto [w, h] : {std::pair{1280, 1024}, std::pair{4000, 3000}, std::pair{8160, 6120}})
            b->Args({threads, w, h});
    b->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
}

// Interleaved rounds of two jobs on the same machine load; reports the
// first's time and first / second as "ratio", and the same of the process's
// processor time as "cpu_ratio" (on a crowded machine the wall time of one
// thread counts the time it waited for a processor too).
template <class First, class Second>
void Interleaved(benchmark::State& state, First first, Second second)
{
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    double a = 0, b = 0;
    std::clock_t cpuA = 0, cpuB = 0;
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        const Clock::time_point t0 = Clock::now();
        first();
        const Clock::time_point t1 = Clock::now();
        const std::clock_t c1 = std::clock();
        second();
        const Clock::time_point t2 = Clock::now();
        const std::clock_t c2 = std::clock();
        a += seconds(t0, t1);
        b += seconds(t1, t2);
        cpuA += c1 - c0;
        cpuB += c2 - c1;
        state.SetIterationTime(seconds(t0, t1));
    }
    state.counters["other_ms"] = 1000 * b / static_cast<double>(state.iterations());
    state.counters["ratio"] = a / b;
    if (cpuB > 0)
        state.counters["cpu_ratio"] = static_cast<double>(cpuA) / static_cast<double>(cpuB);
}

// A frame to grey as the bitmap writers make it, row by row on the calling
// thread, beside OpenCV's BGRA to grey of the whole frame at one thread.
void BM_GrayRowBesideOpenCv(benchmark::State& state)
{
    Quadrel::SetWorkerLimit(1);
    cv::setNumThreads(1);
    const std::vector<uint8_t> frame = RandomBytes(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4);
    std::vector<uint8_t> grey(static_cast<size_t>(kFrameWidth) * kFrameHeight);
    const cv::Mat source(kFrameHeight, kFrameWidth, CV_8UC4, const_cast<uint8_t*>(frame.data()));
    cv::Mat out;
    Interleaved(
        state,
        [&] {
            for (int y = 0; y < kFrameHeight; ++y)
                Quadrel::GrayRow(&frame[static_cast<size_t>(y) * kFrameWidth * 4],
                                 &grey[static_cast<size_t>(y) * kFrameWidth], kFrameWidth);
            benchmark::DoNotOptimize(grey.data());
        },
        [&] {
            cv::cvtColor(source, out, cv::COLOR_BGRA2GRAY);
            benchmark::DoNotOptimize(out.data);
        });
    Quadrel::SetWorkerLimit(0);
    cv::setNumThreads(-1);
}

// Grey frames to BGRA beside OpenCV's GRAY2BGRA, one thread each.
void BM_GreyBesideOpenCv(benchmark::State& state)
{
    Quadrel::SetWorkerLimit(1);
    cv::setNumThreads(1);
    std::vector<uint8_t> frame = RandomBytes(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4);
    const cv::Mat source(kFrameHeight, kFrameWidth, CV_8UC1, frame.data());
    cv::Mat out;
    Quadrel::CImage image;
    Interleaved(
        state,
        [&] {
            image.Attach(kFrameWidth, kFrameHeight, kFrameWidth * 4, frame.data());
            image.ConvertToRGB32(Quadrel::kFrameGray8);
            benchmark::DoNotOptimize(image.GetBits());
        },
        [&] {
            cv::cvtColor(source, out, cv::COLOR_GRAY2BGRA);
            benchmark::DoNotOptimize(out.data);
        });
    Quadrel::SetWorkerLimit(0);
    cv::setNumThreads(-1);
}

// UYVY frames to BGRA on every core beside a copy of the bytes the
// conversion writes: "ratio" is convert / copy, so 1 / ratio is the share of
// a copy's speed the conversion reaches. Arguments: 0 copies with one
// memcpy, 1 with the copy split over the same worker threads; the kernel
// level (0 the best the processor has, 2 AVX2 as on a processor without
// AVX-512).
void BM_UyvyBesideCopy(benchmark::State& state)
{
    Quadrel::SetWorkerLimit(0);
    Quadrel::SetKernelLevel(state.range(1) > 0 ? static_cast<int>(state.range(1)) : Quadrel::kKernelAvx512);
    std::vector<uint8_t> frame = RandomBytes(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4);
    const size_t bytes = static_cast<size_t>(kFrameWidth) * kFrameHeight * 4;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    Quadrel::CImage image;
    const bool pooled = state.range(0) != 0;
    Interleaved(
        state,
        [&] {
            image.Attach(kFrameWidth, kFrameHeight, kFrameWidth * 4, frame.data());
            image.ConvertToRGB32(Quadrel::kFrameUYVY);
            benchmark::DoNotOptimize(image.GetBits());
        },
        [&] {
            if (pooled) {
                Quadrel::ForEachRowRange(kFrameHeight, kFrameWidth, [&](int begin, int end) {
                    const size_t row = static_cast<size_t>(kFrameWidth) * 4;
                    std::memcpy(to.data() + begin * row, from.data() + begin * row, (end - begin) * row);
                });
            } else {
                std::memcpy(to.data(), from.data(), bytes);
            }
            benchmark::DoNotOptimize(to.data());
        });
    Quadrel::SetKernelLevel(Quadrel::kKernelAvx512);
}

}  // namespace

BENCHMARK(BM_ConvertBayerRGGB)->Apply(ThreadArgs);
BENCHMARK(BM_OpenCvBayerRGGB)->Apply(ThreadArgs);
BENCHMARK(BM_ConvertBayerGBRG)->Apply(ThreadArgs);
BENCHMARK(BM_OpenCvBayerGBRG)->Apply(ThreadArgs);
BENCHMARK(BM_ConvertBayerRGGBLoop)->Apply(ThreadArgs);
BENCHMARK(BM_OpenCvBayerRGGBLoop)->Apply(ThreadArgs);
BENCHMARK(BM_ConvertGrey)->Apply(ThreadArgs);
BENCHMARK(BM_OpenCvGrey)->Apply(ThreadArgs);
BENCHMARK(BM_ConvertUYVY)->Apply(ThreadArgs);
BENCHMARK(BM_OpenCvUYVY)->Apply(ThreadArgs);
BENCHMARK(BM_StretchBilinear)->Apply(StretchArgs);
BENCHMARK(BM_OpenCvResizeLinear)->Apply(StretchArgs);
BENCHMARK(BM_StretchBicubic)->Apply(StretchArgs);
BENCHMARK(BM_OpenCvResizeCubic)->Apply(StretchArgs);

BENCHMARK(BM_DecodeBayerRaw)->Apply(BayerRawArgs);
BENCHMARK(BM_GrayRowBesideOpenCv)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_GreyBesideOpenCv)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_UyvyBesideCopy)
    ->ArgNames({"pooled_copy", "kernel_level"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, Quadrel::kKernelAvx2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);

BENCHMARK_MAIN();
