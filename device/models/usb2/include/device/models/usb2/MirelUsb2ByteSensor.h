#pragma once
// USB 2 models whose camera-on-chip sensors have 8-bit registers holding
// 8-bit values: Q016 (1280x1024) and Q017 (1600x1200). The sensor sends two
// bytes a pixel and does its own gain, exposure and white balance; most
// settings are fields of its registers, read, changed and written back.

#include "device/core/MirelDeviceUSB.h"

// What both models share: the byte register access, the mirrors, the
// white-balance read-back and the whole-sensor window.
class CUsb2ByteSensorProperty : public CMirelDevicePropertyImplUSB {
public:
    CUsb2ByteSensorProperty(int fullWidth, int fullHeight);

    HRESULT SetRegister(int address, int value) override;
    HRESULT GetRegister(int address, int* value) override;
    HRESULT SetHorMirror(int on) override;
    HRESULT SetVerMirror(int on) override;
    HRESULT GetHorMirror(int* on) override;
    HRESULT GetVerMirror(int* on) override;
    HRESULT GetAutoWhiteBalance(int* on) override;
    HRESULT SetROI(int x, int y, int w, int h) override;

protected:
    // A register into a value preset to 0; the read's result.
    HRESULT ReadByte(int address, int* value);
    // Read, replace the bits of `mask` with `bits`, write back; the first
    // failure's result.
    HRESULT ReplaceBits(int address, int mask, int bits);
    HRESULT ReadBit(int address, int bit, int id, int* on);

    int m_fullWidth;
    int m_fullHeight;
};

// Two bytes a pixel, the region shrunk by the subsampling codes.
class CUsb2ByteSensorDevice : public CMirelDeviceImplUSB {
public:
    CUsb2ByteSensorDevice() { m_byteStream = 1; }
    int PrepareCapture() override;
};

class CMirelDeviceUSBQ016 : public CUsb2ByteSensorDevice {
public:
    class CPropertyImpl : public CUsb2ByteSensorProperty {
    public:
        CPropertyImpl();
        HRESULT SetAutoWhiteBalance(int mode) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT GetDigitalGlobalGain(int* gain) override;
        HRESULT SetShutter(int value) override;
        HRESULT GetShutter(int* value) override;
        HRESULT SetWhitePixelCanceling(int value) override;
        HRESULT GetWhitePixelCanceling(int* value) override;
        HRESULT SetBlackPixelCanceling(int value) override;
        HRESULT GetBlackPixelCanceling(int* value) override;
        HRESULT SetDenoise(int value) override;
        HRESULT GetDenoise(int* value) override;
        HRESULT SetEdgeEnhance(int value) override;
        HRESULT GetEdgeEnhance(int* value) override;
        HRESULT SetGamma(int curve) override;
        HRESULT GetGamma(int* curve) override;
        HRESULT SetProgrammableGamma(int id, int value) override;
        HRESULT GetProgrammableGamma(int id, int* value) override;
        HRESULT SetLensCorrection(int value) override;
        HRESULT GetLensCorrection(int* value) override;
        HRESULT SetNightMode(int value) override;
        HRESULT GetNightMode(int* value) override;
        HRESULT SetSaturation(int step) override;
        HRESULT SetBrightness(int value) override;
        int InitSensorRegisters() override;

    private:
        // Sets or clears one automatic bit of a register by the sign of a
        // value; the write's result.
        HRESULT SetAutoBit(int address, int bit, bool on);
    };

    ~CMirelDeviceUSBQ016() override;

    int GetCameraType() override { return 16; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ016"; }

    CPropertyImpl m_property;
};

// The camera starts its sensor itself; the program only probes it.
class CMirelDeviceUSBQ017 : public CUsb2ByteSensorDevice {
public:
    class CPropertyImpl : public CUsb2ByteSensorProperty {
    public:
        CPropertyImpl();
        HRESULT SetAutoWhiteBalance(int mode) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT GetDigitalGlobalGain(int* gain) override;
        HRESULT SetShutter(int value) override;
        HRESULT GetShutter(int* value) override;
        int InitSensorRegisters() override;
    };

    ~CMirelDeviceUSBQ017() override;

    int GetCameraType() override { return 17; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ017"; }

    CPropertyImpl m_property;
};

// Q016's start-up table: 147 (register, value) writes.
constexpr int kQ016InitWrites = 147;
struct Usb2ByteWrite {
    uint8_t address;
    uint8_t value;
};
extern const Usb2ByteWrite kQ016InitTable[kQ016InitWrites];
