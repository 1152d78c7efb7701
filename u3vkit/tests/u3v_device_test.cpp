// A USB3 Vision device over a simulated camera: connecting and its
// refusals, registers and memory, the description download and the
// heartbeat.

#include "u3v_fixture.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "Vedov/Version.h"

#include <atomic>
#include <cstring>
#include <mutex>

using namespace U3VTest;

namespace {

class U3VDeviceTest : public SimWorld {};

// Takes info by value, so the caller's record stays intact and several variants can be made from
// one good record.
CTLInfo withValue(CTLInfo info, char const* name, char const* value)
{
    if (!info.updateMetaValue(name, value))
        info.addMeta(name, value);
    return info;
}

// Read commands sent for the description, as (address offset, length).
std::vector<std::pair<std::uint64_t, unsigned int>> descriptionReads(CSimCamera& camera)
{
    std::vector<std::pair<std::uint64_t, unsigned int>> reads;
    for (auto const& command : camera.commands()) {
        // A read command is 24 bytes long, with the address at offset 12 and the length at 22.
        // Other sizes are passed over, and addresses below simDescription do not belong to the
        // description.
        if (command.size() != 24)
            continue;
        std::uint64_t address = 0;
        std::uint16_t length = 0;
        std::memcpy(&address, command.data() + 12, 8);
        std::memcpy(&length, command.data() + 22, 2);
        if (address >= simDescription)
            reads.emplace_back(address - simDescription, length);
    }
    return reads;
}

}  // namespace

// Each refusal case changes one entry of a record that would otherwise connect, so the expected
// code can be traced to that entry. Cases that depend on the driver's state follow the table.
TEST_F(U3VDeviceTest, ConnectRefusalsHaveTheirCodesAndTexts)
{
    auto camera = plug(root, 1);
    std::vector<CTLInfo> devices;
    TComPtr<ITLInterface> itf = discoveredInterface(devices);
    ASSERT_EQ(devices.size(), 1u);
    CTLInfo good = devices[0];

    struct Case {
        // A null text means that the case checks the code alone, as for the unknown speed, which
        // shares its code with the refused speed.
        char const* name;
        CTLInfo info;
        unsigned int code;
        char const* text;
    } const cases[] = {
        {"driver not installed", withValue(good, "Driver Installed", "False"), 0x20000013,
         "connect fail, U3V Driver is not installed or Working\n"},
        {"speed refused", withValue(good, "Super Speed Support", "False"), 0x10000005,
         "connect fail, Device is not support connect with the Super Speed! \n you must plug in the device into "
         "suitable PC usb Port!\n"},
        {"unknown speed", withValue(good, "Speed", "Unknown"), 0x10000005, nullptr},
        {"serial not listed", withValue(good, "U3V Serial Number", "OTHER"), 0x20000014,
         "connect fail, Get devNum and busNum failed\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TComPtr<ITLDevice> device = makeDevice(itf, c.info);
        // Cleared so that a code left by the previous case cannot satisfy the check below.
        Vedov::setLastError(0);
        EXPECT_FALSE(device->connect());
        EXPECT_EQ(static_cast<unsigned int>(Vedov::getLastError()), c.code);
        if (c.text) {
            EXPECT_STREQ(Vedov::getErrMsg(static_cast<int>(c.code)), c.text);
        }
        EXPECT_FALSE(device->isConnected());
        // A refused connect must not leave the camera open, or the next case would start from a
        // changed state.
        EXPECT_FALSE(camera->isOpen());
    }

    // The camera is open elsewhere: in use.
    SU3VOpenParam param = {0, 0, world.driverDevices[0].instanceId.c_str()};
    // Opens the camera directly through the driver, by the same instance id that discovery
    // recorded. It is closed again below so that the later connects find it free.
    U3VHandle other = U3V_openDevice(&param);
    TComPtr<ITLDevice> device = makeDevice(itf, good);
    EXPECT_FALSE(device->connect());
    EXPECT_EQ(static_cast<unsigned int>(Vedov::getLastError()), 0x20000006u);
    U3V_closeDevice(other);

    // A record without "Driver Installed" still connects.
    CTLInfo bare;
    // Rebuilds the record entry by entry without the one name, because the case needs it to be
    // absent and not merely "False".
    std::vector<std::string> names;
    good.getMetaNames(names);
    for (auto const& name : names)
        if (name != "Driver Installed")
            bare.addMeta(name, meta(good, name.c_str()));
    device = makeDevice(itf, bare);
    EXPECT_TRUE(device->connect());
    EXPECT_TRUE(device->isConnected());
    // Connecting twice succeeds, whereas a second disConnect returns false.
    EXPECT_TRUE(device->connect());
    EXPECT_TRUE(device->disConnect());
    EXPECT_FALSE(device->isConnected());
    EXPECT_FALSE(device->disConnect());

    // The driver lost the device between discovery and connect.
    world.driverDevices[0].instanceId = "USB\\GONE";
    device = makeDevice(itf, good);
    EXPECT_FALSE(device->connect());
    // A device that is gone has its own code, different from the 0x20000006 of one in use.
    EXPECT_EQ(static_cast<unsigned int>(Vedov::getLastError()), 0x20000012u);
}

TEST_F(U3VDeviceTest, ConnectReadsTheBootstrapRegisters)
{
    std::shared_ptr<CSimCamera> camera = plug(root, 1);
    // Written before connecting, because the timeout is among the registers read at that time.
    camera->write32(0x01CC, 70000);
    std::vector<CTLInfo> devices;
    TComPtr<ITLInterface> itf = discoveredInterface(devices);
    TComPtr<ITLDevice> device = makeDevice(itf, devices.at(0));
    ASSERT_TRUE(device->connect());
    unsigned short timeout = 0;
    device->getAnswerTimeout(timeout);
    // The register holds 32 bits but the timeout is an unsigned short, so 70000 comes back as
    // 70000 - 65536 = 4464.
    EXPECT_EQ(timeout, 4464);
    EXPECT_EQ(device->getName(), "U3-Sim [SN0001]");

    // Registers: the length goes in as the byte count and comes back as
    // what the camera moved.
    unsigned int length = 4;
    // The value has eight bytes but the length says four, so just the low half, 0x55667788, may
    // reach the camera. The 64-bit read below confirms that the upper four bytes stay zero.
    EXPECT_TRUE(device->setRegister(0x5000, 0x1122334455667788ull, length, true));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(camera->read64(0x5000), 0x55667788ull);
    std::uint64_t value = 0;
    length = 2;
    EXPECT_TRUE(device->getRegister(0x5000, &value, length, true));
    EXPECT_EQ(length, 2u);
    // Two bytes from a little-endian register give the low half of 0x55667788.
    EXPECT_EQ(value, 0x7788u);
    std::uint64_t addresses[2] = {0x5000, 0x5004};
    std::uint64_t values[2] = {0, 0};
    length = 4;
    EXPECT_TRUE(device->getRegisterMulti(2, addresses, values, length, nullptr, true));
    EXPECT_EQ(values[0], 0x55667788u);
    // A null address list is refused as an invalid argument, with last error 1.
    EXPECT_FALSE(device->getRegisterMulti(2, nullptr, values, length, nullptr, true));
    EXPECT_EQ(Vedov::getLastError(), 1);
    // A register is at most the eight bytes of its value.
    length = 9;
    EXPECT_FALSE(device->getRegister(0x5000, &value, length, true));
    EXPECT_FALSE(device->setRegister(0x5000, value, length, true));
    EXPECT_EQ(Vedov::getLastError(), 1);

    // One byte over the limit, to pin the boundary: 1025 is refused with a text naming both
    // numbers, and 1024 goes through in full.
    std::vector<unsigned char> block(1025, 0x5A);
    length = 1025;
    EXPECT_FALSE(device->writeMemory(block.data(), 0x6000, length));
    EXPECT_EQ(Vedov::getLastError(), 1);
    EXPECT_STREQ(Vedov::getErrMsg(1), "length 1025 > 1024\n");
    length = 1024;
    EXPECT_TRUE(device->writeMemory(block.data(), 0x6000, length));
    EXPECT_EQ(length, 1024u);

    camera->answerWithStatus(0x8003, 1, 0x7000);
    length = 4;
    EXPECT_FALSE(device->readMemory(block.data(), 0x7000, length));
    EXPECT_EQ(static_cast<unsigned int>(Vedov::getLastError()), 0x20000002u);
    // The camera's status 0x8003 arrives as code 0x20000002, and the text names the address that
    // was read.
    EXPECT_STREQ(Vedov::getErrMsg(0x20000002), "readMemory(0x7000) fail, Invalid Address\n");
    camera->setStalled(true);
    EXPECT_FALSE(device->writeMemory(block.data(), 0x7000, length));
    // A camera that does not take the transfer gives a different code from one that answers with
    // an error status. The stall is lifted right after, since the channel checks below need a
    // working camera.
    EXPECT_EQ(static_cast<unsigned int>(Vedov::getLastError()), 0x20000011u);
    camera->setStalled(false);

    // The single state slot.
    struct Sink {
        static void a(std::string const&) {}
        static void b(std::string const&) {}
    };
    // Attaching the same function again is accepted, while a different one is refused as long as
    // the slot is taken. A second detach finds the slot empty and fails.
    EXPECT_TRUE(device->attachState(ITLDevice::StateProc(&Sink::a)));
    EXPECT_TRUE(device->attachState(ITLDevice::StateProc(&Sink::a)));
    EXPECT_FALSE(device->attachState(ITLDevice::StateProc(&Sink::b)));
    EXPECT_EQ(Vedov::getLastError(), 4);
    EXPECT_STREQ(Vedov::getErrMsg(4), "attachState fail, recSlot=-3\n");
    EXPECT_TRUE(device->detachState(ITLDevice::StateProc(&Sink::a), true));
    EXPECT_FALSE(device->detachState(ITLDevice::StateProc(&Sink::a), true));

    // The event channel opens by its control register.
    EXPECT_TRUE(device->openMessageChannel(0));
    // Opening writes 1 to the control register and closing writes 0. A second open without a close
    // between them is refused.
    EXPECT_EQ(camera->read32(simEirm), 1u);
    EXPECT_FALSE(device->openMessageChannel(0));
    EXPECT_TRUE(device->closeMessageChannel(0));
    EXPECT_EQ(camera->read32(simEirm), 0u);
}

TEST_F(U3VDeviceTest, DescriptionDownloadsInChunks)
{
    std::shared_ptr<CSimCamera> camera;
    TComPtr<ITLInterface> itf;
    TComPtr<ITLDevice> device = connected(camera, itf);

    // The expected chunks show the splitting: reads carry at most 532 bytes, and the last one is
    // rounded up to a multiple of four. For 1001 bytes, 469 remain after the first read and become
    // 472; 3 bytes become 4.
    struct Case {
        std::size_t size;
        bool zipped;
        std::vector<unsigned int> chunks;
        char const* name;
    } const cases[] = {
        {1000, false, {532, 468}, "CorvaneU3-Sim.xml"},
        {1001, true, {532, 472}, "CorvaneU3-Sim.zip"},
        {3, false, {4}, "CorvaneU3-Sim.xml"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<std::uint8_t> text(c.size);
        // A repeating pattern of 26 letters does not line up with 532-byte reads, so a chunk
        // stored at the wrong place shows in the comparison.
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<std::uint8_t>('a' + i % 26);
        camera->setDescription(text, c.zipped);
        // The camera keeps its commands from earlier cases, so the reads of this case are those
        // after this count.
        std::size_t before = descriptionReads(*camera).size();
        unsigned char* data = nullptr;
        unsigned int size = 0;
        Vedov::CString name;
        ASSERT_TRUE(device->downLoadXML(&data, size, name));
        // The reported size is the true one, without the padding added by rounding the last read.
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(std::memcmp(data, text.data(), c.size), 0);
        EXPECT_STREQ(name.c_str(), c.name);
        auto reads = descriptionReads(*camera);
        std::vector<unsigned int> lengths;
        for (std::size_t i = before; i < reads.size(); ++i)
            lengths.push_back(reads[i].second);
        EXPECT_EQ(lengths, c.chunks);
    }

    // Answers without data end the download instead of looping on it.
    camera->answerWithoutData(true, simDescription);
    unsigned char* data = nullptr;
    // Starts at 7 so that the zero expected after the failure proves that the call reset it.
    unsigned int size = 7;
    Vedov::CString name;
    EXPECT_FALSE(device->downLoadXML(&data, size, name));
    EXPECT_EQ(size, 0u);
    camera->answerWithoutData(false);

    // A size that cannot be handed over is refused, not cut.
    camera->write64(simManifest + 24, 0x100000010ull);
    EXPECT_FALSE(device->downLoadXML(&data, size, name));
    EXPECT_EQ(Vedov::getLastError(), 7);
    EXPECT_FALSE(device->downLoadXML(nullptr, size, name));
}

TEST_F(U3VDeviceTest, HeartbeatLossAndReturnAreReportedOnceEach)
{
    std::shared_ptr<CSimCamera> camera;
    TComPtr<ITLInterface> itf;
    TComPtr<ITLDevice> device = connected(camera, itf);
    // Static because the callback is a plain static function and cannot capture local variables.
    // The mutex guards the list while the callback fills it and the test polls it.
    static std::mutex lock;
    static std::vector<std::string> states;
    // The list outlives the test body, so it is emptied in case the test is repeated in one
    // process.
    states.clear();
    struct Sink {
        static void state(std::string const& text)
        {
            std::lock_guard<std::mutex> guard(lock);
            states.push_back(text);
        }
    };
    ASSERT_TRUE(device->attachState(ITLDevice::StateProc(&Sink::state)));
    // A short interval makes the loss and the return show up quickly.
    device->setHeartbeatIntervel(50);
    auto count = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return states.size();
    };
    camera->setUnplugged(true);
    // Polls until the first report comes and gives up after 1000 rounds, so a missing report fails
    // the checks below instead of hanging the test.
    for (int i = 0; i < 1000 && count() < 1; ++i)
        Vedov::CThread::sleep(20);
    EXPECT_FALSE(device->isConnected());
    camera->setUnplugged(false);
    for (int i = 0; i < 1000 && count() < 2; ++i)
        Vedov::CThread::sleep(20);
    // Leaves several heartbeats' time for a wrongly repeated report to arrive before the list is
    // compared.
    Vedov::CThread::sleep(300);
    // Detached before the comparison, because states and lock are shared with the callback and the
    // list should no longer grow.
    device->detachState(ITLDevice::StateProc(&Sink::state), true);
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(states, (std::vector<std::string>{"disconnected", "connected"}));
    // The device stays disconnected until the caller connects again.
    EXPECT_FALSE(device->isConnected());
}
