#pragma once
// USB 2 models with the large sensors whose registers have 16-bit addresses
// and 16-bit values: Q032 (3488x2616), Q043 and Q070 (3856x2764). The
// window and line timing are programmed at every start of capture between
// a grouped-parameter hold on and off.

#include <cstdint>
#include <cstring>

#include "device/core/MirelDeviceUSB.h"
#include "MirelUsb2Bodies.h"

// Register access with 16-bit addresses and values: the read's answer
// comes twice, the second one counts.
template <class Base>
class CUsb2WideRegisters : public Base {
public:
    HRESULT SetRegister(int address, int value) override
    {
        const uint8_t payload[4] = {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                                    static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
        return this->m_usb.WriteRegisters(4, payload) ? mirel::kOk : mirel::kFail;
    }
    HRESULT GetRegister(int address, int* value) override
    {
        if (!value)
            return mirel::kFail;
        std::memset(m_registerPacket, 0, sizeof(m_registerPacket));
        m_registerPacket[0] = kReadCommand;
        m_registerPacket[1] = static_cast<uint8_t>(address >> 8);
        m_registerPacket[2] = static_cast<uint8_t>(address);
        m_registerPacket[3] = 0x88;
        m_registerPacket[4] = 0x88;
        if (!this->m_usb.SendPacket(m_registerPacket))
            return mirel::kFail;
        uint8_t answer[kUsbPacketSize];
        if (!this->m_usb.ReadAll(kUsbPipeAnswer, kUsbPacketSize, answer))
            return mirel::kFail;
        AnswerPause();
        if (!this->m_usb.ReadAll(kUsbPipeAnswer, kUsbPacketSize, answer))
            return mirel::kFail;
        *value = answer[0] * 256 + answer[1];
        return mirel::kOk;
    }

protected:
    // Q032's camera needs time between the two answers.
    virtual void AnswerPause() {}

private:
    static constexpr int kReadCommand = 12;
    uint8_t m_registerPacket[kUsbPacketSize] = {};
};

// Mirrors in bits 14 (horizontal) and 15 (vertical) of readout register
// 0x3040; read back from the orientation bits of register 0x0100.
template <class Base>
class CUsb2WideMirrors : public Base {
public:
    HRESULT SetHorMirror(int on) override
    {
        const HRESULT hr = Flip(on ? 0x4000 : 0, 0xBFFF);
        return hr < 0 ? hr : Base::SetHorMirror(on);
    }
    HRESULT SetVerMirror(int on) override
    {
        const HRESULT hr = Flip(on ? 0x8000 : 0, 0x7FFF);
        return hr < 0 ? hr : Base::SetVerMirror(on);
    }
    HRESULT GetHorMirror(int* on) override { return Orientation(kSettingHorMirror, 0, on); }
    HRESULT GetVerMirror(int* on) override { return Orientation(kSettingVerMirror, 1, on); }

private:
    static constexpr int kReadoutMode = 0x3040;
    static constexpr int kOrientation = 0x0100;

    HRESULT Flip(int set, int keep)
    {
        int mode = 0;
        HRESULT hr = this->GetRegister(kReadoutMode, &mode);
        if (hr < 0)
            return hr;
        hr = this->SetRegister(kReadoutMode, (mode & keep) | set);
        return hr < 0 ? hr : mirel::kOk;
    }
    HRESULT Orientation(int id, int bit, int* on)
    {
        int value = 0;
        const HRESULT hr = this->GetRegister(kOrientation, &value);
        if (hr < 0)
            return hr;
        *on = (value >> bit) & 1;
        this->m_records[id].value = *on;
        return mirel::kOk;
    }
};

// What the three models share: a window as the records hold it, shrunk by
// the subsampling code to a whole-sensor frame.
class CUsb2Sensor16Property : public CUsb2WideMirrors<CUsb2WideRegisters<CMirelDevicePropertyImplUSB>> {
public:
    explicit CUsb2Sensor16Property(int fullWidth = 3856, int fullHeight = 2764);

    HRESULT SetROI(int x, int y, int w, int h) override;
    HRESULT GetROI(int* x, int* y, int* w, int* h) override;
    void SetBaseBayer(int type) { SetBasePhase(type); }

protected:
    int m_fullWidth;
    int m_fullHeight;
    int m_maxCode = 2;
};

// The timing body of the 3856x2764 models.
class CUsb2Sensor4MDevice : public CMirelDeviceImplUSB {
public:
    CUsb2Sensor4MDevice() { m_byteStream = 1; }
    int PrepareCapture() override;

protected:
    virtual CUsb2Sensor16Property& SensorProperty() = 0;
};

class CMirelDeviceUSBQ043 : public CUsb2Sensor4MDevice {
public:
    class CPropertyImpl : public CUsb2RecordTrigger<CUsb2Sensor16Property> {
    public:
        CPropertyImpl();
        HRESULT SetExtTrigger(int mode) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT GetDigitalGlobalGain(int* gain) override;
        HRESULT SetShutter(int value) override;
        HRESULT SetIO(int value) override;
        HRESULT GetIO(int* value) override;
        int InitSensorRegisters() override;
    };

    ~CMirelDeviceUSBQ043() override;

    int GetCameraType() override { return 43; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ043"; }

    CPropertyImpl m_property;

protected:
    CUsb2Sensor16Property& SensorProperty() override { return m_property; }
};

// A second camera with Q043's sensor: nothing programmed at open, its
// trigger record unsupported.
class CMirelDeviceUSBQ070 : public CUsb2Sensor4MDevice {
public:
    class CPropertyImpl : public CUsb2RecordTrigger<CUsb2Sensor16Property> {
    public:
        CPropertyImpl();
        HRESULT SetExtTrigger(int mode) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT SetShutter(int value) override;
        int InitSensorRegisters() override { return 1; }
    };

    ~CMirelDeviceUSBQ070() override;

    int GetCameraType() override { return 70; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ070"; }

    CPropertyImpl m_property;

protected:
    CUsb2Sensor16Property& SensorProperty() override { return m_property; }
};

class CMirelDeviceUSBQ032 : public CMirelDeviceImplUSB {
public:
    class CPropertyImpl : public CUsb2Sensor16Property {
    public:
        CPropertyImpl();
        HRESULT GetROI(int* x, int* y, int* w, int* h) override;
        HRESULT SetVgaMode(int on) override;
        HRESULT SetExtTrigger(int mode) override;
        HRESULT GetExtTrigger(int* mode) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT GetDigitalGlobalGain(int* gain) override;
        HRESULT SetShutter(int value) override;
        HRESULT GetShutter(int* value) override;
        int InitSensorRegisters() override;

    protected:
        void AnswerPause() override;
    };

    CMirelDeviceUSBQ032() { m_byteStream = 1; }
    ~CMirelDeviceUSBQ032() override;

    int GetCameraType() override { return 32; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ032"; }
    int PrepareCapture() override;

    CPropertyImpl m_property;
};
