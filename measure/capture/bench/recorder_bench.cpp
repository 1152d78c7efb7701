// The recorder's per-frame work natively. Buffered mode stores a
// 5-megapixel frame (rows reversed in the same pass) against a plain memcpy
// of it; the MJPEG path (store, copy into the sample, encode) at 1920 x 1080
// against the encoder alone, as the compressor's own benchmark runs it.
// Counters give ratios; nothing here fails.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/dshow/mjpeg/JpegEncoder.h"
#include "measure/capture/RecorderCore.h"

namespace {

// Fills a BGRA-sized buffer from a fixed seed, so each run measures the same bytes. The four bytes
// of a pixel share a ramp value of 0 to 250, and noise of 0 to 7 goes on top.
std::vector<uint8_t> Picture(int width, int height)
{
    std::vector<uint8_t> p(static_cast<size_t>(width) * height * 4);
    uint32_t state = 11;
    for (size_t i = 0; i < p.size(); ++i) {
        // Unsigned arithmetic wraps modulo 2^32. The noise comes from the top three bits because
        // the low bits of such a generator repeat quickly.
        state = state * 1664525u + 1013904223u;
        // The sum can pass 255 and the cast wraps it: 250 + 7 = 257 is stored as 1.
        p[i] = static_cast<uint8_t>((i / 4 % 251) + (state >> 29));
    }
    return p;
}

// Returns the mean over all rounds, so `rounds` must be above zero.
template <class F>
double MillisecondsPer(int rounds, F&& f)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_BufferedWriteVsMemcpy(benchmark::State& state)
{
    const int w = 2592, h = 1944;  // 5 megapixels
    const int stride = recorder::Stride(w, 32);
    std::vector<uint8_t> frame = Picture(w, h);
    std::vector<uint8_t> copy(frame.size());
    recorder::FrameStore store;
    store.SetSampleBytes(frame.size());
    store.SetMemoryBudget(frame.size() * 4);  // the ring turns over after four frames
    int64_t t = 0;
    // `t` is captured by reference, so time keeps rising from the warm-up into the timed rounds:
    // the first frame is stamped 33, the fifth 165.
    auto write = [&] {
        recorder::HeldFrame* f = store.ChooseBuffered(t, 1000);
        t += 33;
        recorder::StoreRows(f->pixels, stride, frame.data(), stride, h, w * 4, false);
        f->time = t;
        benchmark::DoNotOptimize(f->pixels);
    };
    // Keeps the cost of first use out of the timed rounds.
    for (int i = 0; i < 4; ++i)
        write();  // every buffer touched once
    double write_ms = 0, memcpy_ms = 0;
    // Each pass overwrites both means, so the counters report the last of the three.
    for (auto _ : state) {
        write_ms = MillisecondsPer(10, write);
        memcpy_ms = MillisecondsPer(10, [&] {
            std::memcpy(copy.data(), frame.data(), frame.size());
            benchmark::DoNotOptimize(copy.data());
        });
    }
    state.counters["write_ms"] = write_ms;
    state.counters["memcpy_ms"] = memcpy_ms;
    state.counters["write_over_memcpy"] = write_ms / memcpy_ms;
}
BENCHMARK(BM_BufferedWriteVsMemcpy)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MjpegPathFramesPerSecond(benchmark::State& state)
{
    const int w = 1920, h = 1080, stride = recorder::Stride(w, 32);
    std::vector<uint8_t> frame = Picture(w, h);
    std::vector<uint8_t> held(frame.size()), sample(frame.size());
    std::vector<uint8_t> jpeg;
    mjpeg::JpegEncoder encoder;
    const int quality = mjpeg::JpegQualityFromUnit(0.8);
    auto encode = [&] {
        // Starts at the last row and steps backwards: row 0 lies at 1079 * stride, row 1 at 1078 *
        // stride.
        mjpeg::JpegFrame f{sample.data() + static_cast<ptrdiff_t>(h - 1) * stride, -stride, w, h, 4};
        encoder.Encode(f, quality, &jpeg);
    };
    double path_ms = 0, encoder_ms = 0;
    for (auto _ : state) {
        // Must run before the encoder is timed alone: it leaves the picture in `sample`, which
        // otherwise would still be all zeros and compress differently.
        path_ms = MillisecondsPer(10, [&] {
            recorder::StoreRows(held.data(), stride, frame.data(), stride, h, w * 4, false);
            recorder::CopyToSample(sample.data(), stride, w, h, held.data(), stride, w, h, 4);
            encode();
        });
        encoder_ms = MillisecondsPer(10, encode);
    }
    // Milliseconds per frame to frames per second: 20 ms gives 50.
    state.counters["path_fps"] = 1000.0 / path_ms;
    state.counters["encoder_fps"] = 1000.0 / encoder_ms;
    state.counters["path_over_encoder"] = path_ms / encoder_ms;
}
BENCHMARK(BM_MjpegPathFramesPerSecond)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Expands to main(), so a program can hold only one.
BENCHMARK_MAIN();
