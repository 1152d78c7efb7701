// The stream engine over Gevkit beside gvcamsim (tools/gvcamsim-netns):
// frames are the transport buffers' own memory, hold the simulator's
// pattern, carry its block ids and time stamps, and arrive whole under
// seeded packet loss. Also beside arv-fake-gv-camera-0.8 (STREAM_PEER_ARAVIS):
// frames of its payload size.

#include "klsdk/InternalStreamSource.h"
#include "klsdk/InternalCameraImpl.h"
#include "klsdk/FrameDesc.h"
#include "klsdk/ParameterNode.h"
#include "klsdk/SystemImplWin32.h"
#include "frame_sink.h"
#include "gigetest/gvcamsim_peer.h"
#include "log_lines.h"

#include "Vedov/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

extern "C" void initGevkitComponentLibrary();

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
        system.reset(new CInternalSystem(new CHostSystemImpl));
        CInternalSystem::CameraList cameras;
        ASSERT_TRUE(system->discovery(cameras, 0));
        ASSERT_EQ(cameras.size(), 1u);
        cam = cameras[0];
        ASSERT_TRUE(cam->connect(CInternalCamera::accessControl));
        cam->getImpl()->waitRelationTask();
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
