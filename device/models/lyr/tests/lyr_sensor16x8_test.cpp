// The LYR models with 16-bit sensor addresses and 8-bit values (Q113, Q114,
// Q115) against their simulated cameras: the register writes they send,
// the pauses they ask for, their records and the pictures they deliver.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "LyrCamera.h"
#include "device/core/MirelClock.h"
#include "device/models/factory/MirelFactory.h"
#include "device/models/lyr/MirelLyrSensor16x8.h"
#include "device/core/MirelModels.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "device/core/tests/UsbTestModels.h"

using namespace mirel;

namespace {

using Bytes = std::vector<uint8_t>;
using Write = std::pair<int, int>;

// Adds two decoders over the command log that the base fixture's simulated camera records. A log
// entry whose first byte is 4 is a sensor write, and one whose first byte is 37 is an FPGA write.
// Writes and Fpga each filter that one log, so a test can check the order within either kind but
// not between the two.
template <class Model>
struct Lyr16 : lyrtest::LyrCamera<Model> {
    // Sensor writes in order, each repeat the model sends folded into one;
    // a repeat that differs from its first shows as a write of its own.
    std::vector<Write> Writes(int sends)
    {
        // The address arrives high byte first, so the bytes 4, 0x3E, 0x03, 0x0B decode to the pair
        // (0x3E03, 0x0B).
        std::vector<Write> all;
        for (const Bytes& c : this->camera.Commands())
            if (c[0] == 4)
                all.emplace_back(c[1] << 8 | c[2], c[3]);
        std::vector<Write> out;
        // Folds at most sends - 1 equal neighbours into the write before them, so two deliberate
        // equal writes stay two: with sends at 2, A A A A becomes A A. With sends at 1 the inner
        // loop does not run and the list is copied as it is.
        for (size_t i = 0; i < all.size(); ++i) {
            out.push_back(all[i]);
            for (int k = 1; k < sends && i + 1 < all.size() && all[i + 1] == all[i]; ++k)
                ++i;
        }
        // Catches a missing or differing repeat: with sends at 2, A A B folds to two entries, and
        // 3 is not 2 * 2. The check is not fatal, so the caller still gets the list to compare.
        EXPECT_EQ(all.size(), out.size() * sends) << "every write comes " << sends << " times";
        return out;
    }
    // Hides the base fixture's Fpga, which returns register and value pairs. This one keeps the
    // first three bytes, the leading 37 included, so expected values are written as {37, register,
    // value}. An entry that starts with 37 must hold at least three bytes.
    std::vector<Bytes> Fpga()
    {
        std::vector<Bytes> out;
        for (const Bytes& c : this->camera.Commands())
            if (c[0] == 37)
                out.push_back(Bytes(c.begin(), c.begin() + 3));
        return out;
    }
};

using Q113 = Lyr16<CLYRQ113>;
using Q114 = Lyr16<CLYRQ114>;
using Q115 = Lyr16<CLYRQ115>;

// Whether `part` appears in `whole` in order, other writes between.
bool InOrder(const std::vector<Write>& whole, const std::vector<Write>& part)
{
    // A single greedy pass: each write can satisfy one entry of part, so a pair listed twice must
    // be sent twice. Address and value must both match. An empty part gives true, and other writes
    // to the same register in between go unnoticed.
    size_t at = 0;
    for (const Write& w : whole)
        if (at < part.size() && w == part[at])
            ++at;
    return at == part.size();
}

}  // namespace

TEST(LyrSensor16x8, Q115GainBandsAndExposure)
{
    Q115 f;
    ASSERT_TRUE(f.Open());
    // The rows sit on both sides of the band edges at 30/31, 61/62 and 89/90. In the lowest band
    // the fine code is 32 plus the gain, so 0 gives 32 and 30 gives 62; at 31 the coarse code
    // moves from 3 to 7 and fine starts again at 32. The last two rows show the clamps, 250 to 210
    // and -5 to 0, which apply to the register codes and the record alike.
    struct Case {
        int gain, stored, coarse, fine;
    } cases[] = {
        {31, 31, 7, 32},     {30, 30, 3, 62},     {0, 0, 3, 32},    {61, 61, 7, 62},
        {62, 62, 15, 31},    {89, 89, 15, 58},    {90, 90, 31, 26}, {159, 159, 63, 63},
        {191, 191, 127, 63}, {250, 210, 255, 63}, {-5, 0, 3, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        // Both the command log and the pause log must start empty here, or the counts below would
        // include the previous row.
        f.Clear();
        EXPECT_EQ(f.p->SetDigitalGlobalGain(c.gain), kOk);
        const std::vector<Write> expected = {{0x3E03, 0x0B}, {0x3E08, c.coarse}, {0x3E09, c.fine}};
        EXPECT_EQ(f.Writes(2), expected);
        EXPECT_EQ(f.pauses.Pauses(), std::vector<int>(3, 3));  // every write: twice, then 3 ms
        // No row stores -1, so a getter that reports success without filling the value is caught.
        int gain = -1;
        EXPECT_EQ(f.p->GetDigitalGlobalGain(&gain), kOk);
        EXPECT_EQ(gain, c.stored);
    }

    // The upper limit is 539 and the lower is 0. The row for -1 comes last on purpose of the check
    // after the loop, which expects the record to hold 0.
    struct Exposure {
        int value, stored;
    } exposures[] = {{539, 539}, {600, 539}, {198, 198}, {-1, 0}};
    for (const Exposure& e : exposures) {
        SCOPED_TRACE(e.value);
        f.Clear();
        EXPECT_EQ(f.p->SetShutter(e.value), kOk);
        // The low four bits go first, in the upper half of 0x3E02, and the rest go to 0x3E01. For
        // 539, which is 0x21B, that is 0xB0 and then 0x21.
        const std::vector<Write> expected = {{0x3E02, (e.stored & 15) << 4}, {0x3E01, e.stored >> 4}};
        EXPECT_EQ(f.Writes(2), expected);
        EXPECT_EQ(f.pauses.Pauses(), std::vector<int>(2, 3));
        int value = -1;
        EXPECT_EQ(f.p->GetShutter(&value), kOk);
        EXPECT_EQ(value, e.stored);
    }
    // A failed write keeps the record.
    f.property.CloseDriverHandle();
    // 300 is within range and differs from the stored 0, so a record updated before the write
    // would show. The getter still succeeds with the driver closed because it answers from the
    // record.
    EXPECT_EQ(f.p->SetShutter(300), kFail);
    int value = -1;
    EXPECT_EQ(f.p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 0);
}

// One simulated driver at a time: the models' checks run one after the
// other.
TEST(LyrSensor16x8, Q114AndQ113GainCodes)
{
    // The low four bits of the code are the gain modulo 16, and the upper bits are 0, 0x10, 0x30
    // or 0x70 for the four bands of 16 steps. Gain 40 is 8 steps into the third band, giving 0x30
    // + 8 = 0x38. Gain 100 is clamped to 63, giving 0x70 + 15 = 0x7F. Both models use this table
    // and differ in how they send the code.
    struct Case {
        int gain, stored, code;
    } cases[] = {{0, 0, 0},      {15, 15, 15},   {16, 16, 0x10}, {40, 40, 0x38},
                 {47, 47, 0x3F}, {48, 48, 0x70}, {100, 63, 0x7F}};
    {
        Q114 f;
        ASSERT_TRUE(f.Open());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.gain);
            f.Clear();
            EXPECT_EQ(f.p->SetDigitalGlobalGain(c.gain), kOk);
            EXPECT_EQ(f.Writes(1), (std::vector<Write>{{0x350B, c.code}}));
            int gain = -1;
            EXPECT_EQ(f.p->GetDigitalGlobalGain(&gain), kOk);
            EXPECT_EQ(gain, c.stored);
        }
        f.Clear();
        // The exposure fits one register and stops at 31, so 40 is written and stored as 31.
        EXPECT_EQ(f.p->SetShutter(40), kOk);
        EXPECT_EQ(f.Writes(1), (std::vector<Write>{{0x3501, 31}}));
        int value = -1;
        EXPECT_EQ(f.p->GetShutter(&value), kOk);
        EXPECT_EQ(value, 31);

        // A failed write stops the setter and keeps the records.
        f.property.CloseDriverHandle();
        // 5 is a valid value for both setters, so only the closed driver can fail them. The
        // records must still hold 63 from the last gain row, where 100 was clamped, and 31 from
        // the exposure above.
        EXPECT_EQ(f.p->SetDigitalGlobalGain(5), kFail);
        EXPECT_EQ(f.p->SetShutter(5), kFail);
        EXPECT_EQ(f.property.Record(kSettingDigitalGlobalGain).value, 63);
        EXPECT_EQ(f.property.Record(kSettingShutter).value, 31);
    }
    {
        Q113 f;
        ASSERT_TRUE(f.Open());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.gain);
            f.Clear();
            EXPECT_EQ(f.p->SetDigitalGlobalGain(c.gain), kOk);
            // This model reaches gain and exposure indirectly: 0x3903 takes an inner address,
            // 0x3904 the value, and 0x3909 ends the group with 55. Gain uses inner address 0. Each
            // write is sent twice, but unlike Q115 without a pause.
            EXPECT_EQ(f.Writes(2), (std::vector<Write>{{0x3905, 0}, {0x3903, 0}, {0x3904, c.code}, {0x3909, 55}}));
            EXPECT_TRUE(f.pauses.Pauses().empty());
            int gain = -1;
            EXPECT_EQ(f.p->GetDigitalGlobalGain(&gain), kOk);
            EXPECT_EQ(gain, c.stored);
        }
        f.Clear();
        EXPECT_EQ(f.p->SetShutter(300), kOk);
        // Same four-step group as for the gain, with inner address 16. The value is clamped to one
        // byte, so 300 becomes 255 in both the register and the record.
        EXPECT_EQ(f.Writes(2), (std::vector<Write>{{0x3905, 0}, {0x3903, 16}, {0x3904, 255}, {0x3909, 55}}));
        int value = -1;
        EXPECT_EQ(f.p->GetShutter(&value), kOk);
        EXPECT_EQ(value, 255);
    }
}

// The logs are read straight after Open with no Clear between, so they hold what opening sent. The
// head and tail comparisons pin exact neighbours, while InOrder pins chosen writes and lets others
// stand between them.
TEST(LyrSensor16x8, InitialisationTables)
{
    {
        Q114 f;
        ASSERT_TRUE(f.Open());
        const std::vector<Write> writes = f.Writes(1);
        EXPECT_EQ(writes.size(), 34u);
        const std::vector<Write> head = {{0x0103, 1}, {0x0100, 1}, {0x3025, 6}};
        const std::vector<Write> tail = {{0x0100, 0}, {0x4708, 3}, {0x3503, 3}, {0x0100, 1}};
        EXPECT_TRUE(std::equal(head.begin(), head.end(), writes.begin()));
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), writes.end() - 4));
        EXPECT_EQ(f.pauses.Pauses(), (std::vector<int>{100, 100}));
    }
    {
        Q115 f;
        ASSERT_TRUE(f.Open());
        const std::vector<Write> writes = f.Writes(2);
        EXPECT_EQ(writes.size(), 101u);
        // Parentheses matter here: this is 101 pauses of 3, one for each folded write, whereas the
        // braces in the Q113 block make a single pause of 200.
        EXPECT_EQ(f.pauses.Pauses(), std::vector<int>(101, 3));
        EXPECT_EQ(writes[0], Write(0x0103, 1));
        EXPECT_EQ(writes[1], Write(0x0100, 0));
        const std::vector<Write> tail = {{0x5B03, 1}, {0x0100, 1}, {0x363A, 0x24}, {0x3630, 0x63}};
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), writes.end() - 4));
        // The exposure and gain entries use the coding checked in Q115GainBandsAndExposure. 0x10
        // in 0x3E01 and 0x30 in 0x3E02 make 0x103, an exposure of 259, and coarse 3 with fine 0x20
        // is gain 0.
        EXPECT_TRUE(InOrder(writes, {{0x3208, 5},
                                     {0x3209, 0},
                                     {0x320A, 4},
                                     {0x320B, 0},
                                     {0x320C, 2},
                                     {0x320D, 0xEE},
                                     {0x320E, 2},
                                     {0x320F, 0x1C},
                                     {0x3E01, 0x10},
                                     {0x3E02, 0x30},
                                     {0x3E03, 8},
                                     {0x3E08, 3},
                                     {0x3E09, 0x20},
                                     {0x4501, 0xC0},
                                     {0x4502, 0x16},
                                     {0x5000, 1},
                                     {0x5B00, 2},
                                     {0x5B01, 3},
                                     {0x5B02, 1}}));
        // Skips the two opening writes, already checked by value, and the last eleven, which
        // include addresses outside this range such as 0x4501 and 0x5B03. A failure prints the
        // index of the write.
        for (size_t i = 2; i < 101 - 11; ++i)
            EXPECT_TRUE(writes[i].first >= 0x3018 && writes[i].first <= 0x3F08) << i;
    }
    {
        Q113 f;
        ASSERT_TRUE(f.Open());
        const std::vector<Write> writes = f.Writes(2);
        EXPECT_EQ(writes.size(), 118u);
        EXPECT_EQ(f.pauses.Pauses(), std::vector<int>{200});
        EXPECT_EQ(writes[0], Write(0x3000, 1));
        // Built to match the writes from the second one on without gaps: 6 direct writes, 8
        // indirect pairs of 3 writes each and a closing one, 31 in total.
        std::vector<Write> named = {{0x3000, 4}, {0x3204, 2}, {0x3005, 2}, {0x300C, 1}, {0x3905, 0}, {0x3901, 0x6C}};
        const std::vector<Write> indirect = {{0x12, 0x80}, {0x12, 0},    {0x1B, 0x5B}, {0x13, 0x11},
                                             {0x22, 0x40}, {0x23, 0x3B}, {0x12, 0},    {0x0F, 0x20}};
        // The pair {0x12, 0x80} becomes 0x3903 = 0x12, 0x3904 = 0x80, 0x3909 = 55. Here 0x3905 is
        // written once ahead of the whole run, not before each group as the gain and exposure
        // setters do.
        for (const Write& w : indirect) {
            named.emplace_back(0x3903, w.first);
            named.emplace_back(0x3904, w.second);
            named.emplace_back(0x3909, 55);
        }
        named.emplace_back(0x3907, 0x20);
        EXPECT_TRUE(std::equal(named.begin(), named.end(), writes.begin() + 1));
        EXPECT_TRUE(InOrder(writes, {{0x4204, 1},
                                     {0x4205, 0x90},
                                     {0x4206, 1},
                                     {0x4207, 0x90},
                                     {0x6404, 2},
                                     {0x3106, 0x20},
                                     {0x3002, 0xFF},
                                     {0x3002, 0},
                                     {0x3503, 0x23},
                                     {0x3501, 0x1C},
                                     {0x3502, 0},
                                     {0x350B, 0x10},
                                     {0x4100, 0x40},
                                     {0x3004, 0x30}}));
        EXPECT_EQ(writes.back(), Write(0x3004, 0x30));
    }
}

TEST(LyrSensor16x8, SubsamplingShowsTheWholeFrameShrunk)
{
    Q115 f;
    ASSERT_TRUE(f.Open());
    // This region is set only to be replaced: turning subsampling on must reset it to the full
    // frame.
    EXPECT_EQ(f.p->SetROI(8, 6, 640, 480), kOk);
    EXPECT_EQ(f.p->SetSubSampleX(1), kOk);
    int x = -1, y = -1, w = -1, h = -1;
    EXPECT_EQ(f.p->GetROI(&x, &y, &w, &h), 1);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 636, 512}));
    // The setting id doubles as the index into the expected list, so this relies on the four
    // region ids being 0 to 3 in the order x, y, width, height. The records keep the unshrunk 1272
    // x 1024, while GetROI reports that size divided by 2.
    for (int id : {kSettingRegionX, kSettingRegionY, kSettingRegionWidth, kSettingRegionHeight})
        EXPECT_EQ(f.property.Record(id).value, (std::vector<int>{0, 0, 1272, 1024})[id]);

    // Mode 2 divides by four, and from the full frame rather than from the size already halved:
    // 1272 / 4 = 318 and 1024 / 4 = 256.
    EXPECT_EQ(f.p->SetSubSampleX(2), kOk);
    EXPECT_EQ(f.p->GetROI(&x, &y, &w, &h), 1);
    EXPECT_EQ((std::vector<int>{w, h}), (std::vector<int>{318, 256}));

    EXPECT_EQ(f.p->SetSubSampleX(1), kOk);
    f.Clear();
    // The picture itself is not compared here; playing is what sends the FPGA registers checked
    // next.
    f.PlayRaw();
    // The pixel count is sent lowest byte first in registers 0 to 3: 636 * 512 = 325632 =
    // 0x0004F800. The search needs the four writes side by side, at whatever place in the log.
    const std::vector<Bytes> count = {{37, 0, 0x00}, {37, 1, 0xF8}, {37, 2, 0x04}, {37, 3, 0x00}};  // 636 x 512
    const std::vector<Bytes> fpga = f.Fpga();
    EXPECT_TRUE(std::search(fpga.begin(), fpga.end(), count.begin(), count.end()) != fpga.end());
    // The sensor window stays as the table left it.
    EXPECT_TRUE(f.Writes(2).empty());
}

// A clock mode outside 0-5 is written and stored as 0 on every model.
template <class Fixture>
void CheckClockMode(int sends)
{
    Fixture f;
    ASSERT_TRUE(f.Open());
    // Moves the record away from 0 first, so the 0 found at the end must come from the call with
    // 7.
    EXPECT_EQ(f.p->SetHalfClock(3), kOk);
    f.Clear();
    EXPECT_EQ(f.p->SetHalfClock(7), kOk);
    EXPECT_EQ(f.Fpga(), (std::vector<Bytes>{{37, 15, 0}, {37, 14, 0}}));
    EXPECT_TRUE(f.Writes(sends).empty());
    int mode = -1;
    EXPECT_EQ(f.p->GetHalfClock(&mode), kOk);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(f.property.Record(kSettingHalfClock).value, 0);
}

// Q113 and Q114 switch the trigger in the camera's logic alone.
template <class Fixture>
void CheckFpgaTrigger(int sends)
{
    // The sensor log must stay empty and FPGA register 11 must take the mode. The fixture ends
    // with the function, so the next check can open its own simulated driver.
    Fixture f;
    ASSERT_TRUE(f.Open());
    f.Clear();
    EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
    EXPECT_TRUE(f.Writes(sends).empty());
    EXPECT_EQ(f.Fpga(), (std::vector<Bytes>{{37, 11, 1}}));
    int mode = -1;
    EXPECT_EQ(f.p->GetExtTrigger(&mode), kOk);
    EXPECT_EQ(mode, 1);
}

// The helpers run before the local Q115 fixture is created, which keeps to one simulated driver at
// a time.
TEST(LyrSensor16x8, ClockModeAndTrigger)
{
    CheckClockMode<Q113>(2);
    CheckClockMode<Q114>(1);
    CheckClockMode<Q115>(2);
    CheckFpgaTrigger<Q113>(2);
    CheckFpgaTrigger<Q114>(1);

    Q115 f;
    ASSERT_TRUE(f.Open());
    f.Clear();
    EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
    // The order is part of the check: 0x3234 and 0x3322 are written while 0x0100 is 0, and 0x3812
    // is set to 0 first and back to 48 last. Switching off sends just 0x3234 = 48.
    EXPECT_EQ(f.Writes(2),
              (std::vector<Write>{
                  {0x3812, 0}, {0x3105, 2}, {0x0100, 0}, {0x3234, 128}, {0x3322, 1}, {0x0100, 1}, {0x3812, 48}}));
    EXPECT_EQ(f.Fpga(), (std::vector<Bytes>{{37, 11, 1}}));
    f.Clear();
    EXPECT_EQ(f.p->SetExtTrigger(0), kOk);
    EXPECT_EQ(f.Writes(2), (std::vector<Write>{{0x3234, 48}}));
    EXPECT_EQ(f.Fpga(), (std::vector<Bytes>{{37, 11, 0}}));
    EXPECT_EQ(f.property.Record(kSettingExtTrigger).value, 0);
}

// Both mirrors share register 0x3221, so each setter must keep the other's part. The part 48 is
// present while the vertical mirror is off and the part 2 while the horizontal one is off. The
// steps visit the four combinations: 48, 0, 2, and 50 with both off.
TEST(LyrSensor16x8, Q115MirrorsProgramTheSensorAlone)
{
    Q115 f;
    ASSERT_TRUE(f.Open());
    struct Step {
        bool hor;
        int on, reg;
    } steps[] = {{true, 1, 48}, {false, 1, 0}, {true, 0, 2}, {false, 0, 50}};
    // Taken with both mirrors off. The last step and the refused calls leave them off again, so
    // the phase at the end must equal this one.
    const int phase = f.property.ComputeBayerMode();
    for (const Step& s : steps) {
        f.Clear();
        EXPECT_EQ(s.hor ? f.p->SetHorMirror(s.on) : f.p->SetVerMirror(s.on), kOk);
        EXPECT_EQ(f.Writes(2), (std::vector<Write>{{0x3221, s.reg}}));
        EXPECT_EQ(f.property.Record(s.hor ? kSettingHorMirror : kSettingVerMirror).value, s.on);
    }
    // A value the record refuses reaches neither the sensor nor the record.
    f.Clear();
    EXPECT_EQ(f.p->SetHorMirror(2), kInvalidArg);
    EXPECT_EQ(f.p->SetVerMirror(-1), kInvalidArg);
    EXPECT_TRUE(f.camera.Commands().empty());
    EXPECT_EQ(f.property.Record(kSettingHorMirror).value, 0);
    EXPECT_EQ(f.property.ComputeBayerMode(), phase);
}

// The phase of every window and mirror combination follows from the base
// phase 1 by the xor rules: odd first row, or a vertical mirror of an even
// height, flips the row phase; an odd first column, or a horizontal mirror
// of an even width, flips the column phase.
TEST(LyrSensor16x8, BayerPhaseFollowsMirrorsAndWindow)
{
    for (int type : {113, 114, 115}) {
        SCOPED_TRACE(type);
        CMirelDevice* device = CreateMirelDevice(type);
        ASSERT_NE(device, nullptr);
        auto* p = dynamic_cast<CMirelDevicePropertyImpl*>(device->GetProperty());
        // Six bits give the 64 combinations: odd x, odd y, odd width, odd height, horizontal
        // mirror, vertical mirror. For bits = 37 the window is x 1, y 0, 201 x 100 with a vertical
        // mirror. The row phase flips (1 to 0) and the column phase flips (0 to 2), so 2 is
        // expected.
        for (int bits = 0; bits < 64; ++bits) {
            const int x = bits & 1, y = bits >> 1 & 1, w = 200 + (bits >> 2 & 1), h = 100 + (bits >> 3 & 1);
            const int hor = bits >> 4 & 1, ver = bits >> 5 & 1;
            // These are fatal checks because a refused setter would leave the previous combination
            // in place and make the expected phase meaningless.
            ASSERT_EQ(p->SetROI(x, y, w, h), kOk);
            ASSERT_EQ(p->SetHorMirror(hor), kOk);
            ASSERT_EQ(p->SetVerMirror(ver), kOk);
            int expected = 1;
            // A mirrored window starts at its last line. With 100 rows from row 0 that is row 99,
            // of the other parity, so the phase flips; with 101 rows it is row 100 and the phase
            // stays. Columns follow the same rule with the width.
            expected ^= (y ^ (ver && h % 2 == 0)) ? 1 : 0;
            expected ^= (x ^ (hor && w % 2 == 0)) ? 2 : 0;
            EXPECT_EQ(p->ComputeBayerMode(), expected) << x << y << w << h << hor << ver;
        }
        ReleaseDevice(device);
    }
}

// Q113 and Q114 are opened afresh for each transfer mode, so mode 1 inherits nothing from mode 0,
// and the inner blocks end one fixture before the next opens. The expected picture takes the mode
// as its last argument.
TEST(LyrSensor16x8, FullFrameDeliversThePicture)
{
    for (int transMode : {0, 1}) {
        SCOPED_TRACE(transMode);
        {
            Q113 f;
            ASSERT_TRUE(f.Open());
            EXPECT_EQ(f.PlayRaw(transMode), SimTestPictureWindow(0, 0, 400, 400, 1, transMode != 0));
        }
        {
            Q114 f;
            ASSERT_TRUE(f.Open());
            EXPECT_EQ(f.PlayRaw(transMode), SimTestPictureWindow(0, 0, 400, 400, 1, transMode != 0));
        }
    }
    Q115 f;
    ASSERT_TRUE(f.Open());
    // 1272 x 1024 is the same full frame that the subsampling test divides by 2 and by 4. Unlike
    // the other two models, the expected window does not begin at 0, 0 but has an offset of 4.
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 4, 1272, 1024, 1, false));
}
