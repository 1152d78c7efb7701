// Frames per second that the stream engine delivers, by getFrame and by
// callback, against the bare Gevkit stream taking the same camera's frames
// (buffers queued and taken straight from the transport). Runs beside
// gvcamsim (tools/gvcamsim-netns); the engine's counters carry its ratio to
// the bare stream.

#include "klsdk/ImplAccess.h"
#include "klsdk/InternalCameraImpl.h"
#include "klsdk/InternalStreamSource.h"
#include "klsdk/ParameterNode.h"
#include "klsdk/SystemImplWin32.h"

#include "Component/ComponentHelper.h"
#include "gigetest/camera_at_rate.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <thread>

// Each benchmark measures for a fixed time of its own and reports counters, with one simulated
// camera shared by all of them. The first call of camera() connects it, and main closes it after
// the last benchmark. The bare-stream run leaves its rate in bareFps, which the getFrame and
// callback runs divide by, so it has to run before them. The at-rate run stands apart: it takes
// its settings from the environment and reports processor time per frame instead of a ratio.
extern "C" void initGevkitComponentLibrary();

using namespace Corvane;
using namespace Corvane::GenIVoz;
using Memory::TSharedPtr;

namespace {

struct Camera {
    std::unique_ptr<CInternalSystem> system;
    TSharedPtr<CInternalCamera> cam;
    // Without GVCAMSIM_IP it returns before anything of the SDK is built, which leaves cam null;
    // the benchmarks test cam to decide whether to skip.
    bool open()
    {
        if (!std::getenv("GVCAMSIM_IP"))
            return false;
        initGevkitComponentLibrary();
        system.reset(ImplAccess::newSystem(new CHostSystemImpl));
        CInternalSystem::CameraList cameras;
        if (!system->discovery(cameras, 0) || cameras.empty())
            return false;
        cam = cameras[0];
        if (!cam->connect(CInternalCamera::accessControl))
            return false;
        CInternalParameterNode(cam, Vedov::CString("Width")).setIntValue(640);
        CInternalParameterNode(cam, Vedov::CString("Height")).setIntValue(480);
        CInternalParameterNode rate(cam, Vedov::CString("AcquisitionFrameRate"));
        double set = 0;
        // The rate is read back after the write, so the line printed shows what the camera
        // reports, which may differ from the 1000 asked for. A failure here is only reported and
        // open() carries on.
        if (!rate.setFloatValue(1000.0) || !rate.getFloatValue(set))
            std::fprintf(stderr, "stream_bench: the camera's frame rate stays as it was\n");
        else
            std::fprintf(stderr, "stream_bench: camera frame rate %.1f\n", set);
        return true;
    }
    // Disconnects first, then drops the camera reference, and lets the system go last, since the
    // camera came from its discovery. With no camera only the resets happen.
    void close()
    {
        if (cam)
            cam->disConnect();
        cam = TSharedPtr<CInternalCamera>();
        system.reset();
    }
};

Camera& camera()
{
    static Camera c;
    // A static initialiser runs once, so the first caller opens the camera and later callers share
    // the result; a failed open is not tried again.
    static bool const opened = c.open();
    (void)opened;
    return c;
}

// Frames per second of the last bare run. It stays 0 when that benchmark is filtered out, and the
// ratios then come out as 0.
double bareFps = 0;
double const kSeconds = 2.0;

// Calls take, which returns the frames it got (0 or 1), until kSeconds have passed. The clock is
// read after each call, so a waiting take can overrun the limit; dividing by the real elapsed time
// corrects for that: 1200 frames in 2.4 s give 500, not 600.
template <class Take>
double measure(Take take)
{
    auto const start = std::chrono::steady_clock::now();
    std::size_t frames = 0;
    double elapsed = 0;
    while (elapsed < kSeconds) {
        frames += take();
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return frames / elapsed;
}

void BM_BareGevkitStream(benchmark::State& state)
{
    Camera& c = camera();
    if (!c.cam) {
        state.SkipWithError("runs beside gvcamsim (tools/gvcamsim-netns)");
        return;
    }
    for (auto _ : state) {
        TSharedPtr<CTLStreamWrap> stream;
        if (!CStreamSourceManager::getInstance().getTLStream(c.cam, stream, 0)) {
            state.SkipWithError("no stream");
            return;
        }
        CInternalParameterNode::int64 payload = 0;
        CInternalParameterNode(c.cam, Vedov::CString("PayloadSize")).getIntValue(payload);
        stream->setPayloadSize(static_cast<unsigned int>(payload));
        Component::IClient* client = nullptr;
        auto* factory =
            dynamic_cast<VQGenTL::ITLFrameBuffer::IFactory*>(Component::Detail::CComponentHelper::getComponentFactory(
                VQGenTL::ITLFrameBuffer::interfaceId(), Component::ClassID("Gevkit"), Vedov::CString(""), client));
        std::vector<Component::TComPtr<VQGenTL::ITLFrameBuffer>> pool;
        // All 16 buffers are allocated and queued before the start, so the first frames have
        // somewhere to go. The pool keeps its own references for the cleanup below.
        for (int i = 0; i < 16; ++i) {
            pool.emplace_back(factory->create(implOf(c.cam)->getTLInterface()), nullptr);
            pool.back()->allocDataMem(static_cast<unsigned int>(payload));
            stream->queueBuffer(pool.back());
        }
        // The receiving side starts before the camera is told to send, and below the camera stops
        // before the receiver does, so frames are not sent to a stream that is not running.
        stream->acquisitionStart(VQGenTL::ITLStream::grabOneByOne);
        CInternalParameterNode(c.cam, Vedov::CString("AcquisitionStart")).execute();
        bareFps = measure([&] {
            Component::TComPtr<VQGenTL::ITLFrameBuffer> got;
            // A wait that times out counts as no frame, and the 500 ms bound lets measure look at
            // its clock even when nothing arrives.
            if (!stream->getNextBuffer(got, 500))
                return 0;
            // Each buffer goes straight back to the stream; otherwise the 16 would be used up
            // after 16 frames.
            stream->queueBuffer(got);
            return 1;
        });
        CInternalParameterNode(c.cam, Vedov::CString("AcquisitionStop")).execute();
        stream->acquisitionStop();
        CStreamSourceManager::getInstance().releaseTLStream(stream);
        // The memory is freed only once the stream has been stopped and released, as the stream
        // was filling these buffers.
        for (auto& b : pool)
            b->freeDataMem();
    }
    state.counters["fps"] = bareFps;
}

void BM_EngineGetFrame(benchmark::State& state)
{
    Camera& c = camera();
    if (!c.cam) {
        state.SkipWithError("runs beside gvcamsim (tools/gvcamsim-netns)");
        return;
    }
    double fps = 0;
    for (auto _ : state) {
        CInternalStreamSource source(c.cam, 0);
        source.startGrabbing(0, CInternalStreamSource::grabOneByOne);
        // The frame is local to the call, so it is let go before the next one is asked for and the
        // run never holds more than one.
        fps = measure([&] {
            CFrame frame;
            return source.getFrame(frame, 500) ? 1 : 0;
        });
        source.stopGrabbing();
    }
    state.counters["fps"] = fps;
    state.counters["ratio_to_bare"] = bareFps > 0 ? fps / bareFps : 0;
}

// The engine's thread increments the count while the benchmark's thread reads it, hence the
// atomic. The callback holds a plain pointer to the object, so it has to outlive the attachment.
struct Counter {
    std::atomic<std::size_t> frames{0};
    void onFrame(CFrame const&) { ++frames; }
};

void BM_EngineCallback(benchmark::State& state)
{
    Camera& c = camera();
    if (!c.cam) {
        state.SkipWithError("runs beside gvcamsim (tools/gvcamsim-netns)");
        return;
    }
    double fps = 0;
    for (auto _ : state) {
        Counter counter;
        CInternalStreamSource source(c.cam, 0);
        source.attachGrabbing(CInternalStreamSource::FrameProc(&Counter::onFrame, &counter));
        source.startGrabbing(0, CInternalStreamSource::grabOneByOne);
        // Frames that came between the start and this point are left out, as the clock starts only
        // now.
        std::size_t const before = counter.frames;
        auto const start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        double const elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fps = (counter.frames - before) / elapsed;
        source.stopGrabbing();
        // Detaching takes a FrameProc built from the same method and object as the attached one,
        // and happens before counter goes out of scope.
        source.detachGrabbing(CInternalStreamSource::FrameProc(&Counter::onFrame, &counter));
    }
    state.counters["fps"] = fps;
    state.counters["ratio_to_bare"] = bareFps > 0 ? fps / bareFps : 0;
}

// The camera streaming at a rate (gigetest/camera_at_rate.h), its frames
// taken by an attached callback on the engine's frame thread, as a program
// taking frames by callback does: the process's CPU per frame over the
// frames counted after the warm ones.
void BM_CallbackAtRate(benchmark::State& state)
{
    Camera& c = camera();
    if (!c.cam) {
        state.SkipWithError("runs beside gvcamsim (tools/gvcamsim-netns)");
        return;
    }
    CameraAtRate::Settings const settings = CameraAtRate::fromEnvironment();
    CInternalParameterNode(c.cam, Vedov::CString("Width")).setIntValue(settings.width);
    CInternalParameterNode(c.cam, Vedov::CString("Height")).setIntValue(settings.height);
    // A rate of 0 or less in the settings becomes 1000. Nothing here sets size or rate back, so
    // they remain on the camera for the benchmarks that run later.
    CInternalParameterNode(c.cam, Vedov::CString("AcquisitionFrameRate"))
        .setFloatValue(settings.rate > 0 ? settings.rate : 1000.0);
    GvcamsimPeer::ctl(settings.pace());
    Counter counter;
    double seconds = 0, cpu = 0;
    std::size_t counted = 0;
    for (auto _ : state) {
        CInternalStreamSource source(c.cam, 0);
        source.attachGrabbing(CInternalStreamSource::FrameProc(&Counter::onFrame, &counter));
        source.startGrabbing(0, CInternalStreamSource::grabOneByOne);
        // Looks at the count every 50 ms, as the aravis client beside it
        // does in the same shape: the waiting thread's wake-ups are the
        // process's CPU too.
        auto waitFor = [&](std::size_t frames) {
            // Gives up after 60 s without telling the caller, so a stalled camera cannot hang the
            // run.
            auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (counter.frames < frames && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        };
        waitFor(settings.warm);
        std::size_t const before = counter.frames;
        auto const t0 = std::chrono::steady_clock::now();
        std::clock_t const c0 = std::clock();
        waitFor(before + settings.frames);
        // Counted anew rather than taken as settings.frames: the 50 ms polling overshoots and the
        // time limit can cut the wait short. With before at 103 and 1000 frames wanted, the wait
        // ends at 1103 or somewhat more.
        counted = counter.frames - before;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // On POSIX systems std::clock adds up the processor time of all the process's threads, so
        // the engine's receiving work is included: 0.5 s over 1000 frames is 0.5 ms per frame.
        cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        source.stopGrabbing();
        source.detachGrabbing(CInternalStreamSource::FrameProc(&Counter::onFrame, &counter));
    }
    GvcamsimPeer::ctl("pace rate");
    state.counters["frames"] = static_cast<double>(counted);
    state.counters["fps"] = seconds > 0 ? counted / seconds : 0.0;
    state.counters["cpu_ms_per_frame"] = counted ? 1000.0 * cpu / counted : 0.0;
}

}  // namespace

// Benchmarks run in the order registered, so the bare stream must stay ahead of the two that use
// bareFps. One iteration is enough because each body does its own timing. Real time is reported
// here because the benchmark's thread mostly sleeps.
BENCHMARK(BM_CallbackAtRate)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareGevkitStream)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineGetFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCallback)->Iterations(1)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The SDK goes before the transports' own statics do.
    camera().close();
    return 0;
}
