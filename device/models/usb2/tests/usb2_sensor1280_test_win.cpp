// The 1280x1024 USB 2 models against the simulated camera: the packets
// they send, the registers they leave, the pauses they ask for and the
// pictures they deliver.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "device/core/MirelClock.h"
#include "device/models/factory/MirelFactory.h"
#include "device/core/MirelModels.h"
#include "device/models/usb2/MirelUsb2Sensor1280.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "Usb2ModelFixture.h"

using namespace mirel;

namespace {

using Q014 = OpenModel<CMirelDeviceUSBQ014>;

}  // namespace

// Runs the 1280x1024 family (Q013, Q014, Q088 and the slightly larger Q073) against a simulated
// camera. Most tests open a model, clear the log, call the property interface and compare packets,
// sensor registers, pauses or the played picture with worked-out values. Bits are seeded or read
// straight in the simulated sensor, so the setters' read-change-write is checked apart from the
// models' own getters. The camera's fields are shared with its own code and are mostly accessed
// under its lock, held in short scopes. The pacing test skips the models and talks to the driver
// directly.
TEST(Usb2Sensor1280, FamilyTableAtOpenWithItsPauses)
{
    Q014 f;
    ASSERT_TRUE(f.Open());
    const std::vector<Write> expected = {{13, 1},  {13, 0}, {43, 14}, {44, 14}, {45, 14}, {46, 14},
                                         {53, 14}, {41, 1}, {63, 0},  {64, 6},  {74, 96}, {78, 12}};
    EXPECT_EQ(f.Writes(), expected);
    // There are as many pauses as writes: 100 for each of the two writes to register 13, then 30
    // for each of the other ten.
    std::vector<int> waits = {100, 100};
    waits.insert(waits.end(), 10, 30);
    EXPECT_EQ(f.pauses.Pauses(), waits);
}

TEST(Usb2Sensor1280, BusPacketsThroughTheModel)
{
    Q014 f;
    ASSERT_TRUE(f.Open());
    f.camera.ClearLog();
    f.pauses.Clear();
    CMirelDeviceProperty* p = f.device.GetProperty();

    EXPECT_EQ(p->SetRegister(0x0D, 0x1234), kOk);
    // One byte more than the longest command, so that the refused length of 61 still points at
    // valid memory.
    unsigned char sixty[61];
    for (int i = 0; i < 61; ++i)
        sixty[i] = static_cast<unsigned char>(i + 1);
    EXPECT_EQ(p->SendCommand(60, sixty), kOk);
    EXPECT_EQ(p->SendCommand(61, sixty), kInvalidArg);
    EXPECT_EQ(p->SendCommand(-1, sixty), kInvalidArg);
    // An empty command is legal and still goes out, as the code 39 with a length of 0.
    EXPECT_EQ(p->SendCommand(0, sixty), kOk);
    // Only the upper two of the four bits reach the camera, as 0x60; 0x03 therefore sends 0.
    EXPECT_EQ(p->SetIO(0x0F), kOk);
    EXPECT_EQ(p->SetIO(0x03), kOk);

    // The payload starts after the code and the length, at byte 2.
    Bytes full = Packet({39, 60});
    for (int i = 0; i < 60; ++i)
        full[2 + i] = sixty[i];
    // The list is the whole log, so it also proves that the two refused commands sent nothing.
    // Register values go highest byte first, 0x12 before 0x34.
    const std::vector<Bytes> expected = {Packet({4, 0x0D, 0x12, 0x34}), full, Packet({39, 0}), Packet({40, 0x60}),
                                         Packet({40, 0})};
    EXPECT_EQ(f.camera.Commands(), expected);

    for (auto [lines, io] : {std::pair<uint8_t, int>{0x18, 3}, {0x07, 0}}) {
        {
            auto lock = f.camera.Lock();
            f.camera.ioLines = lines;
        }
        f.pauses.Clear();
        int value = -1;
        EXPECT_EQ(p->GetIO(&value), kOk);
        EXPECT_EQ(value, io) << int(lines);
        EXPECT_EQ(f.pauses.Pauses(), std::vector<int>{30});
    }
}

TEST(Usb2Sensor1280, SettersCheckTheRangeBeforeTheCamera)
{
    Q014 f;
    ASSERT_TRUE(f.Open());
    f.camera.ClearLog();
    CMirelDeviceProperty* p = f.device.GetProperty();
    int value = -1, before = -1;
    // Kept so that the refused shutter below can be shown to leave the reported value alone,
    // whatever it was after opening.
    ASSERT_EQ(p->GetShutter(&before), kOk);

    // Beyond 14 bits: refused, not cut to 5.
    EXPECT_EQ(p->SetShutter(0x4005), kInvalidArg);
    EXPECT_EQ(p->SetDigitalGlobalGain(128), kInvalidArg);
    EXPECT_EQ(p->SetDigitalGlobalGain(-1), kInvalidArg);
    EXPECT_EQ(p->SetAutoThresh(2), kInvalidArg);
    EXPECT_TRUE(f.camera.Commands().empty());
    EXPECT_EQ(p->GetShutter(&value), kOk);
    EXPECT_EQ(value, before);

    // The largest value 14 bits hold must pass unchanged; one bit more is refused above.
    EXPECT_EQ(p->SetShutter(0x3FFF), kOk);
    EXPECT_EQ(f.Sensor(9), 0x3FFF);
    EXPECT_EQ(p->SetDigitalGlobalGain(100), kOk);
    EXPECT_EQ(f.Sensor(53), 100);
    EXPECT_EQ(p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 100);
}

TEST(Usb2Sensor1280, TriggerMirrorAndThresholdKeepTheOtherBits)
{
    Q014 f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.device.GetProperty();
    // The seeds go straight into the sensor with unrelated bits set. A setter that wrote a fixed
    // value or a stale copy, instead of reading the register first, would lose them.
    f.SetSensor(30, 0x1234);
    f.SetSensor(32, 0x00FF);
    f.SetSensor(95, 0x0101);
    int value = -1;

    EXPECT_EQ(p->SetExtTrigger(1), kOk);
    EXPECT_EQ(p->GetExtTrigger(&value), kOk);
    EXPECT_EQ(value, 1);
    // Bit 8 is the trigger: 0x1234 becomes 0x1334 and must return to 0x1234.
    EXPECT_EQ(f.Sensor(30), 0x1334);
    EXPECT_EQ(p->SetExtTrigger(0), kOk);
    EXPECT_EQ(f.Sensor(30), 0x1234);

    EXPECT_EQ(p->SetVerMirror(1), kOk);
    EXPECT_EQ(f.Sensor(32), 0x80FF);
    EXPECT_EQ(p->SetVerMirror(0), kOk);
    EXPECT_EQ(f.Sensor(32), 0x007F);  // bit 7 goes with bit 15

    EXPECT_EQ(p->SetAutoThresh(1), kOk);
    // Bit 7 is the automatic threshold: 0x0101 becomes 0x0181.
    EXPECT_EQ(f.Sensor(95), 0x0181);
    EXPECT_EQ(p->GetAutoThresh(&value), kOk);
    EXPECT_EQ(value, 1);
}

TEST(Usb2Sensor1280, SettersKeepThePowerOnBitsBeside)
{
    for (int type : {13, 14, 73}) {
        SCOPED_TRACE(type);
        CPauseRecorder pauses;
        CSimSablonDriver driver;
        CSimUsbCamera& camera = driver.AddUsbModel(type, 0);
        // The factory's device goes back through ReleaseDevice, not delete. It is declared after
        // the driver and the pause recorder, so it is destroyed while both still exist.
        std::unique_ptr<CMirelDevice, void (*)(CMirelDevice*)> device(CreateMirelDevice(type), ReleaseDevice);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->OpenCamera(0), 1);
        CMirelDeviceProperty* p = device->GetProperty();
        int mode = -1;
        EXPECT_EQ(p->GetExtTrigger(&mode), kOk);
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(p->SetExtTrigger(1), kOk);
        EXPECT_EQ(p->GetExtTrigger(&mode), kOk);
        EXPECT_EQ(mode, 1);
        // The threshold is already on at power-up, before any setter has run, so the getter must
        // report 1 here.
        EXPECT_EQ(p->GetAutoThresh(&mode), kOk);
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(p->SetAutoThresh(0), kOk);
        // Declared last, so the lock is let go before the device is released.
        auto lock = camera.Lock();
        // The trigger's bit 8 is set beside the power-on bits, and below bit 7 is cleared the same
        // way; all other bits must survive.
        EXPECT_EQ(camera.sensor[30], 0x4106);
        EXPECT_EQ(camera.sensor[95], 0x0201);
    }
}

TEST(Usb2Sensor1280, SubsampledFrameIsTheWholeSensorShrunk)
{
    Q014 f;
    ASSERT_TRUE(f.Open());
    // Code 3 shrinks by eight: 1280 / 8 = 160 and 1024 / 8 = 128.
    f.ExpectSampledRegion(3, {640, 480}, {160, 128}, {1280, 1024});

    f.camera.ClearLog();
    // Every eighth pair of rows and columns of the whole sensor.
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 160, 128, 8, false));
    EXPECT_EQ((f.Sensor(30) & 0x30), 0x30);
    const std::vector<Bytes> sizes = f.CommandsWithCode(9);
    ASSERT_FALSE(sizes.empty());
    // The count goes lowest byte first: 71680 is 0x11800, so 00 18 01. The line is 553 samples
    // long here because 160 + 244 would fall below the shortest line.
    EXPECT_EQ(sizes.back(), Packet({9, 0x00, 0x18, 0x01}));  // 128 x 553 + 241, next 1024: 71680
}

// Every sub-sampling the model offers gives the whole sensor shrunk by its
// factor, and keeps the colours of the mosaic: each two-by-two cell of the
// sub-sampled frame is the full frame's cell at that place, so a colour
// decoder sees the same red, green and blue there.
TEST(Usb2Sensor1280, EverySubsamplingKeepsTheMosaicsColours)
{
    Q014 full;
    ASSERT_TRUE(full.Open());
    const Bytes sensor = full.PlayRaw();
    ASSERT_EQ(sensor.size(), 1280u * 1024u);
    for (int code : {0, 1, 2, 3}) {
        SCOPED_TRACE(code);
        // Codes 0 to 3 stand for factors 1, 2, 4 and 8.
        const int factor = 1 << code;
        const int width = 1280 / factor, height = 1024 / factor;
        // A fresh camera for each code, so no setting is carried over from the one before.
        Q014 f;
        ASSERT_TRUE(f.Open());
        ASSERT_EQ(f.device.GetProperty()->SetSubSampleX(code), kOk);
        const Bytes frame = f.PlayRaw();
        ASSERT_EQ(frame.size(), static_cast<size_t>(width) * height);
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Pairs move apart by twice the factor while the place within a pair is kept. With
                // factor 4, row 5 is the odd row of pair 2 and comes from 2 * 8 + 1 = 17; column 6
                // starts pair 3 and comes from 24.
                const int sy = (y / 2) * 2 * factor + y % 2, sx = (x / 2) * 2 * factor + x % 2;
                // Differences are counted and checked once, since a check per pixel could print
                // over a million failures.
                wrong += frame[static_cast<size_t>(y) * width + x] != sensor[static_cast<size_t>(sy) * 1280 + sx];
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Usb2Sensor1280, FullFrameAndWindowDeliverThePicture)
{
    struct Case {
        // samples is h lines of w + 244, but at least 553, plus 241, rounded up to whole blocks of
        // 1024. The second row gives 480 x 884 + 241 = 424561, which becomes 415 x 1024 = 424960.
        int x, y, w, h, transMode;
        uint32_t samples;
    } cases[] = {
        {0, 0, 1280, 1024, 0, 1561600},
        {100, 50, 640, 480, 1, 424960},
        {3, 1, 300, 7, 0, 5120},  // the sensor's shortest line: 7 x 553 + 241, next 1024
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        Q014 f;
        ASSERT_TRUE(f.Open());
        CMirelDeviceProperty* p = f.device.GetProperty();
        EXPECT_EQ(p->SetROI(c.x, c.y, c.w, c.h), kOk);
        f.camera.ClearLog();
        // The picture function takes the row origin before the column origin, but the width before
        // the height.
        EXPECT_EQ(f.PlayRaw(c.transMode), SimTestPictureWindow(c.y, c.x, c.w, c.h, 1, c.transMode != 0));

        const int* raw = f.property.RawWindowValues();
        // The sensor's window begins 20 columns and 12 rows into its array, and sizes are stored
        // less one.
        EXPECT_EQ(raw[0], c.x + 20);
        EXPECT_EQ(raw[1], c.y + 12);
        EXPECT_EQ(raw[2], c.w - 1);
        EXPECT_EQ(raw[3], c.h - 1);
        std::vector<Write> window;
        for (const Write& wr : f.Writes())
            if (wr.first >= 1 && wr.first <= 4)
                window.push_back(wr);
        // Row start goes before column start and height before width, the reverse of the order in
        // the raw window values above.
        const std::vector<Write> expected = {{1, c.y + 12}, {2, c.x + 20}, {3, c.h - 1}, {4, c.w - 1}};
        EXPECT_EQ(window, expected);
        auto lock = f.camera.Lock();
        EXPECT_EQ(f.camera.pixelCount, c.samples);
    }
}

TEST(Usb2Sensor1280, Q073ShowsItsWholeSensor)
{
    OpenModel<CMirelDeviceUSBQ073> f;
    ASSERT_TRUE(f.Open());
    // This sensor's full picture is 1328 x 1048, so the family's 1280 x 1024 must not be its
    // default.
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 1328, 1048, 1, false));
}

TEST(Usb2Sensor1280, InitialisationPerModel)
{
    const std::vector<Write> table = {{13, 1},  {13, 0}, {43, 14}, {44, 14}, {45, 14}, {46, 14},
                                      {53, 14}, {41, 1}, {63, 0},  {64, 6},  {74, 96}, {78, 12}};
    {
        OpenModel<CMirelDeviceUSBQ073> f;
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(f.Writes(), table);
        EXPECT_EQ(f.pauses.Pauses().size(), 12u);
    }
    {
        OpenModel<CMirelDeviceUSBQ013> f;
        ASSERT_TRUE(f.Open());
        // Q013 opens without the family table; applying it would overwrite the power-on values
        // compared below.
        EXPECT_TRUE(f.Writes().empty());
        EXPECT_TRUE(f.pauses.Pauses().empty());
        // The sensor keeps its power-on values.
        for (const auto& [address, value] : SimUsbProfile(13)->sensor)
            EXPECT_EQ(f.Sensor(address), value) << int(address);
        int version = -1;
        EXPECT_EQ(f.device.GetProperty()->GetRegister(0, &version), kOk);
        EXPECT_EQ(version, SimUsbProfile(13)->chipVersion);
    }
    {
        OpenModel<CMirelDeviceUSBQ088> f;
        ASSERT_TRUE(f.Open());
        EXPECT_TRUE(f.Writes().empty());
        EXPECT_TRUE(f.pauses.Pauses().empty());
    }
}

TEST(Usb2Sensor1280, Q013ReadsTheShorterTransfer)
{
    struct Case {
        // samples is what the camera is told to send, transfer what the model reads. The transfer
        // is worked out from two lines fewer and a pitch of w + 242: 1522 x 1022 + 241 = 1555725,
        // rounded up to 1520 x 1024 = 1556480.
        int x, y, w, h;
        uint32_t samples, transfer;
    } cases[] = {
        {0, 0, 1280, 1024, 1561600, 1556480}, {100, 50, 640, 480, 424960, 421888},  // 882 x 478 + 241, next 1024
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        OpenModel<CMirelDeviceUSBQ013> f;
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(f.device.GetProperty()->SetROI(c.x, c.y, c.w, c.h), kOk);
        f.camera.ClearLog();
        // The picture as far as the shorter transfer reaches; the last
        // lines' samples never arrive and stay as allocated, zero.
        Bytes picture = SimTestPictureWindow(c.y, c.x, c.w, c.h, 1, false);
        // The camera still sends its lines w + 244 apart, after 241 leading samples. For the full
        // picture the transfer ends in row 1021, where 241 + 1021 x 1524 + x reaches 1556480 at x
        // = 235; from there on the picture is zero.
        const uint32_t pitch = c.w + 244;
        for (uint32_t y = 0; y < static_cast<uint32_t>(c.h); ++y)
            for (uint32_t x = 0; x < static_cast<uint32_t>(c.w); ++x)
                if (241 + y * pitch + x >= c.transfer)
                    picture[y * c.w + x] = 0;
        EXPECT_EQ(f.PlayRaw(), picture);
        EXPECT_EQ(f.property.m_transferCount, static_cast<int32_t>(c.transfer));
        {
            auto lock = f.camera.Lock();
            EXPECT_EQ(f.camera.pixelCount, c.samples);
        }
        // Readout registers go before the window.
        std::vector<int> order;
        for (const Write& wr : f.Writes())
            order.push_back(wr.first);
        // Nothing else may be written at Play, since the comparison covers each write after the
        // log was cleared.
        const std::vector<int> expected = {30, 32, 1, 2, 3, 4};
        EXPECT_EQ(order, expected);
    }
}

TEST(Usb2Sensor1280, Q013AutomaticGainDrivesTheIoLines)
{
    OpenModel<CMirelDeviceUSBQ013> f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.device.GetProperty();
    struct Case {
        uint8_t inputs;
        int on;
        uint8_t output;
    } cases[] = {
        {0x00, 1, 0x20}, {0x00, 0, 0x00}, {0x10, 1, 0x60}, {0x10, 0, 0x40}, {0x08, 0, 0x00}, {0x18, 1, 0x60},
    };
    for (const Case& c : cases) {
        {
            auto lock = f.camera.Lock();
            f.camera.ioLines = c.inputs;
        }
        f.camera.ClearLog();
        EXPECT_EQ(p->SetAGC(c.on), kOk);
        const std::vector<Bytes> sets = f.CommandsWithCode(40);
        // One set command per call: the new state goes out in a single packet, with no step
        // between.
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0][1], c.output) << int(c.inputs) << " " << c.on;
        EXPECT_EQ(f.property.Record(kSettingAGC).value, c.on);
    }
    int on = -1;
    {
        auto lock = f.camera.Lock();
        f.camera.ioLines = 0x08;
    }
    EXPECT_EQ(p->GetAGC(&on), kOk);
    EXPECT_EQ(on, 1);
    // The record only: unsupported, yet it keeps what was set.
    EXPECT_EQ(p->SetAEC(1), kNotImpl);
    EXPECT_EQ(p->GetAEC(&on), kNotImpl);
    EXPECT_EQ(on, f.property.Record(kSettingAEC).value);
}

TEST(Usb2Sensor1280, Q013BayerPhaseFollowsMirrorsAndOrigin)
{
    // The camera is never opened: the colour phase follows from the settings alone.
    CMirelDeviceUSBQ013 device;
    CMirelDeviceProperty* p = device.GetProperty();
    auto& impl = static_cast<CMirelDeviceUSBQ013::CPropertyImpl&>(*p);
    EXPECT_EQ(impl.ComputeBayerMode(), 0);
    // An origin of (1, 1) shifts the mosaic by one row and one column, which turns phase 0 into
    // phase 3.
    EXPECT_EQ(p->SetROI(1, 1, 640, 480), kOk);
    EXPECT_EQ(impl.ComputeBayerMode(), 3);
}

TEST(Usb2Sensor1280, Q088InvertsButKeepsTheCallersValues)
{
    OpenModel<CMirelDeviceUSBQ088> f;
    ASSERT_TRUE(f.Open());
    CMirelDeviceProperty* p = f.device.GetProperty();
    f.camera.ClearLog();
    // Q088 has no trigger: both calls fail, the record stays at 0 and nothing is sent, as the
    // empty log below confirms.
    EXPECT_EQ(p->SetExtTrigger(1), kFail);
    int value = -1;
    EXPECT_EQ(p->GetExtTrigger(&value), kFail);
    EXPECT_EQ(f.property.Record(kSettingExtTrigger).value, 0);
    EXPECT_EQ(p->SetDigitalGlobalGain(100), kInvalidArg);
    EXPECT_EQ(p->SetShutter(1081), kInvalidArg);
    EXPECT_TRUE(f.camera.Commands().empty());

    EXPECT_EQ(p->SetDigitalGlobalGain(1000), kOk);
    // The sensor counts the other way round, so register 53 gets 4096 less the gain and register 9
    // gets 1080 less the shutter: 80 becomes 1000. A shutter of 1081 would go below zero and is
    // refused above. The getters return the caller's numbers, not the inverted ones.
    EXPECT_EQ(f.Sensor(53), 4096 - 1000);
    EXPECT_EQ(p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 1000);
    EXPECT_EQ(p->SetShutter(80), kOk);
    EXPECT_EQ(f.Sensor(9), 1000);
    EXPECT_EQ(p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 80);
}

// A moving camera shifts its picture by `motion` sensor columns each frame
// read: successive frames differ and each is the test picture further along.
TEST(Usb2Sensor1280, MovingPictureShiftsByItsMotionEveryFrame)
{
    Q014 f;
    ASSERT_TRUE(f.Open());
    // A small window keeps the search below quick, as it may build up to 2048 pictures per frame.
    ASSERT_EQ(f.device.GetProperty()->SetROI(100, 50, 64, 8), kOk);
    f.camera.motion = 2;
    // How far along the picture a frame is, in frames read (the picture
    // starts over after 4096 columns); -1 when it is no shifted window of
    // the test picture at all.
    auto shiftOf = [](const std::vector<uint8_t>& frame) {
        // Two columns per frame and a period of 4096 columns leave 2048 possible shifts; beyond
        // that they repeat.
        for (int k = 0; k < 2048; ++k)
            if (frame == SimTestPictureWindow(50, 100 + 2 * k, 64, 8, 1, false))
                return k;
        return -1;
    };
    const std::vector<uint8_t> first = f.PlayRaw();
    const std::vector<uint8_t> second = f.PlayRaw();
    const int a = shiftOf(first);
    const int b = shiftOf(second);
    EXPECT_GE(a, 0);
    EXPECT_GE(b, 0);
    // Only a difference is required, not a step of one, because the test doesn't fix how many
    // frames are read between the two pictures.
    EXPECT_NE(a, b);
    EXPECT_NE(first, second);

    // Still again: the next two frames are the same picture.
    f.camera.motion = 0;
    EXPECT_EQ(f.PlayRaw(), f.PlayRaw());
}

// A paced camera gives its frames no faster than its rate, however fast they
// are asked for (the program's simulated camera runs this way): read straight
// from the simulated driver, six frames at twenty a second span at least
// five frame times, where an unpaced camera answers at once.
TEST(Usb2Sensor1280, PacedCameraGivesFramesNoFasterThanItsRate)
{
    // Rate 0 is the unpaced camera: it runs the same requests but has no time limit to meet.
    for (const int rate : {0, 20}) {
        CSimSablonDriver driver;
        CSimUsbCamera& camera = driver.AddUsbModel(14, 0);
        camera.frameRate = rate;
        void* handle = driver.Open(camera.Path().c_str(), false);
        ASSERT_NE(handle, nullptr);
        // Each request carries a four-byte input with the pipe number first; the buffer serves for
        // sending as well as for receiving.
        auto request = [&](uint32_t pipe, unsigned long code, uint8_t* out, unsigned long size) {
            uint8_t in[4] = {static_cast<uint8_t>(pipe), 0, 0, 0};
            unsigned long returned = 0;
            return driver.Request(handle, code, in, sizeof in, out, size, &returned, nullptr);
        };
        std::vector<uint8_t> frame(4096);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 6; ++i) {
            // Each frame takes two requests in this order: a 64-byte packet beginning with 2 on
            // pipe 0, then the read on pipe 2.
            uint8_t arm[64] = {2};
            ASSERT_TRUE(request(0, 0x222051, arm, sizeof arm));
            ASSERT_TRUE(request(2, 0x22204E, frame.data(), static_cast<unsigned long>(frame.size())));
        }
        const auto spent = std::chrono::steady_clock::now() - start;
        if (rate > 0) {
            // Six frames have five gaps, and the first may come at once: 5 * 1000 / 20 = 250 ms.
            // There is no upper limit, so a slow machine can't fail the test.
            EXPECT_GE(spent, std::chrono::milliseconds(5 * 1000 / rate));
        }
        driver.Close(handle);
    }
}
