// The Sablon camera over a scripted device whose property interface keeps a
// journal of every call the camera makes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "measure/settings/CameraConfig.h"
#include "measure/settings/Configuration.h"
#include "measure/capture/Convertor.h"
#include "device/core/MirelDevice.h"
#include "device/core/MirelDeviceProperty.h"
#include "device/core/tests/journal_property_win.h"
#include "quiet_factory_observer_win.h"
#include "device/image/SablonImage.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"
#include "measure/capture/VelCameraSDK.h"
#include "settings_key_lock_win.h"

namespace {

// An image buffer that only keeps what the camera sets and reads: the
// pipeline's own takes far too long to build for tests that never convert.
class FakeImage : public CSablonImage {
public:
    int GetOutputFormat() override { return 0; }
    bool SetOutputFormat(int) override { return true; }
    int GetWidth() override { return width; }
    int GetHeight() override { return height; }
    // Converted pixels take four bytes each, whereas the raw stride below is one byte per pixel.
    int GetStride() override { return width * 4; }
    uint8_t* GetBits() override { return nullptr; }
    SablonBitmapInfoHeader* GetBitmapInfo() override { return nullptr; }
    bool IsValid() override { return true; }
    int GetRawSize() override { return static_cast<int>(raw.size()); }
    int GetRawStride() override { return width; }
    uint8_t* GetRawData() override { return raw.data(); }
    void FreeBuffers() override {}
    bool SaveFile(const wchar_t*) override { return false; }
    void CopyTo(CSablonImage*) override {}
    void SetHeight(int h) override { height = h; }
    void SetWidth(int w) override { width = w; }
    void SetFullHeight(int lines) override { fullHeight = lines; }
    void SetFullWidth(int length) override { fullWidth = length; }
    void SetBayerDecodingMethod(int) override {}
    bool SetSourceFormat(int format) override
    {
        sourceFormat = format;
        return true;
    }
    void SetColorful(bool) override {}
    void SetGamma(int) override {}
    void ConvertRawFrame(uint8_t*) override {}
    void AllocateBuffers() override {}
    void SetBayerMode(int) override {}
    void SetAutoWhiteBalance(int) override {}
    void SetRedGain(int gain) override { red = gain; }
    void SetGreenGain(int) override {}
    void SetBlueGain(int) override {}
    void SetContrast(int) override {}
    void SetBrightness(int) override {}
    void SetSaturation(int) override {}
    void SetHue(int) override {}
    void SetColorCorrection(int) override {}
    int GetSourceFormat() override { return sourceFormat; }
    void SetPixelPacking(int value) override { packing = value; }
    int GetPixelPacking() override { return packing; }

    int width = 0, height = 0, fullWidth = 0, fullHeight = 0, sourceFormat = 0, packing = 0, red = 0;
    // The raw buffer stays at 64 x 48 bytes whatever SetWidth and SetHeight say later. That
    // matches the size ScriptDevice gives its image, so a test that changes the size must not read
    // raw data by the new dimensions.
    std::vector<uint8_t> raw = std::vector<uint8_t>(64 * 48);
};

// A device whose run state changes at once and is announced as the device
// layer announces it.
class ScriptDevice : public CMirelDevice {
public:
    // Every device starts with a 64 x 48 picture, the size the tests below expect wherever they
    // have not asked for another. The count of living devices lets TearDown notice one that was
    // never deleted.
    explicit ScriptDevice(int type) : type(type), image(new FakeImage)
    {
        ++alive;
        image->SetWidth(64);
        image->SetHeight(48);
    }
    ~ScriptDevice() override { --alive; }
    int IsSataCamera() override { return sata; }
    int GetMaxCameraNum() override { return 1; }
    int IsCameraValid(int) override { return 1; }
    int IsCameraConnected() override { return 1; }
    int OpenCamera(int) override { return 1; }
    int GetCameraNo() override { return 0; }
    int GetCameraID() override { return 0; }
    int SetObserver(CMirelObserver* o) override
    {
        observer = o;
        return 1;
    }
    int SetBufferSamples(int) override { return 1; }
    int GetBufferSamples() override { return 0; }
    int SetKeepRawData(int keep) override
    {
        keepRaw = keep;
        return 1;
    }
    int GetKeepRawData() override { return keepRaw; }
    CSablonImage* GetImage() override { return image.get(); }
    int GetCameraType() override { return type; }
    // Polling for data fails, so a frame can reach the camera only through the observer call in
    // Frame.
    HRESULT GetData(void*) override { return mirel::kFail; }
    int GetBitmapInfo(tagBITMAPINFOHEADER*) override { return 0; }
    CMirelDeviceProperty* GetProperty() override { return &property; }
    int GetStatus() override { return status; }
    int Play() override { return Change(kStatePlaying, "Play"); }
    int Pause() override { return Change(kStatePaused, "Pause"); }
    int Stop() override { return Change(kStateStopped, "Stop"); }

    // The order matters: the call is journalled first, then the status is set, then the observer
    // is told. A handler that asks GetStatus sees the new state, and whatever it sends to the
    // property lands in the journal after "Play". All of it happens on the caller's thread before
    // Play, Pause or Stop returns.
    int Change(int state, const char* name)
    {
        property.journal.push_back(name);
        status = state;
        if (observer != nullptr)
            observer->OnCameraEvent(kEventStateChanged, nullptr, this);
        return 1;
    }
    // A frame of the image's present size, as the processing thread hands it on.
    void Frame()
    {
        // The buffer belongs to the device and is refilled by each call, so the pointer handed out
        // holds good only until the next frame. Its length follows the image's size at that
        // moment: 64 x 48 gives 3072 pixels, 32 x 24 only 768.
        pixels.assign(static_cast<size_t>(image->GetWidth()) * image->GetHeight(), 0xFF102030u);
        if (observer != nullptr)
            observer->OnCameraEvent(kEventFrameReady, pixels.data(), this);
    }

    // Shared by all devices of the process; SetUp sets it back to zero so that one test's count
    // does not leak into the next.
    static int alive;
    int type;
    int sata = 0;
    int keepRaw = 0;
    int status = kStateOpen;
    CMirelObserver* observer = nullptr;
    JournalProperty property;
    std::unique_ptr<FakeImage> image;
    std::vector<uint32_t> pixels;
};
int ScriptDevice::alive = 0;

class FrameObserver : public QuietFactoryObserver {
public:
    void OnFrame(CVelCamera*, void*, const wchar_t*, int) override { ++frames; }
    // Sizes are kept apart from frames so that a test can tell an announced change of size from a
    // delivered picture.
    void OnFrameSize(int, int width, int height) override { sizes.push_back({width, height}); }
    int frames = 0;
    std::vector<std::pair<int, int>> sizes;
};

// Records what the camera writes into it instead of keeping frames.
class RawRecorder : public CConvertor {
public:
    RawRecorder() : raw(new FakeImage) {}
    // Only the address is kept, not the pixels. A test can therefore prove which buffer was handed
    // over, but must not read through the pointer after that buffer has gone.
    int Write(const uint8_t* pixels, int, int64_t) override
    {
        written.push_back(pixels);
        return 1;
    }
    // The camera describes its raw frames by writing into this image, and the tests read the
    // result back through the raw member.
    CSablonImage* GetRawImage() override { return raw.get(); }
    std::unique_ptr<FakeImage> raw;
    std::vector<const uint8_t*> written;
};

class SablonCameraTest : public ::testing::Test {
protected:
    // The global configuration is in place before a test body makes its first camera. Tests switch
    // options through the config member, before Make where the option has to hold from the start.
    void SetUp() override
    {
        ScriptDevice::alive = 0;
        config = std::make_unique<CConfiguration>();
        g_pConfiguration = config.get();
    }
    // Cameras are closed and deleted while the global configuration still exists. The tests never
    // delete a device themselves, so a count of zero here shows that each camera disposed of the
    // one attached to it.
    void TearDown() override
    {
        for (auto& camera : cameras)
            camera->Close();
        cameras.clear();
        EXPECT_EQ(ScriptDevice::alive, 0);
        g_pConfiguration = nullptr;
    }
    // An opened camera over a new device; the journal starts empty.
    template <class Camera = CVelCameraSDK>
    Camera* Make(int type = 52)
    {
        // The device passes to the camera with AttachDevice and must not be deleted by the test.
        // The camera goes into the list before Open is checked, so it is cleaned up even when
        // opening fails.
        auto* device = new ScriptDevice(type);
        auto* camera = new Camera;
        camera->AttachDevice(device);
        cameras.emplace_back(camera);
        EXPECT_EQ(camera->Open(), 1);
        // Opening may talk to the property too; clearing here lets a test compare the whole
        // journal with just the calls it caused.
        device->property.journal.clear();
        return camera;
    }
    // The cast holds because the tests attach nothing but a ScriptDevice. It must not be used on a
    // bare camera, which has no device.
    static ScriptDevice* Device(CVelCameraSDK* camera) { return static_cast<ScriptDevice*>(camera->GetDevice()); }
    static std::vector<std::string>& Journal(CVelCameraSDK* camera) { return Device(camera)->property.journal; }

    std::unique_ptr<CConfiguration> config;
    std::vector<std::unique_ptr<CVelCameraSDK>> cameras;
};

// A camera key of this run's own, removed again.
struct OwnKey {
    // As a member, the lock is taken before the constructor's body runs and let go after the
    // destructor's body has finished, so it spans both the naming and the deletion of the key.
    SettingsKeyLock lock;
    OwnKey()
    {
        wchar_t text[64];
        // The process number keeps test programs running at the same time from sharing stored
        // settings.
        std::swprintf(text, 64, L"SablonTest%lu", GetCurrentProcessId());
        name = text;
    }
    ~OwnKey()
    {
        wchar_t path[512];
        // The "-0" is the same ending the tests add when they call SetName, so this path names the
        // key that SaveSettings wrote. Nothing is deleted when no path could be made.
        if (MakeCameraKeyPath((name + L"-0").c_str(), 0, path, 512))
            RegDeleteTreeW(HKEY_CURRENT_USER, path);
    }
    std::wstring name;
};

}  // namespace

TEST_F(SablonCameraTest, SettersGoToTheDeviceAndAnswerWhetherTaken)
{
    struct Case {
        int (CVelCamera::*set)(int);
        int (CVelCamera::*get)();
        const char* call;
    };
    // Each row pairs a setter and its getter with the property call expected in the journal. The
    // names do not always match: SetGain must arrive as SetDigitalGlobalGain and SetTrigger as
    // SetExtTrigger.
    const Case cases[] = {
        {&CVelCamera::SetMirrorV, &CVelCamera::GetMirrorV, "SetVerMirror"},
        {&CVelCamera::SetMirrorH, &CVelCamera::GetMirrorH, "SetHorMirror"},
        {&CVelCamera::SetColorful, &CVelCamera::GetColorful, "SetColorful"},
        {&CVelCamera::SetColorCorrection, &CVelCamera::GetColorCorrection, "SetColorCorrection"},
        {&CVelCamera::SetSaturation, &CVelCamera::GetSaturation, "SetSaturation"},
        {&CVelCamera::SetBrightness, &CVelCamera::GetBrightness, "SetBrightness"},
        {&CVelCamera::SetContrast, &CVelCamera::GetContrast, "SetContrast"},
        {&CVelCamera::SetHue, &CVelCamera::GetHue, "SetHue"},
        {&CVelCamera::SetSharpness, &CVelCamera::GetSharpness, "SetSharpness"},
        {&CVelCamera::SetGamma, &CVelCamera::GetGamma, "SetGamma"},
        {&CVelCamera::SetShutter, &CVelCamera::GetShutter, "SetShutter"},
        {&CVelCamera::SetGain, &CVelCamera::GetGain, "SetDigitalGlobalGain"},
        {&CVelCamera::SetAGC, &CVelCamera::GetAGC, "SetAGC"},
        {&CVelCamera::SetAEC, &CVelCamera::GetAEC, "SetAEC"},
        {&CVelCamera::SetTrigger, &CVelCamera::GetTrigger, "SetExtTrigger"},
        {&CVelCamera::SetHalfClock, &CVelCamera::GetHalfClock, "SetHalfClock"},
    };
    CVelCameraSDK* camera = Make();
    for (const Case& c : cases) {
        // Emptied for each row, so the comparison below also proves that a setter causes exactly
        // one call.
        Journal(camera).clear();
        EXPECT_EQ((camera->*c.set)(7), 1) << c.call;
        EXPECT_EQ((camera->*c.get)(), 7) << c.call;
        EXPECT_EQ(Journal(camera), std::vector<std::string>{JournalProperty::Call(c.call, 7)});
        // Refused: stored all the same, answered 0.
        Device(camera)->property.refused.insert(c.call);
        // The value differs from the 7 stored before; otherwise the getter could not show that a
        // refused value is kept as well.
        EXPECT_EQ((camera->*c.set)(9), 0) << c.call;
        EXPECT_EQ((camera->*c.get)(), 9) << c.call;
    }
    // Colour gains share one property call whose first number picks the channel: 14 is red, 15
    // green and 16 blue.
    Journal(camera).clear();
    EXPECT_EQ(camera->SetRed(40), 1);
    EXPECT_EQ(camera->SetGreen(41), 1);
    EXPECT_EQ(camera->SetBlue(42), 1);
    EXPECT_EQ(Journal(camera),
              (std::vector<std::string>{"SetColorGain(14,40)", "SetColorGain(15,41)", "SetColorGain(16,42)"}));

    // Without a device every setter stores and answers 0.
    CVelCameraSDK bare;
    // The same table runs over a camera with no device attached, where storing must work without
    // touching a property.
    for (const Case& c : cases) {
        EXPECT_EQ((bare.*c.set)(5), 0) << c.call;
        EXPECT_EQ((bare.*c.get)(), 5) << c.call;
    }
}

TEST_F(SablonCameraTest, AwbOffTakesTheDeviceGainsAndGammaFollowsItsSwitch)
{
    CVelCameraSDK* camera = Make();
    // The numbers are the channels of SetColorGain, so only red and blue have a readable gain. The
    // 1, 2 and 3 set next are there to be overwritten.
    Device(camera)->property.gains = {{14, 90}, {16, 70}};  // green cannot be read
    camera->SetRed(1);
    camera->SetGreen(2);
    camera->SetBlue(3);
    EXPECT_EQ(camera->SetAwb(1), 1);
    EXPECT_EQ(camera->GetRed(), 1);
    // Switching automatic white balance on leaves the stored gains alone. Switching it off
    // replaces them with what the device now holds: 90 for red and 70 for blue. Green, which
    // cannot be read, becomes 128 and does not keep its old 2.
    EXPECT_EQ(camera->SetAwb(0), 1);
    EXPECT_EQ(camera->GetRed(), 90);
    EXPECT_EQ(camera->GetGreen(), 128);
    EXPECT_EQ(camera->GetBlue(), 70);

    camera->SetGamma(160);
    Journal(camera).clear();
    // Turning gamma off sends 0 to the device but keeps the stored 160, which is why turning it on
    // again can send 160 without a new SetGamma.
    EXPECT_EQ(camera->SetGammaEnabled(0), 1);
    EXPECT_EQ(camera->SetGammaEnabled(1), 1);
    EXPECT_EQ(Journal(camera), (std::vector<std::string>{"SetGamma(0)", "SetGamma(160)"}));
}

TEST_F(SablonCameraTest, CrossHairsAreDeviceProperties)
{
    CVelCameraSDK* camera = Make();
    JournalProperty& p = Device(camera)->property;
    // Register 25 selects the cross hair, counted from one, and has to be written before the
    // register that holds the value. Cross hair 2 thus gives 3 in register 25 and then 300 in
    // register 18.
    camera->SetCrossX(2, 300);
    // A colour without a code is still written, as code 0, whereas an index of 8 sends nothing at
    // all, not even the selection.
    camera->SetCrossColor(2, 0xFF123456u);  // not in the table
    camera->SetCrossColor(3, 0x00FF0000u);  // red, alpha ignored
    camera->SetCrossY(8, 5);                // no such cross hair
    EXPECT_EQ(p.journal,
              (std::vector<std::string>{"SetFpgaRegister(25,3)", "SetFpgaRegister(18,300)", "SetFpgaRegister(25,3)",
                                        "SetFpgaRegister(24,0)", "SetFpgaRegister(25,4)", "SetFpgaRegister(24,3)"}));
    uint32_t colour = 0;
    // The journal property answers reads from this map, so the test plays the device: code 0 must
    // read as white and code 4 as opaque blue.
    p.fpga[24] = 0;
    EXPECT_EQ(camera->GetCrossColor(2, &colour), 1);
    EXPECT_EQ(colour, 0xFFFFFFFFu);
    p.fpga[24] = 4;
    EXPECT_EQ(camera->GetCrossColor(2, &colour), 1);
    EXPECT_EQ(colour, 0xFF0000FFu);
    int value = -1;
    EXPECT_EQ(camera->GetCrossX(8, &value), 0);

    p.journal.clear();
    // Register 17 holds one bit for each cross hair, so showing one must keep the others: 1 sets
    // bit 1, giving 2, and 6 adds bit 6, giving 2 + 64 = 66.
    camera->SetCrossShow(1, 1);
    camera->SetCrossShow(6, 1);
    EXPECT_EQ(p.journal, (std::vector<std::string>{"SetFpgaRegister(17,2)", "SetFpgaRegister(17,66)"}));
}

TEST_F(SablonCameraTest, NameTakesTheSerialOnlyWithADigitOneToEight)
{
    struct Case {
        std::string serial;
        const wchar_t* name;
    };
    // The explicit lengths take the terminating zero into the string, as a device would deliver
    // it. The last row has none, and eleven of its twenty fives remain.
    const Case cases[] = {
        {std::string("0000", 5), L"Q052-0"},
        {std::string("A7", 3), L"Q052-0-A7"},
        // Twenty bytes and no terminator: only what fits the buffer is used.
        {std::string(20, '5'), L"Q052-0-55555555555"},
    };
    for (const Case& c : cases) {
        CVelCameraSDK* camera = Make();
        Device(camera)->property.serial = c.serial;
        camera->SetName(L"Q052-0");
        EXPECT_STREQ(camera->m_pszName, c.name);
        // The last byte must be zero even after an overlong serial, since the field is used as a
        // plain C string.
        EXPECT_EQ(camera->m_szSerialNumber[sizeof(camera->m_szSerialNumber) - 1], '\0');
    }
}

TEST_F(SablonCameraTest, StoredSettingsGoToTheDeviceInOrder)
{
    OwnKey key;
    CVelCameraSDK* writer = Make();
    writer->SetName((key.name + L"-0").c_str());
    // The fields are written straight into the configuration, so none of these values reaches the
    // writer's device. What the reader's device receives later can only have come from the stored
    // settings.
    writer->m_config.HalfClock = 1;
    writer->m_config.Timeout = 2500;
    writer->m_config.MirrorH = 1;
    writer->m_config.Awb = 0;
    writer->m_config.Red = 11;
    writer->m_config.Green = 12;
    writer->m_config.Blue = 13;
    writer->m_config.Gamma = 99;
    writer->m_config.GammaEnabled = 0;
    writer->m_config.DotFilterThreshold = 20;
    ASSERT_EQ(writer->SaveSettings(0), 1);

    CVelCameraSDK* reader = Make();
    // The same name leads to the same key. Both cameras must use it, or the reader would find
    // nothing to load.
    reader->SetName((key.name + L"-0").c_str());
    Journal(reader).clear();
    ASSERT_EQ(reader->LoadSettings(0), 1);
    const std::vector<std::string>& j = Journal(reader);
    // The number and order of the calls are fixed. White balance at place 6 comes before the
    // colour gains from place 7 on. Gamma arrives as 0 although 99 was stored, because
    // GammaEnabled is 0.
    ASSERT_EQ(j.size(), 19u);
    EXPECT_EQ(j[0], "SetHalfClock(1)");
    EXPECT_EQ(j[1], "SetTimeout(2500)");
    EXPECT_EQ(j[2], "SetHorMirror(1)");
    EXPECT_EQ(j[6], "SetAutoWhiteBalance(0)");
    EXPECT_EQ(j[7], "SetColorGain(14,11)");
    EXPECT_EQ(j[9], "SetColorGain(16,13)");
    EXPECT_EQ(j[16], "SetGamma(0)");
    EXPECT_EQ(j[17], "SetDotFilterThreshold(20)");

    // Nothing stored under this index: the device keeps its values.
    Journal(reader).clear();
    // Missing settings count as success, so a caller cannot tell from the answer whether anything
    // was loaded.
    EXPECT_EQ(reader->LoadSettings(7), 1);
    EXPECT_TRUE(Journal(reader).empty());
}

TEST_F(SablonCameraTest, OpenTakesTheDevicesPresentValues)
{
    // Made by hand, because Make opens the camera at once and these records must be filled in
    // before Open reads them.
    auto* device = new ScriptDevice(52);
    JournalProperty& p = device->property;
    // The fourth number of the record is its present value, the 321 that GetShutter must answer
    // after opening.
    p.Rec(kSettingShutter) = {0, 1000, 0, 321, 1, 0};
    p.Rec(kSettingSyncH) = {0, 1, 0, 0, 1, 0};
    p.Rec(kSettingDotFilterThreshold).value = 9;
    p.HoldTransMode(1);
    auto* camera = new CVelCameraSDK;
    cameras.emplace_back(camera);
    camera->AttachDevice(device);
    ASSERT_EQ(camera->Open(), 1);
    int x = -1, y = -1, w = 0, h = 0;
    camera->GetImageRect(&x, &y, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(camera->GetShutter(), 321);
    EXPECT_EQ(camera->GetSyncH(), 0);
    EXPECT_EQ(camera->GetSyncV(), 1);  // the device has none: 1
    EXPECT_EQ(camera->GetDoubleTrans(), 0);
    EXPECT_EQ(camera->GetDotFilterThreshold(), 9);
    // By the end of Open the camera is the device's observer; state changes and frames would be
    // lost without that.
    EXPECT_EQ(device->observer, camera);
}

TEST_F(SablonCameraTest, PrepareSendsTheRectangleAndTakesTheDevicesSize)
{
    CVelCameraSDK* camera = Make();
    ScriptDevice* device = Device(camera);
    device->sata = 1;
    // The request is for 40 x 30 and goes out unchanged as the first call, yet the camera ends
    // with a height of 28. After Prepare, code must use m_nWidth and m_nHeight and not the
    // rectangle it asked for.
    camera->SetImageRect(0, 0, 40, 30);
    camera->SetDoubleTrans(1);
    ASSERT_EQ(camera->Prepare(), 1);
    EXPECT_EQ(camera->m_nWidth, 40);
    EXPECT_EQ(camera->m_nHeight, 28);
    const std::vector<std::string>& j = device->property.journal;
    ASSERT_GE(j.size(), 7u);
    EXPECT_EQ(j[0], "SetROI(40x30)");
    EXPECT_EQ(j[7], "SetTransBits(0)");
    EXPECT_EQ(j[8], "SetTransMode(0)");

    // Without a device nothing is prepared.
    CVelCameraSDK bare;
    // DevicePrepare is called directly, past whatever Prepare does around it, and has to answer 0
    // when there is no device.
    EXPECT_EQ(bare.DevicePrepare(), 0);
}

TEST_F(SablonCameraTest, StartTakesTriggerModeFromTheDevice)
{
    config->m_nSingletonTrig = 1;
    CVelCameraSDK* camera = Make();
    camera->SetSaveTrigger(1);
    ASSERT_EQ(camera->Prepare(), 1);
    ASSERT_EQ(camera->Start(), 1);
    // No SetTrigger call comes before this start, yet both flags are 1 afterwards.
    EXPECT_EQ(camera->m_bTriggerMode, 1);
    EXPECT_EQ(camera->m_bTriggerSave, 1);
    camera->Stop();

    // Pausing in trigger mode first leaves it; resuming goes back to it.
    camera->SetTrigger(1);
    ASSERT_EQ(camera->Start(), 1);
    Journal(camera).clear();
    EXPECT_EQ(camera->Pause(), 1);
    EXPECT_EQ(camera->Resume(), 1);
    // The order is the point: the trigger is switched off before Pause, and switched on again
    // before Play, so the device is already in trigger mode when it starts to run.
    EXPECT_EQ(Journal(camera), (std::vector<std::string>{"SetExtTrigger(0)", "Pause", "SetExtTrigger(1)", "Play"}));
    camera->SetSaveTrigger(0);
    camera->Stop();

    // The device now refuses the switch and reports its trigger as off. Trigger mode was asked for
    // with SetTrigger(1) above, but m_bTriggerMode has to follow the device and end at 0.
    Device(camera)->property.refused.insert("SetExtTrigger");
    Device(camera)->property.extTrigger = 0;
    camera->SetSaveTrigger(0);
    ASSERT_EQ(camera->Start(), 1);
    EXPECT_EQ(camera->m_bTriggerMode, 0);
    EXPECT_EQ(camera->m_bTriggerSave, 0);
}

TEST_F(SablonCameraTest, FramesOfAnotherSizeNeverReachTheCamera)
{
    FrameObserver observer;
    CVelCameraFactory factory;
    factory.SetObserver(&observer);
    CVelCameraSDK* camera = Make();
    // Camera and factory are linked by hand, and the factory is put into its playing state, so
    // that frames travel from device to camera to factory to observer.
    camera->m_pOwner = &factory;
    factory.m_nState = CameraFactoryPlaying;
    ScriptDevice* device = Device(camera);
    ASSERT_EQ(camera->Prepare(), 1);
    ASSERT_EQ(camera->Start(), 1);
    device->Frame();
    EXPECT_EQ(observer.frames, 1);

    // The device shrinks its picture; until it says so, its frames are dropped.
    device->property.roi[2] = 32;
    device->property.roi[3] = 24;
    device->image->SetWidth(32);
    device->image->SetHeight(24);
    // This frame holds 32 x 24 = 768 pixels. Anyone reading it as 64 x 48 would expect 3072 and
    // run past its end, which is why it must be dropped and the count stay at 1.
    device->Frame();
    EXPECT_EQ(observer.frames, 1);
    // The state event makes the camera ask for the size again. It then takes over 32 x 24, tells
    // the observer, and lets the next frame through.
    device->Change(kStatePlaying, "Play");
    EXPECT_EQ(camera->m_nWidth, 32);
    EXPECT_EQ(camera->m_nHeight, 24);
    ASSERT_FALSE(observer.sizes.empty());
    device->Frame();
    EXPECT_EQ(observer.frames, 2);
    // The factory is a local and dies at the end of this body, while TearDown closes the camera
    // afterwards. Without this line the camera would be left with a pointer to a destroyed owner.
    camera->m_pOwner = nullptr;
    factory.m_nState = CameraFactoryClosed;
}

TEST_F(SablonCameraTest, HighSpeedRecordingHandsRawFramesToTheRecorder)
{
    // Set before the camera is made, so the option holds for opening, Prepare and Start alike.
    config->m_nHighSpeedRecord = 1;
    CVelCameraSDK* camera = Make();
    ScriptDevice* device = Device(camera);
    ASSERT_EQ(camera->Prepare(), 1);
    auto* recorder = new RawRecorder;
    recorder->m_bLiveMode = 0;
    camera->m_pRecorder = recorder;
    // The recorder is configured twice. This first time keepRaw is still 0, so raw mode stays off;
    // Start makes the device keep raw frames, and raw mode is on afterwards.
    ASSERT_EQ(camera->ConfigureRecorder(), 1);
    // The device does not keep raw frames until it starts.
    EXPECT_EQ(recorder->m_bRawMode, 0);
    EXPECT_EQ(recorder->m_bTopDown, 1);
    ASSERT_EQ(camera->Start(), 1);
    EXPECT_EQ(device->keepRaw, 1);
    EXPECT_EQ(recorder->m_bRawMode, 1);
    // By now the recorder's own raw image, which began with zeros, carries the picture's size,
    // source format and red gain.
    EXPECT_EQ(recorder->raw->GetWidth(), 64);
    EXPECT_EQ(recorder->raw->GetHeight(), 48);
    EXPECT_EQ(recorder->raw->fullWidth, 64);
    EXPECT_EQ(recorder->raw->sourceFormat, 0);
    EXPECT_EQ(recorder->raw->red, camera->GetRed());
    device->Frame();
    ASSERT_EQ(recorder->written.size(), 1u);
    // The event carries the device's 32-bit pixels, but in raw mode the recorder must get the
    // image's raw buffer. Comparing addresses tells the two apart.
    EXPECT_EQ(recorder->written[0], device->image->GetRawData());
}

TEST_F(SablonCameraTest, KodakVariantOffsets)
{
    // Declared first although the name is needed only near the end, so that the stored key is
    // removed however the test leaves.
    OwnKey key;
    auto* camera = Make<CVelCameraSDK4700Kodak>(54);
    JournalProperty& p = Device(camera)->property;
    // The setters count from one and GetOffset from zero, and the register is 6 plus the
    // zero-based index. Offset 2 is therefore index 1 in register 7, and offset 4 is index 3 in
    // register 9. Values are held within 0 to 255 before they are stored or sent: 300 becomes 255
    // and -3 becomes 0.
    camera->SetOffset2(300);
    camera->SetOffset4(-3);
    EXPECT_EQ(camera->GetOffset(1), 255);
    EXPECT_EQ(camera->GetOffset(3), 0);
    EXPECT_EQ(p.journal, (std::vector<std::string>{"SetRegister(7,255)", "SetRegister(9,0)"}));

    // After the start the four offsets go to registers 6..9.
    ASSERT_EQ(camera->Prepare(), 1);
    p.journal.clear();
    ASSERT_EQ(camera->Start(), 1);
    // Only the last four calls are compared, so the offsets must be the final thing Start sends.
    // The two offsets never set go out as 128.
    const std::vector<std::string> tail(p.journal.end() - 4, p.journal.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"SetRegister(6,128)", "SetRegister(7,255)", "SetRegister(8,128)",
                                              "SetRegister(9,0)"}));
    camera->Stop();

    // They are kept with the camera's settings.
    camera->SetName((key.name + L"-0").c_str());
    ASSERT_EQ(camera->SaveSettings(0), 1);
    auto* other = Make<CVelCameraSDK4700Kodak>(54);
    // A second camera starts from its own defaults, so 255 and 0 can only have come from the
    // stored settings.
    other->SetName((key.name + L"-0").c_str());
    ASSERT_EQ(other->LoadSettings(0), 1);
    EXPECT_EQ(other->GetOffset(1), 255);
    EXPECT_EQ(other->GetOffset(3), 0);
    EXPECT_EQ(other->GetOffset(0), 128);
}

TEST_F(SablonCameraTest, ModelAnswers)
{
    struct Case {
        int type;
        int needsSetup;
        int q014;
    };
    const Case cases[] = {{14, 0, 1}, {39, 1, 0}, {54, 0, 0}, {75, 1, 0}};
    for (const Case& c : cases) {
        CVelCameraSDK* camera = Make(c.type);
        EXPECT_EQ(camera->NeedsSetupDialog(), c.needsSetup) << c.type;
        EXPECT_EQ(camera->IsModelQ014(), c.q014) << c.type;
        EXPECT_EQ(camera->GetOptionCount(), 3);
    }
    CVelCameraSDK* camera = Make(16);
    Journal(camera).clear();
    // The 16-bit argument is split with its low byte first: 0x1234 gives 0x34 = 52 and then 0x12 =
    // 18.
    EXPECT_EQ(camera->SendCommand(5, 0x1234), 1);
    camera->SetProperty234();
    // Type 16 takes byte-wide register writes; others the wide form.
    EXPECT_EQ(camera->WriteRegister(3, 4, 2), 1);
    Make(52)->WriteRegister(3, 4, 2);
    EXPECT_EQ(Journal(camera),
              (std::vector<std::string>{"SendCommand 160 5 52 18", "SetFpgaRegister(234,1)", "SetRegisterB(3,4)"}));
    // The camera made two statements earlier is the last in the list. Its entry ends in the third
    // argument, 2, which the byte-wide form leaves out.
    EXPECT_EQ(Journal(cameras.back().get()), std::vector<std::string>{"SetRegisterEx(3,4)/2"});
    int width = 0, height = 0;
    camera->GetMaxSize(&width, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);

    // What the device says it supports.
    JournalProperty& p = Device(camera)->property;
    p.Rec(kSettingAGC).supported = 1;
    // GetModelCode answers the second number of record 9, here 7, and only while the record is
    // marked as supported; otherwise it answers 0.
    p.Rec(9) = {0, 7, 0, 0, 1, 0};
    EXPECT_EQ(camera->SupportsAGC(), 1);
    EXPECT_EQ(camera->SupportsAEC(), 0);
    EXPECT_EQ(camera->GetModelCode(), 7);
    p.Rec(9).supported = 0;
    EXPECT_EQ(camera->GetModelCode(), 0);
    CVelCameraSDK bare;
    EXPECT_EQ(bare.SupportsAGC(), 0);
    EXPECT_EQ(bare.GetModelCode(), 0);
}

// What the model table says of a model reaches the device: byte-wide
// register writes, exposure and gain sent again once playing, the answer to
// the Q014 question.
TEST_F(SablonCameraTest, ModelTraitsReachTheDevice)
{
    struct Case {
        int type;
        const char* registerWrite;
        bool settingsAfterPlay;
        int q014;
    };
    // Type 57 is the only row that expects settings after play. The others make sure that neither
    // this nor the byte-wide write spreads to more models.
    const Case cases[] = {
        {16, "SetRegisterB(3,4)", false, 0},    {17, "SetRegisterB(3,4)", false, 0},
        {30, "SetRegisterB(3,4)", false, 0},    {57, "SetRegisterEx(3,4)/2", true, 0},
        {14, "SetRegisterEx(3,4)/2", false, 1}, {52, "SetRegisterEx(3,4)/2", false, 0},
        {56, "SetRegisterEx(3,4)/2", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CVelCameraSDK* camera = Make(c.type);
        EXPECT_EQ(camera->WriteRegister(3, 4, 2), 1);
        EXPECT_EQ(Journal(camera), std::vector<std::string>{c.registerWrite});
        EXPECT_EQ(camera->IsModelQ014(), c.q014);
        // Distinct values make the later calls recognisable, and they are sent before the journal
        // is cleared, so these two calls are not mistaken for repeats.
        camera->SetShutter(300);
        camera->SetGain(5);
        ASSERT_EQ(camera->Prepare(), 1);
        Journal(camera).clear();
        ASSERT_EQ(camera->Start(), 1);
        const std::vector<std::string>& journal = Journal(camera);
        const auto play = std::find(journal.begin(), journal.end(), "Play");
        ASSERT_NE(play, journal.end());
        std::vector<std::string> resent;
        // Only calls after "Play" count, so settings sent earlier in Start do not satisfy the
        // test. The rfind from position 0 asks whether the entry begins with the name, whatever
        // its argument.
        std::copy_if(play + 1, journal.end(), std::back_inserter(resent), [](const std::string& call) {
            return call.rfind("SetShutter", 0) == 0 || call.rfind("SetDigitalGlobalGain", 0) == 0;
        });
        const std::vector<std::string> expected =
            c.settingsAfterPlay ? std::vector<std::string>{"SetShutter(300)", "SetDigitalGlobalGain(5)"}
                                : std::vector<std::string>{};
        // Order counts here as well: the shutter has to be sent before the gain.
        EXPECT_EQ(resent, expected);
        camera->Stop();
    }
}

namespace {
struct DialogLog {
    std::vector<int> setups;
    int settingsResult = 0;
    int refreshes = 0;
};
// The dialog hooks below are lambdas without captures, so they reach the running test's log
// through this pointer. It must be set before any hook can run.
DialogLog* g_dialogLog = nullptr;
}  // namespace

TEST_F(SablonCameraTest, ModelDialogsThroughTheShell)
{
    DialogLog log;
    g_dialogLog = &log;
    // The hooks are shared by the whole program, so the former ones are kept and put back at the
    // end. Otherwise a later dialog call would write to a log that no longer exists.
    const SablonCameraDialogs previous = SetSablonCameraDialogs(
        {[](HWND, int, CVelCamera*) { return g_dialogLog->settingsResult; }, [] { ++g_dialogLog->refreshes; },
         [](int resource, CVelCamera*, CMirelDevice*) { g_dialogLog->setups.push_back(resource); }});
    for (int type : {42, 39, 57, 54, 80, 52})
        Make(type)->ShowSetupDialog();
    // Six types are tried but only five resources appear: 52 has no setup dialog, so its hook must
    // not be called at all, not even with 0.
    EXPECT_EQ(log.setups, (std::vector<int>{217, 216, 220, 221, 224}));

    CVelCameraSDK* camera = Make();
    camera->ShowSettingsDialog(nullptr, 0);
    EXPECT_EQ(log.refreshes, 0);
    // A result of 0 from the settings dialog leaves the refresh hook alone, and 1 calls it once.
    // The second call below therefore takes the count from 0 to 1.
    log.settingsResult = 1;
    camera->ShowSettingsDialog(nullptr, 0);
    EXPECT_EQ(log.refreshes, 1);
    SetSablonCameraDialogs(previous);
    g_dialogLog = nullptr;
}
