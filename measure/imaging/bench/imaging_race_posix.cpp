// Our picture kernels against OpenCV's, each library in a process of its own
// so that neither's threads compete with the other's, the two run in turn.
// For every kernel, picture size (0.3 to 50 megapixels), thread setting (1,
// 2, and each library's default: every core) and pace (back to back, and one
// call every 20 ms as a camera's frames come) it prints ours / OpenCV's
// median time per call: below 1 we are faster. A developer's tool, not a
// test.
//
//   imaging_race [ROUNDS [KERNEL|SIZE|THREADS|PACE...]]   ROUNDS of
//       interleaved runs (default 3); kernels demosaic bilinear bicubic uyvy
//       grey (grey frame to BGRA) togrey (BGRA to grey bytes) reduce (the
//       pyramid's float reduce beside pyrDown); sizes 0.3MP 1.3MP 5MP 12MP
//       33MP 50MP; threads 1t 2t all; pace b2b 20ms (default: all of each)
//   imaging_race run LIB KERNEL THREADS WIDTH HEIGHT PACE_MS   one child
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "measure/imaging/fusion/src/FusionFilter.h"
#include "measure/imaging/fusion/FusionPlane.h"
#include "Quadrel/Image.h"
#include "Quadrel/Parallel.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> Bytes(size_t n)
{
    std::vector<uint8_t> v(n);
    uint32_t state = 12345;
    for (auto& b : v)
        b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    return v;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One child: prepares the kernel's input, then calls it for about a quarter
// of a second (at least 5 calls), pausing PACE_MS before each, and prints
// the median seconds of one call.
int Run(const std::string& lib, const std::string& kernel, int threads, int width, int height, int paceMs)
{
    const bool ours = lib == "ours";
    if (ours)
        Quadrel::SetWorkerLimit(threads);
    else if (threads > 0)
        cv::setNumThreads(threads);
    std::function<void()> call;
    std::vector<uint8_t> input;
    Quadrel::CImage image;
    std::unique_ptr<Quadrel::CImage> source, target;
    std::vector<uint8_t> grey;
    FUSION::CPlane plane, half;
    FUSION::CFilter filter;
    static const float kKernel5[5] = {0.0413f, 0.2414f, 0.4346f, 0.2414f, 0.0413f};
    cv::Mat matIn, matOut;
    const bool stretch = kernel == "bilinear" || kernel == "bicubic";
    const bool convert = kernel == "demosaic" || kernel == "uyvy" || kernel == "grey";
    const int channels = kernel == "demosaic" || kernel == "grey" ? 1 : kernel == "uyvy" ? 2 : 4;
    if (!stretch && !convert && kernel != "togrey" && kernel != "reduce")
        return 2;
    // Scaling makes a picture of three quarters the sides, as a view shows a frame.
    const int outWidth = width * 3 / 4, outHeight = height * 3 / 4;
    if (kernel == "reduce") {
        // A float plane of random values halved both ways, as the pyramid does.
        plane.Create(width, height);
        const auto bytes = Bytes(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                plane.RowPtr(y)[x] = bytes[static_cast<size_t>(y) * width + x];
        if (ours) {
            half.Create(width / 2, height);
            call = [&] { filter.ReduceInto(plane, half, kKernel5, 5); };
        } else {
            matIn = cv::Mat(height, width, CV_32FC1, plane.Data(), static_cast<size_t>(plane.Stride()) * sizeof(float));
            call = [&] { cv::pyrDown(matIn, matOut); };
        }
    } else if (kernel == "togrey") {
        input = Bytes(static_cast<size_t>(width) * height * 4);
        if (ours) {
            grey.resize(static_cast<size_t>(width) * height);
            call = [&] { Quadrel::GrayRows(input.data(), width * 4, width, height, grey.data(), width); };
        } else {
            matIn = cv::Mat(height, width, CV_8UC4, input.data());
            call = [&] { cv::cvtColor(matIn, matOut, cv::COLOR_BGRA2GRAY); };
        }
    } else if (ours) {
        if (stretch) {
            source = std::make_unique<Quadrel::CImage>(width, height);
            const auto bytes = Bytes(static_cast<size_t>(width) * height * 4);
            std::copy(bytes.begin(), bytes.end(), source->GetBits());
            target = std::make_unique<Quadrel::CImage>(outWidth, outHeight);
            const bool smooth = kernel == "bicubic";
            call = [&, smooth] { source->Stretch(*target, smooth); };
        } else {
            input = Bytes(static_cast<size_t>(width) * height * 4);
            const int format = kernel == "demosaic" ? Quadrel::kFrameBayerRGGB
                               : kernel == "uyvy"   ? Quadrel::kFrameUYVY
                                                    : Quadrel::kFrameGray8;
            call = [&, format] {
                image.Attach(width, height, width * 4, input.data());
                image.ConvertToRGB32(format);
            };
        }
    } else {
        input = Bytes(static_cast<size_t>(width) * height * channels);
        matIn = cv::Mat(height, width, CV_8UC(channels), input.data());
        if (stretch) {
            const int interpolation = kernel == "bicubic" ? cv::INTER_CUBIC : cv::INTER_LINEAR;
            call = [&, interpolation] {
                cv::resize(matIn, matOut, cv::Size(outWidth, outHeight), 0, 0, interpolation);
            };
        } else {
            // OpenCV names a mosaic by its second row's first two colours.
            const int code = kernel == "demosaic" ? cv::COLOR_BayerBG2BGRA
                             : kernel == "uyvy"   ? cv::COLOR_YUV2BGRA_UYVY
                                                  : cv::COLOR_GRAY2BGRA;
            call = [&, code] { cv::cvtColor(matIn, matOut, code); };
        }
    }
    call();  // buffers and threads made before timing
    std::vector<double> seconds;
    const auto until = Clock::now() + std::chrono::milliseconds(250);
    while (seconds.size() < 5 || (Clock::now() < until && seconds.size() < 400)) {
        if (paceMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));
        const auto start = Clock::now();
        call();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::printf("%.9f\n", Median(seconds));
    return 0;
}

double Child(const std::string& self, const std::string& lib, const std::string& kernel, int threads, int width,
             int height, int paceMs)
{
    const std::string command = "'" + self + "' run " + lib + " " + kernel + " " + std::to_string(threads) + " " +
                                std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(paceMs);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    double seconds = 0;
    if (std::fscanf(pipe, "%lf", &seconds) != 1)
        seconds = 0;
    pclose(pipe);
    return seconds;
}

std::string LoadAverage()
{
    FILE* file = std::fopen("/proc/loadavg", "r");
    char text[64] = "?";
    if (file) {
        if (!std::fgets(text, sizeof text, file))
            std::strcpy(text, "?");
        std::fclose(file);
    }
    std::string load(text);
    const size_t third = load.find(' ', load.find(' ', load.find(' ') + 1) + 1);
    return load.substr(0, third);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 8 && std::string(argv[1]) == "run")
        return Run(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<std::string> kernels, sizeNames;
    std::vector<int> threadSettings, paces;
    for (int i = 2; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "1t" || name == "2t" || name == "all")
            threadSettings.push_back(name == "all" ? 0 : name[0] - '0');
        else if (name == "b2b" || name == "20ms")
            paces.push_back(name == "b2b" ? 0 : 20);
        else
            (name.size() > 2 && name.compare(name.size() - 2, 2, "MP") == 0 ? sizeNames : kernels).push_back(name);
    }
    if (kernels.empty())
        kernels = {"demosaic", "bilinear", "bicubic", "uyvy", "grey", "togrey", "reduce"};
    if (threadSettings.empty())
        threadSettings = {1, 2, 0};
    if (paces.empty())
        paces = {0, 20};
    const std::string self = "/proc/self/exe";
    char path[4096] = {};
    const ssize_t length = readlink(self.c_str(), path, sizeof path - 1);
    const std::string program = length > 0 ? std::string(path, static_cast<size_t>(length)) : self;
    struct Size {
        const char* name;
        int width, height;
    };
    const Size sizes[] = {{"0.3MP", 640, 480},  {"1.3MP", 1280, 1024}, {"5MP", 2592, 1944},
                          {"12MP", 4000, 3000}, {"33MP", 7680, 4320},  {"50MP", 8192, 6144}};
    std::printf("load average before: %s; %u processors; medians of %d interleaved rounds; ours / OpenCV\n",
                LoadAverage().c_str(), std::thread::hardware_concurrency(), rounds);
    std::printf("%-9s %-6s %-8s %-6s %10s %10s %7s\n", "kernel", "size", "threads", "pace", "ours ms", "opencv ms",
                "ratio");
    for (const std::string& kernel : kernels)
        for (const Size& size : sizes)
            for (int threads : threadSettings) {
                if (!sizeNames.empty() && std::find(sizeNames.begin(), sizeNames.end(), size.name) == sizeNames.end())
                    continue;
                for (int pace : paces) {
                    std::vector<double> ours, theirs, ratios;
                    for (int round = 0; round < rounds; ++round) {
                        // Who goes first changes every round.
                        double a = 0, b = 0;
                        if (round % 2 == 0) {
                            a = Child(program, "ours", kernel, threads, size.width, size.height, pace);
                            b = Child(program, "opencv", kernel, threads, size.width, size.height, pace);
                        } else {
                            b = Child(program, "opencv", kernel, threads, size.width, size.height, pace);
                            a = Child(program, "ours", kernel, threads, size.width, size.height, pace);
                        }
                        ours.push_back(a);
                        theirs.push_back(b);
                        if (a > 0 && b > 0)
                            ratios.push_back(a / b);
                    }
                    std::printf("%-9s %-6s %-8s %-6s %10.3f %10.3f %7.2f\n", kernel.c_str(), size.name,
                                threads ? std::to_string(threads).c_str() : "all", pace ? "20ms" : "b2b",
                                Median(ours) * 1e3, Median(theirs) * 1e3, Median(ratios));
                    std::fflush(stdout);
                }
            }
    std::printf("load average after: %s\n", LoadAverage().c_str());
    return 0;
}
