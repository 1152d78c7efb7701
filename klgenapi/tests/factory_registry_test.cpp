/*
 * Checks how factories are registered, replaced, nulled and looked up by interface id and class
 * id, and what the last error holds after a failed lookup. Registry entries outlive a test body,
 * so each test uses its own interface ids and the factories are static, which keeps a still
 * registered pointer valid. The lookUp helper covers the local case and checks the client output;
 * the last test calls getComponentFactory directly to vary the server argument.
 */
#include "component_fixtures.h"
#include "log_lines.h"

#include "Vedov/Version.h"

#include <gtest/gtest.h>

using namespace Corvane::Component;
using Corvane::Vedov::getErrMsg;
using Corvane::Vedov::getLastError;
using Corvane::Vedov::setLastError;
using Detail::CComponentHelper;

namespace {

IFactoryUnknown* lookUp(char const* iid, char const* classId)
{
    // A non-null seed, never dereferenced here: the check after the call passes only if the lookup
    // itself wrote null.
    IClient* client = reinterpret_cast<IClient*>(1);
    IFactoryUnknown* const factory = CComponentHelper::getComponentFactory(iid, classId, ServerInfo::none, client);
    EXPECT_EQ(nullptr, client);
    return factory;
}

}  // namespace

TEST(FactoryRegistry, RegistrationReplacesAndUnregistrationNulls)
{
    static CountedFactory first("Replace", 1);
    static CountedFactory second("Replace", 2);
    EXPECT_TRUE(first.registerFactory("Registry::Replace"));
    EXPECT_EQ(&first, lookUp("Registry::Replace", "Replace"));
    EXPECT_TRUE(second.registerFactory("Registry::Replace"));
    EXPECT_EQ(&second, lookUp("Registry::Replace", "Replace"));

    // Both factories share one class id, so removing the second leaves null and does not bring the
    // first back.
    EXPECT_TRUE(second.unregisterFactory("Registry::Replace"));
    // Finding a nulled entry is not an error, so the marker 77 must survive the lookup.
    setLastError(77);
    EXPECT_EQ(nullptr, lookUp("Registry::Replace", "Replace"));
    EXPECT_EQ(77, getLastError());

    // A nulled entry stays listed.
    ClassIDList const ids("Registry::Replace");
    ASSERT_EQ(1u, ids.size());
    EXPECT_STREQ("Replace", ids[0].c_str());
    EXPECT_EQ(0u, ClassIDList("Registry::NeverRegistered").size());

    // Unregistering a pair that was never there adds a null entry.
    EXPECT_TRUE(first.unregisterFactory("Registry::Added"));
    EXPECT_EQ(1u, ClassIDList("Registry::Added").size());
}

TEST(FactoryRegistry, UnknownIdsSetTheirCodes)
{
    static CountedFactory factory("Known");
    factory.registerFactory("Registry::Codes");
    static CountedFactory other("Beta");
    // Registered after Known, so the order expected below cannot be registration order.
    other.registerFactory("Registry::Codes");

    // The class id exists under another interface, but the missing interface decides the code.
    EXPECT_EQ(nullptr, lookUp("Registry::Missing", "Known"));
    EXPECT_EQ(0x10030000, getLastError());
    EXPECT_STREQ("Component error: interface not found!", getErrMsg(0x10030000));

    EXPECT_EQ(nullptr, lookUp("Registry::Codes", "Unknown"));
    EXPECT_EQ(0x10030001, getLastError());
    EXPECT_STREQ("Component error: class not found!", getErrMsg(0x10030001));
    EXPECT_STREQ("Component error: login challenge!", getErrMsg(0x1003000F));
    EXPECT_STREQ("", getErrMsg(0x10030010));

    // Class ids come in byte order.
    ClassIDList const ids("Registry::Codes");
    ASSERT_EQ(2u, ids.size());
    EXPECT_STREQ("Beta", ids[0].c_str());
    EXPECT_STREQ("Known", ids[1].c_str());
}

TEST(FactoryRegistry, CopyOfNoServerTakesTheRemotePath)
{
    LogLines log(2);
    static CountedFactory factory("Local");
    factory.registerFactory("Registry::Remote");

    // The factory is registered locally, yet this copy must yield null and 0x10030002: matching
    // contents do not select the local registry.
    ServerInfo const copy = ServerInfo::none;
    IClient* client = nullptr;
    EXPECT_EQ(nullptr, CComponentHelper::getComponentFactory("Registry::Remote", "Local", copy, client));
    EXPECT_EQ(nullptr, client);
    EXPECT_EQ(0x10030002, getLastError());
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_NE(std::string::npos, log.lines()[0].find("iid (Registry::Remote) could not been got because "
                                                     "clientInstance could not be created."));

    // The same lookup with the constant itself stays local.
    EXPECT_EQ(&factory, CComponentHelper::getComponentFactory("Registry::Remote", "Local", ServerInfo::none, client));
    // So does the client-id form without a client id.
    EXPECT_EQ(&factory, CComponentHelper::getComponentFactory("Registry::Remote", "Local", -1, client));
    // Starting from 0 shows that an unknown client id fails without setting a code, unlike the
    // server path above.
    setLastError(0);
    EXPECT_EQ(nullptr, CComponentHelper::getComponentFactory("Registry::Remote", "Local", 12345, client));
    EXPECT_EQ(0, getLastError());
}
