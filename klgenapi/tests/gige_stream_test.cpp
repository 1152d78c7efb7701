// The GigE stream without a camera: packets are handed to the stream's
// packet path as the receive thread hands them over, and one loop-back
// run goes through the receive thread itself. The device's services (its
// registers, packet resend and the stream-event queue) are stood in for.
#include "klgenapi/GigEDevice.h"
#include "klgenapi/GigEFrameBuffer.h"
#include "klgenapi/GigEInterface.h"
#include "klgenapi/GigEStream.h"
#include "gvsp_packets.h"
#include "gigetest/malformed_gvsp.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace Corvane::VQGenTL;
using namespace KlgGvsp;
using Corvane::Component::TComPtr;
using Corvane::Netkit::CSockAddrIPv4;
using Corvane::Netkit::CSockDgram;
using Corvane::Vedov::getErrMsg;
using Corvane::Vedov::getLastError;
using Corvane::Vedov::setLastError;
using Corvane::Vedov::UInt64;

namespace {

TComPtr<ITLInterface> loopCard()
{
    CTLInfo info;
    info.addMeta("IP Address", "127.0.0.1");
    info.addMeta("Subnet Mask", "255.0.0.0");
    return TComPtr<ITLInterface>(CGigeInterface::CFactory().create(info));
}

struct Resend {
    UInt64 block;
    unsigned int first, last;
    bool extended;
};

// A stream whose device answers from a table and records what the stream
// asks of it.
class TestStream : public CGigeStream {
public:
    explicit TestStream(unsigned int packetSize, bool resend = true)
        : CGigeStream(0), m_packetSize(packetSize), m_resendCapable(resend)
    {
        setSocketParam(packetSize, nullptr, "127.0.0.1");
    }
    ~TestStream() override { stopThreads(); }

    std::vector<Resend> resends()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_resends;
    }
    std::vector<structStreamEventInfo> events()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    void feed(Bytes const& p) { receivePacket(p.data(), static_cast<unsigned int>(p.size())); }

    // A whole frame of payload type 1, packets in the order given (0 the
    // leader, the last id the trailer; others payload), skipping none.
    void frame(UInt64 block, Bytes const& data, std::vector<unsigned int> order = {}, bool extended = false)
    {
        unsigned int const step = m_packetSize - (extended ? 20 : 8);
        unsigned int const payloads = static_cast<unsigned int>((data.size() + step - 1) / step);
        if (order.empty())
            for (unsigned int id = 0; id <= payloads + 1; ++id)
                order.push_back(id);
        for (unsigned int id : order)
            feed(framePacket(block, data, id, extended));
    }
    Bytes framePacket(UInt64 block, Bytes const& data, unsigned int id, bool extended = false)
    {
        unsigned int const step = m_packetSize - (extended ? 20 : 8);
        unsigned int const payloads = static_cast<unsigned int>((data.size() + step - 1) / step);
        // The leader claims the image the data makes: one line of 8-bit pixels.
        if (id == 0)
            return packet(block, 0, 1, leaderBody(1, static_cast<unsigned int>(data.size()), 1, block * 1000),
                          extended);
        if (id == payloads + 1)
            return packet(block, id, 2, trailerBody(1, 20), extended);
        std::size_t const from = static_cast<std::size_t>(step) * (id - 1);
        std::size_t const to = std::min(data.size(), from + step);
        return packet(block, id, 3, Bytes(data.begin() + from, data.begin() + to), extended);
    }

protected:
    bool readDeviceRegister(unsigned int address, unsigned int* value) override
    {
        if (address == 0x0934)
            *value = m_resendCapable ? 0x4 : 0;
        else if (address == 0x0D04)
            *value = m_packetSize + 28;
        else
            *value = 0;
        return true;
    }
    bool sendPacketResend(UInt64 block, unsigned int first, unsigned int last, bool extended) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_resends.push_back({block, first, last, extended});
        return true;
    }
    void pushStreamEvent(structStreamEventInfo const& info) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(info);
    }
    void startStreamEvents() override {}
    bool stopStreamEvents() override { return false; }

private:
    unsigned int m_packetSize;
    bool m_resendCapable;
    std::mutex m_lock;
    std::vector<Resend> m_resends;
    std::vector<structStreamEventInfo> m_events;
};

struct Fixture : ::testing::Test {
    TComPtr<ITLInterface> card = loopCard();
    std::vector<TComPtr<ITLFrameBuffer>> buffers;

    void queue(CGigeStream& stream, int count, unsigned int bytes = 4096)
    {
        for (int i = 0; i < count; ++i) {
            TComPtr<ITLFrameBuffer> buffer(CGigeFrameBuffer::CFactory().create(card));
            EXPECT_TRUE(buffer->allocDataMem(bytes));
            ASSERT_TRUE(stream.queueBuffer(buffer));
            buffers.push_back(buffer);
        }
    }
    void TearDown() override
    {
        for (auto& buffer : buffers)
            buffer->freeDataMem();
    }
};

// Waits as long as a loaded machine may need; the bound only keeps a broken
// stream from hanging the run.
template <class Predicate>
bool eventually(Predicate done)
{
    for (int i = 0; i < 24000; ++i) {
        if (done())
            return true;
        Corvane::Vedov::CThread::sleep(5);
    }
    return done();
}

// The frames-ready count can run ahead of the complete frames, so a take
// may come back empty before the frame is in: try again for a while.
bool take(CGigeStream& stream, TComPtr<ITLFrameBuffer>& frame, int patienceMs = 120000)
{
    for (int waited = 0; waited < patienceMs; waited += 100)
        if (stream.getNextBuffer(frame, 100))
            return true;
    return false;
}

UInt64 blockOf(TComPtr<ITLFrameBuffer> const& buffer)
{
    UInt64 block = 0;
    buffer->getBlockId(&block);
    return block;
}

Bytes imageOf(TComPtr<ITLFrameBuffer> const& buffer)
{
    unsigned char* data = nullptr;
    unsigned int size = 0;
    if (!buffer->getImage(data) || !buffer->getImageSize(size) || !data)
        return Bytes();
    return Bytes(data, data + size);
}

using KlgGigeStream = Fixture;

TEST_F(KlgGigeStream, OutOfOrderAndRepeatedPacketsComplete)
{
    TestStream stream(108);
    queue(stream, 2);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    Bytes const data = pattern(350, 1);
    // 0 leader, 1..4 payload, 5 trailer; a repeat of 1 and an id past the
    // bitmap change nothing. (A trailer ends a frame under way: one that
    // came before anything else of its block is asked for again.)
    stream.feed(packet(3, 12000, 3, Bytes(100, 0xEE)));
    stream.frame(3, data, {3, 5, 1, 1, 0, 4, 2});
    TComPtr<ITLFrameBuffer> frame;
    ASSERT_TRUE(take(stream, frame));
    EXPECT_EQ(3u, blockOf(frame));
    EXPECT_EQ(data, imageOf(frame));
    unsigned int width = 0, height = 0;
    EXPECT_TRUE(frame->getImageWidth(width));
    EXPECT_TRUE(frame->getImageHeight(height));
    EXPECT_EQ(350u, width);
    EXPECT_EQ(1u, height);
    ASSERT_TRUE(eventually([&] { return stream.events().size() == 1; }));
    EXPECT_EQ(8u, stream.events()[0].type);
    EXPECT_EQ(1u, stream.events()[0].status);
    EXPECT_EQ(3u, stream.events()[0].value1);
    EXPECT_EQ(3000u, stream.events()[0].value2);
}

// A gap is asked for as soon as the packet after it shows it, and again
// while the packet stays away; a camera without resends is never asked.
TEST_F(KlgGigeStream, MissingPacketIsAskedForUntilItComes)
{
    for (bool capable : {true, false}) {
        SCOPED_TRACE(capable);
        TestStream stream(108, capable);
        queue(stream, 3);
        ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
        Bytes const data = pattern(350, 2);
        stream.frame(7, data, {0, 1, 2, 4, 5});
        stream.frame(8, data, {0});
        stream.frame(8, data, {1, 2});
        if (capable) {
            ASSERT_TRUE(eventually([&] { return stream.resends().size() >= 2; }));
            for (Resend const& r : stream.resends()) {
                EXPECT_EQ(7u, r.block);
                EXPECT_EQ(3u, r.first);
                EXPECT_EQ(3u, r.last);
                EXPECT_FALSE(r.extended);
            }
        }
        // The resent packet completes block 7, which leaves first.
        stream.feed(stream.framePacket(7, data, 3));
        TComPtr<ITLFrameBuffer> frame;
        ASSERT_TRUE(take(stream, frame));
        EXPECT_EQ(7u, blockOf(frame));
        EXPECT_EQ(data, imageOf(frame));
        std::size_t const asked = stream.resends().size();
        Corvane::Vedov::CThread::sleep(50);
        EXPECT_EQ(asked, stream.resends().size()) << "asked again after it came";
        if (!capable) {
            EXPECT_TRUE(stream.resends().empty());
        }
    }
}

// Without the payload size the stream cannot know where a frame ends: a
// lost trailer is not asked for, and the frame is reported lost once its
// buffer is needed.
TEST_F(KlgGigeStream, LostTrailerOfAnUnknownSizeIsReportedLost)
{
    TestStream stream(108);
    queue(stream, 2);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    Bytes const data = pattern(350, 3);
    stream.frame(7, data, {0, 1, 2, 3, 4});
    stream.frame(8, data);
    stream.frame(9, data, {0});
    setLastError(0);
    TComPtr<ITLFrameBuffer> frame;
    ASSERT_TRUE(take(stream, frame));
    EXPECT_EQ(8u, blockOf(frame));
    EXPECT_EQ(0x30000002, getLastError());
    EXPECT_STREQ("ERROR_PACKET_LOST\n", getErrMsg(0x30000002));
    ASSERT_TRUE(eventually([&] {
        for (auto const& e : stream.events())
            if (e.type == 4)
                return true;
        return false;
    }));
    for (auto const& e : stream.events())
        if (e.type == 4) {
            EXPECT_EQ(3u, e.status);
            EXPECT_EQ(7u, e.value1);
        }
    EXPECT_TRUE(stream.resends().empty());
    unsigned int lost = 0;
    EXPECT_TRUE(stream.getLostFrameCount(&lost));
    EXPECT_EQ(1u, lost);
}

// With the payload size the lost trailer and last packet are asked for
// once a newer frame overtook the frame, and their resending completes it.
TEST_F(KlgGigeStream, LostTrailerIsAskedForByThePayloadSize)
{
    TestStream stream(108);
    Bytes const data = pattern(350, 3);
    ASSERT_TRUE(stream.setPayloadSize(350));
    queue(stream, 3);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    stream.frame(7, data, {0, 1, 2, 3});
    stream.frame(8, data, {0});
    ASSERT_TRUE(eventually([&] { return !stream.resends().empty(); }));
    EXPECT_EQ(7u, stream.resends()[0].block);
    EXPECT_EQ(4u, stream.resends()[0].first);
    EXPECT_EQ(5u, stream.resends()[0].last);
    stream.frame(7, data, {5, 4});
    TComPtr<ITLFrameBuffer> frame;
    ASSERT_TRUE(take(stream, frame));
    EXPECT_EQ(7u, blockOf(frame));
    EXPECT_EQ(data, imageOf(frame));
}

// Whole frames this host dropped (its queue full) show only by the blocks
// that follow, whose leader comes first: the blocks before are skipped all
// the same, asked for whole where the camera resends, and told lost when
// they do not come.
TEST_F(KlgGigeStream, BlocksSkippedBeforeALeaderAreAskedForAndTold)
{
    for (bool capable : {true, false}) {
        SCOPED_TRACE(capable);
        TestStream stream(108, capable);
        Bytes const data = pattern(350, 4);
        ASSERT_TRUE(stream.setPayloadSize(350));
        queue(stream, 4);
        ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
        stream.frame(1, data);
        stream.frame(4, data);
        TComPtr<ITLFrameBuffer> frame;
        ASSERT_TRUE(take(stream, frame));
        EXPECT_EQ(1u, blockOf(frame));
        ASSERT_TRUE(take(stream, frame));
        EXPECT_EQ(4u, blockOf(frame));
        auto lost = [&] {
            std::set<UInt64> blocks;
            for (auto const& e : stream.events())
                if (e.type == 4)
                    blocks.insert(e.value1);
            return blocks;
        };
        ASSERT_TRUE(eventually([&] { return lost().size() >= 2; }));
        EXPECT_EQ((std::set<UInt64>{2, 3}), lost());
        std::set<UInt64> asked;
        for (Resend const& r : stream.resends())
            if (r.first == 0)
                asked.insert(r.block);
        EXPECT_EQ(capable ? (std::set<UInt64>{2, 3}) : std::set<UInt64>(), asked);
    }
}

TEST_F(KlgGigeStream, SixBlocksForFiveBuffersDropTheOldest)
{
    TestStream stream(108);
    queue(stream, 5);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    for (UInt64 block = 1; block <= 6; ++block)
        stream.frame(block, pattern(200, static_cast<unsigned int>(block)));
    setLastError(0);
    TComPtr<ITLFrameBuffer> frame;
    ASSERT_TRUE(take(stream, frame));
    EXPECT_EQ(2u, blockOf(frame));
    EXPECT_EQ(0x30000001, getLastError());
    EXPECT_STREQ("ERROR_FRAME_DROP\n", getErrMsg(0x30000001));
    ASSERT_TRUE(eventually([&] { return stream.events().size() == 2; }));
    bool dropped = false, delivered = false;
    for (auto const& e : stream.events()) {
        dropped = dropped || (e.type == 4 && e.status == 2 && e.value1 == 1);
        delivered = delivered || (e.type == 8 && e.status == 1 && e.value1 == 2);
    }
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(delivered);
    // The rest follow in order, each error reported once.
    setLastError(0);
    for (UInt64 block = 3; block <= 6; ++block) {
        ASSERT_TRUE(take(stream, frame));
        EXPECT_EQ(block, blockOf(frame));
    }
    EXPECT_EQ(0, getLastError());
}

TEST_F(KlgGigeStream, QueueLimitsAndRestarts)
{
    TestStream stream(108);
    unsigned int most = 0;
    EXPECT_TRUE(stream.getQueuedBufferMax(&most));
    EXPECT_EQ(100u, most);
    queue(stream, 100, 16);
    TComPtr<ITLFrameBuffer> extra(CGigeFrameBuffer::CFactory().create(card));
    EXPECT_FALSE(stream.queueBuffer(extra));

    // Frames go out in queue order only: another way of taking them is
    // refused rather than started as if it had been granted.
    for (ITLStream::EGrabStrategy const other : {ITLStream::grabLatestImageOnly, ITLStream::grabLatestImages}) {
        setLastError(0);
        EXPECT_FALSE(stream.acquisitionStart(other)) << other;
        EXPECT_EQ(0x10030010, getLastError()) << other;
    }
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    TComPtr<ITLFrameBuffer> frame;
    EXPECT_FALSE(stream.getNextBuffer(frame, 0));
    EXPECT_EQ(nullptr, frame.get());

    ASSERT_TRUE(stream.acquisitionStop());
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    stream.frame(4, pattern(16, 4));
    EXPECT_FALSE(take(stream, frame, 300));
    EXPECT_TRUE(stream.queueBuffer(extra));
}

// A packet size the stream cannot carry a payload packet in refuses the
// start instead of running on and ignoring every payload packet.
TEST_F(KlgGigeStream, InvalidPacketSizeRefusesTheStart)
{
    for (unsigned int const size : {0u, 20u}) {
        TestStream stream(size);
        queue(stream, 1, 16);
        EXPECT_FALSE(stream.acquisitionStart(ITLStream::grabOneByOne)) << "packet size " << size;
    }
}

TEST_F(KlgGigeStream, ExtendedIdsCarryWideBlockIds)
{
    TestStream stream(120);
    queue(stream, 3);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    UInt64 const block = 0x100000007ull;
    Bytes const data = pattern(250, 5);
    stream.frame(block, data, {0, 1, 3, 4}, true);
    stream.frame(block + 1, data, {0}, true);
    ASSERT_TRUE(eventually([&] { return !stream.resends().empty(); }));
    EXPECT_EQ(block, stream.resends()[0].block);
    EXPECT_EQ(2u, stream.resends()[0].first);
    EXPECT_TRUE(stream.resends()[0].extended);
    stream.feed(stream.framePacket(block, data, 2, true));
    TComPtr<ITLFrameBuffer> frame;
    ASSERT_TRUE(take(stream, frame));
    EXPECT_EQ(block, blockOf(frame));
    EXPECT_EQ(data, imageOf(frame));
}

TEST_F(KlgGigeStream, SmallBufferGrowsByOneMebibyte)
{
    TestStream stream(108);
    queue(stream, 1, 100);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    Bytes const data = pattern(350, 6);
    stream.frame(2, data);
    TComPtr<ITLFrameBuffer> frame;
    ASSERT_TRUE(take(stream, frame));
    EXPECT_EQ(data, imageOf(frame));
    EXPECT_EQ(100u + 1048576u, dynamic_cast<CGigeFrameBuffer*>(frame.get())->getAllocatedSize());
}

// A payload far past the buffer grows it to cover the packet (in whole
// steps), and one past what 12000 packets carry is dropped.
TEST_F(KlgGigeStream, FarPayloadGrowsToCoverItAndNoFurther)
{
    TestStream stream(1008);
    queue(stream, 2, 100);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    stream.feed(packet(5, 0, 1, leaderBody(1, 1, 1, 0)));
    stream.feed(packet(5, 3000, 3, Bytes(1000, 0x5A)));
    auto* const buffer = dynamic_cast<CGigeFrameBuffer*>(buffers[0].get());
    EXPECT_EQ(100u + 3u * 1048576u, buffer->getAllocatedSize());
    EXPECT_EQ(0x5A, buffer->getDataPointer()[1000u * 2999 + 999]);
    // Growth stops at what 12000 packets of the channel carry.
    TestStream narrow(28);
    Fixture::queue(narrow, 1, 16);
    ASSERT_TRUE(narrow.acquisitionStart(ITLStream::grabOneByOne));
    narrow.feed(packet(5, 11999, 3, Bytes(20, 1)));
    auto* const small = dynamic_cast<CGigeFrameBuffer*>(buffers.back().get());
    EXPECT_EQ(20u * 12000, small->getAllocatedSize());
    EXPECT_EQ(1, small->getDataPointer()[20u * 11998 + 19]);
}

TEST_F(KlgGigeStream, RuntsAndOversizedPacketsAreSkipped)
{
    TestStream stream(108);
    queue(stream, 1);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    Bytes const data = pattern(150, 7);
    // A leader that ends before its height, a trailer without its payload
    // type, a payload longer than a packet of the channel: none counts.
    Bytes leader = stream.framePacket(9, data, 0);
    leader.resize(8 + 20);
    stream.feed(leader);
    stream.feed(packet(9, 3, 2, Bytes(2, 0)));
    Bytes longPayload = stream.framePacket(9, data, 1);
    longPayload.resize(109, 0xFF);
    stream.feed(longPayload);
    stream.feed(Bytes(5, 0x01));
    stream.frame(9, data, {1, 2, 3});
    TComPtr<ITLFrameBuffer> frame;
    EXPECT_FALSE(take(stream, frame, 300));
    stream.feed(stream.framePacket(9, data, 0));
    ASSERT_TRUE(take(stream, frame));
    EXPECT_EQ(data, imageOf(frame));
}

// A packet that never comes is asked for a bounded number of times, then
// its frame is reported lost; the requests never pile up past their bound.
TEST_F(KlgGigeStream, ResendRequestsStayBounded)
{
    TestStream stream(108);
    queue(stream, 4, 256);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    Bytes const data = pattern(150, 8);
    for (UInt64 block = 1; block <= 3; ++block)
        stream.frame(block, data, {0, 2, 3});
    ASSERT_TRUE(eventually([&] {
        unsigned int lost = 0;
        stream.getLostFrameCount(&lost);
        return lost == 3;
    }));
    std::map<UInt64, unsigned int> asks;
    for (Resend const& r : stream.resends()) {
        EXPECT_EQ(1u, r.first);
        EXPECT_EQ(1u, r.last);
        ++asks[r.block];
    }
    ASSERT_EQ(3u, asks.size());
    for (auto const& a : asks) {
        EXPECT_GE(a.second, 2u) << a.first;
        EXPECT_LE(a.second, GigeCore::ResendSettings().maxAsks) << a.first;
    }
    std::size_t const asked = stream.resends().size();
    Corvane::Vedov::CThread::sleep(100);
    EXPECT_EQ(asked, stream.resends().size()) << "asked again after the frames were lost";
}

// A leader that claims more image than the frame brought (a forged one
// from the camera's own address, or a damaged one) never makes a good
// frame: it is reported as an image error and the next frame goes out.
TEST_F(KlgGigeStream, LeaderThatDisagreesIsNeverAGoodFrame)
{
    struct Case {
        char const* what;
        unsigned int width, height, pixelFormat;
    } const cases[] = {
        {"forged 4294967280 x 4294967280", 4294967280u, 4294967280u, 0x01080001},
        {"one line more than came", 150, 2, 0x01080001},
        {"16-bit pixels over 8-bit data", 150, 1, 0x01100007},
        {"wraps to a small product", 65536, 65536, 0x01200000},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        TestStream stream(108);
        ASSERT_TRUE(stream.setPayloadSize(150));
        queue(stream, 2, 150);
        ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
        Bytes const data = pattern(150, 4);
        Bytes leader = leaderBody(1, c.width, c.height, 0);
        put32(leader, 12, c.pixelFormat);
        stream.feed(packet(7, 0, 1, leader));
        stream.frame(7, data, {1, 2, 3});
        stream.frame(8, data);
        TComPtr<ITLFrameBuffer> frame;
        ASSERT_TRUE(take(stream, frame));
        EXPECT_EQ(8u, blockOf(frame));
        EXPECT_EQ(data, imageOf(frame));
        ASSERT_TRUE(eventually([&] {
            for (auto const& e : stream.events())
                if (e.type == 4)
                    return true;
            return false;
        }));
        for (auto const& e : stream.events())
            if (e.type == 4) {
                EXPECT_EQ(7u, e.value1);
                EXPECT_EQ(4u, e.status);
            }
    }
}

// Packets that cannot be part of any frame, mixed into a stream of good
// frames, cost no frame and raise no loss: they neither open frames nor
// move the block sequence.
TEST_F(KlgGigeStream, PacketsThatCannotBelongDisturbNothing)
{
    TestStream stream(108);
    ASSERT_TRUE(stream.setPayloadSize(300));
    queue(stream, 4, 300);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    std::uint64_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned int>(seed >> 33);
    };
    // Each: a block id far from the stream's and a kind that no frame has.
    auto junk = [&](UInt64 near) {
        UInt64 const block = 1 + (near + 1000 + next() % 60000) % 65535;
        switch (next() % 7) {
        case 0: return packet(block, next() % 4, 5 + next() % 10, Bytes(40, 0x11));   // unknown format
        case 1: return packet(block, 1 + next() % 100, 1, leaderBody(1, 10, 30, 0));  // leader with a packet id
        case 2: return packet(block, 4 + next() % 1000, 3, Bytes(20, 0x22));          // beyond the frame
        case 3: return packet(block, 1, 3, Bytes());                                  // payload without data
        case 4: return packet(block, 0, 1, Bytes(10, 0));                             // leader cut short
        case 5: return packet(block, 2, 3, Bytes(20, 0), false, 0x800C);              // "gone" nobody asked about
        default: return packet(block, 1, 3, Bytes(20, 0), true);                      // the other id width
        }
    };
    Bytes const data = pattern(300, 6);
    unsigned int const frames = 40;
    unsigned int delivered = 0;
    for (UInt64 block = 1; block <= frames; ++block) {
        for (unsigned int id = 0; id <= 4; ++id) {
            stream.feed(junk(block));
            stream.feed(stream.framePacket(block, data, id));
        }
        TComPtr<ITLFrameBuffer> frame;
        while (stream.getNextBuffer(frame, 0)) {
            EXPECT_EQ(data, imageOf(frame));
            ++delivered;
            stream.queueBuffer(frame);
        }
    }
    TComPtr<ITLFrameBuffer> frame;
    while (delivered < frames && take(stream, frame)) {
        EXPECT_EQ(data, imageOf(frame));
        ++delivered;
        stream.queueBuffer(frame);
    }
    EXPECT_EQ(frames, delivered);
    unsigned int lost = 0;
    stream.getLostFrameCount(&lost);
    EXPECT_EQ(0u, lost);
    for (auto const& e : stream.events())
        EXPECT_NE(4u, e.type) << "block " << e.value1 << " status " << e.status;
    // A stalled test thread may leave a real frame's gap open past the
    // reorder window; a stray packet never makes anything be asked for.
    for (auto const& r : stream.resends())
        EXPECT_TRUE(r.block >= 1 && r.block <= frames) << "asked for stray block " << r.block;
}

// Each malformed kind sprayed into a stream, then stopped: every frame
// handed out is the camera's, only frames sprayed into are told lost (never
// one handed out whole), and every frame after the spray comes whole.
TEST_F(KlgGigeStream, MalformedSprayLeavesLaterFramesWhole)
{
    Bytes const data = pattern(3072, 6);
    UInt64 const sprayTo = 12, frames = 30;
    for (GigeTest::MalformedKind const& kind : GigeTest::malformedKinds(static_cast<std::uint32_t>(data.size()))) {
        SCOPED_TRACE(kind.what);
        TestStream stream(520);
        ASSERT_TRUE(stream.setPayloadSize(3072));
        queue(stream, 4, 3072);
        ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
        std::mt19937 random(7);
        std::set<UInt64> whole;
        auto takeReady = [&](int patienceMs) {
            TComPtr<ITLFrameBuffer> frame;
            while (patienceMs > 0 ? take(stream, frame, patienceMs) : stream.getNextBuffer(frame, 0)) {
                EXPECT_EQ(data, imageOf(frame)) << "block " << blockOf(frame);
                whole.insert(blockOf(frame));
                stream.queueBuffer(frame);
                if (whole.count(frames))
                    break;
            }
        };
        for (UInt64 block = 1; block <= frames; ++block) {
            for (unsigned int id = 0; id <= 7; ++id) {
                stream.feed(stream.framePacket(block, data, id));
                if (block < sprayTo)
                    stream.feed(kind.make(static_cast<std::uint32_t>(block), random));
            }
            takeReady(0);
        }
        if (!whole.count(frames))
            takeReady(120000);
        stream.acquisitionStop();
        for (UInt64 block = sprayTo; block <= frames; ++block)
            EXPECT_EQ(1u, whole.count(block)) << "block " << block << " after the spray";
        for (auto const& e : stream.events())
            if (e.type == 4) {
                EXPECT_LT(e.value1, sprayTo) << "status " << e.status;
                EXPECT_EQ(0u, whole.count(e.value1)) << "block " << e.value1 << " handed out, then told lost";
            }
    }
}

TEST_F(KlgGigeStream, ChunkFramesThroughTheStream)
{
    TestStream stream(108);
    queue(stream, 1);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    // An image chunk of 100 bytes and a chunk of 4, each with its trailer.
    Bytes data = pattern(100, 9);
    Bytes tail(8);
    put32(tail, 0, 0x617D18DB);
    put32(tail, 4, 100);
    data.insert(data.end(), tail.begin(), tail.end());
    data.insert(data.end(), {1, 2, 3, 4});
    put32(tail, 0, 0x12345678);
    put32(tail, 4, 4);
    data.insert(data.end(), tail.begin(), tail.end());
    stream.feed(packet(6, 0, 1, leaderBody(4, 0, 0, 0)));
    stream.feed(packet(6, 1, 3, Bytes(data.begin(), data.begin() + 100)));
    stream.feed(packet(6, 2, 3, Bytes(data.begin() + 100, data.end())));
    stream.feed(packet(6, 3, 2, trailerBody(4, static_cast<unsigned int>(data.size()))));
    TComPtr<ITLFrameBuffer> frame;
    ASSERT_TRUE(take(stream, frame));
    unsigned int count = 0;
    ASSERT_TRUE(frame->getChunDataCount(count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(pattern(100, 9), imageOf(frame));
}

// The receive thread on a loop-back socket: frames sent as datagrams.
TEST_F(KlgGigeStream, ReceiveThreadAssemblesDatagrams)
{
    CSockDgram sink, source;
    CSockAddrIPv4 const local("127.0.0.1", 0);
    ASSERT_EQ(0, sink.Open(&local));
    ASSERT_EQ(0, source.Open(&local));
    CSockAddrIPv4 bound;
    sink.GetLocalAddr(&bound);
    CSockAddrIPv4 const to("127.0.0.1", bound.GetPort());

    TestStream stream(1008);
    ASSERT_TRUE(stream.setDeviceObject(nullptr, card));
    ASSERT_TRUE(stream.setSocketParam(1008, &sink, "127.0.0.1"));
    queue(stream, 4, 8192);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    UInt64 block = 0;
    for (unsigned int n = 1; n <= 3; ++n) {
        Bytes const data = pattern(5000, n);
        TComPtr<ITLFrameBuffer> frame;
        for (bool taken = false; !taken;) {
            ++block;
            unsigned int lostBefore = 0;
            stream.getLostFrameCount(&lostBefore);
            auto const start = std::chrono::steady_clock::now();
            for (unsigned int id = 0; id <= 6; ++id) {
                Bytes const p = stream.framePacket(block, data, id);
                source.Send(reinterpret_cast<char const*>(p.data()), static_cast<unsigned int>(p.size()), &to);
            }
            // A frame this thread took longer to send than the receiver
            // waits for a frame's next packet (held back on a busy machine)
            // may rightly be given up: it goes again as the next block.
            bool const slow = std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(500);
            bool givenUp = false;
            for (int waited = 0; waited < 120000 && !taken && !givenUp; waited += 100) {
                taken = stream.getNextBuffer(frame, 100);
                unsigned int lost = 0;
                stream.getLostFrameCount(&lost);
                givenUp = !taken && slow && lost > lostBefore;
            }
            ASSERT_TRUE(taken || givenUp) << "block " << block;
        }
        EXPECT_EQ(block, blockOf(frame));
        EXPECT_EQ(data, imageOf(frame));
    }
}

// Frame buffers filled by hand: chunk walks and the readers' answers.
struct ChunkCase {
    char const* name;
    unsigned int payloadType;
    Bytes data;
    bool parsed;
    unsigned int chunks;
    bool image;
    unsigned int imageSize;
};

Bytes withTrailer(Bytes data, unsigned int id, unsigned int length)
{
    Bytes tail(8);
    put32(tail, 0, id);
    put32(tail, 4, length);
    data.insert(data.end(), tail.begin(), tail.end());
    return data;
}

TEST_F(KlgGigeStream, FrameBufferChunkWalk)
{
    Bytes const imageThenChunk = withTrailer(withTrailer(pattern(1000, 1), 0xA, 1000), 0xB, 0);
    Bytes extended = withTrailer(pattern(1000, 1), 0xA, 1000);
    extended = withTrailer(Bytes(extended.begin(), extended.end()), 0, 0);
    Bytes ext4001 = withTrailer(pattern(1000, 2), 0x1, 1000);
    Bytes chunk8 = pattern(8, 3);
    ext4001.insert(ext4001.end(), chunk8.begin(), chunk8.end());
    ext4001 = withTrailer(ext4001, 0x2, 8);
    ChunkCase const cases[] = {
        {"image chunk", 4, withTrailer(withTrailer(pattern(64, 4), 0x617D18DB, 64), 0x99, 0), true, 2, true, 64},
        {"no image chunk", 4, withTrailer(pattern(64, 4), 0x1234, 64), true, 1, false, 0},
        {"0x4001", 0x4001, ext4001, true, 2, true, 1000},
        {"0x4002", 0x4002, ext4001, true, 2, false, 0},
        {"length past the start", 4, withTrailer(withTrailer(pattern(10, 5), 0x1, 500), 0x617D18DB, 0), false, 1, true,
         0},
        {"runt", 4, Bytes(5, 0), false, 0, false, 0},
    };
    for (ChunkCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CGigeFrameBuffer buffer(card);
        ASSERT_TRUE(buffer.allocDataMem(static_cast<unsigned int>(c.data.size())));
        std::memcpy(buffer.getDataPointer(), c.data.data(), c.data.size());
        SFrameDescription description = {};
        description.payloadType = c.payloadType;
        description.size = static_cast<unsigned int>(c.data.size());
        buffer.setFrameDescription(description);
        EXPECT_EQ(c.parsed, buffer.parseChunkData());
        unsigned int count = 99;
        EXPECT_TRUE(buffer.getChunDataCount(count));
        EXPECT_EQ(c.chunks, count);
        unsigned char* image = nullptr;
        unsigned int size = 0;
        EXPECT_EQ(c.image, buffer.getImage(image));
        EXPECT_EQ(c.image, buffer.getImageSize(size));
        if (c.image && c.imageSize > 0) {
            EXPECT_EQ(c.imageSize, size);
            EXPECT_EQ(buffer.getDataPointer(), image);
        }
        int type = 0;
        EXPECT_TRUE(buffer.getPayLoadType(&type));
        EXPECT_EQ(4, type);
        SChunkDataInfo chunk;
        EXPECT_EQ(c.chunks > 0, buffer.getChunkDataByIndex(0, chunk));
        EXPECT_FALSE(buffer.getChunkDataByIndex(c.chunks, chunk));
        buffer.freeDataMem();
        EXPECT_EQ(0u, buffer.getAllocatedSize());
    }
}

TEST_F(KlgGigeStream, FrameBufferPlainImageAndFactories)
{
    CGigeFrameBuffer buffer(card);
    EXPECT_FALSE(buffer.driverMode());
    unsigned int width = 7;
    EXPECT_FALSE(buffer.getImageWidth(width));
    EXPECT_FALSE(buffer.parseChunkData());
    unsigned int count = 0;
    EXPECT_FALSE(buffer.getChunDataCount(count));
    // A caller that gives nowhere to write is refused, not followed.
    EXPECT_FALSE(buffer.getFrameStatus(nullptr));
    EXPECT_FALSE(buffer.getImageTimeStamp(nullptr));
    EXPECT_FALSE(buffer.getBlockId(nullptr));
    EXPECT_FALSE(buffer.getPayLoadType(nullptr));
    // A card that is not a GigE card makes no frame buffer.
    EXPECT_EQ(nullptr, CGigeFrameBuffer::CFactory().create(TComPtr<ITLInterface>()));
    ITLStream* const stream = CGigeStream::CFactory().create(3);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(3, dynamic_cast<CGigeStream*>(stream)->getChannelIndex());
    EXPECT_EQ(1, stream->getVersion().revision);
    stream->destroy();
}

}  // namespace
