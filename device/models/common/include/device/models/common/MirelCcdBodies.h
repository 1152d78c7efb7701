#pragma once
// Property bodies that the CCD models of the FX3 and LYR families share,
// each a layer over the model's property base: the clock as a stored value
// or in FPGA register 15, and gain and exposure in one register each.

#include <algorithm>

#include "device/core/MirelDeviceProperty.h"
#include "device/core/MirelTypes.h"

// The clock record as last stored, whether a camera is attached or not.
template <class Base>
class CCcdRecordClock : public Base {
public:
    using Base::Base;

    HRESULT GetHalfClock(int* mode) override { return this->Report(mode, this->m_records[kSettingHalfClock].value); }
};

// The pixel clock of the sensors with two speeds, in FPGA register 15: any
// mode but 0 and 1 falls back to 0. The record holds the setting; what the
// write answered is not looked at.
template <class Base>
class CCcdFpgaClock : public CCcdRecordClock<Base> {
public:
    using CCcdRecordClock<Base>::CCcdRecordClock;

    HRESULT SetHalfClock(int mode) override
    {
        if (mode < 0 || mode > 1)
            mode = 0;
        this->SetFpgaRegister(15, mode);
        return CMirelDevicePropertyImpl::SetHalfClock(mode);
    }
};

inline int CcdClamped(const MirelSettingRecord& record, int value)
{
    return std::max(record.minimum, std::min(value, record.maximum));
}

// Gain and exposure each in one register, the argument brought into its
// record's range first. On a camera that confirms its writes a write that
// fails answers E_FAIL and the record keeps its value; a camera programmed
// blind stores the value and answers S_OK whatever the write did.
template <class Base, int kGainRegister, int kShutterRegister, bool kConfirmed>
class CCcdGainShutter : public Base {
public:
    using Base::Base;

    HRESULT SetDigitalGlobalGain(int gain) override { return Write(kSettingDigitalGlobalGain, kGainRegister, gain); }
    HRESULT SetShutter(int lines) override { return Write(kSettingShutter, kShutterRegister, lines); }

private:
    HRESULT Write(int id, int address, int value)
    {
        const int v = CcdClamped(this->m_records[id], value);
        if (this->SetRegister(address, v) != mirel::kOk && kConfirmed)
            return mirel::kFail;
        this->m_records[id].value = v;
        return mirel::kOk;
    }
};

template <class Base, int kGainRegister, int kShutterRegister>
using CCcdCheckedGainShutter = CCcdGainShutter<Base, kGainRegister, kShutterRegister, true>;
template <class Base, int kGainRegister, int kShutterRegister>
using CCcdBlindGainShutter = CCcdGainShutter<Base, kGainRegister, kShutterRegister, false>;
