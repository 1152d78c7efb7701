#pragma once
// Sablon USB 3 cameras that present themselves as a disk: a status sector,
// a command sector and a frame area at fixed offsets of the physical drive
// whose number is the device index.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "MirelDevice.h"
#include "MirelDeviceProperty.h"

namespace sablon {
class CSectorDevice;
}

namespace mireldisk {
constexpr uint64_t kStatusOffset = 0x20000;
constexpr uint64_t kCommandOffset = 0x20200;
constexpr uint64_t kFrameOffset = 0x20400;
// Opens "\\.\PhysicalDrive<index>" through the sector back end; null when it does not open.
sablon::CSectorDevice* OpenPhysicalDrive(int index);
}  // namespace mireldisk

class CMirelDeviceImplUSB3 : public CMirelDeviceImpl {
public:
    CMirelDeviceImplUSB3();
    ~CMirelDeviceImplUSB3() override;

    int IsSataCamera() override { return 0; }
    int GetMaxCameraNum() override { return 6; }
    int IsCameraValid(int index) override;
    int IsCameraConnected() override;
    int GetCameraID() override { return m_cameraId; }

    int OpenDevice() override;
    int CloseDevice() override;
    int PrepareCapture() override;
    int EndCapture() override;
    int ReadFrame(void* raw) override;

    // The two identification bytes the model expects in status bytes 27 (A) and 26 (B).
    virtual void GetDiskModelId(uint8_t* byteA, uint8_t* byteB) = 0;  // 37

    void SetDiskCameraId(int id) { m_cameraId = id; }

protected:
    std::unique_ptr<sablon::CSectorDevice> m_drive;
    uint8_t m_status[512] = {};
    int m_cameraId = 0;
    size_t m_frameBytes = 0;
    // Each camera throws away the first frame it reads: it holds whatever the
    // sensor had before the settings took hold.
    bool m_firstFrameDropped = false;
};

class CMirelDevicePropertyImplUSB3 : public CMirelDevicePropertyImpl {
public:
    CMirelDevicePropertyImplUSB3();
    ~CMirelDevicePropertyImplUSB3() override;

    HRESULT SetRegister(int address, int value) override;
    HRESULT GetRegister(int address, int* value) override;
    HRESULT AttachDevice(CMirelDeviceImpl* device) override;
    HRESULT DetachDevice() override;
    HRESULT ApplyColorMatrix() override;
    void StopAcquisition() override {}

    virtual int InitSensorRegisters() = 0;  // 160

    // Region bytes padded to whole sectors, as set by ApplyColorMatrix.
    size_t GetFrameBytes() const { return m_frameBytes; }
    static size_t PaddedFrameBytes(int width, int height);

protected:
    bool SendCommand3(uint8_t code, int address, int value);

    uint8_t m_sector[512] = {};
    std::unique_ptr<sablon::CSectorDevice> m_drive;
    size_t m_frameBytes = 0;
};
