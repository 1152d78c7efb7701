#pragma once
// Q030: a USB 2 camera with two readouts chosen by the trigger setting, a
// 1600 x 500 free-running preview and the full 3320 x 2500 frame on a
// trigger, and a controller of 16-bit register addresses with values of up
// to 24 bits, pattern memories from 0x8000 up.

#include <cstdint>
#include <memory>

#include "device/core/MirelDeviceUSB.h"
#include "MirelUsb2RegisterBodies.h"
#include "Usb2LineReorder.h"

class CMirelDeviceUSBQ030 : public CMirelDeviceImplUSB {
public:
    class CPropertyImpl : public CUsb2SlowTrigger<CUsb2RecordGain<CMirelDevicePropertyImplUSB>> {
    public:
        static constexpr int kShadowSize = 1023;

        CPropertyImpl();
        HRESULT SetRegister(int address, int value) override;
        HRESULT GetRegister(int address, int* value) override;
        HRESULT SetHorMirror(int on) override;
        HRESULT GetHorMirror(int* on) override;
        HRESULT SetVerMirror(int on) override;
        HRESULT GetVerMirror(int* on) override;
        HRESULT SetROI(int x, int y, int w, int h) override;
        HRESULT SetExtTrigger(int mode) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT SetShutter(int value) override;
        int InitSensorRegisters() override;

    private:
        HRESULT SetMirrorBit(int bit, int on, bool horizontal);
        HRESULT GetMirrorBit(int bit, int id, int* on);
        void SetPreviewWindow();

        int32_t m_shadow[1024] = {};
    };

    CMirelDeviceUSBQ030() = default;
    ~CMirelDeviceUSBQ030() override;

    int GetCameraType() override { return 30; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ030"; }
    int PrepareCapture() override;
    void PreprocessFrame(void* raw) override;

protected:
    CPropertyImpl m_property;
    // The device's own: each device reorders on its own delivery thread.
    uint8_t m_scratch[mirel::kTwoModeScratchBytes] = {};
    std::unique_ptr<uint8_t[]> m_reorder;
};
