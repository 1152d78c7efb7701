// The exported classes beside gvcamsim (tools/gvcamsim-netns), through the
// SDK's own process-wide system as a program uses it: discovery and keys,
// the description download, frames by waiting and by callback, every
// feature control, nodes, user sets that the camera stores and restores,
// the GigE objects and parameter events.

#include "klsdk/Interface/System.h"
#include "frame_sink.h"
#include "gigetest/gvcamsim_peer.h"
#include "infrakit/tests/log_lines.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace api_peer_test {

using namespace Corvane::GenIVoz;
using Corvane::Memory::TSharedPtr;
using Corvane::Vedov::CString;
using Corvane::Vedov::TVector;

namespace {

// An unset variable and one set to nothing both come back as an empty string, so callers test with
// empty(). The null check is needed because building a std::string from a null pointer is
// undefined.
std::string env(char const* name)
{
    char const* value = std::getenv(name);
    return value ? value : "";
}

// gvcamsim fills every byte of a line from the pattern, whatever the
// pixel's width.
unsigned int wrongBytes(CFrame const& frame, unsigned int bytesPerPixel = 1)
{
    // Counts mismatches instead of stopping at the first, so a failed expectation shows how much
    // of the image is wrong. Each comparison adds 0 or 1.
    unsigned int wrong = 0;
    // A line is measured in bytes, not pixels: 64 pixels of 2 bytes make 128 pattern positions.
    // The index y * line + x takes rows to follow each other without padding.
    unsigned int const line = frame.getImageWidth() * bytesPerPixel, height = frame.getImageHeight();
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < line; ++x)
            wrong += frame.getImage()[y * line + x] != GvcamsimPeer::patternByte(frame.getBlockId(), x, y);
    // Zero means that the image matches the pattern of its own block id, so pixels left over from
    // another block would count as wrong wherever the two patterns differ.
    return wrong;
}

// Exists for its address: wrapped in a FrameProc that was not attached, it gives detachGrabbing
// something to refuse.
void onAnyFrame(CFrame const&) {}

std::string slurp(std::string const& path)
{
    // Binary mode keeps line endings as they are, which a byte-for-byte comparison needs. A file
    // that cannot be opened reads as an empty string.
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives each test a GigE camera that is already connected with control access, and disconnects it
// afterwards. Tests that need a disconnected camera call disConnect themselves first.
class ApiPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp at once, so cam stays null and the test body does not run.
        if (env("GVCAMSIM_IP").empty())
            GTEST_SKIP() << "runs beside gvcamsim (tools/gvcamsim-netns)";
        TVector<TSharedPtr<ICamera>> cameras;
        ASSERT_TRUE(system().discovery(cameras, CSystem::typeAll));
        // The search covers all interface types, so the list is filtered here. With more than one
        // GigE camera present, the last one listed is used.
        for (TSharedPtr<ICamera> const* c = cameras.begin(); c != cameras.end(); ++c) {
            if ((*c)->getType() == CInternalCamera::cameraGigE)
                cam = *c;
        }
        // A fatal failure in SetUp keeps the test body from running, so the bodies may use cam
        // without checking it.
        ASSERT_TRUE(cam);
        ASSERT_TRUE(cam->connect(CInternalCamera::accessControl));
    }
    void TearDown() override
    {
        // cam is null when SetUp skipped or found no camera. The result of disConnect is not
        // checked, because a test may end with the camera already disconnected.
        if (cam)
            cam->disConnect();
    }
    // The one instance is shared by all tests in the process, so the cameras found by one test's
    // discovery are still known to the system when the next begins.
    static CSystem& system() { return CSystem::getInstance(); }

    // Held for the whole test. The forced-address test replaces it with a newly discovered object,
    // and TearDown then disconnects that one.
    TSharedPtr<ICamera> cam;
};

// Beside gvcamsim serving a reduced description (tests/api_reduced.sh).
class ApiReduced : public ApiPeer {
protected:
    // Checks its own variable before the base class looks for a camera, so the ordinary run beside
    // a full description skips these tests without a discovery.
    void SetUp() override
    {
        if (env("KLSDK_REDUCED_DESCRIPTION").empty())
            GTEST_SKIP() << "runs beside gvcamsim with a reduced description (tests/api_reduced.sh)";
        // A skip inside the base SetUp returns only from that function. Anything added after this
        // call would still run, with cam null.
        ApiPeer::SetUp();
    }
    // The variable holds the name of the description being served. Each reduced test compares it
    // with the one it was written for and skips on any other.
    bool variant(char const* name) const { return env("KLSDK_REDUCED_DESCRIPTION") == name; }
};

}  // namespace

// A second discovery makes a new object for the same key, and lookups by key then give the new
// object, while the old one stays usable and shares the connection state.
TEST_F(ApiPeer, DiscoveryGivesNewObjectsOverTheSameCamera)
{
    // Copied into a string of its own, so later comparisons do not depend on how long the pointer
    // from getKey stays good.
    std::string const key = cam->getKey();
    EXPECT_EQ(system().getCameraPtr(key.c_str()).get(), cam.get());
    EXPECT_STREQ(system().getVersion(), "V1.0.0");

    TVector<TSharedPtr<ICamera>> again;
    ASSERT_TRUE(system().discovery(again, CSystem::typeAll));
    // Counts matches instead of stopping at the first: a camera known from the earlier discovery
    // must still be listed once, not twice.
    int seen = 0;
    TSharedPtr<ICamera> second;
    for (TSharedPtr<ICamera> const* c = again.begin(); c != again.end(); ++c) {
        if (std::string((*c)->getKey()) == key) {
            ++seen;
            second = *c;
        }
    }
    ASSERT_EQ(seen, 1);
    EXPECT_NE(second.get(), cam.get());
    // Before the second discovery the same lookup gave cam. The newest object takes over the key.
    EXPECT_EQ(system().getCameraPtr(key.c_str()).get(), second.get());
    // Both objects reach the one camera the SDK keeps.
    EXPECT_TRUE(second->isConnected());
    EXPECT_TRUE(cam->isConnected());
    {
        LogLines log(3);
        // A null key yields an empty pointer and a log line, not a crash.
        EXPECT_FALSE(system().getCameraPtr(nullptr));
        EXPECT_TRUE(log.contains("getCameraPtr: the camera key is null"));
    }
    {
        LogLines log(2);
        // A failed discovery changes nothing: the camera found before stays.
        std::size_t const before = again.size();
        // The cast makes a value outside the three interface types used in this test. The call
        // must refuse it before it touches the caller's list or the cameras the system keeps.
        EXPECT_FALSE(system().discovery(again, static_cast<CSystem::EInterfaceType>(7)));
        EXPECT_EQ(Corvane::Vedov::getLastError(), 0x10000004);
        EXPECT_TRUE(log.contains("discovery: interface type 7 is none of 0 (GigE)"));
        EXPECT_EQ(again.size(), before);
        EXPECT_EQ(system().getCameraPtr(key.c_str()).get(), second.get());
        EXPECT_TRUE(second->isConnected());
    }
    // Nor does a discovery of another bus, failed or not.
    system().discovery(again, CSystem::typeUsb3);
    EXPECT_EQ(system().getCameraPtr(key.c_str()).get(), second.get());
    EXPECT_TRUE(second->isConnected());
}

// A program without a writable home (a service account, a container)
// still opens its camera: the description loads from the downloaded bytes.
TEST_F(ApiPeer, ConnectsWithoutAWritableHome)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the home folder is the native builds' case";
#else
    // SetUp has already connected with the normal home, so the connection is dropped to make
    // connect load the description again under the changed one.
    ASSERT_TRUE(cam->disConnect());
    std::string const home = env("HOME");
    // No directory can be created under /proc, so anything that tries to write below this home
    // fails, even when the test runs as root.
    setenv("HOME", "/proc/no-such-home", 1);
    bool const connected = cam->connect(CInternalCamera::accessControl);
    // Restored before the assertion. A failed ASSERT_TRUE returns at once and would leave the
    // unusable home to every later test in the process.
    setenv("HOME", home.c_str(), 1);
    ASSERT_TRUE(connected);
    CIntNode width(cam, "Width");
    CIntNode::int64 value = 0;
    // Reading a feature shows that the description really was loaded: without it the node could
    // not be resolved by name.
    ASSERT_TRUE(width.getValue(value));
    EXPECT_GT(value, 0);
#endif
}

// Every failing call leaves a code of one meaning and a text that names the
// call, the feature or argument and the cause; a call that succeeds leaves
// no earlier failure behind. Misuse is refused the same way.
TEST_F(ApiPeer, FailuresNameCallFeatureAndCauseAndSuccessClears)
{
    // Kept grabbing through the whole table below, since the cases for starting twice and for
    // detaching need a live stream.
    TSharedPtr<IStreamSource> running = system().createStreamSource(cam, 0);
    ASSERT_TRUE(running);
    ASSERT_TRUE(running->startGrabbing(0, CInternalStreamSource::grabOneByOne));
    // Creating a source for channel 7 succeeds although the camera has one channel. The channel is
    // first checked in startGrabbing, which is the call the table expects to fail.
    TSharedPtr<IStreamSource> seventh = system().createStreamSource(cam, 7);
    ASSERT_TRUE(seventh);
    CDoubleNode exposure = system().createAcquisitionControl(cam)->exposureTime();
    struct Case {
        // what labels a failure, call must return false, code is the exact last error, and text is
        // the beginning of its message.
        char const* what;
        std::function<bool()> call;
        int code;
        char const* text;
    } const cases[] = {
        {"a feature the camera lacks",
         [&] {
             CIntNode::int64 v = 0;
             return CIntNode(cam, "NoSuchFeature").getValue(v);
         },
         0x10000007, "getValue of feature(NoSuchFeature): it is not in the camera's description\n"},
        {"a value below the converted bounds", [&] { return exposure.setValue(-1); }, 0x10000004,
         "value(-1) of feature(ExposureTime) is outside its bounds"},
        {"starting twice", [&] { return running->startGrabbing(0, CInternalStreamSource::grabOneByOne); }, 0x1000000D,
         "startGrabbing: the stream is already grabbing\n"},
        {"a channel the camera lacks", [&] { return seventh->startGrabbing(0, CInternalStreamSource::grabOneByOne); },
         0x2000000F, "open stream channel(7) failed: the camera has 1 stream channel(s)\n"},
        {"detaching what was never attached",
         [&] { return running->detachGrabbing(IStreamSource::FrameProc(&onAnyFrame)); }, 0x1000000D,
         "detachGrabbing: the callback is not attached\n"},
        {"a discovery of no bus",
         [&] {
             // The list is local to the call, because the refused discovery has nothing to put in
             // it.
             TVector<TSharedPtr<ICamera>> list;
             return system().discovery(list, static_cast<CSystem::EInterfaceType>(9));
         },
         0x10000004, "discovery: interface type 9 is none of"},
    };
    for (auto const& c : cases) {
        // Cleared first, so that the code read below must come from this call and not from the
        // case before.
        Corvane::Vedov::setLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        int const code = Corvane::Vedov::getLastError();
        EXPECT_EQ(code, c.code) << c.what << std::hex << " 0x" << code;
        std::string const text = Corvane::Vedov::getErrMsg(code);
        // rfind with position 0 looks only at the start of the text, so this is a starts-with
        // test. Entries without a final newline leave the rest of the message open, such as the
        // bounds listed after the refused value.
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << c.what << ": " << text;
        // Messages are to name the cause in words, so a hexadecimal code inside the text counts as
        // a failure.
        EXPECT_EQ(text.find("0x"), std::string::npos) << c.what << ": " << text;
        // The next call that succeeds clears it.
        CIntNode::int64 width = 0;
        // Any successful call would do. Width is in the description and readable while the stream
        // runs, so it cannot add an error of its own.
        EXPECT_TRUE(CIntNode(cam, "Width").getValue(width));
        EXPECT_EQ(Corvane::Vedov::getLastError(), 0) << c.what;
    }
    // Ends the stream while the camera is still connected, so the getFrame case below meets a
    // stopped stream and a closed camera together.
    EXPECT_TRUE(running->stopGrabbing());

    // Calls in the wrong order, after the camera is disconnected.
    ASSERT_TRUE(cam->disConnect());
    // These calls share one code, 0x1000000D, so the table holds only the text that tells them
    // apart.
    struct Misuse {
        char const* what;
        std::function<bool()> call;
        char const* text;
    } const misuses[] = {
        {"disconnecting twice", [&] { return cam->disConnect(); }, "disConnect: the camera is not connected\n"},
        {"a value before connect", [&] { return CIntNode(cam, "Width").setValue(320); },
         "setValue of feature(Width): the camera is not connected\n"},
        {"grabbing before connect",
         [&] { return system().createStreamSource(cam, 0)->startGrabbing(0, CInternalStreamSource::grabOneByOne); },
         "startGrabbing: the camera is not connected\n"},
        {"a frame from a stopped stream",
         [&] {
             CFrame frame;
             return running->getFrame(frame, 10);
         },
         "getFrame: the camera is not connected\n"},
    };
    for (auto const& m : misuses) {
        Corvane::Vedov::setLastError(0);
        EXPECT_FALSE(m.call()) << m.what;
        EXPECT_EQ(Corvane::Vedov::getLastError(), 0x1000000D) << m.what;
        // Compared as a whole here, unlike the prefix test above, because these messages carry no
        // variable part.
        EXPECT_STREQ(Corvane::Vedov::getErrMsg(0x1000000D), m.text) << m.what;
    }
    // Shows that the refused calls left the camera usable, and gives TearDown a connected camera
    // again.
    ASSERT_TRUE(cam->connect(CInternalCamera::accessControl));
}

TEST_F(ApiPeer, DescriptionDownloadIsTheCamerasFile)
{
    // The process id in the name keeps test processes running in the same directory from
    // overwriting each other's download.
    std::string const path = "klsdk_api_" + std::to_string(Corvane::Vedov::getCurrectProcessID()) + ".xml";
    ASSERT_TRUE(cam->downLoadGenIVozXML(path.c_str()));
    std::string const got = slurp(path);
    // Removed before the comparison, so a mismatch leaves no file behind.
    std::remove(path.c_str());
    // Compares the bytes with the description file named by the build's KLSDK_GVCAMSIM_XML, so
    // even a changed line ending fails.
    EXPECT_EQ(got, slurp(KLSDK_GVCAMSIM_XML));
}

TEST_F(ApiPeer, FramesByWaitingAndByCallbackInEachPixelFormat)
{
    TSharedPtr<IImageFormatControl> format = system().createImageFormatControl(cam);
    // Each row gives the symbol to set, the code the frames must then carry, and the size from
    // which the byte count follows: 64 x 48 x 2 is 6144 bytes for the first row, 320 x 240 x 1 is
    // 76800 for the last.
    struct Case {
        char const* symbol;
        EPixelType code;
        unsigned int width, height, bytesPerPixel;
    } const cases[] = {{"YUV422_8_UYVY", pixelTypeYUV422_8_UYVY, 64, 48, 2},
                       {"BayerRG8", pixelTypeBayerRG8, 64, 48, 1},
                       // Last: the callback grab below reads one byte a pixel.
                       {"Mono8", pixelTypeMono8, 320, 240, 1}};
    for (auto const& c : cases) {
        // Size and format are set before the stream is created, so that its first frame already
        // has the new shape.
        ASSERT_TRUE(format->width().setValue(c.width));
        ASSERT_TRUE(format->height().setValue(c.height));
        ASSERT_TRUE(format->pixelFormat().setValueBySymbol(CString(c.symbol)));
        // A new source for each format. The previous one was stopped at the end of its round,
        // which leaves the channel free.
        TSharedPtr<IStreamSource> source = system().createStreamSource(cam, 0);
        ASSERT_TRUE(source);
        ASSERT_TRUE(source->startGrabbing(0, CInternalStreamSource::grabOneByOne));
        EXPECT_TRUE(source->isGrabbing());
        // Several frames are taken because the pattern depends on the block id: a buffer that is
        // not refilled between frames would show up from the second on.
        for (int i = 0; i < 3; ++i) {
            CFrame frame;
            ASSERT_TRUE(source->getFrame(frame, 3000)) << c.symbol;
            EXPECT_EQ(frame.getImageWidth(), c.width);
            EXPECT_EQ(frame.getImageHeight(), c.height);
            EXPECT_EQ(frame.getImagePixelFormat(), c.code);
            // The size is checked before the bytes, since wrongBytes indexes up to width x height
            // x bytes per pixel without looking at it.
            EXPECT_EQ(frame.getImageSize(), c.width * c.height * c.bytesPerPixel) << c.symbol;
            EXPECT_EQ(wrongBytes(frame, c.bytesPerPixel), 0u) << c.symbol;
        }
        EXPECT_TRUE(source->stopGrabbing());
    }

    FrameSink sink;
    // Binds the member function to this sink by address. The sink is declared before the source,
    // so it is destroyed after it and outlives the callbacks.
    IStreamSource::FrameProc proc(&FrameSink::onFrame, &sink);
    TSharedPtr<IStreamSource> source = system().createStreamSource(cam, 0);
    // Asking twice for the same channel gives two objects, so a callback has to be detached
    // through the source it was attached to.
    EXPECT_NE(source.get(), system().createStreamSource(cam, 0).get());
    ASSERT_TRUE(source->attachGrabbing(proc));
    // The same callback cannot be attached twice; a second success would deliver every frame to it
    // twice.
    EXPECT_FALSE(source->attachGrabbing(proc));
    ASSERT_TRUE(source->startGrabbing(3, CInternalStreamSource::grabOneByOne));
    {
        std::unique_lock<std::mutex> guard(sink.mutex);
        // The predicate is tested before the first sleep, so frames that arrived before this
        // thread took the lock count too. The lock is dropped before the detach, so a callback
        // still running can finish with the sink.
        sink.arrived.wait(guard, [&] { return sink.frames.size() >= 3; });
    }
    EXPECT_TRUE(source->detachGrabbing(proc));
    // The first detach removed the callback, so the same call now has nothing to find.
    EXPECT_FALSE(source->detachGrabbing(proc));
    source->stopGrabbing();
    // frames is shared with the thread that delivers them, so it is read under the sink's mutex
    // even after the stop.
    std::lock_guard<std::mutex> guard(sink.mutex);
    for (CFrame const& frame : sink.frames)
        EXPECT_EQ(wrongBytes(frame), 0u);
}

TEST_F(ApiPeer, EveryControlReachesItsFeature)
{
    TSharedPtr<IAcquisitionControl> acq = system().createAcquisitionControl(cam);
    TSharedPtr<IAnalogControl> analog = system().createAnalogControl(cam);
    TSharedPtr<IDeviceControl> device = system().createDeviceControl(cam);
    TSharedPtr<IImageFormatControl> format = system().createImageFormatControl(cam);
    TSharedPtr<IISPControl> isp = system().createISPControl(cam);
    TSharedPtr<ITransportLayerControl> transport = system().createTransportLayerControl(cam);
    // Each row fetches a node through its control and asks whether it is bound to a feature of the
    // camera. The lambdas capture the control pointers by reference, so those must stay set until
    // the loop has run.
    std::vector<std::pair<char const*, std::function<bool()>>> const features = {
        {"acquisitionFrameCount", [&] { return acq->acquisitionFrameCount().isValid(); }},
        {"acquisitionFrameRate", [&] { return acq->acquisitionFrameRate().isValid(); }},
        {"acquisitionMode", [&] { return acq->acquisitionMode().isValid(); }},
        {"exposureAuto", [&] { return acq->exposureAuto().isValid(); }},
        {"exposureMode", [&] { return acq->exposureMode().isValid(); }},
        {"exposureTime", [&] { return acq->exposureTime().isValid(); }},
        {"triggerActivation", [&] { return acq->triggerActivation().isValid(); }},
        {"triggerDelay", [&] { return acq->triggerDelay().isValid(); }},
        {"triggerMode", [&] { return acq->triggerMode().isValid(); }},
        {"triggerSelector", [&] { return acq->triggerSelector().isValid(); }},
        {"triggerSource", [&] { return acq->triggerSource().isValid(); }},
        {"triggerSoftware", [&] { return acq->triggerSoftware().isValid(); }},
        {"blackLevelSelector", [&] { return analog->blackLevelSelector().isValid(); }},
        {"blackLevelAuto", [&] { return analog->blackLevelAuto().isValid(); }},
        {"blackLevel", [&] { return analog->blackLevel().isValid(); }},
        {"gainAuto", [&] { return analog->gainAuto().isValid(); }},
        {"gainRaw", [&] { return analog->gainRaw().isValid(); }},
        {"gamma", [&] { return analog->gamma().isValid(); }},
        {"balanceRatioSelector", [&] { return analog->balanceRatioSelector().isValid(); }},
        {"balanceWhiteAuto", [&] { return analog->balanceWhiteAuto().isValid(); }},
        {"balanceRatio", [&] { return analog->balanceRatio().isValid(); }},
        {"deviceUserID", [&] { return device->deviceUserID().isValid(); }},
        {"height", [&] { return format->height().isValid(); }},
        {"width", [&] { return format->width().isValid(); }},
        {"offsetX", [&] { return format->offsetX().isValid(); }},
        {"offsetY", [&] { return format->offsetY().isValid(); }},
        {"pixelFormat", [&] { return format->pixelFormat().isValid(); }},
        {"reverseX", [&] { return format->reverseX().isValid(); }},
        {"reverseY", [&] { return format->reverseY().isValid(); }},
        {"brightness", [&] { return isp->brightness().isValid(); }},
        {"sharpness", [&] { return isp->sharpness().isValid(); }},
        {"sharpnessAuto", [&] { return isp->sharpnessAuto().isValid(); }},
        {"sharpnessEnable", [&] { return isp->sharpnessEnable().isValid(); }},
        {"contrast", [&] { return isp->contrast().isValid(); }},
        {"hue", [&] { return isp->hue().isValid(); }},
        {"saturation", [&] { return isp->saturation().isValid(); }},
        {"gevSCPD", [&] { return transport->gevSCPD().isValid(); }},
    };
    // Pins the size of the table, so a row dropped by accident fails the test. Adding a control
    // means changing this number as well.
    EXPECT_EQ(features.size(), 37u);
    for (auto const& f : features)
        EXPECT_TRUE(f.second()) << f.first;

    // The kinds that differ from what the names suggest.
    bool flag = true;
    // reverseX is a true boolean node, while sharpnessEnable below is an enumeration despite its
    // name, which is why its symbols are listed.
    EXPECT_TRUE(format->reverseX().getValue(flag));
    EXPECT_GT(isp->sharpnessEnable().getEnumSymbolList().size(), 0u);
    double gain = -1;
    // gainRaw reads into a double although its name suggests a raw integer.
    EXPECT_TRUE(analog->gainRaw().getValue(gain));

    // Two node objects from separate calls must act on one feature. 4000 is written through the
    // first and read through the second, then 5000 goes the other way; the new number keeps a
    // stale value from passing.
    CDoubleNode first = acq->exposureTime();
    CDoubleNode second = acq->exposureTime();
    double seen = 0;
    ASSERT_TRUE(first.setValue(4000.0));
    ASSERT_TRUE(second.getValue(seen));
    EXPECT_DOUBLE_EQ(seen, 4000.0);
    ASSERT_TRUE(second.setValue(5000.0));
    ASSERT_TRUE(first.getValue(seen));
    EXPECT_DOUBLE_EQ(seen, 5000.0);

    CIntNode width = format->width();
    // Drops the test's only pointer to the control. The node taken from it must go on working by
    // itself, so a program may keep nodes without keeping controls.
    format = TSharedPtr<IImageFormatControl>();
    CIntNode::int64 value = 0;
    EXPECT_TRUE(width.getValue(value));
    EXPECT_GT(value, 0);
}

TEST_F(ApiPeer, NodesShareTheirBindingAndTellEnumerations)
{
    CIntNode::int64 value = -1;
    {
        // Despite the variable's name, this node is bound to Width.
        CIntNode offset(cam, "Width");
        CIntNode copy(offset);
        ASSERT_TRUE(offset.setValue(256));
        // Self-assignment must not release the binding before taking it over again, which would
        // leave the node invalid.
        offset = offset;
        EXPECT_TRUE(offset.isValid());
        CIntNode other(cam, "Height");
        // Assignment moves the node from Height to Width, so the read below must give the 256
        // written through the first node.
        other = copy;
        EXPECT_TRUE(other.getValue(value));
        EXPECT_EQ(value, 256);
        CIntNode::int64 low = -1, high = -1;
        EXPECT_TRUE(copy.getMinVal(low));
        EXPECT_TRUE(copy.getMaxVal(high));
        // Both bounds start at -1, so a call that reports success without filling its argument is
        // likely to fail here.
        EXPECT_LT(low, high);
    }
    // Building a node for an unknown feature does not fail by itself; isValid is how a caller
    // finds out.
    EXPECT_FALSE(CIntNode(cam, "NoSuchFeature").isValid());

    CEnumNode pixel(cam, "PixelFormat");
    ASSERT_TRUE(pixel.setValueBySymbol(CString("Mono8")));
    CString symbol;
    EXPECT_TRUE(pixel.getValueSymbol(symbol));
    EXPECT_STREQ(symbol.c_str(), "Mono8");
    TVector<CString> symbols = CEnumNode(cam, "UserSetSelector").getEnumSymbolList();
    // Fatal, because the lines below index the list up to position 2.
    ASSERT_EQ(symbols.size(), 3u);
    EXPECT_STREQ(symbols[0].c_str(), "Default");
    EXPECT_STREQ(symbols[2].c_str(), "UserSet2");
}

TEST_F(ApiPeer, UserSetsStoreAndRestoreTheCamerasValues)
{
    TSharedPtr<IUserSetControl> sets = system().createUserSetControl(cam);
    CIntNode width(cam, "Width");
    CEnumNode powerUp(cam, "UserSetDefault");
    CString symbol;
    EXPECT_TRUE(sets->isAvailable());

    // The widths tell the sets apart: 320 is stored in set 2, then 512 is made live without being
    // saved. Seeing 320 later can therefore only come from loading set 2.
    ASSERT_TRUE(width.setValue(320));
    ASSERT_TRUE(sets->saveUserSet(userSet2));
    // Saving also makes the saved set the current one, without a separate setCurrentUserSet.
    EXPECT_EQ(sets->getCurrentUserSet(), userSet2);
    ASSERT_TRUE(width.setValue(512));
    ASSERT_TRUE(sets->setCurrentUserSet(userSet1));
    EXPECT_EQ(sets->getCurrentUserSet(), userSet1);
    // Choosing a set does two things: it loads the set and writes it to UserSetDefault, the set
    // used at power-up.
    EXPECT_TRUE(powerUp.getValueSymbol(symbol));
    EXPECT_STREQ(symbol.c_str(), "UserSet1");
    ASSERT_TRUE(sets->setCurrentUserSet(userSet2));
    // Loading a set changes registers behind the SDK's cached values; a new
    // connection reads them afresh.
    auto reconnect = [&] {
        // The assertions return from the lambda only, not from the test. After a failure here the
        // test goes on and fails at the next read.
        ASSERT_TRUE(cam->disConnect());
        ASSERT_TRUE(cam->connect(CInternalCamera::accessControl));
    };
    reconnect();
    CIntNode::int64 value = 0;
    // A node built after the reconnect, so the value comes from the new connection and not from
    // the binding held by width.
    EXPECT_TRUE(CIntNode(cam, "Width").getValue(value));
    EXPECT_EQ(value, 320);

    for (int bad : {0, 3}) {
        LogLines log(2);
        // Each call gets one value outside the valid sets: 0 goes to setCurrentUserSet and 3 to
        // saveUserSet. Both must be refused and leave userSet2 current.
        bool const refused = bad == 0 ? !sets->setCurrentUserSet(static_cast<EConfigSet>(bad))
                                      : !sets->saveUserSet(static_cast<EConfigSet>(bad));
        EXPECT_TRUE(refused) << bad;
        EXPECT_TRUE(log.contains("invalid configSet " + std::to_string(bad) + ".")) << bad;
        EXPECT_EQ(sets->getCurrentUserSet(), userSet2) << bad;
    }

    ASSERT_TRUE(sets->restoreDefault());
    // The default set is not one of the user sets, so after restoreDefault the current set reads
    // as userSetInvalid. Here that is a normal answer and not an error.
    EXPECT_EQ(sets->getCurrentUserSet(), userSetInvalid);
    symbol = CString();
    EXPECT_TRUE(CEnumNode(cam, "UserSetDefault").getValueSymbol(symbol));
    EXPECT_STREQ(symbol.c_str(), "Default");
    reconnect();
    EXPECT_TRUE(CIntNode(cam, "Width").getValue(value));
    // The default width is not spelled out; it is enough that the 320 kept in set 2 is gone.
    EXPECT_NE(value, 320);
}

TEST_F(ApiPeer, GigEObjectsTellTheCameraAndTheCard)
{
    TSharedPtr<IGigECamera> gige = IGigECamera::getInstance(cam);
    TSharedPtr<IGigEInterface> card = IGigEInterface::getInstance(cam);
    ASSERT_TRUE(gige);
    ASSERT_TRUE(card);
    // Repeated calls for one camera give the same object, so a program may ask again instead of
    // keeping the pointer.
    EXPECT_EQ(IGigECamera::getInstance(cam).get(), gige.get());
    EXPECT_EQ(IGigEInterface::getInstance(cam).get(), card.get());
    EXPECT_STREQ(gige->getIpAddress().c_str(), env("GVCAMSIM_IP").c_str());
    EXPECT_STREQ(card->getIpAddress().c_str(), env("GVCAMSIM_HOST_IP").c_str());
    EXPECT_FALSE(gige->getMacAddress().empty());
    EXPECT_FALSE(card->getDescription().empty());

    TVector<TSharedPtr<ICamera>> again;
    ASSERT_TRUE(system().discovery(again, CSystem::typeGigE));
    // A new discovery replaces these objects, even when they are asked for through the old camera
    // object. Pointers held from before no longer equal what getInstance returns.
    EXPECT_NE(IGigECamera::getInstance(cam).get(), gige.get());
    EXPECT_NE(IGigEInterface::getInstance(cam).get(), card.get());
}

TEST_F(ApiPeer, ParameterUpdatesAfterAWrite)
{
    struct Sink {
        // Guards names, which the callback fills while the test waits on arrived.
        std::mutex mutex;
        std::condition_variable arrived;
        std::vector<std::string> names;
        void onUpdate(SParamUpdataArg const& arg)
        {
            std::lock_guard<std::mutex> guard(mutex);
            for (CString const* n = arg.paramNames.begin(); n != arg.paramNames.end(); ++n)
                names.push_back(n->c_str());
            arrived.notify_all();
        }
        // Takes no lock: the caller must hold the mutex. It serves as the wait's predicate, which
        // runs with the lock held, and locking again would deadlock.
        bool has(std::string const& name)
        {
            for (auto const& n : names)
                if (n == name)
                    return true;
            return false;
        }
    } sink;
    Corvane::Vedov::TFunction1<void, SParamUpdataArg const&> proc(&Sink::onUpdate, &sink);
    TSharedPtr<IEventSubscribe> events = system().createEventSubscribe(cam);
    ASSERT_TRUE(events);
    // Subscribed before the write, so that the update it causes cannot be missed.
    ASSERT_TRUE(events->subscribeParamUpdate(proc));
    ASSERT_TRUE(CIntNode(cam, "Width").setValue(128));
    {
        std::unique_lock<std::mutex> guard(sink.mutex);
        // Waits for the one name and ignores others, since a write may report further parameters
        // along with Width.
        sink.arrived.wait(guard, [&] { return sink.has("Width"); });
    }
    EXPECT_TRUE(events->unsubscribeParamUpdate(proc));
    EXPECT_FALSE(events->unsubscribeParamUpdate(proc));
    // A null camera gives an empty pointer from both factories, so callers can test the result.
    EXPECT_FALSE(system().createEventSubscribe(TSharedPtr<ICamera>()));
    EXPECT_FALSE(system().createStreamSource(TSharedPtr<ICamera>(), 0));
}

TEST_F(ApiPeer, StreamEventsFollowTheFramesTaken)
{
    struct Sink {
        std::mutex mutex;
        std::condition_variable arrived;
        std::vector<SStreamArg> events;
        void onStream(SStreamArg const& arg)
        {
            std::lock_guard<std::mutex> guard(mutex);
            events.push_back(arg);
            arrived.notify_all();
        }
        // Called with the mutex held, as the wait's predicate and in the loop after it, so it does
        // not lock.
        bool has(std::uint64_t block)
        {
            for (SStreamArg const& e : events)
                if (e.blockId == block)
                    return true;
            return false;
        }
    } sink;
    Corvane::Vedov::TFunction1<void, SStreamArg const&> proc(&Sink::onStream, &sink);
    TSharedPtr<IEventSubscribe> events = system().createEventSubscribe(cam);
    ASSERT_TRUE(events);
    // The subscription comes before startGrabbing, so the event of the very first frame is seen.
    ASSERT_TRUE(events->subscribeStreamArg(proc));
    TSharedPtr<IStreamSource> source = system().createStreamSource(cam, 0);
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->startGrabbing(0, CInternalStreamSource::grabOneByOne));
    std::vector<std::uint64_t> blocks;
    for (int i = 0; i < 3; ++i) {
        CFrame frame;
        ASSERT_TRUE(source->getFrame(frame, 3000));
        // Block ids link the two sides: each frame taken here must have an event with the same id.
        blocks.push_back(frame.getBlockId());
    }
    source->stopGrabbing();
    {
        std::unique_lock<std::mutex> guard(sink.mutex);
        // Only the last block is waited for. The earlier ones must be there by then, so the loop
        // below also checks that events do not overtake each other.
        sink.arrived.wait(guard, [&] { return sink.has(blocks.back()); });
        for (std::uint64_t block : blocks)
            EXPECT_TRUE(sink.has(block)) << block;
        for (SStreamArg const& e : sink.events) {
            EXPECT_EQ(e.channel, 0u);
            EXPECT_EQ(e.status, Corvane::streamStatusFrameReady) << e.blockId;
        }
    }
    EXPECT_TRUE(events->unsubscribeStreamArg(proc));
    EXPECT_FALSE(events->unsubscribeStreamArg(proc));
}

#if !defined(_WIN32)
// The simulator's control socket is driven from Linux only.
static bool ctl(std::string const& line)
{
    // Each part stands in single quotes, so a line with spaces, such as fault silent on, reaches
    // the tool as one argument. The output is dropped because only the exit status counts.
    std::string const command = "'" + env("GVCAMSIM") + "' ctl '" + env("GVCAMSIM_CTL") + "' '" + line + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

TEST_F(ApiPeer, ParameterUpdatesAfterACameraEvent)
{
    if (env("GVCAMSIM_CTL").empty())
        GTEST_SKIP() << "needs gvcamsim's control socket";
    struct Sink {
        std::mutex mutex;
        std::condition_variable arrived;
        std::vector<std::string> names;
        void onUpdate(SParamUpdataArg const& arg)
        {
            // Updates that come from polling are ignored, so only one caused by the camera's event
            // can end the wait below.
            if (arg.isPoll)
                return;
            std::lock_guard<std::mutex> guard(mutex);
            for (CString const* n = arg.paramNames.begin(); n != arg.paramNames.end(); ++n)
                names.push_back(n->c_str());
            arrived.notify_all();
        }
    } sink;
    Corvane::Vedov::TFunction1<void, SParamUpdataArg const&> proc(&Sink::onUpdate, &sink);
    TSharedPtr<IEventSubscribe> events = system().createEventSubscribe(cam);
    ASSERT_TRUE(events);
    ASSERT_TRUE(events->subscribeParamUpdate(proc));
    // The exposure-end event carries the frame id its node reads.
    ASSERT_TRUE(ctl("eventdata 0x9001 0000002A"));
    {
        std::unique_lock<std::mutex> guard(sink.mutex);
        sink.arrived.wait(guard, [&] {
            for (auto const& n : sink.names)
                if (n == "EventExposureEndFrameID")
                    return true;
            return false;
        });
    }
    // The frame id is the event's data after the entry's header, not the
    // header's event id.
    CIntNode::int64 frameId = -1;
    EXPECT_TRUE(CIntNode(cam, "EventExposureEndFrameID").getValue(frameId));
    // 0x2A is 42, the data sent above. A node reading the event id instead would give 0x9001,
    // which is 36865.
    EXPECT_EQ(frameId, 0x2A);
    EXPECT_TRUE(events->unsubscribeParamUpdate(proc));
}

TEST_F(ApiPeer, ConnectionLossAndReturn)
{
    if (env("GVCAMSIM_CTL").empty())
        GTEST_SKIP() << "needs gvcamsim's control socket";
    struct Sink {
        std::mutex mutex;
        std::condition_variable arrived;
        std::vector<int> events;
        void onLink(SConnectArg const& arg)
        {
            // The codes are kept in order of arrival. In this test 0 follows the loss of the link
            // and 1 its return.
            std::lock_guard<std::mutex> guard(mutex);
            events.push_back(arg.event);
            arrived.notify_all();
        }
        void waitFor(int event)
        {
            std::unique_lock<std::mutex> guard(mutex);
            // Looks at the latest event only. Each change must be waited for before the next is
            // caused, or the event waited for could already be covered by a newer one.
            arrived.wait(guard, [&] { return !events.empty() && events.back() == event; });
        }
    } sink;
    Corvane::Vedov::TFunction1<void, SConnectArg const&> proc(&Sink::onLink, &sink);
    TSharedPtr<IEventSubscribe> events = system().createEventSubscribe(cam);
    ASSERT_TRUE(events);
    ASSERT_TRUE(events->subscribeConnectArgs(proc));
    ASSERT_TRUE(ctl("fault silent on"));
    sink.waitFor(0);
    EXPECT_FALSE(cam->isConnected());
    ASSERT_TRUE(ctl("fault silent off"));
    sink.waitFor(1);
    // The return event says that the camera answers again, not that it is connected. The program
    // has to call connect itself.
    EXPECT_FALSE(cam->isConnected());
    ASSERT_TRUE(cam->connect(CInternalCamera::accessControl));
    EXPECT_TRUE(cam->isConnected());
    {
        std::lock_guard<std::mutex> guard(sink.mutex);
        // The whole sequence is compared, so a repeated or extra event up to this point fails as
        // well.
        EXPECT_EQ(sink.events, (std::vector<int>{0, 1}));
    }
    EXPECT_TRUE(events->unsubscribeConnectArgs(proc));
}

namespace {
// The link events of a camera, in order.
struct LinkEvents {
    // Guards events, which the callback writes while the test waits or counts.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<int> events;
    void onLink(SConnectArg const& arg)
    {
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(arg.event);
        arrived.notify_all();
    }
    // Returns once the newest event is the given one. An older match further back does not count,
    // so wait for each change before causing the next.
    void waitFor(int event)
    {
        std::unique_lock<std::mutex> guard(mutex);
        arrived.wait(guard, [&] { return !events.empty() && events.back() == event; });
    }
    // Takes the lock itself, so it must not be called while the mutex is held.
    std::size_t count(int event)
    {
        std::lock_guard<std::mutex> guard(mutex);
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    }
};

// The leading zero turns an empty answer into 0, where stoul would throw. It does not change other
// counts: stoul reads base 10 by default, so "012" is 12 and not octal.
unsigned long simCount(std::string const& name) { return std::stoul("0" + GvcamsimPeer::count(name)); }

bool found(TVector<TSharedPtr<ICamera>> const& cameras, std::string const& key)
{
    for (TSharedPtr<ICamera> const* c = cameras.begin(); c != cameras.end(); ++c) {
        // A camera object may have no key. Comparing a string with a null pointer is undefined, so
        // such entries are passed over.
        char const* own = (*c)->getKey();
        if (own && key == own)
            return true;
    }
    return false;
}
}  // namespace

// The link drops while the camera streams: the objects say so, a search
// misses the camera, and once it is back the object the program holds
// finds it, connects and streams again.
TEST_F(ApiPeer, LinkDropAndReturnThroughTheSameObject)
{
    if (!GvcamsimPeer::canControl())
        GTEST_SKIP() << "needs gvcamsim's control socket";
    std::string const key = cam->getKey();
    LinkEvents link;
    Corvane::Vedov::TFunction1<void, SConnectArg const&> proc(&LinkEvents::onLink, &link);
    TSharedPtr<IEventSubscribe> events = system().createEventSubscribe(cam);
    ASSERT_TRUE(events);
    ASSERT_TRUE(events->subscribeConnectArgs(proc));
    TSharedPtr<IStreamSource> source = system().createStreamSource(cam, 0);
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->startGrabbing(0, CInternalStreamSource::grabOneByOne));
    CFrame frame;
    // One frame is taken first, so the link is known to drop in the middle of a running stream.
    ASSERT_TRUE(source->getFrame(frame, 3000));

    // Remembered before the fault, because the counter runs on across tests. Any later change
    // means that the camera has given up this host's control.
    unsigned long const lapsed = simCount("lapsed");
    ASSERT_EQ(GvcamsimPeer::ctl("fault silent on"), "ok");
    ASSERT_EQ(GvcamsimPeer::ctl("fault link loss 100"), "ok");
    // Every check of the lost state comes after this event; before it the SDK may still take the
    // camera for connected.
    link.waitFor(0);
    // A caller waiting for frames learns that the camera is lost, not only
    // that its wait ran out.
    Corvane::Vedov::setLastError(0);
    EXPECT_FALSE(source->getFrame(frame, 100));
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x20000012);
    EXPECT_STREQ(Corvane::Vedov::getErrMsg(0x20000012), "the camera's link is lost: grabbing ended, no frame\n");
    EXPECT_FALSE(cam->isConnected());
    EXPECT_FALSE(source->isGrabbing());
    Corvane::Vedov::setLastError(0);
    // Asked a second time with the error cleared: the loss must be reported on each call and not
    // only on the first.
    EXPECT_FALSE(source->getFrame(frame, 100));
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x20000012);
    // A write now says the link is lost, not that the value is out of bounds.
    EXPECT_FALSE(CIntNode(cam, "Width").setValue(320));
    EXPECT_EQ(Corvane::Vedov::getLastError(), 0x20000012);
    EXPECT_STREQ(Corvane::Vedov::getErrMsg(0x20000012),
                 "setValue of feature(Width): the camera is not connected: its link is lost\n");
    // Stopping succeeds although the loss has already ended the grabbing, so a program's usual
    // clean-up needs no special case.
    EXPECT_TRUE(source->stopGrabbing());
    TVector<TSharedPtr<ICamera>> cameras;
    // The result is not checked, since a search that finds nothing may report either way. What
    // matters is that the key is missing from the list.
    system().discovery(cameras, CSystem::typeGigE);
    EXPECT_FALSE(found(cameras, key));
    EXPECT_FALSE(cam->isConnected());

    // Back once the camera has let the lost host's control go.
    while (simCount("lapsed") == lapsed)
        std::this_thread::yield();
    // The faults are lifted only after the control has lapsed. Earlier, the camera would still
    // count the lost connection as its controller.
    ASSERT_EQ(GvcamsimPeer::ctl("fault link off"), "ok");
    ASSERT_EQ(GvcamsimPeer::ctl("fault silent off"), "ok");
    ASSERT_TRUE(system().discovery(cameras, CSystem::typeGigE));
    ASSERT_TRUE(found(cameras, key));
    // Checked first, because building a std::string from a null key is undefined.
    ASSERT_NE(cam->getKey(), nullptr);
    EXPECT_EQ(std::string(cam->getKey()), key);
    // Being found again does not reconnect the object; connect remains the program's step.
    EXPECT_FALSE(cam->isConnected());
    ASSERT_TRUE(cam->connect(CInternalCamera::accessControl))
        << std::hex << Corvane::Vedov::getLastError() << " "
        << Corvane::Vedov::getErrMsg(Corvane::Vedov::getLastError());
    EXPECT_TRUE(cam->isConnected());
    // What the program subscribed to before the drop hears of the return:
    // one "connected" once the connect took control again.
    link.waitFor(1);
    // Exactly one loss and one return: neither the failed calls nor the searches in between may
    // add events.
    EXPECT_EQ(link.count(0), 1u);
    EXPECT_EQ(link.count(1), 1u);
    CIntNode::int64 width = 0;
    ASSERT_TRUE(CIntNode(cam, "Width").getValue(width));
    EXPECT_GT(width, 0);
    // A new source is created for the new connection; the one from before the drop was stopped and
    // is not started again.
    TSharedPtr<IStreamSource> again = system().createStreamSource(cam, 0);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->startGrabbing(0, CInternalStreamSource::grabOneByOne));
    ASSERT_TRUE(again->getFrame(frame, 3000));
    EXPECT_EQ(wrongBytes(frame), 0u);
    EXPECT_TRUE(again->stopGrabbing());
    events->unsubscribeConnectArgs(proc);
}

// Random datagrams from the camera's control port, a hundred a second for
// longer than the heartbeat's time-out: every command is answered and the
// camera stays connected.
TEST_F(ApiPeer, StrayControlDatagramsFailNoCommand)
{
    if (!GvcamsimPeer::canControl())
        GTEST_SKIP() << "needs gvcamsim's control socket";
    LinkEvents link;
    Corvane::Vedov::TFunction1<void, SConnectArg const&> proc(&LinkEvents::onLink, &link);
    TSharedPtr<IEventSubscribe> events = system().createEventSubscribe(cam);
    ASSERT_TRUE(events);
    ASSERT_TRUE(events->subscribeConnectArgs(proc));
    // The counter is cumulative, so the loop measures from this value and not from zero.
    unsigned long const sprayed = simCount("spray-sent");
    ASSERT_EQ(GvcamsimPeer::ctl("fault spray 100 seed 11"), "ok");
    CIntNode temperature(cam, "DeviceTemperatureRaw");
    int reads = 0;
    // Ends after 700 more datagrams, about seven seconds at a hundred a second. Progress is taken
    // from the simulator's counter and not from a clock, so the spray is known to have run.
    while (simCount("spray-sent") < sprayed + 700) {
        CIntNode::int64 value = 0;
        ASSERT_TRUE(temperature.getValue(value)) << "read " << reads;
        ASSERT_TRUE(cam->isConnected()) << "read " << reads;
        ++reads;
    }
    ASSERT_EQ(GvcamsimPeer::ctl("fault spray off"), "ok");
    // isConnected is only sampled between reads; the event count also catches a loss that came and
    // went in between.
    EXPECT_EQ(link.count(0), 0u);
    // Guards against a loop that ended without a single read, which would prove nothing.
    EXPECT_GT(reads, 0);
    events->unsubscribeConnectArgs(proc);
}
#endif

// Last of the suite: it moves the camera, and moves it back.
TEST_F(ApiPeer, ZForcedAddressMovesTheCamera)
{
    std::string const before = env("GVCAMSIM_IP");
    // Keeps everything up to and including the last dot and replaces the final number with 77, so
    // the new address stays in the same /24 network as the mask given below.
    std::string const moved = before.substr(0, before.rfind('.') + 1) + "77";
    // Gives up control before the address changes, since a connection to the old address could not
    // go on.
    ASSERT_TRUE(cam->disConnect());
    TSharedPtr<IGigECamera> gige = IGigECamera::getInstance(cam);
    ASSERT_TRUE(gige);
    ASSERT_TRUE(gige->forceIpAddress(moved.c_str(), "255.255.255.0", "0.0.0.0"));
    // The key is what identifies the camera across the move, while its address does not.
    std::string const key = cam->getKey();
    // Searches again on each call, because objects from an earlier discovery describe the old
    // address. A camera that is not found gives an empty string, which fails the comparison
    // instead of dereferencing a null pointer.
    auto addressAfterDiscovery = [&] {
        TVector<TSharedPtr<ICamera>> cameras;
        EXPECT_TRUE(system().discovery(cameras, CSystem::typeGigE));
        TSharedPtr<ICamera> found = system().getCameraPtr(key.c_str());
        return found ? std::string(IGigECamera::getInstance(found)->getIpAddress().c_str()) : std::string();
    };
    EXPECT_EQ(addressAfterDiscovery(), moved);
    // Taken from the object found at the new address; gige was made before the move.
    TSharedPtr<IGigECamera> back = IGigECamera::getInstance(system().getCameraPtr(key.c_str()));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->forceIpAddress(before.c_str(), "255.255.255.0", "0.0.0.0"));
    EXPECT_EQ(addressAfterDiscovery(), before);
    // The fixture's pointer is replaced by the object found at the restored address, so the
    // connect below and TearDown work on that one.
    cam = system().getCameraPtr(key.c_str());
    ASSERT_TRUE(cam);
    EXPECT_TRUE(cam->connect(CInternalCamera::accessControl));
}

TEST_F(ApiReduced, WithoutHueOrUserSetSave)
{
    if (!variant("no-hue-save"))
        GTEST_SKIP() << "for the no-hue-save description";
    TSharedPtr<IISPControl> isp = system().createISPControl(cam);
    // The control reports nothing of its own for a missing feature (the
    // node layer below may leave its lookup code).
    Corvane::Vedov::setLastError(7);
    CIntNode hue = isp->hue();
    // A marker value: a failed getValue must leave the caller's variable untouched.
    CIntNode::int64 value = 42;
    EXPECT_FALSE(hue.isValid());
    EXPECT_FALSE(hue.getValue(value));
    EXPECT_EQ(value, 42);
    EXPECT_NE(Corvane::Vedov::getLastError(), 0x1000000B);
    // A neighbouring feature of the same control still works, so one missing feature does not
    // disable the rest.
    EXPECT_TRUE(isp->contrast().isValid());

    TSharedPtr<IUserSetControl> sets = system().createUserSetControl(cam);
    struct Case {
        char const* what;
        // Phrased as a refusal: true means that the call failed as it should.
        std::function<bool()> refused;
    } const cases[] = {
        {"isAvailable", [&] { return !sets->isAvailable(); }},
        {"saveUserSet", [&] { return !sets->saveUserSet(userSet1); }},
    };
    for (auto const& c : cases) {
        LogLines log(2);
        EXPECT_TRUE(c.refused()) << c.what;
        EXPECT_TRUE(log.contains("UserSetSave is not support!")) << c.what;
    }
    // Loading and choosing the power-up set need no save.
    ASSERT_TRUE(sets->setCurrentUserSet(userSet1));
    // Without UserSetSave the load still works and the chosen set still becomes current.
    EXPECT_EQ(sets->getCurrentUserSet(), userSet1);
    CString symbol;
    EXPECT_TRUE(CEnumNode(cam, "UserSetDefault").getValueSymbol(symbol));
    EXPECT_STREQ(symbol.c_str(), "UserSet1");
    ASSERT_TRUE(sets->restoreDefault());
    EXPECT_EQ(sets->getCurrentUserSet(), userSetInvalid);
}

TEST_F(ApiReduced, OnlyUserSetLoad)
{
    if (!variant("load-only"))
        GTEST_SKIP() << "for the load-only description";
    TSharedPtr<IUserSetControl> sets = system().createUserSetControl(cam);
    // Every operation stops at the missing selector, before it loads.
    struct Case {
        char const* what;
        // Most calls refuse by returning false. getCurrentUserSet has no such result and answers
        // userSetInvalid, so its row compares with that.
        std::function<bool()> refused;
    } const cases[] = {
        {"isAvailable", [&] { return !sets->isAvailable(); }},
        {"restoreDefault", [&] { return !sets->restoreDefault(); }},
        {"setCurrentUserSet", [&] { return !sets->setCurrentUserSet(userSet2); }},
        {"saveUserSet", [&] { return !sets->saveUserSet(userSet2); }},
        {"getCurrentUserSet", [&] { return sets->getCurrentUserSet() == userSetInvalid; }},
    };
    for (auto const& c : cases) {
        LogLines log(2);
        EXPECT_TRUE(c.refused()) << c.what;
        // The message must name the selector even for saveUserSet, which shows that the selector
        // is looked up before the save command.
        EXPECT_TRUE(log.contains("UserSetSelector is not support!")) << c.what;
    }
}

}  // namespace api_peer_test
