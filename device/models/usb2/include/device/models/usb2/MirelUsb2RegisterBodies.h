#pragma once
// Bodies of the USB 2 models that program their cameras through controller
// commands and register files instead of plain sensor registers: fixed
// windows, the command-40 trigger switch, the slow trigger read, the
// refused half clock and the serial register file with its shadow.

#include <cstdint>

#include "MirelUsb2Bodies.h"
#include "Usb2RegisterWords.h"
#include "Usb2TimingGenerator.h"

// The region of interest is always the whole frame: records 0-3 take 0, 0
// and the width and height maxima, whatever the caller asked for.
template <class Base>
class CUsb2FixedWindow : public Base {
public:
    HRESULT SetROI(int, int, int, int) override
    {
        this->StoreWindow(0, 0, this->m_records[kSettingRegionWidth].maximum,
                          this->m_records[kSettingRegionHeight].maximum);
        return mirel::kOk;
    }
};

// The trigger switch as a controller command: 40 with byte 1 = `OnByte`
// for an external trigger, 0 for free running.
template <class Base, int OnByte = 1>
class CUsb2Command40Trigger : public Base {
public:
    HRESULT SetExtTrigger(int mode) override
    {
        if (!this->GetAttachedDevice())
            return mirel::kFail;
        if (AdmitSetting(*this, kSettingExtTrigger, mode) != mirel::kOk)
            return mirel::kInvalidArg;
        if (this->Send({kSetIOCommand, mode ? OnByte : 0}) != mirel::kOk)
            return mirel::kFail;
        return Base::SetExtTrigger(mode);
    }

protected:
    static constexpr int kSetIOCommand = 40;
};

// The trigger mode from input bit 4, read twice 100 ms apart; through the
// device's connection when `OnDevice`.
template <class Base, bool OnDevice = false>
class CUsb2SlowTrigger : public Base {
public:
    HRESULT GetExtTrigger(int* mode) override
    {
        if (!this->GetAttachedDevice())
            return mirel::kFail;
        uint8_t answer[kUsbPacketSize];
        if constexpr (OnDevice) {
            CMirelUsbBusDevice* bus = this->BusDevice();
            this->Fill({kGetIOCommand});
            if (!bus || !bus->Usb().Query(this->m_command, answer, kSettleMs))
                return mirel::kFail;
        } else if (this->Query({kGetIOCommand}, answer, kSettleMs) != mirel::kOk) {
            return mirel::kFail;
        }
        *mode = (answer[0] >> 4) & 1;
        this->m_records[kSettingExtTrigger].value = *mode;
        return mirel::kOk;
    }

private:
    static constexpr int kGetIOCommand = 41;
    static constexpr int kSettleMs = 100;
};

// Cameras whose clock cannot be halved.
template <class Base>
class CUsb2HalfClockRefused : public Base {
public:
    HRESULT SetHalfClock(int) override { return mirel::kFail; }
    HRESULT GetHalfClock(int* on) override
    {
        *on = 0;
        return mirel::kFail;
    }
};

// The serial register file: 10-bit addresses, the data above them in a
// 16-, 26- or 32-bit word sent low byte first. Reads answer from the
// shadow of what was sent. Without `FileGap` addresses 192-255 are
// generator registers of six bits like those below them.
template <class Base, bool FileGap = true>
class CUsb2RegisterFile : public CUsb2ShadowRegisters<Base> {
public:
    HRESULT SetRegister(int address, int value) override
    {
        if (!this->GetAttachedDevice())
            return mirel::kFail;
        const mirel::RegisterFileWord w =
            FileGap ? mirel::EncodeRegisterFileWord(address, value) : mirel::EncodeGeneratorWord(address, value);
        if (w.bits == 0)
            return mirel::kNotImpl;
        if (this->Send({kWriteCommand, w.bits, static_cast<int>(w.word & 0xFF), static_cast<int>(w.word >> 8 & 0xFF),
                        static_cast<int>(w.word >> 16 & 0xFF), static_cast<int>(w.word >> 24)}) != mirel::kOk)
            return mirel::kFail;
        this->Remember(address, value);
        return mirel::kOk;
    }

private:
    static constexpr int kWriteCommand = 4;
};

// Registers 32 and 33 as the generator's trigger switch: for an external
// trigger register 32's free-run bit 4 cleared and register 33's mode field
// (bits 3-0) `triggered`; for free running the bit set and the field 1.
// The other bits stay as the shadow holds them; the results are not looked
// at, as the command before already switched the camera's lines.
template <class Property>
void Usb2SwitchGeneratorTrigger(Property& p, int mode, int triggered)
{
    int r32 = 0, r33 = 0;
    p.GetRegister(32, &r32);
    p.GetRegister(33, &r33);
    if (mode) {
        r32 &= ~0x10;
        r33 = (r33 & ~0x0F) | triggered;
    } else {
        r32 |= 0x10;
        r33 = (r33 & ~0x0F) | 0x01;
    }
    p.SetRegister(32, r32);
    p.SetRegister(33, r33);
}

// The register-file trigger: command 40 with `OnByte` for an external
// trigger, then register 32's free-run bit and register 33's mode field.
// The command goes through the device's connection when `OnDevice`.
template <class Base, bool OnDevice = false, int OnByte = 0x10, int Triggered = 0x0E>
class CUsb2RegisterFileTrigger : public Base {
public:
    HRESULT SetExtTrigger(int mode) override
    {
        if (!this->GetAttachedDevice())
            return mirel::kFail;
        if (AdmitSetting(*this, kSettingExtTrigger, mode) != mirel::kOk)
            return mirel::kInvalidArg;
        const int lines = mode ? OnByte : 0;
        const HRESULT sent = OnDevice ? this->SendOnDevice({kSetIOCommand, lines}) : this->Send({kSetIOCommand, lines});
        if (sent != mirel::kOk)
            return mirel::kFail;
        Usb2SwitchGeneratorTrigger(*this, mode, Triggered);
        return Base::SetExtTrigger(mode);
    }

private:
    static constexpr int kSetIOCommand = 40;
};

// Digital gain in register-file registers 6 (the low `LowBits` bits) and 7
// (the four above them); the record keeps the gain AND `StoredMask`.
template <class Base, int LowBits = 6, int StoredMask = 0x3FF>
class CUsb2GainRegisters6And7 : public Base {
public:
    HRESULT SetDigitalGlobalGain(int gain) override
    {
        if (AdmitSetting(*this, kSettingDigitalGlobalGain, gain) != mirel::kOk)
            return mirel::kInvalidArg;
        if (this->SetRegister(6, gain & ((1 << LowBits) - 1)) != mirel::kOk ||
            this->SetRegister(7, gain >> LowBits & 0x0F) != mirel::kOk)
            return mirel::kFail;
        return Base::SetDigitalGlobalGain(gain & StoredMask);
    }
};

// Exposure in register-file registers 158 (bits 5-0) and 159 (bits 11-6).
// With `Clamp` a value outside the record's range is brought to its nearer
// end instead of being refused.
template <class Base, bool Clamp = false>
class CUsb2ShutterRegisters158 : public Base {
public:
    HRESULT SetShutter(int value) override
    {
        const MirelSettingRecord& r = this->Record(kSettingShutter);
        if (Clamp)
            value = value < r.minimum ? r.minimum : value > r.maximum ? r.maximum : value;
        else if (AdmitSetting(*this, kSettingShutter, value) != mirel::kOk)
            return mirel::kInvalidArg;
        const int v = value & 0xFFFF;
        if (this->SetRegister(158, v & 0x3F) < 0 || this->SetRegister(159, v >> 6 & 0x3F) < 0)
            return mirel::kFail;
        return Base::SetShutter(v & 0xFFF);
    }
};

// A record the model's constructor sets; a value the generic presets would
// leave outside the model's range starts at the model's default.
inline void Usb2SetRecord(MirelSettingRecord& r, int minimum, int maximum, int def)
{
    r.minimum = minimum;
    r.maximum = maximum;
    r.def = def;
    if (r.value < minimum || r.value > maximum)
        r.value = def;
    r.supported = 1;
}

// Records 0-3 of a fixed full-frame window.
inline void Usb2SetWindowRecords(MirelSettingRecord* records, int width, int height)
{
    records[kSettingRegionX].maximum = width - 4;
    records[kSettingRegionX].supported = 1;
    records[kSettingRegionY].maximum = height - 3;
    records[kSettingRegionY].supported = 1;
    records[kSettingRegionWidth] = {4, width, width, width, 1, 0};
    records[kSettingRegionHeight] = {3, height, height, height, 1, 0};
}
