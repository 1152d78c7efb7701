#pragma once
// Sablon SATA frame grabbers: a disk volume by drive letter with a command
// sector for streaming settings and sensor registers, and two frame areas
// that the grabber fills in turn.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "MirelDevice.h"
#include "MirelDeviceProperty.h"

namespace sablon {
class CSectorDevice;
}

// Pending changes, applied between frames while the grabber streams.
enum MirelSataPending : uint32_t {
    kPendingGain = 0x1,
    kPendingShutter = 0x2,
    kPendingVerMirror = 0x4,
    kPendingHorMirror = 0x8,
    kPendingRegion = 0x10,
    kPendingSubSample = 0x20,
    kPendingModel = 0x100,
    kPendingSetup = 0x17F,
    kPendingRegisterRead = 0x10000000,
    kPendingRegisterWrite = 0x20000000,
};

class CMirelDevicePropertyImplSATA : public CMirelDevicePropertyImpl {
public:
    CMirelDevicePropertyImplSATA();
    ~CMirelDevicePropertyImplSATA() override;

    HRESULT SetHorMirror(int on) override;
    HRESULT SetVerMirror(int on) override;
    HRESULT SetRegister(int address, int value) override;
    HRESULT GetRegister(int address, int* value) override;
    HRESULT SetDigitalGlobalGain(int gain) override;
    HRESULT SetShutter(int value) override;
    HRESULT AttachDevice(CMirelDeviceImpl* device) override;
    HRESULT DetachDevice() override;
    HRESULT ApplyColorMatrix() override;
    void StopAcquisition() override;

    virtual int WriteSensorRegister(int address, int high, int low);  // 160
    virtual int ReadSensorRegister(int address, int* high, int* low);
    virtual int WriteExtRegister(int address, int value);
    virtual int ReadExtRegister(int address, int* value);
    virtual int StreamControl(int on);
    virtual void ApplyQueuedWrite();  // 165
    virtual void ApplyQueuedRead();
    virtual int AfterSetup() { return 1; }
    virtual int ApplyRegion() { return 1; }
    virtual int ApplySubSample() { return 1; }
    virtual int ApplyGain() { return 1; }  // 170
    virtual int ApplyShutter() { return 1; }
    virtual int ApplyVerMirror() { return 1; }
    virtual int ApplyHorMirror() { return 1; }
    virtual int ApplyModelChange() { return 1; }
    virtual int ApplyStrobe() { return 1; }  // 175

    // Applies the pending changes (capture thread and frame set-up).
    void FlushPending();
    bool HasPending();

    sablon::CSectorDevice* Volume() const { return m_volume.get(); }
    int FrameWidth() const { return m_frameWidth; }
    int FrameHeight() const { return m_frameHeight; }
    int CommandSector() const { return m_commandSector; }
    int AreaASector() const { return m_areaASector; }
    int AreaBSector() const { return m_areaBSector; }
    int FrameSectors() const { return m_frameSectors; }
    size_t FrameBufferSize() const { return m_frameBufferSize; }
    uint32_t PendingFlags();

protected:
    // Sectors of one transfer of `bytes`, the last one padded.
    void SetTransferUnit(long long bytes);
    // Streaming off, every setting applied, streaming on.
    void RestartWithSetup();
    // Model bytes of the streaming command, filled in before it is written.
    virtual void FillStreamCommand(uint8_t* /*sector*/) {}
    uint64_t CommandOffset() const { return static_cast<uint64_t>(m_commandSector) * 512; }
    bool ReadCommand(uint8_t* sector);
    bool WriteCommand(const uint8_t* sector);
    // Read-modify-write of byte 46 = 2, then the grabber's settle time.
    void StopStreaming();
    void MarkPending(uint32_t bits);
    // Register command: the sector as built, then polls for `doneBit`.
    // 1 when the answer came, 0 when the grabber went idle or never answered.
    int RunRegisterCommand(uint8_t* sector, int doneBit);
    // Tells the observer the result of a register command (event 2 or 3).
    void ReportRegister(int event, int result, int address, int high, int low);
    int ReadRegister16(int address, int* value);
    int WriteRegister16(int address, int value)
    {
        return WriteSensorRegister(address, (value >> 8) & 0xFF, value & 0xFF);
    }

    CMirelCritSec* m_lock = nullptr;
    uint32_t m_pending = 0;
    uint8_t m_sector[512] = {};
    std::unique_ptr<sablon::CSectorDevice> m_volume;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    int m_queuedAddress = 0;
    int m_queuedHigh = 0;
    int m_queuedLow = 0;
    // A read queued behind a write must not redirect the write.
    int m_queuedReadAddress = 0;
    int m_commandSector = 5216;
    int m_areaASector = 5280;
    int m_areaBSector = 38048;
    int m_frameSectors = 0;
    int m_framePadding = 0;
    size_t m_frameBufferSize = 0;
    // Sensor addresses beyond eight bits put their high byte into byte 80.
    bool m_wideAddresses = false;
};

class CMirelDeviceImplSATA : public CMirelDeviceImpl {
public:
    CMirelDeviceImplSATA();
    ~CMirelDeviceImplSATA() override;

    int IsSataCamera() override { return 1; }
    int GetMaxCameraNum() override { return 26; }
    int IsCameraValid(int) override { return 0; }
    int IsCameraConnected() override { return 0; }

    int OpenDevice() override;
    int CloseDevice() override;
    int PrepareCapture() override;
    int EndCapture() override;
    int ReadFrame(void* raw) override;
    int ReadNextFrame(void* raw) override;

    CMirelObserver* Observer() { return m_observer; }

protected:
    CMirelDevicePropertyImplSATA* Sata() { return static_cast<CMirelDevicePropertyImplSATA*>(PropertyImpl()); }

    uint8_t m_sector[512] = {};
    sablon::CSectorDevice* m_volume = nullptr;
    uint64_t m_areaOffset[2] = {0, 0};
    uint32_t m_readSize = 0;
    uint32_t m_minimumBytes = 0;
    int m_areaToggle = 0;
};
