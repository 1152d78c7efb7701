#pragma once
// LYR models whose sensors have 16-bit register addresses and 16-bit
// values: Q086 (1280 x 960), Q082 (4608 x 3288), Q071 (3856 x 2764) and
// Q069 (3488 x 2616). They share the register access, the mirrors in
// readout register 0x3040, the gain register 0x305E and the exposure
// setter; each has its own window step, gain code and initialisation.

#include "MirelLyrBodies.h"
#include "device/models/usb2/MirelUsb2Sensor16.h"

using CLyr16x16Base = CLyrSubsampleROI<
    CLyrFpgaClock<CLyrStoreROI<CLyrAdmitMirrors<CUsb2WideMirrors<CUsb2WideRegisters<CMirelDevicePropertyImplLYR>>>>>>;

class CLyr16x16Property : public CLyr16x16Base {
public:
    // `gain` and `shutter` are the records' minimum, maximum and default;
    // a value of -1 keeps the generic preset until the first set.
    CLyr16x16Property(int fullWidth, int fullHeight, MirelSettingRecord gain, MirelSettingRecord shutter,
                      int exposureRegister);

    HRESULT SetDigitalGlobalGain(int gain) override;
    HRESULT SetShutter(int value) override;

protected:
    // What register 0x305E receives for a gain inside the record.
    virtual int GainCode(int gain) const = 0;

    // The clock mode as the sensor's PLL divider (register 0x0302) says it.
    HRESULT GetSensorClock(int* mode);
    // The clock mode as PLL dividers, with the window and sample width set
    // again after it.
    HRESULT SetSensorClock(int mode);
    // The trigger through FPGA register 11 (37 on), after the sensor's own
    // steps when `sensorSteps`.
    HRESULT SetTrigger(int mode, bool sensorSteps);

private:
    int m_exposureRegister;
};

class CLyrQ086Property : public CLyr16x16Property {
public:
    CLyrQ086Property();

    HRESULT GetHorMirror(int* on) override;
    HRESULT GetVerMirror(int* on) override;
    HRESULT SetExtTrigger(int mode) override { return SetTrigger(mode, false); }
    HRESULT GetHalfClock(int* mode) override { return GetSensorClock(mode); }
    HRESULT SetContrast(int value) override;
    int ComputeBayerMode() override;
    int InitSensorRegisters() override;

protected:
    int GainCode(int gain) const override { return gain; }
    void ApplyWindow() override;
};

class CLyrQ082Property : public CLyr16x16Property {
public:
    CLyrQ082Property();

    // The camera mirrors lines on its own: the switch is accepted and
    // changes nothing.
    HRESULT SetHorMirror(int) override { return mirel::kOk; }
    HRESULT SetExtTrigger(int mode) override { return SetTrigger(mode, true); }
    HRESULT SetHalfClock(int mode) override { return SetSensorClock(mode); }
    HRESULT GetHalfClock(int* mode) override { return GetSensorClock(mode); }
    int InitSensorRegisters() override;

protected:
    int GainCode(int gain) const override { return (gain & 0x7F) | 0x1100; }
    void ApplyWindow() override;
};

class CLyrQ071Property : public CLyr16x16Property {
public:
    CLyrQ071Property();

    HRESULT SetExtTrigger(int mode) override { return SetTrigger(mode, true); }
    HRESULT SetHalfClock(int mode) override { return SetSensorClock(mode); }
    HRESULT GetHalfClock(int* mode) override { return GetSensorClock(mode); }
    int InitSensorRegisters() override;

protected:
    int GainCode(int gain) const override { return gain | 0x1080; }
    void ApplyWindow() override;
};

class CLyrQ069Property : public CLyr16x16Property {
public:
    CLyrQ069Property();

    int InitSensorRegisters() override;

protected:
    int GainCode(int gain) const override { return gain | 0x1000; }
    void ApplyWindow() override;
};

// Each model closes in its own destructor, where its identity is still
// whole.
class CLYRQ086 : public CLyrWindowedDevice<CLyrQ086Property> {
public:
    using CPropertyImpl = CLyrQ086Property;
    ~CLYRQ086() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 86; }
    const wchar_t* GetDriverName() override { return L"ZucamQ086LYR"; }
};

class CLYRQ082 : public CLyrWindowedDevice<CLyrQ082Property> {
public:
    using CPropertyImpl = CLyrQ082Property;
    ~CLYRQ082() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 82; }
    const wchar_t* GetDriverName() override { return L"ZucamQ082LYR"; }
};

class CLYRQ071 : public CLyrWindowedDevice<CLyrQ071Property> {
public:
    using CPropertyImpl = CLyrQ071Property;
    ~CLYRQ071() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 71; }
    const wchar_t* GetDriverName() override { return L"ZucamQ071LYR"; }
};

class CLYRQ069 : public CLyrWindowedDevice<CLyrQ069Property> {
public:
    using CPropertyImpl = CLyrQ069Property;
    ~CLYRQ069() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 69; }
    const wchar_t* GetDriverName() override { return L"ZucamQ069LYR"; }
};
