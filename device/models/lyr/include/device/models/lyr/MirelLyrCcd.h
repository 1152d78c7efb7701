#pragma once
// LYR models whose sensor sits behind a timing generator the camera cannot
// read back (Q064, Q072, Q066, Q077, Q084, Q085), and the two small sensors
// whose registers live in the FPGA (Q109, Q112).
//
// The timing-generator models keep a shadow of every register they wrote
// and show the full frame whatever window is asked for: the generator's
// timing fixes it. Every property object builds its packets in its own
// command buffer, so that two cameras of one model can be driven from two
// threads.

#include <array>
#include <cstdint>
#include <vector>

#include "device/models/lyr/math/LyrCcdMath.h"
#include "device/models/common/MirelCcdBodies.h"
#include "MirelLyrBodies.h"
#include "device/models/common/MirelModelMath.h"

// The register shadow, the fixed full frame and the record shapes the
// timing-generator models share.
class CLyrShadowProperty : public CLyrPlainROI<CMirelDevicePropertyImplLYR> {
public:
    // What each model's records hold.
    struct Shape {
        int width;
        int height;
        int basePhase;
        int gainDefault;
        int shutterMin;
        int shutterMax;
        int clockMax;         // the clock record's range 0..clockMax ...
        bool clockSupported;  // ... and whether the model has one
    };
    explicit CLyrShadowProperty(const Shape& shape);

    // The window cannot change; the records return to the full frame.
    HRESULT SetROI(int, int, int, int) override;
    // From the shadow: E_NOTIMPL with 0 for an address the model has no
    // register at.
    HRESULT GetRegister(int address, int* value) override;
    HRESULT GetExtTrigger(int* mode) override { return Report(mode, m_records[kSettingExtTrigger].value); }

    int Shadow(int address) const { return m_shadow[address]; }

protected:
    static bool InFile(int address) { return address >= 0 && address < kShadowSize; }
    // The 64 bits of the 6-bit registers 192-255 of the serial timing
    // generator are not there.
    static bool InGap(int address) { return address >= 192 && address <= 255; }
    void Keep(int address, int value)
    {
        if (InFile(address))
            m_shadow[address] = value;
    }
    // One packet through the property's own handle; S_OK or E_FAIL.
    HRESULT SendPacket(const std::array<uint8_t, 64>& packet);
    // The set-up table: the FPGA reset with its pause where the table has
    // it, register writes whose answers are not looked at.
    void RunTable(const std::vector<mirel::LyrWrite>& table);
    // The trigger bits of timing registers 0x20 and 0x21 as the shadow
    // holds them: bit 4 of 0x20 off and 28 in the low bits of 0x21 with the
    // trigger on; with it off bit 4 on and 1 in the low bits, `offMask`
    // cleared first.
    void WriteTriggerBits(int mode, int offMask);

    bool m_gapRefused = false;

private:
    static constexpr int kShadowSize = 1024;
    int m_shadow[kShadowSize] = {};
    int m_fullWidth;
    int m_fullHeight;
};

// The clock record as stored, once a camera is attached.
template <class Base>
class CLyrAttachedRecordClock : public Base {
public:
    using Base::Base;

    HRESULT GetHalfClock(int* mode) override
    {
        if (!this->GetAttachedDevice())
            return mirel::kFail;
        return this->Report(mode, this->m_records[kSettingHalfClock].value);
    }
};

// Registers loaded as serial words (Q064, Q072, Q066), gain in registers 6
// and 7.
class CLyrSerialProperty : public CLyrShadowProperty {
public:
    // Which addresses a model refuses before anything is sent, and when
    // the shadow takes the value.
    enum class Rule {
        kBeyondAndGap,  // refuses 1024 and up and 192-255; kept after a good send
        kBeyond,        // refuses 1024 and up; kept after a good send
        kOpen,          // refuses nothing; kept before the send
    };
    CLyrSerialProperty(const Shape& shape, Rule rule);

    HRESULT SetRegister(int address, int value) override;
    // Always S_OK: a failed write shows only in the shadow.
    HRESULT SetDigitalGlobalGain(int gain) override;

private:
    Rule m_rule;
};

// ---- Q064 and Q072 ------------------------------------------------------------

class CLyrQ064Property : public CLyrAttachedRecordClock<CLyrSerialProperty> {
public:
    CLyrQ064Property();

    HRESULT SetExtTrigger(int mode) override;
    HRESULT SetHalfClock(int) override { return mirel::kFail; }
    HRESULT SetShutter(int lines) override;
    int InitSensorRegisters() override;

    unsigned LastExposure() const { return m_lastExposure; }

private:
    // The exposure last programmed: above 1001 the generator runs in its
    // long-exposure mode.
    unsigned m_lastExposure = 3;
};

class CLyrQ072Property : public CCcdRecordClock<CLyrSerialProperty> {
public:
    CLyrQ072Property();

    HRESULT SetExtTrigger(int mode) override;
    HRESULT SetHalfClock(int) override { return mirel::kFail; }
    HRESULT SetShutter(int lines) override;
    int InitSensorRegisters() override;
};

// ---- Q066 and Q077 ------------------------------------------------------------

class CLyrQ066Property : public CLyrSerialProperty {
public:
    CLyrQ066Property();

    HRESULT SetExtTrigger(int mode) override;
    HRESULT SetHalfClock(int mode) override;
    HRESULT SetShutter(int lines) override;
    int InitSensorRegisters() override;
};

// The generator behind header byte 0xFE: 8-bit registers below 256, 24-bit
// ones above.
class CLyrQ077Property : public CLyrAttachedRecordClock<CLyrShadowProperty> {
public:
    CLyrQ077Property();

    HRESULT SetRegister(int address, int value) override;
    HRESULT SetExtTrigger(int mode) override;
    HRESULT SetDigitalGlobalGain(int gain) override;
    HRESULT SetShutter(int lines) override;
    int InitSensorRegisters() override;
};

// ---- Q084 and Q085 ------------------------------------------------------------

// 16-bit addresses and values; every write is followed by a 2 ms pause the
// camera needs to take the next.
class CLyrWideProperty : public CLyrShadowProperty {
public:
    explicit CLyrWideProperty(const Shape& shape);

    HRESULT SetRegister(int address, int value) override;
};

using CLyrWideCcdBase = CCcdBlindGainShutter<CLyrWideProperty, 4, 0x9A>;

class CLyrQ084Property : public CCcdFpgaClock<CLyrWideCcdBase> {
public:
    CLyrQ084Property();

    HRESULT SetExtTrigger(int mode) override;
    int InitSensorRegisters() override { return 1; }
};

class CLyrQ085Property : public CCcdRecordClock<CLyrWideCcdBase> {
public:
    CLyrQ085Property();

    HRESULT SetExtTrigger(int mode) override;
    HRESULT SetHalfClock(int) override { return mirel::kFail; }
    int InitSensorRegisters() override;
};

// ---- Q109 and Q112 ------------------------------------------------------------

// Registers in the FPGA: 16-bit values through the FPGA write, exposure in
// FPGA registers 32 and 33; the other settings are stored only.
class CLyrFpgaSensorProperty : public CLyrSubsampleROI<CMirelDevicePropertyImplLYR> {
public:
    CLyrFpgaSensorProperty(int width, int height);

    HRESULT SetRegister(int address, int value) override;
    HRESULT GetRegister(int address, int* value) override;
    HRESULT SetShutter(int lines) override;
    int InitSensorRegisters() override { return 1; }
};

class CLyrQ109Property : public CLyrFpgaSensorProperty {
public:
    CLyrQ109Property() : CLyrFpgaSensorProperty(320, 256) {}

    int InitSensorRegisters() override;
};

class CLyrQ112Property : public CLyrFpgaSensorProperty {
public:
    CLyrQ112Property() : CLyrFpgaSensorProperty(384, 288) {}
};

// ---- devices --------------------------------------------------------------------

template <class Property>
class CLyrCcdDevice : public CLyrModelDevice {
public:
    CMirelDeviceProperty* GetProperty() override { return &m_property; }

    Property m_property;

protected:
    // The frame of the region: `extra` samples a line after the picture,
    // `lines` lines in all (the picture's height when 0), whole 2048-sample
    // blocks on the wire.
    void SetFrame(int extra, int lines)
    {
        int x = 0, y = 0, w = 0, h = 0;
        m_property.GetROI(&x, &y, &w, &h);
        m_imageWidth = w;
        m_rawLineWidth = w + extra;
        m_imageHeight = h;
        m_headerOffset = 0;
        m_pixelCount = static_cast<int>(mirel::LyrPixelCount(w + extra, lines ? lines : h));
    }
};

// The generator is told to start a frame with register 54 cleared.
template <class Property>
class CLyrFrameStartDevice : public CLyrCcdDevice<Property> {
protected:
    void WindowStep(int, int, int, int) override { this->m_property.SetRegister(54, 0); }
};

class CLYRQ064 : public CLyrFrameStartDevice<CLyrQ064Property> {
public:
    using CPropertyImpl = CLyrQ064Property;
    // Closes here, where the model's identity is still whole.
    ~CLYRQ064() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 64; }
    const wchar_t* GetDriverName() override { return L"ZucamQ064lyr"; }
};

// Q072 sends two samples more than the picture on every line.
class CLYRQ072 : public CLyrCcdDevice<CLyrQ072Property> {
public:
    using CPropertyImpl = CLyrQ072Property;
    ~CLYRQ072() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 72; }
    const wchar_t* GetDriverName() override { return L"ZucamQ072lyr"; }
    int PrepareCapture() override;
};

class CLYRQ066 : public CLyrCcdDevice<CLyrQ066Property> {
public:
    using CPropertyImpl = CLyrQ066Property;
    ~CLYRQ066() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 66; }
    const wchar_t* GetDriverName() override { return L"ZucamQ066lyr"; }
};

// Q077 sends its picture as two fields in a 2080-line transfer; it keeps a
// frame buffer of its own to lay them back into one picture.
class CLYRQ077 : public CLyrCcdDevice<CLyrQ077Property> {
public:
    using CPropertyImpl = CLyrQ077Property;
    ~CLYRQ077() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 77; }
    const wchar_t* GetDriverName() override { return L"ZucamQ077lyr"; }
    int PrepareCapture() override;
    void PreprocessFrame(void* raw) override;

private:
    std::vector<uint8_t> m_fields;
};

class CLYRQ084 : public CLyrFrameStartDevice<CLyrQ084Property> {
public:
    using CPropertyImpl = CLyrQ084Property;
    ~CLYRQ084() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 84; }
    const wchar_t* GetDriverName() override { return L"ZucamQ084LYR"; }
};

// Q085's FPGA is told to start framing before the transfer size.
class CLYRQ085 : public CLyrCcdDevice<CLyrQ085Property> {
public:
    using CPropertyImpl = CLyrQ085Property;
    ~CLYRQ085() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 85; }
    const wchar_t* GetDriverName() override { return L"ZucamQ085LYR"; }

protected:
    void WindowStep(int, int, int, int) override { m_property.SetFpgaRegister(32, 1); }
};

class CLYRQ109 : public CLyrCcdDevice<CLyrQ109Property> {
public:
    using CPropertyImpl = CLyrQ109Property;
    ~CLYRQ109() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 109; }
    const wchar_t* GetDriverName() override { return L"ZucamQ109LYR"; }
};

class CLYRQ112 : public CLyrCcdDevice<CLyrQ112Property> {
public:
    using CPropertyImpl = CLyrQ112Property;
    ~CLYRQ112() override
    {
        Stop();
        CloseDevice();
    }
    int GetCameraType() override { return 112; }
    const wchar_t* GetDriverName() override { return L"ZucamQ112LYR"; }
};
