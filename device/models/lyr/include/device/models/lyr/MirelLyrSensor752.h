#pragma once
// LYR models Q063 and Q099: a 752 x 480 sensor with 8-bit register
// addresses and 16-bit values, binning in the sensor and its own automatic
// gain and exposure switched through register 175. They share every
// property body but the initialisation table.

#include "MirelLyrBodies.h"

using CLyr752Base = CLyrGain53Reader<CLyrSubsampleROI<CLyrFpgaClock<CLyrStoreROI<CMirelDevicePropertyImplLYR>>>>;

class CLyr752Property : public CLyr752Base {
public:
    explicit CLyr752Property(int clockDefault);

    HRESULT SetHorMirror(int on) override;
    HRESULT SetVerMirror(int on) override;
    HRESULT SetExtTrigger(int mode) override;
    HRESULT SetDigitalGlobalGain(int gain) override;
    HRESULT SetShutter(int value) override;
    HRESULT SetAGC(int on) override;
    HRESULT GetAGC(int* on) override;
    HRESULT SetAEC(int on) override;
    HRESULT GetAEC(int* on) override;
    int ComputeBayerMode() override;
    int InitSensorRegisters() override;

    int NonVolatileFlag() const { return m_nonVolatileFlag; }
    int ChipVersion() const { return m_chipVersion; }

protected:
    void ApplyWindow() override;
    // The model's programming after the reset, by the chip version read.
    virtual void InitModel(int chipVersion) = 0;

    int m_sensorVariant = 0x1300;
    int m_nonVolatileFlag = 0;
    int m_chipVersion = 0;

private:
    HRESULT SetMirrorBits(int id, int on);
    HRESULT SetAutoBit(int id, int on);
    HRESULT GetAutoBit(int id, int* on);
};

template <class Property>
using CLyr752Device = CLyrWindowedDevice<Property>;

class CLyrQ063Property : public CLyr752Property {
public:
    CLyrQ063Property() : CLyr752Property(0) {}

protected:
    void InitModel(int chipVersion) override;
};

class CLyrQ099Property : public CLyr752Property {
public:
    CLyrQ099Property() : CLyr752Property(2) {}

protected:
    void InitModel(int chipVersion) override;
};

class CLYRQ063 : public CLyr752Device<CLyrQ063Property> {
public:
    using CPropertyImpl = CLyrQ063Property;
    // Closes here, where the model's identity is still whole.
    ~CLYRQ063() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 63; }
    const wchar_t* GetDriverName() override { return L"ZucamQ063LYR"; }
};

class CLYRQ099 : public CLyr752Device<CLyrQ099Property> {
public:
    using CPropertyImpl = CLyrQ099Property;
    // Closes here, where the model's identity is still whole.
    ~CLYRQ099() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 99; }
    const wchar_t* GetDriverName() override { return L"ZucamQ099LYR"; }
};
