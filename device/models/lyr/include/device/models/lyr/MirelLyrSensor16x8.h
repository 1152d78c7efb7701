#pragma once
// LYR models whose sensors take 16-bit register addresses and 8-bit values:
// Q113, Q114 and Q115. They share the capture set-up (the sensor window
// stays as the initialisation table left it), the clock mode, the trigger
// getter, the register reader and the mirror form of the Bayer phase; each
// programs its own gain, exposure and initialisation.

#include "MirelLyrBodies.h"

template <int Sends, int PauseMs>
using CLyr16x8Base = CLyrSubsampleROI<CLyrFpgaTrigger<
    CLyrFpgaClock<CLyrStoreROI<CLyrFpgaTriggerSetter<CLyrRegister16x8<CMirelDevicePropertyImplLYR, Sends, PauseMs>>>>>>;

template <int Sends, int PauseMs>
class CLyr16x8Property : public CLyr16x8Base<Sends, PauseMs> {
public:
    CLyr16x8Property(int fullWidth, int fullHeight);

    int ComputeBayerMode() override;
};

class CLYRQ115 : public CLyrModelDevice {
public:
    class CPropertyImpl : public CLyr16x8Property<2, 3> {
    public:
        CPropertyImpl();

        HRESULT SetHorMirror(int on) override;
        HRESULT SetVerMirror(int on) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT SetShutter(int value) override;
        int InitSensorRegisters() override;

    protected:
        void WriteSensorTrigger(int mode) override;

    private:
        HRESULT SetMirrorRegister(int id, int on);
    };

    ~CLYRQ115() override;
    int GetCameraType() override { return 115; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ115"; }

    CPropertyImpl m_property;
};

class CLYRQ114 : public CLyrModelDevice {
public:
    class CPropertyImpl : public CLyr16x8Property<1, 0> {
    public:
        CPropertyImpl();

        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT SetShutter(int value) override;
        int InitSensorRegisters() override;
    };

    ~CLYRQ114() override;
    int GetCameraType() override { return 114; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ114"; }

    CPropertyImpl m_property;
};

class CLYRQ113 : public CLyrModelDevice {
public:
    class CPropertyImpl : public CLyr16x8Property<2, 0> {
    public:
        CPropertyImpl();

        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT SetShutter(int value) override;
        int InitSensorRegisters() override;
    };

    ~CLYRQ113() override;
    int GetCameraType() override { return 113; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ113"; }

    CPropertyImpl m_property;
};
