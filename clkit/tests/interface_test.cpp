// Finding the cameras on a port by trying every installed device module.

#include "clkit/CLInterface.h"
#include "clkit_test_util.h"
#include "infrakit/tests/log_capture.h"

#include "ClSerial/SimProtocol.h"
#include "Component/ComPtr.h"
#include "Component/ComponentHelper.h"

#include <gtest/gtest.h>

using namespace Corvane;
using namespace Corvane::VQGenTL;
using namespace ClkitTest;

extern "C" void initClkitComponentLibrary();

namespace {

char const kPort[] = "Fixture#COM2";

Component::TComPtr<ITLInterface> portInterface(CTLInfo const& key)
{
    initClkitComponentLibrary();
    Component::IClient* client = nullptr;
    auto* factory = dynamic_cast<ITLInterface::IFactory*>(Component::Detail::CComponentHelper::getComponentFactory(
        ITLInterface::interfaceId(), Component::ClassID("Clkit"), Vedov::CString(""), client));
    if (!factory)
        return Component::TComPtr<ITLInterface>();
    return Component::TComPtr<ITLInterface>(factory->create(key), nullptr);
}

CTLInfo portKey(char const* portId)
{
    CTLInfo key;
    key.addMeta("Port ID", portId);
    key.addMeta("Vendor Name", "Fixture");
    key.addMeta("Port Name", "COM2");
    return key;
}

std::vector<CTLInfo> devicesOf(Component::TComPtr<ITLInterface> const& card)
{
    std::vector<CTLInfo> devices;
    card->getDeviceList(devices);
    return devices;
}

}  // namespace

TEST(CLInterface, DiscoveryDescribesEachCamera)
{
    CConfig config({kPort}, {fixtureTemplate()});
    auto card = portInterface(portKey(kPort));
    ASSERT_TRUE(card);
    EXPECT_EQ(std::string("CameraLink  ") + kPort, card->getName());
    EXPECT_STREQ("ClkitInterface", card->getVersion().name);
    EXPECT_TRUE(devicesOf(card).empty());

    ASSERT_TRUE(card->discoveryDeviceList());
    auto devices = devicesOf(card);
    ASSERT_EQ(1u, devices.size());
    std::vector<std::string> names;
    devices[0].getMetaNames(names);
    EXPECT_EQ((std::vector<std::string>{"Vendor", "Model", "Version", "Manufacture Info", "Serial Number", "Device ID",
                                        "Port ID", "Device DLL Name"}),
              names);
    EXPECT_EQ("FIXTURE#CL-4000#SN0001", value(devices[0], "Device ID"));
    EXPECT_EQ(kPort, value(devices[0], "Port ID"));
    EXPECT_EQ(fixturePath(), value(devices[0], "Device DLL Name"));
    // Every module is given back after discovery.
    EXPECT_FALSE(moduleLoaded(fixturePath()));
    EXPECT_EQ(0, ClSerial::simulatedPortReferences(kPort));

    // Unplugged between two discoveries: gone from the second.
    camera(kPort).setUnplugged(true);
    EXPECT_TRUE(card->discoveryDeviceList());
    EXPECT_TRUE(devicesOf(card).empty());
    camera(kPort).setUnplugged(false);
    EXPECT_TRUE(card->discoveryDeviceList());
    EXPECT_EQ(1u, devicesOf(card).size());

    // No installed modules: logged, and the last list stays.
    LogCapture log(2);
    config.rewrite({kPort}, {});
    EXPECT_TRUE(card->discoveryDeviceList());
    EXPECT_EQ(1u, devicesOf(card).size());
    EXPECT_NE(std::string::npos, log.text().find("Not Find DeviceIDTemplates")) << log.text();
}

TEST(CLInterface, EachModuleIsTriedOnce)
{
    // Two templates of one module, one of a module that does not bind, and
    // one that names no module.
    CConfig config({kPort}, {fixtureTemplate(false, "FIXTURE#CL-4000"), fixtureTemplate(true),
                             fixtureTemplate(false, "FIXTURE#CL-8000"), "nowhere"});
    auto card = portInterface(portKey(kPort));
    LogCapture log(4);
    ASSERT_TRUE(card->discoveryDeviceList());
    EXPECT_EQ(1u, countRequests(kPort, ClSerial::opProbe));
    ASSERT_EQ(1u, devicesOf(card).size());
    EXPECT_NE(std::string::npos, log.text().find("dll name " + fixturePath(true))) << log.text();
    EXPECT_NE(std::string::npos, log.text().find("dll name nowhere/\n")) << log.text();
}

TEST(CLInterface, NamesAndEmptyPorts)
{
    CConfig config({kPort}, {fixtureTemplate()});
    // Without a port id the name is the bare prefix, and no port answers.
    CTLInfo bare;
    bare.addMeta("Vendor Name", "Fixture");
    auto nameless = portInterface(bare);
    EXPECT_EQ("CameraLink ", nameless->getName());
    EXPECT_TRUE(nameless->discoveryDeviceList());
    EXPECT_TRUE(devicesOf(nameless).empty());
    CTLInfo info;
    nameless->getInformation(info);
    EXPECT_TRUE(info == bare);

    // A port whose camera is another maker's: an empty list, still true.
    camera(kPort).setDeviceId("OTHER#CL-1");
    auto card = portInterface(portKey(kPort));
    EXPECT_TRUE(card->discoveryDeviceList());
    EXPECT_TRUE(devicesOf(card).empty());

    // A CLProtocol module that fails to list its modules lists none.
    LogCapture log(2);
    setEnvironment("LENSMARK_CLPROTOCOL_CONFIG", "no_such_folder/clprotocol.cfg");
    EXPECT_TRUE(card->discoveryDeviceList());
    EXPECT_NE(std::string::npos, log.text().find("Not Find DeviceIDTemplates")) << log.text();
}
