#pragma once
// A model on the simulated camera of its type, for the models that program
// their cameras through words of their own: the packets the camera got,
// what it decoded, and the pauses the model asked for.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "device/core/MirelClock.h"
#include "device/core/MirelDeviceUSB.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "Usb2Packet.h"
#include "device/core/tests/UsbTestModels.h"

template <class Model>
struct WordModel {
    // No test waits through an initialisation table.
    mirel::CPauseRecorder pauses;
    CSimSablonDriver driver;
    Model device;
    CSimUsbCamera& camera;
    typename Model::CPropertyImpl& property;
    CMirelDeviceProperty* p;
    static constexpr uint8_t kOpenCommand = 6;

    WordModel()
        : camera(driver.AddUsbModel(device.GetCameraType(), 0)),
          property(static_cast<typename Model::CPropertyImpl&>(*device.GetProperty())), p(device.GetProperty())
    {}
    bool Open() { return device.OpenCamera(0) == 1; }
    // Opened, with the journal and the pauses of the opening cleared.
    bool OpenQuiet()
    {
        if (!Open())
            return false;
        camera.ClearLog();
        pauses.Clear();
        return true;
    }
    // The packets the model sent after the bus's open command.
    std::vector<Bytes> Commands()
    {
        std::vector<Bytes> out;
        for (const Bytes& b : camera.Commands())
            if (b[0] != kOpenCommand)
                out.push_back(b);
        return out;
    }
    std::vector<Bytes> CommandsWithCode(int code)
    {
        std::vector<Bytes> out;
        for (const Bytes& b : camera.Commands())
            if (b[0] == code)
                out.push_back(b);
        return out;
    }
    uint32_t Register(int address)
    {
        auto lock = camera.Lock();
        auto it = camera.registerFile.find(address);
        return it == camera.registerFile.end() ? 0xDEADu : it->second;
    }
    // A register of the camera's controller, beside its generator.
    uint16_t Controller(int address)
    {
        auto lock = camera.Lock();
        return camera.sensor[address];
    }
    int Stored(int id) { return property.Record(id).value; }
    void SetIoLines(uint8_t lines)
    {
        auto lock = camera.Lock();
        camera.ioLines = lines;
    }
    // The picture as the image hands it on, one byte a sample.
    Bytes PlayRaw()
    {
        EXPECT_EQ(p->SetOutputFormat(0), mirel::kOk);
        EXPECT_EQ(p->SetTransMode(0), mirel::kOk);
        return PlayAndTake(device);
    }
    uint32_t SampleCount()
    {
        auto lock = camera.Lock();
        return camera.pixelCount;
    }
};

// A model on its camera delivers the test picture of its full frame in
// `samples` samples, whatever window was asked for, at its base phase.
template <class Model>
void ExpectFullFrame(int width, int height, uint32_t samples, int phase)
{
    WordModel<Model> f;
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(f.p->SetROI(10, 10, 100, 100), mirel::kOk);
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, width, height, 1, false));
    EXPECT_EQ(f.SampleCount(), samples);
    EXPECT_EQ(f.property.ComputeBayerMode(), phase);
}
