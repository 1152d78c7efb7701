// The stream over a simulated camera and driver: the stream registers and
// the driver's set-up record, frames handed out and given back, stream
// errors, and the parsers of leader, trailer and chunks.

#include "u3vkit/U3VStream.h"
#include "u3v_fixture.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "Vedov/Version.h"

#include <cstring>
#include <mutex>
#include <set>

using namespace U3VTest;

namespace {

// How long a test waits for a frame that must come: only a broken stream
// waits it out, so a loaded machine is never mistaken for one.
constexpr unsigned kFrameWait = 60000;

// Collects stream events in one shared place, because the callback is a static function without a
// context argument through which it could find its test. The lock is needed as events can arrive
// while a test is polling the count.
struct StreamEvents {
    std::mutex lock;
    std::vector<std::vector<std::uint64_t>> seen;  // channel, kind, status, v1, v2
    static StreamEvents& instance()
    {
        static StreamEvents events;
        return events;
    }
    static void record(unsigned int channel, EStackEventType kind, EStackStreamEventStatus status, uint64 v1, uint64 v2)
    {
        StreamEvents& e = instance();
        std::lock_guard<std::mutex> guard(e.lock);
        e.seen.push_back({channel, static_cast<std::uint64_t>(kind), static_cast<std::uint64_t>(status), v1, v2});
    }
    std::size_t count(std::uint64_t kind)
    {
        // Locks for itself, so it must not be called by code already holding the lock: std::mutex
        // is not recursive.
        std::lock_guard<std::mutex> guard(lock);
        std::size_t n = 0;
        for (auto const& event : seen)
            n += event[1] == kind;
        return n;
    }
};

class U3VStreamTest : public SimWorld {
protected:
    std::shared_ptr<CSimCamera> camera;
    TComPtr<ITLInterface> itf;
    TComPtr<ITLDevice> device;

    void SetUp() override
    {
        SimWorld::SetUp();
        device = connected(camera, itf);
        // The collection outlives a single test, so events of an earlier one are dropped before
        // the callback is attached.
        StreamEvents::instance().seen.clear();
        device->attachStreamEvent(ITLDevice::StreamEventProc(&StreamEvents::record));
    }
    void TearDown() override
    {
        device->detachStreamEvent(ITLDevice::StreamEventProc(&StreamEvents::record), true);
        // The device is released while the simulated world is still installed, since the base
        // class withdraws that next.
        device = TComPtr<ITLDevice>();
        SimWorld::TearDown();
    }

    TComPtr<ITLStream> openStream(unsigned short channel = 0)
    {
        auto* f = factory<ITLStream::IFactory>(ITLStream::interfaceId());
        // The channel number is given twice, to the stream and to the device that opens it, and
        // both have to agree.
        TComPtr<ITLStream> stream = hold(f->create(channel));
        EXPECT_TRUE(device->openStreamChannel(stream, channel));
        return stream;
    }

    TComPtr<ITLFrameBuffer> frameBuffer()
    {
        auto* f = factory<ITLFrameBuffer::IFactory>(ITLFrameBuffer::interfaceId());
        return hold(f->create(itf));
    }
};

// In the unnamed namespace, so it does not clash with the template of the same name in the
// protocol test.
template <class T>
T at(std::vector<std::uint8_t> const& bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

}  // namespace

TEST(U3VTransferPlan, SizesFromPayloadAndAlignment)
{
    SU3VTransferPlan plan;
    // The alignment is a power of two, here 2^3 = 8. Two full transfers of 0x344000 leave 100
    // bytes: 96 is the largest multiple of 8 in them and goes into final1, the last 4 go into
    // final2.
    ASSERT_TRUE(u3vPlanTransfers(0x344000 * 2 + 100, 3, plan));
    EXPECT_EQ(plan.count, 2u);
    EXPECT_EQ(plan.final1, 96u);
    EXPECT_EQ(plan.final2, 4u);
    ASSERT_TRUE(u3vPlanTransfers(1000, 0, plan));
    EXPECT_EQ(plan.count, 0u);
    EXPECT_EQ(plan.final1, 1000u);
    EXPECT_EQ(plan.final2, 0u);
    ASSERT_TRUE(u3vPlanTransfers(1000, 31, plan));
    // With an alignment of 2^31 no multiple fits into 1000 bytes, so all of them move to final2.
    EXPECT_EQ(plan.final2, 1000u);
    // 2^32 no longer fits into 32 bits, so there is no plan.
    EXPECT_FALSE(u3vPlanTransfers(1000, 32, plan));
}

TEST_F(U3VStreamTest, StartProgramsTheStreamRegistersAndTheDriver)
{
    TComPtr<ITLStream> stream = openStream();
    camera->setMaxBufferCount(2);  // frames of 6.8 MB
    // The camera's required payload of 100 is below the size set next, so the larger size is the
    // one used.
    camera->write64(simSirm + 0x08, 100);
    stream->setPayloadSize(0x344000 * 2 + 100);
    ASSERT_TRUE(stream->acquisitionStart(ITLStream::grabOneByOne));
    EXPECT_EQ(camera->read32(simSirm + 0x04), 1u);
    EXPECT_EQ(camera->read32(simSirm + 0x18), 512u);
    // The registers from 0x1C to 0x28 hold the transfer plan: transfer size, count, final1 and
    // final2. The rest of 100 bytes is split into 96 and 4 as in the plan test.
    EXPECT_EQ(camera->read32(simSirm + 0x1C), 0x344000u);
    EXPECT_EQ(camera->read32(simSirm + 0x20), 2u);
    EXPECT_EQ(camera->read32(simSirm + 0x24), 96u);
    EXPECT_EQ(camera->read32(simSirm + 0x28), 4u);
    EXPECT_EQ(camera->read32(simSirm + 0x2C), 512u);
    auto record = camera->startRecord();
    ASSERT_EQ(record.size(), 64u);
    EXPECT_EQ(at<std::uint32_t>(record, 0), 0x344000u * 2 + 100);
    EXPECT_EQ(at<std::uint32_t>(record, 4), 2u);
    // Offsets 20 to 32 of the driver's record repeat the plan written to the registers; camera and
    // driver have to cut a frame in the same way.
    EXPECT_EQ(at<std::uint32_t>(record, 20), 0x344000u);
    EXPECT_EQ(at<std::uint32_t>(record, 24), 2u);
    EXPECT_EQ(at<std::uint32_t>(record, 28), 96u);
    EXPECT_EQ(at<std::uint32_t>(record, 32), 4u);
    EXPECT_TRUE(stream->acquisitionStop());
    EXPECT_EQ(camera->read32(simSirm + 0x04), 0u);
    EXPECT_FALSE(camera->streaming());

    // A payload below the camera's requirement is raised to it.
    camera->write64(simSirm + 0x08, 5000);
    stream->setPayloadSize(100);
    ASSERT_TRUE(stream->acquisitionStart(ITLStream::grabOneByOne));
    EXPECT_EQ(at<std::uint32_t>(camera->startRecord(), 0), 5000u);
    // 5000 is less than one full transfer and a multiple of 8, so it goes into final1 whole.
    EXPECT_EQ(camera->read32(simSirm + 0x24), 5000u);
    stream->acquisitionStop();

    // An alignment beyond 32 bits starts nothing.
    camera->write32(simSirm + 0x00, 32u << 24);
    // A marker in a register that a start would overwrite. Finding it unchanged shows that the
    // alignment was checked before the first write.
    camera->write32(simSirm + 0x1C, 0xFEEDu);
    EXPECT_FALSE(stream->acquisitionStart(ITLStream::grabOneByOne));
    EXPECT_EQ(camera->read32(simSirm + 0x1C), 0xFEEDu);  // no register written
    EXPECT_EQ(camera->read32(simSirm + 0x04), 0u);
    EXPECT_FALSE(camera->streaming());

    // Channels beyond the camera's count are refused.
    auto* f = factory<ITLStream::IFactory>(ITLStream::interfaceId());
    TComPtr<ITLStream> second = hold(f->create(1));
    EXPECT_FALSE(device->openStreamChannel(second, 1));
    EXPECT_EQ(static_cast<unsigned int>(Vedov::getLastError()), 0x2000000Fu);
    // Never opened on a device, so it has no camera to start or stop.
    TComPtr<ITLStream> unbound = hold(f->create(0));
    EXPECT_FALSE(unbound->acquisitionStart(ITLStream::grabOneByOne));
    EXPECT_FALSE(unbound->acquisitionStop());
}

TEST_F(U3VStreamTest, HeldFramesStayIntactAndEveryDriverBufferReturns)
{
    // 32 by 4 pixels at one byte each make the 128 bytes that are also set as the payload size.
    camera->setImage(32, 4, 1);
    camera->write64(simSirm + 0x08, 128);
    TComPtr<ITLStream> stream = openStream();
    stream->setPayloadSize(128);
    std::vector<TComPtr<ITLFrameBuffer>> pool;
    // More frame buffers than the driver's 8 buffers, so holding frames back does not use up the
    // queue.
    for (int i = 0; i < 16; ++i) {
        pool.push_back(frameBuffer());
        stream->queueBuffer(pool.back());
    }
    ASSERT_TRUE(stream->acquisitionStart(ITLStream::grabOneByOne));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(camera->produceFrame());
    // All five frames are held at the same time; a stream that reused a buffer too early would
    // return the same object twice or change an earlier image.
    std::vector<TComPtr<ITLFrameBuffer>> held(5);
    std::set<ITLFrameBuffer*> distinct;
    for (auto& frame : held) {
        ASSERT_TRUE(stream->getNextBuffer(frame, kFrameWait));
        distinct.insert(frame.get());
    }
    EXPECT_EQ(distinct.size(), 5u);
    // A held frame keeps its driver buffer out, so 5 of the 8 are away until the frames are queued
    // again.
    EXPECT_EQ(camera->handedOutBuffers(), 5u);
    for (std::size_t i = 0; i < held.size(); ++i) {
        uint64 block = 0;
        held[i]->getBlockId(&block);
        EXPECT_EQ(block, i + 1);
        unsigned char* image = nullptr;
        unsigned int size = 0, width = 0;
        ASSERT_TRUE(held[i]->getImage(image));
        ASSERT_TRUE(held[i]->getImageSize(size));
        EXPECT_EQ(size, 128u);
        EXPECT_TRUE(held[i]->getImageWidth(width));
        EXPECT_EQ(width, 32u);
        // The expected byte is the block id plus the position, cut to 8 bits. Each frame has its
        // own pattern, and data of a later frame in a held buffer would show.
        for (unsigned int b = 0; b < size; ++b)
            ASSERT_EQ(image[b], static_cast<unsigned char>(block + b)) << "frame " << i << " byte " << b;
    }
    // Given back out of order, each exactly once.
    for (int i : {3, 0, 4, 1, 2})
        stream->queueBuffer(held[static_cast<std::size_t>(i)]);
    // The frame's driver buffer has already gone back. Queueing the same frame again must not
    // return it a second time, which badReturns would count.
    stream->queueBuffer(held[0]);
    EXPECT_EQ(camera->handedOutBuffers(), 0u);
    EXPECT_EQ(camera->badReturns(), 0u);
    EXPECT_EQ(camera->freeBuffers(), 8u);

    // Every driver buffer filled: the next frame is lost, and the driver
    // says so with the next frame.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(world.deliverFrame(*camera));
    // All 8 buffers are full and none has been given back, so the ninth frame has nowhere to go.
    EXPECT_FALSE(world.deliverFrame(*camera));
    unsigned int lost = 0;
    EXPECT_TRUE(stream->getLostFrameCount(&lost));
    EXPECT_EQ(lost, 1u);
    // The loss does not make getNextBuffer fail. It shows only in the last error, which is
    // therefore cleared beforehand.
    Vedov::setLastError(0);
    TComPtr<ITLFrameBuffer> next;
    ASSERT_TRUE(stream->getNextBuffer(next, kFrameWait));
    EXPECT_EQ(static_cast<unsigned int>(Vedov::getLastError()), 0x30000001u);
    // Events come in with a delay, so the count is polled for at most 250 times 20 ms, five
    // seconds, and the loop ends as soon as it is reached.
    for (int i = 0; i < 250 && StreamEvents::instance().count(8) < 6; ++i)
        Vedov::CThread::sleep(20);
    // Six frames were taken with getNextBuffer, five held and one after the loss. The filled
    // buffers still waiting have added no event of kind 8.
    EXPECT_EQ(StreamEvents::instance().count(8), 6u);
    EXPECT_EQ(StreamEvents::instance().count(4), 1u);
    EXPECT_TRUE(stream->acquisitionStop());
}

TEST_F(U3VStreamTest, AFrameWithoutAFrameBufferGoesBackAtOnce)
{
    TComPtr<ITLStream> stream = openStream();
    ASSERT_TRUE(stream->acquisitionStart(ITLStream::grabOneByOne));
    ASSERT_TRUE(camera->produceFrame());
    TComPtr<ITLFrameBuffer> frame;
    // A frame is there but no frame buffer was queued to carry it. The call fails, and the driver
    // buffer has to go back anyway, or each such frame would leave the driver one buffer short.
    EXPECT_FALSE(stream->getNextBuffer(frame, 1000));
    EXPECT_EQ(camera->handedOutBuffers(), 0u);
    EXPECT_EQ(camera->freeBuffers(), 8u);
    // Nothing arrives: a time-out.
    stream->queueBuffer(frameBuffer());
    // A frame buffer is queued now, so the failure comes from the missing frame alone.
    EXPECT_FALSE(stream->getNextBuffer(frame, 10));
    stream->acquisitionStop();
}

TEST_F(U3VStreamTest, DriverErrorsBecomeEventsAndTheNextFramesError)
{
    TComPtr<ITLStream> stream = openStream();
    TComPtr<ITLFrameBuffer> buffer = frameBuffer();
    stream->queueBuffer(buffer);
    ASSERT_TRUE(stream->acquisitionStart(ITLStream::grabOneByOne));
    // Reported before the frame is produced, so the error is waiting when that frame is fetched.
    ASSERT_TRUE(world.notify(*camera, 3, 41, 42));
    ASSERT_TRUE(camera->produceFrame());
    Vedov::setLastError(0);
    TComPtr<ITLFrameBuffer> frame;
    // The frame is still delivered; the driver's status 3 appears only as the last error
    // 0x30000002.
    ASSERT_TRUE(stream->getNextBuffer(frame, kFrameWait));
    EXPECT_EQ(static_cast<unsigned int>(Vedov::getLastError()), 0x30000002u);
    EXPECT_STREQ(Vedov::getErrMsg(0x30000002), "ERROR_PACKET_LOST\n");
    for (int i = 0; i < 250 && StreamEvents::instance().count(4) < 1; ++i)
        Vedov::CThread::sleep(20);
    {
        StreamEvents& e = StreamEvents::instance();
        // The inner block releases the lock before the stream is used again, because record needs
        // it for the events that follow.
        std::lock_guard<std::mutex> guard(e.lock);
        ASSERT_FALSE(e.seen.empty());
        // Channel 0, kind 4, the driver's status 3 and its two values unchanged. It is the first
        // entry because the error came before the frame.
        EXPECT_EQ(e.seen[0], (std::vector<std::uint64_t>{0, 4, 3, 41, 42}));
    }
    // The next frame is clean again.
    stream->queueBuffer(frame);
    ASSERT_TRUE(camera->produceFrame());
    Vedov::setLastError(0);
    ASSERT_TRUE(stream->getNextBuffer(frame, kFrameWait));
    // The error belongs to one frame only and is not reported again.
    EXPECT_EQ(Vedov::getLastError(), 0);
    stream->acquisitionStop();
}

TEST_F(U3VStreamTest, StoppingOneChannelLeavesTheOtherChannelsEvents)
{
    // Raises the camera's number of stream channels to 2. The device was connected before this, so
    // it is connected again to work with the new count.
    camera->write32(simSbrm + 0x1C, 2);
    device->disConnect();
    ASSERT_TRUE(device->connect());
    TComPtr<ITLStream> first = openStream(0);
    TComPtr<ITLStream> second = openStream(1);
    ASSERT_TRUE(first->acquisitionStart(ITLStream::grabOneByOne));
    ASSERT_TRUE(second->acquisitionStart(ITLStream::grabOneByOne));
    // The event callback belongs to the device and serves both channels. Stopping one stream must
    // not detach it for the other.
    ASSERT_TRUE(first->acquisitionStop());
    // The second channel still delivers its stream events.
    ASSERT_TRUE(world.notify(*camera, 2, 1, 2, 1));
    for (int i = 0; i < 250 && StreamEvents::instance().count(4) < 1; ++i)
        Vedov::CThread::sleep(20);
    EXPECT_EQ(StreamEvents::instance().count(4), 1u);
    second->acquisitionStop();
}

TEST(U3VFrameParsers, LeaderTrailerAndChunks)
{
    // Block id at offset 8, payload type at 18, timestamp at 20, width at 32 and height at 36.
    std::uint8_t leader[52] = {};
    std::uint64_t block = 77, stamp = 999;
    std::uint16_t type = 0x4000;
    std::uint32_t width = 640, height = 480;
    std::memcpy(leader + 8, &block, 8);
    std::memcpy(leader + 18, &type, 2);
    std::memcpy(leader + 20, &stamp, 8);
    std::memcpy(leader + 32, &width, 4);
    std::memcpy(leader + 36, &height, 4);
    SU3VFrameInfo info;
    ASSERT_TRUE(u3vParseLeader(leader, sizeof leader, 1000, info));
    EXPECT_EQ(info.blockId, 77u);
    EXPECT_EQ(info.timestamp, 999u);
    EXPECT_EQ(info.width, 0u);  // chunk payloads carry no size
    EXPECT_EQ(info.payloadSize, 1000u);
    // Height ends at byte 40, so 39 bytes would cut into it.
    EXPECT_FALSE(u3vParseLeader(leader, 39, 1000, info));

    std::uint8_t trailer[32] = {};
    std::uint16_t status = 5;
    std::uint64_t valid = 2000;
    std::memcpy(trailer + 16, &status, 2);
    std::memcpy(trailer + 20, &valid, 8);
    ASSERT_TRUE(u3vParseTrailer(trailer, sizeof trailer, 1000, info));
    EXPECT_EQ(info.status, 5u);
    // The valid size only ever lowers the payload size: 2000 against 1000 leaves 1000, and 600
    // below gives 600.
    EXPECT_EQ(info.payloadSize, 1000u);  // a larger valid size does not raise it
    valid = 600;
    std::memcpy(trailer + 20, &valid, 8);
    ASSERT_TRUE(u3vParseTrailer(trailer, sizeof trailer, 1000, info));
    EXPECT_EQ(info.payloadSize, 600u);

    // Two chunks of payload type 4, none of them the image.
    std::vector<std::uint8_t> payload(4 + 8 + 2 + 8);
    std::uint32_t id1 = 0x100, len1 = 4, id2 = 0x200, len2 = 2;
    std::memcpy(&payload[4], &id1, 4);
    std::memcpy(&payload[8], &len1, 4);
    std::memcpy(&payload[14], &id2, 4);
    std::memcpy(&payload[18], &len2, 4);
    std::vector<SChunkDataInfo> chunks;
    u3vParseChunks(payload.data(), static_cast<std::uint32_t>(payload.size()), 4, chunks);
    ASSERT_EQ(chunks.size(), 2u);
    // The walk begins at the end, where the last tail gives length 2 and so data at 12. From there
    // it steps back to the tail at 4, whose length 4 leads to offset 0. The last chunk is
    // therefore the first entry.
    EXPECT_EQ(chunks[0].chunkId, 0x200u);
    EXPECT_EQ(chunks[0].data, payload.data() + 12);
    EXPECT_EQ(chunks[1].chunkId, 0x100u);
    EXPECT_EQ(chunks[1].kind, 4u);
    EXPECT_EQ(chunks[1].data, payload.data());

    // The same bytes as an extended-chunk image: the first chunk is the image.
    u3vParseChunks(payload.data(), static_cast<std::uint32_t>(payload.size()), 0x4001, chunks);
    ASSERT_EQ(chunks.size(), 2u);
    // The chunk at the start of the payload is reached last, so the image is the last entry,
    // marked by kind 1 instead of 4.
    EXPECT_EQ(chunks[1].kind, 1u);
    EXPECT_EQ(chunks[0].kind, 4u);

    // A length larger than the payload stops the walk at its start.
    std::uint32_t huge = 0xFFFFFFF0;
    std::memcpy(&payload[18], &huge, 4);
    u3vParseChunks(payload.data(), static_cast<std::uint32_t>(payload.size()), 4, chunks);
    // Only 14 bytes lie before the last tail. The first chunk can be reached only through it and
    // is lost as well, and the two entries of the previous call have to be gone.
    EXPECT_TRUE(chunks.empty());
    u3vParseChunks(payload.data(), static_cast<std::uint32_t>(payload.size()), 1, chunks);
    EXPECT_TRUE(chunks.empty());

    // Empty chunks filling the payload: up to 1024 are a table, more are no
    // chunk layout and leave no table behind.
    for (std::size_t const count : {std::size_t{1024}, std::size_t{1025}, std::size_t{100000}}) {
        // Eight zero bytes read as a tail with length 0, so each step goes back by 8: 8192 bytes
        // give exactly 1024 chunks, and 8 bytes more give an empty table.
        std::vector<std::uint8_t> empties(8 * count, 0);
        u3vParseChunks(empties.data(), static_cast<std::uint32_t>(empties.size()), 4, chunks);
        EXPECT_EQ(chunks.size(), count <= 1024 ? count : 0u) << count;
    }
}

TEST_F(U3VStreamTest, ChunkFramesThroughTheStream)
{
    // Types 4 and 0x4001 contain an image and 0x4000 does not, yet all three are reported as type
    // 4.
    struct Case {
        std::uint32_t type;
        bool image;
        int reportedType;
    } const cases[] = {{4, true, 4}, {0x4001, true, 4}, {0x4000, false, 4}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.type);
        camera->setImage(16, 4, c.type);
        camera->write64(simSirm + 0x08, 256);
        TComPtr<ITLStream> stream = openStream();
        TComPtr<ITLFrameBuffer> buffer = frameBuffer();
        stream->queueBuffer(buffer);
        ASSERT_TRUE(stream->acquisitionStart(ITLStream::grabOneByOne));
        ASSERT_TRUE(camera->produceFrame());
        TComPtr<ITLFrameBuffer> frame;
        ASSERT_TRUE(stream->getNextBuffer(frame, kFrameWait));
        unsigned int count = 0;
        ASSERT_TRUE(frame->getChunDataCount(count));
        EXPECT_EQ(count, 2u);
        unsigned char* image = nullptr;
        unsigned int size = 0;
        EXPECT_EQ(frame->getImage(image), c.image);
        if (c.image) {
            ASSERT_TRUE(frame->getImageSize(size));
            // The image size is the length of its chunk and not width times height, which would be
            // 64. The 20 bytes taken off are two tails of 8 and the 4 data bytes of the second
            // chunk.
            EXPECT_EQ(size, 256u - 20u);
        }
        unsigned int width = 0;
        // Only 0x4001 gives a width; for the other two types the call has to fail.
        EXPECT_EQ(frame->getImageWidth(width), c.type == 0x4001);
        int type = 0;
        frame->getPayLoadType(&type);
        EXPECT_EQ(type, c.reportedType);
        SChunkDataInfo chunk;
        EXPECT_TRUE(frame->getChunkDataByIndex(1, chunk));
        // Two chunks have the indexes 0 and 1, so 2 is the first one out of range.
        EXPECT_FALSE(frame->getChunkDataByIndex(2, chunk));
        stream->queueBuffer(frame);
        // Stopped before the next case changes the camera's image and opens a new stream on the
        // same channel.
        stream->acquisitionStop();
    }
}
