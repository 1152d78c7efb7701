// Registration of the GigE factories, and the interface and device
// reached only through them, as the camera SDK reaches them. The GigE*
// tests run beside gvcamsim (tools/gvcamsim-netns) and skip elsewhere.

#include "GenTL/TLInterfaces.h"
#include "gevkit/GigEDevice.h"
#include "gigetest/gvcamsim_peer.h"
#include "infrakit/tests/log_capture.h"

#include "Component/ComponentHelper.h"
#include "Component/Factory.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "Vedov/Version.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// Tests run in three stages. Each test registers the factories, looks one up by interface id and
// class id, builds an interface from a card record, and then a device from a camera record plus
// that interface. The GevkitRegistration tests stay offline and check identity, settings, refusals
// and event delivery through return values and the last error code. The GigE fixture first
// discovers the simulated camera and hands its record to the tests, which inject faults and read
// counters over the simulator's control socket. That simulator is state shared by all of them, so
// set-up clears faults and counters before a test and tear-down clears the faults again. The last
// two tests build their own objects and run only where certain environment variables are set.
extern "C" GENTL_API void initGevkitComponentLibrary();

using namespace Corvane;
using namespace Corvane::VQGenTL;
using Component::TComPtr;

namespace {

// Looks a factory up by its two ids and converts it to the wanted type. With the default class id
// a caller gets this kit's own factory; the registration test passes other ids to show that they
// find nothing.
template <class Factory>
Factory* factory(char const* interfaceId, char const* classId = "Gevkit")
{
    Component::IClient* client = nullptr;
    Component::IFactoryUnknown* f = Component::Detail::CComponentHelper::getComponentFactory(
        interfaceId, Component::ClassID(classId), Vedov::CString(""), client);
    // A dynamic_cast of null gives null, so a factory that is not registered and one of another
    // type look the same to the caller. Tests that go on to use the result should check it first.
    return dynamic_cast<Factory*>(f);
}

// A factory's object comes with one reference for its caller.
template <class T>
TComPtr<T> hold(T* object)
{
    return TComPtr<T>(object, nullptr);
}

// The MAC stays the same whatever address is passed, so two records made with different addresses
// differ in that one field. The registration test uses this to show that the address alone is
// enough to make a separate interface.
CTLInfo cardRecord(std::string const& ip, std::string const& mask = "255.255.255.0")
{
    CTLInfo card;
    card.addMeta("Description", "veth");
    card.addMeta("MAC", "02:00:00:00:00:01");
    card.addMeta("IP Address", ip);
    card.addMeta("Subnet Mask", mask);
    card.addMeta("Default Gateway", "0.0.0.0");
    return card;
}

// A camera on the loopback card that nothing answers for.
CTLInfo offlineCameraRecord()
{
    CTLInfo camera;
    camera.addMeta("MAC", "02:00:4c:4d:00:01");
    camera.addMeta("IP Address", "127.0.0.77");
    camera.addMeta("Subnet Mask", "255.0.0.0");
    camera.addMeta("Default Gateway", "0.0.0.0");
    return camera;
}

std::string value(CTLInfo const& info, char const* name)
{
    // The result of getMetaValue is dropped: a test sees only the string left here, which starts
    // out empty.
    std::string v;
    info.getMetaValue(name, v);
    return v;
}

}  // namespace

// Registers twice on purpose: a second call must leave the lookups working as after the first. The
// rest checks, for each factory, whether create() hands out a shared object or a new one.
TEST(GevkitRegistration, FactoriesOnceUnderGevkit)
{
    initGevkitComponentLibrary();
    initGevkitComponentLibrary();
    char const* ids[] = {"VQGenTL::System", "VQGenTL::Interface", "VQGenTL::Device", "VQGenTL::Stream",
                         "VQGenTL::FrameBuffer"};
    // The wrong class ids include "gevkit" in lower case, so the lookup has to tell upper and
    // lower case apart.
    for (char const* id : ids) {
        auto* found = factory<Component::IFactoryUnknown>(id);
        ASSERT_NE(nullptr, found) << id;
        EXPECT_STREQ("Gevkit", found->getClassID()) << id;
        for (char const* other : {"U3vkit", "Clkit", "gevkit"})
            EXPECT_EQ(nullptr, factory<Component::IFactoryUnknown>(id, other)) << id << " under " << other;
    }
    EXPECT_EQ(nullptr, factory<ITLSystem::IFactory>("VQGenTL::System", "U3vkit"));

    auto* systems = factory<ITLSystem::IFactory>(ITLSystem::interfaceId());
    ASSERT_NE(nullptr, systems);
    // The system is one shared object: two create() calls return the same pointer.
    EXPECT_EQ(systems->create(), systems->create());
    EXPECT_STREQ("GevkitSystem", systems->create()->getVersion().name);
    EXPECT_TRUE(systems->create()->initSystem());

    auto* interfaces = factory<ITLInterface::IFactory>(ITLInterface::interfaceId());
    ASSERT_NE(nullptr, interfaces);
    CTLInfo a = cardRecord("10.1.2.3");
    // The same five entries as in the first card, added in reverse order. The factory must
    // recognise the card by its content, whatever the order of the entries.
    CTLInfo b;
    b.addMeta("Default Gateway", "0.0.0.0");
    b.addMeta("Subnet Mask", "255.255.255.0");
    b.addMeta("IP Address", "10.1.2.3");
    b.addMeta("MAC", "02:00:00:00:00:01");
    b.addMeta("Description", "veth");
    // This reference is kept while the next two interfaces are made, so the equal record meets an
    // interface that is still alive and has to yield that same object.
    TComPtr<ITLInterface> first = hold(interfaces->create(a));
    TComPtr<ITLInterface> same = hold(interfaces->create(b));
    TComPtr<ITLInterface> other = hold(interfaces->create(cardRecord("10.1.2.4")));
    EXPECT_EQ(first.get(), same.get());
    EXPECT_NE(first.get(), other.get());
    EXPECT_EQ("Network Card Interface 02:00:00:00:00:01[10.1.2.3]", first->getName());
    EXPECT_STREQ("GevkitInterface", first->getVersion().name);
    // With no MAC and no address in the record, the name is just the fixed prefix, without an
    // empty pair of brackets.
    TComPtr<ITLInterface> bare = hold(interfaces->create(CTLInfo()));
    EXPECT_EQ("Network Card Interface", bare->getName());

    auto* devices = factory<ITLDevice::IFactory>(ITLDevice::interfaceId());
    ASSERT_NE(nullptr, devices);
    CTLInfo camera;
    camera.addMeta("IP Address", "10.1.2.9");
    // Unlike interfaces, devices are not shared: the same record on the same card gives two
    // objects. The connect test relies on this when it makes a second controller for one camera.
    TComPtr<ITLDevice> d1 = hold(devices->create(camera, first));
    TComPtr<ITLDevice> d2 = hold(devices->create(camera, first));
    EXPECT_NE(d1.get(), d2.get());
    EXPECT_STREQ("GevkitDevice", d1->getVersion().name);
    // Starts with a wrong type, so the check below passes only if getType() really writes its
    // result.
    ITLDevice::ECameraType type = ITLDevice::cameraLink;
    EXPECT_TRUE(d1->getType(type));
    EXPECT_EQ(ITLDevice::cameraGigE, type);

    auto* buffers = factory<ITLFrameBuffer::IFactory>(ITLFrameBuffer::interfaceId());
    ASSERT_NE(nullptr, buffers);
    TComPtr<ITLFrameBuffer> buffer = hold(buffers->create(first));
    EXPECT_STREQ("GevkitStream", buffer->getVersion().name);
}

// No camera answers here, so each call has to be settled on the host. The last error is set to 0
// before a check where an earlier code could otherwise be mistaken for the new one.
TEST(GevkitRegistration, DeviceSettingsAndRefusals)
{
    initGevkitComponentLibrary();
    LogCapture log(4);
    auto* interfaces = factory<ITLInterface::IFactory>(ITLInterface::interfaceId());
    auto* devices = factory<ITLDevice::IFactory>(ITLDevice::interfaceId());
    TComPtr<ITLInterface> card = hold(interfaces->create(cardRecord("127.0.0.1", "255.0.0.0")));
    CTLInfo camera = offlineCameraRecord();
    // This is the mark that discovery puts on a camera outside the card's subnet. A device
    // carrying it must refuse to connect, with last error 3.
    camera.addMeta("IP Configuration", "Invalid On This Interface");
    TComPtr<ITLDevice> device = hold(devices->create(camera, card));

    unsigned short ms = 0;
    // A value that is too big is not an error: the call returns true, stores 2500 and logs the
    // change. The second call passes 2500 itself, the largest value kept as it is.
    EXPECT_TRUE(device->setHeartbeatIntervel(3000));
    EXPECT_TRUE(device->getHeartbeatIntervel(ms));
    EXPECT_EQ(2500, ms);
    EXPECT_NE(std::string::npos, log.text().find("setHeartbeatIntervel too big 3000 ms, instead with 2500 ms"));
    EXPECT_TRUE(device->setHeartbeatIntervel(2500));
    EXPECT_TRUE(device->getHeartbeatIntervel(ms));
    EXPECT_EQ(2500, ms);

    Vedov::setLastError(0);
    EXPECT_FALSE(device->connect());
    EXPECT_EQ(3, Vedov::getLastError());

    // The buffer is larger than the 537 bytes announced, so that length stays within it even if
    // the call were to read the data before refusing.
    unsigned char bytes[600] = {};
    unsigned int length = 537;
    EXPECT_FALSE(device->writeMemory(bytes, 0x20000, length));
    EXPECT_EQ(1, Vedov::getLastError());

    // Never connected: control is not granted, so reads other than the
    // privilege register fail at once.
    Vedov::UInt64 v = 0;
    // The length is passed by reference and still holds 537 from the write above, so it is set
    // anew for a 4-byte read.
    length = 4;
    EXPECT_FALSE(device->getRegister(0x0934, &v, length, true));
    EXPECT_EQ(0x20000012, Vedov::getLastError());

    // Force-IP refusals: nothing is sent, last error 3 with the check's text.
    struct Refusal {
        char const* ip;
        // A mask of null is refused here because the gateway is given. ForceIp passes null for
        // both, and then the card's own mask and gateway are used.
        char const* mask;
        char const* gateway;
        char const* text;
    } const refusals[] = {
        {"192.168.1.0", "255.255.255.0", "0.0.0.0",
         "Cannot assign the device IP Address to be the same as its subnet."},
        {"192.168.1.30", "255.0.255.0", "0.0.0.0",
         "The subnet mask must be contiguous: its ones first, then its zeros."},
        {"192.168.1.30", "255.255.255.1", "0.0.0.0",
         "The subnet mask must be contiguous: its ones first, then its zeros."},
        {"192.168.1.255", "255.255.255.0", "0.0.0.0",
         "Cannot assign the device IP Address to be the broadcast address of its subnet."},
        {"10.255.255.255", "255.0.0.0", "0.0.0.0",
         "Cannot assign the device IP Address to be the broadcast address of its subnet."},
        {"0.0.0.0", "255.0.0.0", "0.0.0.0", "IP address, subnet mask or default gateway format error."},
        {"255.255.255.255", "255.0.0.0", "0.0.0.0",
         "Cannot assign the device IP Address to be the broadcast address of its subnet."},
        {"230.1.1.1", "255.0.0.0", "0.0.0.0",
         "IP addresses in the 224.*.*.* to 255.*.*.* range cannot be assigned to a device."},
        {"127.0.0.1", "255.0.0.0", "0.0.0.0", "Device IP address should differ from Interface IP address."},
        {"127.0.0.5", nullptr, "0.0.0.0", "SubnetMask or Gateway is NULL."},
        {nullptr, "255.0.0.0", "0.0.0.0", "IpAddress or SubnetMask or Gateway is NULL."},
        {"1.-1.2.3", "255.0.0.0", "0.0.0.0", "IP address, subnet mask or default gateway format error."},
        {"127.0.0.5", "255.0.0.0", "a.b.c.d", "IP address, subnet mask or default gateway format error."},
        {"127.0.0.5", "255.0.0.0", "1.2.3", "IP address, subnet mask or default gateway format error."},
    };
    for (auto const& r : refusals) {
        // Without this reset the 3 left by the previous row would hide a refusal that sets no
        // error.
        Vedov::setLastError(0);
        EXPECT_FALSE(device->forceIpAddress(r.ip, r.mask, r.gateway)) << r.text;
        EXPECT_EQ(3, Vedov::getLastError()) << r.text;
        // The refusals share code 3 and differ only in the text stored for it, so the text has to
        // be read before the next row replaces it.
        EXPECT_STREQ(r.text, Vedov::getErrMsg(3));
    }
    // The camera's present configuration: false without a new error.
    Vedov::setLastError(0);
    // Address, mask and gateway equal those of the offline record, so there is nothing to change.
    // A caller tells this false from a refusal by the last error, which stays 0.
    EXPECT_FALSE(device->forceIpAddress("127.0.0.77", "255.0.0.0", "0.0.0.0"));
    EXPECT_EQ(0, Vedov::getLastError());

    // Callback slots: one per kind; the same delegate twice is fine.
    struct Sink {
        void state(std::string const&) {}
    } sinks[2];
    // Both delegates name the same member function and differ only in the object, so the device
    // has to compare the object as well to tell them apart.
    ITLDevice::StateProc s0(&Sink::state, &sinks[0]), s1(&Sink::state, &sinks[1]);
    EXPECT_TRUE(device->attachState(s0));
    EXPECT_TRUE(device->attachState(s0));
    EXPECT_FALSE(device->attachState(s1));
    EXPECT_EQ(4, Vedov::getLastError());
    // A failed detach must leave the slot alone: s0 is still attached afterwards, as the last
    // detach shows.
    EXPECT_FALSE(device->detachState(s1, true));
    EXPECT_EQ(5, Vedov::getLastError());
    EXPECT_TRUE(device->detachState(s0, true));
}

// A stop right after a frame was taken still delivers that frame's event:
// the first callback is slow, so the stop comes while three more are queued.
TEST(GevkitRegistration, StreamEventsQueuedBeforeAStopAreDelivered)
{
    initGevkitComponentLibrary();
    auto* interfaces = factory<ITLInterface::IFactory>(ITLInterface::interfaceId());
    auto* devices = factory<ITLDevice::IFactory>(ITLDevice::interfaceId());
    TComPtr<ITLInterface> card = hold(interfaces->create(cardRecord("127.0.0.1", "255.0.0.0")));
    TComPtr<ITLDevice> device = hold(devices->create(offlineCameraRecord(), card));
    // The test plays the stream's part itself, starting the channel, queueing events and stopping
    // it, and needs the concrete class for that.
    auto* gige = dynamic_cast<CGigeDevice*>(device.get());
    ASSERT_NE(nullptr, gige);

    struct Sink {
        std::mutex mutex;
        std::vector<uint64> blocks;
        void onStream(unsigned int, EStackEventType, EStackStreamEventStatus, uint64 block, uint64)
        {
            // Only the first event is delayed, which leaves blocks 2 to 4 waiting in the queue
            // when the stop is called.
            if (block == 1)
                Vedov::CThread::sleep(100);
            std::lock_guard<std::mutex> guard(mutex);
            blocks.push_back(block);
        }
    } sink;
    ITLDevice::StreamEventProc proc(&Sink::onStream, &sink);
    ASSERT_TRUE(device->attachStreamEvent(proc));
    gige->streamChannelStarted(0);
    for (uint64 block = 1; block <= 4; ++block) {
        structStreamEventInfo info = {stackEventStreamFrame, streamStatusFrameReady, 0, block, 0};
        ASSERT_TRUE(gige->streamEventQueue().putMessage(info, 0));
    }
    // The stop may return only after the queued events were delivered: the next line reads the
    // list at once, without waiting and without the lock.
    gige->streamChannelStopped(0);
    EXPECT_EQ((std::vector<uint64>{1, 2, 3, 4}), sink.blocks);
    // The delegate points at a local object, so it has to be detached before that object goes out
    // of scope.
    EXPECT_TRUE(device->detachStreamEvent(proc, true));
}

namespace {

// Gives each test a card whose discovery has just found exactly one camera, together with that
// camera's record. If set-up skips or fails fatally, the test body does not run.
class GigE : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GvcamsimPeer::present())
            GTEST_SKIP() << "runs beside gvcamsim (tools/gvcamsim-netns)";
        initGevkitComponentLibrary();
        // Faults go first, so that nothing left over disturbs the discovery below; then the
        // counters and the command record are emptied.
        GvcamsimPeer::ctl("fault clear");
        GvcamsimPeer::ctl("clear");
        interfaces = factory<ITLInterface::IFactory>(ITLInterface::interfaceId());
        devices = factory<ITLDevice::IFactory>(ITLDevice::interfaceId());
        card = hold(interfaces->create(cardRecord(GvcamsimPeer::hostIp())));
        ASSERT_TRUE(card->discoveryDeviceList());
        std::vector<CTLInfo> found;
        card->getDeviceList(found);
        ASSERT_EQ(1u, found.size());
        // A copy of the discovered record. It keeps the address found here even if a test moves
        // the camera later.
        camera = found[0];
    }
    void TearDown() override
    {
        // Also runs when a failed ASSERT left the test early with a fault still set, and after a
        // skipped set-up, hence the check for the simulator.
        if (GvcamsimPeer::present())
            GvcamsimPeer::ctl("fault clear");
    }

    // Each call makes a separate device object for the same camera, so two of them can compete for
    // control.
    TComPtr<ITLDevice> makeDevice() { return hold(devices->create(camera, card)); }

    ITLInterface::IFactory* interfaces = nullptr;
    ITLDevice::IFactory* devices = nullptr;
    TComPtr<ITLInterface> card;
    CTLInfo camera;
};

// Register reads other than the heartbeat's.
int commandsBesideHeartbeat(std::string const& kind)
{
    // One query, so that no heartbeat falls between two counts.
    std::string counts = " " + GvcamsimPeer::ctl("counts") + " ";
    // The leading space and the "=" make the whole name match, not the tail of a longer one. In "
    // readreg=5 heartbeat=4 " the name readreg is found at 0 and its number begins at 0 + 7 + 2 =
    // 9; atoi stops at the next space. A name that is absent counts as 0.
    auto number = [&](std::string const& name) {
        std::size_t at = counts.find(" " + name + "=");
        return at == std::string::npos ? 0 : std::atoi(counts.c_str() + at + name.size() + 2);
    };
    // The heartbeat's reads are included in the readreg count, so they are taken off: 5 reads with
    // 4 heartbeats leave 1 command of the test's own.
    return number(kind) - number("heartbeat");
}

// Collects state callbacks while the test polls for them, hence the lock. get() returns a copy, so
// a comparison is not disturbed by a state that arrives meanwhile.
struct StateLog {
    std::mutex lock;
    std::vector<std::string> seen;
    void state(std::string const& s)
    {
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back(s);
    }
    std::vector<std::string> get()
    {
        std::lock_guard<std::mutex> guard(lock);
        return seen;
    }
};

}  // namespace

TEST_F(GigE, DiscoveryRecordOfTheCard)
{
    std::vector<std::string> names;
    camera.getMetaNames(names);
    // Stops the test on a wrong count, since the lines below index up to 13.
    ASSERT_EQ(14u, names.size());
    // The spelling is part of the key: code that looks the entry up by name has to use it as it
    // stands.
    EXPECT_EQ("Protocal Version", names[10]);
    EXPECT_EQ("IP Configuration", names[12]);
    EXPECT_EQ("Interface Name", names[13]);
    EXPECT_EQ("Valid", value(camera, "IP Configuration"));
    EXPECT_EQ(card->getName(), value(camera, "Interface Name"));
    EXPECT_EQ(GvcamsimPeer::cameraIp(), value(camera, "IP Address"));

    // The same card under a mask that leaves the camera outside.
    TComPtr<ITLInterface> narrow = hold(interfaces->create(cardRecord(GvcamsimPeer::hostIp(), "255.255.255.255")));
    // A mask of all ones leaves no address but the card's own in its subnet. The camera must still
    // be listed, only marked as not usable.
    ASSERT_TRUE(narrow->discoveryDeviceList());
    std::vector<CTLInfo> found;
    narrow->getDeviceList(found);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ("Invalid On This Interface", value(found[0], "IP Configuration"));
}

// A fifth of the camera's datagrams lost, each seed its own draw: every
// discovery finds the camera, once, from the broadcasts its window repeats.
TEST_F(GigE, DiscoveryOnALossyLinkFindsTheCameraOnce)
{
    if (!GvcamsimPeer::canControl())
        GTEST_SKIP() << "needs the simulator's link faults";
    for (int seed = 1; seed <= 8; ++seed) {
        // The reply is checked because a command that was not accepted would leave the link whole,
        // and the test would pass without any loss.
        ASSERT_EQ("ok", GvcamsimPeer::ctl("fault link loss 20 seed " + std::to_string(seed)));
        long const before = std::atol(GvcamsimPeer::count("discovery").c_str());
        ASSERT_TRUE(card->discoveryDeviceList());
        std::vector<CTLInfo> found;
        card->getDeviceList(found);
        ASSERT_EQ(1u, found.size()) << "seed " << seed;
        EXPECT_EQ(GvcamsimPeer::cameraIp(), value(found[0], "IP Address"));
        // Counts only the requests of this one discovery. If each gets one answer and a fifth of
        // the answers is lost, all eight are lost with a chance of 0.2 to the power of 8, about 3
        // in a million.
        EXPECT_GE(std::atol(GvcamsimPeer::count("discovery").c_str()) - before, 8) << "seed " << seed;
    }
    GvcamsimPeer::ctl("fault link off");
}

TEST_F(GigE, ConnectRegistersAndDescription)
{
    TComPtr<ITLDevice> device = makeDevice();
    EXPECT_EQ("GVSIM-1 02:00:4c:4d:00:01 [" + GvcamsimPeer::cameraIp() + "]", device->getName());
    // Set before connecting, so the heartbeat runs at 100 ms from the start. The 450 ms pause
    // further down then has room for about four reads, of which two are required.
    ASSERT_TRUE(device->setHeartbeatIntervel(100));
    ASSERT_TRUE(device->connect()) << Vedov::getErrMsg(Vedov::getLastError());
    EXPECT_TRUE(device->isConnected());
    if (GvcamsimPeer::canControl()) {
        std::string seen = GvcamsimPeer::ctl("seen 40");
        EXPECT_NE(std::string::npos, seen.find("0082@")) << seen;
        EXPECT_NE(std::string::npos, seen.find(":A00")) << seen;
        EXPECT_NE(std::string::npos, seen.find(":938")) << seen;
        EXPECT_NE(std::string::npos, seen.find("0080@")) << seen;
        EXPECT_NE(std::string::npos, seen.find(":934")) << seen;
        EXPECT_EQ("1", GvcamsimPeer::count("ccp-grant"));
        // Hexadecimal 1388 is 5000, the 5 s heartbeat time-out in milliseconds. The camera keeps
        // that value although the host's interval was set to 100 ms.
        EXPECT_NE(std::string::npos, GvcamsimPeer::ctl("reg 0x938").find("1388"));
        // Connected again: nothing is sent.
        GvcamsimPeer::ctl("clear");
        EXPECT_TRUE(device->connect());
        EXPECT_EQ("0", GvcamsimPeer::count("writereg"));
    }
    // The heartbeat reads the privilege register at its interval.
    Vedov::CThread::sleep(450);
    if (GvcamsimPeer::canControl()) {
        EXPECT_GE(std::stoi(GvcamsimPeer::count("heartbeat")), 2);
    }

    // Another controller is refused.
    {
        // Built from the same record on the same host, yet it must be refused while the first
        // device holds control. The block ends its life before the checks that follow.
        TComPtr<ITLDevice> intruder = makeDevice();
        Vedov::setLastError(0);
        EXPECT_FALSE(intruder->connect());
        EXPECT_EQ(0x20000006, Vedov::getLastError());
        EXPECT_STREQ("connect fail, fail to open control channel. the device may be already in use\n",
                     Vedov::getErrMsg(0x20000006));
    }

    // A 64-bit register: two words, high first, in one command.
    if (GvcamsimPeer::canControl()) {
        GvcamsimPeer::ctl("setreg 0x20180 0");
        GvcamsimPeer::ctl("setreg 0x20184 5");
        GvcamsimPeer::ctl("clear");
        Vedov::UInt64 v = 0;
        unsigned int length = 8;
        ASSERT_TRUE(device->getRegister(0x20180, &v, length, true));
        // The value arrives in network order. The bytes 00 to 00 05 read on a little-endian host
        // give 0x0500000000000000, and swapping all eight bytes gives 5.
        EXPECT_EQ(5u, __builtin_bswap64(v));
        EXPECT_EQ(1, commandsBesideHeartbeat("readreg"));
        // Splits into the words 0x100 and 7, because bit 40 is bit 8 of the high word. The high
        // word belongs at 0x20180 and the low one at 0x20184, as the two checks below expect.
        Vedov::UInt64 big = (1ull << 40) + 7;
        ASSERT_TRUE(device->setRegister(0x20180, __builtin_bswap64(big), length, true));
        EXPECT_NE(std::string::npos, GvcamsimPeer::ctl("reg 0x20180").find("100")) << GvcamsimPeer::ctl("reg 0x20180");
        EXPECT_NE(std::string::npos, GvcamsimPeer::ctl("reg 0x20184").find("7"));
        EXPECT_EQ("1", GvcamsimPeer::count("writereg"));
    }
    // A write the camera refuses: the text shows the value as written, not
    // in its network order.
    {
        unsigned int four = 4;
        Vedov::setLastError(0);
        EXPECT_FALSE(device->setRegister(0x20000, __builtin_bswap32(5000u), four, true));
        EXPECT_NE(0, Vedov::getLastError());
        std::string const text = Vedov::getErrMsg(Vedov::getLastError());
        // Position 0 means the text begins this way. The argument was passed byte-swapped, so
        // showing 5000 means the device swapped it back for the message.
        EXPECT_EQ(0u, text.find("set register(0x20000) value 5000 fail, ")) << text;
    }
    Vedov::UInt64 v = 0;
    unsigned int length = 4;
    ASSERT_TRUE(device->getRegister(0x0904, &v, length, true));
    // A 4-byte read fills only the low half of the 64-bit variable on a little-endian host, so the
    // value is narrowed before the 32-bit swap.
    EXPECT_GE(__builtin_bswap32(static_cast<std::uint32_t>(v)), 1u);

    // The description, in 512-byte pieces with a rounded last piece.
    unsigned char* data = nullptr;
    unsigned int size = 0;
    Vedov::CString name;
    GvcamsimPeer::ctl("clear");
    ASSERT_TRUE(device->downLoadXML(&data, size, name)) << Vedov::getErrMsg(Vedov::getLastError());
    std::ifstream file(std::string(GVCAMSIM_XML_PATH), std::ios::binary);
    std::stringstream expected;
    expected << file.rdbuf();
    // The size must be that of the file itself, although the last piece read may be rounded up:
    // the padding is not part of the result.
    ASSERT_EQ(expected.str().size(), size);
    EXPECT_EQ(0, std::memcmp(expected.str().data(), data, size));
    EXPECT_NE(nullptr, std::strstr(name.c_str(), ".xml")) << name.c_str();
    if (GvcamsimPeer::canControl()) {
        // One read for the URL that says where the description lies, then one per piece begun. For
        // 1300 bytes, (1300 + 511) / 512 is 3, so 4 reads in all.
        EXPECT_EQ(std::to_string(1 + (size + 511) / 512), GvcamsimPeer::count("readmem"));
    }

    if (GvcamsimPeer::canControl()) {
        // Each fault is switched off before the next is set, so each failed download has one
        // cause. The connection has to survive both, as the disconnect below must still succeed.
        GvcamsimPeer::ctl("fault huge-url on");
        EXPECT_FALSE(device->downLoadXML(&data, size, name));
        GvcamsimPeer::ctl("fault huge-url off");
        GvcamsimPeer::ctl("fault readmem-lie 600");
        EXPECT_FALSE(device->downLoadXML(&data, size, name));
        GvcamsimPeer::ctl("fault readmem-lie off");
    }

    EXPECT_TRUE(device->disConnect());
    EXPECT_FALSE(device->isConnected());
    if (GvcamsimPeer::canControl()) {
        // Disconnecting must also give up control on the camera, or the next controller would be
        // refused.
        EXPECT_NE(std::string::npos, GvcamsimPeer::ctl("ccp").find("holder=none"));
    }
}

// A camera whose answers now and then carry another request's id, and a
// link that loses a fifth of what the camera sends: every discovery finds
// the camera, the device connects and the whole description comes.
TEST_F(GigE, StrayRepliesAndLossyLinks)
{
    if (!GvcamsimPeer::canControl())
        GTEST_SKIP() << "needs the simulator's control socket";
    std::ifstream file(std::string(GVCAMSIM_XML_PATH), std::ios::binary);
    std::stringstream expected;
    expected << file.rdbuf();
    struct Case {
        char const* name;
        char const* fault;
    };
    for (Case const& c :
         {Case{"three stray acknowledges", "fault stray-ack 3"}, Case{"20 % loss", "fault link loss 20 seed 61"},
          Case{"20 % loss, another draw", "fault link loss 20 seed 62"}}) {
        // Removes the previous case's fault, so that a case runs under its own fault alone.
        GvcamsimPeer::ctl("fault clear");
        ASSERT_EQ("ok", GvcamsimPeer::ctl(c.fault)) << c.name;
        for (int i = 0; i < 8; ++i) {
            ASSERT_TRUE(card->discoveryDeviceList()) << c.name;
            std::vector<CTLInfo> found;
            card->getDeviceList(found);
            EXPECT_EQ(1u, found.size()) << c.name << ", discovery " << i;
        }
        TComPtr<ITLDevice> device = makeDevice();
        ASSERT_TRUE(device->connect()) << c.name << ": " << Vedov::getErrMsg(Vedov::getLastError());
        if (std::string(c.fault) == "fault stray-ack 3") {
            // Shows that all three wrong answers really went out by now, so the discoveries and
            // the connect above passed in spite of them.
            EXPECT_EQ("3", GvcamsimPeer::count("stray-ack-sent"));
        }
        unsigned char* data = nullptr;
        unsigned int size = 0;
        Vedov::CString name;
        ASSERT_TRUE(device->downLoadXML(&data, size, name))
            << c.name << ": " << Vedov::getErrMsg(Vedov::getLastError());
        ASSERT_EQ(expected.str().size(), size) << c.name;
        EXPECT_EQ(0, std::memcmp(expected.str().data(), data, size)) << c.name;
        EXPECT_TRUE(device->disConnect()) << c.name;
    }
}

TEST_F(GigE, ControlLossAndReturn)
{
    if (!GvcamsimPeer::canControl())
        GTEST_SKIP() << "needs the simulator's control socket";
    TComPtr<ITLDevice> device = makeDevice();
    StateLog states;
    ASSERT_TRUE(device->attachState(ITLDevice::StateProc(&StateLog::state, &states)));
    ASSERT_TRUE(device->setHeartbeatIntervel(100));
    ASSERT_TRUE(device->setAnswerTimeout(100));
    ASSERT_TRUE(device->connect());
    // Polls every 20 ms for at most 6000 rounds, about two minutes, and returns quietly when time
    // runs out. The check after each call is what reports a missing state.
    auto waitFor = [&](std::size_t count) {
        for (int i = 0; i < 6000 && states.get().size() < count; ++i)
            Vedov::CThread::sleep(20);
    };

    // The camera drops this host while it keeps answering: "disconnected",
    // and nothing more until this side connects again; control stays lost
    // meanwhile.
    GvcamsimPeer::ctl("fault lose-control");
    waitFor(1);
    EXPECT_FALSE(device->isConnected());
    Vedov::CThread::sleep(300);  // a few heartbeat intervals: no "connected" of its own
    EXPECT_EQ((std::vector<std::string>{"disconnected"}), states.get());
    GvcamsimPeer::ctl("clear");
    Vedov::UInt64 v = 0;
    unsigned int length = 4;
    EXPECT_FALSE(device->getRegister(0x0934, &v, length, true));
    EXPECT_EQ(0x20000012, Vedov::getLastError());
    // The record was emptied just before the read, so finding no :934 in it shows that the read
    // was refused on the host and never reached the camera.
    EXPECT_EQ(std::string::npos, GvcamsimPeer::ctl("seen 40").find(":934"));
    // A marker from the test itself. Its place in the list shows that "connected" came after this
    // side connected again, not before.
    states.state("reconnect");
    ASSERT_TRUE(device->connect());
    waitFor(3);
    EXPECT_EQ((std::vector<std::string>{"disconnected", "reconnect", "connected"}), states.get());
    EXPECT_TRUE(device->isConnected());

    // Silence: "disconnected" once the heartbeat time-out has passed without
    // an answer; "connected" once the camera answers again (its link is
    // back), control still lost; nothing more for the connect that follows.
    states.seen.clear();
    GvcamsimPeer::ctl("fault silent on");
    // The delay is only printed, not checked; the test depends on the order of the states.
    auto const cut = std::chrono::steady_clock::now();
    waitFor(1);
    auto const told = std::chrono::steady_clock::now();
    EXPECT_EQ((std::vector<std::string>{"disconnected"}), states.get());
    EXPECT_FALSE(device->isConnected());
    std::printf("link cut told after %.2f s (heartbeat time-out 5 s)\n",
                std::chrono::duration<double>(told - cut).count());
    GvcamsimPeer::ctl("fault silent off");
    waitFor(2);
    EXPECT_EQ((std::vector<std::string>{"disconnected", "connected"}), states.get());
    // Here "connected" tells only that the camera answers again. Control is not back until the
    // caller connects, so isConnected() stays false.
    EXPECT_FALSE(device->isConnected());
    ASSERT_TRUE(device->connect());
    EXPECT_TRUE(device->isConnected());
    Vedov::CThread::sleep(300);
    // The return was already told when the link came back, so this connect adds no state. After
    // the lost control above, it was the connect that brought "connected".
    EXPECT_EQ((std::vector<std::string>{"disconnected", "connected"}), states.get());
    // A delegate made afresh from the same function and object counts as the attached one.
    // Detaching comes before the disconnect, so the local log receives nothing more.
    EXPECT_TRUE(device->detachState(ITLDevice::StateProc(&StateLog::state, &states), true));
    device->disConnect();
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
        // The read is done first, so the value seen below is the camera's answer from before the
        // new connection.
        bool const ok = CGigeDevice::getRegister(address, value, length, ackRequired);
        if (address != 0x0A00)
            return ok;
        // The first read that finds this host dropped (CCP 0).
        if (ok && value && *value == 0 && armed.exchange(false)) {
            // Called without the lock, because a read of 0x0A00 made during connect() would come
            // back into this method and take it. The exchange above has already cleared the flag,
            // so such a read cannot start a second connect.
            reconnected = connect();
            std::lock_guard<std::mutex> guard(lock);
            // Set only once connect() has returned, so reads made inside it are not counted as the
            // heartbeat's next one.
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
        // The condition is tested before sleeping, so a read that came before this call is not
        // missed.
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return readsAfter > 0; });
    }
    // Stays false until the test sets it, so the first connect and the loss of control run
    // undisturbed; it then works for one read only.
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
TEST_F(GigE, HeartbeatReadBeforeConnectKeepsTheNewConnection)
{
    if (!GvcamsimPeer::canControl())
        GTEST_SKIP() << "needs the simulator's control socket";
    // The plain pointer is kept for the probe's own members, while the smart pointer below holds
    // the reference; it is valid only as long as that one lives.
    ConnectAfterHeartbeatRead* probe = new ConnectAfterHeartbeatRead(camera, card);
    TComPtr<ITLDevice> device = hold<ITLDevice>(probe);
    StateLog states;
    ASSERT_TRUE(device->attachState(ITLDevice::StateProc(&StateLog::state, &states)));
    ASSERT_TRUE(device->setHeartbeatIntervel(100));
    ASSERT_TRUE(device->setAnswerTimeout(100));
    ASSERT_TRUE(device->connect());
    GvcamsimPeer::ctl("fault lose-control");
    for (int i = 0; i < 6000 && states.get().empty(); ++i)
        Vedov::CThread::sleep(20);
    ASSERT_EQ((std::vector<std::string>{"disconnected"}), states.get());
    ASSERT_FALSE(device->isConnected());

    // Set only after the loss was told: the heartbeat goes on reading and finds 0 each time, so
    // its next read starts the connect.
    probe->armed = true;
    probe->waitForNextRead();
    ASSERT_TRUE(probe->reconnected);
    EXPECT_TRUE(device->isConnected());
    // Exactly one "connected" and no second "disconnected": the outdated 0 must neither end the
    // new connection nor be reported.
    EXPECT_EQ((std::vector<std::string>{"disconnected", "connected"}), states.get());
    EXPECT_TRUE(device->detachState(ITLDevice::StateProc(&StateLog::state, &states), true));
    device->disConnect();
}

TEST_F(GigE, ForceIp)
{
    TComPtr<ITLDevice> device = makeDevice();
    // Outside the card's subnet: accepted, marked invalid in both records.
    ASSERT_TRUE(device->forceIpAddress("192.168.78.50", "255.255.255.0", "0.0.0.0"))
        << Vedov::getErrMsg(Vedov::getLastError());
    CTLInfo info;
    device->getInformation(info);
    EXPECT_EQ("192.168.78.50", value(info, "IP Address"));
    EXPECT_EQ("Invalid On This Interface", value(info, "IP Configuration"));
    std::vector<CTLInfo> listed;
    // No discovery ran in between, so the new address can only have reached the card's list
    // through forceIpAddress() itself.
    card->getDeviceList(listed);
    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ("192.168.78.50", value(listed[0], "IP Address"));
    EXPECT_EQ("Invalid On This Interface", value(listed[0], "IP Configuration"));
    if (GvcamsimPeer::canControl()) {
        EXPECT_EQ("192.168.78.50", GvcamsimPeer::ctl("ip"));
    }

    // Back into the subnet with the card's own mask and gateway.
    std::string home = GvcamsimPeer::cameraIp();
    std::string next = home.substr(0, home.rfind('.')) + ".60";
    ASSERT_TRUE(device->forceIpAddress(next.c_str(), nullptr, nullptr));
    device->getInformation(info);
    EXPECT_EQ("Valid", value(info, "IP Configuration"));
    // This is the default mask of cardRecord(), taken over because the call passed none.
    EXPECT_EQ("255.255.255.0", value(info, "Subnet Mask"));
    // The same device object connects at the new address, with no new discovery or device needed.
    ASSERT_TRUE(device->connect()) << Vedov::getErrMsg(Vedov::getLastError());
    Vedov::UInt64 v = 0;
    unsigned int length = 4;
    EXPECT_TRUE(device->getRegister(0x0904, &v, length, true));
    device->disConnect();

    // A camera the interface no longer lists: its own record still moves,
    // then the call fails with error 2.
    ASSERT_TRUE(card->discoveryDeviceList());
    std::vector<CTLInfo> now;
    card->getDeviceList(now);
    ASSERT_EQ(1u, now.size());
    // A record the list does not hold, for the camera at its present address.
    CTLInfo old = now[0];
    // One changed entry is enough for the card's list not to recognise the record, though it still
    // carries the camera's present address.
    old.updateMetaValue("User Defined Name", "renamed");
    TComPtr<ITLDevice> moved = hold(devices->create(old, card));
    Vedov::setLastError(0);
    EXPECT_FALSE(moved->forceIpAddress(home.c_str(), "255.255.255.0", "0.0.0.0"));
    EXPECT_EQ(2, Vedov::getLastError());
    moved->getInformation(info);
    // The call returned false, but the camera did move. That also puts it back at its first
    // address for the tests that follow.
    EXPECT_EQ(home, value(info, "IP Address"));
    if (GvcamsimPeer::canControl()) {
        EXPECT_EQ(home, GvcamsimPeer::ctl("ip"));
    }
}

// A camera outside the card's subnet that answers by broadcast: found, and
// marked as not usable on this card. Runs where the namespaces were made
// with the camera in another subnet (GEVKIT_CAMERA_OUTSIDE set).
TEST(GigEOutsideSubnet, FoundByBroadcast)
{
    if (!GvcamsimPeer::present() || GvcamsimPeer::env("GEVKIT_CAMERA_OUTSIDE").empty())
        GTEST_SKIP() << "runs beside gvcamsim in another subnet";
    initGevkitComponentLibrary();
    auto* interfaces = factory<ITLInterface::IFactory>(ITLInterface::interfaceId());
    TComPtr<ITLInterface> card = hold(interfaces->create(cardRecord(GvcamsimPeer::hostIp())));
    ASSERT_TRUE(card->discoveryDeviceList());
    std::vector<CTLInfo> found;
    card->getDeviceList(found);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(GvcamsimPeer::cameraIp(), value(found[0], "IP Address"));
    EXPECT_EQ("Invalid On This Interface", value(found[0], "IP Configuration"));
    // Such a camera is not connected before its address is fixed.
    auto* devices = factory<ITLDevice::IFactory>(ITLDevice::interfaceId());
    TComPtr<ITLDevice> device = hold(devices->create(found[0], card));
    Vedov::setLastError(0);
    EXPECT_FALSE(device->connect());
    // The same refusal as in the offline settings test, this time with the mark set by a real
    // discovery.
    EXPECT_EQ(3, Vedov::getLastError());
}

// What arv-tool-0.8 listed and dumped for the same camera, just before
// (aravis_peer.sh).
TEST(GigEAravis, SameCameraAsArvTool)
{
    // Both values come from the environment: the line that arv-tool printed for the camera, and
    // the path of its dump. If either is missing the test is skipped.
    std::string listed = GvcamsimPeer::env("GEVKIT_ARV_LIST");
    std::string dumpPath = GvcamsimPeer::env("GEVKIT_ARV_DUMP");
    if (!GvcamsimPeer::present() || listed.empty() || dumpPath.empty())
        GTEST_SKIP() << "runs after arv-tool-0.8 beside gvcamsim (aravis_peer.sh)";
    initGevkitComponentLibrary();
    auto* interfaces = factory<ITLInterface::IFactory>(ITLInterface::interfaceId());
    auto* devices = factory<ITLDevice::IFactory>(ITLDevice::interfaceId());
    TComPtr<ITLInterface> card = hold(interfaces->create(cardRecord(GvcamsimPeer::hostIp())));
    ASSERT_TRUE(card->discoveryDeviceList());
    std::vector<CTLInfo> found;
    card->getDeviceList(found);
    ASSERT_EQ(1u, found.size());
    CTLInfo const& camera = found[0];
    // Rebuilds arv-tool's line from the record: vendor, model and serial number joined by hyphens,
    // then the address in brackets.
    EXPECT_EQ(listed, value(camera, "Vendor") + "-" + value(camera, "Model") + "-" + value(camera, "Serial Number") +
                          " (" + value(camera, "IP Address") + ")");

    TComPtr<ITLDevice> device = hold(devices->create(camera, card));
    ASSERT_TRUE(device->connect()) << Vedov::getErrMsg(Vedov::getLastError());
    unsigned char* data = nullptr;
    unsigned int size = 0;
    Vedov::CString name;
    ASSERT_TRUE(device->downLoadXML(&data, size, name));
    std::ifstream file(dumpPath, std::ios::binary);
    std::stringstream dumped;
    dumped << file.rdbuf();
    // arv-tool ends its dump with a line feed and maybe a few stray bytes.
    ASSERT_GE(dumped.str().size(), size);
    // The sizes are unsigned, so the check above has to come first: a dump shorter than the
    // description would otherwise wrap round to a huge difference.
    EXPECT_LE(dumped.str().size() - size, 8u);
    EXPECT_EQ(0, std::memcmp(dumped.str().data(), data, size));
    EXPECT_TRUE(device->disConnect());
}
