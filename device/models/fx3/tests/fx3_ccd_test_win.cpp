// The FX3 CCD models against their simulated cameras: the timing-generator
// writes on the wire, the once-per-power-up initialisation, gain, exposure,
// trigger and clock, the binned regions and the delivered pictures.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "Fx3ModelFixture.h"
#include "device/models/factory/MirelFactory.h"
#include "device/models/fx3/MirelFx3Ccd.h"
#include "device/core/MirelModels.h"
#include "device/core/tests/UsbTestModels.h"

using namespace mirel;

namespace {

using TimingWrite = std::pair<int, uint32_t>;

// Keeps the timing steps of a program in their order and drops the other kinds, so the result
// compares directly with what TimingWrites() of the camera reports.
std::vector<TimingWrite> TimingWritesOf(const std::vector<Fx3CcdStep>& program)
{
    std::vector<TimingWrite> writes;
    for (const Fx3CcdStep& s : program)
        if (s.kind == Fx3CcdStep::kTiming)
            writes.emplace_back(s.address, s.value);
    return writes;
}

// The request codes of the logged vendor writes, in order.
std::vector<int> VendorCodes(CSimFx3Camera& camera)
{
    std::vector<int> codes;
    // The driver code 0x220020 selects the vendor requests, and the second byte of such a record
    // is the request code. The size test has to come first, because a shorter record has no
    // data[1] to read.
    for (const SimDriverRequest& r : camera.Log())
        if (r.code == 0x220020 && r.data.size() > 1)
            codes.push_back(r.data[1]);
    return codes;
}

// Deleter that hands a device back through ReleaseDevice, the counterpart of CreateMirelDevice,
// instead of a plain delete. unique_ptr skips it for a null pointer, so there is no check here.
struct Released {
    void operator()(CFx3ModelDevice* d) const { ReleaseDevice(d); }
};
using ModelPtr = std::unique_ptr<CFx3ModelDevice, Released>;

// The factory's class of an FX3 CCD model.
ModelPtr MakeModel(int type) { return ModelPtr(dynamic_cast<CFx3ModelDevice*>(CreateMirelDevice(type))); }

}  // namespace

// Opens each model twice on the same simulated camera. The first opening has to send the table and
// leave a flag in the FPGA; the second has to find that flag and send no timing write.
TEST(Fx3Ccd, EachModelSendsItsTableOnce)
{
    struct Case {
        int type;
        Fx3CcdTable table;
    };
    // Models 108 and 106 share table kA; the other five each have a table of their own.
    const Case cases[] = {{108, Fx3CcdTable::kA}, {107, Fx3CcdTable::kAQ107}, {106, Fx3CcdTable::kA},
                          {105, Fx3CcdTable::kB}, {104, Fx3CcdTable::kBQ104}, {102, Fx3CcdTable::kC},
                          {101, Fx3CcdTable::kD}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The recorder has to exist before OpenCamera, because the pauses of the table happen
        // inside that call and are compared below.
        CPauseRecorder pauses;
        CSimSablonDriver driver;
        CSimFx3Camera& camera = driver.AddFx3Model(c.type);
        ModelPtr device = MakeModel(c.type);
        ASSERT_EQ(device->OpenCamera(0), 1);
        // One program mixes register writes with pauses. They are compared as two lists, each in
        // its own order.
        const std::vector<Fx3CcdStep> program = Fx3CcdInitProgram(c.table);
        EXPECT_EQ(camera.TimingWrites(), TimingWritesOf(program));
        std::vector<int> expectedPauses;
        for (const Fx3CcdStep& s : program)
            if (s.kind == Fx3CcdStep::kPause)
                expectedPauses.push_back(static_cast<int>(s.value));
        EXPECT_EQ(pauses.Pauses(), expectedPauses);
        const std::vector<Fx3Write> fpga = Fx3FpgaWrites(camera);
        ASSERT_FALSE(fpga.empty());
        // The flag goes out as the last FPGA write, after the table. An opening that breaks off
        // earlier therefore leaves the camera marked as not set up.
        EXPECT_EQ(fpga.back(), Fx3Write(0xF0, 1));
        // Bit 15 of an address picks the half: the upper bank holds the
        // pattern, the lower one was never written on these sensors.
        {
            // The register map is read directly, so the camera's lock is held. The block ends the
            // lock before the device is closed and opened again below.
            auto lock = camera.Lock();
            // Indexing the map creates a zero entry for a register that was not written, so a
            // missing write shows up here as a wrong value.
            EXPECT_EQ(camera.timing[0x8460], 0xF0003u);
            // This is the same register with bit 15 clear. Tables kC and kD write this half too,
            // the others do not. It is asked with count(), which, unlike indexing, adds no entry.
            EXPECT_EQ(camera.timing.count(0x0460), c.table == Fx3CcdTable::kC || c.table == Fx3CcdTable::kD ? 1u : 0u);
            std::string text;
            // Six registers hold two characters each, the high byte first, which gives a text of
            // twelve characters.
            for (int address = 0x8044; address <= 0x8049; ++address) {
                text += static_cast<char>(camera.timing[address] >> 8);
                text += static_cast<char>(camera.timing[address] & 0xFF);
            }
            EXPECT_EQ(text, kFx3CcdIdentification);
        }

        // A new device object opens the camera again without a power
        // cycle: the camera keeps its set-up.
        device.reset();
        // Cleared after the old device is gone, so that requests made while closing it are not
        // counted as part of the second opening.
        camera.ClearLog();
        device = MakeModel(c.type);
        ASSERT_EQ(device->OpenCamera(0), 1);
        EXPECT_TRUE(camera.TimingWrites().empty());
        // A repeated opening still raises and lowers 0x6C, but it does not write the flag 0xF0
        // again.
        EXPECT_EQ(Fx3FpgaWrites(camera), (std::vector<Fx3Write>{{0x6C, 1}, {0x6C, 0}}));
    }
}

TEST(Fx3Ccd, PowerCycleAndFailedGuardReadRunTheTableAgain)
{
    CPauseRecorder pauses;
    CSimSablonDriver driver;
    CSimFx3Camera& camera = driver.AddFx3Model(108);
    // Counts the timing writes of one complete opening. The device lives inside the lambda, so
    // each call starts with a new object and what carries over is the state of the camera.
    const auto openCount = [&] {
        camera.ClearLog();
        ModelPtr device = MakeModel(108);
        EXPECT_EQ(device->OpenCamera(0), 1);
        return camera.TimingWrites().size();
    };
    // 271 is the number of timing steps in table kA, the table of model 108.
    EXPECT_EQ(openCount(), 271u);
    EXPECT_EQ(openCount(), 0u);
    camera.PowerCycle();
    EXPECT_EQ(openCount(), 271u);
    // The flag is set, but the read of it fails.
    camera.fpgaReadsFailing = 1;
    // A failed read counts as "not set up": the model sends the table once more rather than run a
    // sensor that may never have had it.
    EXPECT_EQ(openCount(), 271u);
}

TEST(Fx3Ccd, GainExposureTriggerAndMirrors)
{
    Fx3OpenModel<CUSB3R5_Q108> q108;
    // With no camera open both calls give kFail. Once it is open, SetHalfClock gives kNotImpl
    // instead, so the check for an open camera comes before the one for support.
    EXPECT_EQ(q108.property.SetExtTrigger(1), kFail);
    EXPECT_EQ(q108.property.SetHalfClock(1), kFail);
    ASSERT_TRUE(q108.Open());
    q108.camera.ClearLog();
    struct Case {
        std::function<HRESULT()> set;
        std::vector<TimingWrite> writes;
        int record, stored;
    };
    // The exposure is limited to 1 to 1112 and sits above bit 14 of the value: 0 becomes 1,
    // written as 1 << 14 = 16384, and 5000 becomes 1112. The gain is limited to 0 to 1023 and goes
    // to both halves, 0x8005 before 0x0005.
    const Case cases[] = {
        {[&] { return q108.property.SetShutter(0); }, {{0x8075, 16384}}, kSettingShutter, 1},
        {[&] { return q108.property.SetShutter(5000); }, {{0x8075, 1112u << 14}}, kSettingShutter, 1112},
        {[&] { return q108.property.SetDigitalGlobalGain(2000); },
         {{0x8005, 1023}, {0x0005, 1023}},
         kSettingDigitalGlobalGain,
         1023},
        {[&] { return q108.property.SetDigitalGlobalGain(-5); },
         {{0x8005, 0}, {0x0005, 0}},
         kSettingDigitalGlobalGain,
         0},
    };
    // The order of the cases matters: they leave the shutter record at 1112 and the gain record at
    // 0, which the lost writes below are checked against. The log keeps the last case for the
    // check of the request codes.
    for (const Case& c : cases) {
        q108.camera.ClearLog();
        EXPECT_EQ(c.set(), kOk);
        EXPECT_EQ(q108.camera.TimingWrites(), c.writes);
        // The record holds the limited value, not the one the caller passed.
        EXPECT_EQ(q108.property.Record(c.record).value, c.stored);
    }
    // Every write is request 0xD0.
    for (int code : VendorCodes(q108.camera))
        EXPECT_EQ(code, 0xD0);

    // A lost write keeps the record.
    q108.camera.sensorWritesFailing = 1;
    // 300 is within the range, so the failure comes from the lost write alone. The record still
    // describes the last exposure the camera accepted.
    EXPECT_EQ(q108.property.SetShutter(300), kFail);
    EXPECT_EQ(q108.property.Record(kSettingShutter).value, 1112);
    q108.camera.sensorWritesFailing = 1;
    EXPECT_EQ(q108.property.SetDigitalGlobalGain(99), kFail);
    EXPECT_EQ(q108.property.Record(kSettingDigitalGlobalGain).value, 0);

    q108.camera.ClearLog();
    EXPECT_EQ(q108.property.SetExtTrigger(7), kOk);
    // The trigger register receives 3 for the caller's 7, while the record below keeps the 7.
    EXPECT_EQ(Fx3FpgaWrites(q108.camera), (std::vector<Fx3Write>{{0x08, 3}}));
    EXPECT_EQ(q108.property.Record(kSettingExtTrigger).value, 7);
    EXPECT_EQ(q108.property.SetExtTrigger(0), kOk);
    EXPECT_EQ(Fx3FpgaWrites(q108.camera).back(), Fx3Write(0x08, 0));
    EXPECT_EQ(q108.property.SetHalfClock(1), kNotImpl);

    // Nothing can be read back, so the mirrors fail and change nothing.
    int value = 77;
    EXPECT_EQ(q108.property.GetRegister(0x8075, &value), kFail);
    EXPECT_EQ(value, 77);
    // The two variables start at different values, -1 here and -2 below, so the final comparison
    // would also fail if GetBayerMode wrote nothing at all.
    int phase = -1;
    q108.property.GetBayerMode(&phase);
    EXPECT_EQ(q108.property.SetHorMirror(1), kFail);
    EXPECT_EQ(q108.property.SetVerMirror(1), kFail);
    EXPECT_EQ(q108.property.GetHorMirror(&value), kFail);
    EXPECT_EQ(q108.property.Record(kSettingHorMirror).value, 0);
    int after = -2;
    q108.property.GetBayerMode(&after);
    EXPECT_EQ(after, phase);
}

// One simulated driver at a time: each model in a scope of its own.
TEST(Fx3Ccd, TwoFieldExposureOfTheLargeSensors)
{
    {
        Fx3OpenModel<CUSB3R5_Q102> q102;
        ASSERT_TRUE(q102.Open());
        q102.camera.ClearLog();
        EXPECT_EQ(q102.property.SetShutter(1000), kOk);
        // The exposure n is written as n << 14 plus 2n - 2. For 1000 that is 0xFA0000 + 1998, and
        // 1998 is 0x7CE.
        EXPECT_EQ(q102.camera.TimingWrites(), (std::vector<TimingWrite>{{0x8075, 0xFA07CE}}));
        EXPECT_EQ(q102.property.SetDigitalGlobalGain(300), kOk);
        EXPECT_EQ(q102.camera.TimingWrites().back(), TimingWrite(0x0005, 300));
    }
    Fx3OpenModel<CUSB3R5_Q101> q101;
    ASSERT_TRUE(q101.Open());
    q101.camera.ClearLog();
    EXPECT_EQ(q101.property.SetShutter(3000), kOk);
    EXPECT_EQ(q101.property.SetShutter(1), kOk);
    // 3000 is limited to 1666, and 2 x 1666 - 2 gives the 3330 in the low bits. For an exposure of
    // 1 the low part is 0, leaving 16384.
    EXPECT_EQ(q101.camera.TimingWrites(), (std::vector<TimingWrite>{{0x8075, 1666u * 16384 + 3330}, {0x8075, 16384}}));
    EXPECT_EQ(q101.property.Record(kSettingShutter).value, 1);
}

// No camera is opened here: the default exposure and the region arithmetic come from the property
// object alone.
TEST(Fx3Ccd, ShutterAndRegionOfEachSensor)
{
    struct Case {
        int type, shutter, mode, width, height;
    };
    // Mode m divides both sides of the sensor by 2 to the power m: model 106 in mode 3 gives 2720
    // / 8 = 340 by 2200 / 8 = 275. In the rows with mode 0 the region set by the caller is
    // expected instead of the listed size.
    const Case cases[] = {
        {108, 1049, 1, 800, 600}, {107, 1, 0, 2720, 2200},  {106, 1, 3, 340, 275},      {105, 1, 2, 816, 618},
        {104, 1, 2, 816, 618},    {102, 1049, 3, 820, 548}, {101, 1049, 0, 4896, 3264},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ModelPtr device = MakeModel(c.type);
        CMirelDeviceProperty* p = device->GetProperty();
        int shutter = 0;
        EXPECT_EQ(p->GetShutter(&shutter), kOk);
        EXPECT_EQ(shutter, c.shutter);
        ASSERT_EQ(p->SetROI(8, 6, 64, 48), kOk);
        ASSERT_EQ(p->SetSubSampleX(c.mode), kOk);
        int x = -1, y = -1, w = -1, h = -1;
        // GetROI reports success as 1, whereas the setters around it return kOk.
        EXPECT_EQ(p->GetROI(&x, &y, &w, &h), 1);
        if (c.mode == 0) {
            EXPECT_EQ(x, 8);
            EXPECT_EQ(w, 64);
            continue;
        }
        // A binned frame covers the whole sensor, so the region set above is not applied and the
        // origin goes back to zero.
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(Fx3Ccd, FullFrameBuffers)
{
    // The sizes fit two bytes for each pixel of a frame enlarged by 128 both ways, raised to a
    // multiple of 8192. For 106, 2 x 2848 x 2328 = 13260288, which is raised to 1619 x 8192 =
    // 13262848.
    const std::pair<int, int> cases[] = {{106, 13262848}, {102, 60358656}};
    for (const auto& [type, bytes] : cases) {
        SCOPED_TRACE(type);
        CSimSablonDriver driver;
        CSimFx3Camera& camera = driver.AddFx3Model(type);
        {
            // Set up already: no table to wait through.
            auto lock = camera.Lock();
            // The flag has to be set before OpenCamera, which decides by it whether to send the
            // table.
            camera.fpga[0xF0] = 1;
        }
        ModelPtr device = MakeModel(type);
        ASSERT_EQ(device->OpenCamera(0), 1);
        ASSERT_EQ(device->PrepareCapture(), 1);
        EXPECT_EQ(device->FrameBufferSize(), bytes);
        EXPECT_TRUE(camera.TimingWrites().empty());
    }
}

TEST(Fx3Ccd, TimingDModelsWithoutACamera)
{
    for (int type : {92, 93, 94, 95}) {
        SCOPED_TRACE(type);
        ModelPtr device = MakeModel(type);
        CMirelDeviceProperty* p = device->GetProperty();
        // The mirror needs an open camera, so it is refused here, while the region below is
        // accepted without one.
        EXPECT_EQ(p->SetHorMirror(1), kFail);
        // The region as stored, with no binning to apply.
        ASSERT_EQ(p->SetROI(10, 20, 100, 200), kOk);
        int x = -1, y = -1, w = -1, h = -1;
        EXPECT_EQ(p->GetROI(&x, &y, &w, &h), 1);
        EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({10, 20, 100, 200}));
    }
}

TEST(Fx3Ccd, TimingDModelQ092)
{
    Fx3OpenModel<CUSB3R5_Q092> m;
    ASSERT_TRUE(m.Open());
    // Q092 runs the program built with false, Q093 the one built with true.
    EXPECT_EQ(m.camera.TimingWrites(), TimingWritesOf(Fx3TimingDInitProgram(false)));
    for (int code : VendorCodes(m.camera))
        EXPECT_NE(code, 0xD0);

    // Unreadable: the caller's variable stays as it was.
    int value = 1234;
    // The refusal here is kNotImpl, where Q108 answers kFail.
    EXPECT_EQ(m.property.GetRegister(5, &value), kNotImpl);
    EXPECT_EQ(value, 1234);

    m.camera.ClearLog();
    EXPECT_EQ(m.property.SetShutter(1), kOk);
    EXPECT_EQ(m.property.SetShutter(5000), kOk);
    EXPECT_EQ(m.property.SetDigitalGlobalGain(2000), kOk);
    // The exposure is limited to 2 to 1252 on this model: 1 becomes 2 and 5000 becomes 1252. The
    // gain goes to address 5 alone, with no second write to an upper half.
    EXPECT_EQ(m.camera.TimingWrites(), (std::vector<TimingWrite>{{0x8003, 2}, {0x8003, 1252}, {5, 1023}}));
    EXPECT_EQ(VendorCodes(m.camera), (std::vector<int>{0x37, 0x37, 0x37}));
    m.camera.sensorWritesFailing = 1;
    EXPECT_EQ(m.property.SetShutter(100), kFail);
    EXPECT_EQ(m.property.Record(kSettingShutter).value, 1252);

    // From here to the end no request may reach the camera: the mirror getters answer 0 by
    // themselves and the half clock is refused. The empty log at the end proves it.
    m.camera.ClearLog();
    int on = 5;
    EXPECT_EQ(m.property.GetHorMirror(&on), kOk);
    EXPECT_EQ(on, 0);
    on = 5;
    EXPECT_EQ(m.property.GetVerMirror(&on), kOk);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(m.property.Record(kSettingVerMirror).value, 0);
    EXPECT_EQ(m.property.SetHalfClock(1), kFail);
    EXPECT_TRUE(m.camera.Log().empty());
}

TEST(Fx3Ccd, TimingDModelQ095StartsReady)
{
    int value = 1234;
    Fx3OpenModel<CUSB3R5_Q095> q095;
    ASSERT_TRUE(q095.Open());
    // Q095 opens without sending any timing write, so there is no program to compare with.
    EXPECT_TRUE(q095.camera.TimingWrites().empty());
    q095.camera.ClearLog();
    EXPECT_EQ(q095.property.SetHalfClock(1), kFail);
    EXPECT_EQ(q095.property.GetRegister(5, &value), kNotImpl);
    EXPECT_TRUE(q095.camera.Log().empty());
}

TEST(Fx3Ccd, TimingDModelQ093Clock)
{
    Fx3OpenModel<CUSB3R5_Q093> m;
    ASSERT_TRUE(m.Open());
    EXPECT_EQ(m.camera.TimingWrites(), TimingWritesOf(Fx3TimingDInitProgram(true)));
    m.camera.ClearLog();
    // 7 is accepted but turned into 0 instead of the nearest permitted value, and that 0 is both
    // stored and written to register 15.
    EXPECT_EQ(m.property.SetHalfClock(7), kOk);
    EXPECT_EQ(m.property.Record(kSettingHalfClock).value, 0);
    EXPECT_EQ(m.property.SetHalfClock(1), kOk);
    EXPECT_EQ(Fx3FpgaWrites(m.camera), (std::vector<Fx3Write>{{15, 0}, {15, 1}}));
    int clock = -1;
    EXPECT_EQ(m.property.GetHalfClock(&clock), kOk);
    EXPECT_EQ(clock, 1);
}

TEST(Fx3Ccd, SensorModelQ094)
{
    Fx3OpenModel<CUSB3R5_Q094> m;
    ASSERT_TRUE(m.Open());
    EXPECT_EQ(m.pauses.Pauses(), std::vector<int>{10});
    EXPECT_EQ(Fx3FpgaWrites(m.camera).back(), Fx3Write(15, 3));
    EXPECT_TRUE(m.camera.TimingWrites().empty());

    m.camera.ClearLog();
    EXPECT_EQ(m.property.SetDigitalGlobalGain(2000), kOk);
    EXPECT_EQ(m.property.SetShutter(5000), kOk);
    // On this model both settings go to sensor registers: the gain limited to 1023 in register 4,
    // the exposure of 5000 limited to 524 in 0x9A.
    EXPECT_EQ(m.SensorWrites(), (std::vector<Fx3Write>{{4, 1023}, {0x9A, 524}}));
    // The camera never confirms a write: the record follows the caller.
    m.camera.sensorWritesFailing = 1;
    EXPECT_EQ(m.property.SetShutter(100), kOk);
    EXPECT_EQ(m.property.Record(kSettingShutter).value, 100);

    m.camera.ClearLog();
    int on = -1;
    EXPECT_EQ(m.property.GetHorMirror(&on), kOk);
    EXPECT_EQ(on, 0);
    on = -1;
    EXPECT_EQ(m.property.GetVerMirror(&on), kOk);
    EXPECT_EQ(on, 0);
    // Setting the vertical mirror and the half clock succeeds without a request, as the empty log
    // shows.
    EXPECT_EQ(m.property.SetVerMirror(1), kOk);
    EXPECT_EQ(m.property.SetHalfClock(1), kOk);
    EXPECT_TRUE(m.camera.Log().empty());
    // The trigger register is written though the record is unsupported.
    EXPECT_EQ(m.property.SetExtTrigger(1), kNotImpl);
    EXPECT_EQ(Fx3FpgaWrites(m.camera), (std::vector<Fx3Write>{{0x24, 1}}));
}

TEST(Fx3Ccd, DeliverTheTestPicture)
{
    // The step is the distance between the sensor pixels that make up the delivered picture, 2 to
    // the power of the mode: mode 3 takes steps of 8, so the 4896 x 3264 of model 101 becomes 612
    // x 408.
    struct Case {
        int type, mode, width, height, step;
    };
    const Case cases[] = {
        {108, 0, 1600, 1200, 1}, {108, 1, 800, 600, 2}, {105, 2, 816, 618, 4},
        {101, 3, 612, 408, 8},   {94, 0, 656, 494, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CSimSablonDriver driver;
        driver.AddFx3Model(c.type);
        ModelPtr device = MakeModel(c.type);
        CPauseRecorder pauses;
        ASSERT_EQ(device->OpenCamera(0), 1);
        CMirelDeviceProperty* p = device->GetProperty();
        ASSERT_EQ(p->SetOutputFormat(0), kOk);
        if (c.mode) {
            ASSERT_EQ(p->SetSubSampleX(c.mode), kOk);
        }
        // The expected window starts at (0, 0) because no region is set, and a binned frame covers
        // the whole sensor anyway.
        PlayAndCheck(
            *device, [&] { return SimTestPictureWindow(0, 0, c.width, c.height, c.step, false); }, 2, 0);
    }
}
