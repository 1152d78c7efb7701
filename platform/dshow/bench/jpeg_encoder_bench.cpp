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

#include "JpegEncoder.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kQuality = 75;

// A camera-like picture: smooth shading, edges and a little noise.
std::vector<uint8_t> MakePicture() {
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

double CjpegMilliseconds(const std::vector<uint8_t>& bgrx, int runs) {
  char ppm[] = "/tmp/dshow_bench_XXXXXX";
  int fd = mkstemp(ppm);
  if (fd < 0) return -1;
  FILE* f = fdopen(fd, "wb");
  std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  for (size_t i = 0, j = 0; i < bgrx.size(); i += 4, j += 3) {
    rgb[j] = bgrx[i + 2];
    rgb[j + 1] = bgrx[i + 1];
    rgb[j + 2] = bgrx[i];
  }
  std::fwrite(rgb.data(), 1, rgb.size(), f);
  std::fclose(f);
  std::string command = "cjpeg -quality " + std::to_string(kQuality) + " -outfile /dev/null " + ppm;
  auto start = std::chrono::steady_clock::now();
  int ok = 0;
  for (int i = 0; i < runs; ++i) ok += std::system(command.c_str()) == 0;
  auto end = std::chrono::steady_clock::now();
  std::remove(ppm);
  if (ok != runs) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count() / runs;
}

void BM_JpegCoreVsCjpeg(benchmark::State& state) {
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
  double cjpeg = CjpegMilliseconds(bgrx, 10);
  state.counters["core_ms"] = core;
  state.counters["core_bytes"] = static_cast<double>(jpeg.size());
  if (cjpeg > 0) {
    state.counters["cjpeg_ms"] = cjpeg;
    state.counters["core_over_cjpeg"] = core / cjpeg;
  } else {
    state.SetLabel("cjpeg not available");
  }
}
BENCHMARK(BM_JpegCoreVsCjpeg)->Unit(benchmark::kMillisecond);

}  // namespace
