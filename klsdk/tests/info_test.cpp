// The camera and interface information records read what the transport
// layer's records hold now.

#include "sdk_world.h"

namespace info_test {

using namespace SdkWorld;
using Corvane::GenIVoz::CInternalCamera;
using Corvane::Memory::TSharedPtr;
using Corvane::Vedov::CString;

namespace {

class InfoRecords : public FakeTransports {
public:
    FakeHost host;

    // Wires one camera to one controller and discovers it. The controller's Description is the key
    // under which the world holds the camera, so the two "xHCI" texts must stay equal. EXPECT does
    // not stop the function, hence the empty pointer when nothing was found.
    TSharedPtr<CInternalCamera> usbCamera(CTLInfo const& info)
    {
        host.controllers = {record({{"Description", "xHCI"}, {"Vendor ID", "0x8086"}})};
        world.add("xHCI", "U", info);
        Corvane::GenIVoz::CInternalSystem::Impl::CameraList cameras;
        host.discovery(1, cameras);
        host.swapLists();
        EXPECT_EQ(cameras.size(), 1u);
        return cameras.size() ? cameras[0] : TSharedPtr<CInternalCamera>();
    }
};

// Copies to standard strings, which gtest can compare by content and print.
std::vector<std::string> texts(Corvane::Vedov::TVector<CString> const& list)
{
    std::vector<std::string> out;
    for (CString const* s = list.begin(); s != list.end(); ++s)
        out.push_back(s->c_str());
    return out;
}

}  // namespace

TEST_F(InfoRecords, UsbSpeedListAndMissingKeys)
{
    // The list has four places, for low, full, high and super speed in that order. A speed is
    // named only when its value is exactly "True": the lower-case "true" of Full Speed leaves its
    // place empty, just as "False" does.
    CTLInfo info = camera("V", "U");
    info.addMeta("Low Speed Support", "False");
    info.addMeta("Full Speed Support", "true");
    info.addMeta("High Speed Support", "True");
    info.addMeta("Super Speed Support", "False");
    TSharedPtr<CInternalCamera> cam = usbCamera(info);
    Corvane::GenIVoz::CInternalUsbCameraInfo usb(cam);
    Corvane::Vedov::TVector<CString> speeds;
    EXPECT_TRUE(usb.getSpeedSupportType(speeds));
    EXPECT_EQ(texts(speeds), (std::vector<std::string>{"", "", "High", ""}));
    // The text starts out non-empty so that the check shows the USB record clearing it when the
    // key is missing.
    CString value("untouched");
    EXPECT_FALSE(usb.getFamilyName(value));
    EXPECT_STREQ(value.c_str(), "");
    EXPECT_TRUE(usb.getSerialNum(value));
    EXPECT_STREQ(value.c_str(), "U");

    auto controller = host.getUsbInterfaceInfoByCamera(cam);
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->getVendorId(value));
    EXPECT_STREQ(value.c_str(), "0x8086");
    // The controller record has no entry for this, so the call returns false and clears the text
    // that still held 0x8086.
    EXPECT_FALSE(controller->getsubRevision(value));
    EXPECT_STREQ(value.c_str(), "");
}

TEST_F(InfoRecords, SpeedListWithAMissingKeyIsFalse)
{
    CTLInfo info = camera("V", "U");
    info.addMeta("Low Speed Support", "False");
    info.addMeta("Full Speed Support", "False");
    info.addMeta("High Speed Support", "True");
    Corvane::GenIVoz::CInternalUsbCameraInfo usb(usbCamera(info));
    Corvane::Vedov::TVector<CString> speeds;
    // Super Speed Support was never added. The call reports false, yet the list still gets its
    // four places, with High filled in, so a caller cannot take a filled list for success.
    EXPECT_FALSE(usb.getSpeedSupportType(speeds));
    EXPECT_EQ(texts(speeds), (std::vector<std::string>{"", "", "High", ""}));
}

TEST_F(InfoRecords, GigERecordsAndACameraThatWent)
{
    host.cards = {card("02:00:00:00:00:01", "10.0.0.1")};
    CTLInfo info = camera("V", "G");
    info.addMeta("IP Address", "10.0.0.9");
    world.add("02:00:00:00:00:01", "G", info);
    Corvane::GenIVoz::CInternalSystem::Impl::CameraList cameras;
    host.discovery(0, cameras);
    host.swapLists();
    ASSERT_EQ(cameras.size(), 1u);
    Corvane::GenIVoz::CInternalGigECameraInfo gige(cameras[0]);
    // Unlike the USB record above, the GigE record leaves the caller's text as it was when a key
    // is missing.
    CString value("kept");
    EXPECT_FALSE(gige.getGenCPVersion(value));
    EXPECT_STREQ(value.c_str(), "kept");
    EXPECT_TRUE(gige.getIpAddress(value));
    EXPECT_STREQ(value.c_str(), "10.0.0.9");

    // The camera leaves the registry: the record finds no device and keeps
    // what the caller had.
    world.wiring["02:00:00:00:00:01"].clear();
    // The test lets go of its own list before discovering again, so the second pass starts from an
    // empty one.
    cameras = Corvane::GenIVoz::CInternalSystem::Impl::CameraList();
    host.discovery(0, cameras);
    host.swapLists();
    EXPECT_FALSE(gige.getIpAddress(value));
    EXPECT_STREQ(value.c_str(), "10.0.0.9");
}

TEST_F(InfoRecords, CameraLinkDescriptionIsThePortId)
{
    // The port has no Description entry, so the description checked below can only come from Port
    // ID. That same text is the key the camera is added under.
    host.ports = {record({{"Port ID", "V#P"}, {"Vendor Name", "V"}, {"Port Name", "P"}})};
    world.add("V#P", "L", camera("V", "L"));
    Corvane::GenIVoz::CInternalSystem::Impl::CameraList cameras;
    host.discovery(2, cameras);
    host.swapLists();
    ASSERT_EQ(cameras.size(), 1u);
    auto port = host.getCLInterfaceInfoByCamera(cameras[0]);
    ASSERT_TRUE(port);
    CString description, id;
    EXPECT_TRUE(port->getDescription(description));
    EXPECT_TRUE(port->getPortId(id));
    EXPECT_STREQ(description.c_str(), "V#P");
    EXPECT_STREQ(id.c_str(), "V#P");
}

}  // namespace info_test
