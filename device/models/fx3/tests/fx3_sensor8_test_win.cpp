// Q089 and Q096 against their simulated cameras: the initialiser, gain and
// exposure registers, the window, the mirrors and the automatic exposure
// that runs in the frame read.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Fx3ModelFixture.h"
#include "device/models/fx3/MirelFx3Sensor8.h"
#include "device/core/MirelModels.h"
#include "device/core/tests/UsbTestModels.h"

using namespace mirel;

namespace {

using Q089 = Fx3OpenModel<CUSB3R5_Q089>;
using Q096 = Fx3OpenModel<CUSB3R5_Q096>;

// The five writes expected at the start of the Q089 initialiser for the tested chip revisions;
// some chips receive more after them.
const std::vector<Fx3Write> kQ089First = {{0x0D, 0}, {0x10, 0x51}, {0x11, 0x1001}, {0x12, 1}, {0x10, 0x53}};

// A small window keeps frames quick to read.
template <class Fixture>
void PrepareSmall(Fixture& m)
{
    // A failed ASSERT returns only from this helper, so the calling test carries on. The region
    // has to be set first because PrepareCapture programs the sensor from it.
    ASSERT_EQ(m.property.SetROI(0, 0, 96, 72), kOk);
    ASSERT_EQ(m.device.PrepareCapture(), 1);
}

}  // namespace

// Version 0x1801 with revision 0x00E0 or 0x08E0 gets 16 writes on top of the common five. Another
// version or revision stops after the five and still opens successfully.
TEST(Fx3Q089, InitialiserByChipRevision)
{
    struct Case {
        uint16_t version, revision;
        size_t writes;
    };
    for (const Case& c :
         {Case{0x1801, 0x00E0, 21}, Case{0x1801, 0x08E0, 21}, Case{0x1800, 0x00E0, 5}, Case{0x1801, 0x0100, 5}}) {
        SCOPED_TRACE(c.version);
        Q089 m;
        // Version and revision have to be in place before Open, because the initialiser chooses
        // its table while opening.
        m.SetSensor(0x00, c.version);
        m.SetSensor(0xFD, c.revision);
        ASSERT_TRUE(m.Open());
        const std::vector<Fx3Write> writes = m.SensorWrites();
        ASSERT_EQ(writes.size(), c.writes);
        // The comparison runs over the five common entries. It needs at least that many writes,
        // which the count asserted above guarantees.
        EXPECT_TRUE(std::equal(kQ089First.begin(), kQ089First.end(), writes.begin()));
        if (c.writes == 21) {
            EXPECT_EQ(writes[5], Fx3Write(0x27, 0x0B));
            EXPECT_EQ(writes[20], Fx3Write(0x7F, 0xFF00));
        }
        EXPECT_EQ(m.pauses.Pauses(), std::vector<int>{10});
        // Reset pulse on the FPGA, then the open request.
        const std::vector<Fx3Write> fpga = Fx3FpgaWrites(m.camera);
        ASSERT_GE(fpga.size(), 2u);
        EXPECT_EQ(fpga[0], Fx3Write(0x6C, 1));
        EXPECT_EQ(fpga[1], Fx3Write(0x6C, 0));
        EXPECT_EQ(m.camera.openRequests, 1);
    }
}

// The exposure is limited to 16383 and the gain to no less than 0, and the setters report success
// for a clamped value. The shutter is split over two registers, the low word in 0x09 and the rest
// in 0x08.
TEST(Fx3Q089, GainAndExposureClampAndStore)
{
    Q089 m;
    ASSERT_TRUE(m.Open());
    m.camera.ClearLog();
    EXPECT_EQ(m.property.SetShutter(20000), kOk);
    EXPECT_EQ(m.SensorWrites(), (std::vector<Fx3Write>{{0x09, 0x3FFF}, {0x08, 0}}));
    EXPECT_EQ(m.property.Record(kSettingShutter).value, 16383);
    EXPECT_EQ(m.property.SetDigitalGlobalGain(-5), kOk);
    EXPECT_EQ(m.Sensor(0x35), 0);
    EXPECT_EQ(m.property.SetDigitalGlobalGain(40), kOk);
    int value = 0;
    EXPECT_EQ(m.property.GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 40);

    // A failed write keeps the record.
    {
        // The inner block releases the camera's lock before the next setter talks to the camera.
        // The count of 1 makes just one write fail, so the gain call further down works again.
        auto lock = m.camera.Lock();
        m.camera.sensorWritesFailing = 1;
    }
    EXPECT_EQ(m.property.SetShutter(500), kFail);
    // The record changes only after a successful write, so it still holds the 16383 from before
    // and not 500.
    EXPECT_EQ(m.property.Record(kSettingShutter).value, 16383);
    EXPECT_EQ(m.property.SetDigitalGlobalGain(50), kOk);
}

// The sensor takes the row before the column, with offsets of 54 and 16, and sizes as the last
// index: y 50 gives 104, x 100 gives 116, and 480 x 640 gives 479 and 639.
TEST(Fx3Q089, WindowProgramming)
{
    Q089 m;
    ASSERT_TRUE(m.Open());
    m.property.SetROI(100, 50, 640, 480);
    m.camera.ClearLog();
    ASSERT_EQ(m.device.PrepareCapture(), 1);
    EXPECT_EQ(m.SensorWrites(),
              (std::vector<Fx3Write>{{1, 104}, {2, 116}, {3, 479}, {4, 639}, {0x22, 0x30}, {0x23, 0x140}}));

    // Sub-sampling 3: the whole sensor, every eighth pixel, other bits kept.
    m.SetSensor(0x22, 0x0035);
    m.SetSensor(0x23, 0x0142);
    ASSERT_EQ(m.property.SetSubSampleX(3), kOk);
    m.camera.ClearLog();
    ASSERT_EQ(m.device.PrepareCapture(), 1);
    EXPECT_EQ(m.SensorWrites(),
              (std::vector<Fx3Write>{{1, 54}, {2, 16}, {3, 1919}, {4, 2559}, {0x22, 0x37}, {0x23, 0x147}}));
    const std::vector<Fx3Write> fpga = Fx3FpgaWrites(m.camera);
    ASSERT_GE(fpga.size(), 5u);
    // The FPGA is told the size after sub-sampling, 2560 / 8 = 320 by 1920 / 8 = 240.
    EXPECT_EQ(fpga[1], Fx3Write(0x44, 320 & 0xFF));
    EXPECT_EQ(fpga[3], Fx3Write(0x40, 240));
}

// Reading a frame measures its centre and makes at most one correction, starting from the recorded
// shutter and gain. In the dark 1049 rises by 150 to 1199, and in bright light it falls to 899.
// With AEC off or the shutter at 2000, the gain goes from 14 to 29 instead.
TEST(Fx3Q089, AutoExposureStepPerFrame)
{
    struct Case {
        int light;
        int agc, aec;
        int shutter;  // the record before the frame
        std::vector<Fx3Write> writes;
    };
    const Case cases[] = {
        // At the power-on settings a scene of 128 is on target.
        {128, 1, 1, 1049, {}},
        {130, 1, 1, 1049, {}},
        {0, 1, 1, 1049, {{0x09, 1199}, {0x08, 0}}},
        {0, 1, 0, 1049, {{0x35, 29}}},
        {0, 1, 1, 2000, {{0x35, 29}}},
        {0, 0, 1, 2000, {}},
        {0, 0, 0, 1049, {}},
        {255, 1, 1, 1049, {{0x09, 899}, {0x08, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.light << " agc " << c.agc << " aec " << c.aec);
        Q089 m;
        ASSERT_TRUE(m.Open());
        PrepareSmall(m);
        ASSERT_EQ(m.property.SetAGC(c.agc), kOk);
        ASSERT_EQ(m.property.SetAEC(c.aec), kOk);
        // The simulated picture follows the sensor register while the loop starts from the record.
        // Setting both and then restoring the register tests the limit of 2000 without changing
        // the brightness.
        if (c.shutter != 1049) {
            ASSERT_EQ(m.property.SetShutter(c.shutter), kOk);
            // The scene still looks as bright as before.
            m.SetSensor(0x09, 1049);
        }
        m.SetLight(c.light);
        // Comes after the setters so that only writes caused by the frame read are compared.
        m.camera.ClearLog();
        EXPECT_EQ(m.ReadOne(), 1);
        EXPECT_EQ(m.SensorWrites(), c.writes);
    }
}

// Repeats the frame read until the control comes to rest, which shows that the steps do not swing
// around the target.
TEST(Fx3Q089, AutoExposureConverges)
{
    Q089 m;
    ASSERT_TRUE(m.Open());
    PrepareSmall(m);
    m.SetLight(60);
    int frames = 0;
    // A pass reads two frames: the first may still correct something, and the second has to cause
    // no sensor write for the loop to end. Reaching 40 passes means the control never settled.
    for (; frames < 40; ++frames) {
        ASSERT_EQ(m.ReadOne(), 1);
        m.camera.ClearLog();
        ASSERT_EQ(m.ReadOne(), 1);
        if (m.SensorWrites().empty())
            break;
    }
    EXPECT_LT(frames, 40);
    // The buffer holds the last frame read, the one that needed no correction. The tolerance of 3
    // is a distance the step function leaves alone.
    EXPECT_NEAR(Fx3CentreMean(m.buffer.data(), 96, 72), 128, 3);
    // Exposure went first, as far as the loop takes it; the gain did the rest.
    EXPECT_EQ(m.property.Record(kSettingShutter).value, 2000);
    // The gain starts at 14, so a higher value shows that it took over once the shutter had
    // reached its limit.
    EXPECT_GT(m.property.Record(kSettingDigitalGlobalGain).value, 14);
}

TEST(Fx3Q089, DeliversTheTestPicture)
{
    Q089 m;
    ASSERT_TRUE(m.Open());
    CMirelDeviceProperty* p = m.device.GetProperty();
    ASSERT_EQ(p->SetOutputFormat(0), kOk);
    // Both automatics are switched off because a correction between frames would change the
    // brightness and the picture would no longer match the expected one.
    ASSERT_EQ(p->SetAGC(0), kOk);
    ASSERT_EQ(p->SetAEC(0), kOk);
    ASSERT_EQ(p->SetROI(40, 30, 128, 96), kOk);
    PlayAndCheck(
        m.device, [] { return SimTestPictureWindow(30, 40, 128, 96, 1, false); }, 3, 0);
}

// Register 7 holds both flips, horizontal in bit 1 and vertical in bit 0, and the model keeps its
// own copy as the mirror word. The base phase follows that word: 3 with the horizontal flip, 2
// with both and 0 with the vertical one alone.
TEST(Fx3Q096, MirrorWordOfEachCamera)
{
    Q096 m;
    ASSERT_TRUE(m.Open());
    EXPECT_EQ(m.property.SetHorMirror(1), kOk);
    EXPECT_EQ(m.Sensor(7), 2);
    EXPECT_EQ(m.property.BaseBayerPhase(), 3);
    EXPECT_EQ(m.property.SetVerMirror(1), kOk);
    EXPECT_EQ(m.Sensor(7), 3);
    EXPECT_EQ(m.property.MirrorWord(), 3);
    EXPECT_EQ(m.property.BaseBayerPhase(), 2);
    int on = -1;
    // Changes the register behind the model's back. The getter reports the cleared bit 1 and
    // updates the record, which proves that it reads the sensor.
    m.SetSensor(7, 1);
    EXPECT_EQ(m.property.GetHorMirror(&on), kOk);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(m.property.Record(kSettingHorMirror).value, 0);

    // A second camera starts unmirrored and leaves the first alone.
    Q096 other;
    ASSERT_TRUE(other.Open());
    EXPECT_EQ(other.property.MirrorWord(), 0);
    EXPECT_EQ(other.property.SetVerMirror(1), kOk);
    EXPECT_EQ(other.Sensor(7), 1);
    // The first camera still answers 3 although its register was set to 1 by hand: the word
    // belongs to the object, and neither the getter nor the second camera alters it.
    EXPECT_EQ(m.property.MirrorWord(), 3);
    EXPECT_EQ(other.property.BaseBayerPhase(), 0);
}

// The registers are one byte wide, so a value is spread low byte first. A shutter of 5000 is
// limited to 958, or 0x3BE, and sent as 0xBE, 3 and 0.
TEST(Fx3Q096, RegistersAndTheGainInTheDark)
{
    Q096 m;
    ASSERT_TRUE(m.Open());
    EXPECT_TRUE(m.SensorWrites().empty());
    m.camera.ClearLog();
    EXPECT_EQ(m.property.SetShutter(5000), kOk);
    EXPECT_EQ(m.property.SetDigitalGlobalGain(700), kOk);
    EXPECT_EQ(m.SensorWrites(),
              (std::vector<Fx3Write>{{0x20, 958 & 0xFF}, {0x21, 958 >> 8}, {0x22, 0}, {0x14, 700 & 0xFF}, {0x15, 2}}));
    ASSERT_EQ(m.property.SetShutter(511), kOk);
    ASSERT_EQ(m.property.SetDigitalGlobalGain(34), kOk);

    // In the dark the shutter climbs to its own maximum, then the gain.
    PrepareSmall(m);
    m.SetLight(0);
    // Three steps of 150 lead from 511 over 661 and 811 to 961, which is cut to 958. The gain must
    // not move until then; the fourth frame raises it by 15.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(m.ReadOne(), 1);
    EXPECT_EQ(m.property.Record(kSettingShutter).value, 958);
    EXPECT_EQ(m.property.Record(kSettingDigitalGlobalGain).value, 34);
    ASSERT_EQ(m.ReadOne(), 1);
    EXPECT_EQ(m.property.Record(kSettingDigitalGlobalGain).value, 49);
    EXPECT_EQ(m.property.Record(kSettingShutter).value, 958);
}

// Runs two different models through one driver to show that neither camera's frame loop blocks the
// other.
TEST(Fx3Models, TwoCamerasPlayAtOnce)
{
    CSimSablonDriver driver;
    CSimFx3Camera& first = driver.AddFx3Model(89);
    CSimFx3Camera& second = driver.AddFx3Model(96);
    CUSB3R5_Q089 a;
    CUSB3R5_Q096 b;
    ASSERT_EQ(a.OpenCamera(0), 1);
    ASSERT_EQ(b.OpenCamera(1), 1);
    std::mutex lock;
    std::condition_variable changed;
    int delivered[2] = {0, 0};
    CRecordingObserver observers[2];
    CMirelDeviceImpl* devices[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        // The hooks of both cameras share the counters and the condition variable, so counting
        // happens under the lock. The index is captured by value because the loop variable is gone
        // by the time frames arrive.
        observers[i].hook = [&, i](int code, void*) {
            if (code != kEventFrameReady)
                return;
            std::lock_guard<std::mutex> guard(lock);
            ++delivered[i];
            changed.notify_all();
        };
        devices[i]->GetProperty()->SetROI(0, 0, 64, 48);
        devices[i]->SetObserver(&observers[i]);
    }
    ASSERT_EQ(a.Play(), 1);
    ASSERT_EQ(b.Play(), 1);
    {
        std::unique_lock<std::mutex> guard(lock);
        // The wait ends early once both cameras have delivered five frames. A timeout is not
        // reported here but by the counter checks after stopping.
        changed.wait_for(guard, std::chrono::seconds(20), [&] { return delivered[0] >= 5 && delivered[1] >= 5; });
    }
    ASSERT_EQ(a.Stop(), 1);
    ASSERT_EQ(b.Stop(), 1);
    // The observers are declared after the devices and destroyed before them, so they are detached
    // first; otherwise the devices would keep pointers to dead objects.
    a.SetObserver(nullptr);
    b.SetObserver(nullptr);
    // The counters of both cameras ran through the same numbers.
    EXPECT_GE(delivered[0], 5);
    EXPECT_GE(delivered[1], 5);
    auto lockA = first.Lock();
    auto lockB = second.Lock();
    EXPECT_GE(first.frameRequests, 5);
    EXPECT_GE(second.frameRequests, 5);
}
