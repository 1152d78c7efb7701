// The GVCP client. The address helpers and parsers run everywhere; the
// exchanges run against gvcamsim in the network namespaces that
// tools/gvcamsim-netns makes (the Gvcp* tests skip outside them).

#include "gevkit/GigEProtocol.h"
#include "gigetest/gvcamsim_peer.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Corvane;
using namespace Corvane::VQGenTL;

TEST(GvcpAddress, MasksAndFormats)
{
    struct Mask {
        char const* text;
        bool valid;
    } const masks[] = {
        {"255.0.0.0", true},  {"255.255.255.255", true}, {"255.255.255.0", true}, {"255.0.255.0", false},
        {"254.0.0.0", false}, {"0.0.0.0", false},        {"128.0.0.0", false},    {"255.255.255.254", true},
    };
    for (auto const& m : masks)
        EXPECT_EQ(m.valid, isValidSubnetMask(ipStringToNet(m.text))) << m.text;

    struct Format {
        char const* text;
        bool zeroFirst;
        bool valid;
    } const formats[] = {
        {"0.1.2.3", false, false},     {"0.1.2.3", true, true},          {"1.2.3", false, false},
        {"1.2.3.256", false, false},   {"1.-1.2.3", false, false},       {"a.b.c.d", true, false},
        {"192.168.77.9", false, true}, {"1.2.3.4.", false, false},       {"1..3.4", false, false},
        {"1.2.3.0255", false, false},  {"255.255.255.255", false, true}, {" 1.2.3.4", false, false},
    };
    for (auto const& f : formats)
        EXPECT_EQ(f.valid, isValidIpFormat(f.text, f.zeroFirst)) << f.text;

    EXPECT_TRUE(isUnicastIp("223.1.1.1"));
    EXPECT_FALSE(isUnicastIp("224.0.0.1"));
    EXPECT_FALSE(isUnicastIp("nodots"));

    char text[16];
    EXPECT_STREQ("192.168.77.2", ipToString(0xC0A84D02u, text, sizeof text));
    EXPECT_EQ(nullptr, ipToString(1, text, 15));
    EXPECT_EQ(0xC0A84D02u, ipStringToHost("192.168.77.2"));
    EXPECT_EQ(0x0102030405060708ull, CByteOrder::instance().toNet64(0x0807060504030201ull));

    std::vector<std::string> parts = {"kept"};
    splitString("a\t\tb\t", "\t", parts);
    EXPECT_EQ((std::vector<std::string>{"kept", "a", "", "b", ""}), parts);
    splitString("", "\t", parts);
    EXPECT_EQ(5u, parts.size());
}

TEST(GvcpProtocol, RequestIdsSkipZero)
{
    CGigEProtocol protocol;
    EXPECT_EQ(0x1001, protocol.nextRequestId());
    unsigned short id = 0;
    for (int i = 0; i < 0xFFFF - 0x1001; ++i)
        id = protocol.nextRequestId();
    EXPECT_EQ(0xFFFF, id);
    EXPECT_EQ(0x1001, protocol.nextRequestId());
}

TEST(GvcpProtocol, EventItems)
{
    unsigned char datagram[8 + 48] = {0x42, 0x10, 0x00, 0xC0, 0x00, 48, 0x12, 0x34};
    unsigned char payload[64];
    unsigned int length = 0;
    bool extended = false;
    SGvcpAckHeader ack;
    EXPECT_EQ(2, CGigEProtocol::parseEvent(datagram, sizeof datagram, ack, payload, &length, &extended));
    EXPECT_TRUE(extended);
    EXPECT_EQ(48u, length);
    unsigned char const* raw = reinterpret_cast<unsigned char const*>(&ack);
    EXPECT_EQ(0x00, raw[2]);
    EXPECT_EQ(0xC1, raw[3]);
    EXPECT_EQ(0x12, raw[6]);
    EXPECT_EQ(0x34, raw[7]);
    datagram[1] = 0;
    EXPECT_EQ(3, CGigEProtocol::parseEvent(datagram, sizeof datagram, ack, payload, &length, &extended));
    EXPECT_FALSE(extended);
    datagram[3] = 0xC2;
    EXPECT_EQ(1, CGigEProtocol::parseEvent(datagram, sizeof datagram, ack, payload, &length, &extended));
    datagram[3] = 0x80;
    EXPECT_EQ(0, CGigEProtocol::parseEvent(datagram, sizeof datagram, ack, payload, &length, &extended));
}

// An empty datagram is something that came, not a wait that ran out: taken
// for a time-out it ended the exchange's wait early, the link was judged
// lossy and, on a busy machine, commands failed while the camera answered.
TEST(GvcpProtocol, EmptyDatagramIsNoTimeOut)
{
    CGigEProtocol protocol;
    ASSERT_EQ(0, protocol.setLocalAddr("127.0.0.1", 0));
    char buffer[64];
    Netkit::CSockAddrIPv4 from;
    protocol.setTimeout(1000);
    EXPECT_EQ(-1, protocol.recvData(buffer, sizeof buffer, &from)) << "nothing came";
    ASSERT_TRUE(GvcamsimPeer::sendEmptyDatagram("127.0.0.1", protocol.getLocalPort()));
    protocol.setTimeout(600000000);  // only a hang guard: the datagram is on its way
    EXPECT_EQ(0, protocol.recvData(buffer, sizeof buffer, &from));
}

namespace {

// Notes the answer time-out of every wait.
class WatchedProtocol : public CGigEProtocol {
public:
    std::vector<uint64> waits;
    int recvData(char* buffer, unsigned int length, Netkit::CSockAddr* from) override
    {
        waits.push_back(getTimeout());
        return CGigEProtocol::recvData(buffer, length, from);
    }
};

class Gvcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GvcamsimPeer::present())
            GTEST_SKIP() << "runs beside gvcamsim (tools/gvcamsim-netns)";
        ASSERT_EQ(0, protocol.setLocalAddr(GvcamsimPeer::hostIp().c_str(), 0));
        ASSERT_EQ(0, protocol.setRemoteAddr(GvcamsimPeer::cameraIp().c_str(), gvcpPort));
        GvcamsimPeer::ctl("fault clear");
        GvcamsimPeer::ctl("clear");
    }
    void TearDown() override
    {
        if (GvcamsimPeer::present())
            GvcamsimPeer::ctl("fault clear");
    }

    bool readRegister(std::uint32_t address, std::uint32_t& value, SGvcpRegAck& ack)
    {
        SGvcpRegCmd command{};
        command.count = 1;
        command.header.flags = gvcpFlagAck;
        command.payload[0] = address;
        bool ok = protocol.readReg(command, ack);
        value = CByteOrder::instance().fromNet32(ack.payload[0]);
        return ok;
    }

    WatchedProtocol protocol;
};

}  // namespace

TEST_F(Gvcp, RegistersPendingAndSilence)
{
    SGvcpRegAck ack{};
    std::uint32_t value = 0;
    ASSERT_TRUE(readRegister(0x0904, value, ack));
    EXPECT_GE(value, 1u);
    EXPECT_EQ(1u, ack.count);

    // Several registers in one command; values stay in network order.
    SGvcpRegCmd command{};
    command.count = 3;
    command.header.flags = gvcpFlagAck;
    command.payload[0] = 0x0934;
    command.payload[1] = 0x0900;
    command.payload[2] = 0x0904;
    ASSERT_TRUE(protocol.readReg(command, ack));
    EXPECT_EQ(3u, ack.count);
    EXPECT_EQ(value, CByteOrder::instance().fromNet32(ack.payload[2]));

    // A pending acknowledge stretches this call's wait only; one command.
    if (GvcamsimPeer::canControl()) {
        GvcamsimPeer::ctl("clear");
        GvcamsimPeer::ctl("fault pending 3000 1200");
        protocol.waits.clear();
        ASSERT_TRUE(readRegister(0x0904, value, ack));
        ASSERT_GE(protocol.waits.size(), 2u);
        EXPECT_EQ(1000000u, protocol.waits[0]);
        EXPECT_EQ(3010000u, protocol.waits[1]);
        EXPECT_EQ(1000000u, protocol.getTimeout());
        EXPECT_EQ("1", GvcamsimPeer::count("readreg"));
        EXPECT_EQ("1", GvcamsimPeer::count("pending"));
        GvcamsimPeer::ctl("fault pending off");

        // A pending acknowledge and then nothing: the stretched wait once,
        // no further command or wait. (The first wait is a second long: the
        // camera's pending acknowledge must come within it on a loaded
        // machine too, or the command rightly goes again.)
        GvcamsimPeer::ctl("clear");
        GvcamsimPeer::ctl("fault pending 2000 60000");
        protocol.waits.clear();
        EXPECT_FALSE(readRegister(0x0904, value, ack));
        ASSERT_EQ(2u, protocol.waits.size());
        EXPECT_EQ(1000000u, protocol.waits[0]);
        EXPECT_EQ(2010000u, protocol.waits[1]);
        EXPECT_EQ("1", GvcamsimPeer::count("readreg"));
        EXPECT_EQ(1000000u, protocol.getTimeout());
        GvcamsimPeer::ctl("fault pending off");

        // Silence: the first wait lasts the whole time-out; the command goes
        // at least three times (once a wait), and fails with status 0x9000.
        GvcamsimPeer::ctl("clear");
        GvcamsimPeer::ctl("fault silent on");
        protocol.setTimeout(100000);
        protocol.waits.clear();
        EXPECT_FALSE(readRegister(0x0904, value, ack));
        EXPECT_EQ(gvcpStatusNoAnswer, ack.header.status);
        ASSERT_GE(protocol.waits.size(), 3u);
        EXPECT_EQ(100000u, protocol.waits[0]);
        // The simulator may read the last send after this side gave up.
        std::string const sends = std::to_string(protocol.waits.size());
        for (int i = 0; i < 3000 && GvcamsimPeer::count("ignored") != sends; ++i)
            Vedov::CThread::sleep(10);
        EXPECT_EQ(sends, GvcamsimPeer::count("ignored"));
        EXPECT_EQ(100000u, protocol.getTimeout());
        GvcamsimPeer::ctl("fault silent off");
        protocol.setTimeout(1000000);
    }

    // An unknown address answers with an error status: false, status kept.
    EXPECT_FALSE(readRegister(0x0ABC0000, value, ack));
    EXPECT_NE(0, ack.header.status);
    EXPECT_NE(gvcpStatusNoAnswer, ack.header.status);
}

// A late answer to an earlier request in place of this one's: the command
// goes again once its wait runs out, and its own answer counts.
TEST_F(Gvcp, StrayAcknowledgeIsSkipped)
{
    if (!GvcamsimPeer::canControl())
        GTEST_SKIP() << "needs the simulator's control socket";
    SGvcpRegAck ack{};
    std::uint32_t value = 0;
    ASSERT_TRUE(readRegister(0x0904, value, ack));
    protocol.setTimeout(200000);
    GvcamsimPeer::ctl("clear");
    GvcamsimPeer::ctl("fault stray-ack 1");
    EXPECT_TRUE(readRegister(0x0904, value, ack));
    EXPECT_GE(value, 1u);
    EXPECT_EQ("1", GvcamsimPeer::count("stray-ack-sent"));
    // Sent again at least once; more often when the camera's answer to the
    // second send is late on a loaded machine.
    EXPECT_LE(2, std::stoi(GvcamsimPeer::count("readreg")));
}

TEST_F(Gvcp, MemoryReads)
{
    SGvcpMemCmd command{};
    SGvcpMemAck ack{};
    command.header.flags = gvcpFlagAck;
    command.address = 0x0200;
    std::uint16_t count = 512;
    std::memcpy(command.data + 2, &count, 2);
    ASSERT_TRUE(protocol.readMemory(command, ack));
    EXPECT_EQ(4u + 512u, ack.header.length);
    EXPECT_EQ(0x0200u, ack.address);
    EXPECT_EQ(0, std::strncmp(reinterpret_cast<char*>(ack.data), "Local:", 6));

    if (GvcamsimPeer::canControl()) {
        // An answer whose length field claims more than it carries, or less
        // than its address, fails; nothing beyond the datagram is read.
        for (char const* lie : {"fault readmem-lie 400", "fault readmem-lie -20"}) {
            GvcamsimPeer::ctl(lie);
            SGvcpMemCmd again{};
            again.header.flags = gvcpFlagAck;
            again.address = 0x0200;
            count = 16;
            std::memcpy(again.data + 2, &count, 2);
            EXPECT_FALSE(protocol.readMemory(again, ack)) << lie;
        }
        GvcamsimPeer::ctl("fault readmem-lie off");
    }
}

TEST_F(Gvcp, DiscoveryRecord)
{
    ASSERT_EQ(0, protocol.setRemoteAddr("255.255.255.255", gvcpPort));
    protocol.setTimeout(50000);
    std::vector<CTLInfo> devices;
    EXPECT_TRUE(protocol.discovery(500000, devices));
    ASSERT_EQ(1u, devices.size());
    std::vector<std::string> names;
    devices[0].getMetaNames(names);
    EXPECT_EQ((std::vector<std::string>{"MAC", "IP Address", "Subnet Mask", "Default Gateway", "Vendor", "Model",
                                        "Manufacture Info", "Version", "Serial Number", "User Defined Name",
                                        "Protocal Version", "DeviceClass"}),
              names);
    std::string value;
    devices[0].getMetaValue("IP Address", value);
    EXPECT_EQ(GvcamsimPeer::cameraIp(), value);
    devices[0].getMetaValue("MAC", value);
    EXPECT_EQ("02:00:4c:4d:00:01", value);
    devices[0].getMetaValue("Vendor", value);
    EXPECT_EQ("Lensmark", value);
    devices[0].getMetaValue("DeviceClass", value);
    EXPECT_EQ("Transmitter", value);

    if (GvcamsimPeer::canControl()) {
        // Answers shorter than the discovery layout are not read.
        GvcamsimPeer::ctl("fault short-discovery 100");
        devices.clear();
        EXPECT_TRUE(protocol.discovery(300000, devices));
        EXPECT_TRUE(devices.empty());
    }
}
