// The USB 2 and LYR buses against the simulated camera driver: the command
// packets of every operation, the register, ROM, EEPROM and I/O answers, the
// open with its failures, frames played through the generic device, and the
// Windows driver back end, which finds nothing under Wine.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "FakeBus.h"
#include "device/core/MirelModels.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "UsbTestModels.h"

using namespace mirel;

namespace {

using Bytes = std::vector<uint8_t>;

// Small enough for hand-checked numbers: 32 x 24 is 768 pixels, and each header line adds 32 more.
constexpr int kWidth = 32;
constexpr int kHeight = 24;

// The first bytes of a 64-byte packet; the rest must be zero.
::testing::AssertionResult PacketIs(const Bytes& packet, const Bytes& lead)
{
    // Checked first, because the loop below indexes 64 bytes without looking at the size again.
    if (packet.size() != 64)
        return ::testing::AssertionFailure() << "packet of " << packet.size() << " bytes";
    for (size_t i = 0; i < 64; ++i) {
        // Past the end of lead the expected byte is zero, so {41} demands 41 followed by 63 zeros.
        // Stray bytes left in a packet therefore fail the comparison.
        const uint8_t want = i < lead.size() ? lead[i] : 0;
        if (packet[i] != want)
            return ::testing::AssertionFailure() << "byte " << i << " is " << int(packet[i]) << ", not " << int(want);
    }
    return ::testing::AssertionSuccess();
}

// One simulated driver with one camera at index 0 and a device to open it. The member order
// matters: camera is obtained from driver, so driver comes first, and since members are destroyed
// in reverse, the device goes while the driver still exists.
template <class Device>
struct OpenCamera {
    CSimSablonDriver driver;
    CSimUsbCamera& camera;
    Device device;

    // lyr has to agree with Device; nothing here derives one from the other. offsetLines are the
    // header lines that the frame tests count on top of kHeight.
    explicit OpenCamera(bool lyr, int offsetLines = 0)
        : camera(driver.AddUsbCamera(Device::kDriver, 0, kWidth, kHeight, lyr)), device(kWidth, kHeight, offsetLines)
    {}
    bool Open()
    {
        const bool ok = device.OpenCamera(0) == 1;
        // Drops the packets of the open itself, so that Commands() afterwards starts with the
        // operation under test. A test that wants to see the opening packets calls
        // device.OpenCamera directly.
        camera.ClearLog();
        return ok;
    }
};

// One operation and the leading bytes of the first packet it must send; lyr picks the device type
// it runs on.
struct PacketCase {
    const char* name;
    bool lyr;
    std::function<HRESULT(CMirelDeviceProperty*)> operation;
    Bytes packet;
};

}  // namespace

TEST(UsbBus, CommandPacketsOfEveryOperation)
{
    const unsigned char raw[3] = {7, 8, 9};
    int value = 0;
    // Byte order differs by command. SetRegister sends the high byte first, 0x3456 as 0x34, 0x56,
    // while SetFpgaRegister on USB sends the low byte first, 0x1234 as 0x34, 0x12, and on LYR the
    // low byte alone. SetRegisterB cuts 0x17F to 0x7F. The SROMID calls add 8 to the index, so 2
    // becomes address 10 and 7 becomes 15. SetTransMode(2) on USB goes out as 1.
    const std::vector<PacketCase> cases = {
        {"SetRegister", false, [](auto* p) { return p->SetRegister(0x12, 0x3456); }, {4, 0x12, 0x34, 0x56}},
        {"SetRegisterB", false, [](auto* p) { return p->SetRegisterB(0x21, 0x17F); }, {4, 0x21, 0x7F}},
        {"GetRegister", false, [&](auto* p) { return p->GetRegister(0x12, &value); }, {12, 0x12}},
        {"GetRegisterB", true, [&](auto* p) { return p->GetRegisterB(0x13, &value); }, {12, 0x13}},
        {"SetFpgaRegister USB", false, [](auto* p) { return p->SetFpgaRegister(5, 0x1234); }, {37, 5, 0x34, 0x12}},
        {"SetFpgaRegister LYR", true, [](auto* p) { return p->SetFpgaRegister(5, 0x1234); }, {37, 5, 0x34}},
        {"GetFpgaRegister", false, [&](auto* p) { return p->GetFpgaRegister(6, &value); }, {38, 6}},
        {"GetMark LYR", true, [&](auto* p) { return p->GetMark(&value); }, {38, 0x80}},
        {"SetIO", false, [](auto* p) { return p->SetIO(0x0D); }, {40, 0x60}},
        {"GetIO", true, [&](auto* p) { return p->GetIO(&value); }, {41}},
        {"SetSROMRegister", false, [](auto* p) { return p->SetSROMRegister(0x30, 0x99); }, {32, 0x30, 0x99}},
        {"GetSROMRegister", true, [&](auto* p) { return p->GetSROMRegister(0x30, &value); }, {33, 0x30}},
        {"SetSROMID", false, [](auto* p) { return p->SetSROMID(2, 0x55); }, {32, 10, 0x55}},
        {"GetSROMID", true, [&](auto* p) { return p->GetSROMID(7, &value); }, {33, 15}},
        {"SendCommand", false, [&](auto* p) { return p->SendCommand(3, raw); }, {39, 3, 7, 8, 9}},
        {"SetTransMode USB", false, [](auto* p) { return p->SetTransMode(2); }, {10, 1}},
        {"SetHalfClock LYR", true, [](auto* p) { return p->SetHalfClock(3); }, {37, 15, 3}},
        {"GetHalfClock LYR", true, [&](auto* p) { return p->GetHalfClock(&value); }, {38, 15}},
        {"ApplyColorMatrix USB",
         false,
         [](auto* p) { return static_cast<CMirelDevicePropertyImpl*>(p)->ApplyColorMatrix(); },
         {10, 0}},
        {"ApplyColorMatrix LYR",
         true,
         [](auto* p) { return static_cast<CMirelDevicePropertyImpl*>(p)->ApplyColorMatrix(); },
         {10, 1}},
    };
    // Each case gets a new driver, camera and device, so no register or mode set by one case
    // reaches the next.
    for (const PacketCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> packets;
        HRESULT hr;
        if (c.lyr) {
            OpenCamera<CTestLyrDevice> f(true);
            ASSERT_TRUE(f.Open());
            hr = c.operation(f.device.GetProperty());
            // Kept outside the block because f, with its camera and log, is destroyed at the
            // closing brace.
            packets = f.camera.Commands();
        } else {
            OpenCamera<CTestUsbDevice> f(false);
            ASSERT_TRUE(f.Open());
            hr = c.operation(f.device.GetProperty());
            packets = f.camera.Commands();
        }
        EXPECT_EQ(hr, kOk);
        // Has to stop the test here, since packets[0] is read next. Later packets are not
        // compared, so an operation may send more than one.
        ASSERT_FALSE(packets.empty());
        EXPECT_TRUE(PacketIs(packets[0], c.packet));
    }
}

TEST(UsbBus, OpenSendsOpenAndRunsTheSensorSetUp)
{
    OpenCamera<CTestUsbDevice> f(false);
    // Bypasses f.Open(), which would clear the very packets this test reads.
    ASSERT_EQ(f.device.OpenCamera(0), 1);
    const std::vector<Bytes> packets = f.camera.Commands();
    ASSERT_GE(packets.size(), 2u);
    EXPECT_TRUE(PacketIs(packets[0], {6}));
    // The write to 0x20 must follow the open command, never precede it.
    EXPECT_TRUE(PacketIs(packets[1], {4, 0x20, 0x01, 0x02}));
    EXPECT_EQ(f.device.m_property.inits.load(), 1);
    // Slots are looked up by device type and index, not through the device object: 0 while the
    // camera is open, 1 again after CloseDevice.
    EXPECT_EQ(IsDeviceSlotFree(CTestUsbDevice::kType, 0), 0);
    // The device's handle and the property's own.
    EXPECT_EQ(f.driver.OpenHandles(), 2);
    f.device.CloseDevice();
    EXPECT_EQ(IsDeviceSlotFree(CTestUsbDevice::kType, 0), 1);
}

TEST(UsbBus, RegistersRomAndLines)
{
    OpenCamera<CTestUsbDevice> f(false);
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.device.GetProperty();
    CUsbDevice& usb = f.device.Usb();

    // Only 63 payload bytes fit behind the command code.
    Bytes hundred(100);
    for (int i = 0; i < 100; ++i)
        hundred[i] = static_cast<uint8_t>(i + 1);
    // The call succeeds although 100 bytes were asked for. The code 4 and the values 1 to 63 fill
    // the 64 bytes exactly, and this is the last packet sent.
    ASSERT_TRUE(usb.WriteRegisters(100, hundred.data()));
    Bytes lead = {4};
    lead.insert(lead.end(), hundred.begin(), hundred.begin() + 63);
    EXPECT_TRUE(PacketIs(f.camera.Commands().back(), lead));
    // A count of zero and a null source are both refused.
    EXPECT_FALSE(usb.WriteRegisters(0, hundred.data()));
    EXPECT_FALSE(usb.WriteRegisters(3, nullptr));

    // The register bytes lead the second answer; the first is stale.
    {
        // The block ends the lock before the device talks to the camera again.
        auto lock = f.camera.Lock();
        f.camera.sensor[0x40] = 0xBEEF;
        f.camera.sensor[0x41] = 0x1234;
    }
    // The 0xEE filler shows how far the read writes: with a count of 2, out[2] must keep it. The
    // register value arrives high byte first, 0xBEEF as 0xBE, 0xEF.
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_TRUE(usb.ReadRegisters(0x40, out, 2));
    EXPECT_EQ(out[0], 0xBE);
    EXPECT_EQ(out[1], 0xEF);
    EXPECT_EQ(out[2], 0xEE);
    int value = 0;
    ASSERT_EQ(p->GetRegister(0x41, &value), kOk);
    EXPECT_EQ(value, 0x1234);

    // Identification bytes beyond the eighth do not exist.
    f.camera.ClearLog();
    // Index 8 is ignored rather than reported: the result is kOk, yet no packet goes out. A caller
    // can't tell from the return value that nothing was stored.
    EXPECT_EQ(p->SetSROMID(8, 0x77), kOk);
    EXPECT_TRUE(f.camera.Commands().empty());
    ASSERT_EQ(p->SetSROMID(0, 0x77), kOk);
    ASSERT_EQ(p->GetSROMID(0, &value), kOk);
    EXPECT_EQ(value, 0x77);

    // The I/O lines are bits 3 and 4 of the second answer.
    for (const auto& [lines, expected] : std::vector<std::pair<uint8_t, int>>{{0x18, 3}, {0x08, 1}, {0xE7, 0}}) {
        {
            auto lock = f.camera.Lock();
            f.camera.ioLines = lines;
        }
        ASSERT_EQ(p->GetIO(&value), kOk);
        // Bit 3 gives 1 and bit 4 gives 2, so 0x18 reads as 3 and 0x08 as 1. 0xE7 has all the
        // other bits set and must still read as 0.
        EXPECT_EQ(value, expected);
    }

    // FPGA registers are 16 bits wide on this bus.
    ASSERT_EQ(p->SetFpgaRegister(9, 0xA55A), kOk);
    ASSERT_EQ(p->GetFpgaRegister(9, &value), kOk);
    // The two halves differ, so a lost or swapped byte would show.
    EXPECT_EQ(value, 0xA55A);
}

// The change reads ROM bytes 1 to 4 one at a time, then writes 0x48 to byte 3: five packets, with
// the write last. The reads come first because their content decides whether the write may happen.
TEST(UsbBus, ChangePIDtoDSRewritesTheProductIdOnce)
{
    OpenCamera<CTestUsbDevice> f(false);
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.device.GetProperty();
    ASSERT_EQ(p->ChangePIDtoDS(), kOk);
    {
        auto lock = f.camera.Lock();
        EXPECT_EQ(f.camera.rom[3], 0x48);
    }
    const std::vector<Bytes> first = f.camera.Commands();
    ASSERT_EQ(first.size(), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(PacketIs(first[i], {33, static_cast<uint8_t>(1 + i)}));
    EXPECT_TRUE(PacketIs(first[4], {32, 3, 0x48}));

    // Byte 3 is already 0x48: refused, and nothing is written.
    f.camera.ClearLog();
    EXPECT_EQ(p->ChangePIDtoDS(), kFail);
    // Reads (33) are still allowed on the refused call; only a write (32) would be wrong.
    for (const Bytes& packet : f.camera.Commands())
        EXPECT_NE(packet[0], 32);
}

TEST(UsbBus, SerialNumberInEeprom)
{
    OpenCamera<CTestLyrDevice> f(true);
    ASSERT_TRUE(f.Open());
    {
        auto lock = f.camera.Lock();
        // Command 32 carries a two-byte address here, {32, 0x1F, 0xF7, 'A'}, where SetSROMRegister
        // sends one byte, so this is switched on before the first serial number access.
        f.camera.eepromAddressing = true;
        // Filled with a non-zero value so that padding zeros can be told from bytes that were
        // never written.
        std::memset(f.camera.eeprom + 0x1FF7, 0x7E, 8);
    }
    CMirelDeviceProperty* p = f.device.GetProperty();

    // A short text is padded with zeros, never read past its end.
    ASSERT_EQ(p->SetSerialNum("AB1"), kOk);
    {
        auto lock = f.camera.Lock();
        const uint8_t want[9] = {'A', 'B', '1', 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(f.camera.eeprom + 0x1FF7, want, 8), 0);
        // The number occupies 0x1FF7 to 0x1FFE; the byte behind it must stay untouched.
        EXPECT_EQ(f.camera.eeprom[0x1FFF], 0);
    }
    const std::vector<Bytes> writes = f.camera.Commands();
    // One packet per byte, padding included, with the address high byte first. The last goes to
    // 0x1FF7 + 7 = 0x1FFE.
    ASSERT_EQ(writes.size(), 8u);
    EXPECT_TRUE(PacketIs(writes[0], {32, 0x1F, 0xF7, 'A'}));
    EXPECT_TRUE(PacketIs(writes[7], {32, 0x1F, 0xFE, 0}));

    // Ten characters are cut to the first eight, and the call still gives kOk.
    ASSERT_EQ(p->SetSerialNum("SN12345678"), kOk);
    char text[16];
    // With no zero in the buffer beforehand, the terminator that EXPECT_STREQ relies on has to
    // come from GetSerialNum.
    std::memset(text, 'x', sizeof(text));
    ASSERT_EQ(p->GetSerialNum(text), kOk);
    EXPECT_STREQ(text, "SN123456");

    // Without its device the property must fail both calls.
    f.device.m_property.DetachDevice();
    EXPECT_EQ(p->SetSerialNum("X"), kFail);
    EXPECT_EQ(p->GetSerialNum(text), kFail);
}

TEST(UsbBus, IsCameraValidOpensNothingForAnIndexInUse)
{
    CSimSablonDriver driver;
    CSimUsbCamera& camera = driver.AddUsbCamera(CTestUsbDevice::kDriver, 1, kWidth, kHeight, false);
    CTestUsbDevice device(kWidth, kHeight);
    EXPECT_EQ(device.IsCameraValid(0), 0);  // no camera behind index 0
    EXPECT_EQ(device.IsCameraValid(1), 1);
    // The check really opens the camera once, and closes it again, as the handle count of 0 shows.
    EXPECT_EQ(camera.Opens(), 1);
    EXPECT_EQ(driver.OpenHandles(), 0);

    // Marks index 1 as taken without opening it. The answer is then 0 and Opens() stays at 1, so
    // the slot is consulted before the driver.
    SetDeviceSlotFree(CTestUsbDevice::kType, 1, 0);
    EXPECT_EQ(device.IsCameraValid(1), 0);
    EXPECT_EQ(camera.Opens(), 1);
    // The slot state outlives this device, so it is given back for the tests that follow.
    SetDeviceSlotFree(CTestUsbDevice::kType, 1, 1);
}

// Set-up can fail by an exception or by its result. Both must end alike: status closed, slot free
// and no handle left, neither the device's nor the property's.
TEST(UsbBus, FailedOpensLeaveNothingBehind)
{
    struct Case {
        const char* name;
        bool throws;
        bool fails;
    };
    for (const Case& c : {Case{"set-up throws", true, false}, Case{"set-up fails", false, true}}) {
        SCOPED_TRACE(c.name);
        CSimSablonDriver driver;
        driver.AddUsbCamera(CTestUsbDevice::kDriver, 0, kWidth, kHeight, false);
        CTestUsbDevice device(kWidth, kHeight);
        device.m_property.throwOnInit = c.throws;
        device.m_property.failInit = c.fails;
        EXPECT_EQ(device.OpenCamera(0), 0);
        EXPECT_EQ(device.GetStatus(), kStateClosed);
        EXPECT_EQ(IsDeviceSlotFree(CTestUsbDevice::kType, 0), 1);
        EXPECT_EQ(driver.OpenHandles(), 0);
        // The next try opens normally.
        device.m_property.throwOnInit = device.m_property.failInit = false;
        // A failed open of another index in between must not spoil the good one that follows.
        EXPECT_EQ(device.OpenCamera(1), 0);  // nothing behind index 1
        EXPECT_EQ(device.OpenCamera(0), 1);
    }
}

TEST(UsbBus, Usb2PlaysFramesThroughTheGenericDevice)
{
    struct Case {
        int transMode;
        bool stream;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.transMode);
        // Two header lines, so a frame carries 26 lines.
        OpenCamera<CTestUsbDevice> f(false, 2);
        // Chosen before the open; it decides which request code the frame reads use, checked at
        // the end of the loop.
        f.device.SetByteStream(c.stream);
        ASSERT_TRUE(f.Open());
        ASSERT_EQ(f.device.m_property.SetTransMode(c.transMode), kOk);
        {
            auto lock = f.camera.Lock();
            EXPECT_EQ(f.camera.transMode, c.transMode);
        }
        // The last argument is the header size in bytes: 2 lines x 32 pixels is 64 in mode 0, and
        // 128 in mode 1 with two bytes per pixel.
        PlayAndCheck(
            f.device, [&] { return f.camera.Frame(); }, 3, static_cast<size_t>(2 * kWidth) * (c.transMode ? 2 : 1));

        // Capture set-up announced the pixel count, header lines included.
        const uint32_t pixels = kWidth * (kHeight + 2);
        bool announced = false;
        for (const Bytes& packet : f.camera.Commands())
            announced =
                announced || PacketIs(packet, {9, static_cast<uint8_t>(pixels), static_cast<uint8_t>(pixels >> 8)});
        EXPECT_TRUE(announced);
        // Command 2 goes out with the to-device request, frames come back
        // with the from-device one or the streamed read.
        bool frameRead = false;
        for (const SimDriverRequest& r : f.camera.Log()) {
            if (r.code == 0x222051) {
                EXPECT_EQ(r.pipe, 0u);
            }
            // Frames are the requests on pipe 2. One with the expected code is enough; the flag
            // stays set once it is found.
            if (r.pipe == 2)
                frameRead = frameRead || r.code == (c.stream ? 0x2220A9u : 0x22204Eu);
        }
        EXPECT_TRUE(frameRead);
    }
}

TEST(UsbBus, LyrPlaysFramesThroughTheGenericDevice)
{
    for (int transMode : {0, 1}) {
        SCOPED_TRACE(transMode);
        OpenCamera<CTestLyrDevice> f(true, 1);
        ASSERT_TRUE(f.Open());
        ASSERT_EQ(f.device.m_property.SetTransMode(transMode), kOk);
        PlayAndCheck(
            f.device, [&] { return f.camera.Frame(); }, 3, static_cast<size_t>(kWidth) * (transMode ? 2 : 1));
        auto lock = f.camera.Lock();
        const uint32_t pixels = kWidth * (kHeight + 1);
        // LYR has the count in three FPGA registers, lowest byte first: 32 x 25 = 800 = 0x320
        // gives 0x20, 0x03, 0x00.
        EXPECT_EQ(f.camera.fpga[0] | f.camera.fpga[1] << 8 | f.camera.fpga[2] << 16, pixels);
        EXPECT_EQ(f.camera.fpga[14], transMode);
    }
}

TEST(UsbBus, StalledReadEndsStopCleanly)
{
    OpenCamera<CTestUsbDevice> f(false);
    ASSERT_TRUE(f.Open());
    // Sets how long a read may wait, 200 ms, before the stall is switched on.
    ASSERT_EQ(f.device.GetProperty()->SetTimeout(200), kOk);
    {
        auto lock = f.camera.Lock();
        EXPECT_EQ(f.camera.timeoutMs, 200);
        EXPECT_EQ(f.camera.controlRequests, 1);
    }
    f.camera.stallFrames = true;
    ASSERT_EQ(f.device.Play(), 1);
    // Shorter than the timeout, so Stop is called while a stalled read can still be waiting.
    Sleep(50);
    EXPECT_EQ(f.device.Stop(), 1);
    EXPECT_EQ(f.device.GetStatus(), kStateStopped);
}

// No CSimSablonDriver is created here, so the calls go to the Windows back end. Failed opens must
// leave the slot free, and a CUsbDevice that never opened must refuse to send.
TEST(UsbBus, WindowsBackEndFindsNoCamera)
{
    CTestUsbDevice usb(kWidth, kHeight);
    CTestLyrDevice lyr(kWidth, kHeight);
    for (int index = 0; index < 2; ++index) {
        EXPECT_EQ(usb.IsCameraValid(index), 0);
        EXPECT_EQ(usb.OpenCamera(index), 0);
        EXPECT_EQ(lyr.OpenCamera(index), 0);
    }
    EXPECT_EQ(IsDeviceSlotFree(CTestUsbDevice::kType, 0), 1);
    CUsbDevice raw;
    EXPECT_FALSE(raw.Open(L"\\\\.\\SablonTest-0"));
    uint8_t packet[64] = {6};
    EXPECT_FALSE(raw.SendPacket(packet));
}

TEST(UsbBus, FailedRequestsGiveEFail)
{
    int value = 0;
    // Pairs a request code with an operation that depends on it: 0x222051 for writes, 0x22204E for
    // reads, 0x2220A0 for the timeout.
    const std::vector<std::pair<unsigned long, std::function<HRESULT(CMirelDeviceProperty*)>>> cases = {
        {0x222051, [](auto* p) { return p->SetRegister(1, 2); }},
        {0x222051, [](auto* p) { return p->SetFpgaRegister(1, 2); }},
        {0x222051, [](auto* p) { return p->SetIO(4); }},
        {0x222051, [](auto* p) { return p->SetSerialNum("A"); }},
        {0x22204E, [&](auto* p) { return p->GetRegister(1, &value); }},
        {0x22204E, [&](auto* p) { return p->GetFpgaRegister(1, &value); }},
        {0x22204E, [&](auto* p) { return p->GetIO(&value); }},
        {0x22204E, [](auto* p) { return p->ChangePIDtoDS(); }},
        {0x2220A0, [](auto* p) { return p->SetTimeout(100); }},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        OpenCamera<CTestUsbDevice> f(false);
        ASSERT_TRUE(f.Open());
        // Set only after the open, which sends packets of its own and would otherwise fail first.
        f.camera.failCode = cases[i].first;
        EXPECT_EQ(cases[i].second(f.device.GetProperty()), kFail);
    }
    // A failed frame request fails the read.
    OpenCamera<CTestUsbDevice> f(false);
    ASSERT_TRUE(f.Open());
    f.camera.failCode = 0x22204E;
    // Two bytes per pixel, 1536 in all, which leaves room for the wider transfer mode.
    std::vector<uint8_t> raw(kWidth * kHeight * 2);
    EXPECT_EQ(f.device.ReadFrame(raw.data()), 0);
}
