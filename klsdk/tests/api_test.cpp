// The exported classes over fake cameras: a camera object that outlives
// its camera, stream sources and event subscriptions that forward, and the
// controls, nodes and user sets of a camera that was never given. What
// needs the SDK's own process-wide system runs beside gvcamsim
// (api_peer_test.cpp).

#include "platform/genapi/tests/description_of.h"
#include "klsdk/Interface/ApiObjects.h"
#include "klsdk/Interface/System.h"
#include "infrakit/tests/log_lines.h"
#include "sdk_world.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <type_traits>

namespace api_test {

using namespace SdkWorld;
using namespace Corvane::GenIVoz;
using Corvane::Memory::TSharedPtr;
using Corvane::Vedov::CString;

namespace {

// Programs hold nodes by value across the library boundary.
static_assert(sizeof(CIntNode) == sizeof(void*), "a node is one pointer wide");
// The assertion above fixes the width and this one keeps the word from being a hidden table
// pointer. Adding a virtual function to the base would change a layout that programs already built
// against the library copy around.
static_assert(!std::is_polymorphic<CNodeBase>::value, "a node has no virtual table");

// The smallest description these tests need: one integer, listed in the root category so that it
// counts as a feature.
std::string const kDescription = descriptionOf("<Category Name=\"Root\"><pFeature>Width</pFeature></Category>\n"
                                               "<Integer Name=\"Width\"><Value>64</Value></Integer>\n",
                                               "Api");

// Finds one GigE camera on one fake card before each test. Tests wrap the internal camera in an
// exported class and look at both sides.
class Api : public FakeTransports {
public:
    // Held by pointer so that a test can destroy the host halfway through, while the exported
    // objects it created live on.
    std::unique_ptr<FakeHost> host;
    // Borrowed from the fake world, not owned. Through it a test changes how the device behaves
    // after it was discovered.
    DeviceState* state = nullptr;
    TSharedPtr<CInternalCamera> internal;

    void SetUp() override
    {
        FakeTransports::SetUp();
        host.reset(new FakeHost);
        // The card's hardware address is the same text the camera is added under in the next line.
        // That match is what places the camera on this card.
        host->cards = {card("02:00:00:00:00:01", "10.0.0.1")};
        state = &world.add("02:00:00:00:00:01", "A1", camera("V", "A1"));
        state->xml.assign(kDescription.begin(), kDescription.end());
        state->xmlName = "Api.xml";
        CInternalSystem::Impl::CameraList cameras;
        // Interface 0 is the GigE pass; the USB test further down uses 1. The lists are swapped
        // after each discovery, before the cameras are used.
        host->discovery(0, cameras);
        host->swapLists();
        // A fatal failure in SetUp skips the test body, so a test that runs can rely on the
        // internal camera being there.
        ASSERT_EQ(cameras.size(), 1u);
        internal = cameras[0];
    }
    void TearDown() override
    {
        // The camera reference goes first, then the host, then the base fixture's world. All of it
        // may already be empty after dropCamera, and resetting an empty pointer does nothing.
        internal = TSharedPtr<CInternalCamera>();
        host.reset();
        FakeTransports::TearDown();
    }
    // The SDK drops the camera: nothing holds it any more.
    void dropCamera()
    {
        // Both the fixture's reference and the host have to go, as either would keep the camera
        // alive. A test that took further references, such as a camera list of its own, must
        // release them before calling this.
        internal = TSharedPtr<CInternalCamera>();
        host.reset();
    }
};

// An empty pointer, standing for a camera that the caller never obtained.
TSharedPtr<ICamera> const kNoCamera;

}  // namespace

// The texts come back as bare pointers, so each needs storage of its own. The name is read between
// two reads of the key, and the first key pointer must still be returned and still read V:A1.
TEST_F(Api, CameraForwardsAndCachesEachTextApart)
{
    TSharedPtr<ICamera> cam(new CCamera(internal));
    EXPECT_EQ(cam->getType(), CInternalCamera::cameraGigE);
    EXPECT_EQ(cam->getInterfaceType(), 0);
    char const* key = cam->getKey();
    EXPECT_STREQ(key, "V:A1");
    char const* name = cam->getName();
    EXPECT_EQ(cam->getKey(), key);
    EXPECT_STREQ(key, "V:A1");
    EXPECT_STREQ(name, CString(internal->getName()).c_str());

    EXPECT_FALSE(cam->isConnected());
    // A refused connect must leave the camera usable: the same object connects as soon as the
    // device allows it.
    state->connectFails = true;
    EXPECT_FALSE(cam->connect(CInternalCamera::accessControl));
    state->connectFails = false;
    EXPECT_TRUE(cam->connect(CInternalCamera::accessControl));
    EXPECT_TRUE(cam->isConnected());
    EXPECT_TRUE(internal->isConnected());
    EXPECT_TRUE(cam->disConnect());
    EXPECT_FALSE(internal->isConnected());
}

// The exported camera does not keep the internal one alive. The key is read once before the drop,
// so a cached text exists, and getKey must still answer null afterwards instead of handing out the
// old text.
TEST_F(Api, GoneCameraFailsEveryCallWithItsCode)
{
    TSharedPtr<ICamera> cam(new CCamera(internal));
    cam->getKey();
    dropCamera();
    // Each lambda is true when the call gave its failure value. For getInterfaceType that value is
    // 0, which is also the answer for a live GigE camera, so only the last error tells the two
    // apart.
    struct Case {
        char const* what;
        std::function<bool()> failed;
    } const cases[] = {
        {"getType", [&] { return cam->getType() == CInternalCamera::cameraLink; }},
        {"getName", [&] { return cam->getName() == nullptr; }},
        {"getKey", [&] { return cam->getKey() == nullptr; }},
        {"getInterfaceName", [&] { return cam->getInterfaceName() == nullptr; }},
        {"connect", [&] { return !cam->connect(CInternalCamera::accessControl); }},
        {"disConnect", [&] { return !cam->disConnect(); }},
        {"isConnected", [&] { return !cam->isConnected(); }},
        {"getInterfaceType", [&] { return cam->getInterfaceType() == 0; }},
        {"downLoadGenIVozXML", [&] { return !cam->downLoadGenIVozXML("never.xml"); }},
        {"readUserPrivateData",
         [&] {
             char b[4];
             return cam->readUserPrivateData(b, 4) == 0;
         }},
        {"writeUserPrivateData", [&] { return cam->writeUserPrivateData("abcd", 4) == 0; }},
    };
    for (auto const& c : cases) {
        // Cleared for each case, with a fresh log, so that a report left by the case before cannot
        // satisfy this one.
        Corvane::Vedov::setLastError(0);
        LogLines log(2);
        EXPECT_TRUE(c.failed()) << c.what;
        EXPECT_EQ(Corvane::Vedov::getLastError(), 0x1000000B) << c.what;
        // The bracket ends the method name, so a longer name that starts the same way does not
        // match. What stands inside the brackets is left open.
        EXPECT_TRUE(log.contains(std::string("CCamera::") + c.what + "[")) << c.what;
        EXPECT_TRUE(log.contains("]),  The camera could not be found...")) << c.what;
    }
}

// The source is never started, so getFrame has to give up after its short wait and leave the frame
// empty.
TEST_F(Api, StreamSourceAnswersWhatItsEngineAnswers)
{
    TSharedPtr<IStreamSource> source(
        new CStreamSource(TSharedPtr<CInternalStreamSource>(new CInternalStreamSource(internal, 0))));
    CFrame frame;
    EXPECT_FALSE(source->isGrabbing());
    EXPECT_FALSE(source->getFrame(frame, 10));
    EXPECT_FALSE(frame.valid());

    struct Sink {
        void onFrame(CFrame const&) {}
    } sink;
    // A callback is registered at most once. Detaching before attaching, attaching twice and
    // detaching twice are each refused, which gives the sequence false, true, false, true, false.
    IStreamSource::FrameProc proc(&Sink::onFrame, &sink);
    EXPECT_FALSE(source->detachGrabbing(proc));
    EXPECT_TRUE(source->attachGrabbing(proc));
    EXPECT_FALSE(source->attachGrabbing(proc));
    EXPECT_TRUE(source->detachGrabbing(proc));
    EXPECT_FALSE(source->detachGrabbing(proc));
}

// Each kind of event is subscribed and unsubscribed through the exported object, and a second
// unsubscribe returning false shows that the first really removed the callback.
TEST_F(Api, EventSubscriptionForwardsToItsManager)
{
    ASSERT_TRUE(internal->connect(CInternalCamera::accessControl));
    struct Sink {
        void onLink(SConnectArg const&) {}
        void onParams(SParamUpdataArg const&) {}
        void onStream(SStreamArg const&) {}
    } sink;
    Corvane::Vedov::TFunction1<void, SConnectArg const&> link(&Sink::onLink, &sink);
    Corvane::Vedov::TFunction1<void, SParamUpdataArg const&> params(&Sink::onParams, &sink);
    Corvane::Vedov::TFunction1<void, SStreamArg const&> stream(&Sink::onStream, &sink);

    TSharedPtr<IEventSubscribe> events(
        new CEventSubscribe(TSharedPtr<CInternalEventManager>(new CInternalEventManager(internal))));
    EXPECT_TRUE(events->subscribeConnectArgs(link));
    EXPECT_TRUE(events->unsubscribeConnectArgs(link));
    EXPECT_FALSE(events->unsubscribeConnectArgs(link));
    EXPECT_TRUE(events->subscribeParamUpdate(params));
    EXPECT_TRUE(events->unsubscribeParamUpdate(params));
    EXPECT_TRUE(events->subscribeStreamArg(stream));
    EXPECT_TRUE(events->unsubscribeStreamArg(stream));

    // A subscription object without a manager must answer false instead of following the empty
    // pointer.
    TSharedPtr<IEventSubscribe> empty(new CEventSubscribe(TSharedPtr<CInternalEventManager>()));
    EXPECT_FALSE(empty->subscribeConnectArgs(link));
    EXPECT_FALSE(empty->subscribeParamUpdate(params));
    EXPECT_FALSE(empty->unsubscribeStreamArg(stream));
    internal->disConnect();
}

TEST(ApiNoCamera, NodesAreInvalidLeaveOutputsAndSayWhy)
{
    Corvane::Vedov::setLastError(7);
    CIntNode count(kNoCamera, "Width");
    // A value no failing getter would write by accident: had one cleared its output, the 42 would
    // have become 0.
    CIntNode::int64 value = 42;
    EXPECT_FALSE(count.isValid());
    EXPECT_FALSE(count.isAvailable());
    EXPECT_FALSE(count.getValue(value));
    EXPECT_FALSE(count.getMinVal(value));
    EXPECT_EQ(value, 42);
    CEnumNode mode(kNoCamera, "PixelFormat");
    EXPECT_EQ(mode.getEnumSymbolList().size(), 0u);
    CString symbol("kept");
    EXPECT_FALSE(mode.getValueSymbol(symbol));
    EXPECT_STREQ(symbol.c_str(), "kept");
    CIntNode copy(count);
    // Self-assignment has to leave the node intact, even one that refers to nothing.
    copy = copy;
    EXPECT_FALSE(copy.isValid());
    // A null feature name must be accepted by the constructor and give an invalid node.
    CStringNode nameless(kNoCamera, nullptr);
    EXPECT_FALSE(nameless.isValid());
    // Questions leave the last error; the failed calls said why.
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x1000000B);
    // One code covers several failures, and its text is that of the latest one. Here that is
    // getValueSymbol, which came after the failed getValue and getMinVal; the later isValid calls
    // did not replace it.
    EXPECT_STREQ(Corvane::Vedov::getErrMsg(0x1000000B),
                 "getValueSymbol of feature(PixelFormat): the node has no camera\n");
}

// A frame that holds no image (never given one, or reset after its buffer
// went back to the stream) refuses each getter with the call and why, the
// failure value returned; the flat interface's unknown camera key too.
TEST(ApiNoCamera, EmptyFramesAndUnknownKeysSayWhy)
{
    CFrame frame;
    // Copying an empty frame and resetting an empty one are both allowed, and the result refuses
    // its getters like the frame it was copied from.
    CFrame reset(frame);
    reset.reset();
    struct Case {
        char const* what;
        std::function<bool()> call;
        int code;
        char const* text;
    } const cases[] = {
        {"getImage of a frame never given one", [&] { return frame.getImage() != nullptr; }, 0x1000000C,
         "getImage: the frame is empty: reset, or never given one\n"},
        {"getImageWidth of a reset frame", [&] { return reset.getImageWidth() != 0; }, 0x1000000C,
         "getImageWidth: the frame is empty: reset, or never given one\n"},
        {"getBlockId of a reset frame", [&] { return reset.getBlockId() != 0; }, 0x1000000C,
         "getBlockId: the frame is empty: reset, or never given one\n"},
        {"getPayLoadTypes of a reset frame",
         [&] {
             // The list is an output argument, so the call reports failure through its bool and
             // not through an empty list.
             Corvane::Vedov::TVector<CFrame::EPayloadType> types;
             return reset.getPayLoadTypes(types);
         },
         0x1000000C, "getPayLoadTypes: the frame is empty: reset, or never given one\n"},
        {"a key of no camera", [&] { return bool(CSystem::getInstance().getCameraPtr("Nobody:0")); }, 0x1000000B,
         "getCameraPtr: no camera of key(Nobody:0) in the last discovery\n"},
        {"a null key", [&] { return bool(CSystem::getInstance().getCameraPtr(nullptr)); }, 0x10000004,
         "getCameraPtr: the camera key is null\n"},
    };
    for (auto const& c : cases) {
        Corvane::Vedov::setLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(Corvane::Vedov::getLastError(), c.code) << c.what;
        // The frame cases share one code, so each expected text also proves that the message of
        // the case before was replaced. A null key has a code of its own, apart from a key that
        // matches no camera.
        EXPECT_STREQ(Corvane::Vedov::getErrMsg(c.code), c.text) << c.what;
    }
}

// The acquisition control reports at the moment it hands out a node. The other controls return an
// invalid node silently.
TEST(ApiNoCamera, OnlyTheAcquisitionControlReportsTheMissingCamera)
{
    CAcquisitionControl acquisition(kNoCamera);
    CAnalogControl analog(kNoCamera);
    CDeviceControl device(kNoCamera);
    CImageFormatControl format(kNoCamera);
    CISPControl isp(kNoCamera);
    CTransportLayerControl transport(kNoCamera);
    struct Case {
        char const* what;
        bool reports;
        std::function<bool()> valid;
    } const cases[] = {
        {"exposureTime", true, [&] { return acquisition.exposureTime().isValid(); }},
        {"triggerSoftware", true, [&] { return acquisition.triggerSoftware().isValid(); }},
        {"gainRaw", false, [&] { return analog.gainRaw().isValid(); }},
        {"deviceUserID", false, [&] { return device.deviceUserID().isValid(); }},
        {"width", false, [&] { return format.width().isValid(); }},
        {"hue", false, [&] { return isp.hue().isValid(); }},
        {"gevSCPD", false, [&] { return transport.gevSCPD().isValid(); }},
    };
    for (auto const& c : cases) {
        // Seven and not 0, so that a control which leaves the error alone can be told from one
        // that resets it.
        Corvane::Vedov::setLastError(7);
        LogLines log(2);
        EXPECT_FALSE(c.valid()) << c.what;
        EXPECT_EQ(Corvane::Vedov::getLastError(), c.reports ? 0x1000000B : 7) << c.what;
        // Comparing with the flag checks both directions: the line must be there for the
        // acquisition control and must be missing for the rest.
        EXPECT_EQ(log.contains(std::string("CAcquisitionControl::") + c.what + "["), c.reports) << c.what;
    }
}

// Unlike isValid on a node, which leaves the last error as it was, isAvailable on the user sets
// reports the missing camera as the other calls do.
TEST(ApiNoCamera, UserSetsReportTheMissingCamera)
{
    CUserSetControl sets(kNoCamera);
    struct Case {
        char const* what;
        std::function<bool()> failed;
    } const cases[] = {
        {"restoreDefault", [&] { return !sets.restoreDefault(); }},
        {"setCurrentUserSet", [&] { return !sets.setCurrentUserSet(userSet1); }},
        {"saveUserSet", [&] { return !sets.saveUserSet(userSet2); }},
        {"getCurrentUserSet", [&] { return sets.getCurrentUserSet() == userSetInvalid; }},
        {"isAvailable", [&] { return !sets.isAvailable(); }},
    };
    for (auto const& c : cases) {
        Corvane::Vedov::setLastError(0);
        LogLines log(2);
        EXPECT_TRUE(c.failed()) << c.what;
        EXPECT_EQ(Corvane::Vedov::getLastError(), 0x1000000B) << c.what;
        EXPECT_TRUE(log.contains(std::string("CUserSetControl::") + c.what + "[")) << c.what;
    }
}

TEST_F(Api, GigEObjectsOfOtherBusesAndOfGoneCameras)
{
    // The controller's description is the text the USB camera is added under, as the card's
    // hardware address is for GigE. This gives the test a camera on a different bus.
    host->controllers = {record({{"Description", "xHCI"}, {"Vendor ID", "0x8086"}})};
    world.add("xHCI", "U1", camera("V", "U1"));
    CInternalSystem::Impl::CameraList usb;
    host->discovery(1, usb);
    host->swapLists();
    ASSERT_EQ(usb.size(), 1u);
    TSharedPtr<ICamera> usbCamera(new CCamera(usb[0]));
    // The GigE classes must turn down a camera of another bus with an empty pointer, even though
    // that camera is present.
    EXPECT_FALSE(IGigECamera::getInstance(usbCamera));
    EXPECT_FALSE(IGigEInterface::getInstance(usbCamera));

    TSharedPtr<IGigECamera> gige(new CGigECamera(internal));
    TSharedPtr<CInternalGigEInterfaceInfo> record = host->getGigEInterfaceInfoByCamera(internal);
    ASSERT_TRUE(record);
    TSharedPtr<IGigEInterface> card(new CGigeInterface(record));
    EXPECT_STREQ(card->getIpAddress().c_str(), "10.0.0.1");
    EXPECT_STREQ(card->getDescription().c_str(), "card 02:00:00:00:00:01");
    // The test's own reference to the card's record would keep it alive, and the exported card
    // object could then still answer. It has to go before the camera is dropped.
    record = TSharedPtr<CInternalGigEInterfaceInfo>();
    usb.clear();
    dropCamera();
    Corvane::Vedov::setLastError(0);
    EXPECT_FALSE(gige->forceIpAddress("10.0.0.9", "255.255.255.0", "0.0.0.0"));
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x1000000B);
    Corvane::Vedov::setLastError(0);
    // The same card object gave its address a moment ago. With its record gone it returns an empty
    // text and sets the code.
    EXPECT_TRUE(card->getMacAddress().empty());
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x1000000B);
}

// On a machine without a network card (a namespace of its own with only its
// loop-back), a search for GigE cameras says so.
TEST(ApiNoCard, DiscoveryTellsThatNoCardIsThere)
{
    // The search goes through the process-wide system and the machine's real cards, so its result
    // is only predictable where the environment promises that there are none.
    if (!std::getenv("KLSDK_NO_CARDS"))
        GTEST_SKIP() << "runs in a network namespace without cards (klsdk_no_cards)";
    Corvane::Vedov::TVector<TSharedPtr<ICamera>> cameras;
    Corvane::Vedov::setLastError(0);
    EXPECT_FALSE(CSystem::getInstance().discovery(cameras, CSystem::typeGigE));
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x10000006);
    EXPECT_STREQ(Corvane::Vedov::getErrMsg(0x10000006), "discovery: no network card found to search for cameras\n");
}

}  // namespace api_test
