#pragma once

// What both SDKs' camera-at-rate benchmarks share: gvcamsim streams Mono8
// frames of GIGE_BENCH_WIDTH x GIGE_BENCH_HEIGHT (1280 x 1024 unless set)
// at GIGE_BENCH_RATE frames a second (0: as fast as the link takes), and
// GIGE_BENCH_FRAMES frames (200 unless set) are counted after
// GIGE_BENCH_WARM_FRAMES (1 unless set): the process's CPU per frame, and
// the frames lost. gevkit/bench/aravis_cpu.sh sets them and puts the
// figures beside aravis' client's. Include it in benchmarks only.

#include "gigetest/gvcamsim_peer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace CameraAtRate {

// The simulated camera's registers.
enum : std::uint32_t {
    widthRegister = 0x20000,
    heightRegister = 0x20004,
    payloadRegister = 0x20014,
    modeRegister = 0x2001C,  // 0: continuous
    startRegister = 0x20020,
    stopRegister = 0x20024,
    rateRegister = 0x2002C,  // frames a second, a float's bits
};

struct Settings {
    float rate = 50.0f;
    unsigned int frames = 200;
    unsigned int width = 1280;
    unsigned int height = 1024;
    unsigned int warm = 1;

    // The rate register's value; as fast as the link takes is asked as 1000.
    std::uint32_t rateBits() const
    {
        float const asked = rate > 0 ? rate : 1000.0f;
        std::uint32_t bits = 0;
        std::memcpy(&bits, &asked, sizeof bits);
        return bits;
    }
    // The simulator's pacing for it.
    char const* pace() const { return rate > 0 ? "pace rate" : "pace max"; }
};

inline Settings fromEnvironment()
{
    auto number = [](char const* name, unsigned int otherwise) {
        char const* text = std::getenv(name);
        return text ? static_cast<unsigned int>(std::atoi(text)) : otherwise;
    };
    Settings s;
    if (char const* rate = std::getenv("GIGE_BENCH_RATE"))
        s.rate = static_cast<float>(std::atof(rate));
    s.frames = number("GIGE_BENCH_FRAMES", s.frames);
    s.width = number("GIGE_BENCH_WIDTH", s.width);
    s.height = number("GIGE_BENCH_HEIGHT", s.height);
    s.warm = number("GIGE_BENCH_WARM_FRAMES", s.warm);
    return s;
}

// Sets the stream to the payload and queues 16 new buffers of its size,
// each made by make(); pool keeps them.
template <class Stream, class Pool, class Make>
void queueBuffers(Stream& stream, unsigned int payload, Pool& pool, Make make)
{
    stream->setPayloadSize(payload);
    for (int i = 0; i < 16; ++i) {
        pool.push_back(make());
        pool.back()->allocDataMem(payload);
        stream->queueBuffer(pool.back());
    }
}

// Takes frames from a running stream and gives each buffer straight back,
// the warm ones first, then the counted ones; puts frames, fps and CPU per
// frame on the state. Buffer is the SDK's frame-buffer pointer.
template <class Buffer, class Stream>
void takeFrames(benchmark::State& state, Stream& stream, Settings const& settings)
{
    Buffer got;
    unsigned int taken = 0;
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        // What the stream's start costs once (every page of the ring and of
        // the buffers touched the first time) is not steady streaming.
        for (unsigned int i = 0; i < settings.warm; ++i)
            if (stream->getNextBuffer(got, 5000))
                stream->queueBuffer(got);
        auto const t0 = std::chrono::steady_clock::now();
        std::clock_t const c0 = std::clock();
        for (taken = 0; taken < settings.frames; ++taken) {
            if (!stream->getNextBuffer(got, 5000))
                break;
            stream->queueBuffer(got);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    }
    state.counters["frames"] = taken;
    state.counters["fps"] = seconds > 0 ? taken / seconds : 0.0;
    state.counters["cpu_ms_per_frame"] = taken ? 1000.0 * cpu / taken : 0.0;
    state.counters["cpu_share"] = seconds > 0 ? cpu / seconds : 0.0;
}

}  // namespace CameraAtRate
