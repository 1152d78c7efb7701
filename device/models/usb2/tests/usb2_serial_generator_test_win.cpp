// The serial-word CCD models against the simulated camera, which decodes
// each word back into its generator's registers and keeps the controller's
// own registers and memory beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "device/models/usb2/MirelUsb2SerialGenerator.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "device/models/usb2/Usb2TimingGenerator.h"
#include "Usb2WordModelFixture.h"

using namespace mirel;

namespace {

using Q018 = WordModel<CMirelDeviceUSBQ018>;
using Q019 = WordModel<CMirelDeviceUSBQ019>;
using Q021 = WordModel<CMirelDeviceUSBQ021>;
using Q022 = WordModel<CMirelDeviceUSBQ022>;
using Q023 = WordModel<CMirelDeviceUSBQ023>;
using Q056 = WordModel<CMirelDeviceUSBQ056>;
using Q074 = WordModel<CMirelDeviceUSBQ074>;

// Builds the packet expected for one serial word: code 4, the number of bits, then the word with
// its low byte first. The address fills the low ten bits and the data starts at bit 10. Address 5
// with 0x47 keeps 0x47 & 0x3F = 7, giving 7 << 10 | 5 = 0x1C05, sent as 05 1C 00 00 behind a bit
// count of 0x10.
Bytes Word(int address, uint32_t value)
{
    // The generator encoding accepts registers 192-255, which the register file's encoding
    // refuses. A refused address comes back with a bit count of 0, so callers must pass addresses
    // that can be encoded.
    const RegisterFileWord w = EncodeGeneratorWord(address, static_cast<int>(value));
    return Packet({4, w.bits, static_cast<int>(w.word & 0xFF), static_cast<int>(w.word >> 8 & 0xFF),
                   static_cast<int>(w.word >> 16 & 0xFF), static_cast<int>(w.word >> 24)});
}

// Opens a model and compares its whole command log with the table, in order, so an extra packet
// fails as surely as a lost one. A failed ASSERT leaves just this helper; the calling test goes on
// with its next model.
template <class F>
void ExpectTableAtOpen(const std::vector<RegisterWrite>& table)
{
    F f;
    ASSERT_TRUE(f.Open());
    std::vector<Bytes> want;
    for (const RegisterWrite& w : table)
        want.push_back(Word(w.address, w.value));
    EXPECT_EQ(f.Commands(), want);
    EXPECT_TRUE(f.pauses.Pauses().empty());
    // The shadow holds the table.
    int value = -1;
    for (const RegisterWrite& w : table) {
        // A table may write one register more than once, and the shadow then holds the later
        // value. The inner loop runs to the end of the table so that the last match wins;
        // comparing with w.value would fail on the earlier entries.
        int last = 0;
        for (const RegisterWrite& x : table)
            if (x.address == w.address)
                last = static_cast<int>(x.value);
        ASSERT_EQ(f.p->GetRegister(w.address, &value), kOk);
        ASSERT_EQ(value, last) << w.address;
    }
}

// Register 32 and 33 writes of a trigger switch, as the camera decoded them.
template <class F>
std::vector<uint32_t> Switch(F& f, int mode)
{
    // A fatal ASSERT cannot be used in a function that returns a value, so a refused switch is
    // recorded as a failure and both registers are still read.
    EXPECT_EQ(f.p->SetExtTrigger(mode), kOk);
    return {f.Register(32), f.Register(33)};
}

}  // namespace

TEST(Usb2SerialGenerator, WordsOnTheWire)
{
    // The three writes take one address from each data width: 6 bits below 256, 16 bits below 384
    // and 22 bits above. With the ten address bits the bit counts are 0x10, 0x1A and 0x20. For
    // register 300, 0xABCD << 10 | 300 is 0x2AF352C, hence the bytes 2C 35 AF 02.
    Q056 f;
    int value = -1;
    // With no camera open a valid address gives kFail; the kNotImpl further down is kept for
    // addresses the model does not have.
    EXPECT_EQ(f.p->SetRegister(5, 1), kFail);
    ASSERT_TRUE(f.OpenQuiet());
    EXPECT_EQ(f.p->SetRegister(5, 0x47), kOk);
    EXPECT_EQ(f.p->SetRegister(300, 0xABCD), kOk);
    EXPECT_EQ(f.p->SetRegister(1000, 0x3FFFFF), kOk);
    EXPECT_EQ(f.Commands(),
              (std::vector<Bytes>{Packet({4, 0x10, 0x05, 0x1C, 0, 0}), Packet({4, 0x1A, 0x2C, 0x35, 0xAF, 0x02}),
                                  Packet({4, 0x20, 0xE8, 0xFF, 0xFF, 0xFF})}));
    // The camera and the shadow disagree on purpose: the wire carries six bits, 0x47 & 0x3F = 7,
    // while GetRegister returns the value the caller passed.
    EXPECT_EQ(f.Register(5), 7u);
    EXPECT_EQ(f.p->GetRegister(5, &value), kOk);
    EXPECT_EQ(value, 0x47);
    f.camera.ClearLog();
    // 200 lies in the register file's gap at 192-255 and 1024 needs an eleventh address bit. The
    // empty log afterwards shows that the refusal comes before any packet is sent.
    for (int address : {200, 1024, -1}) {
        EXPECT_EQ(f.p->SetRegister(address, 1), kNotImpl) << address;
        EXPECT_EQ(f.p->GetRegister(address, &value), kNotImpl) << address;
    }
    EXPECT_TRUE(f.camera.Log().empty());
}

// Q074's generator has registers 192-255; addresses past 1023 would reach
// the register of their low ten bits and are refused.
TEST(Usb2SerialGenerator, Q074WithoutTheFileGap)
{
    Q074 g;
    int value = -1;
    ASSERT_TRUE(g.OpenQuiet());
    EXPECT_EQ(g.p->SetRegister(200, 0x2A), kOk);
    EXPECT_EQ(g.Register(200), 0x2Au);
    EXPECT_EQ(g.p->GetRegister(200, &value), kOk);
    EXPECT_EQ(value, 0x2A);
    // Register 32 is given a known value because 1056 is 1024 + 32: if the address were cut to ten
    // bits, the 9 written below would land here and replace the 5.
    ASSERT_EQ(g.p->SetRegister(32, 5), kOk);
    g.camera.ClearLog();
    for (int address : {1056, 1024, -1}) {
        EXPECT_EQ(g.p->SetRegister(address, 9), kNotImpl) << address;
        EXPECT_EQ(g.p->GetRegister(address, &value), kNotImpl) << address;
    }
    EXPECT_TRUE(g.camera.Log().empty());
    EXPECT_EQ(g.Register(32), 5u);
}

// The camera decodes every width back to the masked value.
TEST(Usb2SerialGenerator, CameraDecodesEveryWidth)
{
    Q021 h;
    ASSERT_TRUE(h.OpenQuiet());
    // The addresses sit at the borders of the three widths, and most values carry a bit too many:
    // 0x7F must arrive as 0x3F, 0x1ABCD as 0xABCD and 0x7FFFFF as 0x3FFFFF. 0x2468A fits into 22
    // bits and arrives unchanged.
    const std::pair<int, int> writes[] = {{0, 0x7F},     {191, 0x15},     {256, 0x1ABCD},
                                          {383, 0xFFFF}, {384, 0x7FFFFF}, {1023, 0x2468A}};
    for (const auto& [address, v] : writes) {
        ASSERT_EQ(h.p->SetRegister(address, v), kOk) << address;
        const uint32_t mask = address < 256 ? 0x3F : address < 384 ? 0xFFFF : 0x3FFFFF;
        EXPECT_EQ(h.Register(address), static_cast<uint32_t>(v) & mask) << address;
    }
}

TEST(Usb2SerialGenerator, TablesAtOpen)
{
    // Q018 and Q019 share table D, and Q021 and Q023 share table T; Q022 takes the variant of T
    // that differs in registers 140 and 143.
    ExpectTableAtOpen<Q018>(SerialGeneratorTable(SerialTable::D));
    ExpectTableAtOpen<Q019>(SerialGeneratorTable(SerialTable::D));
    ExpectTableAtOpen<Q056>(SerialGeneratorTable(SerialTable::E));
    ExpectTableAtOpen<Q021>(SerialGeneratorTableT(false));
    ExpectTableAtOpen<Q022>(SerialGeneratorTableT(true));
    ExpectTableAtOpen<Q023>(SerialGeneratorTableT(false));
    // An empty table still checks something: Q074 must open without sending a single command.
    ExpectTableAtOpen<Q074>({});
}

TEST(Usb2SerialGenerator, GainAndExposureRegisters)
{
    {
        Q056 f;
        ASSERT_TRUE(f.OpenQuiet());
        // The request is limited to 1068 before it is split into six-bit halves: 1068 = 16 x 64 +
        // 44, so 44 goes to register 158 and 16 to 159. The record keeps the limited value, not
        // the 5000 asked for.
        EXPECT_EQ(f.p->SetShutter(5000), kOk);
        EXPECT_EQ(f.Register(158), 44u);
        EXPECT_EQ(f.Register(159), 16u);
        EXPECT_EQ(f.Stored(kSettingShutter), 1068);
    }
    {
        Q018 f;
        ASSERT_TRUE(f.OpenQuiet());
        EXPECT_EQ(f.p->SetShutter(0), kOk);
        EXPECT_EQ(f.Register(158), 2u);
        EXPECT_EQ(f.Register(159), 0u);
        // The lower limit depends on the model: 0 becomes 2 here, while Q021 and Q074 stop at 8.
        EXPECT_EQ(f.Stored(kSettingShutter), 2);
        // Eight low gain bits in the shadow, six on the wire.
        EXPECT_EQ(f.p->SetDigitalGlobalGain(1000), kOk);
        int value = -1;
        EXPECT_EQ(f.p->GetRegister(6, &value), kOk);
        // 1000 is 0x3E8. This model splits it after eight bits, 0xE8 and 3, and the six-bit word
        // then cuts 0xE8 to 0x28.
        EXPECT_EQ(value, 0xE8);
        EXPECT_EQ(f.Register(6), 0x28u);
        EXPECT_EQ(f.Register(7), 3u);
        EXPECT_EQ(f.Stored(kSettingDigitalGlobalGain), 1000);
        // Beyond the record: refused before any register is written.
        f.camera.ClearLog();
        EXPECT_EQ(f.p->SetDigitalGlobalGain(5000), kInvalidArg);
        EXPECT_TRUE(f.Commands().empty());
        EXPECT_EQ(f.Stored(kSettingDigitalGlobalGain), 1000);
    }
    {
        Q019 f;
        ASSERT_TRUE(f.OpenQuiet());
        // Q019 splits the same gain after six bits instead: 1000 = 15 x 64 + 40, so nothing is
        // lost on the wire.
        EXPECT_EQ(f.p->SetDigitalGlobalGain(1000), kOk);
        EXPECT_EQ(f.Register(6), 40u);
        EXPECT_EQ(f.Register(7), 15u);
        EXPECT_EQ(f.p->SetShutter(1300), kOk);
        EXPECT_EQ(f.Stored(kSettingShutter), 1252);
        // Its own colour matrix, stored column by column; the fourth row and
        // column keep the generic values.
        const struct {
            int a, b;
            float v;
        } matrix[] = {{0, 0, 1.26f},  {1, 0, -0.12f}, {2, 0, -0.10f}, {1, 1, 1.17f},
                      {2, 1, -0.02f}, {0, 2, -0.04f}, {2, 2, 1.22f},  {3, 3, 1.0f}};
        for (const auto& m : matrix) {
            float v = 0;
            EXPECT_EQ(f.p->GetColorMatrixElement(m.a, m.b, &v), kOk);
            EXPECT_FLOAT_EQ(v, m.v) << m.a << "," << m.b;
        }
    }
    {
        Q021 f;
        ASSERT_TRUE(f.OpenQuiet());
        int value = -1;
        // No exposure has been set yet, so 36 comes from the set-up table, where registers 158 and
        // 159 together make 36 + 64 = 100.
        EXPECT_EQ(f.p->GetRegister(158, &value), kOk);
        EXPECT_EQ(value, 36);
        EXPECT_EQ(f.p->SetShutter(2000), kOk);
        EXPECT_EQ(f.Register(158), 44u);
        EXPECT_EQ(f.Register(159), 16u);
        EXPECT_EQ(f.Stored(kSettingShutter), 1068);
        EXPECT_EQ(f.p->SetShutter(5), kOk);
        EXPECT_EQ(f.Register(158), 8u);
        EXPECT_EQ(f.Register(159), 0u);
        EXPECT_EQ(f.Stored(kSettingShutter), 8);
        EXPECT_EQ(f.p->SetAnalogGlobalGain(4), kOk);
        EXPECT_EQ(f.Register(8), 7u);
        // The gain step 4 is stored in register 8 as 7, yet the getter returns the step. Callers
        // never see the register's own coding.
        EXPECT_EQ(f.p->GetAnalogGlobalGain(&value), kOk);
        EXPECT_EQ(value, 4);
        // A word that did not go out stops the setter before the record.
        f.camera.failCode = 0x222051;
        EXPECT_EQ(f.p->SetShutter(100), kFail);
        EXPECT_EQ(f.p->SetDigitalGlobalGain(100), kFail);
        f.camera.failCode = 0;
        // 8 is left from the last exposure that went out, and 800 is the gain from opening, since
        // this block had not set one before the failure.
        EXPECT_EQ(f.Stored(kSettingShutter), 8);
        EXPECT_EQ(f.Stored(kSettingDigitalGlobalGain), 800);
    }
    {
        Q022 f;
        ASSERT_TRUE(f.OpenQuiet());
        // The largest ten-bit gain fills both halves: 1023 = 15 x 64 + 63.
        EXPECT_EQ(f.p->SetDigitalGlobalGain(1023), kOk);
        EXPECT_EQ(f.Register(6), 63u);
        EXPECT_EQ(f.Register(7), 15u);
    }
    // The controller's registers 2 and 1 on Q023 and Q074; the exposure is
    // stored even when its write failed.
    {
        Q023 f;
        ASSERT_TRUE(f.OpenQuiet());
        // The controller takes the gain and the exposure whole, so there is no split into two
        // registers as on the serial models above.
        EXPECT_EQ(f.p->SetDigitalGlobalGain(1000), kOk);
        EXPECT_EQ(f.Controller(2), 1000);
        EXPECT_EQ(f.p->SetShutter(5000), kOk);
        EXPECT_EQ(f.Controller(1), 1068);
        EXPECT_EQ(f.Stored(kSettingShutter), 1068);
    }
    Q074 g;
    ASSERT_TRUE(g.OpenQuiet());
    EXPECT_EQ(g.p->SetDigitalGlobalGain(7), kOk);
    EXPECT_EQ(g.Controller(2), 7);
    EXPECT_EQ(g.p->SetShutter(0), kOk);
    EXPECT_EQ(g.Controller(1), 8);
    EXPECT_EQ(g.Stored(kSettingShutter), 8);
    g.camera.failCode = 0x222051;
    EXPECT_EQ(g.p->SetShutter(100), kOk);
    // Unlike the exposure setter, the gain setter reports the failed write and leaves its record
    // at 7.
    EXPECT_EQ(g.p->SetDigitalGlobalGain(9), kFail);
    g.camera.failCode = 0;
    EXPECT_EQ(g.Stored(kSettingShutter), 100);
    EXPECT_EQ(g.Stored(kSettingDigitalGlobalGain), 7);
}

TEST(Usb2SerialGenerator, TriggerSwitches)
{
    {
        Q056 f;
        ASSERT_TRUE(f.OpenQuiet());
        // Register 32 is 3 with the trigger on, the value with which table E ends, and 3 | 0x10 =
        // 0x13 with it off. Register 33 is 0xE or 1. The models on tables D and T do the same from
        // 11, giving 11 and 27.
        EXPECT_EQ(Switch(f, 1), (std::vector<uint32_t>{3, 0xE}));
        // The controller command comes before the two generator words. Its argument depends on the
        // model: 0x10 here and on Q022, 1 on Q021.
        EXPECT_EQ(f.Commands().front(), Packet({40, 0x10}));
        int mode = -1;
        EXPECT_EQ(f.p->GetExtTrigger(&mode), kOk);
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(Switch(f, 0), (std::vector<uint32_t>{0x13, 1}));
        EXPECT_EQ(f.p->GetExtTrigger(&mode), kOk);
        EXPECT_EQ(mode, 0);
    }
    {
        Q019 f;
        ASSERT_TRUE(f.OpenQuiet());
        EXPECT_EQ(Switch(f, 1), (std::vector<uint32_t>{11, 0xC}));
        EXPECT_EQ(Switch(f, 0), (std::vector<uint32_t>{0x1B, 1}));
    }
    {
        Q021 f;
        ASSERT_TRUE(f.OpenQuiet());
        EXPECT_EQ(Switch(f, 1), (std::vector<uint32_t>{11, 14}));
        EXPECT_EQ(f.Commands().front(), Packet({40, 1}));
        int mode = -1;
        EXPECT_EQ(f.p->GetExtTrigger(&mode), kOk);
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(Switch(f, 0), (std::vector<uint32_t>{27, 1}));
        EXPECT_EQ(f.p->SetExtTrigger(2), kInvalidArg);
    }
    {
        Q022 f;
        ASSERT_TRUE(f.OpenQuiet());
        EXPECT_EQ(Switch(f, 1), (std::vector<uint32_t>{11, 12}));
        EXPECT_EQ(f.Commands().front(), Packet({40, 0x10}));
    }
    {
        Q074 f;
        EXPECT_EQ(f.p->SetExtTrigger(1), kFail);
        ASSERT_TRUE(f.OpenQuiet());
        // With a camera open Q074 accepts the mode but sends nothing, and the getter goes on
        // reporting 0.
        EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
        int mode = -1;
        EXPECT_EQ(f.p->GetExtTrigger(&mode), kOk);
        EXPECT_EQ(mode, 0);
        EXPECT_TRUE(f.Commands().empty());
    }
}

TEST(Usb2SerialGenerator, Q021SerialNumberAndHalfClock)
{
    Q021 f;
    char text[10];
    EXPECT_EQ(f.p->GetSerialNum(text), kFail);
    ASSERT_TRUE(f.OpenQuiet());
    // The fill byte shows how far the getter writes: eight characters and a terminator at index 8,
    // with index 9 untouched. A caller's buffer therefore needs nine bytes.
    std::memset(text, 0x7E, sizeof text);
    EXPECT_EQ(f.p->GetSerialNum(text), kOk);
    EXPECT_EQ(std::string(text, 8), "SN021-07");
    EXPECT_EQ(text[8], '\0');
    EXPECT_EQ(text[9], 0x7E);
    EXPECT_EQ(f.Commands().front(), Packet({33, 8}));

    f.camera.ClearLog();
    EXPECT_EQ(f.p->SetSerialNum("AB"), kOk);
    std::vector<Bytes> want;
    // The eight characters are written one per packet at offsets 8 to 15, each followed by a pause
    // of 10. Short text is padded with zeros; without them "AB" over "SN021-07" would read back as
    // "AB021-07".
    for (int i = 0; i < 8; ++i)
        want.push_back(Packet({32, 8 + i, i == 0 ? 'A' : i == 1 ? 'B' : 0}));
    EXPECT_EQ(f.Commands(), want);
    EXPECT_EQ(f.pauses.Pauses(), std::vector<int>(8, 10));
    EXPECT_EQ(f.p->GetSerialNum(text), kOk);
    EXPECT_STREQ(text, "AB");

    int on = -1;
    // Q021 refuses the half clock in both directions, but the getter still sets its output to 0,
    // so the caller is not left with the -1.
    EXPECT_EQ(f.p->SetHalfClock(1), kFail);
    EXPECT_EQ(f.p->GetHalfClock(&on), kFail);
    EXPECT_EQ(on, 0);
}

// Q022 switches its clock through the bus, which writes the whole set-up
// again: the exposure registers are back at the table's values.
TEST(Usb2SerialGenerator, Q022HalfClockRewritesTheTable)
{
    Q022 f;
    ASSERT_TRUE(f.OpenQuiet());
    ASSERT_EQ(f.p->SetShutter(500), kOk);
    f.camera.ClearLog();
    EXPECT_EQ(f.p->SetHalfClock(1), kOk);
    EXPECT_EQ(f.CommandsWithCode(4).size(), SerialGeneratorTableT(true).size());
    int value = -1;
    EXPECT_EQ(f.p->GetRegister(158, &value), kOk);
    EXPECT_EQ(value, 36);
    // 39 is the value of the Q022 variant; plain table T has 24 in register 140.
    EXPECT_EQ(f.Register(140), 39u);
    EXPECT_EQ(f.Stored(kSettingHalfClock), 1);
}

// Each camera's packets are built in its own property: two cameras of one
// model set from two threads at once each get only their own words.
TEST(Usb2SerialGenerator, TwoCamerasFromTwoThreads)
{
    CPauseRecorder pauses;
    CSimSablonDriver driver;
    CSimUsbCamera& first = driver.AddUsbModel(21, 0);
    CSimUsbCamera& second = driver.AddUsbModel(21, 1);
    // Declared after the driver, so both cameras are destroyed before the driver they were opened
    // through.
    CMirelDeviceUSBQ021 a, b;
    ASSERT_EQ(a.OpenCamera(0), 1);
    ASSERT_EQ(b.OpenCamera(1), 1);
    // Opening has already logged the set-up table, which must be gone before the logs can be
    // compared with the 200 words alone.
    first.ClearLog();
    second.ClearLog();
    constexpr int kRounds = 200;
    // The registers run from 512 to 711, all 22 bits wide, so neither base is cut by the mask. The
    // two bases make a word that strayed into the other camera's packet visible. The return values
    // are not checked here; the logs are compared instead.
    auto run = [](CMirelDeviceProperty* p, int base) {
        for (int i = 0; i < kRounds; ++i)
            p->SetRegister(512 + i, base + i);
    };
    std::thread ta(run, a.GetProperty(), 0x100000);
    std::thread tb(run, b.GetProperty(), 0x200000);
    // Both threads must have ended before the logs are read, or the comparison could run against a
    // list that is still growing.
    ta.join();
    tb.join();
    for (auto [camera, base] : {std::pair<CSimUsbCamera*, int>{&first, 0x100000}, {&second, 0x200000}}) {
        std::vector<Bytes> want;
        for (int i = 0; i < kRounds; ++i)
            want.push_back(Word(512 + i, static_cast<uint32_t>(base + i)));
        EXPECT_EQ(camera->Commands(), want);
    }
}

TEST(Usb2SerialGenerator, FullFramesAndSampleCounts)
{
    ExpectFullFrame<CMirelDeviceUSBQ018>(1600, 1200, 2315264, 0);
    // The raised counts are the next multiple of 1024. Here 1220 x 1921 + 9913 = 2353533 becomes
    // 2299 x 1024 = 2354176; for Q056 below, 1523520 becomes 1488 x 1024 = 1523712.
    ExpectFullFrame<CMirelDeviceUSBQ019>(1620, 1220, 2354176, 3);  // 1220 x 1921 + 9913, raised
    ExpectFullFrame<CMirelDeviceUSBQ056>(1280, 950, 1523712, 3);   // 950 x 1600 + 3520, raised
    ExpectFullFrame<CMirelDeviceUSBQ021>(1360, 1024, 1849344, 0);
    ExpectFullFrame<CMirelDeviceUSBQ022>(1360, 1024, 1849344, 0);
    ExpectFullFrame<CMirelDeviceUSBQ023>(1360, 1024, 1849344, 0);
    ExpectFullFrame<CMirelDeviceUSBQ074>(1360, 1024, 1849344, 2);
}
