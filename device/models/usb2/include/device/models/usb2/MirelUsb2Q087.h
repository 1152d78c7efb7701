/*
 * Couples a device object with the property object it owns: callers fetch the property through
 * GetProperty and change settings on it, while the device identifies the model and prepares the
 * capture.
 */
#pragma once
// The USB 2 1280x720 camera: 16-bit sensor register addresses through a
// command buffer of its own, gain and exposure in byte-wide registers, a
// clock mode in the FPGA.

#include <cstdint>

#include "device/core/MirelDeviceUSB.h"
#include "MirelUsb2Bodies.h"

class CMirelDeviceUSBQ087 : public CMirelDeviceImplUSB {
public:
    class CPropertyImpl : public CUsb2RecordTrigger<CMirelDevicePropertyImplUSB> {
    public:
        CPropertyImpl();

        HRESULT SetRegister(int address, int value) override;
        HRESULT GetRegister(int address, int* value) override;
        HRESULT SetHorMirror(int on) override;
        HRESULT GetHorMirror(int* on) override;
        HRESULT SetVerMirror(int on) override;
        HRESULT GetVerMirror(int* on) override;
        HRESULT SetROI(int x, int y, int w, int h) override;
        HRESULT GetROI(int* x, int* y, int* w, int* h) override;
        HRESULT SetExtTrigger(int mode) override;
        HRESULT SetHalfClock(int mode) override;
        HRESULT GetHalfClock(int* mode) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT GetDigitalGlobalGain(int* gain) override;
        // Exposure has a setter here but no matching getter, so reading it back runs the inherited
        // GetShutter.
        HRESULT SetShutter(int value) override;
        int ComputeBayerMode() override;
        // Programs nothing at open.
        int InitSensorRegisters() override { return 1; }

    private:
        // One buffer per property object, zeroed at construction; its bytes persist between calls,
        // so two calls must not use it at once.
        uint8_t m_registerPacket[kUsbPacketSize] = {};
    };

    // Assigned in the body because an initialiser list cannot name an inherited member.
    CMirelDeviceUSBQ087() { m_byteStream = 1; }
    ~CMirelDeviceUSBQ087() override;

    int GetCameraType() override { return 87; }
    // The pointer is into this device: it dies with the device and must not be deleted.
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ087"; }
    int PrepareCapture() override;

    // Held by value, so it still exists while the destructor's body runs, but is gone by the time
    // the base class's destructor does.
    CPropertyImpl m_property;
};
