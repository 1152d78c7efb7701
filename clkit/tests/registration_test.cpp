// The Camera Link library's factories in the component registry.

#include "clkit/CLInterface.h"
#include "clkit_test_util.h"

#include "Component/ComPtr.h"
#include "Component/ComponentHelper.h"
#include "Component/Factory.h"
#include "Vedov/SystemCall.h"

#include <gtest/gtest.h>

using namespace Corvane;
using namespace Corvane::VQGenTL;

extern "C" void initClkitComponentLibrary();

namespace {

// Looks a factory up by interface id under the class id "Clkit"; null means that none is
// registered, which the test uses to show what the library leaves out.
Component::IFactoryUnknown* factory(char const* interfaceId)
{
    Component::IClient* client = nullptr;
    return Component::Detail::CComponentHelper::getComponentFactory(interfaceId, Component::ClassID("Clkit"),
                                                                    Vedov::CString(""), client);
}

}  // namespace

// Checks which factories the library registers and how each one hands out objects: one shared
// system, one interface per distinct record, and a new device for each create call.
TEST(ClkitRegistration, ThreeFactoriesUnderClkit)
{
    initClkitComponentLibrary();
    // The second call must be harmless, since other tests call this before every lookup.
    initClkitComponentLibrary();
    for (char const* id : {"VQGenTL::System", "VQGenTL::Interface", "VQGenTL::Device"}) {
        Component::IFactoryUnknown* found = factory(id);
        ASSERT_NE(nullptr, found) << id;
        EXPECT_STREQ("Clkit", found->getClassID()) << id;
    }
    // Streams and frame buffers have no Camera Link factory, so these lookups must find nothing.
    EXPECT_EQ(nullptr, factory("VQGenTL::Stream"));
    EXPECT_EQ(nullptr, factory("VQGenTL::FrameBuffer"));

    // No CLProtocol configuration: no modules, and the system starts.
    auto* systems = dynamic_cast<ITLSystem::IFactory*>(factory(ITLSystem::interfaceId()));
    ASSERT_NE(nullptr, systems);
    EXPECT_STREQ("Clkit", systems->getClassID());
    ITLSystem* system = systems->create();
    // Both calls return the same object, so there is one system to start and stop. It is kept as a
    // plain pointer here, unlike the interfaces and devices below.
    EXPECT_EQ(system, systems->create());
    EXPECT_STREQ("ClkitSystem", system->getVersion().name);
    EXPECT_TRUE(system->initSystem());
    EXPECT_TRUE(system->unInitSystem());
    // Cleared so that the not-implemented code checked next must come from rev_func30.
    Vedov::setLastError(0);
    EXPECT_FALSE(system->rev_func30());
    EXPECT_EQ(Component::errNotImplemented, static_cast<unsigned int>(Vedov::getLastError()));

    auto* interfaces = dynamic_cast<ITLInterface::IFactory*>(factory(ITLInterface::interfaceId()));
    ASSERT_NE(nullptr, interfaces);
    // a and b hold the same two entries in opposite order, and c differs from them only in its
    // port id.
    CTLInfo a, b, c;
    a.addMeta("Port ID", "Fixture#COM4");
    a.addMeta("Vendor Name", "Fixture");
    b.addMeta("Vendor Name", "Fixture");
    b.addMeta("Port ID", "Fixture#COM4");
    c.addMeta("Port ID", "Fixture#COM5");
    c.addMeta("Vendor Name", "Fixture");
    Component::TComPtr<ITLInterface> first(interfaces->create(a), nullptr);
    Component::TComPtr<ITLInterface> same(interfaces->create(b), nullptr);
    Component::TComPtr<ITLInterface> other(interfaces->create(c), nullptr);
    // The order of entries does not matter when an existing interface is looked up: b finds the
    // one made for a, while COM5 gets its own.
    EXPECT_EQ(first.get(), same.get());
    EXPECT_NE(first.get(), other.get());

    auto* devices = dynamic_cast<ITLDevice::IFactory*>(factory(ITLDevice::interfaceId()));
    ASSERT_NE(nullptr, devices);
    Component::TComPtr<ITLDevice> d1(devices->create(CTLInfo(), first), nullptr);
    Component::TComPtr<ITLDevice> d2(devices->create(CTLInfo(), first), nullptr);
    // Devices are not shared like interfaces: two equal, empty records under one parent still give
    // two objects.
    EXPECT_NE(d1.get(), d2.get());
    // An empty record can create a device, but connecting it fails because the record names
    // neither a port nor a camera.
    EXPECT_FALSE(d1->connect());
}
