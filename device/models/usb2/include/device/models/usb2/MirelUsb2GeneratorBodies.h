#pragma once
// Bodies the USB 2 CCD models share: their fixed frame at the transfer's
// pitch, the wide generator write, the trigger switch of the wide models,
// and gain and exposure in the controller's own registers 2 and 1.

#include <array>

#include "MirelUsb2RegisterBodies.h"
#include "Usb2TimingGenerator.h"

// Where the picture lies in the transfer of a fixed-frame model.
struct Usb2FixedFrame {
    int pitch;       // samples from one line to the next
    int offset;      // samples before the first line
    bool rawWindow;  // hands the window records to the raw window
};

// The capture set-up of the fixed-frame models: the picture of the window
// records, whole 1024-sample blocks, no register written.
class CUsb2FixedFrameDevice : public CMirelDeviceImplUSB {
public:
    int PrepareCapture() override;

protected:
    explicit CUsb2FixedFrameDevice(const Usb2FixedFrame& frame) : m_frame(frame) { m_byteStream = 1; }
    virtual CMirelDevicePropertyImpl& FrameProperty() = 0;
    // Gives the property the base Bayer phase of a capture; most models
    // leave it as constructed.
    virtual void SetCapturePhase() {}

    Usb2FixedFrame m_frame;
};

// A property whose base Bayer phase the device sets.
template <class Base>
class CUsb2PhaseSetter : public Base {
public:
    void SetCapturePhase(int phase) { this->SetBasePhase(phase); }
};

// The wide generator write: 16-bit addresses, 24-bit values, one packet
// each. Only addresses 0-1023 have a shadow entry; the others are sent
// and forgotten.
template <class Base>
class CUsb2WideGeneratorWrite : public CUsb2ShadowRegisters<Base> {
public:
    HRESULT SetRegister(int address, int value) override
    {
        if (!this->GetAttachedDevice())
            return mirel::kFail;
        const std::array<uint8_t, 64> packet = mirel::WideGeneratorPacket(address, static_cast<uint32_t>(value));
        if (!this->m_usb.SendPacket(packet.data()))
            return mirel::kFail;
        this->Remember(address, value);
        return mirel::kOk;
    }
};

// The wide models' trigger switch, after command 40: the generator's mode
// registers 1 and 129, then registers 32 and 33.
template <class Base>
class CUsb2WideTriggerRegisters : public Base {
public:
    HRESULT SetExtTrigger(int mode) override
    {
        this->SetRegister(1, mode ? 4 : 6);
        this->SetRegister(129, mode ? 13 : 0);
        Usb2SwitchGeneratorTrigger(*this, mode, 0x0E);
        return Base::SetExtTrigger(mode);
    }
};

template <class Base>
using CUsb2WideTrigger = CUsb2Command40Trigger<CUsb2WideTriggerRegisters<Base>>;

// Digital gain in generator register 4, flagged by bit 15.
template <class Base>
class CUsb2GainRegister4 : public Base {
public:
    HRESULT SetDigitalGlobalGain(int gain) override
    {
        if (AdmitSetting(*this, kSettingDigitalGlobalGain, gain) != mirel::kOk)
            return mirel::kInvalidArg;
        if (this->SetRegister(4, gain | 0x8000) != mirel::kOk)
            return mirel::kFail;
        return Base::SetDigitalGlobalGain(gain & 0x3FF);
    }
};

// Exposure in the low twelve bits of generator register 154, clamped to
// 3-2079 lines.
template <class Base>
class CUsb2ShutterRegister154 : public Base {
public:
    HRESULT SetShutter(int value) override
    {
        value = value < 3 ? 3 : value > 2079 ? 2079 : value;
        if (this->SetRegister(154, (value & 0xFFF) | 0x802000) < 0)
            return mirel::kFail;
        return Base::SetShutter(value & 0xFFF);
    }
};

// Digital gain in the controller's register 2.
template <class Base>
class CUsb2ControllerGain : public Base {
public:
    HRESULT SetDigitalGlobalGain(int gain) override
    {
        if (AdmitSetting(*this, kSettingDigitalGlobalGain, gain) != mirel::kOk)
            return mirel::kInvalidArg;
        gain &= 0x3FF;
        if (this->CMirelUsbBusProperty::SetRegister(2, gain) != mirel::kOk)
            return mirel::kFail;
        return Base::SetDigitalGlobalGain(gain);
    }
};

// Exposure in the controller's register 1, clamped to the record's range
// (from `Lowest` up when that is above the record's minimum). A failed
// write is reported only with `CheckWrite`.
template <class Base, int Lowest, bool CheckWrite>
class CUsb2ControllerShutter : public Base {
public:
    HRESULT SetShutter(int value) override
    {
        const MirelSettingRecord& r = this->Record(kSettingShutter);
        const int lowest = r.minimum > Lowest ? r.minimum : Lowest;
        value = value < lowest ? lowest : value > r.maximum ? r.maximum : value;
        if (this->CMirelUsbBusProperty::SetRegister(1, value & 0xFFF) < 0 && CheckWrite)
            return mirel::kFail;
        return Base::SetShutter(value);
    }
};
