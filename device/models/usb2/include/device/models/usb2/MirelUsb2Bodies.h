#pragma once
// Bodies that several USB 2 models share, each a layer over the model's
// property base that takes over the slots it names.

#include <cstdint>

#include "device/core/MirelDeviceUSB.h"

// Analogue gain in steps 0-4; the sensor's register 8 takes step 4 as 7.
template <class Base>
class CUsb2AnalogGainSteps : public Base {
public:
    HRESULT SetAnalogGlobalGain(int step) override
    {
        const MirelSettingRecord& r = this->Record(kSettingAnalogGlobalGain);
        if (step < 0 || step > 4 || step < r.minimum || step > r.maximum)
            return mirel::kInvalidArg;
        if (this->SetRegister(kGainRegister, step == 4 ? 7 : step) < 0)
            return mirel::kFail;
        return Base::SetAnalogGlobalGain(step);
    }
    HRESULT GetAnalogGlobalGain(int* step) override
    {
        const int value = this->Record(kSettingAnalogGlobalGain).value;
        *step = value >= 0 && value <= 3 ? value : 4;
        return mirel::kOk;
    }

private:
    static constexpr int kGainRegister = 8;
};

// For cameras whose registers cannot be read back: reads answer the last
// value written, without bus traffic.
template <class Base>
class CUsb2ShadowRegisters : public Base {
public:
    static constexpr int kShadowSize = 1024;

    HRESULT SetRegister(int address, int value) override
    {
        const HRESULT hr = Base::SetRegister(address, value);
        if (hr == mirel::kOk)
            Remember(address, value);
        return hr;
    }
    HRESULT GetRegister(int address, int* value) override
    {
        if (!this->GetAttachedDevice())
            return mirel::kFail;
        if (address < 0 || address >= kShadowSize || (address >= 192 && address <= 255))
            return mirel::kNotImpl;
        *value = static_cast<int>(m_shadow[address]);
        return mirel::kOk;
    }

protected:
    void Remember(int address, int value)
    {
        if (address >= 0 && address < kShadowSize)
            m_shadow[address] = static_cast<uint32_t>(value);
    }

    uint32_t m_shadow[kShadowSize] = {};
};

// Digital gain as the record holds it, supported or not.
template <class Base>
class CUsb2RecordGain : public Base {
public:
    HRESULT GetDigitalGlobalGain(int* gain) override
    {
        *gain = this->Record(kSettingDigitalGlobalGain).value;
        return mirel::kOk;
    }
};

// The trigger mode as the record holds it.
template <class Base>
class CUsb2RecordTrigger : public Base {
public:
    HRESULT GetExtTrigger(int* mode) override
    {
        *mode = this->Record(kSettingExtTrigger).value;
        return mirel::kOk;
    }
};

// The trigger mode from input bit 4 of the IO lines.
template <class Base>
class CUsb2IoTrigger : public Base {
public:
    HRESULT GetExtTrigger(int* mode) override
    {
        if (!this->GetAttachedDevice())
            return mirel::kFail;
        uint8_t answer[kUsbPacketSize];
        if (this->Query({kGetIOCommand}, answer) != mirel::kOk)
            return mirel::kFail;
        *mode = (answer[0] >> 4) & 1;
        this->m_records[kSettingExtTrigger].value = *mode;
        return mirel::kOk;
    }

private:
    static constexpr int kGetIOCommand = 41;
};

// The caller's value against the record's range, before any register
// traffic: a value the record refuses never reaches the camera.
inline HRESULT AdmitSetting(const CMirelDevicePropertyImpl& p, int id, int value)
{
    const MirelSettingRecord& r = p.Record(id);
    return value < r.minimum || value > r.maximum ? mirel::kInvalidArg : mirel::kOk;
}

// The gain as bits 6-0 of sensor register 53.
template <class Base>
class CUsb2RegisterGain : public Base {
public:
    HRESULT GetDigitalGlobalGain(int* gain) override
    {
        int value = 0;
        if (this->GetRegister(kGainRegister, &value) != mirel::kOk)
            return mirel::kFail;
        *gain = value & 0x7F;
        this->m_records[kSettingDigitalGlobalGain].value = *gain;
        return mirel::kOk;
    }

private:
    static constexpr int kGainRegister = 53;
};

// The trigger mode from bit 8 of sensor register 30. A failed read answers
// E_FAIL, or with `PassReadCode` the read's own code.
template <class Base, bool PassReadCode = true>
class CUsb2RegisterTrigger : public Base {
public:
    HRESULT GetExtTrigger(int* mode) override
    {
        if (!this->GetAttachedDevice())
            return mirel::kFail;
        int r30 = 0;
        const HRESULT hr = this->GetRegister(kReadModeRegister, &r30);
        if (hr != mirel::kOk)
            return PassReadCode ? hr : mirel::kFail;
        *mode = (r30 >> 8) & 1;
        this->m_records[kSettingExtTrigger].value = *mode;
        return mirel::kOk;
    }

private:
    static constexpr int kReadModeRegister = 30;
};

// The trigger switch as bit 8 of sensor register 30, the register's other
// bits kept.
template <class Base>
class CUsb2RegisterTriggerSetter : public Base {
public:
    HRESULT SetExtTrigger(int mode) override
    {
        if (!this->GetAttachedDevice())
            return mirel::kFail;
        int r30 = 0;
        if (this->GetRegister(kReadModeRegister, &r30) != mirel::kOk)
            return mirel::kFail;
        r30 = mode ? r30 | kTriggerBit : r30 & 0xFEFF;
        if (this->SetRegister(kReadModeRegister, r30) != mirel::kOk)
            return mirel::kFail;
        return Base::SetExtTrigger(mode);
    }

private:
    static constexpr int kReadModeRegister = 30;
    static constexpr int kTriggerBit = 0x100;
};

// The automatic black-level threshold as bit 7 of sensor register 95, the
// register's other bits kept.
template <class Base>
class CUsb2AutoThreshBit : public Base {
public:
    HRESULT SetAutoThresh(int on) override
    {
        if (AdmitSetting(*this, kSettingAutoThresh, on) != mirel::kOk)
            return mirel::kInvalidArg;
        int r95 = 0;
        if (this->GetRegister(kBlackLevelRegister, &r95) != mirel::kOk)
            return mirel::kFail;
        r95 &= 0xFF7F;
        if (on)
            r95 |= kThreshBit;
        if (this->SetRegister(kBlackLevelRegister, r95) != mirel::kOk)
            return mirel::kFail;
        return Base::SetAutoThresh(on);
    }
    HRESULT GetAutoThresh(int* on) override
    {
        int r95 = 0;
        if (this->GetRegister(kBlackLevelRegister, &r95) != mirel::kOk)
            return mirel::kFail;
        *on = (r95 & kThreshBit) ? 1 : 0;
        this->m_records[kSettingAutoThresh].value = *on;
        return mirel::kOk;
    }

private:
    static constexpr int kBlackLevelRegister = 95;
    static constexpr int kThreshBit = 0x80;
};

// The exposure in the 14 bits of sensor register 9. The range test comes
// first: a value beyond the record is refused, not cut to one inside it.
template <class Base>
class CUsb2Shutter14 : public Base {
public:
    HRESULT SetShutter(int value) override
    {
        if (AdmitSetting(*this, kSettingShutter, value) != mirel::kOk)
            return mirel::kInvalidArg;
        const int cut = value & 0x3FFF;
        if (this->SetRegister(kShutterRegister, cut) != mirel::kOk)
            return mirel::kFail;
        return Base::SetShutter(cut);
    }

private:
    static constexpr int kShutterRegister = 9;
};
