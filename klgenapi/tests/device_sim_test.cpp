// Devices through the whole library against gvcamsim on a network of its
// own: discovery, connection, the description as the camera serves it
// under chosen URLs, and features read and written. gige_sim_run.sh starts
// the camera and its control relay; run alone, these tests are skipped.
#include "gigetest/gvcamsim_peer.h"
#include "infrakit/tests/log_lines.h"
#include "sim_control.h"

#include "klgenapi/CAPIAdapter/KLAPI.h"
#include "klgenapi/GenHost.h"
#include "klgenapi/GenInterface.h"
#include "klgenapi/GenStream.h"
#include "klgenapi/GenSystem.h"
#include "Netkit/SockPlatform.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace KLGenApi;
using Corvane::Netkit::CSockAddrIPv4;
using Corvane::Netkit::CSockDgram;
using Corvane::Vedov::getLastError;
using Corvane::Vedov::setLastError;
using SimControl::env;
using SimControl::sim;

namespace {

// The memory read requests the camera saw, by address.
std::vector<unsigned int> memoryReads()
{
    std::istringstream seen(sim("seen 256"));
    std::vector<unsigned int> addresses;
    std::string entry;
    while (seen >> entry) {
        if (entry.compare(0, 5, "0084@") != 0)
            continue;
        addresses.push_back(static_cast<unsigned int>(std::stoul(entry.substr(entry.rfind(':') + 1), nullptr, 16)));
    }
    return addresses;
}

class KlgDeviceSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (env("GVCAMSIM_IP").empty() || env("KLG_SIM_CTL_PORT").empty())
            GTEST_SKIP() << "runs beside gvcamsim (gige_sim_run.sh)";
        ASSERT_EQ("ok", sim("fault clear"));
        ASSERT_EQ("ok", sim("url default"));
        ASSERT_EQ("ok", sim("description-at 0x100000"));
        ASSERT_NE("err", sim("serve plain").substr(0, 3));
        CGenSystem* system = CGenSystem::getInstance();
        ASSERT_TRUE(system->discovery());
        for (unsigned int i = 0; i < system->getInterfaceCount(); ++i) {
            IGenInterface* card = system->getInterface(i);
            CGenInfo info;
            CGenString address;
            if (card->getInfo(info) && info.getMetaValue("IP Address", address) &&
                env("GVCAMSIM_HOST_IP") == address.c_str()) {
                CGenVector<CGenInfo> found;
                ASSERT_TRUE(card->getDevicesInfo(found));
                ASSERT_EQ(1u, found.size());
                device = IGenDevice::createDevice(found[0]);
                this->card = dynamic_cast<CGenInterface*>(card);
            }
        }
        ASSERT_NE(nullptr, device);
        device->setAnswerTimeout(300);
    }
    void TearDown() override
    {
        if (device) {
            device->disConnect();
            IGenDevice::destroyDevice(&device);
        }
    }

    LogLines log;
    IGenDevice* device = nullptr;
    CGenInterface* card = nullptr;  // the camera's network card
};

}  // namespace

TEST_F(KlgDeviceSim, ConnectLoadsTheDescriptionAndFeaturesWork)
{
    ASSERT_TRUE(device->connect());
    CGenString name;
    ASSERT_TRUE(device->getDefXMLFilename(name));
    EXPECT_STREQ("gvcamsim.xml", name.c_str());
    int64 width = 0;
    IGenParameter* widthParameter = device->getParameter("Width");
    ASSERT_NE(nullptr, widthParameter);
    ASSERT_TRUE(widthParameter->getIntValue(width));
    EXPECT_EQ(640, width);
    CGenString symbol;
    ASSERT_NE(nullptr, device->getParameter("PixelFormat"));
    ASSERT_TRUE(device->getParameter("PixelFormat")->getValueAsString(symbol));
    EXPECT_STREQ("Mono8", symbol.c_str());
    ASSERT_TRUE(widthParameter->setIntValue(320));
    int64 back = 0;
    ASSERT_TRUE(widthParameter->getIntValue(back));
    EXPECT_EQ(320, back);
    ASSERT_TRUE(widthParameter->setIntValue(640));

    // A second connection makes no traffic.
    sim("clear");
    EXPECT_TRUE(device->connect());
    EXPECT_EQ("0", sim("count readmem"));
    ASSERT_TRUE(device->disConnect());
    EXPECT_FALSE(device->isConnected());
    setLastError(0);
    EXPECT_FALSE(device->openMessageChannel(0));
    EXPECT_EQ(0x2000000B, getLastError());
}

// A camera whose answers now and then carry another request's id, and a
// link that loses a fifth of what the camera sends: every discovery finds
// the camera, and the device connects with its whole description.
TEST_F(KlgDeviceSim, StrayRepliesAndLossyLinks)
{
    struct Case {
        char const* name;
        char const* fault;
    };
    for (Case const& c :
         {Case{"three stray acknowledges", "fault stray-ack 3"}, Case{"20 % loss", "fault link loss 20 seed 71"},
          Case{"20 % loss, another draw", "fault link loss 20 seed 72"}}) {
        ASSERT_EQ("ok", sim("fault clear"));
        ASSERT_EQ("ok", sim(c.fault)) << c.name;
        for (int i = 0; i < 8; ++i) {
            ASSERT_TRUE(card->discovery()) << c.name;
            CGenVector<CGenInfo> found;
            EXPECT_TRUE(card->getDevicesInfo(found)) << c.name << ", discovery " << i;
            EXPECT_EQ(1u, found.size()) << c.name << ", discovery " << i;
        }
        ASSERT_TRUE(device->connect()) << c.name;
        if (std::string(c.fault) == "fault stray-ack 3") {
            EXPECT_EQ("3", sim("count stray-ack-sent"));
        }
        IGenParameter* width = device->getParameter("Width");
        ASSERT_NE(nullptr, width) << c.name;
        int64 value = 0;
        ASSERT_TRUE(width->getIntValue(value)) << c.name;
        EXPECT_EQ(640, value) << c.name;
        ASSERT_TRUE(device->disConnect()) << c.name;
    }
}

// A program without a writable home or temporary folder still opens its
// camera: the description loads from the downloaded bytes.
TEST_F(KlgDeviceSim, ConnectsWithoutAWritableFolder)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the home folder is the native builds' case";
#else
    std::string const home = env("HOME"), tmp = env("TMPDIR");
    setenv("HOME", "/proc/no-such-home", 1);
    setenv("TMPDIR", "/proc/no-such-tmp", 1);
    bool const connected = device->connect();
    setenv("HOME", home.c_str(), 1);
    if (tmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", tmp.c_str(), 1);
    ASSERT_TRUE(connected);
    IGenParameter* width = device->getParameter("Width");
    ASSERT_NE(nullptr, width);
    int64 value = 0;
    ASSERT_TRUE(width->getIntValue(value));
    EXPECT_EQ(640, value);
#endif
}

// A program that searches again (for a camera that dropped off, say) still
// holds a working device: the new discovery replaces the system's card
// objects, not what the device took from its card.
TEST_F(KlgDeviceSim, DeviceOutlivesANewDiscovery)
{
    card = nullptr;
    ASSERT_TRUE(CGenSystem::getInstance()->discovery());
    ASSERT_TRUE(device->connect());
    IGenParameter* width = device->getParameter("Width");
    ASSERT_NE(nullptr, width);
    int64 value = 0;
    ASSERT_TRUE(width->getIntValue(value));
    EXPECT_EQ(640, value);
}

namespace {
// The link events a device reports.
struct LinkSink : IGenEventSink {
    std::mutex mutex;
    std::condition_variable arrived;
    int connected = 0, disconnected = 0;
    void notifyConnected() override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++connected;
        arrived.notify_all();
    }
    void notifyDisconnected() override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++disconnected;
        arrived.notify_all();
    }
    void notifyParamUpdate(CGenVector<CGenString>&, bool) override {}
    void notifyStreamEvent(uint32, uint32, uint64, uint64) override {}
    void notifyMessageEvent(unsigned short, unsigned short, uint64, CGenInfo&) override {}
    void waitForDisconnect()
    {
        std::unique_lock<std::mutex> guard(mutex);
        arrived.wait(guard, [&] { return disconnected > 0; });
    }
};

unsigned long simCount(std::string const& name) { return std::stoul("0" + sim("count " + name)); }

// For a failed check: the last error and the log's last lines.
std::string tail(LogLines const& log)
{
    std::ostringstream text;
    text << "last error 0x" << std::hex << getLastError() << "; the log ends:\n";
    std::vector<std::string> const lines = log.lines();
    for (std::size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i)
        text << "  " << lines[i] << (lines[i].empty() || lines[i].back() != '\n' ? "\n" : "");
    return text.str();
}

// Frames taken from a started stream, up to the given count; false when one
// could not be had or given back.
bool takeFrames(IGenStream* stream, int count)
{
    for (int taken = 0; taken < count; ++taken) {
        IGenBuffer* buffer = nullptr;
        if (!stream->getNextBuffer(&buffer, 30000) || !buffer || !buffer->getImage())
            return false;
        if (!stream->queueBuffer(buffer))
            return false;
    }
    return true;
}
}  // namespace

// The link drops while the camera streams: the device says so and a search
// misses the camera; once it is back the device the program holds connects
// and streams again.
TEST_F(KlgDeviceSim, LinkDropAndReturnThroughTheSameDevice)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the native run covers it: nothing of it is the platform's";
#endif
    LinkSink link;
    ASSERT_TRUE(device->registerEventSink(&link));
    ASSERT_TRUE(device->connect());
    IGenStream* stream = device->createStreamChannel(0);
    ASSERT_NE(nullptr, stream);
    stream->setBufferCfg(4, 640 * 480, false);
    ASSERT_TRUE(stream->acquisitionStart());
    ASSERT_TRUE(takeFrames(stream, 2));

    unsigned long const lapsed = simCount("lapsed");
    ASSERT_EQ("ok", sim("fault silent on"));
    ASSERT_EQ("ok", sim("fault link loss 100"));
    link.waitForDisconnect();
    EXPECT_FALSE(device->isConnected());
    // A caller waiting for buffers learns that the camera is lost, not only
    // that its wait ran out.
    IGenBuffer* none = nullptr;
    setLastError(0);
    EXPECT_FALSE(stream->getNextBuffer(&none, 100));
    EXPECT_EQ(0x20000012, getLastError());
    EXPECT_STREQ("the camera's link is lost: grabbing ended, no frame\n", Corvane::Vedov::getErrMsg(0x20000012));
    EXPECT_TRUE(stream->acquisitionStop());
    ASSERT_TRUE(device->destroyStreamChannel(&stream));
    ASSERT_TRUE(card->discovery());
    CGenVector<CGenInfo> found;
    card->getDevicesInfo(found);
    EXPECT_EQ(0u, found.size());

    // Back once the camera has let the lost host's control go.
    while (simCount("lapsed") == lapsed)
        std::this_thread::yield();
    ASSERT_EQ("ok", sim("fault link off"));
    ASSERT_EQ("ok", sim("fault silent off"));
    ASSERT_TRUE(card->discovery());
    ASSERT_TRUE(card->getDevicesInfo(found));
    EXPECT_EQ(1u, found.size());
    ASSERT_TRUE(device->connect());
    EXPECT_TRUE(device->isConnected());
    IGenParameter* width = device->getParameter("Width");
    ASSERT_NE(nullptr, width);
    int64 value = 0;
    ASSERT_TRUE(width->getIntValue(value));
    EXPECT_EQ(640, value);
    stream = device->createStreamChannel(0);
    ASSERT_NE(nullptr, stream);
    stream->setBufferCfg(4, 640 * 480, false);
    ASSERT_TRUE(stream->acquisitionStart());
    EXPECT_TRUE(takeFrames(stream, 2));
    EXPECT_TRUE(stream->acquisitionStop());
    EXPECT_TRUE(device->destroyStreamChannel(&stream));
    EXPECT_TRUE(device->unregisterEventSink(&link));
}

// Random datagrams from the camera's control port, a hundred a second for
// longer than the heartbeat's time-out: every command is answered and the
// camera stays connected.
TEST_F(KlgDeviceSim, StrayControlDatagramsFailNoCommand)
{
    LinkSink link;
    ASSERT_TRUE(device->registerEventSink(&link));
    // Generous: a starved machine may hold an answer back longer than the
    // fixture's time-out, and this test reads many times.
    ASSERT_TRUE(device->setAnswerTimeout(3000));
    ASSERT_TRUE(device->connect());
    IGenParameter* temperature = device->getParameter("DeviceTemperature");
    ASSERT_NE(nullptr, temperature);
    unsigned long const sprayed = simCount("spray-sent");
    ASSERT_EQ("ok", sim("fault spray 100 seed 13"));
    int reads = 0;
    while (simCount("spray-sent") < sprayed + 700) {
        double value = 0;
        ASSERT_TRUE(temperature->getFloatValue(value)) << "read " << reads << "; " << tail(log);
        ASSERT_TRUE(device->isConnected()) << "read " << reads << "; " << tail(log);
        ++reads;
    }
    ASSERT_EQ("ok", sim("fault spray off"));
    EXPECT_GT(reads, 0);
    std::lock_guard<std::mutex> guard(link.mutex);
    EXPECT_EQ(0, link.disconnected);
    EXPECT_TRUE(device->unregisterEventSink(&link));
}

TEST_F(KlgDeviceSim, ZippedDescriptionUnderAChosenUrl)
{
    std::string const size = sim("serve zip");
    ASSERT_LT(std::stoul(size), 0x2000ul);
    ASSERT_EQ("ok", sim("description-at 0x10000"));
    ASSERT_EQ("ok", sim("url Local:Dev.zip;10000;2000"));
    sim("clear");
    ASSERT_TRUE(device->connect());
    std::vector<unsigned int> expected, described;
    for (unsigned int i = 0; i < 16; ++i)
        expected.push_back(0x10000 + 532 * i);
    bool urlRead = false;
    for (unsigned int address : memoryReads()) {
        urlRead = urlRead || address == 0x200;
        if (address >= 0x10000 && address < 0x12000)
            described.push_back(address);
    }
    EXPECT_TRUE(urlRead);
    EXPECT_EQ(expected, described);
    EXPECT_NE(nullptr, device->getParameter("Width"));

    std::string const saved = userDataFolder() + "klg_sim_saved.zip";
    ASSERT_TRUE(device->downLoadGenIVozXML(saved.c_str()));
    std::ifstream in(saved, std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    EXPECT_EQ(0x2000u, bytes.size());
#if !defined(_WIN32)
    if (std::system("command -v unzip >/dev/null") == 0) {
        EXPECT_EQ(0, std::system(("unzip -tq '" + saved + "' >/dev/null").c_str()));
    }
#endif
    std::remove(saved.c_str());
    ASSERT_TRUE(device->disConnect());
    CGenString name;
    ASSERT_TRUE(device->getDefXMLFilename(name));
    EXPECT_STREQ("Dev.zip", name.c_str());
}

TEST_F(KlgDeviceSim, UrlsThatCannotLoad)
{
    for (std::string const& url :
         std::vector<std::string>{"file:///C:/Dev.xml", "Local:Dev.xml;100000", std::string(600, 'L')}) {
        ASSERT_EQ("ok", sim("url " + url));
        setLastError(0);
        EXPECT_FALSE(device->connect()) << url;
        EXPECT_EQ(0x10000004, getLastError()) << url;
        EXPECT_FALSE(device->isConnected()) << url;
    }
    ASSERT_EQ("ok", sim("url Local:Dev.xml;100000;FFFFFFFD"));
    EXPECT_FALSE(device->connect());
    EXPECT_FALSE(device->isConnected());
}

// Every feature that arv-tool-0.8 lists for arv-fake-gv-camera-0.8 reads the
// same through our parameters; aravis_device.sh runs this on the camera's
// network with arv-tool's listing, and reads Width back after it.
// A flat caller's whole road: the card and the camera's record, the device,
// a stream channel and its pool, fifty frames through the buffer functions.
TEST_F(KlgDeviceSim, FlatCallerAcquiresFrames)
{
    KLAPI_initialize();
    ASSERT_TRUE(KLAPI_discovery());
    SContainer* info = KLAPI_allocContainer();
    void* handle = nullptr;
    for (unsigned int i = 0; i < KLAPI_getInterfaceCount() && !handle; ++i) {
        void* card = KLAPI_getInterfaceHandle(i);
        ASSERT_TRUE(KLAPI_getInterfaceInfo(card, info));
        bool ours = false;
        for (unsigned int k = 0; k < info->count; ++k) {
            char const* item = static_cast<char const*>(info->items) + k * 256;
            ours = ours || (std::string(item) == "IP Address" && env("GVCAMSIM_HOST_IP") == item + 128);
        }
        if (!ours)
            continue;
        ASSERT_EQ(1u, KLAPI_getDeviceCount(card));
        ASSERT_TRUE(KLAPI_getDeviceInfoByIndex(card, 0, info));
        EXPECT_EQ(0u, info->type);
        handle = KLAPI_createDevice(info);
    }
    KLAPI_freeContainer(&info);
    ASSERT_NE(nullptr, handle);
    // The caller's answer time-out is the one every command and heartbeat
    // then waits; a starved machine may keep the camera's answer longer
    // than a quick link would, so it is set generous here.
    ASSERT_TRUE(KLAPI_setAnswerTimeout(handle, 3000));
    unsigned short answer = 0;
    ASSERT_TRUE(KLAPI_getAnswerTimeout(handle, &answer));
    EXPECT_EQ(3000, answer);
    ASSERT_TRUE(KLAPI_connect(handle));

    void* stream = KLAPI_createStreamChannel(handle, 0);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(stream, KLAPI_createStreamChannel(handle, 0));
    // Small and slow enough for a Wine starved by a busy machine to take
    // every packet (a host that cannot take what the camera sends loses
    // nearly every frame, whatever its receiver does; this is the flat
    // caller's road, not the receiver's speed).
    ASSERT_TRUE(KLAPI_setParamIntValue(KLAPI_getParameter(handle, "Width"), 400));
    ASSERT_TRUE(KLAPI_setParamIntValue(KLAPI_getParameter(handle, "Height"), 100));
    KLAPI_setParamFloatValue(KLAPI_getParameter(handle, "AcquisitionFrameRate"), 20.0);
    int64_t payload = 0;
    ASSERT_TRUE(KLAPI_getParamIntValue(KLAPI_getParameter(handle, "PayloadSize"), &payload));
    ASSERT_EQ(40000, payload);
    uint64_t format = 0;
    ASSERT_TRUE(KLAPI_getParamEnumValue(KLAPI_getParameter(handle, "PixelFormat"), &format));

    KLAPI_setBufferCfg(stream, 4, 1000000, false);
    ASSERT_TRUE(KLAPI_acquisitionStart(stream));
    EXPECT_EQ(4u, static_cast<CGenStream*>(stream)->pooledBuffers());
    uint64_t lastBlock = 0, lastStamp = 0;
    int frames = 0;
    unsigned long const sentBefore = simCount("frames"), resentBefore = simCount("resent");
    // As long as frames keep coming: a loaded machine drops some whole
    // (their re-sends came too late) and takes longer for fifty. Only half
    // a minute without any frame is a hang.
    for (int idle = 0; frames < 50 && idle < 300;) {
        void* buffer = nullptr;
        if (!KLAPI_getNextBuffer(stream, &buffer, 100)) {
            ++idle;
            continue;
        }
        idle = 0;
        ASSERT_NE(nullptr, KLAPI_getImage(buffer));
        EXPECT_EQ(400u, KLAPI_getImageWidth(buffer));
        EXPECT_EQ(100u, KLAPI_getImageHeight(buffer));
        EXPECT_EQ(40000u, KLAPI_getImageSize(buffer));
        EXPECT_EQ(format, KLAPI_getImagePixelFormat(buffer));
        uint64_t const block = KLAPI_getBlockId(buffer);
        uint64_t const stamp = KLAPI_getImageTimeStamp(buffer);
        EXPECT_GT(block, lastBlock);
        EXPECT_GE(stamp, lastStamp);
        lastBlock = block;
        lastStamp = stamp;
        ++frames;
        ASSERT_TRUE(KLAPI_queueBuffer(stream, buffer));
    }
    unsigned int const lost = static_cast<CGenStream*>(stream)->getLostFrameCount();
    EXPECT_EQ(50, frames) << lost << " frames lost; the camera sent " << simCount("frames") - sentBefore
                          << " and re-sent " << simCount("resent") - resentBefore << " packets";
    EXPECT_TRUE(KLAPI_acquisitionStop(stream));
    EXPECT_EQ(0u, static_cast<CGenStream*>(stream)->pooledBuffers());
    ASSERT_TRUE(KLAPI_destroyStreamChannel(handle, &stream));
    EXPECT_EQ(nullptr, stream);
    EXPECT_TRUE(KLAPI_disConnect(handle));
    EXPECT_TRUE(KLAPI_destroyDevice(handle));
}

// A stop does not wait for its stream's teardown: with the freeing of its
// pool held back (as a loaded machine holds a thread back), the stop still
// returns, the camera having taken AcquisitionStop, and no buffer reaches
// the caller after it; a start right after waits for the freeing and gets
// whole frames; the channel destroyed right after a stop goes cleanly. On a
// clean link and on links that lose a tenth of what the camera sends.
TEST_F(KlgDeviceSim, StopDoesNotWaitForTheStream)
{
    unsigned int const width = 512, height = 512;
    for (char const* fault : {"fault link off", "fault link loss 10 seed 41", "fault link loss 10 seed 42"}) {
        ASSERT_EQ("ok", sim("fault clear"));
        device->setAnswerTimeout(1000);
        ASSERT_TRUE(device->connect()) << fault;
        ASSERT_TRUE(device->getParameter("Width")->setIntValue(width));
        ASSERT_TRUE(device->getParameter("Height")->setIntValue(height));
        // Ten frames a second: at 50, with a tenth of the packets lost, each
        // frame needs a score of re-sends, and a machine too busy to keep up
        // with them (Wine's receive, the simulator itself held back) got no
        // frame whole for half a minute while the camera sent 1,500.
        device->getParameter("AcquisitionFrameRate")->setFloatValue(10.0);
        IGenStream* stream = device->createStreamChannel(0);
        ASSERT_NE(nullptr, stream) << fault;
        CGenStream* const inner = static_cast<CGenStream*>(stream);
        stream->setBufferCfg(8, width * height, false);
        ASSERT_EQ("ok", sim(fault)) << fault;
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(stream->acquisitionStart()) << fault << ", round " << round;
            for (int whole = 0; whole < 3;) {
                IGenBuffer* buffer = nullptr;
                // A hang guard: a loaded machine may take seconds for a frame.
                ASSERT_TRUE(stream->getNextBuffer(&buffer, 30000)) << fault << ", round " << round;
                if (buffer->getFrameStatus() == 0) {
                    ASSERT_EQ(width * height, buffer->getImageSize());
                    unsigned char const* image = static_cast<unsigned char const*>(buffer->getImage());
                    unsigned int wrong = 0;
                    for (std::uint32_t y = 0; y < height; ++y)
                        for (std::uint32_t x = 0; x < width; ++x)
                            wrong += image[y * width + x] != GvcamsimPeer::patternByte(buffer->getBlockId(), x, y);
                    EXPECT_EQ(0u, wrong) << fault << ", round " << round;
                    ++whole;
                }
                ASSERT_TRUE(stream->queueBuffer(buffer));
            }
            inner->retirement().hold(true);
            std::future<bool> stopped = std::async(std::launch::async, [stream] { return stream->acquisitionStop(); });
            if (stopped.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
                inner->retirement().hold(false);
                FAIL() << "the stop waits for the freeing of its pool: " << fault;
            }
            EXPECT_TRUE(stopped.get()) << fault << ", round " << round;
            EXPECT_TRUE(inner->retirement().busy()) << "the pool is freed on the stop's own thread: " << fault;
            EXPECT_EQ(0u, inner->pooledBuffers());
            IGenBuffer* late = nullptr;
            EXPECT_FALSE(stream->getNextBuffer(&late, 200)) << fault;
            EXPECT_EQ(nullptr, late);
            inner->retirement().hold(false);
        }
        // The second stop's freeing may still run: the destruction waits for it.
        ASSERT_TRUE(device->destroyStreamChannel(&stream)) << fault;
        ASSERT_EQ("ok", sim("fault clear"));
        ASSERT_TRUE(device->disConnect()) << fault;
    }
}

// The stop's AcquisitionStop write lost on its way, on a link that lost
// nothing before: it goes again after milliseconds, not after the answer
// time-out (here half a minute), and the stop succeeds with the camera
// stopped.
TEST_F(KlgDeviceSim, LostStopWriteGoesAgainSoon)
{
    unsigned int const answerMs = 30000;
    device->setAnswerTimeout(answerMs);
    ASSERT_TRUE(device->connect());
    IGenStream* stream = device->createStreamChannel(0);
    ASSERT_NE(nullptr, stream);
    stream->setBufferCfg(4, 640 * 480, false);
    ASSERT_TRUE(stream->acquisitionStart());
    IGenBuffer* buffer = nullptr;
    ASSERT_TRUE(stream->getNextBuffer(&buffer, 60000));
    ASSERT_TRUE(stream->queueBuffer(buffer));
    unsigned long const lost = simCount("write-lost"), stops = simCount("acquisition-stop");
    ASSERT_EQ("ok", sim("fault lose-writes 1"));
    auto const start = std::chrono::steady_clock::now();
    EXPECT_TRUE(stream->acquisitionStop());
    auto const tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(lost + 1, simCount("write-lost"));
    EXPECT_EQ(stops + 1, simCount("acquisition-stop"));
    EXPECT_LT(tookMs, answerMs / 2) << "the stop waited out the answer time-out for its lost write";
    ASSERT_TRUE(device->destroyStreamChannel(&stream));
    ASSERT_TRUE(device->disConnect());
}

// How long acquisitionStop takes, 512 x 512 at 50 frames a second, on a
// clean link and on one that loses a tenth of what the camera sends: a
// report (median and longest of STOP_TIMES_ROUNDS rounds), no verdict.
TEST_F(KlgDeviceSim, StopTimes)
{
    char const* const asked = std::getenv("STOP_TIMES_ROUNDS");
    if (!asked)
        GTEST_SKIP() << "a measurement: set STOP_TIMES_ROUNDS";
    int const rounds = std::max(1, std::atoi(asked));
    device->setAnswerTimeout(1000);
    ASSERT_TRUE(device->connect());
    ASSERT_TRUE(device->getParameter("Width")->setIntValue(512));
    ASSERT_TRUE(device->getParameter("Height")->setIntValue(512));
    device->getParameter("AcquisitionFrameRate")->setFloatValue(50.0);
    IGenStream* stream = device->createStreamChannel(0);
    ASSERT_NE(nullptr, stream);
    stream->setBufferCfg(16, 512 * 512, false);
    // The last: a link that turns lossy right before the stop, not yet
    // seen as lossy by the stop's commands.
    for (char const* fault : {"fault link off", "fault link loss 10 seed 51", "fault link loss 10 from the stop on"}) {
        bool const atStop = std::string(fault).find("stop") != std::string::npos;
        ASSERT_EQ("ok", sim(atStop ? "fault link off" : fault));
        std::vector<double> ms;
        for (int round = 0; round < rounds; ++round) {
            ASSERT_TRUE(stream->acquisitionStart()) << fault;
            for (int i = 0; i < 3; ++i) {
                IGenBuffer* buffer = nullptr;
                ASSERT_TRUE(stream->getNextBuffer(&buffer, 30000)) << fault;
                ASSERT_TRUE(stream->queueBuffer(buffer));
            }
            // Each round its own draw.
            if (atStop) {
                ASSERT_EQ("ok", sim("fault link loss 10 seed " + std::to_string(520 + round)));
            }
            auto const start = std::chrono::steady_clock::now();
            ASSERT_TRUE(stream->acquisitionStop()) << fault;
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (atStop) {
                ASSERT_EQ("ok", sim("fault link off"));
            }
        }
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        std::printf("klgenapi acquisitionStop, %s: median %.1f ms, max %.1f ms, rounds:", fault,
                    sorted[sorted.size() / 2], sorted.back());
        for (double m : ms)
            std::printf(" %.1f", m);
        std::printf("\n");
    }
    ASSERT_EQ("ok", sim("fault clear"));
    ASSERT_TRUE(device->destroyStreamChannel(&stream));
}

TEST(KlgDeviceAravis, FeaturesReadAsTheOutsideToolReadsThem)
{
    std::string const listing = env("KLG_ARV_VALUES");
    if (listing.empty())
        GTEST_SKIP() << "runs inside aravis_device.sh";
    LogLines log;
    CGenSystem* system = CGenSystem::getInstance();
    ASSERT_TRUE(system->discovery());
    IGenDevice* device = nullptr;
    for (unsigned int i = 0; i < system->getInterfaceCount() && !device; ++i) {
        CGenInfo info;
        CGenString address;
        IGenInterface* card = system->getInterface(i);
        if (!card->getInfo(info) || !info.getMetaValue("IP Address", address) ||
            env("KLG_ARV_HOST_IP") != address.c_str())
            continue;
        CGenVector<CGenInfo> found;
        ASSERT_TRUE(card->getDevicesInfo(found));
        device = IGenDevice::createDevice(found[0]);
    }
    ASSERT_NE(nullptr, device);
    // The device goes however the test ends.
    struct Owner {
        IGenDevice*& device;
        ~Owner() { IGenDevice::destroyDevice(&device); }
    } owner{device};
    bool const connected = device->connect();
    std::string errors;
    for (std::string const& l : log.lines()) {
        if (l.find("error") != std::string::npos)
            errors += l;
    }
    ASSERT_TRUE(connected) << errors;

    // Lines of the form "Kind : [RW] 'Name' = value", strings and
    // enumeration symbols in quotes.
    std::ifstream in(listing);
    std::string line;
    int compared = 0;
    while (std::getline(in, line)) {
        std::size_t const open = line.find('\'');
        std::size_t const close = open == std::string::npos ? open : line.find('\'', open + 1);
        std::size_t const equals = line.find(" = ", close == std::string::npos ? 0 : close);
        if (close == std::string::npos || equals == std::string::npos)
            continue;
        std::string const kind = line.substr(0, line.find(':'));
        std::string const name = line.substr(open + 1, close - open - 1);
        std::string value = line.substr(equals + 3);
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        IGenParameter* parameter = device->getParameter(name.c_str());
        ASSERT_NE(nullptr, parameter) << name;
        CGenString text;
        ASSERT_TRUE(parameter->getValueAsString(text)) << name;
        if (kind.find("Float") != std::string::npos)
            EXPECT_DOUBLE_EQ(std::stod(value), std::stod(text.c_str())) << name;
        else
            EXPECT_EQ(value, text.c_str()) << name;
        if (name == "PixelFormat") {
            uint64 code = 0;
            ASSERT_TRUE(parameter->getEnumValue(code));
            EXPECT_EQ(0x01080001u, code);
        }
        ++compared;
    }
    EXPECT_GT(compared, 10);
    ASSERT_TRUE(device->getParameter("Width")->setIntValue(256));
    ASSERT_TRUE(device->disConnect());
}
