/*
 * Checks the component factory registry: how factories are registered and found by interface and
 * class ID, which error a failed lookup leaves, and which misuse ends the process. TestFactory
 * objects enter themselves in the registry, and lookUp and classIds read it back. The registry
 * lasts as long as the process, so a new test needs interface names of its own. The test that
 * needs an empty registry runs its checks in a child process.
 */
#include "Component/ComPtr.h"
#include "Component/ComponentHelper.h"
#include "Component/Factory.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace Corvane {
namespace Component {
namespace {

using Detail::CComponentHelper;

// Minimal factory that supplies nothing but a class ID. It keeps the pointer without copying the
// text, so the text must outlive the object. BrokenContracts passes null on purpose.
class TestFactory : public IFactoryUnknown {
public:
    explicit TestFactory(char const* classId) : m_classId(classId) {}
    char const* getClassID() override { return m_classId; }

private:
    char const* m_classId;
};

// Also checks that the client output is cleared. That check is an EXPECT because an ASSERT would
// return without a value, which does not compile here.
IFactoryUnknown* lookUp(char const* iid, char const* classId)
{
    // Starting from non-null proves that the lookup itself writes null; the pointer is compared,
    // not dereferenced.
    IClient* client = reinterpret_cast<IClient*>(0x1);
    IFactoryUnknown* const factory =
        CComponentHelper::getComponentFactory(iid, ClassID(classId), Vedov::CString(), client);
    EXPECT_EQ(client, nullptr);
    return factory;
}

std::vector<std::string> classIds(char const* iid)
{
    ClassIDList const list(iid);
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < list.count(); ++i)
        ids.push_back(list[static_cast<int>(i)].c_str());
    return ids;
}

using FactoryRegistryDeathTest = ::testing::Test;

// Runs in a fresh process, so that no factory has registered yet.
TEST(FactoryRegistryDeathTest, FirstRegistrationRecordsTheTexts)
{
    // The threadsafe style runs the binary again for the child; a plain fork would inherit what
    // this process has registered. The flag is process-wide, so its old value is put back
    // afterwards.
    std::string const style = ::testing::FLAGS_gtest_death_test_style;
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The order of the checks matters. A lookup before any registration must set 0x10030000 while
    // that code still has no text; unregistering must not add the text, and the first
    // registerFactory must. The empty pattern accepts whatever the child prints.
    EXPECT_EXIT(
        {
            // The exit code names the first check that failed.
            Vedov::setLastError(0);
            IClient* client = nullptr;
            if (CComponentHelper::getComponentFactory("Fresh::Interface", ClassID("Gevkit"), -1, client) != nullptr)
                std::exit(1);
            if (Vedov::getLastError() != 0x10030000)
                std::exit(2);
            if (*Vedov::getErrMsg(0x10030000) != 0)
                std::exit(3);
            TestFactory factory("Gevkit");
            factory.unregisterFactory("Fresh::Unregistered");
            if (*Vedov::getErrMsg(0x10030000) != 0)
                std::exit(4);
            factory.registerFactory("Fresh::Interface");
            if (std::string(Vedov::getErrMsg(0x10030000)) != "Component error: interface not found!")
                std::exit(5);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    ::testing::FLAGS_gtest_death_test_style = style;
}

TEST(FactoryRegistryTest, ErrorTextsOnceRegistered)
{
    TestFactory factory("Gevkit");
    ASSERT_TRUE(factory.registerFactory("Texts::Interface"));
    // The texts run without a gap from 0x10030000 to 0x1003000F. The last row lies one past them
    // and must give an empty string, not null.
    std::vector<std::pair<int, char const*>> const texts = {
        {0x10030000, "Component error: interface not found!"},
        {0x10030001, "Component error: class not found!"},
        {0x10030002, "Component error: client not found!"},
        {0x10030003, "Component error: client not exist!"},
        {0x10030004, "Component error: not login yet!"},
        {0x10030005, "Component error: tring login!"},
        {0x10030006, "Component error: user's name not valid!"},
        {0x10030007, "Component error: password not valid!"},
        {0x10030008, "Component error: peer has been blocked!"},
        {0x10030009, "Component error: peer in blacklist!"},
        {0x1003000A, "Component error: user's name has been used!"},
        {0x1003000B, "Component error: too many connections!"},
        {0x1003000C, "Component error: no authority!"},
        {0x1003000D, "Component error: creating object failed!"},
        {0x1003000E, "Component error: getting instance failed!"},
        {0x1003000F, "Component error: login challenge!"},
        {0x10030010, ""},
    };
    for (auto const& text : texts)
        EXPECT_STREQ(Vedov::getErrMsg(text.first), text.second) << std::hex << text.first;
}

TEST(FactoryRegistryTest, LookupsAndTheirErrors)
{
    TestFactory first("Gevkit");
    TestFactory second("Gevkit");
    TestFactory usb("U3vkit");
    ASSERT_TRUE(first.registerFactory("Lookup::Device"));
    ASSERT_TRUE(second.registerFactory("Lookup::Device"));
    ASSERT_TRUE(usb.registerFactory("Lookup::Device"));

    struct Case {
        char const* iid;
        char const* classId;
        IFactoryUnknown* factory;
        int lastError;  // -1: left as it was
    };
    // The interface is judged first: if it is unknown the error is 0x10030000, and 0x10030001
    // needs a known interface with an unknown class. Both keys are case-sensitive, so
    // Lookup::device and gevkit miss.
    std::vector<Case> const cases = {
        {"Lookup::Device", "Gevkit", &second, -1},  // the later registration wins
        {"Lookup::Device", "U3vkit", &usb, -1},
        {"Lookup::device", "Gevkit", nullptr, 0x10030000},
        {"Lookup::Missing", "Gevkit", nullptr, 0x10030000},
        {"Lookup::Device", "gevkit", nullptr, 0x10030001},
        {"Lookup::Device", "Clkit", nullptr, 0x10030001},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.iid) + " / " + c.classId);
        // A marker shows whether the lookup wrote the last error; a hit must leave 0x5A5A in
        // place.
        Vedov::setLastError(0x5A5A);
        EXPECT_EQ(lookUp(c.iid, c.classId), c.factory);
        EXPECT_EQ(Vedov::getLastError(), c.lastError < 0 ? 0x5A5A : c.lastError);
    }

    // The user-id lookup of this process takes the same road.
    IClient* client = reinterpret_cast<IClient*>(0x1);
    EXPECT_EQ(CComponentHelper::getComponentFactory("Lookup::Device", ClassID("U3vkit"), -1, client), &usb);
    EXPECT_EQ(client, nullptr);
}

// An unregistered pair differs from an unknown one: lookUp returns null for both, but here the
// last error stays untouched. Registering again fills the null entry.
TEST(FactoryRegistryTest, UnregisteredEntriesStayListed)
{
    TestFactory gev("Gevkit");
    ASSERT_TRUE(gev.registerFactory("Unreg::Stream"));
    ASSERT_TRUE(gev.unregisterFactory("Unreg::Stream"));
    // A pair that was never registered gets a null entry.
    TestFactory cl("Clkit");
    ASSERT_TRUE(cl.unregisterFactory("Unreg::Stream"));
    ASSERT_TRUE(cl.unregisterFactory("Unreg::Never"));

    for (auto const& pair : std::vector<std::pair<char const*, char const*>>{
             {"Unreg::Stream", "Gevkit"}, {"Unreg::Stream", "Clkit"}, {"Unreg::Never", "Clkit"}}) {
        SCOPED_TRACE(std::string(pair.first) + " / " + pair.second);
        Vedov::setLastError(0x5A5A);
        EXPECT_EQ(lookUp(pair.first, pair.second), nullptr);
        EXPECT_EQ(Vedov::getLastError(), 0x5A5A);
    }
    EXPECT_EQ(classIds("Unreg::Stream"), (std::vector<std::string>{"Clkit", "Gevkit"}));
    EXPECT_EQ(classIds("Unreg::Never"), std::vector<std::string>{"Clkit"});

    ASSERT_TRUE(gev.registerFactory("Unreg::Stream"));
    EXPECT_EQ(lookUp("Unreg::Stream", "Gevkit"), &gev);
}

TEST(FactoryRegistryTest, ClassIdsInByteOrder)
{
    // The vector is complete before the first registration and the loop takes references, because
    // the registry hands back the addresses it was given; a loop copy would register a short-lived
    // object.
    std::vector<TestFactory> factories = {TestFactory("b"), TestFactory("ab"), TestFactory("B"), TestFactory("a"),
                                          TestFactory("Gevkit")};
    for (TestFactory& factory : factories)
        ASSERT_TRUE(factory.registerFactory("Order::Interface"));
    // Bytes compare as B (66), G (71), a (97), b (98), so capitals lead, and a comes before ab as
    // its prefix.
    EXPECT_EQ(classIds("Order::Interface"), (std::vector<std::string>{"B", "Gevkit", "a", "ab", "b"}));
    EXPECT_TRUE(classIds("Order::Unknown").empty());
    EXPECT_STREQ(ClassID::local.name, "Local");
}

TEST(FactoryRegistryDeathTest, BrokenContracts)
{
    EXPECT_DEATH(TestFactory("Gevkit").registerFactory(nullptr), "assertion \\(interfaceId && classId\\)");
    EXPECT_DEATH(TestFactory(nullptr).unregisterFactory("Contract::Interface"),
                 "assertion \\(interfaceId && classId\\)");
    EXPECT_DEATH(ClassIDList(nullptr), "assertion \\(interfaceId\\)");
    EXPECT_DEATH(ClassIDList("Order::Unknown")[0],
                 "assertion \\(\\(size_t\\)index < m_internal->ids.size\\(\\)\\) failed");
    // Cast to size_t, -1 becomes the largest value, so the one comparison with the size rejects
    // negative indexes too.
    EXPECT_DEATH(ClassIDList("Order::Unknown")[-1], "index < m_internal->ids.size");
}

}  // namespace
}  // namespace Component
}  // namespace Corvane
