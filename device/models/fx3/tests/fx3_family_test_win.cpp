// What every FX3 model shares, through a model of the family's pattern with
// a 1600 x 1200 sensor: the reported region, the capture set-up, register
// accesses on connections of their own, the checks before a camera is
// open and the repeated-frame check of each camera.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "Fx3ModelFixture.h"
#include "device/core/MirelModels.h"

using namespace mirel;

namespace {

// A model of the family as the model classes build it.
class CFx3TestModel : public CFx3ModelDevice {
public:
    class CPropertyImpl : public CFx3Mirror32<CFx3SensorBProperty> {
    public:
        CPropertyImpl() : CFx3Mirror32<CFx3SensorBProperty>(1600, 1200)
        {
            m_records[kSettingRegionWidth] = {4, 1600, 1600, 1600, 1, 0};
            m_records[kSettingRegionHeight] = {3, 1200, 1200, 1200, 1, 0};
            m_records[kSettingSubSampleX] = {0, 5, 0, 0, 1, 0};
            m_records[kSettingHorMirror].supported = 1;
            m_records[kSettingVerMirror].supported = 1;
            m_records[kSettingExtTrigger] = {0, 1, 0, 0, 1, 0};
            m_records[kSettingHalfClock] = {0, 5, 2, 0, 1, 0};
            m_baseBayerType = 3;
        }
        int InitSensorRegisters() override { return 1; }
        MirelSettingRecord& Rec(int id) { return m_records[id]; }
    };

    ~CFx3TestModel() override
    {
        Stop();
        CloseDevice();
    }
    // The camera of Q089 stands in: the same register space.
    int GetCameraType() override { return 89; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"Fx3TestModel"; }

protected:
    CFx3ModelProperty& ModelProperty() override { return m_property; }

    CPropertyImpl m_property;
};

using Fixture = Fx3OpenModel<CFx3TestModel>;

}  // namespace

TEST(Fx3Family, RegionOfBinnedFrames)
{
    Fixture m;
    struct Case {
        int mode;
        int x, y, w, h;
    };
    const Case cases[] = {
        {2, 0, 0, 400, 300}, {0, 8, 6, 640, 480}, {5, 0, 0, 1600, 1200}, {1, 0, 0, 800, 600}, {3, 0, 0, 200, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        m.property.SetROI(8, 6, 640, 480);
        m.property.Rec(kSettingSubSampleX).value = c.mode;
        int x = -1, y = -1, w = -1, h = -1;
        EXPECT_EQ(m.property.GetROI(&x, &y, &w, &h), 1);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        // Binned or not, the records keep the undivided sizes.
        EXPECT_EQ(m.property.Record(kSettingRegionWidth).value, c.mode > 0 ? 1600 : 640);
        EXPECT_EQ(m.property.Record(kSettingRegionHeight).value, c.mode > 0 ? 1200 : 480);
    }
}

TEST(Fx3Family, CaptureSetUpSizesBuffersAndTellsTheFpga)
{
    Fixture m;
    ASSERT_TRUE(m.Open());
    m.camera.ClearLog();
    ASSERT_EQ(m.device.PrepareCapture(), 1);
    EXPECT_EQ(m.device.FrameBufferSize(), 4595712);
    const std::vector<Fx3Write> expected = {
        {0x3C, 1},    {0x44, 0x40}, {0x45, 0x06}, {0x40, 0xB0}, {0x41, 0x04}, {0x48, 0x22}, {0x49, 0x22},
        {0x4C, 0x22}, {0x4D, 0x22}, {0x48, 0},    {0x49, 0},    {0x4C, 0},    {0x4D, 0},
    };
    EXPECT_EQ(Fx3FpgaWrites(m.camera), expected);
    // A binned frame: the FPGA hears the divided sizes.
    m.property.Rec(kSettingSubSampleX).value = 2;
    m.camera.ClearLog();
    ASSERT_EQ(m.device.PrepareCapture(), 1);
    const std::vector<Fx3Write> writes = Fx3FpgaWrites(m.camera);
    ASSERT_GE(writes.size(), 5u);
    EXPECT_EQ(writes[1], Fx3Write(0x44, 400 & 0xFF));
    EXPECT_EQ(writes[3], Fx3Write(0x40, 300 & 0xFF));
    EXPECT_EQ(m.device.FrameBufferSize(), 458752);  // 2 x 528 x 428 raised
}

TEST(Fx3Family, EveryRegisterAccessHasAConnectionOfItsOwn)
{
    Fixture m;
    ASSERT_TRUE(m.Open());
    const int opens = m.camera.Opens();
    EXPECT_EQ(m.property.SetRegister(0x35, 0x1234), kOk);
    int value = 0;
    EXPECT_EQ(m.property.GetRegister(0x35, &value), kOk);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(m.Sensor(0x35), 0x1234);
    EXPECT_EQ(m.camera.Opens(), opens + 2);
    EXPECT_EQ(m.driver.OpenHandles(), 0);

    // Gone from the bus: one try, no request reaches a camera.
    {
        auto lock = m.camera.Lock();
        m.camera.present = false;
    }
    m.camera.ClearLog();
    EXPECT_EQ(m.property.SetRegister(0x35, 1), kFail);
    EXPECT_EQ(m.property.GetRegister(0x35, &value), kFail);
    EXPECT_EQ(m.property.SetFpgaRegister(0x24, 1), kFail);
    EXPECT_TRUE(m.camera.Log().empty());
    EXPECT_EQ(m.camera.Opens(), opens + 2);
}

TEST(Fx3Family, ClockAndTriggerNeedAnOpenCamera)
{
    Fixture m;
    int value = 7;
    EXPECT_EQ(m.property.SetHalfClock(1), kFail);
    EXPECT_EQ(m.property.GetHalfClock(&value), kFail);
    EXPECT_EQ(m.property.SetExtTrigger(1), kFail);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(m.property.Record(kSettingExtTrigger).value, 0);
    EXPECT_TRUE(m.camera.Log().empty());

    ASSERT_TRUE(m.Open());
    m.camera.ClearLog();
    EXPECT_EQ(m.property.SetExtTrigger(1), kOk);
    EXPECT_EQ(m.property.SetExtTrigger(0), kOk);
    EXPECT_EQ(Fx3FpgaWrites(m.camera), (std::vector<Fx3Write>{{0x24, 1}, {0x24, 0}}));
    EXPECT_EQ(m.property.SetHalfClock(4), kOk);
    EXPECT_EQ(m.property.GetHalfClock(&value), kOk);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(m.property.GetExtTrigger(&value), kOk);
    EXPECT_EQ(value, 0);
}

TEST(Fx3Family, MirrorsOnRegister32SetTheBayerPhase)
{
    Fixture m;
    ASSERT_TRUE(m.Open());
    m.SetSensor(32, 0x1234);
    EXPECT_EQ(m.property.SetVerMirror(1), kOk);
    EXPECT_EQ(m.Sensor(32), 0x9234);
    int phase = -1;
    m.property.GetBayerMode(&phase);
    EXPECT_EQ(phase, 2);  // base 3, even height: the row phase flips
    EXPECT_EQ(m.property.SetHorMirror(1), kOk);
    EXPECT_EQ(m.Sensor(32), 0xD234);
    m.property.GetBayerMode(&phase);
    EXPECT_EQ(phase, 0);
    EXPECT_EQ(m.property.SetVerMirror(0), kOk);
    EXPECT_EQ(m.Sensor(32), 0x5234);

    // The getters believe the sensor and correct the records.
    m.SetSensor(32, 0x8000);
    int on = -1;
    EXPECT_EQ(m.property.GetHorMirror(&on), kOk);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(m.property.Record(kSettingHorMirror).value, 0);
    EXPECT_EQ(m.property.GetVerMirror(&on), kOk);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(m.property.Record(kSettingVerMirror).value, 1);
}

TEST(Fx3Family, RepeatedFrameNumbersAreEachCamerasOwn)
{
    CSimSablonDriver driver;
    CSimFx3Camera& first = driver.AddFx3Model(89);
    CSimFx3Camera& second = driver.AddFx3Model(89);
    CFx3TestModel a, b;
    ASSERT_EQ(a.OpenCamera(0), 1);
    ASSERT_EQ(b.OpenCamera(1), 1);
    a.GetProperty()->SetROI(0, 0, 64, 48);
    b.GetProperty()->SetROI(0, 0, 64, 48);
    ASSERT_EQ(a.PrepareCapture(), 1);
    ASSERT_EQ(b.PrepareCapture(), 1);
    std::vector<uint8_t> buffer(static_cast<size_t>(a.FrameBufferSize()));
    // Both counters run in step: each camera's frames count as new.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(a.ReadFrame(buffer.data()), 1) << round;
        EXPECT_EQ(b.ReadFrame(buffer.data()), 1) << round;
    }
    // Only the camera that repeats its number loses that frame.
    first.repeatFrameNumber = true;
    EXPECT_EQ(a.ReadFrame(buffer.data()), 0);
    EXPECT_EQ(b.ReadFrame(buffer.data()), 1);
    EXPECT_EQ(a.ReadFrame(buffer.data()), 1);
    second.repeatFrameNumber = true;
    EXPECT_EQ(b.ReadFrame(buffer.data()), 0);
}
