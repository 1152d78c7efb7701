// The factory with the real device layer on simulated cameras: disk cameras
// behind simulated drives and a USB 2 camera behind the simulated driver
// become Sablon cameras, take their stored settings and deliver frames.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "measure/settings/CameraConfig.h"
#include "measure/settings/Configuration.h"
#include "device/core/MirelClock.h"
#include "device/core/MirelDevice.h"
#include "device/core/MirelDeviceProperty.h"
#include "device/models/factory/MirelFactory.h"
#include "device/core/MirelModels.h"
#include "platform/drivers/sablon/disk/SablonDiskProfiles.h"
#include "platform/drivers/sablon/disk/SablonDiskSim.h"
#include "device/image/SablonImage.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"
#include "measure/capture/Convertor.h"
#include "quiet_factory_observer_win.h"
#include "measure/capture/VelCameraFactory.h"
#include "measure/capture/VelCameraSDK.h"
#include "settings_key_lock_win.h"

namespace {

// The drives the test maps, by number, with the bytes 26 and 27 of their
// probe blocks.
std::map<int, std::pair<uint8_t, uint8_t>> g_drives;
std::vector<std::wstring> g_usbIds;

int ReadSimDrive(int drive, uint8_t* block)
{
    auto it = g_drives.find(drive);
    if (it == g_drives.end())
        return 0;
    std::memset(block, 0, 512);
    std::memcpy(block, "SABLON", 6);
    block[26] = it->second.first;
    block[27] = it->second.second;
    return 1;
}

void ListSimUsb(std::vector<std::wstring>* ids) { *ids = g_usbIds; }
void NoOthers(CVelCameraFactory*) {}
int NoView(int, CaptureViewInfo*) { return 0; }

// Keeps the frames a high-speed recording is handed, without a file.
class FrameKeepingRecorder : public CConvertor {
public:
    int Write(const uint8_t* pixels, int, int64_t) override
    {
        if (pixels != nullptr)
            ++written;
        return 1;
    }
    CSablonImage* GetRawImage() override { return raw.get(); }
    std::unique_ptr<CSablonImage> raw{CreateSablonImage32()};
    std::atomic<int> written{0};
};

class CountingObserver : public QuietFactoryObserver {
public:
    void OnFrame(CVelCamera* camera, void*, const wchar_t*, int) override
    {
        for (int i = 0; i < 4; ++i) {
            if (cameras[i] == camera)
                ++frames[i];
        }
    }
    CVelCamera* cameras[4] = {};
    std::atomic<int> frames[4] = {};
};

// A disk camera of a model with a profile, its frame area holding a whole
// picture of the model's full size.
struct SimDisk {
    explicit SimDisk(int type)
        : profile(sablon::SimDiskProfile(type)), camera(profile->modelByte, profile->familyByte, 0x2345)
    {
        camera.SetWordForm(profile->wordForm);
        const std::vector<uint8_t> frame = sablon::SimDiskFrame(sablon::kDiskPlain, profile->width, profile->height);
        camera.SetFrameSource([frame](int) { return frame; });
    }
    const sablon::SimDiskModelProfile* profile;
    sablon::CSimDiskCamera camera;
};

class SablonSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_drives.clear();
        g_usbIds.clear();
        CameraFactoryPorts ports = DefaultCameraFactoryPorts();
        ports.readDiskProbe = ReadSimDrive;
        ports.listUsbHardwareIds = ListSimUsb;
        ports.enumerateOtherCameras = NoOthers;
        ports.describeCaptureView = NoView;
        previous = SetCameraFactoryPorts(ports);
        config = std::make_unique<CConfiguration>();
        g_pConfiguration = config.get();
        sablon::SetSectorBackend(&backend);
    }
    void TearDown() override
    {
        if (factory)
            factory->CloseAll();
        factory.reset();
        sablon::SetSectorBackend(nullptr);
        SetCameraFactoryPorts(previous);
        g_pConfiguration = nullptr;
        for (const auto& key : keys) {
            wchar_t path[512];
            if (MakeCameraKeyPath(key.first.c_str(), key.second, path, 512))
                RegDeleteTreeW(HKEY_CURRENT_USER, path);
        }
    }
    void MapDrive(int drive, SimDisk* disk)
    {
        wchar_t path[32];
        std::swprintf(path, 32, L"\\\\.\\PhysicalDrive%d", drive);
        backend.Map(path, &disk->camera);
        g_drives[drive] = {disk->profile->familyByte, disk->profile->modelByte};
    }
    static std::wstring ModelName(int type, int index)
    {
        return std::wstring(GetDeviceModelName(type)) + L"-" + std::to_wstring(index);
    }
    int WaitForFrames(int slot, int count)
    {
        // A guard against a hang, not a limit on how fast frames come.
        for (int i = 0; i < 3000 && observer.frames[slot] < count; ++i)
            Sleep(10);
        return observer.frames[slot];
    }

    // The factories here load, save and purge camera keys.
    SettingsKeyLock keyLock;
    CameraFactoryPorts previous{};
    std::unique_ptr<CConfiguration> config;
    sablon::CSimBackend backend;
    CountingObserver observer;
    std::unique_ptr<CVelCameraFactory> factory;
    std::vector<std::pair<std::wstring, int>> keys;
    mirel::CPauseRecorder pauses;  // no initialisation table waits
};

}  // namespace

TEST_F(SablonSimTest, DiskCamerasBecomeSablonCamerasOfTheirModel)
{
    SimDisk q052(52), q054(54), q060(60);
    MapDrive(2, &q052);
    MapDrive(3, &q054);
    MapDrive(5, &q060);
    factory = std::make_unique<CVelCameraFactory>();
    ASSERT_EQ(factory->OpenAll(), 3);
    const int types[3] = {52, 54, 60};
    for (int i = 0; i < 3; ++i) {
        auto* camera = dynamic_cast<CVelCameraSDK*>(factory->GetCamera(i));
        ASSERT_NE(camera, nullptr) << i;
        EXPECT_EQ(camera->GetDevice()->GetCameraType(), types[i]);
        EXPECT_EQ(dynamic_cast<CVelCameraSDK4700Kodak*>(camera) != nullptr, types[i] == 54) << i;
        EXPECT_STREQ(camera->m_pszName, ModelName(types[i], i).c_str());
    }
    EXPECT_STREQ(factory->GetCamera(1)->m_pszDevicePath, L"\\\\.\\PhysicalDrive3");
}

namespace {
CMirelDevice* Q054ForAnyProductId(const wchar_t*) { return CreateMirelDevice(54); }
}  // namespace

// The 4700 variant is a disk camera's: the same model reached as a USB
// device is the plain Sablon camera.
TEST_F(SablonSimTest, TheSameModelOnUsbIsThePlainCamera)
{
    SimDisk q054(54);
    backend.Map(L"\\\\.\\PhysicalDrive0", &q054.camera);
    CameraFactoryPorts ports = SetCameraFactoryPorts(DefaultCameraFactoryPorts());
    ports.deviceForProductId = Q054ForAnyProductId;
    SetCameraFactoryPorts(ports);
    g_usbIds.push_back(L"USB\\VID_5E4B&PID_0036&REV_0100");
    factory = std::make_unique<CVelCameraFactory>();
    ASSERT_EQ(factory->OpenAll(), 1);
    auto* camera = dynamic_cast<CVelCameraSDK*>(factory->GetCamera(0));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetDevice()->GetCameraType(), 54);
    EXPECT_EQ(dynamic_cast<CVelCameraSDK4700Kodak*>(camera), nullptr);
}

TEST_F(SablonSimTest, StoredSettingsReachTheDevicesAndFramesTheObserver)
{
    SimDisk q052(52);
    MapDrive(2, &q052);
    CSimSablonDriver driver;
    CSimUsbCamera& simUsb = driver.AddUsbModel(14, 1);
    g_usbIds.push_back(L"USB\\VID_5E4B&PID_000E&REV_0100");
    keys = {{ModelName(52, 0), 0}, {ModelName(14, 1), 1}};
    // A session before changed settings and left them stored at its close.
    {
        CVelCameraFactory before;
        ASSERT_EQ(before.OpenAll(), 2);
        before.GetCamera(0)->SetBrightness(12);
        before.GetCamera(0)->SetTimeout(2500);
        before.GetCamera(1)->SetHalfClock(1);
        before.GetCamera(1)->SetTimeout(1800);
        before.CloseAll();
    }
    {
        auto lock = simUsb.Lock();
        simUsb.halfClock = 0;
        simUsb.timeoutMs = 3000;
    }
    factory = std::make_unique<CVelCameraFactory>();
    factory->SetObserver(&observer);
    ASSERT_EQ(factory->OpenAll(), 2);
    auto* disk = dynamic_cast<CVelCameraSDK*>(factory->GetCamera(0));
    auto* usb = dynamic_cast<CVelCameraSDK*>(factory->GetCamera(1));
    ASSERT_NE(disk, nullptr);
    ASSERT_NE(usb, nullptr);
    EXPECT_EQ(usb->GetDevice()->GetCameraType(), 14);
    EXPECT_EQ(usb->IsModelQ014(), 1);
    EXPECT_EQ(dynamic_cast<CVelCameraSDK4700Kodak*>(usb), nullptr);

    // The stored settings went to the devices, and the USB camera's to the
    // simulated camera itself.
    int value = -1;
    ASSERT_EQ(disk->GetPropertyInterface()->GetBrightness(&value), mirel::kOk);
    EXPECT_EQ(value, 12);
    ASSERT_EQ(disk->GetPropertyInterface()->GetTimeout(&value), mirel::kOk);
    EXPECT_EQ(value, 2500);
    {
        auto lock = simUsb.Lock();
        EXPECT_EQ(simUsb.halfClock, 1);
        EXPECT_EQ(simUsb.timeoutMs, 1800);
    }

    // The disk camera records at high speed: the device keeps its raw frames
    // and the recorder takes those.
    config->m_nHighSpeedRecord = 1;
    auto* recorder = new FrameKeepingRecorder;
    recorder->m_bLiveMode = 0;
    disk->m_pRecorder = recorder;
    ASSERT_EQ(disk->ConfigureRecorder(), 1);

    observer.cameras[0] = disk;
    observer.cameras[1] = usb;
    ASSERT_NE(factory->StartAll(1), 0);
    EXPECT_EQ(factory->GetState(), CameraFactoryPlaying);
    EXPECT_GE(WaitForFrames(0, 2), 2);
    EXPECT_GE(WaitForFrames(1, 2), 2);
    EXPECT_EQ(disk->m_nWidth, q052.profile->width);
    factory->StopAll();
    EXPECT_EQ(recorder->m_bRawMode, 1);
    EXPECT_GT(recorder->m_nRawFrameSize, 0);
    EXPECT_GE(recorder->written.load(), 2);
}

// Each sub-sampling the camera offers, chosen and then played (Stop, Play),
// gives frames of the sensor's size divided by its factor.
TEST_F(SablonSimTest, EverySubsamplingPlaysItsSize)
{
    CSimSablonDriver driver;
    driver.AddUsbModel(14, 0);
    g_usbIds.push_back(L"USB\\VID_5E4B&PID_000E&REV_0100");
    keys = {{ModelName(14, 0), 0}};
    factory = std::make_unique<CVelCameraFactory>();
    factory->SetObserver(&observer);
    ASSERT_EQ(factory->OpenAll(), 1);
    CVelCamera* camera = factory->GetCamera(0);
    ASSERT_NE(camera, nullptr);
    observer.cameras[0] = camera;
    ASSERT_EQ(camera->GetOptionCount(), 3);
    for (int option : {1, 2, 3, 0}) {
        SCOPED_TRACE(option);
        camera->SetSubSample(option);
        const int before = observer.frames[0];
        ASSERT_NE(factory->StartAll(0), 0);
        EXPECT_GE(WaitForFrames(0, before + 2), before + 2);
        EXPECT_EQ(camera->m_nWidth, 1280 >> option);
        EXPECT_EQ(camera->m_nHeight, 1024 >> option);
        factory->StopAll();
    }
}
