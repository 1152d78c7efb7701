// A whole firmware upgrade of a gvcamsim camera (tools/gvcamsim-netns): the
// SDK proves itself with the password, names its server, gives the command;
// the camera fetches the file from the SDK's TFTP server with its own client
// and reports its progress, which the SDK's polling follows to the end.

#include "InterfaceInfo.h"
#include "InternalCamera.h"
#include "InternalSystem.h"
#include "InternalUpgradeManager.h"
#include "SystemImplWin32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

extern "C" void initGevkitComponentLibrary();

using namespace Corvane::GenIVoz;
using Corvane::Memory::TSharedPtr;

namespace {

std::string env(char const* name)
{
    char const* value = std::getenv(name);
    return value ? value : "";
}

// The simulator's answer to a control line.
std::string ctl(std::string const& line)
{
    std::string const command = "'" + env("GVCAMSIM") + "' ctl '" + env("GVCAMSIM_CTL") + "' '" + line + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe))
            out += buf;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every line: the local time padded to 30 characters, at most 225 of the
// message's, CR LF.
bool wellFormedLog(std::string const& log)
{
    std::regex const line("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} {11}[^\\r]{0,225}");
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t const end = log.find("\r\n", start);
        if (end == std::string::npos || !std::regex_match(log.substr(start, end - start), line))
            return false;
        start = end + 2;
    }
    return !log.empty();
}

SUpgradeProgress waitWhileBusy(CInternalUpgradeManager& manager, TSharedPtr<CInternalCamera> const& camera)
{
    // The progress loop reads every two seconds; the bound only stops a
    // broken camera from hanging the test.
    for (int i = 0; i < 1200 && !manager.isIdle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return manager.getUpgradeProcess(camera);
}

} // namespace

TEST(UpgradePeer, GigECameraFetchesTheFileAndReportsToTheEnd)
{
    if (env("GVCAMSIM_CTL").empty())
        GTEST_SKIP() << "runs beside gvcamsim (tools/gvcamsim-netns)";
    initGevkitComponentLibrary();
    CInternalSystem system(new CHostSystemImpl);
    CInternalSystem::CameraList cameras;
    ASSERT_TRUE(system.discovery(cameras, CInternalSystem::typeGigE));
    ASSERT_EQ(cameras.size(), 1u);
    TSharedPtr<CInternalCamera> camera = cameras[0];

    std::string const dir = env("GVCAMSIM_DIR");
    std::string firmware;
    for (int i = 0; i < 1500; ++i)
        firmware += static_cast<char>((i * 151 + i / 512) & 0xFF);
    std::ofstream(dir + "/voz.bin", std::ios::binary) << firmware;
    std::string const fetched = dir + "/fetched.bin";
    ASSERT_EQ(ctl("firmware voz.bin " + fetched), "ok");

    CInternalUpgradeManager manager(&system);
    ASSERT_TRUE(manager.startServer(dir.c_str()));
    ASSERT_TRUE(manager.upgradeCamera(camera));
    SUpgradeProgress const done = waitWhileBusy(manager, camera);
    EXPECT_EQ(done.status, 3u);
    EXPECT_EQ(done.progress, 100u);
    EXPECT_TRUE(readFile(fetched) == firmware);
    EXPECT_EQ(ctl("tftp-blocks"), "ok 1 2 3");
    // The plain value 1, as the host holds it, once the camera said done.
    EXPECT_EQ(ctl("reg 0xEFFFFFC4"), "ok 0x1000000");

    Corvane::Vedov::CString text;
    ASSERT_TRUE(manager.getUpgradeLog(camera, text));
    std::string const log = text.c_str();
    EXPECT_TRUE(wellFormedLog(log)) << log;
    for (char const* step : {"start upgrade...\n", "ready for file sending.\n", "receive file request voz.bin from ip = ",
                             "file send finish\n", "progress.25600..\n"})
        EXPECT_NE(log.find(step), std::string::npos) << step << "\n" << log;
    manager.stopServer();
    camera->disConnect();
}

// Host and camera must fold the password alike: with another starting value
// the camera refuses the command.
TEST(UpgradePeer, WrongPasswordFoldIsRefused)
{
    if (env("GVCAMSIM_CTL").empty())
        GTEST_SKIP() << "runs beside gvcamsim (tools/gvcamsim-netns)";
    initGevkitComponentLibrary();
    CInternalSystem system(new CHostSystemImpl);
    CInternalSystem::CameraList cameras;
    ASSERT_TRUE(system.discovery(cameras, CInternalSystem::typeGigE));
    ASSERT_EQ(cameras.size(), 1u);
    TSharedPtr<CInternalCamera> camera = cameras[0];

    setenv("KLSDK_UPGRADE_FOLD_START", "0x11111111", 1);
    CInternalUpgradeManager manager(&system);
    EXPECT_FALSE(manager.upgradeCamera(camera));
    unsetenv("KLSDK_UPGRADE_FOLD_START");
    SUpgradeProgress const refused = manager.getUpgradeProcess(camera);
    EXPECT_EQ(refused.status, 8u);
    Corvane::Vedov::CString text;
    ASSERT_TRUE(manager.getUpgradeLog(camera, text));
    EXPECT_NE(std::string(text.c_str()).find("send upgrade command fail...\n"), std::string::npos) << text.c_str();
    EXPECT_FALSE(camera->isConnected());
}
