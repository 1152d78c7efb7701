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
