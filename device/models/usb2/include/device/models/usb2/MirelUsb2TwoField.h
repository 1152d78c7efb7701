#pragma once
// USB 2 models that send their picture as two fields, one after the other,
// in 2894-sample lines: the device lays the fields' lines back into one
// frame before it is handed on.

#include <cstdint>
#include <memory>

#include "device/core/MirelDeviceUSB.h"
#include "MirelUsb2RegisterBodies.h"
#include "Usb2RegisterWords.h"

// The capture set-up and field merge both models share.
class CUsb2TwoFieldDevice : public CMirelDeviceImplUSB {
public:
    int PrepareCapture() override;
    void PreprocessFrame(void* raw) override;

protected:
    explicit CUsb2TwoFieldDevice(const mirel::TwoFieldLayout& layout);
    virtual CMirelDevicePropertyImplUSB& TwoFieldProperty() = 0;
    virtual void SetCapturePhase() = 0;

    mirel::TwoFieldLayout m_layout;
    std::unique_ptr<uint8_t[]> m_fields;
};

// 2560 x 1920; the controller's 8-bit registers, a 1024-entry look-up
// table in its FPGA.
class CMirelDeviceUSBQ029 : public CUsb2TwoFieldDevice {
public:
    class CPropertyImpl : public CUsb2Command40Trigger<CUsb2FixedWindow<CMirelDevicePropertyImplUSB>> {
    public:
        CPropertyImpl();
        HRESULT GetExtTrigger(int* mode) override;
        HRESULT SetFpgaRegister(int address, int value) override;
        HRESULT GetFpgaRegister(int address, int* value) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT GetDigitalGlobalGain(int* gain) override;
        HRESULT SetShutter(int value) override;
        int InitSensorRegisters() override;
        void SetCapturePhase(int phase) { SetBasePhase(phase); }
    };

    CMirelDeviceUSBQ029();
    ~CMirelDeviceUSBQ029() override;

    int GetCameraType() override { return 29; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ029"; }

protected:
    CMirelDevicePropertyImplUSB& TwoFieldProperty() override { return m_property; }
    void SetCapturePhase() override { m_property.SetCapturePhase(3); }

    CPropertyImpl m_property;
};

// 2584 x 1960; a serial timing generator of its own kind behind header
// byte 0xFE, with a shadow of the short registers.
class CMirelDeviceUSBQ033 : public CUsb2TwoFieldDevice {
public:
    class CPropertyImpl : public CUsb2SlowTrigger<CUsb2RecordGain<CUsb2FixedWindow<CMirelDevicePropertyImplUSB>>> {
    public:
        static constexpr int kShadowSize = 1024;

        CPropertyImpl();
        HRESULT SetExtTrigger(int) override { return mirel::kOk; }
        HRESULT SetRegister(int address, int value) override;
        HRESULT GetRegister(int address, int* value) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT SetShutter(int value) override;
        int InitSensorRegisters() override;
        void SetCapturePhase(int phase) { SetBasePhase(phase); }

    private:
        uint32_t m_shadow[kShadowSize] = {};
    };

    CMirelDeviceUSBQ033();
    ~CMirelDeviceUSBQ033() override;

    int GetCameraType() override { return 33; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ033"; }

protected:
    CMirelDevicePropertyImplUSB& TwoFieldProperty() override { return m_property; }
    void SetCapturePhase() override { m_property.SetCapturePhase(3); }

    CPropertyImpl m_property;
};
