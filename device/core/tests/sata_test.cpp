// SATA grabbers over a simulated grabber: the command sector, register
// commands and their reports, pending changes applied between frames, the
// two frame areas, trigger mode and the models' register programs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "FakeBus.h"
#include "device/core/MirelClock.h"
#include "device/models/factory/MirelFactory.h"
#include "device/models/sata/MirelSataModels.h"
#include "platform/drivers/sablon/disk/SablonDiskSim.h"

using namespace mirel;
using namespace sablon;

namespace {

// The simulated grabber numbers its pictures from 1 and puts the number into the first four bytes.
// Copying the bytes avoids any demand on the buffer's alignment.
uint32_t Counter(const uint8_t* frame)
{
    uint32_t n;
    std::memcpy(&n, frame, 4);
    return n;
}

// A copy of one register event. In the events checked below, values[1] is the address, values[2]
// the high byte and values[3] the low byte.
struct Report {
    int event;
    int values[4];
};

// Collects register events for later checks. The list has no lock, so it suits tests in which the
// device runs no capture threads.
class CRegisterObserver : public CMirelObserver {
public:
    void OnCameraEvent(int event, void* data, CMirelDevice*) override
    {
        // Only these two events are known to carry four ints; copying 16 bytes from the data of
        // another event could read past its end.
        if (event != kEventRegisterRead && event != kEventRegisterWritten)
            return;
        Report r{event, {}};
        std::memcpy(r.values, data, sizeof r.values);
        reports.push_back(r);
    }
    std::vector<Report> reports;
};

// Goes through ReleaseDevice because that also frees the device's slot in the table of indexes in
// use; with the slot still taken, a later open of the same volume would be refused.
struct DeviceDeleter {
    void operator()(CMirelDevice* d) const { ReleaseDevice(d); }
};
using DevicePtr = std::unique_ptr<CMirelDevice, DeviceDeleter>;

// Puts a simulated grabber behind volume X: for each test. A device made in the test body is
// released before TearDown takes the backend away, so its closing commands still find the grabber.
class Sata : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend.Map(L"\\\\.\\X:", &grabber);
        SetSectorBackend(&backend);
    }
    void TearDown() override { SetSectorBackend(nullptr); }

    // An open grabber of the model, not yet playing.
    DevicePtr Open(int type)
    {
        // Uses EXPECT rather than ASSERT because a fatal assertion returns without a value, which
        // this function cannot do. After a failure the caller gets a null or unopened device.
        DevicePtr device(CreateMirelDevice(type));
        EXPECT_TRUE(device);
        if (device) {
            EXPECT_EQ(device->OpenCamera('X'), 1);
        }
        return device;
    }
    // Gives null when the device is not a SATA model. The tests use the result unchecked, so they
    // must pass SATA types only.
    static CMirelDevicePropertyImplSATA* Property(const DevicePtr& device)
    {
        return dynamic_cast<CMirelDevicePropertyImplSATA*>(device->GetProperty());
    }
    static CMirelDeviceImplSATA* Bus(const DevicePtr& device)
    {
        return dynamic_cast<CMirelDeviceImplSATA*>(device.get());
    }
    // One byte of the command sector as the grabber last held it; positions in the tests count
    // from the start of that sector.
    uint8_t CommandByte(int byte) { return grabber.Peek(CSimGrabber::kCommand + byte, 1)[0]; }

    CSimBackend backend;
    CSimGrabber grabber;
};

// Each setting reaches the sector only with the following StreamControl call, so every check comes
// after one.
TEST_F(Sata, StreamControlBuildsTheCommandSector)
{
    DevicePtr device = Open(3);
    CMirelDevicePropertyImplSATA* p = Property(device);
    // Pairs of setting and expected byte 96. Codes 0 to 3 become a single bit, 1 shifted left by
    // the code, so 3 gives 8; codes outside that range give 0.
    const int codes[][2] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {7, 0}, {-1, 0}};
    for (const auto& c : codes) {
        SCOPED_TRACE(c[0]);
        p->SetTransBits(c[0]);
        ASSERT_EQ(p->StreamControl(1), 1);
        EXPECT_EQ(CommandByte(96), c[1]);
    }
    // Byte 98 carries the sync settings inverted: vertical 0 gives 1, and below, vertical 1 with
    // horizontal 0 gives 2. Byte 48 is inverted as well, 1 for transfer mode 0 and 0 for mode 1.
    p->SetSyncV(0);
    p->SetTransMode(0);
    p->StreamControl(1);
    EXPECT_EQ(CommandByte(98), 1);
    EXPECT_EQ(CommandByte(48), 1);
    p->SetSyncV(1);
    p->SetSyncH(0);
    p->SetTransMode(1);
    p->StreamControl(1);
    EXPECT_EQ(CommandByte(98), 2);
    EXPECT_EQ(CommandByte(48), 0);
}

// This model keeps its region in the form the sensor wants, so what GetROI answers is not what
// SetROI was given.
TEST_F(Sata, Q001RegionAndFrameSetup)
{
    DevicePtr device = Open(1);
    CMirelDevicePropertyImplSATA* p = Property(device);
    // The odd origin 1 is kept as 0, and the size as one less than asked: 2048 becomes 2047, 1536
    // becomes 1535.
    ASSERT_EQ(p->SetROI(1, 1, 2048, 1536), kOk);
    int x, y, w, h;
    p->GetROI(&x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 2047);
    EXPECT_EQ(h, 1535);
    // The result is kOk although nothing changes, so a caller has to read the region back to learn
    // what holds.
    EXPECT_EQ(p->SetROI(4, 4, 2, 100), kOk);  // too small: ignored
    p->GetROI(&x, &y, &w, &h);
    EXPECT_EQ(w, 2047);

    ASSERT_EQ(p->ApplyColorMatrix(), kOk);
    // The raw window as the sensor registers received it.
    EXPECT_EQ(grabber.Register(1), 20);
    // The origin is 0, yet registers 1 and 2 hold 20 and 32: the model adds fixed offsets.
    // Registers 3 and 4 take the kept height and width unchanged.
    EXPECT_EQ(grabber.Register(2), 32);
    EXPECT_EQ(grabber.Register(3), 1535);
    EXPECT_EQ(grabber.Register(4), 2047);
    EXPECT_EQ(grabber.Register(5), 21);
    EXPECT_EQ(grabber.Register(6), 3);
    // The frame size adds the one back: 2047 + 1 = 2048.
    EXPECT_EQ(p->FrameWidth(), 2048);
    EXPECT_EQ(p->FrameHeight(), 1536);
    EXPECT_EQ(grabber.Width(), 2048);
    EXPECT_EQ(grabber.Height(), 1536);
    EXPECT_TRUE(grabber.Streaming());
    // One byte for each pixel in sectors of 512 bytes: 3145728 / 512 = 6144.
    EXPECT_EQ(p->FrameSectors(), 2048 * 1536 / 512);
    // The set-up sends the settings itself, so nothing may be left for a flush between frames.
    EXPECT_EQ(p->PendingFlags(), 0u);
}

// With the device open but not playing, register commands run at once, and each raises its report
// before the call returns.
TEST_F(Sata, RegisterCommandsAndTheirReports)
{
    CRegisterObserver observer;  // outlives the device, which tells it of its end
    DevicePtr device = Open(3);
    CMirelDevicePropertyImplSATA* p = Property(device);
    device->SetObserver(&observer);

    ASSERT_EQ(p->SetRegister(0x31, 0xBEEF), kOk);
    EXPECT_EQ(grabber.Register(0x31), 0xBEEF);
    EXPECT_EQ(CommandByte(38), 0xEF);  // low byte first when written
    EXPECT_EQ(CommandByte(39), 0xBE);
    int value = 0;
    ASSERT_EQ(p->GetRegister(0x31, &value), kOk);
    EXPECT_EQ(value, 0xBEEF);
    EXPECT_EQ(CommandByte(40), 0xBE);  // high byte first when answered
    EXPECT_EQ(CommandByte(41), 0xEF);
    ASSERT_EQ(observer.reports.size(), 2u);
    EXPECT_EQ(observer.reports[0].event, kEventRegisterWritten);
    EXPECT_EQ(observer.reports[1].event, kEventRegisterRead);
    // Both reports give the high byte first, although the sector holds the two bytes in opposite
    // orders for a write and an answer.
    for (const Report& r : observer.reports) {
        EXPECT_EQ(r.values[0], 1);
        EXPECT_EQ(r.values[1], 0x31);
        EXPECT_EQ(r.values[2], 0xBE);
        EXPECT_EQ(r.values[3], 0xEF);
    }

    // A grabber that never answers, and one that goes idle.
    for (CSimGrabber::Answer answer : {CSimGrabber::kSilent, CSimGrabber::kIdle}) {
        SCOPED_TRACE(answer);
        grabber.SetAnswer(answer);
        // The -1 shows that a failed read leaves its output alone. Callers must therefore test the
        // result before using the value.
        int high = -1, low = -1, ext = -1;
        // These lower calls answer 1 for success and 0 for failure, unlike SetRegister, which
        // answers an HRESULT.
        EXPECT_EQ(p->WriteSensorRegister(1, 2, 3), 0);
        EXPECT_EQ(p->ReadSensorRegister(1, &high, &low), 0);
        EXPECT_EQ(high, -1);
        EXPECT_EQ(p->WriteExtRegister(1, 2), 0);
        EXPECT_EQ(p->ReadExtRegister(1, &ext), 0);
        EXPECT_EQ(ext, -1);
    }
    grabber.SetAnswer(CSimGrabber::kAnswers);
    // Extended registers carry 22 bits, so 0x3ABCDE fits under the largest value of 0x3FFFFF and
    // uses all three bytes.
    grabber.SetExtended(true);
    ASSERT_EQ(p->WriteExtRegister(0x2F1, 0x3ABCDE), 1);
    EXPECT_EQ(grabber.Register(0x2F1), 0x3ABCDE);
    int ext = 0;
    ASSERT_EQ(p->ReadExtRegister(0x2F1, &ext), 1);
    EXPECT_EQ(ext, 0x3ABCDE);
}

// The grabber is mapped, but the device was never opened. The empty log shows that the calls fail
// before anything reaches the volume.
TEST_F(Sata, WithoutVolumeNothingIsDone)
{
    DevicePtr device(CreateMirelDevice(3));
    CMirelDevicePropertyImplSATA* p = Property(device);
    int value = 0;
    EXPECT_EQ(p->SetRegister(1, 2), kHandle);
    EXPECT_EQ(p->GetRegister(1, &value), kHandle);
    EXPECT_EQ(p->ApplyColorMatrix(), kHandle);
    EXPECT_TRUE(grabber.Log().empty());
}

// Guards the rule that a grabber command may not be written to the disk Windows runs from. Both
// letter cases must be refused.
TEST_F(Sata, TheSystemVolumeIsNeverOpened)
{
    backend.SetSystemLetter(L'X');
    DevicePtr device(CreateMirelDevice(3));
    EXPECT_EQ(device->OpenCamera('X'), 0);
    EXPECT_EQ(device->OpenCamera('x'), 0);
    // Counting opens shows that the refusal comes before the volume is touched, and not after a
    // look at its content.
    EXPECT_EQ(backend.Opens(), 0);
    EXPECT_TRUE(grabber.Log().empty());
}

// Buffer mode 2 runs no threads, so the test reads the frames itself.
TEST_F(Sata, ChangesWhilePlayingLandBetweenFrames)
{
    // Traces six frames: two plain ones, one used up by a flush, one plain, one short and one
    // plain again.
    CRegisterObserver observer;  // outlives the device, which tells it of its end
    DevicePtr device = Open(3);
    CMirelDevicePropertyImplSATA* p = Property(device);
    CMirelDeviceImplSATA* bus = Bus(device);
    device->SetObserver(&observer);
    device->SetBufferSamples(2);
    ASSERT_EQ(device->Play(), 1);
    std::vector<uint8_t> raw(p->FrameBufferSize());
    ASSERT_EQ(bus->ReadFrame(raw.data()), 1);
    ASSERT_EQ(bus->ReadFrame(raw.data()), 1);
    EXPECT_EQ(Counter(raw.data()), 2u);

    // Taken after the first frames, so that only commands caused by the two calls below would
    // raise the count.
    const size_t before = grabber.Commands().size();
    ASSERT_EQ(p->SetRegister(0x40, 0x0102), kOk);
    int unused = 0;
    ASSERT_EQ(p->GetRegister(0x31, &unused), kOk);
    EXPECT_EQ(grabber.Commands().size(), before);  // queued, not written
    EXPECT_TRUE(observer.reports.empty());

    // A pattern no read has left there: if the first byte is still 0xEE after the flush, the
    // caller's buffer was not written.
    std::fill(raw.begin(), raw.end(), 0xEE);
    EXPECT_EQ(bus->ReadFrame(raw.data()), 0);  // the flush: no new picture
    EXPECT_EQ(raw[0], 0xEE);
    EXPECT_EQ(grabber.Register(0x40), 0x0102);
    // The write was asked for first, but the flush serves the read first, so the reports come in
    // that order.
    ASSERT_EQ(observer.reports.size(), 2u);
    EXPECT_EQ(observer.reports[0].event, kEventRegisterRead);
    EXPECT_EQ(observer.reports[1].event, kEventRegisterWritten);
    EXPECT_EQ(observer.reports[1].values[1], 0x40);

    ASSERT_EQ(bus->ReadFrame(raw.data()), 1);
    EXPECT_EQ(Counter(raw.data()), 4u);  // frame 3 went to the spare buffer

    // Short frames keep their area and are not delivered.
    grabber.ShortFrames(1);
    EXPECT_EQ(bus->ReadFrame(raw.data()), 0);
    ASSERT_EQ(bus->ReadFrame(raw.data()), 1);
    EXPECT_EQ(Counter(raw.data()), 6u);

    // Frames 1 to 4 alternate between the areas, the flushed frame 3 included. Frame 5 was short
    // and used area 0, so frame 6 reads area 0 again.
    const std::vector<std::pair<int, int>> frames = grabber.Frames();
    ASSERT_EQ(frames.size(), 6u);
    const int areas[] = {0, 1, 0, 1, 0, 0};
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].second, areas[i]) << "frame " << i + 1;
    ASSERT_EQ(device->Stop(), 1);
    EXPECT_FALSE(grabber.Streaming());
}

// A register write queued just before Stop is not lost: the next frame
// set-up sends it.
TEST_F(Sata, QueuedWriteSurvivesStop)
{
    // The device is playing when the write is made, so the write waits for a frame. None is read
    // before Stop, and the register still holds 0 then. The second Play sends it without any frame
    // being read.
    DevicePtr device = Open(3);
    CMirelDevicePropertyImplSATA* p = Property(device);
    device->SetBufferSamples(2);
    ASSERT_EQ(device->Play(), 1);
    ASSERT_EQ(p->SetRegister(0x60, 0x0A0B), kOk);
    ASSERT_EQ(device->Stop(), 1);
    EXPECT_EQ(grabber.Register(0x60), 0);
    ASSERT_EQ(device->Play(), 1);
    EXPECT_EQ(grabber.Register(0x60), 0x0A0B);
    device->Stop();
}

// The changes are asked for in one order and must be sent in another, fixed one, with streaming
// off for the whole time.
TEST_F(Sata, PendingChangesFlushInOrder)
{
    DevicePtr device = Open(3);
    CMirelDevicePropertyImplSATA* p = Property(device);
    device->SetBufferSamples(2);
    ASSERT_EQ(device->Play(), 1);
    // Skips the commands that Play itself sent.
    size_t start = grabber.Commands().size();
    ASSERT_EQ(p->SetRegister(0x50, 7), kOk);
    int unused = 0;
    ASSERT_EQ(p->GetRegister(0x51, &unused), kOk);
    ASSERT_EQ(p->SetHorMirror(1), kOk);
    ASSERT_EQ(p->SetVerMirror(1), kOk);
    ASSERT_EQ(p->SetShutter(1000), kOk);
    ASSERT_EQ(p->SetDigitalGlobalGain(50), kOk);
    p->FlushPending();
    const std::vector<SimCommand> all = grabber.Commands();
    std::vector<std::pair<int, int>> seen;
    for (size_t i = start; i < all.size(); ++i)
        seen.push_back({all[i].op, all[i].address});
    // Pairs of operation and address, where 1 writes a register and 2 reads one. Both mirrors
    // share register 13, so each reads it first and changes only its own bit. Gain and shutter
    // each write register 175 before their own register.
    const std::vector<std::pair<int, int>> expected = {
        {0x11, 0},           // stop streaming
        {1, 175},  {1, 53},  // gain
        {1, 175},  {1, 11},  // shutter
        {2, 13},   {1, 13},  // vertical mirror
        {2, 13},   {1, 13},  // horizontal mirror
        {2, 0x51},           // queued read
        {1, 0x50},           // queued write
        {0x10, 0},           // streaming again
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(grabber.Register(53), 50);
    EXPECT_EQ(grabber.Register(11), 1000);
    // Both mirror bits, 0x10 and 0x20, are set. Had the second mirror written without reading,
    // only one of them would be left.
    EXPECT_EQ(grabber.Register(13), 0x30);
    EXPECT_EQ(p->PendingFlags(), 0u);
    device->Stop();
}

// In trigger mode the grabber is polled until it marks a picture as ready, and the time-out limits
// that polling.
TEST_F(Sata, TriggerModeReadsTheMarkedArea)
{
    DevicePtr device = Open(1);
    CMirelDevicePropertyImplSATA* p = Property(device);
    CMirelDeviceImplSATA* bus = Bus(device);
    ASSERT_EQ(p->SetExtTrigger(1), kOk);
    ASSERT_EQ(p->SetROI(0, 0, 64, 32), kOk);
    device->SetBufferSamples(2);
    ASSERT_EQ(device->Play(), 1);
    EXPECT_EQ(CommandByte(80), 1);
    std::vector<uint8_t> raw(p->FrameBufferSize());

    p->SetTimeout(0);
    // Drops the commands of Play, so the empty log below proves that a time-out of 0 returns
    // without asking the grabber at all.
    grabber.ClearLog();
    EXPECT_EQ(bus->ReadNextFrame(raw.data()), 0);
    EXPECT_TRUE(grabber.Log().empty());

    p->SetTimeout(3000);
    // Counting starts at 1: the call with time-out 0 used up no picture. The three reads then
    // alternate between the areas, 0, 1, 0.
    for (uint32_t n = 1; n <= 3; ++n) {
        ASSERT_EQ(bus->ReadNextFrame(raw.data()), 1);
        EXPECT_EQ(Counter(raw.data()), n);
    }
    const std::vector<std::pair<int, int>> frames = grabber.Frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].second, 0);
    EXPECT_EQ(frames[1].second, 1);
    EXPECT_EQ(frames[2].second, 0);

    // Stalled: the command sector is polled every 16 ms until the time-out,
    // on the pauses' own clock, so nothing here waits.
    grabber.SetStalled(true);
    p->SetTimeout(60);
    {
        mirel::CPauseRecorder pauses;
        EXPECT_EQ(bus->ReadNextFrame(raw.data()), 0);
        const std::vector<int> polls = pauses.Pauses();
        // With pauses of 16 ms the time-out of 60 is passed after the fourth, at 64, so four is
        // the upper bound.
        EXPECT_GE(polls.size(), 1u);
        EXPECT_LE(polls.size(), 4u);
        for (int ms : polls)
            EXPECT_EQ(ms, 16);
    }
    device->Stop();
}

// Each model's program after a frame set-up with shutter 1000 and gain 50.
// Registers start as 0x5555 so that the bits a model keeps show. Extended
// values carry 22 bits.
TEST_F(Sata, ModelRegisterPrograms)
{
    // One model: its type id, whether the simulated grabber takes extended registers, and the
    // address and value pairs expected after the set-up.
    struct Case {
        int type;
        bool extended;
        std::vector<std::pair<int, int>> registers;
    };
    // Some models split or mark a value. For types 6 and 7 the shutter 1000 is 15 * 64 + 40, so
    // register 158 gets 40 and 159 gets 15. For type 8 the sum 0x8023E8 is cut to 22 bits and
    // shows as 0x23E8. In register 30 of type 1 only bit 0 is cleared: 0x5555 becomes 0x5554.
    const Case cases[] = {
        {1, false, {{1, 20}, {2, 32}, {3, 1535}, {4, 2047}, {5, 21}, {6, 3}, {30, 0x5554}, {34, 0x5540}, {35, 0x5540}}},
        {3,
         false,
         {{1, 0}, {2, 0}, {3, 479}, {4, 751}, {5, 94}, {6, 45}, {175, 0}, {53, 50}, {11, 1000}, {13, 0x5540}}},
        {4, false, {{175, 0}, {82, 1000}}},
        {5, false, {{12646, 1000}}},
        {6, true, {{6, 50}, {7, 0}, {158, 1000 & 0x3F}, {159, 1000 >> 6}}},
        {7, true, {{6, 50}, {7, 0}, {158, 1000 & 0x3F}, {159, 1000 >> 6}, {32, 11}, {33, 0}}},
        {8, true, {{4, 50 + 0x10000}, {154, (1000 | 0x802000) & 0x3FFFFF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CSimGrabber local;
        local.SetExtended(c.extended);
        // Type 5 uses address 12646, which does not fit into a single byte.
        local.SetWideAddresses(c.type == 5);
        for (const auto& r : c.registers)
            local.SetRegisterValue(r.first, 0x5555 & 0x3FFFFF);
        backend.Map(L"\\\\.\\X:", &local);
        DevicePtr device = Open(c.type);
        CMirelDevicePropertyImplSATA* p = Property(device);
        // Both values are set before the set-up, which then sends them with the model's own
        // program.
        p->SetShutter(1000);
        p->SetDigitalGlobalGain(50);
        ASSERT_EQ(p->ApplyColorMatrix(), kOk);
        for (const auto& r : c.registers)
            EXPECT_EQ(local.Register(r.first), r.second) << "register " << r.first;
        // Release the device first and map the fixture's grabber second: the release may still
        // send commands, and the backend must not keep a pointer to the local grabber once the
        // loop body ends.
        device.reset();
        backend.Map(L"\\\\.\\X:", &grabber);
    }
}

TEST_F(Sata, Q008StreamsHalfWidthAndKeepsTransferModeZero)
{
    grabber.SetExtended(true);
    DevicePtr device = Open(8);
    CMirelDevicePropertyImplSATA* p = Property(device);
    // This model has one transfer mode; the request for 1 is dropped and 0 is read back.
    p->SetTransMode(1);
    int mode = -1;
    p->GetTransMode(&mode);
    EXPECT_EQ(mode, 0);
    ASSERT_EQ(p->ApplyColorMatrix(), kOk);
    EXPECT_EQ(p->FrameWidth(), 2456);
    // The set reports the full width of 2456, but the grabber is told 1228.
    EXPECT_EQ(grabber.Width(), 2456 / 2);
    int value = 0;
    ASSERT_EQ(p->ReadExtRegister(154, &value), 1);
    // No shutter was set here, so 300 is the start value; with the two marker bits it makes
    // 0x80212C.
    EXPECT_EQ(value, 300 | 0x802000);
}

// A Q001 that notes the counter of every frame it hands on.
class CCountingQ001 : public CMirelDeviceSataQ001 {
public:
    // Runs on a capture thread while the test thread reads the list, hence the lock. The number is
    // taken before the base class gets the buffer.
    void DeliverFrame(void* raw) override
    {
        {
            // The lock ends with the inner block, so a waiting test is not held up while the base
            // class handles the picture.
            std::lock_guard<std::mutex> lock(m_lock);
            m_counters.push_back(Counter(static_cast<const uint8_t*>(raw)));
        }
        CMirelDeviceSataQ001::DeliverFrame(raw);
    }
    // Returns a copy, so the caller can go through it while new frames arrive.
    std::vector<uint32_t> Counters()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_counters;
    }
    // Gives up after 2000 sleeps of 5 ms, about ten seconds, so a stalled capture fails the test
    // instead of hanging it.
    bool WaitFrames(size_t count)
    {
        for (int i = 0; i < 2000 && Counters().size() < count; ++i)
            Sleep(5);
        return Counters().size() >= count;
    }

private:
    std::mutex m_lock;
    std::vector<uint32_t> m_counters;
};

// With the capture threads running, flushes and short reads never hand on
// a picture twice, in both the free-running and the trigger form.
TEST_F(Sata, NoFrameIsDeliveredTwice)
{
    // No buffer mode is set here, unlike in the tests that read frames themselves, so Play starts
    // the threads.
    for (int trigger : {0, 1}) {
        SCOPED_TRACE(trigger);
        CSimGrabber local;
        backend.Map(L"\\\\.\\X:", &local);
        CCountingQ001 device;
        auto* p = dynamic_cast<CMirelDevicePropertyImplSATA*>(device.GetProperty());
        ASSERT_EQ(device.OpenCamera('X'), 1);
        ASSERT_EQ(p->SetExtTrigger(trigger), kOk);
        ASSERT_EQ(p->SetROI(0, 0, 64, 32), kOk);
        ASSERT_EQ(device.Play(), 1);
        // Lets the stream get going before the register write and the short frames disturb it.
        ASSERT_TRUE(device.WaitFrames(3));
        ASSERT_EQ(p->SetRegister(0x40, 0x0102), kOk);
        local.ShortFrames(2);
        // Counts from the frames already seen, so at least four more must arrive after the
        // disturbance.
        ASSERT_TRUE(device.WaitFrames(device.Counters().size() + 4));
        ASSERT_EQ(device.Stop(), 1);
        EXPECT_EQ(local.Register(0x40), 0x0102);
        const std::vector<uint32_t> counters = device.Counters();
        // A set keeps each number once, so equal sizes mean no repeats. Gaps are allowed: flushed
        // and short frames are dropped.
        const std::set<uint32_t> distinct(counters.begin(), counters.end());
        EXPECT_EQ(distinct.size(), counters.size()) << ::testing::PrintToString(counters);
        device.CloseDevice();
        backend.Map(L"\\\\.\\X:", &grabber);
    }
}

// Run by the disk-image script with "x::" linked to a grabber image.
TEST(DiskImages, GrabberVolumeStreamControl)
{
    // Skipped unless the script has set the variable, as the test needs the volume the script
    // links.
    if (!std::getenv("LENSMARK_DISK_IMAGES"))
        GTEST_SKIP() << "needs the disk-image links";
    // Drops any simulated backend, so the open below goes to a volume of the system.
    SetSectorBackend(nullptr);
    DevicePtr device(CreateMirelDevice(3));
    ASSERT_EQ(device->OpenCamera('X'), 1);
    auto* p = dynamic_cast<CMirelDevicePropertyImplSATA*>(device->GetProperty());
    EXPECT_EQ(p->StreamControl(1), 1);
}

// The script links the raw device of the Windows volume to an image too, so
// the volume opens and only the refusal keeps it unwritten.
TEST(DiskImages, SystemVolumeIsRefused)
{
    if (!std::getenv("LENSMARK_DISK_IMAGES"))
        GTEST_SKIP() << "needs the disk-image links";
    SetSectorBackend(nullptr);
    wchar_t dir[MAX_PATH];
    // The call answers the length, or 0 on failure. More than two characters means that a drive
    // letter and its colon are there.
    ASSERT_GT(GetWindowsDirectoryW(dir, MAX_PATH), 2u);
    const wchar_t path[] = {L'\\', L'\\', L'.', L'\\', dir[0], L':', 0};
    // Opens the raw volume directly first. Without this proof, the refusals below could come from
    // a volume that does not open at all.
    std::unique_ptr<CSectorDevice> raw(GetSectorBackend()->Open(path));
    EXPECT_TRUE(raw) << "the system volume's raw device does not open";
    // Closed before the device tries, so an open handle cannot be the reason for the refusal.
    raw.reset();
    DevicePtr device(CreateMirelDevice(3));
    EXPECT_EQ(device->OpenCamera(dir[0]), 0);
    // Flipping bit 0x20 changes the case of an ASCII letter: C, 0x43, becomes c, 0x63.
    EXPECT_EQ(device->OpenCamera(dir[0] ^ 0x20), 0);
    // After both refusals the device holds no volume, so a register write has nowhere to go.
    EXPECT_EQ(device->GetProperty()->SetRegister(1, 2), kHandle);
}

}  // namespace
