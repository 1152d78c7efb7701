// The picture kernels split their rows over worker threads: the bytes must not
// depend on how many threads there are or where the parts begin.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <random>
#include <vector>

#include "Quadrel/Image.h"
#include "Quadrel/Parallel.h"
#include "kernel_level.h"
#include "uyvy_convert.h"

using Quadrel::CImage;

namespace {

class KernelLevel {
public:
    explicit KernelLevel(int level) { Quadrel::SetKernelLevel(level); }
    ~KernelLevel() { Quadrel::SetKernelLevel(Quadrel::kKernelAvx512); }
};

class WorkerLimit {
public:
    explicit WorkerLimit(int threads) { Quadrel::SetWorkerLimit(threads); }
    ~WorkerLimit() { Quadrel::SetWorkerLimit(0); }
};

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

std::vector<uint8_t> Converted(const std::vector<uint8_t>& raw, int w, int h, int format)
{
    std::vector<uint8_t> frame(raw);
    frame.resize(static_cast<size_t>(w) * h * 4);
    CImage image;
    image.Attach(w, h, w * 4, frame.data());
    image.ConvertToRGB32(format);
    return std::vector<uint8_t>(image.GetBits(), image.GetBits() + static_cast<size_t>(w) * h * 4);
}

std::vector<uint8_t> Stretched(const CImage& source, int w, int h, bool smooth)
{
    CImage destination(w, h);
    source.Stretch(destination, smooth);
    return std::vector<uint8_t>(destination.GetBits(), destination.GetBits() + static_cast<size_t>(w) * h * 4);
}

const int kThreadCounts[] = {2, 3, 8};

// Every instruction set the kernels have a form for; a level the processor
// lacks comes out as the best it has.
const int kKernelLevels[] = {Quadrel::kKernelPlain, Quadrel::kKernelSse2, Quadrel::kKernelAvx2, Quadrel::kKernelAvx512};

// Keeps the calling thread busy for `us` microseconds, as a slow item does.
void Spin(int us)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    while (std::chrono::steady_clock::now() < until) {
    }
}

// How many items did not run exactly `times` times.
int RunsOtherThan(const std::vector<std::atomic<int>>& runs, int times)
{
    int wrong = 0;
    for (const auto& r : runs)
        wrong += r.load() != times;
    return wrong;
}

}  // namespace

// Sizes from the smallest to frames that split into many parts, odd ones
// included, for every frame format: every instruction set at every thread
// count gives the bytes of the plain code on one thread.
TEST(ParallelKernels, FrameConversionIsTheSameOnEveryPathAndThreadCount)
{
    const std::pair<int, int> sizes[] = {{1, 1},  {2, 3},   {7, 5},      {9, 6},     {33, 17},  {38, 9},
                                         {39, 9}, {70, 11}, {1031, 517}, {2592, 61}, {640, 481}};
    const int formats[] = {Quadrel::kFrameBayerRGGB, Quadrel::kFrameBayerGBRG, Quadrel::kFrameGray8,
                           Quadrel::kFrameUYVY};
    for (auto [w, h] : sizes) {
        const std::vector<uint8_t> raw = RandomBytes(static_cast<size_t>(w) * h * 2, static_cast<unsigned>(w * 31 + h));
        for (int format : formats) {
            std::vector<uint8_t> plain;
            {
                const WorkerLimit one(1);
                const KernelLevel level(Quadrel::kKernelPlain);
                plain = Converted(raw, w, h, format);
            }
            for (int kernels : kKernelLevels) {
                const KernelLevel level(kernels);
                for (int threads : {1, 2, 3, 8}) {
                    const WorkerLimit limit(threads);
                    ASSERT_EQ(plain, Converted(raw, w, h, format))
                        << w << "x" << h << " format " << format << " with level " << Quadrel::KernelLevel() << " on "
                        << threads << " threads";
                }
            }
        }
    }
}

// The grey row the bitmap writers call: every instruction set gives the
// scalar formula's byte for every pixel, white and black included, at widths
// around each vector's step, and writes nothing past the row.
TEST(ParallelKernels, GrayRowIsTheFormulaOnEveryPath)
{
    for (int width : {0, 1, 7, 8, 9, 31, 32, 33, 47, 64, 65, 1000}) {
        std::vector<uint8_t> bgra = RandomBytes(static_cast<size_t>(width) * 4, static_cast<unsigned>(width + 5));
        for (int x = 0; x < width; x += 5)
            std::memset(&bgra[static_cast<size_t>(x) * 4], x % 2 ? 0 : 255, 4);
        std::vector<uint8_t> expected(static_cast<size_t>(width) + 1, 0xA5);
        for (int x = 0; x < width; ++x)
            expected[x] = Quadrel::GrayOf(&bgra[static_cast<size_t>(x) * 4]);
        for (int kernels : kKernelLevels) {
            const KernelLevel level(kernels);
            std::vector<uint8_t> gray(static_cast<size_t>(width) + 1, 0xA5);
            Quadrel::GrayRow(bgra.data(), gray.data(), width);
            ASSERT_EQ(gray, expected) << "width " << width << " level " << Quadrel::KernelLevel();
        }
    }
}

// A whole picture to grey: each row is GrayRow's, top-down and bottom-up
// (negative pitch), with rows wider than the pixels, from one row up to
// pictures split over several threads in parts that end mid-frame; nothing
// is written past a row's width.
TEST(ParallelKernels, GrayRowsIsGrayRowForEveryRowAtEveryThreadCount)
{
    const std::pair<int, int> sizes[] = {{1, 1}, {37, 1}, {1, 23}, {1031, 7}, {2601, 2423}};
    for (auto [w, h] : sizes) {
        const ptrdiff_t pitch = static_cast<ptrdiff_t>(w) * 4 + 12;
        const ptrdiff_t grayPitch = w + 3;
        const std::vector<uint8_t> bgra = RandomBytes(static_cast<size_t>(pitch) * h, static_cast<unsigned>(w + h));
        for (bool bottomUp : {false, true}) {
            const uint8_t* first = bottomUp ? bgra.data() + (h - 1) * pitch : bgra.data();
            const ptrdiff_t step = bottomUp ? -pitch : pitch;
            std::vector<uint8_t> expected(static_cast<size_t>(grayPitch) * h, 0xA5);
            for (int y = 0; y < h; ++y)
                Quadrel::GrayRow(first + y * step, &expected[static_cast<size_t>(y * grayPitch)], w);
            for (int threads : {1, 2, 3, 8}) {
                const WorkerLimit limit(threads);
                std::vector<uint8_t> gray(expected.size(), 0xA5);
                Quadrel::GrayRows(first, step, w, h, gray.data(), grayPitch);
                ASSERT_EQ(gray, expected)
                    << w << "x" << h << (bottomUp ? " bottom-up" : "") << " on " << threads << " threads";
            }
        }
    }
}

// Grey frames large enough to be split (parts that end inside rows, a size
// not divisible by the split), up to frames whose output is streamed past the
// caches in parts claimed one at a time: every thread count and instruction
// set gives the table's bytes, into outputs that start anywhere in a cache
// line or off a whole pixel, and nothing is written either side.
TEST(ParallelKernels, LargeGreyFramesAreTheSameAtEveryThreadCount)
{
    const std::pair<int, int> sizes[] = {{2601, 2423}, {4099, 2053}};
    const size_t offsets[] = {0, 4, 20, 60, 1};
    constexpr size_t kGuard = 64;
    for (auto [w, h] : sizes) {
        const size_t pixels = static_cast<size_t>(w) * h;
        const std::vector<uint8_t> raw = RandomBytes(pixels, static_cast<unsigned>(w));
        std::vector<uint8_t> expected(pixels * 4);
        for (size_t i = 0; i < raw.size(); ++i) {
            const uint8_t pixel[4] = {raw[i], raw[i], raw[i], 255};
            std::memcpy(&expected[i * 4], pixel, 4);
        }
        for (int threads : {1, 2, 3, 8}) {
            const WorkerLimit limit(threads);
            ASSERT_EQ(expected, Converted(raw, w, h, Quadrel::kFrameGray8))
                << w << "x" << h << " on " << threads << " threads";
        }
        // A buffer aligned to a cache line, so that each offset is where the
        // output starts within one.
        std::vector<uint8_t> buffer(pixels * 4 + 64 + 2 * kGuard + 64);
        uint8_t* const line = buffer.data() + (64 - reinterpret_cast<uintptr_t>(buffer.data()) % 64) % 64;
        for (int kernels : kKernelLevels)
            for (int threads : {1, 2}) {
                const KernelLevel level(kernels);
                const WorkerLimit limit(threads);
                for (size_t offset : offsets) {
                    std::fill(buffer.begin(), buffer.end(), 0xA5);
                    uint8_t* const out = line + kGuard + offset;
                    ASSERT_TRUE(Quadrel::ConvertFrame(Quadrel::kFrameGray8, raw.data(), pixels, w, h, out));
                    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out))
                        << w << "x" << h << " level " << Quadrel::KernelLevel() << " on " << threads
                        << " threads at offset " << offset;
                    const bool untouched = std::all_of(buffer.data(), out, [](uint8_t b) { return b == 0xA5; }) &&
                                           std::all_of(out + pixels * 4, buffer.data() + buffer.size(),
                                                       [](uint8_t b) { return b == 0xA5; });
                    ASSERT_TRUE(untouched) << w << "x" << h << " at offset " << offset;
                }
            }
    }
}

// Items run in shares, one per thread, claimed from the others' back once a
// thread's own are done: every item runs once however many items and threads
// there are (fewer items than threads, one item, items that take a while),
// and an exception from any item reaches the caller.
TEST(ParallelKernels, SharedItemsRunOnceAndAFailureReachesTheCaller)
{
    struct Case {
        int count, threads;
        bool slow;
    };
    const Case cases[] = {{1, 0, true}, {3, 8, true}, {7, 2, true}, {200, 3, true}, {100000, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " items on " + std::to_string(c.threads) + " threads");
        const WorkerLimit limit(c.threads);
        std::vector<std::atomic<int>> runs(static_cast<size_t>(c.count));
        Quadrel::ParallelForShares(c.count, 64, [&](int item) {
            ASSERT_GE(item, 0);
            ASSERT_LT(item, c.count);
            runs[static_cast<size_t>(item)].fetch_add(1);
            if (c.slow)
                Spin(20);
        });
        EXPECT_EQ(RunsOtherThan(runs, 1), 0);
    }
    for (const int failing : {0, 499}) {
        EXPECT_THROW(Quadrel::ParallelForShares(500, 4,
                                                [&](int item) {
                                                    if (item == failing)
                                                        throw std::runtime_error("item");
                                                }),
                     std::runtime_error);
    }
}

TEST(ParallelKernels, StretchIsTheSameAtEveryThreadCount)
{
    const std::pair<int, int> sizes[] = {{3, 2}, {517, 333}, {1920, 1080}};
    CImage source(613, 411);
    const std::vector<uint8_t> pixels = RandomBytes(static_cast<size_t>(613) * 411 * 4, 5);
    std::memcpy(source.GetBits(), pixels.data(), pixels.size());
    for (auto [w, h] : sizes)
        for (bool smooth : {false, true}) {
            std::vector<uint8_t> single;
            {
                const WorkerLimit one(1);
                single = Stretched(source, w, h, smooth);
            }
            for (int threads : kThreadCounts) {
                const WorkerLimit limit(threads);
                ASSERT_EQ(single, Stretched(source, w, h, smooth))
                    << w << "x" << h << (smooth ? " bicubic" : " bilinear") << " on " << threads << " threads";
            }
        }
}

// The UYVY colours come from integer or single-precision offsets, with the
// formula's own double rounding where a chroma term lies on a half: every
// (Y, U, V) gives the formula's bytes on every instruction set.
TEST(ParallelKernels, UyvyGivesTheFormulaForEveryYuvCombination)
{
    std::vector<uint8_t> group(65536 * 4), out(65536 * 8);
    for (int u = 0; u < 256; ++u)
        for (int v = 0; v < 256; ++v) {
            uint8_t* g = &group[(u << 8 | v) * 4];
            g[0] = static_cast<uint8_t>(u);
            g[2] = static_cast<uint8_t>(v);
        }
    for (int kernels : kKernelLevels) {
        const KernelLevel level(kernels);
        int wrong = 0;
        for (int y = 0; y < 256 && wrong < 10; ++y) {
            for (size_t k = 0; k < 65536; ++k) {
                group[k * 4 + 1] = static_cast<uint8_t>(y);
                group[k * 4 + 3] = static_cast<uint8_t>(255 - y);
            }
            Quadrel::ConvertUyvyRange(group.data(), 131072, 0, 131072, out.data());
            for (size_t k = 0; k < 65536 && wrong < 10; ++k) {
                const uint8_t u = group[k * 4], v = group[k * 4 + 2];
                for (int half = 0; half < 2; ++half) {
                    const uint8_t yy = static_cast<uint8_t>(half ? 255 - y : y);
                    uint32_t got;
                    std::memcpy(&got, &out[k * 8 + half * 4], 4);
                    const uint32_t want = Quadrel::UyvyFormulaPixel(yy, u, v);
                    if (got != want) {
                        ADD_FAILURE() << "level " << Quadrel::KernelLevel() << " Y " << int(yy) << " U " << int(u)
                                      << " V " << int(v) << ": " << std::hex << got << " instead of " << want;
                        ++wrong;
                    }
                }
            }
        }
    }
}

// However a job is split (one thread or several, ranges of one item or of
// many, items that take a while or none), every item is run once, in ranges
// that do not overlap, and an exception from any range reaches the caller.
TEST(ParallelKernels, EveryItemRunsOnceAndAFailureReachesTheCaller)
{
    struct Case {
        int count, grain, threads;
        bool slow;
    };
    const Case cases[] = {{1, 1, 0, true},    {7, 1, 0, true},       {1000, 1, 0, true}, {1000, 64, 0, true},
                          {1000, 3, 2, true}, {100000, 5, 0, false}, {37, 36, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " items, grain " + std::to_string(c.grain));
        WorkerLimit limit(c.threads);
        std::vector<std::atomic<int>> runs(static_cast<size_t>(c.count));
        Quadrel::ParallelFor(c.count, c.grain, [&](int begin, int end) {
            ASSERT_LT(begin, end);
            for (int i = begin; i < end; ++i) {
                runs[static_cast<size_t>(i)].fetch_add(1);
                if (c.slow)
                    Spin(20);
            }
        });
        EXPECT_EQ(RunsOtherThan(runs, 1), 0);
    }
    for (const int failing : {0, 999}) {
        EXPECT_THROW(Quadrel::ParallelFor(1000, 1,
                                          [&](int begin, int end) {
                                              Spin(20 * (end - begin));
                                              if (begin <= failing && failing < end)
                                                  throw std::runtime_error("range");
                                          }),
                     std::runtime_error);
    }
}

// Callers on many threads at once, more than the pool offers jobs side by
// side, each with ranges that split again inside: every item of every job
// runs once and each caller gets its own failure.
TEST(ParallelKernels, ConcurrentAndNestedCallersEachGetTheirWholeJob)
{
    constexpr int kCallers = 12, kOuter = 16, kInner = 50;
    std::vector<std::vector<std::atomic<int>>> runs(kCallers);
    for (auto& r : runs)
        r = std::vector<std::atomic<int>>(kOuter * kInner);
    std::vector<int> failures(kCallers, 0);
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            for (int round = 0; round < 20; ++round) {
                try {
                    Quadrel::ParallelFor(kOuter, 1, [&](int begin, int end) {
                        for (int o = begin; o < end; ++o)
                            Quadrel::ParallelFor(kInner, 1, [&](int b, int e) {
                                for (int i = b; i < e; ++i)
                                    runs[c][static_cast<size_t>(o * kInner + i)].fetch_add(1);
                            });
                        if (round == 19 && c % 3 == 0 && begin == 0)
                            throw std::runtime_error("caller's own");
                    });
                } catch (const std::runtime_error&) {
                    ++failures[c];
                }
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    for (int c = 0; c < kCallers; ++c) {
        EXPECT_EQ(RunsOtherThan(runs[c], 20), 0) << "caller " << c;
        EXPECT_EQ(failures[c], c % 3 == 0 ? 1 : 0) << "caller " << c;
    }
}

// A thread's working memory is its own, kept across calls, and ends with the
// thread: threads that take theirs and end, round after round, leave the
// caller's alone and the heap whole.
TEST(ParallelKernels, ThreadScratchIsEachThreadsOwnUntilItEnds)
{
    std::vector<float>& mine = Quadrel::ThreadScratch(100);
    ASSERT_GE(mine.size(), 100u);
    mine[0] = 7.0f;
    EXPECT_EQ(&mine, &Quadrel::ThreadScratch(10));
    EXPECT_EQ(7.0f, Quadrel::ThreadScratch(5000)[0]);
    EXPECT_GE(mine.size(), 5000u);

    for (int round = 0; round < 40; ++round) {
        std::vector<const void*> theirs(4, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&theirs, t] {
                std::vector<float>& scratch = Quadrel::ThreadScratch(4096 + 64 * t);
                std::fill(scratch.begin(), scratch.end(), 1.0f);
                theirs[t] = &scratch;
            });
        for (std::thread& thread : threads)
            thread.join();
        for (const void* scratch : theirs)
            EXPECT_NE(static_cast<const void*>(&mine), scratch);
        // Blocks the ended threads gave back, taken again and overwritten.
        std::vector<std::vector<unsigned char>> blocks;
        for (int b = 0; b < 64; ++b)
            blocks.emplace_back(64 + b, 0xff);
    }
    EXPECT_EQ(7.0f, mine[0]);
}
