#pragma once
// What the LYR camera models share: the property bodies several models
// take, each a layer over the model's property base, and the common shape
// of the capture set-up.

#include <cstddef>
#include <cstdint>

#include "device/core/MirelClock.h"
#include "device/core/MirelDeviceUSB.h"
#include "device/models/common/MirelModelMath.h"
#include "device/models/usb2/MirelUsb2Bodies.h"

// One step of an initialisation table: a sensor register write, a pause
// when the address is kLyrWait, or a write of FPGA register `value >> 8`
// with the low byte when the address is kLyrFpga.
struct LyrStep {
    int address;
    int value;
};
constexpr int kLyrWait = -1;
constexpr int kLyrFpga = -2;

template <class Property, size_t N>
void RunLyrTable(Property& p, const LyrStep (&table)[N])
{
    for (const LyrStep& s : table) {
        if (s.address == kLyrWait)
            mirel::Pause(s.value);
        else if (s.address == kLyrFpga)
            p.SetFpgaRegister(s.value >> 8, s.value & 0xFF);
        else
            p.SetRegister(s.address, s.value);
    }
}

// A value held inside its record.
inline int ClampToRecord(const MirelSettingRecord& r, int value)
{
    return value < r.minimum ? r.minimum : value > r.maximum ? r.maximum : value;
}

// The records of the window, subsampling (up to 2), mirrors, trigger and
// clock mode (0-5, default 2) that most LYR models set alike.
inline void SetLyrWindowRecords(MirelSettingRecord* r, int fullWidth, int fullHeight)
{
    r[kSettingRegionX] = {0, fullWidth - 4, 0, 0, 1, 0};
    r[kSettingRegionY] = {0, fullHeight - 3, 0, 0, 1, 0};
    r[kSettingRegionWidth] = {4, fullWidth, fullWidth, fullWidth, 1, 0};
    r[kSettingRegionHeight] = {3, fullHeight, fullHeight, fullHeight, 1, 0};
    for (int id : {kSettingSubSampleX, kSettingSubSampleY}) {
        r[id].maximum = 2;
        r[id].supported = 1;
    }
    for (int id : {kSettingHorMirror, kSettingVerMirror})
        r[id] = {0, 1, 0, 0, 1, 0};
    r[kSettingExtTrigger] = {0, 1, 0, r[kSettingExtTrigger].value, 1, 0};
    r[kSettingHalfClock] = {0, 5, 2, r[kSettingHalfClock].value, 1, 0};
}

// The window and mirrors the Bayer phase follows, as the records hold them.
inline mirel::BayerWindow LyrBayerWindow(const MirelSettingRecord* r)
{
    mirel::BayerWindow window;
    window.x = r[kSettingRegionX].value;
    window.y = r[kSettingRegionY].value;
    window.width = r[kSettingRegionWidth].value;
    window.height = r[kSettingRegionHeight].value;
    window.horMirror = r[kSettingHorMirror].value != 0;
    window.verMirror = r[kSettingVerMirror].value != 0;
    return window;
}

// Sets a record's range and default; a value of -1 keeps the generic
// preset until the first set, unless the preset lies outside the range:
// then the value starts at the default.
inline void SetRangeRecord(MirelSettingRecord& r, MirelSettingRecord from)
{
    int value = from.value < 0 ? r.value : from.value;
    if (value < from.minimum || value > from.maximum)
        value = from.def;
    r = from;
    r.value = value;
}

// The gain as the 7-bit field of sensor register 53, held inside the
// record.
template <class Base>
class CLyrGain53Reader : public Base {
public:
    using Base::Base;

    HRESULT GetDigitalGlobalGain(int* gain) override
    {
        int value = 0;
        if (this->GetRegister(kGainRegister, &value) != mirel::kOk)
            return mirel::kFail;
        MirelSettingRecord& r = this->m_records[kSettingDigitalGlobalGain];
        r.value = ClampToRecord(r, value & 0x7F);
        return CMirelDevicePropertyImpl::GetDigitalGlobalGain(gain);
    }

private:
    static constexpr int kGainRegister = 53;
};

// The mirror switches refuse a value outside their records before the
// camera hears of it.
template <class Base>
class CLyrAdmitMirrors : public Base {
public:
    HRESULT SetHorMirror(int on) override
    {
        return AdmitSetting(*this, kSettingHorMirror, on) != mirel::kOk ? mirel::kInvalidArg : Base::SetHorMirror(on);
    }
    HRESULT SetVerMirror(int on) override
    {
        return AdmitSetting(*this, kSettingVerMirror, on) != mirel::kOk ? mirel::kInvalidArg : Base::SetVerMirror(on);
    }
};

// The window is only remembered here; it reaches the camera with the
// model's capture set-up and initialisation.
template <class Base>
class CLyrStoreROI : public Base {
public:
    HRESULT SetROI(int x, int y, int w, int h) override
    {
        this->StoreWindow(x, y, w, h);
        return mirel::kOk;
    }
};

// The records as they stand, with no subsampling; answers 1.
template <class Base>
class CLyrPlainROI : public Base {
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

// A window as a window step sees it: x, y, w, h as the region getter
// returns them, W x H the window records, s the SubSampleX value.
struct LyrWindowRequest {
    int x, y, w, h, W, H, s;
};

// The region of interest with sensor-side subsampling: with SubSampleX
// above 0 the records return to the full frame, and the frame shrinks by 2
// (SubSampleX 1) or 4 (SubSampleX 2). Answers 1.
template <class Base>
class CLyrSubsampleROI : public Base {
public:
    HRESULT GetROI(int* x, int* y, int* w, int* h) override
    {
        MirelSettingRecord* r = this->m_records;
        const int code = r[kSettingSubSampleX].value;
        if (code > 0) {
            r[kSettingRegionX].value = 0;
            r[kSettingRegionY].value = 0;
            r[kSettingRegionWidth].value = m_fullWidth;
            r[kSettingRegionHeight].value = m_fullHeight;
        }
        const int divisor = code == 1 ? 2 : code == 2 ? 4 : 1;
        *x = r[kSettingRegionX].value;
        *y = r[kSettingRegionY].value;
        *w = r[kSettingRegionWidth].value / divisor;
        *h = r[kSettingRegionHeight].value / divisor;
        return 1;
    }

protected:
    // What a window step works from: the region as the getter gives it,
    // the window records after it and the SubSampleX value.
    LyrWindowRequest CurrentWindow()
    {
        LyrWindowRequest r{};
        GetROI(&r.x, &r.y, &r.w, &r.h);
        this->GetSubSampleX(&r.s);
        r.W = this->m_records[kSettingRegionWidth].value;
        r.H = this->m_records[kSettingRegionHeight].value;
        return r;
    }

    int m_fullWidth = 0;
    int m_fullHeight = 0;
};

// The clock mode through FPGA register 15, with the model's window step
// and the sample width set again after it.
template <class Base>
class CLyrFpgaClock : public Base {
public:
    // Tells the sensor the window and binning of the present settings.
    void RunWindowStep() { ApplyWindow(); }

    HRESULT SetHalfClock(int mode) override
    {
        if (!this->GetAttachedDevice())
            return mirel::kFail;
        if (mode < 0 || mode > 5)
            mode = 0;
        this->SetFpgaRegister(kClockRegister, mode);
        ApplyWindow();
        RestoreSampleWidth();
        return CMirelDevicePropertyImpl::SetHalfClock(mode);
    }

protected:
    // The camera's USB controller and FPGA are told the sample width again
    // after the sensor's timing changed.
    void RestoreSampleWidth()
    {
        this->Send({kTransferWidthCommand, 1});
        this->SetFpgaRegister(kSampleWidthRegister, SampleWidthAfterClock());
    }

    // The model's window step; none by default.
    virtual void ApplyWindow() {}
    virtual int SampleWidthAfterClock() const { return 0; }

private:
    static constexpr int kClockRegister = 15;
    static constexpr int kSampleWidthRegister = 14;
    static constexpr int kTransferWidthCommand = 10;
};

// The trigger mode as FPGA register 11 holds it. A failed read answers
// E_FAIL and leaves both the record and the caller's variable alone.
template <class Base>
class CLyrFpgaTrigger : public Base {
public:
    HRESULT GetExtTrigger(int* mode) override
    {
        int value = 0;
        if (this->GetFpgaRegister(kTriggerRegister, &value) != mirel::kOk)
            return mirel::kFail;
        *mode = value;
        this->m_records[kSettingExtTrigger].value = value;
        return mirel::kOk;
    }

private:
    static constexpr int kTriggerRegister = 11;
};

// The external trigger: the model's own sensor steps, then FPGA register
// 11 on (`OnValue`) or off, then the generic store. The transfers' results
// are not looked at.
template <class Base, int OnValue = 1>
class CLyrFpgaTriggerSetter : public Base {
public:
    HRESULT SetExtTrigger(int mode) override
    {
        if (!this->GetAttachedDevice())
            return mirel::kFail;
        if (AdmitSetting(*this, kSettingExtTrigger, mode) != mirel::kOk)
            return mirel::kInvalidArg;
        WriteSensorTrigger(mode);
        this->SetFpgaRegister(kTriggerRegister, mode ? OnValue : 0);
        return Base::SetExtTrigger(mode);
    }

protected:
    // The model's sensor programming for the mode; none by default.
    virtual void WriteSensorTrigger(int /*mode*/) {}

private:
    static constexpr int kTriggerRegister = 11;
};

// Sensors with 16-bit register addresses and 8-bit values. Some cameras
// take a write only when it comes `Sends` times, some only after a pause.
template <class Base, int Sends = 1, int PauseMs = 0>
class CLyrRegister16x8 : public Base {
public:
    HRESULT SetRegister(int address, int value) override
    {
        for (int i = 0; i < Sends; ++i)
            if (this->Send({kWriteCommand, (address >> 8) & 0xFF, address & 0xFF, value & 0xFF}) != mirel::kOk)
                return mirel::kFail;
        mirel::Pause(PauseMs);
        return mirel::kOk;
    }
    HRESULT GetRegister(int address, int* value) override
    {
        uint8_t answer[kUsbPacketSize];
        if (!value || this->Query({kReadCommand, (address >> 8) & 0xFF, address & 0xFF}, answer) != mirel::kOk)
            return mirel::kFail;
        *value = answer[0];
        return mirel::kOk;
    }

private:
    static constexpr int kWriteCommand = 4;
    static constexpr int kReadCommand = 12;
};

// The capture set-up every LYR model shares: the frame as the region of
// interest gives it, whole 2048-pixel blocks on the wire.
class CLyrModelDevice : public CMirelDeviceImplLYR {
public:
    int PrepareCapture() override;

protected:
    // The model's window step; none by default.
    virtual void WindowStep(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}

    // The window step runs after the frame geometry is set, not before.
    bool m_windowAfterGeometry = false;
};

// A model whose property runs the window step.
template <class Property>
class CLyrWindowedDevice : public CLyrModelDevice {
public:
    CMirelDeviceProperty* GetProperty() override { return &m_property; }

    Property m_property;

protected:
    void WindowStep(int, int, int, int) override { m_property.RunWindowStep(); }
};
