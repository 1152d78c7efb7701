// The camera factory's enumeration, tear-down and saving of recordings,
// over simulated drives, USB ids, devices and cameras, and a shell that
// answers the dialogs the way each test says.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "measure/capture/CameraFactoryCore.h"
#include "measure/settings/Configuration.h"
#include "measure/capture/Convertor.h"
#include "device/core/MirelDevice.h"
#include "device/core/MirelDiskUSB3.h"
#include "device/models/factory/MirelFactory.h"
#include "device/core/MirelModels.h"
#include "quiet_factory_observer_win.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"

namespace {

// A device that opens on the indexes the test names.
class FakeDevice : public CMirelDevice {
public:
    // The count of living devices goes up here and down in the destructor, so a device that the
    // factory forgets to release shows up in the fixture's TearDown.
    explicit FakeDevice(int type) : m_type(type) { ++alive; }
    ~FakeDevice() override { --alive; }
    int IsSataCamera() override { return 0; }
    int GetMaxCameraNum() override { return 8; }
    // Only one index is valid, so the factory has to search for it. That makes the USB tests able
    // to tell a real search from a fixed index.
    int IsCameraValid(int index) override { return index == validIndex; }
    int IsCameraConnected() override { return 1; }
    // The index is recorded even when the open is refused.
    int OpenCamera(int index) override
    {
        openedOn = index;
        return opens ? 1 : 0;
    }
    int GetCameraNo() override { return openedOn; }
    int GetCameraID() override { return openedOn; }
    int SetObserver(CMirelObserver*) override { return 1; }
    int SetBufferSamples(int) override { return 1; }
    int GetBufferSamples() override { return 0; }
    int SetKeepRawData(int) override { return 1; }
    int GetKeepRawData() override { return 0; }
    CSablonImage* GetImage() override { return nullptr; }
    int GetCameraType() override { return m_type; }
    HRESULT GetData(void*) override { return E_FAIL; }
    int GetBitmapInfo(tagBITMAPINFOHEADER*) override { return 0; }
    CMirelDeviceProperty* GetProperty() override { return nullptr; }
    int GetStatus() override { return 0; }
    int Play() override { return 1; }
    int Pause() override { return 1; }
    int Stop() override { return 1; }

    static int alive;
    int m_type;
    int validIndex = 0;
    int opens = 1;
    int openedOn = -1;
};
int FakeDevice::alive = 0;

// A Sablon camera in place: owns its device and remembers what the factory
// asked of it.
class FakeCamera : public CVelCamera {
public:
    // Takes ownership of the device and releases it in the destructor. Once a camera exists, the
    // factory must not release that device itself, or it would be released twice.
    FakeCamera(CMirelDevice* device, int kodak) : device(device), kodak(kodak) { ++alive; }
    ~FakeCamera() override
    {
        ReleaseDevice(device);
        --alive;
    }
    int DeviceOpen() override { return openResult; }
    int DeviceStop() override { return 1; }
    int GetSerialNumber(char*) override { return 0; }
    int SetSerialNumber(int) override { return 0; }
    // The index is kept so that a test can compare it with the camera's place in the list.
    int LoadSettings(int index) override
    {
        loadedWith = index;
        return 1;
    }
    // Defined below the Machine structure, because the body writes to it.
    int SaveSettings(int index) override;
    int NeedsSetupDialog() override { return kodak; }
    void ShowSetupDialog() override;

    static int alive;
    CMirelDevice* device;
    int kodak;
    int openResult = 1;
    // Stays -1 if LoadSettings was not called.
    int loadedWith = -1;
};
int FakeCamera::alive = 0;

// What the simulated machine holds, set by each test.
struct Machine {
    // Probe blocks by drive number. A drive that is not in the map cannot be read.
    std::map<int, std::vector<uint8_t>> drives;
    std::vector<int> drivesRead;
    std::vector<std::wstring> usbIds;
    std::vector<std::wstring> productIds;
    std::vector<int> failOpenTypes;  // devices of these types open on nothing
    int cameraOpenResult = 1;
    // The pointers are not owned and stay in the list after the factory deletes a camera, so look
    // through them only while the camera is known to be alive.
    std::vector<FakeCamera*> cameras;
    std::vector<std::wstring> saved;  // name and index of each SaveSettings
    std::vector<int> setupShown;      // device index of each setup dialog
};
// The port functions below have no parameter for the test's own data, so they reach the current
// test's machine through this pointer.
Machine* g_machine = nullptr;

// The fake device returns the index it was opened on, so for a disk camera this records the drive
// number.
void FakeCamera::ShowSetupDialog() { g_machine->setupShown.push_back(device->GetCameraNo()); }

int FakeCamera::SaveSettings(int index)
{
    g_machine->saved.push_back(std::wstring(m_pszName) + L"/" + std::to_wstring(index));
    return 1;
}

int ReadDrive(int drive, uint8_t* block)
{
    // The read is recorded before the look-up, so attempts on absent drives are listed as well.
    g_machine->drivesRead.push_back(drive);
    auto it = g_machine->drives.find(drive);
    if (it == g_machine->drives.end())
        return 0;
    // Copies a fixed 512 bytes, so a block stored in the map must be at least that long. Block
    // makes them exactly that size.
    std::memcpy(block, it->second.data(), 512);
    return 1;
}

// Any type gets a device. If the type is listed in failOpenTypes, the device exists but refuses to
// open, which tests that the factory releases it.
CMirelDevice* MakeDevice(int type)
{
    auto* device = new FakeDevice(type);
    for (int failing : g_machine->failOpenTypes) {
        if (failing == type)
            device->opens = 0;
    }
    return device;
}

// Knows one product id and returns null for others, after recording the id. The valid index 3
// differs from the default 0, so the factory has to look for it.
CMirelDevice* DeviceForProductId(const wchar_t* productId)
{
    g_machine->productIds.push_back(productId);
    if (std::wcscmp(productId, L"0012") != 0)
        return nullptr;
    auto* device = static_cast<FakeDevice*>(MakeDevice(14));
    device->validIndex = 3;
    return device;
}

void ListUsb(std::vector<std::wstring>* ids) { *ids = g_machine->usbIds; }

// The camera is recorded before it is opened, so a camera that then fails to open still counts as
// made.
CVelCamera* MakeCamera(CMirelDevice* device, int kodak)
{
    auto* camera = new FakeCamera(device, kodak);
    camera->openResult = g_machine->cameraOpenResult;
    g_machine->cameras.push_back(camera);
    return camera;
}

// Fills the last enumeration port with nothing, so that only the simulated drives and USB ids
// produce cameras.
void NoOthers(CVelCameraFactory*) {}

// Two tiles of 640 x 480 side by side with a selection of (100, 50)-(300, 250).
int DescribeView(int tileIndex, CaptureViewInfo* view)
{
    view->imageWidth = 1280;
    view->imageHeight = 480;
    view->tileCount = 2;
    view->hasSelection = 1;
    view->selection = RECT{100, 50, 300, 250};
    // The index moves the tile by its own width: index 0 covers 0 to 640 and index 1 covers 640 to
    // 1280. The selection ends at 300, so it lies in tile 0 only.
    view->tile = RECT{640 * tileIndex, 0, 640 * tileIndex + 640, 480};
    return 1;
}

// Makes a valid signature with the two type bytes at offsets 26 and 27, where the probe reads
// them.
std::vector<uint8_t> Block(uint8_t series, uint8_t interfaceByte)
{
    std::vector<uint8_t> block(512, 0);
    std::memcpy(block.data(), "SABLON", 6);
    block[26] = series;
    block[27] = interfaceByte;
    return block;
}

// Keeps the notifications in order of arrival, so tests can compare whole sequences and notice an
// extra one.
class Observer : public QuietFactoryObserver {
public:
    void OnStateChanged(int state) override { states.push_back(state); }
    void OnCurrentCameraChanged(CVelCamera* camera) override { currents.push_back(camera); }
    void OnCameraAdded(CVelCamera* camera) override { added.push_back(camera); }
    std::vector<int> states;
    std::vector<CVelCamera*> currents;
    std::vector<CVelCamera*> added;
};

// Runs a real CVelCameraFactory over the fake ports. Tests set up machine first, then call Open,
// and TearDown closes the factory and looks for leaks.
class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_machine = &machine;
        // The counters are static and would otherwise carry a leak from one test into the next.
        FakeDevice::alive = 0;
        FakeCamera::alive = 0;
        // The ports are swapped before a factory is made, and the earlier ones are kept for
        // TearDown to put back.
        previous = SetCameraFactoryPorts(
            {ReadDrive, MakeDevice, DeviceForProductId, ListUsb, MakeCamera, NoOthers, DescribeView});
        config = new CConfiguration;
        g_pConfiguration = config;
    }
    void TearDown() override
    {
        // A test that deletes its factory itself must set the pointer to null, or it would be
        // deleted twice here.
        if (factory != nullptr) {
            factory->CloseAll();
            delete factory;
        }
        // Checked after the factory is gone, when nothing may still hold a camera or device.
        EXPECT_EQ(FakeCamera::alive, 0);
        EXPECT_EQ(FakeDevice::alive, 0);
        g_pConfiguration = nullptr;
        delete config;
        SetCameraFactoryPorts(previous);
        // Cleared last, because CloseAll saves each camera's settings and the fake SaveSettings
        // writes to the machine.
        g_machine = nullptr;
    }
    // The observer is attached before OpenAll so that it sees the first notifications. The factory
    // is stored in the fixture, which then takes care of closing it.
    CVelCameraFactory* Open()
    {
        factory = new CVelCameraFactory;
        factory->SetObserver(&observer);
        factory->OpenAll();
        return factory;
    }
    std::wstring Name(int index) { return factory->GetCamera(index)->m_pszName; }
    std::wstring Path(int index) { return factory->GetCamera(index)->m_pszDevicePath; }

    // Declared in the fixture so that each test starts with an empty machine and an empty
    // observer.
    Machine machine;
    Observer observer;
    CameraFactoryPorts previous{};
    CConfiguration* config = nullptr;
    CVelCameraFactory* factory = nullptr;
};

// One probe block per disk model, made of the identity bytes the model's
// device checks when it opens: the factory maps it to that same model, and
// names no disk type the device layer would refuse.
TEST(FactoryDiskTable, FollowsTheDeviceLayersDiskModels)
{
    int diskModels = 0;
    std::map<std::pair<int, int>, int> identities;
    for (int type = 0; type <= 115; ++type) {
        CMirelDevice* device = CreateMirelDevice(type);
        ASSERT_NE(device, nullptr) << type;
        // The cast picks out the disk models. Other devices are created and released without being
        // probed.
        if (auto* disk = dynamic_cast<CMirelDeviceImplUSB3*>(device)) {
            uint8_t interfaceByte = 0, series = 0;
            disk->GetDiskModelId(&interfaceByte, &series);
            // Records which model owns each pair of bytes. The second half of the test uses this
            // map to judge the pairs that the probe accepts.
            identities[{series, interfaceByte}] = type;
            uint8_t block[512] = {};
            std::memcpy(block, "SABLON", 6);
            block[26] = series;
            block[27] = interfaceByte;
            EXPECT_EQ(camfactory::ProbeDiskBlock(block, sizeof block), type) << "model " << type;
            ++diskModels;
        }
        ReleaseDevice(device);
    }
    EXPECT_EQ(diskModels, 20);
    // The two-drive model shows its first drive's identity; no other pair
    // names a disk camera.
    for (int series = 0; series < 256; ++series) {
        for (int interfaceByte = 0; interfaceByte < 16; ++interfaceByte) {
            // 28 bytes is the shortest block that still contains offset 27.
            const uint8_t block[28] = {'S',
                                       'A',
                                       'B',
                                       'L',
                                       'O',
                                       'N',
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       static_cast<uint8_t>(series),
                                       static_cast<uint8_t>(interfaceByte)};
            const int type = camfactory::ProbeDiskBlock(block, sizeof block);
            if (type < 0)
                continue;
            // The probe may refuse any pair, but one it accepts must belong to a model found above
            // and give that model's type.
            const auto known = identities.find({series, interfaceByte});
            EXPECT_TRUE(known != identities.end() && known->second == type)
                << std::hex << series << "/" << interfaceByte << " gives type " << std::dec << type;
        }
    }
}

TEST_F(FactoryTest, DiskCamerasByProbeBlock)
{
    machine.drives[2] = Block(0x80, 6);  // spans drives 2 and 3
    machine.drives[3] = Block(0x80, 6);
    machine.drives[4] = Block(0x40, 6);  // the 4700 variant
    machine.drives[5] = Block(0x40, 5);  // same series, plain model
    machine.drives[6] = Block(0x41, 6);  // unknown pair
    machine.drives[7] = Block(0x30, 6);
    // Type 52 is what the block on drive 7 maps to, so its device is made but fails to open.
    machine.failOpenTypes = {52};  // drive 7's device does not open
    ASSERT_EQ(Open()->GetCameraCount(), 3);
    // The scan starts at drive 1 and goes on past a drive that is missing. Drive 3 is not read
    // because the camera on drive 2 spans both, and reading it would list the same camera twice.
    EXPECT_EQ(machine.drivesRead, (std::vector<int>{1, 2, 4, 5, 6, 7}));
    EXPECT_EQ(Name(0), std::wstring(GetDeviceModelName(61)) + L"-0");
    EXPECT_EQ(Path(0), L"\\\\.\\PhysicalDrive2");
    // The number in the name is the place in the list, not the drive: the camera on drive 4 is the
    // second one listed and ends in "-1".
    EXPECT_EQ(Name(1), std::wstring(GetDeviceModelName(54)) + L"-1");
    EXPECT_EQ(machine.cameras[1]->kodak, 1);
    EXPECT_EQ(static_cast<FakeDevice*>(machine.cameras[1]->device)->openedOn, 4);
    EXPECT_EQ(Name(2), std::wstring(GetDeviceModelName(60)) + L"-2");
    EXPECT_EQ(machine.cameras[2]->kodak, 0);
    // Only the camera that asks for its setup dialog gets it, once it is listed.
    EXPECT_EQ(machine.setupShown, (std::vector<int>{4}));
    EXPECT_EQ(FakeDevice::alive, 3);  // drive 7's device was released
    // Each camera loads its settings with its own list index.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(machine.cameras[i]->loadedWith, i);
    EXPECT_EQ(observer.added.size(), 3u);
    // The current camera is announced once, not once for each camera added.
    EXPECT_EQ(observer.currents, (std::vector<CVelCamera*>{factory->GetCamera(0)}));
    EXPECT_EQ(observer.states, (std::vector<int>{CameraFactoryStopped}));
}

TEST_F(FactoryTest, UsbCamerasByHardwareId)
{
    // The first id has no "&" after the product id and the second has another vendor. The other
    // three reach the product table, where 00FF yields no device, so two cameras remain.
    machine.usbIds = {L"USB\\VID_5E4B&PID_0012", L"USB\\VID_04B4&PID_0012&REV_0001", L"USB\\VID_5E4B&PID_0012&REV_0100",
                      L"USB\\VID_5E4B&PID_00FF&REV_0100", L"usb\\vid_5e4b&pid_0012&rev_0200"};
    ASSERT_EQ(Open()->GetCameraCount(), 2);
    // Only ids with the vendor and a closed product id reach the table.
    EXPECT_EQ(machine.productIds, (std::vector<std::wstring>{L"0012", L"00ff", L"0012"}));
    const std::wstring model = GetDeviceModelName(14);
    EXPECT_EQ(Name(0), model + L"-0");
    EXPECT_EQ(Name(1), model + L"-1");
    // The search works on a lower-cased id, but the path keeps the original spelling.
    EXPECT_EQ(Path(0), L"USB\\VID_5E4B&PID_0012&REV_0100");  // as received
    EXPECT_EQ(machine.cameras[0]->kodak, 0);
    // Index 3 is the only one the fake device calls valid, so the factory found it by asking.
    EXPECT_EQ(static_cast<FakeDevice*>(machine.cameras[0]->device)->openedOn, 3);
}

TEST_F(FactoryTest, ProductIdMakesTheDeviceOfItsModel)
{
    // Calls the factory's own product table, not the fake port, so "0012" gives type 18 here where
    // the fake device has type 14.
    CMirelDevice* device = CVelCameraFactory::FindDeviceByProductId(L"0012");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetCameraType(), 18);
    ReleaseDevice(device);
    EXPECT_EQ(CVelCameraFactory::FindDeviceByProductId(L"0034"), nullptr);  // a disk camera model
    EXPECT_EQ(CVelCameraFactory::FindDeviceByProductId(L"0000"), nullptr);
}

TEST_F(FactoryTest, DevicesAndCamerasThatDoNotOpenAreReleased)
{
    // Two kinds of failure in one run. The USB device does not open, so the factory must release
    // the device itself. The disk device opens but its camera does not, so deleting the camera
    // releases the device.
    machine.usbIds = {L"USB\\VID_5E4B&PID_0012&REV_0100"};
    machine.failOpenTypes = {14};
    machine.drives[1] = Block(0x30, 6);
    machine.cameraOpenResult = 0;
    EXPECT_EQ(Open()->GetCameraCount(), 0);
    // Only the number of pointers is looked at here, since the camera behind the one entry is
    // already deleted.
    EXPECT_EQ(machine.cameras.size(), 1u);  // the disk camera was made, then deleted
    EXPECT_EQ(FakeCamera::alive, 0);
    EXPECT_EQ(FakeDevice::alive, 0);
}

TEST_F(FactoryTest, NoCameraStillStops)
{
    // Even with nothing found, the factory ends up stopped, not closed, and announces that state
    // once.
    EXPECT_EQ(Open()->GetCameraCount(), 0);
    EXPECT_EQ(factory->GetCurrentCamera(), nullptr);
    EXPECT_EQ(factory->GetState(), CameraFactoryStopped);
    EXPECT_EQ(observer.states, (std::vector<int>{CameraFactoryStopped}));
}

TEST_F(FactoryTest, SavedCameraPathPicksTheCurrentCamera)
{
    struct Case {
        const wchar_t* saved;
        int current;
    };
    // The saved path matches whatever its case. A path that is not there, or is only the beginning
    // of a real one, falls back to the first camera.
    const Case cases[] = {{L"\\\\.\\PHYSICALDRIVE2", 1}, {L"\\\\.\\PhysicalDrive9", 0}, {L"\\\\.\\PhysicalDrive", 0}};
    for (const Case& c : cases) {
        // Each round needs a fresh machine, since the lists would still hold the round before.
        machine = Machine();
        machine.drives[1] = Block(0x30, 6);
        machine.drives[2] = Block(0x30, 6);
        config->SetCamera(c.saved);
        // Set to 0 so that the 2 checked below must have been written by opening the two cameras.
        config->m_nCameraSize = 0;
        Open();
        EXPECT_EQ(factory->GetCurrentCamera(), factory->GetCamera(c.current)) << c.saved;
        EXPECT_EQ(config->m_nCameraSize, 2);
        factory->CloseAll();
        delete factory;
        // Keeps TearDown from closing and deleting the factory a second time.
        factory = nullptr;
    }
}

TEST_F(FactoryTest, CloseAllSavesDeletesAndPurgesStaleKeys)
{
    machine.drives[1] = Block(0x30, 6);
    Open();
    // Copied now, because CloseAll deletes the camera that holds the name.
    const std::wstring name = Name(0);
    const std::wstring root = L"Software\\Mirel\\Lensmark Delta\\Cameras\\";
    // The name already ends in its list index, so the live key ends in "-0-0". The stale key asks
    // for the same name at index 5, where there is no camera.
    const std::wstring live = root + name + L"-0";
    const std::wstring stale = root + name + L"-5";
    // The sub-key under the stale one matters: Windows' plain key deletion refuses a key that
    // still has children, so the purge has to remove the child as well. These are real keys under
    // the current user.
    for (const std::wstring& key : {live, stale, stale + L"\\Effects"}) {
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(handle);
    }
    factory->CloseAll();
    // The settings are saved once, under the camera's list index, before the camera is deleted.
    EXPECT_EQ(machine.saved, (std::vector<std::wstring>{name + L"/0"}));
    EXPECT_EQ(FakeCamera::alive, 0);
    EXPECT_EQ(factory->GetCameraCount(), 0);
    EXPECT_EQ(factory->GetCurrentCamera(), nullptr);
    // Observers are told that there is no current camera any more, so they do not keep a pointer
    // to a deleted one.
    EXPECT_EQ(observer.currents.back(), nullptr);
    EXPECT_EQ(observer.states, (std::vector<int>{CameraFactoryStopped, CameraFactoryClosed}));
    HKEY handle = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, live.c_str(), 0, KEY_READ, &handle), ERROR_SUCCESS);
    if (handle != nullptr)
        RegCloseKey(handle);
    // The stale key must be gone along with its child.
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, stale.c_str(), 0, KEY_READ, &handle), ERROR_SUCCESS);
    // The purge keeps the live key by design, so the test removes it to leave the registry as it
    // was.
    RegDeleteKeyW(HKEY_CURRENT_USER, live.c_str());
}

// Answers the save dialog from a list (an empty answer cancels) and keeps
// what the other dialogs were asked.
class Shell : public CVelCameraFactoryShell {
public:
    // The question's number picks the answer, so the first question gets answers[0]. at() throws
    // if the factory asks more often than the test planned, so an extra dialog cannot pass unseen.
    bool AskRecordingPath(const wchar_t* proposed, std::wstring* chosen) override
    {
        asked.push_back(proposed);
        const std::wstring answer = answers.at(asked.size() - 1);
        *chosen = answer;
        return !answer.empty();
    }
    bool MoveRecording(const wchar_t* from, const wchar_t* to) override
    {
        moves.push_back(std::wstring(from) + L">" + to);
        return moveResult;
    }
    bool BurnRecording(CConvertor* recorder) override
    {
        // Records the file name that the recorder has at this moment, which shows whether the
        // chosen name was set before the write.
        burns.push_back(recorder->m_pFileName);
        return burnResult;
    }
    // The recorders write their stops to this same list, so it also shows whether a recorder was
    // stopped before its folder was shown.
    void ShowInFolder(const wchar_t* path) override { folders.push_back(path); }
    void AddToImageStrip(const wchar_t* path) override { strip.push_back(path); }
    std::vector<std::wstring> answers, asked, moves, burns, folders, strip;
    bool moveResult = true;
    bool burnResult = true;
};

class FakeRecorder : public CConvertor {
public:
    // A null file name leaves the recorder unnamed, as for one that buffers raw frames. The frame
    // count defaults to 25 so that there is something to save, and 0 stands for a recording that
    // got nothing.
    FakeRecorder(const wchar_t* file, int live, std::vector<std::wstring>* log, int64_t frames = 25) : log(log)
    {
        if (file != nullptr)
            SetFileName(file);
        m_bLiveMode = live;
        m_nFramesWritten = frames;
        ++alive;
    }
    ~FakeRecorder() override { --alive; }
    int Write(const uint8_t*, int, int64_t) override { return 1; }
    CSablonImage* GetRawImage() override { return nullptr; }
    // The name is read at the time of the stop. An unnamed recorder logs "stop " with nothing
    // after it.
    int Stop() override
    {
        log->push_back(L"stop " + std::wstring(m_pFileName != nullptr ? m_pFileName : L""));
        return 1;
    }
    static int alive;
    // Not owned, so the list has to outlive the recorder.
    std::vector<std::wstring>* log;
};
int FakeRecorder::alive = 0;

// A camera whose device halves answer what the test says and count calls.
class ControlCamera : public CVelCamera {
public:
    // The size is set directly, because no device is there to report one.
    ControlCamera(int width, int height)
    {
        m_nWidth = width;
        m_nHeight = height;
    }
    int DeviceOpen() override { return 1; }
    int DevicePrepare() override { return prepareResult; }
    // Counted even when the start is set to fail, so tests can tell a failed start from one that
    // was never tried.
    int DeviceStart() override
    {
        ++starts;
        return startResult;
    }
    int DevicePause() override
    {
        ++pauses;
        return 1;
    }
    int DeviceResume() override
    {
        ++resumes;
        return 1;
    }
    int DeviceStop() override
    {
        ++stops;
        return 1;
    }
    int StartRecording() override
    {
        ++recordings;
        return 1;
    }
    int GetSerialNumber(char*) override { return 0; }
    int SetSerialNumber(int) override { return 0; }
    int prepareResult = 1;
    int startResult = 1;
    int starts = 0, pauses = 0, resumes = 0, stops = 0, recordings = 0;
};

// Tests starting, pausing and recording with cameras that are handed to the factory directly, with
// no enumeration behind them.
class CaptureControlTest : public FactoryTest {
protected:
    // Cameras of the given sizes, added the way the enumerators add them.
    std::vector<ControlCamera*> Add(const std::vector<std::pair<int, int>>& sizes)
    {
        // The factory is made on the first call only, and it is not opened. Each test chooses when
        // to call OpenAll, which finds nothing more because the machine is empty.
        if (factory == nullptr) {
            factory = new CVelCameraFactory;
            factory->SetObserver(&observer);
        }
        std::vector<ControlCamera*> added;
        for (const auto& size : sizes) {
            auto* camera = new ControlCamera(size.first, size.second);
            camera->StoreName(L"Cam");
            // Name and owner are set before AddCamera, since the factory announces the camera to
            // its observer when it is listed.
            camera->m_pOwner = factory;
            EXPECT_EQ(factory->AddCamera(camera), 1);
            added.push_back(camera);
        }
        return added;
    }
    struct Size {
        int tiles, width, height;
    };
};

TEST_F(CaptureControlTest, StatesFollowTheCameras)
{
    auto cameras = Add({{1280, 720}, {640, 480}});
    // A factory that is not opened returns its state in place of 1 and starts no camera.
    EXPECT_EQ(factory->StartAll(1), CameraFactoryClosed);  // not opened yet
    EXPECT_EQ(cameras[0]->starts, 0);
    factory->OpenAll();
    EXPECT_EQ(factory->PauseAll(), 0);  // nothing to pause while stopped
    EXPECT_EQ(factory->StartAll(1), 1);
    EXPECT_EQ(cameras[0]->starts + cameras[1]->starts, 2);
    // The two cameras share an area of the largest width and height. The smaller one is centred:
    // (1280 - 640) / 2 = 320 and (720 - 480) / 2 = 120.
    EXPECT_EQ(factory->m_nWidth, 1280);
    EXPECT_EQ(factory->m_nHeight, 720);
    EXPECT_EQ(cameras[1]->m_nOffsetX, 320);
    EXPECT_EQ(cameras[1]->m_nOffsetY, 120);
    EXPECT_EQ(cameras[1]->m_nTileIndex, 1);
    // When it is already playing, StartAll again returns the state. The list at the end of the
    // test shows that no second change was announced.
    EXPECT_EQ(factory->StartAll(1), CameraFactoryPlaying);  // already playing
    EXPECT_EQ(factory->PauseAll(), 1);
    // From the paused state StartAll calls DeviceResume, not DeviceStart.
    EXPECT_EQ(factory->StartAll(1), 1);  // resumes
    EXPECT_EQ(cameras[0]->resumes, 1);
    EXPECT_EQ(factory->StopAll(), 1);
    EXPECT_EQ(cameras[1]->stops, 1);
    EXPECT_EQ(observer.states, (std::vector<int>{CameraFactoryStopped, CameraFactoryPlaying, CameraFactoryPaused,
                                                 CameraFactoryPlaying, CameraFactoryStopped}));
}

TEST_F(CaptureControlTest, OnlyPreviewingCamerasAreShown)
{
    auto cameras = Add({{1280, 720}, {800, 600}, {640, 480}});
    // Only the middle camera keeps its preview, so a result for the first or last one would show
    // that the setting was ignored.
    cameras[0]->SetEnablePreview(0);
    cameras[2]->SetEnablePreview(0);
    factory->OpenAll();
    // With the current camera cleared, StartAll has to choose one, and it takes the camera that is
    // being shown.
    factory->SetCurrentCamera(nullptr);
    EXPECT_EQ(factory->StartAll(1), 1);
    EXPECT_EQ(factory->GetCurrentCamera(), cameras[1]);
    // Tiles are numbered over the shown cameras, so the second camera in the list gets tile 0 and
    // its 800 x 600 size fills the area.
    EXPECT_EQ(cameras[1]->m_nTileIndex, 0);
    EXPECT_EQ(factory->m_nWidth, 800);
    EXPECT_EQ(factory->m_nHeight, 600);
    EXPECT_EQ(cameras[0]->starts + cameras[2]->starts, 0);
}

TEST_F(CaptureControlTest, OnlyFourCamerasShareTheDisplay)
{
    auto cameras = Add({{640, 480}, {640, 480}, {640, 480}, {320, 240}, {1920, 1080}});
    // The fifth camera gets marker values. They must still be there afterwards, because only the
    // first four cameras are laid out.
    cameras[4]->m_nTileIndex = 7;
    cameras[4]->m_nOffsetX = 7;
    factory->OpenAll();
    EXPECT_EQ(factory->StartAll(1), 1);
    // The fifth camera's 1920 does not widen the area. The fourth is 320 wide and is centred at
    // (640 - 320) / 2 = 160.
    EXPECT_EQ(factory->m_nWidth, 640);
    EXPECT_EQ(cameras[3]->m_nOffsetX, 160);
    EXPECT_EQ(cameras[3]->m_nTileIndex, 3);
    EXPECT_EQ(cameras[4]->m_nTileIndex, 7);
    EXPECT_EQ(cameras[4]->m_nOffsetX, 7);
}

TEST_F(CaptureControlTest, WithNoPreviewTheCurrentCameraRunsAlone)
{
    auto cameras = Add({{640, 480}, {1280, 720}});
    // With no camera to show, a request to start them all falls back to the current camera, and
    // m_bAllCameras drops to 0 to say so.
    for (ControlCamera* camera : cameras)
        camera->SetEnablePreview(0);
    factory->OpenAll();
    factory->SetCurrentCamera(cameras[1]);
    EXPECT_EQ(factory->StartAll(1), 1);
    EXPECT_EQ(factory->m_bAllCameras, 0);
    EXPECT_EQ(cameras[1]->starts, 1);
    EXPECT_EQ(cameras[0]->starts, 0);
    EXPECT_EQ(factory->m_nWidth, 1280);
}

TEST_F(CaptureControlTest, FailedStartsLeaveTheStateAlone)
{
    auto cameras = Add({{640, 480}});
    factory->OpenAll();
    // If no camera starts, StartAll returns 0 and the state stays stopped, so a later attempt is
    // possible.
    cameras[0]->startResult = 0;
    EXPECT_EQ(factory->StartAll(1), 0);
    EXPECT_EQ(factory->GetState(), CameraFactoryStopped);
    // A failed preparation ends the attempt before DeviceStart. The start count stays at 1, left
    // from the attempt above.
    cameras[0]->prepareResult = 0;
    EXPECT_EQ(factory->StartAll(0), 0);
    EXPECT_EQ(cameras[0]->starts, 1);
}

TEST_F(CaptureControlTest, RecordingRequestsAreServedAtStart)
{
    auto cameras = Add({{640, 480}, {640, 480}});
    factory->OpenAll();
    // Nothing is playing yet, so this only leaves a request on each camera. StartAll serves it
    // once the camera has started.
    factory->StartRecordingAll();
    cameras[1]->SetEnablePreview(0);
    EXPECT_EQ(factory->StartAll(1), 1);
    EXPECT_EQ(cameras[0]->recordings, 1);
    // The request is cleared when it is served, so it does not start another recording at the next
    // start.
    EXPECT_EQ(cameras[0]->IsStartRecordingRequested(), 0);
    EXPECT_EQ(cameras[1]->recordings, 0);  // not shown: its request waits
    EXPECT_EQ(cameras[1]->IsStartRecordingRequested(), 1);
    EXPECT_EQ(factory->m_bRecordingStarted, 1);
}

TEST_F(CaptureControlTest, CaptureRegionOfEachTile)
{
    auto cameras = Add({{640, 480}, {640, 480}});
    factory->OpenAll();
    factory->StartAll(1);
    // The selection covers 100 to 300, while the second camera's tile begins at 640, so that
    // camera has no region. The first tile starts at the origin, so its region equals the
    // selection.
    RECT region{-1, -1, -1, -1};
    EXPECT_EQ(ComputeCaptureRegion(cameras[1], &region), 0);
    EXPECT_EQ(ComputeCaptureRegion(cameras[0], &region), 1);
    EXPECT_EQ(region.left, 100);
    EXPECT_EQ(region.bottom, 250);
    // Declared before the recorders, which keep a pointer to it.
    std::vector<std::wstring> log;
    cameras[0]->m_pRecorder = new FakeRecorder(nullptr, 1, &log);
    cameras[1]->m_pRecorder = new FakeRecorder(nullptr, 1, &log);
    factory->UpdateCaptureRegion(cameras[0]);
    factory->UpdateCaptureRegion(cameras[1]);
    EXPECT_EQ(cameras[0]->m_pRecorder->m_bRegion, 1);
    EXPECT_EQ(cameras[0]->m_pRecorder->m_rcRegion.right, 300);
    // A camera outside the selection has its region switched off.
    EXPECT_EQ(cameras[1]->m_pRecorder->m_bRegion, 0);
    // The recorders are released here because they point to a log that ends with this test, before
    // TearDown runs.
    for (ControlCamera* camera : cameras)
        CConvertor::Release(camera->DetachRecorder());
}

// Opens three disk cameras, and puts one recorder of each kind on the second and third.
class SaveRecordingsTest : public FactoryTest {
protected:
    void SetUp() override
    {
        // The base must run first, since Open needs the fake ports and the configuration.
        FactoryTest::SetUp();
        FakeRecorder::alive = 0;
        for (int drive = 1; drive <= 3; ++drive)
            machine.drives[drive] = Block(0x30, 6);
        Open();
        factory->SetShell(&shell);
        // The first camera records nothing; the second compresses while it
        // records, the third keeps raw frames for writing later.
        factory->GetCamera(1)->m_pRecorder = new FakeRecorder(L"C:\\video\\rec1.avi", 1, &shell.folders);
        factory->GetCamera(2)->m_pRecorder = new FakeRecorder(nullptr, 0, &shell.folders);
    }
    void TearDown() override
    {
        // Checked before the base TearDown deletes the cameras: saving must have released both
        // recorders and taken them off their cameras, whatever the dialogs answered.
        EXPECT_EQ(FakeRecorder::alive, 0);
        for (int i = 0; i < factory->GetCameraCount(); ++i)
            EXPECT_EQ(factory->GetCamera(i)->GetRecorder(), nullptr);
        FactoryTest::TearDown();
    }
    Shell shell;
};

TEST_F(SaveRecordingsTest, AsksForEachRecordingInListOrder)
{
    // One answer for each camera with a recorder. The first camera has none, so it asks nothing
    // and uses up no answer.
    shell.answers = {L"D:\\a.avi", L"D:\\b.avi"};
    factory->SaveRecordings();
    ASSERT_EQ(shell.asked.size(), 2u);
    // rfind with position 0 tests for a beginning. The proposed name is the camera's name, its
    // list index in brackets, a "-", and at the end ".avi".
    EXPECT_EQ(shell.asked[0].rfind(Name(1) + L"(1)-", 0), 0u) << shell.asked[0];
    EXPECT_EQ(shell.asked[1].rfind(Name(2) + L"(2)-", 0), 0u) << shell.asked[1];
    EXPECT_EQ(shell.asked[0].substr(shell.asked[0].size() - 4), L".avi");
    // The compressed file is complete before it is moved; the buffered one is
    // written under the chosen name, then stopped.
    EXPECT_EQ(shell.folders, (std::vector<std::wstring>{L"stop C:\\video\\rec1.avi", L"stop D:\\b.avi"}));
    EXPECT_EQ(shell.moves, (std::vector<std::wstring>{L"C:\\video\\rec1.avi>D:\\a.avi"}));
    EXPECT_EQ(shell.burns, (std::vector<std::wstring>{L"D:\\b.avi"}));
    EXPECT_EQ(shell.strip, (std::vector<std::wstring>{L"D:\\a.avi", L"D:\\b.avi"}));
}

TEST_F(SaveRecordingsTest, CancelKeepsTheCompressedFileAndDropsTheBuffer)
{
    // Two cancelled dialogs. The compressed file already exists, so it stays where it is, is shown
    // in its folder and joins the strip. The buffered recorder is stopped without a name and
    // nothing is written.
    shell.answers = {L"", L""};
    factory->SaveRecordings();
    EXPECT_EQ(shell.folders,
              (std::vector<std::wstring>{L"stop C:\\video\\rec1.avi", L"C:\\video\\rec1.avi", L"stop "}));
    EXPECT_TRUE(shell.burns.empty());
    EXPECT_EQ(shell.strip, (std::vector<std::wstring>{L"C:\\video\\rec1.avi"}));
}

TEST_F(SaveRecordingsTest, FailedWritesAndAddVideoOff)
{
    struct Case {
        bool move;
        bool burn;
        int addVideo;
        std::vector<std::wstring> strip;
    };
    const Case cases[] = {
        // A failed move leaves the file where it was written, still saved.
        {false, true, 1, {L"C:\\video\\rec1.avi", L"D:\\b.avi"}},
        {true, false, 1, {L"D:\\a.avi"}},
        {true, true, 0, {}},
    };
    bool first = true;
    for (const Case& c : cases) {
        // Saving takes the recorders off the cameras, so each round after the first needs new
        // ones. The fixture supplied those for the first.
        if (!first) {
            factory->GetCamera(1)->m_pRecorder = new FakeRecorder(L"C:\\video\\rec1.avi", 1, &shell.folders);
            factory->GetCamera(2)->m_pRecorder = new FakeRecorder(nullptr, 0, &shell.folders);
        }
        first = false;
        shell.answers = {L"D:\\a.avi", L"D:\\b.avi"};
        // The number of questions asked picks the answer, so without this the second round would
        // run past the end of the answers.
        shell.asked.clear();
        shell.strip.clear();
        shell.moveResult = c.move;
        shell.burnResult = c.burn;
        config->m_nAddVideo = c.addVideo;
        factory->SaveRecordings();
        EXPECT_EQ(shell.strip, c.strip) << c.move << c.burn << c.addVideo;
    }
}

// A compressing recording that never started or got no frame has no file
// to offer: nothing is asked, moved or added to the strip.
TEST_F(SaveRecordingsTest, ARecordingWithoutFramesIsNotOffered)
{
    // The fixture's recorder is released before its pointer is replaced, or it would leak and fail
    // the count in TearDown.
    CConvertor::Release(factory->GetCamera(1)->DetachRecorder());
    factory->GetCamera(1)->m_pRecorder = new FakeRecorder(L"C:\\video\\rec1.avi", 1, &shell.folders, 0);
    // One answer is enough, because only the third camera may ask. A question for the empty
    // recording would take this answer, and the next question would throw.
    shell.answers = {L"D:\\b.avi"};
    factory->SaveRecordings();
    ASSERT_EQ(shell.asked.size(), 1u);
    EXPECT_EQ(shell.asked[0].rfind(Name(2) + L"(2)-", 0), 0u) << shell.asked[0];
    EXPECT_TRUE(shell.moves.empty());
    // The empty recording is still stopped, although nothing is offered for it.
    EXPECT_EQ(shell.folders, (std::vector<std::wstring>{L"stop C:\\video\\rec1.avi", L"stop D:\\b.avi"}));
    EXPECT_EQ(shell.strip, (std::vector<std::wstring>{L"D:\\b.avi"}));
}

// The script links drive 6 to an image that holds a probe block.
TEST(FactoryDiskImage, ProbeReadsTheBlockOfALinkedDrive)
{
    // The test needs an outside set-up, announced by this environment variable, and is skipped
    // without it.
    if (std::getenv("LENSMARK_FACTORY_DISK_IMAGE") == nullptr)
        GTEST_SKIP() << "needs the disk-image link";
    // The real ports are used here, so this covers the actual reading of a drive that the fakes
    // replace in the other tests.
    const CameraFactoryPorts ports = DefaultCameraFactoryPorts();
    uint8_t block[512] = {};
    ASSERT_EQ(ports.readDiskProbe(6, block), 1);
    // Type 60 is the result for series 0x40 with interface byte 5, so the linked image has to hold
    // that pair.
    EXPECT_EQ(camfactory::ProbeDiskBlock(block, sizeof(block)), 60);
    EXPECT_EQ(ports.readDiskProbe(5, block), 0);  // no such drive
}

}  // namespace
