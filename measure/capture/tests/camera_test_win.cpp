// The camera base class and its per-frame routine, driven through a test
// kind whose device halves are scripted, a fake millisecond clock, a window
// in the main frame's place and a recording factory observer.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "measure/capture/CameraShellLink.h"
#include "measure/settings/Configuration.h"
#include "measure/capture/Convertor.h"
#include "Quadrel/Effect.h"
#include "Quadrel/EffectFactory.h"
#include "Quadrel/Pattern.h"
#include "measure/capture/VelCamera.h"
#include "measure/capture/VelCameraFactory.h"
#include "capture_test_util_win.h"
#include "measure/widgets/tests/message_window_win.h"
#include "quiet_factory_observer_win.h"

namespace {

// Atomic because the last test reads the clock from two frame threads. FakeNow is a plain
// function, so the time it answers has to live in a global.
std::atomic<DWORD> g_now{100000};
DWORD FakeNow() { return g_now.load(); }

// A camera kind whose device halves answer what the test says.
class TestCamera : public CVelCamera {
public:
    TestCamera(int width, int height)
    {
        m_nWidth = width;
        m_nHeight = height;
    }
    void SetName(const wchar_t* name) { StoreName(name); }
    int DeviceOpen() override { return openResult; }
    int DeviceStart() override { return 1; }
    int GetSerialNumber(char*) override { return 0; }
    int SetSerialNumber(int) override { return 0; }
    // The mask keeps the write inside the eight slots; index 8 would land in slot 0.
    void SetCrossX(int cross, int value) override { crossX[cross & 7] = value; }
    // With countOnly set the call is counted and answered with 1, and no recorder is made. The
    // thread test uses this to count served requests without writing files.
    int StartRecording() override
    {
        ++startRecordingCalls;
        return countOnly ? 1 : CVelCamera::StartRecording();
    }
    int openResult = 1;
    int countOnly = 0;
    // Atomic because a frame thread raises it while the user-interface thread reads it.
    std::atomic<int> startRecordingCalls{0};
    int crossX[8] = {};
};

// Keeps every frame the factory hands on.
class FrameKeeper : public QuietFactoryObserver {
public:
    // A missing title is stored as an empty string, so hasTitle is what tells the two apart. The
    // data pointer is kept without its pixels: it serves for comparing addresses, and its contents
    // may have changed by the time a test looks.
    struct Frame {
        CVelCamera* camera;
        void* data;
        std::wstring title;
        bool hasTitle;
        int format;
    };
    void OnFrame(CVelCamera* camera, void* data, const wchar_t* title, int format) override
    {
        // The vector has no lock, so the test with two frame threads turns keeping off before they
        // start.
        if (!keep)
            return;
        frames.push_back({camera, data, title ? title : L"", title != nullptr, format});
    }
    void OnEffectAdded(CVelEffectEntry* entry) override { added.push_back(entry); }
    void OnEffectRemoved(CVelEffectEntry* entry) override { removed.push_back(entry); }
    bool keep = true;
    std::vector<Frame> frames;
    std::vector<CVelEffectEntry*> added, removed;
};

// Stands in for the main frame: answers the registered snapshot message.
class SnapshotWindow {
public:
    // The first pixel is copied while the message is handled, because the buffer behind the
    // pointer can hold another picture later.
    struct Snap {
        CVelCamera* camera;
        void* pixels;
        int flag;
        uint32_t firstPixel;
    };
    SnapshotWindow() { SetCameraMainWindow(probe.hwnd); }
    ~SnapshotWindow() { SetCameraMainWindow(nullptr); }
    size_t Count()
    {
        EnterCriticalSection(&lock);
        size_t n = snaps.size();
        LeaveCriticalSection(&lock);
        return n;
    }
    // Counts one camera's snapshots under the lock, as the frame threads call this while the
    // window's handler may be adding an entry.
    size_t CountFor(CVelCamera* camera)
    {
        EnterCriticalSection(&lock);
        size_t n = 0;
        for (const Snap& s : snaps)
            n += s.camera == camera;
        LeaveCriticalSection(&lock);
        return n;
    }
    CRITICAL_SECTION lock;
    std::vector<Snap> snaps;
    // Members are built in the order they are declared. This one makes the critical section ready
    // before the window below exists, since the window's handler enters it.
    struct Init {
        explicit Init(CRITICAL_SECTION* cs) { InitializeCriticalSection(cs); }
    } init{&lock};
    // Handles the snapshot message and answers false to the rest. The record arrives as a pointer
    // in lParam, the snapshot's flag in wParam; a record without pixels gives a first pixel of 0
    // instead of a read through null.
    qeno_test::MessageWindow probe{[this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
        if (message != CameraSnapshotMessage())
            return false;
        auto* record = reinterpret_cast<CameraSnapshotRecord*>(lParam);
        uint32_t first = 0;
        if (record->pixels != nullptr)
            std::memcpy(&first, record->pixels, 4);
        EnterCriticalSection(&lock);
        snaps.push_back({record->camera, record->pixels, static_cast<int>(wParam), first});
        LeaveCriticalSection(&lock);
        *result = 1;
        return true;
    }};
};

// Adds `delta` to every byte; checks that the state lock is not held.
class AddEffect final : public Quadrel::CEffect {
public:
    explicit AddEffect(int delta, CVelCamera* watched = nullptr) : m_delta(delta), m_watched(watched) {}
    // Bit 0 of the flags asks for the memory to be freed as well. The count goes up either way,
    // and it is static so that it can still be read once the object is gone.
    void* DeletingDestructor(unsigned int flags) override
    {
        ++destroyed;
        if (flags & 1)
            delete this;
        return this;
    }
    HRESULT GetName(wchar_t*, unsigned int, int) override { return E_NOTIMPL; }
    HRESULT GetGUID(GUID*) override { return E_NOTIMPL; }
    int ReservedA() override { return 0; }
    HRESULT SaveSettings(HKEY) override { return S_OK; }
    HRESULT LoadSettings(HKEY) override { return S_OK; }
    HRESULT HasOptions(int* out) override
    {
        *out = 0;
        return S_OK;
    }
    HRESULT ReservedB(int) override { return S_OK; }
    HRESULT ReservedC(int*) override { return S_OK; }
    HRESULT GetThreshold(int*) override { return E_NOTIMPL; }
    HRESULT SetThreshold(int) override { return S_OK; }
    HRESULT Initialize() override { return S_OK; }
    HRESULT Uninitialize() override { return S_OK; }
    HRESULT Process(Quadrel::CImage* destination, const Quadrel::CImage* source, int, int) override
    {
        ++calls;
        // OwningThread holds the id of the thread that owns the critical section, although its
        // type is a handle. If it equals the current id, this thread entered the effect with the
        // state lock held. Another thread's id there is no match, so its use of the lock isn't
        // counted.
        if (m_watched != nullptr && reinterpret_cast<DWORD_PTR>(m_watched->m_csState.OwningThread) ==
                                        static_cast<DWORD_PTR>(GetCurrentThreadId()))
            ++bothLocks;
        // Walks whole rows by pitch, so padding bytes are changed too, and it relies on a positive
        // pitch. Sums are cut to a byte: 255 + 1 gives 0.
        const size_t bytes = static_cast<size_t>(source->GetPitch()) * source->GetHeight();
        for (size_t i = 0; i < bytes; ++i)
            destination->GetBits()[i] = static_cast<uint8_t>(source->GetBits()[i] + m_delta);
        return S_OK;
    }
    int m_delta;
    CVelCamera* m_watched;
    static std::atomic<int> destroyed;
    std::atomic<int> calls{0};
    std::atomic<int> bothLocks{0};
};
std::atomic<int> AddEffect::destroyed{0};

// A pattern object that counts its runs by kind; checks that the effect
// lock is not held.
class CountingPattern final : public Quadrel::CPattern {
public:
    void* DeletingDestructor(unsigned int flags) override
    {
        ++destroyed;
        if (flags & 1)
            delete this;
        return this;
    }
    // Notes the mode of the run, then looks at the effect lock where AddEffect looks at the state
    // lock. Between them they show that neither callback runs inside the other side's lock.
    HRESULT Process(Quadrel::CImage*, int mode, int, int) override
    {
        kinds.push_back(mode);
        if (watched != nullptr && reinterpret_cast<DWORD_PTR>(watched->m_csEffect.OwningThread) ==
                                      static_cast<DWORD_PTR>(GetCurrentThreadId()))
            ++bothLocks;
        return S_OK;
    }
    HRESULT ReservedA() override { return S_OK; }
    HRESULT ReservedB() override { return S_OK; }
    HRESULT ReservedC() override { return S_OK; }
    HRESULT SaveSettings(HKEY) override { return S_OK; }
    // Counts calls and reads nothing from the key, so a test may pass a null key or one that holds
    // no pattern settings.
    HRESULT LoadSettings(HKEY) override
    {
        ++loads;
        return S_OK;
    }
    HRESULT ReservedD() override { return S_OK; }
    HRESULT SetMainWindow(HWND) override { return S_OK; }
    HRESULT Initialize() override { return S_OK; }
    HRESULT Uninitialize() override { return S_OK; }
    std::vector<int> kinds;
    int loads = 0;
    int bothLocks = 0;
    CVelCamera* watched = nullptr;
    static int created;
    static int destroyed;
};
int CountingPattern::created = 0;
int CountingPattern::destroyed = 0;

// A recorder that only keeps what it is handed.
class KeepingRecorder : public CConvertor {
public:
    // Copies the first pixel at once but keeps the picture as a bare pointer, which tests compare
    // with the address that snapshots and the live view were given. A null picture is noted as 0.
    int Write(const uint8_t* pixels, int stride, int64_t timeMs) override
    {
        writes.push_back({pixels, stride, timeMs, pixels ? *reinterpret_cast<const uint32_t*>(pixels) : 0u});
        return 1;
    }
    CSablonImage* GetRawImage() override { return nullptr; }
    int Start() override { return 1; }
    int Stop() override { return 1; }
    struct W {
        const uint8_t* pixels;
        int stride;
        int64_t time;
        uint32_t first;
    };
    std::vector<W> writes;
};

}  // namespace

// The pattern tests build their bridge on this program's own module handle, so the pattern comes
// from this export. It stands outside the unnamed namespace because an exported function needs
// external linkage, and extern "C" keeps its name free of C++ decoration.
extern "C" __declspec(dllexport) Quadrel::CPattern* __cdecl CreatePattern()
{
    ++CountingPattern::created;
    return new CountingPattern;
}

namespace {

class CameraTest : public ::testing::Test {
protected:
    // Gives each test a fresh configuration and the same starting time. The factory has to be in
    // the playing state, as a paused one hands no frames to the observer.
    void SetUp() override
    {
        SetCameraClock(FakeNow);
        g_now = 100000;
        config = new CConfiguration;
        g_pConfiguration = config;
        factory.m_pObserver = &observer;
        factory.m_nState = CameraFactoryPlaying;
    }
    void TearDown() override
    {
        // The global pointer is cleared before the object goes, so it never points at a deleted
        // configuration. The cameras are locals of the test bodies and are already gone by now.
        g_pConfiguration = nullptr;
        delete config;
        SetCameraClock(nullptr);
    }
    // Links the camera to the fixture's factory, which is the way its frames reach the observer.
    // The default 8 by 4 picture takes 128 bytes at 32 bits a pixel.
    std::unique_ptr<TestCamera> MakeCamera(int width = 8, int height = 4, const wchar_t* name = L"Voz-0")
    {
        auto camera = std::make_unique<TestCamera>(width, height);
        camera->SetName(name);
        camera->m_pOwner = &factory;
        return camera;
    }
    CConfiguration* config = nullptr;
    CVelCameraFactory factory;
    FrameKeeper observer;
};

TEST_F(CameraTest, LifeCycleNeedsASuccessfulOpen)
{
    auto camera = MakeCamera();
    // With the device refusing to open, the later life cycle calls all answer 0, and the same
    // camera can still be opened afterwards.
    camera->openResult = 0;
    EXPECT_EQ(camera->Open(), 0);
    EXPECT_EQ(camera->m_bOpened, 0);
    EXPECT_EQ(camera->Prepare(), 0);
    EXPECT_EQ(camera->Start(), 0);
    EXPECT_EQ(camera->Pause(), 0);
    EXPECT_EQ(camera->Resume(), 0);
    EXPECT_EQ(camera->Stop(), 0);

    // Set before the successful Open, which is what carries the cross positions and their
    // visibility from the configuration into the camera.
    config->m_nCrossX[3] = 77;
    config->m_nCrossShow[5] = 1;
    camera->openResult = 1;
    ASSERT_EQ(camera->Open(), 1);
    EXPECT_EQ(camera->crossX[3], 77);
    int show = 0;
    camera->GetCrossShow(5, &show);
    EXPECT_EQ(show, 1);
    // The answer is the index itself, 16, and not a success value.
    EXPECT_EQ(camera->SetCrossShow(16, 1), 16);  // above 15: ignored
    EXPECT_EQ(camera->Prepare(), 1);
    EXPECT_EQ(camera->Start(), 1);
    EXPECT_EQ(camera->Pause(), 1);
    EXPECT_EQ(camera->Resume(), 1);
    EXPECT_EQ(camera->Stop(), 1);
    camera->Close();
    EXPECT_EQ(camera->m_bOpened, 0);
}

TEST_F(CameraTest, SettingsDefaultsAndSwitches)
{
    auto camera = MakeCamera();
    EXPECT_EQ(camera->GetGamma(), 120);
    EXPECT_EQ(camera->GetRed(), 128);
    EXPECT_EQ(camera->GetTimeout(), 3000);
    EXPECT_EQ(camera->GetEnablePreview(), 1);
    EXPECT_EQ(camera->SetSaturation(40), 0);
    EXPECT_EQ(camera->GetSaturation(), 40);
    camera->SetImageRect(1, 2, 3, 4);
    EXPECT_EQ(camera->m_config.ImageH, 4);
    EXPECT_EQ(camera->IsEffectChainOn(), 1);
    EXPECT_EQ(camera->SetEffectChainOn(0), 1);
    EXPECT_EQ(camera->IsEffectChainOn(), 0);
    EXPECT_EQ(camera->GetDotFilterThreshold(), 15);
    // Starting from -1 makes the check fail if the call leaves max untouched.
    int min = -1, max = -1;
    camera->GetShutterRange(&min, &max);
    EXPECT_EQ(max, 1200);
}

TEST_F(CameraTest, FramesPerSecondAndTitleOncePerSecond)
{
    auto camera = MakeCamera();
    ASSERT_EQ(camera->Open(), 1);
    camera->Start();
    std::vector<uint8_t> frame(8 * 4 * 4, 0);
    // 999 ms after Start is one short of the window, so the first frame comes without a title. The
    // next millisecond closes the window with two frames counted.
    g_now += 999;
    camera->OnFrame(frame.data(), 0);
    g_now += 1;
    camera->OnFrame(frame.data(), 0);
    ASSERT_EQ(observer.frames.size(), 2u);
    EXPECT_FALSE(observer.frames[0].hasTitle);
    EXPECT_TRUE(observer.frames[1].hasTitle);
    EXPECT_EQ(observer.frames[1].title, L"Voz-0-2.00 - 00:00:01");
    EXPECT_EQ(observer.frames[1].data, frame.data());
    EXPECT_EQ(camera->m_clock.frameCount, 2u);
    // Paused factories show nothing.
    factory.m_nState = CameraFactoryPaused;
    camera->OnFrame(frame.data(), 0);
    EXPECT_EQ(observer.frames.size(), 2u);
    camera->Stop();
    EXPECT_EQ(camera->m_clock.frameCount, 0u);
}

TEST_F(CameraTest, SnapshotRequestServedOnceAndTriggerMode)
{
    SnapshotWindow main;
    auto camera = MakeCamera();
    ASSERT_EQ(camera->Open(), 1);
    camera->Start();
    std::vector<uint8_t> frame(8 * 4 * 4, 7);
    // A request is a flag and not a queue: two calls before a frame give one snapshot, and the
    // second frame gives none.
    camera->RequestSnapshot();
    camera->RequestSnapshot();
    camera->OnFrame(frame.data(), 0);
    camera->OnFrame(frame.data(), 0);
    // The list is read without its lock here because the frames run on this same thread.
    ASSERT_EQ(main.snaps.size(), 1u);
    EXPECT_EQ(main.snaps[0].camera, camera.get());
    EXPECT_EQ(main.snaps[0].pixels, frame.data());
    EXPECT_EQ(main.snaps[0].flag, 0);

    camera->SetTriggerMode(1);
    camera->SetTriggerSave(1);
    camera->SetAutoSnap(1);
    // Each triggered frame brings a snapshot with flag 1. Automatic snapshots are on as well but
    // add nothing in trigger mode, so the count goes from 1 to 4.
    for (int i = 0; i < 3; ++i)
        camera->OnFrame(frame.data(), 0);
    ASSERT_EQ(main.snaps.size(), 4u);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(main.snaps[i].flag, 1);
    camera->SetTriggerSave(0);
    camera->OnFrame(frame.data(), 0);
    // The entry before this had flag 1, so a 0 at the end also proves that a new snapshot was
    // taken: trigger mode still snaps when saving is off.
    EXPECT_EQ(main.snaps.back().flag, 0);
}

TEST_F(CameraTest, AutoSnapAtOnceThenEveryInterval)
{
    SnapshotWindow main;
    auto camera = MakeCamera();
    ASSERT_EQ(camera->Open(), 1);
    camera->Start();
    std::vector<uint8_t> frame(8 * 4 * 4, 0);
    camera->SetAutoSnapInterval(3000);
    camera->SetAutoSnap(1);
    std::vector<int> snapped;
    // 300 frames at 40 ms cover 12 s. The first snaps at once, then one falls due every 75 frames:
    // 0, 75, 150 and 225. The next would be frame 300, just past the end.
    for (int i = 0; i < 300; ++i) {
        const size_t before = main.Count();
        camera->OnFrame(frame.data(), 0);
        if (main.Count() != before)
            snapped.push_back(i);
        g_now += 40;  // 25 frames a second
    }
    ASSERT_EQ(snapped.size(), 4u);
    EXPECT_EQ(snapped[0], 0);
    EXPECT_EQ(snapped[1], 75);
    EXPECT_EQ(snapped[3], 225);

    // Half a second after the machine started the clock is below the
    // interval; switching on still snaps the next frame.
    g_now = 500;
    camera->Start();
    camera->SetAutoSnap(1);
    const size_t before = main.Count();
    camera->OnFrame(frame.data(), 0);
    EXPECT_EQ(main.Count(), before + 1);
}

TEST_F(CameraTest, EffectChainPingPong)
{
    auto camera = MakeCamera(4, 2);
    ASSERT_EQ(camera->Open(), 1);
    camera->Start();
    AddEffect::destroyed = 0;
    std::vector<uint8_t> frame(4 * 2 * 4, 10);
    camera->AddEffect(new AddEffect(1), nullptr);
    camera->AddEffect(new AddEffect(2), nullptr);
    EXPECT_EQ(observer.added.size(), 2u);
    // Two effects end back in the frame: 10 + 1 = 11 goes to the work image, then 11 + 2 = 13 to
    // the buffer that was passed in.
    camera->OnFrame(frame.data(), 0);
    EXPECT_EQ(camera->GetCurrentImage(), &camera->m_imgFrame);
    EXPECT_EQ(frame[0], 13);  // the driver's buffer holds the result
    EXPECT_EQ(observer.frames.back().data, frame.data());
    EXPECT_EQ(observer.frames.back().format, 0);

    camera->AddEffect(new AddEffect(4), nullptr);
    // The last run changed the buffer in place, so it is set back to 10. The size is the same, so
    // its address stays as it was.
    frame.assign(frame.size(), 10);
    camera->OnFrame(frame.data(), 0);
    EXPECT_EQ(camera->GetCurrentImage(), &camera->m_imgWork);
    // A third effect makes the count odd, so the result stays in the work image: 10 + 1 + 2 + 4 =
    // 17.
    EXPECT_EQ(camera->m_imgWork.GetBits()[0], 17);
    // The live view gets the processed picture, as snapshots and recordings do.
    EXPECT_EQ(observer.frames.back().data, camera->m_imgWork.GetBits());
    EXPECT_EQ(observer.frames.back().format, 0);

    // With the chain off the effects stay attached but don't run, and the observer gets the raw
    // buffer again.
    camera->SetEffectChainOn(0);
    frame.assign(frame.size(), 10);
    camera->OnFrame(frame.data(), 0);
    EXPECT_EQ(frame[0], 10);
    EXPECT_EQ(observer.frames.back().data, frame.data());
    camera->Close();
    EXPECT_EQ(AddEffect::destroyed, 0);  // without a bridge nothing is destroyed
}

TEST_F(CameraTest, RemoveMarkedEffectsKeepsUnmarked)
{
    auto camera = MakeCamera();
    Quadrel::CPlugIn plugIn(L"none", GetModuleHandleW(nullptr));
    Quadrel::CEffectBridge bridge(&plugIn, L"Add", GUID{});
    AddEffect::destroyed = 0;
    AddEffect* first = new AddEffect(1);
    camera->AddEffect(first, &bridge);
    camera->AddEffect(new AddEffect(2), &bridge);
    // Marking alone removes nothing; the entry goes when RemoveMarkedEffects runs. With two
    // entries the valid indices are 0 and 1, so 2 and -1 answer null.
    camera->GetEffect(1)->remove = 1;
    EXPECT_EQ(camera->GetEffect(2), nullptr);
    EXPECT_EQ(camera->GetEffect(-1), nullptr);
    camera->RemoveMarkedEffects();
    EXPECT_EQ(observer.removed.size(), 1u);
    ASSERT_EQ(camera->GetEffectCount(), 1);
    // The unmarked effect keeps its object and its place; the count of 1 below is the marked one
    // alone.
    EXPECT_EQ(camera->GetEffect(0)->instance, first);
    EXPECT_EQ(AddEffect::destroyed, 1);
    // Close destroys the remaining effect. It has to come before the end of the test, because the
    // bridge and the plug-in were declared after the camera and so are destroyed before it.
    camera->Close();
    EXPECT_EQ(AddEffect::destroyed, 2);
    EXPECT_EQ(camera->GetEffectCount(), 0);
    // The handle belongs to the running program and was not loaded by the plug-in, so it is taken
    // out before the plug-in's destructor runs.
    plugIn.m_hModule = nullptr;
}

TEST_F(CameraTest, PatternAttachAndModes)
{
    SnapshotWindow main;
    auto camera = MakeCamera();
    ASSERT_EQ(camera->Open(), 1);
    Quadrel::CPatternBridge bridge(GetModuleHandleW(nullptr), L"none", L"Count", GUID{});
    CountingPattern::created = 0;
    HKEY settings = HKEY_CURRENT_USER;
    camera->SetPattern(&bridge, settings);
    Quadrel::CPattern* pattern = camera->GetPatternInstance();
    ASSERT_NE(pattern, nullptr);
    // Attaching the same bridge again keeps the instance: nothing new is created and the settings
    // are loaded a single time.
    camera->SetPattern(&bridge, settings);
    EXPECT_EQ(camera->GetPatternInstance(), pattern);
    EXPECT_EQ(CountingPattern::created, 1);
    auto* counting = static_cast<CountingPattern*>(pattern);
    EXPECT_EQ(counting->loads, 1);

    // 50 frames 40 ms apart with a pattern interval of 1000 ms and one snapshot.
    const int modes[] = {1, 2, 0, 3};
    for (int mode : modes) {
        // The same pattern object serves all four modes, so its notes from the mode before have to
        // be dropped.
        counting->kinds.clear();
        camera->SetPatternEnabled(1);
        camera->SetPatternMode(mode);
        camera->SetPatternInterval(1000);
        camera->Start();
        std::vector<uint8_t> frame(8 * 4 * 4, 0);
        for (int i = 0; i < 50; ++i) {
            g_now += 40;
            if (i == 20)
                camera->RequestSnapshot();
            camera->OnFrame(frame.data(), 0);
        }
        // Mode 1 runs once, with the snapshot on frame 20, and mode 2 on all 50 frames. Modes 0
        // and 3 go by the interval: 50 frames at 40 ms are 2000 ms, so two runs, and the snapshot
        // adds none.
        std::vector<int> expected;
        if (mode == 1)
            expected = {1};
        else if (mode == 2)
            expected.assign(50, 2);
        else
            expected.assign(2, mode);
        EXPECT_EQ(counting->kinds, expected) << mode;
        camera->Stop();
    }
    // Closes the camera while the bridge still exists, since the bridge is destroyed first at the
    // end of the test; the camera must not keep a pointer to it.
    camera->Close();
    EXPECT_EQ(camera->GetPatternBridge(), nullptr);
    bridge.m_hModule = nullptr;
}

TEST_F(CameraTest, RecordedAndSnappedFrameConvertedOnce)
{
    SnapshotWindow main;
    auto camera = MakeCamera(4, 2);
    ASSERT_EQ(camera->Open(), 1);
    camera->Start();
    auto* recorder = static_cast<KeepingRecorder*>(nullptr);
    recorder = new KeepingRecorder;
    camera->m_pRecorder = recorder;
    // One byte a pixel, so the 4 by 2 picture is 8 bytes here and has to be converted before a
    // recorder or a snapshot can use it.
    std::vector<uint8_t> grey(4 * 2, 0x40);
    camera->RequestSnapshot();
    camera->OnFrame(grey.data(), 2);
    ASSERT_EQ(recorder->writes.size(), 1u);
    ASSERT_EQ(main.snaps.size(), 1u);
    // The same address in both places means the two share one converted picture. Its stride is 4
    // pixels of 4 bytes, 16.
    EXPECT_EQ(recorder->writes[0].pixels, main.snaps[0].pixels);
    EXPECT_EQ(recorder->writes[0].stride, 16);
    // The mask leaves out the top byte, so the test sets no rule for it. Grey 0x40 becomes 0x40 in
    // all three colours.
    EXPECT_EQ(recorder->writes[0].first & 0x00FFFFFFu, 0x404040u);
    EXPECT_EQ(main.snaps[0].firstPixel & 0x00FFFFFFu, 0x404040u);
    // The live view gets the converted pixels, not the raw frame again.
    EXPECT_EQ(observer.frames.back().data, main.snaps[0].pixels);
    EXPECT_EQ(observer.frames.back().format, 0);
    // The camera owns the recorder it was given.
}

// While recording, each narrow frame is converted once, for the recorder and
// the live view together, and the view shows what it would have converted.
TEST_F(CameraTest, RecordingConvertsEachFrameOnce)
{
    struct Case {
        int format;
        int bytesPerPixel;
    };
    const Case cases[] = {{Quadrel::kFrameBayerRGGB, 1},
                          {Quadrel::kFrameGray8, 1},
                          {Quadrel::kFrameUYVY, 2},
                          {Quadrel::kFrameBayerGBRG, 1}};
    const int width = 16, height = 8;
    for (const Case& c : cases) {
        auto camera = MakeCamera(width, height);
        ASSERT_EQ(camera->Open(), 1);
        camera->Start();
        auto* recorder = new KeepingRecorder;
        camera->m_pRecorder = recorder;
        std::vector<uint8_t> raw(static_cast<size_t>(width * height * c.bytesPerPixel));
        // The bytes run 11, 48, 85 and so on, wrapping at 256. As 37 is odd, no value repeats
        // within 256 bytes, so a mixed-up colour order or a shifted row shows in the comparison.
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = static_cast<uint8_t>(i * 37 + 11);
        // The expected picture comes from the image class converting the same raw bytes by itself.
        Quadrel::CImage reference;
        reference.Attach(width, height, width * 4, raw.data());
        reference.ConvertToRGB32(c.format);
        // The conversion must have gone to a buffer of its own; had it written into raw, the
        // camera below would be fed different bytes.
        ASSERT_NE(reference.GetBits(), raw.data());
        for (size_t frame = 1; frame <= 3; ++frame) {
            camera->OnFrame(raw.data(), c.format);
            ASSERT_EQ(recorder->writes.size(), frame) << c.format;
            const FrameKeeper::Frame& shown = observer.frames.back();
            // The camera converts for the recorder; the view converts what
            // still comes in a narrow format.
            const int conversions =
                (recorder->writes.back().pixels != raw.data() ? 1 : 0) + (shown.format != 0 ? 1 : 0);
            EXPECT_EQ(conversions, 1) << c.format;
            EXPECT_EQ(shown.data, recorder->writes.back().pixels) << c.format;
            EXPECT_EQ(std::memcmp(shown.data, reference.GetBits(), static_cast<size_t>(width * height * 4)), 0)
                << c.format;
        }
        camera->Close();
    }
}

// A frame buffer that ends at an inaccessible page, so any byte read or
// written past its end faults.
class GuardedFrame {
public:
    // Rounds the size up to whole pages and adds one more, which is then made inaccessible. For
    // 2048 bytes that is 8192 in total with the data at offset 2048, so its last byte touches the
    // closed page. Bytes before the data aren't guarded unless the size fills whole pages.
    explicit GuardedFrame(size_t bytes) : m_bytes(bytes)
    {
        const size_t page = 4096;
        m_total = (bytes + page - 1) / page * page + page;
        m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, m_total, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(m_base + m_total - page, page, PAGE_NOACCESS, &old);
        data = m_base + (m_total - page - bytes);
    }
    // MEM_RELEASE requires a size of 0 and the address that VirtualAlloc returned, which is why
    // the base is kept beside data.
    ~GuardedFrame() { VirtualFree(m_base, 0, MEM_RELEASE); }
    uint8_t* data;

private:
    size_t m_bytes, m_total;
    uint8_t* m_base;
};

TEST_F(CameraTest, NarrowFramesConvertedBeforeEffectsAndDeadPixels)
{
    struct Case {
        int format;
        int bytesPerPixel;
    };
    const Case cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 1}};
    for (const Case& c : cases) {
        auto camera = MakeCamera(64, 32);
        ASSERT_EQ(camera->Open(), 1);
        camera->Start();
        camera->SetDeadPixelRemoval(1);
        camera->AddEffect(new AddEffect(1), nullptr);
        // The raw frame has 2048 or 4096 bytes while the 32-bit picture needs 8192. An effect or
        // the dead pixel step working on the raw frame as if it were 32-bit would run into the
        // closed page and fault.
        GuardedFrame frame(64 * 32 * c.bytesPerPixel);
        std::memset(frame.data, 0x80, 64 * 32 * c.bytesPerPixel);
        camera->OnFrame(frame.data, c.format);
        ASSERT_FALSE(observer.frames.empty());
        EXPECT_EQ(observer.frames.back().format, 0) << c.format;
        // One effect is an odd count, so the converted and processed picture ends in the work
        // image.
        EXPECT_EQ(observer.frames.back().data, camera->m_imgWork.GetBits()) << c.format;
        camera->Close();
    }
}

TEST_F(CameraTest, StartRecordingRefusals)
{
    auto camera = MakeCamera();
    // A running recording is kept.
    auto* running = new KeepingRecorder;
    camera->m_pRecorder = running;
    // The qualified name calls the base class directly, past the override that counts calls.
    EXPECT_EQ(camera->CVelCamera::StartRecording(), 0);
    EXPECT_EQ(camera->m_pRecorder, running);
    // DetachRecorder hands the recorder to the caller, who has to release it, and leaves the
    // camera with none. The next checks need that, as a running recorder would refuse them for
    // another reason.
    CConvertor::Release(camera->DetachRecorder());

    // No video folder: no path, no recorder.
    EXPECT_EQ(config->m_pszVideoDir, nullptr);
    EXPECT_EQ(camera->CVelCamera::StartRecording(), 0);
    EXPECT_EQ(camera->m_pRecorder, nullptr);
    EXPECT_EQ(camera->MakeRecordingPath(), nullptr);

    // Unknown frame size.
    auto sizeless = MakeCamera(0, 0);
    EXPECT_EQ(sizeless->CVelCamera::StartRecording(), 0);
}

TEST_F(CameraTest, RecorderSettingsFromConfiguration)
{
    auto camera = MakeCamera(8, 4);
    struct Case {
        int duration;
        int64_t ms;
    };
    // The duration is set in seconds and kept in milliseconds, held between 2 and 60 seconds: 1
    // becomes 2000 and 100 becomes 60000.
    const Case cases[] = {{0, 2000}, {1, 2000}, {10, 10000}, {100, 60000}};
    for (const Case& c : cases) {
        config->m_nDuration = c.duration;
        config->m_nRecordTimerCl = 0x00112233;
        config->m_nHighSpeedRecord = 1;
        auto* recorder = new KeepingRecorder;
        camera->m_pRecorder = recorder;
        EXPECT_EQ(camera->ConfigureRecorder(), 1);
        EXPECT_EQ(recorder->m_nDuration, c.ms) << c.duration;
        // High speed recording is on in the configuration, and the recorder's live mode is then
        // off.
        EXPECT_EQ(recorder->m_bLiveMode, 0);
        EXPECT_EQ(recorder->m_nWidth, 8);
        EXPECT_EQ(recorder->m_nBits, 32);
        CConvertor::Release(camera->DetachRecorder());
    }
    // The last recorder was detached in the loop, so there is nothing to configure and the answer
    // is 0.
    EXPECT_EQ(camera->ConfigureRecorder(), 0);
}

TEST_F(CameraTest, RecordingPathInVideoFolderWithSafeName)
{
    config->m_pszVideoDir = new wchar_t[16];
    std::wcscpy(config->m_pszVideoDir, L"C:\\Videos");
    auto camera = MakeCamera(8, 4, L"USB Camera: ..\\Front");
    wchar_t* path = camera->MakeRecordingPath();
    ASSERT_NE(path, nullptr);
    const std::wstring text = path;
    // The caller owns the returned path and frees it with delete[], so the text is copied first.
    delete[] path;
    // Searching backwards from position 0 can match at the start alone, which makes this a test of
    // the prefix. The colon becomes one underscore, the two dots and the backslash three more.
    EXPECT_EQ(text.rfind(L"C:\\Videos\\USB Camera_ ___Front-", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 4), L".avi");
    EXPECT_EQ(text.find(L".."), std::wstring::npos);
    // The display name stays as the factory gave it.
    EXPECT_STREQ(camera->m_pszName, L"USB Camera: ..\\Front");
}

// A live recording from the request to the file: the next frame starts it
// in the video folder, the frames that follow go into it.
TEST_F(CameraTest, RecordingRequestServedByTheNextFrame)
{
    ComInit com;
    MessageLog messages;
    // A throwaway file name is asked for and cut at its last separator, which leaves the output
    // folder without a trailing backslash.
    std::wstring folder = OutputPath(L"x");
    folder.resize(folder.find_last_of(L"\\/"));
    config->m_pszVideoDir = new wchar_t[folder.size() + 1];
    std::wcscpy(config->m_pszVideoDir, folder.c_str());
    config->m_nMovieFormat = 0;
    config->m_nShowRecordTimer = 0;
    auto camera = MakeCamera(30, 20, L"Voz-0");
    ASSERT_EQ(camera->Open(), 1);
    camera->Start();
    camera->RequestStartRecording(1);
    EXPECT_EQ(camera->IsStartRecordingRequested(), 1);
    for (int i = 0; i < 5; ++i) {
        // Each frame is filled with its own value, 60 to 64, so the first picture in the file can
        // be recognised.
        std::vector<uint8_t> frame(30 * 20 * 4, static_cast<uint8_t>(60 + i));
        g_now += 40;
        camera->OnFrame(frame.data(), 0);
        // The request is served inside this OnFrame call, and the same frame is already recorded:
        // five frames sent give five in the file.
        if (i == 0) {
            ASSERT_NE(camera->GetRecorder(), nullptr);
            EXPECT_EQ(camera->IsStartRecordingRequested(), 0);
        }
    }
    EXPECT_EQ(camera->StartRecording(), 0);  // one recording at a time
    CConvertor* recorder = camera->DetachRecorder();
    ASSERT_NE(recorder, nullptr);
    // The name is copied while the recorder still exists, because it is released before the file
    // is read.
    const std::wstring path = recorder->m_pFileName;
    EXPECT_EQ(path.rfind(folder + L"\\Voz-0-", 0), 0u) << path;
    EXPECT_EQ(recorder->m_nMovieFormat, 0);
    // Stop comes before the file is opened for reading, since the last frame is written at that
    // point.
    EXPECT_EQ(recorder->Stop(), 1);
    CConvertor::Release(recorder);
    AviContents avi;
    ASSERT_TRUE(ReadAvi(path, &avi));
    ASSERT_EQ(avi.frames.size(), 5u);  // the last one written when the recording stops
    EXPECT_EQ(avi.frames[0][0], 60);
    EXPECT_TRUE(MessageLog::Texts().empty());
    DeleteFileW(path.c_str());
}

TEST_F(CameraTest, LongNameGivesBoundedTitle)
{
    std::wstring name(250, L'x');
    auto camera = MakeCamera(8, 4, name.c_str());
    ASSERT_EQ(camera->Open(), 1);
    camera->Start();
    std::vector<uint8_t> frame(8 * 4 * 4, 0);
    // A single frame exactly one second after Start is enough to bring a title.
    g_now += 1000;
    camera->OnFrame(frame.data(), 0);
    ASSERT_TRUE(observer.frames.back().hasTitle);
    EXPECT_EQ(observer.frames.back().title.size(), 63u);
    EXPECT_EQ(camera->m_clock.title[63], 0);
}

// Written by python3 before the tests run (see CMakeLists.txt).
TEST_F(CameraTest, DeadPixelMapAppliesOnlyToItsFrameSize)
{
#ifdef CAMERA_TEST_PROGRAM_DIR
    const wchar_t* folder = CAMERA_TEST_PROGRAM_DIR;
#else
    const wchar_t* folder = nullptr;
#endif
    // The map is made outside this program, so without its folder or its file the test is skipped
    // and doesn't fail.
    if (folder == nullptr)
        GTEST_SKIP();
    std::wstring map = std::wstring(folder) + L"\\removepixels.bin";
    if (GetFileAttributesW(map.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no map";
    config->m_pszProgramDir = new wchar_t[std::wcslen(folder) + 1];
    std::wcscpy(config->m_pszProgramDir, folder);
    // The map (8 x 4) copies pixel (1, 0) over (2, 1).
    for (int width : {8, 16}) {
        auto camera = MakeCamera(width, 4);
        ASSERT_EQ(camera->Open(), 1);
        camera->Start();
        camera->SetDeadPixelRemoval(1);
        // Pixels are whole 32-bit values here, so (1, 0) is index 1 and (2, 1) is index width + 2,
        // which is 10 for the width of 8.
        std::vector<uint32_t> frame(width * 4, 0x11111111u);
        frame[1] = 0xAABBCCDDu;
        camera->OnFrame(frame.data(), 0);
        // At width 8 the marked pixel has been copied over its neighbour below. At width 16 the
        // map doesn't fit the frame and the pixel keeps its fill value.
        EXPECT_EQ(frame[width + 2], width == 8 ? 0xAABBCCDDu : 0x11111111u) << width;
    }
}

TEST_F(CameraTest, TwoFrameThreadsAndTheUserInterfaceThread)
{
    SnapshotWindow main;
    // Both frame threads reach the same observer, whose vector has no lock.
    observer.keep = false;
    TestCamera* cameras[2];
    std::unique_ptr<TestCamera> owned[2] = {MakeCamera(8, 4, L"A"), MakeCamera(8, 4, L"B")};
    AddEffect* effects[2];
    CountingPattern* patterns[2];
    Quadrel::CPatternBridge bridge(GetModuleHandleW(nullptr), L"none", L"Count", GUID{});
    for (int i = 0; i < 2; ++i) {
        cameras[i] = owned[i].get();
        cameras[i]->countOnly = 1;
        ASSERT_EQ(cameras[i]->Open(), 1);
        cameras[i]->Start();
        effects[i] = new AddEffect(1, cameras[i]);
        cameras[i]->AddEffect(effects[i], nullptr);
        // Declared after the cameras, the bridge is destroyed before them, so both cameras are
        // closed before the test ends.
        cameras[i]->SetPattern(&bridge, nullptr);
        patterns[i] = static_cast<CountingPattern*>(cameras[i]->GetPatternInstance());
        // Set before the threads start, so the frame threads read it without a lock.
        patterns[i]->watched = cameras[i];
        cameras[i]->SetPatternEnabled(1);
        cameras[i]->SetPatternMode(2);
    }
    const int frames = 10000;
    std::atomic<int> done{0};
    int delivered[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value, as the loop variable moves on while the thread runs; the
        // rest is shared by reference and outlives the join.
        threads.emplace_back([&, i] {
            std::vector<uint8_t> frame(8 * 4 * 4, 0);
            // At least 10 000 frames, and as many as it takes to serve 100
            // snapshot requests.
            int n = 0;
            for (; n < frames || main.CountFor(cameras[i]) < 100; ++n) {
                cameras[i]->OnFrame(frame.data(), 0);
                // Give the user-interface thread its turns between frames.
                if (n % 8 == 0)
                    SwitchToThread();
            }
            delivered[i] = n;
            ++done;
        });
    }
    // The user-interface thread raises one request at a time per camera and
    // waits (pumping messages) until it is served.
    int raised[2] = {0, 0};
    int recordings[2] = {0, 0};
    while (done.load() < 2) {
        for (int i = 0; i < 2; ++i) {
            const size_t snaps = main.CountFor(cameras[i]);
            // Checks that no request is served twice: the served counts may trail the raised ones
            // but never pass them. The raised counts belong to this thread alone.
            ASSERT_LE(snaps, static_cast<size_t>(raised[i]));
            ASSERT_LE(cameras[i]->startRecordingCalls.load(), recordings[i]);
            const bool snapPending = snaps < static_cast<size_t>(raised[i]);
            const bool recordingPending = cameras[i]->startRecordingCalls.load() < recordings[i];
            // Requests are flags, so a second one raised before the first is served would melt
            // into it and the totals would no longer match. A new pair is therefore raised once
            // both earlier ones are done.
            if (!snapPending && !recordingPending) {
                cameras[i]->RequestSnapshot();
                ++raised[i];
                cameras[i]->RequestStartRecording(1);
                ++recordings[i];
            }
        }
        MSG msg;
        // The snapshot window was created on this thread, so its messages are handled here.
        // Without this loop no snapshot would be counted, and the frame threads, which wait for
        // 100 each, would not finish.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        SwitchToThread();
    }
    for (std::thread& t : threads)
        t.join();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    for (int i = 0; i < 2; ++i) {
        // A request raised after the last frame stays pending.
        const int pendingSnap = main.CountFor(cameras[i]) < static_cast<size_t>(raised[i]) ? 1 : 0;
        // At most one request per camera can be open at the end, so served plus pending must equal
        // raised; a lost or doubled snapshot breaks the sum.
        EXPECT_EQ(static_cast<int>(main.CountFor(cameras[i])) + pendingSnap, raised[i]);
        const int pendingRec = cameras[i]->IsStartRecordingRequested() ? 1 : 0;
        EXPECT_EQ(cameras[i]->startRecordingCalls.load() + pendingRec, recordings[i]);
        // A frame thread can't leave its loop before 100 snapshots are counted, so at least that
        // many were raised.
        EXPECT_GE(raised[i], 100);
        // The effect and the mode 2 pattern each ran exactly once for a delivered frame, with
        // requests coming in from the other thread all the while.
        EXPECT_EQ(effects[i]->calls.load(), delivered[i]);
        EXPECT_EQ(effects[i]->bothLocks.load(), 0);
        EXPECT_EQ(patterns[i]->bothLocks, 0);
        EXPECT_EQ(static_cast<int>(patterns[i]->kinds.size()), delivered[i]);
        cameras[i]->Close();
    }
    bridge.m_hModule = nullptr;
}

}  // namespace
