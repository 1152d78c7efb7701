#pragma once
// USB 2 models with the 1600x1200 sensor of the 2- to 5-megapixel family:
// 8-bit register addresses, 16-bit values, subsampling in readout
// registers 30 and 32. Their bodies pass the register layer's own error
// code on.

#include <cstdint>

#include "MirelDeviceUSB.h"
#include "MirelUsb2Bodies.h"

// The vertical mirror in bit 15 of register 32, set and read back.
template <class Base>
class CUsb2Mirror32 : public Base {
public:
    HRESULT SetVerMirror(int on) override
    {
        int r32 = 0;
        HRESULT hr = this->GetRegister(kRegister, &r32);
        if (hr < 0)
            return hr;
        r32 = on ? r32 | 0x8000 : r32 & 0x7FFF;
        if ((hr = this->SetRegister(kRegister, r32)) < 0)
            return hr;
        return Base::SetVerMirror(on);
    }
    HRESULT GetVerMirror(int* on) override
    {
        int r32 = 0;
        const HRESULT hr = this->GetRegister(kRegister, &r32);
        if (hr < 0)
            return hr;
        *on = (r32 >> 15) & 1;
        this->m_records[kSettingVerMirror].value = *on;
        return mirel::kOk;
    }

private:
    static constexpr int kRegister = 32;
};

// The trigger in bit 8 of register 30.
template <class Base>
class CUsb2Trigger30 : public Base {
public:
    HRESULT SetExtTrigger(int mode) override
    {
        if (!this->GetAttachedDevice())
            return mirel::kFail;
        int r30 = 0;
        HRESULT hr = this->GetRegister(kRegister, &r30);
        if (hr < 0)
            return hr;
        r30 = mode ? r30 | 0x100 : r30 & 0xFEFF;
        if ((hr = this->SetRegister(kRegister, r30)) < 0)
            return hr;
        return Base::SetExtTrigger(mode);
    }

private:
    static constexpr int kRegister = 30;
};

// What the 1600x1200 models share.
class CUsb2Sensor2MProperty
    : public CUsb2RecordGain<CUsb2RegisterTrigger<CUsb2Trigger30<CUsb2Mirror32<CMirelDevicePropertyImplUSB>>, true>> {
public:
    CUsb2Sensor2MProperty();

    HRESULT SetROI(int x, int y, int w, int h) override;
    HRESULT GetROI(int* x, int* y, int* w, int* h) override;
    HRESULT SetDigitalGlobalGain(int gain) override;
    HRESULT SetShutter(int value) override;

    const int* RawWindowValues() const { return m_rawWindow; }
};

class CUsb2Sensor2MDevice : public CMirelDeviceImplUSB {
public:
    CUsb2Sensor2MDevice() { m_byteStream = 1; }
    int PrepareCapture() override;

protected:
    virtual CUsb2Sensor2MProperty& SensorProperty() = 0;
    // The shorter transfer, for the model that reads it.
    virtual void OnTransferCount(int64_t /*samples*/) {}
};

// Reads a transfer two lines and two columns a line shorter than its
// buffers; its IO lines are wired its own way.
class CMirelDeviceUSBQ024 : public CUsb2Sensor2MDevice {
public:
    class CPropertyImpl : public CUsb2Sensor2MProperty {
    public:
        HRESULT SetIO(int value) override;
        HRESULT GetIO(int* value) override;
        // Programs nothing at open.
        int InitSensorRegisters() override { return 1; }

        int32_t m_transferCount = 0;
    };

    ~CMirelDeviceUSBQ024() override;

    int GetCameraType() override { return 24; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ024"; }
    int ReadFrame(void* raw) override;

    CPropertyImpl m_property;

protected:
    CUsb2Sensor2MProperty& SensorProperty() override { return m_property; }
    void OnTransferCount(int64_t samples) override { m_property.m_transferCount = static_cast<int32_t>(samples); }
};

class CMirelDeviceUSBQ031 : public CUsb2Sensor2MDevice {
public:
    class CPropertyImpl : public CUsb2Sensor2MProperty {
    public:
        int InitSensorRegisters() override;
    };

    ~CMirelDeviceUSBQ031() override;

    int GetCameraType() override { return 31; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"VelVozQ031"; }

    CPropertyImpl m_property;

protected:
    CUsb2Sensor2MProperty& SensorProperty() override { return m_property; }
};
