// The system facade over a host the test lists, and the SDK log file.

#include "klsdk/SdkLog.h"
#include "infrakit/tests/log_lines.h"
#include "sdk_world.h"

#include "Vedov/SystemCall.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace facade_test {

using namespace SdkWorld;
using Corvane::GenIVoz::CInternalCamera;
using Corvane::GenIVoz::CInternalSystem;
using Corvane::GenIVoz::ImplAccess;

namespace {

// GoogleTest builds this fixture anew for each test. The members initialise in the order written:
// the host, then the system made over it, then the reference into that system, so moving one up
// would read a member not yet set.
class Facade : public FakeTransports {
public:
    FakeHost* host = new FakeHost;
    std::unique_ptr<CInternalSystem> const owned{ImplAccess::newSystem(host)};
    CInternalSystem& system = *owned;
};

std::string slurp(std::string const& path)
{
    // Binary mode keeps the line ends as the file has them, which the banner comparison needs on
    // Windows. A file that cannot be opened gives an empty string.
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int count(LogLines const& log, std::string const& text)
{
    int n = 0;
    // The comparison adds 0 or 1, so this counts the lines that hold the text, not its occurrences
    // within a line.
    for (auto const& line : log.lines())
        n += line.find(text) != std::string::npos;
    return n;
}

}  // namespace

TEST_F(Facade, AllTypesWarnAfterEachBusUntilOneSucceeds)
{
    std::string const warning = "Discovery all type interface failed, TYPE\xA1\xA3\n";
    {
        LogLines log(4);
        CInternalSystem::CameraList cameras;
        EXPECT_FALSE(system.discovery(cameras, 3));
        EXPECT_EQ(count(log, warning), 3);
    }
    {
        LogLines log(4);
        host->controllers = {record({{"Description", "xHCI"}, {"Vendor ID", "0x8086"}})};
        world.add("xHCI", "U", camera("V", "U"));
        CInternalSystem::CameraList cameras;
        EXPECT_TRUE(system.discovery(cameras, 3));
        // The earlier failures went to another collector, so 1 here means that a single bus failed
        // before the USB3 one succeeded and that none warned after it.
        EXPECT_EQ(count(log, warning), 1);
        ASSERT_EQ(cameras.size(), 1u);
        EXPECT_EQ(cameras[0]->getType(), CInternalCamera::cameraUsb3);
        // The key joins the two strings of camera("V", "U") with a colon, and the lookup returns
        // the same object that discovery listed.
        EXPECT_EQ(system.getCameraPtr("V:U").get(), cameras[0].get());
        auto usb = system.getUsbInterfaceInfoByCamera(cameras[0]);
        ASSERT_TRUE(usb);
        Corvane::Vedov::CString speed;
        EXPECT_FALSE(usb->getSpeed(speed));
        CInternalSystem::CameraList onController;
        EXPECT_TRUE(system.getCameraListByInterface(usb, onController));
        EXPECT_FALSE(system.getGigEInterfaceInfoByCamera(cameras[0]));
    }
}

TEST_F(Facade, InvalidTypeStillCommitsTheDiscovery)
{
    host->cards = {card("02:00:00:00:00:01", "10.0.0.1")};
    world.add("02:00:00:00:00:01", "G", camera("V", "G"));
    CInternalSystem::CameraList cameras;
    ASSERT_TRUE(system.discovery(cameras, 0));
    LogLines log(4);
    EXPECT_FALSE(system.discovery(cameras, 7));
    EXPECT_TRUE(log.contains("Invalid interface type!"));
    EXPECT_TRUE(system.getCameraPtr("V:G"));
    EXPECT_FALSE(system.getCameraPtr("V:never"));
    EXPECT_STREQ(system.getVersion().c_str(), "V1.0.0");
}

}  // namespace facade_test

// A log line names the function that wrote it: this test's is outside the
// file's namespace.
TEST(SdkLogFile, BannerAndLinesAsTheSdkWritesThem)
{
    using facade_test::slurp;
    namespace D = Corvane::GenIVoz::Detail;
    namespace V = Corvane::Vedov;
    // The SDK's title and its choice to begin the file anew, in a file of
    // this run's own.
    std::string const name = "klsdk_log_" + std::to_string(V::getCurrectProcessID()) + ".log";
    // The unnamed stream is destroyed at the end of this statement, so the old line is written and
    // the file closed before openSdkLog begins it anew.
    std::ofstream(name.c_str()) << "a line of an earlier run\n";
    V::SdkLogPolicy const policy = {name.c_str(), D::kSdkLogPolicy.title, D::kSdkLogPolicy.append};
    ASSERT_TRUE(V::openSdkLog("./", policy));
    std::string const rule(75, '#');
    // The title row is 1 + 33 + 10 + 32 + 1 = 77 characters long; the 75 between its two marks are
    // as many as a whole rule has.
    std::string const banner =
        "\n" + rule + "\n#" + std::string(33, ' ') + "GenIVozAPI" + std::string(32, ' ') + "#\n" + rule + "\n";
    EXPECT_EQ(slurp(name), banner);

    {
        LogLines log(4);
        KLSDK_LOG(Corvane::GenIVoz::Detail::logLevelError, "a line for the file");
    }
    std::string const text = slurp(name);
    // The search stops at the opening bracket and the next one resumes at the closing one, so the
    // line number between them is not pinned.
    EXPECT_NE(text.find("facade_test.cpp(SdkLogFile_BannerAndLinesAsTheSdkWritesThem_Test::TestBody["),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("]),  a line for the file"), std::string::npos);

    // A folder that cannot be had leaves no file open.
    EXPECT_FALSE(V::openSdkLog("./klsdk-no-such-folder/", policy));
    std::remove(name.c_str());
}
