// The FX3 USB 3 bus against the simulated controller driver: request limits
// and layouts, the FPGA set-up at open and capture, frame reads with their
// header checks, aborted transfers, frames played through the generic
// device, and the Windows back end, which lists no controller under Wine.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "device/core/MirelModels.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "UsbTestModels.h"

using namespace mirel;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 32;
constexpr int kHeight = 24;

// Assembles a little-endian value. The top byte is made unsigned before the shift, since a byte of
// 0x80 or more would otherwise move into the sign bit of an int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The FPGA writes (register, value) among the logged requests, in order.
std::vector<std::pair<int, int>> FpgaWrites(CSimFx3Camera& camera)
{
    std::vector<std::pair<int, int>> writes;
    // Picks the vendor writes (0x30) to index 0x40 that carry three data bytes. The data starts
    // after the 38-byte header, so the register is at 38 and the value at 40.
    for (const SimDriverRequest& r : camera.Log())
        if (r.code == 0x220020 && r.data.size() == 102 && r.data[1] == 0x30 && r.data[4] == 0x40 && r.data[2] == 3)
            writes.emplace_back(r.data[38], r.data[40]);
    return writes;
}

// Member order matters: the camera is a reference to an object made by the driver, so the driver
// comes first. The device is destroyed before both and can still reach them while closing.
struct Fx3Fixture {
    CSimSablonDriver driver;
    CSimFx3Camera& camera;
    CTestFx3Device device;

    explicit Fx3Fixture(int offsetLines = 0)
        : camera(driver.AddFx3Camera(kWidth, kHeight + offsetLines)), device(kWidth, kHeight, offsetLines)
    {}
};

}  // namespace

TEST(Fx3Bus, RequestLimitsAndLayouts)
{
    CSimSablonDriver driver;
    CSimFx3Camera& camera = driver.AddFx3Camera(kWidth, kHeight);
    CFx3Api fx3;
    ASSERT_TRUE(fx3.Open(0));
    EXPECT_FALSE(fx3.Open(1));
    ASSERT_TRUE(fx3.Open(0));

    Bytes data(65, 0x11);
    uint32_t got = 0;
    // A vendor transfer takes at most 64 bytes, and 65 is refused. Both oversized calls must fail
    // before reaching the driver, as the empty log shows; the bulk one would also overrun this
    // small buffer.
    EXPECT_FALSE(fx3.VendorWrite(0x40, data.data(), 65));
    EXPECT_FALSE(fx3.BulkRead(data.data(), 0x4000001, &got));
    EXPECT_TRUE(camera.Log().empty());

    // The index sent differs from the argument: 0x140 goes out as 0x40, a read of 0x40 as 0x41,
    // and the word address 0x8123 as 0x0123.
    ASSERT_TRUE(fx3.VendorWrite(0x140, data.data(), 64));
    ASSERT_TRUE(fx3.VendorRead(0x40, data.data(), 2));
    ASSERT_TRUE(fx3.VendorWriteWord(0x8123, data.data()));
    const std::vector<SimDriverRequest> log = camera.Log();
    ASSERT_EQ(log.size(), 3u);
    struct Want {
        uint8_t type, code;
        uint16_t value, index;
    };
    // In the USB request type, 0x40 is a vendor request to the device and 0xC0 one from it. For
    // the first two requests the value field holds the transfer length, 64 and 2.
    const Want want[] = {{0x40, 0x30, 64, 0x40}, {0xC0, 0x31, 2, 0x41}, {0x40, 0xD0, 1, 0x0123}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Bytes& h = log[i].data;
        ASSERT_EQ(h.size(), 102u);
        EXPECT_EQ(log[i].code, 0x220020u);
        EXPECT_EQ(h[0], want[i].type);
        EXPECT_EQ(h[1], want[i].code);
        EXPECT_EQ(h[2] | h[3] << 8, want[i].value);
        EXPECT_EQ(h[4] | h[5] << 8, want[i].index);
        EXPECT_EQ(h[6] | h[7] << 8, 102);
        EXPECT_EQ(Le32(&h[8]), 3000u);
        EXPECT_EQ(h[13], 0);
        // The data offset and length are fixed: 38 + 64 = 102 bytes, even for the two-byte read.
        EXPECT_EQ(Le32(&h[30]), 38u);
        EXPECT_EQ(Le32(&h[34]), 64u);
    }
}

TEST(Fx3Bus, OpenAndCaptureSetUpProgramTheFpga)
{
    Fx3Fixture f;
    ASSERT_EQ(f.device.OpenCamera(0), 1);
    // Register 108 goes to 1 and back to 0 before 0x20 is written; the order is part of the check.
    const std::vector<std::pair<int, int>> atOpen = {{108, 1}, {108, 0}, {0x20, 0x5A}};
    EXPECT_EQ(FpgaWrites(f.camera), atOpen);
    {
        auto lock = f.camera.Lock();
        EXPECT_EQ(f.camera.resetRequests, 1);
        EXPECT_EQ(f.camera.openRequests, 1);
    }
    // The open's handle is closed again, and so are the register handles.
    EXPECT_EQ(f.driver.OpenHandles(), 0);
    // The slot stays taken while the device is open, although no driver handle is held between
    // requests.
    EXPECT_EQ(IsDeviceSlotFree(CTestFx3Device::kType, 0), 0);

    f.camera.ClearLog();
    ASSERT_EQ(f.device.Play(), 1);
    ASSERT_EQ(f.device.Stop(), 1);
    std::vector<std::pair<int, int>> writes = FpgaWrites(f.camera);
    const std::vector<std::pair<int, int>> atCapture = {{60, 1},  {68, kWidth}, {69, 0},  {64, kHeight}, {65, 0},
                                                        {72, 34}, {73, 34},     {76, 34}, {77, 34},      {72, 0},
                                                        {73, 0},  {76, 0},      {77, 0}};
    // Playing may log further writes, so just the first 13 are compared. The size is checked first
    // because resize would pad a shorter list with {0, 0} pairs.
    ASSERT_GE(writes.size(), atCapture.size());
    writes.resize(atCapture.size());
    EXPECT_EQ(writes, atCapture);

    // Reading back goes through register select and a two-byte read.
    int value = 0;
    ASSERT_EQ(f.device.GetProperty()->GetFpgaRegister(0x20, &value), kOk);
    EXPECT_EQ(value, 0x5A);
    ASSERT_EQ(f.device.GetProperty()->SetIO(3), kOk);
    ASSERT_EQ(f.device.GetProperty()->GetIO(&value), kOk);
    EXPECT_EQ(value, 3);
}

TEST(Fx3Bus, FrameReadsCheckTheHeader)
{
    // The payload is what the camera sends, and announceExtra is what its header claims on top:
    // 1000 with 5 extra is announced as 1005.
    struct Case {
        const char* name;
        uint32_t payload;
        uint32_t announceExtra;
        bool repeat;
        bool pending;
        int expected;
        std::vector<uint32_t> reads;  // bulk read lengths of the frame
    };
    // Each frame starts with a 64-byte header read. The payload follows in pieces of at most
    // 0x80000 bytes, so 0x80005 becomes 0x80000 and 5.
    const std::vector<Case> cases = {
        {"plain", 1000, 0, false, false, 1, {64, 1000}},
        {"pending completions", 1000, 0, false, true, 1, {64, 1000}},
        {"payload over capacity", 0x80000, 1, false, false, 0, {64}},
        {"repeated frame number", 1000, 0, true, false, 0, {64, 1000}},
        {"exactly one piece", 0x80000, 0, false, false, 1, {64, 0x80000}},
        {"a piece and the rest", 0x80005, 0, false, false, 1, {64, 0x80000, 5}},
        // The header promises more than the camera sends: the short piece
        // fails the read rather than deliver a partly stale frame.
        {"short payload", 1000, 5, false, false, 0, {64, 1005}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fx3Fixture f;
        ASSERT_EQ(f.device.OpenCamera(0), 1);
        // Sized for the largest row, so that every payload fits whatever the capacity says.
        Bytes buffer(std::max<uint32_t>(c.payload, 0x80005));
        Fx3FrameRecord record = {};
        record.buffer = buffer.data();
        // An extra of 1 is kept out of the capacity, so 0x80001 announced bytes exceed 0x80000 and
        // reading stops after the header. An extra of 5 is included, so the header passes and the
        // short payload itself causes the failure.
        record.capacity = c.payload + (c.announceExtra > 1 ? c.announceExtra : 0);
        // A good frame comes first, because the repeated-number row needs an earlier number to
        // repeat.
        ASSERT_EQ(f.device.ReadFrameFx3(&record, record.capacity), 1);
        {
            auto lock = f.camera.Lock();
            f.camera.payloadLength = c.payload;
            f.camera.announceExtra = c.announceExtra;
        }
        f.camera.repeatFrameNumber = c.repeat;
        f.camera.pendingCompletions = c.pending;
        f.camera.ClearLog();
        // Clears the first frame's bytes, so the comparison below can pass only on data from the
        // second read.
        std::memset(buffer.data(), 0, buffer.size());
        EXPECT_EQ(f.device.ReadFrameFx3(&record, record.capacity), c.expected);
        EXPECT_EQ(f.camera.BulkReads(), c.reads);
        if (c.expected) {
            const Bytes payload = f.camera.Payload();
            EXPECT_EQ(std::memcmp(buffer.data(), payload.data(), c.payload), 0);
        }
        EXPECT_EQ(f.driver.OpenHandles(), 0);
    }
}

TEST(Fx3Bus, BulkReadThatNeverCompletesIsAborted)
{
    Fx3Fixture f;
    ASSERT_EQ(f.device.OpenCamera(0), 1);
    f.camera.stallBulk = true;
    f.camera.ClearLog();
    Bytes buffer(kWidth * kHeight);
    Fx3FrameRecord record = {};
    record.buffer = buffer.data();
    record.capacity = static_cast<uint32_t>(buffer.size());
    EXPECT_EQ(f.device.ReadFrameFx3(&record, record.capacity), 0);
    bool aborted = false;
    // Giving up is not enough: the driver must be sent the abort request 0x220044 for endpoint
    // 0x81, or the transfer would stay pending.
    for (const SimDriverRequest& r : f.camera.Log())
        aborted = aborted || (r.code == 0x220044 && r.data == Bytes{0x81});
    EXPECT_TRUE(aborted);
}

TEST(Fx3Bus, PlaysFramesAndReportsTheFrameFlag)
{
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        // The camera sends 25 lines of 32 bytes for a 24-line image. PlayAndCheck is given kWidth
        // as well, the size of that one extra line.
        Fx3Fixture f(1);
        {
            auto lock = f.camera.Lock();
            f.camera.frameFlag = static_cast<uint8_t>(flag);
        }
        ASSERT_EQ(f.device.OpenCamera(0), 1);
        // The flag in the frame decides the event: 1 is reported as kEventFx3FrameReady and 0 as
        // kEventFrameReady.
        PlayAndCheck(
            f.device, [&] { return f.camera.Payload(); }, 3, kWidth,
            flag == 1 ? kEventFx3FrameReady : kEventFrameReady);
    }
}

TEST(Fx3Bus, TwoCamerasWithEqualFrameNumbersKeepEveryFrame)
{
    CSimSablonDriver driver;
    driver.AddFx3Camera(kWidth, kHeight);
    driver.AddFx3Camera(kWidth, kHeight);
    CTestFx3Device a(kWidth, kHeight), b(kWidth, kHeight);
    ASSERT_EQ(a.OpenCamera(0), 1);
    ASSERT_EQ(b.OpenCamera(1), 1);
    Bytes buffer(kWidth * kHeight);
    Fx3FrameRecord record = {};
    record.buffer = buffer.data();
    record.capacity = static_cast<uint32_t>(buffer.size());
    // Both cameras number their frames 1, 2, 3.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(a.ReadFrameFx3(&record, record.capacity), 1);
        EXPECT_EQ(b.ReadFrameFx3(&record, record.capacity), 1);
    }
}

TEST(Fx3Bus, FailedOpensLeaveNothingBehind)
{
    // An exception and a plain failure leave the set-up by different paths, and both must release
    // the slot and the handles. The final open shows that the same device can be used again.
    for (bool throws : {true, false}) {
        SCOPED_TRACE(throws ? "set-up throws" : "set-up fails");
        Fx3Fixture f;
        f.device.m_property.throwOnInit = throws;
        f.device.m_property.failInit = !throws;
        EXPECT_EQ(f.device.OpenCamera(0), 0);
        EXPECT_EQ(f.device.GetStatus(), kStateClosed);
        EXPECT_EQ(IsDeviceSlotFree(CTestFx3Device::kType, 0), 1);
        EXPECT_EQ(f.driver.OpenHandles(), 0);
        f.device.m_property.throwOnInit = f.device.m_property.failInit = false;
        EXPECT_EQ(f.device.OpenCamera(0), 1);
    }
}

// The driver may complete an aborted transfer late: the request buffer and
// its record must still be there when it does.
TEST(Fx3Bus, AbortedReadWaitsForTheDriversCompletion)
{
    CSimSablonDriver driver;
    CSimFx3Camera& camera = driver.AddFx3Camera(kWidth, kHeight);
    CFx3Api fx3;
    ASSERT_TRUE(fx3.Open(0));
    camera.stallBulk = true;
    camera.holdAborts = true;
    std::atomic<bool> returned{false};
    // Starts as true so that only BulkRead's own result can make it false. It is not atomic, and
    // is therefore read only after the join.
    bool ok = true;
    Bytes buffer(256);
    // The read runs in its own thread because it should block until this thread completes the held
    // abort.
    std::thread reader([&] {
        uint32_t got = 0;
        ok = fx3.BulkRead(buffer.data(), static_cast<uint32_t>(buffer.size()), &got);
        returned = true;
    });
    while (!camera.HasHeldAbort())
        Sleep(10);
    Sleep(300);  // far past any grace period a fixed wait could give
    // Sampled before the abort is completed, since afterwards a correct read would have returned
    // too.
    const bool returnedEarly = returned.load();
    if (returnedEarly)
        camera.ForgetHeldAbort();  // its buffer is gone: never write into it
    else
        camera.CompleteHeldAbort(0x5A);
    // Joining any earlier would wait forever, as the read returns only once its abort has
    // completed.
    reader.join();
    EXPECT_FALSE(returnedEarly);
    EXPECT_FALSE(ok);
}

TEST(Fx3Bus, WindowsBackEndListsNoController)
{
    // No simulated driver is created in this test, so these calls reach the Windows back end.
    CFx3Api fx3;
    EXPECT_FALSE(fx3.Open(0));
    EXPECT_FALSE(fx3.IsPresent(0));
    EXPECT_FALSE(fx3.IsOpen());
    GUID guid;
    const uint8_t bytes[16] = {0xC5, 0x84, 0x81, 0x32, 0xE6, 0x93, 0xB7, 0x49,
                               0x94, 0xB8, 0x2A, 0xDA, 0x13, 0xAA, 0xBB, 0x39};
    std::memcpy(&guid, bytes, sizeof(guid));
    wchar_t path[512];
    EXPECT_FALSE(SablonDriverAccess().InterfacePath(guid, 0, path, 512));
    CTestFx3Device device(kWidth, kHeight);
    EXPECT_EQ(device.IsCameraValid(0), 0);
    EXPECT_EQ(device.OpenCamera(0), 0);
    EXPECT_EQ(device.GetProperty()->SetFpgaRegister(1, 2), kFail);
}
