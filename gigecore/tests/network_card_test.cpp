#include "gigecore/NetworkCard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace GigeCore;

namespace {

struct CardLines : CardLog {
    struct Line {
        int level;
        int code;  // 0 for a note
        // Strings of their own, so a line stays readable after the caller's text is gone. Neither
        // pointer given to note or refuse may be null, as a std::string cannot be made from one.
        std::string where, text;
    };
    std::vector<Line> lines;
    void note(Level level, char const* where, char const* text) override { lines.push_back({level, 0, where, text}); }
    void refuse(Level level, int code, char const* where, char const* text) override
    {
        lines.push_back({level, code, where, text});
    }
};

struct FakeFinder : CameraFinder {
    // Set to false to make that step fail. The call is recorded either way, so a failed step still
    // shows in calls.
    bool bindOk = true, aimOk = true;
    std::vector<std::string> calls;
    bool bindTo(char const* ip) override
    {
        calls.push_back(std::string("bind ") + ip);
        return bindOk;
    }
    bool aimAtEveryone() override
    {
        calls.push_back("aim");
        return aimOk;
    }
    // Succeeds in every case; only binding and aiming can be made to fail.
    bool broadcast(unsigned long long waitUs) override
    {
        calls.push_back("broadcast " + std::to_string(waitUs));
        return true;
    }
};

}  // namespace

TEST(NetworkCard, DottedAddresses)
{
    struct Case {
        char const* text;
        bool zeroFirst;
        bool valid;
        std::uint32_t value;
    } const cases[] = {
        {"192.168.1.10", false, true, 0xC0A8010A},
        {"0.0.0.0", true, true, 0},
        {"0.0.0.0", false, false, 0},
        {"255.255.255.255", false, true, ~0u},
        {"1.2.3", true, false, 0},
        {"1.2.3.4.5", true, false, 0},
        {"1.2.3.256", true, false, 0},
        {"1.2.3.0004", true, false, 0},
        {"1.-1.2.3", true, false, 0},
        {"a.b.c.d", true, false, 0},
        {"1.2.3.4 ", true, false, 0},
        {"", true, false, 0},
        {nullptr, true, false, 0},
    };
    for (Case const& c : cases) {
        std::uint32_t value = 0;
        EXPECT_EQ(c.valid, parseDotted(c.text, value, c.zeroFirst)) << (c.text ? c.text : "null");
        if (c.valid) {
            EXPECT_EQ(c.value, value) << c.text;
        }
    }
    unsigned char mac[6] = {};
    // Capital and small hex digits are both read, and macText writes small ones, so the text that
    // comes back differs from the one given.
    EXPECT_TRUE(parseMac("00:1A:2b:3c:4d:ff", mac));
    EXPECT_EQ("00:1a:2b:3c:4d:ff", macText(mac));
    EXPECT_FALSE(parseMac("00:1a:2b", mac));
}

// Discovery binds to the card's address, aims at everyone and sends; a step
// that fails ends it with the step's line in the stack's log.
TEST(NetworkCard, FindsCamerasFromItsAddress)
{
    CardLines log;
    NetworkCard card("192.168.1.10", "255.255.255.0", "00:11:22:33:44:55", log);
    FakeFinder finder;
    EXPECT_TRUE(card.findCameras(finder, "Card::find"));
    EXPECT_EQ((std::vector<std::string>{"bind 192.168.1.10", "aim", "broadcast 50000"}), finder.calls);
    EXPECT_TRUE(log.lines.empty());

    // A new finder drops the three calls of the successful search. The two failing searches below
    // share one list: bind and aim from the first, then a lone bind from the second. No broadcast
    // follows a failed step.
    finder = FakeFinder();
    finder.aimOk = false;
    EXPECT_FALSE(card.findCameras(finder, "Card::find"));
    finder.aimOk = true;
    finder.bindOk = false;
    EXPECT_FALSE(card.findCameras(finder, "Card::find"));
    EXPECT_EQ((std::vector<std::string>{"bind 192.168.1.10", "aim", "bind 192.168.1.10"}), finder.calls);
    ASSERT_EQ(2u, log.lines.size());
    EXPECT_EQ("set remote address 255.255.255.255 error", log.lines[0].text);
    EXPECT_EQ("set local address 192.168.1.10 error", log.lines[1].text);
    EXPECT_EQ(CardLog::error, log.lines[1].level);
    EXPECT_EQ("Card::find", log.lines[1].where);

    // Called on the class, without a card. With both pointers null the name stands alone; with
    // both given the MAC follows, then the IP address in brackets.
    EXPECT_EQ("Network Card Interface", NetworkCard::interfaceName(nullptr, nullptr));
    std::string const mac = "00:11:22:33:44:55", ip = "10.0.0.1";
    EXPECT_EQ("Network Card Interface 00:11:22:33:44:55[10.0.0.1]", NetworkCard::interfaceName(&mac, &ip));
}

TEST(NetworkCard, ReachAndDriverAddress)
{
    CardLines log;
    // The bad MAC text does no harm here: nothing is logged for it until driverAddress needs it at
    // the end of the test.
    NetworkCard card("192.168.1.10", "255.255.255.0", "not a mac", log);
    EXPECT_STREQ("Valid", card.configuration("192.168.1.20", "255.255.255.0", "w"));
    EXPECT_STREQ("Invalid On This Interface", card.configuration("192.168.2.20", "255.255.255.0", "w"));
    // A camera without a mask is judged by the card's; an address that is no
    // address is nobody's neighbour.
    EXPECT_TRUE(card.reaches("192.168.1.20", "0.0.0.0", "w"));
    EXPECT_FALSE(card.reaches("", "255.255.255.0", "w"));
    EXPECT_TRUE(log.lines.empty());
    // The address alone would be in reach, but a mask with ones after zeros is refused, and unlike
    // the empty address above it leaves a line in the log.
    EXPECT_FALSE(card.reaches("192.168.1.20", "255.0.255.0", "Card::reach"));
    ASSERT_EQ(1u, log.lines.size());
    EXPECT_EQ("interface NetMask Addr or device NetMask Addr is Invalid", log.lines[0].text);

    unsigned char mac[6] = {};
    EXPECT_FALSE(card.driverAddress(mac, "Card::driver"));
    // The line about the mask is still there, so the one about the MAC is the second.
    ASSERT_EQ(2u, log.lines.size());
    EXPECT_EQ("device mac address error not a mac", log.lines[1].text);
}

// A camera's new address on card 127.0.0.1/8, the camera at 127.0.0.5.
TEST(NetworkCard, ChecksANewAddress)
{
    CardLines log;
    NetworkCard card("127.0.0.1", "255.0.0.0", "", log);
    struct Case {
        char const *ip, *mask, *gateway;
        NetworkCard::AddressCheck result;
        // Null for the new and the unchanged result alike, neither of which may log anything.
        char const* text;  // of a refusal
    } const cases[] = {
        {"127.0.0.9", "255.0.0.0", "0.0.0.0", NetworkCard::addressNew, nullptr},
        {"127.0.0.9", "255.0.0.0", "127.0.0.254", NetworkCard::addressNew, nullptr},
        {"127.0.0.5", "255.0.0.0", "0.0.0.0", NetworkCard::addressUnchanged, nullptr},
        {"127.0.0.5", "255.0.0.0", "127.0.0.254", NetworkCard::addressNew, nullptr},
        {nullptr, "255.0.0.0", "0.0.0.0", NetworkCard::addressRefused, "IpAddress or SubnetMask or Gateway is NULL."},
        {"127.0.0.9", "255.0.0.0", nullptr, NetworkCard::addressRefused, "IpAddress or SubnetMask or Gateway is NULL."},
        {"0.0.0.9", "255.0.0.0", "0.0.0.0", NetworkCard::addressRefused,
         "IP address, subnet mask or default gateway format error."},
        {"127.0.0.9", "255.255.255.300", "0.0.0.0", NetworkCard::addressRefused,
         "IP address, subnet mask or default gateway format error."},
        {"127.0.0.9", "255.0.0.0", "1.2.3", NetworkCard::addressRefused,
         "IP address, subnet mask or default gateway format error."},
        {"127.0.0.9", "255.0.255.0", "0.0.0.0", NetworkCard::addressRefused,
         "The subnet mask must be contiguous: its ones first, then its zeros."},
        {"127.0.0.0", "255.0.0.0", "0.0.0.0", NetworkCard::addressRefused,
         "Cannot assign the device IP Address to be the same as its subnet."},
        {"127.255.255.255", "255.0.0.0", "0.0.0.0", NetworkCard::addressRefused,
         "Cannot assign the device IP Address to be the broadcast address of its subnet."},
        {"230.1.1.1", "255.0.0.0", "0.0.0.0", NetworkCard::addressRefused,
         "IP addresses in the 224.*.*.* to 255.*.*.* range cannot be assigned to a device."},
        {"127.0.0.1", "255.0.0.0", "0.0.0.0", NetworkCard::addressRefused,
         "Device IP address should differ from Interface IP address."},
    };
    for (Case const& c : cases) {
        // Each case starts with an empty log, so the line found belongs to it alone.
        log.lines.clear();
        EXPECT_EQ(c.result,
                  card.checkNewAddress(c.ip, c.mask, c.gateway, "127.0.0.5", "255.0.0.0", "0.0.0.0", "Dev::check"))
            << (c.ip ? c.ip : "null") << " " << (c.gateway ? c.gateway : "null");
        if (!c.text) {
            EXPECT_TRUE(log.lines.empty());
            continue;
        }
        ASSERT_EQ(1u, log.lines.size()) << c.text;
        EXPECT_EQ(c.text, log.lines[0].text);
        // All refusals share code 3 and the warning level, so only the text tells them apart.
        EXPECT_EQ(3, log.lines[0].code);
        EXPECT_EQ(CardLog::warning, log.lines[0].level);
        EXPECT_EQ("Dev::check", log.lines[0].where);
    }
}
