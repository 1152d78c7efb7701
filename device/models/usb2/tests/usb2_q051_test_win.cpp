// The USB 2 4384x3288 camera against its simulated camera: the long
// initialisation with its pauses, fixed binned frames, narrow windows on
// the shortest line, and settings read back from the sensor.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "device/models/usb2/MirelUsb2Q051.h"
#include "Usb2ModelFixture.h"

using namespace mirel;

namespace {

using Q051 = OpenModel<CMirelDeviceUSBQ051>;

}  // namespace

TEST(Usb2Q051, InitialisationStepsAndPauses)
{
    Q051 f;
    // Where each pause falls: after how many register writes.
    std::vector<std::pair<size_t, int>> marks;
    auto previous = SetPauseObserver([&](int ms) { marks.emplace_back(f.WideWrites().size(), ms); });
    const bool opened = f.Open();
    SetPauseObserver(previous);
    ASSERT_TRUE(opened);

    const std::vector<Write> writes = f.WideWrites();
    ASSERT_EQ(writes.size() + marks.size(), 297u);
    const std::vector<std::pair<size_t, int>> pauses = {{16, 300}, {262, 100}, {270, 100}, {271, 100}};
    EXPECT_EQ(marks, pauses);
    EXPECT_EQ(writes[0], Write(0x301A, 0x10D0));
    EXPECT_EQ(writes[15], Write(0x0103, 1));
    EXPECT_EQ(writes[16], Write(0x301A, 0x10));
    // The sequencer block: every even address from 0x3D00 to 0x3ECA in
    // order, the program first, zeros after it.
    for (int i = 0; i < 230; ++i)
        EXPECT_EQ(writes[30 + i].first, 0x3D00 + 2 * i) << i;
    EXPECT_EQ(writes[30], Write(0x3D00, 0x0439));
    EXPECT_EQ(writes[33], Write(0x3D06, 0xFFFF));
    EXPECT_NE(writes[30 + 166].second, 0);
    for (int i = 167; i < 230; ++i)
        EXPECT_EQ(writes[30 + i].second, 0) << i;
    EXPECT_EQ(writes[260], Write(0x301E, 168));
    EXPECT_EQ(writes[270], Write(0x3040, 0x41));
    EXPECT_EQ(writes[276], Write(0x0342, 9326));
    EXPECT_EQ(writes.back(), Write(0x3040, 0x41));
}

TEST(Usb2Q051, FramesAndPictures)
{
    struct Case {
        int code, x, y, w, h;
        int output, line, lastColumn;
        uint32_t samples;
        int step;
    } cases[] = {
        {1, 0, 0, 2192, 1644, 2192, 2348, 4408, 3860480, 2},  // 2348 x 1644 + 5, next 1024
        {0, 40, 10, 1000, 50, 1224, 1536, 1287, 77824, 1},    // the shortest line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Q051 f;
        CMirelDeviceProperty* p = f.device.GetProperty();
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(p->SetROI(c.x, c.y, c.w, c.h), kOk);
        EXPECT_EQ(p->SetSubSampleX(c.code), kOk);
        int x = -1, y = -1, w = -1, h = -1;
        EXPECT_EQ(p->GetROI(&x, &y, &w, &h), 1);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        f.camera.ClearLog();
        EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(c.y, c.x, c.w, c.h, c.step, false));
        EXPECT_EQ(f.LastWideWrite(0x034C), c.output);
        EXPECT_EQ(f.LastWideWrite(0x0342), 2 * c.line);
        EXPECT_EQ(f.LastWideWrite(0x0348), c.lastColumn);
        EXPECT_EQ(f.LastWideWrite(0x0104), 0);
        auto lock = f.camera.Lock();
        EXPECT_EQ(f.camera.pixelCount, c.samples);
    }
}

TEST(Usb2Q051, SettingsAndMirrors)
{
    Q051 f;
    CMirelDeviceProperty* p = f.device.GetProperty();
    ASSERT_TRUE(f.Open());
    int value = -1;

    EXPECT_EQ(p->SetDigitalGlobalGain(0), kOk);
    EXPECT_EQ(f.Wide(0x305E), 1);
    EXPECT_EQ(p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(p->SetDigitalGlobalGain(0x1FFF), kOk);
    EXPECT_EQ(f.Wide(0x305E), 0x73FF);
    EXPECT_EQ(p->GetDigitalGlobalGain(&value), kOk);
    EXPECT_EQ(value, 0x1FFF);

    // Longer than the 16-bit register holds: the longest it holds, not the
    // low bits.
    EXPECT_EQ(p->SetShutter(0x10005), kOk);
    EXPECT_EQ(f.Wide(0x0202), 0xFFFF);
    EXPECT_EQ(p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 0xFFFF);
    {
        auto lock = f.camera.Lock();
        f.camera.wideRegisters[0x0202] = 500;
    }
    EXPECT_EQ(p->GetShutter(&value), kOk);
    EXPECT_EQ(value, 500);

    f.camera.ClearLog();
    EXPECT_EQ(p->SetExtTrigger(1), kNotImpl);
    EXPECT_TRUE(f.camera.Commands().empty());

    // Mirrors in the readout mode survive the start of capture.
    EXPECT_EQ(p->SetHorMirror(1), kOk);
    EXPECT_EQ(p->SetVerMirror(1), kOk);
    EXPECT_EQ(p->SetROI(0, 0, 2000, 20), kOk);
    f.PlayRaw();
    EXPECT_EQ(f.LastWideWrite(0x3040), 0xC041);
    EXPECT_EQ(p->SetHorMirror(0), kOk);
    EXPECT_EQ(p->GetHorMirror(&value), kOk);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(p->GetVerMirror(&value), kOk);
    EXPECT_EQ(value, 1);
}
