// The camera registry over fake transports: which cameras a discovery
// gives and in which order, which objects survive a second discovery, and
// what a request for one bus leaves of the others.

#include "infrakit/tests/log_lines.h"
#include "sdk_world.h"

namespace registry_test {

using namespace SdkWorld;
using Corvane::GenIVoz::CInternalCamera;
using Corvane::GenIVoz::CInternalSystem;
typedef CInternalSystem::Impl::CameraList CameraList;

namespace {

class Registry : public FakeTransports {
public:
    // A member of the derived fixture is destroyed before the base's world, so the host lets go of
    // its devices before the world waits for them to be gone.
    FakeHost host;

    // Keys in list order, as "vendor:serial", so a comparison checks the order along with the
    // contents.
    std::vector<std::string> keys(CameraList const& cameras)
    {
        std::vector<std::string> out;
        for (auto const& c : cameras)
            out.push_back(c->getKey().c_str());
        return out;
    }
    // Type 0 goes with the host's cards, 1 with its controllers and 2 with its ports. The result
    // pointer is for tests that check the outcome of the discovery itself.
    CameraList discover(int type, bool* result = nullptr)
    {
        CameraList cameras;
        bool const found = host.discovery(type, cameras);
        // Runs after a failed discovery too, so the tests see the registry in the same phase
        // whatever the outcome.
        host.swapLists();
        if (result)
            *result = found;
        return cameras;
    }
};

}  // namespace

TEST_F(Registry, CamerasOfAnInterfaceComeOutRepeatsFirstThenBySerial)
{
    host.cards = {card("02:00:00:00:00:01", "10.0.0.1")};
    world.add("02:00:00:00:00:01", "VB", camera("V", "B"));
    world.add("02:00:00:00:00:01", "VA", camera("V", "A"));
    world.add("02:00:00:00:00:01", "WA", camera("W", "A"));
    // Wired as V:B, V:A, W:A. W:A has the serial A that V:A already brought, so it comes out first
    // as the repeat; the other two follow by serial, A before B.
    EXPECT_EQ(keys(discover(0)), (std::vector<std::string>{"W:A", "V:A", "V:B"}));
}

TEST_F(Registry, FoundAgainKeepsIdentityAndUnpluggedLeaves)
{
    LogLines log(4);
    host.cards = {card("02:00:00:00:00:01", "10.0.0.1")};
    world.add("02:00:00:00:00:01", "A", camera("V", "A"));
    world.add("02:00:00:00:00:01", "B", camera("V", "B"));
    CameraList first = discover(0);
    ASSERT_EQ(first.size(), 2u);
    // The list is ordered by serial, so entry 1 is V:B, the camera that is about to be unplugged.
    Corvane::Memory::TSharedPtr<CInternalCamera> held = first[1];
    EXPECT_EQ(world.alive.load(), 2);

    // Unplugging changes the wiring alone. The state of B stays in the world, so an object that
    // still refers to it stays valid.
    world.wiring["02:00:00:00:00:01"] = {"A"};
    CameraList second = discover(0);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].get(), first[0].get());
    // Drops the first list's references, so that the one in held is the test's last hold on V:B.
    first = CameraList();

    Corvane::Memory::TSharedPtr<CInternalCamera> found;
    EXPECT_FALSE(host.getCamera("V:B", found));
    EXPECT_TRUE(log.contains("Get camera failed, TLDevice already not exist! CameraKey[V:B]"));
    // The held camera lives on without its device.
    EXPECT_EQ(world.alive.load(), 1);
    // The key comes from the device, so a camera that has lost its device answers with an empty
    // one and logs the reason.
    EXPECT_EQ(std::string(held->getKey().c_str()), "");
    EXPECT_TRUE(log.contains("The camera could not be found..."));
    EXPECT_TRUE(host.getCamera("V:A", found));
    EXPECT_EQ(found.get(), second[0].get());
}

TEST_F(Registry, ChangedUnconnectedDeviceIsBuiltAnewConnectedOneKept)
{
    host.cards = {card("02:00:00:00:00:01", "10.0.0.1")};
    // The reference stays good through the test because the states live in a std::map, which does
    // not move its elements.
    DeviceState& a = world.add("02:00:00:00:00:01", "A", camera("V", "A"));
    CameraList first = discover(0);
    // Alters the model text but not vendor or serial: the key is still V:A while the listed record
    // differs from the one the existing device was made with.
    a.info = camera("V", "A", "changed");
    CameraList second = discover(0);
    ASSERT_EQ(second.size(), 1u);
    // The first list still holds the old camera, so the new one can't have been given the same
    // address by chance.
    EXPECT_NE(second[0].get(), first[0].get());
    // Set straight in the state, without a connect call. From here a changed record must not
    // replace the camera, since that would cut off a connection in use.
    a.connected = true;
    a.info = camera("V", "A", "changed again");
    CameraList third = discover(0);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].get(), second[0].get());
}

TEST_F(Registry, SameCameraOnTwoCardsIsListedOnceThroughTheFirst)
{
    LogLines log(4);
    host.cards = {card("02:00:00:00:00:01", "10.0.0.1"), card("02:00:00:00:00:02", "10.0.1.1")};
    world.add("02:00:00:00:00:01", "A", camera("V", "A"));
    // Wires the existing device to the second card without a new state, so both cards list the
    // same record.
    world.wiring["02:00:00:00:00:02"] = {"A"};
    CameraList cameras = discover(0);
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_TRUE(log.contains("Add TLDevice failed, already exist! CameraKey[V:A]"));
    // Asks which card the camera hangs on: the second card's find was refused as a repeat of the
    // key V:A, so the answer must be the first card.
    auto info = host.getGigEInterfaceInfoByCamera(cameras[0]);
    ASSERT_TRUE(info);
    Corvane::Vedov::CString mac;
    EXPECT_TRUE(info->getMacAddress(mac));
    EXPECT_STREQ(mac.c_str(), "02:00:00:00:00:01");
    Corvane::Vedov::TVector<Corvane::Memory::TSharedPtr<Corvane::GenIVoz::CInternalGigEInterfaceInfo>> cards;
    host.getGigEInterfaceInfoList(cards);
    ASSERT_EQ(cards.size(), 2u);
    CameraList onFirst, onSecond;
    EXPECT_TRUE(host.getCameraListByInterface(cards[0], onFirst));
    // The second card is still listed as an interface, but it has no camera of its own, and the
    // request for its cameras returns false.
    EXPECT_FALSE(host.getCameraListByInterface(cards[1], onSecond));
    EXPECT_EQ(onFirst.size(), 1u);
}

TEST_F(Registry, DevicesWithoutVendorOrSerialAreNeverListed)
{
    LogLines log(4);
    host.cards = {card("02:00:00:00:00:01", "10.0.0.1")};
    // A key needs both vendor and serial. Each of these records lacks one half, and each lack has
    // its own log line.
    world.add("02:00:00:00:00:01", "noserial", record({{"Vendor", "V"}, {"Model", "x"}}));
    world.add("02:00:00:00:00:01", "novendor", record({{"Serial Number", "S"}, {"Model", "y"}}));
    EXPECT_EQ(discover(0).size(), 0u);
    EXPECT_TRUE(log.contains("Get serial num failed!"));
    EXPECT_TRUE(log.contains("Get vendor info failed!"));
}

TEST_F(Registry, CardsWithoutUsableAddressGiveNothing)
{
    LogLines log(4);
    // Three ways to have no usable address: all zeros, no address entry at all, and text that does
    // not convert to a number.
    host.cards = {card("02:00:00:00:00:01", "0.0.0.0"), record({{"Description", "d"}, {"MAC", "02:00:00:00:00:02"}}),
                  card("02:00:00:00:00:03", "ten.0.0.1")};
    // Wired to the card with the zero address, so an empty camera list shows that the card was
    // passed over and not just that nothing was plugged in.
    world.add("02:00:00:00:00:01", "A", camera("V", "A"));
    bool result = false;
    EXPECT_EQ(discover(0, &result).size(), 0u);
    // Cards were listed, even if none could be used, so the discovery counts as successful. With
    // no interface listed at all it returns false, as the next test shows.
    EXPECT_TRUE(result);
    Corvane::Vedov::TVector<Corvane::Memory::TSharedPtr<Corvane::GenIVoz::CInternalGigEInterfaceInfo>> cards;
    host.getGigEInterfaceInfoList(cards);
    EXPECT_EQ(cards.size(), 0u);
    EXPECT_TRUE(log.contains("Get network card ip addr failed, no ip information! MAC[02:00:00:00:00:02]"));
    EXPECT_TRUE(log.contains("Convert network card  ip-str to ip-int failed! IP[ten.0.0.1]-MAC[02:00:00:00:00:03]"));
}

TEST_F(Registry, NoInterfaceOfTheTypeFailsTheDiscovery)
{
    LogLines log(4);
    // Starts as true, so the false below must come from the discovery.
    bool result = true;
    discover(1, &result);
    EXPECT_FALSE(result);
    EXPECT_TRUE(log.contains("Here is no usb interface, num is 0!"));
    EXPECT_TRUE(log.contains("Can't find any interface!"));
}

TEST_F(Registry, EqualUsbRecordsAreOneKey)
{
    LogLines log(4);
    CTLInfo controller = record({{"Description", "xHCI"}, {"Vendor ID", "0x8086"}, {"Device ID", "0xA12F"}});
    CTLInfo longer = controller;
    // The first three entries match and the fourth exists in one record alone. The two still count
    // as equal, so the second is refused as a repeat.
    longer.addMeta("Extra", "differs only past the shorter");
    host.controllers = {controller, longer};
    discover(1);
    Corvane::Vedov::TVector<Corvane::Memory::TSharedPtr<Corvane::GenIVoz::CInternalUsbInterfaceInfo>> list;
    host.getUsbInterfaceInfoList(list);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(log.contains("Add usb interface info failed, already exist!"));
}

TEST_F(Registry, InterfaceRecordsKeepIdentityUntilTheirInformationChanges)
{
    LogLines log(4);
    host.cards = {card("02:00:00:00:00:01", "10.0.0.1")};
    discover(0);
    Corvane::Vedov::TVector<Corvane::Memory::TSharedPtr<Corvane::GenIVoz::CInternalGigEInterfaceInfo>> a, b, c;
    host.getGigEInterfaceInfoList(a);
    discover(0);
    host.getGigEInterfaceInfoList(b);
    // Same MAC, new address: the card is the same but its information is not, so a new record
    // object is due.
    host.cards = {card("02:00:00:00:00:01", "10.0.0.2")};
    discover(0);
    host.getGigEInterfaceInfoList(c);
    ASSERT_TRUE(a.size() == 1 && b.size() == 1 && c.size() == 1);
    EXPECT_EQ(a[0].get(), b[0].get());
    // The second list still holds the old record, so different addresses do mean different
    // objects.
    EXPECT_NE(b[0].get(), c[0].get());
    EXPECT_TRUE(log.contains("Run here meaning network card info modified by someone!"));
}

// A discovery of one bus must not drop the cameras of the other buses: a
// program may be streaming from one of them.
TEST_F(Registry, DiscoveryOfOneBusLeavesTheOthersInPlace)
{
    host.cards = {card("02:00:00:00:00:01", "10.0.0.1")};
    // A port has no MAC entry, so the fake interface finds its devices by the first value, here
    // "V#P". That is why the port ID must stand first.
    host.ports = {record({{"Port ID", "V#P"}, {"Vendor Name", "V"}, {"Port Name", "P"}})};
    world.add("02:00:00:00:00:01", "G", camera("V", "G"));
    world.add("V#P", "L", camera("V", "L"));
    CameraList gige = discover(0);
    CameraList link = discover(2);
    ASSERT_EQ(gige.size(), 1u);
    ASSERT_EQ(link.size(), 1u);
    // No controllers are listed, so this discovery finds nothing. The cameras on the card and on
    // the port must outlast even that.
    discover(1);
    Corvane::Memory::TSharedPtr<CInternalCamera> found;
    ASSERT_TRUE(host.getCamera("V:G", found));
    EXPECT_EQ(found.get(), gige[0].get());
    EXPECT_STREQ(found->getKey().c_str(), "V:G");
    ASSERT_TRUE(host.getCamera("V:L", found));
    // One device object for each of the two cameras: neither was dropped or built a second time.
    EXPECT_EQ(world.alive.load(), 2);
    Corvane::Vedov::TVector<Corvane::Memory::TSharedPtr<Corvane::GenIVoz::CInternalGigEInterfaceInfo>> cards;
    host.getGigEInterfaceInfoList(cards);
    EXPECT_EQ(cards.size(), 1u);
    // A new discovery of the bus itself still drops what is gone.
    world.wiring["02:00:00:00:00:01"].clear();
    discover(0);
    // The list from the first discovery still holds V:G, but the registry no longer hands it out.
    // V:L, on the other bus, is untouched.
    EXPECT_FALSE(host.getCamera("V:G", found));
    EXPECT_TRUE(host.getCamera("V:L", found));
}

}  // namespace registry_test
