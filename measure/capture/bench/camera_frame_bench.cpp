// The camera's per-frame work without effects on a 5-megapixel frame, as
// the routine does it on every frame (count, plan, wrap the buffer, an empty
// chain), against a memcpy of the frame; and a grey frame converted once for
// a recording against the same memcpy. Ratios only; nothing here fails.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "measure/capture/CameraFrameCore.h"
#include "Quadrel/Image.h"

namespace {

template <class F>
double MillisecondsPerFrame(int rounds, F&& f)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
}

struct FrameWork {
    camcore::FrameClock clock;
    camcore::FrameTimers timers;
    Quadrel::CImage frame, work;
    uint32_t now = 0;
    void Run(uint8_t* data, int width, int height, int format, bool record)
    {
        now += 40;
        const wchar_t* title = clock.Count(now, L"Voz-0");
        camcore::FrameRequests requests;
        camcore::FramePlan plan = camcore::PlanFrame(requests, timers, now);
        frame.Attach(width, height, width * 4, data);
        Quadrel::CImage* current =
            camcore::RunPingPong(&frame, &work, 0, [](int, Quadrel::CImage*, Quadrel::CImage*) {});
        if (record)
            current->ConvertToRGB32(format);
        benchmark::DoNotOptimize(title);
        benchmark::DoNotOptimize(plan);
        benchmark::DoNotOptimize(current->GetBits());
    }
};

void BM_FrameRoutineVsMemcpy(benchmark::State& state)
{
    const int w = 2592, h = 1944;
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4, 0x55), copy(bgra.size());
    std::vector<uint8_t> grey(static_cast<size_t>(w) * h, 0x40);
    FrameWork routine;
    double plain_ms = 0, recorded_ms = 0, memcpy_ms = 0;
    for (auto _ : state) {
        plain_ms = MillisecondsPerFrame(50, [&] { routine.Run(bgra.data(), w, h, 0, false); });
        // Alternate two buffers so that every frame is attached and converted afresh.
        std::vector<uint8_t> grey2 = grey;
        int n = 0;
        recorded_ms =
            MillisecondsPerFrame(10, [&] { routine.Run((n++ & 1) ? grey2.data() : grey.data(), w, h, 2, true); });
        memcpy_ms = MillisecondsPerFrame(10, [&] {
            std::memcpy(copy.data(), bgra.data(), bgra.size());
            benchmark::DoNotOptimize(copy.data());
        });
    }
    state.counters["routine_ms"] = plain_ms;
    state.counters["grey_recorded_ms"] = recorded_ms;
    state.counters["memcpy_ms"] = memcpy_ms;
    state.counters["routine_over_memcpy"] = plain_ms / memcpy_ms;
    state.counters["grey_recorded_over_memcpy"] = recorded_ms / memcpy_ms;
}
BENCHMARK(BM_FrameRoutineVsMemcpy)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
