// Disk-protocol USB 3 cameras over a simulated disk: identification at
// attach, register commands, frame sizes and the per-camera first frame.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "FakeBus.h"
#include "device/core/MirelDiskUSB3.h"
#include "platform/drivers/sablon/disk/SablonDiskSim.h"

using namespace mirel;
using namespace sablon;

namespace {

// Stands in for a real model's property: the test fills the region records directly, so a frame
// size can be chosen without a sensor. Tests that change this size give the simulated disk the
// same one through SetGeometry.
class CTestDiskProperty : public CMirelDevicePropertyImplUSB3 {
public:
    CTestDiskProperty() { SetRegion(752, 480); }
    void SetRegion(int w, int h)
    {
        m_records[kSettingRegionWidth] = {1, w, w, w, 1, 0};
        m_records[kSettingRegionHeight] = {1, h, h, h, 1, 0};
    }
    // Reports success without writing a register, so this override adds no commands of its own to
    // the disk's log.
    int InitSensorRegisters() override { return 1; }
};

class CTestDiskCamera : public CMirelDeviceImplUSB3 {
public:
    // Stops and closes here, while the property member and this class's overrides still exist. In
    // the base destructor virtual calls would no longer reach GetProperty or GetDiskModelId, and
    // the property would already be destroyed.
    ~CTestDiskCamera() override
    {
        Stop();
        CloseDevice();
    }
    // The observer test passes the same number to IsDeviceSlotFree, so change both together.
    int GetCameraType() override { return 44; }
    CMirelDeviceProperty* GetProperty() override { return &property; }
    // Must match the first two arguments of the fixture's disk, or OpenCamera refuses the drive.
    void GetDiskModelId(uint8_t* a, uint8_t* b) override
    {
        *a = 0x5A;
        *b = 0x3C;
    }
    CTestDiskProperty property;
};

// Reads the frame number that the simulated camera puts in the first four bytes. The copy avoids
// reading a byte buffer through a misaligned pointer.
uint32_t Counter(const uint8_t* frame)
{
    uint32_t n;
    std::memcpy(&n, frame, 4);
    return n;
}

// Installs one simulated drive for each test. TearDown runs after the test body, so cameras local
// to the body are closed before the back end is taken away.
class DiskUsb3 : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend.Map(L"\\\\.\\PhysicalDrive1", &disk);
        SetSectorBackend(&backend);
    }
    // Null selects the default back end again, the one the Windows file test works with.
    void TearDown() override { SetSectorBackend(nullptr); }

    CSimBackend backend;
    CSimDiskCamera disk{0x5A, 0x3C, 0x1234};
};

TEST_F(DiskUsb3, FrameSizeIsPaddedToWholeSectors)
{
    // 752 * 480 = 360960 is exactly 705 sectors of 512 bytes and stays as it is. 750 * 480 =
    // 360000 is 703.125 sectors and is rounded up to 704, which gives 360448.
    EXPECT_EQ(CMirelDevicePropertyImplUSB3::PaddedFrameBytes(752, 480), 360960u);
    EXPECT_EQ(CMirelDevicePropertyImplUSB3::PaddedFrameBytes(750, 480), 360448u);

    CTestDiskCamera camera;
    camera.property.SetRegion(750, 480);
    disk.SetGeometry(750, 480);
    ASSERT_EQ(camera.OpenCamera(1), 1);
    EXPECT_EQ(camera.GetCameraID(), 0x1234);
    ASSERT_EQ(camera.PrepareCapture(), 1);
    EXPECT_TRUE(disk.Streaming());
    disk.ClearLog();
    // The buffer needs the padded size, as the transfer writes whole sectors and not just the
    // 360000 image bytes.
    std::vector<uint8_t> raw(360448);
    camera.ReadFrame(raw.data());
    const std::vector<SimTransfer> log = disk.Log();
    // One ReadFrame is a status read followed by a single transfer for the whole padded frame. The
    // result is not checked because the first frame is dropped, but its transfers are logged all
    // the same.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].offset, CSimDiskCamera::kStatus);
    EXPECT_EQ(log[1].offset, CSimDiskCamera::kFrames);
    EXPECT_EQ(log[1].bytes, 360448u);
}

TEST_F(DiskUsb3, RegistersGoThroughTheCommandSector)
{
    CTestDiskCamera camera;
    ASSERT_EQ(camera.OpenCamera(1), 1);
    disk.ClearLog();
    // A 16-bit value goes out as two byte commands, high byte first: 0x12 to 0x3012, then 0x34 to
    // 0x3013.
    ASSERT_EQ(camera.property.SetRegister(0x3012, 0x1234), kOk);
    const std::vector<SimTransfer> log = disk.Log();
    ASSERT_EQ(log.size(), 2u);
    for (const SimTransfer& t : log) {
        EXPECT_TRUE(t.write);
        EXPECT_EQ(t.offset, CSimDiskCamera::kCommand);
        EXPECT_EQ(t.bytes, 512u);
    }
    const std::vector<SimCommand> commands = disk.Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].address, 0x3012);
    EXPECT_EQ(commands[0].value, 0x12);
    EXPECT_EQ(commands[1].address, 0x3013);
    EXPECT_EQ(commands[1].value, 0x34);
    // The sector still holds the second command: 0x20, the address high byte first (0x30, 0x13),
    // then the value byte 0x34.
    const std::vector<uint8_t> last = disk.Peek(CSimDiskCamera::kCommand, 4);
    EXPECT_EQ(last, (std::vector<uint8_t>{0x20, 0x30, 0x13, 0x34}));

    // Reading also takes two byte commands, so two answers make one value, 0xABCD. Once they are
    // used up, the simulator returns the bytes written above.
    disk.QueueAnswers({0xAB, 0xCD});
    int value = 0;
    ASSERT_EQ(camera.property.GetRegister(0x3012, &value), kOk);
    EXPECT_EQ(value, 0xABCD);
    ASSERT_EQ(camera.property.GetRegister(0x3012, &value), kOk);  // the table now
    EXPECT_EQ(value, 0x1234);

    // A failing transfer on an open drive gives kFail, unlike kHandle when no drive is open.
    disk.SetBroken(true);
    EXPECT_EQ(camera.property.SetRegister(0x3012, 1), kFail);
    EXPECT_EQ(camera.property.GetRegister(0x3012, &value), kFail);
}

TEST_F(DiskUsb3, ForeignDrivesAreRefusedWithNoHandleLeft)
{
    // Each row breaks a single condition and keeps the rest right, so a refusal can be put down to
    // that condition.
    struct Case {
        const char* what;
        bool signature;
        uint8_t a, b;
        bool mapped;
    };
    const Case cases[] = {
        {"no signature", false, 0x5A, 0x3C, true},
        {"other byte A", true, 0x5B, 0x3C, true},
        {"other byte B", true, 0x5A, 0x3D, true},
        {"no drive", true, 0x5A, 0x3C, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSimDiskCamera other(c.a, c.b, 7, c.signature);
        // A back end of its own for each row keeps the handle counts separate from the fixture's.
        CSimBackend local;
        if (c.mapped)
            local.Map(L"\\\\.\\PhysicalDrive2", &other);
        SetSectorBackend(&local);
        CTestDiskCamera camera;
        camera.SetObserver(nullptr);
        EXPECT_EQ(camera.property.AttachDevice(&camera), kInvalidArg);
        EXPECT_EQ(local.OpenHandles(), 0);
        // Index 2: the property opens the drive of the device's index.
        EXPECT_EQ(camera.OpenCamera(2), 0);
        EXPECT_EQ(local.OpenHandles(), 0);
        // Refusal has to come before any command is written, since a write to a foreign drive
        // would overwrite its contents.
        EXPECT_TRUE(other.Commands().empty());
        // Done before the local back end leaves scope, so the global setting does not point at a
        // destroyed object.
        SetSectorBackend(&backend);
    }
}

TEST_F(DiskUsb3, NoDriveNoRegisters)
{
    CTestDiskCamera camera;
    int value = 0;
    EXPECT_EQ(camera.property.SetRegister(1, 2), kHandle);
    EXPECT_EQ(camera.property.GetRegister(1, &value), kHandle);
    EXPECT_EQ(camera.property.ApplyColorMatrix(), kHandle);
}

// Every camera throws away its own first frame; the second is delivered.
TEST_F(DiskUsb3, EachCameraDropsItsOwnFirstFrame)
{
    CSimDiskCamera second(0x5A, 0x3C, 2);
    backend.Map(L"\\\\.\\PhysicalDrive3", &second);
    for (CSimDiskCamera* d : {&disk, &second})
        d->SetGeometry(64, 16);
    // Both cameras are open before either reads. If they shared one "first frame" flag, the first
    // camera would use it up and the second would deliver its frame 1.
    CTestDiskCamera a, b;
    a.property.SetRegion(64, 16);
    b.property.SetRegion(64, 16);
    ASSERT_EQ(a.OpenCamera(1), 1);
    ASSERT_EQ(b.OpenCamera(3), 1);
    ASSERT_EQ(a.PrepareCapture(), 1);
    ASSERT_EQ(b.PrepareCapture(), 1);
    std::vector<uint8_t> raw(1024);
    for (CTestDiskCamera* camera : {&a, &b}) {
        // The result is 0, yet the dropped frame has been read into the buffer, as its counter of
        // 1 shows.
        EXPECT_EQ(camera->ReadFrame(raw.data()), 0);
        EXPECT_EQ(Counter(raw.data()), 1u);
        EXPECT_EQ(camera->ReadFrame(raw.data()), 1);
        EXPECT_EQ(Counter(raw.data()), 2u);
        EXPECT_EQ(camera->ReadFrame(raw.data()), 1);
        EXPECT_EQ(Counter(raw.data()), 3u);
    }
}

TEST_F(DiskUsb3, NoFrameReadyOrShortReadIsNoFrame)
{
    disk.SetGeometry(64, 16);
    CTestDiskCamera camera;
    camera.property.SetRegion(64, 16);
    ASSERT_EQ(camera.OpenCamera(1), 1);
    ASSERT_EQ(camera.PrepareCapture(), 1);
    std::vector<uint8_t> raw(1024);
    camera.ReadFrame(raw.data());  // the dropped first frame
    disk.SetStalled(true);
    EXPECT_EQ(camera.ReadFrame(raw.data()), 0);
    disk.SetStalled(false);
    // Frame 1 was dropped and the stalled read consumed nothing. Frame 2 is cut short and lost, so
    // the next good read delivers frame 3.
    disk.ShortFrames(1);
    EXPECT_EQ(camera.ReadFrame(raw.data()), 0);
    EXPECT_EQ(camera.ReadFrame(raw.data()), 1);
    EXPECT_EQ(Counter(raw.data()), 3u);
}

TEST_F(DiskUsb3, PlaysFramesToTheObserver)
{
    disk.SetGeometry(64, 16);
    CRecordingObserver observer;  // outlives the camera, which tells it of its end
    CTestDiskCamera camera;
    camera.property.SetRegion(64, 16);
    camera.SetObserver(&observer);
    ASSERT_EQ(camera.OpenCamera(1), 1);
    EXPECT_EQ(backend.OpenHandles(), 2);  // commands and frames
    ASSERT_EQ(camera.Play(), 1);
    // Polls for up to 1000 * 5 ms, about five seconds, and leaves as soon as three frames have
    // arrived.
    for (int i = 0; i < 1000 && observer.FrameEvents() < 3; ++i)
        Sleep(5);
    EXPECT_GE(observer.FrameEvents(), 3);
    ASSERT_EQ(camera.Stop(), 1);
    // The destructor calls Stop and CloseDevice again, so both have to tolerate a second call.
    camera.CloseDevice();
    EXPECT_EQ(backend.OpenHandles(), 0);
    EXPECT_TRUE(IsDeviceSlotFree(44, 1));
}

// The Windows back end over a plain file: whole transfers at an offset past
// 4 GiB (a sparse file), and a read that runs past the end is a failure.
TEST(SectorBackend, WindowsFileTransfers)
{
    SetSectorBackend(nullptr);
    wchar_t dir[MAX_PATH], path[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, dir), 0u);
    // With 0 as the unique number Windows also creates the file, so Open finds an existing one.
    ASSERT_NE(GetTempFileNameW(dir, L"sec", 0, path), 0u);
    std::unique_ptr<CSectorDevice> device(GetSectorBackend()->Open(path));
    ASSERT_TRUE(device);
    uint8_t out[512], in[512];
    for (int i = 0; i < 512; ++i)
        out[i] = static_cast<uint8_t>(i * 7);
    // This is 4 GiB + 512, a whole-sector offset that does not fit in 32 bits.
    const uint64_t distant = 0x100000200ull;
    ASSERT_TRUE(WriteSectorsAt(device.get(), distant, out, 512));
    ASSERT_TRUE(ReadSectorsAt(device.get(), distant, in, 512));
    EXPECT_EQ(std::memcmp(in, out, 512), 0);
    EXPECT_FALSE(ReadSectorsAt(device.get(), distant + 256, in, 512));
    // The file ends at distant + 512, so a read from distant + 256 finds 256 bytes. ReadSectorsAt
    // treats that as failure, while ReadSectorsPartial returns the count.
    EXPECT_EQ(ReadSectorsPartial(device.get(), distant + 256, in, 512), 256u);
    EXPECT_FALSE(GetSectorBackend()->Open(L"\\\\.\\PhysicalDrive77"));
    // Closes the handle first, so that it does not stand in the way of the delete.
    device.reset();
    DeleteFileW(path);
}

// Run by the disk-image script with a Wine prefix whose "physicaldrive1"
// links to an image holding the status sector.
TEST(DiskImages, PhysicalDriveAttachAndRegister)
{
    // Without the variable the test ends here, before it could open the machine's own drive 1 and
    // write a command to it.
    if (!std::getenv("LENSMARK_DISK_IMAGES"))
        GTEST_SKIP() << "needs the disk-image links";
    SetSectorBackend(nullptr);
    CTestDiskCamera camera;
    ASSERT_EQ(camera.OpenCamera(1), 1);
    EXPECT_EQ(camera.GetCameraID(), 0x0102);
    EXPECT_EQ(camera.property.SetRegister(0x3012, 0x1234), kOk);
}

}  // namespace
