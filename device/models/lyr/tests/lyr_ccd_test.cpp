// The LYR models behind a timing generator (Q064, Q072, Q066, Q077, Q084,
// Q085) and with FPGA-held sensor registers (Q109, Q112), against their
// simulated cameras. The cameras decode the register packets themselves.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "device/models/lyr/math/LyrCcdMath.h"
#include "device/core/MirelClock.h"
#include "device/models/lyr/MirelLyrCcd.h"
#include "device/models/common/MirelModelMath.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "LyrCamera.h"
#include "device/core/tests/UsbTestModels.h"

using namespace mirel;

namespace {

using lyrtest::Bytes;
using Write = std::pair<int, uint32_t>;
using Writes = std::vector<Write>;

// The shared LYR camera, with the generator writes as the camera decodes
// them.
template <class Model>
struct Lyr : lyrtest::LyrCamera<Model> {
    using Base = lyrtest::LyrCamera<Model>;
    using Base::camera;
    using Base::device;

    // The camera type is passed along because packet layouts differ between models.
    Writes Timing() { return SimLyrTimingWrites(device.GetCameraType(), camera.Commands()); }
    uint32_t File(int address)
    {
        auto lock = camera.Lock();
        return camera.registerFile[address];
    }
    // Joins FPGA registers 0 to 3, low byte first: 00, 58, 1D, 00 give 0x1D5800, or 1923072. The
    // cast keeps the top byte's shift by 24 out of the sign bit of int.
    uint32_t PixelCount()
    {
        auto lock = camera.Lock();
        return camera.fpga[0] | camera.fpga[1] << 8 | camera.fpga[2] << 16 |
               static_cast<uint32_t>(camera.fpga[3]) << 24;
    }
};

// The packet must hold at least n bytes.
Bytes Head(const Bytes& packet, size_t n) { return Bytes(packet.begin(), packet.begin() + static_cast<long>(n)); }

// Turns a set-up table into the list Timing() should return. Reset entries are left out because
// they reach the camera as FPGA packets, not as generator writes.
Writes WritesOf(const std::vector<LyrWrite>& table)
{
    Writes out;
    for (const LyrWrite& w : table)
        if (w.address != kLyrFpgaReset)
            out.emplace_back(w.address, static_cast<uint32_t>(w.value));
    return out;
}

// ---- Q064 and Q072 ------------------------------------------------------------

TEST(LyrSerialCcd, WordsReachTheGeneratorAndTheShadow)
{
    Lyr<CLYRQ072> f;
    int value = -1;
    // Before the camera is opened both directions fail, the shadow read included.
    EXPECT_EQ(f.p->SetRegister(0x9E, 1), kFail);
    EXPECT_EQ(f.p->GetRegister(0x9E, &value), kFail);
    ASSERT_TRUE(f.Open());

    f.Clear();
    EXPECT_EQ(f.p->SetRegister(0x9E, 100), kOk);
    ASSERT_EQ(f.camera.Commands().size(), 1u);
    // The value sits above a ten-bit address and the word goes out low byte first. 100 loses its
    // upper bits in the six-bit field and becomes 36, so 36 << 10 | 0x9E = 0x909E is sent as 9E,
    // 90.
    EXPECT_EQ(Head(f.camera.Commands()[0], 6), (Bytes{4, 16, 0x9E, 0x90, 0, 0}));
    EXPECT_EQ(f.File(0x9E), 36u);
    f.Clear();
    EXPECT_EQ(f.p->GetRegister(0x9E, &value), kOk);
    // The shadow keeps the value as the caller gave it, 100, although the camera holds 36. The
    // empty log below shows that reading causes no traffic.
    EXPECT_EQ(value, 100);
    EXPECT_TRUE(f.camera.Log().empty());

    EXPECT_EQ(f.p->SetRegister(400, 0x3E01FF), kOk);
    // Here the value field has 22 bits: 0x3E01FF << 10 | 0x190 = 0xF807FD90, again low byte first.
    EXPECT_EQ(Head(f.camera.Commands().back(), 6), (Bytes{4, 32, 0x90, 0xFD, 0x07, 0xF8}));

    // What the camera decodes, over the three widths; Q072 refuses nothing
    // and its words carry only the address's low ten bits.
    struct Case {
        // The third column is the value cut to the width of its address range: six bits below 256,
        // 16 bits from 256 to 383 and 22 bits from 384. Thus 0x12345 keeps 0x2345 and 0x7FFFFF
        // keeps 0x3FFFFF.
        int address, value;
        uint32_t kept;
    } cases[] = {{5, 0x7FF, 0x3F},          {200, 9, 9},
                 {256, 0x12345, 0x2345},    {383, 0xFFFF, 0xFFFF},
                 {384, 0x123456, 0x123456}, {1023, 0x7FFFFF, 0x3FFFFF},
                 {1024 + 7, 3, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(f.p->SetRegister(c.address, c.value), kOk) << c.address;
        EXPECT_EQ(f.File(c.address & 0x3FF), c.kept) << c.address;
    }
    // The write above was sent and landed on register 7, but the shadow does not cover addresses
    // past 1023.
    EXPECT_EQ(f.p->GetRegister(1024 + 7, &value), kNotImpl);

    // Q064 refuses the missing registers 192-255 and anything past 1023
    // before sending.
    Lyr<CLYRQ064> q064;
    ASSERT_TRUE(q064.Open());
    q064.Clear();
    EXPECT_EQ(q064.p->SetRegister(200, 1), kFail);
    EXPECT_EQ(q064.p->SetRegister(1024, 1), kFail);
    EXPECT_TRUE(q064.camera.Log().empty());
    value = -1;
    EXPECT_EQ(q064.p->GetRegister(200, &value), kNotImpl);
    // The getter sets its output to 0 even when it answers kNotImpl.
    EXPECT_EQ(value, 0);

    // A write the camera did not take leaves the shadow alone.
    EXPECT_EQ(q064.p->SetRegister(300, 5), kOk);
    q064.camera.failCode = 0x222051;
    EXPECT_EQ(q064.p->SetRegister(300, 6), kFail);
    EXPECT_EQ(q064.p->GetRegister(300, &value), kOk);
    EXPECT_EQ(value, 5);
}

TEST(LyrSerialCcd, Q064ExposureSwitchesToItsLongMode)
{
    Lyr<CLYRQ064> f;
    ASSERT_TRUE(f.Open());
    // The writes that enter the long mode. The final write to 0x9B depends on the exposure and is
    // added per step.
    const Writes longMode = {{0x98, 1}, {0x99, 0}, {0x9A, 1}, {0x9C, 0}, {0x9D, 0}, {0x9E, 3},
                             {0x9F, 0}, {0xA0, 1}, {0xA1, 3}, {0xA2, 0}, {0xA3, 1}};
    // The steps share one camera and depend on their order. The second already finds the long mode
    // on and writes 0x9B alone; the third has to undo the mode first. In normal mode the exposure
    // is split at six bits, 500 = 7 * 64 + 52. Requests of 1 and 5000 are clamped to 3 and 1003.
    struct Step {
        int set;
        Writes written;
        int stored;
    } steps[] = {
        {1003, longMode, 1003},
        {1002, {{0x9B, 2}}, 1002},
        {500,
         {{0x9A, 0}, {0x9B, 3}, {0x9D, 1}, {0xA0, 3}, {0xA3, 0}, {0x9E, 52}, {0x9F, 7}, {0xA1, 52}, {0xA2, 7}},
         500},
        {1, {{0x9E, 3}, {0x9F, 0}, {0xA1, 3}, {0xA2, 0}}, 3},
        {5000, longMode, 1003},
    };
    steps[0].written.emplace_back(0x9B, 3);
    steps[4].written.emplace_back(0x9B, 3);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.set);
        f.Clear();
        EXPECT_EQ(f.p->SetShutter(s.set), kOk);
        EXPECT_EQ(f.Timing(), s.written);
        EXPECT_EQ(f.property.Record(kSettingShutter).value, s.stored);
    }
    // The initialiser returns the generator to its normal mode.
    EXPECT_EQ(f.property.InitSensorRegisters(), 1);
    f.Clear();
    EXPECT_EQ(f.p->SetShutter(1002), kOk);
    // Eleven mode writes plus 0x9B. Had the initialiser not reset the remembered mode, there would
    // be a single write here.
    EXPECT_EQ(f.Timing().size(), 12u);

    // Q072 has one mode; the gain body both share clamps and splits.
    Lyr<CLYRQ072> q072;
    ASSERT_TRUE(q072.Open());
    q072.Clear();
    EXPECT_EQ(q072.p->SetShutter(5000), kOk);
    // 5000 is clamped to 1252 = 19 * 64 + 36, and the same pair goes to two register pairs.
    EXPECT_EQ(q072.Timing(), (Writes{{0x9E, 36}, {0x9F, 19}, {0xA1, 36}, {0xA2, 19}}));
    EXPECT_EQ(q072.property.Record(kSettingShutter).value, 1252);
    q072.Clear();
    EXPECT_EQ(q072.p->SetDigitalGlobalGain(2000), kOk);
    EXPECT_EQ(q072.p->SetDigitalGlobalGain(1000), kOk);
    // The gain is split the same way: 2000 is clamped to 1023 = 15 * 64 + 63, and 1000 = 15 * 64 +
    // 40.
    EXPECT_EQ(q072.Timing(), (Writes{{6, 63}, {7, 15}, {6, 40}, {7, 15}}));
    EXPECT_EQ(q072.property.Record(kSettingDigitalGlobalGain).value, 1000);
    // A camera that takes nothing still reports success.
    q072.camera.failCode = 0x222051;
    EXPECT_EQ(q072.p->SetShutter(100), kOk);
    EXPECT_EQ(q072.p->SetDigitalGlobalGain(5), kOk);
}

TEST(LyrSerialCcd, InitialisersFollowTheirTables)
{
    Lyr<CLYRQ064> q064;
    ASSERT_TRUE(q064.Open());
    q064.Clear();
    EXPECT_EQ(q064.property.InitSensorRegisters(), 1);
    // Comparing with the table checks every generator write and its order, while the fixed count
    // below also catches a change to the table itself.
    EXPECT_EQ(q064.Timing(), WritesOf(LyrQ064Table()));
    EXPECT_EQ(q064.Timing().size(), 934u);
    EXPECT_EQ(q064.pauses.Pauses(), std::vector<int>{80});
    // Trigger register off, then the FPGA reset, then the rest.
    const auto commands = q064.camera.Commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(Head(commands[1], 3), (Bytes{37, 6, 17}));
    EXPECT_EQ(Head(commands[2], 3), (Bytes{37, 6, 0}));
    EXPECT_EQ(q064.File(392), 0x753D5u);

    Lyr<CLYRQ072> q072;
    ASSERT_TRUE(q072.Open());
    q072.Clear();
    EXPECT_EQ(q072.property.InitSensorRegisters(), 1);
    EXPECT_EQ(q072.Timing(), WritesOf(LyrQ072Table()));
    EXPECT_EQ(q072.Timing().size(), 688u);
    EXPECT_EQ(q072.pauses.Pauses(), std::vector<int>{80});
    EXPECT_EQ(q072.File(407), 0x3E01FFu);
}

TEST(LyrSerialCcd, TriggerClockAndWindow)
{
    int mode = -1;
    {
        Lyr<CLYRQ064> q064;
        EXPECT_EQ(q064.p->SetExtTrigger(1), kFail);
        EXPECT_EQ(q064.p->GetHalfClock(&mode), kFail);
        ASSERT_TRUE(q064.Open());
        // The initialiser leaves 11 in 0x20 and 0 in 0x21; with the
        // trigger off Q064 clears five bits of 0x21.
        q064.Clear();
        EXPECT_EQ(q064.p->SetExtTrigger(1), kOk);
        // Trigger on writes 11 and 28. Going off from 28, both models clear bits 2 and 3 and set
        // bit 0, but Q072 further down keeps bit 4 and ends at 17 where Q064 ends at 1.
        EXPECT_EQ(q064.Timing(), (Writes{{0x20, 11}, {0x21, 28}}));
        // Q064 writes FPGA register 11 twice per call; Q072 below writes it once.
        EXPECT_EQ(q064.Fpga(), (std::vector<std::pair<int, int>>{{11, 1}, {11, 1}}));
        q064.Clear();
        EXPECT_EQ(q064.p->SetExtTrigger(0), kOk);
        EXPECT_EQ(q064.Timing(), (Writes{{0x20, 27}, {0x21, 1}}));
        // Its first FPGA write failing fails the call.
        q064.camera.failCode = 0x222051;
        EXPECT_EQ(q064.p->SetExtTrigger(1), kFail);
        q064.camera.failCode = 0;
        q064.Clear();
        // Q064 has no clock mode to set: the call fails with the camera open and sends nothing.
        EXPECT_EQ(q064.p->SetHalfClock(0), kFail);
        EXPECT_TRUE(q064.camera.Commands().empty());
        // The call succeeds but changes nothing; the window read back is still the full frame.
        EXPECT_EQ(q064.p->SetROI(8, 6, 100, 100), kOk);
        int x = -1, y = -1, w = -1, h = -1;
        q064.p->GetROI(&x, &y, &w, &h);
        EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 1280, 960}));
    }
    Lyr<CLYRQ072> q072;
    // Unlike Q064, Q072 answers this without an open camera.
    EXPECT_EQ(q072.p->GetHalfClock(&mode), kOk);
    ASSERT_TRUE(q072.Open());
    q072.Clear();
    EXPECT_EQ(q072.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(q072.p->SetExtTrigger(0), kOk);
    EXPECT_EQ(q072.Timing(), (Writes{{0x20, 11}, {0x21, 28}, {0x20, 27}, {0x21, 17}}));
    EXPECT_EQ(q072.Fpga(), (std::vector<std::pair<int, int>>{{11, 1}, {11, 0}}));
    EXPECT_EQ(q072.p->GetExtTrigger(&mode), kOk);
    EXPECT_EQ(mode, 0);
    // Q072's writes are blind.
    q072.camera.failCode = 0x222051;
    EXPECT_EQ(q072.p->SetExtTrigger(1), kOk);
    q072.camera.failCode = 0;
    EXPECT_EQ(q072.p->SetHalfClock(0), kFail);
    EXPECT_EQ(q072.p->SetROI(8, 6, 100, 100), kOk);
    int x = -1, y = -1, w = -1, h = -1;
    q072.p->GetROI(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 1600, 1200}));
}

TEST(LyrSerialCcd, Q072FrameCarriesTwoExtraSamplesALine)
{
    Lyr<CLYRQ072> f;
    ASSERT_TRUE(f.Open());
    f.Clear();
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 1600, 1200, 1, false));
    // With two extra samples a line the camera sends 1602 x 1200 = 1922400 samples, which round up
    // to 939 blocks of 2048. The picture above is still 1600 wide, so the extras are dropped on
    // the way.
    EXPECT_EQ(f.PixelCount(), 939u * 2048);
    const Writes timing = f.Timing();
    ASSERT_FALSE(timing.empty());
    EXPECT_EQ(timing.front(), Write(54, 0));
}

// ---- Q066 and Q077 ------------------------------------------------------------

TEST(LyrGeneratorModels, Q066WordsAndExposureModes)
{
    Lyr<CLYRQ066> f;
    ASSERT_TRUE(f.Open());
    f.Clear();
    EXPECT_EQ(f.p->SetRegister(300, 70000), kOk);
    // A 26-bit word: 70000 is cut to 16 bits, 4464, and 4464 << 10 | 300 = 0x45C12C goes out low
    // byte first.
    EXPECT_EQ(Head(f.camera.Commands()[0], 6), (Bytes{4, 26, 0x2C, 0xC1, 0x45, 0x00}));
    EXPECT_EQ(f.File(300), 4464u);
    f.Clear();
    EXPECT_EQ(f.p->SetRegister(1024, 1), kFail);
    EXPECT_TRUE(f.camera.Log().empty());
    // Q066 has registers 192-255.
    int value = -1;
    EXPECT_EQ(f.p->SetRegister(200, 9), kOk);
    EXPECT_EQ(f.p->GetRegister(200, &value), kOk);
    EXPECT_EQ(value, 9);

    // Puts the generator in its normal mode, so that the next call has to show the full switch to
    // the long one.
    EXPECT_EQ(f.p->SetShutter(100), kOk);
    f.Clear();
    EXPECT_EQ(f.p->SetShutter(1070), kOk);
    EXPECT_EQ(f.Timing(),
              (Writes{{154, 1}, {157, 0}, {158, 7}, {159, 0}, {160, 1}, {161, 7}, {162, 0}, {163, 1}, {155, 3}}));
    f.Clear();
    EXPECT_EQ(f.p->SetShutter(9999), kOk);
    // The long mode is already on, so register 155 is the one write needed.
    EXPECT_EQ(f.Timing(), (Writes{{155, 7}}));
    f.Clear();
    EXPECT_EQ(f.p->SetShutter(100), kOk);
    // Going back writes the mode registers first and the exposure after them, 100 = 1 * 64 + 36,
    // to both pairs.
    EXPECT_EQ(f.Timing(),
              (Writes{{154, 0}, {155, 7}, {157, 1}, {160, 1}, {163, 0}, {158, 36}, {159, 1}, {161, 36}, {162, 1}}));
    EXPECT_EQ(f.property.Record(kSettingShutter).value, 100);

    // Trigger: FPGA 11 first, its failure fails the call.
    f.Clear();
    EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(f.Fpga(), (std::vector<std::pair<int, int>>{{11, 1}}));
    EXPECT_EQ(f.Timing(), (Writes{{32, 11}, {33, 28}}));
    f.camera.failCode = 0x222051;
    EXPECT_EQ(f.p->SetExtTrigger(0), kFail);
    EXPECT_EQ(f.p->SetShutter(500), kOk);  // blind
    f.camera.failCode = 0;
    // 36 belongs to the exposure of 100; had the refused write for 500 been kept, this would read
    // 52.
    EXPECT_EQ(f.property.Shadow(158), 36);  // the failed writes were not kept
}

TEST(LyrGeneratorModels, SetUpTablesAndClockModes)
{
    Lyr<CLYRQ066> q066;
    ASSERT_TRUE(q066.Open());
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        {
            auto lock = q066.camera.Lock();
            // The initialiser reads the clock mode from this FPGA register, so seeding it selects
            // which clock writes follow the table.
            q066.camera.fpga[15] = static_cast<uint16_t>(mode);
        }
        q066.Clear();
        EXPECT_EQ(q066.property.InitSensorRegisters(), 1);
        Writes expected = WritesOf(LyrQ066Table());
        const Writes clock = WritesOf(LyrQ066ClockWrites(mode));
        expected.insert(expected.end(), clock.begin(), clock.end());
        EXPECT_EQ(q066.Timing(), expected);
        EXPECT_EQ(expected.size(), mode == 2 ? 665u : 663u);
        EXPECT_EQ(q066.pauses.Pauses(), std::vector<int>{80});
    }
    // Clock mode 2 is not one to set; it falls back to 0 and the table
    // runs again.
    q066.Clear();
    // The call reports kNotImpl yet still acts: FPGA register 15 gets 0 and the set-up runs with
    // the 663 writes of mode 0.
    EXPECT_EQ(q066.p->SetHalfClock(2), kNotImpl);
    EXPECT_EQ(q066.Fpga().front(), (std::pair<int, int>{15, 0}));
    EXPECT_EQ(q066.Timing().size(), 663u);

    Lyr<CLYRQ077> q077;
    ASSERT_TRUE(q077.Open());
    q077.Clear();
    EXPECT_EQ(q077.property.InitSensorRegisters(), 1);
    EXPECT_EQ(q077.Timing(), WritesOf(LyrQ077Table()));
    EXPECT_EQ(q077.Timing().size(), 388u);
    EXPECT_EQ(q077.File(0x880C), 0x6473D9u);
    EXPECT_EQ(q077.File(128), 0x89u);
}

TEST(LyrGeneratorModels, Q077RegistersGainExposureTrigger)
{
    Lyr<CLYRQ077> f;
    int value = -1;
    EXPECT_EQ(f.p->GetHalfClock(&value), kFail);
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(f.p->GetRegister(200, &value), kNotImpl);
    EXPECT_EQ(value, 0);
    f.Clear();
    // Q077 takes addresses wider than ten bits and full 24-bit values.
    EXPECT_EQ(f.p->SetRegister(0x8210, 0x123456), kOk);  // sent, beyond the shadow
    EXPECT_EQ(f.File(0x8210), 0x123456u);
    EXPECT_EQ(f.p->GetRegister(0x8210, &value), kNotImpl);

    f.Clear();
    EXPECT_EQ(f.p->SetDigitalGlobalGain(700), kOk);
    EXPECT_EQ(f.p->SetShutter(3), kOk);
    EXPECT_EQ(f.p->SetShutter(2000), kOk);
    // The gain is split into bytes, 700 = 2 * 256 + 188. The exposure counts back from 1003: 3
    // gives 1000, written as 0xE8 and 3 with 0x90 added, while 2000 is clamped to 1003 and gives
    // 0.
    EXPECT_EQ(f.Timing(),
              (Writes{{2, 700 & 0xFF}, {3, 2}, {160, 1000 & 0xFF}, {161, 3 | 0x90}, {160, 0}, {161, 0x90}}));
    EXPECT_EQ(f.property.Record(kSettingShutter).value, 1003);

    f.Clear();
    EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(f.p->SetExtTrigger(0), kOk);
    EXPECT_EQ(f.Fpga(), (std::vector<std::pair<int, int>>{{11, 37}, {11, 0}}));
}

TEST(LyrGeneratorModels, Q077MergesItsTwoFields)
{
    Lyr<CLYRQ077> f;
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 2560, 1920, 1, false));
    // The transfer is 160 lines longer than the 1920-line picture and already fills exactly 2600
    // blocks of 2048.
    EXPECT_EQ(f.PixelCount(), 2560u * 2080);
}

// Each camera's journal holds only the packets meant for it.
TEST(LyrGeneratorModels, TwoCamerasFromTwoThreads)
{
    CPauseRecorder pauses;
    CSimSablonDriver driver;
    // Two cameras of the same type, told apart by index; the driver outlives both devices because
    // it is declared first.
    CSimUsbCamera* cameras[2] = {&driver.AddUsbModel(66, 0), &driver.AddUsbModel(66, 1)};
    CLYRQ066 devices[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(devices[i].OpenCamera(i), 1);
        cameras[i]->ClearLog();
    }
    constexpr int kWrites = 3000;
    // Start gate: each thread counts itself in and then spins until the other has arrived.
    std::atomic<int> waiting{2};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&devices, &waiting, i] {
            // Both start together, so that their writes interleave.
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            for (int k = 0; k < kWrites; ++k)
                devices[i].GetProperty()->SetRegister(512 + k % 512, (i + 1) << 20 | k);
        });
    // Both threads are finished before the journals are read, and they hold references to locals
    // of this test.
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 2; ++i) {
        const Writes writes = SimLyrTimingWrites(66, cameras[i]->Commands());
        ASSERT_EQ(writes.size(), static_cast<size_t>(kWrites));
        for (int k = 0; k < kWrites; ++k)
            ASSERT_EQ(writes[k], Write(512 + k % 512, static_cast<uint32_t>((i + 1) << 20 | k))) << i << " " << k;
    }
}

TEST(LyrFpgaSensor, RegistersExposureAndSetUp)
{
    Lyr<CLYRQ112> q112;
    ASSERT_TRUE(q112.Open());
    q112.Clear();
    EXPECT_EQ(q112.p->SetShutter(40000), kOk);
    // 40000 is clamped to 32767 = 0x7FFF, low byte to register 32 and high byte to 33.
    EXPECT_EQ(q112.Fpga(), (std::vector<std::pair<int, int>>{{32, 0xFF}, {33, 0x7F}}));
    EXPECT_EQ(q112.property.Record(kSettingShutter).value, 32767);
    q112.camera.failCode = 0x222051;
    // This setter reports the refused write, and the record keeps the last exposure that was
    // accepted.
    EXPECT_EQ(q112.p->SetShutter(10), kFail);
    EXPECT_EQ(q112.property.Record(kSettingShutter).value, 32767);
    q112.camera.failCode = 0;

    q112.Clear();
    EXPECT_EQ(q112.p->SetRegister(0x45, 0x1234), kOk);
    // Register values travel high byte first here, unlike the exposure pair above.
    EXPECT_EQ(Head(q112.camera.Commands()[0], 4), (Bytes{37, 0x45, 0x12, 0x34}));
    int value = -1;
    EXPECT_EQ(q112.p->GetRegister(0x45, &value), kOk);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(Head(q112.camera.Commands()[1], 4), (Bytes{12, 0x45, 0x88, 0x88}));

    // SubSampleX 1 halves the frame the camera sends.
    EXPECT_EQ(q112.p->SetSubSampleX(1), kOk);
    EXPECT_EQ(q112.PlayRaw().size(), 192u * 144);

    // Q109 loads its FPGA byte by byte; only the low bytes arrive.
    Lyr<CLYRQ109> q109;
    ASSERT_TRUE(q109.Open());
    q109.Clear();
    EXPECT_EQ(q109.property.InitSensorRegisters(), 1);
    const auto fpga = q109.Fpga();
    // The parts add up to 57 FPGA writes; the command count below has ten more for the reads.
    ASSERT_EQ(fpga.size(), 3u + 15 + 3 + 15 + 1 + 9 + 11);
    EXPECT_EQ(fpga.front(), (std::pair<int, int>{6, 8}));
    EXPECT_EQ(fpga[5], (std::pair<int, int>{18, 160}));
    EXPECT_EQ(fpga[6], (std::pair<int, int>{19, 0x7F}));
    EXPECT_EQ(fpga.back(), (std::pair<int, int>{24, 0}));
    EXPECT_EQ(q109.camera.Commands().size(), fpga.size() + 10);  // and ten reads
}

// ---- Q084 and Q085 ------------------------------------------------------------

TEST(LyrWideCcd, RegistersKeepAShadowAndPause)
{
    Lyr<CLYRQ084> f;
    ASSERT_TRUE(f.Open());
    f.Clear();
    EXPECT_EQ(f.p->SetRegister(0x9A, 300), kOk);
    // Address and value both go out high byte first, so 300 is sent as 01, 2C.
    EXPECT_EQ(Head(f.camera.Commands()[0], 6), (Bytes{4, 0x20, 0x00, 0x9A, 0x01, 0x2C}));
    EXPECT_EQ(f.File(0x9A), 300u);
    // One pause follows an accepted write. The reads and the refused write below add none.
    EXPECT_EQ(f.pauses.Pauses(), std::vector<int>{2});
    f.Clear();
    int value = -1;
    EXPECT_EQ(f.p->GetRegister(0x9A, &value), kOk);
    EXPECT_EQ(value, 300);
    EXPECT_TRUE(f.camera.Log().empty());

    // Address 2000 reaches the camera but lies beyond the shadow, so reading it back gives
    // kNotImpl.
    EXPECT_EQ(f.p->SetRegister(2000, 1), kOk);
    EXPECT_EQ(f.File(2000), 1u);
    EXPECT_EQ(f.p->GetRegister(2000, &value), kNotImpl);
    EXPECT_EQ(f.p->GetRegister(200, &value), kNotImpl);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(f.pauses.Pauses(), std::vector<int>{2});

    // A write the camera refused: E_FAIL, no pause, shadow kept as it was.
    f.Clear();
    f.camera.failCode = 0x222051;
    EXPECT_EQ(f.p->SetRegister(0x9A, 7), kFail);
    EXPECT_TRUE(f.pauses.Pauses().empty());
    EXPECT_EQ(f.p->SetShutter(5000), kOk);  // blind
    f.camera.failCode = 0;
    EXPECT_EQ(f.p->GetRegister(0x9A, &value), kOk);
    EXPECT_EQ(value, 300);
    // The exposure setter does not look at the write result, so 5000 is stored, clamped to 2078,
    // although the camera took nothing.
    EXPECT_EQ(f.property.Record(kSettingShutter).value, 2078);
}

TEST(LyrWideCcd, TriggerClockAndCapture)
{
    Lyr<CLYRQ084> q084;
    ASSERT_TRUE(q084.Open());
    // Exposure and gain get known values first, so the checks after the trigger change can tell
    // what it rewrites.
    EXPECT_EQ(q084.p->SetShutter(900), kOk);
    EXPECT_EQ(q084.p->SetDigitalGlobalGain(400), kOk);
    q084.Clear();
    EXPECT_EQ(q084.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(q084.Timing(), (Writes{{11, 1}, {0x9A, 2}}));
    EXPECT_EQ(q084.Fpga(), (std::vector<std::pair<int, int>>{{11, 1}}));
    // Turning the trigger on puts 2 in the exposure register while the record below still says
    // 900; the gain in register 4 is untouched.
    EXPECT_EQ(q084.File(0x9A), 2u);
    EXPECT_EQ(q084.File(4), 400u);
    EXPECT_EQ(q084.property.Record(kSettingShutter).value, 900);

    q084.Clear();
    EXPECT_EQ(q084.p->SetHalfClock(2), kOk);
    EXPECT_EQ(q084.Fpga(), (std::vector<std::pair<int, int>>{{15, 0}}));
    // The requested 2 is accepted with kOk but both sent and stored as 0.
    EXPECT_EQ(q084.property.Record(kSettingHalfClock).value, 0);

    EXPECT_EQ(q084.p->SetROI(4, 4, 64, 64), kOk);
    q084.Clear();
    ASSERT_EQ(q084.device.PrepareCapture(), 1);
    EXPECT_EQ(q084.Timing(), (Writes{{54, 0}}));
    // The 64 x 64 window set above has no effect on the transfer, which is sized for the full 2456
    // x 2058 frame.
    EXPECT_EQ(q084.PixelCount(), static_cast<uint32_t>(LyrPixelCount(2456, 2058)));

    Lyr<CLYRQ085> q085;
    // Clearing before opening keeps the packets of the opening itself in the journal, where FPGA
    // register 15 must come first.
    q085.Clear();
    ASSERT_TRUE(q085.Open());
    EXPECT_EQ(q085.Fpga().front(), (std::pair<int, int>{15, 3}));
    q085.Clear();
    EXPECT_EQ(q085.p->SetHalfClock(0), kFail);
    EXPECT_EQ(q085.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(q085.Timing(), (Writes{{11, 1}}));
    q085.Clear();
    EXPECT_EQ(q085.PlayRaw(), SimTestPictureWindow(0, 0, 656, 494, 1, false));
    const auto fpga = q085.Fpga();
    // Finds the start write in the FPGA journal; the search below begins there, so it succeeds
    // only if register 0 is written after it.
    const auto start = std::find(fpga.begin(), fpga.end(), std::pair<int, int>{32, 1});
    ASSERT_NE(start, fpga.end());
    // Before the transfer size.
    EXPECT_NE(std::find_if(start, fpga.end(), [](const std::pair<int, int>& w) { return w.first == 0; }), fpga.end());
}

}  // namespace
