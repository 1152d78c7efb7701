// The stream engine over Gevkit beside gvcamsim (tools/gvcamsim-netns):
// frames are the transport buffers' own memory, hold the simulator's
// pattern, carry its block ids and time stamps, and arrive whole under
// seeded packet loss. Also beside arv-fake-gv-camera-0.8 (STREAM_PEER_ARAVIS):
// frames of its payload size.

#include "klsdk/FrameDesc.h"
#include "klsdk/ImplAccess.h"
#include "klsdk/InternalCameraImpl.h"
#include "klsdk/InternalStreamSource.h"
#include "klsdk/ParameterNode.h"
#include "klsdk/StreamSourceImpl.h"
#include "klsdk/SystemImplWin32.h"
#include "frame_sink.h"
#include "gigetest/gvcamsim_peer.h"
#include "infrakit/tests/log_lines.h"

#include "Vedov/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

extern "C" void initGevkitComponentLibrary();

namespace stream_peer_test {

using namespace Corvane::GenIVoz;
using Corvane::Memory::TSharedPtr;
using Corvane::Vedov::CString;

namespace {

class StreamPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GvcamsimPeer::present())
            GTEST_SKIP() << "runs beside a simulated GigE camera (tools/gvcamsim-netns)";
        std::string const test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if ((test.find("Aravis") != std::string::npos) != (std::getenv("STREAM_PEER_ARAVIS") != nullptr))
            GTEST_SKIP() << "each camera has its own tests";
        initGevkitComponentLibrary();
        system.reset(ImplAccess::newSystem(new CHostSystemImpl));
        CInternalSystem::CameraList cameras;
        ASSERT_TRUE(system->discovery(cameras, 0));
        ASSERT_EQ(cameras.size(), 1u);
        cam = cameras[0];
        ASSERT_TRUE(cam->connect(CInternalCamera::accessControl));
        implOf(cam)->waitRelationTask();
    }
    void TearDown() override
    {
        GvcamsimPeer::ctl("fault clear");
        if (cam)
            cam->disConnect();
        cam = TSharedPtr<CInternalCamera>();
        system.reset();
    }
    bool setInt(char const* name, long long value)
    {
        return CInternalParameterNode(cam, CString(name)).setIntValue(value);
    }
    long long getInt(char const* name)
    {
        CInternalParameterNode::int64 value = -1;
        CInternalParameterNode(cam, CString(name)).getIntValue(value);
        return value;
    }
    // The frame's bytes are its transport buffer's memory.
    static bool ownBuffer(CFrame const& frame)
    {
        SFrameDesc const* desc = reinterpret_cast<SFrameDesc const*>(frame.extraData());
        unsigned char* memory = nullptr;
        return desc && desc->frameBuffer && desc->frameBuffer->getImage(memory) && memory == frame.getImage();
    }

    std::unique_ptr<CInternalSystem> system;
    TSharedPtr<CInternalCamera> cam;
};

}  // namespace

TEST_F(StreamPeer, FramesAreTheBuffersOwnAndWholeUnderLoss)
{
    unsigned int const width = 320, height = 240;
    ASSERT_TRUE(setInt("Width", width));
    ASSERT_TRUE(setInt("Height", height));
    ASSERT_EQ(getInt("PayloadSize"), width * height);
    CInternalParameterNode(cam, CString("AcquisitionFrameRate")).setFloatValue(50.0);
    bool const lossy = GvcamsimPeer::canControl();
    if (lossy)
        GvcamsimPeer::ctl("fault drop share 5");
    CInternalStreamSource source(cam, 0);
    ASSERT_TRUE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
    EXPECT_EQ(getInt("TLParamsLocked"), 1);
    std::set<std::uint64_t> blocks;
    std::uint64_t lastStamp = 0;
    for (int i = 0; i < 15; ++i) {
        CFrame frame;
        // A hang guard: a loaded machine may take seconds for a frame.
        ASSERT_TRUE(source.getFrame(frame, 30000)) << i;
        EXPECT_TRUE(ownBuffer(frame));
        EXPECT_EQ(frame.getImageSize(), width * height);
        EXPECT_EQ(frame.getImageWidth(), width);
        EXPECT_EQ(frame.getImageHeight(), height);
        EXPECT_EQ(frame.getImagePixelFormat(), pixelTypeMono8);
        EXPECT_EQ(frame.getFrameStatus(), 0u);
        std::uint64_t const block = frame.getBlockId();
        EXPECT_TRUE(blocks.insert(block).second) << block;
        EXPECT_GT(frame.getImageTimeStamp(), lastStamp);
        lastStamp = frame.getImageTimeStamp();
        unsigned int wrong = 0;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                wrong += frame.getImage()[y * width + x] != GvcamsimPeer::patternByte(block, x, y);
        EXPECT_EQ(wrong, 0u) << "block " << block;
    }
    EXPECT_TRUE(source.stopGrabbing());
    EXPECT_EQ(getInt("TLParamsLocked"), 0);
}

TEST_F(StreamPeer, CallbacksAndTheFrameLimit)
{
    ASSERT_TRUE(setInt("Width", 64));
    ASSERT_TRUE(setInt("Height", 48));
    FrameSink sink;
    CInternalStreamSource::FrameProc proc(&FrameSink::onFrame, &sink);
    CInternalStreamSource source(cam, 0);
    ASSERT_TRUE(source.attachGrabbing(proc));
    ASSERT_TRUE(source.startGrabbing(4, CInternalStreamSource::grabOneByOne));
    {
        std::unique_lock<std::mutex> guard(sink.mutex);
        sink.arrived.wait(guard, [&] { return sink.frames.size() >= 4; });
    }
    while (source.isGrabbing())
        Corvane::Vedov::CThread::sleep(5);
    EXPECT_TRUE(source.detachGrabbing(proc));
    std::lock_guard<std::mutex> guard(sink.mutex);
    ASSERT_EQ(sink.frames.size(), 4u);
    // Held after the limit stopped the stream: still the camera's bytes.
    for (CFrame const& frame : sink.frames) {
        std::uint64_t const block = frame.getBlockId();
        unsigned int wrong = 0;
        for (std::uint32_t y = 0; y < 48; ++y)
            for (std::uint32_t x = 0; x < 64; ++x)
                wrong += frame.getImage()[y * 64 + x] != GvcamsimPeer::patternByte(block, x, y);
        EXPECT_EQ(wrong, 0u) << block;
    }
}

// A stop does not wait for its stream's teardown: with the channel's close
// (its receive thread joined) and the freeing of its buffers held back (as
// a loaded machine holds a thread back), the stop still returns, the camera
// having taken AcquisitionStop, and no frame reaches a caller or a callback
// after it; a start right after waits for the teardown and gets whole
// frames; the source destroyed right after a stop goes cleanly. On a clean
// link and on links that lose a tenth of what the camera sends.
TEST_F(StreamPeer, StopDoesNotWaitForTheStream)
{
    unsigned int const width = 512, height = 512;
    ASSERT_TRUE(setInt("Width", width));
    ASSERT_TRUE(setInt("Height", height));
    CInternalParameterNode(cam, CString("AcquisitionFrameRate")).setFloatValue(50.0);
    std::vector<char const*> faults = {"fault link off"};
    if (GvcamsimPeer::canControl()) {
        faults.push_back("fault link loss 10 seed 41");
        faults.push_back("fault link loss 10 seed 42");
    }
    for (char const* fault : faults) {
        if (GvcamsimPeer::canControl())
            GvcamsimPeer::ctl(fault);
        FrameSink sink;
        CInternalStreamSource::FrameProc proc(&FrameSink::onFrame, &sink);
        CInternalStreamSource source(cam, 0);
        ASSERT_TRUE(source.attachGrabbing(proc));
        GigeCore::Retirement& retirement = implOf(source)->retirement();
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne)) << fault << ", round " << round;
            {
                std::unique_lock<std::mutex> guard(sink.mutex);
                // A hang guard: a loaded machine may take seconds for a frame.
                ASSERT_TRUE(
                    sink.arrived.wait_for(guard, std::chrono::seconds(60), [&] { return sink.frames.size() >= 3; }))
                    << fault << ", round " << round;
                for (CFrame const& frame : sink.frames) {
                    if (frame.getFrameStatus() != 0)
                        continue;
                    ASSERT_EQ(frame.getImageSize(), width * height);
                    std::uint64_t const block = frame.getBlockId();
                    unsigned int wrong = 0;
                    for (std::uint32_t y = 0; y < height; ++y)
                        for (std::uint32_t x = 0; x < width; ++x)
                            wrong += frame.getImage()[y * width + x] != GvcamsimPeer::patternByte(block, x, y);
                    EXPECT_EQ(wrong, 0u) << fault << ", block " << block;
                }
            }
            retirement.hold(true);
            std::future<bool> stopped = std::async(std::launch::async, [&source] { return source.stopGrabbing(); });
            if (stopped.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
                retirement.hold(false);
                FAIL() << "the stop waits for its stream's teardown: " << fault;
            }
            EXPECT_TRUE(stopped.get()) << fault << ", round " << round;
            EXPECT_TRUE(retirement.busy()) << "the stream is torn down on the stop's own thread: " << fault;
            EXPECT_EQ(getInt("TLParamsLocked"), 0);
            std::size_t delivered;
            {
                std::lock_guard<std::mutex> guard(sink.mutex);
                delivered = sink.frames.size();
            }
            CFrame late;
            EXPECT_FALSE(source.getFrame(late, 200)) << fault;
            std::lock_guard<std::mutex> guard(sink.mutex);
            EXPECT_EQ(delivered, sink.frames.size()) << "a callback after the stop returned: " << fault;
            sink.frames.clear();
            retirement.hold(false);
        }
        EXPECT_TRUE(source.detachGrabbing(proc));
        // The source goes right after its stop, its teardown perhaps under way.
    }
}

// The stop's AcquisitionStop write lost on its way, on a link that lost
// nothing before: it goes again after milliseconds, not after the answer
// time-out (here half a minute), and the stop succeeds with the camera
// stopped.
TEST_F(StreamPeer, LostStopWriteGoesAgainSoon)
{
    if (!GvcamsimPeer::canControl())
        GTEST_SKIP() << "needs the simulator's control socket";
    TSharedPtr<CTLDeviceWrap> device = implOf(cam)->getTLDevice().lock();
    ASSERT_TRUE(device);
    unsigned short const answerMs = 30000;
    ASSERT_TRUE(device->setAnswerTimeout(answerMs));
    CInternalStreamSource source(cam, 0);
    ASSERT_TRUE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
    CFrame frame;
    ASSERT_TRUE(source.getFrame(frame, 60000));
    auto counted = [](char const* name) { return std::stoi(GvcamsimPeer::count(name)); };
    int const lost = counted("write-lost"), stops = counted("acquisition-stop");
    GvcamsimPeer::ctl("fault lose-writes 1");
    auto const start = std::chrono::steady_clock::now();
    EXPECT_TRUE(source.stopGrabbing());
    auto const tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(lost + 1, counted("write-lost"));
    EXPECT_EQ(stops + 1, counted("acquisition-stop"));
    EXPECT_LT(tookMs, answerMs / 2) << "the stop waited out the answer time-out for its lost write";
    EXPECT_EQ(0, getInt("TLParamsLocked"));
}

// How long stopGrabbing takes, 512 x 512 at 50 frames a second, on a
// clean link and on one that loses a tenth of what the camera sends: a
// report (median and longest of STOP_TIMES_ROUNDS rounds), no verdict.
TEST_F(StreamPeer, StopTimes)
{
    char const* const asked = std::getenv("STOP_TIMES_ROUNDS");
    if (!asked)
        GTEST_SKIP() << "a measurement: set STOP_TIMES_ROUNDS";
    int const rounds = std::max(1, std::atoi(asked));
    ASSERT_TRUE(setInt("Width", 512));
    ASSERT_TRUE(setInt("Height", 512));
    CInternalParameterNode(cam, CString("AcquisitionFrameRate")).setFloatValue(50.0);
    // The last: a link that turns lossy right before the stop, not yet
    // seen as lossy by the stop's commands.
    for (char const* fault : {"fault link off", "fault link loss 10 seed 51", "fault link loss 10 from the stop on"}) {
        bool const atStop = std::string(fault).find("stop") != std::string::npos;
        GvcamsimPeer::ctl(atStop ? "fault link off" : fault);
        std::vector<double> ms;
        CInternalStreamSource source(cam, 0);
        for (int round = 0; round < rounds; ++round) {
            ASSERT_TRUE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne)) << fault;
            for (int i = 0; i < 3; ++i) {
                CFrame frame;
                ASSERT_TRUE(source.getFrame(frame, 30000)) << fault;
            }
            // Each round its own draw.
            if (atStop)
                GvcamsimPeer::ctl("fault link loss 10 seed " + std::to_string(520 + round));
            auto const start = std::chrono::steady_clock::now();
            ASSERT_TRUE(source.stopGrabbing()) << fault;
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (atStop)
                GvcamsimPeer::ctl("fault link off");
        }
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        std::printf("klsdk stopGrabbing, %s: median %.1f ms, max %.1f ms, rounds:", fault, sorted[sorted.size() / 2],
                    sorted.back());
        for (double m : ms)
            std::printf(" %.1f", m);
        std::printf("\n");
    }
}

// Beside arv-fake-gv-camera-0.8 (see aravis_oracle.sh): its frames through
// the engine are of its payload size.
TEST_F(StreamPeer, AravisFakeCameraStreamsThroughTheEngine)
{
    long long const payload = getInt("PayloadSize");
    ASSERT_GT(payload, 0);
    CInternalStreamSource source(cam, 0);
    ASSERT_TRUE(source.startGrabbing(3, CInternalStreamSource::grabOneByOne));
    for (int i = 0; i < 3; ++i) {
        CFrame frame;
        ASSERT_TRUE(source.getFrame(frame, 5000)) << i;
        EXPECT_EQ(frame.getImageSize(), static_cast<unsigned int>(payload));
        EXPECT_TRUE(ownBuffer(frame));
    }
    EXPECT_FALSE(source.isGrabbing());
}

// Several cameras behind one card (testsupport/gige/more_cameras.sh), their
// grabs started at once, each from its own thread: every camera's first
// frame is its block 1 and none of its frames is lost, so no receiver came
// too late for the camera's first packets.
TEST(ManyCameras, GrabsStartedAtOnceLoseNoFirstFrame)
{
    char const* const count = std::getenv("GVCAMSIM_COUNT");
    if (!count)
        GTEST_SKIP() << "runs beside several simulated cameras (testsupport/gige/more_cameras.sh)";
    initGevkitComponentLibrary();
    std::unique_ptr<CInternalSystem> system(ImplAccess::newSystem(new CHostSystemImpl));
    CInternalSystem::CameraList found;
    ASSERT_TRUE(system->discovery(found, 0));
    ASSERT_EQ(found.size(), std::stoul(count));
    std::vector<TSharedPtr<CInternalCamera>> cameras(found.begin(), found.end());
    std::vector<std::unique_ptr<CInternalStreamSource>> sources;
    for (TSharedPtr<CInternalCamera> const& cam : cameras) {
        ASSERT_TRUE(cam->connect(CInternalCamera::accessControl)) << cam->getKey().c_str();
        implOf(cam)->waitRelationTask();
        ASSERT_TRUE(CInternalParameterNode(cam, CString("Width")).setIntValue(640));
        ASSERT_TRUE(CInternalParameterNode(cam, CString("Height")).setIntValue(480));
        ASSERT_TRUE(CInternalParameterNode(cam, CString("AcquisitionFrameRate")).setFloatValue(100.0));
        sources.emplace_back(new CInternalStreamSource(cam, 0));
    }
    unsigned int const frames = 20;
    std::vector<std::vector<std::uint64_t>> blocks(sources.size());
    std::vector<unsigned int> lost(sources.size());
    // How long each start took, and its first frame after the start was
    // asked (printed, not judged).
    std::vector<double> startMs(sources.size()), firstMs(sources.size());
    std::promise<void> go;
    std::shared_future<void> const start = go.get_future().share();
    std::vector<std::future<bool>> grabs;
    for (std::size_t i = 0; i < sources.size(); ++i)
        grabs.push_back(std::async(std::launch::async, [&, i] {
            start.wait();
            auto const asked = std::chrono::steady_clock::now();
            auto const since = [asked] {
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
            };
            if (!sources[i]->startGrabbing(frames, CInternalStreamSource::grabOneByOne))
                return false;
            startMs[i] = since();
            for (unsigned int n = 0; n < frames; ++n) {
                CFrame frame;
                // A hang guard: a loaded machine may take seconds for a frame.
                if (!sources[i]->getFrame(frame, 30000))
                    break;
                if (n == 0)
                    firstMs[i] = since();
                blocks[i].push_back(frame.getBlockId());
            }
            lost[i] = sources[i]->getLostFrameCount();
            sources[i]->stopGrabbing();
            return true;
        }));
    go.set_value();
    for (std::size_t i = 0; i < grabs.size(); ++i) {
        std::string const key = cameras[i]->getKey().c_str();
        EXPECT_TRUE(grabs[i].get()) << key;
        std::vector<std::uint64_t> expected(frames);
        for (unsigned int n = 0; n < frames; ++n)
            expected[n] = n + 1;
        EXPECT_EQ(blocks[i], expected) << key;
        EXPECT_EQ(lost[i], 0u) << key;
        std::printf("%s: started in %.1f ms, first frame after %.1f ms\n", key.c_str(), startMs[i], firstMs[i]);
    }
    sources.clear();
    for (TSharedPtr<CInternalCamera> const& cam : cameras)
        cam->disConnect();
}

}  // namespace stream_peer_test
