// Q090 and Q091 against their simulated cameras: 16-bit registers with
// 16-bit values, the window with binning in the sensor, the mirrors and the
// initialisation tables.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <vector>

#include "Fx3ModelFixture.h"
#include "device/models/fx3/MirelFx3Sensor16.h"
#include "device/core/MirelModels.h"
#include "device/core/tests/UsbTestModels.h"

using namespace mirel;

namespace {

using Q090 = Fx3OpenModel<CUSB3R5_Q090>;
using Q091 = Fx3OpenModel<CUSB3R5_Q091>;

// The window registers the last capture set-up wrote, by address.
std::map<int, int> WindowWrites(const std::vector<Fx3Write>& writes)
{
    // Assigning through the index lets a later write replace an earlier one to the same address,
    // which leaves the value the sensor ends up with. The order of the writes is lost, so the test
    // checks that on the vector itself.
    std::map<int, int> last;
    for (const Fx3Write& w : writes)
        last[w.first] = w.second;
    return last;
}

}  // namespace

// Opens the camera, sets region and binning, and compares what PrepareCapture sends to the sensor
// and to the FPGA. The sensor gets the full area plus the binned output size, the FPGA only the
// output size.
TEST(Fx3Sensor16, WindowOfQ090AndQ091)
{
    struct Case {
        int type, x, y, width, height, binning;
        std::map<int, int> registers;
        int fpgaLine, fpgaHeight;
    };
    // The expected registers follow the window arithmetic: x 16 becomes column 16 + 24 = 40, a
    // line of 1024 + 312 is raised to 2760, and 768 rows need a frame of 911. Addresses left out
    // of a case are not compared.
    const Case cases[] = {
        {90,
         0,
         0,
         4608,
         3288,
         0,
         {{0x344, 24},
          {0x348, 4631},
          {0x346, 4},
          {0x34A, 3291},
          {0x34C, 4608},
          {0x34E, 3288},
          {0x342, 4920},
          {0x340, 3431}},
         4608,
         3288},
        {91,
         0,
         0,
         3856,
         2764,
         1,
         {{0x344, 24},
          {0x348, 3879},
          {0x346, 4},
          {0x34A, 2767},
          {0x34C, 1928},
          {0x34E, 1382},
          {0x342, 2240},
          {0x340, 1525}},
         1928,
         1382},
        {90, 16, 8, 1024, 768, 0, {{0x344, 40}, {0x34C, 1024}, {0x342, 2760}, {0x340, 911}}, 1024, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CSimSablonDriver driver;
        CSimFx3Camera& camera = driver.AddFx3Model(c.type);
        // The two models are separate classes, so the test holds them through their common base.
        // The device is declared after the driver and is therefore destroyed first, while the
        // simulated camera still exists.
        std::unique_ptr<CFx3ModelDevice> device;
        if (c.type == 90)
            device = std::make_unique<CUSB3R5_Q090>();
        else
            device = std::make_unique<CUSB3R5_Q091>();
        ASSERT_EQ(device->OpenCamera(0), 1);
        CMirelDeviceProperty* p = device->GetProperty();
        ASSERT_EQ(p->SetROI(c.x, c.y, c.width, c.height), kOk);
        ASSERT_EQ(p->SetSubSampleX(c.binning), kOk);
        // Drops the writes made by opening and by the setters, so that the count of 16 belongs to
        // PrepareCapture alone.
        camera.ClearLog();
        ASSERT_EQ(device->PrepareCapture(), 1);
        const std::vector<Fx3Write> writes = camera.SensorWrites();
        ASSERT_EQ(writes.size(), 16u);
        // The window registers lie between a 1 and a 0 written to 0x0104, and the read mode
        // follows after the release. The order matters here, so these positions are checked in the
        // vector and not in the map.
        EXPECT_EQ(writes.front(), Fx3Write(0x0104, 1));
        EXPECT_EQ(writes[14], Fx3Write(0x0104, 0));
        EXPECT_EQ(writes[15].first, 0x3040);
        const std::map<int, int> last = WindowWrites(writes);
        for (const auto& [address, value] : c.registers)
            EXPECT_EQ(last.at(address), value) << std::hex << address;
        // Width and height go out as a low and a high byte: 4608 is 0x1200, so 0x44 receives 0 and
        // 0x45 receives 0x12. The size is asserted first because the next lines index up to 4.
        const std::vector<Fx3Write> fpga = Fx3FpgaWrites(camera);
        ASSERT_GE(fpga.size(), 5u);
        EXPECT_EQ(fpga[1], Fx3Write(0x44, c.fpgaLine & 0xFF));
        EXPECT_EQ(fpga[2], Fx3Write(0x45, c.fpgaLine >> 8));
        EXPECT_EQ(fpga[3], Fx3Write(0x40, c.fpgaHeight & 0xFF));
        EXPECT_EQ(fpga[4], Fx3Write(0x41, c.fpgaHeight >> 8));
    }
}

// Values outside the range are clamped and the call still succeeds; the record keeps the clamped
// value, not the requested one.
TEST(Fx3Sensor16, GainExposureAndMirrors)
{
    Q090 m;
    ASSERT_TRUE(m.Open());
    int value = -1;
    EXPECT_EQ(m.property.GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 32);
    m.camera.ClearLog();
    EXPECT_EQ(m.property.SetDigitalGlobalGain(200), kOk);
    EXPECT_EQ(m.property.SetShutter(0), kOk);
    // The gain of 200 becomes 127 and is written as 0x1100 + 0x7F, while reading it back gives the
    // plain number without the upper bits. A shutter of 0 is raised to 1.
    EXPECT_EQ(m.SensorWrites(), (std::vector<Fx3Write>{{0x305E, 0x117F}, {0x3012, 1}}));
    EXPECT_EQ(m.property.Record(kSettingDigitalGlobalGain).value, 127);

    // Flips: horizontal never, vertical in the read mode; both read back
    // from the flip status, also where the record is unsupported.
    m.camera.ClearLog();
    // The refusal comes before any transfer, which is why the whole log must be empty and not just
    // the list of writes.
    EXPECT_EQ(m.property.SetHorMirror(1), kFail);
    EXPECT_TRUE(m.camera.Log().empty());
    EXPECT_EQ(m.property.SetVerMirror(1), kOk);
    // The vertical flip is bit 15 of the read mode, and bit 14 has to survive both switching on
    // and switching off.
    EXPECT_EQ(m.Sensor(0x3040), 0xC000);
    EXPECT_EQ(m.property.SetVerMirror(0), kOk);
    EXPECT_EQ(m.Sensor(0x3040), 0x4000);
    // The status is planted by hand, so a horizontal 1 can only come from reading the register:
    // the setter has just refused it. The getter also copies what it reads into the record.
    m.SetSensor(0x0100, 0x0001);
    int on = -1;
    EXPECT_EQ(m.property.GetHorMirror(&on), kOk);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(m.property.Record(kSettingHorMirror).value, 1);
    EXPECT_EQ(m.property.GetVerMirror(&on), kOk);
    EXPECT_EQ(on, 0);

    Q091 q091;
    ASSERT_TRUE(q091.Open());
    EXPECT_EQ(q091.property.SetHorMirror(0), kFail);
    // The clock is a stored value only.
    q091.camera.ClearLog();
    EXPECT_EQ(q091.property.SetHalfClock(3), kOk);
    EXPECT_TRUE(q091.camera.Log().empty());
}

TEST(Fx3Sensor16, InitialisationTables)
{
    // The log is not cleared after opening, so it holds the complete initialiser. The count, a few
    // positions and the last write are compared, which catches a lost or shifted entry without
    // repeating the table.
    Q090 q090;
    ASSERT_TRUE(q090.Open());
    const std::vector<Fx3Write> writes = q090.SensorWrites();
    ASSERT_EQ(writes.size(), 274u);
    EXPECT_EQ(writes[0], Fx3Write(0x301A, 1));
    EXPECT_EQ(writes[24], Fx3Write(0x3D00, 0x0439));
    EXPECT_EQ(writes[29], Fx3Write(0x3D0A, 0x770A));
    EXPECT_EQ(writes[253], Fx3Write(0x3ECA, 0));
    EXPECT_EQ(writes.back(), Fx3Write(0x3070, 0));
    EXPECT_EQ(q090.pauses.Pauses(), std::vector<int>{10});

    // Q091 keeps the other bits of its control register.
    Q091 q091;
    // Must be set before Open, which reads the register and writes it back with bits 0 and 8
    // added: 0x0420 becomes 0x0521.
    q091.SetSensor(0x3016, 0x0420);
    ASSERT_TRUE(q091.Open());
    const std::vector<Fx3Write> q091Writes = q091.SensorWrites();
    ASSERT_EQ(q091Writes.size(), 31u);
    EXPECT_EQ(q091Writes[7], Fx3Write(0x3016, 0x0521));
    EXPECT_EQ(q091Writes.back(), Fx3Write(0x3070, 4));
}

// The blocks end the first camera's life before the second is created.
TEST(Fx3Sensor16, DeliverTheTestPicture)
{
    {
        Q090 m;
        ASSERT_TRUE(m.Open());
        CMirelDeviceProperty* p = m.device.GetProperty();
        ASSERT_EQ(p->SetOutputFormat(0), kOk);
        ASSERT_EQ(p->SetROI(40, 20, 128, 64), kOk);
        // The picture takes the row before the column, so the region at x 40, y 20 appears here as
        // 20, 40.
        PlayAndCheck(
            m.device, [] { return SimTestPictureWindow(20, 40, 128, 64, 1, false); }, 2, 0);
    }
    {
        // Binned by four: the whole sensor, every fourth row and column.
        Q091 m;
        ASSERT_TRUE(m.Open());
        CMirelDeviceProperty* p = m.device.GetProperty();
        ASSERT_EQ(p->SetOutputFormat(0), kOk);
        // Mode 2 divides by four, and 3856 x 2764 then leaves the 964 x 691 pixels expected below.
        ASSERT_EQ(p->SetSubSampleX(2), kOk);
        PlayAndCheck(
            m.device, [] { return SimTestPictureWindow(0, 0, 964, 691, 4, false); }, 2, 0);
    }
}
