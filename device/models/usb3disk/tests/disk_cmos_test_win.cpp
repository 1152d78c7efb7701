// The disk-protocol CMOS models with verified writes and the journal.
#include <gtest/gtest.h>

#include <algorithm>

#include "DiskModelFixture.h"
#include "device/models/usb3disk/MirelDiskCmos.h"
#include "device/core/tests/UsbTestModels.h"

using namespace mirel;
using namespace sablon;

namespace {

// The cast is unchecked, so use this only with models whose property object really is a
// CDiskJournalProperty.
template <class Model>
CDiskJournalProperty* Journal(DiskModel<Model>& f)
{
    return static_cast<CDiskJournalProperty*>(f.P());
}

// Counts over the camera's whole command log, so a test takes the difference of two calls to see
// the reads of one step.
size_t Reads(CSimDiskCamera& camera)
{
    const std::vector<SimCommand> commands = camera.Commands();
    return static_cast<size_t>(
        std::count_if(commands.begin(), commands.end(), [](const SimCommand& c) { return c.op == 2; }));
}

}  // namespace

TEST(DiskJournal, RecordsEveryWriteAndChecksEachOnce)
{
    DiskModel<CMirelDevice3UQ060> f;
    ASSERT_TRUE(f.Open());
    CDiskJournalProperty* p = Journal(f);
    ASSERT_EQ(p->BeginRegisterJournal(), kOk);
    // Cleared right after recording starts, so the journal and the camera's write log count from
    // the same point and can be compared by size below.
    f.ClearWrites();
    ASSERT_EQ(p->SetShutter(1000), kOk);
    // (3856 + 60) x 2000 / 512 + 159
    const std::vector<Write> w = f.Writes();
    ASSERT_FALSE(w.empty());
    // The quotient is 15296.875 and is cut to 15296 before 159 is added. This write must come
    // before the shutter value itself.
    EXPECT_EQ(w.front(), Write(0x3166, 15455));
    EXPECT_TRUE(std::find(w.begin(), w.end(), Write(0x0202, 1000)) != w.end());
    const int entries = p->Journal().Count();
    EXPECT_EQ(static_cast<size_t>(entries), w.size());

    // With no retries allowed and a camera that takes every value, verifying costs exactly one
    // read per entry, and success empties the journal.
    const size_t before = Reads(f.camera);
    EXPECT_EQ(p->VerifyRegisterJournal(0), kOk);
    EXPECT_EQ(Reads(f.camera) - before, static_cast<size_t>(entries));
    EXPECT_EQ(p->Journal().Count(), 0);
    // Recording is off again.
    p->SetRegister(0x10, 1);
    EXPECT_EQ(p->Journal().Count(), 0);
}

TEST(DiskJournal, ARegisterThatNeverTakesItsValueFails)
{
    DiskModel<CMirelDevice3UQ049> f;
    ASSERT_TRUE(f.Open());
    CDiskJournalProperty* p = Journal(f);
    f.camera.SetStuckRegister(0x3040);
    CPauseRecorder pauses;
    EXPECT_EQ(p->SetRegisterVerified(0x3040, 5, 2), kFail);
    EXPECT_EQ(pauses.Pauses(), (std::vector<int>{50, 50, 50, 50}));  // two reads, two retries

    // The mirror setter keeps its record when the camera did not take it.
    EXPECT_EQ(p->SetVerMirror(1), kFail);
    EXPECT_EQ(p->Record(kSettingVerMirror).value, 0);
    // Starts at a value the getter would not return, so the 0 below proves that the getter wrote
    // it.
    int on = 7;
    EXPECT_EQ(p->GetVerMirror(&on), kOk);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(p->SetHorMirror(1), kOk);
    on = 7;
    EXPECT_EQ(p->GetHorMirror(&on), kOk);
    EXPECT_EQ(on, 0);

    p->BeginRegisterJournal();
    p->SetRegister(0x3040, 3);
    p->SetRegister(0x3010, 4);
    const size_t before = Reads(f.camera);
    // The total of four reads is reached only if both entries are checked: a failed entry does not
    // end the pass.
    EXPECT_EQ(p->VerifyRegisterJournal(3), kFail);
    EXPECT_EQ(Reads(f.camera) - before, 4u);  // three tries for the stuck one, one for the other

    // No register has the address -1, so this releases 0x3040 and the same mirror call can now
    // succeed.
    f.camera.SetStuckRegister(-1);
    EXPECT_EQ(p->SetVerMirror(1), kOk);
    EXPECT_EQ(p->Record(kSettingVerMirror).value, 1);
    EXPECT_EQ(f.camera.WordRegister(0x3040) & 0x8000, 0x8000);
}

TEST(DiskJournal, ChipVersionChoosesTheSetUp)
{
    struct Case {
        int version, revision;
        // Version and revision must both match for the long set-up: 0x1801 with revision 6 still
        // gets the short one. Six writes are the first one to 0x0D plus the five gains, so the
        // long form has 16 more in between.
        size_t writes;
    } cases[] = {{0x1800, 7, 6}, {0x1801, 6, 6}, {0x1801, 7, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version * 10 + c.revision);
        DiskModel<CMirelDevice3UQ045> f;
        f.camera.SetWordRegister(0x00, c.version);
        // The revision sits in the bits from 5 up, so 7 is stored as 0xE0. Both registers must be
        // set before Open, which makes its choice from them.
        f.camera.SetWordRegister(0xFD, c.revision << 5);
        CPauseRecorder pauses;
        ASSERT_TRUE(f.Open());
        // ClearWrites has not been called, so this list covers everything written since the camera
        // was built.
        const std::vector<Write> w = f.Writes();
        ASSERT_EQ(w.size(), c.writes);
        EXPECT_EQ(w.front(), Write(0x0D, 0));
        const std::vector<Write> gains = {{0x2B, 14}, {0x2C, 14}, {0x2D, 14}, {0x2E, 14}, {0x35, 14}};
        // The gains close both forms of the set-up. Stepping back five from the end is valid
        // because the size was asserted above.
        EXPECT_TRUE(std::equal(gains.begin(), gains.end(), w.end() - 5));
        const std::vector<int> p = pauses.Pauses();
        EXPECT_EQ(p.front(), 100);
        // One pause is recorded for each write.
        EXPECT_EQ(p.size(), c.writes);
    }
}

TEST(DiskJournal, SubsampledRegionAndThePicture)
{
    DiskModel<CMirelDevice3UQ045> f;
    f.camera.SetFrameSource([](int) { return SimDiskFrame(kDiskPlain, 640, 480); });
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.P();
    EXPECT_EQ(p->SetROI(16, 8, 640, 480), kOk);
    int x, y, w, h;
    p->GetROI(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{16, 8, 640, 480}));
    f.ClearWrites();
    EXPECT_EQ(p->SetOutputFormat(0), kOk);
    // The simulated frame is as large as the region, so the expected picture starts at 0, 0 and
    // not at 16, 8.
    EXPECT_EQ(PlayAndTake(*f.device), SimDiskPictureWindow(0, 0, 640, 480));
    const std::vector<Write> writes = f.Writes();
    // The row start is sent with an offset of 54, so row 8 goes out as 62. The width below is sent
    // as its last index, 640 - 1.
    EXPECT_TRUE(std::find(writes.begin(), writes.end(), Write(0x01, 8 + 54)) != writes.end());
    EXPECT_TRUE(std::find(writes.begin(), writes.end(), Write(0x04, 639)) != writes.end());

    // Changing the subsampling replaces the region set above with one at the origin.
    EXPECT_EQ(p->SetSubSampleX(3), kOk);
    p->GetROI(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 320, 240}));
}

// Byte-form models.

TEST(DiskByteForm, CodedGainAndExposureOfTheWindowedModel)
{
    DiskModel<CMirelDevice3UQ044> f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.P();
    struct Case {
        // Here sent is the coded word on the wire and stored is what the getter must return after
        // limiting to 1..8191. For 5000 the word 0x4388 goes out as 0x43 and then 0x88.
        int gain, sent, stored;
    } gains[] = {{5000, 0x4388, 5000}, {0, 0x0001, 1}, {9000, 0x73FF, 8191}};
    for (const Case& c : gains) {
        SCOPED_TRACE(c.gain);
        f.ClearWrites();
        ASSERT_EQ(p->SetDigitalGlobalGain(c.gain), kOk);
        // Two byte registers: the high byte to the address, the low to the next.
        EXPECT_EQ(f.Writes(), (std::vector<Write>{{0x305E, c.sent >> 8}, {0x305F, c.sent & 0xFF}}));
        int back = 0;
        EXPECT_EQ(p->GetDigitalGlobalGain(&back), kOk);
        EXPECT_EQ(back, c.stored);
    }

    struct Shutter {
        // Values are held to 1..0xFFFF, not cut to 16 bits: 70000 cut that way would give 4464.
        // The last case alone could not tell the two apart, since its low 16 bits are all ones.
        int value, sent;
    } shutters[] = {{-5, 1}, {0, 1}, {1000, 1000}, {70000, 0xFFFF}, {1048575, 0xFFFF}};
    for (const Shutter& c : shutters) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(p->SetShutter(c.value), kOk);
        EXPECT_EQ(f.camera.RegisterByte(0x0202) << 8 | f.camera.RegisterByte(0x0203), c.sent);
        int back = 0;
        EXPECT_EQ(p->GetShutter(&back), kOk);
        EXPECT_EQ(back, c.sent);
    }

    // Mirrors in the read mode, read back from it.
    EXPECT_EQ(p->SetVerMirror(1), kOk);
    // The vertical mirror is 0x80 and the horizontal one 0x40 in the same byte, so each setter has
    // to leave the other's bit alone. Clearing the vertical one further down must therefore leave
    // 0x40.
    EXPECT_EQ(f.camera.RegisterByte(0x3040), 0x80);
    int on = 5;
    EXPECT_EQ(p->GetVerMirror(&on), kOk);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(p->GetHorMirror(&on), kOk);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(p->SetHorMirror(1), kOk);
    EXPECT_EQ(p->GetHorMirror(&on), kOk);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(p->SetVerMirror(0), kOk);
    EXPECT_EQ(f.camera.RegisterByte(0x3040), 0x40);
    EXPECT_EQ(p->GetVerMirror(&on), kOk);
    EXPECT_EQ(on, 0);
    // The camera takes the trigger; the model keeps no trigger record.
    EXPECT_EQ(p->SetExtTrigger(1), kNotImpl);
    EXPECT_EQ(f.camera.RegisterByte(0x3161) & 1, 1);
    EXPECT_EQ(p->GetExtTrigger(&on), kOk);
    EXPECT_EQ(on, 1);
}

TEST(DiskByteForm, SkippingWindowRegisters)
{
    DiskModel<CMirelDevice3UQ044> f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.P();
    ASSERT_EQ(p->SetSubSampleX(1), kOk);
    int x, y, w, h;
    p->GetROI(&x, &y, &w, &h);
    // Packs both sizes into one number for a single comparison, which is unambiguous while the
    // height stays below 10000.
    EXPECT_EQ(w * 10000 + h, 1744 * 10000 + 1308);
    f.ClearWrites();
    ASSERT_EQ(f.device->PrepareCapture(), 1);
    std::vector<Write> words;
    const std::vector<Write> bytes = f.Writes();
    // Joins each high byte with the low byte that follows it. This relies on every register going
    // out as such a pair: a single byte write in between would shift all later words.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        words.emplace_back(bytes[i].first, bytes[i].second << 8 | bytes[i + 1].second);
    // Each end is the start plus twice the output size minus 3: 8 + 3488 - 3 = 3493 across and 8 +
    // 2616 - 3 = 2621 down. The closing 0 to 0x0104 pairs with the 1 written before the window, so
    // these values lie between the two.
    const std::vector<Write> window = {{0x0382, 3},    {0x0386, 3},    {0x0344, 8},    {0x0346, 8},
                                       {0x0348, 3493}, {0x034A, 2621}, {0x0340, 1451}, {0x1148, 753},
                                       {0x0342, 2497}, {0x034C, 1744}, {0x034E, 1308}, {0x0104, 0}};
    // Two leading words plus the twelve of the window; without this check std::equal could read
    // past the end of words.
    ASSERT_GE(words.size(), 14u);
    EXPECT_EQ(words[0], Write(0x301A, 0x58));
    EXPECT_EQ(words[1], Write(0x0104, 1));
    EXPECT_TRUE(std::equal(window.begin(), window.end(), words.begin() + 2));
    // The picture has 2281152 bytes, or 4455.375 sectors of 512, which rounds up to 4456.
    EXPECT_EQ(f.device->FrameBytes(), 2281472u);  // 1744 x 1308, whole sectors
    f.device->EndCapture();
}

TEST(DiskByteForm, FixedFrameModelsDeliverThePicture)
{
    DiskModel<CMirelDevice3UQ050> f;
    f.camera.SetFrameSource([](int) { return SimDiskFrame(kDiskPlain, 1360, 1024); });
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.P();
    // The call succeeds but the region is not taken: the full frame is read back.
    EXPECT_EQ(p->SetROI(5, 5, 100, 100), kOk);
    int x, y, w, h;
    p->GetROI(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 1360, 1024}));
    EXPECT_EQ(p->SetExtTrigger(1), kFail);
    f.ClearWrites();
    EXPECT_EQ(p->SetDigitalGlobalGain(5000), kOk);
    EXPECT_EQ(p->SetShutter(-3), kOk);
    // This model limits the gain to 1023, sent as 3 and 0xFF without the coding of the windowed
    // model, and its lowest shutter is 0, not 1.
    EXPECT_EQ(f.Writes(), (std::vector<Write>{{0x305E, 3}, {0x305F, 0xFF}, {0x0202, 0}, {0x0203, 0}}));
    EXPECT_EQ(p->SetOutputFormat(0), kOk);
    EXPECT_EQ(PlayAndTake(*f.device), SimDiskPictureWindow(0, 0, 1360, 1024));
}

TEST(DiskJournal, SubsampledWindowRegisters)
{
    // Looks for each wanted write anywhere in the list and names the first one not found. Order is
    // not checked, so writes whose place matters are compared by index instead.
    auto has = [](const std::vector<Write>& writes, const std::vector<Write>& wanted) {
        for (const Write& w : wanted)
            if (std::find(writes.begin(), writes.end(), w) == writes.end())
                return ::testing::AssertionFailure() << std::hex << w.first << " <- " << std::dec << w.second;
        return ::testing::AssertionSuccess();
    };
    {
        DiskModel<CMirelDevice3UQ049> f;
        ASSERT_TRUE(f.Open());
        ASSERT_EQ(f.P()->SetSubSampleX(2), kOk);
        f.ClearWrites();
        CPauseRecorder pauses;
        ASSERT_EQ(f.device->PrepareCapture(), 1);
        // Four sensor columns or rows go into one output pixel: 4408 - 24 is 4 x 1096, and 3288 is
        // 4 x 822.
        EXPECT_TRUE(has(f.Writes(), {{0x0340, 965},
                                     {0x0342, 2604},
                                     {0x0344, 24},
                                     {0x0348, 4408},
                                     {0x034A, 3288},
                                     {0x034C, 1096},
                                     {0x034E, 822},
                                     {0x301A, 2},
                                     {0x3040, 0x1C7}}));
        // 900912 bytes fill 1759 sectors and leave 304 over, hence one more sector. The expression
        // suits only sizes that are not already a multiple of 512.
        EXPECT_EQ(f.device->FrameBytes(), 1096u * 822 / 512 * 512 + 512);
        f.device->EndCapture();
    }
    {
        DiskModel<CMirelDevice3UQ060> f;
        ASSERT_TRUE(f.Open());
        ASSERT_EQ(f.P()->SetSubSampleX(1), kOk);
        f.ClearWrites();
        ASSERT_EQ(f.device->PrepareCapture(), 1);
        const std::vector<Write> w = f.Writes();
        ASSERT_GE(w.size(), 2u);
        EXPECT_EQ(w[0], Write(0x0104, 1));
        EXPECT_EQ(w[1], Write(0x3040, 0xC3));
        // Here the ends are inclusive: 32 to 3887 spans 3856 columns, twice 1928, and 8 to 2771
        // spans 2764 rows, twice 1382.
        EXPECT_TRUE(has(w, {{0x0344, 32},
                            {0x0348, 3887},
                            {0x0346, 8},
                            {0x034A, 2771},
                            {0x034C, 1928},
                            {0x034E, 1382},
                            {0x0342, 2182},
                            {0x0340, 1867},
                            {0x0104, 0}}));
        f.device->EndCapture();
    }
}
