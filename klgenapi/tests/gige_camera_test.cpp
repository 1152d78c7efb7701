// The GigE transport against gvcamsim on a network of its own: discovery,
// connection and control, the heartbeat, packet-size negotiation, the
// message channel and address assignment. gige_sim_run.sh starts the
// camera and its control relay; run alone, these tests are skipped.
#include "fake_transport.h"
#include "gvsp_packets.h"
#include "infrakit/tests/log_lines.h"
#include "sim_control.h"

#include "gigetest/gvcamsim_peer.h"
#include "gigetest/link_loss.h"

#include "klgenapi/GigEDevice.h"
#include "klgenapi/GigEFrameBuffer.h"
#include "klgenapi/GigEInterface.h"
#include "klgenapi/GigEStream.h"
#include "Netkit/SockPlatform.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "Vedov/Version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Corvane::VQGenTL;
using StateProc = ITLDevice::StateProc;
using EventProc = ITLDevice::EventProc;
using StreamEventProc = ITLDevice::StreamEventProc;
using Corvane::Component::TComPtr;
using Corvane::Netkit::CSockAddrIPv4;
using Corvane::Netkit::CSockDgram;
using Corvane::Vedov::getErrMsg;
using Corvane::Vedov::getLastError;
using Corvane::Vedov::setLastError;
using SimControl::env;
using SimControl::sim;

namespace {

std::string meta(CTLInfo const& info, char const* key)
{
    std::string value;
    info.getMetaValue(key, value);
    return value;
}

// The camera's network: the card that holds the host address, and the
// camera record its discovery found.
class SimCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (env("GVCAMSIM_IP").empty() || env("KLG_SIM_CTL_PORT").empty())
            GTEST_SKIP() << "runs beside gvcamsim (gige_sim_run.sh)";
        ASSERT_EQ("ok", sim("fault clear"));
        ASSERT_EQ("ok", sim("pace rate"));
        std::vector<CTLInfo> cards;
        Detail::listNetworkCards(cards);
        for (CTLInfo const& card : cards) {
            if (meta(card, "IP Address") == env("GVCAMSIM_HOST_IP"))
                cardInfo = card;
        }
        ASSERT_EQ(env("GVCAMSIM_HOST_IP"), meta(cardInfo, "IP Address"));
        card = TComPtr<ITLInterface>(CGigeInterface::CFactory().create(cardInfo));
        ASSERT_NE(nullptr, card.get());
    }

    CTLInfo discoverCamera()
    {
        EXPECT_TRUE(card->discoveryDeviceList());
        std::vector<CTLInfo> list;
        card->getDeviceList(list);
        EXPECT_EQ(1u, list.size());
        return list.empty() ? CTLInfo() : list[0];
    }

    // A device of the discovered camera, with short waits.
    CGigeDevice* makeDevice()
    {
        CGigeDevice* const gige = new CGigeDevice(discoverCamera(), card);
        device = TComPtr<ITLDevice>(gige);
        gige->setAnswerTimeout(200);
        return gige;
    }

    // The connected camera's frames made width x height: a payload of as
    // many bytes.
    void sizeFrames(CGigeDevice* gige, unsigned int width, unsigned int height)
    {
        ASSERT_TRUE(gige->writeRegisterHost(0x20000, width));
        ASSERT_TRUE(gige->writeRegisterHost(0x20004, height));
        unsigned int payload = 0;
        ASSERT_TRUE(gige->readRegisterHost(0x20014, payload));
        ASSERT_EQ(width * height, payload);
    }

    // Stream channel 0 of the connected camera, set to the camera's payload.
    void openStream(CGigeDevice* gige, unsigned int& payload, TComPtr<ITLStream>& stream)
    {
        stream = TComPtr<ITLStream>(CGigeStream::CFactory().create(0));
        ASSERT_TRUE(device->openStreamChannel(stream, 0));
        ASSERT_TRUE(gige->readRegisterHost(0x20014, payload));
        ASSERT_TRUE(stream->setPayloadSize(payload));
    }

    // Queues count new buffers of the payload's size, kept in buffers.
    void queueBuffers(TComPtr<ITLStream> const& stream, unsigned int payload, int count,
                      std::vector<TComPtr<ITLFrameBuffer>>& buffers)
    {
        for (int i = 0; i < count; ++i) {
            TComPtr<ITLFrameBuffer> buffer(CGigeFrameBuffer::CFactory().create(card));
            ASSERT_TRUE(buffer->allocDataMem(payload));
            ASSERT_TRUE(stream->queueBuffer(buffer));
            buffers.push_back(buffer);
        }
    }

    LogLines log;
    CTLInfo cardInfo;
    TComPtr<ITLInterface> card;
    TComPtr<ITLDevice> device;
};

// A stream as the device hands a channel to it.
class ChannelStream : public ITLStream, public IGigeStreamChannel {
public:
    void destroy() override { delete this; }
    Corvane::Vedov::CVersion getVersion() override
    {
        return Corvane::Vedov::CVersion("GevkitStream", 0, 0, 1, "", "Dec 28 2015");
    }
    unsigned short getChannelIndex() const override { return 0; }
    bool setDeviceObject(CGigeDevice* device, TComPtr<ITLInterface> const&) override
    {
        owner = device;
        return true;
    }
    bool setSocketParam(unsigned int size, CSockDgram* socket, std::string const& ip) override
    {
        packetSize = size;
        sock = socket;
        deviceIp = ip;
        return true;
    }
    // The socket must still be open when the stream lets go of it.
    void releaseSocket() override
    {
        releasedOpen = sock && sock->GetHandle() >= 0;
        sock = nullptr;
    }
    bool releasedOpen = false;
    CGigeDevice* owner = nullptr;
    unsigned int packetSize = 0;
    CSockDgram* sock = nullptr;
    std::string deviceIp;
};

class KlgGigeSim : public SimCamera {};
class KlgGigeSimJumbo : public SimCamera {};
class KlgGigeSimSmallMtu : public SimCamera {};
class KlgGigeSimForeign : public SimCamera {};
class KlgGigeSimForceIp : public SimCamera {};

std::mutex g_lock;
std::vector<std::string> g_states;
void onState(std::string const& state)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_states.push_back(state);
}
std::vector<std::string> states()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_states;
}
bool waitForStates(std::size_t count)
{
    for (int i = 0; i < 6000 && states().size() < count; ++i)
        Corvane::Vedov::CThread::sleep(20);
    return states().size() >= count;
}

struct Event {
    unsigned int size;
    unsigned short id;
};
std::vector<Event> g_events;
ITLDevice* g_detachingDevice = nullptr;
std::atomic<bool> g_detachResult{false};
void onEvent(unsigned int size, unsigned short id, unsigned short, Corvane::Vedov::UInt64, char const*)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_events.push_back(Event{size, id});
}
void onEventDetaching(unsigned int size, unsigned short id, unsigned short, Corvane::Vedov::UInt64, char const*)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_events.push_back(Event{size, id});
    }
    g_detachResult = g_detachingDevice->detachEvent(EventProc(&onEventDetaching), true);
}
std::vector<Event> events()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_events;
}
bool waitForEvents(std::size_t count)
{
    for (int i = 0; i < 12000 && events().size() < count; ++i)
        Corvane::Vedov::CThread::sleep(10);
    return events().size() >= count;
}

}  // namespace

TEST_F(KlgGigeSim, DiscoveryFindsTheCameraAndForgetsASilentOne)
{
    CTLInfo const camera = discoverCamera();
    std::vector<std::string> names;
    camera.getMetaNames(names);
    EXPECT_EQ((std::vector<std::string>{"MAC", "IP Address", "Subnet Mask", "Default Gateway", "Vendor", "Model",
                                        "Manufacture Info", "Version", "Serial Number", "Protocal Version",
                                        "DeviceClass", "IP Configuration", "Interface Name"}),
              names);
    EXPECT_EQ(env("GVCAMSIM_IP"), meta(camera, "IP Address"));
    EXPECT_EQ("Valid", meta(camera, "IP Configuration"));
    EXPECT_EQ(card->getName(), meta(camera, "Interface Name"));
    EXPECT_EQ("Network Card Interface " + meta(cardInfo, "MAC") + "[" + env("GVCAMSIM_HOST_IP") + "]", card->getName());
    EXPECT_EQ("Transmitter", meta(camera, "DeviceClass"));
    EXPECT_EQ("02:00:4c:4d:00:01", meta(camera, "MAC"));  // the simulator's own
    // What arv-tool-0.8 listed for the same camera, where the run has it.
    std::string const listed = env("KLG_ARV_LIST");
    if (!env("KLG_ARV_RUN").empty()) {
        EXPECT_FALSE(listed.empty()) << "arv-tool-0.8 listed no camera";
    }
    if (!listed.empty()) {
        for (char const* key : {"Vendor", "Model", "Serial Number", "IP Address"})
            EXPECT_NE(std::string::npos, listed.find(meta(camera, key))) << key << " in " << listed;
    }

    ASSERT_EQ("ok", sim("fault silent on"));
    EXPECT_TRUE(card->discoveryDeviceList());
    std::vector<CTLInfo> list;
    card->getDeviceList(list);
    EXPECT_TRUE(list.empty());
    sim("fault silent off");
}

// A fifth of the camera's datagrams lost, each seed its own draw: every
// discovery finds the camera, once, from the broadcasts its window repeats.
TEST_F(KlgGigeSim, DiscoveryOnALossyLinkFindsTheCameraOnce)
{
    for (int seed = 1; seed <= 8; ++seed) {
        ASSERT_EQ("ok", sim("fault link loss 20 seed " + std::to_string(seed)));
        long const before = std::atol(sim("count discovery").c_str());
        EXPECT_TRUE(card->discoveryDeviceList());
        std::vector<CTLInfo> list;
        card->getDeviceList(list);
        ASSERT_EQ(1u, list.size()) << "seed " << seed;
        EXPECT_EQ(env("GVCAMSIM_IP"), meta(list[0], "IP Address"));
        EXPECT_GE(std::atol(sim("count discovery").c_str()) - before, 8) << "seed " << seed;
    }
    sim("fault link off");
}

TEST_F(KlgGigeSim, ConnectTakesControlAndRegistersMapTheirStatus)
{
    CGigeDevice* const gige = makeDevice();
    sim("clear");
    ASSERT_TRUE(device->connect());
    EXPECT_TRUE(device->isConnected());
    std::string const seen = sim("seen");
    EXPECT_NE(std::string::npos, seen.find("0082@" + env("GVCAMSIM_HOST_IP")));
    EXPECT_NE(std::string::npos, seen.find(":A00 ")) << seen;
    EXPECT_NE(std::string::npos, seen.find(":938 ")) << seen;
    EXPECT_NE(std::string::npos, seen.find("0080@")) << seen;
    EXPECT_EQ(0u, sim("ccp").find("value=0x2 holder=" + env("GVCAMSIM_HOST_IP") + ":"));
    EXPECT_EQ("0x1388", sim("reg 0x938"));

    unsigned int value = 0;
    EXPECT_TRUE(FakeTransport::readRegister(device, 0x0934, value));

    struct StatusCase {
        char const* fault;
        int code;
        char const* text;
    };
    for (StatusCase const& c : {StatusCase{"fault status readreg 0x1234", 0x20000009, "Generic Error"},
                                StatusCase{"fault status readreg 0x8003", 0x20000002, "Invalid Address"},
                                StatusCase{"fault silent on", 0x20000011, "Command Timeout"}}) {
        sim("fault clear");
        sim(c.fault);
        setLastError(0);
        EXPECT_FALSE(FakeTransport::readRegister(device, 0x0934, value)) << c.fault;
        EXPECT_EQ(c.code, getLastError()) << c.fault;
        EXPECT_EQ("get register(0x934) fail, " + std::string(c.text) + "\n", getErrMsg(c.code));
    }
    sim("fault clear");

    // Memory: a reply that claims more than it holds fails the read.
    unsigned char bytes[536] = {};
    unsigned int length = 16;
    EXPECT_TRUE(device->readMemory(bytes, 0x00100000, length));
    EXPECT_EQ(16u, length);
    sim("fault readmem-lie 8");
    length = 16;
    EXPECT_FALSE(device->readMemory(bytes, 0x00100000, length));
    EXPECT_EQ(0x20000009, getLastError());
    sim("fault clear");

    // A write of 536 bytes waits up to 2.5 s: an answer after 1 s still
    // counts, while a read afterwards waits its own 200 ms again.
    sim("fault status writemem 0x8003");
    sim("fault pending 1 1000");
    length = 536;
    EXPECT_FALSE(device->writeMemory(bytes, 0x00020000, length));
    EXPECT_EQ(0x20000002, getLastError());
    EXPECT_FALSE(FakeTransport::readRegister(device, 0x0934, value));
    EXPECT_EQ(0x20000011, getLastError());
    sim("fault clear");

    EXPECT_TRUE(device->disConnect());
    EXPECT_FALSE(device->isConnected());
    EXPECT_EQ("value=0x0 holder=none", sim("ccp"));

    // A stray acknowledge first: the request is sent again and succeeds.
    // (CCP stays readable, and no heartbeat runs now to share the count.)
    sim("clear");
    sim("fault stray-ack 1");
    value = 7;
    EXPECT_TRUE(FakeTransport::readRegister(device, 0x0A00, value));
    EXPECT_EQ(0u, value);
    EXPECT_EQ("2", sim("count readreg"));
    EXPECT_EQ("1", sim("count stray-ack-sent"));
    sim("fault clear");

    // Another host holds the camera.
    sim("fault held-elsewhere on");
    setLastError(0);
    EXPECT_FALSE(device->connect());
    EXPECT_EQ(0x20000006, getLastError());
    EXPECT_STREQ("connect fail, fail to open control channel. the device may be already in use\n",
                 getErrMsg(0x20000006));
    EXPECT_FALSE(gige->isConnected());
    sim("fault held-elsewhere off");
}

TEST_F(KlgGigeSim, HeartbeatReportsLossOnceAndAReconnect)
{
    makeDevice();
    device->setHeartbeatIntervel(200);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_states.clear();
    }
    ASSERT_TRUE(device->attachState(StateProc(&onState)));
    ASSERT_TRUE(device->connect());
    auto mark = [](char const* what) { onState(what); };

    // Silence: one "disconnected" once the heartbeat time-out has passed
    // without an answer; only CCP may still be read. "connected" once the
    // camera answers again (its link is back), control still lost; nothing
    // more for the connect that follows.
    sim("fault silent on");
    auto const cut = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitForStates(1));
    auto const told = std::chrono::steady_clock::now();
    std::printf("link cut told after %.2f s (heartbeat time-out 5 s)\n",
                std::chrono::duration<double>(told - cut).count());
    EXPECT_FALSE(device->isConnected());
    unsigned int value = 0;
    setLastError(0);
    EXPECT_FALSE(FakeTransport::readRegister(device, 0x0934, value));
    EXPECT_EQ(0x20000012, getLastError());
    sim("fault silent off");
    ASSERT_TRUE(waitForStates(2));
    EXPECT_FALSE(device->isConnected());
    ASSERT_TRUE(device->connect());
    EXPECT_TRUE(device->isConnected());
    Corvane::Vedov::CThread::sleep(600);
    EXPECT_EQ((std::vector<std::string>{"disconnected", "connected"}), states());

    // The camera dropped the privilege (CCP 0) and keeps answering:
    // "disconnected" alone, and "connected" only after the connect that
    // follows.
    sim("fault lose-control");
    ASSERT_TRUE(waitForStates(3));
    Corvane::Vedov::CThread::sleep(600);  // a few heartbeat intervals
    EXPECT_FALSE(device->isConnected());
    mark("reconnect");
    ASSERT_TRUE(device->connect());
    ASSERT_TRUE(waitForStates(5));
    EXPECT_EQ((std::vector<std::string>{"disconnected", "connected", "disconnected", "reconnect", "connected"}),
              states());
    EXPECT_TRUE(device->detachState(StateProc(&onState), true));
    EXPECT_TRUE(device->disConnect());
}

namespace {
// A device on which the caller connects right after the heartbeat read of
// the control register that finds this host dropped, and before the
// heartbeat has weighed that read.
class ConnectAfterHeartbeatRead : public CGigeDevice {
public:
    using CGigeDevice::CGigeDevice;
    bool getRegister(uint64 address, uint64* value, unsigned int& length, bool ackRequired) override
    {
        bool const ok = CGigeDevice::getRegister(address, value, length, ackRequired);
        if (address != 0x0A00)
            return ok;
        // The first read that finds this host dropped (CCP 0).
        if (ok && value && *value == 0 && armed.exchange(false)) {
            reconnected = connect();
            std::lock_guard<std::mutex> guard(lock);
            fired = true;
        } else {
            std::lock_guard<std::mutex> guard(lock);
            if (fired)
                ++readsAfter;
            changed.notify_all();
        }
        return ok;
    }
    // Until the heartbeat reads again, which it does only after weighing
    // the read the connect followed.
    void waitForNextRead()
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return readsAfter > 0; });
    }
    std::atomic<bool> armed{false};
    std::atomic<bool> reconnected{false};

private:
    std::mutex lock;
    std::condition_variable changed;
    bool fired = false;
    int readsAfter = 0;
};
}  // namespace

// The camera dropped this host; the heartbeat reads CCP 0, and before it
// weighs that read the caller connects again: the old read does not end
// the new connection, which is told.
TEST_F(KlgGigeSim, HeartbeatReadBeforeConnectKeepsTheNewConnection)
{
    ConnectAfterHeartbeatRead* const probe = new ConnectAfterHeartbeatRead(discoverCamera(), card);
    device = TComPtr<ITLDevice>(probe);
    probe->setAnswerTimeout(200);
    device->setHeartbeatIntervel(100);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_states.clear();
    }
    ASSERT_TRUE(device->attachState(StateProc(&onState)));
    ASSERT_TRUE(device->connect());
    sim("fault lose-control");
    ASSERT_TRUE(waitForStates(1));
    ASSERT_EQ((std::vector<std::string>{"disconnected"}), states());
    ASSERT_FALSE(device->isConnected());

    probe->armed = true;
    probe->waitForNextRead();
    ASSERT_TRUE(probe->reconnected);
    EXPECT_TRUE(device->isConnected());
    EXPECT_EQ((std::vector<std::string>{"disconnected", "connected"}), states());
    EXPECT_TRUE(device->detachState(StateProc(&onState), true));
    EXPECT_TRUE(device->disConnect());
}

TEST_F(KlgGigeSim, PacketSizeOfAStandardLink)
{
    CGigeDevice* const gige = makeDevice();
    ASSERT_TRUE(device->connect());
    unsigned int mtu = 0;
    ASSERT_TRUE(dynamic_cast<CGigeInterface*>(card.get())->getMTUValue(mtu));
    EXPECT_EQ(1500u, mtu);
    sim("scps-writes clear");
    TComPtr<ITLStream> none;
    ASSERT_TRUE(device->openStreamChannel(none, 0));
    EXPECT_EQ("0xC00005DC 0x400005A4", sim("scps-writes"));
    unsigned int size = 1472;
    ASSERT_TRUE(gige->negotiatePacketSize(0, &size));
    EXPECT_EQ(1416u, size);

    // The stream gets the device, the size, the channel's socket and the
    // camera's address; closing the channel stops the camera's stream port.
    ChannelStream* const channel = new ChannelStream;
    TComPtr<ITLStream> stream(channel);
    ASSERT_TRUE(device->openStreamChannel(stream, 0));
    EXPECT_EQ(gige, channel->owner);
    EXPECT_EQ(1416u, channel->packetSize);
    EXPECT_EQ(gige->streamSocket(0), channel->sock);
    EXPECT_EQ(env("GVCAMSIM_IP"), channel->deviceIp);
    EXPECT_NE("0x0", sim("reg 0xD00"));
    EXPECT_TRUE(device->closeStreamChannel(stream));
    EXPECT_EQ("0x0", sim("reg 0xD00"));
    // Frames still held may keep a stream alive past its channel: it lets go
    // of the socket before the socket closes, never after.
    EXPECT_TRUE(channel->releasedOpen);
    EXPECT_EQ(nullptr, channel->sock);

    // The camera refuses the test's SCPS write: the search ends at once
    // and the caller's size stays.
    sim("scps-writes clear");
    sim("fault refuse-scps on");
    size = 1472;
    EXPECT_FALSE(gige->negotiatePacketSize(0, &size));
    EXPECT_EQ(1472u, size);
    EXPECT_EQ("0xC00005DC 0x400005A4", sim("scps-writes"));
    sim("fault clear");
    EXPECT_TRUE(device->disConnect());
}

TEST_F(KlgGigeSimJumbo, SearchBetweenThePassingAndTheFailingSize)
{
    CGigeDevice* const gige = makeDevice();
    ASSERT_TRUE(device->connect());
    // Test packets pass up to a UDP payload of 4484 bytes.
    sim("fault test-packet-max 4512");
    sim("scps-writes clear");
    TComPtr<ITLStream> none;
    ASSERT_TRUE(device->openStreamChannel(none, 0));
    EXPECT_EQ("0xC0002328 0xC00011A0 0xC0001A64 0xC0001600 0xC00013D0 0xC00012B8 0xC000122C 0xC00011E4 0xC00011C0 "
              "0xC00011B0 0xC00011A8 0x40001168",
              sim("scps-writes"));
    unsigned int read = 0;
    ASSERT_TRUE(FakeTransport::readRegister(device, 0x0D04, read));
    EXPECT_EQ(4456u, read & 0xFFFF);
    (void)gige;
    EXPECT_TRUE(device->disConnect());
}

TEST_F(KlgGigeSimSmallMtu, NoFallbackAboveTheLink)
{
    CGigeDevice* const gige = makeDevice();
    ASSERT_TRUE(device->connect());
    sim("fault no-test-packets on");
    TComPtr<ITLStream> none;
    ASSERT_TRUE(device->openStreamChannel(none, 0));
    sim("scps-writes clear");
    unsigned int size = 1472;
    ASSERT_TRUE(gige->negotiatePacketSize(0, &size));
    // 1372 is the largest payload a 1400-byte link carries.
    EXPECT_EQ(1372u - 56u, size);
    std::string const writes = sim("scps-writes");
    EXPECT_EQ("0xC0000578", writes.substr(0, 10));
    EXPECT_EQ("0x40000540", writes.substr(writes.size() - 10));
    EXPECT_TRUE(device->disConnect());
}

// Takes the stream's frames and queues them again until the camera has sent
// them all, nothing came for a while and the stream holds no frame (one
// waiting for re-sent packets may become whole long after the camera
// stopped; the bound only keeps a frame never closed from hanging the run);
// tells of each its block id and whether every step-th byte of it is the
// camera's.
void receiveAll(TComPtr<ITLStream> const& stream, unsigned int payload, unsigned int width, unsigned int step,
                std::function<void(Corvane::Vedov::UInt64, bool)> const& onFrame)
{
    CGigeStream* const gige = dynamic_cast<CGigeStream*>(stream.get());
    for (int idle = 0; idle < 3000 || (gige && gige->holdsFrames() && idle < 120000); idle += 100) {
        TComPtr<ITLFrameBuffer> frame;
        if (!stream->getNextBuffer(frame, 100)) {
            if (sim("acquisition") != "stopped")
                idle = 0;
            continue;
        }
        idle = 0;
        Corvane::Vedov::UInt64 block = 0;
        frame->getBlockId(&block);
        unsigned char* image = nullptr;
        unsigned int size = 0;
        bool same = frame->getImage(image) && frame->getImageSize(size) && size == payload;
        for (unsigned int at = static_cast<unsigned int>(block % step); same && at < payload; at += step)
            same = image[at] == GvcamsimPeer::patternByte(block, at % width, at / width);
        onFrame(block, same);
        stream->queueBuffer(frame);
    }
}

std::vector<std::pair<unsigned int, Corvane::Vedov::UInt64>> g_streamEvents;
void onStreamEvent(unsigned int, Corvane::EStackEventType type, Corvane::EStackStreamEventStatus status,
                   Corvane::Vedov::UInt64 block, Corvane::Vedov::UInt64)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_streamEvents.push_back({static_cast<unsigned int>(type) * 10 + static_cast<unsigned int>(status), block});
}

// Frames from the camera through a real stream: complete, in block order,
// with the camera's size; a dropped packet is asked for once and its
// frame completes with the resent packet, unless the camera cannot resend.
TEST_F(KlgGigeSim, StreamAssemblesFramesAndAsksForLostPackets)
{
    for (bool resend : {true, false}) {
        SCOPED_TRACE(resend);
        CGigeDevice* const gige = makeDevice();
        ASSERT_TRUE(device->connect());
        sim("clear");
        unsigned int capability = 0;
        ASSERT_TRUE(gige->readRegisterHost(0x0934, capability));
        if (!resend)
            sim("setreg 0x934 " + std::to_string(capability & ~4u));
        TComPtr<ITLStream> stream(CGigeStream::CFactory().create(0));
        ASSERT_TRUE(device->openStreamChannel(stream, 0));
        unsigned int width = 0, height = 0, payload = 0;
        ASSERT_TRUE(gige->readRegisterHost(0x20000, width));
        ASSERT_TRUE(gige->readRegisterHost(0x20004, height));
        ASSERT_TRUE(gige->readRegisterHost(0x20014, payload));
        ASSERT_TRUE(stream->setPayloadSize(payload));
        std::vector<TComPtr<ITLFrameBuffer>> buffers;
        ASSERT_NO_FATAL_FAILURE(queueBuffers(stream, payload, 8, buffers));
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_streamEvents.clear();
        }
        ASSERT_TRUE(device->attachStreamEvent(StreamEventProc(&onStreamEvent)));
        ASSERT_TRUE(stream->acquisitionStart(ITLStream::grabOneByOne));
        EXPECT_EQ("ok", sim("fault drop ids 3:3"));
        EXPECT_EQ("ok", sim("acquisition start 5"));
        std::vector<Corvane::Vedov::UInt64> blocks;
        // Without re-sends block 3 never comes: four frames, and no wait for
        // a fifth that a loaded machine could not tell from a late one.
        for (int i = 0; i < (resend ? 5 : 4); ++i) {
            TComPtr<ITLFrameBuffer> frame;
            // The frames-ready count may run ahead of the frames: retry.
            bool got = false;
            for (int waited = 0; !got && waited < 10000; waited += 100)
                got = stream->getNextBuffer(frame, 100);
            if (!got)
                break;
            Corvane::Vedov::UInt64 block = 0;
            frame->getBlockId(&block);
            blocks.push_back(block);
            unsigned int w = 0, h = 0, size = 0;
            unsigned char* image = nullptr;
            EXPECT_TRUE(frame->getImageWidth(w));
            EXPECT_TRUE(frame->getImageHeight(h));
            EXPECT_EQ(width, w);
            EXPECT_EQ(height, h);
            ASSERT_TRUE(frame->getImage(image));
            ASSERT_TRUE(frame->getImageSize(size));
            ASSERT_EQ(payload, size);
            EXPECT_EQ(GvcamsimPeer::patternByte(block, 0, 0), image[0]);
            EXPECT_EQ(GvcamsimPeer::patternByte(block, width - 1, height - 1), image[size - 1]);
            EXPECT_EQ(GvcamsimPeer::patternByte(block, 17, 3), image[3 * width + 17]);
        }
        if (resend) {
            EXPECT_EQ((std::vector<Corvane::Vedov::UInt64>{1, 2, 3, 4, 5}), blocks);
            // The lost packet is asked for, and nothing of its frame before
            // it; a slow receiver may also ask for a tail of any frame that
            // was only late (which the camera sends again), so neither the
            // order nor the number of requests says anything.
            std::string const resends = sim("resends");
            std::istringstream requests(resends);
            bool lostAsked = false;
            for (std::string request; requests >> request;) {
                unsigned int channel = 0, block = 0, first = 0, last = 0;
                ASSERT_EQ(4, std::sscanf(request.c_str(), "%u/%u/%u-%u", &channel, &block, &first, &last)) << resends;
                EXPECT_TRUE(block >= 1 && block <= 5 && first <= last) << resends;
                if (block == 3) {
                    EXPECT_LE(3u, first) << resends;
                }
                lostAsked |= block == 3 && first == 3;
            }
            EXPECT_TRUE(lostAsked) << resends;
            // Each frame taken reaches the device's stream-event callbacks.
            for (int i = 0; i < 200; ++i) {
                {
                    std::lock_guard<std::mutex> guard(g_lock);
                    if (g_streamEvents.size() >= 5)
                        break;
                }
                Corvane::Vedov::CThread::sleep(20);
            }
            std::lock_guard<std::mutex> guard(g_lock);
            ASSERT_EQ(5u, g_streamEvents.size());
            for (std::size_t i = 0; i < 5; ++i) {
                EXPECT_EQ(81u, g_streamEvents[i].first);
                EXPECT_EQ(i + 1, g_streamEvents[i].second);
            }
        } else {
            // Block 3 cannot be asked for: once block 4 overtook it and
            // its packet stayed away, it is lost and the others come.
            EXPECT_EQ((std::vector<Corvane::Vedov::UInt64>{1, 2, 4, 5}), blocks);
            EXPECT_EQ("ok", sim("resends"));
        }
        sim("acquisition stop");
        EXPECT_TRUE(stream->acquisitionStop());
        EXPECT_TRUE(device->detachStreamEvent(StreamEventProc(&onStreamEvent), true));
        EXPECT_TRUE(device->closeStreamChannel(stream));
        EXPECT_TRUE(device->disConnect());
        for (auto& buffer : buffers)
            buffer->freeDataMem();
        sim("fault clear");
        sim("setreg 0x934 " + std::to_string(capability));
    }
}

// A program may let the device go before its stream: the stream goes on
// receiving and stops cleanly.
TEST_F(KlgGigeSim, StreamOutlivesItsDevice)
{
    CGigeDevice* const gige = makeDevice();
    ASSERT_TRUE(device->connect());
    sim("clear");
    unsigned int payload = 0;
    TComPtr<ITLStream> stream;
    ASSERT_NO_FATAL_FAILURE(openStream(gige, payload, stream));
    std::vector<TComPtr<ITLFrameBuffer>> buffers;
    ASSERT_NO_FATAL_FAILURE(queueBuffers(stream, payload, 4, buffers));
    ASSERT_TRUE(stream->acquisitionStart(ITLStream::grabOneByOne));
    EXPECT_EQ("ok", sim("acquisition start 3"));
    device = TComPtr<ITLDevice>();
    for (int i = 0; i < 3; ++i) {
        TComPtr<ITLFrameBuffer> frame;
        bool got = false;
        for (int waited = 0; !got && waited < 10000; waited += 100)
            got = stream->getNextBuffer(frame, 100);
        ASSERT_TRUE(got) << i;
        ASSERT_TRUE(stream->queueBuffer(frame));
    }
    sim("acquisition stop");
    EXPECT_TRUE(stream->acquisitionStop());
    stream = TComPtr<ITLStream>();
    for (auto& buffer : buffers)
        buffer->freeDataMem();
}

// A whole frame sent to the stream port from another address of the host
// is no frame of the camera's: the camera's next frame is what comes. A
// process that may open a packet socket takes the camera's packets from a
// ring whose kernel filter lets no other sender's through; others read the
// channel's socket and pass such packets over.
TEST_F(KlgGigeSim, FramesFromAnotherSenderAreIgnored)
{
    CGigeDevice* const gige = makeDevice();
    ASSERT_TRUE(device->connect());
    sim("clear");
    ASSERT_TRUE(gige->writeRegisterHost(0x20000, 64));
    ASSERT_TRUE(gige->writeRegisterHost(0x20004, 48));
    ASSERT_TRUE(gige->writeRegisterHost(0x2002C, 0x3F800000));  // 1 frame a second
    unsigned int payload = 0, port = 0;
    TComPtr<ITLStream> stream;
    ASSERT_NO_FATAL_FAILURE(openStream(gige, payload, stream));
    ASSERT_EQ(64u * 48u, payload);
    ASSERT_TRUE(gige->readRegisterHost(0x0D00, port));
    std::vector<TComPtr<ITLFrameBuffer>> buffers;
    ASSERT_NO_FATAL_FAILURE(queueBuffers(stream, payload, 4, buffers));
    ASSERT_TRUE(stream->acquisitionStart(ITLStream::grabOneByOne));
    EXPECT_EQ("ok", sim("acquisition start 2"));
    auto next = [&](Corvane::Vedov::UInt64& block) {
        TComPtr<ITLFrameBuffer> frame;
        bool got = false;
        for (int waited = 0; !got && waited < 10000; waited += 100)
            got = stream->getNextBuffer(frame, 100);
        if (!got)
            return std::string("no frame");
        unsigned char* image = nullptr;
        frame->getBlockId(&block);
        frame->getImage(image);
        std::string const verdict =
            image && image[7 * 64 + 5] == GvcamsimPeer::patternByte(block, 5, 7) ? "camera's" : "not the camera's";
        stream->queueBuffer(frame);
        return verdict;
    };
    // Once the first frame is here the receive thread has taken its way in.
    Corvane::Vedov::UInt64 first = 0, second = 0;
    ASSERT_EQ("camera's", next(first));
    bool const ring = GvcamsimPeer::mayOpenPacketSockets();
    if (GvcamsimPeer::packetSockets() >= 0) {
        EXPECT_EQ(ring ? 1 : 0, GvcamsimPeer::packetSockets());
    }
    CSockDgram forger;
    CSockAddrIPv4 const loopback("127.0.0.1", 0);
    ASSERT_EQ(0, forger.Open(&loopback));
    CSockAddrIPv4 const target(GvcamsimPeer::hostIp().c_str(), static_cast<unsigned short>(port & 0xFFFF));
    // The block the camera sends next, whole.
    std::vector<KlgGvsp::Bytes> forged{KlgGvsp::packet(first + 1, 0, 1, KlgGvsp::leaderBody(1, 64, 48, 0))};
    for (unsigned int id = 1; id <= 6; ++id)
        forged.push_back(KlgGvsp::packet(first + 1, id, 3, KlgGvsp::Bytes(64 * 48 / 6, 0x66)));
    forged.push_back(KlgGvsp::packet(first + 1, 7, 2, KlgGvsp::trailerBody(1)));
    for (auto const& p : forged)
        forger.Send(reinterpret_cast<char const*>(p.data()), static_cast<unsigned int>(p.size()), &target);
    EXPECT_EQ("camera's", next(second));
    EXPECT_EQ(first + 1, second);
    sim("acquisition stop");
    EXPECT_TRUE(stream->acquisitionStop());
    stream = TComPtr<ITLStream>();
    for (auto& buffer : buffers)
        buffer->freeDataMem();
}

// The frames-whole table (gigetest/link_loss.h).
TEST_F(KlgGigeSim, FramesWholeUnderLinkLoss)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the table runs in the native builds";
#endif
    GigeTest::LinkRun const run = GigeTest::linkRun();
    unsigned int const side = run.side;
    CGigeDevice* const gige = makeDevice();
    ASSERT_TRUE(device->connect());
    ASSERT_TRUE(gige->writeRegisterHost(0x2002C, run.rate));
    unsigned int payload = 0;
    TComPtr<ITLStream> stream;
    ASSERT_NO_FATAL_FAILURE(sizeFrames(gige, side, side));
    ASSERT_NO_FATAL_FAILURE(openStream(gige, payload, stream));
    ASSERT_TRUE(device->attachStreamEvent(StreamEventProc(&onStreamEvent)));
    CGigeStream* const gigeStream = dynamic_cast<CGigeStream*>(stream.get());
    gigeStream->stallReceiveThread(run.stallEvery, run.stallMs);
    std::vector<TComPtr<ITLFrameBuffer>> buffers;
    GigeTest::printLinkHeader();
    for (GigeTest::LinkCase const& c : GigeTest::linkCases(21)) {
        ASSERT_NO_FATAL_FAILURE(queueBuffers(stream, payload, static_cast<int>(GigeTest::poolOf(c)), buffers));
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_streamEvents.clear();
        }
        std::string const before = sim("count frames");
        std::string const resentBefore = sim("count resent");
        std::string const unavailableBefore = sim("count unavailable");
        std::string const resentLateBefore = sim("count resent-late");
        ASSERT_EQ("ok", sim("late clear"));
        Corvane::Vedov::UInt64 const hostDropsBefore = gigeStream->hostDrops();
        setLastError(0);
        ASSERT_TRUE(stream->acquisitionStart(ITLStream::grabOneByOne))
            << c.name << ": error 0x" << std::hex << getLastError() << " " << getErrMsg(getLastError());
        ASSERT_EQ("ok", sim(c.fault));
        ASSERT_EQ("ok", sim("acquisition start " + std::to_string(run.frames)));
        std::set<Corvane::Vedov::UInt64> delivered;
        GigeTest::LinkCount n;
        receiveAll(stream, payload, side, 61, [&](Corvane::Vedov::UInt64 block, bool same) {
            n.whole += same;
            EXPECT_TRUE(same) << c.name << " block " << block;
            delivered.insert(block);
        });
        std::string const after = sim("count frames");
        // "ok N" or "N"
        auto number = [](std::string const& text) { return std::stoull(text.substr(text.find_last_of(' ') + 1)); };
        n.sent = static_cast<unsigned int>(number(after) - number(before));
        // Every frame that did not come is told, however late a loaded
        // machine tells it (the bound only keeps a lost event from hanging
        // the run); a stop forgets what is not told yet.
        n.hostDrops = gigeStream->hostDrops() - hostDropsBefore;
        for (int i = 0; i < 6000; ++i) {
            {
                std::lock_guard<std::mutex> guard(g_lock);
                if (std::count_if(g_streamEvents.begin(), g_streamEvents.end(), [](auto const& e) {
                        return e.first / 10 == 4;
                    }) >= static_cast<std::ptrdiff_t>(GigeTest::mustTell(n)))
                    break;
            }
            Corvane::Vedov::CThread::sleep(20);
        }
        sim("fault link off");
        EXPECT_TRUE(stream->acquisitionStop());
        n.resent = number(sim("count resent")) - number(resentBefore);
        n.unavailable = number(sim("count unavailable")) - number(unavailableBefore);
        n.resentLate = number(sim("count resent-late")) - number(resentLateBefore);
        n.lostLate = GigeTest::lateUndelivered(sim("late"), delivered);
        n.hostDrops = gigeStream->hostDrops() - hostDropsBefore;
        n.packets = GigeTest::streamPackets(n.sent, payload, gigeStream->packetSize() - 8);
        std::set<Corvane::Vedov::UInt64> told;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            for (auto const& e : g_streamEvents)
                if (e.first / 10 == 4) {
                    ++n.lostEvents;
                    n.dropped += e.first % 10 == 2;
                    n.eventsForDelivered += delivered.count(e.second) != 0;
                    told.insert(e.second);
                }
        }
        n.untold = GigeTest::untold(n, delivered, told);
        n.lost = GigeTest::lostLog(n.sent, delivered, [](std::string const& line) { return sim(line); });
        GigeTest::checkLink(c, run.frames, n);
    }
    EXPECT_TRUE(device->detachStreamEvent(StreamEventProc(&onStreamEvent), true));
    EXPECT_TRUE(device->closeStreamChannel(stream));
    for (auto& buffer : buffers)
        buffer->freeDataMem();
    EXPECT_TRUE(device->disConnect());
}

// The packets of a grab that still wait in this host's queue when the next
// grab starts (its receive thread held back, as on a busy machine) are the
// grab before's: the camera counts its blocks from 1 again, and they must
// neither come as frames of the next grab nor push its first frames aside
// as old ones. The next grab's frames all come whole, in order, and none is
// reported lost.
TEST_F(KlgGigeSim, PacketsOfTheGrabBeforeAreNoneOfTheNext)
{
#if defined(_WIN32)
    // Windows tells when a receive completed, not when the datagram came:
    // what waited in the socket looks as new as the grab.
    GTEST_SKIP() << "needs the kernel's arrival stamps (Linux)";
#endif
    CGigeDevice* const gige = makeDevice();
    ASSERT_TRUE(device->connect());
    unsigned int const width = 64, height = 48;
    ASSERT_NO_FATAL_FAILURE(sizeFrames(gige, width, height));
    ASSERT_TRUE(gige->writeRegisterHost(0x2002C, 0x43FA0000));  // 500 frames a second
    unsigned int payload = 0;
    TComPtr<ITLStream> stream;
    ASSERT_NO_FATAL_FAILURE(openStream(gige, payload, stream));
    CGigeStream* const gigeStream = dynamic_cast<CGigeStream*>(stream.get());
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_streamEvents.clear();
    }
    ASSERT_TRUE(device->attachStreamEvent(StreamEventProc(&onStreamEvent)));
    std::vector<TComPtr<ITLFrameBuffer>> buffers;
    // The grab before: more blocks than a late packet may lie behind the
    // newest, all of them left in the queue.
    ASSERT_NO_FATAL_FAILURE(queueBuffers(stream, payload, 16, buffers));
    ASSERT_TRUE(stream->acquisitionStart(ITLStream::grabOneByOne));
    gigeStream->holdReceiveThread(true);
    ASSERT_EQ("ok", sim("acquisition start 300"));
    for (int i = 0; i < 3000 && sim("acquisition") != "stopped"; ++i)
        Corvane::Vedov::CThread::sleep(10);
    ASSERT_EQ("stopped", sim("acquisition"));
    EXPECT_TRUE(stream->acquisitionStop());

    // A buffer for every frame of the next grab, however late they are taken.
    ASSERT_NO_FATAL_FAILURE(queueBuffers(stream, payload, 20, buffers));
    ASSERT_TRUE(stream->acquisitionStart(ITLStream::grabOneByOne));
    Corvane::Vedov::UInt64 const released = GigeCore::steadyNowUs();
    gigeStream->holdReceiveThread(false);
    // The grab before's packets are taken (and passed over) before the
    // camera starts again: a queue still full of them would leave the
    // kernel no room for the first packets of the next grab on a busy
    // machine, a loss of this host's that no receiver could help.
    for (int i = 0; i < 6000 && gigeStream->drainedUs() < released; ++i)
        Corvane::Vedov::CThread::sleep(10);
    ASSERT_GE(gigeStream->drainedUs(), released);
    ASSERT_EQ("ok", sim("acquisition start 20"));
    std::vector<Corvane::Vedov::UInt64> blocks;
    receiveAll(stream, payload, width, 7, [&](Corvane::Vedov::UInt64 block, bool same) {
        EXPECT_TRUE(same) << block;
        blocks.push_back(block);
    });
    std::vector<Corvane::Vedov::UInt64> expected;
    for (Corvane::Vedov::UInt64 block = 1; block <= 20; ++block)
        expected.push_back(block);
    EXPECT_EQ(expected, blocks);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        for (auto const& e : g_streamEvents)
            EXPECT_NE(4u, e.first / 10) << "block " << e.second << " status " << e.first % 10;
    }
    EXPECT_TRUE(stream->acquisitionStop());
    EXPECT_TRUE(device->detachStreamEvent(StreamEventProc(&onStreamEvent), true));
    EXPECT_TRUE(device->closeStreamChannel(stream));
    for (auto& buffer : buffers)
        buffer->freeDataMem();
    EXPECT_TRUE(device->disConnect());
}

// Full-size frames sent back to back, as fast as the link takes them: on a
// clean link every frame the camera sent comes whole, and none is reported lost.
TEST_F(KlgGigeSim, FlatOutOnACleanLinkLosesNoFrame)
{
#if defined(_WIN32)
    // Under Wine every receive passes through the Wine server, which takes
    // far less than the link carries: the count runs in the native builds.
    GTEST_SKIP() << "the count runs in the native builds";
#endif
    unsigned int const width = 1280, height = 1024, frames = 60;
    CGigeDevice* const gige = makeDevice();
    ASSERT_TRUE(device->connect());
    unsigned int payload = 0;
    TComPtr<ITLStream> stream;
    ASSERT_NO_FATAL_FAILURE(sizeFrames(gige, width, height));
    ASSERT_NO_FATAL_FAILURE(openStream(gige, payload, stream));
    std::vector<TComPtr<ITLFrameBuffer>> buffers;
    // A buffer for every frame: a taker held back on a busy machine (frames
    // come every millisecond or two) leaves no frame without one.
    ASSERT_NO_FATAL_FAILURE(queueBuffers(stream, payload, static_cast<int>(frames), buffers));
    auto number = [](std::string const& text) { return std::stoull(text.substr(text.find_last_of(' ') + 1)); };
    unsigned long long const before = number(sim("count frames"));
    ASSERT_EQ("ok", sim("pace max"));
    ASSERT_TRUE(stream->acquisitionStart(ITLStream::grabOneByOne));
    ASSERT_EQ("ok", sim("acquisition start " + std::to_string(frames)));
    unsigned int whole = 0;
    receiveAll(stream, payload, width, 997, [&](Corvane::Vedov::UInt64, bool same) { whole += same; });
    sim("pace rate");
    EXPECT_TRUE(stream->acquisitionStop());
    unsigned int const sent = static_cast<unsigned int>(number(sim("count frames")) - before);
    unsigned int lost = 0;
    stream->getLostFrameCount(&lost);
    std::printf("flat out, 1280 x 1024: %u sent, %u whole, %u reported lost\n", sent, whole, lost);
    EXPECT_EQ(frames, sent);
    EXPECT_EQ(sent, whole);
    EXPECT_EQ(0u, lost);
    EXPECT_TRUE(device->closeStreamChannel(stream));
    for (auto& buffer : buffers)
        buffer->freeDataMem();
    EXPECT_TRUE(device->disConnect());
}

TEST_F(KlgGigeSim, MessageChannelDeliversTheCamerasEventsOnly)
{
    makeDevice();
    ASSERT_TRUE(device->connect());
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_events.clear();
    }
    ASSERT_TRUE(device->attachEvent(EventProc(&onEvent)));
    ASSERT_TRUE(device->openMessageChannel(0));
    setLastError(0);
    EXPECT_FALSE(device->openMessageChannel(0));
    EXPECT_EQ(0, getLastError());
    EXPECT_TRUE(log.contains("The message Channel has opened!"));

    sim("clear");
    // The camera sends an event again only when its acknowledge is a minute
    // late: a loaded machine may acknowledge after the usual 300 ms, and the
    // event sent again would be delivered again.
    EXPECT_EQ("ok", sim("setreg 0xB14 60000"));
    EXPECT_EQ(std::string::npos, sim("event 0x9001 3").find_first_not_of("0123456789"));
    ASSERT_TRUE(waitForEvents(3));
    sim("eventdata 0x9002 AABBCCDD");
    ASSERT_TRUE(waitForEvents(4));

    // The same event from another sender: no callback, no acknowledge.
    unsigned int port = 0;
    ASSERT_TRUE(FakeTransport::readRegister(device, 0x0B00, port));
    CSockDgram stranger;
    CSockAddrIPv4 const local(env("GVCAMSIM_HOST_IP").c_str(), 0);
    stranger.Open(&local);
    unsigned char const forged[24] = {0x42, 0x01, 0x00, 0xC0, 0x00, 0x10, 0x7F, 0x01, 0x00, 0x00, 0x90, 0x03};
    CSockAddrIPv4 const channel(env("GVCAMSIM_HOST_IP").c_str(), static_cast<unsigned short>(port));
    stranger.Send(reinterpret_cast<char const*>(forged), sizeof forged, &channel);
    bool ready = false, exception = false;
    EXPECT_EQ(0, Corvane::Netkit::Detail::sockWait(stranger.GetHandle(), false, 1500000, ready, exception));

    sim("event 0x9004 1");
    ASSERT_TRUE(waitForEvents(5));
    std::vector<Event> const got = events();
    ASSERT_EQ(5u, got.size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(16u, got[i].size);
        EXPECT_EQ(0x9001, got[i].id);
    }
    EXPECT_EQ(20u, got[3].size);
    EXPECT_EQ(0x9002, got[3].id);
    EXPECT_EQ(0x9004, got[4].id);
    // One acknowledge per command, the forged one unanswered.
    EXPECT_EQ("2", sim("count eventack"));
    EXPECT_EQ("1", sim("count eventdataack"));

    // Detaching from inside the callback returns at once.
    ASSERT_TRUE(device->detachEvent(EventProc(&onEvent), true));
    g_detachingDevice = device.get();
    ASSERT_TRUE(device->attachEvent(EventProc(&onEventDetaching)));
    sim("event 0x9005 1");
    ASSERT_TRUE(waitForEvents(6));
    for (int i = 0; i < 12000 && !g_detachResult; ++i)
        Corvane::Vedov::CThread::sleep(10);
    EXPECT_TRUE(g_detachResult);
    sim("event 0x9006 1");
    Corvane::Vedov::CThread::sleep(300);
    EXPECT_EQ(6u, events().size());

    EXPECT_TRUE(device->closeMessageChannel(0));
    EXPECT_EQ("0x0", sim("reg 0xB00"));
    EXPECT_TRUE(device->disConnect());

    // A camera without a message channel.
    sim("setreg 0x900 0");
    ASSERT_TRUE(device->connect());
    setLastError(0);
    EXPECT_FALSE(device->openMessageChannel(0));
    EXPECT_EQ(0x2000000A, getLastError());
    EXPECT_TRUE(device->disConnect());
    sim("setreg 0x900 1");
}

TEST_F(KlgGigeSimForeign, CameraOutsideTheCardsNetwork)
{
    makeDevice();
    CTLInfo info;
    device->getInformation(info);
    EXPECT_EQ("Invalid On This Interface", meta(info, "IP Configuration"));
    sim("clear");
    setLastError(0);
    EXPECT_FALSE(device->connect());
    EXPECT_EQ(3, getLastError());
    EXPECT_EQ("0", sim("count writereg"));
    EXPECT_EQ("0", sim("count readreg"));
}

// Runs after the other tests of its run: it moves the camera.
TEST_F(KlgGigeSimForceIp, AssignmentMovesTheCameraAndItsRecords)
{
    makeDevice();
    CTLInfo before;
    device->getInformation(before);

    // Nothing to change (the run gives the camera the gateway 192.168.77.254): nothing sent.
    sim("clear");
    EXPECT_TRUE(device->forceIpAddress(meta(before, "IP Address").c_str(), meta(before, "Subnet Mask").c_str(),
                                       meta(before, "Default Gateway").c_str()));
    EXPECT_EQ("0", sim("count forceip"));

    // No answer: false with the time-out, the records stay, and the
    // control channel talks to the camera's old address again.
    ASSERT_TRUE(device->connect());
    sim("fault silent on");
    setLastError(0);
    EXPECT_FALSE(device->forceIpAddress("192.168.77.60", "255.255.255.0", "192.168.77.254"));
    EXPECT_EQ(0x20000011, getLastError());
    CTLInfo after;
    device->getInformation(after);
    EXPECT_EQ(meta(before, "IP Address"), meta(after, "IP Address"));
    sim("fault silent off");
    unsigned int ccp = 0;
    EXPECT_TRUE(FakeTransport::readRegister(device, 0x0A00, ccp));
    EXPECT_EQ(2u, ccp);
    EXPECT_TRUE(device->disConnect());

    ASSERT_TRUE(device->forceIpAddress("192.168.77.50", "255.255.255.0", "192.168.77.254"));
    EXPECT_EQ("192.168.77.50", sim("ip"));
    device->getInformation(after);
    EXPECT_EQ("192.168.77.50", meta(after, "IP Address"));
    EXPECT_EQ("192.168.77.254", meta(after, "Default Gateway"));
    EXPECT_EQ("Valid", meta(after, "IP Configuration"));
    std::vector<CTLInfo> list;
    card->getDeviceList(list);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("192.168.77.50", meta(list[0], "IP Address"));
    ASSERT_TRUE(device->connect());
    EXPECT_TRUE(device->disConnect());

    // Into another network: sent and taken, yet not usable from this card.
    ASSERT_TRUE(device->forceIpAddress("10.1.2.3", "255.255.255.0", "10.1.2.254"));
    EXPECT_EQ("10.1.2.3", sim("ip"));
    device->getInformation(after);
    EXPECT_EQ("Invalid On This Interface", meta(after, "IP Configuration"));
    card->getDeviceList(list);
    EXPECT_EQ("Invalid On This Interface", meta(list[0], "IP Configuration"));
}

// What goes on the wire for discovery and connection; wire_peer.sh reads
// it back with tshark.
class KlgGigeWire : public SimCamera {};

TEST_F(KlgGigeWire, DiscoverConnectAndRelease)
{
    CGigeDevice* const gige = makeDevice();
    ASSERT_TRUE(device->connect());
    // Packet 3 of block 3 lost: one resend request goes out on the wire.
    unsigned int payload = 0;
    TComPtr<ITLStream> stream;
    ASSERT_NO_FATAL_FAILURE(openStream(gige, payload, stream));
    std::vector<TComPtr<ITLFrameBuffer>> buffers;
    ASSERT_NO_FATAL_FAILURE(queueBuffers(stream, payload, 4, buffers));
    ASSERT_TRUE(stream->acquisitionStart(ITLStream::grabOneByOne));
    sim("fault drop ids 3:3");
    sim("acquisition start 4");
    int frames = 0;
    for (int waited = 0; frames < 4 && waited < 10000; waited += 100) {
        TComPtr<ITLFrameBuffer> frame;
        if (stream->getNextBuffer(frame, 100))
            ++frames;
    }
    EXPECT_EQ(4, frames);
    sim("acquisition stop");
    sim("fault clear");
    EXPECT_TRUE(stream->acquisitionStop());
    EXPECT_TRUE(device->closeStreamChannel(stream));
    EXPECT_TRUE(device->disConnect());
    for (auto& buffer : buffers)
        buffer->freeDataMem();
}

// The same connection against aravis's fake camera, on the loopback of a
// namespace that wire_peer.sh makes.
TEST(KlgGigeArv, ConnectToTheFakeCamera)
{
    std::string const address = env("KLG_ARV_IP");
    if (address.empty())
        GTEST_SKIP() << "runs beside arv-fake-gv-camera-0.8 (wire_peer.sh)";
    LogLines log;
    CTLInfo cardInfo;
    cardInfo.addMeta("Description", "lo");
    cardInfo.addMeta("MAC", "00:00:00:00:00:00");
    cardInfo.addMeta("IP Address", address);
    cardInfo.addMeta("Subnet Mask", "255.0.0.0");
    cardInfo.addMeta("Default Gateway", "0.0.0.0");
    TComPtr<ITLInterface> card(CGigeInterface::CFactory().create(cardInfo));
    CTLInfo camera;
    camera.addMeta("IP Address", address);
    camera.addMeta("Subnet Mask", "255.0.0.0");
    camera.addMeta("IP Configuration", "Valid");
    TComPtr<ITLDevice> device(new CGigeDevice(camera, card));
    ASSERT_TRUE(device->connect());
    EXPECT_TRUE(device->isConnected());
    EXPECT_TRUE(device->disConnect());
}
