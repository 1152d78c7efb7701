// The media grabber behind the push source: what it connects to, and how
// its worker hands frames to a callback that is slow or blocked.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "MediaGrabberImpl_win.h"
#include "capture_test_util_win.h"

namespace {

// Frames carry a number in their first four bytes.
class NumberCallback : public CMediaGrabberCallback {
public:
    // `release` is manual-reset and starts signalled, so callbacks run straight through until a
    // test resets it. The other two are auto-reset and wake one waiter per signal.
    NumberCallback()
    {
        entered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        release = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        seen_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    ~NumberCallback() override
    {
        CloseHandle(entered);
        CloseHandle(release);
        CloseHandle(seen_event);
    }
    // The number is stored before the callback blocks, and the lock is dropped by then, so a test
    // can call Seen while the worker is held inside.
    int OnSample(BYTE* frame, int user) override
    {
        uint32_t number;
        memcpy(&number, frame, sizeof number);
        {
            CAutoLock l(&lock);
            seen.push_back(number);
            users.push_back(user);
        }
        // Set before `entered` is signalled, so a test woken by that event already reads 1.
        inside = 1;
        SetEvent(entered);
        // Waits without limit: a test that resets `release` must set it again, or the worker never
        // leaves.
        WaitForSingleObject(release, INFINITE);
        for (int i = 0; i < spin; ++i)
            YieldProcessor();
        inside = 0;
        SetEvent(seen_event);
        return 0;
    }
    // Returns a copy made under the lock, because the worker may append, and so reallocate, at any
    // time.
    std::vector<uint32_t> Seen()
    {
        CAutoLock l(&lock);
        return seen;
    }
    // Waits until the callback has seen `number`; a safety net only.
    bool WaitFor(uint32_t number)
    {
        for (int i = 0; i < 600; ++i) {
            std::vector<uint32_t> s = Seen();
            // Only the newest number is compared, since frames in between may be dropped. The
            // check comes before the wait, so a number already seen returns at once.
            if (!s.empty() && s.back() == number)
                return true;
            WaitForSingleObject(seen_event, 100);
        }
        return false;
    }
    CCritSec lock;
    std::vector<uint32_t> seen;
    std::vector<int> users;
    HANDLE entered, release, seen_event;
    std::atomic<int> inside{0};
    int spin = 0;
};

struct GrabberGraph {
    PushGraph push;
    CMediaGrabber* grabber = nullptr;
    ComPtr<IBaseFilter> filter;
    std::vector<BYTE> frame;
    static constexpr int kWidth = 16, kHeight = 16;

    // The callback and user value are set before the graph is connected, so they are in place for
    // the first frame. The graph is built at 32 bits, the depth the grabber accepts.
    bool Build(CMediaGrabberCallback* callback)
    {
        grabber = CMediaGrabber::Create();
        if (grabber == nullptr)
            return false;
        grabber->SetCallback(callback);
        grabber->m_nUser = 77;
        grabber->GetFilter(&filter);
        frame.assign(kWidth * kHeight * 4, 0);
        return push.Build(kWidth, kHeight, 32, filter.get());
    }
    // Rows are flipped on the way, so the number goes into the last row.
    HRESULT Send(uint32_t number)
    {
        // The last row starts at byte 15 * 16 * 4 = 960. After the flip it is the first row, where
        // OnSample reads the number.
        memcpy(&frame[(kHeight - 1) * kWidth * 4], &number, sizeof number);
        return push.source->Deliver(frame.data(), kWidth * 4, number, number + 1);
    }
    // The callback is detached first, then every reference into the graph is dropped, and the
    // grabber's own is released last. If Build never created a grabber there is nothing to undo.
    ~GrabberGraph()
    {
        if (grabber != nullptr) {
            grabber->SetCallback(nullptr);
            filter.Reset();
            push.control.Reset();
            push.source_filter.Reset();
            push.graph.Reset();
            grabber->Release();
        }
    }
};

TEST(MediaGrabber, TakesRgb32OnlyAndReportsTheSize)
{
    CMediaGrabber* grabber = CMediaGrabber::Create();
    ASSERT_NE(grabber, nullptr);
    auto* impl = static_cast<CMediaGrabberImpl*>(grabber);
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    vih->bmiHeader.biWidth = 640;
    // A negative height marks a top-down image; GetVideoSize must report 480 without the sign.
    vih->bmiHeader.biHeight = -480;
    mt.SetSubtype(&MEDIASUBTYPE_RGB24);
    EXPECT_EQ(impl->CheckMediaType(&mt), E_FAIL);
    mt.SetSubtype(&MEDIASUBTYPE_RGB32);
    EXPECT_EQ(impl->CheckMediaType(&mt), S_OK);
    EXPECT_EQ(impl->CheckMediaType(nullptr), E_POINTER);
    ASSERT_EQ(impl->SetMediaType(&mt), S_OK);
    int w = 0, h = 0;
    grabber->GetVideoSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // Has no format block, so there is no size to read and SetMediaType refuses it.
    CMediaType bare(&MEDIATYPE_Video);
    EXPECT_EQ(impl->SetMediaType(&bare), E_UNEXPECTED);

    IBaseFilter* filter = nullptr;
    EXPECT_EQ(grabber->GetFilter(&filter), 0);
    ASSERT_NE(filter, nullptr);
    FILTER_INFO info;
    // The filter has not joined a graph, so the info carries no graph reference that would need
    // releasing.
    ASSERT_HRESULT_SUCCEEDED(filter->QueryFilterInfo(&info));
    filter->Release();
    EXPECT_EQ(grabber->GetFilter(nullptr), 0);
    // GetPin adds no reference, so the pin is not released here.
    CBasePin* pin = impl->GetPin(0);
    ASSERT_NE(pin, nullptr);
    EXPECT_STREQ(pin->Name(), L"In");
    EXPECT_EQ(impl->GetPin(1), nullptr);
    grabber->Release();
}

TEST(MediaGrabber, A24BitSourceDoesNotConnect)
{
    ComInit com;
    CMediaGrabber* grabber = CMediaGrabber::Create();
    ComPtr<IBaseFilter> filter;
    grabber->GetFilter(&filter);
    PushGraph push;
    EXPECT_FALSE(push.Build(32, 32, 24, filter.get()));
    // The filter and the half-built graph are let go before the grabber itself.
    filter.Reset();
    push.graph.Reset();
    push.source_filter.Reset();
    grabber->Release();
}

// The frame that lands while the callback is busy reaches it next, even
// though no further sample comes to wake the worker.
TEST(MediaGrabber, AFrameThatArrivesDuringTheCallbackIsHandedOutNext)
{
    ComInit com;
    NumberCallback callback;
    GrabberGraph g;
    ASSERT_TRUE(g.Build(&callback));
    ASSERT_HRESULT_SUCCEEDED(g.push.control->Run());
    // Reset before the first frame is sent, so the worker is sure to be held in its first
    // callback.
    ResetEvent(callback.release);
    ASSERT_EQ(g.Send(1), S_OK);
    // Once this returns the worker is busy with frame 1, so frames 2 and 3 are certain to land
    // during the callback.
    ASSERT_EQ(WaitForSingleObject(callback.entered, 60000), WAIT_OBJECT_0);
    ASSERT_EQ(g.Send(2), S_OK);  // into buffer 1
    ASSERT_EQ(g.Send(3), S_OK);  // overwrites buffer 1
    SetEvent(callback.release);
    EXPECT_TRUE(callback.WaitFor(3));
    // Frame 2 is lost because 3 took its place before the worker came back for it.
    EXPECT_EQ(callback.Seen(), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(callback.users[0], 77);
    g.push.control->Stop();
}

TEST(MediaGrabber, StoppingWaitsForTheCallback)
{
    ComInit com;
    NumberCallback callback;
    GrabberGraph g;
    ASSERT_TRUE(g.Build(&callback));
    ASSERT_HRESULT_SUCCEEDED(g.push.control->Run());
    ResetEvent(callback.release);
    ASSERT_EQ(g.Send(1), S_OK);
    ASSERT_EQ(WaitForSingleObject(callback.entered, 60000), WAIT_OBJECT_0);
    std::atomic<int> stopped{0};
    // Points at locals of the test, which is sound because the test waits for the thread to end
    // before it returns.
    struct Args {
        IMediaControl* control;
        std::atomic<int>* stopped;
    } args{g.push.control.get(), &stopped};
    // Stop has to run on its own thread: it blocks until the callback ends, and this thread is the
    // one that lets the callback go.
    HANDLE stopper = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* a = static_cast<Args*>(p);
            a->control->Stop();
            *a->stopped = 1;
            return 0;
        },
        &args, 0, nullptr);
    // However long the callback takes, Stop does not return before it.
    EXPECT_EQ(WaitForSingleObject(stopper, 300), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(stopped.load(), 0);
    EXPECT_EQ(callback.inside.load(), 1);
    SetEvent(callback.release);
    EXPECT_EQ(WaitForSingleObject(stopper, 60000), WAIT_OBJECT_0);
    CloseHandle(stopper);
    EXPECT_EQ(callback.inside.load(), 0);
}

// A fast source and a slow callback: frames are dropped, never repeated,
// and the last one is always handed out; stopping returns every time.
TEST(MediaGrabber, AFastSourceNeverRepeatsOrStrandsAFrame)
{
    ComInit com;
    NumberCallback callback;
    callback.spin = 2000;
    GrabberGraph g;
    ASSERT_TRUE(g.Build(&callback));
    // A second, shorter run after a stop starts the worker again.
    const uint32_t kFrames[] = {10000, 1000};
    uint32_t last = 0;
    for (uint32_t count : kFrames) {
        uint32_t first = last + 1;
        last += count;
        ASSERT_HRESULT_SUCCEEDED(g.push.control->Run());
        for (uint32_t i = first; i <= last; ++i)
            ASSERT_EQ(g.Send(i), S_OK) << i;
        EXPECT_TRUE(callback.WaitFor(last)) << "the newest frame was stranded";
        g.push.control->Stop();
    }
    // A strict less-than between neighbours catches repeated frames as well as reordered ones,
    // while gaps from dropped frames pass.
    std::vector<uint32_t> seen = callback.Seen();
    for (size_t i = 1; i < seen.size(); ++i)
        ASSERT_LT(seen[i - 1], seen[i]) << i;
    EXPECT_LE(seen.size(), static_cast<size_t>(last));
}

}  // namespace
