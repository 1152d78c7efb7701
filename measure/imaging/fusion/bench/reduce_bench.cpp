// The Laplacian fusion's reduce step beside OpenCV's pyrDown on the same
// float plane, at one thread and at every core. Each round runs three forms
// interleaved, so that the machine's load falls on all alike: ReduceInto as
// the fusion calls it, the separate row and column passes it replaced
// (Reduce2D on a copy of the plane), and cv::pyrDown. The time reported is
// ReduceInto's; the counters are the ratios. Arguments: threads (0 for every
// core, both libraries alike), width, height.
#include "FusionFilter.h"
#include "FusionParallel.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstring>
#include <random>

namespace {

const float kKernel5[5] = {0.0413f, 0.2414f, 0.4346f, 0.2414f, 0.0413f};

void BM_ReduceBesidePyrDown(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    Quadrel::SetWorkerLimit(threads);
    cv::setNumThreads(threads > 0 ? threads : -1);
    const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
    FUSION::CPlane source;
    source.Create(w, h);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(0.0f, 255.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            source.RowPtr(y)[x] = value(rng);
    FUSION::CPlane half, passes;
    half.Create(w / 2, h);
    passes.Create(w, h);
    const cv::Mat matIn(h, w, CV_32FC1, source.Data(), static_cast<size_t>(source.Stride()) * sizeof(float));
    cv::Mat matOut;
    FUSION::CFilter filter;
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    double ours = 0, old = 0, theirs = 0;
    for (auto _ : state) {
        std::memcpy(passes.Data(), source.Data(), static_cast<size_t>(w) * h * sizeof(float));
        const Clock::time_point t0 = Clock::now();
        filter.ReduceInto(source, half, kKernel5, 5);
        benchmark::DoNotOptimize(half.Data());
        const Clock::time_point t1 = Clock::now();
        filter.Reduce2D(passes, kKernel5, kKernel5, 5);
        benchmark::DoNotOptimize(passes.Data());
        const Clock::time_point t2 = Clock::now();
        cv::pyrDown(matIn, matOut);
        benchmark::DoNotOptimize(matOut.data);
        const Clock::time_point t3 = Clock::now();
        ours += seconds(t0, t1);
        old += seconds(t1, t2);
        theirs += seconds(t2, t3);
        state.SetIterationTime(seconds(t0, t1));
    }
    state.counters["passes_ms"] = 1000 * old / static_cast<double>(state.iterations());
    state.counters["pyrDown_ms"] = 1000 * theirs / static_cast<double>(state.iterations());
    state.counters["ours/pyrDown"] = ours / theirs;
    state.counters["passes/pyrDown"] = old / theirs;
    Quadrel::SetWorkerLimit(0);
    cv::setNumThreads(-1);
}

void ReduceArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"threads", "w", "h"});
    for (int threads : {1, 0})
        for (auto [w, h] : {std::pair{1280, 1024}, std::pair{2592, 1944}, std::pair{4000, 3000}})
            b->Args({threads, w, h});
    b->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
}

}  // namespace

BENCHMARK(BM_ReduceBesidePyrDown)->Apply(ReduceArgs);
