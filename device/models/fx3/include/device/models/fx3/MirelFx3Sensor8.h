#pragma once
// FX3 models whose sensors take 8-bit register addresses with 16-bit values
// and that run the automatic exposure in their frame read: Q089 with a
// 2560 x 1920 sensor and its row-column window, Q096 with a 1280 x 960
// sensor mirrored through register 7.

#include "MirelFx3Family.h"

// The set-up that Q089's sensor needs at every open; the sensors of other
// models that take it read back chip version and revision alike.
int Fx3Q089Initialise(CMirelDevicePropertyImpl& property);

class CUSB3R5_Q089 : public CFx3ModelDevice {
public:
    class CPropertyImpl : public CFx3Mirror32<CFx3SensorBProperty> {
    public:
        CPropertyImpl();
        ~CPropertyImpl() override;

        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT SetShutter(int value) override;
        int InitSensorRegisters() override { return Fx3Q089Initialise(*this); }
    };

    CUSB3R5_Q089();
    ~CUSB3R5_Q089() override;

    int GetCameraType() override { return 89; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ089USB3R5"; }

protected:
    CFx3ModelProperty& ModelProperty() override { return m_property; }
    void ProgramWindow() override { Fx3ProgramRowColumnWindow(m_property); }

    CPropertyImpl m_property;
};

class CUSB3R5_Q096 : public CFx3ModelDevice {
public:
    class CPropertyImpl : public CFx3SensorBProperty {
    public:
        CPropertyImpl();
        ~CPropertyImpl() override;

        HRESULT SetHorMirror(int on) override;
        HRESULT SetVerMirror(int on) override;
        HRESULT GetHorMirror(int* on) override;
        HRESULT GetVerMirror(int* on) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT SetShutter(int value) override;
        // No table: the sensor keeps its power-on set-up.
        int InitSensorRegisters() override { return 1; }

        int MirrorWord() const { return m_mirrorWord; }
        int BaseBayerPhase() const { return m_baseBayerType; }

    private:
        HRESULT SetMirrorBit(int bit, int on, bool horizontal);
        HRESULT GetMirrorBit(int bit, int id, int* on);

        // Bit 1 horizontal, bit 0 vertical: this camera's own, so that two
        // cameras never mirror each other.
        int m_mirrorWord = 0;
    };

    CUSB3R5_Q096();
    ~CUSB3R5_Q096() override;

    int GetCameraType() override { return 96; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ096USB3R5"; }

protected:
    CFx3ModelProperty& ModelProperty() override { return m_property; }
    void ProgramWindow() override;

    CPropertyImpl m_property;
};
