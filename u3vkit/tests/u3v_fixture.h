/*
 * Builds a simulated USB host with one controller and its root hub for each test, puts it behind
 * the library's device access, and reaches interfaces and devices through the component factories.
 * Set-up installs the world and tear-down withdraws it, so code that talks to the library has to
 * run between the two. A camera is plugged into a hub first, then discovered through an interface,
 * then created as a device from the discovered record and connected. Free helpers keep reported
 * stream events and read metadata for the assertions.
 */
#pragma once

// A simulated USB3 Vision world installed in the library for one test,
// and the factories as the camera SDK reaches them.

#include "GenTL/TLInterfaces.h"
#include "platform/drivers/u3v/SimU3V.h"
#include "u3vkit/U3VDriver.h"

#include "Component/ComponentHelper.h"
#include "Component/Factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace U3VTest {

using namespace Corvane;
using namespace Corvane::VQGenTL;
using namespace Corvane::SimU3V;
using Component::TComPtr;

inline char const* hostPath(char const* suffix = "3&11583659&0&A0")
{
    // The returned pointer looks into this static string, so the next call overwrites what an
    // earlier pointer showed.
    static std::string path;
    path = std::string("\\\\?\\pci#ven_8086&dev_a12f&subsys_72708086&rev_31#") + suffix +
           "#{3abf6f2d-71c4-462a-8a92-1e6861e6af27}";
    return path.c_str();
}

template <class Factory>
Factory* factory(char const* interfaceId)
{
    // Initialising here lets a test ask for any factory first. The cast below gives null when the
    // lookup finds nothing or an object of another type.
    initU3vkitComponentLibrary();
    Component::IClient* client = nullptr;
    Component::IFactoryUnknown* f = Component::Detail::CComponentHelper::getComponentFactory(
        interfaceId, Component::ClassID("U3vkit"), Vedov::CString(""), client);
    return dynamic_cast<Factory*>(f);
}

template <class T>
TComPtr<T> hold(T* object)
{
    return TComPtr<T>(object, nullptr);
}

class SimWorld : public ::testing::Test {
public:
    CSimUsbWorld world;
    std::shared_ptr<SSimHub> root;
    // Numbers the driver keys, so that two cameras plugged in one test never share a key.
    int nextKey = 0;

    void SetUp() override
    {
        root = world.addHub("USB#ROOT_HUB30#4&1", 4);
        SSimHostController controller;
        controller.path = hostPath();
        controller.driverKey = "{36fc9e60}\\0001";
        controller.rootHub = root;
        world.controllers.push_back(controller);
        // Installed last, when the controller and its root hub are already in the world.
        setU3VAccess(&world, &world);
    }
    // The access was given as plain pointers to a member, so it is withdrawn before that member is
    // destroyed.
    void TearDown() override { setU3VAccess(nullptr, nullptr); }

    // A camera on a hub's port, with its driver device.
    std::shared_ptr<CSimCamera> plug(std::shared_ptr<SSimHub> const& hub, unsigned int port,
                                     SSimCameraIdentity const& id = SSimCameraIdentity(),
                                     std::vector<std::uint16_t> const& languages = {0x0409})
    {
        auto device = makeCameraDevice(id, languages);
        device->driverKey = "{88bae032}\\000" + std::to_string(nextKey++);
        // Ports count from 1: port 1 is element 0, and port 0 would index outside the list.
        hub->ports[port - 1].device = device;
        auto camera = std::make_shared<CSimCamera>();
        SSimDriverDevice driver;
        driver.instanceId = "USB\\VID_5E4B&PID_0001\\" + id.u3vSerial;
        driver.busAddress = port;
        // The same key stands on the device at the port and on the driver's entry, which ties the
        // two descriptions of one camera together.
        driver.driverKey = device->driverKey;
        driver.camera = camera;
        world.driverDevices.push_back(driver);
        return camera;
    }

    CTLInfo controllerRecord()
    {
        CTLInfo info;
        info.addMeta("Description", "Sim xHCI");
        info.addMeta("Vendor ID", "0x8086");
        info.addMeta("Device ID", "0xA12F");
        return info;
    }

    TComPtr<ITLInterface> discoveredInterface(std::vector<CTLInfo>& devices)
    {
        auto* f = factory<ITLInterface::IFactory>(ITLInterface::interfaceId());
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_NE(f, nullptr);
        TComPtr<ITLInterface> itf = hold(f->create(controllerRecord()));
        EXPECT_TRUE(itf->discoveryDeviceList());
        devices.clear();
        itf->getDeviceList(devices);
        return itf;
    }

    TComPtr<ITLDevice> makeDevice(TComPtr<ITLInterface> const& itf, CTLInfo const& info)
    {
        auto* f = factory<ITLDevice::IFactory>(ITLDevice::interfaceId());
        return hold(f->create(info, itf));
    }

    // One camera, discovered and connected.
    TComPtr<ITLDevice> connected(std::shared_ptr<CSimCamera>& camera, TComPtr<ITLInterface>& itf)
    {
        // The camera has to be on its port before discovery runs, or the list stays empty and
        // at(0) throws.
        camera = plug(root, 1);
        std::vector<CTLInfo> devices;
        itf = discoveredInterface(devices);
        EXPECT_EQ(devices.size(), 1u);
        TComPtr<ITLDevice> device = makeDevice(itf, devices.at(0));
        EXPECT_TRUE(device->connect());
        return device;
    }
};

// The stream events a driver client reported through its callback.
struct Seen {
    int calls = 0;
    SU3VStreamEvent event{};
};

inline void remember(U3V_HANDLE, SU3VStreamEvent const* event, void* context)
{
    Seen* seen = static_cast<Seen*>(context);
    ++seen->calls;
    // Copied by value, so the test can look at the event after the callback has returned.
    seen->event = *event;
}

inline std::string meta(CTLInfo const& info, char const* name)
{
    std::string value;
    info.getMetaValue(name, value);
    return value;
}

}  // namespace U3VTest
