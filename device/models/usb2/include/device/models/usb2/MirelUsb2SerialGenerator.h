/*
 * Assembles seven CCD camera classes from stacked template layers, each device owning one property
 * object that holds its settings logic. A setting comes in through GetProperty and is answered by
 * the outermost layer that overrides it; inner layers run only when an outer one calls down, and
 * CMirelDevicePropertyImplUSB lies at the bottom of each stack. The device base reaches that same
 * object through FrameProperty, so callers and frame code share one state. Models differ in their
 * layers, the template arguments and a few overrides.
 */
#pragma once
// USB 2 CCD models whose timing generator takes serial words of a 10-bit
// address and 6, 16 or 22 data bits: Q018 (1600 x 1200), Q019 (1620 x
// 1220), Q056 (1280 x 950), and the 1360 x 1024 models Q021, Q022, Q023 and
// Q074.

#include "device/core/MirelDeviceUSB.h"
#include "MirelUsb2GeneratorBodies.h"

// Nesting order decides precedence: an outer layer's override hides the same method further in, so
// moving a layer can change which body runs. FileGap goes straight to the register file; Q074 is
// the one model here that passes false.
template <bool FileGap = true>
using CUsb2SerialBase = CUsb2PhaseSetter<
    CUsb2AnalogGainSteps<CUsb2RecordGain<CUsb2FixedWindow<CUsb2RegisterFile<CMirelDevicePropertyImplUSB, FileGap>>>>>;

// Trigger switches: command 40 with 0x10 or 1 for an external trigger,
// register 33's mode field 0xE or 0xC; the mode read back from input bit 4.
template <int OnByte, int Triggered>
using CUsb2SerialTriggered = CUsb2RegisterFileTrigger<CUsb2IoTrigger<CUsb2SerialBase<>>, false, OnByte, Triggered>;

// Gain in generator registers 6 and 7, exposure in 158 and 159.
template <class Base>
using CUsb2SerialGainShutter = CUsb2ShutterRegisters158<CUsb2GainRegisters6And7<Base>, true>;

class CMirelDeviceUSBQ018 : public CUsb2FixedFrameDevice {
public:
    // Its layers are written out because CUsb2SerialGainShutter has no parameters for the gain
    // arguments 8 and 0x3FFF. Q019, Q056, Q021 and Q022 use that alias and so take the gain
    // layer's defaults.
    class CPropertyImpl
        : public CUsb2ShutterRegisters158<CUsb2GainRegisters6And7<CUsb2SerialTriggered<0x10, 0x0E>, 8, 0x3FFF>, true> {
    public:
        CPropertyImpl();
        int InitSensorRegisters() override;
    };

    CMirelDeviceUSBQ018();
    ~CMirelDeviceUSBQ018() override;

    int GetCameraType() override { return 18; }
    // The pointer leads to a member, so it is valid only while the device lives and must not be
    // deleted by the caller.
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ018"; }

protected:
    CMirelDevicePropertyImpl& FrameProperty() override { return m_property; }

    // Constructed after the base class and destroyed before it, so base constructors and
    // destructors must not rely on FrameProperty to reach it.
    CPropertyImpl m_property;
};

class CMirelDeviceUSBQ019 : public CUsb2FixedFrameDevice {
public:
    class CPropertyImpl : public CUsb2SerialGainShutter<CUsb2SerialTriggered<0x10, 0x0C>> {
    public:
        CPropertyImpl();
        int InitSensorRegisters() override;
    };

    CMirelDeviceUSBQ019();
    ~CMirelDeviceUSBQ019() override;

    int GetCameraType() override { return 19; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ019"; }

protected:
    CMirelDevicePropertyImpl& FrameProperty() override { return m_property; }
    // Two methods share this name: the device's hook takes no argument, while the property's takes
    // the phase, 3 for this model. Models without this override keep whatever
    // CUsb2FixedFrameDevice does.
    void SetCapturePhase() override { m_property.SetCapturePhase(3); }

    CPropertyImpl m_property;
};

class CMirelDeviceUSBQ056 : public CUsb2FixedFrameDevice {
public:
    // The same layers as Q019 with mode field 0x0E in place of 0x0C for an external trigger.
    class CPropertyImpl : public CUsb2SerialGainShutter<CUsb2SerialTriggered<0x10, 0x0E>> {
    public:
        CPropertyImpl();
        int InitSensorRegisters() override;
    };

    CMirelDeviceUSBQ056();
    ~CMirelDeviceUSBQ056() override;

    int GetCameraType() override { return 56; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ056"; }

protected:
    CMirelDevicePropertyImpl& FrameProperty() override { return m_property; }
    void SetCapturePhase() override { m_property.SetCapturePhase(3); }

    CPropertyImpl m_property;
};

// The 1360 x 1024 models share their frame and capture set-up.
class CUsb2Frame1360Device : public CUsb2FixedFrameDevice {
protected:
    // The three values are matched by position, so a change to the order the base expects must be
    // repeated here. Q021, Q022, Q023 and Q074 all take their frame from this one line.
    CUsb2Frame1360Device() : CUsb2FixedFrameDevice({1791, 14752, true}) {}
};

// Records every 1360 x 1024 model's constructor sets.
void Usb2Set1360Records(MirelSettingRecord* records);

class CMirelDeviceUSBQ021 : public CUsb2Frame1360Device {
public:
    // CUsb2HalfClockRefused is outermost, so its overrides take precedence over the gain, exposure
    // and trigger layers. The on byte is 1 here, against 0x10 for Q022.
    class CPropertyImpl : public CUsb2HalfClockRefused<CUsb2SerialGainShutter<CUsb2SerialTriggered<1, 0x0E>>> {
    public:
        CPropertyImpl();
        int InitSensorRegisters() override;
        // The serial number sits at bytes 8-15 of the camera's memory,
        // reached with one-byte addresses.
        HRESULT WriteEeprom(int address, int value) override;
        HRESULT ReadEeprom(int address, uint8_t* value) override;
        int SerialMemoryAddress() const override { return 8; }
    };

    CMirelDeviceUSBQ021();
    ~CMirelDeviceUSBQ021() override;

    int GetCameraType() override { return 21; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ021"; }

protected:
    CMirelDevicePropertyImpl& FrameProperty() override { return m_property; }

    CPropertyImpl m_property;
};

class CMirelDeviceUSBQ022 : public CUsb2Frame1360Device {
public:
    // Layer for layer the stack of Q019, trigger values included; the frame comes from the 1360
    // base instead, and no capture phase is set here.
    class CPropertyImpl : public CUsb2SerialGainShutter<CUsb2SerialTriggered<0x10, 0x0C>> {
    public:
        CPropertyImpl();
        int InitSensorRegisters() override;
    };

    CMirelDeviceUSBQ022();
    ~CMirelDeviceUSBQ022() override;

    int GetCameraType() override { return 22; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ022"; }

protected:
    CMirelDevicePropertyImpl& FrameProperty() override { return m_property; }

    CPropertyImpl m_property;
};

class CMirelDeviceUSBQ023 : public CUsb2Frame1360Device {
public:
    // Gain and exposure go through the controller layers in place of generator registers 6, 7, 158
    // and 159, while the trigger stays on the register file as in Q021.
    class CPropertyImpl : public CUsb2ControllerShutter<CUsb2ControllerGain<CUsb2SerialTriggered<1, 0x0E>>, 0, false> {
    public:
        CPropertyImpl();
        int InitSensorRegisters() override;
    };

    CMirelDeviceUSBQ023();
    ~CMirelDeviceUSBQ023() override;

    int GetCameraType() override { return 23; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ023"; }

protected:
    CMirelDevicePropertyImpl& FrameProperty() override { return m_property; }

    CPropertyImpl m_property;
};

class CMirelDeviceUSBQ074 : public CUsb2Frame1360Device {
public:
    // Stands directly on CUsb2SerialBase, leaving out both trigger layers, which is why the
    // trigger pair is overridden below.
    class CPropertyImpl : public CUsb2ControllerShutter<CUsb2ControllerGain<CUsb2SerialBase<false>>, 0, false> {
    public:
        CPropertyImpl();
        // The camera has no trigger input: accepted and forgotten.
        HRESULT SetExtTrigger(int mode) override;
        HRESULT GetExtTrigger(int* mode) override;
        HRESULT GetRegister(int address, int* value) override;
        // Reports 1 without writing a register.
        int InitSensorRegisters() override { return 1; }
    };

    CMirelDeviceUSBQ074();
    ~CMirelDeviceUSBQ074() override;

    int GetCameraType() override { return 74; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ074"; }

protected:
    CMirelDevicePropertyImpl& FrameProperty() override { return m_property; }

    CPropertyImpl m_property;
};
