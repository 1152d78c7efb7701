// A Camera Link camera through the transport device.

#include "clkit/CLDevice.h"
#include "clkit_test_util.h"
#include "infrakit/tests/log_capture.h"

#include "ClSerial/SimProtocol.h"
#include "Component/ComPtr.h"
#include "Component/ComponentHelper.h"
#include "Component/Factory.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace Corvane;
using namespace Corvane::VQGenTL;
using namespace ClkitTest;

extern "C" void initClkitComponentLibrary();

namespace {

char const kPort[] = "Fixture#COM3";
// Held as unsigned, so the tests cast getLastError to unsigned before comparing and both sides
// have the same signedness.
unsigned int const kNotProvided = Component::errNotImplemented;

// Builds the record a device is created from. It carries the module's path itself, which is why
// these tests can list a port and leave the configuration's templates empty. Leaving out the
// device id, or naming an unlisted port, gives the records that connect must refuse.
CTLInfo cameraRecord(bool withDeviceId = true, char const* port = kPort)
{
    CTLInfo info;
    info.addMeta("Vendor", "Fixture Optics");
    info.addMeta("Serial Number", "SN0001");
    if (withDeviceId)
        info.addMeta("Device ID", "FIXTURE#CL-4000#SN0001");
    info.addMeta("Port ID", port);
    info.addMeta("Device DLL Name", fixturePath());
    return info;
}

// Registers the library's factories, looks up the device factory under the class id "Clkit" and
// creates a device with no parent interface. An empty pointer comes back when the lookup gives no
// device factory. Registering before each lookup lets any test run alone or in any order.
Component::TComPtr<ITLDevice> makeDevice(CTLInfo const& info)
{
    initClkitComponentLibrary();
    Component::IClient* client = nullptr;
    auto* factory = dynamic_cast<ITLDevice::IFactory*>(Component::Detail::CComponentHelper::getComponentFactory(
        ITLDevice::interfaceId(), Component::ClassID("Clkit"), Vedov::CString(""), client));
    if (!factory)
        return Component::TComPtr<ITLDevice>();
    return Component::TComPtr<ITLDevice>(factory->create(info, Component::TComPtr<ITLInterface>()), nullptr);
}

// What the state callbacks received.
struct StateLog {
    // Guards states, since the heartbeat test reads the list while callbacks may still be adding
    // to it. get returns a copy, so comparisons run without holding the lock.
    std::mutex lock;
    std::vector<std::string> states;
    void record(std::string const& state)
    {
        std::lock_guard<std::mutex> guard(lock);
        states.push_back(state);
    }
    std::vector<std::string> get()
    {
        std::lock_guard<std::mutex> guard(lock);
        return states;
    }
    // Waits, in steps, for the n-th state to arrive (at most 20 s).
    bool waitFor(std::size_t n)
    {
        // Each get takes and releases the lock, so record can add a state between two steps. The
        // count is read once more after the loop, so a state arriving during the last sleep still
        // counts.
        for (int i = 0; i < 2000 && get().size() < n; ++i)
            Vedov::CThread::sleep(10);
        return get().size() >= n;
    }
};

}  // namespace

// Walks one device through refusal before connect, connect, a repeated connect, disconnect and a
// repeated disconnect, then tries three records that cannot connect.
TEST(CLDevice, ConnectAndItsRefusals)
{
    CConfig config({kPort}, {});
    LogCapture log(4);
    auto device = makeDevice(cameraRecord());
    ASSERT_TRUE(device);
    EXPECT_STREQ("ClkitDevice", device->getVersion().name);
    // The name is the port id, a space and the device id: "Fixture#COM3 FIXTURE#CL-4000#SN0001".
    EXPECT_EQ(std::string(kPort) + " FIXTURE#CL-4000#SN0001", device->getName());

    unsigned char* data = nullptr;
    unsigned int size = 0;
    Vedov::CString name;
    // The description is available only between connect and disConnect; the same call succeeds
    // below once connected and fails again after the disconnect.
    EXPECT_FALSE(device->downLoadXML(&data, size, name));
    EXPECT_FALSE(device->isConnected());

    ASSERT_TRUE(device->connect());
    EXPECT_TRUE(device->isConnected());
    EXPECT_NE(std::string::npos, log.text().find("connect to device success")) << log.text();
    ASSERT_TRUE(device->downLoadXML(&data, size, name));
    EXPECT_STREQ("Fixture_CL4000_1_0.xml", name.c_str());
    std::string description(reinterpret_cast<char*>(data), size);
    // Position 0 means that the text starts with the XML declaration, not merely that it contains
    // one.
    EXPECT_EQ(0u, description.find("<?xml")) << description;
    EXPECT_EQ('\n', description.back());

    // Connected already: the camera hears nothing.
    std::size_t before = callerRequests(kPort);
    EXPECT_TRUE(device->connect());
    // callerRequests leaves out the heartbeat's reads, so a beat falling between the two counts
    // cannot upset the comparison.
    EXPECT_EQ(before, callerRequests(kPort));

    EXPECT_TRUE(device->disConnect());
    EXPECT_FALSE(device->isConnected());
    EXPECT_FALSE(device->downLoadXML(&data, size, name));
    // A second disConnect has nothing to close and reports false.
    EXPECT_FALSE(device->disConnect());

    // No device id; a port the CLProtocol module does not know; a camera
    // whose description cannot be had.
    struct Case {
        CTLInfo info;
        char const* logged;
    } const cases[] = {
        {cameraRecord(false), "get device id error"},
        {cameraRecord(true, "Nowhere#COM9"), "connect to device error"},
        {cameraRecord(), "getXMLDescription"},
    };
    // Meant for the third case, whose record is otherwise good; the first two must log their own
    // messages instead. It can stay set, because the next test's CConfig puts the camera back at
    // its defaults.
    camera(kPort).setError(ClSerial::opXmlIds, -10030);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.logged);
        LogCapture caseLog(2);
        auto refused = makeDevice(c.info);
        EXPECT_FALSE(refused->connect());
        EXPECT_FALSE(refused->isConnected());
        EXPECT_NE(std::string::npos, caseLog.text().find(c.logged)) << caseLog.text();
    }
}

// Checks that a register value's lowest byte belongs to the lowest address, that short transfers
// touch only the bytes asked for, and that bad arguments are refused before anything goes to the
// camera.
TEST(CLDevice, RegistersMoveBytesInMemoryOrder)
{
    CConfig config({kPort}, {});
    auto device = makeDevice(cameraRecord());
    ASSERT_TRUE(device->connect());

    // On a little-endian host this puts 01 at 0x1000, 02 at 0x1001 and so on up to 08 at 0x1007,
    // so each byte tells its own address.
    std::uint64_t const bytes = 0x0807060504030201ull;
    camera(kPort).writeBytes(0x1000, &bytes, 8);
    // Four bytes read leave the value's upper four as they were.
    std::uint64_t value = 0xAABBCCDD11223344ull;
    unsigned int length = 4;
    ASSERT_TRUE(device->getRegister(0x1000, &value, length, true));
    // The bytes 01 02 03 04 replace 0x11223344 with 0x04030201, while the upper half keeps
    // 0xAABBCCDD.
    EXPECT_EQ(0xAABBCCDD04030201ull, value);
    EXPECT_EQ(4u, length);
    length = 8;
    ASSERT_TRUE(device->getRegister(0x1000, &value, length, true));
    EXPECT_EQ(bytes, value);

    length = 2;
    ASSERT_TRUE(device->setRegister(0x1100, 0x1234567890ABCDEFull, length, true));
    // Of 0x1234567890ABCDEF only the two lowest bytes are sent, EF first and then CD. The next
    // byte, at 0x1102, must still be zero, which shows that the write stopped at two.
    EXPECT_EQ(std::string("\xEF\xCD", 2), camera(kPort).readBytes(0x1100, 3).substr(0, 2));
    EXPECT_EQ('\0', camera(kPort).readBytes(0x1102, 1)[0]);

    // Refusals: a null value slot, and more bytes than a register value holds.
    struct Refusal {
        bool nullValue;
        unsigned int length;
        char const* text;
    } const refusals[] = {
        {true, 4, "Invalid param regValue: it is null\n"},
        {false, 9, "Invalid param length 9\n"},
    };
    for (auto const& r : refusals) {
        SCOPED_TRACE(r.text);
        camera(kPort).clearRequests();
        // Cleared first, so the 1 read afterwards can only come from the call under test.
        Vedov::setLastError(0);
        unsigned int l = r.length;
        EXPECT_FALSE(device->getRegister(0x1000, r.nullValue ? nullptr : &value, l, true));
        EXPECT_EQ(1, Vedov::getLastError());
        EXPECT_EQ(0u, std::string(Vedov::getErrMsg(1)).find(r.text)) << Vedov::getErrMsg(1);
        // setRegister takes its value by value, so only the length refusal applies to it.
        if (!r.nullValue) {
            Vedov::setLastError(0);
            EXPECT_FALSE(device->setRegister(0x1000, 0, l, true));
            EXPECT_EQ(1, Vedov::getLastError());
        }
        // Both refusals must happen before the camera is asked for anything.
        EXPECT_EQ(0u, callerRequests(kPort));
    }

    // A read error is the module's, and sets no last error.
    camera(kPort).setAddressError(0x1000, -10055);
    // 77 is a marker: finding it unchanged after the failed read shows that the device left the
    // last error alone.
    Vedov::setLastError(77);
    length = 4;
    EXPECT_FALSE(device->getRegister(0x1000, &value, length, true));
    EXPECT_EQ(77, Vedov::getLastError());
    camera(kPort).setAddressError(0x1000, 0);

    unsigned char block[300];
    // The product is cut to a byte, so i = 37 gives 259 - 256 = 3. As 7 is odd, the pattern
    // repeats only after 256 bytes, and pieces swapped or shifted by less than that would show.
    for (unsigned int i = 0; i < sizeof block; ++i)
        block[i] = static_cast<unsigned char>(i * 7);
    length = sizeof block;
    ASSERT_TRUE(device->writeMemory(block, 0x8000, length));
    EXPECT_EQ(300u, length);
    unsigned char back[300] = {};
    // length still holds the 300 that writeMemory left in it, as checked above.
    ASSERT_TRUE(device->readMemory(back, 0x8000, length));
    EXPECT_EQ(0, std::memcmp(block, back, sizeof block));
}

// Shows how the multi-register calls differ on failure: the write reports the index of the failing
// element, while the read leaves errorIndex untouched.
TEST(CLDevice, MultiRegisterFailures)
{
    CConfig config({kPort}, {});
    auto device = makeDevice(cameraRecord());
    ASSERT_TRUE(device->connect());
    std::uint64_t addresses[4] = {0x100, 0x104, 0x108, 0x10C};
    std::uint64_t values[4] = {0x11, 0x22, 0x33, 0x44};
    unsigned int length = 4;
    unsigned short errorIndex = 99;
    ASSERT_TRUE(device->setRegisterMulti(4, addresses, values, length, &errorIndex, true));
    // The marker 99 survives, so success does not write errorIndex.
    EXPECT_EQ(99, errorIndex);
    std::uint64_t read[4] = {};
    ASSERT_TRUE(device->getRegisterMulti(4, addresses, read, length, &errorIndex, true));
    EXPECT_EQ(0x44u, read[3]);

    // 0x108 is addresses[2], so the write below must report index 2 after three requests: 0x100,
    // 0x104 and the failing 0x108.
    camera(kPort).setAddressError(0x108, -10040);
    camera(kPort).clearRequests();
    EXPECT_FALSE(device->setRegisterMulti(4, addresses, values, length, &errorIndex, true));
    EXPECT_EQ(2, errorIndex);
    // The loop stops at the failing element.
    EXPECT_EQ(3u, countRequests(kPort, ClSerial::opWrite));
    // Back to the marker, since the failed write left 2 there and the read's own behaviour would
    // not show.
    errorIndex = 99;
    EXPECT_FALSE(device->getRegisterMulti(4, addresses, read, length, &errorIndex, true));
    EXPECT_EQ(99, errorIndex);

    Vedov::setLastError(0);
    EXPECT_FALSE(device->setRegisterMulti(4, nullptr, values, length, &errorIndex, true));
    EXPECT_EQ(1, Vedov::getLastError());
    EXPECT_EQ(0u, std::string(Vedov::getErrMsg(1)).find("Invalid param regAddress "));
    // A count of zero is a success, even though one of the addresses still has its error set.
    EXPECT_TRUE(device->getRegisterMulti(0, addresses, read, length, &errorIndex, true));
}

// Sets a timeout other than the default and checks it on the requests the camera recorded, from
// connecting to plain register access.
TEST(CLDevice, EveryModuleCallCarriesTheAnswerTimeout)
{
    CConfig config({kPort}, {});
    auto device = makeDevice(cameraRecord());
    unsigned short timeout = 0;
    ASSERT_TRUE(device->getAnswerTimeout(timeout));
    EXPECT_EQ(1000, timeout);
    // Set before connect, so the requests made while connecting must carry 200 too.
    ASSERT_TRUE(device->setAnswerTimeout(200));
    ASSERT_TRUE(device->getAnswerTimeout(timeout));
    EXPECT_EQ(200, timeout);
    ASSERT_TRUE(device->connect());
    std::uint64_t value = 0;
    unsigned int length = 4;
    ASSERT_TRUE(device->setRegister(0x10, 1, length, true));
    ASSERT_TRUE(device->getRegister(0x10, &value, length, true));
    auto requests = camera(kPort).requests();
    // Keeps the loop below from passing on an empty or nearly empty list of requests.
    ASSERT_GE(requests.size(), 10u);
    for (auto const& r : requests)
        EXPECT_EQ(200u, r.timeoutMs) << "request " << r.op;
}

// Separates three outcomes: opening channels fails quietly, closing them succeeds with nothing
// open, and the remaining unsupported calls fail with the not-implemented error. It ends with the
// rule of one state callback at a time.
TEST(CLDevice, WhatCameraLinkDoesNotProvide)
{
    CConfig config({kPort}, {});
    auto device = makeDevice(cameraRecord());
    Component::TComPtr<ITLStream> stream;
    // A marker again: both open calls must return false without replacing it.
    Vedov::setLastError(4321);
    EXPECT_FALSE(device->openStreamChannel(stream, 0));
    EXPECT_FALSE(device->openMessageChannel(0));
    EXPECT_EQ(4321, Vedov::getLastError());
    EXPECT_TRUE(device->closeStreamChannel(stream));
    EXPECT_TRUE(device->closeMessageChannel(0));

    ITLDevice::ECameraType type = ITLDevice::cameraGigE;
    Vedov::setLastError(0);
    EXPECT_FALSE(device->getType(type));
    EXPECT_EQ(kNotProvided, static_cast<unsigned int>(Vedov::getLastError()));
    Vedov::setLastError(0);
    EXPECT_FALSE(device->forceIpAddress("1.2.3.4", nullptr, nullptr));
    EXPECT_EQ(kNotProvided, static_cast<unsigned int>(Vedov::getLastError()));
    Vedov::setLastError(0);
    EXPECT_FALSE(device->rev_func1());
    EXPECT_EQ(kNotProvided, static_cast<unsigned int>(Vedov::getLastError()));
    char buffer[8];
    Vedov::setLastError(0);
    // This call returns a count, so its failure shows as 0 together with the last error.
    EXPECT_EQ(0u, device->readUserPrivateData(buffer, sizeof buffer));
    EXPECT_EQ(kNotProvided, static_cast<unsigned int>(Vedov::getLastError()));
    Vedov::setLastError(0);
    EXPECT_EQ(0u, device->writeUserPrivateData(buffer, sizeof buffer));
    EXPECT_EQ(kNotProvided, static_cast<unsigned int>(Vedov::getLastError()));

    // One callback of each kind.
    StateLog first, second;
    ITLDevice::StateProc a(&StateLog::record, &first);
    // Same method as a but another object, which is enough to make it a different callback.
    ITLDevice::StateProc b(&StateLog::record, &second);
    EXPECT_TRUE(device->attachState(a));
    // Attaching the same callback again is accepted; only a different one is refused while a holds
    // the place.
    EXPECT_TRUE(device->attachState(a));
    Vedov::setLastError(0);
    EXPECT_FALSE(device->attachState(b));
    EXPECT_EQ(4, Vedov::getLastError());
    EXPECT_STREQ("attachState fail, recSlot=-3\n", Vedov::getErrMsg(4));
    Vedov::setLastError(0);
    // b was never attached, so detaching it fails with 5 and leaves a in place.
    EXPECT_FALSE(device->detachState(b, true));
    EXPECT_EQ(5, Vedov::getLastError());
    EXPECT_TRUE(device->detachState(a, true));
    // Succeeds now because detaching a has freed the place.
    EXPECT_TRUE(device->attachState(b));
}

// The heartbeat reports a silent camera once, its return once, and leaves
// the device unusable until the next connect.
TEST(CLDevice, HeartbeatReportsLossAndReturnOnce)
{
    CConfig config({kPort}, {});
    auto device = makeDevice(cameraRecord());
    StateLog log;
    // Attached before connect, so no state change after connecting can be missed.
    ASSERT_TRUE(device->attachState(ITLDevice::StateProc(&StateLog::record, &log)));
    // A short interval keeps the test quick and lets several beats fall within the 300 ms sleep
    // below.
    ASSERT_TRUE(device->setHeartbeatIntervel(50));
    ASSERT_TRUE(device->connect());

    camera(kPort).setSilent(true);
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(std::vector<std::string>{"disconnected"}, log.get());
    EXPECT_FALSE(device->isConnected());

    camera(kPort).setSilent(false);
    ASSERT_TRUE(log.waitFor(2));
    // A few more beats bring nothing new.
    Vedov::CThread::sleep(300);
    // The sleep comes before this check so that a repeated report would have had time to appear as
    // a third entry.
    EXPECT_EQ((std::vector<std::string>{"disconnected", "connected"}), log.get());
    // "connected" tells only that the camera answers again; the caller still has to call connect.
    EXPECT_FALSE(device->isConnected());

    // The next connect fetches the description afresh (the earlier one is
    // freed) and makes the device usable again.
    camera(kPort).setDescription("<RegisterDescription Version=\"2\"/>");
    ASSERT_TRUE(device->connect());
    EXPECT_TRUE(device->isConnected());
    unsigned char* data = nullptr;
    unsigned int size = 0;
    Vedov::CString name;
    ASSERT_TRUE(device->downLoadXML(&data, size, name));
    EXPECT_EQ("<RegisterDescription Version=\"2\"/>", std::string(reinterpret_cast<char*>(data), size));
    EXPECT_TRUE(device->disConnect());
}
