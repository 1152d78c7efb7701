// One discovery of every bus through the real transports: a gvcamsim
// camera behind the namespace's card (tools/gvcamsim-netns), a simulated
// USB3 Vision camera and the Camera Link fixture camera on a simulated port.

#include "klsdk/ImplAccess.h"
#include "klsdk/Interface/System.h"
#include "klsdk/InterfaceInfo.h"
#include "klsdk/SystemImplWin32.h"
#include "infrakit/tests/log_lines.h"
#include "u3vkit/tests/u3v_fixture.h"

#include "ClSerial/SimSerial.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Runs a whole discovery across three simulated buses and checks what the camera and interface
// queries report for each result. Both tests first plug a USB camera, write a small Camera Link
// configuration file and publish its path in the environment, since discovery has to find all of
// that in place. The first test works on an internal system it owns; the second goes through the
// public singleton and discovers twice to compare the two lists. Addresses and folders come from
// environment variables, and a test skips itself when its camera address is absent.
extern "C" void initGevkitComponentLibrary();
extern "C" void initClkitComponentLibrary();

namespace e2e_test {

namespace {

// An unset variable becomes an empty string, because building a std::string from a null pointer is
// undefined; callers can thus test both cases with empty().
std::string env(char const* name)
{
    char const* value = std::getenv(name);
    return value ? value : "";
}

class EndToEnd : public U3VTest::SimWorld {};

}  // namespace

TEST_F(EndToEnd, OneDiscoveryFindsTheCamerasOfEveryBus)
{
    if (env("GVCAMSIM_IP").empty())
        GTEST_SKIP() << "runs beside gvcamsim (tools/gvcamsim-netns)";
    using namespace Corvane::GenIVoz;
    initGevkitComponentLibrary();
    initU3vkitComponentLibrary();
    initClkitComponentLibrary();

    U3VTest::SSimCameraIdentity id;
    id.model = "SimModel";
    id.serial = "USB-1";
    // 0x0C has bits 2 and 3 set and bits 0 and 1 clear, which the speed list checked below
    // mirrors: two empty entries, then High and Super.
    id.speedSupport = 0x0C;
    plug(root, 1, id);
    std::string const config = env("GVCAMSIM_DIR") + "/clprotocol.cfg";
    {
        std::ofstream out(config.c_str());
        out << "port Fixture#COM7\ntemplate " << CLFIXTURE_DIR << "#" << CLFIXTURE_FILE << "#FIXTURE\n";
    }
    setenv("LENSMARK_CLPROTOCOL_CONFIG", config.c_str(), 1);
    // Both tests use this port name, so the simulated camera is reset before discovery.
    ClSerial::simulatedCamera("Fixture#COM7").reset();

    std::unique_ptr<CInternalSystem> const owned(ImplAccess::newSystem(new CHostSystemImpl));

    CInternalSystem& system = *owned;
    // Declared after the owning pointer, so the list is destroyed before the system is deleted.
    CInternalSystem::CameraList cameras;
    EXPECT_TRUE(system.discovery(cameras, 3));
    unsetenv("LENSMARK_CLPROTOCOL_CONFIG");

    int perType[3] = {0, 0, 0};
    for (auto const& camera : cameras) {
        int const type = camera->getInterfaceType();
        // Checked before the type is used as an index into the three counters.
        ASSERT_TRUE(type >= 0 && type < 3);
        ++perType[type];
        CInternalCameraInfoBase info(camera);
        Corvane::Vedov::CString serial;
        EXPECT_TRUE(info.getSerialNum(serial)) << type;
        if (type == 0) {
            CInternalGigECameraInfo gige(camera);
            Corvane::Vedov::CString ip;
            EXPECT_TRUE(gige.getIpAddress(ip));
            EXPECT_EQ(std::string(ip.c_str()), env("GVCAMSIM_IP"));
            // The card is looked up from the camera; the same string is then refilled, now holding
            // the host's address instead of the camera's.
            auto card = system.getGigEInterfaceInfoByCamera(camera);
            ASSERT_TRUE(card);
            EXPECT_TRUE(card->getIpAddress(ip));
            EXPECT_EQ(std::string(ip.c_str()), env("GVCAMSIM_HOST_IP"));
        } else if (type == 1) {
            EXPECT_STREQ(serial.c_str(), "USB-1");
            CInternalUsbCameraInfo usb(camera);
            Corvane::Vedov::TVector<Corvane::Vedov::CString> speeds;
            EXPECT_TRUE(usb.getSpeedSupportType(speeds));
            ASSERT_EQ(speeds.size(), 4u);
            std::string list;
            // The comma after each entry keeps empty ones visible in the joined text.
            for (auto const* s = speeds.begin(); s != speeds.end(); ++s)
                list += std::string(s->c_str()) + ",";
            EXPECT_EQ(list, ",,High,Super,");
        } else {
            auto port = system.getCLInterfaceInfoByCamera(camera);
            ASSERT_TRUE(port);
            Corvane::Vedov::CString portId;
            EXPECT_TRUE(port->getPortId(portId));
            EXPECT_STREQ(portId.c_str(), "Fixture#COM7");
        }
    }
    EXPECT_EQ(perType[0], 1);
    EXPECT_EQ(perType[1], 1);
    EXPECT_EQ(perType[2], 1);
}

// Through the SDK's own process-wide system, beside two gvcamsim cameras on
// one card (testsupport/gige/more_cameras.sh), the USB camera and the Camera Link one.
TEST_F(EndToEnd, TheSystemListsSeveralCamerasOnceAndTwoShareACard)
{
    if (env("GVCAMSIM2_IP").empty())
        GTEST_SKIP() << "runs beside two gvcamsim cameras (testsupport/gige/more_cameras.sh 1)";
    using namespace Corvane::GenIVoz;
    using Corvane::Memory::TSharedPtr;
    U3VTest::SSimCameraIdentity id;
    id.model = "SimModel";
    id.serial = "USB-1";
    plug(root, 1, id);
    std::string const config = env("GVCAMSIM_DIR") + "/clprotocol.cfg";
    {
        std::ofstream out(config.c_str());
        out << "port Fixture#COM7\ntemplate " << CLFIXTURE_DIR << "#" << CLFIXTURE_FILE << "#FIXTURE\n";
    }
    setenv("LENSMARK_CLPROTOCOL_CONFIG", config.c_str(), 1);
    ClSerial::simulatedCamera("Fixture#COM7").reset();

    // This instance is shared by the process, so the test neither creates nor deletes it.
    CSystem& system = CSystem::getInstance();
    Corvane::Vedov::TVector<TSharedPtr<ICamera>> first, second;
    ASSERT_TRUE(system.discovery(first, CSystem::typeAll));
    ASSERT_TRUE(system.discovery(second, CSystem::typeAll));
    unsetenv("LENSMARK_CLPROTOCOL_CONFIG");

    std::string listed;
    for (auto const* c = first.begin(); c != first.end(); ++c)
        listed += std::string((*c)->getKey()) + " ";
    // Two GigE Vision cameras, one USB and one Camera Link; the joined keys show what was found if
    // the count is off.
    ASSERT_EQ(first.size(), 4u) << listed;
    // Equal sizes make it valid to index both lists with one counter below.
    ASSERT_EQ(second.size(), first.size());
    int perType[3] = {0, 0, 0};
    std::set<std::string> keys, addresses;
    std::vector<TSharedPtr<ICamera>> gige;
    for (std::size_t i = 0; i < first.size(); ++i) {
        std::string const key = first[i]->getKey();
        // insert() returns false in second for a key already present, so a camera listed twice
        // fails here.
        EXPECT_TRUE(keys.insert(key).second) << key;
        // The same order each time, new objects over the same cameras.
        EXPECT_EQ(std::string(second[i]->getKey()), key);
        EXPECT_NE(second[i].get(), first[i].get());
        // Lookup by key must yield the object from the latest discovery, not the one from the
        // first.
        EXPECT_EQ(system.getCameraPtr(key.c_str()).get(), second[i].get());
        int const type = second[i]->getType();
        ASSERT_TRUE(type >= 0 && type < 3) << key;
        ++perType[type];
        if (type == CInternalCamera::cameraGigE) {
            gige.push_back(second[i]);
            addresses.insert(IGigECamera::getInstance(second[i])->getIpAddress().c_str());
        }
    }
    EXPECT_EQ(perType[0], 2);
    EXPECT_EQ(perType[1], 1);
    EXPECT_EQ(perType[2], 1);
    // Comparing sets ignores the order in which the two cameras were listed.
    EXPECT_EQ(addresses, (std::set<std::string>{env("GVCAMSIM_IP"), env("GVCAMSIM2_IP")}));

    ASSERT_EQ(gige.size(), 2u);
    TSharedPtr<IGigEInterface> a = IGigEInterface::getInstance(gige[0]);
    TSharedPtr<IGigEInterface> b = IGigEInterface::getInstance(gige[1]);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    // Each camera gets an interface object of its own, though the properties compared next must
    // match because both describe one card.
    EXPECT_NE(a.get(), b.get());
    EXPECT_STREQ(a->getIpAddress().c_str(), env("GVCAMSIM_HOST_IP").c_str());
    EXPECT_STREQ(a->getIpAddress().c_str(), b->getIpAddress().c_str());
    EXPECT_STREQ(a->getDescription().c_str(), b->getDescription().c_str());
    EXPECT_STREQ(a->getMacAddress().c_str(), b->getMacAddress().c_str());
    EXPECT_STREQ(a->getSubnetMask().c_str(), b->getSubnetMask().c_str());
}

}  // namespace e2e_test
