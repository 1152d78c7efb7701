// Model Q061 over two simulated disk cameras on "\\.\PhysicalDrive1" and
// "\\.\PhysicalDrive2": commands to both drives, the sensor programming,
// and the capture path with its four threads.

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <vector>

#include "device/core/tests/FakeBus.h"
#include "device/core/MirelClock.h"
#include "device/models/usb3disk/MirelDiskTwoDrive.h"
#include "device/core/MirelModels.h"
#include "platform/drivers/sablon/disk/SablonDiskProfiles.h"
#include "platform/drivers/sablon/disk/SablonDiskSim.h"

using namespace mirel;
using namespace sablon;

namespace {

using Write = std::pair<int, int>;

// Puts one device over two identical simulated cameras. The backend and both drives must be in
// place before a test opens the device, and p points to the property object obtained from that
// device, so a test that replaces the device must fetch p again.
class TwoDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 2; ++i) {
            SimDiskApplyProfile(camera[i], *SimDiskProfile(61));
            // Drive A sends the even frame counts, drive B the odd ones.
            camera[i].SetFrameSource([i](int n) {
                // The frame is 2048 x 8 bytes, matching the region the playing tests select. Its
                // first byte carries a three-bit count: n = 1 gives 0 from drive A and 1 from
                // drive B, n = 2 gives 2 and 3, and n = 5 wraps to 0 and 1.
                std::vector<uint8_t> frame(2048 * 8, 0x40);
                frame[0] = static_cast<uint8_t>((2 * n - 2 + i) & 7);
                return frame;
            });
        }
        backend.Map(L"\\\\.\\PhysicalDrive1", &camera[0]);
        backend.Map(L"\\\\.\\PhysicalDrive2", &camera[1]);
        SetSectorBackend(&backend);
        device = std::make_unique<CMirelDevice3UQ061>();
        p = dynamic_cast<CMirelDevice3UQ061::CProperty*>(device->GetProperty());
    }
    void TearDown() override
    {
        // The observers are the tests' own; the device tells of its end.
        device->SetObserver(nullptr);
        // The device goes first, while the backend its drive handles belong to is still installed.
        device.reset();
        SetSectorBackend(nullptr);
    }

    bool Open() { return device->OpenCamera(1) == 1; }
    // The register writes both drives received since the last call, which
    // must be the same.
    std::vector<Write> Writes()
    {
        // The whole histories are compared, not just the new part, so a difference between the
        // drives shows up in every later call too.
        std::vector<Write> a = camera[0].RegisterWrites(), b = camera[1].RegisterWrites();
        EXPECT_EQ(a, b);
        // The cameras keep their full lists, and seen marks how much was already returned. With
        // seen at 1 and three more writes, entries 1 to 3 come back and seen becomes 4. The
        // minimum keeps the start inside the list should it ever be shorter.
        std::vector<Write> fresh(a.begin() + static_cast<long>(std::min(seen, a.size())), a.end());
        seen = a.size();
        return fresh;
    }
    void WaitForFrames(CRecordingObserver& observer, int count)
    {
        // Polls without a time limit, so the count asked for must be one that the running capture
        // will reach.
        while (observer.FrameEvents() < count)
            Sleep(1);
    }

    CPauseRecorder pauses;
    CSimBackend backend;
    // Declared before the device: members are destroyed in reverse order, so the cameras and the
    // backend outlive it.
    CSimDiskCamera camera[2] = {CSimDiskCamera(6, 0x80, 0), CSimDiskCamera(6, 0x80, 0)};
    std::unique_ptr<CMirelDevice3UQ061> device;
    CMirelDevice3UQ061::CProperty* p = nullptr;
    size_t seen = 0;
};

TEST_F(TwoDrive, EveryCommandGoesToBothDrives)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(Writes(), (std::vector<Write>{{40, 0}}));
    EXPECT_EQ(device->GetCameraID(), 0);

    EXPECT_EQ(p->SetShutter(0x1234), kOk);
    // The exposure is split into bytes, lowest first: 0x1234 gives 0x34, 0x12 and 0.
    EXPECT_EQ(Writes(), (std::vector<Write>{{42, 0x34}, {43, 0x12}, {44, 0}}));
    EXPECT_EQ(p->SetShutter(9000), kOk);
    // 9000 is held to 8192 = 0x2000, which the getter below confirms.
    EXPECT_EQ(Writes(), (std::vector<Write>{{42, 0x00}, {43, 0x20}, {44, 0}}));
    int value = 0;
    p->GetShutter(&value);
    EXPECT_EQ(value, 8192);

    EXPECT_EQ(p->SetDigitalGlobalGain(100), kOk);
    EXPECT_EQ(Writes(), (std::vector<Write>{{103, 63}}));

    EXPECT_EQ(p->SetHorMirror(1), kOk);
    EXPECT_EQ(p->SetVerMirror(1), kOk);
    EXPECT_EQ(p->SetHorMirror(0), kOk);
    // Both mirrors share register 40, horizontal in bit 0 and vertical in bit 1. Each write must
    // carry the other's state, hence 1, 3 and then 2 when the horizontal one is cleared.
    EXPECT_EQ(Writes(), (std::vector<Write>{{40, 1}, {40, 3}, {40, 2}}));
    int on = -1;
    EXPECT_EQ(p->GetVerMirror(&on), kOk);
    EXPECT_EQ(on, 1);
    int bayer = -1;
    p->GetBayerMode(&bayer);
    EXPECT_EQ(bayer, 2);  // the vertical mirror fixes the phase

    EXPECT_EQ(p->GetRegister(42, &value), kNotImpl);
    EXPECT_EQ(p->SetExtTrigger(1), kFail);

    // A command the second drive refuses fails, after the first took it.
    camera[1].FailCommandWrite(0);
    EXPECT_EQ(p->SetRegister(7, 1), kFail);
}

TEST_F(TwoDrive, RegionAndSubsampledReadout)
{
    EXPECT_EQ(p->SetROI(100, 2000, 500, 2000), kOk);
    int x, y, w, h;
    p->GetROI(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 2048, 1080}));
    EXPECT_EQ(p->SetROI(0, 5, 0, 100), kOk);

    ASSERT_TRUE(Open());
    // Drops the writes made by opening, so the next call returns just those of PrepareCapture.
    Writes();
    ASSERT_EQ(device->PrepareCapture(), 1);
    EXPECT_EQ(Writes(), (std::vector<Write>{{1, 102},
                                            {2, 0},
                                            {3, 5},
                                            {4, 0},
                                            {35, 0},
                                            {36, 0},
                                            {37, 0},
                                            {38, 0},
                                            {103, 32},
                                            {42, 100},
                                            {43, 0},
                                            {44, 0}}));
    // The two extra lines are not part of the frame handed on.
    EXPECT_EQ(p->FrameBytes(), 2048u * 100);
    int bayer = -1;
    p->GetBayerMode(&bayer);
    EXPECT_EQ(bayer, 2);  // base phase 3 on an odd first line: the row step

    ASSERT_EQ(p->SetSubSampleX(1), kOk);
    ASSERT_EQ(p->SetSubSampleY(2), kOk);
    ASSERT_EQ(device->PrepareCapture(), 1);
    const std::vector<Write> writes = Writes();
    // Guards the begin() + 8 below, which would run past the end of a shorter list.
    ASSERT_GE(writes.size(), 8u);
    EXPECT_EQ(
        std::vector<Write>(writes.begin(), writes.begin() + 8),
        (std::vector<Write>{{1, 1088 & 0xFF}, {2, 1088 >> 8}, {3, 0}, {4, 0}, {35, 2}, {36, 0}, {37, 2}, {38, 0}}));
    p->GetROI(&x, &y, &w, &h);
    // The earlier region of 100 lines is gone: the height is the full one divided by four, 1080 /
    // 4 = 270.
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 2048, 270}));
    for (CSimDiskCamera& c : camera)
        EXPECT_TRUE(c.Streaming());
}

TEST_F(TwoDrive, AFailedAttachLeavesNoDriveOpen)
{
    // The first drive fits and the second does not, so the attach fails halfway and must close the
    // drive it already holds.
    CSimDiskCamera stranger(6, 0x30, 0);
    backend.Map(L"\\\\.\\PhysicalDrive2", &stranger);
    EXPECT_EQ(device->OpenCamera(1), 0);
    EXPECT_EQ(backend.OpenHandles(), 0);
    EXPECT_FALSE(p->DriveOpen(0));

    backend.Map(L"\\\\.\\PhysicalDrive2", &camera[1]);
    camera[0].SetBroken(true);
    // The old device is destroyed here and its property object with it, so p has to be taken
    // again.
    device = std::make_unique<CMirelDevice3UQ061>();
    p = dynamic_cast<CMirelDevice3UQ061::CProperty*>(device->GetProperty());
    EXPECT_EQ(device->OpenCamera(1), 0);
    EXPECT_EQ(backend.OpenHandles(), 0);
    EXPECT_EQ(p->SetRegister(1, 1), kHandle);
}

int QuitMessagesQueued()
{
    int count = 0;
    MSG msg;
    // The filter takes quit messages alone and removes them, so none is left to disturb a later
    // test on this thread.
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        ++count;
    return count;
}

// A quit message taken from the queue while Pause waits for both drives is
// posted again, once, afterwards.
TEST_F(TwoDrive, PlayPauseResumeAndStop)
{
    ASSERT_TRUE(Open());
    ASSERT_EQ(p->SetROI(0, 0, 2048, 8), kOk);
    CRecordingObserver observer;
    device->SetObserver(&observer);
    // The count is shared by all devices of the class, so the checks after Stop compare with this
    // starting value.
    const int threadsBefore = CMirelDevice3UQ061::LiveThreads();

    ASSERT_EQ(device->Play(), 1);
    EXPECT_EQ(device->ThreadHandles(), 4);
    WaitForFrames(observer, 3);
    CSablonImageImpl* images[4];
    for (int i = 0; i < 4; ++i)
        images[i] = device->SlotImage(i);
    // A window message in the queue makes the wait pump it and the quit.
    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
    PostQuitMessage(0);
    ASSERT_EQ(device->Pause(), 1);
    EXPECT_EQ(QuitMessagesQueued(), 1);
    EXPECT_EQ(device->GetStatus(), kStatePaused);
    ASSERT_EQ(device->Play(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(device->SlotImage(i), images[i]) << i;
    const int resumed = observer.FrameEvents();
    WaitForFrames(observer, resumed + 2);

    // From playing, and from paused.
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        if (paused) {
            // The first pass left the device stopped, so the second has to start it again before
            // it can pause.
            ASSERT_EQ(device->Play(), 1);
            ASSERT_EQ(device->Pause(), 1);
        }
        ASSERT_EQ(device->Stop(), 1);
        EXPECT_EQ(device->GetStatus(), kStateStopped);
        EXPECT_EQ(device->ThreadHandles(), 0);
        EXPECT_EQ(CMirelDevice3UQ061::LiveThreads(), threadsBefore);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(device->SlotImage(i), nullptr);
        // A second Stop finds nothing to end and returns 0.
        EXPECT_EQ(device->Stop(), 0);
    }
    // Stopping ends the threads but keeps the drives open: two handles on each of two drives.
    // CloseDevice is what releases them.
    EXPECT_EQ(backend.OpenHandles(), 4);  // commands and frames, per drive
    device->CloseDevice();
    EXPECT_EQ(backend.OpenHandles(), 0);
}

TEST_F(TwoDrive, StopReturnsWhenADriveFallsSilent)
{
    ASSERT_TRUE(Open());
    ASSERT_EQ(p->SetROI(0, 0, 2048, 8), kOk);
    CRecordingObserver observer;
    device->SetObserver(&observer);
    // Stalled before Play, so drive B sends nothing at all and its odd counts never arrive.
    camera[1].SetStalled(true);
    ASSERT_EQ(device->Play(), 1);
    // Drive A's two images alone still go out in turn.
    WaitForFrames(observer, 2);
    // Now both drives are silent, so Stop has to end the threads without a further frame to wake
    // them.
    camera[0].SetStalled(true);
    ASSERT_EQ(device->Stop(), 1);
    EXPECT_EQ(device->ThreadHandles(), 0);
    EXPECT_EQ(CMirelDevice3UQ061::LiveThreads(), 0);
}

}  // namespace
