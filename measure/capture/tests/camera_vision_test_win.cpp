// The GenIVoz camera over simulated SDK cameras: the nodes its settings set,
// the frame codes its acquisition thread passes on, the shared pixel-format
// guard, start failures, pause, stop and the factory's GenIVoz enumeration.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "measure/capture/CameraShellLink.h"
#include "measure/capture/VelCameraFactory.h"
#include "measure/capture/VelCameraVision.h"
#include "measure/capture/VisionCameraCore.h"
#include "measure/widgets/tests/message_window_win.h"
#include "quiet_factory_observer_win.h"

namespace {

// What one simulated camera does and what was asked of it; it outlives the
// camera and device objects so that tests can look after they are gone.
struct SimCamera {
    // Taken around journal, pixelFormat and forcedPixel because the acquisition thread reads the
    // frame format in FetchFrame while the test thread changes it. It is not recursive, so Note
    // and FramePixel must not be called with it held.
    std::mutex lock;
    std::string identity = "Sim";
    std::string model = "T4402CF60";
    std::vector<std::string> journal;  // "node=value" in call order, refused ones too
    std::set<std::string> refused;     // "node=value" the camera refuses
    bool reverseY = false;
    bool connectFails = false;
    bool busyElsewhere = false;
    bool hasExposure = true;
    std::string pixelFormat = "BayerRG8";
    uint32_t forcedPixel = 0;  // a frame format other than the selected one
    uint32_t frameWidth = 8;   // the camera's own width node
    // Atomic, so the tests can poll these while a camera's thread runs, without taking the lock.
    std::atomic<bool> connected{false};
    std::atomic<bool> grabbing{false};
    // Goes up when a fetch begins, before its frame is handed on, so it also counts the frame
    // still in hand.
    std::atomic<int> fetched{0};
    std::atomic<int> devicesAlive{0};
    std::atomic<int> streamStarts{0};

    void Note(const std::string& entry)
    {
        std::lock_guard<std::mutex> guard(lock);
        journal.push_back(entry);
    }
    // Returns a copy, so a test compares it after the lock is released.
    std::vector<std::string> Journal()
    {
        std::lock_guard<std::mutex> guard(lock);
        return journal;
    }
    void ClearJournal()
    {
        std::lock_guard<std::mutex> guard(lock);
        journal.clear();
    }
    // A non-zero forcedPixel wins over the selected symbol. A symbol that is neither Mono8 nor
    // YUV422_8_UYVY, BayerGB8 for example, still yields BayerRG8 frames.
    uint32_t FramePixel()
    {
        std::lock_guard<std::mutex> guard(lock);
        if (forcedPixel != 0)
            return forcedPixel;
        if (pixelFormat == "Mono8")
            return visioncore::kPixelMono8;
        if (pixelFormat == "YUV422_8_UYVY")
            return visioncore::kPixelYuv422Uyvy;
        return visioncore::kPixelBayerRG8;
    }
};

constexpr int kWidth = 8;
constexpr int kHeight = 4;

class SimStream : public CVisionStream {
public:
    // Holds 2 * 8 * 4 * 4 = 256 bytes, enough for a frame of twice kWidth at four bytes a pixel,
    // so the "wider than prepared" case stays inside the buffer. The fill value 0x40 differs from
    // the alpha of 255 that converted frames must show.
    explicit SimStream(SimCamera* sim) : m_sim(sim), m_pixels(2 * kWidth * kHeight * 4, 0x40) {}
    bool StartGrabbing() override
    {
        // Checked first, so a refused start is not counted and leaves grabbing false.
        if (m_sim->busyElsewhere)
            return false;
        ++m_sim->streamStarts;
        m_sim->grabbing = true;
        return true;
    }
    void StopGrabbing() override { m_sim->grabbing = false; }
    bool FetchFrame(unsigned timeoutMs, FrameFunction use, void* context) override
    {
        if (!m_sim->grabbing) {
            // Sleeps at most 20 ms without a frame: a caller that fetches in a loop neither spins
            // nor waits long before it can look at its own stop condition.
            Sleep(timeoutMs < 20 ? timeoutMs : 20);
            return false;
        }
        // Paces the stream to at most about 200 frames a second.
        Sleep(5);
        // Counted before `use` runs, which SettleFetches relies on: a higher count means that the
        // previous call of `use` has returned.
        ++m_sim->fetched;
        const uint32_t pixel = m_sim->FramePixel();
        // The bits a pixel takes sit in bits 16..23 of a GenIVoz format code.
        const uint32_t bytes = (pixel >> 16 & 0xFF) / 8;
        CVisionFrame frame{pixel, m_sim->frameWidth, kHeight, m_sim->frameWidth * kHeight * bytes, m_pixels.data()};
        // Called synchronously with a frame on this stack whose pixels belong to the stream, so
        // the receiver has to finish with both, or copy them, before it returns.
        use(context, frame);
        return true;
    }

private:
    SimCamera* m_sim;
    std::vector<uint8_t> m_pixels;
};

class SimDevice : public CVisionDevice {
public:
    // Construction and destruction keep devicesAlive, from which the tests see when a camera
    // object has really let its device go. The SimCamera is only borrowed and must outlive the
    // device.
    explicit SimDevice(SimCamera* sim) : m_sim(sim) { ++sim->devicesAlive; }
    ~SimDevice() override { --m_sim->devicesAlive; }
    std::string Identity() override { return m_sim->identity; }
    bool Connect() override
    {
        if (m_sim->connectFails)
            return false;
        m_sim->connected = true;
        return true;
    }
    void Disconnect() override { m_sim->connected = false; }
    std::string ModelName() override { return m_sim->model; }
    // The stream points at the SimCamera and not at this device, so it stays usable if its last
    // owner drops it after the device is gone.
    std::shared_ptr<CVisionStream> CreateStream() override { return std::make_shared<SimStream>(m_sim); }
    bool SetSymbol(VisionControl, const char* node, const char* symbol) override
    {
        const std::string entry = std::string(node) + "=" + symbol;
        // Noted before the refusal check, so the journal shows the refused attempt that comes
        // before a fallback. It also has to come before the guard below, as Note takes the same
        // lock.
        m_sim->Note(entry);
        std::lock_guard<std::mutex> guard(m_sim->lock);
        if (m_sim->refused.count(entry) != 0)
            return false;
        if (std::string(node) == "pixelFormat")
            m_sim->pixelFormat = symbol;
        return true;
    }
    bool SetInteger(VisionControl, const char* node, int64_t value) override
    {
        m_sim->Note(std::string(node) + "=" + std::to_string(value));
        return true;
    }
    bool SetDouble(VisionControl, const char* node, double value) override
    {
        char text[64];
        // %g drops trailing zeros, so 2.0 is noted as "gamma=2" and 300.0 as "exposureTime=300"; a
        // value with a fraction would show it and fail the comparison.
        std::snprintf(text, sizeof(text), "%s=%g", node, value);
        m_sim->Note(text);
        return true;
    }
    bool SetBoolean(VisionControl, const char* node, bool value) override
    {
        m_sim->Note(std::string(node) + "=" + (value ? "true" : "false"));
        // Remembered so that GetBoolean can give the mirroring back to the camera under test.
        if (std::string(node) == "reverseY")
            m_sim->reverseY = value;
        return true;
    }
    bool GetBoolean(VisionControl, const char* node, bool* value) override
    {
        if (std::string(node) != "reverseY")
            return false;
        *value = m_sim->reverseY;
        return true;
    }
    bool GetIntegerMax(VisionControl, const char* node, int64_t* value) override
    {
        const std::string name(node);
        if (name == "width")
            *value = kWidth;
        else if (name == "height")
            *value = kHeight;
        else
            return false;
        return true;
    }
    bool GetDoubleRange(VisionControl, const char* node, double* minimum, double* maximum) override
    {
        // Any other node, or a camera set up without exposure, fails and leaves both outputs
        // untouched, which is how the default shutter range gets tested.
        if (std::string(node) != "exposureTime" || !m_sim->hasExposure)
            return false;
        *minimum = 20.7;
        *maximum = 99999.9;
        return true;
    }

private:
    SimCamera* m_sim;
};

class SimSystem : public CVisionSystem {
public:
    bool Discover(std::vector<std::unique_ptr<CVisionDevice>>* cameras) override
    {
        // Fails before anything is added, so the list stays as it was even when simulated cameras
        // are present.
        if (fails)
            return false;
        for (SimCamera* sim : sims)
            cameras->emplace_back(new SimDevice(sim));
        return true;
    }
    std::vector<SimCamera*> sims;
    bool fails = false;
};

// The main frame's side: frames by camera and format, snapshots answered.
class FrameObserver : public QuietFactoryObserver {
public:
    // Runs off the test thread, since frames get counted while WaitFor only sleeps; hence the lock
    // around the maps. Byte 3 of a BGRA frame is the alpha of its first pixel.
    void OnFrame(CVelCamera* camera, void* data, const wchar_t*, int format) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++frames[camera];
        lastFormat[camera] = format;
        if (format == 0 && data != nullptr)
            lastAlpha = static_cast<const uint8_t*>(data)[3];
    }
    int Frames(CVelCamera* camera)
    {
        std::lock_guard<std::mutex> guard(lock);
        // A camera without frames gets a zero entry here, so the count is valid before the first
        // frame.
        return frames[camera];
    }
    int LastFormat(CVelCamera* camera)
    {
        std::lock_guard<std::mutex> guard(lock);
        // Returns -1 and not 0 for a camera without frames, because 0 is a real format code
        // (BGRA).
        return lastFormat.count(camera) ? lastFormat[camera] : -1;
    }
    std::mutex lock;
    std::map<CVelCamera*, int> frames;
    std::map<CVelCamera*, int> lastFormat;
    int lastAlpha = -1;  // of the first pixel of the last BGRA frame
};

// Waits (without serving sent messages) until `done` holds; false when it
// never did, so that a broken camera fails the test instead of hanging it.
template <class F>
bool WaitFor(F done)
{
    // Gives up after 6000 sleeps of 5 ms, about 30 seconds.
    for (int i = 0; i < 6000; ++i) {
        if (done())
            return true;
        Sleep(5);
    }
    // One last look, for a condition that came true during the final sleep.
    return done();
}

// The thread fetches one frame after another: once two more fetches have
// begun, the frame that was in hand at the call has been through.
void SettleFetches(SimCamera* sim)
{
    // With 7 fetches begun at the call, reaching 9 means that fetches 8 and 9 have started. The
    // frame of fetch 7 has then been through `use`, so a frame count read afterwards no longer
    // moves on its account.
    const int start = sim->fetched;
    EXPECT_TRUE(WaitFor([&] { return sim->fetched >= start + 2; }));
}

std::vector<std::wstring> g_messages;
// A plain function handed over as the message hook, so it records into a global instead of the
// fixture, as "text|caption". SetUp empties the list for each test.
void RecordMessage(const wchar_t* text, const wchar_t* caption)
{
    g_messages.push_back(std::wstring(text) + L"|" + caption);
}

int NoDisk(int, uint8_t*) { return 0; }
void NoUsb(std::vector<std::wstring>*) {}

// A factory whose only cameras are the simulated GenIVoz ones.
class VisionCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        CameraFactoryPorts ports = DefaultCameraFactoryPorts();
        ports.readDiskProbe = NoDisk;
        ports.listUsbHardwareIds = NoUsb;
        // The setters of these three hooks return what was installed before, and TearDown puts it
        // back. The installed system is a fixture member, so it must not stay installed once the
        // fixture is gone.
        previousPorts = SetCameraFactoryPorts(ports);
        previousSystem = SetVisionSystem(&system);
        previousMessage = SetVisionMessageFunction(RecordMessage);
        g_messages.clear();
        // Names of this process only: the settings keys stay apart from other runs.
        for (int i = 0; i < 3; ++i) {
            sims[i].identity = "VisionSim" + std::to_string(GetCurrentProcessId()) + "x" + std::to_string(i);
        }
    }
    void TearDown() override
    {
        // Still null when a test ended before it made a factory.
        if (factory) {
            // Acquisition stops before the cameras are closed and destroyed, so no camera is taken
            // down while it still delivers frames.
            factory->StopAll();
            for (int i = 0; i < factory->GetCameraCount(); ++i) {
                CVelCamera* camera = factory->GetCamera(i);
                camera->Close();
                camera->Destroy();
            }
            // Emptied before the factory is deleted, so that its list no longer holds pointers to
            // cameras already given up by Destroy.
            factory->m_cameras.SetSize(0);
            factory.reset();
        }
        for (SimCamera& sim : sims)
            EXPECT_TRUE(WaitFor([&] { return sim.devicesAlive == 0; }));
        SetVisionMessageFunction(previousMessage);
        SetVisionSystem(previousSystem);
        SetCameraFactoryPorts(previousPorts);
    }
    // Opens a factory over the first `count` simulated cameras.
    void OpenFactory(int count)
    {
        int connecting = 0;
        for (int i = 0; i < count; ++i) {
            // The list has to be filled before OpenAll, because that is when Discover walks it.
            // Set connectFails before calling this helper, too, as the expected count is taken
            // from it: three cameras with one failing give 2.
            system.sims.push_back(&sims[i]);
            connecting += sims[i].connectFails ? 0 : 1;
        }
        factory.reset(new CVelCameraFactory);
        factory->SetObserver(&observer);
        ASSERT_EQ(factory->OpenAll(), connecting);
    }
    // The index counts the factory's list, not sims: when sims[1] fails to connect, Camera(1) is
    // sims[2]. The cast holds because SetUp leaves only GenIVoz cameras to be found.
    CVelCameraVision* Camera(int i) { return static_cast<CVelCameraVision*>(factory->GetCamera(i)); }
    // Counts from the frames already seen, so it can be used again after a pause or a format
    // change.
    bool NewFrames(CVelCamera* camera, int count)
    {
        const int start = observer.Frames(camera);
        return WaitFor([&] { return observer.Frames(camera) >= start + count; });
    }

    // Declared before the factory, so that these members are destroyed after it.
    SimCamera sims[3];
    SimSystem system;
    FrameObserver observer;
    std::unique_ptr<CVelCameraFactory> factory;
    CameraFactoryPorts previousPorts{};
    CVisionSystem* previousSystem = nullptr;
    VisionMessageFunction previousMessage = nullptr;
};

TEST_F(VisionCamera, EnumerationNamesAddsAndDropsCameras)
{
    // Fails the middle camera, so that a list position and a discovery position differ: the third
    // camera must be named "-1", not "-2".
    sims[1].connectFails = true;
    OpenFactory(3);
    // The camera that does not connect is not added; names count the list.
    ASSERT_EQ(factory->GetCameraCount(), 2);
    EXPECT_EQ(std::wstring(Camera(0)->m_pszName),
              std::wstring(sims[0].identity.begin(), sims[0].identity.end()) + L"-0");
    EXPECT_EQ(std::wstring(Camera(1)->m_pszName),
              std::wstring(sims[2].identity.begin(), sims[2].identity.end()) + L"-1");
    // The device of the camera that failed to connect is released at once, not kept until the
    // factory closes.
    EXPECT_EQ(sims[1].devicesAlive, 0);
    EXPECT_TRUE(sims[0].connected);
    EXPECT_EQ(factory->GetCurrentCamera(), Camera(0));
    EXPECT_EQ(Camera(0)->GetModelCode(), 75);
    EXPECT_EQ(Camera(0)->GetOptionCount(), 3);
    // Loading the settings sends nothing to the camera.
    EXPECT_TRUE(sims[0].Journal().empty());
    // Names are kept to 250 characters; an empty one leaves none.
    Camera(0)->SetName(std::wstring(300, L'n').c_str());
    EXPECT_EQ(std::wcslen(Camera(0)->m_pszName), 250u);
    Camera(0)->SetName(L"");
    EXPECT_EQ(Camera(0)->m_pszName, nullptr);
}

TEST_F(VisionCamera, FailedDiscoveryAddsNothing)
{
    system.fails = true;
    // A camera is present, so the zero below comes from the failed discovery and not from an empty
    // list. OpenFactory does not fit here, as it would expect this camera to be added.
    system.sims.push_back(&sims[0]);
    factory.reset(new CVelCameraFactory);
    EXPECT_EQ(factory->OpenAll(), 0);
    EXPECT_EQ(factory->GetCurrentCamera(), nullptr);
    EXPECT_EQ(factory->GetState(), CameraFactoryStopped);
}

TEST_F(VisionCamera, SizesAndRangesComeFromTheNodes)
{
    sims[1].hasExposure = false;
    OpenFactory(2);
    int x = -1, y = -1, w = 0, h = 0;
    Camera(0)->GetImageRect(&x, &y, &w, &h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_EQ(Camera(0)->m_config.ImageW, kWidth);
    int low = 0, high = 0;
    Camera(0)->GetShutterRange(&low, &high);
    // The node's limits 20.7 and 99999.9 are cut to whole numbers, not rounded, which would have
    // given 21 and 100000.
    EXPECT_EQ(low, 20);
    EXPECT_EQ(high, 99999);
    Camera(1)->GetShutterRange(&low, &high);  // no such node: the default range
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 1200);
}

TEST_F(VisionCamera, SettingsSetTheirNodes)
{
    OpenFactory(1);
    CVelCameraVision* camera = Camera(0);
    // Each case compares the whole journal, so order and extra writes count: the selector must
    // come before its ratio. An empty list means that the setter succeeds without touching a node.
    // The gains 17, 33 and 1 must arrive as the whole ratios 1, 2 and 0.
    struct Case {
        int (CVelCamera::*set)(int);
        int value;
        std::vector<std::string> nodes;
    } const cases[] = {
        {&CVelCamera::SetBrightness, 0, {"brightness=50"}},
        {&CVelCamera::SetContrast, 0, {"contrast=50"}},
        {&CVelCamera::SetSaturation, 10, {"saturation=100"}},
        {&CVelCamera::SetHue, 180, {"hue=50"}},
        {&CVelCamera::SetSharpness, 36, {"sharpnessEnable=On", "sharpnessAuto=false", "sharpness=10"}},
        {&CVelCamera::SetGamma, 101, {"gamma=2"}},
        {&CVelCamera::SetRed, 17, {"balanceRatioSelector=Red", "balanceRatio=1"}},
        {&CVelCamera::SetGreen, 33, {"balanceRatioSelector=Green", "balanceRatio=2"}},
        {&CVelCamera::SetBlue, 1, {"balanceRatioSelector=Blue", "balanceRatio=0"}},
        {&CVelCamera::SetShutter, 300, {"exposureTime=300"}},
        {&CVelCamera::SetGain, 7, {"gainRaw=7"}},
        {&CVelCamera::SetAGC, 1, {"gainAuto=Continuous"}},
        {&CVelCamera::SetAEC, 0, {"exposureAuto=Off"}},
        {&CVelCamera::SetTrigger, 1, {"triggerSource=Line1", "triggerMode=On"}},
        {&CVelCamera::SetTrigger, 0, {"triggerMode=Off"}},
        {&CVelCamera::SetMirrorH, 1, {"reverseX=true"}},
        {&CVelCamera::SetAwb, 1, {"balanceWhiteAuto=Continuous"}},
        {&CVelCamera::SetGammaEnabled, 1, {}},
        {&CVelCamera::SetHalfClock, 1, {}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so entries of an earlier setter cannot be taken for this one's.
        sims[0].ClearJournal();
        EXPECT_EQ((camera->*c.set)(c.value), 1) << c.value;
        EXPECT_EQ(sims[0].Journal(), c.nodes) << (c.nodes.empty() ? "" : c.nodes[0]);
    }
    sims[0].ClearJournal();
    camera->SetTimeout(250);
    EXPECT_EQ(sims[0].Journal(), std::vector<std::string>{"triggerDelay=250"});
    // Switching white balance off puts the gains back to neutral, unsent.
    camera->m_config.Red = camera->m_config.Green = camera->m_config.Blue = 7;
    sims[0].ClearJournal();
    EXPECT_EQ(camera->SetAwb(0), 1);
    EXPECT_EQ(sims[0].Journal(), std::vector<std::string>{"balanceWhiteAuto=Off"});
    // The gains were set to 7 each just before, so the sum moves from 21 to 384 only if switching
    // off resets them. The one-entry journal above shows that no ratio was sent for it.
    EXPECT_EQ(camera->GetRed() + camera->GetGreen() + camera->GetBlue(), 3 * 128);
    EXPECT_EQ(camera->GetSerialNumber(nullptr), 0);
    EXPECT_EQ(camera->WriteRegister(7, 1, 1), 0);
}

TEST_F(VisionCamera, ColourSelectsThePixelFormatWithFallback)
{
    OpenFactory(1);
    CVelCameraVision* camera = Camera(0);
    // Starts from correction off, whatever the settings held, so that switching colour on below
    // has to choose BayerRG8. Turning correction on afterwards moves the camera to the YUV format.
    camera->SetColorCorrection(0);
    sims[0].ClearJournal();
    EXPECT_EQ(camera->SetColorful(0), 1);
    EXPECT_EQ(camera->SetColorful(1), 1);
    EXPECT_EQ(camera->SetColorCorrection(1), 1);
    EXPECT_EQ(sims[0].Journal(),
              (std::vector<std::string>{"pixelFormat=Mono8", "pixelFormat=BayerRG8", "pixelFormat=YUV422_8_UYVY"}));
    sims[0].refused.insert("pixelFormat=YUV422_8_UYVY");
    sims[0].ClearJournal();
    // The setter still reports success: the refused YUV format is tried first, then BayerRG8 is
    // accepted in its place.
    EXPECT_EQ(camera->SetColorful(1), 1);
    EXPECT_EQ(sims[0].Journal(), (std::vector<std::string>{"pixelFormat=YUV422_8_UYVY", "pixelFormat=BayerRG8"}));
    EXPECT_EQ(sims[0].pixelFormat, "BayerRG8");
    // With colour off, colour correction is only stored.
    camera->SetColorful(0);
    sims[0].ClearJournal();
    EXPECT_EQ(camera->SetColorCorrection(0), 1);
    EXPECT_TRUE(sims[0].Journal().empty());
    EXPECT_EQ(camera->GetColorCorrection(), 0);
}

TEST_F(VisionCamera, FramesTravelWithTheirFormatCode)
{
    OpenFactory(1);
    CVelCameraVision* camera = Camera(0);
    camera->m_config.Colorful = 1;
    camera->m_config.ColorCorrection = 0;
    ASSERT_EQ(factory->StartAll(1), 1);
    ASSERT_TRUE(NewFrames(camera, 2));
    EXPECT_EQ(observer.LastFormat(camera), 4);  // BayerRG8 from T4402CF60, unmirrored
    camera->SetMirrorV(1);
    // Polled, because frames with the earlier code 4 may still arrive after the setter returns.
    // The simulated frames remain BayerRG8, so only the code passed on changes with the mirroring.
    EXPECT_TRUE(WaitFor([&] { return observer.LastFormat(camera) == 1; }));
    struct Case {
        uint32_t pixel;
        int format;
    } const cases[] = {{visioncore::kPixelMono8, 2},
                       {visioncore::kPixelYuv422Uyvy, 3},
                       {visioncore::kPixelMono16, 0},
                       {visioncore::kPixelRgb8, 0}};
    for (const Case& c : cases) {
        {
            // Released before the wait below: FramePixel takes the same lock, so holding it would
            // block the fetches that the wait depends on.
            std::lock_guard<std::mutex> guard(sims[0].lock);
            sims[0].forcedPixel = c.pixel;
        }
        EXPECT_TRUE(WaitFor([&] { return observer.LastFormat(camera) == c.format; })) << std::hex << c.pixel;
    }
    // The wide and RGB frames went out as real BGRA.
    std::lock_guard<std::mutex> guard(observer.lock);
    // The source bytes are all 0x40, so an alpha of 255 can only have been written by the
    // conversion.
    EXPECT_EQ(observer.lastAlpha, 255);
}

TEST_F(VisionCamera, FramesTheCameraCannotReadAreDropped)
{
    OpenFactory(1);
    CVelCameraVision* camera = Camera(0);
    ASSERT_EQ(factory->StartAll(1), 1);
    ASSERT_TRUE(NewFrames(camera, 1));
    // With 8 x 4 prepared, the first two cases send 16 and 4 pixels a row in a readable format;
    // the last has the right size, but 16 bits a pixel in a Bayer format.
    struct Case {
        const char* what;
        uint32_t pixel;
        uint32_t width;
    } const cases[] = {
        {"wider than prepared", visioncore::kPixelMono8, 2 * kWidth},
        {"narrower than prepared", visioncore::kPixelMono8, kWidth / 2},
        {"16-bit Bayer", 0x0110000Fu, kWidth},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard<std::mutex> guard(sims[0].lock);
            sims[0].forcedPixel = c.pixel;
            sims[0].frameWidth = c.width;
        }
        // Lets frames from before the change go through first; otherwise one of them could still
        // raise the count after `shown` is read.
        SettleFetches(&sims[0]);
        const int shown = observer.Frames(camera);
        const int fetched = sims[0].fetched;
        // Five more fetches with an unchanged frame count show that the thread goes on fetching
        // and drops what it gets, rather than having stopped.
        EXPECT_TRUE(WaitFor([&] { return sims[0].fetched >= fetched + 5; })) << c.what;
        EXPECT_EQ(observer.Frames(camera), shown) << c.what;
    }
    {
        std::lock_guard<std::mutex> guard(sims[0].lock);
        sims[0].forcedPixel = 0;
        sims[0].frameWidth = kWidth;
    }
    // Delivery picks up again without a restart once the frames fit.
    EXPECT_TRUE(NewFrames(camera, 2));
}

TEST_F(VisionCamera, PixelFormatIsLockedWhileAnyCameraAcquires)
{
    OpenFactory(2);
    // Only the first camera plays; the second one's colour is locked too.
    ASSERT_EQ(factory->StartAll(0), 1);
    ASSERT_TRUE(NewFrames(Camera(0), 1));
    EXPECT_EQ(GetAcquiringVisionCameras(), 1);
    const int colour = Camera(1)->GetColorful();
    sims[0].ClearJournal();
    sims[1].ClearJournal();
    // The opposite of the current colour, so the 0 is the refusal of a real change. The empty
    // journals below show that the refusal comes before any node is written.
    EXPECT_EQ(Camera(0)->SetColorful(!colour), 0);
    EXPECT_EQ(Camera(1)->SetColorful(!colour), 0);
    EXPECT_EQ(Camera(1)->SetColorCorrection(0), 0);
    EXPECT_TRUE(sims[0].Journal().empty());
    EXPECT_TRUE(sims[1].Journal().empty());
    EXPECT_EQ(Camera(1)->GetColorful(), colour);
    factory->StopAll();
    EXPECT_EQ(GetAcquiringVisionCameras(), 0);
    // The same change goes through as soon as no camera acquires.
    EXPECT_EQ(Camera(1)->SetColorful(!colour), 1);
}

TEST_F(VisionCamera, CameraBusyElsewhereReportsOncePerStart)
{
    OpenFactory(1);
    sims[0].busyElsewhere = true;
    CVelCameraVision* camera = Camera(0);
    // Calls the camera directly instead of StartAll, so the result of each Start can be checked by
    // itself.
    ASSERT_EQ(camera->Prepare(), 1);
    EXPECT_EQ(camera->Start(), 0);
    // A second attempt reports again: one message for each failed start, not one for the camera's
    // lifetime.
    EXPECT_EQ(camera->Start(), 0);
    EXPECT_EQ(g_messages, (std::vector<std::wstring>{L"The camera is playing in other places|warn",
                                                     L"The camera is playing in other places|warn"}));
    EXPECT_FALSE(camera->IsAcquisitionThreadRunning());
    // Nothing acquires, so the colour stays free to change.
    EXPECT_EQ(GetAcquiringVisionCameras(), 0);
    EXPECT_EQ(camera->SetColorful(0), 1);
    sims[0].busyElsewhere = false;
    EXPECT_EQ(camera->Start(), 1);
    EXPECT_EQ(camera->Stop(), 1);
    // Still the two earlier messages, so the successful start added none.
    EXPECT_EQ(g_messages.size(), 2u);
}

TEST_F(VisionCamera, PauseKeepsGrabbingAndDropsFrames)
{
    OpenFactory(1);
    CVelCameraVision* camera = Camera(0);
    ASSERT_EQ(factory->StartAll(1), 1);
    ASSERT_TRUE(NewFrames(camera, 1));
    camera->Pause();
    SettleFetches(&sims[0]);
    const int shown = observer.Frames(camera);
    const int fetched = sims[0].fetched;
    EXPECT_TRUE(WaitFor([&] { return sims[0].fetched >= fetched + 5; }));
    EXPECT_EQ(observer.Frames(camera), shown);
    // Pausing only holds frames back from the observer; the stream is never stopped, so Resume
    // needs no new start.
    EXPECT_TRUE(sims[0].grabbing);
    camera->Resume();
    EXPECT_TRUE(NewFrames(camera, 2));
}

TEST_F(VisionCamera, StoppingOneCameraLeavesTheOtherDelivering)
{
    OpenFactory(2);
    ASSERT_EQ(factory->StartAll(1), 1);
    ASSERT_TRUE(NewFrames(Camera(0), 1));
    ASSERT_TRUE(NewFrames(Camera(1), 1));
    EXPECT_EQ(GetAcquiringVisionCameras(), 2);
    EXPECT_EQ(Camera(1)->Stop(), 1);
    EXPECT_FALSE(Camera(1)->IsAcquisitionThreadRunning());
    EXPECT_FALSE(sims[1].grabbing);
    EXPECT_TRUE(Camera(0)->IsAcquisitionThreadRunning());
    // Frames counted after the other camera's Stop, so they show that the shared state was left
    // intact for this one.
    EXPECT_TRUE(NewFrames(Camera(0), 5));
    EXPECT_EQ(GetAcquiringVisionCameras(), 1);
}

TEST_F(VisionCamera, CloseRestoresTheMirroredModelsFormatAndDisconnects)
{
    OpenFactory(1);
    CVelCameraVision* camera = Camera(0);
    ASSERT_EQ(factory->StartAll(1), 1);
    factory->StopAll();
    // Cleared after the stop, so the one entry expected below comes from Close alone.
    sims[0].ClearJournal();
    camera->Close();
    EXPECT_EQ(sims[0].Journal(), std::vector<std::string>{"pixelFormat=BayerGB8"});
    EXPECT_FALSE(sims[0].connected);
}

// Stands in for the main frame: answers the snapshot message, and on
// request stops everything from inside its handler.
class SnapshotFrame {
public:
    // The probe window already exists here, as members are built before the constructor body;
    // likewise it is destroyed only after the destructor has unregistered it.
    SnapshotFrame() { SetCameraMainWindow(probe.hwnd); }
    ~SnapshotFrame() { SetCameraMainWindow(nullptr); }
    int snapshots = 0;
    std::function<void()> onSnapshot;
    // Declared last, because its handler uses snapshots and onSnapshot through `this`: they are
    // initialised before the window exists and outlive it.
    qeno_test::MessageWindow probe{[this](UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != CameraSnapshotMessage())
            return false;
        ++snapshots;
        if (onSnapshot)
            onSnapshot();
        *result = 1;
        return true;
    }};
};

// The high word tells which kinds of message are in the queue now; the low word only those added
// since the last call, so it could not be polled this way. Asking does not dispatch the message,
// so the sender stays blocked.
bool SentMessageWaiting() { return (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0; }

TEST_F(VisionCamera, StopServesTheSnapshotTheThreadIsSending)
{
    SnapshotFrame frame;
    OpenFactory(1);
    CVelCameraVision* camera = Camera(0);
    ASSERT_EQ(factory->StartAll(1), 1);
    camera->RequestSnapshot();
    // The thread now sits in the synchronous snapshot message to this thread.
    ASSERT_TRUE(WaitFor(SentMessageWaiting));
    // The stop has to serve sent messages while it waits for the thread. If it merely waited, the
    // thread would wait for the answer and this thread for the thread's end.
    factory->StopAll();
    EXPECT_EQ(frame.snapshots, 1);
    EXPECT_FALSE(camera->IsAcquisitionThreadRunning());
}

TEST_F(VisionCamera, CloseFromTheSnapshotHandlerDeletesNothingStillRunning)
{
    SnapshotFrame frame;
    OpenFactory(1);
    CVelCameraVision* camera = Camera(0);
    ASSERT_EQ(factory->StartAll(1), 1);
    bool threadRanAtClose = false;
    int devicesAtClose = -1;
    frame.onSnapshot = [&] {
        // The thread waits for this handler, so the stop cannot see it end.
        factory->CloseAll();
        // Reached only once CloseAll has returned, while the acquisition thread is still blocked
        // in the message being handled here.
        threadRanAtClose = true;
        devicesAtClose = sims[0].devicesAlive;
    };
    camera->RequestSnapshot();
    ASSERT_TRUE(WaitFor(SentMessageWaiting));
    MSG msg;
    // Dispatches the waiting sent message, so the handler runs inside this call; PM_NOREMOVE
    // together with the filter leaves posted messages alone.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    ASSERT_TRUE(threadRanAtClose);
    // The list is already empty, so TearDown finds no camera to close a second time.
    EXPECT_EQ(factory->GetCameraCount(), 0);
    EXPECT_EQ(devicesAtClose, 1);  // the camera outlived CloseAll's delete
    // Once the handler returned, the thread ends and lets the camera go.
    EXPECT_TRUE(WaitFor([&] { return sims[0].devicesAlive == 0; }));
    EXPECT_FALSE(sims[0].connected);
}

}  // namespace

namespace {

// Through KLSDK itself beside gvcamsim (tools/gvcamsim-netns): discovery,
// the nodes and frames in the pixel format the colour settings chose.
TEST(VisionSdkPeer, CameraRunsThroughTheSdk)
{
    // Skips before any hook is replaced, so there is nothing to restore.
    if (std::getenv("GVCAMSIM_IP") == nullptr)
        GTEST_SKIP() << "runs beside gvcamsim (tools/gvcamsim-netns)";
    CameraFactoryPorts ports = DefaultCameraFactoryPorts();
    ports.readDiskProbe = NoDisk;
    ports.listUsbHardwareIds = NoUsb;
    const CameraFactoryPorts previousPorts = SetCameraFactoryPorts(ports);
    CVisionSystem* previousSystem = SetVisionSystem(nullptr);
    // Declared outside the block, so it outlives the factory that holds its address.
    FrameObserver observer;
    {
        // The block ends the factory's life before the earlier hooks are put back.
        CVelCameraFactory factory;
        factory.SetObserver(&observer);
        ASSERT_GE(factory.OpenAll(), 1);
        auto* camera = static_cast<CVelCameraVision*>(factory.GetCamera(0));
        ASSERT_NE(camera->m_pszName, nullptr);
        EXPECT_EQ(std::wstring(camera->m_pszName).substr(std::wcslen(camera->m_pszName) - 2), L"-0");
        int width = 0, height = 0;
        camera->GetMaxSize(&width, &height);
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        int low = -1, high = -1;
        camera->GetShutterRange(&low, &high);
        EXPECT_LT(low, high);
        // gvcamsim sends 640 x 480 of its larger sensor: only frames of the
        // prepared size reach the camera.
        camera->m_config.ImageW = 640;
        // Written straight into the prepared size, before the first StartAll below, so the frames
        // sent match it.
        camera->m_config.ImageH = 480;

        struct Case {
            int colorful, correction, format;
        } const cases[] = {{0, 0, 2}, {1, 1, 3}, {1, 0, 1}};
        for (const Case& c : cases) {
            // Correction goes first, so that the colour setting after it chooses the pixel format
            // with both values in place. Both setters are refused during acquisition, which is why
            // each round ends with StopAll.
            ASSERT_EQ(camera->SetColorCorrection(c.correction), 1);
            ASSERT_EQ(camera->SetColorful(c.colorful), 1);
            // The observer counts across all rounds, so each one measures from its own start.
            const int before = observer.Frames(camera);
            ASSERT_EQ(factory.StartAll(0), 1) << c.format;
            EXPECT_TRUE(WaitFor([&] { return observer.Frames(camera) >= before + 2; })) << c.format;
            EXPECT_EQ(observer.LastFormat(camera), c.format);
            // Refused even though the value is the one already set.
            EXPECT_EQ(camera->SetColorful(c.colorful), 0);  // locked while acquiring
            factory.StopAll();
            EXPECT_FALSE(camera->IsAcquisitionThreadRunning());
        }
        for (int i = 0; i < factory.GetCameraCount(); ++i) {
            factory.GetCamera(i)->Close();
            factory.GetCamera(i)->Destroy();
        }
        // Same order as in the fixture: the list is emptied once its cameras are destroyed and
        // before the factory goes.
        factory.m_cameras.SetSize(0);
    }
    SetVisionSystem(previousSystem);
    SetCameraFactoryPorts(previousPorts);
}

}  // namespace
