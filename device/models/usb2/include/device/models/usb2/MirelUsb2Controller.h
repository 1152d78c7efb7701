#pragma once
// USB 2 models whose controller runs the sensor: a fixed window, nothing to
// set up at open, gain, shutter and the trigger switch each one controller
// register or command.

#include <cstdint>

#include "device/core/MirelDeviceUSB.h"
#include "MirelUsb2RegisterBodies.h"

// 1360 x 1024; its registers take the value low byte first and cannot be
// read back.
class CMirelDeviceUSBQ020 : public CMirelDeviceImplUSB {
public:
    class CPropertyImpl
        : public CUsb2Command40Trigger<CUsb2IoTrigger<CUsb2RecordGain<CUsb2FixedWindow<CMirelDevicePropertyImplUSB>>>> {
    public:
        static constexpr int kShadowSize = 1024;

        CPropertyImpl();
        HRESULT SetRegister(int address, int value) override;
        HRESULT GetRegister(int address, int* value) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT SetShutter(int value) override;
        int InitSensorRegisters() override { return 1; }

    private:
        uint32_t m_shadow[kShadowSize] = {};
    };

    CMirelDeviceUSBQ020();
    ~CMirelDeviceUSBQ020() override;

    int GetCameraType() override { return 20; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ020"; }
    int PrepareCapture() override;

protected:
    CPropertyImpl m_property;
};

// 2288 x 1700 through the bus's registers; any input line set reads as an
// external trigger.
class CMirelDeviceUSBQ027 : public CMirelDeviceImplUSB {
public:
    class CPropertyImpl : public CUsb2Command40Trigger<CUsb2RecordGain<CUsb2FixedWindow<CMirelDevicePropertyImplUSB>>> {
    public:
        CPropertyImpl();
        HRESULT GetExtTrigger(int* mode) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT SetShutter(int value) override;
        int InitSensorRegisters() override { return 1; }
    };

    CMirelDeviceUSBQ027();
    ~CMirelDeviceUSBQ027() override;

    int GetCameraType() override { return 27; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ027"; }
    int PrepareCapture() override;

protected:
    CPropertyImpl m_property;
};
