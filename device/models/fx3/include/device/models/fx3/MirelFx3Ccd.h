#pragma once
// The FX3 models with CCD sensors behind a timing generator.
//
// Seven of them (Q101, Q102, Q104-Q108) share the two-half timing generator
// of request 0xD0, a long initialisation table run once per power-up and
// guarded by FPGA register 0xF0, gain in both halves and exposure in one
// word. Q092, Q093 and Q095 reach a timing generator through request 0x37;
// Q094 has 16-bit sensor registers. None of them has a window of its own:
// the FPGA cuts the frame, and a binned frame is always the whole sensor.

#include "Fx3CcdTables.h"
#include "device/models/common/MirelCcdBodies.h"
#include "MirelFx3Family.h"
#include "MirelFx3Sensor16.h"

// What tells one CCD model from another.
struct Fx3CcdModel {
    int type;
    const wchar_t* driver;
    int width;
    int height;
    int basePhase;
    int shutterMax;
    int shutterDefault;
    int gainDefault;
    mirel::Fx3CcdTable table;  // of the two-half models; the others ignore it
};

// Registers of the two-half timing generator: bit 15 of an address picks
// the half, values are 32 bits wide, and nothing can be read back.
class CFx3TimingProperty : public CFx3ModelProperty {
public:
    using CFx3ModelProperty::CFx3ModelProperty;

    HRESULT SetRegister(int address, int value) override;
    HRESULT GetRegister(int, int*) override { return mirel::kFail; }
};

// Q101, Q102 and Q104-Q108. The mirrors need a register read and so fail.
class CFx3CcdProperty : public CFx3Mirror32<CFx3TimingProperty> {
public:
    explicit CFx3CcdProperty(const Fx3CcdModel& model);

    HRESULT SetExtTrigger(int on) override;
    HRESULT SetDigitalGlobalGain(int gain) override;
    HRESULT SetShutter(int lines) override;
    // Runs the model's table only when the camera has not been set up
    // since it was powered; always succeeds.
    int InitSensorRegisters() override;

private:
    mirel::Fx3CcdTable m_table;
};

// The region as stored, never binned; answers S_FALSE.
template <class Base>
class CFx3PlainROI : public Base {
public:
    using Base::Base;

    HRESULT GetROI(int* x, int* y, int* w, int* h) override
    {
        *x = this->m_records[kSettingRegionX].value;
        *y = this->m_records[kSettingRegionY].value;
        *w = this->m_records[kSettingRegionWidth].value;
        *h = this->m_records[kSettingRegionHeight].value;
        return 1;
    }
};

// Q092, Q093 and Q095: the timing generator behind request 0x37, gain in
// register 5 and exposure in 0x8003.
class CFx3TimingDProperty : public CCcdCheckedGainShutter<CCcdRecordClock<CFx3PlainROI<CFx3ModelProperty>>, 5, 0x8003> {
public:
    explicit CFx3TimingDProperty(const Fx3CcdModel& model);

    HRESULT SetRegister(int address, int value) override;
    // The timing generator cannot be read: E_NOTIMPL, the variable left
    // alone.
    HRESULT GetRegister(int, int*) override { return mirel::kNotImpl; }
    HRESULT SetHorMirror(int) override { return mirel::kFail; }
    // The flip status cannot be read back either: both getters report no
    // flip and clear their record.
    HRESULT GetHorMirror(int* on) override { return NotFlipped(kSettingHorMirror, on); }
    HRESULT SetVerMirror(int on) override { return CMirelDevicePropertyImpl::SetVerMirror(on); }
    HRESULT GetVerMirror(int* on) override { return NotFlipped(kSettingVerMirror, on); }
    HRESULT SetHalfClock(int) override { return mirel::kFail; }
    int InitSensorRegisters() override;

private:
    HRESULT NotFlipped(int id, int* on);

    int m_type;
};

// Q093 has two pixel clocks.
class CFx3Q093Property : public CCcdFpgaClock<CFx3TimingDProperty> {
public:
    explicit CFx3Q093Property(const Fx3CcdModel& model);
};

// Q094: 656 x 494 with 16-bit sensor registers; gain and exposure are
// stored whatever their writes answered, and the mirror getters report
// their records.
class CFx3Q094Property : public CCcdBlindGainShutter<CCcdRecordClock<CFx3PlainROI<CFx3SensorCProperty>>, 4, 0x9A> {
public:
    explicit CFx3Q094Property(const Fx3CcdModel& model);

    HRESULT SetHorMirror(int) override { return mirel::kFail; }
    HRESULT GetHorMirror(int* on) override { return Report(on, m_records[kSettingHorMirror].value); }
    HRESULT SetVerMirror(int) override { return mirel::kOk; }
    HRESULT GetVerMirror(int* on) override { return Report(on, m_records[kSettingVerMirror].value); }
    HRESULT SetHalfClock(int) override { return mirel::kOk; }
    int InitSensorRegisters() override;
};

// A CCD model's device: the capture set-up sizes the frame from the region
// alone.
template <class Property>
class CFx3CcdDevice : public CFx3ModelDevice {
public:
    using CPropertyImpl = Property;

    explicit CFx3CcdDevice(const Fx3CcdModel& model) : m_model(model), m_property(model) {}
    ~CFx3CcdDevice() override
    {
        Stop();
        CloseDevice();
    }

    int GetCameraType() override { return m_model.type; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return m_model.driver; }

protected:
    CFx3ModelProperty& ModelProperty() override { return m_property; }

    const Fx3CcdModel& m_model;
    Property m_property;
};

class CUSB3R5_Q092 : public CFx3CcdDevice<CFx3TimingDProperty> {
public:
    CUSB3R5_Q092();
};

class CUSB3R5_Q093 : public CFx3CcdDevice<CFx3Q093Property> {
public:
    CUSB3R5_Q093();
};

class CUSB3R5_Q094 : public CFx3CcdDevice<CFx3Q094Property> {
public:
    CUSB3R5_Q094();
};

class CUSB3R5_Q095 : public CFx3CcdDevice<CFx3TimingDProperty> {
public:
    CUSB3R5_Q095();
};

class CUSB3R5_Q101 : public CFx3CcdDevice<CFx3CcdProperty> {
public:
    CUSB3R5_Q101();
};

class CUSB3R5_Q102 : public CFx3CcdDevice<CFx3CcdProperty> {
public:
    CUSB3R5_Q102();
};

class CUSB3R5_Q104 : public CFx3CcdDevice<CFx3CcdProperty> {
public:
    CUSB3R5_Q104();
};

class CUSB3R5_Q105 : public CFx3CcdDevice<CFx3CcdProperty> {
public:
    CUSB3R5_Q105();
};

class CUSB3R5_Q106 : public CFx3CcdDevice<CFx3CcdProperty> {
public:
    CUSB3R5_Q106();
};

class CUSB3R5_Q107 : public CFx3CcdDevice<CFx3CcdProperty> {
public:
    CUSB3R5_Q107();
};

class CUSB3R5_Q108 : public CFx3CcdDevice<CFx3CcdProperty> {
public:
    CUSB3R5_Q108();
};
