// The disk-protocol models over their simulated cameras: identity, the
// word-form register exchange, the start of acquisition, the CCD readout
// switches and the fixed-frame models' frame paths, end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "DiskModelFixture.h"
#include "device/models/usb3disk/MirelDiskCmos.h"
#include "device/core/tests/UsbTestModels.h"

using namespace mirel;
using namespace sablon;

namespace {

// The picture as the image hands it on, one byte a sample.
template <class Model>
Bytes PlayRaw(DiskModel<Model>& f, int frames = 2)
{
    // The format is set before playback begins. A refusal is recorded without ending the helper,
    // so the frames are still taken and compared. Callers open the device first.
    EXPECT_EQ(f.P()->SetOutputFormat(0), kOk);
    return PlayAndTake(*f.device, frames);
}

// Counts differing bytes, so a failure shows how much of the picture is wrong instead of dumping
// megabytes. Zero means equal.
size_t Mismatches(const Bytes& a, const Bytes& b)
{
    // Different lengths return the longer one, which cannot be zero: 3 bytes against 5 give 5. A
    // truncated or empty picture therefore never passes as a match.
    if (a.size() != b.size())
        return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

// Whether the readout registers of the CCD models were written.
bool WritesReadout(const std::vector<Write>& writes)
{
    // Both ends of the range are included. Register 0x3003 stays outside on purpose of the test:
    // the gain and trigger calls write it without touching the readout.
    return std::any_of(writes.begin(), writes.end(),
                       [](const Write& w) { return w.first >= 0x3000 && w.first <= 0x3002; });
}

}  // namespace

// The family.

TEST(DiskFamily, IdentityBytesBindTheDriveToTheModel)
{
    {
        DiskModel<CMirelDevice3UQ052> f(0x4321);
        // The identifier reads 0 until the drive is attached, then holds the value the simulated
        // camera was built with.
        EXPECT_EQ(f.device->GetCameraID(), 0);
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(f.device->GetCameraID(), 0x4321);
        uint8_t a = 0, b = 0;
        f.device->GetDiskModelId(&a, &b);
        EXPECT_EQ(a, 6);
        EXPECT_EQ(b, 0x30);
    }
    // A Q062 camera (family byte 0x90) offered to Q052.
    CSimBackend backend;
    CSimDiskCamera other(6, 0x90, 7);
    backend.Map(L"\\\\.\\PhysicalDrive1", &other);
    SetSectorBackend(&backend);
    {
        // This block destroys q052 while the local backend is still installed; the backend pointer
        // is cleared only afterwards.
        CMirelDevice3UQ052 q052;
        EXPECT_EQ(q052.OpenCamera(1), 0);
        // The refused open must also give back the handle it used to read the identity bytes.
        EXPECT_EQ(backend.OpenHandles(), 0);
        int gain = 0;
        // Without a drive a register write reports kHandle, while the gain getter still succeeds
        // because it needs no exchange with the camera.
        EXPECT_EQ(q052.GetProperty()->SetRegister(4, 1), kHandle);
        EXPECT_EQ(q052.GetProperty()->GetDigitalGlobalGain(&gain), kOk);
    }
    SetSectorBackend(nullptr);
}

TEST(DiskFamily, WordFormWritesAddressThenValue)
{
    DiskModel<CMirelDevice3UQ052> f;
    ASSERT_TRUE(f.Open());
    // Opening may send commands of its own, so the checks index from the count taken here.
    const size_t before = f.camera.CommandHeads().size();
    ASSERT_EQ(f.P()->SetShutter(100), kOk);
    std::vector<Bytes> heads = f.camera.CommandHeads();
    ASSERT_EQ(heads.size(), before + 2);
    // The second byte tells the phase, 0 for the address and 1 for the value, and the last two
    // carry the word high byte first: address 0x009A, then 100 = 0x0064.
    EXPECT_EQ(heads[before], (Bytes{0x20, 0x00, 0x00, 0x9A}));
    EXPECT_EQ(heads[before + 1], (Bytes{0x20, 0x01, 0x00, 0x64}));

    // Sixteen bits travel; the rest is cut.
    ASSERT_EQ(f.P()->SetRegister(0x1234, 0x12345), kOk);
    EXPECT_EQ(f.camera.WordRegister(0x1234), 0x2345);

    // A failed address phase leaves the value phase unsent.
    f.camera.FailCommandWrite(0);
    // Counted after the failure is armed and before the write, so an unchanged count shows that
    // neither phase reached the list of received commands.
    const size_t sent = f.camera.CommandHeads().size();
    EXPECT_EQ(f.P()->SetRegister(0x55, 1), kFail);
    EXPECT_EQ(f.camera.CommandHeads().size(), sent);
    EXPECT_EQ(f.camera.WordRegister(0x55), 0);
}

TEST(DiskFamily, StartCommandThenGainAndShutterAfterEightMilliseconds)
{
    DiskModel<CMirelDevice3UQ052> f;
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(f.P()->SetDigitalGlobalGain(33), kOk);
    EXPECT_EQ(f.P()->SetShutter(200), kOk);
    const size_t before = f.camera.CommandHeads().size();
    // Created after the open and the two setters, so it records just the pauses that
    // PrepareCapture makes.
    CPauseRecorder pauses;
    ASSERT_EQ(f.device->PrepareCapture(), 1);
    const std::vector<Bytes> heads = f.camera.CommandHeads();
    // One start command plus two register writes of two commands each make five. The heads at
    // offsets 1 and 3 are the address phases; the checks below look at the start command and the
    // two values.
    ASSERT_EQ(heads.size(), before + 5);
    EXPECT_EQ(heads[before], (Bytes{0x10, 0, 0, 0}));
    EXPECT_EQ(heads[before + 2], (Bytes{0x20, 0x01, 0x00, 33}));
    EXPECT_EQ(heads[before + 4], (Bytes{0x20, 0x01, 0x00, 200}));
    EXPECT_EQ(pauses.Pauses(), std::vector<int>{8});
    EXPECT_EQ(f.device->EndCapture(), 1);
}

// CCD models.

TEST(DiskCcd, BinningRescalesTheExposureRange)
{
    DiskModel<CMirelDevice3UQ083> f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.P();
    int lo = 0, hi = 0, value = 0;
    ASSERT_EQ(p->SetShutter(5000), kOk);  // held to the maximum
    p->GetShutter(&value);
    // 5000 lies above the unbinned maximum, so 2522 is what gets stored.
    EXPECT_EQ(value, 2522);

    f.ClearWrites();
    EXPECT_EQ(p->SetVerticalBinning(1), kOk);
    p->GetShutterRange(&lo, &hi);
    p->GetShutter(&value);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 1261);
    // Half the lines halve the range, 2522 / 2 = 1261, and the exposure moves with it. The new
    // value must also reach the camera, as a single write to 0x2004.
    EXPECT_EQ(value, 1261);
    EXPECT_EQ(f.Writes(), (std::vector<Write>{{0x2004, 1261}}));

    EXPECT_EQ(p->SetVerticalBinning(0), kOk);
    p->GetShutter(&value);
    // Leaving binning brings the exposure back to 2522. Clamping the binned value to the new range
    // would have left it at 1261.
    EXPECT_EQ(value, 2522);

    // The region follows the mode only through SetROI.
    int x, y, w, h;
    EXPECT_EQ(p->SetVerticalBinning(7), kOk);
    p->GetROI(&x, &y, &w, &h);
    // The mode is already on, yet the height still reads as the full 2472 because no SetROI has
    // followed.
    EXPECT_EQ(h, 2472);
    EXPECT_EQ(p->SetROI(10, 20, 30, 40), kOk);
    p->GetROI(&x, &y, &w, &h);
    // The requested rectangle is ignored: SetROI selects the whole frame of the current mode, here
    // 2472 / 2 = 1236 lines.
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 3296, 1236}));
    int on = 0;
    EXPECT_EQ(p->GetVerticalBinning(&on), kOk);
    // The switch keeps the number it was given. Any code that tests it must treat nonzero as on
    // rather than compare with 1.
    EXPECT_EQ(on, 7);
}

TEST(DiskCcd, GainTriggerAndReadoutRegisters)
{
    DiskModel<CMirelDevice3UQ080> f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.P();
    f.ClearWrites();
    EXPECT_EQ(p->SetDigitalGlobalGain(2000), kOk);
    EXPECT_EQ(p->SetExtTrigger(5), kOk);
    int on = 0;
    EXPECT_EQ(p->GetExtTrigger(&on), kOk);
    EXPECT_EQ(on, 1);
    // The gain is held to 1023, and the trigger value 5 is reduced to 1 both in the register and
    // in the getter. The order of the writes is part of the check.
    EXPECT_EQ(f.Writes(), (std::vector<Write>{{0x3003, 1}, {5, 1023}, {0x2003, 1}}));

    f.ClearWrites();
    EXPECT_EQ(p->SetDualOutput(1), kOk);
    ASSERT_EQ(f.device->PrepareCapture(), 1);
    const std::vector<Write> w = f.Writes();
    // Register 0x3000 goes to 0 before the other two are written and to 1 after them. The search
    // demands these four writes side by side and in this order, but lets other start-up writes
    // stand around them.
    const std::vector<Write> readout = {{0x3000, 0}, {0x3001, 0}, {0x3002, 0}, {0x3000, 1}};
    EXPECT_TRUE(std::search(w.begin(), w.end(), readout.begin(), readout.end()) != w.end());
    f.device->EndCapture();

    // Unchanged switches: no readout registers at the next start.
    f.ClearWrites();
    ASSERT_EQ(f.device->PrepareCapture(), 1);
    EXPECT_FALSE(WritesReadout(f.Writes()));
    f.device->EndCapture();

    // Models without the trigger.
    DiskModel<CMirelDevice3UQ081> g;
    EXPECT_EQ(g.P()->SetExtTrigger(1), kNotImpl);
    // Seeded with a value the getter would not return, so the 0 below shows that it was written.
    on = 9;
    EXPECT_EQ(g.P()->GetExtTrigger(&on), kOk);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(g.P()->GetHorMirror(&on), kNotImpl);
    EXPECT_EQ(on, 0);
}

TEST(DiskCcd, DualOutputDeliversThePicture)
{
    DiskModel<CMirelDevice3UQ081> f;
    // The source supplies samples in the order of the dual-output readout. The comparison with the
    // plain picture passes only if the device puts them back in place.
    f.camera.SetFrameSource([](int) { return SimDiskFrame(kDiskDualOutput, 1024, 1024); });
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(f.P()->SetDualOutput(1), kOk);
    EXPECT_EQ(Mismatches(PlayRaw(f), SimDiskPictureWindow(0, 0, 1024, 1024)), 0u);

    // Binned, single output: the frame as sent.
    f.camera.SetFrameSource([](int) { return SimDiskFrame(kDiskPlain, 1024, 512); });
    EXPECT_EQ(f.P()->SetDualOutput(0), kOk);
    EXPECT_EQ(f.P()->SetVerticalBinning(1), kOk);
    // The region still has the unbinned height after the switch, so this call is needed to bring
    // it to 1024 x 512. The zero sizes do not matter.
    EXPECT_EQ(f.P()->SetROI(0, 0, 0, 0), kOk);
    EXPECT_EQ(Mismatches(PlayRaw(f), SimDiskPictureWindow(0, 0, 1024, 512)), 0u);
}

TEST(DiskCcd, SwitchesDuringCaptureWaitForTheNextStart)
{
    DiskModel<CMirelDevice3UQ081> f;
    f.camera.SetFrameSource([](int) { return SimDiskFrame(kDiskPlain, 1024, 1024); });
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.P();
    EXPECT_EQ(p->SetOutputFormat(0), kOk);
    ASSERT_EQ(f.device->Play(), 1);
    // Cleared after Play, so the check following Stop covers the two setters, the running capture
    // and the stop, but not the start itself.
    f.ClearWrites();
    EXPECT_EQ(p->SetVerticalBinning(1), kOk);
    EXPECT_EQ(p->SetDualOutput(1), kOk);
    int on = 0;
    p->GetVerticalBinning(&on);
    // The getter shows the requested mode at once, while the exposure range and the prepared
    // geometry go on describing the mode in use.
    EXPECT_EQ(on, 1);
    int lo = 0, hi = 0;
    p->GetShutterRange(&lo, &hi);
    EXPECT_EQ(hi, 4455);  // still the running mode's
    EXPECT_FALSE(f.device->PreparedGeometry().dual);
    // Frames keep arriving whole while the switch waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(f.device->Stop(), 1);
    EXPECT_FALSE(WritesReadout(f.Writes()));

    f.ClearWrites();
    // This start applies both waiting switches: the geometry turns dual, its height becomes 1024 /
    // 2 = 512, and 0x3002 is written as 1.
    ASSERT_EQ(f.device->PrepareCapture(), 1);
    EXPECT_TRUE(f.device->PreparedGeometry().dual);
    EXPECT_EQ(f.device->PreparedGeometry().frameHeight, 512);
    const std::vector<Write> w = f.Writes();
    EXPECT_TRUE(std::find(w.begin(), w.end(), Write{0x3002, 1}) != w.end());
    f.device->EndCapture();
}

TEST(DiskCcd, HalfFramesOfTheLargestModel)
{
    DiskModel<CMirelDevice3UQ075> f;
    const int w = 6576, h = 4384;
    // The source cuts one full frame into two transfers and tags each, so the device has to join
    // them before a picture can come out.
    f.camera.SetFrameSource(CSimHalfFrameSource(SimDiskFrame(kDiskPlain, w, h), kDiskTaggedHalves));
    ASSERT_TRUE(f.Open());
    Bytes expected = SimDiskPictureWindow(0, 0, w, h);
    expected[0] = 0x30;  // each half's first byte is its tag
    // The second half begins after 4384 / 2 = 2192 lines, at byte 6576 * 2192 = 14,414,592. The
    // tag overwrites a sample there and stays visible in the delivered picture.
    expected[static_cast<size_t>(w) * h / 2] = 0x3F;
    const Bytes got = PlayRaw(f, 1);
    EXPECT_EQ(Mismatches(got, expected), 0u);
    EXPECT_FALSE(f.device->HalfBufferHeld());
}

// Fixed-frame models.

TEST(DiskFixedFrame, GainAndExposureRegisters)
{
    DiskModel<CMirelDevice3UQ062> f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.P();
    f.ClearWrites();
    EXPECT_EQ(p->SetDigitalGlobalGain(600), kOk);
    EXPECT_EQ(p->SetShutter(1), kOk);
    // Both values are brought into range before they are sent: gain 600 becomes 511, and exposure
    // 1 becomes 2.
    EXPECT_EQ(f.Writes(), (std::vector<Write>{{4, 511}, {0x9A, 2}}));
    int value = 0;
    p->GetDigitalGlobalGain(&value);
    EXPECT_EQ(value, 511);

    // The argument lets one command through first, so the address phase passes and the value phase
    // fails. A gain that did not arrive is not stored, and the getter keeps 511.
    f.camera.FailCommandWrite(1);
    EXPECT_EQ(p->SetDigitalGlobalGain(7), kFail);
    p->GetDigitalGlobalGain(&value);
    EXPECT_EQ(value, 511);
    f.camera.FailCommandWrite(1);
    EXPECT_EQ(p->SetShutter(9), kOk);  // stored all the same
    p->GetShutter(&value);
    EXPECT_EQ(value, 9);
}

TEST(DiskFixedFrame, MirrorsAndTriggerByModel)
{
    struct Case {
        // The owning pointer makes Case movable but not copyable. That is why the cases are pushed
        // one at a time: a braced initializer list for the vector would have to copy them.
        std::unique_ptr<CMirelDevice> device;
        HRESULT hor, ver, trigger;
    };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<CMirelDevice3UQ052>(), kOk, kOk, kFail});
    cases.push_back({std::make_unique<CMirelDevice3UQ053>(), kNotImpl, kNotImpl, kNotImpl});
    cases.push_back({std::make_unique<CMirelDevice3UQ055>(), kNotImpl, kNotImpl, kNotImpl});
    cases.push_back({std::make_unique<CMirelDevice3UQ062>(), kNotImpl, kNotImpl, kNotImpl});
    for (Case& c : cases) {
        // Names the model in a failure message, since all the cases share the same checks. None of
        // these devices is opened.
        SCOPED_TRACE(c.device->GetCameraType());
        CMirelDeviceProperty* p = c.device->GetProperty();
        int hor = 5, ver = 5;
        EXPECT_EQ(p->GetHorMirror(&hor), c.hor);
        EXPECT_EQ(p->GetVerMirror(&ver), c.ver);
        // The value starts at 5, so 0 shows that the getter clears it even where it returns
        // kNotImpl.
        EXPECT_EQ(hor, 0);
        // Setting is refused by each of the four models, including Q052, whose getters succeed.
        EXPECT_EQ(p->SetHorMirror(1), kNotImpl);
        EXPECT_EQ(p->SetExtTrigger(1), c.trigger);
        int x, y, w, h;
        EXPECT_EQ(p->SetROI(1, 2, 3, 4), kOk);
        p->GetROI(&x, &y, &w, &h);
        EXPECT_EQ(x + y, 0);
    }
}

TEST(DiskFixedFrame, QuadrantModelsDeliverThePicture)
{
    DiskModel<CMirelDevice3UQ058> f;
    f.camera.SetFrameSource([](int) { return SimDiskFrame(kDiskQuadrants, 4896, 3264); });
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(Mismatches(PlayRaw(f), SimDiskPictureWindow(0, 0, 4896, 3264)), 0u);
}

TEST(DiskFixedFrame, CountedHalvesOfTheQuadrantModel)
{
    const int w = 6644, h = 4384;
    DiskModel<CMirelDevice3UQ054> f;
    f.camera.SetFrameSource(CSimHalfFrameSource(SimDiskFrame(kDiskQuadrants, w, h), kDiskCountedHalves));
    ASSERT_TRUE(f.Open());
    Bytes expected = SimDiskPictureWindow(0, 0, w, h);
    // The tags stand in the stream's first byte of each half: the first
    // unit of group 0 and of group h / 4, both bound for the bottom-left.
    expected[static_cast<size_t>(h - 1) * w] = 0x50;
    expected[static_cast<size_t>(h - 1 - h / 4) * w] = 0x5F;
    EXPECT_EQ(Mismatches(PlayRaw(f, 1), expected), 0u);
    EXPECT_FALSE(f.device->HalfBufferHeld());
}

TEST(DiskFixedFrame, MissingFirstHalfGivesNoTornFrame)
{
    DiskModel<CMirelDevice3UQ054> f;
    // Transfers 1, 2 = frame 0 (counter 5); 3 lost, so 4 is frame 1's
    // second half alone; 5, 6 = frame 2.
    // Only the tags matter here: two sectors of a frame are enough.
    f.camera.SetFrameSource(CSimHalfFrameSource(Bytes(1024, 0x11), kDiskCountedHalves, {3}));
    ASSERT_TRUE(f.Open());
    ASSERT_EQ(f.device->PrepareCapture(), 1);
    Bytes raw(static_cast<size_t>(6644) * 4384);
    std::vector<int> got;
    for (int i = 0; i < 5; ++i)
        got.push_back(f.device->ReadFrame(raw.data()));
    // One entry per transfer that arrives: 1 is a first half (0), 2 completes frame 0 (1), 4 is a
    // second half without its first (0), 5 starts anew (0) and 6 completes frame 2 (1). Pairing 4
    // with 5 would have mixed two frames.
    EXPECT_EQ(got, (std::vector<int>{0, 1, 0, 0, 1}));
    f.device->EndCapture();
}

TEST(DiskFixedFrame, ShortLinesAndSettlingResends)
{
    DiskModel<CMirelDevice3UQ055> f;
    f.camera.SetFrameSource([](int) { return SimDiskFrame(kDiskStride672, 659, 494); });
    ASSERT_TRUE(f.Open());
    CPauseRecorder pauses;
    f.ClearWrites();
    ASSERT_EQ(f.device->PrepareCapture(), 1);
    EXPECT_EQ(pauses.Pauses(), (std::vector<int>{80, 80}));
    EXPECT_EQ(f.Writes(), (std::vector<Write>{{0x9A, 300}, {4, 100}}));
    // 672 * 494 = 331,968 bytes are not a whole number of 512-byte sectors. Rounding down gives
    // 331,776, and one more sector makes 332,288. The buffer below holds 332,480, enough for that.
    EXPECT_EQ(f.device->FrameBytes(), 672u * 494 / 512 * 512 + 512);
    Bytes raw(672 * 494 + 512);
    std::vector<size_t> writes;
    for (int frame = 0; frame < 8; ++frame) {
        f.ClearWrites();
        f.device->PreprocessFrame(raw.data());
        writes.push_back(f.Writes().size());
    }
    // The first six frames after a start each send one register again, and from the seventh on
    // nothing is written.
    EXPECT_EQ(writes, (std::vector<size_t>{1, 1, 1, 1, 1, 1, 0, 0}));
    f.device->EndCapture();
    EXPECT_EQ(static_cast<CMirelDevice3UQ055::CProperty*>(f.P())->Shadow(0x9A), 300);
}

TEST(DiskFixedFrame, ShortLineModelDeliversThePicture)
{
    DiskModel<CMirelDevice3UQ055> f;
    f.camera.SetFrameSource([](int) { return SimDiskFrame(kDiskStride672, 659, 494); });
    ASSERT_TRUE(f.Open());
    // Each line arrives as 672 bytes but shows 659 pixels. The other 13 must be dropped, or every
    // following line would shift.
    EXPECT_EQ(Mismatches(PlayRaw(f), SimDiskPictureWindow(0, 0, 659, 494)), 0u);
}

// Capture threads.

TEST(DiskCapture, StopEndsTheHalfFrameThreadsFromEveryState)
{
    // Paused, and playing with a camera that no longer sets its ready flag
    // (every played test above stops from playing).
    const std::pair<bool, bool> cases[] = {{true, false}, {false, true}};
    for (const auto& [pause, stall] : cases) {
        {
            // The trace reads 2 for the paused case and 1 for the stalled one.
            SCOPED_TRACE(pause * 2 + stall);
            DiskModel<CMirelDevice3UQ054> f;
            f.camera.SetFrameSource(CSimHalfFrameSource(Bytes(1024, 0x11), kDiskCountedHalves));
            ASSERT_TRUE(f.Open());
            // Stalled before Play, so the capture threads are waiting for a frame when Stop is
            // called.
            f.camera.SetStalled(stall);
            ASSERT_EQ(f.device->Play(), 1);
            // The half-frame buffer is held from Play on, with or without frames arriving, and
            // Stop has to release it in both cases.
            EXPECT_TRUE(f.device->HalfBufferHeld());
            if (pause) {
                EXPECT_EQ(f.device->Pause(), 1);
            }
            EXPECT_EQ(f.device->Stop(), 1);
            EXPECT_FALSE(f.device->HalfBufferHeld());
            EXPECT_EQ(f.device->GetStatus(), kStateStopped);
        }
    }
}

// Every model not played above delivers the test picture at its full frame.
namespace {

template <class Model>
void DeliversFullFrame(SimDiskLayout layout, bool direct = false)
{
    DiskModel<Model> f;
    // The frame size comes from the simulator's profile of the model, so a new model needs just
    // one more call in the test below.
    const SimDiskModelProfile* profile = DiskModel<Model>::Profile();
    SCOPED_TRACE(profile->type);
    const int w = profile->width, h = profile->height;
    const Bytes frame = SimDiskFrame(layout, w, h);
    // Captured by value: the source owns its copy of the frame and returns the same picture for
    // every request.
    f.camera.SetFrameSource([frame](int) { return frame; });
    f.camera.SetFrameOnStart(direct);
    ASSERT_TRUE(f.Open());
    // Asks for the full frame explicitly, so the result does not depend on the region a model
    // starts with.
    EXPECT_EQ(f.P()->SetROI(0, 0, w, h), kOk);
    EXPECT_EQ(Mismatches(PlayRaw(f, 1), SimDiskPictureWindow(0, 0, w, h)), 0u);
}

}  // namespace

TEST(DiskEndToEnd, EveryOtherModelDeliversThePicture)
{
    DeliversFullFrame<CMirelDevice3UQ052>(kDiskPlain);
    DeliversFullFrame<CMirelDevice3UQ053>(kDiskPlain);
    DeliversFullFrame<CMirelDevice3UQ062>(kDiskPlain);
    DeliversFullFrame<CMirelDevice3UQ076>(kDiskPlain);
    DeliversFullFrame<CMirelDevice3UQ078>(kDiskPlain);
    DeliversFullFrame<CMirelDevice3UQ079>(kDiskPlain);
    DeliversFullFrame<CMirelDevice3UQ080>(kDiskPlain);
    DeliversFullFrame<CMirelDevice3UQ083>(kDiskPlain);
    DeliversFullFrame<CMirelDevice3UQ044>(kDiskPlain);
    DeliversFullFrame<CMirelDevice3UQ047>(kDiskPlain);
    // These two models run with the simulator's frame-on-start switch set, unlike the ones above.
    DeliversFullFrame<CMirelDevice3UQ049>(kDiskPlain, true);
    DeliversFullFrame<CMirelDevice3UQ060>(kDiskPlain, true);
}
