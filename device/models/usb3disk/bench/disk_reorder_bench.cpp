// Dual-output reordering and quadrant reassembly of a full frame, each
// against a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "device/models/usb3disk/DiskFrameMath.h"

namespace {

// Times ReorderDualOutput and ReassembleQuadrants on one whole frame, with memcpy over the same
// byte counts as the baseline. Buffers are allocated and filled before the timed loop, so only the
// per-frame work is measured, and reporting bytes processed lets rates be compared although the
// two frame sizes differ.
void BM_CopyFullFrame(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(state.range(0)) * state.range(1);
    std::vector<uint8_t> in(bytes, 7), out(bytes);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), bytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_DualOutput(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::vector<uint8_t> in(static_cast<size_t>(w) * h, 7), out(in.size());
    for (auto _ : state) {
        // The third argument counts byte pairs, so a 6576-byte line gives 3288; the width has to
        // be even for lineWidth = 2 x outputWidth to hold.
        mireldisk::ReorderDualOutput(in.data(), out.data(), w / 2, w, h);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Quadrants(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::vector<uint8_t> in(static_cast<size_t>(w) * h, 7), out(in.size());
    for (auto _ : state) {
        mireldisk::ReassembleQuadrants(in.data(), out.data(), w, h);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

}  // namespace

// Q075's full frame for the dual output, Q054's for the quadrants.
BENCHMARK(BM_CopyFullFrame)->Args({6576, 4384})->Args({6644, 4384});
BENCHMARK(BM_DualOutput)->Args({6576, 4384});
// Width and height are both even, as the grouping needs: 2192 groups of 3322 units.
BENCHMARK(BM_Quadrants)->Args({6644, 4384});
BENCHMARK_MAIN();
