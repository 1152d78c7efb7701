// The JPEG encoding core against libjpeg-turbo's cjpeg on the same
// 1920 × 1080 picture at the same quality. cjpeg's time includes starting
// the process and reading the PPM file; the counters give both times and
// their ratio (core / cjpeg).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/dshow/mjpeg/JpegEncoder.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kQuality = 75;

// A camera-like picture: smooth shading, edges and a little noise.
std::vector<uint8_t> MakePicture()
{
    std::vector<uint8_t> bgrx(static_cast<size_t>(kWidth) * kHeight * 4);
    uint32_t state = 7;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            int noise = static_cast<int>(state >> 28) - 8;
            uint8_t* p = &bgrx[(static_cast<size_t>(y) * kWidth + x) * 4];
            bool stripe = ((x / 97) + (y / 61)) % 2 == 0;
            p[0] = static_cast<uint8_t>(std::min(255, std::max(0, x * 255 / kWidth + noise)));
            p[1] = static_cast<uint8_t>(std::min(255, std::max(0, (stripe ? 180 : 60) + noise)));
            p[2] = static_cast<uint8_t>(std::min(255, std::max(0, y * 255 / kHeight + noise)));
            p[3] = 255;
        }
    }
    return bgrx;
}

// Writes the picture as a PPM (cjpeg's input) of the given size, cut from
// the top-left of the frame.
bool WritePpm(const char* path, const std::vector<uint8_t>& bgrx, int width, int height)
{
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &bgrx[(static_cast<size_t>(y) * kWidth + x) * 4];
            uint8_t* q = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
    }
    std::fwrite(rgb.data(), 1, rgb.size(), f);
    return std::fclose(f) == 0;
}

// Mean milliseconds of one cjpeg run, or -1; `bytes` gets the output size.
double CjpegMilliseconds(const std::string& ppm, const std::string& jpeg, int runs, long* bytes)
{
    std::string command = "cjpeg -quality " + std::to_string(kQuality) + " -outfile " + jpeg + " " + ppm;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        if (std::system(command.c_str()) != 0)
            return -1;
    }
    auto end = std::chrono::steady_clock::now();
    FILE* f = std::fopen(jpeg.c_str(), "rb");
    if (f != nullptr) {
        std::fseek(f, 0, SEEK_END);
        *bytes = std::ftell(f);
        std::fclose(f);
    }
    return std::chrono::duration<double, std::milli>(end - start).count() / runs;
}

void BM_JpegCoreVsCjpeg(benchmark::State& state)
{
    std::vector<uint8_t> bgrx = MakePicture();
    mjpeg::JpegFrame frame{bgrx.data(), kWidth * 4, kWidth, kHeight, 4};
    mjpeg::JpegEncoder encoder;
    std::vector<uint8_t> jpeg;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        encoder.Encode(frame, kQuality, &jpeg);
        benchmark::DoNotOptimize(jpeg.data());
    }
    auto end = std::chrono::steady_clock::now();
    double core = std::chrono::duration<double, std::milli>(end - start).count() / state.iterations();
    // cjpeg's time holds a process start and a file read; a 16 × 16 run
    // measures that overhead, which the net figure leaves out.
    char dir[] = "/tmp/dshow_bench_XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return;
    std::string base = dir;
    long bytes = 0, tiny_bytes = 0;
    double cjpeg = -1, tiny = -1;
    if (WritePpm((base + "/full.ppm").c_str(), bgrx, kWidth, kHeight) &&
        WritePpm((base + "/tiny.ppm").c_str(), bgrx, 16, 16)) {
        cjpeg = CjpegMilliseconds(base + "/full.ppm", base + "/full.jpg", 10, &bytes);
        tiny = CjpegMilliseconds(base + "/tiny.ppm", base + "/tiny.jpg", 10, &tiny_bytes);
    }
    for (const char* name : {"/full.ppm", "/tiny.ppm", "/full.jpg", "/tiny.jpg"})
        std::remove((base + name).c_str());
    rmdir(dir);
    state.counters["core_ms"] = core;
    state.counters["core_bytes"] = static_cast<double>(jpeg.size());
    if (cjpeg > 0 && tiny > 0) {
        state.counters["cjpeg_ms"] = cjpeg;
        state.counters["cjpeg_net_ms"] = cjpeg - tiny;
        state.counters["cjpeg_bytes"] = static_cast<double>(bytes);
        state.counters["core_over_cjpeg"] = core / cjpeg;
        state.counters["core_over_cjpeg_net"] = core / (cjpeg - tiny);
    } else {
        state.SetLabel("cjpeg not available");
    }
}
BENCHMARK(BM_JpegCoreVsCjpeg)->Unit(benchmark::kMillisecond);

}  // namespace
