#pragma once
// A bus that serves frames from memory: the device under test reads stamped
// frames at a chosen pace, can be made to stall or fail a read, and keeps
// count of everything the generic device asks of its bus.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "device/core/MirelDevice.h"
#include "device/core/MirelDeviceProperty.h"
#include "device/core/MirelModels.h"
#include "device/image/SablonImageImpl.h"

// A property whose FPGA registers remember what they were given, and whose
// records a test can shape like a per-model class does.
class CFakeProperty : public CMirelDevicePropertyImpl {
public:
    MirelSettingRecord& Rec(int id) { return m_records[id]; }
    void SetBaseBayerType(int t) { m_baseBayerType = t; }
    void SetSource(int format) { m_sourceFormat = format; }
    void SetPacking(int value) { m_pixelPacking = value; }
    void SetRegion(int w, int h)
    {
        m_records[kSettingRegionWidth].maximum = m_records[kSettingRegionWidth].value = w;
        m_records[kSettingRegionHeight].maximum = m_records[kSettingRegionHeight].value = h;
    }

    HRESULT SetFpgaRegister(int address, int value) override
    {
        std::lock_guard<std::mutex> lock(m_registerLock);
        m_fpga[address & 255] = value;
        if (address == 48)
            ++m_lensWrites;
        return mirel::kOk;
    }
    HRESULT GetFpgaRegister(int address, int* value) override
    {
        std::lock_guard<std::mutex> lock(m_registerLock);
        *value = m_fpga[address & 255];
        return mirel::kOk;
    }
    int Lens()
    {
        std::lock_guard<std::mutex> lock(m_registerLock);
        return m_fpga[48];
    }
    int LensWrites()
    {
        std::lock_guard<std::mutex> lock(m_registerLock);
        return m_lensWrites;
    }

private:
    std::mutex m_registerLock;
    int m_fpga[256] = {};
    int m_lensWrites = 0;
};

class CFakeDevice : public CMirelDeviceImpl {
public:
    static constexpr int kType = 44;
    static constexpr int kGuard = 64;

    CFakeDevice(int width = 64, int height = 48, int source = 4) : m_width(width), m_height(height)
    {
        m_property.SetSource(source);
        m_property.SetRegion(width, height);
    }
    // A test that ends early (a failed assertion) may leave the device
    // playing: its threads must end while this bus still exists.
    ~CFakeDevice() override
    {
        Stop();
        CloseDevice();
    }

    // Bus.
    int IsSataCamera() override { return 0; }
    int GetMaxCameraNum() override { return 4; }
    int IsCameraValid(int index) override { return index >= 0 && index < 4 && IsDeviceSlotFree(kType, index); }
    int IsCameraConnected() override { return 1; }
    int GetCameraType() override { return kType; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }

    int OpenDevice() override
    {
        if (failOpen || m_cameraIndex == absentIndex)
            return 0;
        ++opens;
        m_open = true;
        SetDeviceSlotFree(kType, m_cameraIndex, 0);
        m_property.AttachDevice(this);
        return 1;
    }
    int CloseDevice() override
    {
        if (!m_open)
            return 1;
        ++closes;
        m_open = false;
        SetDeviceSlotFree(kType, m_cameraIndex, 1);
        m_property.DetachDevice();
        return 1;
    }
    // What a model sets while it prepares; a failed preparation answers 0.
    int PrepareCapture() override
    {
        if (prepareHook)
            prepareHook(m_property);
        if (failPrepare)
            return 0;
        CSablonImage* image = GetImage();
        const int lineBytes = LineBytes();
        image->SetWidth(m_width);
        image->SetHeight(m_height);
        image->SetFullWidth(lineBytes);
        image->SetFullHeight(m_height);
        for (int i = 0; i < 3; ++i) {
            uint8_t* buffer = AllocateRawBuffer(i, FrameBytes() + kGuard);
            std::memset(buffer + FrameBytes(), 0xA5, kGuard);
        }
        return 1;
    }
    int EndCapture() override
    {
        ++endCaptures;
        return 1;
    }

    // Frame n (from 1) is filled with the byte n; reads past `frameLimit`
    // fail after a short pause. With `lockstep`, frame n waits until frame
    // n - 1 has been delivered and its raw buffer given back, so no frame is
    // overwritten unseen: while one buffer is being delivered the next read
    // is given the other, full one, and a failed read frees it.
    int ReadFrame(void* raw) override
    {
        ++inFlight;
        if (!m_open)
            readWhileClosed = true;
        const int n = ++reads;
        if (n == stallOnRead)
            Sleep(stallMs);
        else if (paceMs)
            Sleep(paceMs);
        if (lockstep && n > 1) {
            WaitDelivered(frameLimit == 0 ? n - 1 : std::min(n - 1, frameLimit.load()), 10000);
            WaitRawBuffersGivenBack(10000);
        }
        int ok = 0;
        if (!failReads && (frameLimit == 0 || n <= frameLimit)) {
            if (frameSource)
                frameSource(static_cast<uint8_t*>(raw));
            else
                std::memset(raw, n & 0xFF, FrameBytes());
            guardIntact = guardIntact && Guard(static_cast<uint8_t*>(raw));
            ok = 1;
        } else {
            Sleep(5);
        }
        --inFlight;
        return ok;
    }

    void DeliverFrame(void* raw) override
    {
        CMirelDeviceImpl::DeliverFrame(raw);
        std::lock_guard<std::mutex> lock(m_deliveredLock);
        ++m_delivered;
        m_deliveredChanged.notify_all();
    }

    // Bounded so that a broken device fails the test instead of hanging it;
    // generous, since a loaded machine may deliver slowly.
    bool WaitDelivered(int count, int ms = 120000)
    {
        std::unique_lock<std::mutex> lock(m_deliveredLock);
        return m_deliveredChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_delivered >= count; });
    }
    // Until the processing thread holds no raw buffer (bounded like the
    // delivery waits).
    void WaitRawBuffersGivenBack(int ms)
    {
        for (int waited = 0; waited < ms; ++waited) {
            {
                CMirelAutoLock lock(GetDeviceLock());
                if (m_bufferState[0] != kBufferInUse && m_bufferState[1] != kBufferInUse)
                    return;
            }
            Sleep(1);
        }
    }
    int Delivered()
    {
        std::lock_guard<std::mutex> lock(m_deliveredLock);
        return m_delivered;
    }

    int LineBytes() const
    {
        const int source = m_property.GetSourceFormat();
        return source == 4 ? 3 * m_width : source == 6 ? 2 * m_width : m_width;
    }
    size_t FrameBytes() const
    {
        const int source = m_property.GetSourceFormat();
        return static_cast<size_t>(LineBytes()) * (source == 7 ? m_height * 3 / 2 : m_height);
    }
    bool Guard(const uint8_t* raw) const
    {
        for (int i = 0; i < kGuard; ++i)
            if (raw[FrameBytes() + i] != 0xA5)
                return false;
        return true;
    }

    // Posts a capture command as the generic device does, tells the test,
    // then waits for the capture thread to take it.
    void SendCaptureCommand(int command) override
    {
        PostCaptureCommand(command);
        if (commandPosted)
            commandPosted(command);
        int quitCode = 0;
        if (mirel::WaitDispatching(m_commandAckEvent, &quitCode))
            PostQuitMessage(quitCode);
    }
    void* ProcessingThread() const { return m_triggerThreads ? m_threadB : m_threadA; }

    // The generic device's own state, for tests of its choices.
    int* BufferStates() { return m_bufferState; }
    void* FrameReadyEvent() const { return m_frameReadyEvent; }
    FrameCopy* Copies() { return m_copies; }
    using CMirelDeviceImpl::PickRawBuffer;

    CFakeProperty m_property;
    // Fills a frame in place of the stamp (called on the capture thread).
    std::function<void(uint8_t*)> frameSource;
    std::function<void(CFakeProperty&)> prepareHook;
    std::function<void(int)> commandPosted;
    std::atomic<int> opens{0}, closes{0}, endCaptures{0}, reads{0}, inFlight{0};
    std::atomic<int> stallOnRead{0}, stallMs{0}, paceMs{2}, frameLimit{0};
    std::atomic<bool> failOpen{false}, failPrepare{false}, failReads{false}, lockstep{false}, guardIntact{true};
    // No camera answers at this index; a read through a closed bus is a fault.
    std::atomic<int> absentIndex{-1};
    std::atomic<bool> readWhileClosed{false};

private:
    int m_width;
    int m_height;
    std::atomic<bool> m_open{false};
    std::mutex m_deliveredLock;
    std::condition_variable m_deliveredChanged;
    int m_delivered = 0;
};

// Records the observer's events; an optional hook runs on each.
class CRecordingObserver : public CMirelObserver {
public:
    struct Event {
        int code;
        int state;
        void* data;
    };

    void OnCameraEvent(int event, void* data, CMirelDevice* device) override
    {
        // GetStatus takes the device lock; the state is read as it stands.
        const int state = event == kEventStateChanged ? device->GetStatus() : -1;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_events.push_back({event, state, data});
        }
        if (hook)
            hook(event, data);
    }
    std::vector<int> StateEvents()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<int> states;
        for (const Event& e : m_events)
            if (e.code == kEventStateChanged)
                states.push_back(e.state);
        return states;
    }
    int FrameEvents()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        int n = 0;
        for (const Event& e : m_events)
            n += e.code == kEventFrameReady;
        return n;
    }

    std::function<void(int, void*)> hook;

private:
    std::mutex m_lock;
    std::vector<Event> m_events;
};
