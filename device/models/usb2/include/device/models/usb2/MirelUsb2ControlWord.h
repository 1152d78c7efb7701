#pragma once
// The USB 2 model that takes its settings as serial words: a 32-bit control
// word with the exposure mirrored into its top ten bits, and 16-bit words
// with a selector, the gain among them, also mirrored.

#include <cstdint>

#include "device/core/MirelDeviceUSB.h"
#include "MirelUsb2RegisterBodies.h"

class CMirelDeviceUSBQ025 : public CMirelDeviceImplUSB {
public:
    class CPropertyImpl : public CUsb2RecordGain<CUsb2FixedWindow<CMirelDevicePropertyImplUSB>> {
    public:
        CPropertyImpl();
        // The address is not looked at: the camera has one control word.
        HRESULT SetRegister(int address, int word) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT SetShutter(int value) override;
        int InitSensorRegisters() override;
        virtual HRESULT SetSerialWord(int word);  // 163

        uint32_t ControlWord() const { return m_controlWord; }

    private:
        uint32_t m_controlWord = 0;
        // Each command is built in a packet of this object's own.
        uint8_t m_controlPacket[kUsbPacketSize] = {};
        uint8_t m_serialPacket[kUsbPacketSize] = {};
    };

    CMirelDeviceUSBQ025();
    ~CMirelDeviceUSBQ025() override;

    int GetCameraType() override { return 25; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"Q025"; }
    int PrepareCapture() override;

protected:
    CPropertyImpl m_property;
};
