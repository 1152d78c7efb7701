#pragma once
// USB 2 models with the 752x480 sensor family: 8-bit register addresses,
// 16-bit values, a chip version in register 0 that chooses the sensor
// set-up, mirrors and binning in register 13.

#include <cstdint>

#include "device/core/MirelDeviceUSB.h"
#include "MirelUsb2Bodies.h"

// What the family's properties share: the chip version, the sensor
// variant the camera's ROM names, and the set-up tables.
class CUsb2Sensor752Property : public CMirelDevicePropertyImplUSB {
public:
    CUsb2Sensor752Property();

    int InitSensorRegisters() override;
    // The capture set-up of some models fixes the phase of the full frame.
    void SetBaseBayerPhase(int phase) { SetBasePhase(phase); }
    // The raw window the last capture set-up programmed.
    const int* RawWindowValues() const { return m_rawWindow; }

    int32_t m_chipVersion = 0x1300;
    int32_t m_sromVariant = 0;

protected:
    // Byte 5 of the camera's ROM: 1 when it names the second sensor
    // variant; a failed read answers 1 and keeps the last variant.
    int SromCheck();
    // A set-up write and the pause the sensor needs after it.
    void Write(int address, int value);
    void ResetAndReadVersion();
    void FamilyList();
    // The readout sets; `register15` where the model writes that register.
    void ReadoutSets(bool register15);
    // Register 5 for the older chips; none unless the model has it.
    virtual int OlderChipBlanking(int /*version*/) const { return -1; }
};

// Mirrors in bits 5 (horizontal) and 4 (vertical) of register 13.
template <class Base>
class CUsb2Mirror13 : public Base {
public:
    HRESULT SetHorMirror(int on) override
    {
        if (SetBit(kHorizontal, on) != mirel::kOk)
            return mirel::kFail;
        return Base::SetHorMirror(on);
    }
    HRESULT SetVerMirror(int on) override
    {
        if (SetBit(kVertical, on) != mirel::kOk)
            return mirel::kFail;
        return Base::SetVerMirror(on);
    }

private:
    HRESULT SetBit(int mask, int on)
    {
        int r13 = 0;
        if (this->GetRegister(kModeRegister, &r13) < 0)
            return mirel::kFail;
        r13 = on ? r13 | mask : r13 & ~mask;
        return this->SetRegister(kModeRegister, r13) < 0 ? mirel::kFail : mirel::kOk;
    }
    static constexpr int kModeRegister = 13;
    static constexpr int kHorizontal = 0x20;
    static constexpr int kVertical = 0x10;
};

// The trigger: the operating mode in register 7, the trigger input in
// registers 32 and 71, automatic exposure off in register 175.
template <class Base>
class CUsb2Trigger752 : public Base {
public:
    HRESULT SetExtTrigger(int mode) override
    {
        if (!this->GetAttachedDevice())
            return mirel::kFail;
        int r32 = 0, r175 = 0, r71 = 0;
        HRESULT hr = this->GetRegister(32, &r32);
        if (hr < 0)
            return hr;
        if ((hr = this->GetRegister(175, &r175)) < 0)
            return hr;
        if ((hr = this->GetRegister(71, &r71)) < 0)
            return hr;
        r175 &= ~1;
        if (mode) {
            r32 |= 0x204;
            r71 |= 1;
        } else {
            r32 &= 0xFDFB;
            r71 &= ~1;
        }
        if ((hr = this->SetRegister(7, mode ? kTriggered : kFreeRunning)) < 0)
            return hr;
        this->SetRegister(32, r32);
        this->SetRegister(175, r175);
        this->SetRegister(71, r71);
        return Base::SetExtTrigger(mode);
    }

private:
    static constexpr int kFreeRunning = 904;
    static constexpr int kTriggered = 920;
};

// The exposure in the 15 bits of register 11, refused beyond the record
// before anything is written.
template <class Base>
class CUsb2Shutter15 : public Base {
public:
    HRESULT SetShutter(int value) override
    {
        if (AdmitSetting(*this, kSettingShutter, value) != mirel::kOk)
            return mirel::kInvalidArg;
        const int cut = value & 0x7FFF;
        if (this->SetRegister(kShutterRegister, cut) < 0)
            return mirel::kFail;
        return Base::SetShutter(cut);
    }

private:
    static constexpr int kShutterRegister = 11;
};

// The gain in the 7 bits of register 53, refused beyond the record before
// anything is written.
template <class Base>
class CUsb2Gain7 : public Base {
public:
    HRESULT SetDigitalGlobalGain(int gain) override
    {
        if (AdmitSetting(*this, kSettingDigitalGlobalGain, gain) != mirel::kOk)
            return mirel::kInvalidArg;
        const int cut = gain & 0x7F;
        if (this->SetRegister(kGainRegister, cut) != mirel::kOk)
            return mirel::kFail;
        return Base::SetDigitalGlobalGain(cut);
    }

private:
    static constexpr int kGainRegister = 53;
};

// The region records as they stand; answers 1.
template <class Base>
class CUsb2PlainROI : public Base {
public:
    HRESULT GetROI(int* x, int* y, int* w, int* h) override
    {
        *x = this->m_records[kSettingRegionX].value;
        *y = this->m_records[kSettingRegionY].value;
        *w = this->m_records[kSettingRegionWidth].value;
        *h = this->m_records[kSettingRegionHeight].value;
        return 1;
    }
};

// A binned frame is always the 640x480 window shrunk; answers 1.
template <class Base>
class CUsb2BinnedROI : public Base {
public:
    HRESULT SetROI(int x, int y, int w, int h) override
    {
        this->StoreWindow(x, y, w, h);
        return mirel::kOk;
    }
    HRESULT GetROI(int* x, int* y, int* w, int* h) override
    {
        MirelSettingRecord* r = this->m_records;
        const int code = r[kSettingSubSampleX].value;
        if (code > 0) {
            r[kSettingRegionX].value = 0;
            r[kSettingRegionY].value = 0;
            r[kSettingRegionWidth].value = 640;
            r[kSettingRegionHeight].value = 480;
        }
        const int factor = code == 1 ? 2 : code == 2 ? 4 : 1;
        *x = r[kSettingRegionX].value;
        *y = r[kSettingRegionY].value;
        *w = r[kSettingRegionWidth].value / factor;
        *h = r[kSettingRegionHeight].value / factor;
        return 1;
    }
};

class CUsb2Sensor752Device : public CMirelDeviceImplUSB {
public:
    CUsb2Sensor752Device() { m_byteStream = 0; }
};

class CMirelDeviceUSBQ009 : public CUsb2Sensor752Device {
public:
    class CPropertyImpl
        : public CUsb2BinnedROI<
              CUsb2Shutter15<CUsb2Trigger752<CUsb2Mirror13<CUsb2RecordTrigger<CUsb2Sensor752Property>>>>> {
    public:
        CPropertyImpl();
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT GetDigitalGlobalGain(int* gain) override;
        HRESULT SetAGC(int on) override;
        HRESULT GetAGC(int* on) override;
        HRESULT SetAEC(int on) override;
        HRESULT GetAEC(int* on) override;
        int ComputeBayerMode() override;
        int InitSensorRegisters() override;

    private:
        HRESULT SetAutoBit(int id, int mask, int on);
        HRESULT GetAutoBit(int id, int mask, int* on);
    };

    CMirelDeviceUSBQ009() = default;
    ~CMirelDeviceUSBQ009() override;

    int GetCameraType() override { return 9; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"VelVozQ009"; }
    int PrepareCapture() override;

    CPropertyImpl m_property;
};

class CMirelDeviceUSBQ010 : public CUsb2Sensor752Device {
public:
    class CPropertyImpl
        : public CUsb2RegisterGain<CUsb2Gain7<CUsb2BinnedROI<
              CUsb2Shutter15<CUsb2Trigger752<CUsb2Mirror13<CUsb2RecordTrigger<CUsb2Sensor752Property>>>>>>> {
    public:
        CPropertyImpl();

    protected:
        int OlderChipBlanking(int version) const override;
    };

    CMirelDeviceUSBQ010() = default;
    ~CMirelDeviceUSBQ010() override;

    int GetCameraType() override { return 10; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ010"; }
    int PrepareCapture() override;

    CPropertyImpl m_property;
};

// The frame turned on its side: lines 480 samples long.
class CMirelDeviceUSBQ036 : public CUsb2Sensor752Device {
public:
    class CPropertyImpl
        : public CUsb2RegisterGain<CUsb2Gain7<CUsb2PlainROI<
              CUsb2Shutter15<CUsb2Trigger752<CUsb2Mirror13<CUsb2RecordTrigger<CUsb2Sensor752Property>>>>>>> {
    public:
        CPropertyImpl();
        HRESULT SetROI(int x, int y, int w, int h) override;
    };

    CMirelDeviceUSBQ036() = default;
    ~CMirelDeviceUSBQ036() override;

    int GetCameraType() override { return 36; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"VelVozQ036"; }
    int PrepareCapture() override;

    CPropertyImpl m_property;
};

class CMirelDeviceUSBQ038 : public CUsb2Sensor752Device {
public:
    class CPropertyImpl : public CUsb2RegisterGain<CUsb2Gain7<CUsb2PlainROI<CUsb2Shutter15<CUsb2Sensor752Property>>>> {
    public:
        CPropertyImpl();
        HRESULT SetROI(int x, int y, int w, int h) override;
    };

    CMirelDeviceUSBQ038() = default;
    ~CMirelDeviceUSBQ038() override;

    int GetCameraType() override { return 38; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"VelVozQ009"; }
    int PrepareCapture() override;

    CPropertyImpl m_property;
};
