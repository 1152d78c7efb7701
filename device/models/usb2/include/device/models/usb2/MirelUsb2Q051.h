#pragma once
// The USB 2 4384x3288 camera of the 16-bit register family: fixed output
// sizes when binned, a long initialisation with a sequencer program, and
// gain, exposure and mirrors read back from the sensor.

#include "MirelUsb2Sensor16.h"

class CMirelDeviceUSBQ051 : public CMirelDeviceImplUSB {
public:
    class CPropertyImpl : public CUsb2RecordTrigger<CUsb2Sensor16Property> {
    public:
        CPropertyImpl();
        HRESULT GetHorMirror(int* on) override;
        HRESULT GetVerMirror(int* on) override;
        HRESULT SetExtTrigger(int mode) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT GetDigitalGlobalGain(int* gain) override;
        HRESULT SetShutter(int value) override;
        HRESULT GetShutter(int* value) override;
        int InitSensorRegisters() override;

    private:
        HRESULT ReadMirror(int id, int bit, int* on);
    };

    CMirelDeviceUSBQ051() { m_byteStream = 1; }
    ~CMirelDeviceUSBQ051() override;

    int GetCameraType() override { return 51; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"ZucamQ051"; }
    int PrepareCapture() override;

    CPropertyImpl m_property;
};

// The sequencer program's words, from address 0x3D00 on.
constexpr int kQ051SequencerWords = 167;
int Q051SequencerWord(int index);
