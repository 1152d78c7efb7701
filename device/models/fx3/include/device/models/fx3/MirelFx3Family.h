#pragma once
// What the FX3 camera models share beyond their bus: the region, trigger,
// clock, gain and exposure bodies of the property, the mirrors on sensor
// register 32, the sensor register space with 8-bit addresses and 16-bit
// values, the capture set-up that sizes the frame buffers from the region,
// and the automatic exposure that runs in the frame read.

#include "Fx3ModelMath.h"
#include "device/core/MirelDeviceUSB3R5.h"

class CFx3ModelProperty : public CMirelPropertyImplUSB3R5 {
public:
    CFx3ModelProperty(int fullWidth, int fullHeight);
    ~CFx3ModelProperty() override;

    // The region reaches the sensor at the next capture set-up.
    HRESULT SetROI(int x, int y, int w, int h) override;
    // A binned frame is always the whole sensor; answers S_FALSE.
    HRESULT GetROI(int* x, int* y, int* w, int* h) override;
    HRESULT SetExtTrigger(int on) override;
    HRESULT GetExtTrigger(int* on) override;
    HRESULT SetHalfClock(int on) override;
    HRESULT GetHalfClock(int* on) override;
    HRESULT GetDigitalGlobalGain(int* gain) override;
    HRESULT GetShutter(int* value) override;
    int ComputeBayerMode() override;

    int FullWidth() const { return m_fullWidth; }
    int FullHeight() const { return m_fullHeight; }

protected:
    // The caller's value inside the record's range.
    int Clamped(int id, int value) const;
    // Stores `value` in the record when every write of it went out.
    HRESULT StoreIfOk(int id, int value, HRESULT hr);

    int m_fullWidth;
    int m_fullHeight;
};

// Sensor registers with 8-bit addresses and 16-bit values behind target
// 0x90, most significant byte first.
class CFx3SensorBProperty : public CFx3ModelProperty {
public:
    using CFx3ModelProperty::CFx3ModelProperty;

    HRESULT SetRegister(int address, int value) override;
    HRESULT GetRegister(int address, int* value) override;
};

// Sensor registers with 16-bit addresses and 8-bit values behind target
// 0x90: only a value's low byte travels, and a read gives one byte.
class CFx3SensorAProperty : public CFx3ModelProperty {
public:
    using CFx3ModelProperty::CFx3ModelProperty;

    HRESULT SetRegister(int address, int value) override;
    HRESULT GetRegister(int address, int* value) override;
};

// Mirrors in bits 14 (horizontal) and 15 (vertical) of sensor register 32.
template <class Base>
class CFx3Mirror32 : public Base {
public:
    using Base::Base;

    HRESULT SetHorMirror(int on) override
    {
        const HRESULT hr = SetBit(0x4000, on);
        return hr < 0 ? hr : CMirelDevicePropertyImpl::SetHorMirror(on);
    }
    HRESULT SetVerMirror(int on) override
    {
        const HRESULT hr = SetBit(0x8000, on);
        return hr < 0 ? hr : CMirelDevicePropertyImpl::SetVerMirror(on);
    }
    HRESULT GetHorMirror(int* on) override { return GetBit(0x4000, kSettingHorMirror, on); }
    HRESULT GetVerMirror(int* on) override { return GetBit(0x8000, kSettingVerMirror, on); }

private:
    HRESULT SetBit(int bit, int on)
    {
        int value = 0;
        HRESULT hr = this->GetRegister(32, &value);
        if (hr < 0)
            return hr;
        value = on ? value | bit : value & ~bit & 0xFFFF;
        return this->SetRegister(32, value);
    }
    HRESULT GetBit(int bit, int id, int* on)
    {
        int value = 0;
        const HRESULT hr = this->GetRegister(32, &value);
        if (hr < 0)
            return hr;
        *on = (value & bit) ? 1 : 0;
        if (this->m_records[id].value != *on)
            this->m_records[id].value = *on;
        return hr;
    }
};

class CFx3ModelDevice : public CMirelDeviceImplUSB3R5 {
public:
    // The frame geometry from the region, the model's sensor window, then
    // the bus's buffers and FPGA set-up.
    int PrepareCapture() override;
    // The frame transfer, and with automatic exposure on one step of the
    // loop on the frame just read.
    int ReadFrame(void* raw) override;

    int FrameBufferSize() const { return m_frameSize; }
    int AeTarget() const { return m_aeTarget; }

protected:
    virtual CFx3ModelProperty& ModelProperty() = 0;
    // The model step of the capture set-up, with the frame size known.
    virtual void ProgramWindow() {}
    void RunAutoExposure(const uint8_t* frame);

    bool m_autoExposure = false;
    int m_aeTarget = 128;
};

// The records that the models with a row-column window set alike: the
// region of a `fullWidth` x `fullHeight` sensor, sub-sampling up to 3, both
// mirrors, the trigger, an unsupported clock and the automatic gain and
// exposure switches, on or off.
void Fx3SetWindowModelRecords(MirelSettingRecord* records, int fullWidth, int fullHeight, int autoOn);

// The region programming of the sensors with row and column start, size
// and skip registers.
void Fx3ProgramRowColumnWindow(CMirelDevicePropertyImpl& property);
