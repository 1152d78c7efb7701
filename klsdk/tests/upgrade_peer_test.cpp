// A whole firmware upgrade of a gvcamsim camera (tools/gvcamsim-netns): the
// SDK proves itself with the password, names its server, gives the command;
// the camera fetches the file from the SDK's TFTP server with its own client
// and reports its progress, which the SDK's polling follows to the end. And
// the push of the file into a simulated USB3 Vision camera's file window,
// through the real USB3 Vision transport, and into the Camera Link fixture
// camera on a simulated serial port.

#include "platform/genapi/tests/description_of.h"
#include "klsdk/ImplAccess.h"
#include "klsdk/InterfaceInfo.h"
#include "klsdk/InternalCameraImpl.h"
#include "klsdk/InternalCamera.h"
#include "klsdk/InternalSystem.h"
#include "klsdk/InternalUpgradeManager.h"
#include "klsdk/SystemImplWin32.h"
#include "u3vkit/tests/u3v_fixture.h"

#include "ClSerial/SimSerial.h"

#include "Netkit/NetThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>

// Upgrades simulated cameras end to end and checks the result from the camera's side: the file
// bytes that arrived, the registers written and the log kept. The GigE tests drive
// CInternalUpgradeManager against a separate simulator program, asked through ctl(), and skip
// themselves when GVCAMSIM_CTL is unset or empty. The USB3 and Camera Link tests drive
// CCameraUpgrader directly on cameras simulated inside this process, so they can look into the
// camera's memory and its recorded requests. Each test initialises its transport library before it
// creates the system, then needs discovery to find exactly one camera. The direct tests also
// create the network thread pool first and destroy it once the upgrader is gone.
extern "C" void initGevkitComponentLibrary();
extern "C" void initClkitComponentLibrary();

namespace upgrade_peer_test {

using namespace Corvane::GenIVoz;
using Corvane::Memory::TSharedPtr;

namespace {

// An unset variable and an empty one both give "", since a std::string must not be built from a
// null pointer.
std::string env(char const* name)
{
    char const* value = std::getenv(name);
    return value ? value : "";
}

// The simulator's answer to a control line.
std::string ctl(std::string const& line)
{
    // The shell runs this command, and the single quotes keep a line with spaces as one argument.
    // The line itself must therefore hold no single quote.
    std::string const command = "'" + env("GVCAMSIM") + "' ctl '" + env("GVCAMSIM_CTL") + "' '" + line + "'";
    std::string out;
    // When the pipe cannot be opened the answer stays empty, which fails the callers' comparison
    // with "ok". Answers longer than the buffer are joined from several reads.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe))
            out += buf;
        pclose(pipe);
    }
    // The line end is cut off so that callers can compare the whole answer, as in "ok 1 2 3".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// A file that cannot be opened reads as empty, so comparing it with a non-empty firmware fails
// instead of passing unnoticed.
std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every line: the local time padded to 30 characters, at most 225 of the
// message's, CR LF.
bool wellFormedLog(std::string const& log)
{
    // The time takes 19 characters and the 11 spaces fill it up to 30. The message class shuts out
    // only CR, so a message may carry its own "\n" before the closing CR LF.
    std::regex const line("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} {11}[^\\r]{0,225}");
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t const end = log.find("\r\n", start);
        // A last line without CR LF fails here, as does one that breaks the pattern.
        if (end == std::string::npos || !std::regex_match(log.substr(start, end - start), line))
            return false;
        start = end + 2;
    }
    // An empty log is not well formed; otherwise a manager that logged nothing would pass.
    return !log.empty();
}

SUpgradeProgress waitWhileBusy(CInternalUpgradeManager& manager, TSharedPtr<CInternalCamera> const& camera)
{
    // The progress loop reads every two seconds; the bound only stops a
    // broken camera from hanging the test.
    for (int i = 0; i < 1200 && !manager.isIdle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Reached after at most 1200 waits of 100 ms, two minutes, whether or not the manager is idle.
    // A timeout therefore shows in the caller's checks of status and progress.
    return manager.getUpgradeProcess(camera);
}

}  // namespace

TEST(UpgradePeer, GigECameraFetchesTheFileAndReportsToTheEnd)
{
    if (env("GVCAMSIM_CTL").empty())
        GTEST_SKIP() << "runs beside gvcamsim (tools/gvcamsim-netns)";
    initGevkitComponentLibrary();
    // Declared before the camera and the manager, so it is destroyed after them; the manager is
    // given its address.
    std::unique_ptr<CInternalSystem> const owned(ImplAccess::newSystem(new CHostSystemImpl));
    CInternalSystem& system = *owned;
    CInternalSystem::CameraList cameras;
    ASSERT_TRUE(system.discovery(cameras, CInternalSystem::typeGigE));
    ASSERT_EQ(cameras.size(), 1u);
    TSharedPtr<CInternalCamera> camera = cameras[0];

    std::string const dir = env("GVCAMSIM_DIR");
    std::string firmware;
    // 151 * 512 is a multiple of 256, so without i / 512 every 512-byte block would hold the same
    // bytes. The added term shifts each block by one, so a repeated or swapped block changes the
    // file.
    for (int i = 0; i < 1500; ++i)
        firmware += static_cast<char>((i * 151 + i / 512) & 0xFF);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // anyone opens the file.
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
    // 1500 bytes make blocks of 512, 512 and 476; the short third one ends the transfer.
    EXPECT_EQ(ctl("tftp-blocks"), "ok 1 2 3");
    // The plain value 1, as the host holds it, once the camera said done.
    EXPECT_EQ(ctl("reg 0xEFFFFFC4"), "ok 0x1000000");

    Corvane::Vedov::CString text;
    ASSERT_TRUE(manager.getUpgradeLog(camera, text));
    std::string const log = text.c_str();
    EXPECT_TRUE(wellFormedLog(log)) << log;
    // 25600 is 0x6400, whose high byte 0x64 is the 100 percent expected above.
    for (char const* step : {"start upgrade...\n", "ready for file sending.\n",
                             "receive file request voz.bin from ip = ", "file send finish\n", "progress.25600..\n"})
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
    std::unique_ptr<CInternalSystem> const owned(ImplAccess::newSystem(new CHostSystemImpl));
    CInternalSystem& system = *owned;
    CInternalSystem::CameraList cameras;
    ASSERT_TRUE(system.discovery(cameras, CInternalSystem::typeGigE));
    ASSERT_EQ(cameras.size(), 1u);
    TSharedPtr<CInternalCamera> camera = cameras[0];

    // Set before the manager is built and removed straight after the call, so the changed starting
    // value is in place for the whole attempt and does not leak into later tests of this process.
    setenv("KLSDK_UPGRADE_FOLD_START", "0x11111111", 1);
    CInternalUpgradeManager manager(&system);
    // No server is started: the attempt must already end at the refused command, which the status
    // and the log line below confirm.
    EXPECT_FALSE(manager.upgradeCamera(camera));
    unsetenv("KLSDK_UPGRADE_FOLD_START");
    SUpgradeProgress const refused = manager.getUpgradeProcess(camera);
    EXPECT_EQ(refused.status, 8u);
    Corvane::Vedov::CString text;
    ASSERT_TRUE(manager.getUpgradeLog(camera, text));
    EXPECT_NE(std::string(text.c_str()).find("send upgrade command fail...\n"), std::string::npos) << text.c_str();
    EXPECT_FALSE(camera->isConnected());
}

namespace {

// A Root category without features is enough, because these tests check the camera's registers by
// address.
std::string const kDescription = descriptionOf("<Category Name=\"Root\"></Category>\n");

class UsbUpgrade : public U3VTest::SimWorld {};

// Lays the value out with its high byte first and returns those four bytes as a host word, for
// comparing with or storing into the simulator's memory. On a little-endian host 0x5004 becomes
// bytes 00 00 50 04, which is the word 0x04500000.
std::uint32_t networkWord(std::uint32_t v)
{
    unsigned char const b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    std::uint32_t w;
    std::memcpy(&w, b, 4);
    return w;
}

}  // namespace

TEST_F(UsbUpgrade, FileGoesThroughTheWindowAndProgressIsRead)
{
    initU3vkitComponentLibrary();
    ASSERT_EQ(Corvane::Netkit::CNetThread::CreateThreadPool(2, false), 0);  // the upgrader's socket
    U3VTest::SSimCameraIdentity id;
    id.serial = "USB-UP";
    std::shared_ptr<Corvane::SimU3V::CSimCamera> sim = plug(root, 1, id);
    sim->setDescription(std::vector<std::uint8_t>(kDescription.begin(), kDescription.end()), false);
    unsigned char identifier[16];
    for (int i = 0; i < 16; ++i)
        identifier[i] = static_cast<unsigned char>(0xA0 + i);
    // The same 16 bytes go into upgradePassword() below, so the expected password rests on what
    // the camera holds at this address.
    sim->writeBytes(0xD8, identifier, sizeof identifier);

    std::unique_ptr<CInternalSystem> const owned(ImplAccess::newSystem(new CHostSystemImpl));

    CInternalSystem& system = *owned;
    CInternalSystem::CameraList cameras;
    ASSERT_TRUE(system.discovery(cameras, CInternalSystem::typeUsb3));
    ASSERT_EQ(cameras.size(), 1u);
    TSharedPtr<CInternalCamera> camera = cameras[0];

    std::string const file = ::testing::TempDir() + "usb_upgrade_" + std::to_string(getpid()) + ".bin";
    std::string firmware;
    for (int i = 0; i < 1300; ++i)
        firmware += static_cast<char>((i * 29 + 3) & 0xFF);
    std::ofstream(file, std::ios::binary) << firmware;

    SUpgradePasswordFold const fold = {0x0F1E2D3Cu, 9};
    {
        // The enclosing block ends the upgrader before the camera is disconnected and the thread
        // pool destroyed.
        CCameraUpgrader upgrader(camera, "", "", fold);
        upgrader.setUpgradeFile(file.c_str());
        // Discovery has already sent commands; counting from here leaves them out of the check on
        // the window.
        std::size_t const before = sim->commandCount();
        ASSERT_TRUE(upgrader.startUpgrade()) << upgrader.log();
        upgrader.waitFilePush();
        EXPECT_NE(upgrader.log().find("file send finish\n"), std::string::npos) << upgrader.log();
        EXPECT_EQ(sim->read32(0xEFFFFFE4), networkWord(upgradePassword(identifier, fold)));
        EXPECT_EQ(sim->read32(0xEFFFFFFC), networkWord(1));

        // Every write to the window, in order: the file, at most 512 bytes a write.
        std::vector<std::vector<std::uint8_t>> const commands = sim->commands();
        std::string pushed;
        std::vector<std::size_t> sizes;
        for (std::size_t i = before; i < commands.size(); ++i) {
            std::vector<std::uint8_t> const& c = commands[i];
            std::uint16_t command, length;
            std::uint64_t address;
            // Shorter commands cannot hold the address, which takes bytes 12 to 19.
            if (c.size() < 20)
                continue;
            std::memcpy(&command, &c[6], 2);
            std::memcpy(&length, &c[8], 2);
            std::memcpy(&address, &c[12], 8);
            if (command == 0x0802 && address == 0xEFFFFC80) {
                // The length field counts the 8 address bytes as well as the data. A write of 512
                // bytes has length 520, and its data runs from byte 20 up to byte 532, which is 12
                // + 520.
                sizes.push_back(length - 8u);
                pushed.append(c.begin() + 20, c.begin() + 12 + length);
            }
        }
        // 1300 bytes are 512 + 512 + 276.
        EXPECT_EQ(sizes, (std::vector<std::size_t>{512, 512, 276}));
        EXPECT_TRUE(pushed == firmware);

        // The camera's progress word, in network order, as it reports it.
        sim->write32(0xEFFFFFE8, networkWord(0x5004));
        upgrader.updateProgress();
        EXPECT_EQ(upgradeProgressOf(upgrader.status()).status, 2u);
        EXPECT_EQ(upgradeProgressOf(upgrader.status()).progress, 0x50u);
        // The high byte 0x64 is 100 percent and the low byte is 0, which reads as status 3 and
        // ends the polling; 0x5004 above was still status 2 at 0x50.
        sim->write32(0xEFFFFFE8, networkWord(0x6400));
        upgrader.updateProgress();
        EXPECT_EQ(upgradeProgressOf(upgrader.status()).status, 3u);
        EXPECT_FALSE(upgrader.polling());
        // Compared without networkWord(), unlike the other words: this 1 is stored in host order.
        EXPECT_EQ(sim->read32(0xEFFFFFC4), 1u);
    }
    camera->disConnect();
    std::remove(file.c_str());
    EXPECT_EQ(Corvane::Netkit::CNetThread::DestroyThreadPool(), 0);
}

TEST(ClUpgrade, FileGoesThroughTheWindow)
{
    initClkitComponentLibrary();
    ASSERT_EQ(Corvane::Netkit::CNetThread::CreateThreadPool(2, false), 0);
    // The process id keeps test runs side by side from sharing a port or the files named below.
    std::string const port = "Fixture#UPG" + std::to_string(getpid());
    ClSerial::CSimCamera& sim = ClSerial::simulatedCamera(port);
    sim.setDescription(kDescription);
    unsigned char identifier[16];
    for (int i = 0; i < 16; ++i)
        identifier[i] = static_cast<unsigned char>(0x30 + i * 3);
    sim.writeBytes(0xD8, identifier, sizeof identifier);

    std::string const dir = ::testing::TempDir();
    std::string const config = dir + "cl_upgrade_" + std::to_string(getpid()) + ".cfg";
    {
        std::ofstream out(config.c_str());
        // Names the port under which the simulated camera was made, so that discovery finds that
        // camera. The block closes the file before discovery runs.
        out << "port " << port << "\ntemplate " << CLFIXTURE_DIR << "#" << CLFIXTURE_FILE << "#FIXTURE\n";
    }
    setenv("LENSMARK_CLPROTOCOL_CONFIG", config.c_str(), 1);
    std::unique_ptr<CInternalSystem> const owned(ImplAccess::newSystem(new CHostSystemImpl));
    CInternalSystem& system = *owned;
    CInternalSystem::CameraList cameras;
    // Only an EXPECT, so that the variable and the file are cleaned up even when discovery fails;
    // the ASSERT on the count follows the cleanup.
    EXPECT_TRUE(system.discovery(cameras, CInternalSystem::typeCameraLink));
    unsetenv("LENSMARK_CLPROTOCOL_CONFIG");
    std::remove(config.c_str());
    ASSERT_EQ(cameras.size(), 1u);
    TSharedPtr<CInternalCamera> camera = cameras[0];

    std::string const file = dir + "cl_upgrade_" + std::to_string(getpid()) + ".bin";
    std::string firmware;
    for (int i = 0; i < 700; ++i)
        firmware += static_cast<char>((i * 13 + 5) & 0xFF);
    std::ofstream(file, std::ios::binary) << firmware;
    SUpgradePasswordFold const fold = {0xCAFEF00Du, 3};
    {
        CCameraUpgrader upgrader(camera, "", "", fold);
        upgrader.setUpgradeFile(file.c_str());
        // Drops the requests that discovery caused, so the count below covers only the upgrade.
        sim.clearRequests();
        ASSERT_TRUE(upgrader.startUpgrade()) << upgrader.log();
        upgrader.waitFilePush();
        EXPECT_NE(upgrader.log().find("file send finish\n"), std::string::npos) << upgrader.log();
        std::uint32_t const password = upgradePassword(identifier, fold);
        // The password must lie in memory with its high byte first, whatever the host's byte
        // order.
        EXPECT_EQ(sim.readBytes(0xEFFFFFE4, 4),
                  std::string({static_cast<char>(password >> 24), static_cast<char>(password >> 16),
                               static_cast<char>(password >> 8), static_cast<char>(password)}));
        // Two writes to the window; the second, shorter one is what it holds last.
        int writes = 0;
        for (ClSerial::SSimRequest const& r : sim.requests())
            writes += r.address == 0xEFFFFC80;
        // 700 bytes are 512 + 188.
        EXPECT_EQ(writes, 2);
        EXPECT_EQ(sim.readBytes(0xEFFFFC80, 188), firmware.substr(512));
        // The second write covered only the first 188 bytes, so the remaining 324 still come from
        // the first block.
        EXPECT_EQ(sim.readBytes(0xEFFFFC80 + 188, 512 - 188), firmware.substr(188, 512 - 188));

        // These bytes are 0x6400 in network order, 100 percent with a low byte of 0. The length is
        // given because the data contains zero bytes.
        sim.writeBytes(0xEFFFFFE8, "\0\0\x64\0", 4);
        upgrader.updateProgress();
        EXPECT_EQ(upgradeProgressOf(upgrader.status()).status, 3u);
    }
    camera->disConnect();
    std::remove(file.c_str());
    EXPECT_EQ(Corvane::Netkit::CNetThread::DestroyThreadPool(), 0);
}

}  // namespace upgrade_peer_test
