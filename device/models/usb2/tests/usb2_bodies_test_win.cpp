// The shared USB 2 bodies through a model made for the test.
#include <gtest/gtest.h>

#include <windows.h>

#include <utility>
#include <vector>

#include "device/core/MirelModels.h"
#include "device/models/usb2/MirelUsb2Bodies.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"

using namespace mirel;

namespace {

// The smallest model that can be opened: one analog gain record and no start-up writes, so the
// traffic a test sees comes from its own calls.
class CBodiesModel : public CMirelDeviceImplUSB {
public:
    class CPropertyImpl : public CUsb2ShadowRegisters<CUsb2AnalogGainSteps<CMirelDevicePropertyImplUSB>> {
    public:
        CPropertyImpl() { m_records[kSettingAnalogGlobalGain] = {0, 4, 0, 0, 1, 0}; }
        int InitSensorRegisters() override { return 1; }
    };
    ~CBodiesModel() override
    {
        // Stopped and closed here, while m_property and this class's overrides still exist; by the
        // time the base destructor runs both are gone.
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 18; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"SablonBodies"; }

    CPropertyImpl m_property;
};

// The order of the members matters: the camera is a reference obtained from the driver, and the
// device, declared last, is destroyed first, while both are still there. The camera is added under
// the name the model's GetDriverName returns.
struct Fixture {
    CSimSablonDriver driver;
    CSimUsbCamera& camera = driver.AddUsbCamera(L"SablonBodies", 0, 64, 8, false);
    CBodiesModel device;

    std::vector<std::vector<uint8_t>> Writes()
    {
        std::vector<std::vector<uint8_t>> out;
        // Code 4 is a register write: address, then the value's high and low byte. Value 7 in
        // register 8 comes out as {8, 0, 7}.
        for (const auto& p : camera.Commands())
            if (p[0] == 4)
                out.push_back({p[1], p[2], p[3]});
        return out;
    }
};

}  // namespace

TEST(Usb2Bodies, AnalogGainStepsAndTheirRegisterValue)
{
    Fixture f;
    ASSERT_EQ(f.device.OpenCamera(0), 1);
    CMirelDeviceProperty* p = f.device.GetProperty();
    f.camera.ClearLog();
    EXPECT_EQ(p->SetAnalogGlobalGain(5), kInvalidArg);
    EXPECT_EQ(p->SetAnalogGlobalGain(-1), kInvalidArg);
    EXPECT_TRUE(f.Writes().empty());

    // Steps 0 to 3 are written as they are, but step 4 is written as 7. The getter must answer the
    // step and not the register's value, so 4 has to come back as 4.
    struct Case {
        int step, written;
    } cases[] = {{0, 0}, {3, 3}, {4, 7}, {1, 1}};
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison also proves that a step costs exactly one
        // write.
        f.camera.ClearLog();
        EXPECT_EQ(p->SetAnalogGlobalGain(c.step), kOk);
        const std::vector<std::vector<uint8_t>> expected = {{8, 0, static_cast<uint8_t>(c.written)}};
        EXPECT_EQ(f.Writes(), expected);
        int step = -1;
        EXPECT_EQ(p->GetAnalogGlobalGain(&step), kOk);
        EXPECT_EQ(step, c.step);
    }
}

TEST(Usb2Bodies, ShadowAnswersReadsWithoutTraffic)
{
    Fixture f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    int value = -1;
    EXPECT_EQ(p->GetRegister(256, &value), kFail);  // no device yet
    ASSERT_EQ(f.device.OpenCamera(0), 1);
    EXPECT_EQ(p->SetRegister(256, 0x1234), kOk);
    EXPECT_EQ(p->SetRegister(191, 0x0042), kOk);
    f.camera.ClearLog();
    // Both edges of the gap from 192 to 255 and the first address past either end are refused. The
    // neighbours 191, 256 and 1023 answer below, and 1023, which the test has not written, answers
    // 0.
    for (int address : {200, 192, 255, 1024, -1})
        EXPECT_EQ(p->GetRegister(address, &value), kNotImpl) << address;
    EXPECT_EQ(p->GetRegister(256, &value), kOk);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(p->GetRegister(191, &value), kOk);
    EXPECT_EQ(value, 0x42);
    EXPECT_EQ(p->GetRegister(1023, &value), kOk);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(f.camera.Commands().empty());
}

namespace {

// Puts the property body under test beneath a model with a trigger and a digital gain record. The
// body is a template parameter, so its members have to be reached through this->.
template <class Property>
class CTriggerModel : public CMirelDeviceImplUSB {
public:
    class CPropertyImpl : public Property {
    public:
        CPropertyImpl()
        {
            this->m_records[kSettingExtTrigger] = {0, 1, 0, 1, 0, 0};
            this->m_records[kSettingDigitalGlobalGain] = {0, 127, 14, 33, 0, 0};
        }
        int InitSensorRegisters() override { return 1; }
        // Gives write access to a record, so that a test can set limits of its own before it opens
        // the device.
        MirelSettingRecord& Rec(int id) { return this->m_records[id]; }
    };
    ~CTriggerModel() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 18; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"SablonBodies"; }

    CPropertyImpl m_property;
};

template <class Model>
struct TriggerFixture {
    CSimSablonDriver driver;
    CSimUsbCamera& camera = driver.AddUsbCamera(L"SablonBodies", 0, 64, 8, false);
    Model device;
};

}  // namespace

TEST(Usb2Bodies, RecordGettersAnswerEvenUnsupported)
{
    // No driver or camera exists here, so the answers can come only from the records: their fourth
    // numbers, 1 and 33.
    CTriggerModel<CUsb2RecordTrigger<CUsb2RecordGain<CMirelDevicePropertyImplUSB>>> device;
    int value = -1;
    EXPECT_EQ(device.GetProperty()->GetExtTrigger(&value), kOk);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(device.GetProperty()->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 33);
}

TEST(Usb2Bodies, TriggerFromTheIoLinesAndFromRegister30)
{
    {
        TriggerFixture<CTriggerModel<CUsb2IoTrigger<CMirelDevicePropertyImplUSB>>> f;
        CMirelDeviceProperty* p = f.device.GetProperty();
        int mode = -1;
        EXPECT_EQ(p->GetExtTrigger(&mode), kFail);  // no device
        ASSERT_EQ(f.device.OpenCamera(0), 1);
        // Bit 4 alone decides: 0x08 leaves it clear and gives 0, while 0x1F has it set among
        // others and gives 1. Each read also updates the record.
        for (auto [lines, expected] : {std::pair<uint8_t, int>{0x10, 1}, {0x08, 0}, {0x1F, 1}}) {
            {
                // The lock ends with this block, before the getter goes to the camera.
                auto lock = f.camera.Lock();
                f.camera.ioLines = lines;
            }
            EXPECT_EQ(p->GetExtTrigger(&mode), kOk);
            EXPECT_EQ(mode, expected) << int(lines);
            EXPECT_EQ(f.device.m_property.Record(kSettingExtTrigger).value, expected);
        }
    }
    {
        TriggerFixture<CTriggerModel<CUsb2RegisterTrigger<CMirelDevicePropertyImplUSB>>> f;
        ASSERT_EQ(f.device.OpenCamera(0), 1);
        CMirelDeviceProperty* p = f.device.GetProperty();
        {
            auto lock = f.camera.Lock();
            // Bit 8 of register 30 reads as trigger mode 1.
            f.camera.sensor[30] = 0x0100;
        }
        int mode = -1;
        EXPECT_EQ(p->GetExtTrigger(&mode), kOk);
        EXPECT_EQ(mode, 1);
        // The earlier read succeeded, so the failure that follows comes from the closed handle and
        // shows that no remembered mode is given out.
        f.device.m_property.CloseDriverHandle();
        EXPECT_EQ(p->GetExtTrigger(&mode), kFail);
    }
}

namespace {

// Register reads that fail with a code of their own.
template <class Base>
class CFailingReads : public Base {
public:
    HRESULT GetRegister(int address, int* value) override
    {
        return readCode != mirel::kOk ? readCode : Base::GetRegister(address, value);
    }
    HRESULT readCode = mirel::kOk;
};

}  // namespace

TEST(Usb2Bodies, FailedTriggerReadAnswersPerBody)
{
    // The register-30 getter that answers E_FAIL, and the one that passes the
    // read's own code on.
    TriggerFixture<CTriggerModel<CUsb2RegisterTrigger<CFailingReads<CMirelDevicePropertyImplUSB>, false>>> failing;
    TriggerFixture<CTriggerModel<CUsb2RegisterTrigger<CFailingReads<CMirelDevicePropertyImplUSB>, true>>> passing;
    ASSERT_EQ(failing.device.OpenCamera(0), 1);
    ASSERT_EQ(passing.device.OpenCamera(0), 1);
    // Set after opening, so the opening is not disturbed. The code differs from kFail, which is
    // what tells the two bodies apart.
    failing.device.m_property.readCode = kNotImpl;
    passing.device.m_property.readCode = kNotImpl;
    int mode = 7;
    EXPECT_EQ(failing.device.GetProperty()->GetExtTrigger(&mode), kFail);
    EXPECT_EQ(passing.device.GetProperty()->GetExtTrigger(&mode), kNotImpl);
    // A failed read must leave both the caller's variable and the record as they were.
    EXPECT_EQ(mode, 7);
    EXPECT_EQ(failing.device.m_property.Record(kSettingExtTrigger).value, 1);
}

TEST(Usb2Bodies, ShutterRefusedBeforeItIsCut)
{
    // A model whose exposure starts above zero: the value beyond the record
    // never reaches register 9, in either direction.
    TriggerFixture<CTriggerModel<CUsb2Shutter14<CMirelDevicePropertyImplUSB>>> f;
    f.device.m_property.Rec(kSettingShutter) = {2, 0x3FFF, 100, 100, 1, 0};
    ASSERT_EQ(f.device.OpenCamera(0), 1);
    CMirelDeviceProperty* p = f.device.GetProperty();
    f.camera.ClearLog();
    // 0x4005 cut to 14 bits is 5, and -1 is 0x3FFF; both lie inside 2 to 0x3FFF and would pass if
    // the cut came before the check. 1 is just below the minimum.
    for (int refused : {1, 0x4005, -1})
        EXPECT_EQ(p->SetShutter(refused), kInvalidArg) << refused;
    EXPECT_TRUE(f.camera.Commands().empty());
    int value = -1;
    EXPECT_EQ(p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(p->SetShutter(0x3FFF), kOk);
    // Declared after the fixture, so the lock is released before the device closes.
    auto lock = f.camera.Lock();
    EXPECT_EQ(f.camera.sensor[9], 0x3FFF);
}
