/*
 * Defines four CCD camera classes on a common stack of property layers, CUsb2WideBase, whose
 * generator write sits directly above CMirelDevicePropertyImplUSB. Each model adds its own gain
 * and exposure layers: Q037 and Q041 use generator registers, Q040 and Q057 the controller.
 * Callers reach the property object through GetProperty and the device base through FrameProperty,
 * so both work on the same state. Q041 also overrides the capture set-up and the per-frame step,
 * and owns a line buffer.
 */
#pragma once
// USB 2 CCD models whose timing generator takes wide writes (16-bit
// addresses, 24-bit values): Q037 and Q040 (1280 x 950), Q057 (1280 x 960)
// and Q041 (2456 x 2058, its lines read from both ends).

#include <cstdint>
#include <memory>

#include "device/core/MirelDeviceUSB.h"
#include "MirelUsb2GeneratorBodies.h"

using CUsb2WideBase = CUsb2PhaseSetter<CUsb2WideTrigger<CUsb2AnalogGainSteps<
    CUsb2IoTrigger<CUsb2RecordGain<CUsb2FixedWindow<CUsb2WideGeneratorWrite<CMirelDevicePropertyImplUSB>>>>>>>;

// Controller registers from 16 up; the ones below belong to the camera.
template <class Base>
class CUsb2FpgaFrom16 : public Base {
public:
    HRESULT SetFpgaRegister(int address, int value) override
    {
        // The comparison is signed, so negative addresses are refused along with 0 to 15, and
        // nothing reaches Base; 16 is the first address passed on.
        if (address < 16)
            return mirel::kInvalidArg;
        // The qualified call is bound statically to the layer below; an unqualified one would
        // dispatch back to this override and recurse.
        return Base::SetFpgaRegister(address & 0xFF, value);
    }
};

class CMirelDeviceUSBQ037 : public CUsb2FixedFrameDevice {
public:
    class CPropertyImpl : public CUsb2ShutterRegister154<CUsb2GainRegister4<CUsb2WideBase>> {
    public:
        CPropertyImpl();
        int InitSensorRegisters() override;
    };

    CMirelDeviceUSBQ037();
    ~CMirelDeviceUSBQ037() override;

    int GetCameraType() override { return 37; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ037"; }

protected:
    CMirelDevicePropertyImpl& FrameProperty() override { return m_property; }
    // Phase 2 for Q037, Q040 and Q041; Q057 has no such override and keeps the base's behaviour.
    void SetCapturePhase() override { m_property.SetCapturePhase(2); }

    CPropertyImpl m_property;
};

class CMirelDeviceUSBQ040 : public CUsb2FixedFrameDevice {
public:
    // CUsb2FpgaFrom16 must stay outermost for its address check to come before any inner
    // SetFpgaRegister. The exposure layer takes 3 here and 0 in Q057, otherwise the two stacks are
    // equal.
    class CPropertyImpl : public CUsb2FpgaFrom16<CUsb2ControllerShutter<CUsb2ControllerGain<CUsb2WideBase>, 3, true>> {
    public:
        CPropertyImpl();
        int InitSensorRegisters() override;
    };

    CMirelDeviceUSBQ040();
    ~CMirelDeviceUSBQ040() override;

    int GetCameraType() override { return 40; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ040"; }

protected:
    CMirelDevicePropertyImpl& FrameProperty() override { return m_property; }
    void SetCapturePhase() override { m_property.SetCapturePhase(2); }

    CPropertyImpl m_property;
};

class CMirelDeviceUSBQ041 : public CUsb2FixedFrameDevice {
public:
    class CPropertyImpl : public CUsb2ShutterRegister154<CUsb2GainRegister4<CUsb2WideBase>> {
    public:
        CPropertyImpl();
        // Switches the camera to its two-ended transfer; the transfer
        // mode the frames are read in stays as it was.
        HRESULT SetTransMode(int mode) override;
        int InitSensorRegisters() override;
    };

    // Room for one 2456-sample line at a byte a sample, with 1640 bytes to spare.
    static constexpr size_t kLineBufferBytes = 4096;

    CMirelDeviceUSBQ041();
    ~CMirelDeviceUSBQ041() override;

    int GetCameraType() override { return 41; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ041"; }
    int PrepareCapture() override;
    void PreprocessFrame(void* raw) override;

protected:
    CMirelDevicePropertyImpl& FrameProperty() override { return m_property; }
    void SetCapturePhase() override { m_property.SetCapturePhase(2); }

    // Empty until something allocates it, and freed with the device; sole ownership also makes the
    // device non-copyable.
    std::unique_ptr<uint8_t[]> m_lineBuffer;
    CPropertyImpl m_property;
};

class CMirelDeviceUSBQ057 : public CUsb2FixedFrameDevice {
public:
    class CPropertyImpl : public CUsb2FpgaFrom16<CUsb2ControllerShutter<CUsb2ControllerGain<CUsb2WideBase>, 0, true>> {
    public:
        CPropertyImpl();
        // Q057 alone among these four replaces the register read, ahead of every layer in its
        // stack.
        HRESULT GetRegister(int address, int* value) override;
        int InitSensorRegisters() override;
    };

    CMirelDeviceUSBQ057();
    ~CMirelDeviceUSBQ057() override;

    int GetCameraType() override { return 57; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ057"; }

protected:
    CMirelDevicePropertyImpl& FrameProperty() override { return m_property; }

    CPropertyImpl m_property;
};
