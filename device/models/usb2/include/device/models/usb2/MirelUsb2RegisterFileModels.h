/*
 * Builds two camera devices, each pairing a device class with a nested property class made of
 * stacked templates over one shared base. A setting call goes through the virtual interface to the
 * outermost layer that overrides it, so the nesting order decides which body answers first. The
 * device hands out its property object by pointer and overrides the capture set-up itself.
 */
#pragma once
// USB 2 models programmed through the serial register file: Q011 (640 x
// 480, exposure as a mirrored serial packet, gain as a controller command)
// and Q012 (659 x 494, everything in registers, a long set-up table).

#include <array>
#include <cstdint>

#include "device/core/MirelDeviceUSB.h"
#include "MirelUsb2RegisterBodies.h"

using CUsb2RegisterFileBase =
    CUsb2HalfClockRefused<CUsb2RecordGain<CUsb2FixedWindow<CUsb2RegisterFile<CMirelDevicePropertyImplUSB>>>>;

class CMirelDeviceUSBQ011 : public CMirelDeviceImplUSB {
public:
    // Overrides declared here take precedence over those of the template layers, which stay
    // reachable only by a qualified call.
    class CPropertyImpl : public CUsb2SlowTrigger<CUsb2RegisterFileTrigger<CUsb2RegisterFileBase, true>, true> {
    public:
        CPropertyImpl();
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT SetShutter(int value) override;
        int InitSensorRegisters() override;

        // The data bytes of the last exposure packet.
        const std::array<uint8_t, 9>& SerialPacket() const { return m_serialPacket; }

    private:
        HRESULT SendSerialPacket(const std::array<uint8_t, 9>& bytes);

        // SerialPacket() returns a reference to this array, so a caller that must keep the bytes
        // across a later change needs its own copy.
        std::array<uint8_t, 9> m_serialPacket{};
    };

    CMirelDeviceUSBQ011();
    ~CMirelDeviceUSBQ011() override;

    int GetCameraType() override { return 11; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"VelVozQ011"; }
    int PrepareCapture() override;

protected:
    // Held by value, so the pointer from GetProperty() is valid only while the device exists.
    CPropertyImpl m_property;
};

class CMirelDeviceUSBQ012 : public CMirelDeviceImplUSB {
public:
    // Unlike Q011, this stack leaves the flags of both trigger layers at their defaults.
    class CPropertyImpl
        : public CUsb2ShutterRegisters158<CUsb2GainRegisters6And7<
              CUsb2AnalogGainSteps<CUsb2SlowTrigger<CUsb2RegisterFileTrigger<CUsb2RegisterFileBase>>>>> {
    public:
        CPropertyImpl();
        int InitSensorRegisters() override;
        void SetCapturePhase(int phase) { SetBasePhase(phase); }
    };

    CMirelDeviceUSBQ012();
    ~CMirelDeviceUSBQ012() override;

    int GetCameraType() override { return 12; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ012"; }
    int PrepareCapture() override;

protected:
    CPropertyImpl m_property;
};
