#pragma once
// USB 2 models with the 1600x1200 sensor of the 2- to 5-megapixel family:
// 8-bit register addresses, 16-bit values, subsampling in readout
// registers 30 and 32. Their bodies pass the register layer's own error
// code on.

#include <cstdint>

#include "device/core/MirelDeviceUSB.h"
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

// What the 1600x1200 and 2048x1536 models share.
class CUsb2Sensor2MProperty
    : public CUsb2RecordGain<CUsb2RegisterTrigger<CUsb2Trigger30<CUsb2Mirror32<CMirelDevicePropertyImplUSB>>, true>> {
public:
    explicit CUsb2Sensor2MProperty(int fullWidth = 1600, int fullHeight = 1200);

    HRESULT SetROI(int x, int y, int w, int h) override;
    HRESULT GetROI(int* x, int* y, int* w, int* h) override;
    HRESULT SetDigitalGlobalGain(int gain) override;
    HRESULT SetShutter(int value) override;

    const int* RawWindowValues() const { return m_rawWindow; }

protected:
    int m_fullWidth;
    int m_fullHeight;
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

// The 2048x1536 models: the vertical mirror also moves the first line's
// colour when the height is even; subsampling in registers 34 and 35.
class CUsb2Sensor3MProperty : public CUsb2Sensor2MProperty {
public:
    CUsb2Sensor3MProperty() : CUsb2Sensor2MProperty(2048, 1536) {}
    HRESULT SetVerMirror(int on) override;
};

class CUsb2Sensor3MDevice : public CMirelDeviceImplUSB {
public:
    CUsb2Sensor3MDevice() { m_byteStream = 1; }
    int PrepareCapture() override;
    int ReadFrame(void* raw) override;

protected:
    virtual CUsb2Sensor3MProperty& SensorProperty() = 0;
    virtual int32_t& TransferCount() = 0;
};

class CMirelDeviceUSBQ046 : public CUsb2Sensor3MDevice {
public:
    class CPropertyImpl : public CUsb2Sensor3MProperty {
    public:
        int InitSensorRegisters() override;

        int32_t m_transferCount = 0;
    };

    ~CMirelDeviceUSBQ046() override;

    int GetCameraType() override { return 46; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"VelVozQ046"; }

    CPropertyImpl m_property;

protected:
    CUsb2Sensor3MProperty& SensorProperty() override { return m_property; }
    int32_t& TransferCount() override { return m_property.m_transferCount; }
};

// Its trigger clears all three trigger bits, its clock switch only stores,
// its IO lines are wired its own way.
class CMirelDeviceUSBQ026 : public CUsb2Sensor3MDevice {
public:
    class CPropertyImpl : public CUsb2Sensor3MProperty {
    public:
        CPropertyImpl();
        HRESULT SetExtTrigger(int mode) override;
        HRESULT SetHalfClock(int on) override;
        HRESULT GetHalfClock(int* on) override;
        HRESULT SetIO(int value) override;
        HRESULT GetIO(int* value) override;
        // Programs nothing at open.
        int InitSensorRegisters() override { return 1; }

        int32_t m_transferCount = 0;
    };

    ~CMirelDeviceUSBQ026() override;

    int GetCameraType() override { return 26; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ026"; }

    CPropertyImpl m_property;

protected:
    CUsb2Sensor3MProperty& SensorProperty() override { return m_property; }
    int32_t& TransferCount() override { return m_property.m_transferCount; }
};

// The 2560x1920 camera: both mirrors in register 32, a trigger of two
// bits, an exposure of 20 bits in registers 9 and 8, and a lead-in that
// depends on the chip.
class CMirelDeviceUSBQ028 : public CMirelDeviceImplUSB {
public:
    class CPropertyImpl : public CUsb2Sensor2MProperty {
    public:
        CPropertyImpl();
        HRESULT SetHorMirror(int on) override;
        HRESULT GetHorMirror(int* on) override;
        HRESULT GetROI(int* x, int* y, int* w, int* h) override;
        HRESULT SetExtTrigger(int mode) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT SetShutter(int value) override;
        // Back to the full clock whenever capture stops.
        void StopAcquisition() override;
        int InitSensorRegisters() override;

        int32_t m_chipVersion = 0x1800;
        int32_t m_chipRevision = 0;
        int32_t m_transferCount = 0;
    };

    CMirelDeviceUSBQ028() { m_byteStream = 1; }
    ~CMirelDeviceUSBQ028() override;

    int GetCameraType() override { return 28; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ028"; }
    int PrepareCapture() override;
    int ReadFrame(void* raw) override;

    CPropertyImpl m_property;
};
