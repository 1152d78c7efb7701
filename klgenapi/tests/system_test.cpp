// The system singleton, its log file and discovery, and interface objects.
// The KlgSystemNetns tests run inside a network namespace that
// system_netns.sh makes with a known number of cards; run alone they skip.
#include "infrakit/tests/log_lines.h"

#include "klgenapi/GenHost.h"
#include "klgenapi/GenInterface.h"
#include "klgenapi/GenSystem.h"
#include "fake_transport.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace KLGenApi;
using Corvane::Component::TComPtr;
using Corvane::Vedov::getLastError;
using Corvane::Vedov::setLastError;
using Corvane::VQGenTL::CTLInfo;
using Corvane::VQGenTL::ITLInterface;

namespace {

// Where the log must be: on Windows the profile folder and the program's
// own folder; elsewhere the temporary folder and a folder of the program's
// and the user's, nothing in the home.
std::string expectedFolder()
{
#if defined(_WIN32)
    // An unset variable gives a null pointer, from which a std::string must not be built, hence
    // the empty text in its place.
    char const* profile = std::getenv("USERPROFILE");
    return std::string(profile ? profile : "") + "\\klgenapi_tests\\";
#else
    // TMPDIR is read again on each call, so the answer is this process's own folder only once
    // FreshProfile has set the variable. With TMPDIR=/w/klg_tmp_42 and user id 1000 it is
    // /w/klg_tmp_42/klgenapi_tests-1000/.
    return std::string(std::getenv("TMPDIR")) + "/klgenapi_tests-" + std::to_string(getuid()) + "/";
#endif
}

// Both must stay above g_freshProfile. Globals of one file are built in the order of their
// definition and exit steps run in reverse, so removeProfile still finds the strings alive.
std::string g_home, g_temporary;

// Works from the inside out, because rmdir takes only empty folders: first the log, then its
// folder, then the temporary folder around it. Results are ignored, since the home may already
// have been removed by a test, and a folder that still holds something simply stays.
void removeProfile()
{
    std::remove((expectedFolder() + "KLGenApi.log").c_str());
#if !defined(_WIN32)
    rmdir(expectedFolder().c_str());
    rmdir(g_home.c_str());
    rmdir(g_temporary.c_str());
#endif
}

// Before the system starts: natively the profile is a folder of this
// process's own, and every run starts without a log.
struct FreshProfile {
    FreshProfile()
    {
#if !defined(_WIN32)
        char cwd[4096];
        // If the working folder cannot be read, HOME and TMPDIR keep the values they had. The
        // process id in both names keeps runs started side by side in one folder apart.
        if (getcwd(cwd, sizeof cwd)) {
            g_home = std::string(cwd) + "/klg_home_" + std::to_string(getpid());
            mkdir(g_home.c_str(), 0700);
            setenv("HOME", g_home.c_str(), 1);
            g_temporary = std::string(cwd) + "/klg_tmp_" + std::to_string(getpid());
            mkdir(g_temporary.c_str(), 0700);
            setenv("TMPDIR", g_temporary.c_str(), 1);
        }
#endif
        // A log left by an earlier run would push the banner away from offset 0, where the first
        // test looks for it.
        std::remove((expectedFolder() + "KLGenApi.log").c_str());
        // Registered before the system exists, so it runs after the system
        // has closed its log.
        std::atexit(&removeProfile);
    }
};
// Exists for its constructor, which runs before main and so before a test can create the system.
FreshProfile const g_freshProfile;

// Binary mode keeps the byte counts equal to those on disk, which the size checks need. A file
// that cannot be opened reads as an empty string.
std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// -1 stands for "not started by the script" and must stay distinct from 0, which is a real case: a
// namespace without cards.
int netnsCards()
{
    char const* cards = std::getenv("KLG_NETNS_CARDS");
    return cards ? std::atoi(cards) : -1;
}

// A null address leaves the key out altogether, which is a different case from an address that is
// there but unusable.
CGenInfo cardWith(char const* address)
{
    CGenInfo info;
    info.addMeta("Description", "card");
    if (address)
        info.addMeta("IP Address", address);
    return info;
}

}  // namespace

// Has to run before the restart test below when both share a process, since that one empties the
// log and the banner goes with it.
TEST(KlgSystem, LogFileVersionAndLastError)
{
    CGenSystem* system = CGenSystem::getInstance();
    ASSERT_EQ(system, CGenSystem::getInstance());
    EXPECT_STREQ("1.0.0 ", system->getVersion().c_str());
    EXPECT_EQ(expectedFolder(), userDataFolder());
#if !defined(_WIN32)
    // The caller's home is left as it was.
    rmdir(g_home.c_str());
    // rmdir succeeds only on an empty folder, so if stat still finds the home, something lies in
    // it.
    struct stat info;
    EXPECT_NE(0, stat(g_home.c_str(), &info)) << "something was written into the home";
#endif

    // The title row is as wide as the rows of hashes: 1 + 33 + 8 + 32 + 1 = 75.
    std::string const hashes(75, '#');
    std::string const banner =
        "\n" + hashes + "\n#" + std::string(33, ' ') + "KLGenAPI" + std::string(32, ' ') + "#\n" + hashes + "\n";
    std::string const text = readFile(expectedFolder() + "KLGenApi.log");
    ASSERT_EQ(0u, text.find(banner)) << text.substr(0, 400);
    std::string const first = text.substr(banner.size(), text.find('\n', banner.size()) - banner.size());
    EXPECT_NE(std::string::npos, first.find("GenSystem.cpp(KLGenApi::CGenSystem::CGenSystem["));
    EXPECT_NE(std::string::npos, first.find("]),  welcome, launch time:"));

    // Cleared so that a code left by an earlier call cannot pass for the one this lookup must set.
    setLastError(0);
    EXPECT_EQ(nullptr, system->getInterface(CGenString("no such card")));
    CGenString desc;
    EXPECT_EQ(1u, system->getLastError(desc));
    EXPECT_EQ(1u, system->getLastErrorCode());
    EXPECT_STREQ(desc.c_str(), system->getLastErrorDesc().c_str());
}

TEST(KlgSystem, LogRestartsEmptyAtTenMebibytes)
{
    CGenSystem::getInstance();
    std::string const path = expectedFolder() + "KLGenApi.log";
    // 1 << 20 is one mebibyte and 0xA00000 is ten. Ten chunks on top of the text already there
    // exceed the limit, and the content expected below shows the eleventh at the start of the
    // emptied file, so a restart comes before a write and never splits this line. No newline is
    // added between writes.
    std::string const chunk(1 << 20, 'x');
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(writeLogLine(chunk.c_str()));
    ASSERT_TRUE(writeLogLine("after\n"));
    EXPECT_EQ(std::string(1 << 20, 'x') + "after\n", readFile(path).substr(0, (1 << 20) + 6));
    std::string const text = readFile(path);
    EXPECT_LT(text.size(), 0xA00000u);
    LogLines log;
    Corvane::Vedov::logError("%s", "a line through the printer\n");
    EXPECT_NE(std::string::npos, readFile(path).find("a line through the printer"));
}

TEST(KlgInterface, AddressChecks)
{
    LogLines log;
    struct Case {
        unsigned int type;
        char const* address;
        int firstCode;  // 0: the transport layer is asked
        int laterCode;
    };
    Case const cases[] = {
        {0, "0.0.0.0", 3, 0xA},    {0, "192.168.1", 3, 3}, {0, nullptr, 0xA, 0xA},
        {0, "192.168.1.10", 0, 0}, {1, "0.0.0.0", 0, 0},   {2, nullptr, 0, 0},
    };
    for (Case const& c : cases) {
        // The test never deletes the fake, which is handed over in the TComPtr. The raw pointer
        // only serves to read the counter while the card lives.
        FakeTransport::FakeInterface* fake = new FakeTransport::FakeInterface;
        CGenInterface card(c.type, cardWith(c.address), TComPtr<ITLInterface>(fake));
        for (int code : {c.firstCode, c.laterCode}) {
            setLastError(0);
            // A refused address must leave the counter unmoved, and an accepted one must raise it
            // by exactly one.
            int const before = fake->discoveries;
            bool const found = card.discovery();
            EXPECT_EQ(code, getLastError()) << c.type << " " << (c.address ? c.address : "none");
            EXPECT_EQ(code == 0, found);
            EXPECT_EQ(code == 0 ? before + 1 : before, fake->discoveries);
        }
    }
}

TEST(KlgInterface, DevicesInfoAppends)
{
    LogLines log;
    FakeTransport::FakeInterface* fake = new FakeTransport::FakeInterface;
    CGenInterface card(0, cardWith("10.0.0.1"), TComPtr<ITLInterface>(fake));
    EXPECT_EQ(0u, card.getType());
    EXPECT_STREQ("FakeCard", card.getName().c_str());
    CGenInfo info;
    ASSERT_TRUE(card.getInfo(info));
    CGenString value;
    ASSERT_TRUE(info.getMetaValue("IP Address", value));
    EXPECT_STREQ("10.0.0.1", value.c_str());

    CGenVector<CGenInfo> infos;
    // An entry put in beforehand shows whether getDevicesInfo appends or overwrites.
    CGenInfo earlier;
    earlier.addMeta("Device", "earlier");
    infos.push_back(earlier);
    setLastError(0);
    // Before a discovery the call fails with code 2 and must leave the caller's list as it was.
    EXPECT_FALSE(card.getDevicesInfo(infos));
    EXPECT_EQ(2, getLastError());
    EXPECT_EQ(1u, infos.size());

    CTLInfo a, b;
    a.addMeta("Device", "a");
    b.addMeta("Device", "b");
    fake->devices = {a, b};
    ASSERT_TRUE(card.discovery());
    ASSERT_TRUE(card.getDevicesInfo(infos));
    ASSERT_EQ(3u, infos.size());
    // The old entry keeps index 0 and the devices follow in the transport's order: earlier, a, b.
    for (unsigned int i = 0; i < 3; ++i) {
        ASSERT_TRUE(infos[i].getMetaValue("Device", value));
        EXPECT_STREQ(i == 0 ? "earlier" : (i == 1 ? "a" : "b"), value.c_str());
    }
}

TEST(KlgSystemNetns, DiscoveryOfTheNamespacesCards)
{
    int const cards = netnsCards();
    if (cards < 0)
        GTEST_SKIP() << "runs inside system_netns.sh";
    LogLines log;
    CGenSystem* system = CGenSystem::getInstance();
    setLastError(0);
    bool const found = system->discovery();
    EXPECT_EQ(cards > 0, found);
    ASSERT_EQ(static_cast<unsigned int>(cards), system->getInterfaceCount());
    // Without cards, discovery itself reports 0x10000006. A lookup in the empty list then replaces
    // that with code 1 and its own text.
    if (cards == 0) {
        EXPECT_EQ(0x10000006u, system->getLastErrorCode());
        EXPECT_STREQ("Not Find Net Interface.\n", system->getLastErrorDesc().c_str());
        EXPECT_TRUE(log.contains("(KLGenApi::getNetInfo["));
        EXPECT_TRUE(log.contains("(KLGenApi::findInterface[")) << "types without a transport";
        EXPECT_EQ(nullptr, system->getInterface(CGenString("anything")));
        EXPECT_EQ(1u, system->getLastErrorCode());
        EXPECT_STREQ("gs_vecInterface.size() is zero.\n", system->getLastErrorDesc().c_str());
        return;
    }
    for (unsigned int i = 0; i < system->getInterfaceCount(); ++i) {
        IGenInterface* card = system->getInterface(i);
        ASSERT_NE(nullptr, card);
        EXPECT_EQ(card, system->getInterface(card->getName()));
    }
    setLastError(0);
    EXPECT_EQ(nullptr, system->getInterface(static_cast<unsigned int>(cards) + 2));
    EXPECT_EQ(1u, system->getLastErrorCode());
    // The message carries the index asked for and the count: with 2 cards it reads "aIndex(4) >
    // 2."
    char expected[64];
    std::snprintf(expected, sizeof expected, "aIndex(%u) > %u.\n", cards + 2, cards);
    EXPECT_STREQ(expected, system->getLastErrorDesc().c_str());

    // A second discovery replaces the list (the address sanitizer sees
    // any use of the first one's objects).
    ASSERT_TRUE(system->discovery());
    // The count must not double. Interface pointers taken before the second discovery must not be
    // used from here on.
    ASSERT_EQ(static_cast<unsigned int>(cards), system->getInterfaceCount());
    for (unsigned int i = 0; i < system->getInterfaceCount(); ++i)
        EXPECT_FALSE(system->getInterface(i)->getName().empty());
}
