#pragma once
// The Sablon USB 3 cameras built on the FX3 controller: the bus device opens
// and sets up the camera through FPGA registers and reads frames with their
// 64-byte headers; the bus property maps register and I/O settings onto FPGA
// registers. Per-model classes supply the driver name, the frame description
// and the sensor set-up.

#include <cstdint>

#include "Fx3Api.h"
#include "MirelDevice.h"
#include "MirelDeviceProperty.h"

// What a frame read fills: the frame header, then where the payload goes.
struct Fx3FrameRecord {
    uint8_t header[64];
    void* buffer;
    uint32_t capacity;
};

class CMirelPropertyImplUSB3R5;

class CMirelDeviceImplUSB3R5 : public CMirelDeviceImpl {
public:
    int IsSataCamera() override { return 0; }
    int GetMaxCameraNum() override { return 32; }
    int IsCameraValid(int index) override;
    int IsCameraConnected() override;
    int OpenDevice() override;
    int CloseDevice() override;
    int PrepareCapture() override;
    int EndCapture() override { return 1; }
    int ReadFrame(void* raw) override;
    void OnCaptureIdle() override;
    void DeliverFrame(void* raw) override;

    virtual const wchar_t* GetDriverName() = 0;  // 37
    virtual int Reserved38(int, int, int) { return 1; }
    virtual int ReadFrameFx3(Fx3FrameRecord* record, uint32_t capacity);

    CFx3Api& Fx3() { return m_fx3; }
    int LastFrameFlag() const { return m_lastFrameFlag; }

protected:
    CMirelPropertyImplUSB3R5* BusProperty();

    wchar_t m_driverPath[256] = {};
    // The model's frame description.
    int m_frameSize = 0;
    int m_headerOffset = 0;
    int m_rawLineWidth = 0;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    CFx3Api m_fx3;

private:
    bool ReadFrameBody(Fx3FrameRecord* record);

    // Kept per camera: two cameras whose frame numbers meet must not take
    // each other's frames for repeats.
    int m_lastFrameFlag = 0;
    uint32_t m_lastFrameNumber = 0;
};

class CMirelPropertyImplUSB3R5 : public CMirelDevicePropertyImpl {
public:
    HRESULT SetTransMode(int mode) override;
    HRESULT SetHalfClock(int on) override;
    HRESULT GetHalfClock(int* on) override;
    HRESULT SetRegisterB(int address, int value) override;
    HRESULT GetRegisterB(int address, int* value) override;
    HRESULT SetTimeout(int milliseconds) override;
    HRESULT SetIO(int value) override;
    HRESULT GetIO(int* value) override;
    HRESULT SetSROMRegister(int address, int value) override;
    HRESULT GetSROMRegister(int address, int* value) override;
    HRESULT SetFpgaRegister(int address, int value) override;
    HRESULT GetFpgaRegister(int address, int* value) override;
    HRESULT SetSROMID(int index, int value) override;
    HRESULT GetSROMID(int index, int* value) override;
    HRESULT GetMark(int* mark) override;
    HRESULT AttachDevice(CMirelDeviceImpl* device) override;
    HRESULT ApplyColorMatrix() override;

    virtual int InitSensorRegisters() = 0;  // 160
    virtual HRESULT WriteEeprom(int address, int value);
    virtual HRESULT ReadEeprom(int address, uint8_t* value);

protected:
    int m_deviceIndex = 0;
};
