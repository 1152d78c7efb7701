// The two-mode camera (Q030) on its simulated camera: the 24-bit register
// words, the trigger switch with its two readouts, and the pictures laid
// back into order.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "device/models/usb2/MirelUsb2TwoMode.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "Usb2WordModelFixture.h"

using namespace mirel;

namespace {

using Q030 = WordModel<CMirelDeviceUSBQ030>;

struct Window {
    int x, y, w, h;
    bool operator==(const Window& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

Window RoiOf(CMirelDeviceProperty* p)
{
    Window r{-1, -1, -1, -1};
    p->GetROI(&r.x, &r.y, &r.w, &r.h);
    return r;
}

// The register words (address, value) among the packets.
std::vector<std::pair<int, uint32_t>> Words(const std::vector<Bytes>& packets)
{
    std::vector<std::pair<int, uint32_t>> out;
    for (const Bytes& b : packets)
        if (b[0] == 4 && b[1] == 0x30 && b[2] == 0xFE)
            out.emplace_back(b[3] | b[4] << 8, static_cast<uint32_t>(b[5] | b[6] << 8 | b[7] << 16));
    return out;
}

// Frames as the image hands them on, while `during` runs after the first.
class FrameWatch {
public:
    explicit FrameWatch(CMirelDeviceImpl& device) : m_device(device)
    {
        m_observer.hook = [this](int code, void* data) {
            if (code != kEventFrameReady)
                return;
            CSablonImage* image = m_device.GetImage();
            const size_t size = static_cast<size_t>(image->GetStride()) * image->GetHeight();
            std::lock_guard<std::mutex> guard(m_lock);
            m_last.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            ++m_delivered;
            m_changed.notify_all();
        };
        m_device.SetObserver(&m_observer);
    }
    ~FrameWatch() { m_device.SetObserver(nullptr); }
    // The next frame delivered after this call.
    Bytes Next()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        const int target = m_delivered + 1;
        m_changed.wait_for(guard, std::chrono::seconds(120), [&] { return m_delivered >= target; });
        EXPECT_GE(m_delivered, target);
        return m_last;
    }

private:
    CMirelDeviceImpl& m_device;
    CRecordingObserver m_observer;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_delivered = 0;
    Bytes m_last;
};

const Bytes& PreviewPicture()
{
    static const Bytes picture = SimTestPictureWindow(0, 0, 1600, 500, 1, false);
    return picture;
}

}  // namespace

TEST(Usb2TwoMode, RegisterWordsAndShadow)
{
    Q030 f;
    int value = -1;
    EXPECT_EQ(f.p->SetRegister(1, 6), kFail);
    EXPECT_EQ(f.p->GetRegister(1, &value), kFail);
    ASSERT_TRUE(f.OpenQuiet());
    int shadow = -1;
    ASSERT_EQ(f.p->GetRegister(0, &shadow), kOk);

    // Pattern memory: sent, no shadow entry touched.
    EXPECT_EQ(f.p->SetRegister(0x8000, 0x980001), kOk);
    EXPECT_EQ(f.Commands(), std::vector<Bytes>{Packet({4, 0x30, 0xFE, 0x00, 0x80, 0x01, 0x00, 0x98})});
    EXPECT_EQ(f.Register(0x8000), 0x980001u);
    EXPECT_EQ(f.p->GetRegister(0, &value), kOk);
    EXPECT_EQ(value, shadow);
    // 1023 lies past the shadow: sent, not kept.
    f.camera.ClearLog();
    EXPECT_EQ(f.p->SetRegister(1023, 5), kOk);
    EXPECT_EQ(f.Commands().size(), 1u);
    EXPECT_EQ(f.p->GetRegister(1023, &value), kNotImpl);
    EXPECT_EQ(f.p->SetRegister(1022, 0xABCDEF), kOk);
    EXPECT_EQ(f.p->GetRegister(1022, &value), kOk);
    EXPECT_EQ(value, 0xABCDEF);
    for (int address : {192, 255, -1})
        EXPECT_EQ(f.p->GetRegister(address, &value), kNotImpl) << address;
    // A word that did not go out leaves the shadow.
    f.camera.failCode = 0x222051;
    EXPECT_EQ(f.p->SetRegister(1022, 1), kFail);
    f.camera.failCode = 0;
    EXPECT_EQ(f.p->GetRegister(1022, &value), kOk);
    EXPECT_EQ(value, 0xABCDEF);
}

TEST(Usb2TwoMode, InitialisationAtOpen)
{
    Q030 f;
    const int shutter = f.Stored(kSettingShutter);
    ASSERT_TRUE(f.Open());
    const auto words = Words(f.Commands());
    ASSERT_EQ(words.size(), 1722u);
    EXPECT_EQ(words.front(), (std::pair<int, uint32_t>{128, 0x7A809}));
    EXPECT_EQ(words.back(), (std::pair<int, uint32_t>{128, 0x7A889}));
    // The three read-modify-writes take what the register set left.
    EXPECT_EQ(words[103], (std::pair<int, uint32_t>{144, 0xC}));
    EXPECT_EQ(words[104], (std::pair<int, uint32_t>{185, 0x810003}));
    EXPECT_EQ(words[105], (std::pair<int, uint32_t>{193, 0x810003}));
    EXPECT_EQ(f.Register(154), 0x802064u);
    // The record is not reconciled with the exposure the set-up programs.
    EXPECT_EQ(f.Stored(kSettingShutter), shutter);
}

TEST(Usb2TwoMode, ShutterAndGain)
{
    Q030 f;
    ASSERT_TRUE(f.OpenQuiet());
    struct Case {
        int value;
        uint32_t written;
        int stored;
    };
    for (const Case& c :
         {Case{1, 3 | 0x802000, 3}, Case{5000, 0x81F | 0x802000, 2079}, Case{1370, 0x55A | 0x802000, 1370}}) {
        EXPECT_EQ(f.p->SetShutter(c.value), kOk) << c.value;
        EXPECT_EQ(f.Register(154), c.written) << c.value;
        EXPECT_EQ(f.Stored(kSettingShutter), c.stored) << c.value;
    }
    EXPECT_EQ(f.p->SetDigitalGlobalGain(1023), kOk);
    EXPECT_EQ(f.Register(4), 0x83FFu);
    int gain = -1;
    EXPECT_EQ(f.p->GetDigitalGlobalGain(&gain), kOk);
    EXPECT_EQ(gain, 1023);
    f.camera.ClearLog();
    EXPECT_EQ(f.p->SetDigitalGlobalGain(1024), kInvalidArg);
    EXPECT_TRUE(f.Commands().empty());

    // Triggered, both are accepted and change nothing.
    ASSERT_EQ(f.p->SetExtTrigger(1), kOk);
    f.camera.ClearLog();
    EXPECT_EQ(f.p->SetShutter(100), kOk);
    EXPECT_EQ(f.p->SetDigitalGlobalGain(5), kOk);
    EXPECT_TRUE(f.Commands().empty());
    EXPECT_EQ(f.Stored(kSettingShutter), 1370);
    EXPECT_EQ(f.Stored(kSettingDigitalGlobalGain), 1023);
}

TEST(Usb2TwoMode, TriggerSwitchesReadoutAndWindow)
{
    Q030 f;
    EXPECT_EQ(f.p->SetExtTrigger(1), kFail);
    EXPECT_EQ(RoiOf(f.p), (Window{0, 0, 1600, 500}));
    ASSERT_TRUE(f.OpenQuiet());

    EXPECT_EQ(f.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(RoiOf(f.p), (Window{0, 0, 3320, 2500}));
    EXPECT_EQ(f.Commands().front(), Packet({40, 1}));
    const std::vector<std::pair<int, uint32_t>> on = {{184, 0x64}, {185, 0x808096}, {1, 4}, {129, 13}};
    EXPECT_EQ(Words(f.Commands()), on);
    int mode = -1;
    EXPECT_EQ(f.p->GetExtTrigger(&mode), kOk);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(f.pauses.Pauses(), std::vector<int>{100});

    f.camera.ClearLog();
    EXPECT_EQ(f.p->SetExtTrigger(0), kOk);
    EXPECT_EQ(RoiOf(f.p), (Window{0, 0, 1600, 500}));
    EXPECT_EQ(f.Commands().front(), Packet({40, 0}));
    const std::vector<std::pair<int, uint32_t>> off = {{184, 0x64}, {185, 0x808096}, {192, 100}, {193, 0x8080C8},
                                                       {144, 12},   {1, 6},          {129, 0}};
    EXPECT_EQ(Words(f.Commands()), off);

    // The window is the readout's, whatever is asked.
    ASSERT_EQ(f.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(f.p->SetROI(8, 8, 100, 100), kOk);
    EXPECT_EQ(RoiOf(f.p), (Window{0, 0, 1600, 500}));

    // A command that did not go out leaves the registers alone.
    f.camera.ClearLog();
    f.camera.failCode = 0x222051;
    EXPECT_EQ(f.p->SetExtTrigger(0), kFail);
    f.camera.failCode = 0;
    EXPECT_TRUE(Words(f.Commands()).empty());
}

TEST(Usb2TwoMode, MirrorsInRegister30)
{
    Q030 f;
    ASSERT_TRUE(f.OpenQuiet());
    {
        auto lock = f.camera.Lock();
        f.camera.sensor[30] = 0x10;
    }
    int on = -1;
    EXPECT_EQ(f.p->GetVerMirror(&on), kNotImpl);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(f.p->GetHorMirror(&on), kNotImpl);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(f.p->SetHorMirror(1), kNotImpl);
    EXPECT_EQ(f.Controller(30), 0x30);
    // Only 1 turns a mirror on.
    EXPECT_EQ(f.p->SetVerMirror(2), kNotImpl);
    EXPECT_EQ(f.Controller(30), 0x20);
}

// Each readout arrives as the test picture, in its own sample count.
TEST(Usb2TwoMode, BothReadoutsDeliverThePicture)
{
    Q030 f;
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(f.PlayRaw(), PreviewPicture());
    EXPECT_EQ(f.SampleCount(), 1178624u);
    EXPECT_EQ(f.device.FramedRead(), 0);

    ASSERT_EQ(f.p->SetExtTrigger(1), kOk);
    EXPECT_EQ(f.PlayRaw(), SimTestPictureWindow(0, 0, 3320, 2500, 1, false));
    EXPECT_EQ(f.SampleCount(), 14753792u);
    EXPECT_EQ(f.device.FramedRead(), 1);
}

// A trigger switch while playing reprograms the camera, but the frames keep
// the readout the capture was prepared for until the next Play; the full
// frame's rule never runs over a preview-sized buffer.
TEST(Usb2TwoMode, TriggerSwitchWhilePlayingWaitsForTheNextPlay)
{
    Q030 f;
    ASSERT_TRUE(f.Open());
    ASSERT_EQ(f.p->SetOutputFormat(0), kOk);
    ASSERT_EQ(f.p->SetTransMode(0), kOk);
    {
        FrameWatch watch(f.device);
        ASSERT_EQ(f.device.Play(), 1);
        EXPECT_EQ(watch.Next(), PreviewPicture());
        ASSERT_EQ(f.p->SetExtTrigger(1), kOk);
        watch.Next();
        const Bytes after = watch.Next();
        EXPECT_EQ(after.size(), PreviewPicture().size());
        EXPECT_EQ(f.device.FramedRead(), 0);
        EXPECT_EQ(f.SampleCount(), 1178624u);
        EXPECT_EQ(f.device.Stop(), 1);
    }
    EXPECT_EQ(PlayAndTake(f.device), SimTestPictureWindow(0, 0, 3320, 2500, 1, false));
    EXPECT_EQ(f.SampleCount(), 14753792u);
}

// Each device splits its preview in scratch lines of its own.
TEST(Usb2TwoMode, TwoDevicesPlayingAtOnce)
{
    Q030 f;
    CMirelDeviceUSBQ030 second;
    f.driver.AddUsbModel(30, 1);
    ASSERT_TRUE(f.Open());
    ASSERT_EQ(second.OpenCamera(1), 1);
    for (CMirelDeviceImpl* d : {static_cast<CMirelDeviceImpl*>(&f.device), static_cast<CMirelDeviceImpl*>(&second)}) {
        ASSERT_EQ(d->GetProperty()->SetOutputFormat(0), kOk);
        ASSERT_EQ(d->GetProperty()->SetTransMode(0), kOk);
    }
    FrameWatch a(f.device), b(second);
    ASSERT_EQ(f.device.Play(), 1);
    ASSERT_EQ(second.Play(), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.Next(), PreviewPicture()) << i;
        EXPECT_EQ(b.Next(), PreviewPicture()) << i;
    }
    EXPECT_EQ(f.device.Stop(), 1);
    EXPECT_EQ(second.Stop(), 1);
}
