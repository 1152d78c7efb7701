#pragma once
// Model classes of the kind the per-model drivers supply, for the USB buses
// under test: a driver name, a frame description and a sensor set-up that
// can fail or throw on demand.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "FakeBus.h"
#include "device/core/MirelDeviceUSB.h"
#include "device/core/MirelDeviceUSB3R5.h"

// What every test model's property adds to its bus property.
template <class Bus>
class CTestModelProperty : public Bus {
public:
    CTestModelProperty() { Rec(kSettingHalfClock) = {0, 5, 0, 0, 1, 0}; }

    int InitSensorRegisters() override
    {
        ++inits;
        if (throwOnInit)
            throw std::runtime_error("sensor set-up failed");
        if (failInit)
            return 0;
        if constexpr (std::is_base_of_v<CMirelPropertyImplUSB3R5, Bus>)
            return this->SetFpgaRegister(0x20, 0x5A) == mirel::kOk ? 1 : 0;
        else
            return this->SetRegister(0x20, 0x0102) == mirel::kOk ? 1 : 0;
    }
    MirelSettingRecord& Rec(int id) { return this->m_records[id]; }
    void SetRegion(int w, int h)
    {
        Rec(kSettingRegionWidth).maximum = Rec(kSettingRegionWidth).value = w;
        Rec(kSettingRegionHeight).maximum = Rec(kSettingRegionHeight).value = h;
    }

    std::atomic<int> inits{0};
    bool throwOnInit = false;
    bool failInit = false;
};

// A USB 2 (or LYR) model: `offsetLines` lines of header precede the picture
// in every raw frame.
template <class Bus, class Property, int Type>
class CTestUsbModel : public Bus {
public:
    static constexpr int kType = Type;
    static constexpr const wchar_t* kDriver = L"SablonTest";

    CTestUsbModel(int width, int height, int offsetLines = 0)
    {
        this->m_pixelCount = width * (height + offsetLines);
        this->m_headerOffset = width * offsetLines;
        this->m_rawLineWidth = width;
        this->m_imageWidth = width;
        this->m_imageHeight = height;
        m_property.SetRegion(width, height);
    }
    ~CTestUsbModel() override
    {
        this->Stop();
        this->CloseDevice();
    }

    int GetCameraType() override { return Type; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return kDriver; }

    Property m_property;
};

class CTestUsbDevice : public CTestUsbModel<CMirelDeviceImplUSB, CTestModelProperty<CMirelDevicePropertyImplUSB>, 9> {
public:
    using CTestUsbModel::CTestUsbModel;
    void SetByteStream(bool on) { m_byteStream = on ? 1 : 0; }
};

using CTestLyrDevice = CTestUsbModel<CMirelDeviceImplLYR, CTestModelProperty<CMirelDevicePropertyImplLYR>, 68>;

// An FX3 model whose raw frames carry `offsetLines` lines before the picture.
class CTestFx3Device : public CMirelDeviceImplUSB3R5 {
public:
    static constexpr int kType = 96;

    CTestFx3Device(int width, int height, int offsetLines = 0)
    {
        m_frameSize = width * (height + offsetLines);
        m_headerOffset = width * offsetLines;
        m_rawLineWidth = width;
        m_imageWidth = width;
        m_imageHeight = height;
        m_property.SetRegion(width, height);
    }
    ~CTestFx3Device() override
    {
        Stop();
        CloseDevice();
    }

    int GetCameraType() override { return kType; }
    CMirelDeviceProperty* GetProperty() override { return &m_property; }
    const wchar_t* GetDriverName() override { return L"SablonFx3"; }

    CTestModelProperty<CMirelPropertyImplUSB3R5> m_property;
};

// Plays the device until `frames` frames reached the observer with `event`,
// each checked against a fresh conversion, by the same image, of the frame
// the camera sends (`frame`, asked once capture is set up).
inline void PlayAndCheck(CMirelDeviceImpl& device, const std::function<std::vector<uint8_t>()>& frame, int frames,
                         size_t offsetBytes, int event = kEventFrameReady)
{
    CRecordingObserver observer;
    std::mutex lock;
    std::condition_variable changed;
    int delivered = 0, matching = 0, otherEvents = 0;
    observer.hook = [&](int code, void* data) {
        if (code == kEventStateChanged)
            return;
        if (code != event) {
            std::lock_guard<std::mutex> guard(lock);
            ++otherEvents;
            return;
        }
        CSablonImage* image = device.GetImage();
        const size_t size = static_cast<size_t>(image->GetStride()) * image->GetHeight();
        const std::vector<uint8_t> seen(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        std::vector<uint8_t> raw = frame();
        if (raw.size() <= offsetBytes)
            return;
        image->ConvertRawFrame(raw.data() + offsetBytes);
        const bool same = std::memcmp(seen.data(), image->GetBits(), size) == 0;
        std::lock_guard<std::mutex> guard(lock);
        ++delivered;
        matching += same;
        changed.notify_all();
    };
    device.SetObserver(&observer);
    if (device.Play() != 1) {
        device.SetObserver(nullptr);  // the observer ends with this function
        FAIL() << "Play failed";
    }
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(20), [&] { return delivered >= frames; });
    }
    ASSERT_EQ(device.Stop(), 1);
    device.SetObserver(nullptr);
    EXPECT_GE(delivered, frames);
    EXPECT_EQ(matching, delivered);
    EXPECT_EQ(otherEvents, 0);
}

// Plays the device until `frames` frames reached the observer and returns a
// copy of that frame's picture bits, as the observer got them (frames that
// come while the device stops are not taken: a busy machine may deliver one).
inline std::vector<uint8_t> PlayAndTake(CMirelDeviceImpl& device, int frames = 2)
{
    CRecordingObserver observer;
    std::mutex lock;
    std::condition_variable changed;
    int delivered = 0;
    std::vector<uint8_t> last;
    observer.hook = [&](int code, void* data) {
        if (code != kEventFrameReady)
            return;
        CSablonImage* image = device.GetImage();
        const size_t size = static_cast<size_t>(image->GetStride()) * image->GetHeight();
        std::lock_guard<std::mutex> guard(lock);
        if (delivered < frames)
            last.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        ++delivered;
        changed.notify_all();
    };
    device.SetObserver(&observer);
    EXPECT_EQ(device.Play(), 1);
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(20), [&] { return delivered >= frames; });
    }
    EXPECT_EQ(device.Stop(), 1);
    device.SetObserver(nullptr);
    EXPECT_GE(delivered, frames);
    return last;
}
