#pragma once
// Q034: a 1440 x 1080 USB 2 camera that sends three bytes a pixel. Its
// sensor registers are those of the 1280x1024 family; further devices on
// the camera's serial bus are reached through commands 42 and 43.

#include "device/core/MirelDeviceUSB.h"
#include "MirelUsb2Bodies.h"

class CMirelDeviceUSBQ034 : public CMirelDeviceImplUSB {
public:
    class CPropertyImpl : public CUsb2Shutter14<CUsb2AutoThreshBit<CUsb2RegisterGain<CMirelDevicePropertyImplUSB>>> {
    public:
        CPropertyImpl();
        HRESULT SetVerMirror(int on) override;
        HRESULT GetVerMirror(int* on) override;
        HRESULT SetROI(int x, int y, int w, int h) override;
        HRESULT GetROI(int* x, int* y, int* w, int* h) override;
        // The trigger is accepted and never reaches the camera; the
        // reading reports the record, which stays off.
        HRESULT SetExtTrigger(int) override { return mirel::kOk; }
        HRESULT GetExtTrigger(int* mode) override
        {
            *mode = m_records[kSettingExtTrigger].value;
            return mirel::kOk;
        }
        HRESULT SetHalfClock(int on) override;
        HRESULT GetHalfClock(int* on) override;
        HRESULT SetRegisterEx(int address, int value, int bus) override;
        HRESULT GetRegisterEx(int address, int* value, int bus) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT GetShutter(int* value) override;
        HRESULT SetIO(int value) override;
        HRESULT GetIO(int* value) override;
        // No table: the camera runs on its power-up settings.
        int InitSensorRegisters() override { return 1; }
    };

    CMirelDeviceUSBQ034() { m_byteStream = 1; }
    ~CMirelDeviceUSBQ034() override;

    int GetCameraType() override { return 34; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ034"; }
    int PrepareCapture() override;

protected:
    CPropertyImpl m_property;
};
