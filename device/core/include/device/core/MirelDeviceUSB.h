#pragma once
// The two USB 2 bus families of the Sablon cameras, reached through the
// camera's kernel driver: CMirelDeviceImplUSB with CMirelDevicePropertyImplUSB,
// and CMirelDeviceImplLYR with CMirelDevicePropertyImplLYR. Both share the
// open, close and delivery of CMirelUsbBusDevice and the command packets of
// CMirelUsbBusProperty; they differ in capture set-up, frame reads, transfer
// mode, half clock, FPGA register width and a few commands. Per-model classes
// derive from them and supply the driver name, the frame description and the
// sensor set-up.

#include <cstdint>
#include <initializer_list>

#include "MirelDevice.h"
#include "MirelDeviceProperty.h"
#include "UsbDevice.h"

class CMirelUsbBusProperty;

class CMirelUsbBusDevice : public CMirelDeviceImpl {
public:
    int IsSataCamera() override { return 0; }
    int GetMaxCameraNum() override { return 32; }
    int IsCameraValid(int index) override;
    int IsCameraConnected() override;
    int OpenDevice() override;
    int CloseDevice() override;
    int EndCapture() override { return 1; }
    void OnCaptureIdle() override;
    void DeliverFrame(void* raw) override;

    virtual const wchar_t* GetDriverName() = 0;  // 37

    const wchar_t* DriverPath() const { return m_driverPath; }
    CUsbDevice& Usb() { return m_usb; }

protected:
    CMirelUsbBusProperty* BusProperty();
    // Bytes of one frame as the camera sends it.
    int FrameBytes() const { return m_pixelCount * (m_eightBitTransfer ? 1 : 2); }
    // What both families' capture set-up begins with: the property's colour
    // matrix, three zeroed raw buffers and the image geometry. Null when the
    // colour matrix fails.
    CMirelDevicePropertyImpl* BeginCapture(size_t bufferBytes);
    bool FormatPath(wchar_t* out, int index);

    wchar_t m_driverPath[256] = {};
    uint8_t m_request[kUsbPacketSize] = {};
    CUsbDevice m_usb;

    // The model's frame description.
    int m_pixelCount = 0;
    int m_headerOffset = 0;
    int m_rawLineWidth = 0;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
};

class CMirelDeviceImplUSB : public CMirelUsbBusDevice {
public:
    int PrepareCapture() override;
    int ReadFrame(void* raw) override;
    uint8_t FramedRead() const { return m_byteStream; }

protected:
    // The model reads its frames with the driver's streamed read.
    uint8_t m_byteStream = 0;
};

class CMirelDeviceImplLYR : public CMirelUsbBusDevice {
public:
    int PrepareCapture() override;
    int ReadFrame(void* raw) override;
};

class CMirelUsbBusProperty : public CMirelDevicePropertyImpl {
public:
    ~CMirelUsbBusProperty() override;

    HRESULT SetRegister(int address, int value) override;
    HRESULT GetRegister(int address, int* value) override;
    HRESULT SetRegisterB(int address, int value) override;
    HRESULT GetRegisterB(int address, int* value) override;
    HRESULT SetTimeout(int milliseconds) override;
    HRESULT SetIO(int value) override;
    HRESULT GetIO(int* value) override;
    HRESULT SetSROMRegister(int address, int value) override;
    HRESULT GetSROMRegister(int address, int* value) override;
    HRESULT SetSROMID(int index, int value) override;
    HRESULT GetSROMID(int index, int* value) override;
    HRESULT SetSerialNum(const char* text) override;
    HRESULT GetSerialNum(char* text) override;
    HRESULT AttachDevice(CMirelDeviceImpl* device) override;

    virtual int InitSensorRegisters() = 0;  // 160
    virtual HRESULT WriteEeprom(int address, int value);
    virtual HRESULT ReadEeprom(int address, uint8_t* value);
    // Where the camera's memory keeps the eight serial-number bytes.
    virtual int SerialMemoryAddress() const;

    // Closes the property's own driver handle (a failed open).
    void CloseDriverHandle() { m_usb.Close(); }

protected:
    CMirelUsbBusDevice* BusDevice() const;
    // A command packet with these leading bytes, through the property's
    // handle; S_OK or E_FAIL.
    HRESULT Send(std::initializer_list<int> bytes);
    HRESULT Query(std::initializer_list<int> bytes, uint8_t* answer, int pauseMs = 0);
    // The same through the device's handle.
    HRESULT SendOnDevice(std::initializer_list<int> bytes);

    // Clears the command buffer and puts these bytes at its start.
    void Fill(std::initializer_list<int> bytes);

    uint8_t m_command[kUsbPacketSize] = {};
    CUsbDevice m_usb;
};

class CMirelDevicePropertyImplUSB : public CMirelUsbBusProperty {
public:
    HRESULT SetTransMode(int mode) override;
    HRESULT SetHalfClock(int on) override;
    HRESULT GetHalfClock(int* on) override;
    HRESULT ChangePIDtoDS() override;
    HRESULT SetFpgaRegister(int address, int value) override;
    HRESULT GetFpgaRegister(int address, int* value) override;
    HRESULT SendCommand(int count, const unsigned char* bytes) override;
    HRESULT ApplyColorMatrix() override;
};

class CMirelDevicePropertyImplLYR : public CMirelUsbBusProperty {
public:
    HRESULT SetTransMode(int mode) override;
    HRESULT SetHalfClock(int on) override;
    HRESULT GetHalfClock(int* on) override;
    HRESULT SetFpgaRegister(int address, int value) override;
    HRESULT GetFpgaRegister(int address, int* value) override;
    HRESULT GetMark(int* mark) override;
    HRESULT AttachDevice(CMirelDeviceImpl* device) override;
    HRESULT ApplyColorMatrix() override;

protected:
    int m_deviceIndex = 0;
};
