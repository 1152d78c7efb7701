// The camera's side of an upgrade: the command sequence against a device in
// memory, the password fold, the progress register, connection events and
// the file push through the file window; then the upgrade manager, whose
// TFTP server on port 69 runs only inside a network namespace of the test's
// own (in_netns.sh sets LENSMARK_NETNS).

#include "platform/genapi/tests/description_of.h"
#include "klsdk/CameraUpgrader.h"
#include "klsdk/EventFactory.h"
#include "klsdk/ImplAccess.h"
#include "klsdk/InternalCamera.h"
#include "klsdk/InternalCameraImpl.h"
#include "klsdk/InternalSystem.h"
#include "klsdk/InternalUpgradeManager.h"
#include "klsdk/ParameterNode.h"
#include "sdk_world.h"
#include "infrakit/tests/test_environment.h"

#include "Netkit/NetThread.h"
#include "Netkit/Sock.h"
#include "Netkit/SockAddr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace camera_upgrade_test {

using namespace SdkWorld;
using Corvane::GenIVoz::CCameraUpgrader;
using Corvane::GenIVoz::CInternalAssistant;
using Corvane::GenIVoz::CInternalCamera;
using Corvane::GenIVoz::CInternalSystem;
using Corvane::GenIVoz::CInternalUpgradeManager;
using Corvane::GenIVoz::ImplAccess;
using Corvane::GenIVoz::SConnectArg;
using Corvane::GenIVoz::SUpgradePasswordFold;
using Corvane::GenIVoz::SUpgradeProgress;
using Corvane::GenIVoz::upgradePassword;
using Corvane::Memory::TSharedPtr;

namespace {

uint64 const kIdentifier = 0xD8;
uint64 const kPassword = 0xEFFFFFE4;
uint64 const kServer = 0xEFFFFFEC;
uint64 const kCommand = 0xEFFFFFFC;
uint64 const kProgress = 0xEFFFFFE8;
uint64 const kFinished = 0xEFFFFFC4;
uint64 const kFileWindow = 0xEFFFFC80;

std::string const kDescription = descriptionOf("<Category Name=\"Root\"></Category>\n");

std::vector<unsigned char> be32(std::uint32_t v)
{
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// Test programs run side by side and share the temporary folder.
unsigned long processId()
{
#ifdef _WIN32
    return static_cast<unsigned long>(_getpid());
#else
    return static_cast<unsigned long>(getpid());
#endif
}

SUpgradePasswordFold const kFold = {0x12345678u, 7};

class CameraUpgrade : public FakeTransports {
public:
    FakeHost host;

    // The upgraders' sockets belong to the network threads.
    void SetUp() override
    {
        FakeTransports::SetUp();
        ASSERT_EQ(Corvane::Netkit::CNetThread::CreateThreadPool(2, false), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(Corvane::Netkit::CNetThread::DestroyThreadPool(), 0);
        FakeTransports::TearDown();
        if (!made.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        }
    }

    // A camera of the bus (0 GigE Vision on a card at 10.0.0.1, 1 USB3
    // Vision), its identifier 0x41, 0x42, ... in place.
    TSharedPtr<CInternalCamera> discovered(int type)
    {
        std::vector<std::pair<std::string, std::string>> metas = {
            {"Vendor", "V"}, {"Serial Number", type == 0 ? "G" : "U"}, {"Model", "M"}, {"IP Address", "10.0.0.9"}};
        if (type == 0) {
            host.cards = {card("02:00:00:00:00:01", "10.0.0.1")};
            state = &world.add("02:00:00:00:00:01", "G", record(metas));
        } else {
            host.controllers = {record({{"Description", "xHCI"}, {"Vendor ID", "0x8086"}})};
            state = &world.add("xHCI", "U", record(metas));
        }
        state->xml.assign(kDescription.begin(), kDescription.end());
        state->xmlName = "Fixture.xml";
        state->keepsMemory = true;
        resetMemory();
        CInternalSystem::Impl::CameraList cameras;
        host.discovery(type, cameras);
        host.swapLists();
        EXPECT_EQ(cameras.size(), 1u);
        return cameras.size() ? cameras[0] : TSharedPtr<CInternalCamera>();
    }
    // Only the identifier in the device's memory, no failures.
    void resetMemory()
    {
        {
            std::lock_guard<std::mutex> lock(state->memoryLock);
            state->memory.clear();
            state->failing.clear();
            state->memoryWrites.clear();
        }
        std::vector<unsigned char> id;
        for (unsigned char c = 0x41; c < 0x41 + 16; ++c)
            id.push_back(c);
        state->put(kIdentifier, id);
    }
    void fail(uint64 address)
    {
        std::lock_guard<std::mutex> lock(state->memoryLock);
        state->failing.insert(address);
    }
    static bool has(CCameraUpgrader& upgrader, char const* text)
    {
        return upgrader.log().find(text) != std::string::npos;
    }
    // A folder of this test's own for upgrade files, gone after the test.
    std::string folder()
    {
        made = ::testing::TempDir() + "camera_upgrade_" + std::to_string(processId());
        std::error_code ignored;
        std::filesystem::create_directories(made, ignored);
        return made;
    }

    DeviceState* state = nullptr;
    std::string made;
};

}  // namespace

TEST(UpgradePassword, FoldsTheIdentifier)
{
    struct Case {
        std::uint32_t start;
        unsigned rotate;
        std::vector<unsigned char> id;  // the rest are zero
        std::uint32_t password;
    } const cases[] = {
        {0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0x10},
        {0x80000000u, 1, {}, 0x00008000u},             // sixteen rotations by one
        {0x5A5AA5A5u, 5, {}, 0xA5A55A5Au},             // 80 bits: half a turn
        {0, 8, std::vector<unsigned char>(14, 0), 0},  // nothing to fold
        {0, 8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCD, 0xAB}, 0xCDAB},
        {0xFFFFFFFFu, 37, {}, 0xFFFFFFFFu},  // the rotation counts modulo 32
    };
    for (Case const& c : cases) {
        unsigned char id[16] = {};
        for (size_t i = 0; i < c.id.size(); ++i)
            id[i] = c.id[i];
        EXPECT_EQ(upgradePassword(id, SUpgradePasswordFold{c.start, c.rotate}), c.password) << std::hex << c.start;
    }
}

// The fold comes from the settings where they hold a number in range; the
// defaults are those of the cameras' handshake (gvcamsim's too).
TEST(UpgradePassword, FoldSetting)
{
    struct Case {
        char const* start;
        char const* rotate;
        std::uint32_t foldStart;
        unsigned foldRotate;
    } const cases[] = {
        {"", "", 0x5A5AA5A5u, 5},
        {"0x10", "3", 0x10, 3},
        {"4294967295", "31", 0xFFFFFFFFu, 31},
        {"0x100000000", "32", 0x5A5AA5A5u, 5},
        {"-1", "7x", 0x5A5AA5A5u, 5},
    };
    for (Case const& c : cases) {
        SetTestEnvironment("KLSDK_UPGRADE_FOLD_START", c.start);
        SetTestEnvironment("KLSDK_UPGRADE_FOLD_ROTATE", c.rotate);
        SUpgradePasswordFold const fold = Corvane::GenIVoz::upgradePasswordFoldSetting();
        EXPECT_EQ(fold.start, c.foldStart) << c.start;
        EXPECT_EQ(fold.rotate, c.foldRotate) << c.rotate;
    }
    SetTestEnvironment("KLSDK_UPGRADE_FOLD_START", "");
    SetTestEnvironment("KLSDK_UPGRADE_FOLD_ROTATE", "");
}

// Each failing step ends the sequence with its status code and log line; a
// camera that takes every step is ready, with the password, the server's
// address and the command in its registers.
TEST_F(CameraUpgrade, CommandSequence)
{
    struct Case {
        int type;
        bool connectFails;
        uint64 failing;
        bool result;
        unsigned code;
        char const* log;
        bool connected;
    } const cases[] = {
        {0, false, 0, true, 9, "ready for file sending.\n", true},
        {0, true, 0, false, 6, "connect fail...\n", false},
        {0, false, kIdentifier, false, 7, "read device ID fail...\n", false},
        {0, false, kPassword, false, 8, "password error...\n", false},
        {0, false, kServer, false, 8, "set tftp server IP fail...\n", false},
        {0, false, kCommand, false, 8, "send upgrade command fail...\n", false},
        {1, false, kServer, true, 9, "ready for file sending.\n", true},  // only GigE Vision is told a server
    };
    TSharedPtr<CInternalCamera> cameras[2] = {discovered(0), discovered(1)};
    DeviceState* states[2] = {&world.devices["G"], &world.devices["U"]};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.log + std::string(c.failing ? " at " + std::to_string(c.failing) : ""));
        TSharedPtr<CInternalCamera> camera = cameras[c.type];
        ASSERT_TRUE(camera);
        state = states[c.type];
        resetMemory();
        state->connected = false;
        state->connectFails = c.connectFails;
        if (c.failing)
            fail(c.failing);
        CCameraUpgrader upgrader(camera, c.type == 0 ? "10.0.0.9" : "", c.type == 0 ? "10.0.0.1" : "", kFold);
        EXPECT_EQ(upgrader.status(), 5);
        EXPECT_EQ(upgrader.startUpgrade(), c.result);
        EXPECT_EQ(upgrader.status() & 0xFF, c.code);
        EXPECT_EQ(upgrader.polling(), c.result);
        EXPECT_TRUE(has(upgrader, "start upgrade...\n"));
        EXPECT_TRUE(has(upgrader, c.log)) << upgrader.log();
        EXPECT_EQ(bool(state->connected), c.connected);
        if (c.result) {
            unsigned char id[16];
            for (int i = 0; i < 16; ++i)
                id[i] = static_cast<unsigned char>(0x41 + i);
            EXPECT_EQ(state->at(kPassword, 4), be32(upgradePassword(id, kFold)));
            EXPECT_EQ(state->at(kCommand, 4), be32(1));
            std::vector<unsigned char> server(16, 0);
            if (c.type == 0)
                std::memcpy(server.data(), "10.0.0.1", 8);
            EXPECT_EQ(state->at(kServer, 16), server);
            upgrader.waitFilePush();
        }
    }
}

// A thread keeps one assistant per camera: asking for a second camera leaves
// the first one's assistant working, no assistant keeps its camera alive, and
// a thread's assistants end with the thread.
TEST_F(CameraUpgrade, ThreadAssistantsOfTwoCameras)
{
    TSharedPtr<CInternalCamera> cameras[2] = {discovered(0), discovered(1)};
    long counts[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(cameras[i] && cameras[i]->connect(CInternalCamera::accessMonitor));
        counts[i] = cameras[i].use_count();
    }
    CInternalAssistant& first = CInternalAssistant::getInstance(cameras[0]);
    CInternalAssistant& second = CInternalAssistant::getInstance(cameras[1]);
    EXPECT_NE(&first, &second);
    EXPECT_EQ(&CInternalAssistant::getInstance(cameras[0]), &first);
    auto reads = [](CInternalAssistant& assistant) {
        unsigned char id[16] = {};
        unsigned int length = sizeof id;
        return assistant.readMemory(kIdentifier, id, length) && id[0] == 0x41 && id[15] == 0x50;
    };
    EXPECT_TRUE(reads(first));
    EXPECT_TRUE(reads(second));
    EXPECT_EQ(cameras[0].use_count(), counts[0]);
    EXPECT_EQ(cameras[1].use_count(), counts[1]);

    bool threadRead = false;
    std::thread([&] {
        threadRead =
            reads(CInternalAssistant::getInstance(cameras[0])) && reads(CInternalAssistant::getInstance(cameras[1]));
    }).join();
    EXPECT_TRUE(threadRead);
    EXPECT_FALSE(reads(CInternalAssistant::getInstance(TSharedPtr<CInternalCamera>())));
}

namespace {

// Fills whatever blocks the heap hands out with a pattern and keeps them until
// the test lets them go: made on a thread after the thread's assistants, it
// ends before them, so their end sees every block the thread gave back by then
// in other hands.
std::vector<void*> g_scribbled;
std::mutex g_scribbledLock;

struct HeapScribbler {
    ~HeapScribbler()
    {
        std::lock_guard<std::mutex> lock(g_scribbledLock);
        for (int i = 0; i < 64; ++i) {
            for (std::size_t size = 8; size <= 128; size += 8) {
                void* block = std::malloc(size);
                std::memset(block, 0xA5, size);
                g_scribbled.push_back(block);
            }
        }
    }
};

}  // namespace

// A thread's assistants end with the thread, whatever its heap holds by then;
// the cameras and the other threads' assistants stay.
TEST_F(CameraUpgrade, AssistantsEndWithTheirThread)
{
    TSharedPtr<CInternalCamera> cameras[2] = {discovered(0), discovered(1)};
    for (auto& camera : cameras)
        ASSERT_TRUE(camera && camera->connect(CInternalCamera::accessMonitor));
    long const count = cameras[0].use_count();
    auto reads = [](CInternalAssistant& assistant) {
        unsigned char id[16] = {};
        unsigned int length = sizeof id;
        return assistant.readMemory(kIdentifier, id, length) && id[0] == 0x41;
    };
    CInternalAssistant& own = CInternalAssistant::getInstance(cameras[0]);
    int threadReads = 0;
    for (int i = 0; i < 8; ++i) {
        std::thread([&] {
            threadReads += reads(CInternalAssistant::getInstance(cameras[0])) +
                           reads(CInternalAssistant::getInstance(cameras[1])) +
                           reads(CInternalAssistant::getInstance(TSharedPtr<CInternalCamera>()));
            static thread_local HeapScribbler scribbler;
            (void)scribbler;
        }).join();
    }
    {
        std::lock_guard<std::mutex> lock(g_scribbledLock);
        for (void* block : g_scribbled)
            std::free(block);
        g_scribbled.clear();
    }
    EXPECT_EQ(threadReads, 16);
    EXPECT_EQ(cameras[0].use_count(), count);
    EXPECT_EQ(&CInternalAssistant::getInstance(cameras[0]), &own);
    EXPECT_TRUE(reads(own));
}

// Polling follows the camera's progress word until it reports code 0, then
// tells the camera it was seen and stops.
TEST_F(CameraUpgrade, ProgressUntilFinished)
{
    TSharedPtr<CInternalCamera> camera = discovered(0);
    CCameraUpgrader upgrader(camera, "10.0.0.9", "10.0.0.1", kFold);
    state->put(kProgress, be32(0x3704));
    upgrader.updateProgress();  // not polling before the command went through
    EXPECT_EQ(upgrader.status(), 5);
    ASSERT_TRUE(upgrader.startUpgrade());

    upgrader.updateProgress();
    EXPECT_EQ(upgrader.status(), 0x3704);
    SUpgradeProgress p = Corvane::GenIVoz::upgradeProgressOf(upgrader.status());
    EXPECT_EQ(p.status, 2u);
    EXPECT_EQ(p.progress, 55u);
    EXPECT_TRUE(has(upgrader, "progress.14084..\n"));
    EXPECT_EQ(state->at(kFinished, 4), std::vector<unsigned char>(4, 0));

    fail(kProgress);  // a failed read changes nothing
    upgrader.updateProgress();
    EXPECT_EQ(upgrader.status(), 0x3704);
    state->failing.clear();

    state->put(kProgress, be32(0x6400));
    upgrader.updateProgress();
    EXPECT_EQ(upgrader.status(), 0x6400);
    EXPECT_FALSE(upgrader.polling());
    std::uint32_t one = 1;
    std::vector<unsigned char> plain(4);
    std::memcpy(plain.data(), &one, 4);
    EXPECT_EQ(state->at(kFinished, 4), plain);

    state->put(kProgress, be32(0x0104));
    upgrader.updateProgress();
    EXPECT_EQ(upgrader.status(), 0x6400);
    upgrader.waitFilePush();
}

// A lost device marks a busy upgrade only; its return reconnects a marked
// one. The device's own link events reach the upgrader while it lives.
TEST_F(CameraUpgrade, ConnectionEvents)
{
    TSharedPtr<CInternalCamera> camera = discovered(0);
    {
        fail(kPassword);
        CCameraUpgrader failed(camera, "10.0.0.9", "10.0.0.1", kFold);
        EXPECT_FALSE(failed.startUpgrade());
        failed.onConnectionEvent(SConnectArg{0});
        EXPECT_EQ(failed.status() & 0xFF, 8);
        EXPECT_FALSE(has(failed, "device lost connection"));
        state->failing.clear();
    }

    CCameraUpgrader upgrader(camera, "10.0.0.9", "10.0.0.1", kFold);
    ASSERT_TRUE(upgrader.startUpgrade());
    upgrader.waitFilePush();
    state->put(kProgress, be32(0x2004));
    upgrader.updateProgress();
    upgrader.onConnectionEvent(SConnectArg{1});  // not lost: nothing to do
    EXPECT_FALSE(has(upgrader, "device reconnected"));

    state->connected = false;
    state->stateProcs.emit("disconnected");
    EXPECT_EQ(upgrader.status(), 0x200A);
    EXPECT_TRUE(has(upgrader, "device lost connection...\n"));
    EXPECT_EQ(Corvane::GenIVoz::upgradeProgressOf(upgrader.status()).status, 9u);

    upgrader.onConnectionEvent(SConnectArg{1});
    EXPECT_TRUE(has(upgrader, "device reconnected...\n"));
    EXPECT_TRUE(state->connected);
    EXPECT_EQ(upgrader.status(), 0x200A);  // the next progress read replaces it
}

// An upgrader that is gone hears no more of its camera's link.
TEST_F(CameraUpgrade, EndedUpgraderLeavesTheLink)
{
    TSharedPtr<CInternalCamera> camera = discovered(0);
    {
        CCameraUpgrader upgrader(camera, "10.0.0.9", "10.0.0.1", kFold);
        ASSERT_TRUE(upgrader.startUpgrade());
    }
    state->stateProcs.emit("disconnected");
    state->stateProcs.emit("connected");
    SUCCEED();
}

// USB3 Vision and Camera Link cameras are fed the file through the file
// window, a block of up to 512 bytes per write.
TEST_F(CameraUpgrade, FilePush)
{
    TSharedPtr<CInternalCamera> camera = discovered(1);
    std::string const dir = folder();
    std::string const path = dir + "/push.bin";
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i * 31 + 7);
    std::ofstream(path, std::ios::binary) << bytes;
    struct Case {
        std::string file;
        bool windowFails;
        std::vector<size_t> writes;
        char const* log;
        unsigned code;
    } const cases[] = {
        {path, false, {512, 488}, "file send finish\n", 9},
        {dir, false, {}, "upgrade file name is empty...\n", 9},
        {dir + "/missing.bin", false, {}, "con't open send file", 9},
        {path, true, {}, "writeMemory fail(sending file)...\n", 8},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        {
            std::lock_guard<std::mutex> lock(state->memoryLock);
            state->memoryWrites.clear();
            state->failing.clear();
            if (c.windowFails)
                state->failing.insert(kFileWindow);
        }
        CCameraUpgrader upgrader(camera, "", "", kFold);
        upgrader.setUpgradeFile(c.file.c_str());
        ASSERT_TRUE(upgrader.startUpgrade());
        upgrader.waitFilePush();
        EXPECT_TRUE(has(upgrader, c.log)) << upgrader.log();
        EXPECT_EQ(upgrader.status() & 0xFF, c.code);
        std::vector<size_t> writes;
        std::string pushed;
        {
            std::lock_guard<std::mutex> lock(state->memoryLock);
            for (auto const& w : state->memoryWrites) {
                if (w.first == kFileWindow) {
                    writes.push_back(w.second.size());
                    pushed.append(w.second.begin(), w.second.end());
                }
            }
        }
        EXPECT_EQ(writes, c.writes);
        if (!c.writes.empty()) {
            EXPECT_TRUE(pushed == bytes);
        }
    }
    std::remove(path.c_str());
}

// The manager without its server: one upgrader per camera, the queries of
// cameras it has none for, and busy upgrades.
TEST_F(CameraUpgrade, ManagerKeepsOneUpgraderPerCamera)
{
    CInternalSystem* system = ImplAccess::newSystem(new FakeHost);
    FakeHost& fakeHost = static_cast<FakeHost&>(*implOf(*system));
    fakeHost.controllers = {record({{"Description", "xHCI"}, {"Vendor ID", "0x8086"}})};
    state = &world.add("xHCI", "S", record({{"Vendor", "V"}, {"Serial Number", "S"}, {"Model", "M"}}));
    state->xml.assign(kDescription.begin(), kDescription.end());
    state->xmlName = "Fixture.xml";
    state->keepsMemory = true;
    CInternalSystem::Impl::CameraList cameras;
    fakeHost.discovery(1, cameras);
    fakeHost.swapLists();
    ASSERT_EQ(cameras.size(), 1u);
    TSharedPtr<CInternalCamera> camera = cameras[0];
    {
        CInternalUpgradeManager manager(system);
        EXPECT_FALSE(manager.startServer(nullptr));
        EXPECT_FALSE(manager.isStart());
        SUpgradeProgress none = manager.getUpgradeProcess(camera);
        EXPECT_EQ(none.status, 3u);
        EXPECT_EQ(none.progress, 100u);
        Corvane::Vedov::CString log;
        EXPECT_FALSE(manager.getUpgradeLog(camera, log));
        EXPECT_TRUE(manager.isIdle());

        EXPECT_TRUE(manager.upgradeCamera(camera));
        EXPECT_FALSE(manager.upgradeCamera(camera));
        EXPECT_EQ(manager.getUpgradeProcess(camera).status, 1u);
        EXPECT_FALSE(manager.isIdle());
        ASSERT_TRUE(manager.getUpgradeLog(camera, log));
        EXPECT_NE(std::string(log.c_str()).find("ready for file sending.\n\r\n"), std::string::npos);
        // No upgrade file was given: the push has nothing to send.
        for (int i = 0; i < 60000 && std::string(log.c_str()).find("upgrade file name is empty") == std::string::npos;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            manager.getUpgradeLog(camera, log);
        }
        EXPECT_NE(std::string(log.c_str()).find("upgrade file name is empty...\n"), std::string::npos);
    }
    camera = TSharedPtr<CInternalCamera>();
    delete system;
}

#ifndef _WIN32
namespace {

bool inNamespace() { return std::getenv("LENSMARK_NETNS") != nullptr; }

std::string readRequest(char const* name) { return std::string("\x00\x01", 2) + name + std::string("\0octet\0", 7); }

}  // namespace

// The server on port 69: started once, refused while the port is taken;
// a GigE Vision camera's request is served from the upgrade folder and the
// progress thread follows the camera to the end.
TEST_F(CameraUpgrade, ServerServesTheCameraAndPollsItsProgress)
{
    if (!inNamespace())
        GTEST_SKIP() << "needs a network namespace of its own (in_netns.sh)";
    using namespace Corvane::Netkit;
    CInternalSystem* system = ImplAccess::newSystem(new FakeHost);
    FakeHost& fakeHost = static_cast<FakeHost&>(*implOf(*system));
    fakeHost.cards = {card("02:00:00:00:00:01", "127.0.0.1")};
    state = &world.add("02:00:00:00:00:01", "S",
                       record({{"Vendor", "V"}, {"Serial Number", "S"}, {"Model", "M"}, {"IP Address", "127.0.0.1"}}));
    state->xml.assign(kDescription.begin(), kDescription.end());
    state->xmlName = "Fixture.xml";
    state->keepsMemory = true;
    CInternalSystem::Impl::CameraList cameras;
    fakeHost.discovery(0, cameras);
    fakeHost.swapLists();
    ASSERT_EQ(cameras.size(), 1u);
    TSharedPtr<CInternalCamera> camera = cameras[0];

    std::string const dir = folder();
    std::string bytes(700, 'v');
    std::ofstream(dir + "/voz.bin", std::ios::binary) << bytes;
    {
        CInternalUpgradeManager manager(system);
        {
            // Port 69 taken: the server stays stopped.
            CSockDgram other;
            CSockAddrIPv4 port69("0.0.0.0", 69);
            ASSERT_EQ(other.Open(&port69), 0);
            EXPECT_FALSE(manager.startServer(dir.c_str()));
            EXPECT_FALSE(manager.isStart());
        }
        ASSERT_TRUE(manager.startServer((dir + "/other.bin").c_str()));
        EXPECT_TRUE(manager.isStart());
        EXPECT_FALSE(manager.startServer(dir.c_str()));
        EXPECT_TRUE(manager.isStart());
        state->put(kProgress, be32(0x1004));
        ASSERT_TRUE(manager.upgradeCamera(camera));
        std::vector<unsigned char> server(16, 0);
        std::memcpy(server.data(), "127.0.0.1", 9);
        EXPECT_EQ(state->at(kServer, 16), server);

        // The camera's request: a 2000-byte datagram first, then the name.
        CSockDgram cam;
        CSockAddrIPv4 any("127.0.0.1", 0);
        ASSERT_EQ(cam.Open(&any), 0);
        CSockAddrIPv4 to("127.0.0.1", 69);
        std::string const junk(2000, 'j');
        cam.Send(junk.data(), static_cast<unsigned>(junk.size()), &to);
        std::string const request = readRequest("voz.bin");
        ASSERT_EQ(cam.Send(request.data(), static_cast<unsigned>(request.size()), &to),
                  static_cast<int>(request.size()));
        char buf[1024];
        CSockAddrIPv4 from;
        int n = -1;
        for (int i = 0; i < 60000 && n <= 0; ++i) {
            n = cam.Recv(buf, sizeof buf, &from);
            if (n <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(n, 4 + 512);
        EXPECT_EQ(std::string(buf, 4), std::string("\x00\x03\x00\x01", 4));

        // The progress thread reads the camera's word every two seconds.
        for (int i = 0; i < 60000 && manager.getUpgradeProcess(camera).status != 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(manager.getUpgradeProcess(camera).progress, 0x10u);
        EXPECT_FALSE(manager.isIdle());
        state->put(kProgress, be32(0x6400));
        for (int i = 0; i < 60000 && manager.getUpgradeProcess(camera).status != 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(manager.getUpgradeProcess(camera).status, 3u);
        EXPECT_TRUE(manager.isIdle());
        std::uint32_t one = 1;
        std::vector<unsigned char> plain(4);
        std::memcpy(plain.data(), &one, 4);
        EXPECT_EQ(state->at(kFinished, 4), plain);

        manager.stopServer();
        EXPECT_FALSE(manager.isStart());
        EXPECT_EQ(manager.getUpgradeProcess(camera).status, 3u);  // no upgrader left
        Corvane::Vedov::CString log;
        EXPECT_FALSE(manager.getUpgradeLog(camera, log));
    }
    std::remove((dir + "/voz.bin").c_str());
    camera = TSharedPtr<CInternalCamera>();
    delete system;
}

// Outside TFTP clients play the camera: once an upgrader exists for their
// address, each receives the requested file whole from port 69.
TEST_F(CameraUpgrade, ServerFeedsOutsideClients)
{
    if (!inNamespace())
        GTEST_SKIP() << "needs a network namespace of its own (in_netns.sh)";
    CInternalSystem* system = ImplAccess::newSystem(new FakeHost);
    FakeHost& fakeHost = static_cast<FakeHost&>(*implOf(*system));
    fakeHost.cards = {card("02:00:00:00:00:01", "127.0.0.1")};
    state = &world.add("02:00:00:00:00:01", "S",
                       record({{"Vendor", "V"}, {"Serial Number", "S"}, {"Model", "M"}, {"IP Address", "127.0.0.1"}}));
    state->xml.assign(kDescription.begin(), kDescription.end());
    state->xmlName = "Fixture.xml";
    state->keepsMemory = true;
    state->put(kProgress, be32(0x0004));
    CInternalSystem::Impl::CameraList cameras;
    fakeHost.discovery(0, cameras);
    fakeHost.swapLists();
    ASSERT_EQ(cameras.size(), 1u);
    TSharedPtr<CInternalCamera> camera = cameras[0];

    struct Case {
        char const* program;
        char const* command;  // %1$s output file
        size_t size;
    } const cases[] = {
        {"tftp", "tftp -m binary 127.0.0.1 -c get voz.bin %1$s", 1300},
        {"tftp", "tftp -m binary 127.0.0.1 -c get voz.bin %1$s", 1024},  // ends with an empty block
        {"atftp", "atftp -g -r voz.bin -l %1$s 127.0.0.1", 1300},
        {"curl", "curl -s -o %1$s --interface 127.0.0.1 tftp://127.0.0.1/voz.bin", 1000},
    };
    std::string const dir = folder();
    std::string const out = dir + "/fetched.bin";
    {
        CInternalUpgradeManager manager(system);
        ASSERT_TRUE(manager.startServer(dir.c_str()));
        ASSERT_TRUE(manager.upgradeCamera(camera));
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.size));
            if (std::system((std::string("command -v ") + c.program + " >/dev/null").c_str()) != 0) {
                ADD_FAILURE() << c.program << " is not installed (scripts/packages.txt)";
                continue;
            }
            std::string bytes;
            for (size_t i = 0; i < c.size; ++i)
                bytes += static_cast<char>((i * 11 + i / 512) & 0xFF);
            std::ofstream(dir + "/voz.bin", std::ios::binary) << bytes;
            std::remove(out.c_str());
            char command[256];
            std::snprintf(command, sizeof command, c.command, out.c_str());
            EXPECT_EQ(std::system(command), 0) << command;
            std::ifstream in(out, std::ios::binary);
            std::string const fetched((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(fetched == bytes) << command;
        }
    }
    std::remove(out.c_str());
    std::remove((dir + "/voz.bin").c_str());
    camera = TSharedPtr<CInternalCamera>();
    delete system;
}
#endif

}  // namespace camera_upgrade_test
