#pragma once
// Bodies that several USB 2 models share, each a layer over the model's
// property base that takes over the slots it names.

#include <cstdint>

#include "MirelDeviceUSB.h"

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

// The trigger mode from bit 8 of sensor register 30; a failed read answers
// with the read's own code.
template <class Base>
class CUsb2RegisterTrigger : public Base {
public:
    HRESULT GetExtTrigger(int* mode) override
    {
        if (!this->GetAttachedDevice())
            return mirel::kFail;
        int r30 = 0;
        const HRESULT hr = this->GetRegister(kReadModeRegister, &r30);
        if (hr != mirel::kOk)
            return hr;
        *mode = (r30 >> 8) & 1;
        this->m_records[kSettingExtTrigger].value = *mode;
        return mirel::kOk;
    }

private:
    static constexpr int kReadModeRegister = 30;
};
