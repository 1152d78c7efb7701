// The filter-driver client and the stream's driver mode. The client's
// requests are checked byte by byte against a recording device; the
// stream runs against the simulated filter driver, which assembles the
// frames itself and raises frame-status events through the hidden window.
#include "klgenapi/GigEDriverClient.h"
#include "klgenapi/GigEFrameBuffer.h"
#include "klgenapi/GigEInterface.h"
#include "klgenapi/GigEStream.h"
#include "platform/drivers/gigefilter/SimGigEFilter.h"
#include "gvsp_packets.h"

#include "Netkit/SockAddr.h"
#include "Vedov/SystemCall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace Corvane::VQGenTL;
using namespace KlgGvsp;
using Corvane::Component::TComPtr;
using Corvane::Netkit::CSockAddrIPv4;
using Corvane::Netkit::CSockDgram;
using Corvane::Vedov::getLastError;
using Corvane::Vedov::setLastError;
using GigEFilterSim::CSimGigEFilterDriver;

namespace {

// The conversion to the byte type keeps the low eight bits of each shifted value, so the result is
// little-endian on any host: 0x1234 gives 34 12 00 00.
Bytes le32(std::uint32_t v)
{
    return {Bytes::value_type(v), Bytes::value_type(v >> 8), Bytes::value_type(v >> 16), Bytes::value_type(v >> 24)};
}

// Lays the parts end to end with nothing between them, so a record's padding has to be passed as
// bytes of its own.
Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (auto const& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Answers every request and remembers each, or passes it on to the
// device it was installed over.
class CRecordingDevice : public IGigEDriverDevice {
public:
    // One request as it reached the device. The input is copied, because the caller's buffer need
    // not outlive the call. Of the output only the requested length is kept.
    struct Call {
        std::uint32_t code;
        Bytes input;
        std::uint32_t outputLength;
    };

    // Installing the object and fetching the device it replaces are one step, so the recorder
    // takes effect as soon as it is constructed. Recorders and other devices must be destroyed in
    // the reverse order of their installation, or the wrong device is put back.
    explicit CRecordingDevice(bool forward = false) : m_forward(forward), m_previous(setGigEDriverDevice(this)) {}
    ~CRecordingDevice() override { setGigEDriverDevice(m_previous); }

    // The call is recorded before anything else is decided, so refused and forwarded requests also
    // show up in the list.
    bool control(std::uint32_t code, void const* input, std::uint32_t inputLength, void* output,
                 std::uint32_t outputLength) override
    {
        unsigned char const* in = static_cast<unsigned char const*>(input);
        calls.push_back({code, Bytes(in, in + inputLength), outputLength});
        // When forwarding, the device below gives the whole answer, and handle, refuse and item
        // have no effect. There must be a device below, as the pointer is used without a test.
        if (m_forward)
            return m_previous->control(code, input, inputLength, output, outputLength);
        // A refused request leaves the caller's output untouched.
        if (code == refuse)
            return false;
        // Requests with an output but no case of their own are answered with a zero word.
        std::uint32_t word = 0;
        if (code == IOCTL_GIGE_BIND_FILTER)
            word = handle;
        else if (code == IOCTL_GIGE_IS_INSTALLED)
            word = 1;
        else if (code == IOCTL_GIGE_GET_LOST_FRAME_COUNT)
            word = 5;
        // This answer is a pointer, not a 32-bit word, so it is eight bytes on a 64-bit build.
        // Both copies stop at the length the caller asked for.
        if (code == IOCTL_GIGE_GET_DATA_ITEM) {
            void* address = item;
            std::memcpy(output, &address, std::min<std::size_t>(outputLength, sizeof address));
        } else if (output) {
            std::memcpy(output, &word, std::min<std::uint32_t>(outputLength, 4));
        }
        return true;
    }

    // The presence query is left out, so a test of the request order does not depend on whether or
    // how often the client asks for the driver.
    std::vector<std::uint32_t> codes() const
    {
        std::vector<std::uint32_t> all;
        for (auto const& c : calls)
            if (c.code != IOCTL_GIGE_IS_INSTALLED)
                all.push_back(c.code);
        return all;
    }

    std::vector<Call> calls;
    // Given out for each bind, so two binds yield the same handle. The event test relies on this
    // to get two client entries under one handle.
    std::uint32_t handle = 0x2A;
    // The request code that control() turns down. It can be changed between calls to make one step
    // fail and then succeed.
    std::uint32_t refuse = 0;
    unsigned char itemMemory[64] = {};
    void* item = itemMemory;

private:
    bool m_forward;
    // Not owned. It is put back by the destructor and serves as the target when forwarding.
    IGigEDriverDevice* m_previous;
};

// The event is held by value, since the callback receives a pointer to it.
struct SeenEvent {
    unsigned int handle;
    SGigEStreamEvent event;
    void* context;
};
// Global because the callback is a plain function. It is shared between tests, so a test clears it
// before it counts.
std::vector<SeenEvent> g_seen;

void KLG_DRIVER_CALL recordEvent(unsigned int handle, SGigEStreamEvent* event, void* context)
{
    g_seen.push_back({handle, *event, context});
}

// The custom device event as the system hands it to the window.
Bytes eventRecord(std::uint32_t handle, std::uint32_t status, std::uint64_t block, std::uint64_t stamp,
                  std::uint32_t channel)
{
    // Starting from zeros matters: the words not written below stay zero, and the client ignores a
    // record whose word before the handle is not zero.
    Bytes r(kEventRecordSize, 0);
    std::uint32_t const size = kEventRecordSize, type = 6;
    std::memcpy(&r[0], &size, 4);
    std::memcpy(&r[4], &type, 4);
    std::memcpy(&r[kEventGuidOffset], kDriverEventGuid, 16);
    // Within the data part the handle is at 8, the status at 12, the block at 16, the stamp at 24
    // and the channel at 32. memcpy spares any concern about the alignment of the byte buffer.
    std::memcpy(&r[kEventDataOffset + 8], &handle, 4);
    std::memcpy(&r[kEventDataOffset + 12], &status, 4);
    std::memcpy(&r[kEventDataOffset + 16], &block, 8);
    std::memcpy(&r[kEventDataOffset + 24], &stamp, 8);
    std::memcpy(&r[kEventDataOffset + 32], &channel, 4);
    return r;
}

// Must match the MAC text that SetUp gives the card, since the simulator is told of the card by
// these bytes and the stream binds with the parsed text.
unsigned char const kMac[6] = {0x02, 0x00, 0x5e, 0x10, 0x20, 0x30};

// Runs first in this program: no bind has made the window yet.
TEST(KlgDriverClient, WithoutADriverEveryRequestFailsAndNoWindowIsMade)
{
    // The previous device is kept and put back at the end, so that later tests find what was
    // installed before.
    IGigEDriverDevice* const previous = setGigEDriverDevice(nullptr);
    unsigned char mac[6];
    std::memcpy(mac, kMac, 6);
    unsigned int handle = 0;
    void* item = nullptr;
    unsigned int count = 0;
    SFilterInfo info = {};
    // The arguments here are ones the client would otherwise accept, with non-zero handles and
    // non-null pointers, so a failure comes from the absent device and not from an argument check.
    EXPECT_FALSE(isDriverInstalled(mac));
    EXPECT_FALSE(bindFilter(mac, 5000, &handle));
    EXPECT_FALSE(setStreamEventCallback(0x51, recordEvent, nullptr));
    EXPECT_FALSE(setFilterInfo(0x51, &info));
    EXPECT_FALSE(setNeedResend(0x51, true));
    EXPECT_FALSE(getDataItem(0x51, 0, &item));
    // The MAC array only serves as some non-null item address.
    EXPECT_FALSE(releaseDataItem(0x51, mac));
    EXPECT_FALSE(getLostFrameCount(0x51, &count));
    EXPECT_FALSE(startFilter(0x51));
    EXPECT_FALSE(stopFilter(0x51));
    EXPECT_FALSE(unbindFilter(0x51));
    EXPECT_FALSE(Detail::notificationWindowMade());
    setGigEDriverDevice(previous);
}

// Whether the driver opens is the library's log's business, not the
// standard output of the program using it.
TEST(KlgDriverClient, OpeningTheDriverWritesNothingToTheOutput)
{
    testing::internal::CaptureStdout();
    IGigEDriverDevice* const device = Detail::openPlatformDriver();
    // The capture ends before the first expectation, otherwise a failure message from the test
    // framework would be swallowed and counted as output.
    std::string const printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(nullptr, device);  // no filter driver on a test machine
    Detail::closePlatformDriver(device);
    EXPECT_EQ("", printed);
}

// Makes the requests first and compares them afterwards with a table in the same order. A call
// added here needs its row at the same position.
TEST(KlgDriverClient, RequestsCarryTheDriversRecords)
{
    CRecordingDevice device;
    // Six bytes of MAC followed by nines: if the client read or sent more than six, a 9 would
    // appear in the recorded input.
    unsigned char binding[16] = {0x02, 0x00, 0x5e, 0x10, 0x20, 0x30, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    unsigned int handle = 0;
    void* item = nullptr;
    unsigned int lost = 0;
    // Five different values, so that swapped fields are noticed. The record carries the first
    // three as 32-bit words and the last two as 16-bit words, hence 4 0 5 0 at its end.
    SFilterInfo info = {1, 2, 3, 4, 5};

    EXPECT_TRUE(isDriverInstalled(binding));
    ASSERT_TRUE(bindFilter(binding, 0x1234, &handle));
    EXPECT_EQ(0x2Au, handle);
    // A null MAC is allowed for a bind, unlike for the presence query, and is sent as six zero
    // bytes. Port 7 follows as 7 0, low byte first.
    EXPECT_TRUE(bindFilter(nullptr, 7, &handle));
    EXPECT_TRUE(setFilterInfo(0x2A, &info));
    EXPECT_TRUE(setNeedResend(0x2A, true));
    EXPECT_TRUE(getDataItem(0x2A, 250, &item));
    EXPECT_EQ(device.item, item);
    EXPECT_TRUE(releaseDataItem(0x2A, item));
    EXPECT_TRUE(getLostFrameCount(0x2A, &lost));
    EXPECT_EQ(5u, lost);
    EXPECT_TRUE(startFilter(0x2A));
    EXPECT_TRUE(stopFilter(0x2A));
    EXPECT_TRUE(unbindFilter(0x2A));
    // Two binds returned this handle, so it is unbound twice, and each unbind has to reach the
    // driver.
    EXPECT_TRUE(unbindFilter(0x2A));

    // The item address fills an eight-byte field whatever the pointer size. A 32-bit build leaves
    // the upper four bytes zero. In the release record a zero word after the handle puts this
    // field at offset 8.
    Bytes address(8, 0);
    std::memcpy(address.data(), &item, sizeof item);
    Bytes const h = le32(0x2A);
    struct Expected {
        std::uint32_t code;
        Bytes input;
        std::uint32_t outputLength;
    } const expected[] = {
        {IOCTL_GIGE_IS_INSTALLED, Bytes(binding, binding + 6), 4},
        {IOCTL_GIGE_BIND_FILTER, {0x02, 0x00, 0x5e, 0x10, 0x20, 0x30, 0x34, 0x12}, 4},
        {IOCTL_GIGE_BIND_FILTER, {0, 0, 0, 0, 0, 0, 7, 0}, 4},
        {IOCTL_GIGE_SET_FILTER_INFO, join({h, le32(1), le32(2), le32(3), {4, 0, 5, 0}}), 0},
        {IOCTL_GIGE_SET_NEED_RESEND, join({h, {1, 0, 0, 0}}), 0},
        {IOCTL_GIGE_GET_DATA_ITEM, join({h, le32(250)}), static_cast<std::uint32_t>(sizeof(void*))},
        {IOCTL_GIGE_RELEASE_DATA_ITEM, join({h, le32(0), address}), 0},
        {IOCTL_GIGE_GET_LOST_FRAME_COUNT, h, 4},
        {IOCTL_GIGE_START_FILTER, h, 0},
        {IOCTL_GIGE_STOP_FILTER, h, 0},
        {IOCTL_GIGE_UNBIND_FILTER, h, 0},
        {IOCTL_GIGE_UNBIND_FILTER, h, 0},
    };
    // An assertion and not an expectation, because the loop below indexes the table by the number
    // of recorded calls.
    ASSERT_EQ(sizeof expected / sizeof expected[0], device.calls.size());
    for (std::size_t i = 0; i < device.calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].code, device.calls[i].code);
        EXPECT_EQ(expected[i].input, device.calls[i].input);
        EXPECT_EQ(expected[i].outputLength, device.calls[i].outputLength);
    }

    // Handle 0, a null item and a null MAC never reach the driver.
    device.calls.clear();
    EXPECT_FALSE(isDriverInstalled(nullptr));
    EXPECT_FALSE(setFilterInfo(0, &info));
    EXPECT_FALSE(setFilterInfo(0x2A, nullptr));
    EXPECT_FALSE(setNeedResend(0, true));
    EXPECT_FALSE(getDataItem(0, 1, &item));
    EXPECT_FALSE(releaseDataItem(0x2A, nullptr));
    EXPECT_FALSE(getLostFrameCount(0, &lost));
    EXPECT_FALSE(startFilter(0));
    EXPECT_FALSE(stopFilter(0));
    EXPECT_FALSE(unbindFilter(0));
    // The false results alone could also come from a refusing driver; the empty list shows that
    // the client itself stopped these calls.
    EXPECT_TRUE(device.calls.empty());
}

// Covers the client's list of bound handles: which entry a callback goes to, which records are
// passed on, and how unbinding changes the list.
TEST(KlgDriverClient, EventsReachTheCallbacksOfTheirHandleOnly)
{
    CRecordingDevice device;
    unsigned int handle = 0;
    int contextA = 0, contextB = 0;
    // The device answers both binds with 0x2A, so the client now holds two entries with the same
    // handle.
    ASSERT_TRUE(bindFilter(nullptr, 1, &handle));
    ASSERT_TRUE(bindFilter(nullptr, 1, &handle));
    EXPECT_TRUE(Detail::notificationWindowMade());
    // No bind returned 0x99, so there is no entry to hold the callback.
    EXPECT_FALSE(setStreamEventCallback(0x99, recordEvent, &contextA));
    ASSERT_TRUE(setStreamEventCallback(0x2A, recordEvent, &contextA));

    g_seen.clear();
    // The bytes of the two 64-bit values all differ, so a lost upper half or swapped words cannot
    // go unnoticed.
    Bytes const good = eventRecord(0x2A, 3, 0x1122334455667788ull, 0x99AABBCCDDEEFF00ull, 2);
    Detail::deliverDeviceEvent(kDeviceEventCustom, good.data());
    ASSERT_EQ(1u, g_seen.size());
    EXPECT_EQ(0x2Au, g_seen[0].handle);
    EXPECT_EQ(&contextA, g_seen[0].context);
    EXPECT_EQ(3u, g_seen[0].event.status);
    EXPECT_EQ(2u, g_seen[0].event.channel);
    EXPECT_EQ(0x1122334455667788ull, g_seen[0].event.blockId);
    EXPECT_EQ(0x99AABBCCDDEEFF00ull, g_seen[0].event.timeStamp);
    EXPECT_EQ(Bytes(40, 0), Bytes(g_seen[0].event.reserved, g_seen[0].event.reserved + 40));

    // One change to the good record: the byte at the given offset is replaced, and the record is
    // delivered with the given event type.
    struct Case {
        char const* name;
        std::size_t at;
        unsigned char value;
        std::uintptr_t type;
    } const ignored[] = {
        {"GUID first byte", kEventGuidOffset, 0xa6, kDeviceEventCustom},
        {"GUID last byte", kEventGuidOffset + 15, 0x08, kDeviceEventCustom},
        {"word before the handle", kEventDataOffset + 4, 1, kDeviceEventCustom},
        {"other handle", kEventDataOffset + 8, 0x2B, kDeviceEventCustom},
        {"not a custom event", 0, good[0], 0x8004},
    };
    g_seen.clear();
    for (auto const& c : ignored) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so its single changed byte is the sole difference.
        // The last case writes back the byte already there, leaving the event type as the
        // difference.
        Bytes r = good;
        r[c.at] = c.value;
        Detail::deliverDeviceEvent(c.type, r.data());
        EXPECT_TRUE(g_seen.empty());
    }

    // A refused unbind keeps the entry; one that succeeds removes the
    // first entry of the handle, and the second gets the callback next.
    device.refuse = IOCTL_GIGE_UNBIND_FILTER;
    EXPECT_FALSE(unbindFilter(0x2A));
    Detail::deliverDeviceEvent(kDeviceEventCustom, good.data());
    // The list was empty after the ignored cases, so this one event proves that the refused unbind
    // left the callback in place.
    EXPECT_EQ(1u, g_seen.size());
    device.refuse = 0;
    ASSERT_TRUE(unbindFilter(0x2A));
    Detail::deliverDeviceEvent(kDeviceEventCustom, good.data());
    // Still one: the callback went away with the first entry, and the remaining entry has none
    // until it is set below.
    EXPECT_EQ(1u, g_seen.size());
    ASSERT_TRUE(setStreamEventCallback(0x2A, recordEvent, &contextB));
    Detail::deliverDeviceEvent(kDeviceEventCustom, good.data());
    ASSERT_EQ(2u, g_seen.size());
    EXPECT_EQ(&contextB, g_seen[1].context);
    ASSERT_TRUE(unbindFilter(0x2A));
    // Both entries are gone now, so the handle is as unknown as 0x99 was.
    EXPECT_FALSE(setStreamEventCallback(0x2A, recordEvent, &contextB));
}

// A stream in driver mode whose device answers from a table.
class DriverStream : public CGigeStream {
public:
    // The packet size includes eight bytes that are not frame data, so a full packet carries 1000
    // bytes in the fixture's send().
    enum { kPacketSize = 1008, kControlPort = 3957 };

    // The stream's channel is 1. It is expected again in the filter information and in the
    // reported events.
    DriverStream() : CGigeStream(1) {}
    // Threads must end here and not in the base destructor, which runs after the lock, the event
    // list and the overrides of this class are gone.
    ~DriverStream() override { stopThreads(); }

    // Returns a copy made under the lock, so callers can walk it while further events arrive.
    std::vector<structStreamEventInfo> events()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    // Looks for a match anywhere in the list, so other events before or after it do not matter.
    // The block number travels in value1.
    bool sawEvent(unsigned int type, unsigned int status, UInt64 block)
    {
        for (auto const& e : events())
            if (e.type == type && e.status == status && e.value1 == block && e.channel == 1)
                return true;
        return false;
    }

protected:
    // Stands in for the device's registers. The packet size register answers 1036, 28 more than
    // the 1008 that the filter information must carry; addresses other than these two read as
    // zero.
    bool readDeviceRegister(unsigned int address, unsigned int* value) override
    {
        *value = address == 0x0934 ? 0x4 : address == 0x0D44 ? kPacketSize + 28 : 0;
        return true;
    }
    // Keeps the event for the test instead of passing it on. The lock allows for a caller on
    // another thread.
    void pushStreamEvent(structStreamEventInfo const& info) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(info);
    }
    void startStreamEvents() override {}
    bool stopStreamEvents() override { return false; }
    // There is no control connection in these tests, so a fixed port is given, which must turn up
    // in the filter information.
    bool controlEnginePort(unsigned short* port) override
    {
        *port = kControlPort;
        return true;
    }

private:
    std::mutex m_lock;
    std::vector<structStreamEventInfo> m_events;
};

// The simulator is declared first and so destroyed last, after the buffers, stream and card that
// may still send it requests.
struct DriverFixture : ::testing::Test {
    CSimGigEFilterDriver sim{2};
    TComPtr<ITLInterface> card;
    CSockDgram socket;
    unsigned short port = 0;
    DriverStream stream;
    std::vector<TComPtr<ITLFrameBuffer>> buffers;

    void SetUp() override
    {
        sim.addCard(kMac);
        CTLInfo info;
        info.addMeta("IP Address", "127.0.0.1");
        info.addMeta("Subnet Mask", "255.0.0.0");
        info.addMeta("MAC", "02:00:5e:10:20:30");
        card = TComPtr<ITLInterface>(CGigeInterface::CFactory().create(info));
        // Port 0 lets the system pick a free one. The number is read back below, because the bind
        // must carry it and send() addresses the simulator by it.
        CSockAddrIPv4 const local("127.0.0.1", 0);
        ASSERT_EQ(0, socket.Open(&local));
        CSockAddrIPv4 bound;
        socket.GetLocalAddr(&bound);
        port = bound.GetPort();
        // No device object is needed, since DriverStream answers the register and control port
        // queries itself.
        ASSERT_TRUE(stream.setDeviceObject(nullptr, card));
        ASSERT_TRUE(stream.setSocketParam(DriverStream::kPacketSize, &socket, "127.0.0.1"));
        // With 1000 bytes in a packet, such a frame takes exactly three payload packets.
        stream.setPayloadSize(3000);
    }
    // The result is not checked, because a test may have stopped the stream already or never have
    // got it started.
    void TearDown() override { stream.acquisitionStop(); }

    void queue(int count)
    {
        for (int i = 0; i < count; ++i) {
            TComPtr<ITLFrameBuffer> buffer(CGigeFrameBuffer::CFactory().create(card));
            // The buffer must take driver mode from the card's interface, otherwise the frame
            // would not come from a driver item.
            ASSERT_TRUE(dynamic_cast<CGigeFrameBuffer*>(buffer.get())->driverMode());
            ASSERT_TRUE(stream.queueBuffer(buffer));
            buffers.push_back(buffer);
        }
    }
    // One frame through the card, as the camera sends it.
    void send(UInt64 block, Bytes const& data, unsigned int payloadType = 1, unsigned int trailerSize = 0)
    {
        unsigned int const step = DriverStream::kPacketSize - 8;
        // Rounds up, so a part-filled last packet counts: 3000 bytes make 3 packets, 1520 bytes
        // make 2.
        unsigned int const payloads = static_cast<unsigned int>((data.size() + step - 1) / step);
        // Packets are handed straight to the simulated card under the stream's port; nothing is
        // sent through the socket.
        auto deliver = [&](Bytes const& p) { sim.deliver(port, p.data(), p.size()); };
        deliver(packet(block, 0, 1, leaderBody(payloadType, 10, 20, block * 1000)));
        for (unsigned int id = 1; id <= payloads; ++id) {
            // Packet 0 is the leader, so data starts with packet 1. Of 1520 bytes, packet 2 takes
            // those from 1000 up to 1520.
            std::size_t const from = static_cast<std::size_t>(step) * (id - 1);
            std::size_t const to = std::min(data.size(), from + step);
            deliver(packet(block, id, 3, Bytes(data.begin() + from, data.begin() + to)));
        }
        // The trailer takes the number after the last payload packet, which is 4 for a 3000-byte
        // frame.
        deliver(packet(block, payloads + 1, 2, trailerBody(payloadType, trailerSize)));
    }
};

// Copies the pixels, which may lie in a driver item that is given back later. Any failed query
// yields an empty result, which differs from each pattern the tests compare with.
Bytes imageOf(TComPtr<ITLFrameBuffer> const& buffer)
{
    unsigned char* data = nullptr;
    unsigned int size = 0;
    if (!buffer->getImage(data) || !buffer->getImageSize(size) || !data)
        return Bytes();
    return Bytes(data, data + size);
}

// Gives 0 when the query fails. The tests number their blocks from 1, so that cannot pass for a
// real frame.
UInt64 blockOf(TComPtr<ITLFrameBuffer> const& buffer)
{
    UInt64 block = 0;
    buffer->getBlockId(&block);
    return block;
}

using KlgDriverStream = DriverFixture;

TEST_F(KlgDriverStream, FramesComeFromTheDriversItemsInRequestOrder)
{
    // Sits on top of the simulator and forwards to it. It is a local of the test and so gone
    // before TearDown, which is why the stream is stopped inside the test.
    CRecordingDevice order(true);
    queue(2);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    Bytes const bind = sim.lastBindInput();
    EXPECT_EQ(Bytes(kMac, kMac + 6), Bytes(bind.begin(), bind.begin() + 6));
    // The port follows the six MAC bytes with its low byte first.
    EXPECT_EQ(port, bind[6] | (bind[7] << 8));
    SFilterInfo const info = sim.lastFilterInfo();
    EXPECT_EQ(3000u, info.payloadSize);
    EXPECT_EQ(2u, info.bufferCount);
    EXPECT_EQ(static_cast<unsigned int>(DriverStream::kPacketSize), info.packetSize);
    EXPECT_EQ(1u, info.channel);
    EXPECT_EQ(DriverStream::kControlPort, info.controlPort);
    EXPECT_TRUE(sim.resendWanted());

    Bytes const data = pattern(3000, 5);
    send(5, data);
    TComPtr<ITLFrameBuffer> frame;
    ASSERT_TRUE(stream.getNextBuffer(frame, 60000));
    EXPECT_EQ(5u, blockOf(frame));
    unsigned int width = 0, height = 0;
    EXPECT_TRUE(frame->getImageWidth(width));
    EXPECT_TRUE(frame->getImageHeight(height));
    EXPECT_EQ(10u, width);
    EXPECT_EQ(20u, height);
    EXPECT_EQ(data, imageOf(frame));
    EXPECT_TRUE(stream.sawEvent(8, 1, 5));
    // The item belongs to the frame for as long as the caller holds it; queueing the buffer again
    // is what returns it to the driver.
    EXPECT_EQ(1u, sim.outstanding());
    ASSERT_TRUE(stream.queueBuffer(frame));
    EXPECT_EQ(0u, sim.outstanding());
    EXPECT_EQ(1u, sim.released());

    // Starts at 7 so that the zero below must have been written by the call.
    unsigned int lost = 7;
    EXPECT_TRUE(stream.getLostFrameCount(&lost));
    EXPECT_EQ(0u, lost);
    ASSERT_TRUE(stream.acquisitionStop());
    // Resend wish and filter information go between bind and start. The single release comes from
    // queueing the frame again; the second buffer never received an item and adds none.
    std::vector<std::uint32_t> const expected = {
        IOCTL_GIGE_BIND_FILTER,          IOCTL_GIGE_SET_NEED_RESEND, IOCTL_GIGE_SET_FILTER_INFO,
        IOCTL_GIGE_START_FILTER,         IOCTL_GIGE_GET_DATA_ITEM,   IOCTL_GIGE_RELEASE_DATA_ITEM,
        IOCTL_GIGE_GET_LOST_FRAME_COUNT, IOCTL_GIGE_STOP_FILTER,     IOCTL_GIGE_UNBIND_FILTER};
    EXPECT_EQ(expected, order.codes());
}

// The driver's answer is the stream's: a refused count is no count.
TEST_F(KlgDriverStream, LostFrameCountIsTheDriversAnswer)
{
    queue(1);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    // The simulator goes on refusing this code until it is told otherwise, and the same query then
    // succeeds on the running stream.
    sim.failCode(IOCTL_GIGE_GET_LOST_FRAME_COUNT);
    unsigned int lost = 0;
    EXPECT_FALSE(stream.getLostFrameCount(&lost));
    sim.failCode(0);
    EXPECT_TRUE(stream.getLostFrameCount(&lost));
}

// Each frame's item stays with its own buffer: giving back the second
// buffer frees the second item only, and the first frame's pixels stay.
TEST_F(KlgDriverStream, EachTakenFrameKeepsItsOwnItem)
{
    queue(2);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    // Three different patterns, so pixels showing up in the wrong buffer are detected.
    Bytes const first = pattern(3000, 1), second = pattern(3000, 2), third = pattern(3000, 3);
    send(1, first);
    send(2, second);
    TComPtr<ITLFrameBuffer> a, b;
    ASSERT_TRUE(stream.getNextBuffer(a, 60000));
    ASSERT_TRUE(stream.getNextBuffer(b, 60000));
    EXPECT_EQ(2u, sim.outstanding());
    // The later frame is given back first, so an implementation that released the oldest item
    // would destroy the pixels of the first.
    ASSERT_TRUE(stream.queueBuffer(b));
    EXPECT_EQ(1u, sim.outstanding());
    // The simulator has two items: the third block fills the freed one.
    send(3, third);
    TComPtr<ITLFrameBuffer> c;
    ASSERT_TRUE(stream.getNextBuffer(c, 60000));
    EXPECT_EQ(3u, blockOf(c));
    EXPECT_EQ(third, imageOf(c));
    // The first frame is checked only now, after an item was freed and filled again, when a mix-up
    // would show.
    EXPECT_EQ(1u, blockOf(a));
    EXPECT_EQ(first, imageOf(a));
    ASSERT_TRUE(stream.queueBuffer(a));
    ASSERT_TRUE(stream.queueBuffer(c));
    EXPECT_EQ(0u, sim.outstanding());
    EXPECT_EQ(0u, sim.badReleases());
}

// The frame's chunks are read in place from the driver's item.
TEST_F(KlgDriverStream, ChunkFramesAreWalkedInTheItem)
{
    queue(1);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    // A chunk is its data followed by eight bytes, the identifier and then the data length. The
    // first chunk holds the 1500 bytes of image.
    Bytes data = pattern(1500, 9);
    Bytes tail(8);
    put32(tail, 0, 0x617D18DB);
    put32(tail, 4, 1500);
    data.insert(data.end(), tail.begin(), tail.end());
    data.insert(data.end(), {1, 2, 3, 4});
    // The tail can be reused, as its earlier contents were already copied into the data.
    put32(tail, 0, 0x12345678);
    put32(tail, 4, 4);
    data.insert(data.end(), tail.begin(), tail.end());
    // The trailer size is the total of 1520, from which the walk goes backwards: 1520 less 8 and 4
    // leaves 1508, less 8 and 1500 leaves 0, so there are two chunks.
    send(4, data, 4, static_cast<unsigned int>(data.size()));
    TComPtr<ITLFrameBuffer> frame;
    ASSERT_TRUE(stream.getNextBuffer(frame, 60000));
    unsigned int count = 0;
    ASSERT_TRUE(frame->getChunDataCount(count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(pattern(1500, 9), imageOf(frame));
}

// A MAC text that does not parse is logged; the bind goes on with the
// bytes read before the fault.
TEST_F(KlgDriverStream, MalformedMacBindsWithTheBytesParsed)
{
    // Parsing stops at zz, leaving the first three bytes set and the rest zero. The simulator gets
    // a card of that address so that the bind finds one.
    unsigned char const partial[6] = {0x02, 0x00, 0x5e, 0, 0, 0};
    sim.addCard(partial);
    CTLInfo info;
    info.addMeta("IP Address", "127.0.0.2");
    info.addMeta("Subnet Mask", "255.0.0.0");
    info.addMeta("MAC", "02:00:5e:zz:20:30");
    TComPtr<ITLInterface> odd(CGigeInterface::CFactory().create(info));
    DriverStream other;
    ASSERT_TRUE(other.setDeviceObject(nullptr, odd));
    other.setPayloadSize(3000);
    ASSERT_TRUE(other.acquisitionStart(ITLStream::grabOneByOne));
    Bytes const bind = sim.lastBindInput();
    EXPECT_EQ(Bytes(partial, partial + 6), Bytes(bind.begin(), bind.begin() + 6));
    // TearDown stops just the fixture's own stream, so this one is stopped here.
    EXPECT_TRUE(other.acquisitionStop());
}

// One buffer for two frames: the first call uses it up, and the second takes an item from the
// driver but has nowhere to put it.
TEST_F(KlgDriverStream, ItemWithoutAQueuedBufferIsGivenBack)
{
    queue(1);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    send(1, pattern(3000, 1));
    send(2, pattern(3000, 2));
    TComPtr<ITLFrameBuffer> frame, none;
    ASSERT_TRUE(stream.getNextBuffer(frame, 60000));
    EXPECT_FALSE(stream.getNextBuffer(none, 60000));
    // The item still out is the first frame's. The second was released at once, so its frame is
    // lost and the last call finds nothing.
    EXPECT_EQ(1u, sim.outstanding());
    EXPECT_EQ(1u, sim.released());
    EXPECT_FALSE(stream.getNextBuffer(none, 0));
}

// A status event is reported at once, and in addition leaves an error code that the next
// successful getNextBuffer() sets once.
TEST_F(KlgDriverStream, FrameStatusEventsAreReportedWithTheNextFrame)
{
    queue(1);
    ASSERT_TRUE(stream.acquisitionStart(ITLStream::grabOneByOne));
    struct Case {
        unsigned int status;
        int code;
    } const cases[] = {{2, 0x30000001}, {3, 0x30000002}, {4, 0x30000003}};
    UInt64 block = 1;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.status);
        // Blocks 92 to 94 are far from the frames' own numbers 1 to 6, so the event cannot be
        // confused with one for a sent frame.
        sim.notify(sim.lastHandle(), c.status, 90 + c.status, 77, 1);
        EXPECT_TRUE(stream.sawEvent(4, c.status, 90 + c.status));
        send(block, pattern(3000, 1));
        // Cleared right before the call, so a code found afterwards was set by getNextBuffer(),
        // even though it succeeds.
        setLastError(0);
        TComPtr<ITLFrameBuffer> frame;
        ASSERT_TRUE(stream.getNextBuffer(frame, 60000));
        EXPECT_EQ(c.code, getLastError());
        // Reported once.
        ASSERT_TRUE(stream.queueBuffer(frame));
        // The second frame of the case comes without an event and must leave the error at zero.
        // The one buffer had to be queued again first.
        send(++block, pattern(3000, 1));
        setLastError(0);
        ASSERT_TRUE(stream.getNextBuffer(frame, 60000));
        EXPECT_EQ(0, getLastError());
        ASSERT_TRUE(stream.queueBuffer(frame));
        ++block;
    }
    // Once stopped, the stream's callback is gone.
    ASSERT_TRUE(stream.acquisitionStop());
    // Counted after the stop, so events raised by stopping are already included and a growth could
    // only come from the notification.
    std::size_t const seen = stream.events().size();
    sim.notify(sim.lastHandle(), 3, 500, 0, 1);
    EXPECT_EQ(seen, stream.events().size());
}

// A stream dropped while bound takes its callback with it.
TEST_F(KlgDriverStream, StreamDroppedWhileBoundHearsNoMoreEvents)
{
    // Held by pointer so that it can be destroyed in the middle of the test, without a stop
    // beforehand.
    std::unique_ptr<DriverStream> other(new DriverStream);
    ASSERT_TRUE(other->setDeviceObject(nullptr, card));
    ASSERT_TRUE(other->acquisitionStart(ITLStream::grabOneByOne));
    unsigned int const handle = static_cast<unsigned int>(sim.lastHandle());
    unsigned int const unbinds = sim.requests(IOCTL_GIGE_UNBIND_FILTER);
    other.reset();
    EXPECT_EQ(unbinds + 1, sim.requests(IOCTL_GIGE_UNBIND_FILTER));
    // Setting a callback fails for a handle without an entry, which shows that the client's list
    // is clear of the dropped stream.
    EXPECT_FALSE(setStreamEventCallback(handle, recordEvent, nullptr));
    // With the callback still registered, this event would call into the destroyed stream.
    sim.notify(handle, 3, 1, 0, 1);
}

// Both refusals come after a successful bind, so the failed start has to undo it. The second round
// also shows that a new start gets as far as binding again.
TEST_F(KlgDriverStream, RefusedSetUpUnbindsAndFailsTheStart)
{
    for (std::uint32_t refused : {std::uint32_t(IOCTL_GIGE_SET_FILTER_INFO), std::uint32_t(IOCTL_GIGE_START_FILTER)}) {
        SCOPED_TRACE(refused);
        // Taken afresh in each round, so exactly one unbind is expected for each failed start.
        unsigned int const unbinds = sim.requests(IOCTL_GIGE_UNBIND_FILTER);
        sim.failCode(refused);
        EXPECT_FALSE(stream.acquisitionStart(ITLStream::grabOneByOne));
        EXPECT_EQ(unbinds + 1, sim.requests(IOCTL_GIGE_UNBIND_FILTER));
        EXPECT_FALSE(setStreamEventCallback(static_cast<unsigned int>(sim.lastHandle()), recordEvent, nullptr));
    }
    // Lifts the refusal, so that it does not reach into TearDown.
    sim.failCode(0);
}

}  // namespace
