// The GigE frame buffer, GVSP reception, the camera's channels, the
// filter-driver client and the stream in driver mode. Buffer, client and
// driver-mode tests run anywhere (the simulated filter driver stands in for
// the kernel's); the GigEStream* tests run beside gvcamsim
// (tools/gvcamsim-netns) and skip elsewhere.

#include "gevkit/GigEDevice.h"
#include "gevkit/GigEDriverClient.h"
#include "gevkit/GigEInterface.h"
#include "gevkit/GigEStream.h"
#include "platform/drivers/gigefilter/SimGigEFilter.h"
#include "gigetest/gvcamsim_peer.h"
#include "gigetest/link_loss.h"
#include "gigetest/malformed_gvsp.h"
#include "infrakit/tests/log_capture.h"

#include "Component/ComponentHelper.h"
#include "Component/Factory.h"
#include "Netkit/Sock.h"
#include "Netkit/SockAddr.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"

#include <algorithm>
#include <iterator>
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" GENTL_API void initGevkitComponentLibrary();

using namespace Corvane;
using namespace Corvane::VQGenTL;
using Component::TComPtr;
using GigEFilterSim::CSimGigEFilterDriver;

namespace {

// How long a test waits for a frame that must come: only a broken stream
// waits it out, so a loaded machine is never mistaken for one.
constexpr unsigned kFrameWait = 60000;

template <class Factory>
Factory* factory(char const* interfaceId)
{
    Component::IClient* client = nullptr;
    Component::IFactoryUnknown* f = Component::Detail::CComponentHelper::getComponentFactory(
        interfaceId, Component::ClassID("Gevkit"), Vedov::CString(""), client);
    return dynamic_cast<Factory*>(f);
}

template <class T>
TComPtr<T> hold(T* object)
{
    return TComPtr<T>(object, nullptr);
}

CTLInfo cardRecord(std::string const& ip, std::string const& mac)
{
    CTLInfo card;
    card.addMeta("Description", "veth");
    card.addMeta("MAC", mac);
    card.addMeta("IP Address", ip);
    card.addMeta("Subnet Mask", "255.255.255.0");
    card.addMeta("Default Gateway", "0.0.0.0");
    return card;
}

TComPtr<ITLInterface> makeCard(std::string const& ip, std::string const& mac)
{
    initGevkitComponentLibrary();
    return hold(factory<ITLInterface::IFactory>(ITLInterface::interfaceId())->create(cardRecord(ip, mac)));
}

// Frame memory belongs to the buffer's owner: every test gives it back.
std::vector<TComPtr<ITLFrameBuffer>>& madeBuffers()
{
    static std::vector<TComPtr<ITLFrameBuffer>> made;
    return made;
}

TComPtr<ITLFrameBuffer> makeBuffer(TComPtr<ITLInterface> const& card, unsigned int bytes)
{
    TComPtr<ITLFrameBuffer> b = hold(factory<ITLFrameBuffer::IFactory>(ITLFrameBuffer::interfaceId())->create(card));
    if (bytes)
        b->allocDataMem(bytes);
    madeBuffers().push_back(b);
    return b;
}

void freeBuffers()
{
    for (auto& b : madeBuffers())
        b->freeDataMem();
    madeBuffers().clear();
}

CGigeFrameBuffer* gige(TComPtr<ITLFrameBuffer> const& b) { return dynamic_cast<CGigeFrameBuffer*>(b.get()); }

void put16(std::vector<unsigned char>& v, std::uint32_t x)
{
    v.push_back(static_cast<unsigned char>(x >> 8));
    v.push_back(static_cast<unsigned char>(x));
}
void put32(std::vector<unsigned char>& v, std::uint32_t x)
{
    put16(v, x >> 16);
    put16(v, x);
}
void put64(std::vector<unsigned char>& v, std::uint64_t x)
{
    put32(v, static_cast<std::uint32_t>(x >> 32));
    put32(v, static_cast<std::uint32_t>(x));
}

// GVSP packets as a camera sends them.
struct Gvsp {
    bool extended = false;
    // The image the leaders claim.
    std::uint32_t width = 64, height = 48, pixelFormat = 0x01080001;
    std::vector<unsigned char> header(std::uint16_t status, std::uint64_t block, int format, std::uint32_t id) const
    {
        std::vector<unsigned char> p;
        put16(p, status);
        if (extended) {
            put16(p, 0);
            p.push_back(static_cast<unsigned char>(0x80 | format));
            p.push_back(0);
            put16(p, 0);
            put64(p, block);
            put32(p, id);
        } else {
            put16(p, static_cast<std::uint32_t>(block));
            p.push_back(static_cast<unsigned char>(format));
            p.push_back(static_cast<unsigned char>(id >> 16));
            put16(p, id);
        }
        return p;
    }
    std::vector<unsigned char> leader(std::uint64_t block, std::uint16_t status = 0, std::uint32_t type = 1,
                                      std::uint64_t stamp = 0x1122334455667788ull) const
    {
        std::vector<unsigned char> p = header(status, block, 1, 0);
        put16(p, 0);
        put16(p, type);
        put64(p, stamp);
        put32(p, pixelFormat);
        put32(p, width);
        put32(p, height);
        put32(p, 0);
        put32(p, 0);
        put32(p, 0);
        return p;
    }
    std::vector<unsigned char> payload(std::uint64_t block, std::uint32_t id, std::size_t bytes,
                                       unsigned char fill) const
    {
        std::vector<unsigned char> p = header(0, block, 3, id);
        p.insert(p.end(), bytes, fill);
        return p;
    }
    std::vector<unsigned char> trailer(std::uint64_t block, std::uint32_t id, std::uint32_t type = 1,
                                       std::uint32_t chunkLength = 0) const
    {
        std::vector<unsigned char> p = header(0, block, 2, id);
        put16(p, 0);
        put16(p, type);
        if (type == 4) {
            put32(p, chunkLength);
        } else {
            put32(p, 48);
            if (type & 0x4000) {
                put32(p, chunkLength);
                put32(p, 0);
            }
        }
        return p;
    }
};

struct EventLog {
    struct Event {
        unsigned int channel;
        int kind;
        int status;
        std::uint64_t block;
        std::uint64_t stamp;
    };
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<Event> seen;
    void onStream(unsigned int channel, EStackEventType kind, EStackStreamEventStatus status, uint64 block,
                  uint64 stamp)
    {
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back({channel, kind, status, block, stamp});
        arrived.notify_all();
    }
    std::vector<Event> get()
    {
        std::lock_guard<std::mutex> guard(lock);
        return seen;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        seen.clear();
    }
    // Waits until n events of the kind came; the bound only keeps a lost
    // event from hanging the run.
    void awaitKind(int kind, std::size_t n)
    {
        std::unique_lock<std::mutex> guard(lock);
        arrived.wait_for(guard, std::chrono::seconds(120), [&] {
            return static_cast<std::size_t>(
                       std::count_if(seen.begin(), seen.end(), [&](Event const& e) { return e.kind == kind; })) >= n;
        });
    }
    // Waits until n events came; the bound only keeps a lost event from
    // hanging the run (a loaded machine may take seconds to deliver one).
    std::vector<Event> await(std::size_t n)
    {
        std::unique_lock<std::mutex> guard(lock);
        arrived.wait_for(guard, std::chrono::seconds(120), [&] { return seen.size() >= n; });
        return seen;
    }
};

// A chunk payload: pieces in order, each followed by its trailer (id, length).
std::vector<unsigned char> chunkPayload(std::vector<std::pair<std::uint32_t, std::vector<unsigned char>>> const& pieces)
{
    std::vector<unsigned char> out;
    for (auto const& piece : pieces) {
        out.insert(out.end(), piece.second.begin(), piece.second.end());
        put32(out, piece.first);
        put32(out, static_cast<std::uint32_t>(piece.second.size()));
    }
    return out;
}

}  // namespace

// ---- frame buffer ------------------------------------------------------------------------------

TEST(GevkitFrameBuffer, ImageFrameAndEmptyBuffer)
{
    TComPtr<ITLInterface> card = makeCard("127.0.0.1", "02:00:00:00:00:10");
    TComPtr<ITLFrameBuffer> b = makeBuffer(card, 0);
    Vedov::CVersion version = b->getVersion();
    EXPECT_STREQ("GevkitStream", version.name);
    EXPECT_EQ(2016, version.buildYear);
    EXPECT_EQ(3, version.buildMonth);
    EXPECT_EQ(30, version.buildDay);
    unsigned int width = 7, size = 0;
    EXPECT_FALSE(b->getImageWidth(width));
    EXPECT_FALSE(b->getImageHeight(width));
    EXPECT_EQ(7u, width);
    EXPECT_FALSE(gige(b)->parseChunks());
    ASSERT_TRUE(b->allocDataMem(100));
    unsigned char* memory = nullptr;
    gige(b)->getDataPointer(memory);
    ASSERT_NE(nullptr, memory);
    SFrameInfo info = {0x0100, 0xABCDEF, 42, 1, 100, 64, 48};
    gige(b)->setFrameInfo(info);
    unsigned char* image = nullptr;
    EXPECT_TRUE(b->getImage(image));
    EXPECT_EQ(memory, image);
    EXPECT_TRUE(b->getImageSize(size));
    EXPECT_EQ(100u, size);
    unsigned int status = 0;
    uint64 stamp = 0, block = 0;
    EXPECT_TRUE(b->getFrameStatus(&status));
    EXPECT_TRUE(b->getImageTimeStamp(&stamp));
    EXPECT_TRUE(b->getBlockId(&block));
    EXPECT_EQ(0x0100u, status);
    EXPECT_EQ(0xABCDEFu, stamp);
    EXPECT_EQ(42u, block);
    EXPECT_TRUE(b->getImageWidth(width));
    EXPECT_EQ(64u, width);
    unsigned int count = 0;
    EXPECT_FALSE(b->getChunDataCount(count));
    // Other payload types have no image.
    info.payloadType = 2;
    gige(b)->setFrameInfo(info);
    EXPECT_FALSE(b->getImage(image));
    EXPECT_FALSE(b->getImageSize(size));
    EXPECT_TRUE(b->freeDataMem());
    gige(b)->getDataPointer(memory);
    EXPECT_EQ(nullptr, memory);
    freeBuffers();
}

TEST(GevkitFrameBuffer, ChunkWalks)
{
    TComPtr<ITLInterface> card = makeCard("127.0.0.1", "02:00:00:00:00:10");
    std::vector<unsigned char> image(40, 0x11), frameId(8, 0x22), other(12, 0x33);
    struct Case {
        char const* name;
        std::uint32_t type;
        std::vector<std::pair<std::uint32_t, std::vector<unsigned char>>> pieces;
        bool hasImage;
        std::vector<unsigned int> kinds;  // from the end of the payload
    } const cases[] = {
        {"chunk frame with image", 4, {{0x617D18DB, image}, {0x101, frameId}}, true, {4, 1}},
        {"chunk frame without image", 4, {{0x200, other}, {0x101, frameId}}, false, {4, 4}},
        {"extended chunk", 0x4001, {{0x5, image}, {0x101, frameId}}, true, {4, 1}},
    };
    for (auto const& c : cases) {
        std::vector<unsigned char> payload = chunkPayload(c.pieces);
        TComPtr<ITLFrameBuffer> b = makeBuffer(card, static_cast<unsigned int>(payload.size()));
        unsigned char* memory = nullptr;
        gige(b)->getDataPointer(memory);
        std::memcpy(memory, payload.data(), payload.size());
        SFrameInfo info = {0, 1, 1, c.type, static_cast<std::uint32_t>(payload.size()), 0, 0};
        gige(b)->setFrameInfo(info);
        ASSERT_TRUE(gige(b)->parseChunks()) << c.name;
        int type = 0;
        b->getPayLoadType(&type);
        EXPECT_EQ(4, type) << c.name;
        unsigned int count = 0;
        ASSERT_TRUE(b->getChunDataCount(count)) << c.name;
        ASSERT_EQ(c.kinds.size(), count) << c.name;
        for (unsigned int i = 0; i < count; ++i) {
            SChunkDataInfo piece;
            ASSERT_TRUE(b->getChunkDataByIndex(i, piece));
            EXPECT_EQ(c.kinds[i], piece.kind) << c.name << " piece " << i;
        }
        SChunkDataInfo none;
        EXPECT_FALSE(b->getChunkDataByIndex(count, none)) << c.name;
        unsigned char* data = nullptr;
        unsigned int size = 0;
        EXPECT_EQ(c.hasImage, b->getImage(data)) << c.name;
        EXPECT_EQ(c.hasImage, b->getImageSize(size)) << c.name;
        if (c.hasImage) {
            EXPECT_EQ(memory, data) << c.name;
            EXPECT_EQ(40u, size) << c.name;
        }
    }
    freeBuffers();
}

TEST(GevkitFrameBuffer, MalformedTrailersStayInsideTheFrame)
{
    TComPtr<ITLInterface> card = makeCard("127.0.0.1", "02:00:00:00:00:10");
    struct Case {
        char const* name;
        std::vector<unsigned char> payload;
        std::uint32_t claimedSize;
        unsigned int pieces;
    };
    std::vector<unsigned char> tooLong(16, 0);
    put32(tooLong, 0x101);
    put32(tooLong, 1000);  // more than the frame holds
    std::vector<unsigned char> shortRest = {1, 2, 3};
    std::vector<unsigned char> valid = chunkPayload({{0x101, std::vector<unsigned char>(8, 1)}});
    shortRest.insert(shortRest.end(), valid.begin(), valid.end());
    std::vector<unsigned char> small(8, 0);
    Case const cases[] = {
        {"length beyond the frame", tooLong, static_cast<std::uint32_t>(tooLong.size()), 0},
        {"three bytes before the first trailer", shortRest, static_cast<std::uint32_t>(shortRest.size()), 1},
        {"size above the buffer", small, 0x7FFFFFF0u, 1},
    };
    for (auto const& c : cases) {
        TComPtr<ITLFrameBuffer> b = makeBuffer(card, static_cast<unsigned int>(c.payload.size()));
        unsigned char* memory = nullptr;
        gige(b)->getDataPointer(memory);
        std::memcpy(memory, c.payload.data(), c.payload.size());
        SFrameInfo info = {0, 1, 1, 4, c.claimedSize, 0, 0};
        gige(b)->setFrameInfo(info);
        gige(b)->parseChunks();
        unsigned int count = 99;
        ASSERT_TRUE(b->getChunDataCount(count)) << c.name;
        EXPECT_EQ(c.pieces, count) << c.name;
        for (unsigned int i = 0; i < count; ++i) {
            SChunkDataInfo piece;
            b->getChunkDataByIndex(i, piece);
            EXPECT_GE(piece.data, memory) << c.name;
            EXPECT_LE(piece.data + piece.length, memory + c.payload.size()) << c.name;
        }
    }
    freeBuffers();
}

// ---- filter-driver client ------------------------------------------------------------------------

namespace {

struct Calls {
    std::mutex lock;
    std::vector<std::pair<int, std::uint32_t>> seen;  // (which, status)
    static void first(std::uint64_t, SGigEDriverStreamEvent const* e, void* context)
    {
        Calls* c = static_cast<Calls*>(context);
        std::lock_guard<std::mutex> guard(c->lock);
        c->seen.push_back({1, e->status});
    }
    static void second(std::uint64_t, SGigEDriverStreamEvent const* e, void* context)
    {
        Calls* c = static_cast<Calls*>(context);
        std::lock_guard<std::mutex> guard(c->lock);
        c->seen.push_back({2, e->status});
    }
};

}  // namespace

TEST(GevkitDriverClient, RequestsAndNotifications)
{
    // Without a driver every request fails.
    IGigEDriverDevice* none = setGigEDriverDevice(nullptr);
    unsigned char mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::uint64_t handle = 0;
    EXPECT_FALSE(isDriverInstalled(mac));
    EXPECT_FALSE(bindFilter(mac, 5000, &handle));
    setGigEDriverDevice(none);

    CSimGigEFilterDriver driver;
    driver.addCard(mac);
    EXPECT_FALSE(isDriverInstalled(nullptr));
    EXPECT_EQ(0u, driver.requests(IOCTL_GIGE_IS_INSTALLED));
    EXPECT_TRUE(isDriverInstalled(mac));
    unsigned char other[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
    EXPECT_FALSE(isDriverInstalled(other));

    EXPECT_FALSE(setStreamEventCallback(0x51, &Calls::first, nullptr));
    ASSERT_TRUE(bindFilter(nullptr, 0x1234, &handle));
    std::vector<unsigned char> bound = driver.lastBindInput();
    EXPECT_EQ(std::vector<unsigned char>({0, 0, 0, 0, 0, 0, 0x34, 0x12}), bound);
    // The same filter bound twice: both entries are called, in list order.
    std::uint64_t again = 0;
    ASSERT_TRUE(bindFilter(mac, 0x1234, &again));
    ASSERT_EQ(handle, again);
    Calls calls;
    ASSERT_TRUE(setStreamEventCallback(handle, &Calls::first, &calls));
    driver.notify(handle, 3, 10, 20, 0);
    driver.notify(handle, 2, 10, 20, 0, 1);  // the word that must be zero is not
    driver.notify(0x7777, 2, 10, 20, 0);     // nobody has this handle
    ASSERT_EQ(1u, calls.seen.size());
    EXPECT_EQ(std::make_pair(1, 3u), calls.seen[0]);
    // Only the first entry with the handle takes a callback.
    ASSERT_TRUE(setStreamEventCallback(handle, &Calls::second, &calls));
    driver.notify(handle, 4, 10, 20, 0);
    ASSERT_EQ(2u, calls.seen.size());
    EXPECT_EQ(std::make_pair(2, 4u), calls.seen[1]);
    // The driver keeps the filter for the second bind; the first entry goes.
    EXPECT_TRUE(unbindFilter(handle));
    driver.notify(handle, 3, 10, 20, 0);
    EXPECT_EQ(2u, calls.seen.size());

    EXPECT_FALSE(unbindFilter(0));
    EXPECT_FALSE(setFilterInfo(handle, nullptr));
    EXPECT_FALSE(releaseDataItem(handle, 0));
    EXPECT_EQ(0u, driver.requests(IOCTL_GIGE_RELEASE_DATA_ITEM));
    EXPECT_FALSE(getDataItem(0, 10, &handle));
    driver.failCode(IOCTL_GIGE_START_FILTER);
    EXPECT_FALSE(startFilter(handle, 0));
    driver.failCode(0);
    ASSERT_TRUE(setStreamEventCallback(handle, &Calls::second, &calls));
    EXPECT_TRUE(unbindFilter(handle));
    // Unbound: its callback is gone with its entry, and the driver refuses a third unbind.
    EXPECT_FALSE(setStreamEventCallback(handle, nullptr, nullptr));
    EXPECT_FALSE(unbindFilter(handle));

    // A filter the driver has but the client's list lacks unbinds all the same.
    unsigned char input[8] = {0, 0, 0, 0, 0, 0, 0x99, 0x00};
    std::uint64_t foreign = 0;
    ASSERT_TRUE(driver.control(IOCTL_GIGE_BIND_FILTER, input, sizeof input, &foreign, sizeof foreign));
    EXPECT_TRUE(unbindFilter(foreign));
}

// ---- stream in driver mode --------------------------------------------------------------------------

namespace {

class DriverStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver.addCard(mac);
        card = makeCard("127.0.0.1", "00:11:22:33:44");
        CTLInfo camera;
        camera.addMeta("IP Address", "127.0.0.1");
        device = hold(factory<ITLDevice::IFactory>(ITLDevice::interfaceId())->create(camera, card));
        device->attachStreamEvent(ITLDevice::StreamEventProc(&EventLog::onStream, &events));
        raw = hold(factory<ITLStream::IFactory>(ITLStream::interfaceId())->create(0));
        stream = dynamic_cast<CGigeStream*>(raw.get());
        ASSERT_NE(nullptr, stream);
        ASSERT_TRUE(stream->setDeviceObject(dynamic_cast<CGigeDevice*>(device.get()), card));
        ASSERT_TRUE(stream->driverMode());
        stream->setSocket(nullptr, 1416, Vedov::CString("127.0.0.1"));
        stream->setPayloadSize(payloadBytes);
    }
    void TearDown() override { freeBuffers(); }

    // A frame of three payload packets of 100 bytes each, filled with its block's low byte.
    void sendFrame(std::uint64_t block)
    {
        Gvsp g;
        auto send = [&](std::vector<unsigned char> const& p) { driver.deliver(0, p.data(), p.size()); };
        send(g.leader(block, 0, 1, block * 1000));
        for (std::uint32_t id = 1; id <= 3; ++id)
            send(g.payload(block, id, 100, static_cast<unsigned char>(block)));
        send(g.trailer(block, 4));
    }

    unsigned char mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x00};
    unsigned int payloadBytes = 300;
    CSimGigEFilterDriver driver{8};
    EventLog events;
    TComPtr<ITLInterface> card;
    TComPtr<ITLDevice> device;
    TComPtr<ITLStream> raw;
    CGigeStream* stream = nullptr;
};

}  // namespace

TEST_F(DriverStream, StartTellsTheDriverAndFramesComeWithoutCopy)
{
    LogCapture log(2);
    TComPtr<ITLFrameBuffer> a = makeBuffer(card, 300), b = makeBuffer(card, 300), c = makeBuffer(card, 300);
    unsigned char* memory = reinterpret_cast<unsigned char*>(1);
    gige(a)->getDataPointer(memory);
    EXPECT_EQ(nullptr, memory);  // driver memory: nothing allocated
    unsigned int size = 0;
    gige(a)->getBufferSize(size);
    EXPECT_EQ(300u, size);
    ASSERT_TRUE(raw->queueBuffer(a));
    ASSERT_TRUE(raw->queueBuffer(b));
    ASSERT_TRUE(raw->acquisitionStart(ITLStream::grabOneByOne));
    EXPECT_NE(std::string::npos, log.text().find("device mac address error 00:11:22:33:44")) << log.text();
    EXPECT_EQ(std::vector<unsigned char>({0, 0x11, 0x22, 0x33, 0x44, 0, 0, 0}), driver.lastBindInput());
    SFilterInfo info = driver.lastFilterInfo();
    EXPECT_EQ(2u, info.bufferCount);
    EXPECT_EQ(300u, info.payloadSize);
    EXPECT_EQ(0u, info.channel);
    EXPECT_EQ(dynamic_cast<CGigeDevice*>(device.get())->getLocalPort(), info.controlPort);
    ASSERT_TRUE(raw->queueBuffer(c));
    EXPECT_EQ(2u, driver.lastFilterInfo().bufferCount);

    sendFrame(7);
    TComPtr<ITLFrameBuffer> got;
    ASSERT_TRUE(raw->getNextBuffer(got, kFrameWait));
    EXPECT_EQ(a.get(), got.get());
    unsigned char* image = nullptr;
    ASSERT_TRUE(got->getImage(image));
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(7, image[i]) << i;
    uint64 block = 0, stamp = 0;
    got->getBlockId(&block);
    got->getImageTimeStamp(&stamp);
    EXPECT_EQ(7u, block);
    EXPECT_EQ(7000u, stamp);
    unsigned int width = 0;
    EXPECT_TRUE(got->getImageWidth(width));
    EXPECT_EQ(64u, width);
    EXPECT_EQ(1u, driver.outstanding());
    // The driver's memory is not the buffer's to free.
    EXPECT_TRUE(got->freeDataMem());
    unsigned char* still = nullptr;
    gige(got)->getDataPointer(still);
    EXPECT_EQ(image, still);
    // Given back once by its queueBuffer, never twice.
    raw->queueBuffer(got);
    EXPECT_EQ(0u, driver.outstanding());
    EXPECT_EQ(1u, driver.released());
    raw->queueBuffer(got);
    EXPECT_EQ(1u, driver.released());
    EXPECT_EQ(0u, driver.badReleases());
    // Nothing within the time-out.
    EXPECT_FALSE(raw->getNextBuffer(got, 20));
    // The frame was told to the device's listeners. Awaited before the stop:
    // a stop empties the queue of events its thread has not yet told.
    auto seen = events.await(1);
    ASSERT_GE(seen.size(), 1u);
    EXPECT_EQ(8, seen[0].kind);
    EXPECT_EQ(7u, seen[0].block);
    EXPECT_TRUE(raw->acquisitionStop());
}

TEST_F(DriverStream, ConsumerHoldingFiveFramesReleasesFiveItems)
{
    std::vector<TComPtr<ITLFrameBuffer>> pool;
    for (int i = 0; i < 6; ++i) {
        pool.push_back(makeBuffer(card, 300));
        raw->queueBuffer(pool.back());
    }
    ASSERT_TRUE(raw->acquisitionStart(ITLStream::grabOneByOne));
    std::vector<TComPtr<ITLFrameBuffer>> held;
    for (std::uint64_t block = 1; block <= 5; ++block) {
        sendFrame(block);
        TComPtr<ITLFrameBuffer> got;
        ASSERT_TRUE(raw->getNextBuffer(got, kFrameWait)) << block;
        held.push_back(got);
    }
    EXPECT_EQ(5u, driver.outstanding());
    // Every held frame still reads its own bytes.
    for (std::size_t i = 0; i < held.size(); ++i) {
        unsigned char* image = nullptr;
        ASSERT_TRUE(held[i]->getImage(image));
        EXPECT_EQ(static_cast<unsigned char>(i + 1), image[299]);
    }
    for (auto& b : held)
        raw->queueBuffer(b);
    std::vector<std::uint64_t> released = driver.releasedItems();
    EXPECT_EQ(5u, released.size());
    EXPECT_EQ(5u, std::set<std::uint64_t>(released.begin(), released.end()).size());
    EXPECT_EQ(0u, driver.badReleases());

    // Frames held at the stop go back before the unbind.
    sendFrame(6);
    TComPtr<ITLFrameBuffer> kept;
    ASSERT_TRUE(raw->getNextBuffer(kept, kFrameWait));
    raw->acquisitionStop();
    EXPECT_EQ(0u, driver.outstanding());
    EXPECT_EQ(0u, driver.reclaimed());
}

TEST_F(DriverStream, EmptyQueueLeavesTheItemForTheNextQueueBuffer)
{
    ASSERT_TRUE(raw->acquisitionStart(ITLStream::grabOneByOne));
    sendFrame(3);
    TComPtr<ITLFrameBuffer> got;
    EXPECT_FALSE(raw->getNextBuffer(got, 1000));
    EXPECT_EQ(1u, driver.outstanding());
    raw->queueBuffer(makeBuffer(card, 300));
    EXPECT_EQ(0u, driver.outstanding());
    EXPECT_EQ(1u, driver.released());
    raw->acquisitionStop();
}

TEST_F(DriverStream, DriverErrorsBecomeEventsAndTheLastError)
{
    raw->queueBuffer(makeBuffer(card, 300));
    raw->queueBuffer(makeBuffer(card, 300));
    ASSERT_TRUE(raw->acquisitionStart(ITLStream::grabOneByOne));
    std::uint64_t handle = driver.lastHandle();
    driver.notify(handle, 3, 9, 900, 0);
    sendFrame(10);
    Vedov::setLastError(0);
    TComPtr<ITLFrameBuffer> got;
    ASSERT_TRUE(raw->getNextBuffer(got, kFrameWait));
    EXPECT_EQ(0x30000002, Vedov::getLastError());
    EXPECT_STREQ("ERROR_PACKET_LOST\n", Vedov::getErrMsg(0x30000002));
    auto seen = events.await(2);
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(4, seen[0].kind);
    EXPECT_EQ(3, seen[0].status);
    EXPECT_EQ(9u, seen[0].block);
    EXPECT_EQ(8, seen[1].kind);
    EXPECT_EQ(10u, seen[1].block);

    // An unknown status is posted and makes the earlier error current again.
    driver.notify(handle, 5, 11, 0, 0);
    raw->queueBuffer(got);
    sendFrame(11);
    Vedov::setLastError(0);
    ASSERT_TRUE(raw->getNextBuffer(got, kFrameWait));
    EXPECT_EQ(0x30000002, Vedov::getLastError());
    seen = events.await(4);
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ(4, seen[2].kind);
    EXPECT_EQ(5, seen[2].status);

    // Notifications racing the stop are handled whole or not at all.
    std::atomic<bool> go(true);
    std::thread racer([&] {
        while (go)
            driver.notify(handle, 4, 12, 0, 0);
    });
    Vedov::CThread::sleep(5);
    raw->acquisitionStop();
    go = false;
    racer.join();
    EXPECT_EQ(0u, driver.outstanding());
}

TEST_F(DriverStream, FailedDescriptionOrStartUnbinds)
{
    for (std::uint32_t code : {std::uint32_t(IOCTL_GIGE_SET_FILTER_INFO), std::uint32_t(IOCTL_GIGE_START_FILTER),
                               std::uint32_t(IOCTL_GIGE_BIND_FILTER)}) {
        driver.failCode(code);
        unsigned int unbinds = driver.requests(IOCTL_GIGE_UNBIND_FILTER);
        EXPECT_FALSE(raw->acquisitionStart(ITLStream::grabOneByOne)) << std::hex << code;
        unsigned int expected = code == IOCTL_GIGE_BIND_FILTER ? 0u : 1u;
        EXPECT_EQ(unbinds + expected, driver.requests(IOCTL_GIGE_UNBIND_FILTER)) << std::hex << code;
    }
    driver.failCode(0);
    unsigned int lost = 77;
    EXPECT_TRUE(raw->getLostFrameCount(&lost));
}

// ---- beside gvcamsim: reception, channels, packet size ---------------------------------------------

namespace {

class GigEStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GvcamsimPeer::present())
            GTEST_SKIP() << "runs beside gvcamsim (tools/gvcamsim-netns)";
        GvcamsimPeer::ctl("fault clear");
        GvcamsimPeer::ctl("clear");
        GvcamsimPeer::ctl("pace rate");
        card = makeCard(GvcamsimPeer::hostIp(), "02:00:00:00:00:01");
        ASSERT_TRUE(card->discoveryDeviceList());
        std::vector<CTLInfo> found;
        card->getDeviceList(found);
        ASSERT_EQ(1u, found.size());
        device = hold(factory<ITLDevice::IFactory>(ITLDevice::interfaceId())->create(found[0], card));
        ASSERT_TRUE(device->connect());
        device->attachStreamEvent(ITLDevice::StreamEventProc(&EventLog::onStream, &events));
    }
    void TearDown() override
    {
        freeBuffers();
        if (GvcamsimPeer::present())
            GvcamsimPeer::ctl("fault clear");
    }

    TComPtr<ITLStream> openStream(unsigned short channel)
    {
        TComPtr<ITLStream> s = hold(factory<ITLStream::IFactory>(ITLStream::interfaceId())->create(channel));
        EXPECT_TRUE(device->openStreamChannel(s, channel)) << Vedov::getErrMsg(Vedov::getLastError());
        return s;
    }

    bool writeReg(std::uint32_t address, std::uint32_t value)
    {
        return dynamic_cast<CGigeDevice*>(device.get())->writeRegisterHost(address, value);
    }
    std::uint32_t readReg(std::uint32_t address)
    {
        std::uint32_t v = 0;
        dynamic_cast<CGigeDevice*>(device.get())->readRegisterHost(address, v);
        return v;
    }

    // Takes the frames and queues them again until the camera has sent them
    // all and nothing came for a while; tells of each its block id and
    // whether every step-th byte of it is the simulator's.
    // Takes the stream's frames and queues them again until the camera has
    // sent them all and the stream holds none: a frame waiting for re-sent
    // packets may become whole long after the camera stopped (behind a
    // front frame that waited as long), and is taken then. The bound on
    // the waits after that only keeps a frame that is never closed from
    // hanging the run; the caller finds it untold.
    void receiveAll(TComPtr<ITLStream> const& s, std::uint32_t payload, unsigned int width, std::uint32_t step,
                    std::function<void(uint64, bool)> const& onFrame)
    {
        CGigeStream* const stream = dynamic_cast<CGigeStream*>(s.get());
        TComPtr<ITLFrameBuffer> got;
        for (int emptyAfterStop = 0; emptyAfterStop < 40;) {
            if (!s->getNextBuffer(got, 3000)) {
                if (GvcamsimPeer::ctl("acquisition") == "stopped" && (!stream->holdsFrames() || ++emptyAfterStop >= 40))
                    break;
                continue;
            }
            uint64 block = 0;
            got->getBlockId(&block);
            unsigned char* image = nullptr;
            got->getImage(image);
            unsigned int size = 0;
            got->getImageSize(size);
            bool same = image && size == payload;
            for (std::uint32_t at = block % step; same && at < payload; at += step)
                same = image[at] == GvcamsimPeer::patternByte(block, at % width, at / width);
            onFrame(block, same);
            s->queueBuffer(got);
        }
    }

    void inject(TComPtr<ITLStream> const& s, std::vector<unsigned char> const& p)
    {
        dynamic_cast<CGigeStream*>(s.get())->onPacket(p.data(), static_cast<unsigned int>(p.size()));
    }

    TComPtr<ITLInterface> card;
    TComPtr<ITLDevice> device;
    EventLog events;
};

}  // namespace

TEST_F(GigEStream, OpenNegotiatesTheMtu1500PacketSize)
{
    TComPtr<ITLStream> s = openStream(0);
    CGigeStream* stream = dynamic_cast<CGigeStream*>(s.get());
    EXPECT_EQ(1416u, stream->packetSize());
    EXPECT_EQ(0x40000000u | 1444u, readReg(0x0D04));
    if (GvcamsimPeer::canControl()) {
        EXPECT_EQ("1", GvcamsimPeer::count("testpacket"));
    }
    EXPECT_TRUE(device->closeStreamChannel(s));
    EXPECT_EQ(0u, readReg(0x0D00));
}

#if !defined(_WIN32)
// Frames a program still holds keep a stream alive after its channel is
// closed. The handle number of the closed socket goes to the next socket
// the process opens; the stream must not go on reading it.
TEST_F(GigEStream, ClosedChannelReadsNoLaterSocket)
{
    TComPtr<ITLStream> s = openStream(0);
    ASSERT_TRUE(s->acquisitionStart(ITLStream::grabOneByOne));
    ASSERT_TRUE(s->acquisitionStop());
    ASSERT_TRUE(device->closeStreamChannel(s));

    // One of these takes the closed socket's number.
    std::vector<int> sockets;
    std::vector<sockaddr_in> addresses;
    for (int i = 0; i < 16; ++i) {
        int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
        socklen_t length = sizeof a;
        ASSERT_EQ(0, ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length));
        sockets.push_back(fd);
        addresses.push_back(a);
    }
    // A receive thread still running would come round from its wait (a
    // fifth of a second) to the new socket meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    int const sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    unsigned int const each = 8;
    for (sockaddr_in const& a : addresses)
        for (unsigned int k = 0; k < each; ++k)
            ::sendto(sender, "x", 1, 0, reinterpret_cast<sockaddr const*>(&a), sizeof a);
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        unsigned int got = 0;
        pollfd p{sockets[i], POLLIN, 0};
        char byte = 0;
        while (got < each && ::poll(&p, 1, 5000) == 1 && ::recv(sockets[i], &byte, 1, 0) == 1)
            ++got;
        EXPECT_EQ(each, got) << "socket " << sockets[i];
        ::close(sockets[i]);
    }
    ::close(sender);
}
#endif

// Run with a link MTU of its own (GEVKIT_MTU_CASE "9000" or "9000/1500":
// the card's MTU and, after the slash, the camera end's).
TEST_F(GigEStream, MtuNegotiation)
{
    std::string mtuCase = GvcamsimPeer::env("GEVKIT_MTU_CASE");
    if (mtuCase.empty() || !GvcamsimPeer::canControl())
        GTEST_SKIP() << "needs a link of its own MTU";
    // The card is known by its hardware address, as the card list gives it.
    FILE* pipe = popen("ip -o link show host0", "r");
    ASSERT_NE(nullptr, pipe);
    char line[512] = "";
    std::string text;
    while (std::fgets(line, sizeof line, pipe))
        text += line;
    pclose(pipe);
    std::size_t at = text.find("link/ether ");
    ASSERT_NE(std::string::npos, at) << text;
    std::string mac = text.substr(at + 11, 17);
    card = makeCard(GvcamsimPeer::hostIp(), mac);
    ASSERT_TRUE(card->discoveryDeviceList());
    std::vector<CTLInfo> found;
    card->getDeviceList(found);
    ASSERT_EQ(1u, found.size());
    device = hold(factory<ITLDevice::IFactory>(ITLDevice::interfaceId())->create(found[0], card));
    ASSERT_TRUE(device->connect());
    GvcamsimPeer::ctl("clear");
    TComPtr<ITLStream> s = openStream(0);
    bool pathNarrower = mtuCase.find('/') != std::string::npos;
    EXPECT_EQ(pathNarrower ? 1416u : 8916u, dynamic_cast<CGigeStream*>(s.get())->packetSize());
    EXPECT_EQ(0x40000000u | (pathNarrower ? 1444u : 8944u), readReg(0x0D04));
    EXPECT_EQ(pathNarrower ? "11" : "1", GvcamsimPeer::count("testpacket-request"));
    device->closeStreamChannel(s);
}

TEST_F(GigEStream, RefusedOrSilentTestPackets)
{
    if (!GvcamsimPeer::canControl())
        GTEST_SKIP() << "needs the simulator's control socket";
    struct Case {
        char const* fault;
        char const* requests;
    } const cases[] = {
        // The first test's write is refused: the search stops with the fallback 1472.
        {"fault refuse-scps-test on", "0"},
        // No test packet within 30 ms fails each test; the search runs down until
        // the camera refuses a packet size below its minimum (16 + 28 bytes).
        {"fault no-test-packets on", "6"},
    };
    for (auto const& c : cases) {
        GvcamsimPeer::ctl("fault clear");
        GvcamsimPeer::ctl("clear");
        GvcamsimPeer::ctl(c.fault);
        TComPtr<ITLStream> s = hold(factory<ITLStream::IFactory>(ITLStream::interfaceId())->create(0));
        ASSERT_TRUE(device->openStreamChannel(s, 0)) << c.fault;
        EXPECT_EQ(1416u, dynamic_cast<CGigeStream*>(s.get())->packetSize()) << c.fault;
        EXPECT_EQ(0x40000000u | 1444u, readReg(0x0D04)) << c.fault;
        EXPECT_EQ(c.requests, GvcamsimPeer::count("testpacket-request")) << c.fault;
        device->closeStreamChannel(s);
    }
}

TEST_F(GigEStream, ReassemblyEdgeCases)
{
    TComPtr<ITLStream> s = openStream(0);
    ASSERT_TRUE(s->setPayloadSize(5000));
    std::vector<TComPtr<ITLFrameBuffer>> pool;
    for (int i = 0; i < 3; ++i) {
        pool.push_back(makeBuffer(card, 5000));
        ASSERT_TRUE(s->queueBuffer(pool.back()));
    }
    ASSERT_TRUE(s->acquisitionStart(ITLStream::grabOneByOne));
    Gvsp g;
    g.width = 10;
    g.height = 1;
    std::size_t full = 1416 - 8;

    // Leader, payloads 2 before 1, a duplicate, payload 3 short, trailer.
    Gvsp line = g;
    line.width = static_cast<std::uint32_t>(2 * full + 100);
    inject(s, line.leader(5));
    inject(s, g.payload(5, 2, full, 0xB2));
    inject(s, g.payload(5, 1, full, 0xB1));
    inject(s, g.payload(5, 1, full, 0xEE));
    inject(s, g.payload(5, 3, 100, 0xB3));
    inject(s, g.trailer(5, 4));
    TComPtr<ITLFrameBuffer> got;
    ASSERT_TRUE(s->getNextBuffer(got, kFrameWait));
    unsigned int size = 0;
    ASSERT_TRUE(got->getImageSize(size));
    EXPECT_EQ(2 * full + 100, size);
    unsigned char* image = nullptr;
    ASSERT_TRUE(got->getImage(image));
    EXPECT_EQ(0xB1, image[0]);
    EXPECT_EQ(0xB1, image[full - 1]);
    EXPECT_EQ(0xB2, image[full]);
    EXPECT_EQ(0xB3, image[2 * full + 99]);
    auto seen = events.await(1);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(8, seen[0].kind);
    EXPECT_EQ(5u, seen[0].block);
    EXPECT_EQ(0x1122334455667788u, seen[0].stamp);
    s->queueBuffer(got);

    // Packet 2 of block 6 missing: asked for once the reorder window has
    // passed (the swapped pair of block 5 came within it and is never asked for).
    inject(s, g.leader(6));
    inject(s, g.payload(6, 1, full, 1));
    inject(s, g.payload(6, 3, 10, 3));
    inject(s, g.trailer(6, 4));
    if (GvcamsimPeer::canControl()) {
        std::string unavailable = "0";
        for (int i = 0; i < 12000 && unavailable == "0"; ++i) {
            Vedov::CThread::sleep(10);
            unavailable = GvcamsimPeer::count("unavailable");
        }
        // A request is asked again when its answer is slow to come (a busy
        // machine); what counts is which packets were asked for, in order.
        std::string asked;
        std::string previous;
        std::istringstream requests(GvcamsimPeer::ctl("resends"));
        for (std::string request; requests >> request; previous = request)
            if (request != previous)
                asked += (asked.empty() ? "" : " ") + request;
        EXPECT_EQ("0/6/2-2", asked);
    } else {
        Vedov::CThread::sleep(300);
    }
    // The camera never sent block 6, so it answers that packet 2 is not
    // available: that frame is lost at once, and the next one comes.
    inject(s, g.leader(7));
    inject(s, g.payload(7, 1, 10, 7));
    inject(s, g.trailer(7, 2));
    Vedov::setLastError(0);
    ASSERT_TRUE(s->getNextBuffer(got, kFrameWait));
    uint64 block = 0;
    got->getBlockId(&block);
    EXPECT_EQ(7u, block);
    if (GvcamsimPeer::canControl()) {
        EXPECT_EQ(0x30000002, Vedov::getLastError());
        seen = events.await(3);
        ASSERT_EQ(3u, seen.size());
        int lost = 0;
        for (auto const& e : seen)
            lost += e.kind == 4 && e.status == 3 && e.block == 6;
        EXPECT_EQ(1, lost);
    }
    s->acquisitionStop();
}

TEST_F(GigEStream, RecyclingLostFramesAndDamage)
{
    TComPtr<ITLStream> s = openStream(0);
    s->setPayloadSize(2000);
    for (int i = 0; i < 3; ++i)
        s->queueBuffer(makeBuffer(card, 2000));
    ASSERT_TRUE(s->acquisitionStart(ITLStream::grabOneByOne));
    Gvsp g;
    g.width = 10;
    g.height = 5;
    auto frame = [&](std::uint64_t block, std::uint16_t status) {
        inject(s, g.leader(block, status));
        inject(s, g.payload(block, 1, 50, 1));
        inject(s, g.trailer(block, 2));
    };
    // Three buffers, four frames, nobody takes them: the fourth recycles the first.
    for (std::uint64_t block = 1; block <= 4; ++block)
        frame(block, 0);
    unsigned int lost = 0;
    s->getLostFrameCount(&lost);
    EXPECT_EQ(1u, lost);
    Vedov::setLastError(0);
    TComPtr<ITLFrameBuffer> got;
    ASSERT_TRUE(s->getNextBuffer(got, kFrameWait));
    EXPECT_EQ(0x30000001, Vedov::getLastError());
    EXPECT_STREQ("ERROR_FRAME_DROP\n", Vedov::getErrMsg(0x30000001));
    uint64 block = 0;
    got->getBlockId(&block);
    EXPECT_EQ(2u, block);
    auto seen = events.await(2);
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(4, seen[0].kind + seen[1].kind - 8);  // one error event and one frame event
    bool dropSeen = false;
    for (auto const& e : seen)
        dropSeen = dropSeen || (e.kind == 4 && e.status == 2 && e.block == 1);
    EXPECT_TRUE(dropSeen);
    s->queueBuffer(got);
    s->acquisitionStop();

    // A damaged leader: once all its packets are in, the frame is an image
    // error and the next frame goes out first.
    for (int i = 0; i < 3; ++i)
        s->queueBuffer(makeBuffer(card, 2000));
    ASSERT_TRUE(s->acquisitionStart(ITLStream::grabOneByOne));
    frame(20, 0x8001);
    frame(21, 0);
    Vedov::setLastError(0);
    ASSERT_TRUE(s->getNextBuffer(got, kFrameWait));
    EXPECT_EQ(0x30000003, Vedov::getLastError());
    got->getBlockId(&block);
    EXPECT_EQ(21u, block);
    s->acquisitionStop();
    // Stopped: no frame, after the time-out.
    EXPECT_FALSE(s->getNextBuffer(got, 30));

    // The queue holds 100 buffers.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(s->queueBuffer(makeBuffer(card, 16))) << i;
    EXPECT_FALSE(s->queueBuffer(makeBuffer(card, 16)));
    s->acquisitionStop();
}

TEST_F(GigEStream, ExtendedIdsAndAnUnusablePacketSize)
{
    TComPtr<ITLStream> s = openStream(0);
    // So many packets would be needed that start warns, but still starts.
    s->setPayloadSize((1416 - 20) * 12000);
    Vedov::setLastError(0);
    s->queueBuffer(makeBuffer(card, 4000));
    ASSERT_TRUE(s->acquisitionStart(ITLStream::grabOneByOne));
    EXPECT_EQ(0x2000000F, Vedov::getLastError());
    Gvsp g;
    g.extended = true;
    g.width = 10;
    g.height = 3;
    std::uint64_t block = 0x100000000ull;
    inject(s, g.leader(block));
    inject(s, g.payload(block, 1, 30, 9));
    inject(s, g.payload(block, 70000, 30, 9));  // beyond the packet ids kept: dropped
    inject(s, g.trailer(block, 2));
    TComPtr<ITLFrameBuffer> got;
    ASSERT_TRUE(s->getNextBuffer(got, kFrameWait));
    uint64 id = 0;
    got->getBlockId(&id);
    EXPECT_EQ(block, id);
    unsigned int size = 0;
    got->getImageSize(size);
    EXPECT_EQ(30u, size);
    s->acquisitionStop();
}

// A leader that claims more image than the frame brought (forged from the
// camera's own address, or damaged) never makes a good frame: it is an
// image error, and the next frame goes out.
TEST_F(GigEStream, LeaderThatDisagreesIsNeverAGoodFrame)
{
    struct Case {
        char const* what;
        std::uint32_t width, height, pixelFormat;
    } const cases[] = {
        {"forged 4294967280 x 4294967280", 4294967280u, 4294967280u, 0x01080001},
        {"one line more than came", 100, 2, 0x01080001},
        {"16-bit pixels over 8-bit data", 100, 1, 0x01100007},
        {"wraps to a small product", 65536, 65536, 0x01200000},
    };
    TComPtr<ITLStream> s = openStream(0);
    s->setPayloadSize(100);
    std::uint64_t block = 1;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 2; ++i)
            s->queueBuffer(makeBuffer(card, 100));
        {
            std::lock_guard<std::mutex> guard(events.lock);
            events.seen.clear();
        }
        ASSERT_TRUE(s->acquisitionStart(ITLStream::grabOneByOne));
        Gvsp g;
        g.width = c.width;
        g.height = c.height;
        g.pixelFormat = c.pixelFormat;
        inject(s, g.leader(block));
        inject(s, g.payload(block, 1, 100, 0x66));
        inject(s, g.trailer(block, 2));
        Gvsp good;
        good.width = 100;
        good.height = 1;
        inject(s, good.leader(block + 1));
        inject(s, good.payload(block + 1, 1, 100, 0x77));
        inject(s, good.trailer(block + 1, 2));
        TComPtr<ITLFrameBuffer> got;
        ASSERT_TRUE(s->getNextBuffer(got, kFrameWait));
        uint64 id = 0;
        got->getBlockId(&id);
        EXPECT_EQ(block + 1, id);
        auto seen = events.await(2);
        int errors = 0;
        for (auto const& e : seen)
            if (e.kind == 4) {
                ++errors;
                EXPECT_EQ(block, e.block);
                EXPECT_EQ(4, e.status);
            }
        EXPECT_EQ(1, errors);
        s->acquisitionStop();
        block += 2;
    }
}

// Packets that cannot be part of any frame, mixed into a stream of good
// frames, cost no frame and raise no loss: they neither open frames nor
// move the block sequence.
TEST_F(GigEStream, PacketsThatCannotBelongDisturbNothing)
{
    TComPtr<ITLStream> s = openStream(0);
    std::size_t const full = 1416 - 8;
    s->setPayloadSize(static_cast<unsigned int>(2 * full));
    for (int i = 0; i < 4; ++i)
        s->queueBuffer(makeBuffer(card, static_cast<unsigned int>(2 * full)));
    ASSERT_TRUE(s->acquisitionStart(ITLStream::grabOneByOne));
    std::uint64_t seed = 777;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(seed >> 33);
    };
    Gvsp g;
    g.width = static_cast<std::uint32_t>(full);
    g.height = 2;
    Gvsp wide = g;
    wide.extended = true;
    // Each: a block id far from the stream's and a kind that no frame has.
    auto junk = [&](std::uint64_t near) {
        std::uint64_t const block = 1 + (near + 1000 + next() % 60000) % 65535;
        std::vector<unsigned char> p;
        switch (next() % 7) {
        case 0:
            p = g.payload(block, next() % 4, 40, 0x11);
            p[4] = static_cast<unsigned char>(5 + next() % 10);  // unknown format
            return p;
        case 1:
            p = g.leader(block);
            p[7] = static_cast<unsigned char>(1 + next() % 100);  // a leader with a packet id
            return p;
        case 2: return g.payload(block, 4 + next() % 1000, 20, 0x22);  // beyond the frame
        case 3: return g.payload(block, 1, 0, 0);                      // a payload without data
        case 4:
            p = g.leader(block);
            p.resize(18);  // a leader cut short
            return p;
        case 5:
            p = g.payload(block, 2, 20, 0);
            p[0] = 0x80;
            p[1] = 0x0C;  // "gone", nobody asked
            return p;
        default: return wide.payload(block, 1, 20, 0);  // the other id width
        }
    };
    unsigned int const frames = 40;
    unsigned int delivered = 0;
    auto takeReady = [&](unsigned int wait) {
        TComPtr<ITLFrameBuffer> got;
        while (s->getNextBuffer(got, wait)) {
            unsigned int size = 0;
            got->getImageSize(size);
            EXPECT_EQ(2 * full, size);
            ++delivered;
            s->queueBuffer(got);
        }
    };
    for (std::uint64_t block = 1; block <= frames; ++block) {
        auto const fill = static_cast<unsigned char>(block);
        std::vector<std::vector<unsigned char>> const packets{g.leader(block), g.payload(block, 1, full, fill),
                                                              g.payload(block, 2, full, fill), g.trailer(block, 3)};
        for (auto const& p : packets) {
            inject(s, junk(block));
            inject(s, p);
        }
        takeReady(0);
    }
    for (int i = 0; i < 20 && delivered < frames; ++i)
        takeReady(100);
    EXPECT_EQ(frames, delivered);
    unsigned int lost = 0;
    s->getLostFrameCount(&lost);
    EXPECT_EQ(0u, lost);
    for (auto const& e : events.get())
        EXPECT_NE(4, e.kind) << "block " << e.block << " status " << e.status;
    s->acquisitionStop();
}

// Each malformed kind sprayed into a stream, then stopped: every frame
// handed out is the camera's size, only frames sprayed into are told lost
// (never one handed out whole), and every frame after the spray comes whole.
TEST_F(GigEStream, MalformedSprayLeavesLaterFramesWhole)
{
    Gvsp g;
    std::uint32_t const image = g.width * g.height, full = 1416 - 8;
    std::uint64_t const sprayTo = 12, frames = 30;
    for (GigeTest::MalformedKind const& kind : GigeTest::malformedKinds(g.width)) {
        SCOPED_TRACE(kind.what);
        events.clear();
        TComPtr<ITLStream> s = openStream(0);
        s->setPayloadSize(image);
        for (int i = 0; i < 4; ++i)
            s->queueBuffer(makeBuffer(card, image));
        ASSERT_TRUE(s->acquisitionStart(ITLStream::grabOneByOne));
        std::mt19937 random(7);
        std::set<std::uint64_t> whole;
        auto takeReady = [&](unsigned int wait) {
            TComPtr<ITLFrameBuffer> got;
            while (s->getNextBuffer(got, wait)) {
                unsigned int size = 0;
                got->getImageSize(size);
                uint64 block = 0;
                got->getBlockId(&block);
                EXPECT_EQ(image, size) << "block " << block;
                whole.insert(block);
                s->queueBuffer(got);
            }
        };
        for (std::uint64_t block = 1; block <= frames; ++block) {
            auto const fill = static_cast<unsigned char>(block);
            std::vector<std::vector<unsigned char>> const packets{
                g.leader(block), g.payload(block, 1, full, fill), g.payload(block, 2, full, fill),
                g.payload(block, 3, image - 2 * full, fill), g.trailer(block, 4)};
            for (auto const& p : packets) {
                inject(s, p);
                if (block < sprayTo)
                    inject(s, kind.make(static_cast<std::uint32_t>(block), random));
            }
            takeReady(0);
        }
        for (int i = 0; i < 20 && whole.count(frames) == 0; ++i)
            takeReady(100);
        s->acquisitionStop();
        for (std::uint64_t block = sprayTo; block <= frames; ++block)
            EXPECT_EQ(1u, whole.count(block)) << "block " << block << " after the spray";
        for (auto const& e : events.get())
            if (e.kind == stackEventStreamError) {
                EXPECT_LT(e.block, sprayTo) << "status " << e.status;
                EXPECT_EQ(0u, whole.count(e.block)) << "block " << e.block << " handed out, then told lost";
            }
    }
}

TEST_F(GigEStream, CameraFramesThroughLossAndResend)
{
    // Without the simulator's control socket (under Wine) the camera streams without loss.
    bool lossy = GvcamsimPeer::canControl();
    writeReg(0x20000, 320);  // width
    writeReg(0x20004, 240);  // height
    std::uint32_t payload = readReg(0x20014);
    ASSERT_EQ(320u * 240u, payload);
    TComPtr<ITLStream> s = openStream(0);
    s->setPayloadSize(payload);
    std::vector<TComPtr<ITLFrameBuffer>> pool;
    // Enough buffers that a slow consumer (under a sanitizer) keeps up.
    for (int i = 0; i < 16; ++i) {
        pool.push_back(makeBuffer(card, payload));
        s->queueBuffer(pool.back());
    }
    // The receive thread is held back now and then, as on a loaded machine.
    CGigeStream* const stream = dynamic_cast<CGigeStream*>(s.get());
    if (lossy)
        stream->stallReceiveThread(16, 15);
    std::uint64_t const hostDropsBefore = stream->hostDrops();
    ASSERT_TRUE(s->acquisitionStart(ITLStream::grabOneByOne));
    if (lossy)
        GvcamsimPeer::ctl("fault drop share 5");
    const unsigned int frames = 12;
    writeReg(0x2002C, 0x41C80000);  // 25 frames a second
    writeReg(0x2001C, 2);           // multi-frame
    writeReg(0x20028, frames);
    writeReg(0x20020, 1);
    std::set<std::uint64_t> complete;
    TComPtr<ITLFrameBuffer> got;
    while (complete.size() < frames && s->getNextBuffer(got, kFrameWait)) {
        uint64 block = 0;
        got->getBlockId(&block);
        unsigned int size = 0;
        got->getImageSize(size);
        EXPECT_EQ(payload, size) << block;
        unsigned char* image = nullptr;
        got->getImage(image);
        unsigned int wrong = 0;
        for (std::uint32_t y = 0; y < 240; ++y)
            for (std::uint32_t x = y % 3; x < 320; x += 3)
                wrong += image[y * 320 + x] != GvcamsimPeer::patternByte(block, x, y);
        EXPECT_EQ(0u, wrong) << block;
        complete.insert(block);
        s->queueBuffer(got);
    }
    s->acquisitionStop();
    // Every frame came whole, those that lost their leader, trailer or last
    // packets too, and what was asked for again is what the camera dropped.
    EXPECT_EQ(frames, complete.size());
    if (!lossy)
        return;
    std::istringstream dropped(GvcamsimPeer::ctl("dropped"));
    std::set<std::string> droppedIds, askedIds;
    std::string item;
    while (dropped >> item)
        droppedIds.insert("0/" + item.substr(0, item.find(':')) + "/" + item.substr(item.find(':') + 1));
    std::istringstream resends(GvcamsimPeer::ctl("resends"));
    while (resends >> item) {
        // channel/block/first-last
        std::size_t slash = item.rfind('/');
        std::size_t dash = item.find('-', slash);
        std::uint32_t first = static_cast<std::uint32_t>(std::stoul(item.substr(slash + 1, dash - slash - 1)));
        std::uint32_t last = static_cast<std::uint32_t>(std::stoul(item.substr(dash + 1)));
        for (std::uint32_t p = first; p <= last; ++p)
            askedIds.insert(item.substr(0, slash) + "/" + std::to_string(p));
    }
    // Every dropped packet was asked for again. Packets that waited in this
    // host's queue while the receiver was held back are not asked for; those
    // the host dropped itself are, rightly.
    std::uint64_t const hostDrops = stream->hostDrops() - hostDropsBefore;
    std::vector<std::string> missed, extra;
    std::set_difference(droppedIds.begin(), droppedIds.end(), askedIds.begin(), askedIds.end(),
                        std::back_inserter(missed));
    std::set_difference(askedIds.begin(), askedIds.end(), droppedIds.begin(), droppedIds.end(),
                        std::back_inserter(extra));
    EXPECT_TRUE(missed.empty()) << missed.size() << " dropped packets were never asked for, the first "
                                << (missed.empty() ? std::string() : missed.front());
    EXPECT_LE(extra.size(), droppedIds.size() + hostDrops)
        << extra.size() << " packets asked for that the camera had sent, " << hostDrops << " dropped by this host";
    EXPECT_FALSE(askedIds.empty());
}

// A program may let the device go before its stream: the stream goes on
// receiving and stops cleanly.
TEST_F(GigEStream, StreamOutlivesItsDevice)
{
    writeReg(0x20000, 64);  // width
    writeReg(0x20004, 48);  // height
    std::uint32_t const payload = readReg(0x20014);
    TComPtr<ITLStream> s = openStream(0);
    s->setPayloadSize(payload);
    std::vector<TComPtr<ITLFrameBuffer>> pool;
    for (int i = 0; i < 4; ++i) {
        pool.push_back(makeBuffer(card, payload));
        s->queueBuffer(pool.back());
    }
    ASSERT_TRUE(s->acquisitionStart(ITLStream::grabOneByOne));
    writeReg(0x2002C, 0x41C80000);  // 25 frames a second
    writeReg(0x2001C, 2);           // multi-frame: the camera stops by itself
    writeReg(0x20028, 3);
    writeReg(0x20020, 1);
    device->detachStreamEvent(ITLDevice::StreamEventProc(&EventLog::onStream, &events), true);
    device = TComPtr<ITLDevice>();
    TComPtr<ITLFrameBuffer> got;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(s->getNextBuffer(got, kFrameWait)) << i;
        s->queueBuffer(got);
    }
    EXPECT_TRUE(s->acquisitionStop());
    s = TComPtr<ITLStream>();
}

// The frames-whole table (gigetest/link_loss.h).
TEST_F(GigEStream, FramesWholeUnderLinkLoss)
{
    if (!GvcamsimPeer::canControl())
        GTEST_SKIP() << "needs the simulator's control socket";
    GigeTest::LinkRun const run = GigeTest::linkRun();
    unsigned int const side = run.side;
    writeReg(0x20000, side);
    writeReg(0x20004, side);
    std::uint32_t const payload = readReg(0x20014);
    ASSERT_EQ(side * side, payload);
    TComPtr<ITLStream> s = openStream(0);
    s->setPayloadSize(payload);
    CGigeStream* const stream = dynamic_cast<CGigeStream*>(s.get());
    stream->stallReceiveThread(run.stallEvery, run.stallMs);
    GigeTest::printLinkHeader();
    for (GigeTest::LinkCase const& c : GigeTest::linkCases(11)) {
        for (unsigned int i = 0; i < GigeTest::poolOf(c); ++i)
            s->queueBuffer(makeBuffer(card, payload));
        {
            std::lock_guard<std::mutex> guard(events.lock);
            events.seen.clear();
        }
        std::uint64_t const sentBefore = std::stoull(GvcamsimPeer::count("frames"));
        std::uint64_t const resentBefore = std::stoull(GvcamsimPeer::count("resent"));
        std::uint64_t const unavailableBefore = std::stoull(GvcamsimPeer::count("unavailable"));
        std::uint64_t const resentLateBefore = std::stoull(GvcamsimPeer::count("resent-late"));
        ASSERT_EQ("ok", GvcamsimPeer::ctl("late clear"));
        std::uint64_t const hostDropsBefore = stream->hostDrops();
        writeReg(0x2002C, run.rate);
        writeReg(0x2001C, 2);  // multi-frame
        writeReg(0x20028, run.frames);
        ASSERT_TRUE(s->acquisitionStart(ITLStream::grabOneByOne));
        ASSERT_EQ("ok", GvcamsimPeer::ctl(c.fault)) << c.fault;
        writeReg(0x20020, 1);
        std::set<std::uint64_t> delivered;
        GigeTest::LinkCount n;
        receiveAll(s, payload, side, 61, [&](uint64 block, bool same) {
            n.whole += same;
            EXPECT_TRUE(same) << c.name << " block " << block;
            delivered.insert(block);
        });
        // Every frame that did not come is told, however late a loaded
        // machine tells it; a stop forgets what is not told yet.
        n.sent = static_cast<unsigned int>(std::stoull(GvcamsimPeer::count("frames")) - sentBefore);
        n.hostDrops = stream->hostDrops() - hostDropsBefore;
        events.awaitKind(4, GigeTest::mustTell(n));
        GvcamsimPeer::ctl("fault link off");
        s->acquisitionStop();
        n.resent = std::stoull(GvcamsimPeer::count("resent")) - resentBefore;
        n.unavailable = std::stoull(GvcamsimPeer::count("unavailable")) - unavailableBefore;
        n.resentLate = std::stoull(GvcamsimPeer::count("resent-late")) - resentLateBefore;
        n.lostLate = GigeTest::lateUndelivered(GvcamsimPeer::ctl("late"), delivered);
        n.hostDrops = stream->hostDrops() - hostDropsBefore;
        n.packets = GigeTest::streamPackets(n.sent, payload, stream->packetSize() - 8);
        std::set<std::uint64_t> told;
        for (auto const& e : events.get())
            if (e.kind == 4) {
                ++n.lostEvents;
                n.dropped += e.status == 2;
                n.eventsForDelivered += delivered.count(e.block) != 0;
                told.insert(e.block);
            }
        n.untold = GigeTest::untold(n, delivered, told);
        n.lost = GigeTest::lostLog(n.sent, delivered, [](std::string const& line) { return GvcamsimPeer::ctl(line); });
        GigeTest::checkLink(c, run.frames, n);
    }
}

// The packets of a grab that still wait in this host's queue when the next
// grab starts (its receive thread held back, as on a busy machine) are the
// grab before's: the camera counts its blocks from 1 again, and they must
// neither come as frames of the next grab nor push its first frames aside
// as old ones. The next grab's frames all come whole, in order, and none is
// reported lost.
TEST_F(GigEStream, PacketsOfTheGrabBeforeAreNoneOfTheNext)
{
    if (!GvcamsimPeer::canControl())
        GTEST_SKIP() << "needs the simulator's control socket";
    unsigned int const width = 64, height = 48;
    writeReg(0x20000, width);
    writeReg(0x20004, height);
    std::uint32_t const payload = readReg(0x20014);
    ASSERT_EQ(width * height, payload);
    TComPtr<ITLStream> s = openStream(0);
    s->setPayloadSize(payload);
    CGigeStream* const stream = dynamic_cast<CGigeStream*>(s.get());
    writeReg(0x2002C, 0x43FA0000);  // 500 frames a second
    writeReg(0x2001C, 2);           // multi-frame: the camera stops by itself
    // The grab before: more blocks than a late packet may lie behind the
    // newest, all of them left in the queue.
    for (int i = 0; i < 16; ++i)
        s->queueBuffer(makeBuffer(card, payload));
    writeReg(0x20028, 300);
    ASSERT_TRUE(s->acquisitionStart(ITLStream::grabOneByOne));
    stream->holdReceiveThread(true);
    writeReg(0x20020, 1);
    for (int i = 0; i < 3000 && GvcamsimPeer::ctl("acquisition") != "stopped"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ("stopped", GvcamsimPeer::ctl("acquisition"));
    EXPECT_TRUE(s->acquisitionStop());

    // A buffer for every frame of the next grab, however late they are taken.
    for (int i = 0; i < 20; ++i)
        s->queueBuffer(makeBuffer(card, payload));
    {
        std::lock_guard<std::mutex> guard(events.lock);
        events.seen.clear();
    }
    writeReg(0x20028, 20);
    ASSERT_TRUE(s->acquisitionStart(ITLStream::grabOneByOne));
    std::uint64_t const released = GigeCore::steadyNowUs();
    stream->holdReceiveThread(false);
    // The grab before's packets are taken (and passed over) before the
    // camera starts again: a queue still full of them would leave the
    // kernel no room for the first packets of the next grab on a busy
    // machine, a loss of this host's that no receiver could help.
    for (int i = 0; i < 6000 && stream->drainedUs() < released; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(stream->drainedUs(), released);
    writeReg(0x20020, 1);
    std::vector<uint64> blocks;
    receiveAll(s, payload, width, 7, [&](uint64 block, bool same) {
        EXPECT_TRUE(same) << block;
        blocks.push_back(block);
    });
    std::vector<uint64> expected;
    for (uint64 block = 1; block <= 20; ++block)
        expected.push_back(block);
    EXPECT_EQ(expected, blocks);
    for (auto const& e : events.get())
        EXPECT_NE(4, e.kind) << "block " << e.block << " status " << e.status;
    EXPECT_TRUE(s->acquisitionStop());
}

// Full-size frames sent back to back, as fast as the link takes them: on a
// clean link every frame the camera sent comes whole, and none is reported lost.
TEST_F(GigEStream, FlatOutOnACleanLinkLosesNoFrame)
{
    if (!GvcamsimPeer::canControl())
        GTEST_SKIP() << "needs the simulator's control socket";
    unsigned int const width = 1280, height = 1024, frames = 60;
    writeReg(0x20000, width);
    writeReg(0x20004, height);
    std::uint32_t const payload = readReg(0x20014);
    ASSERT_EQ(width * height, payload);
    TComPtr<ITLStream> s = openStream(0);
    s->setPayloadSize(payload);
    // A buffer for every frame: a taker held back on a busy machine (frames
    // come every millisecond or two) leaves no frame without one.
    for (unsigned int i = 0; i < frames; ++i)
        s->queueBuffer(makeBuffer(card, payload));
    std::uint64_t const sentBefore = std::stoull(GvcamsimPeer::count("frames"));
    ASSERT_EQ("ok", GvcamsimPeer::ctl("pace max"));
    writeReg(0x2001C, 2);  // multi-frame
    writeReg(0x20028, frames);
    ASSERT_TRUE(s->acquisitionStart(ITLStream::grabOneByOne));
    writeReg(0x20020, 1);
    unsigned int whole = 0;
    receiveAll(s, payload, width, 997, [&](uint64, bool same) { whole += same; });
    GvcamsimPeer::ctl("pace rate");
    s->acquisitionStop();
    unsigned int const sent = static_cast<unsigned int>(std::stoull(GvcamsimPeer::count("frames")) - sentBefore);
    unsigned int lost = 0;
    s->getLostFrameCount(&lost);
    std::printf("flat out, 1280 x 1024: %u sent, %u whole, %u reported lost, %s packets asked again\n", sent, whole,
                lost, GvcamsimPeer::count("resend").c_str());
    EXPECT_EQ(frames, sent);
    EXPECT_EQ(sent, whole);
    EXPECT_EQ(0u, lost);
}

// A whole frame sent to the stream port from another address of the host
// is no frame of the camera's: it is never handed out; the camera's is. A
// process that may open a packet socket takes the camera's packets from a
// ring whose kernel filter lets no other sender's through; others read the
// channel's socket and pass such packets over.
TEST_F(GigEStream, FramesFromAnotherSenderAreIgnored)
{
    TComPtr<ITLStream> s = openStream(0);
    s->setPayloadSize(64 * 48);
    for (int i = 0; i < 3; ++i)
        s->queueBuffer(makeBuffer(card, 64 * 48));
    ASSERT_TRUE(s->acquisitionStart(ITLStream::grabOneByOne));
    unsigned short const port = static_cast<unsigned short>(readReg(0x0D00) & 0xFFFF);
    ASSERT_NE(0, port);
    // Two frames a second apart; once the first is here the receive thread
    // has taken its way in (and moves to its ring once that stands).
    writeReg(0x20000, 64);
    writeReg(0x20004, 48);
    writeReg(0x2002C, 0x3F800000);  // 1 frame a second
    writeReg(0x2001C, 2);           // multi-frame
    writeReg(0x20028, 2);
    writeReg(0x20020, 1);
    TComPtr<ITLFrameBuffer> got;
    ASSERT_TRUE(s->getNextBuffer(got, kFrameWait));
    uint64 block = 0;
    got->getBlockId(&block);
    bool const ring = GvcamsimPeer::mayOpenPacketSockets();
    auto* const gs = dynamic_cast<CGigeStream*>(s.get());
    // A hang guard only: a loaded machine may set a ring up slowly.
    for (int i = 0; ring && i < 600 && !gs->takesFromRing(); ++i)
        Vedov::CThread::sleep(50);
    EXPECT_EQ(ring, gs->takesFromRing());
    if (GvcamsimPeer::packetSockets() >= 0) {
        EXPECT_EQ(ring ? 1 : 0, GvcamsimPeer::packetSockets());
    }
    Netkit::CSockDgram forger;
    Netkit::CSockAddrIPv4 const loopback("127.0.0.1", 0);
    ASSERT_EQ(0, forger.Open(&loopback));
    Netkit::CSockAddrIPv4 const stream(GvcamsimPeer::hostIp().c_str(), port);
    // Packets of a size the stream takes (a larger datagram ends its receive
    // on Windows before the sender is known), of the block the camera sends next.
    Gvsp g;
    std::uint64_t const next = block + 1;
    std::vector<std::vector<unsigned char>> forged{g.leader(next)};
    for (std::uint32_t id = 1; id <= 6; ++id)
        forged.push_back(g.payload(next, id, 64 * 48 / 6, 0x66));
    forged.push_back(g.trailer(next, 7));
    for (auto const& p : forged)
        forger.Send(reinterpret_cast<char const*>(p.data()), static_cast<unsigned int>(p.size()), &stream);
    if (!ring) {
        for (int i = 0; i < 2400 && gs->foreignPackets() < forged.size(); ++i)
            Vedov::CThread::sleep(50);
        EXPECT_EQ(forged.size(), gs->foreignPackets());
    }
    // The camera's own frame comes, and nothing of the forger's reached the stream.
    ASSERT_TRUE(s->getNextBuffer(got, kFrameWait));
    got->getBlockId(&block);
    EXPECT_EQ(next, block);
    unsigned char* image = nullptr;
    got->getImage(image);
    EXPECT_EQ(GvcamsimPeer::patternByte(block, 5, 7), image[7 * 64 + 5]);
    if (ring) {
        EXPECT_EQ(0u, gs->foreignPackets());
    }
    s->acquisitionStop();
}

#if !defined(_WIN32)
namespace {
// The heap in use: the sanitizers' own count (freed memory they hold back
// is not in use), else the resident size.
std::size_t residentBytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#endif
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long size = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%lu %lu", &size, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}
}  // namespace

// Malformed frames by the thousand (chunk frames of zeros whose walk would
// find a chunk every 8 bytes, payload packets far beyond the frame) leave
// the memory in use where it was after the first round.
TEST_F(GigEStream, MalformedFloodLeavesMemoryWhereItWas)
{
    unsigned int const bytes = 4u << 20;
    TComPtr<ITLStream> s = openStream(0);
    s->setPayloadSize(bytes);
    std::vector<TComPtr<ITLFrameBuffer>> pool;
    for (int i = 0; i < 4; ++i) {
        pool.push_back(makeBuffer(card, bytes));
        unsigned char* memory = nullptr;
        gige(pool.back())->getDataPointer(memory);
        std::memset(memory, 0, bytes);
        s->queueBuffer(pool.back());
    }
    ASSERT_TRUE(s->acquisitionStart(ITLStream::grabOneByOne));
    Gvsp g;
    std::uint64_t block = 1;
    auto flood = [&](int frames) {
        for (int i = 0; i < frames; ++i, block += 2) {
            inject(s, g.leader(block, 0, 4));
            inject(s, g.payload(block, 1, 1000, 0));
            inject(s, g.trailer(block, 2, 4, bytes));
            inject(s, g.leader(block + 1, 0, 4));
            inject(s, g.payload(block + 1, 11999, 1000, 0));
            inject(s, g.payload(block + 1, 0xFFFFFF, 1000, 0));
        }
    };
    flood(50);
    std::size_t const before = residentBytes();
    flood(2000);
    std::size_t const after = residentBytes();
    EXPECT_LT(after, before + (16u << 20)) << "grew from " << before << " to " << after;
    unsigned int size = 0;
    gige(pool[0])->getBufferSize(size);
    EXPECT_EQ(bytes, size);
    unsigned int chunks = 0;
    pool[0]->getChunDataCount(chunks);
    EXPECT_LE(chunks, 1024u);
    s->acquisitionStop();
}
#endif

TEST_F(GigEStream, MessageChannelEvents)
{
    struct Sink {
        std::mutex lock;
        std::vector<std::vector<std::uint64_t>> seen;
        void onEvent(unsigned int size, unsigned short id, unsigned short channel, uint64 stamp, char const*)
        {
            std::lock_guard<std::mutex> guard(lock);
            seen.push_back({size, id, channel, stamp});
        }
    } sink;
    ASSERT_TRUE(device->attachEvent(ITLDevice::EventProc(&Sink::onEvent, &sink)));
    LogCapture log(2);
    ASSERT_TRUE(device->openMessageChannel(0));
    EXPECT_FALSE(device->openMessageChannel(0));
    EXPECT_NE(std::string::npos, log.text().find("The message Channel has opened!"));
    if (GvcamsimPeer::canControl()) {
        GvcamsimPeer::ctl("clear");
        // The camera sends an event again only when its acknowledge is a
        // minute late: a loaded machine may acknowledge after the usual
        // 300 ms, and the event sent again would be delivered again.
        GvcamsimPeer::ctl("setreg 0xB14 60000");
        GvcamsimPeer::ctl("event 0x9001 2");
        GvcamsimPeer::ctl("event 0x9002 1 ext");
        for (int i = 0; i < 3000; ++i) {
            {
                std::lock_guard<std::mutex> guard(sink.lock);
                if (sink.seen.size() >= 3)
                    break;
            }
            Vedov::CThread::sleep(10);
        }
        std::lock_guard<std::mutex> guard(sink.lock);
        ASSERT_EQ(3u, sink.seen.size());
        EXPECT_EQ(0x9001u, sink.seen[0][1]);
        EXPECT_EQ(0xFFFFu, sink.seen[0][2]);
        EXPECT_EQ(0x9002u, sink.seen[2][1]);
        EXPECT_NE(0u, sink.seen[2][3]);
        EXPECT_EQ(sink.seen[0][0], sink.seen[1][0]);
        EXPECT_GT(sink.seen[2][0], sink.seen[0][0]);  // extended entries are longer
        EXPECT_EQ("2", GvcamsimPeer::count("eventack"));
    }
    EXPECT_TRUE(device->closeMessageChannel(0));
    EXPECT_EQ(0u, readReg(0x0B00));
}

TEST_F(GigEStream, NoMessageChannelAndLostControl)
{
    if (!GvcamsimPeer::canControl())
        GTEST_SKIP() << "needs the simulator's control socket";
    // A camera without a message channel, as connect reads it.
    device->disConnect();
    GvcamsimPeer::ctl("setreg 0x900 0");
    ASSERT_TRUE(device->connect());
    Vedov::setLastError(0);
    EXPECT_FALSE(device->openMessageChannel(0));
    EXPECT_EQ(0x2000000A, Vedov::getLastError());
    GvcamsimPeer::ctl("setreg 0x900 1");

    // Control lost: closing a stream channel writes nothing and still succeeds.
    device->setHeartbeatIntervel(100);
    TComPtr<ITLStream> s = openStream(0);
    GvcamsimPeer::ctl("fault lose-control");
    for (int i = 0; i < 3000 && device->isConnected(); ++i)
        Vedov::CThread::sleep(10);
    ASSERT_FALSE(device->isConnected());
    GvcamsimPeer::ctl("clear");
    EXPECT_TRUE(device->closeStreamChannel(s));
    EXPECT_EQ("0", GvcamsimPeer::count("writereg"));
}

TEST_F(GigEStream, StoppingOneChannelLeavesTheOther)
{
    if (GvcamsimPeer::env("GEVKIT_TWO_CHANNELS").empty())
        GTEST_SKIP() << "needs a camera with two stream channels";
    writeReg(0x20000, 64);  // width
    writeReg(0x20004, 48);  // height
    std::uint32_t payload = readReg(0x20014);
    TComPtr<ITLStream> s0 = openStream(0);
    TComPtr<ITLStream> s1 = openStream(1);
    for (auto* s : {&s0, &s1}) {
        (*s)->setPayloadSize(payload);
        for (int i = 0; i < 4; ++i)
            (*s)->queueBuffer(makeBuffer(card, payload));
        ASSERT_TRUE((*s)->acquisitionStart(ITLStream::grabOneByOne));
    }
    writeReg(0x2002C, 0x41A00000);  // 20 frames a second
    writeReg(0x2001C, 0);           // continuous
    writeReg(0x20020, 1);
    TComPtr<ITLFrameBuffer> got;
    for (auto* s : {&s0, &s1}) {
        ASSERT_TRUE((*s)->getNextBuffer(got, kFrameWait));
        (*s)->queueBuffer(got);
    }
    ASSERT_TRUE(s1->acquisitionStop());
    // The remaining channel tells of its frames; a test thread slow to give
    // its buffers back (a loaded machine) may also see some dropped for want
    // of one, which is the channel working as it should.
    auto framesSince = [](std::vector<EventLog::Event> const& seen, std::size_t from) {
        std::size_t frames = 0;
        for (std::size_t i = from; i < seen.size(); ++i)
            frames += seen[i].channel == 0 && seen[i].kind == stackEventStreamFrame ? 1 : 0;
        return frames;
    };
    auto takeFrames = [&](std::size_t from) {
        TComPtr<ITLFrameBuffer> frame;
        for (int i = 0; i < 3; ++i) {
            if (!s0->getNextBuffer(frame, kFrameWait))
                return std::vector<EventLog::Event>();
            s0->queueBuffer(frame);
        }
        std::unique_lock<std::mutex> guard(events.lock);
        events.arrived.wait_for(guard, std::chrono::seconds(120), [&] { return framesSince(events.seen, from) >= 3; });
        return events.seen;
    };
    // Events go out in the order they were raised: once three frames of the
    // remaining channel were told after the stop, whatever the stopped one
    // raised before it has been told too.
    std::size_t const settled = takeFrames(events.get().size()).size();
    ASSERT_GT(settled, 0u);
    auto const seen = takeFrames(settled);
    writeReg(0x20024, 1);
    EXPECT_GE(framesSince(seen, settled), 3u);
    for (std::size_t i = settled; i < seen.size(); ++i) {
        EXPECT_EQ(0u, seen[i].channel) << i;
        bool const frameOrNoBuffer = seen[i].kind == stackEventStreamFrame || seen[i].status == streamStatusFrameDrop;
        EXPECT_TRUE(frameOrNoBuffer) << i << ": kind " << seen[i].kind << ", status " << seen[i].status << ", block "
                                     << seen[i].block;
    }
    s0->acquisitionStop();
}
