// Q100 and Q103 against their simulated cameras: the command processor's
// frames and the settings that become commands, the sensor registers
// relayed by the FPGA and the finer automatic exposure.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "Fx3ModelFixture.h"
#include "device/models/fx3/MirelFx3Command.h"
#include "device/core/MirelModels.h"
#include "device/core/tests/UsbTestModels.h"

using namespace mirel;

namespace {

using Bytes = std::vector<uint8_t>;
using Q100 = Fx3OpenModel<CUSB3R5_Q100>;
using Q103 = Fx3OpenModel<CUSB3R5_Q103>;

// One command frame taken apart. The length is that of the whole frame, 15 bytes plus the data, so
// 16, 17 and 19 tell the byte, word and long forms apart.
struct Command {
    int category, address;
    uint32_t data;
    size_t length;
};

// Decodes the frames the camera has collected, under its lock, and also expects that the camera
// rejected none. Byte 4 is the category, bytes 5 and 6 the address with the high byte first, and
// byte 8 the number of data bytes.
std::vector<Command> Commands(CSimFx3Camera& camera)
{
    auto lock = camera.Lock();
    EXPECT_EQ(camera.badCommands, 0);
    std::vector<Command> out;
    for (const Bytes& f : camera.commands) {
        uint32_t data = 0;
        // The data starts at byte 14 with the lowest byte first, the reverse of the address: 300
        // arrives as 0x2C, 0x01.
        for (size_t i = 0; i < f[8]; ++i)
            data |= static_cast<uint32_t>(f[14 + i]) << (8 * i);
        out.push_back({f[4], f[5] << 8 | f[6], data, f.size()});
    }
    return out;
}

// Empties both records of the camera, the decoded commands and the request log. The inner block
// gives up the lock before ClearLog is called.
void ClearCommands(CSimFx3Camera& camera)
{
    {
        auto lock = camera.Lock();
        camera.commands.clear();
    }
    camera.ClearLog();
}

}  // namespace

TEST(Fx3Q100, CommandFrames)
{
    Q100 m;
    ASSERT_TRUE(m.Open());
    // Opening sends a command of its own, which would otherwise be counted with the three below.
    ClearCommands(m.camera);
    EXPECT_EQ(m.property.WriteCommandByte(1, 0x0E, 3), kOk);
    EXPECT_EQ(m.property.WriteCommandWord(0x22, 0x6A, 300), kOk);
    EXPECT_EQ(m.property.WriteCommandLong(0x22, 0x5C, 6000), kOk);
    // This call is refused and sends nothing, so the count of commands below stays at three.
    EXPECT_EQ(m.property.Reserved166(1, 2, 3), kFail);
    {
        auto lock = m.camera.Lock();
        ASSERT_EQ(m.camera.commands.size(), 3u);
        // The last byte is the sum of the fifteen before it, here 0x53. Category and address
        // appear a second time, in bytes 11 to 13, just ahead of the data byte 3.
        EXPECT_EQ(m.camera.commands[0], (Bytes{0x10, 0x02, 0x07, 0x10, 0x01, 0x00, 0x0E, 0x00, 0x01, 0x06, 0x02, 0x01,
                                               0x00, 0x0E, 0x03, 0x53}));
        EXPECT_EQ(m.camera.commands[1].size(), 17u);
        EXPECT_EQ(m.camera.commands[2].size(), 19u);
        EXPECT_EQ(m.camera.badCommands, 0);
    }
    // Only the long command reads an acknowledgement, from target 0x31.
    int reads = 0;
    for (const SimDriverRequest& r : m.camera.Log())
        if (r.code == 0x220020 && r.data[1] == 0x31) {
            ++reads;
            EXPECT_EQ(r.data[4], 0x31);
            EXPECT_EQ(r.data[2], 2);
        }
    EXPECT_EQ(reads, 1);
    // A camera gone from the bus: the command fails.
    {
        auto lock = m.camera.Lock();
        // The lock covers just this change; it is released before the next command is tried.
        m.camera.present = false;
    }
    EXPECT_EQ(m.property.WriteCommandByte(1, 0x0E, 3), kFail);
}

TEST(Fx3Q100, SettingsAsCommands)
{
    Q100 m;
    ASSERT_TRUE(m.Open());
    {
        // Open: a settling pause, then one command.
        EXPECT_EQ(m.pauses.Pauses(), std::vector<int>{300});
        const std::vector<Command> open = Commands(m.camera);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].category, 0x38);
        EXPECT_EQ(open[0].address, 0xA2);
        EXPECT_EQ(open[0].length, 17u);
    }
    // One call and the commands it has to cause. An empty list means that nothing may be sent,
    // whether the call succeeds or is refused.
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT result;
        std::vector<Command> sent;
    };
    CMirelDeviceProperty& p = m.property;
    // Out-of-range values are treated in two ways: a gain of 500 is limited to 300 and a sharpness
    // of 256 to 255, but a saturation of 11 is refused. Saturation -10 to 10 maps to 0 to 255, and
    // a brightness of 10 becomes 0xFFD8, which is -40 as a signed 16-bit number.
    const Case cases[] = {
        {"shutter, balance 1",
         [&] {
             // Setting the balance sends no command itself; the single one expected is the
             // exposure, limited from 7000 to 6000.
             p.SetAutoWhiteBalance(1);
             return p.SetShutter(7000);
         },
         kOk,
         {{0x22, 0x5C, 6000, 19}}},
        {"shutter, balance 3",
         [&] {
             // With balance 3 the same exposure call still returns kOk, but no command goes out.
             p.SetAutoWhiteBalance(3);
             return p.SetShutter(7000);
         },
         kOk,
         {}},
        {"saturation 10", [&] { return p.SetSaturation(10); }, kOk, {{0x4B, 0x05, 255, 16}}},
        {"saturation -10", [&] { return p.SetSaturation(-10); }, kOk, {{0x4B, 0x05, 0, 16}}},
        {"saturation 11", [&] { return p.SetSaturation(11); }, kInvalidArg, {}},
        {"brightness", [&] { return p.SetBrightness(10); }, kOk, {{0x4B, 0x02, 0xFFD8, 17}}},
        {"contrast", [&] { return p.SetContrast(-127); }, kOk, {{0x4B, 0x01, 0, 16}}},
        {"sharpness", [&] { return p.SetSharpness(256); }, kOk, {{0x4B, 0x00, 255, 16}}},
        {"hue", [&] { return p.SetHue(77); }, kOk, {{0x35, 0x04, 77, 17}}},
        {"gain", [&] { return p.SetDigitalGlobalGain(500); }, kOk, {{0x22, 0x6A, 300, 17}}},
        {"agc off", [&] { return p.SetAGC(0); }, kOk, {{0x35, 0x00, 0x190, 17}}},
        {"agc 2", [&] { return p.SetAGC(2); }, kInvalidArg, {}},
        {"aec off", [&] { return p.SetAEC(0); }, kOk, {{0x22, 0x00, 4, 16}}},
        {"mirrors",
         [&] {
             // Both mirrors share one command byte, horizontal in bit 0 and vertical in bit 1. The
             // second command has to repeat the first bit, hence 3 and not 2, or it would switch
             // the horizontal mirror off.
             p.SetHorMirror(1);
             return p.SetVerMirror(1);
         },
         kOk,
         {{0x01, 0x0E, 1, 16}, {0x01, 0x0E, 3, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearCommands(m.camera);
        EXPECT_EQ(c.call(), c.result);
        const std::vector<Command> sent = Commands(m.camera);
        // The sizes have to match before the loop, which indexes both lists by the same number.
        ASSERT_EQ(sent.size(), c.sent.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].category, c.sent[i].category);
            EXPECT_EQ(sent[i].address, c.sent[i].address);
            EXPECT_EQ(sent[i].data, c.sent[i].data);
            EXPECT_EQ(sent[i].length, c.sent[i].length);
        }
    }
    EXPECT_EQ(m.property.Record(kSettingShutter).value, 6000);
    // The refused 11 has left the -10 of the case before it in the record.
    EXPECT_EQ(m.property.Record(kSettingSaturation).value, -10);
    // The hue of 77 was sent, yet its record stays at 0.
    EXPECT_EQ(m.property.Record(kSettingHue).value, 0);
    EXPECT_EQ(m.property.Record(kSettingAGC).value, 0);
    int on = -1;
    EXPECT_EQ(m.property.GetVerMirror(&on), kOk);
    EXPECT_EQ(on, 1);
}

TEST(Fx3Q100, GammaCurve)
{
    Q100 m;
    ASSERT_TRUE(m.Open());
    ClearCommands(m.camera);
    EXPECT_EQ(m.property.SetGamma(140), kOk);
    const std::vector<Command> sent = Commands(m.camera);
    const std::vector<uint32_t> curve = Fx3GammaCommands(140);
    // The curve takes fourteen commands of four bytes each, so the addresses run from 0 to 52 in
    // steps of 4.
    ASSERT_EQ(sent.size(), 14u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].category, 0x57);
        EXPECT_EQ(sent[i].address, static_cast<int>(4 * i));
        EXPECT_EQ(sent[i].data, curve[i]);
    }
    // The first value has 15 in its upper 16 bits and 0 in its lower ones.
    EXPECT_EQ(sent.front().data, 15u * 65536u);
    EXPECT_EQ(sent.back().data, 2110u);
    ClearCommands(m.camera);
    // A gamma of 201 is refused before anything is sent, so the camera and the record both stay at
    // 140.
    EXPECT_EQ(m.property.SetGamma(201), kInvalidArg);
    EXPECT_TRUE(Commands(m.camera).empty());
    EXPECT_EQ(m.property.Record(kSettingGamma).value, 140);
}

TEST(Fx3Q100, CaptureSetUpAndPicture)
{
    Q100 m;
    ASSERT_TRUE(m.Open());
    ClearCommands(m.camera);
    ASSERT_EQ(m.device.PrepareCapture(), 1);
    // Two bytes a sample: twice the buffer.
    EXPECT_EQ(m.device.FrameBufferSize(), 2 * 7241728);
    const std::vector<Command> sent = Commands(m.camera);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].address, 0x99);
    EXPECT_EQ(sent[1].address, 0x9A);
    EXPECT_EQ(sent[1].data, 20u);
    EXPECT_EQ(Fx3FpgaWrites(m.camera).front(), Fx3Write(0x3C, 2));

    CMirelDeviceProperty* p = m.device.GetProperty();
    ASSERT_EQ(p->SetOutputFormat(0), kOk);
    // The full frame was needed for the buffer size above; the picture is compared on a small
    // region.
    ASSERT_EQ(p->SetROI(0, 0, 64, 32), kOk);
    PlayAndCheck(
        m.device, [] { return SimTestPictureWindow(0, 0, 64, 32, 1, true); }, 2, 0);
}

TEST(Fx3Q103, RelayedRegisters)
{
    Q103 m;
    EXPECT_EQ(m.property.SetExtTrigger(1), kFail);
    ASSERT_TRUE(m.Open());
    EXPECT_EQ(m.pauses.Pauses(), std::vector<int>{1500});
    // Opening writes these six registers in this order, after a pause of 1500.
    EXPECT_EQ(m.SensorWrites(),
              (std::vector<Fx3Write>{{3, 0}, {14, 230}, {46, 2080}, {50, 700}, {112, 0x8817}, {127, 0}}));
    m.camera.ClearLog();
    EXPECT_EQ(m.property.SetDigitalGlobalGain(20), kOk);
    // A gain of 20 is limited to 11. Its code 0x3D fills both bytes of the value, and the same
    // value goes to registers 35 and 36.
    EXPECT_EQ(m.SensorWrites(), (std::vector<Fx3Write>{{35, 0x3D3D}, {36, 0x3D3D}}));
    EXPECT_EQ(m.property.Record(kSettingDigitalGlobalGain).value, 11);
    EXPECT_EQ(m.Sensor(36), 0x3D3D);
    EXPECT_EQ(m.property.SetShutter(1000), kOk);
    // The requested 1000 reaches register 15 as 796.
    EXPECT_EQ(m.Sensor(15), 796);
    int value = 0;
    EXPECT_EQ(m.property.GetRegister(15, &value), kFail);

    EXPECT_EQ(m.property.SetHorMirror(1), kOk);
    // Here the horizontal mirror is bit 1 and the vertical one bit 0, the other way round from the
    // command byte of Q100.
    EXPECT_EQ(m.Sensor(2), 2);
    EXPECT_EQ(m.property.SetVerMirror(1), kOk);
    EXPECT_EQ(m.Sensor(2), 3);
    int on = -1;
    // The mirror can still be asked for, although GetRegister fails on this model.
    EXPECT_EQ(m.property.GetHorMirror(&on), kOk);
    EXPECT_EQ(on, 1);

    m.camera.ClearLog();
    EXPECT_EQ(m.property.SetExtTrigger(1), kOk);
    EXPECT_EQ(Fx3FpgaWrites(m.camera), (std::vector<Fx3Write>{{0xE8, 3}}));
}

// The exposure control runs as part of reading a frame. The log is cleared before each read, so
// the writes found belong to that one frame.
TEST(Fx3Q103, FinerAutoExposure)
{
    Q103 m;
    ASSERT_TRUE(m.Open());
    ASSERT_EQ(m.property.SetROI(0, 0, 96, 72), kOk);
    ASSERT_EQ(m.device.PrepareCapture(), 1);
    // 25 below the target: one shutter step, the gain stays.
    m.SetLight(103);
    m.camera.ClearLog();
    ASSERT_EQ(m.ReadOne(), 1);
    // A brightness of 103 against a target of 128 moves the exposure in register 15. The gain
    // registers 35 and 36 would appear in this list if they had been touched.
    EXPECT_EQ(m.SensorWrites(), (std::vector<Fx3Write>{{15, 491}}));
    // Within 5: nothing.
    m.SetLight(124);
    m.camera.ClearLog();
    ASSERT_EQ(m.ReadOne(), 1);
    EXPECT_TRUE(m.SensorWrites().empty());

    CMirelDeviceProperty* p = m.device.GetProperty();
    ASSERT_EQ(p->SetOutputFormat(0), kOk);
    // This ends the fixed brightness, so that the frames can be compared with the test picture.
    m.SetLight(-1);
    ASSERT_EQ(p->SetROI(8, 4, 64, 32), kOk);
    PlayAndCheck(
        m.device, [] { return SimTestPictureWindow(0, 0, 64, 32, 1, false); }, 2, 0);
}
