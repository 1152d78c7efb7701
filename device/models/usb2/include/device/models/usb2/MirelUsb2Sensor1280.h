#pragma once
// USB 2 models with the 1280x1024 sensor family: 8-bit register addresses,
// 16-bit values, subsampling in the sensor through readout registers 30
// and 32, trigger, black-level threshold, gain and exposure in single
// registers.

#include "device/core/MirelDeviceUSB.h"
#include "MirelUsb2Bodies.h"

// The family's initialisation table, which another sensor family shares:
// the reset pulse on register 13, then the analogue set-up.
int RunSensor1280Table(CMirelDeviceProperty& property);

// The register bodies the family shares with other USB 2 models.
using CUsb2Sensor1280Base = CUsb2Shutter14<CUsb2AutoThreshBit<
    CUsb2RegisterTriggerSetter<CUsb2RegisterTrigger<CUsb2RegisterGain<CMirelDevicePropertyImplUSB>, false>>>>;

// The bodies the family's properties share.
class CUsb2Sensor1280Property : public CUsb2Sensor1280Base {
public:
    CUsb2Sensor1280Property(int fullWidth, int fullHeight);

    HRESULT SetVerMirror(int on) override;
    HRESULT SetROI(int x, int y, int w, int h) override;
    HRESULT GetROI(int* x, int* y, int* w, int* h) override;
    HRESULT SetDigitalGlobalGain(int gain) override;
    // The family's initialisation table.
    int InitSensorRegisters() override;

    // The raw window the last capture set-up programmed.
    const int* RawWindowValues() const { return m_rawWindow; }

protected:
    int m_fullWidth;
    int m_fullHeight;
};

// The family's capture set-up: the readout registers for the subsampling
// code, the frame geometry and the sensor window.
class CUsb2Sensor1280Device : public CMirelDeviceImplUSB {
public:
    int PrepareCapture() override;

protected:
    virtual CUsb2Sensor1280Property& SensorProperty() = 0;
    // Runs once the frame size is known, before the readout registers are
    // written when `m_readoutFirst`, else before the window.
    virtual void OnFrameSize(int /*width*/, int /*height*/) {}

    bool m_readoutFirst = false;
};

class CMirelDeviceUSBQ014 : public CUsb2Sensor1280Device {
public:
    class CPropertyImpl : public CUsb2Sensor1280Property {
    public:
        CPropertyImpl();
    };

    CMirelDeviceUSBQ014();
    ~CMirelDeviceUSBQ014() override;

    int GetCameraType() override { return 14; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"VelVozQ014"; }

protected:
    CUsb2Sensor1280Property& SensorProperty() override { return m_property; }

    CPropertyImpl m_property;
};

class CMirelDeviceUSBQ073 : public CUsb2Sensor1280Device {
public:
    class CPropertyImpl : public CUsb2Sensor1280Property {
    public:
        CPropertyImpl();
    };

    CMirelDeviceUSBQ073();
    ~CMirelDeviceUSBQ073() override;

    int GetCameraType() override { return 73; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"VelVozQ073"; }

protected:
    CUsb2Sensor1280Property& SensorProperty() override { return m_property; }

    CPropertyImpl m_property;
};

// Reads a transfer two lines and two columns a line shorter than its
// buffers; the automatic gain switch is an IO line.
class CMirelDeviceUSBQ013 : public CUsb2Sensor1280Device {
public:
    class CPropertyImpl : public CUsb2Sensor1280Property {
    public:
        CPropertyImpl();

        HRESULT SetAGC(int on) override;
        HRESULT GetAGC(int* on) override;
        int ComputeBayerMode() override;
        // Programs nothing at open: the sensor keeps its power-on values.
        int InitSensorRegisters() override { return 1; }

        int32_t m_transferCount = 0;
    };

    CMirelDeviceUSBQ013();
    ~CMirelDeviceUSBQ013() override;

    int GetCameraType() override { return 13; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ013"; }
    int ReadFrame(void* raw) override;

protected:
    CUsb2Sensor1280Property& SensorProperty() override { return m_property; }
    void OnFrameSize(int width, int height) override;

    CPropertyImpl m_property;
};

// Takes gain and exposure inverted (maximum minus the value) and has no
// trigger.
class CMirelDeviceUSBQ088 : public CUsb2Sensor1280Device {
public:
    class CPropertyImpl : public CUsb2Sensor1280Property {
    public:
        CPropertyImpl();

        HRESULT SetExtTrigger(int on) override;
        HRESULT GetExtTrigger(int* on) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT GetDigitalGlobalGain(int* gain) override;
        HRESULT SetShutter(int value) override;
        int InitSensorRegisters() override { return 1; }
    };

    CMirelDeviceUSBQ088();
    ~CMirelDeviceUSBQ088() override;

    int GetCameraType() override { return 88; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"VelVozQ088"; }

protected:
    CUsb2Sensor1280Property& SensorProperty() override { return m_property; }

    CPropertyImpl m_property;
};
