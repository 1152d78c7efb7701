/*
 * Each device here holds its property object by value and gives out that one object twice: through
 * GetProperty to callers and through ModelProperty to the shared code in CFx3ModelDevice. A
 * setting changed through the first is therefore what the capture code sees through the second.
 * Neither device overrides ProgramWindow, so that base step stays empty for both.
 */
#pragma once
// FX3 models that do not reach their sensor through a plain register space:
// Q100 with a command processor that takes framed, check-summed commands,
// and Q103 whose sensor registers the FPGA relays, with an automatic
// exposure of finer steps.

#include "MirelFx3Family.h"

class CUSB3R5_Q100 : public CFx3ModelDevice {
public:
    class CPropertyImpl : public CFx3ModelProperty {
    public:
        CPropertyImpl();
        ~CPropertyImpl() override;

        HRESULT SetHorMirror(int on) override;
        HRESULT GetHorMirror(int* on) override { return Report(on, m_records[kSettingHorMirror].value); }
        HRESULT SetVerMirror(int on) override;
        HRESULT GetVerMirror(int* on) override { return Report(on, m_records[kSettingVerMirror].value); }
        // The qualified call bypasses the trigger body of CFx3ModelProperty and goes straight to
        // the generic one.
        HRESULT SetExtTrigger(int on) override { return CMirelDevicePropertyImpl::SetExtTrigger(on); }
        HRESULT SetHalfClock(int) override { return mirel::kOk; }
        // Reports success without touching the caller's variable, so the caller must initialise it
        // first.
        HRESULT GetHalfClock(int*) override { return mirel::kOk; }
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT SetShutter(int value) override;
        HRESULT SetGamma(int value) override;
        HRESULT SetSaturation(int value) override;
        HRESULT SetBrightness(int value) override;
        HRESULT SetContrast(int value) override;
        HRESULT SetHue(int value) override;
        HRESULT SetAGC(int on) override;
        HRESULT SetAEC(int on) override;
        HRESULT SetSharpness(int value) override;
        int ComputeBayerMode() override { return CMirelDevicePropertyImpl::ComputeBayerMode(); }
        int InitSensorRegisters() override;

        // The numbers 163 here and 166 below match the declaration order of these four virtuals;
        // inserting or reordering one would shift those after it.
        virtual HRESULT WriteCommandByte(int category, int address, int value);  // 163
        virtual HRESULT WriteCommandWord(int category, int address, int value);
        virtual HRESULT WriteCommandLong(int category, int address, int value);
        virtual HRESULT Reserved166(int, int, int) { return mirel::kFail; }

    private:
        HRESULT SendCommand(int category, int address, uint32_t value, int count);
        // Only answers whether a value fits and leaves it unchanged, unlike the inherited Clamped,
        // which returns an adjusted value.
        bool InRange(int id, int value) const;
    };

    CUSB3R5_Q100();
    ~CUSB3R5_Q100() override;

    int GetCameraType() override { return 100; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ100USB3R5"; }
    // Twice the buffer for two bytes a sample, and the processor's output
    // set-up after the bus's.
    int PrepareCapture() override;

protected:
    CFx3ModelProperty& ModelProperty() override { return m_property; }

    // Destroyed after the body of this class's destructor but before the base's, so shutdown work
    // that needs the property must finish in that body.
    CPropertyImpl m_property;
};

class CUSB3R5_Q103 : public CFx3ModelDevice {
public:
    class CPropertyImpl : public CFx3ModelProperty {
    public:
        CPropertyImpl();
        ~CPropertyImpl() override;

        // Relayed by the FPGA, which confirms nothing: always S_OK.
        HRESULT SetRegister(int address, int value) override;
        // With no read-back, a read-modify-write like that of CFx3Mirror32 would fail at its first
        // step; the mirror getters below therefore answer from the records.
        HRESULT GetRegister(int, int*) override { return mirel::kFail; }
        HRESULT SetHorMirror(int on) override;
        HRESULT GetHorMirror(int* on) override { return Report(on, m_records[kSettingHorMirror].value); }
        HRESULT SetVerMirror(int on) override;
        HRESULT GetVerMirror(int* on) override { return Report(on, m_records[kSettingVerMirror].value); }
        HRESULT SetExtTrigger(int on) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT SetShutter(int value) override;
        int InitSensorRegisters() override;
    };

    CUSB3R5_Q103();
    ~CUSB3R5_Q103() override;

    int GetCameraType() override { return 103; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ103USB3R5"; }
    // RunAutoExposure is not declared virtual in CFx3ModelDevice, so a loop with different steps
    // has to replace the whole frame read.
    int ReadFrame(void* raw) override;

protected:
    CFx3ModelProperty& ModelProperty() override { return m_property; }

    CPropertyImpl m_property;
};
