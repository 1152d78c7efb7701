#pragma once
// A frame's work against a plain copy of the same number of bytes: both run
// on a frame filled with 0x5A and a second buffer, and count the frame's
// bytes as processed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

// work(frame, other) does one pass and returns the buffer it wrote.
template <class Work>
void RunOnFrame(benchmark::State& state, size_t frameBytes, size_t otherBytes, Work work)
{
    std::vector<uint8_t> frame(frameBytes, 0x5A), other(otherBytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(work(frame.data(), other.data()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frameBytes));
}

inline void CopyFrame(benchmark::State& state, size_t bytes)
{
    RunOnFrame(state, bytes, bytes, [bytes](uint8_t* frame, uint8_t* copy) {
        std::memcpy(copy, frame, bytes);
        return copy;
    });
}
