#pragma once
// Model Q061: a disk-protocol USB 3 camera seen as two physical drives with
// consecutive numbers. Every command goes to both drives; frames come from
// both, each drive with a capture and a processing thread of its own, and
// the images go out in the order of the frame count the camera writes into
// the first byte of every raw frame.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "device/core/MirelDiskUSB3.h"
#include "TwoDriveOrder.h"

class CSablonImageImpl;

class CMirelDevice3UQ061 : public CMirelDeviceImplUSB3 {
public:
    class CProperty : public CMirelDevicePropertyImpl {
    public:
        CProperty();
        ~CProperty() override;

        HRESULT SetBayerDecodingMethod(int method) override;
        HRESULT SetHorMirror(int on) override;
        HRESULT GetHorMirror(int* on) override;
        HRESULT SetVerMirror(int on) override;
        HRESULT GetVerMirror(int* on) override;
        HRESULT SetBayerMode(int type) override;
        HRESULT SetROI(int x, int y, int w, int h) override;
        HRESULT GetROI(int* x, int* y, int* w, int* h) override;
        HRESULT SetExtTrigger(int on) override;
        HRESULT GetExtTrigger(int* on) override;
        HRESULT SetRegister(int address, int value) override;
        HRESULT GetRegister(int address, int* value) override;
        HRESULT SetColorful(int on) override;
        HRESULT SetAutoWhiteBalance(int mode) override;
        HRESULT SetColorGain(int channel, int gain) override;
        HRESULT SetDigitalGlobalGain(int gain) override;
        HRESULT SetShutter(int value) override;
        HRESULT SetGamma(int value) override;
        HRESULT SetSaturation(int value) override;
        HRESULT SetBrightness(int value) override;
        HRESULT SetContrast(int value) override;
        HRESULT SetHue(int value) override;
        HRESULT SetColorCorrection(int on) override;
        HRESULT SetColorMatrixElement(int a, int b, float v) override;
        HRESULT SetDotFilterThreshold(int value) override;
        HRESULT SetDotFilterEnabled(int on) override;

        int ComputeBayerMode() override;
        HRESULT AttachDevice(CMirelDeviceImpl* device) override;
        HRESULT DetachDevice() override;
        HRESULT ApplyColorMatrix() override;

        size_t FrameBytes() const { return m_frameBytes; }
        bool DriveOpen(int which) const { return (which ? m_driveB : m_driveA) != nullptr; }
        // The mirrors cleared on the sensor when the camera opens.
        void ClearMirrors();

    private:
        CMirelDevice3UQ061* Owner() const;
        // The same setting for each of the four images, after the generic
        // setter took it.
        template <class Apply>
        HRESULT ToImages(HRESULT hr, Apply apply);
        HRESULT SetMirrorBit(int id, int bit, int on);
        // One command sector to both drives: seek A, seek B, write A, write B.
        bool SendBoth(const uint8_t* command);
        bool Identified(sablon::CSectorDevice* drive);
        void CloseDrives();

        std::unique_ptr<sablon::CSectorDevice> m_driveA, m_driveB;
        uint8_t m_sector[512] = {};
        size_t m_frameBytes = 0;
        int m_mirrors = 0;  // what register 40 was last given
    };

    CMirelDevice3UQ061();
    ~CMirelDevice3UQ061() override;

    int GetCameraType() override { return 61; }
    int GetCameraID() override { return 0; }
    CMirelDeviceProperty* GetProperty() override;
    void GetDiskModelId(uint8_t* byteA, uint8_t* byteB) override
    {
        *byteA = 6;
        *byteB = 0x80;
    }

    int Play() override;
    int Pause() override;
    int Stop() override;
    int OpenDevice() override;
    int CloseDevice() override;
    int PrepareCapture() override;
    int EndCapture() override;
    void SendCaptureCommand(int command) override;
    void StopCaptureThread() override;

    // One frame of a drive into `buffer`, when the drive's status says one is ready.
    virtual int ReadDriveFrame(sablon::CSectorDevice* drive, uint8_t* buffer, uint8_t* status);
    // Converts a raw frame of drive A (flag 0) or B (flag 1) and hands the
    // observer the next image in frame-count order.
    virtual void DeliverDriveFrame(uint8_t* raw, int flag);

    template <class Apply>
    void ForEachImage(Apply apply)
    {
        for (ImageSlot& slot : m_slots)
            if (slot.image)
                apply(slot.image);
    }
    CSablonImageImpl* SlotImage(int slot) const { return m_slots[slot].image; }
    // Threads of any two-drive device that are running, and the thread
    // handles this one holds.
    static int LiveThreads() { return s_liveThreads.load(); }
    int ThreadHandles() const;

private:
    struct Drive {
        CMirelDevice3UQ061* device = nullptr;
        int flag = 0;
        std::unique_ptr<sablon::CSectorDevice> frames;
        uint8_t* raw[2] = {};
        int state[2] = {};
        int command = kCommandSuspend;
        int suspend = 0;
        int running = 0;
        void* wake = nullptr;
        void* ack = nullptr;
        void* ready = nullptr;
        void* exit = nullptr;
        uint8_t status[512] = {};
    };
    struct ImageSlot {
        CSablonImageImpl* image = nullptr;
        int tag = -1;
        int state = mireldisk::kSlotFree;
    };
    enum { kProcessA = 0, kProcessB = 1, kCaptureA = 2, kCaptureB = 3 };

    int CaptureLoop(Drive& drive);
    int ProcessLoop(Drive& drive);
    // Waits for the handles one after the other with the messages pumped;
    // a quit message taken meanwhile is posted again once, afterwards.
    static void WaitBoth(void* first, void* second);
    void DeleteImages();
    static unsigned long __stdcall CaptureEntry(void* drive);
    static unsigned long __stdcall ProcessEntry(void* drive);

    CProperty m_property;
    Drive m_drives[2];  // A (camera number n), B (n + 1)
    void* m_threads[4] = {};
    ImageSlot m_slots[mireldisk::kTwoDriveSlots];
    int m_lastTag = -1;
    std::vector<uint8_t> m_fourthBuffer;
    static std::atomic<int> s_liveThreads;
};
