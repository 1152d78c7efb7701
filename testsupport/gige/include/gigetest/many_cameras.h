#pragma once

// What both SDKs' many-cameras benchmarks share: every camera's grab
// started from a thread of its own at the same moment, FRAMES frames pulled
// from each, and one line (gevkit/bench/many_cameras.sh sets it beside its
// aravis client's):
//   cameras=N frames=F whole=W sent=S first_block=B first_ms=M first_ms_max=X
//   cpu_ms_per_frame=C middle_cpu_ms_per_frame=D
// whole: frames taken with every byte of their size; sent: the last block
// each camera's frames reached, summed (what the cameras sent by then);
// first_block: the highest of the cameras' first blocks; first_ms: the
// median of each camera's first frame after its start was asked, and the
// largest; the process's CPU per frame over the whole run (starts
// included) and over its middle third of frames. Include it in benchmarks
// only.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <future>
#include <vector>

namespace ManyCameras {

// What the programs take: [FRAMES] [WIDTH] [HEIGHT] [RATE], by default
// 300 frames of 640 x 480 at 100 frames a second.
struct Setting {
    unsigned int frames = 300;
    int width = 640, height = 480;
    double rate = 100.0;
};

inline Setting setting(int argc, char** argv)
{
    Setting s;
    if (argc > 1)
        s.frames = static_cast<unsigned>(std::max(1, std::atoi(argv[1])));
    if (argc > 3) {
        s.width = std::atoi(argv[2]);
        s.height = std::atoi(argv[3]);
    }
    if (argc > 4)
        s.rate = std::atof(argv[4]);
    return s;
}

// A frame as the SDK handed it out; false from next when none came.
struct Frame {
    std::uint64_t block = 0;
    bool whole = false;
};

// Runs start(i) and then next(i, frame) up to frames times on camera i's
// thread, all cameras at once, and prints the line; stop(i) after all
// grabs ended. Returns 0 when every camera gave all its frames.
inline int streamAll(std::size_t cameras, unsigned int frames, std::function<bool(std::size_t)> const& start,
                     std::function<bool(std::size_t, Frame&)> const& next, std::function<void(std::size_t)> const& stop)
{
    typedef std::chrono::steady_clock Clock;
    auto const cpuNow = [] { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; };
    struct Grab {
        unsigned int whole = 0;
        std::uint64_t firstBlock = 0, lastBlock = 0;
        double firstMs = -1;
        bool started = false;
    };
    // The process's CPU when the frames taken reach a third and two thirds.
    std::size_t const total = frames * cameras;
    std::size_t const marks[2] = {total / 3, 2 * total / 3};
    double markCpu[2] = {0, 0};
    std::atomic<std::size_t> taken(0);
    std::vector<Grab> grabs(cameras);
    std::promise<void> go;
    std::shared_future<void> const going = go.get_future().share();
    std::vector<std::future<void>> runs;
    for (std::size_t i = 0; i < cameras; ++i)
        runs.push_back(std::async(std::launch::async, [&, i] {
            going.wait();
            Clock::time_point const asked = Clock::now();
            Grab& grab = grabs[i];
            grab.started = start(i);
            Frame frame;
            for (unsigned int n = 0; grab.started && n < frames && next(i, frame); ++n) {
                if (n == 0) {
                    grab.firstMs = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
                    grab.firstBlock = frame.block;
                }
                grab.lastBlock = frame.block;
                grab.whole += frame.whole;
                std::size_t const count = ++taken;
                for (int m = 0; m < 2; ++m) {
                    if (count == marks[m])
                        markCpu[m] = cpuNow();
                }
            }
        }));
    double const cpu0 = cpuNow();
    go.set_value();
    for (std::future<void>& run : runs)
        run.get();
    double const cpu1 = cpuNow();
    for (std::size_t i = 0; i < cameras; ++i)
        stop(i);

    unsigned int whole = 0;
    std::uint64_t sent = 0, firstBlock = 0;
    std::vector<double> firsts;
    for (Grab const& grab : grabs) {
        whole += grab.whole;
        sent += grab.lastBlock;
        firstBlock = std::max(firstBlock, grab.firstBlock);
        firsts.push_back(grab.firstMs);
    }
    std::sort(firsts.begin(), firsts.end());
    std::size_t const half = firsts.size() / 2;
    double const median = firsts.size() % 2 ? firsts[half] : (firsts[half - 1] + firsts[half]) / 2;
    std::size_t const all = taken.load();
    bool const middle = all >= marks[1] && marks[1] > marks[0];
    std::printf("cameras=%u frames=%u whole=%u sent=%llu first_block=%llu first_ms=%.1f first_ms_max=%.1f "
                "cpu_ms_per_frame=%.4f middle_cpu_ms_per_frame=%.4f\n",
                static_cast<unsigned>(cameras), static_cast<unsigned>(all), whole,
                static_cast<unsigned long long>(sent), static_cast<unsigned long long>(firstBlock), median,
                firsts.back(), all ? 1000.0 * (cpu1 - cpu0) / all : 0.0,
                middle ? 1000.0 * (markCpu[1] - markCpu[0]) / (marks[1] - marks[0]) : 0.0);
    return all == total ? 0 : 1;
}

}  // namespace ManyCameras
