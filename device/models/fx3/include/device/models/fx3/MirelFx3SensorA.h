#pragma once
// FX3 models whose sensors take 16-bit register addresses with 8-bit
// values: Q098 and Q111 with a paged register map and the automatic
// exposure, Q097 mirrored through registers 0x3820/0x3821, and Q110 with a
// 1280 x 720 sensor that sends packed 4:2:2 video.

#include "MirelFx3Family.h"

// Gain in registers 0x21F/0x220, exposure in 0x234/0x235, the paged set-up
// at open.
class CFx3PagedSensorProperty : public CFx3Mirror32<CFx3SensorAProperty> {
public:
    CFx3PagedSensorProperty(int fullWidth, int fullHeight, bool q111);

    HRESULT SetDigitalGlobalGain(int gain) override;
    HRESULT SetShutter(int value) override;
    int InitSensorRegisters() override;

private:
    bool m_q111;
};

// Gain in register 0x35 and exposure in register 0x36.
class CFx3Byte35Property : public CFx3SensorAProperty {
public:
    using CFx3SensorAProperty::CFx3SensorAProperty;

    HRESULT SetDigitalGlobalGain(int gain) override;
    HRESULT SetShutter(int value) override;
    HRESULT GetHorMirror(int* on) override { return Report(on, m_records[kSettingHorMirror].value); }
    HRESULT GetVerMirror(int* on) override { return Report(on, m_records[kSettingVerMirror].value); }
};

class CUSB3R5_Q097 : public CFx3ModelDevice {
public:
    class CPropertyImpl : public CFx3Byte35Property {
    public:
        CPropertyImpl();
        ~CPropertyImpl() override;

        HRESULT SetHorMirror(int on) override;
        HRESULT SetVerMirror(int on) override;
        int InitSensorRegisters() override;
    };

    CUSB3R5_Q097();
    ~CUSB3R5_Q097() override;

    int GetCameraType() override { return 97; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ097USB3R5"; }

protected:
    CFx3ModelProperty& ModelProperty() override { return m_property; }
    void ProgramWindow() override { Fx3ProgramRowColumnWindow(m_property); }

    CPropertyImpl m_property;
};

class CUSB3R5_Q098 : public CFx3ModelDevice {
public:
    class CPropertyImpl : public CFx3PagedSensorProperty {
    public:
        CPropertyImpl();
        ~CPropertyImpl() override;
    };

    CUSB3R5_Q098();
    ~CUSB3R5_Q098() override;

    int GetCameraType() override { return 98; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ098USB3R5"; }

protected:
    CFx3ModelProperty& ModelProperty() override { return m_property; }
    void ProgramWindow() override { Fx3ProgramRowColumnWindow(m_property); }

    CPropertyImpl m_property;
};

class CUSB3R5_Q110 : public CFx3ModelDevice {
public:
    class CPropertyImpl : public CFx3Byte35Property {
    public:
        CPropertyImpl();
        ~CPropertyImpl() override;

        // The generic store only: the sensor has no mirror of its own.
        HRESULT SetHorMirror(int on) override { return CMirelDevicePropertyImpl::SetHorMirror(on); }
        HRESULT SetVerMirror(int on) override { return CMirelDevicePropertyImpl::SetVerMirror(on); }
        int InitSensorRegisters() override;
    };

    CUSB3R5_Q110();
    ~CUSB3R5_Q110() override;

    int GetCameraType() override { return 110; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ110USB3R5"; }
    // Two bytes a pixel with a margin of its own.
    int PrepareCapture() override;

protected:
    CFx3ModelProperty& ModelProperty() override { return m_property; }

    CPropertyImpl m_property;
};

class CUSB3R5_Q111 : public CFx3ModelDevice {
public:
    class CPropertyImpl : public CFx3PagedSensorProperty {
    public:
        CPropertyImpl();
        ~CPropertyImpl() override;
    };

    CUSB3R5_Q111();
    ~CUSB3R5_Q111() override;

    int GetCameraType() override { return 111; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    // The one driver of the sensor family.
    const wchar_t* GetDriverName() override { return L"ZucamQ098USB3R5"; }

protected:
    CFx3ModelProperty& ModelProperty() override { return m_property; }
    void ProgramWindow() override { Fx3ProgramRowColumnWindow(m_property); }

    CPropertyImpl m_property;
};
