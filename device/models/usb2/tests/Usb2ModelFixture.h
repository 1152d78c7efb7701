#pragma once
// A USB 2 model on the simulated camera of its type: what the camera got,
// what its registers hold, and the picture the model delivers.

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "device/core/MirelClock.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "Usb2Packet.h"
#include "device/core/tests/UsbTestModels.h"

using Write = std::pair<int, int>;

// A model on the simulated camera of its type, in its power-on state.
template <class Model>
struct OpenModel {
    // No test waits through an initialisation table.
    mirel::CPauseRecorder pauses;
    CSimSablonDriver driver;
    Model device;
    CSimUsbCamera& camera;
    typename Model::CPropertyImpl& property;

    OpenModel()
        : camera(driver.AddUsbModel(device.GetCameraType(), 0)),
          property(static_cast<typename Model::CPropertyImpl&>(*device.GetProperty()))
    {}
    bool Open() { return device.OpenCamera(0) == 1; }
    // The picture as the image hands it on: samples unchanged, one or two
    // bytes each.
    std::vector<uint8_t> PlayRaw(int transMode = 0)
    {
        CMirelDeviceProperty* p = device.GetProperty();
        EXPECT_EQ(p->SetOutputFormat(0), mirel::kOk);
        EXPECT_EQ(p->SetTransMode(transMode), mirel::kOk);
        return PlayAndTake(device);
    }

    // Register writes (address, value) in the order the camera got them.
    std::vector<Write> Writes()
    {
        std::vector<Write> writes;
        for (const Bytes& p : camera.Commands())
            if (p[0] == 4)
                writes.emplace_back(p[1], p[2] << 8 | p[3]);
        return writes;
    }
    // Register writes (16-bit address, 16-bit value) in the order sent, of
    // the cameras whose registers take a 16-bit address.
    std::vector<Write> WideWrites()
    {
        std::vector<Write> writes;
        for (const Bytes& p : camera.Commands())
            if (p[0] == 4)
                writes.emplace_back(p[1] << 8 | p[2], p[3] << 8 | p[4]);
        return writes;
    }
    // The last value written to such a register, -1 when none was.
    int LastWideWrite(int address)
    {
        int value = -1;
        for (const Write& w : WideWrites())
            if (w.first == address)
                value = w.second;
        return value;
    }
    std::vector<Bytes> CommandsWithCode(int code)
    {
        std::vector<Bytes> out;
        for (const Bytes& p : camera.Commands())
            if (p[0] == code)
                out.push_back(p);
        return out;
    }
    uint16_t Sensor(int address)
    {
        auto lock = camera.Lock();
        return camera.sensor[address];
    }
    void SetSensor(int address, uint16_t value)
    {
        auto lock = camera.Lock();
        camera.sensor[address] = value;
    }
    // Opened, with the journal of the opening cleared.
    bool OpenQuiet()
    {
        if (!Open())
            return false;
        camera.ClearLog();
        return true;
    }
    // Registers a camera keeps by a 16-bit number.
    uint16_t Wide(int index)
    {
        auto lock = camera.Lock();
        return camera.wideRegisters[index];
    }
    void SetWide(int index, uint16_t value)
    {
        auto lock = camera.Lock();
        camera.wideRegisters[index] = value;
    }
    uint32_t PixelCount()
    {
        auto lock = camera.Lock();
        return camera.pixelCount;
    }
    struct Size {
        int width, height;
    };
    // Asks for a region at (8, 6) and a sampling mode: the device then
    // reports a region of the given size at the origin, and the settings
    // keep the whole sensor.
    void ExpectSampledRegion(int mode, Size asked, Size reported, Size sensor)
    {
        CMirelDeviceProperty* p = device.GetProperty();
        EXPECT_EQ(p->SetROI(8, 6, asked.width, asked.height), mirel::kOk);
        EXPECT_EQ(p->SetSubSampleX(mode), mirel::kOk);
        int x = -1, y = -1, w = -1, h = -1;
        p->GetROI(&x, &y, &w, &h);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(w, reported.width);
        EXPECT_EQ(h, reported.height);
        EXPECT_EQ(property.Record(kSettingRegionWidth).value, sensor.width);
        EXPECT_EQ(property.Record(kSettingRegionHeight).value, sensor.height);
    }
};
