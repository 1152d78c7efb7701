// The generic device over a fake bus: run states and their events, the raw
// double buffer, the three buffer modes, stopping while reads stall, and the
// waits that keep a window thread's messages flowing.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "FakeBus.h"

using namespace mirel;

namespace {

// One buffered copy of a playing device, read and marked under its lock.
struct FrameCopyView {
    CFakeDevice& device;
    int index;
    void SetReading(uint8_t on)
    {
        CMirelAutoLock lock(device.GetDeviceLock());
        device.Copies()[index].reading = on;
    }
    CSablonImageImpl* Image()
    {
        CMirelAutoLock lock(device.GetDeviceLock());
        return device.Copies()[index].image;
    }
};

TEST(MirelDevice, RunStatesAndEvents)
{
    CRecordingObserver observer;
    {
        CFakeDevice device;
        device.SetObserver(&observer);
        EXPECT_EQ(device.GetStatus(), kStateClosed);
        EXPECT_EQ(device.Play(), 0);
        EXPECT_EQ(device.Pause(), 0);
        EXPECT_EQ(device.Stop(), 0);
        EXPECT_TRUE(observer.StateEvents().empty());

        ASSERT_EQ(device.OpenCamera(1), 1);
        EXPECT_EQ(device.GetCameraNo(), 1);
        EXPECT_EQ(device.OpenCamera(1), 1);  // already open: not reopened
        EXPECT_EQ(device.opens.load(), 1);
        EXPECT_EQ(device.closes.load(), 0);
        EXPECT_EQ(device.Pause(), 0);
        EXPECT_EQ(device.Stop(), 0);

        ASSERT_EQ(device.Play(), 1);
        ASSERT_TRUE(device.WaitDelivered(2));
        EXPECT_EQ(device.Play(), 1);  // already playing: no event
        ASSERT_EQ(device.Pause(), 1);
        const int readsWhilePaused = device.reads.load();
        Sleep(50);
        EXPECT_LE(device.reads.load(), readsWhilePaused + 1);
        ASSERT_EQ(device.Play(), 1);  // resumes the same threads
        const int delivered = device.Delivered();
        ASSERT_TRUE(device.WaitDelivered(delivered + 2));
        ASSERT_EQ(device.Stop(), 1);
        EXPECT_EQ(device.GetImage(), nullptr);
        EXPECT_EQ(device.endCaptures.load(), 1);
        EXPECT_EQ(device.Stop(), 0);

        ASSERT_EQ(device.Play(), 1);  // a new image and new threads
        ASSERT_TRUE(device.WaitDelivered(device.Delivered() + 1));
        ASSERT_EQ(device.Stop(), 1);
        EXPECT_TRUE(device.guardIntact.load());

        EXPECT_EQ(device.OpenCamera(2), 1);  // another index: closed and reopened
        EXPECT_EQ(device.closes.load(), 1);
        EXPECT_EQ(device.opens.load(), 2);
    }
    const std::vector<int> expected = {kStateOpen,    kStatePlaying, kStatePaused, kStatePlaying, kStateStopped,
                                       kStatePlaying, kStateStopped, kStateOpen,   kStateStopped};
    EXPECT_EQ(observer.StateEvents(), expected);
    EXPECT_GE(observer.FrameEvents(), 5);
}

// A failed open or preparation is reported, and the state stays as it was
// (or as closing the previous device left it).
TEST(MirelDevice, FailedStartsAreReportedAndChangeNoState)
{
    CRecordingObserver observer;
    {
        CFakeDevice device;
        device.SetObserver(&observer);
        device.failOpen = true;
        EXPECT_EQ(device.OpenCamera(0), 0);
        EXPECT_EQ(device.GetStatus(), kStateClosed);
        EXPECT_EQ(device.Play(), 0);

        device.failOpen = false;
        ASSERT_EQ(device.OpenCamera(0), 1);
        device.failPrepare = true;
        EXPECT_EQ(device.Play(), 0);
        EXPECT_EQ(device.GetStatus(), kStateOpen);
        EXPECT_EQ(device.GetImage(), nullptr);
        EXPECT_EQ(device.reads.load(), 0);
        device.failPrepare = false;
        ASSERT_EQ(device.Play(), 1);
        ASSERT_EQ(device.Stop(), 1);

        device.failOpen = true;
        EXPECT_EQ(device.OpenCamera(1), 0);  // the device on index 0 was closed
        EXPECT_EQ(device.GetStatus(), kStateClosed);
        device.SetObserver(nullptr);
    }
    const std::vector<int> expected = {kStateOpen, kStatePlaying, kStateStopped, kStateClosed};
    EXPECT_EQ(observer.StateEvents(), expected);
}

// Opening another camera while one plays: the open camera stops before its
// bus closes, and an index that opens nothing leaves it as it was (playing
// or paused, its slot taken). Releasing a playing device stops it first.
TEST(MirelDevice, OpeningAnotherCameraWhileOnePlays)
{
    const int t = CFakeDevice::kType;
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        const int state = paused ? kStatePaused : kStatePlaying;
        auto* device = new CFakeDevice;
        device->absentIndex = 3;
        ASSERT_EQ(device->OpenCamera(0), 1);
        ASSERT_EQ(device->Play(), 1);
        ASSERT_TRUE(device->WaitDelivered(1));
        if (paused) {
            ASSERT_EQ(device->Pause(), 1);
        }
        for (int index : {-1, 3, -1, 3}) {
            SCOPED_TRACE(index);
            EXPECT_EQ(device->OpenCamera(index), 0);
            EXPECT_EQ(device->GetStatus(), state);
            EXPECT_EQ(device->GetCameraNo(), 0);
            EXPECT_EQ(IsDeviceSlotFree(t, 0), 0);
            EXPECT_EQ(IsDeviceSlotFree(t, 3), 1);
            if (!paused) {
                const int delivered = device->Delivered();
                EXPECT_TRUE(device->WaitDelivered(delivered + 2));
            }
        }
        ASSERT_EQ(device->OpenCamera(1), 1);
        EXPECT_EQ(device->GetStatus(), kStateOpen);
        EXPECT_EQ(device->GetImage(), nullptr);
        EXPECT_EQ(IsDeviceSlotFree(t, 0), 1);
        EXPECT_EQ(IsDeviceSlotFree(t, 1), 0);

        ASSERT_EQ(device->Play(), 1);
        ASSERT_TRUE(device->WaitDelivered(device->Delivered() + 1));
        const bool readWhileClosed = device->readWhileClosed.load();
        ReleaseDevice(device);
        EXPECT_FALSE(readWhileClosed);
        EXPECT_EQ(IsDeviceSlotFree(t, 1), 1);
    }
}

// The image takes the settings the model made while preparing, at the Play
// that prepared them.
TEST(MirelDevice, SettingsMadeWhilePreparingReachTheFirstFrame)
{
    struct Case {
        const char* name;
        std::function<void(CFakeProperty&)> prepare;
        std::function<void(CSablonImageImpl&)> check;
    };
    const Case cases[] = {
        {"source format", [](CFakeProperty& p) { p.SetSource(0); },
         [](CSablonImageImpl& image) { EXPECT_EQ(image.GetSourceFormat(), 0); }},
        {"field distance", [](CFakeProperty& p) { p.SetPacking(64 * 24); },
         [](CSablonImageImpl& image) { EXPECT_EQ(image.GetPixelPacking(), 64 * 24); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeDevice device;
        device.m_property.SetOutputFormat(0);
        device.SetBufferSamples(2);
        device.prepareHook = c.prepare;
        device.OpenCamera(0);
        ASSERT_EQ(device.Play(), 1);
        ASSERT_EQ(device.GetData(nullptr), kOk);
        c.check(*device.GetImageImpl());
        ASSERT_EQ(device.Stop(), 1);
    }
}

// The picture starts on the colour that the window and base phase give once
// the model has prepared; a window changed while it plays reaches it with
// the next Play, which also applies the new window.
TEST(MirelDevice, BayerPhaseOfThePreparedWindow)
{
    CFakeDevice device;
    device.m_property.SetOutputFormat(0);
    device.m_property.Rec(kSettingRegionY).maximum = 8;
    device.SetBufferSamples(2);
    device.prepareHook = [](CFakeProperty& p) { p.SetBaseBayerType(2); };
    device.OpenCamera(0);
    auto phase = [&] {
        int type = -1;
        device.m_property.GetBayerMode(&type);
        return type;
    };
    ASSERT_EQ(device.Play(), 1);
    ASSERT_EQ(device.GetData(nullptr), kOk);
    EXPECT_EQ(device.GetImageImpl()->GetBayerMode(), 2);
    ASSERT_EQ(device.m_property.SetROI(0, 1, 64, 40), kOk);
    EXPECT_EQ(phase(), 2);  // the playing picture keeps its window
    ASSERT_EQ(device.Stop(), 1);
    EXPECT_EQ(phase(), 3);
    ASSERT_EQ(device.Play(), 1);
    ASSERT_EQ(device.GetData(nullptr), kOk);
    EXPECT_EQ(device.GetImageImpl()->GetBayerMode(), 3);
    ASSERT_EQ(device.Stop(), 1);
}

TEST(MirelDevice, FrameEventsCarryThePicture)
{
    CRecordingObserver observer;
    CFakeDevice device;
    std::atomic<int> badData{0};
    observer.hook = [&](int event, void* data) {
        if (event == kEventFrameReady && data != device.GetImage()->GetBits())
            ++badData;
    };
    device.SetObserver(&observer);
    device.OpenCamera(0);
    ASSERT_EQ(device.Play(), 1);
    ASSERT_TRUE(device.WaitDelivered(3));
    ASSERT_EQ(device.Stop(), 1);
    EXPECT_EQ(badData.load(), 0);
}

TEST(MirelDevice, RawBufferChoice)
{
    struct Case {
        int state0, state1, expected;
    };
    enum { kFree = 0, kFilling = 1, kFull = 2, kInUse = 3 };
    const Case cases[] = {
        {kFree, kFree, 0},  {kFull, kFree, 1},
        {kInUse, kFree, 1}, {kFull, kFull, 0},  // both full: the older frame in buffer 0 is overwritten
        {kInUse, kFull, 1},                     // buffer 0 is being converted
        {kFull, kInUse, 0},
    };
    CFakeDevice device;
    for (const Case& c : cases) {
        device.BufferStates()[0] = c.state0;
        device.BufferStates()[1] = c.state1;
        EXPECT_EQ(device.PickRawBuffer(), c.expected) << c.state0 << " " << c.state1;
    }
}

// Stamped frames: frame n is all bytes n, so a copy tells which frame it holds.
int CopyStamp(CFakeDevice& device, HRESULT* hr)
{
    CSablonImage* image = device.GetImage();
    std::vector<uint8_t> out(static_cast<size_t>(image->GetStride()) * image->GetHeight());
    *hr = device.GetData(out.data());
    return out[0];
}

TEST(MirelDevice, BufferedCopies)
{
    struct Case {
        int frames;
        std::vector<int> stamps;  // what successive GetData calls return
    };
    const Case cases[] = {
        {2, {1, 2}},  // copy 0 before copy 1
        {3, {3}},     // both unread: both marks dropped, copy 0 refilled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        CFakeDevice device;
        device.m_property.SetTimeout(100);
        device.lockstep = true;
        device.frameLimit = c.frames;
        device.SetBufferSamples(1);
        device.OpenCamera(0);
        ASSERT_EQ(device.Play(), 1);
        ASSERT_TRUE(device.WaitDelivered(c.frames))
            << "reads " << device.reads << ", delivered " << device.Delivered() << ", raw buffers "
            << device.BufferStates()[0] << "/" << device.BufferStates()[1];
        HRESULT hr = kFail;
        for (int stamp : c.stamps) {
            EXPECT_EQ(CopyStamp(device, &hr), stamp);
            EXPECT_EQ(hr, kOk);
        }
        CopyStamp(device, &hr);
        EXPECT_EQ(hr, kNoFrame);
        ASSERT_EQ(device.Stop(), 1);
    }
}

// With both raw buffers full, the processing thread takes the older frame
// first. The test holds the processing thread while the reads fill both
// buffers, and pauses capture before it could overwrite either again.
TEST(MirelDevice, FramesArriveInCaptureOrder)
{
    CRecordingObserver observer;
    CFakeDevice device;
    device.paceMs = 0;
    HANDLE gate = CreateSemaphoreW(nullptr, 0, 1000, nullptr);
    std::atomic<bool> gated{true};
    std::atomic<int> stamp{0};
    device.frameSource = [&](uint8_t* raw) {
        const int n = ++stamp;
        if (n >= 2 && gated)
            WaitForSingleObject(gate, INFINITE);
        std::memset(raw, n, device.FrameBytes());
    };
    std::vector<int> seen;
    observer.hook = [&](int event, void* data) {
        if (event == kEventFrameReady)
            seen.push_back(*static_cast<const uint8_t*>(data));
    };
    // The suspend command is posted before the frame in flight may finish.
    device.commandPosted = [&](int command) {
        if (command == 1)
            ReleaseSemaphore(gate, 1, nullptr);
    };
    device.SetObserver(&observer);
    device.OpenCamera(0);
    ASSERT_EQ(device.Play(), 1);
    ASSERT_TRUE(device.WaitDelivered(1));
    // The processing thread is suspended only once it is waiting for the
    // next frame: it has released frame 1's buffer and reset the ready event
    // under the lock, and let go of the lock. Suspended anywhere else it
    // could hold the device's lock, and capture would never get it.
    for (;;) {
        {
            CMirelAutoLock lock(device.GetDeviceLock());
            if (device.BufferStates()[0] == 0 && WaitForSingleObject(device.FrameReadyEvent(), 0) == WAIT_TIMEOUT)
                break;
        }
        Sleep(1);
    }
    HANDLE processing = device.ProcessingThread();
    ASSERT_NE(SuspendThread(processing), static_cast<DWORD>(-1));
    ReleaseSemaphore(gate, 2, nullptr);  // frames 2 and 3 fill both buffers
    while (stamp.load() < 4)
        Sleep(1);
    ASSERT_EQ(device.Pause(), 1);  // lets frame 4 finish, then holds capture
    ResumeThread(processing);
    ASSERT_TRUE(device.WaitDelivered(3));
    gated = false;
    ReleaseSemaphore(gate, 100, nullptr);
    ASSERT_EQ(device.Play(), 1);
    ASSERT_EQ(device.Stop(), 1);
    device.SetObserver(nullptr);
    CloseHandle(gate);
    ASSERT_GE(seen.size(), 3u);
    // Frame 4 overwrote frame 2, the older of the two full buffers.
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 3), (std::vector<int>{1, 3, 4}));
}

// A reader still copying a buffered frame out keeps its copy: Stop waits
// for it before the copies go.
TEST(MirelDevice, StopWaitsForAReaderOfACopy)
{
    CFakeDevice device;
    device.SetBufferSamples(1);
    device.OpenCamera(0);
    ASSERT_EQ(device.Play(), 1);
    ASSERT_TRUE(device.WaitDelivered(2));
    FrameCopyView copy0{device, 0};
    copy0.SetReading(1);  // as GetDataBuffered marks the copy it copies from
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        device.Stop();
        stopped = true;
    });
    Sleep(300);
    const bool stoppedUnderTheReader = stopped.load();
    const bool copyKept = copy0.Image() != nullptr;
    device.DropBufferedFrames();  // a trigger change meanwhile keeps the mark
    copy0.SetReading(0);
    stopper.join();
    EXPECT_FALSE(stoppedUnderTheReader);
    EXPECT_TRUE(copyKept);
    EXPECT_EQ(copy0.Image(), nullptr);
}

// Readers on another thread while the device starts and stops again and
// again: every copy a reader takes stays alive until it has been copied.
TEST(MirelDevice, BufferedReadersAcrossStops)
{
    CFakeDevice device(1024, 768);
    device.m_property.SetTimeout(20);
    device.SetBufferSamples(1);
    device.OpenCamera(0);
    std::atomic<bool> done{false};
    std::atomic<int> copied{0};
    std::thread reader([&] {
        std::vector<uint8_t> out(1024 * 768 * 4);
        while (!done)
            copied += device.GetData(out.data()) == kOk;
    });
    for (int round = 0; round < 4; ++round) {
        ASSERT_EQ(device.Play(), 1);
        ASSERT_TRUE(device.WaitDelivered(device.Delivered() + 3));
        ASSERT_EQ(device.Stop(), 1);
    }
    done = true;
    reader.join();
    EXPECT_GT(copied.load(), 0);
}

TEST(MirelDevice, PickCopySlotLeavesCopiesBeingRead)
{
    CFakeDevice device;
    CSablonImageImpl32 a(0), b(0);
    auto* copies = device.Copies();
    copies[0] = {&a, 1, 0, 1};  // being read
    copies[1] = {&b, 1, 0, 0};
    EXPECT_EQ(device.PickCopySlot(), 1);
    EXPECT_EQ(copies[1].available, 0);
    EXPECT_EQ(copies[1].filling, 1);
    EXPECT_EQ(copies[0].available, 1);
    copies[1].reading = 1;
    EXPECT_EQ(device.PickCopySlot(), -1);
    device.DropBufferedFrames();
    EXPECT_EQ(copies[0].available + copies[1].filling, 0);
    EXPECT_EQ(copies[0].reading + copies[1].reading, 2);  // their readers clear them
    copies[0].image = copies[1].image = nullptr;
}

TEST(MirelDevice, ObserverModeGetDataTimesOut)
{
    CFakeDevice device;
    device.m_property.SetTimeout(150);
    device.OpenCamera(0);
    ASSERT_EQ(device.Play(), 1);
    std::vector<uint8_t> out(64 * 48 * 4);
    EXPECT_EQ(device.GetData(out.data()), kNoFrame);
    ASSERT_EQ(device.Stop(), 1);
}

TEST(MirelDevice, DirectModeRunsNoThreads)
{
    for (int source : {0, 4, 6}) {
        SCOPED_TRACE(source);
        CFakeDevice device(64, 48, source);
        device.SetBufferSamples(2);
        device.OpenCamera(0);
        ASSERT_EQ(device.Play(), 1);
        Sleep(20);
        EXPECT_EQ(device.reads.load(), 0);
        EXPECT_EQ(device.GetData(nullptr), kOk);
        EXPECT_EQ(device.reads.load(), 1);
        EXPECT_EQ(device.Delivered(), 1);
        // No capture thread exists to acknowledge: these must not wait.
        EXPECT_EQ(device.Pause(), 1);
        EXPECT_EQ(device.GetStatus(), kStatePaused);
        EXPECT_EQ(device.Play(), 1);
        EXPECT_EQ(device.GetStatus(), kStatePlaying);
        device.failReads = true;
        EXPECT_EQ(device.GetData(nullptr), kFail);
        ASSERT_EQ(device.Stop(), 1);
    }
}

TEST(MirelDevice, BitmapInfo)
{
    CFakeDevice device;
    EXPECT_EQ(device.GetBitmapInfo(nullptr), 0);
    device.SetBufferSamples(2);
    device.OpenCamera(0);
    ASSERT_EQ(device.Play(), 1);
    EXPECT_EQ(device.GetBitmapInfo(nullptr), 1);
    BITMAPINFOHEADER header = {};
    EXPECT_EQ(device.GetBitmapInfo(&header), 1);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 64);
    EXPECT_EQ(header.biBitCount, 32);
    ASSERT_EQ(device.Stop(), 1);
}

TEST(MirelDevice, TriggerModeStopWaitsForTheCaptureThread)
{
    CFakeDevice device;
    device.m_property.Rec(kSettingExtTrigger).supported = 1;
    ASSERT_EQ(device.m_property.SetExtTrigger(1), kOk);
    device.paceMs = 20;
    device.OpenCamera(0);
    ASSERT_EQ(device.Play(), 1);
    ASSERT_TRUE(device.WaitDelivered(2));
    ASSERT_EQ(device.Stop(), 1);
    EXPECT_EQ(device.inFlight.load(), 0);
    const int reads = device.reads.load();
    Sleep(60);
    EXPECT_EQ(device.reads.load(), reads);
}

// The processing thread ends while the capture thread is still inside a
// stalled read: the raw buffers must outlive that read.
TEST(MirelDevice, StopOutlastsAStalledRead)
{
    CRecordingObserver observer;
    CFakeDevice device;
    device.stallOnRead = 2;
    device.stallMs = 3000;
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE stopping = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    observer.hook = [&](int event, void*) {
        if (event != kEventFrameReady)
            return;
        SetEvent(entered);
        WaitForSingleObject(stopping, 10000);
        Sleep(300);  // lets Stop clear the running flag first
    };
    device.SetObserver(&observer);
    device.OpenCamera(0);
    ASSERT_EQ(device.Play(), 1);
    ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0);
    SetEvent(stopping);
    ASSERT_EQ(device.Stop(), 1);
    EXPECT_EQ(device.inFlight.load(), 0);
    EXPECT_TRUE(device.guardIntact.load());
    CloseHandle(entered);
    CloseHandle(stopping);
}

// A window on the test's thread; the observer sends it a message for every
// frame, and the first one posts WM_QUIT.
struct PumpWindow {
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == WM_APP) {
            if (++received == 1)
                PostQuitMessage(7);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    static inline int received = 0;
};

TEST(MirelDevice, WaitsPumpTheCallersMessages)
{
    PumpWindow::received = 0;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &PumpWindow::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MirelPumpTest";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowW(L"MirelPumpTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);

    CRecordingObserver observer;
    CFakeDevice device;
    HANDLE sending = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    observer.hook = [&](int event, void*) {
        if (event == kEventFrameReady) {
            SetEvent(sending);
            SendMessageW(hwnd, WM_APP, 0, 0);
        }
    };
    device.SetObserver(&observer);
    device.OpenCamera(0);
    ASSERT_EQ(device.Play(), 1);
    // Nothing pumps here: the processing thread blocks in SendMessage.
    ASSERT_EQ(WaitForSingleObject(sending, 120000), WAIT_OBJECT_0);
    Sleep(50);
    EXPECT_EQ(PumpWindow::received, 0);
    EXPECT_EQ(device.Pause(), 1);
    EXPECT_EQ(device.Play(), 1);
    Sleep(100);
    ASSERT_EQ(device.Stop(), 1);
    EXPECT_GE(PumpWindow::received, 1);

    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    device.SetObserver(nullptr);
    DestroyWindow(hwnd);
    CloseHandle(sending);
}

}  // namespace
