// The disk-protocol CMOS models with verified writes and the journal.
#include <gtest/gtest.h>

#include <algorithm>

#include "DiskModelFixture.h"
#include "MirelDiskCmos.h"
#include "UsbTestModels.h"

using namespace mirel;
using namespace sablon;

namespace {

template <class Model>
CDiskJournalProperty* Journal(DiskModel<Model>& f)
{
    return static_cast<CDiskJournalProperty*>(f.P());
}

size_t Reads(CSimDiskCamera& camera)
{
    const std::vector<SimCommand> commands = camera.Commands();
    return static_cast<size_t>(std::count_if(commands.begin(), commands.end(), [](const SimCommand& c) { return c.op == 2; }));
}

}  // namespace

TEST(DiskJournal, RecordsEveryWriteAndChecksEachOnce)
{
    DiskModel<CMirelDevice3UQ060> f;
    ASSERT_TRUE(f.Open());
    CDiskJournalProperty* p = Journal(f);
    ASSERT_EQ(p->BeginRegisterJournal(), kOk);
    f.ClearWrites();
    ASSERT_EQ(p->SetShutter(1000), kOk);
    // (3856 + 60) x 2000 / 512 + 159
    const std::vector<Write> w = f.Writes();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.front(), Write(0x3166, 15455));
    EXPECT_TRUE(std::find(w.begin(), w.end(), Write(0x0202, 1000)) != w.end());
    const int entries = p->Journal().Count();
    EXPECT_EQ(static_cast<size_t>(entries), w.size());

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
    EXPECT_EQ(p->VerifyRegisterJournal(3), kFail);
    EXPECT_EQ(Reads(f.camera) - before, 4u);  // three tries for the stuck one, one for the other

    f.camera.SetStuckRegister(-1);
    EXPECT_EQ(p->SetVerMirror(1), kOk);
    EXPECT_EQ(p->Record(kSettingVerMirror).value, 1);
    EXPECT_EQ(f.camera.WordRegister(0x3040) & 0x8000, 0x8000);
}

TEST(DiskJournal, ChipVersionChoosesTheSetUp)
{
    struct Case {
        int version, revision;
        size_t writes;
    } cases[] = {{0x1800, 7, 6}, {0x1801, 6, 6}, {0x1801, 7, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version * 10 + c.revision);
        DiskModel<CMirelDevice3UQ045> f;
        f.camera.SetWordRegister(0x00, c.version);
        f.camera.SetWordRegister(0xFD, c.revision << 5);
        CPauseRecorder pauses;
        ASSERT_TRUE(f.Open());
        const std::vector<Write> w = f.Writes();
        ASSERT_EQ(w.size(), c.writes);
        EXPECT_EQ(w.front(), Write(0x0D, 0));
        const std::vector<Write> gains = {{0x2B, 14}, {0x2C, 14}, {0x2D, 14}, {0x2E, 14}, {0x35, 14}};
        EXPECT_TRUE(std::equal(gains.begin(), gains.end(), w.end() - 5));
        const std::vector<int> p = pauses.Pauses();
        EXPECT_EQ(p.front(), 100);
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
    EXPECT_EQ(PlayAndTake(*f.device), SimDiskPictureWindow(0, 0, 640, 480));
    const std::vector<Write> writes = f.Writes();
    EXPECT_TRUE(std::find(writes.begin(), writes.end(), Write(0x01, 8 + 54)) != writes.end());
    EXPECT_TRUE(std::find(writes.begin(), writes.end(), Write(0x04, 639)) != writes.end());

    EXPECT_EQ(p->SetSubSampleX(3), kOk);
    p->GetROI(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 320, 240}));
}
