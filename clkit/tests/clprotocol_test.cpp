// The CLProtocol module's ports and installed device modules, as the
// configuration written by a test lists them.

#include "clkit_test_util.h"

#include "CLProtocol/CLPort.h"
#include "ClSerial/SimProtocol.h"
#include "GCBase/GCException.h"

#include <gtest/gtest.h>

using namespace ClkitTest;

TEST(CLProtocolPort, ListsWhatTheConfigurationNames)
{
    GenIVoz::gcstring_vector ids, templates;
    // No configuration: a machine without Camera Link ports or modules.
    CLProtocol::CCLPort::GetPortIDs(ids);
    CLProtocol::CCLPort::GetDeviceIDTemplates(templates);
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(templates.empty());
    EXPECT_EQ(nullptr, CLProtocol::CCLPort::GetPort("Fixture#COM1"));

    {
        CConfig config({"Fixture#COM7", "Other#ttyS0"}, {"a#b#c", "d#e"});
        CLProtocol::CCLPort::GetPortIDs(ids);
        CLProtocol::CCLPort::GetDeviceIDTemplates(templates);
        ASSERT_EQ(2u, ids.size());
        EXPECT_EQ("Fixture#COM7", ids[0].str());
        EXPECT_EQ("Other#ttyS0", ids[1].str());
        ASSERT_EQ(2u, templates.size());
        EXPECT_EQ("d#e", templates[1].str());
        CLProtocol::ISerialAdapter* port = CLProtocol::CCLPort::GetPort("Other#ttyS0");
        ASSERT_NE(nullptr, port);
        EXPECT_EQ(port, CLProtocol::CCLPort::GetPort("Other#ttyS0"));
        EXPECT_NE(port, CLProtocol::CCLPort::GetPort("Fixture#COM7"));
        EXPECT_EQ(nullptr, CLProtocol::CCLPort::GetPort("Fixture#COM8"));
    }

    // A configuration that cannot be read raises the GCBase exception.
    setEnvironment("LENSMARK_CLPROTOCOL_CONFIG", "no_such_folder/clprotocol.cfg");
    EXPECT_THROW(CLProtocol::CCLPort::GetPortIDs(ids), GenIVoz::RuntimeException);
    EXPECT_THROW(CLProtocol::CCLPort::GetDeviceIDTemplates(templates), GenIVoz::GenericException);
    setEnvironment("LENSMARK_CLPROTOCOL_CONFIG", nullptr);
}

// A port nothing is attached to (as in the kit, which carries no simulated
// camera) takes a request and answers nothing; the camera attached later
// answers the next one.
TEST(CLProtocolPort, APortWithoutALineAnswersNothing)
{
    CLProtocol::ISerialAdapter* port = ClSerial::serialPort("Bare#COM9");
    ASSERT_NE(nullptr, port);
    ClSerial::SSimRequestHead head{};
    head.op = ClSerial::opXmlIds;
    std::string const request = ClSerial::encodeRequest(head, nullptr);
    unsigned int size = static_cast<unsigned int>(request.size());
    EXPECT_EQ(0, port->clSerialWrite(request.data(), &size, 100));
    char answer[64];
    unsigned int got = sizeof answer;
    EXPECT_EQ(CLProtocol::CL_ERR_TIMEOUT, port->clSerialRead(answer, &got, 100));
    EXPECT_EQ(0u, got);

    camera("Bare#COM9").reset();
    size = static_cast<unsigned int>(request.size());
    EXPECT_EQ(0, port->clSerialWrite(request.data(), &size, 100));
    got = sizeof answer;
    EXPECT_EQ(0, port->clSerialRead(answer, &got, 100));
    EXPECT_GT(got, 0u);
    EXPECT_EQ(1u, countRequests("Bare#COM9", ClSerial::opXmlIds));
}
