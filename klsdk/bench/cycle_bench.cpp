// How long a program waits on the SDK for the whole life of a grab: connect,
// a stream source, its start, one frame, its stop, its release and the
// disconnect, cycle after cycle; and the release of a stream source that
// never started. Through the SDK's own classes, as a program uses them.
// Runs beside a camera (tools/gvcamsim-netns); prints one line a measure in
// milliseconds (mean and largest), which klsdk/bench/aravis_cycle.sh sets beside aravis'.
//
//   klsdk_cycle_bench [CYCLES]

#include "klsdk/Interface/System.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Corvane::GenIVoz;
using Corvane::Memory::TSharedPtr;
namespace Vedov = Corvane::Vedov;

namespace {

typedef std::chrono::steady_clock Clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int fail(char const* what)
{
    int const code = Vedov::getLastError();
    std::fprintf(stderr, "cycle_bench: %s failed: 0x%08X %s\n", what, static_cast<unsigned>(code),
                 Vedov::getErrMsg(code));
    return 1;
}

// "mean max" of the measures.
void report(char const* what, std::vector<double> const& values)
{
    double sum = 0, most = 0;
    for (double value : values) {
        sum += value;
        most = std::max(most, value);
    }
    std::printf("%s %.2f %.2f\n", what, values.empty() ? 0 : sum / values.size(), most);
}

}  // namespace

int main(int argc, char** argv)
{
    int const cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    CSystem& system = CSystem::getInstance();
    Vedov::TVector<TSharedPtr<ICamera>> cameras;
    if (!system.discovery(cameras, CSystem::typeGigE) || cameras.size() == 0)
        return fail("discovery");
    TSharedPtr<ICamera> camera = cameras[0];

    std::vector<double> cycle, release, stop;
    for (int i = 0; i < cycles; ++i) {
        Clock::time_point const start = Clock::now();
        if (!camera->connect(CInternalCamera::accessControl))
            return fail("connect");
        {
            TSharedPtr<IStreamSource> source = system.createStreamSource(camera, 0);
            if (!source || !source->startGrabbing(0, CInternalStreamSource::grabOneByOne))
                return fail("startGrabbing");
            CFrame frame;
            if (!source->getFrame(frame, 5000))
                return fail("getFrame");
            frame.reset();
            Clock::time_point const stopping = Clock::now();
            if (!source->stopGrabbing())
                return fail("stopGrabbing");
            stop.push_back(since(stopping));
        }
        if (!camera->disConnect())
            return fail("disConnect");
        cycle.push_back(since(start));

        // A stream source made and let go without a start.
        if (!camera->connect(CInternalCamera::accessControl))
            return fail("connect");
        TSharedPtr<IStreamSource> idle = system.createStreamSource(camera, 0);
        Clock::time_point const releasing = Clock::now();
        idle.reset();
        release.push_back(since(releasing));
        camera->disConnect();
    }
    report("cycle", cycle);
    report("stop", stop);
    report("release", release);
    return 0;
}
