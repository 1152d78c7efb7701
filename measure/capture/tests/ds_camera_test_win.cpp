// The DirectShow camera against the simulated capture devices, its
// requests as a recording device sees them, and the graph-event window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "measure/settings/Configuration.h"
#include "measure/capture/DSMessageWnd.h"
#include "platform/drivers/capture/SimGuids.h"
#include "measure/capture/VelCameraDS.h"
#include "measure/capture/VelCameraFactory.h"
#include "simcap_present_win.h"

namespace {

// ---- the graph-event window ----

class FakeEvents : public IMediaEventEx {
public:
    // One scripted graph event. The test picks the two parameters as plain numbers, and nothing
    // has to be freed for them.
    struct Event {
        long code;
        LONG_PTR p1, p2;
    };
    // GetEvent takes from the front, so events come out in the order the test lists them.
    std::deque<Event> queue;
    // Codes in the order their parameters were given back. Comparing this list with the queued
    // codes shows that each event taken was freed once.
    std::vector<long> freed;
    // Counts calls that find the queue empty too, so an unchanged value proves that nobody even
    // asked.
    int gets = 0;

    STDMETHODIMP QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants because the object lives on the test's stack: Release must never
    // delete it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetEventHandle(OAEVENT*) override { return E_NOTIMPL; }
    // The timeout is ignored. An empty queue answers E_ABORT at once, the code the interface uses
    // when no event arrived in time, and that is how a draining caller learns to stop.
    STDMETHODIMP GetEvent(long* code, LONG_PTR* p1, LONG_PTR* p2, long) override
    {
        ++gets;
        if (queue.empty())
            return E_ABORT;
        *code = queue.front().code;
        *p1 = queue.front().p1;
        *p2 = queue.front().p2;
        queue.pop_front();
        return S_OK;
    }
    STDMETHODIMP WaitForCompletion(long, long*) override { return E_NOTIMPL; }
    STDMETHODIMP CancelDefaultHandling(long) override { return E_NOTIMPL; }
    STDMETHODIMP RestoreDefaultHandling(long) override { return E_NOTIMPL; }
    STDMETHODIMP FreeEventParams(long code, LONG_PTR, LONG_PTR) override
    {
        freed.push_back(code);
        return S_OK;
    }
    STDMETHODIMP SetNotifyWindow(OAHWND, long, LONG_PTR) override { return S_OK; }
    STDMETHODIMP SetNotifyFlags(long) override { return S_OK; }
    STDMETHODIMP GetNotifyFlags(long*) override { return E_NOTIMPL; }
};

// All four callbacks write to one list, so the order between different kinds of event can be
// checked as well.
class RecordingObserver : public CDSMessageWndObserver {
public:
    std::vector<std::string> calls;
    void OnErrorAbort() override { calls.push_back("error"); }
    void OnPaused() override { calls.push_back("paused"); }
    void OnComplete() override { calls.push_back("complete"); }
    void OnUserAbort() override { calls.push_back("user"); }
};

TEST(DSMessageWnd, OneMessageDrainsTheQueueInOrder)
{
    FakeEvents events;
    RecordingObserver observer;
    // Declared last and so destroyed first, while the observer and the event source it points to
    // still exist.
    CDSMessageWnd wnd;
    wnd.m_pObserver = &observer;
    HWND first = wnd.Create();
    ASSERT_NE(first, nullptr);
    // The parent that message-only windows share has no handle to compare with, so a second window
    // of that sort is created and the two parents are compared. An ordinary top-level window would
    // have the desktop instead.
    HWND probe = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetAncestor(first, GA_PARENT), GetAncestor(probe, GA_PARENT));  // message-only
    DestroyWindow(probe);
    // Attached only after Create, since creating a window leaves the source pointer null, as the
    // second Create below checks.
    wnd.m_pEvent = &events;
    // Six events give five observer calls: EC_COMPLETE and EC_END_OF_SEGMENT both report
    // "complete", and 0x55 reports nothing. The unreported one must still be freed.
    events.queue = {{EC_COMPLETE, 1, 2},  {0x55, 3, 4},          {EC_END_OF_SEGMENT, 0, 0},
                    {EC_USERABORT, 0, 0}, {EC_ERRORABORT, 0, 0}, {EC_PAUSED, 0, 0}};
    // Sending to a window of the same thread runs its procedure directly, so the whole queue has
    // been handled when this returns and no message loop is needed.
    EXPECT_EQ(SendMessageW(first, kGraphEventMessage, 0, 0), 0);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"complete", "complete", "user", "error", "paused"}));
    EXPECT_EQ(events.freed,
              (std::vector<long>{EC_COMPLETE, 0x55, EC_END_OF_SEGMENT, EC_USERABORT, EC_ERRORABORT, EC_PAUSED}));
    EXPECT_TRUE(events.queue.empty());

    // A new window for a new graph replaces the old one and forgets its source.
    HWND second = wnd.Create();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(wnd.m_pEvent, nullptr);

    wnd.m_pEvent = &events;
    wnd.Destroy();
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(wnd.m_pEvent, nullptr);
    // An event is waiting, but the window no longer has a source. Calling the handler directly
    // must neither fetch it nor notify the observer, whose five calls all date from the first
    // drain.
    events.queue = {{EC_COMPLETE, 0, 0}};
    const int gets = events.gets;
    BOOL handled = TRUE;
    wnd.OnGraphEvent(kGraphEventMessage, 0, 0, handled);
    EXPECT_EQ(events.gets, gets);
    EXPECT_EQ(events.queue.size(), 1u);
    EXPECT_EQ(observer.calls.size(), 5u);
}

// ---- requests as the device sees them ----

// A capture filter that only answers the private property sets of the
// kinds it is given and keeps every request it receives.
class RecordingDevice : public IBaseFilter, public IKsPropertySet {
public:
    // One request as it arrived; `get` tells a Get from a Set, and `bytes` is a copy of the whole
    // buffer, header included.
    struct Call {
        bool get;
        GUID set;
        DWORD id;
        std::vector<BYTE> bytes;
    };
    // `kinds` is a bit mask in which bit k stands for kind k: 1u << 2 answers only the second
    // property set, and 0 answers none of them.
    explicit RecordingDevice(unsigned kinds) : m_kinds(kinds) {}
    std::vector<Call> calls;
    // Starts at one for the test's own hold. Release only counts and never deletes, so the test
    // can compare the final value with 1 to find a leaked reference.
    LONG refs = 1;
    int32_t registerValue = 77;

    // Both bases derive from IUnknown, so each branch names the one it casts to. IUnknown resolves
    // to the IBaseFilter side every time, because COM requires one stable identity pointer per
    // object.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) ||
            IsEqualIID(riid, IID_IPersist)) {
            *ppv = static_cast<IBaseFilter*>(this);
        } else if (IsEqualIID(riid, IID_IKsPropertySet)) {
            *ppv = static_cast<IKsPropertySet*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs)); }
    STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP Stop() override { return S_OK; }
    STDMETHODIMP Pause() override { return S_OK; }
    STDMETHODIMP Run(REFERENCE_TIME) override { return S_OK; }
    STDMETHODIMP GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSyncSource(IReferenceClock*) override { return S_OK; }
    STDMETHODIMP GetSyncSource(IReferenceClock**) override { return E_NOTIMPL; }
    // The device exposes no pins, so no formats can be read from it. That stops DeviceOpen for a
    // device that answers no property set, while the Sablon kinds still open.
    STDMETHODIMP EnumPins(IEnumPins**) override { return E_NOTIMPL; }
    STDMETHODIMP FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO*) override { return E_NOTIMPL; }
    STDMETHODIMP JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return S_OK; }
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

    // A request is one block passed both as instance and as data, with equal sizes. It is copied
    // because the buffer belongs to the caller and may be gone once the call returns.
    STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data, DWORD size) override
    {
        EXPECT_EQ(instance, data);
        EXPECT_EQ(instanceSize, size);
        calls.push_back({false, set, id, std::vector<BYTE>(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size)});
        return S_OK;
    }
    // The buffer is recorded before the reply goes in, so `calls` holds what the camera sent and
    // not what it got back.
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID instance, DWORD, LPVOID data, DWORD size, DWORD* returned) override
    {
        EXPECT_EQ(instance, data);
        calls.push_back({true, set, id, std::vector<BYTE>(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size)});
        // The register value sits in bytes 28 to 31, so a buffer shorter than 32 bytes is left
        // untouched.
        if (id == 59 && size >= 32)
            std::memcpy(static_cast<BYTE*>(data) + 28, &registerValue, 4);
        if (returned)
            *returned = size;
        return S_OK;
    }
    // Kind k maps to sets[k - 1] and bit k; with a mask of 1u << 3 only the third set is
    // supported. Set and Get do not consult the mask, so a request sent through an unanswered set
    // is still recorded.
    STDMETHODIMP QuerySupported(REFGUID set, DWORD, DWORD* support) override
    {
        const GUID* sets[] = {&PROPSETID_SablonKind1, &PROPSETID_SablonKind2, &PROPSETID_SablonKind3};
        for (int k = 1; k <= 3; ++k) {
            if (IsEqualGUID(set, *sets[k - 1]) && (m_kinds & (1u << k)) != 0) {
                if (support)
                    *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
                return S_OK;
            }
        }
        return E_PROP_SET_UNSUPPORTED;
    }

private:
    unsigned m_kinds;
};

// Copies the four bytes instead of casting, so any offset works whatever its alignment. The vector
// must hold at least offset + 4 bytes; nothing here checks that.
int32_t At(const std::vector<BYTE>& bytes, size_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// Builds the 24 bytes each request starts with: the set's GUID at 0, the id at 16 and the flags at
// 20. Request values therefore begin at offset 24.
std::vector<BYTE> Head(const GUID& set, uint32_t id, uint32_t flags)
{
    std::vector<BYTE> head(24);
    std::memcpy(head.data(), &set, 16);
    std::memcpy(head.data() + 16, &id, 4);
    std::memcpy(head.data() + 20, &flags, 4);
    return head;
}

TEST(DSCameraRequests, BuffersSeenByTheDevice)
{
    // `values` pairs a byte offset with the number expected there. Bytes past the header that no
    // pair covers are not compared.
    struct Expect {
        bool get;
        const GUID* set;
        uint32_t id;
        size_t size;
        std::vector<std::pair<size_t, int32_t>> values;
    };
    // `act` runs on an opened camera and returns a number to compare with `result`; `seen` lists
    // the requests it must cause, in order, and an empty list means none at all.
    struct Case {
        const char* what;
        unsigned kinds;
        std::function<int(CVelCameraDS*)> act;
        int result;
        std::vector<Expect> seen;
    };
    // Sizes follow from the 24-byte header. The geometry request is 24 + 6 * 4 = 48 bytes and puts
    // the call's last argument first, at offset 24. The two refused serials, one with a letter and
    // one equal to 2^32, must fail before anything reaches the device.
    const Case cases[] = {
        {"gain on kind 2",
         1u << 2,
         [](CVelCameraDS* c) { return c->SetGain(300); },
         1,
         {{false, &PROPSETID_SablonKind2, 6, 32, {{24, 300}}}}},
        {"geometry",
         1u << 2,
         [](CVelCameraDS* c) { return c->ApplyGeometry(16, 8, 320, 240, 1); },
         1,
         {{false, &PROPSETID_SablonKind2, 44, 48, {{24, 1}, {28, 16}, {32, 8}, {36, 320}, {40, 240}, {44, 0}}}}},
        {"product id on kind 1",
         1u << 1,
         [](CVelCameraDS* c) {
             // The call's own result is not examined, so the lambda returns a fixed 1; the
             // recorded request is the real check.
             c->ChangeProductId();
             return 1;
         },
         1,
         {{false, &PROPSETID_SablonKind1, 47, 32, {{24, 0}}}}},
        {"product id on kind 3",
         1u << 3,
         [](CVelCameraDS* c) {
             // For kind 3 the point is the empty list: the same call must send nothing.
             c->ChangeProductId();
             return 1;
         },
         1,
         {}},
        {"serial read through the kind-1 set",
         1u << 3,
         [](CVelCameraDS* c) {
             // Twelve bytes hold any signed 32-bit number in decimal: "-2147483648" is eleven
             // characters and the terminator makes twelve.
             char b[12] = {};
             return c->GetSerialNumber(b);
         },
         1,
         {{true, &PROPSETID_SablonKind1, 57, 32, {{24, 0}}}}},
        {"serial written",
         1u << 2,
         [](CVelCameraDS* c) { return c->SetSerialNumber("12"); },
         1,
         {{false, &PROPSETID_SablonKind1, 57, 32, {{24, 12}}}}},
        {"serial with a letter", 1u << 2, [](CVelCameraDS* c) { return c->SetSerialNumber("12a"); }, 0, {}},
        {"serial of ten digits", 1u << 2, [](CVelCameraDS* c) { return c->SetSerialNumber("4294967296"); }, 0, {}},
        {"register write on kind 0",
         0,
         [](CVelCameraDS* c) { return c->WriteRegister(0x10, 5, 2); },
         1,
         {{false, &GUID_NULL, 58, 32, {{24, 0x10}, {28, 5}}}}},
        {"register read on kind 0",
         0,
         [](CVelCameraDS* c) {
             // A read takes two requests with the same id: a Set carrying the register number at
             // offset 28, then a Get. Starting from 3 shows that the caller's value travels in the
             // Get at offset 28 and that the device's 77 replaces it.
             int v = 3;
             return c->ReadRegister(0x20, &v, 2) == 1 && v == 77 ? 1 : 0;
         },
         1,
         {{false, &GUID_NULL, 59, 32, {{28, 0x20}}}, {true, &GUID_NULL, 59, 32, {{28, 3}}}}},
        {"setter on kind 0",
         0,
         [](CVelCameraDS* c) { return c->SetGain(300) * 10 + (c->m_config.Gain == 300 ? 1 : 0); },
         1,
         {}},
        {"getters on kind 0",
         0,
         [](CVelCameraDS* c) {
             // Neither start value is an expected answer, so a range call that left its outputs
             // alone would be caught. The values 200, 200, 0 and 100 must come back without any
             // request.
             int lo = -1, hi = -1;
             c->GetShutterRange(&lo, &hi);
             return c->GetGain() == 200 && c->GetShutter() == 200 && lo == 0 && hi == 100 ? 1 : 0;
         },
         1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives outside the inner block, so the camera, its destructor included, is finished
        // before the reference count is checked.
        RecordingDevice device(c.kinds);
        {
            CVelCameraDS camera(nullptr, &device);
            // A foreign device fails at its formats, after the property interface was taken.
            EXPECT_EQ(camera.DeviceOpen(), c.kinds != 0 ? 1 : 0);
            // Opening sends requests of its own; dropping them makes index 0 the first one caused
            // by `act`.
            device.calls.clear();
            // The kind 0 setter packs two facts into one number: SetGain's result times ten, plus
            // one if the gain was stored. The expected 1 means the call returned 0 and yet kept
            // 300 in the configuration; a successful call would give 11.
            EXPECT_EQ(c.act(&camera), c.result);
            // Has to stop the test on a mismatch, because the loop below indexes `device.calls` by
            // the expected count.
            ASSERT_EQ(device.calls.size(), c.seen.size());
            for (size_t i = 0; i < c.seen.size(); ++i) {
                const Expect& want = c.seen[i];
                const RecordingDevice::Call& got = device.calls[i];
                EXPECT_EQ(got.get, want.get);
                EXPECT_TRUE(IsEqualGUID(got.set, *want.set));
                EXPECT_EQ(got.id, want.id);
                // Checked before the header is sliced off and the values are read, since both need
                // the full length.
                ASSERT_EQ(got.bytes.size(), want.size);
                // The flags at offset 20 are 1 for a get and 2 for a set.
                const std::vector<BYTE> head = Head(*want.set, want.id, want.get ? 1 : 2);
                EXPECT_EQ(std::vector<BYTE>(got.bytes.begin(), got.bytes.begin() + 24), head);
                for (const auto& value : want.values)
                    EXPECT_EQ(At(got.bytes, value.first), value.second) << value.first;
            }
            // Also runs after the failed open of kind 0, which had already taken the property
            // interface; the count below shows whether it was given back.
            camera.DeviceClose();
        }
        EXPECT_EQ(device.refs, 1);
    }
}

TEST(DSCameraRequests, KindIsTheLastAnsweredSetAndOptionsAreRead)
{
    // Bits 1 and 3 are set, so two property sets answer. The camera must settle on 3, the later
    // one.
    RecordingDevice device((1u << 1) | (1u << 3));
    CVelCameraDS camera(nullptr, &device);
    ASSERT_EQ(camera.DeviceOpen(), 1);
    EXPECT_EQ(camera.GetDeviceKind(), 3);
    ASSERT_GE(device.calls.size(), 5u);
    // The first request already goes through the third set, so the kind is decided before anything
    // is read. Ids 40 to 43 follow in ascending order, which is why at least five calls are
    // needed.
    EXPECT_EQ(device.calls[0].id, 36u);
    EXPECT_TRUE(IsEqualGUID(device.calls[0].set, PROPSETID_SablonKind3));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(device.calls[1 + i].id, 40u + i);
    camera.DeviceClose();
}

// ---- against the simulated devices ----

class FrameCamera : public CVelCameraDS {
public:
    explicit FrameCamera(IBaseFilter* filter) : CVelCameraDS(nullptr, filter)
    {
        // Auto-reset: a wait that succeeds consumes the signal, and several frames before one wait
        // collapse into a single wake-up. That is why waiting goes by the frame count and not by
        // the number of signals.
        m_frame = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    // Runs before the base class destructor, so frames must have stopped by then or OnFrame would
    // signal a closed handle. The tests call DeviceStop first.
    ~FrameCamera() override { CloseHandle(m_frame); }
    // Each format seen sets its own bit, so `formats` equals 1 when format 0 alone arrived. The
    // count rises before the event is set, so a waiter that wakes finds the new value.
    void OnFrame(void*, int format) override
    {
        formats |= 1 << format;
        InterlockedIncrement(&frames);
        SetEvent(m_frame);
    }
    void OnErrorAbort() override { ++aborts; }
    void OnComplete() override { ++completes; }
    // Waits for `count` more frames, dispatching the thread's messages; the
    // wait only guards against a hang.
    bool WaitFrames(LONG count)
    {
        // Relative to the count on entry: with 3 frames already seen, waiting for 2 means reaching
        // 5.
        const LONG target = frames + count;
        // At most 600 waits of 100 ms, about a minute. A message also ends a wait early and uses
        // up a round.
        for (int i = 0; i < 600 && frames < target; ++i) {
            // Wakes for window messages as well as frames, so that Pump can dispatch them. The
            // return value is not needed, because the loop condition looks at the count.
            MsgWaitForMultipleObjects(1, &m_frame, FALSE, 100, QS_ALLINPUT);
            Pump();
        }
        return frames >= target;
    }
    // The null window filter takes messages for every window of this thread, the graph-event
    // window among them. It returns as soon as the queue is empty and never blocks.
    static void Pump()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    // A running total over the object's whole life; stopping or preparing again does not reset it.
    volatile LONG frames = 0;
    int formats = 0;
    int aborts = 0;
    int completes = 0;

private:
    HANDLE m_frame;
};

// Release returns the count left after undoing the AddRef, which is the count before the call: 1
// goes to 2 and 1 is returned.
ULONG RefCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

std::vector<std::wstring> FormatNames(const CVelCameraDS& camera)
{
    std::vector<std::wstring> names;
    for (int i = 0; i < camera.GetMediaTypeCount(); ++i)
        names.push_back(camera.GetMediaType(i)->name);
    return names;
}

class DSCameraSim : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(EnsureSimCapRegistered()); }
    // A member outlives the locals of the test body, so it is still there when the filters and
    // cameras declared in a test are released.
    ComInit com;
};

TEST_F(DSCameraSim, KindsFormatsAndTheCurrentFormat)
{
    // `opens` is the expected DeviceOpen result. `kind` is compared only when that is 1, so the 0
    // given for the YUY2 webcam is never tested.
    struct Case {
        const wchar_t* device;
        int opens;
        int kind;
    };
    const Case cases[] = {
        {L"SimCam USB Webcam", 1, 0},   {L"SimCam YUY2 Webcam", 0, 0},  {L"Sablon DS Camera K1", 1, 1},
        {L"Sablon DS Camera K2", 1, 2}, {L"Sablon DS Camera K3", 1, 3}, {L"SimCam Preview Webcam", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device, c.device + wcslen(c.device)));
        ComPtr<IBaseFilter> filter;
        ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_VideoInputDeviceCategory, c.device, &filter));
        CVelCameraDS camera(nullptr, filter.get());
        EXPECT_EQ(camera.DeviceOpen(), c.opens);
        if (c.opens) {
            EXPECT_EQ(camera.GetDeviceKind(), c.kind);
        }
        camera.DeviceClose();
    }

    ComPtr<IBaseFilter> webcam;
    ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_VideoInputDeviceCategory, L"SimCam USB Webcam", &webcam));
    CVelCameraDS camera(nullptr, webcam.get());
    ASSERT_EQ(camera.DeviceOpen(), 1);
    // The position in this list is the index SelectMediaType takes: 0 to 2 are 640 x 480, 3 and 4
    // are 1280 x 720.
    EXPECT_EQ(FormatNames(camera),
              (std::vector<std::wstring>{L"640 x 480(RGB-24)", L"640 x 480(RGB-32-A)", L"640 x 480(RGB-32)",
                                         L"1280 x 720(RGB-32-A)", L"1280 x 720(RGB-32)"}));
    // With no stored size to match, the first entry is the current one.
    EXPECT_EQ(camera.GetCurrentMediaType(), camera.GetMediaType(0));
    camera.SelectMediaType(3);
    EXPECT_EQ(camera.GetCurrentMediaType(), camera.GetMediaType(3));
    // One past the last valid index, 4. The call must be ignored and entry 3 stay selected.
    camera.SelectMediaType(5);
    EXPECT_EQ(camera.GetCurrentMediaType(), camera.GetMediaType(3));
    // A stored media type must not keep an interface pointer, which would hold a reference.
    EXPECT_EQ(camera.GetMediaType(3)->mediaType.pUnk, nullptr);
    camera.DeviceClose();
    EXPECT_EQ(camera.GetMediaTypeCount(), 0);
}

TEST_F(DSCameraSim, StoredSizePicksTheLaterEqualFormat)
{
    // RGB24, MJPG and RGB32 at 640 x 480 come first in the webcam's list.
    ComPtr<IBaseFilter> filter;
    ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_VideoInputDeviceCategory, L"SimCam USB Webcam", &filter));
    CVelCameraDS camera(nullptr, filter.get());
    // Set before DeviceOpen because opening picks the format by this size. Entries 0, 1 and 2 all
    // match 640 x 480, and the last of them wins.
    camera.m_config.ImageW = 640;
    camera.m_config.ImageH = 480;
    ASSERT_EQ(camera.DeviceOpen(), 1);
    EXPECT_EQ(camera.GetCurrentMediaType(), camera.GetMediaType(2));
    // Loading the settings picks again by the stored size; no match changes nothing.
    camera.StoreName(L"SimCam USB Webcam-unsaved");
    camera.m_config.ImageW = 1280;
    camera.m_config.ImageH = 720;
    // Entries 3 and 4 both match 1280 x 720; again the later one is taken.
    EXPECT_EQ(camera.LoadSettings(7), 1);
    EXPECT_EQ(camera.GetCurrentMediaType(), camera.GetMediaType(4));
    // No entry is 800 x 720, so entry 4 stays current, and LoadSettings still reports success.
    camera.m_config.ImageW = 800;
    EXPECT_EQ(camera.LoadSettings(7), 1);
    EXPECT_EQ(camera.GetCurrentMediaType(), camera.GetMediaType(4));
    camera.DeviceClose();
}

TEST_F(DSCameraSim, SettingsReachTheSimulatedCamera)
{
    ComPtr<IBaseFilter> filter;
    ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_VideoInputDeviceCategory, L"Sablon DS Camera K2", &filter));
    CVelCameraDS camera(nullptr, filter.get());
    ASSERT_EQ(camera.DeviceOpen(), 1);
    // The simulated camera keeps its gain within its range (0..100).
    EXPECT_EQ(camera.SetGain(60), 1);
    EXPECT_EQ(camera.GetGain(), 60);
    // 300 lies outside the range, so the call returns 0, yet the configuration keeps the requested
    // value and not the 60 that was set before.
    EXPECT_EQ(camera.SetGain(300), 0);
    EXPECT_EQ(camera.m_config.Gain, 300);
    // The serial must be written before SetName, which decides there whether to append it: 12
    // shows up as "-12", while 9 further down leaves the name as given.
    EXPECT_EQ(camera.SetSerialNumber("12"), 1);
    camera.SetName(L"Sablon DS Camera K2-0");
    EXPECT_STREQ(camera.m_pszName, L"Sablon DS Camera K2-0-12");
    EXPECT_EQ(camera.SetSerialNumber("9"), 1);
    camera.SetName(L"Sablon DS Camera K2-0");
    EXPECT_STREQ(camera.m_pszName, L"Sablon DS Camera K2-0");
    EXPECT_EQ(camera.WriteProperty(0x30, 1234), 1);
    int value = 0;
    EXPECT_EQ(camera.ReadProperty(0x30, &value), 1);
    EXPECT_EQ(value, 1234);
    camera.DeviceClose();
}

TEST_F(DSCameraSim, GraphDeliversFramesRebuildsAndReleasesEverything)
{
    ComPtr<IBaseFilter> filter;
    ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_VideoInputDeviceCategory, L"SimCam USB Webcam", &filter));
    // Taken before any camera exists, as the baseline for the comparison at the end.
    const ULONG before = RefCount(filter.get());
    {
        FrameCamera camera(filter.get());
        camera.SetName(L"SimCam USB Webcam-0");
        EXPECT_STREQ(camera.m_pszName, L"SimCam USB Webcam-0");
        ASSERT_EQ(camera.Open(), 1);
        // Chosen before Prepare, which builds the graph for the current format and copies its size
        // to the camera and its configuration.
        camera.SelectMediaType(4);  // 1280 x 720 RGB32
        // The second round shows that Prepare can build a fresh graph after DeviceStop has torn
        // the first one down.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(camera.Prepare(), 1);
            // Scoped to one round, so the references taken by the two lookups are gone before the
            // final count.
            ComPtr<IBaseFilter> found;
            EXPECT_HRESULT_SUCCEEDED(camera.m_pGraph->FindFilterByName(L"SampleGrabber", &found));
            EXPECT_HRESULT_SUCCEEDED(camera.m_pGraph->FindFilterByName(L"SimCam USB Webcam-0", &found));
            EXPECT_EQ(camera.m_nWidth, 1280);
            EXPECT_EQ(camera.m_nHeight, 720);
            EXPECT_EQ(camera.m_config.ImageW, 1280);
            ASSERT_EQ(camera.DeviceStart(), 1);
            EXPECT_TRUE(camera.WaitFrames(3));
            EXPECT_EQ(camera.formats, 1);  // format 0 only
            EXPECT_EQ(camera.m_bBottomUp, 1);
            // Only the first round pauses; the second goes straight from running to stopped. Two
            // further frames after resuming show that delivery really continues.
            if (round == 0) {
                EXPECT_EQ(camera.DevicePause(), 1);
                EXPECT_EQ(camera.DeviceResume(), 1);
                EXPECT_TRUE(camera.WaitFrames(2));
            }
            EXPECT_EQ(camera.DeviceStop(), 1);
            EXPECT_EQ(camera.m_pGraph, nullptr);
            // The graph is already gone, so a second stop has nothing to do and says so with 0.
            EXPECT_EQ(camera.DeviceStop(), 0);
        }
        camera.Close();
        EXPECT_EQ(camera.m_pFilter, nullptr);
    }
    // A higher count means a leaked reference, a lower one a release too many.
    EXPECT_EQ(RefCount(filter.get()), before);
}

TEST_F(DSCameraSim, TriggerSettingChoosesTriggerModeAtPrepare)
{
    CConfiguration config;
    config.m_nSingletonTrig = 1;
    CConfiguration* previous = g_pConfiguration;
    g_pConfiguration = &config;
    ComPtr<IBaseFilter> filter;
    ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_VideoInputDeviceCategory, L"Sablon DS Camera K2", &filter));
    CVelCameraDS camera(nullptr, filter.get());
    ASSERT_EQ(camera.DeviceOpen(), 1);
    // On first, then off, so the second pass proves that Prepare also takes the camera back out of
    // trigger mode.
    for (int trigger : {1, 0}) {
        SCOPED_TRACE(trigger);
        EXPECT_EQ(camera.SetTrigger(trigger), 1);
        ASSERT_EQ(camera.DevicePrepare(), 1);
        EXPECT_EQ(camera.m_bTriggerMode, trigger);
        EXPECT_EQ(camera.m_bTriggerSave, trigger);
        EXPECT_EQ(camera.DeviceStop(), 1);
    }
    camera.DeviceClose();
    g_pConfiguration = previous;
}

TEST_F(DSCameraSim, DeviceRemovedWhileRunning)
{
    ControlKey key;
    // Written before the device is bound and opened, so the setting is in place when the camera
    // starts.
    key.SetDword(L"Sablon DS Camera K1", L"RemoveAfter", 3);
    ComPtr<IBaseFilter> filter;
    ASSERT_HRESULT_SUCCEEDED(BindDevice(CLSID_VideoInputDeviceCategory, L"Sablon DS Camera K1", &filter));
    FrameCamera camera(filter.get());
    ASSERT_EQ(camera.Open(), 1);
    ASSERT_EQ(camera.Prepare(), 1);
    ASSERT_EQ(camera.DeviceStart(), 1);
    // The graph's abort comes through the event window's message.
    for (int i = 0; i < 600 && camera.aborts == 0; ++i) {
        // The abort is delivered only when this thread dispatches messages; without Pump the
        // counter would stay 0. The loop gives up after about 12 seconds, 600 rounds of 20 ms.
        Sleep(20);
        FrameCamera::Pump();
    }
    EXPECT_EQ(camera.aborts, 1);
    // An upper bound only: the removal may overtake frames that have not reached the callback yet.
    EXPECT_LE(camera.frames, 3);
    // The abort does not tear the graph down, so stopping still finds one and returns 1.
    EXPECT_EQ(camera.DeviceStop(), 1);
    camera.Close();
}

// ---- the factory's DirectShow branch ----

// A Sablon USB camera as the USB enumeration lists it: under its hardware id.
class ListedSablonCamera : public CVelCamera {
public:
    // Succeeds without any hardware, so the factory can list this camera next to the simulated
    // ones.
    int DeviceOpen() override { return 1; }
    int GetSerialNumber(char*) override { return 0; }
    int SetSerialNumber(int) override { return 0; }
};

std::vector<std::wstring> CameraNames(const CVelCameraFactory& factory)
{
    std::vector<std::wstring> names;
    for (int i = 0; i < factory.GetCameraCount(); ++i)
        names.push_back(factory.GetCamera(i)->m_pszName);
    return names;
}

TEST_F(DSCameraSim, FactoryListsEachDeviceOnce)
{
    const CameraFactoryPorts previous = SetCameraFactoryPorts(DefaultCameraFactoryPorts());
    {
        CVelCameraFactory factory;
        auto* sablon = new ListedSablonCamera;
        sablon->StoreName(L"Sablon USB-0");
        // The same product id as the simulated "Sablon DS Camera K1".
        sablon->SetDevicePath(L"USB\\VID_5E4B&PID_0780&REV_0100");
        // Must be listed before the DirectShow enumeration, which then recognises K1 by its
        // product id and leaves it out. Of the six simulated devices the YUY2 webcam goes too, so
        // four are added and the list has five.
        ASSERT_EQ(factory.AddCamera(sablon), 1);
        factory.EnumerateDirectShowCameras();
        // Wine lists the category in an order of its own: the names carry the
        // position each device was found at, the rest must be these. The
        // YUY2-only webcam has no usable format and is dropped.
        std::vector<std::wstring> names = CameraNames(factory);
        ASSERT_EQ(names.size(), 5u);
        EXPECT_EQ(names[0], L"Sablon USB-0");
        std::vector<std::wstring> bases;
        for (size_t i = 1; i < names.size(); ++i) {
            const std::wstring suffix = L"-" + std::to_wstring(i);
            // Guards the subtraction below, which would wrap around for a name shorter than its
            // suffix.
            ASSERT_GT(names[i].size(), suffix.size());
            EXPECT_EQ(names[i].substr(names[i].size() - suffix.size()), suffix);
            bases.push_back(names[i].substr(0, names[i].size() - suffix.size()));
        }
        std::sort(bases.begin(), bases.end());
        EXPECT_EQ(bases, (std::vector<std::wstring>{L"Sablon DS Camera K2", L"Sablon DS Camera K3",
                                                    L"SimCam Preview Webcam", L"SimCam USB Webcam"}));
        // Starts at 1 because entry 0 is the listed USB camera, which is not a CVelCameraDS and
        // would fail the cast.
        for (int i = 1; i < factory.GetCameraCount(); ++i) {
            auto* camera = dynamic_cast<CVelCameraDS*>(factory.GetCamera(i));
            ASSERT_NE(camera, nullptr);
            EXPECT_EQ(camera->m_pOwner, &factory);
            EXPECT_EQ(camera->m_bDirectShow, 1);
            if (std::wstring(camera->m_pszName).find(L"SimCam USB Webcam") == 0) {
                EXPECT_NE(std::wstring(camera->m_pszDevicePath).find(L"vid_046d&pid_0825"), std::wstring::npos);
            }
        }
        factory.CloseAll();
    }
    // Put back after the inner block, so the factory is destroyed while the ports it worked with
    // are still installed.
    SetCameraFactoryPorts(previous);
}

}  // namespace
