#pragma once
// FX3 models whose sensors take 16-bit register addresses with 16-bit
// values behind target 0x20: Q090 with a 4608 x 3288 sensor and Q091 with a
// 3856 x 2764 one, binning in the sensor.

#include "MirelFx3Family.h"

// Registers with 16-bit addresses and 16-bit values, most significant byte
// first, behind target 0x20.
class CFx3SensorCProperty : public CFx3ModelProperty {
public:
    using CFx3ModelProperty::CFx3ModelProperty;

    HRESULT SetRegister(int address, int value) override;
    HRESULT GetRegister(int address, int* value) override;
};

// What both models do alike: mirrors read from the flip status register,
// the vertical flip in the read mode, gain and exposure registers.
class CFx3Sensor16Property : public CFx3SensorCProperty {
public:
    using CFx3SensorCProperty::CFx3SensorCProperty;

    // The sensor cannot flip its lines.
    HRESULT SetHorMirror(int) override { return mirel::kFail; }
    HRESULT GetHorMirror(int* on) override { return GetFlip(1, kSettingHorMirror, on); }
    HRESULT SetVerMirror(int on) override;
    HRESULT GetVerMirror(int* on) override { return GetFlip(2, kSettingVerMirror, on); }
    HRESULT SetDigitalGlobalGain(int gain) override;
    HRESULT SetShutter(int value) override;

private:
    HRESULT GetFlip(int bit, int id, int* on);
};

class CFx3Sensor16Device : public CFx3ModelDevice {
protected:
    void ProgramWindow() override;
};

class CUSB3R5_Q090 : public CFx3Sensor16Device {
public:
    class CPropertyImpl : public CFx3Sensor16Property {
    public:
        CPropertyImpl();
        ~CPropertyImpl() override;
        int InitSensorRegisters() override;
    };

    CUSB3R5_Q090();
    ~CUSB3R5_Q090() override;

    int GetCameraType() override { return 90; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ090USB3R5"; }

protected:
    CFx3ModelProperty& ModelProperty() override { return m_property; }

    CPropertyImpl m_property;
};

class CUSB3R5_Q091 : public CFx3Sensor16Device {
public:
    class CPropertyImpl : public CFx3Sensor16Property {
    public:
        CPropertyImpl();
        ~CPropertyImpl() override;
        int InitSensorRegisters() override;
    };

    CUSB3R5_Q091();
    ~CUSB3R5_Q091() override;

    int GetCameraType() override { return 91; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ091USB3R5"; }

protected:
    CFx3ModelProperty& ModelProperty() override { return m_property; }

    CPropertyImpl m_property;
};
