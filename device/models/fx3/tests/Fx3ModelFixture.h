#pragma once
// An FX3 model on the simulated camera of its type, and what tests read
// back from the camera's journal.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "device/core/MirelClock.h"
#include "device/models/fx3/MirelFx3Family.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"

using Fx3Write = std::pair<int, int>;

// The FPGA writes (register, value) among the logged requests, in order.
inline std::vector<Fx3Write> Fx3FpgaWrites(CSimFx3Camera& camera)
{
    std::vector<Fx3Write> writes;
    for (const SimDriverRequest& r : camera.Log())
        if (r.code == 0x220020 && r.data.size() >= 41 && r.data[1] == 0x30 && r.data[4] == 0x40 && r.data[2] == 3)
            writes.emplace_back(r.data[38], r.data[40]);
    return writes;
}

template <class Model>
struct Fx3OpenModel {
    // No test waits through an initialisation table.
    mirel::CPauseRecorder pauses;
    CSimSablonDriver driver;
    Model device;
    CSimFx3Camera& camera;
    typename Model::CPropertyImpl& property;

    explicit Fx3OpenModel(int type = -1)
        : camera(driver.AddFx3Model(type < 0 ? device.GetCameraType() : type)),
          property(static_cast<typename Model::CPropertyImpl&>(*device.GetProperty()))
    {}
    bool Open() { return device.OpenCamera(0) == 1; }
    std::vector<Fx3Write> SensorWrites() { return camera.SensorWrites(); }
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
    void SetLight(int light)
    {
        auto lock = camera.Lock();
        camera.light = light;
    }
    // One frame read into a buffer of the capture set-up's size; the
    // capture set-up must have run.
    int ReadOne()
    {
        buffer.assign(static_cast<size_t>(device.FrameBufferSize()), 0);
        return device.ReadFrame(buffer.data());
    }
    std::vector<uint8_t> buffer;
};
