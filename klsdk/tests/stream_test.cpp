// The stream source engine over an in-memory stream: pool sizing, the
// frame limit, frames and their buffers, callbacks on the frame thread,
// failed starts, and frames that outlive their channel or their engine.

#include "platform/genapi/tests/description_of.h"
#include "klsdk/EventFactory.h"
#include "klsdk/FrameDesc.h"
#include "klsdk/ImplAccess.h"
#include "klsdk/InternalCameraImpl.h"
#include "klsdk/InternalStreamSource.h"
#include "klsdk/ParameterNode.h"
#include "klsdk/StreamSourceImpl.h"
#include "infrakit/tests/log_lines.h"
#include "param_updates.h"
#include "stream_world.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

namespace stream_test {

using namespace SdkWorld;
using namespace StreamWorld;
using Corvane::GenIVoz::CEventFactory;
using Corvane::GenIVoz::CFrame;
using Corvane::GenIVoz::CInternalCamera;
using Corvane::GenIVoz::CInternalParameterNode;
using Corvane::GenIVoz::CInternalStreamSource;
using Corvane::Memory::TSharedPtr;
using Corvane::Memory::TWeakPtr;
using Corvane::Vedov::CString;

namespace {

// Drives a CInternalStreamSource from start to stop against an in-memory device and stream, and
// checks what it leaves behind: nodes written, buffers queued and freed, channels open, bytes in
// the frames. The Stream fixture files fake stream and buffer factories, connects one fake camera
// with the description built here, and shares one StreamState between the fakes and the tests.
// Tests set that state up before a start and read it afterwards. A stop tears its stream down on
// another thread, so a test that counts the buffers a stop freed finishes the retirement first.
std::string description(std::string const& paramsLock)
{
    // The two commands write 1 into StartCount and StopCount rather than adding to them. A value
    // of 1 therefore says that the command ran since the node was last 0, not how often, and a
    // test that looks twice must reset the node in between.
    return descriptionOf(
        "<Category Name=\"Root\"><pFeature>PayloadSize</pFeature><pFeature>Width</pFeature></Category>\n"
        "<Integer Name=\"PayloadSize\"><Value>1000</Value></Integer>\n"
        "<Integer Name=\"Width\"><Value>64</Value></Integer>\n"
        "<Integer Name=\"Height\"><Value>16</Value></Integer>\n"
        "<Enumeration Name=\"PixelFormat\"><EnumEntry Name=\"Mono8\"><Value>17301505</Value></EnumEntry>"
        "<Value>17301505</Value></Enumeration>\n"
        "<Integer Name=\"StartCount\"><Value>0</Value></Integer>\n"
        "<Integer Name=\"StopCount\"><Value>0</Value></Integer>\n"
        "<Command Name=\"AcquisitionStart\"><pValue>StartCount</pValue><CommandValue>1</CommandValue></Command>\n"
        "<Command Name=\"AcquisitionStop\"><pValue>StopCount</pValue><CommandValue>1</CommandValue></Command>\n" +
        paramsLock +
        "<IntReg Name=\"Unreachable\"><Address>0x100</Address><Length>4</Length><AccessMode>RW</AccessMode>"
        "<pPort>Device</pPort><Cachable>NoCache</Cachable></IntReg>\n");
}

// A plain integer with no register behind it, so the engine's write of the lock succeeds and a
// test can read it back, as 0 after a stop.
std::string const kLockable = "<Integer Name=\"TLParamsLocked\"><Value>0</Value></Integer>\n";
// A lock the camera refuses: its register cannot be written.
std::string const kRefusedLock = "<Integer Name=\"TLParamsLocked\"><pValue>Unreachable</pValue></Integer>\n";

// One connected camera with a fake stream behind it. The factories hold the address of streams, so
// streams is declared before them and destroyed after them.
class Stream : public FakeTransports {
public:
    FakeHost host;
    DeviceState* device = nullptr;
    StreamState streams;
    FakeStreamFactory streamFactory{&streams};
    BufferFactory bufferFactory{&streams};
    std::unique_ptr<Filed> filedStream, filedBuffer;
    TSharedPtr<CInternalCamera> cam;

    // Lets a derived fixture swap the lock node. SetUp calls it, not the constructor, where a
    // derived class's override would not be reached yet.
    virtual std::string paramsLock() { return kLockable; }
    void SetUp() override
    {
        FakeTransports::SetUp();
        // The fakes are filed after the base SetUp and withdrawn in reverse order before the base
        // TearDown. The camera is released before either of them goes.
        filedStream.reset(new Filed(ITLStream::interfaceId(), &streamFactory));
        filedBuffer.reset(new Filed(ITLFrameBuffer::interfaceId(), &bufferFactory));
        host.cards = {card("02:00:00:00:00:01", "10.0.0.1")};
        device = &world.add("02:00:00:00:00:01", "S", camera("V", "S"));
        std::string const xml = description(paramsLock());
        // The description has to be on the device before connect below, as the node reads and
        // writes of the tests go through it.
        device->xml.assign(xml.begin(), xml.end());
        device->xmlName = "Fixture.xml";
        Corvane::GenIVoz::CInternalSystem::Impl::CameraList cameras;
        host.discovery(0, cameras);
        host.swapLists();
        ASSERT_EQ(cameras.size(), 1u);
        cam = cameras[0];
        ASSERT_TRUE(cam->connect(CInternalCamera::accessControl));
        implOf(cam)->waitRelationTask();
    }
    void TearDown() override
    {
        // An engine whose facade went while its frame thread delivered ends
        // on that thread, a moment later.
        while (streamsAlive() != 0 || buffersAlive() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        cam = TSharedPtr<CInternalCamera>();
        filedBuffer.reset();
        filedStream.reset();
        FakeTransports::TearDown();
    }
    // The ASSERT leaves this helper alone, not the test that called it: after a failed write the
    // test is marked failed but runs on.
    void setInt(char const* name, long long value)
    {
        ASSERT_TRUE(CInternalParameterNode(cam, CString(name)).setIntValue(value)) << name;
    }
    // A failed read shows as -1, which none of the counters or flags the tests compare is expected
    // to hold.
    long long getInt(char const* name)
    {
        CInternalParameterNode::int64 value = -1;
        CInternalParameterNode(cam, CString(name)).getIntValue(value);
        return value;
    }
    // Runs f under the mutex of the fakes' shared state, since the frame thread and the teardown
    // thread may change that state meanwhile. The result is an int, so a caller with nothing to
    // report returns 0.
    template <class F>
    int locked(F f)
    {
        std::lock_guard<std::mutex> guard(streams.mutex);
        return f();
    }
    // Adds up over the whole test, across sources and restarts. A test that runs several pools
    // must expect the sum of them.
    int freed()
    {
        return locked([this] { return streams.freed; });
    }
    int buffersAlive()
    {
        return locked([this] { return streams.buffersAlive; });
    }
    int streamsAlive()
    {
        return locked([this] { return streams.streamsAlive; });
    }
};

// The frame's bytes are its block's pattern, read through the frame.
::testing::AssertionResult intact(CFrame const& frame, std::uint64_t blockId, unsigned int bytes)
{
    // The size is compared before the loop, which would otherwise read past the end of a smaller
    // image.
    if (!frame.valid() || frame.getImageSize() != bytes)
        return ::testing::AssertionFailure() << "frame of " << frame.getImageSize() << " bytes";
    // The pattern depends on the block id, so the loop finds a damaged byte and also a buffer that
    // was refilled with a later block while the frame still held it.
    for (unsigned int i = 0; i < bytes; ++i) {
        if (frame.getImage()[i] != patternByte(blockId, i))
            return ::testing::AssertionFailure() << "byte " << i << " of block " << blockId;
    }
    return ::testing::AssertionSuccess();
}

// Counts the frames a callback receives and keeps the last.
struct Receiver {
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;
    CFrame last;
    // While true, the last frame stays held here, and with it the frame's buffer. Set to false,
    // the next callback drops that frame on the frame thread. Change it under the mutex, because
    // onFrame reads it there.
    bool keep = true;
    void onFrame(CFrame const& frame)
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++count;
        if (keep)
            last = frame;
        else
            last.reset();
        arrived.notify_all();
    }
    CInternalStreamSource::FrameProc proc() { return CInternalStreamSource::FrameProc(&Receiver::onFrame, this); }
    // Has no time-out: a stream that delivers too few frames hangs the test instead of failing it.
    // The count runs from the receiver's creation, so waiting for a number already reached returns
    // at once.
    void waitFor(int n)
    {
        std::unique_lock<std::mutex> guard(mutex);
        arrived.wait(guard, [&] { return count >= n; });
    }
};

}  // namespace

// A buffer takes the larger of the payload size and 4147200 bytes, and the pool the smaller of the
// stream's queue maximum and 16. A payload of 5000000 with a maximum of 100 thus gives 16 buffers
// of 5000000 bytes, and a payload of 1000 with a maximum of 8 gives 8 buffers of 4147200.
TEST_F(Stream, BuffersFollowThePayloadSizeAndTheStreamsQueueMaximum)
{
    struct Case {
        long long payload;
        unsigned int queuedMax;
        unsigned int size;
        std::size_t count;
    } const cases[] = {{1000, 8, 4147200, 8}, {5000000, 100, 5000000, 16}, {1000, 16, 4147200, 16}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.payload);
        setInt("PayloadSize", c.payload);
        streams.queuedMax = c.queuedMax;
        // Without this the list would still hold the sizes of the case before, and the comparison
        // below would fail from the second case on.
        locked([this] {
            streams.allocations.clear();
            return 0;
        });
        CInternalStreamSource source(cam, 0);
        ASSERT_TRUE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
        EXPECT_EQ(implOf(source)->poolSize(), c.count);
        EXPECT_EQ(streams.allocations, std::vector<unsigned int>(c.count, c.size));
        // The stream is told the camera's real payload size, 1000 in the first case, and not the
        // larger size of the buffers.
        EXPECT_EQ(streams.payloadSizeSet, static_cast<unsigned int>(c.payload));
        EXPECT_EQ(source.getLostFrameCount(), 5u);
        EXPECT_TRUE(source.stopGrabbing());
        EXPECT_EQ(implOf(source)->poolSize(), 0u);
    }
    // A stop frees its buffers off its caller's thread.
    CInternalStreamSource::Impl::retirement().finish();
    // The three pools together, 40 buffers, because the count is not reset between the cases.
    EXPECT_EQ(freed(), 8 + 16 + 16);
}

TEST_F(Stream, StartFailsOnAnEmptyQueueMaximumOrWidthBeforeAnyBuffer)
{
    {
        // A maximum of 0 makes the smaller of it and 16 zero, so the pool would be empty. The
        // logged size is still 4147200, as the payload size of 1000 is in order.
        streams.queuedMax = 0;
        LogLines log(4);
        CInternalStreamSource source(cam, 0);
        EXPECT_FALSE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
        EXPECT_TRUE(log.contains("realSize: 4147200, realCount: 0."));
    }
    streams.queuedMax = 8;
    setInt("Width", 0);
    {
        LogLines log(4);
        CInternalStreamSource source(cam, 0);
        EXPECT_FALSE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
        EXPECT_TRUE(log.contains("invalid arguement,imageHight=16,imageWith==0"));
        EXPECT_FALSE(source.isGrabbing());
    }
    // Both refusals come before the first allocation, and with both sources gone no channel is
    // left open on the device.
    EXPECT_TRUE(streams.allocations.empty());
    EXPECT_EQ(device->streamsOpen, 0);
}

// The limit is reached inside getFrame: the call that hands out the third frame also stops the
// stream before it returns, so the caller needs no stop of its own. The second round shows that a
// start begins the count anew.
TEST_F(Stream, FrameLimitStopsAfterItsLastFrameAndEachStartCountsAgain)
{
    CInternalStreamSource source(cam, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(source.startGrabbing(3, CInternalStreamSource::grabOneByOne));
        EXPECT_EQ(getInt("StartCount"), 1);
        // Back to 0, or the check in the second round would pass on the 1 left by the first.
        setInt("StartCount", 0);
        std::vector<CFrame> frames(4);
        LogLines log(4);
        EXPECT_TRUE(source.getFrame(frames[0], 1000));
        EXPECT_TRUE(source.getFrame(frames[1], 1000));
        EXPECT_FALSE(log.contains("max frames have been grabbed"));
        // The third of three frames. The stop's message must appear during this call and not
        // during the one before, which the check above rules out.
        EXPECT_TRUE(source.getFrame(frames[2], 1000));
        EXPECT_TRUE(log.contains("max frames have been grabbed and acqusition will stop"));
        EXPECT_FALSE(source.isGrabbing());
        // The stream has stopped, so this fails for that reason and not by time-out, and leaves
        // the frame it was given empty.
        EXPECT_FALSE(source.getFrame(frames[3], 1000));
        EXPECT_TRUE(log.contains("getFrame: the stream is not grabbing"));
        EXPECT_FALSE(frames[3].valid());
        EXPECT_EQ(getInt("StopCount"), 1);
        EXPECT_EQ(getInt("TLParamsLocked"), 0);
        setInt("StopCount", 0);
        // Every frame, the one that reached the limit included, reads its
        // own bytes after the stop freed the pool.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(intact(frames[i], frames[i].getBlockId(), streams.imageBytes)) << i;
        // The ids follow on one another: if the first frame is block 5, the third is block 7, so
        // no block was skipped on the way.
        EXPECT_EQ(frames[2].getBlockId(), frames[0].getBlockId() + 2);
    }
}

TEST_F(Stream, StartAndStopTwiceAndATimeOutLeavesTheFrame)
{
    CInternalStreamSource source(cam, 0);
    ASSERT_TRUE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
    LogLines log(4);
    EXPECT_FALSE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
    EXPECT_TRUE(log.contains("startGrabbing: the stream is already grabbing"));
    CFrame frame;
    ASSERT_TRUE(source.getFrame(frame, 1000));
    std::uint64_t const id = frame.getBlockId();
    // The fake stream delivers nothing from here on, which makes the 20 ms wait below run out.
    streams.paused = true;
    EXPECT_FALSE(source.getFrame(frame, 20));
    EXPECT_TRUE(log.contains("getFrame: no frame within 20 ms"));
    // The failed wait leaves the caller's frame as it was, so the earlier block can still be read
    // from it.
    EXPECT_EQ(frame.getBlockId(), id);
    EXPECT_TRUE(source.stopGrabbing());
    // Stopping a stream that has already stopped counts as success and leaves a log line, whereas
    // a second start is refused.
    EXPECT_TRUE(source.stopGrabbing());
    EXPECT_TRUE(log.contains("the stream is already stopped grabing"));
}

// Copies of a frame share one transport buffer, which goes back to the stream when the last copy
// is dropped. Queued earlier, it could be refilled under a copy still being read; queued twice, it
// would be in the stream's queue two times.
TEST_F(Stream, CopiesOfOneFrameQueueItsBufferOnce)
{
    streams.queuedMax = 4;
    CInternalStreamSource source(cam, 0);
    ASSERT_TRUE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
    CFrame frame;
    ASSERT_TRUE(source.getFrame(frame, 1000));
    ITLFrameBuffer const* buffer = nullptr;
    // Looks for the pool buffer whose memory is the frame's image, as the frame has no getter for
    // its buffer. The cast is needed because the map's keys are pointers to const and getImage is
    // not a const method.
    for (auto const& q : streams.queueCounts) {
        unsigned char* data = nullptr;
        const_cast<ITLFrameBuffer*>(q.first)->getImage(data);
        if (data == frame.getImage())
            buffer = q.first;
    }
    ASSERT_NE(buffer, nullptr) << "the frame's bytes are not a pool buffer's own";
    CFrame copy(frame);
    frame.reset();
    // Still the one queueing from the start, because the copy holds the buffer.
    EXPECT_EQ(streams.queueCounts[buffer], 1);
    EXPECT_TRUE(intact(copy, copy.getBlockId(), streams.imageBytes));
    copy.reset();
    // Dropping the last holder queues the buffer again, on this thread and before reset returns,
    // so the count can be read at once.
    EXPECT_EQ(streams.queueCounts[buffer], 2);
    EXPECT_TRUE(source.stopGrabbing());
}

TEST_F(Stream, FramesStayReadableAfterTheStopAndAfterTheSourceIsGone)
{
    std::vector<CFrame> frames(5);
    {
        CInternalStreamSource source(cam, 0);
        ASSERT_TRUE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
        for (CFrame& frame : frames)
            ASSERT_TRUE(source.getFrame(frame, 1000));
        ASSERT_TRUE(source.stopGrabbing());
        // The free buffers went with the stop (off its caller's thread); the
        // held ones wait for their frames.
        CInternalStreamSource::Impl::retirement().finish();
        // The pool had 8 buffers and five are held by frames, so the stop could free 3. The other
        // five are counted as retired until their frames go.
        EXPECT_EQ(freed(), 3);
        EXPECT_EQ(implOf(source)->retiredCount(), 5u);
        EXPECT_EQ(device->streamsOpen, 0);
        for (CFrame const& frame : frames)
            EXPECT_TRUE(intact(frame, frame.getBlockId(), streams.imageBytes));
    }
    for (CFrame const& frame : frames)
        EXPECT_TRUE(intact(frame, frame.getBlockId(), streams.imageBytes));
    // The source is gone and its channel closed, yet the stream object lives on, kept by the
    // frames still held.
    EXPECT_EQ(streamsAlive(), 1);
    // Dropping the frames frees the five remaining buffers, 3 + 5 = 8, and then the stream itself.
    // This happens on the calling thread, so no wait is needed before the checks.
    frames.clear();
    EXPECT_EQ(freed(), 8);
    EXPECT_EQ(buffersAlive(), 0);
    EXPECT_EQ(streamsAlive(), 0);
}

TEST_F(Stream, CloneOutlivesItsSourceAndTheReusedBuffer)
{
    // A small pool, so that the buffer released below soon comes round again.
    streams.queuedMax = 4;
    CInternalStreamSource source(cam, 0);
    ASSERT_TRUE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
    CFrame frame;
    ASSERT_TRUE(source.getFrame(frame, 1000));
    unsigned char const* bufferMemory = frame.getImage();
    std::uint64_t const id = frame.getBlockId();
    CFrame clone = frame.clone();
    EXPECT_NE(clone.getImage(), bufferMemory);
    // Gives the buffer back to the stream. The clone must not depend on it, which the loop puts to
    // the test by waiting until the same memory carries another block.
    frame.reset();
    // Take frames until the clone's source buffer carries a later frame.
    bool reused = false;
    // Eight tries are two turns through the four buffers. Each later frame is dropped at the end
    // of its pass, so its buffer returns to the queue and the pool does not run dry.
    for (int i = 0; i < 8 && !reused; ++i) {
        CFrame later;
        ASSERT_TRUE(source.getFrame(later, 1000));
        reused = later.getImage() == bufferMemory;
    }
    EXPECT_TRUE(reused);
    EXPECT_TRUE(source.stopGrabbing());
    EXPECT_EQ(clone.getBlockId(), id);
    // The stamp, like the id, must be that of the cloned block and not of the frame now in the
    // buffer.
    EXPECT_EQ(clone.getImageTimeStamp(), id * 1000);
    EXPECT_EQ(clone.getImageWidth(), 64u);
    EXPECT_EQ(clone.getImagePixelFormat(), Corvane::GenIVoz::pixelTypeMono8);
    EXPECT_TRUE(intact(clone, id, streams.imageBytes));
    EXPECT_FALSE(CFrame().clone().valid());
}

TEST_F(Stream, CallbacksOnTheFrameThread)
{
    CInternalStreamSource source(cam, 0);
    Receiver receivers[5];
    LogLines log(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(source.attachGrabbing(receivers[i].proc()));
    EXPECT_FALSE(source.attachGrabbing(receivers[4].proc()));
    EXPECT_TRUE(log.contains("proc register fail! "));
    // The table is full here, yet the failure is told as a duplicate: an attached callback is
    // recognised even when there is no free slot.
    EXPECT_FALSE(source.attachGrabbing(receivers[0].proc()));
    EXPECT_TRUE(log.contains("attachGrabbing: the callback is attached already"));
    // Frees the slot that receivers[4] takes later, while the stream is already running.
    EXPECT_TRUE(source.detachGrabbing(receivers[3].proc()));
    EXPECT_FALSE(source.detachGrabbing(receivers[3].proc()));

    ASSERT_TRUE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
    // Makes sure that the frame thread is delivering before another callback joins it.
    receivers[0].waitFor(3);
    // Attached while grabbing: receives frames without a new start.
    EXPECT_TRUE(source.attachGrabbing(receivers[4].proc()));
    receivers[4].waitFor(2);
    for (int i : {0, 1, 2, 4})
        EXPECT_TRUE(source.detachGrabbing(receivers[i].proc()));
    // The frame thread goes idle: frames now go to getFrame, in order. A
    // wait the thread began before the last detach may still take one frame,
    // and no more than that one.
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 6; ++i) {
        CFrame frame;
        // A hang guard: a loaded machine may take seconds for a frame.
        ASSERT_TRUE(source.getFrame(frame, 30000));
        ids.push_back(frame.getBlockId());
    }
    int taken = 0;
    // Each gap in the ids is a frame the idle thread took. Ids 7, 8, 10, 11 give 10 - 8 - 1 = 1
    // taken frame, which is the most allowed.
    for (std::size_t i = 1; i < ids.size(); ++i) {
        EXPECT_GT(ids[i], ids[i - 1]);
        taken += static_cast<int>(ids[i] - ids[i - 1] - 1);
    }
    EXPECT_LE(taken, 1) << "frames the idle thread took";
    EXPECT_TRUE(source.stopGrabbing());
}

// A second stream source of one camera and channel cannot start while the
// first grabs, and says so.
TEST_F(Stream, SecondSourceOfTheChannelIsRefusedWithItsCause)
{
    CInternalStreamSource first(cam, 0), second(cam, 0);
    ASSERT_TRUE(first.startGrabbing(0, CInternalStreamSource::grabOneByOne));
    // Clears the thread's last error, so that the code read below can only come from the refused
    // start.
    Corvane::Vedov::setLastError(0);
    EXPECT_FALSE(second.startGrabbing(0, CInternalStreamSource::grabOneByOne));
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x1000000D);
    EXPECT_NE(
        std::string(Corvane::Vedov::getErrMsg(0x1000000D))
            .find("startGrabbing: stream channel(0) of the camera is open already: another stream source of it grabs"),
        std::string::npos);
    EXPECT_TRUE(first.stopGrabbing());
    // The refusal does no lasting harm: once the first source has stopped, the same second source
    // can start, and the caller need not finish the retirement in between.
    EXPECT_TRUE(second.startGrabbing(0, CInternalStreamSource::grabOneByOne));
    EXPECT_TRUE(second.stopGrabbing());
}

// A callback that throws on every third frame: the frame thread catches it,
// the callback after it still gets every frame, and the throw is told once
// with its message.
TEST_F(Stream, ThrowingCallbackLeavesTheOthersTheirFrames)
{
    struct Thrower {
        std::atomic<int> calls{0};
        void onFrame(CFrame const&)
        {
            // Throws on calls 3, 6, 9 and so on, so frames before and after a throw are covered.
            if (++calls % 3 == 0)
                throw std::runtime_error("pixels out of order");
        }
    } thrower;
    Receiver receiver;
    std::vector<std::uint64_t> ids;
    // Records the block ids under the receiver's mutex, so the test can read ids and the
    // receiver's count under one lock.
    struct Recorder {
        std::vector<std::uint64_t>* ids;
        std::mutex* mutex;
        void onFrame(CFrame const& frame)
        {
            std::lock_guard<std::mutex> guard(*mutex);
            ids->push_back(frame.getBlockId());
        }
    } recorder = {&ids, &receiver.mutex};
    LogLines log(2);
    {
        CInternalStreamSource source(cam, 0);
        ASSERT_TRUE(source.attachGrabbing(CInternalStreamSource::FrameProc(&Thrower::onFrame, &thrower)));
        ASSERT_TRUE(source.attachGrabbing(CInternalStreamSource::FrameProc(&Recorder::onFrame, &recorder)));
        // Attached last, so that when its count reaches 10 the recorder before it has already
        // stored the same ten frames.
        ASSERT_TRUE(source.attachGrabbing(receiver.proc()));
        ASSERT_TRUE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
        receiver.waitFor(10);
        EXPECT_TRUE(source.stopGrabbing());
    }
    EXPECT_GE(thrower.calls.load(), 9);
    std::lock_guard<std::mutex> guard(receiver.mutex);
    ASSERT_GE(ids.size(), 10u);
    // Ids without a gap mean that the recorder got even the frames on which the callback before it
    // threw.
    for (std::size_t i = 1; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], ids[i - 1] + 1) << "a frame the callback after the thrower missed";
    std::string const told = "threw \"pixels out of order\" on the frame thread";
    std::vector<std::string> const lines = log.lines();
    // At least nine calls mean at least three throws, but just one log line may tell of them, or a
    // callback that keeps throwing would flood the log.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](std::string const& line) { return line.find(told) != std::string::npos; }),
              1);
    EXPECT_NE(std::string(Corvane::Vedov::getErrMsg(0x10000010)).find(told), std::string::npos);
}

TEST_F(Stream, LastFrameDroppedOnTheFrameThreadEndsTheEngine)
{
    Receiver receiver;
    TWeakPtr<CInternalStreamSource::Impl> engine;
    {
        CInternalStreamSource source(cam, 0);
        // A weak pointer, so the test can watch the engine's end without putting it off.
        engine = implOf(source);
        ASSERT_TRUE(source.attachGrabbing(receiver.proc()));
        ASSERT_TRUE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
        // Ensures the receiver holds a frame when the source goes out of scope. The source is
        // destroyed while still grabbing, and that frame keeps the engine running without it.
        receiver.waitFor(1);
    }
    {
        std::lock_guard<std::mutex> guard(receiver.mutex);
        receiver.keep = false;
    }
    // The next frame drops the kept one on the frame thread, and with it
    // the engine's last owner.
    // The engine's end on that thread closes the channel and frees the pool.
    while (!engine.expired() || device->streamsOpen != 0 || buffersAlive() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above has no time limit, so an engine that does not end shows as a hang and not as
    // a failed check.
    EXPECT_EQ(streamsAlive(), 0);
}

class RefusedLock : public Stream {
    std::string paramsLock() override { return kRefusedLock; }
};
class NoLock : public Stream {
    std::string paramsLock() override { return ""; }
};

// The lock is refused after the camera has been started, so the failing start must undo everything
// it did: stop the camera and the stream, close the channel and give up the pool.
TEST_F(RefusedLock, StartUndoesItself)
{
    CInternalStreamSource source(cam, 0);
    LogLines log(4);
    EXPECT_FALSE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
    EXPECT_TRUE(log.contains("lock paramter failed"));
    EXPECT_FALSE(source.isGrabbing());
    // AcquisitionStart did reach the camera, which is why AcquisitionStop has to follow. Without
    // it the camera would go on sending to a closed channel.
    EXPECT_EQ(getInt("StartCount"), 1);
    EXPECT_EQ(getInt("StopCount"), 1);
    EXPECT_EQ(streams.stops, 1);
    EXPECT_FALSE(streams.running);
    // Read without finishing the retirement first: unlike a stop, a failed start has closed its
    // channel by the time it returns.
    EXPECT_EQ(device->streamsOpen, 0);
    EXPECT_EQ(implOf(source)->poolSize(), 0u);
}

// With this description the start succeeds, in contrast to a lock node that exists but refuses the
// write.
TEST_F(NoLock, StartGoesOn)
{
    CInternalStreamSource source(cam, 0);
    ASSERT_TRUE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
    CFrame frame;
    EXPECT_TRUE(source.getFrame(frame, 1000));
    EXPECT_TRUE(source.stopGrabbing());
}

TEST_F(Stream, ChannelLeftWithoutAPoolIsOpenedAfresh)
{
    setInt("PayloadSize", 0);
    CInternalStreamSource source(cam, 0);
    LogLines log(4);
    EXPECT_FALSE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
    EXPECT_TRUE(log.contains("invalid pay load size"));
    // A payload size of 0 is found after the channel was opened, and this failure leaves the
    // channel open, without a pool. The next start has to cope with that.
    EXPECT_EQ(device->streamsOpen, 1);
    setInt("PayloadSize", 2000);
    ASSERT_TRUE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
    // Still 1 and not 2: the new start replaced the channel left over and did not open another
    // beside it.
    EXPECT_EQ(device->streamsOpen, 1);
    EXPECT_EQ(implOf(source)->poolSize(), 8u);
    EXPECT_EQ(streams.payloadSizeSet, 2000u);
    CFrame frame;
    EXPECT_TRUE(source.getFrame(frame, 1000));
    EXPECT_TRUE(source.stopGrabbing());
    // The channel closes off the stop's own thread.
    CInternalStreamSource::Impl::retirement().finish();
    EXPECT_EQ(device->streamsOpen, 0);
}

TEST_F(Stream, EngineWithoutCameraFailsAndNeverCalls)
{
    LogLines log(4);
    Receiver receiver;
    {
        CInternalStreamSource source(TSharedPtr<CInternalCamera>(), 0);
        EXPECT_TRUE(log.contains("cameraPtr is NULL"));
        // Attaching works without a camera. Only the calls that need the camera fail.
        EXPECT_TRUE(source.attachGrabbing(receiver.proc()));
        EXPECT_FALSE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
        // False here, although a second stop on a source with a camera returns true: without a
        // camera even an idle stop is a failure.
        EXPECT_FALSE(source.stopGrabbing());
        CFrame frame;
        EXPECT_FALSE(source.getFrame(frame, 10));
        EXPECT_EQ(source.getLostFrameCount(), 0u);
    }
    EXPECT_EQ(receiver.count, 0);
}

TEST_F(Stream, GetFrameOnADisconnectedCameraFails)
{
    CInternalStreamSource source(cam, 0);
    ASSERT_TRUE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
    CFrame frame;
    ASSERT_TRUE(source.getFrame(frame, 1000));
    // Changes only what the fake device reports. The engine still believes it is grabbing, so
    // getFrame must ask about the connection itself.
    device->connected = false;
    LogLines log(4);
    CFrame other;
    EXPECT_FALSE(source.getFrame(other, 10));
    EXPECT_TRUE(log.contains("getFrame: the camera is not connected"));
    // A kept frame still answers what its descriptor holds.
    EXPECT_EQ(frame.getImageWidth(), 64u);
    EXPECT_EQ(frame.getImageHeight(), 16u);
    EXPECT_EQ(frame.getImagePixelFormat(), Corvane::GenIVoz::pixelTypeMono8);
    // Connected again, so that the stop below can reach the camera.
    device->connected = true;
    EXPECT_TRUE(source.stopGrabbing());
}

// The chunk path through the event factory: each chunk-data record of a
// frame is posted once as a parameter update of the camera's device (the
// image record is not), and the frame lists its chunk id.
TEST_F(Stream, ChunkRecordsArePostedToTheEventFactory)
{
    streams.chunkBytes = {1, 2, 3, 4};
    SChunkDataInfo chunk = {};
    chunk.kind = 4;
    chunk.chunkId = 0x1234;
    chunk.length = 4;
    // Points into the vector's own storage, so chunkBytes must not be resized while frames may
    // still refer to the record.
    chunk.data = streams.chunkBytes.data();
    SChunkDataInfo image = chunk;
    image.kind = 1;
    image.chunkId = 0x617D18DB;
    // Set before the start, so that the first frame already carries both records, the image first.
    streams.chunks = {image, chunk};
    ParamUpdates updates;
    TWeakPtr<Corvane::GenIVoz::CGenProtocol> table(implOf(cam)->getNodeTable());
    // The updates' callback goes in before the start, and the marker below then clears away what
    // the start itself posted.
    ASSERT_TRUE(CEventFactory::instance().attach(implOf(cam)->getTLDevice(), table, updates.proc()));
    CInternalStreamSource source(cam, 0);
    ASSERT_TRUE(source.startGrabbing(0, CInternalStreamSource::grabOneByOne));
    updates.upToMarker(cam);  // the "TLParamsLocked" write posts its own
    CFrame frame;
    ASSERT_TRUE(source.getFrame(frame, 1000));
    // No node of the description carries this chunk id: an update without names.
    EXPECT_EQ(updates.upToMarker(cam), (std::vector<std::vector<std::string>>{{}}));
    EXPECT_TRUE(CEventFactory::instance().detach(implOf(cam)->getTLDevice(), updates.proc()));
    // The image record is not counted as a chunk, so index 0 is the chunk-data record and index 1
    // is already past the end.
    EXPECT_EQ(frame.getChunkCount(), 1u);
    unsigned int id = 0;
    Corvane::Vedov::TVector<CString> values;
    EXPECT_TRUE(frame.getChunkDataByIndex(0, id, values));
    EXPECT_EQ(id, 0x1234u);
    EXPECT_FALSE(frame.getChunkDataByIndex(1, id, values));
    Corvane::Vedov::TVector<CFrame::EPayloadType> kinds;
    // The payload kinds, on the other hand, list both records in their order: 1 for the image,
    // then 4 for the chunk data.
    EXPECT_TRUE(frame.getPayLoadTypes(kinds));
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[0], 1u);
    EXPECT_EQ(kinds[1], 4u);
    frame.reset();
    EXPECT_TRUE(source.stopGrabbing());
}

// For the thread checker: callers of getFrame and a callback share one
// stream, frames are dropped on other threads, and stops and starts race
// with all of them. Every frame read must hold its own bytes.
TEST_F(Stream, GetFrameCallbacksDropsAndRestartsRace)
{
    // Six buffers for two takers, the callback and the frames waiting to be dropped, so buffers
    // are reused soon and a frame returned too early would be overwritten while someone reads it.
    streams.queuedMax = 6;
    CInternalStreamSource source(cam, 0);
    // Stops leave the takers with failed waits; their lines are not wanted.
    LogLines quiet(1);
    std::atomic<bool> done{false};
    std::atomic<int> taken{0}, damaged{0};
    std::mutex handOver;
    std::vector<CFrame> toDrop;
    // Read once before the threads start, so that they need not touch the shared stream state for
    // it.
    unsigned int const bytes = streams.imageBytes;
    // Runs on the frame thread and on both takers. The bytes are compared outside the lock, so the
    // readers really overlap, and the copy put into toDrop lets the last reference fall on a
    // different thread.
    auto check = [&](CFrame const& frame) {
        ++taken;
        if (!intact(frame, frame.getBlockId(), bytes))
            ++damaged;
        std::lock_guard<std::mutex> guard(handOver);
        toDrop.push_back(frame);
    };
    // FrameProc binds an object and one of its methods, so this wraps the lambda in one. The
    // lambda refers to locals of the test, which must therefore outlive the last call.
    struct Callback {
        std::function<void(CFrame const&)> f;
        void call(CFrame const& frame) { f(frame); }
    } callback{check};
    ASSERT_TRUE(source.attachGrabbing(CInternalStreamSource::FrameProc(&Callback::call, &callback)));
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&] {
            while (!done) {
                CFrame frame;
                // Between a stop and the next start this fails, and the yield keeps the loop from
                // taking the processor from the thread that restarts the stream.
                if (source.getFrame(frame, 20))
                    check(frame);
                else
                    std::this_thread::yield();
            }
        });
    }
    threads.emplace_back([&] {
        while (!done) {
            std::vector<CFrame> dropping;
            {
                // Takes the whole list in one swap and drops the frames after the lock is
                // released, so handing buffers back does not hold up the readers and can meet a
                // stop or a start at any moment.
                std::lock_guard<std::mutex> guard(handOver);
                dropping.swap(toDrop);
            }
            dropping.clear();
            std::this_thread::yield();
        }
    });
    // Twelve rounds, and more until a frame was read: on a loaded machine
    // the frame thread may not run at all in a round's few milliseconds
    // (bounded: a stream that delivers nothing fails below).
    for (int round = 0; round < 12 || (taken == 0 && round < 3000); ++round) {
        source.startGrabbing(0, CInternalStreamSource::grabOneByOne);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        source.stopGrabbing();
    }
    // Must come before the joins, as the takers and the dropper loop until they see it.
    done = true;
    for (std::thread& t : threads)
        t.join();
    // Needed before the test ends: callback is declared after source and so is destroyed first,
    // while the source could still refer to it.
    EXPECT_TRUE(source.detachGrabbing(CInternalStreamSource::FrameProc(&Callback::call, &callback)));
    EXPECT_GT(taken, 0);
    EXPECT_EQ(damaged, 0);
    // Drops what the dropper left behind after its last pass. Each frame still held would keep its
    // buffer and the stream alive.
    toDrop.clear();
    // The last stop closes its channel off the caller's thread.
    CInternalStreamSource::Impl::retirement().finish();
    EXPECT_EQ(device->streamsOpen, 0);
}

TEST_F(Stream, ChunkValuesReadThroughTheFramesCamera)
{
    BufferPtr buffer(new FakeBuffer(&streams), nullptr);
    buffer->allocDataMem(16);
    unsigned char* memory = nullptr;
    buffer->getImage(memory);
    // The buffer owns the image memory, so the block gets no deleter for it. The descriptor keeps
    // a reference to the buffer, and destroying the descriptor lets it go.
    Corvane::Memory::CBlock block(memory, 16, sizeof(Corvane::GenIVoz::SFrameDesc), Corvane::Memory::CBlock::Deleter(),
                                  Corvane::Memory::CBlock::Deleter(&Corvane::GenIVoz::SFrameDesc::destroy));
    auto* desc = new (block.extraData()) Corvane::GenIVoz::SFrameDesc;
    desc->width = 8;
    desc->camera = cam;
    desc->frameBuffer = buffer;
    // Filed in the order 0x20, 0x10 on purpose: the index used below follows the chunk ids, so
    // index 0 answers 0x10 and index 1 answers 0x20.
    desc->chunkFeatures[0x20].push_back(CString("PayloadSize"));
    desc->chunkFeatures[0x20].push_back(CString("NoSuchFeature"));
    desc->chunkFeatures[0x10].push_back(CString("Width"));
    CFrame frame(block);
    block.reset();

    unsigned int id = 0;
    Corvane::Vedov::TVector<CString> values;
    ASSERT_TRUE(frame.getChunkDataByIndex(0, id, values));
    EXPECT_EQ(id, 0x10u);
    ASSERT_TRUE(frame.getChunkDataByIndex(1, id, values));
    EXPECT_EQ(id, 0x20u);
    // Two entries from two calls: values is appended to and not cleared, so Width from the first
    // call stands before PayloadSize. NoSuchFeature, which the camera does not have, adds nothing
    // and does not make the call fail.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_STREQ(values[0].c_str(), "Width Value:64");
    EXPECT_STREQ(values[1].c_str(), "PayloadSize Value:1000");
    EXPECT_FALSE(frame.getChunkDataByIndex(2, id, values));

    // An image payload is appended on every call.
    Corvane::Vedov::TVector<CFrame::EPayloadType> kinds;
    EXPECT_TRUE(frame.getPayLoadTypes(kinds));
    EXPECT_TRUE(frame.getPayLoadTypes(kinds));
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[1], CFrame::payloadImage);

    // Chunk values are read from the camera at the time of the call, so they fail once it is
    // disconnected. The width comes from the descriptor and is still answered.
    ASSERT_TRUE(cam->disConnect());
    EXPECT_FALSE(frame.getChunkDataByIndex(0, id, values));
    EXPECT_EQ(frame.getImageWidth(), 8u);
    frame.reset();
    cam.reset();
    // A copy of an empty frame is empty too, and must fail without reaching for a descriptor.
    EXPECT_FALSE(CFrame(frame).getChunkDataByIndex(0, id, values));
}

}  // namespace stream_test
