#pragma once
// LYR models whose sensors have 8-bit register addresses and bin or skip
// in the sensor: Q059 (2048 x 1536), Q065 (2560 x 1920), Q067 (1280 x
// 1024) and Q068 (1328 x 1048). The window goes to registers 1-4 and the
// binning to a pair of read-mode registers. Q068 writes its registers as
// bytes it cannot read back, keeps a copy of each, and mirrors lines in
// software.

#include <cstdint>

#include "MirelLyrBodies.h"

using CLyrBinningBase = CLyrSubsampleROI<CLyrFpgaClock<CLyrStoreROI<CMirelDevicePropertyImplLYR>>>;

// The trigger switch as bit 8 of sensor register 30, then FPGA register 11.
template <class Base>
class CLyrRegister30Trigger : public Base {
public:
    using Base::Base;

    HRESULT SetExtTrigger(int mode) override
    {
        if (!this->GetAttachedDevice())
            return mirel::kFail;
        if (AdmitSetting(*this, kSettingExtTrigger, mode) != mirel::kOk)
            return mirel::kInvalidArg;
        int r30 = 0;
        if (this->GetRegister(kRegister, &r30) != mirel::kOk)
            return mirel::kFail;
        r30 = mode ? r30 | kBit : r30 & ~kBit;
        if (this->SetRegister(kRegister, r30) != mirel::kOk)
            return mirel::kFail;
        this->SetFpgaRegister(kFpgaTrigger, mode ? 1 : 0);
        return CMirelDevicePropertyImpl::SetExtTrigger(mode);
    }
    HRESULT GetExtTrigger(int* mode) override
    {
        int r30 = 0;
        if (this->GetRegister(kRegister, &r30) != mirel::kOk)
            return mirel::kFail;
        *mode = (r30 >> 8) & 1;
        this->m_records[kSettingExtTrigger].value = *mode;
        return mirel::kOk;
    }

private:
    static constexpr int kRegister = 30;
    static constexpr int kBit = 0x100;
    static constexpr int kFpgaTrigger = 11;
};

// What Q059, Q065 and Q067 share: the records, the mirrors in register 32
// and the gain in register 53.
class CLyrBinningProperty : public CLyrBinningBase {
public:
    CLyrBinningProperty(int fullWidth, int fullHeight, MirelSettingRecord gain, MirelSettingRecord shutter);

    HRESULT SetHorMirror(int on) override { return SetMirrorBit(kSettingHorMirror, on); }
    HRESULT SetVerMirror(int on) override { return SetMirrorBit(kSettingVerMirror, on); }
    HRESULT SetDigitalGlobalGain(int gain) override;
    int InitSensorRegisters() override { return 1; }

protected:
    // The read-modify-write of register 32's mirror bit (14 horizontal, 15
    // vertical); `extra` bits are set as well, `clear` bits cleared.
    HRESULT SetMirrorBit(int id, int on, int extra = 0, int clear = 0);
    // The bit as the sensor holds it, into the record.
    HRESULT GetMirrorBit(int id, int* on);
};

class CLyrQ059Property : public CLyrBinningProperty {
public:
    CLyrQ059Property();

    HRESULT SetVerMirror(int on) override;
    HRESULT GetHorMirror(int* on) override { return GetMirrorBit(kSettingHorMirror, on); }
    HRESULT GetVerMirror(int* on) override { return GetMirrorBit(kSettingVerMirror, on); }
    HRESULT SetExtTrigger(int mode) override;
    HRESULT SetShutter(int value) override;

protected:
    void ApplyWindow() override;
};

class CLyrQ065Property : public CLyrBinningProperty {
public:
    CLyrQ065Property();

    HRESULT GetHorMirror(int* on) override { return GetMirrorBit(kSettingHorMirror, on); }
    HRESULT GetVerMirror(int* on) override { return GetMirrorBit(kSettingVerMirror, on); }
    HRESULT SetExtTrigger(int mode) override;
    HRESULT SetShutter(int value) override;

protected:
    void ApplyWindow() override;
    int SampleWidthAfterClock() const override { return 128; }
};

class CLyrQ067Property : public CLyrGain53Reader<CLyrRegister30Trigger<CLyrBinningProperty>> {
public:
    CLyrQ067Property();

    HRESULT SetShutter(int value) override;
    int ComputeBayerMode() override;

protected:
    void ApplyWindow() override;
};

// Q068's registers take one byte each and cannot be read: reads answer the
// last value written.
class CLyrQ068Property : public CLyrRegister30Trigger<CLyrBinningBase> {
public:
    CLyrQ068Property();

    HRESULT SetRegister(int address, int value) override;
    HRESULT GetRegister(int address, int* value) override;
    HRESULT SetHorMirror(int on) override;
    HRESULT SetVerMirror(int on) override;
    HRESULT SetDigitalGlobalGain(int gain) override;
    HRESULT SetShutter(int value) override;
    int ComputeBayerMode() override;
    int InitSensorRegisters() override;

protected:
    void ApplyWindow() override;

private:
    static constexpr int kShadowSize = 1024;
    uint8_t m_packet[kUsbPacketSize] = {};
    int m_shadow[kShadowSize] = {};
};

class CLYRQ059 : public CLyrWindowedDevice<CLyrQ059Property> {
public:
    using CPropertyImpl = CLyrQ059Property;
    // Each model closes in its own destructor, where its identity is still
    // whole.
    ~CLYRQ059() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 59; }
    const wchar_t* GetDriverName() override { return L"ZucamQ059LYR"; }
};

class CLYRQ065 : public CLyrWindowedDevice<CLyrQ065Property> {
public:
    using CPropertyImpl = CLyrQ065Property;
    ~CLYRQ065() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 65; }
    const wchar_t* GetDriverName() override { return L"ZucamQ065LYR"; }
    // The camera wants its own transfer code in FPGA register 14.
    int PrepareCapture() override;
};

class CLYRQ067 : public CLyrWindowedDevice<CLyrQ067Property> {
public:
    using CPropertyImpl = CLyrQ067Property;
    ~CLYRQ067() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 67; }
    const wchar_t* GetDriverName() override { return L"ZucamQ067LYR"; }
};

// Q068 programs its window after the frame geometry, with the frame size
// in FPGA registers of its own, and mirrors lines as they arrive.
class CLYRQ068 : public CLyrWindowedDevice<CLyrQ068Property> {
public:
    using CPropertyImpl = CLyrQ068Property;
    CLYRQ068() { m_windowAfterGeometry = true; }
    ~CLYRQ068() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 68; }
    const wchar_t* GetDriverName() override { return L"ZucamQ068LYR"; }
    int ReadFrame(void* raw) override;
};
