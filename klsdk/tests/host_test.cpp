// The host listings: USB host controllers from the simulated USB world,
// Camera Link ports from the CLProtocol module's configuration, and (in a
// private network namespace that the test's script makes) network cards
// against what the ip tool shows.

#include "klsdk/SystemImplWin32.h"
#include "infrakit/tests/log_lines.h"

#include "platform/drivers/u3v/SimU3V.h"
#include "u3vkit/U3VDriver.h"
#include "Vedov/SystemCall.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace host_test {

using namespace Corvane;
using namespace Corvane::GenIVoz;
using VQGenTL::CTLInfo;

namespace {

// A null value removes the variable rather than setting it to an empty text. _putenv_s has no
// separate call for that: giving it "" is how Windows deletes a variable, so both branches end in
// the same state.
void setEnv(char const* name, char const* value)
{
#if defined(_WIN32)
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// Copies a record's entries out by index, so comparing the result with a literal list checks the
// order of the keys as well as their names and values. An extra or missing entry also makes the
// comparison fail.
std::vector<std::pair<std::string, std::string>> metas(CTLInfo const& info)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (unsigned short i = 0; i < info.getCount(); ++i) {
        std::string name, value;
        info.getMeta(i, name, value);
        out.emplace_back(name, value);
    }
    return out;
}

typedef std::vector<std::pair<std::string, std::string>> Metas;

}  // namespace

TEST(HostRecords, CameraLinkPortsSplitAtTheFirstHash)
{
    // The process id keeps two runs in the same working directory from writing or removing each
    // other's file.
    std::string const config = "klsdk_clports_" + std::to_string(Vedov::getCurrectProcessID()) + ".cfg";
    {
        // The block ends the stream's life before the listing starts, so the three lines are
        // flushed and the file is closed by the time it is read.
        std::ofstream out(config.c_str());
        out << "port V#P\nport P\nport Maker#Port#2\n";
    }
    setEnv("LENSMARK_CLPROTOCOL_CONFIG", config.c_str());
    CHostSystemImpl host;
    std::vector<CTLInfo> ports;
    EXPECT_EQ(host.getCLInterfaceInfo(ports), 3);
    ASSERT_EQ(ports.size(), 3u);
    // The split is at the first '#': "V#P" gives V and P. A port without '#' gives its whole text
    // as both names, and "Maker#Port#2" keeps the second '#' inside the port name. The Port ID
    // stays unsplit.
    EXPECT_EQ(metas(ports[0]), (Metas{{"Port ID", "V#P"}, {"Vendor Name", "V"}, {"Port Name", "P"}}));
    EXPECT_EQ(metas(ports[1]), (Metas{{"Port ID", "P"}, {"Vendor Name", "P"}, {"Port Name", "P"}}));
    EXPECT_EQ(metas(ports[2]), (Metas{{"Port ID", "Maker#Port#2"}, {"Vendor Name", "Maker"}, {"Port Name", "Port#2"}}));

    // A module that throws leaves error 8 with its text.
    LogLines log(4);
    // The variable still names the file, so removing it makes the next listing fail on reading,
    // which must come out as a count of 0 and not as an exception in the caller.
    std::remove(config.c_str());
    ports.clear();
    EXPECT_EQ(host.getCLInterfaceInfo(ports), 0);
    EXPECT_EQ(Vedov::getLastError(), 8);
    EXPECT_TRUE(log.contains("exception:cannot read the port configuration"));
    // The environment belongs to the whole process, so the variable is cleared to keep later tests
    // from looking for the removed file.
    setEnv("LENSMARK_CLPROTOCOL_CONFIG", nullptr);
}

TEST(HostRecords, UsbControllersComeInDeviceIdOrderWithTheirPciTexts)
{
    SimU3V::CSimUsbWorld world;
    // Builds a controller whose interface path carries the PCI ids. The tail after the ids is the
    // same for each of them, so the records can differ only through ids, key and openable.
    auto controller = [](std::string const& ids, std::string const& key, bool openable) {
        SimU3V::SSimHostController c;
        c.path = "\\\\?\\pci#" + ids + "#3&11583659&0&A0#{3abf6f2d-71c4-462a-8a92-1e6861e6af27}";
        c.driverKey = key;
        c.openable = openable;
        c.description = "xHCI " + ids;
        return c;
    };
    // Two of the four must drop out: the third cannot be opened and the fourth has an empty driver
    // key. The first two stand in the reverse of the expected order, since device 0x1242 sorts
    // before 0xA12F although its vendor id is the lower one in neither sense that matters here.
    world.controllers = {controller("ven_8086&dev_a12f&subsys_72708086&rev_31", "{36fc9e60}\\0001", true),
                         controller("ven_1b21&dev_1242&subsys_00001234&rev_04", "{36fc9e60}\\0002", true),
                         controller("ven_1033&dev_0194&subsys_0&rev_10", "{36fc9e60}\\0003", false),
                         controller("ven_1912&dev_0015&subsys_0&rev_02", "", true)};
    VQGenTL::setU3VAccess(&world, &world);
    CHostSystemImpl host;
    std::vector<CTLInfo> records;
    int const count = host.getUsbInterfaceInfo(records);
    // The access pointers refer to the local world, so they are reset right after the listing.
    // Doing it before the checks matters because a failing ASSERT returns at once and would leave
    // them pointing at a destroyed object.
    VQGenTL::setU3VAccess(nullptr, nullptr);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(records.size(), 2u);
    // The ids are parsed as hexadecimal numbers and printed again, so leading zeros go:
    // subsys_00001234 becomes 0x1234. The revision is printed in decimal without a prefix, 04 as
    // 4.
    EXPECT_EQ(metas(records[0]), (Metas{{"Description", "xHCI ven_1b21&dev_1242&subsys_00001234&rev_04"},
                                        {"Vendor ID", "0x1B21"},
                                        {"Device ID", "0x1242"},
                                        {"Subsystem ID", "0x1234"},
                                        {"Revision", "4"},
                                        {"Speed", "Super"}}));
    EXPECT_EQ(metas(records[1])[2].second, "0xA12F");
    // Entry 4 is the revision: rev_31 is hexadecimal, and 0x31 is 3 * 16 + 1 = 49. The first
    // record's 04 could not tell the two bases apart.
    EXPECT_EQ(metas(records[1])[4].second, "49");
}

TEST(HostRecords, InstanceIdsOfControllerPaths)
{
    EXPECT_EQ(Detail::instanceIdFromInterfacePath("\\\\?\\pci#ven_8086&dev_a12f&subsys_72708086&rev_31#3&1&0&A0#{x}"),
              "PCI\\VEN_8086&DEV_A12F&SUBSYS_72708086&REV_31\\3&1&0&A0");
    // An id without digits and a missing part both read as zero: DEV_ is followed by nothing, and
    // there is no REV_ at all.
    SUsbHostControllerInfo const partial = Detail::controllerFromInstanceId("PCI\\VEN_10DE&DEV_", "d");
    EXPECT_EQ(partial.vendorId, "0x10DE");
    EXPECT_EQ(partial.deviceId, "0x0");
    EXPECT_EQ(partial.revision, "0");
}

TEST(HostRecords, CardsInMacOrderFirstOfARepeatedMacKept)
{
    // Cards a and c share a MAC, and b has the lowest one though it is given second. The result
    // must therefore be b, then a, with c dropped.
    SHostNetworkCard a = {"first", {0xa0, 0x36, 0, 0, 0, 1}, "10.1.0.2", "255.255.255.0", "0.0.0.0"};
    SHostNetworkCard b = {"second", {0x00, 0x1b, 0, 0, 0, 2}, "10.2.0.2", "255.255.0.0", "10.2.0.1"};
    SHostNetworkCard c = {"repeat", {0xa0, 0x36, 0, 0, 0, 1}, "10.3.0.2", "255.0.0.0", "0.0.0.0"};
    std::vector<CTLInfo> records;
    EXPECT_EQ(Detail::appendCardRecords({a, b, c}, records), 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(metas(records[0]), (Metas{{"Description", "second"},
                                        {"MAC", "00:1b:00:00:00:02"},
                                        {"IP Address", "10.2.0.2"},
                                        {"Subnet Mask", "255.255.0.0"},
                                        {"Default Gateway", "10.2.0.1"}}));
    EXPECT_EQ(metas(records[1])[0].second, "first");
}

#if !defined(_WIN32)
namespace {

// Returns what the command wrote to its standard output, or an empty text if the pipe cannot be
// opened. Lines longer than the buffer arrive in several pieces and are joined again by the
// appending.
std::string run(char const* command)
{
    std::string out;
    if (std::FILE* p = popen(command, "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

// Turns a prefix length from 0 to 32 into a dotted mask: 24 shifts the ones left by 8, giving
// 0xFFFFFF00 and so 255.255.255.0. Prefix 0 is a case of its own because shifting a 32-bit value
// by 32 is undefined.
std::string maskOf(int prefix)
{
    unsigned const m = prefix == 0 ? 0u : 0xFFFFFFFFu << (32 - prefix);
    return std::to_string(m >> 24) + "." + std::to_string((m >> 16) & 255) + "." + std::to_string((m >> 8) & 255) +
           "." + std::to_string(m & 255);
}

}  // namespace

// Run by tests/host_cards.sh inside a namespace of its own.
TEST(HostRecords, CardsAreWhatTheIpToolShows)
{
    if (!std::getenv("KLSDK_HOST_CARDS_NETNS"))
        GTEST_SKIP() << "needs the network namespace of tests/host_cards.sh";
    // The map's key order also supplies the expected order of the cards: MAC texts of equal length
    // and case sort as their bytes do.
    std::map<std::string, Metas> expected;  // by MAC, the first card in link order
    std::istringstream links(run("ip -br link"));
    std::map<std::string, std::string> addresses, gateways;
    {
        std::istringstream addr(run("ip -4 -o addr"));
        for (std::string line; std::getline(addr, line);) {
            std::istringstream f(line);
            std::string index, name, family, cidr;
            f >> index >> name >> family >> cidr;
            // An interface can have several addresses, one line each; the first one listed is
            // kept, still with its prefix length.
            if (!addresses.count(name))
                addresses[name] = cidr;
        }
        std::istringstream routes(run("ip route show default"));
        for (std::string line; std::getline(routes, line);) {
            std::istringstream f(line);
            std::string def, via, gw, dev, name;
            f >> def >> via >> gw >> dev >> name;
            if (!gateways.count(name))
                gateways[name] = gw;
        }
    }
    for (std::string line; std::getline(links, line);) {
        std::istringstream f(line);
        std::string name, state, mac;
        f >> name >> state >> mac;
        // The tool shows a veth as name@peer, while the address and route lines are looked up by
        // the bare name. Without an '@', find gives npos and substr keeps the whole name.
        name = name.substr(0, name.find('@'));
        if (name == "lo" || expected.count(mac))
            continue;
        std::string ip = "0.0.0.0", mask = "0.0.0.0";
        if (addresses.count(name)) {
            std::string const cidr = addresses[name];
            ip = cidr.substr(0, cidr.find('/'));
            mask = maskOf(std::atoi(cidr.substr(cidr.find('/') + 1).c_str()));
        }
        std::string const gw = gateways.count(name) ? gateways[name] : "0.0.0.0";
        expected[mac] = Metas{
            {"Description", name}, {"MAC", mac}, {"IP Address", ip}, {"Subnet Mask", mask}, {"Default Gateway", gw}};
    }
    CHostSystemImpl host;
    std::vector<CTLInfo> records;
    host.getGigEInterfaceInfo(records);
    std::vector<Metas> got, want;
    for (auto const& r : records)
        got.push_back(metas(r));
    for (auto const& e : expected)
        want.push_back(e.second);
    EXPECT_EQ(got, want);
    // Two empty lists would be equal too, so this makes sure that there were cards to compare.
    EXPECT_GE(got.size(), 2u);
}
#endif

#if defined(_WIN32)
// Run by tests/wine_gvcamsim.sh inside the camera's namespace: the only card
// is the host end of the veth pair, as GetAdaptersInfo gives it.
TEST(HostRecords, CardsThroughGetAdaptersInfo)
{
    char const* hostIp = std::getenv("GVCAMSIM_HOST_IP");
    if (!hostIp || !*hostIp)
        GTEST_SKIP() << "runs beside gvcamsim (tests/wine_gvcamsim.sh)";
    CHostSystemImpl host;
    std::vector<CTLInfo> records;
    host.getGigEInterfaceInfo(records);
    int matching = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        Metas const m = metas(records[i]);
        ASSERT_EQ(m.size(), 5u);
        // Six pairs of digits and five colons make 17 characters.
        EXPECT_EQ(m[1].second.size(), 17u);
        if (i > 0) {
            // Strictly less, so this checks both the MAC order and that no MAC is listed twice.
            EXPECT_LT(metas(records[i - 1])[1].second, m[1].second);
        }
        if (m[2].second == hostIp) {
            ++matching;
            EXPECT_EQ(m[3].second, "255.255.255.0");
        }
    }
    EXPECT_EQ(matching, 1);
}
#endif

}  // namespace host_test
