#pragma once
// USB 2 models whose sensors keep 16-bit registers in pages of 256, the
// page chosen through register 0xF0 of every page: Q048 (1600x1200, window
// and skipping programmed at every start of capture) and its variant Q015
// (1668x1248, binning). The sensor balances white itself when it can be
// reached, the image pipeline otherwise.

#include "device/core/MirelDeviceUSB.h"
#include "MirelUsb2Bodies.h"

// Register numbers carry the page in bits 15-8: 0x1C6 is page 1, 0xC6.
class CUsb2PagedRegisters : public CMirelDevicePropertyImplUSB {
public:
    HRESULT SetRegister(int index, int value) override;
    HRESULT GetRegister(int index, int* value) override;

private:
    HRESULT SelectPage(int index);
};

// What the two models share: the trigger and black-level bodies of the
// family, the mirrors in the readout mode, gain, exposure, IO lines and
// white balance, and a window that a subsampling code resets to the
// whole sensor.
class CUsb2PagedSensorProperty
    : public CUsb2AutoThreshBit<CUsb2RegisterTrigger<CUsb2RegisterTriggerSetter<CUsb2PagedRegisters>, false>> {
public:
    CUsb2PagedSensorProperty(int fullWidth, int fullHeight);

    HRESULT SetHorMirror(int on) override;
    HRESULT SetVerMirror(int on) override;
    HRESULT SetROI(int x, int y, int w, int h) override;
    HRESULT GetROI(int* x, int* y, int* w, int* h) override;
    HRESULT SetAutoWhiteBalance(int on) override;
    HRESULT GetAutoWhiteBalance(int* on) override;
    HRESULT SetDigitalGlobalGain(int gain) override;
    HRESULT GetDigitalGlobalGain(int* gain) override;
    HRESULT SetShutter(int value) override;
    HRESULT SetIO(int value) override;
    HRESULT GetIO(int* value) override;

    void SetBaseBayer(int type) { SetBasePhase(type); }

protected:
    HRESULT SetReadoutBit(int bit, bool on);

    int m_fullWidth;
    int m_fullHeight;
};

class CMirelDeviceUSBQ048 : public CMirelDeviceImplUSB {
public:
    class CPropertyImpl : public CUsb2PagedSensorProperty {
    public:
        CPropertyImpl() : CUsb2PagedSensorProperty(1600, 1200) {}
        int ComputeBayerMode() override;
        int InitSensorRegisters() override;
    };

    CMirelDeviceUSBQ048() { m_byteStream = 1; }
    ~CMirelDeviceUSBQ048() override;

    int GetCameraType() override { return 48; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ048"; }
    int PrepareCapture() override;

    CPropertyImpl m_property;
};

// Nothing is sent at open: the sensor runs on its power-up settings.
class CMirelDeviceUSBQ015 : public CMirelDeviceImplUSB {
public:
    class CPropertyImpl : public CUsb2PagedSensorProperty {
    public:
        CPropertyImpl() : CUsb2PagedSensorProperty(1668, 1248) {}
        int InitSensorRegisters() override { return 1; }
    };

    CMirelDeviceUSBQ015() { m_byteStream = 1; }
    ~CMirelDeviceUSBQ015() override;

    int GetCameraType() override { return 15; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ015"; }
    int PrepareCapture() override;

    CPropertyImpl m_property;
};
