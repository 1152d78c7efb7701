// One camera's upgrade: the upgrade file's folder, the public status, the
// upgrade log's lines, and the TFTP transfer a GigE Vision camera drives with
// its acknowledgements (played here by a loopback socket).

#include "klsdk/CameraUpgrader.h"

#include "Netkit/NetThread.h"
#include "Netkit/Sock.h"
#include "Vedov/SystemCall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace upgrader_test {

using namespace Corvane::GenIVoz;
using namespace Corvane::Netkit;

namespace {

// A trailing file name is split off at the last forward slash. Without one, the whole text becomes
// the folder with a slash added, so "voz.bin" gives the folder "voz.bin/". Backslashes do not
// separate. The path stays empty for "fw" and for ".bin", which has nothing before its dot.
TEST(UpgradeFile, FolderAndPath)
{
    struct Case {
        char const* file;
        char const* dir;
        char const* path;
    } const cases[] = {
        {"fw/voz.bin", "fw/", "fw/voz.bin"},
        {"fw", "fw/", ""},
        {"a/b/c.bin", "a/b/", "a/b/c.bin"},
        {"voz.bin", "voz.bin/", "voz.bin"},
        {".bin", ".bin/", ""},
        {"C:\\fw\\voz.bin", "C:\\fw\\voz.bin/", "C:\\fw\\voz.bin"},
    };
    for (Case const& c : cases) {
        CCameraUpgrader upgrader("", "");
        upgrader.setUpgradeFile(c.file);
        EXPECT_EQ(upgrader.fileDir(), c.dir) << c.file;
        EXPECT_EQ(upgrader.filePath(), c.path) << c.file;
    }
}

// The low byte of the word is the state and the high byte the percentage: 0x3704 has state 4,
// shown as status 2, and 0x37 = 55 percent. State 0 gives 100 whatever the high byte holds, as
// 0x4200 shows. Busy has to come from the word, because 0x0005 and 0x0BFF share status 0 but
// differ in it.
TEST(UpgradeStatus, PublicFormAndBusy)
{
    struct Case {
        std::uint16_t word;
        std::uint32_t status, progress;
        bool busy;
    } const cases[] = {
        {0x3704, 2, 55, true},  {0x0000, 3, 100, false}, {0x4200, 3, 100, false}, {0x1001, 5, 16, false},
        {0x0002, 4, 0, false},  {0x0003, 5, 0, false},   {0x0005, 0, 0, true},    {0x0006, 6, 0, false},
        {0x0007, 7, 0, false},  {0x2008, 8, 32, false},  {0x0009, 1, 0, true},    {0x500A, 9, 80, false},
        {0x0BFF, 0, 11, false},
    };
    for (Case const& c : cases) {
        SUpgradeProgress p = upgradeProgressOf(c.word);
        EXPECT_EQ(p.status, c.status) << std::hex << c.word;
        EXPECT_EQ(p.progress, c.progress) << std::hex << c.word;
        EXPECT_EQ(isUpgradeBusy(c.word), c.busy) << std::hex << c.word;
    }
    // An upgrader that has not been given any work reports 5.
    EXPECT_EQ(CCameraUpgrader("", "").status(), 5);
}

TEST(UpgradeLog, LinesAreStampedPaddedCutAndEndInCrLf)
{
    // A stamp of 19 characters and 11 spaces put the text at column 30. The text is cut at 225
    // characters, so 300 become 225 and the line holds 255 before its CR LF. A newline in the
    // message is kept in front of that ending, and 0x3704 prints as 14084.
    CCameraUpgrader upgrader("", "");
    upgrader.addLog("progress.%u..\n", 0x3704u);
    upgrader.addLog("%s", std::string(300, 'x').c_str());
    std::string const log = upgrader.log();
    std::regex const line("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} {11}progress\\.14084\\.\\.\n\r\n"
                          "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} {11}x{225}\r\n");
    EXPECT_TRUE(std::regex_match(log, line)) << log;
}

// A plain socket playing the camera.
struct Camera {
    CSockDgram sock;
    CSockAddrIPv4 addr;
    CSockAddrIPv4 dataPort;  // where the upgrader's blocks come from
    Camera()
    {
        // Port 0 lets the system pick a free port. GetLocalAddr then tells which one it was, and
        // the tests pass it to onFileRequest as the camera's port.
        CSockAddrIPv4 local("127.0.0.1", 0);
        EXPECT_EQ(sock.Open(&local), 0);
        EXPECT_EQ(sock.GetLocalAddr(&addr), 0);
    }
    // The next datagram; empty after a minute without one.
    std::string receive()
    {
        char buf[2048];
        for (int i = 0; i < 60000; ++i) {
            CSockAddrIPv4 from;
            int n = sock.Recv(buf, sizeof buf, &from);
            if (n > 0) {
                // Acknowledgements go back to wherever the latest datagram came from, so ack and
                // send need a receive first or a dataPort set by hand.
                dataPort = from;
                return std::string(buf, static_cast<size_t>(n));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::string();
    }
    // A datagram already waiting, or empty.
    std::string waiting()
    {
        char buf[2048];
        CSockAddrIPv4 from;
        int n = sock.Recv(buf, sizeof buf, &from);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
    // TFTP packets start with a two-byte operation code, 4 for an acknowledgement, then the block
    // number with its high byte first. The explicit length 2 keeps the leading zero, which would
    // otherwise end the string at once.
    void ack(unsigned block) { send(std::string("\x00\x04", 2) + char(block >> 8) + char(block & 0xFF)); }
    void send(std::string const& bytes)
    {
        ASSERT_EQ(sock.Send(bytes.data(), static_cast<unsigned>(bytes.size()), &dataPort),
                  static_cast<int>(bytes.size()));
    }
};

// Operation 1, the name, a zero, the mode "octet" and a zero. The length 7 counts both zeros
// around the mode.
std::string readRequest(char const* name) { return std::string("\x00\x01", 2) + name + std::string("\0octet\0", 7); }

// Operation 3, the block number and the data. With empty data it is the bare four-byte header,
// which the tests compare with the start of a received block.
std::string block(unsigned number, std::string const& bytes)
{
    return std::string("\x00\x03", 2) + char(number >> 8) + char(number & 0xFF) + bytes;
}

// Runs each transfer test with its own network thread pool and folder. Camera and upgrader are
// locals of the test body, so they are gone before TearDown destroys the pool.
class UpgradeTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CNetThread::CreateThreadPool(2, false), 0);
        // A folder of this process's own: the temporary folder is shared.
        m_dir = ::testing::TempDir() + "upgrade_" + std::to_string(Corvane::Vedov::getCurrectProcessID()) + "_" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this));
        // A later fixture may get the same address, and so the same folder name; a file left there
        // is removed first. A missing file or an existing folder does no harm.
        std::remove((m_dir + "/voz.bin").c_str());
#ifdef _WIN32
        std::system(("mkdir \"" + m_dir + "\" 2>nul").c_str());
#else
        std::system(("mkdir -p '" + m_dir + "'").c_str());
#endif
    }
    void TearDown() override
    {
        std::remove((m_dir + "/voz.bin").c_str());
        EXPECT_EQ(CNetThread::DestroyThreadPool(), 0);
    }
    std::string writeFile(size_t size)
    {
        std::string bytes;
        // Since 13 * 512 is a multiple of 256, i * 13 alone would repeat in every 512-byte block.
        // Adding i / 512 makes neighbouring blocks differ: byte 0 is 0 and byte 512 is 1.
        for (size_t i = 0; i < size; ++i)
            bytes += static_cast<char>((i * 13 + i / 512) & 0xFF);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a transfer can read it.
        std::ofstream(m_dir + "/voz.bin", std::ios::binary) << bytes;
        return bytes;
    }
    // Polls for about a minute. It searches the whole log, so a text left by an earlier transfer
    // of the same upgrader matches too.
    static bool waitLog(CCameraUpgrader& u, char const* text)
    {
        for (int i = 0; i < 60000; ++i) {
            if (u.log().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    std::string m_dir;
};

}  // namespace

// The requested name is served from the upgrade folder, whatever file the
// server was started with; the blocks follow the acknowledgements.
TEST_F(UpgradeTransfer, BlocksFollowAcknowledgements)
{
    // A block shorter than 512 bytes ends a TFTP transfer. A file of exactly 1024 bytes therefore
    // needs an empty third block, and an empty file still sends one.
    struct Case {
        size_t size;
        std::vector<size_t> blocks;
    } const cases[] = {{1000, {512, 488}}, {1024, {512, 512, 0}}, {0, {0}}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.size);
        std::string const bytes = writeFile(c.size);
        Camera camera;
        CCameraUpgrader upgrader("127.0.0.1", "127.0.0.1");
        upgrader.setUpgradeFile((m_dir + "/other.bin").c_str());
        std::string const request = readRequest("voz.bin");
        upgrader.onFileRequest(request.data(), static_cast<unsigned>(request.size()), camera.addr.GetPort());
        size_t offset = 0;
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            std::string const expected = block(unsigned(i + 1), bytes.substr(offset, c.blocks[i]));
            ASSERT_EQ(camera.receive(), expected);
            if (i == 0 && c.blocks.size() > 1) {
                camera.ack(1);
                ASSERT_EQ(camera.receive().substr(0, 4), block(2, "").substr(0, 4));
                // A repeated acknowledgement sends the block that is out again.
                camera.ack(1);
                ASSERT_EQ(camera.receive().substr(0, 4), block(2, "").substr(0, 4));
                // This branch has used up blocks 1 and 2. For 1024 bytes i becomes 1, and continue
                // moves on to the empty block 3 at offset 1024; for 1000 bytes nothing is left and
                // the loop ends.
                ++i;
                offset += c.blocks[0] + c.blocks[1];
                camera.ack(2);
                if (i + 1 < c.blocks.size())
                    continue;
                break;
            }
            offset += c.blocks[i];
            camera.ack(unsigned(i + 1));
        }
        ASSERT_TRUE(waitLog(upgrader, "file send finish\n"));
        EXPECT_EQ(camera.waiting(), "");
    }
}

// Only a plain file name that ends inside the datagram is served; a write
// request is logged as unknown. Nothing is sent for any of them.
TEST_F(UpgradeTransfer, RefusedRequests)
{
    // The refused names must fail by their form; this file is there for the good request at the
    // end.
    writeFile(100);
    struct Case {
        std::string datagram;
        char const* log;
    } const cases[] = {
        {readRequest("../x"), "refused file request ../x"},
        {readRequest("a/b"), "refused file request a/b"},
        {readRequest("a\\b"), "refused file request a\\b"},
        {readRequest(".."), "refused file request .."},
        {std::string("\x00\x01voz.bin", 9), "refused file request without a terminated name"},
        {std::string("\x00\x02voz.bin\0octet\0", 16), "unknown request:2 from client\n"},
    };
    Camera camera;
    CCameraUpgrader upgrader("127.0.0.1", "");
    upgrader.setUpgradeFile((m_dir + "/voz.bin").c_str());
    for (Case const& c : cases) {
        upgrader.onFileRequest(c.datagram.data(), static_cast<unsigned>(c.datagram.size()), camera.addr.GetPort());
        EXPECT_NE(upgrader.log().find(c.log), std::string::npos) << upgrader.log();
    }
    EXPECT_EQ(upgrader.log().find("sending block"), std::string::npos);
    // The next datagram the camera sees is the first block of a good request.
    std::string const request = readRequest("voz.bin");
    upgrader.onFileRequest(request.data(), static_cast<unsigned>(request.size()), camera.addr.GetPort());
    EXPECT_EQ(camera.receive().substr(0, 4), block(1, "").substr(0, 4));
}

// Acknowledgements from another port do not move the transfer; an error
// packet from the camera ends it.
TEST_F(UpgradeTransfer, OnlyTheCameraDrivesItsTransfer)
{
    writeFile(1000);
    Camera camera;
    Camera stranger;
    CCameraUpgrader upgrader("127.0.0.1", "");
    upgrader.setUpgradeFile(m_dir.c_str());
    std::string const request = readRequest("voz.bin");
    upgrader.onFileRequest(request.data(), static_cast<unsigned>(request.size()), camera.addr.GetPort());
    ASSERT_EQ(camera.receive().size(), 4u + 512u);
    // The stranger never receives a block, so it is told where to send. It shares the camera's
    // address, and just the port sets them apart.
    stranger.dataPort = camera.dataPort;
    // Had this moved the transfer, block 2 would go out now and again after the camera's own
    // acknowledgement, and the check for waiting datagrams below would find the second copy.
    stranger.ack(1);
    stranger.ack(0);
    camera.ack(1);
    ASSERT_EQ(camera.receive().size(), 4u + 488u);
    camera.ack(2);
    ASSERT_TRUE(waitLog(upgrader, "file send finish\n"));
    EXPECT_EQ(camera.waiting(), "");  // block 2 went out once only
    EXPECT_EQ(stranger.waiting(), "");

    // The same upgrader takes a new request after a finished transfer and starts again at block 1.
    upgrader.onFileRequest(request.data(), static_cast<unsigned>(request.size()), camera.addr.GetPort());
    ASSERT_EQ(camera.receive().size(), 4u + 512u);
    // Operation 5, error code 0 and a zero-terminated message: 2 + 2 + 5 = 9 bytes.
    camera.send(std::string("\x00\x05\x00\x00oops\0", 9));
    ASSERT_TRUE(waitLog(upgrader, "device ending send, because of error\n"));
}

}  // namespace upgrader_test
