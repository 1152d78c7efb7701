// The scan of simulated USB trees: which cameras are found, in which
// order, what their records say, and which driver device each one gets.

#include "u3vkit/U3VInterface.h"
#include "u3v_fixture.h"

#include <functional>

using namespace U3VTest;

namespace {

// The empty class gives this suite its own name. Each test starts from the simulated world with
// one controller, whose root hub is `root`. `plug` takes port numbers from 1, while `ports` is
// indexed from 0, so `plug(t.root, 1, ...)` fills `ports[0]`.
class U3VTopologyTest : public SimWorld {};

// `build` changes the fixture it is given, so a tree may add hubs, controllers or faults.
// `expected` has one entry per camera, in the order of discovery; a listed camera without an entry
// fails the case.
struct TreeCase {
    char const* name;
    std::function<void(U3VTopologyTest&)> build;
    // Model name, then key and value pairs checked in that record.
    std::vector<std::vector<std::string>> expected;
};

}  // namespace

TEST_F(U3VTopologyTest, TreesGiveTheirCamerasAndTexts)
{
    auto id = [](char const* model, char const* serial) {
        SSimCameraIdentity identity;
        identity.model = model;
        identity.u3vSerial = serial;
        return identity;
    };
    // The lambdas capture `id` by reference and run inside this test, while it is still alive.
    std::vector<TreeCase> cases = {
        {"two controllers with equal ids: the last one is scanned",
         [&](U3VTopologyTest& t) {
             // Both controllers have a camera, so the single expected record shows which one was
             // scanned. The second controller keeps its default ids, which makes it equal to the
             // first in a search by id.
             auto other = t.world.addHub("USB#ROOT_HUB30#9&9", 2);
             t.plug(t.root, 1, id("First", "S1"));
             t.plug(other, 2, id("Second", "S2"));
             SSimHostController second;
             second.path = hostPath("9&9&0&B0");
             second.rootHub = other;
             t.world.controllers.push_back(second);
         },
         {{"Second"}}},
        {"a camera behind two hub levels sits at its root port's place",
         [&](U3VTopologyTest& t) {
             // The cameras are plugged in as Deep, Port1, Port3 on purpose: the expected order
             // then has to come from the ports. Deep is reached through root port 2, so it falls
             // between root ports 1 and 3.
             auto hub1 = t.world.addHub("USB#HUB1", 4);
             auto hub2 = t.world.addHub("USB#HUB2", 4);
             t.root->ports[1].hub = hub1;
             hub1->ports[2].hub = hub2;
             t.plug(hub2, 4, id("Deep", "S2"));
             t.plug(t.root, 1, id("Port1", "S1"));
             t.plug(t.root, 3, id("Port3", "S3"));
         },
         {{"Port1"}, {"Deep"}, {"Port3"}}},
        {"version bytes and super-speed power",
         [&](U3VTopologyTest& t) {
             SSimCameraIdentity a = id("A", "S1");
             SSimCameraIdentity b = id("B", "S2");
             // The text is built from the highest byte down, with the point before the last two:
             // 1, 1, point, 0, 0 gives "11.00". A zero in the top byte is dropped, which is why
             // camera A shows "1.00".
             std::uint8_t const bytes[4] = {0, 0, 1, 1};
             std::copy(bytes, bytes + 4, b.u3v);
             t.plug(t.root, 1, a);
             t.plug(t.root, 2, b);
         },
         {{"A", "GenCP Version", "1.00", "U3V Version", "1.00", "Max Power", "896 mA", "Speed", "Super"},
          {"B", "U3V Version", "11.00"}}},
        {"high speed quarters the power; speed 4 is unknown",
         [&](U3VTopologyTest& t) {
             t.plug(t.root, 1, id("High", "S1"));
             // A configuration states its power in units of 8 mA at super speed and 2 mA
             // otherwise. The same raw value of 112 therefore reads 896 mA for a super-speed
             // camera and 224 mA here. An unknown speed takes the 2 mA unit too.
             t.root->ports[0].device->superSpeedOperating = false;
             t.plug(t.root, 2, id("Odd", "S2"));
             t.root->ports[1].device->speed = 4;
         },
         {{"High", "Max Power", "224 mA", "Speed", "High"}, {"Odd", "Speed", "Unknown", "Max Power", "224 mA"}}},
        {"strings in two languages: the last language wins",
         [&](U3VTopologyTest& t) {
             // String 6 supplies the model, and both languages are given a text for it. The texts
             // are read in the order of this list, so 0x0804 replaces what 0x0409 gave. Neither
             // result is "Cam", since both entries are overwritten below.
             t.plug(t.root, 1, id("Cam", "S1"), {0x0409, 0x0804});
             auto& strings = t.root->ports[0].device->strings;
             strings[{6, 0x0409}] = "English";
             strings[{6, 0x0804}] = "Chinese";
         },
         {{"Chinese", "U3V Serial Number", "S1", "Serial Number", "USB0001"}}},
        {"a descriptor of wrong length ends the walk: no texts, not listed",
         [&](U3VTopologyTest& t) {
             t.plug(t.root, 1, id("Broken", "S1"));
             auto& c = t.root->ports[0].device->configuration;
             // The offset skips the 9-byte configuration descriptor and an 8-byte one after it.
             // The walk stops here, before the device info, and without that the camera is not
             // listed. The second camera shows that the scan itself goes on.
             c[9 + 8] = 10;  // the first interface descriptor claims 10 bytes
             t.plug(t.root, 2, id("Whole", "S2"));
         },
         {{"Whole"}}},
        {"the basic connection form gives full speed",
         [&](U3VTopologyTest& t) {
             t.plug(t.root, 1, id("Basic", "S1"));
             // The camera stays in the list with a valid configuration when the extended query
             // fails. What is lost is the exact speed: the same camera reads "Super" in the
             // extended form.
             t.root->ports[0].device->extendedFormFails = true;
         },
         {{"Basic", "Speed", "Full", "Configuration Valid", "True"}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one world, so the previous tree is removed before the next is built.
        // This must come before `build`, because `plug` adds driver devices. Resizing to one drops
        // a second controller but keeps the fixture's own, and resetting the root ports unhooks
        // any hubs.
        world.driverDevices.clear();
        world.controllers.resize(1);
        for (auto& port : root->ports)
            port = SSimPort();
        c.build(*this);
        std::vector<CTLInfo> devices;
        TComPtr<ITLInterface> itf = discoveredInterface(devices);
        // This has to be an assertion that stops the test, since the loop below indexes `expected`
        // by device. A wrong count therefore also skips the remaining cases.
        ASSERT_EQ(devices.size(), c.expected.size());
        for (std::size_t i = 0; i < devices.size(); ++i) {
            std::vector<std::string> const& want = c.expected[i];
            EXPECT_EQ(meta(devices[i], "Model"), want[0]);
            // Entry 0 is the model, so pairs begin at 1: nine entries give k = 1, 3, 5 and 7. A
            // lone model gives no rounds, and a key without a value would be passed over.
            for (std::size_t k = 1; k + 1 < want.size(); k += 2)
                EXPECT_EQ(meta(devices[i], want[k].c_str()), want[k + 1]) << want[k];
            EXPECT_EQ(meta(devices[i], "Driver Installed"), "True");
            EXPECT_EQ(meta(devices[i], "Interface Name"), "Sim xHCI");
        }
    }
}

TEST_F(U3VTopologyTest, RecordKeysComeInTheirOrder)
{
    plug(root, 1);
    std::vector<CTLInfo> devices;
    TComPtr<ITLInterface> itf = discoveredInterface(devices);
    ASSERT_EQ(devices.size(), 1u);
    std::vector<std::string> names;
    devices[0].getMetaNames(names);
    // The whole list is compared, so a key that is added, dropped, renamed or moved in the record
    // fails the test.
    std::vector<std::string> const order = {"Vendor",
                                            "Model",
                                            "Version",
                                            "Manufacture Info",
                                            "Serial Number",
                                            "User Defined Name",
                                            "Configuration Valid",
                                            "GenCP Version",
                                            "U3V Version",
                                            "Device GUID",
                                            "Family Name",
                                            "U3V Serial Number",
                                            "Low Speed Support",
                                            "Full Speed Support",
                                            "High Speed Support",
                                            "Super Speed Support",
                                            "Speed",
                                            "Max Power",
                                            "Driver Installed",
                                            "Interface Name"};
    EXPECT_EQ(names, order);
    EXPECT_EQ(meta(devices[0], "Low Speed Support"), "False");
    EXPECT_EQ(meta(devices[0], "High Speed Support"), "True");
    EXPECT_EQ(meta(devices[0], "Vendor"), "Corvane");
    EXPECT_EQ(meta(devices[0], "Device GUID"), "GUID0001");
}

TEST_F(U3VTopologyTest, CamerasOnPortOneOfTwoHubsEachGetTheirOwnDriverDevice)
{
    // Both cameras sit on port 1 of their hubs and so share a bus address. The port's driver key
    // is what tells their driver devices apart.
    auto hubA = world.addHub("USB#HUBA", 2);
    auto hubB = world.addHub("USB#HUBB", 2);
    root->ports[0].hub = hubA;
    root->ports[1].hub = hubB;
    SSimCameraIdentity a, b;
    a.u3vSerial = "SA";
    b.u3vSerial = "SB";
    plug(hubA, 1, a);
    plug(hubB, 1, b);
    CU3VTopology topology;
    ASSERT_TRUE(topology.discover(0x8086, 0xA12F));
    std::vector<SU3VDeviceRecord> records;
    ASSERT_EQ(topology.getDeviceRecords(records), 2u);
    // `plug` appends one driver device per camera, so index 0 belongs to `a` and index 1 to `b`.
    // The records follow the root ports, which gives the same order.
    EXPECT_EQ(records[0].deviceInstanceId, world.driverDevices[0].instanceId);
    EXPECT_EQ(records[1].deviceInstanceId, world.driverDevices[1].instanceId);

    // Without the port's key only the bus address is left to go by.
    hubB->ports[0].device->driverKeyReadable = false;
    // The records come from the last scan, so the changed port has no effect until `discover` runs
    // again. The count of 2 also shows that neither the new scan nor the refilled vector adds to
    // the old records.
    ASSERT_TRUE(topology.discover(0x8086, 0xA12F));
    topology.getDeviceRecords(records);
    ASSERT_EQ(records.size(), 2u);
    // Both driver devices match address 1, and the first in the list is taken, so camera `b` now
    // gets the device of `a`.
    EXPECT_EQ(records[1].deviceInstanceId, world.driverDevices[0].instanceId);
}

TEST_F(U3VTopologyTest, MissingControllerOrDriverIsReported)
{
    plug(root, 1);
    // Clearing after `plug` leaves the camera on the bus without a driver device. It is still
    // listed, and just the "Driver Installed" entry changes.
    world.driverDevices.clear();
    std::vector<CTLInfo> devices;
    TComPtr<ITLInterface> itf = discoveredInterface(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(meta(devices[0], "Driver Installed"), "False");

    CU3VTopology topology;
    // The ids are tried first, while the controller can still be opened, so this failure comes
    // from the unmatched device id alone. The next call has the right ids and fails on opening.
    EXPECT_FALSE(topology.discover(0x8086, 0x1234));
    world.controllers[0].openable = false;
    EXPECT_FALSE(topology.discover(0x8086, 0xA12F));

    // Without vendor and device ids there is no controller to look for, so discovery fails. The
    // name still works because it is taken from the description.
    CTLInfo noIds;
    noIds.addMeta("Description", "x");
    auto* f = factory<ITLInterface::IFactory>(ITLInterface::interfaceId());
    TComPtr<ITLInterface> bare = hold(f->create(noIds));
    EXPECT_FALSE(bare->discoveryDeviceList());
    EXPECT_EQ(bare->getName(), "x");
}

TEST(U3VDescriptorWalk, LengthsAndEndsAsTheWalkSeesThem)
{
    // Byte 0 is the length and bytes 3 to 6 and 7 to 10 are the two versions. String indices start
    // at byte 11, so `stringIndex[6]` is byte 17, which holds 10. The last byte is the speed
    // support.
    std::vector<std::uint8_t> info = {20, 0x24, 1, 0, 0, 1, 0, 0, 0, 1, 0, 4, 5, 6, 7, 8, 9, 10, 0, 0x0E};
    // The total length in bytes 2 and 3 is left at 0, yet the device info behind it is found: the
    // walk is bounded by the size passed in. The last byte, 50, is returned raw, not in mA.
    std::vector<std::uint8_t> config = {9, 2, 0, 0, 1, 1, 0, 0x80, 50};
    struct Case {
        char const* name;
        std::vector<std::uint8_t> data;
        bool deviceInfo;
        std::uint8_t maxPower;
    } cases[] = {
        {"configuration then device info", {}, true, 50},
        {"an endpoint of wrong length ends the walk before the info", {}, false, 50},
        {"a descriptor running past the end", {}, false, 50},
        {"a zero length stops", {}, false, 50},
        {"unknown descriptors are stepped over", {}, true, 50},
        {"a device info of 19 bytes is refused", {}, false, 50},
    };
    cases[0].data = config;
    cases[0].data.insert(cases[0].data.end(), info.begin(), info.end());
    cases[1].data = config;
    // These 6 bytes agree with their own length, but an endpoint descriptor has 7. For a known
    // type the size must fit, or the walk ends.
    cases[1].data.insert(cases[1].data.end(), {6, 5, 0x81, 2, 0, 4});
    cases[1].data.insert(cases[1].data.end(), info.begin(), info.end());
    cases[2].data = config;
    // The info claims 20 bytes while 12 are left.
    cases[2].data.insert(cases[2].data.end(), info.begin(), info.begin() + 12);
    cases[3].data = config;
    // A zero length gives no step forward, so the walk has to stop rather than loop.
    cases[3].data.insert(cases[3].data.end(), {0, 0, 0});
    cases[3].data.insert(cases[3].data.end(), info.begin(), info.end());
    cases[4].data = config;
    // Type 0x77 is not known, so its length of 5 is trusted and leads to the device info.
    cases[4].data.insert(cases[4].data.end(), {5, 0x77, 1, 2, 3});
    cases[4].data.insert(cases[4].data.end(), info.begin(), info.end());
    cases[5].data = config;
    cases[5].data.insert(cases[5].data.end(), info.begin(), info.end());
    // Index 9 is the first byte after the configuration, the length of the device info.
    cases[5].data[9] = 19;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        CU3VDescriptorWalk::SResult r = CU3VDescriptorWalk::walk(c.data.data(), c.data.size());
        // The configuration comes first in each case, so its values survive whatever ends the walk
        // later.
        EXPECT_TRUE(r.haveConfiguration);
        EXPECT_EQ(r.maxPower, c.maxPower);
        EXPECT_EQ(r.haveDeviceInfo, c.deviceInfo);
        if (c.deviceInfo) {
            EXPECT_EQ(r.speedSupport, 0x0E);
            EXPECT_EQ(r.stringIndex[6], 10);
            EXPECT_EQ(u3vVersionText(r.genCP), "1.00");
        }
    }
}

TEST(U3VTopologyText, PathsStringsAndVersions)
{
    unsigned int vendor = 0, device = 0;
    // The ids are hexadecimal and the match ignores case; the upper-case path with backslashes
    // below is accepted as well.
    EXPECT_TRUE(u3vHostControllerIds("\\\\?\\pci#ven_1b21&dev_1242&subsys_0#x#{guid}", vendor, device));
    EXPECT_EQ(vendor, 0x1B21u);
    EXPECT_EQ(device, 0x1242u);
    // The first four characters are the path's own prefix, whatever they are.
    EXPECT_FALSE(u3vHostControllerIds("pci#ven_8086&dev_a12f", vendor, device));
    EXPECT_TRUE(u3vHostControllerIds("\\\\.\\PCI\\VEN_8086&DEV_A12F\\3", vendor, device));
    EXPECT_EQ(device, 0xA12Fu);
    EXPECT_FALSE(u3vHostControllerIds("\\\\?\\usb#vid_8086&pid_a12f", vendor, device));

    std::string text;
    // The length counts the two header bytes, so 6 leaves 4 bytes, or two UTF-16 units.
    EXPECT_TRUE(u3vStringDescriptor({6, 3, 'O', 0, 'K', 0}, text));
    EXPECT_EQ(text, "OK");
    EXPECT_FALSE(u3vStringDescriptor({6, 4, 'O', 0, 'K', 0}, text));  // not a string
    EXPECT_FALSE(u3vStringDescriptor({5, 3, 'O', 0, 'K'}, text));     // odd length
    EXPECT_FALSE(u3vStringDescriptor({8, 3, 'O', 0, 'K', 0}, text));  // longer than answered
    // 254 is the largest even length a byte can hold: 2 header bytes and 126 units of 2 bytes.
    std::vector<std::uint8_t> longText = {254, 3};
    for (int i = 0; i < 126; ++i)
        longText.insert(longText.end(), {'a', 0});
    EXPECT_TRUE(u3vStringDescriptor(longText, text));
    EXPECT_EQ(text.size(), 126u);

    std::uint8_t const b[4] = {9, 8, 7, 0};
    // The digits are bytes 2, 1 and 0, giving 7, point, 8, 9; the zero in byte 3 is left out.
    EXPECT_EQ(u3vVersionText(b), "7.89");
}
