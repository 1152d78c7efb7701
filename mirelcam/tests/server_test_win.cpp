// The camera server's COM objects: in process against a device that serves
// frames from memory, and as the DLL that clients load, register and script.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "device/core/tests/FakeBus.h"
#include "platform/atl/tests/com_test_support_win.h"
#include "device/models/factory/MirelFactory.h"
#include "device/core/MirelModels.h"
#include "MirelVozObjects.h"
#include "device/core/tests/SimulatedModel.h"

using mirelvoz::SafeArrayBytes;

namespace {

using namespace comtest;

// ATL expects a module object in a program that creates its objects directly, as Make does below.
ATL::CComModule g_module;

// LoadLibrary, LoadTypeLibEx and regsvr32 are given this same path, so the DLL checked in process
// is also the one that gets registered.
std::wstring ServerPath() { return BinFolder() + L"\\MirelVoz.dll"; }

// The process id in the name keeps copies of this program that run at once from overwriting each
// other's files. The folder from GetTempPathW already ends in a backslash.
std::wstring TempPath(const std::wstring& name)
{
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + L"mirelvoz_" + std::to_wstring(::GetCurrentProcessId()) + L"_" + name;
}

// Returns an empty string when the file cannot be opened, which the callers' size checks then
// catch. This function hides the Windows one of the same name, hence the leading colons in the
// loop.
std::string ReadFile(const std::wstring& path)
{
    std::string bytes;
    HANDLE f = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return bytes;
    char buf[4096];
    DWORD got = 0;
    // A read that succeeds with zero bytes marks the end of the file.
    while (::ReadFile(f, buf, sizeof(buf), &got, nullptr) && got)
        bytes.append(buf, got);
    ::CloseHandle(f);
    return bytes;
}

// Replaces an existing file and writes the bytes exactly as given, zeros included, so it serves
// for raw pixels as well as for scripts.
void WriteText(const std::wstring& path, const std::string& text)
{
    HANDLE f = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(f);
}

// Keeps COM initialised for a scope. Declare it before the smart pointers of that scope: locals
// are destroyed in reverse order, so the pointers are released before CoUninitialize.
struct ComApartment {
    ComApartment() { ::CoInitialize(nullptr); }
    ~ComApartment() { ::CoUninitialize(); }
};

// The description of the calling thread's last error information.
std::wstring LastErrorText()
{
    std::wstring text;
    IErrorInfo* info = nullptr;
    // GetErrorInfo hands the error object over and clears it for the thread, so one failure's text
    // can be read once, and the caller has to release the object.
    if (::GetErrorInfo(0, &info) == S_OK && info) {
        BSTR description = nullptr;
        info->GetDescription(&description);
        if (description)
            text = description;
        ::SysFreeString(description);
        info->Release();
    }
    return text;
}

template <class T>
ATL::CComObject<T>* Make()
{
    ATL::CComObject<T>* object = nullptr;
    // CreateInstance returns an object with a count of zero. The AddRef below makes the caller its
    // first owner, so each Make needs one matching Release.
    EXPECT_EQ(ATL::CComObject<T>::CreateInstance(&object), S_OK);
    object->AddRef();
    return object;
}

// A SAFEARRAY of bytes, released with the holder.
struct ByteArray {
    // The fill byte lets a test tell an untouched array from one that was written to.
    explicit ByteArray(ULONG bytes, BYTE fill = 0)
    {
        array = ::SafeArrayCreateVector(VT_UI1, 0, bytes);
        std::memset(array->pvData, fill, bytes);
        // The VARIANT points at the same array and does not own a second one. The destructor
        // destroys the array directly, so clearing the VARIANT as well would free it twice.
        value.vt = VT_ARRAY | VT_UI1;
        value.parray = array;
    }
    ~ByteArray() { ::SafeArrayDestroy(array); }
    BYTE* data() { return static_cast<BYTE*>(array->pvData); }
    SAFEARRAY* array;
    VARIANT value;
};

// A client sink of either kind: counts events, keeps the first bytes of a
// frame and the thread it came on.
template <class Interface>
class RecordingSink : public Interface {
public:
    // Answers for the sink's own interface and its two bases, and counts the reference it hands
    // out as COM requires.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(Interface)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at zero and reaching zero deletes nothing, because the sinks live on the
    // test's stack. The number therefore shows exactly how many references the server holds.
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    // The IDispatch half is a stub: the server has to call the sink through its vtable, as a call
    // through Invoke would record nothing.
    STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // Event 1 carries a frame, and its first byte is read here, during the call. Other events wake
    // the waiters without changing the count.
    void Record(LONG event, const void* data)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (event == 1) {
            ++frames;
            thread = ::GetCurrentThreadId();
            firstByte = data ? *static_cast<const uint8_t*>(data) : -1;
        }
        m_changed.notify_all();
    }
    // The count is the total since the sink was made, not since this call, so it returns at once
    // if enough frames have already come. It returns false after 120 seconds.
    bool WaitFrames(int count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(120), [&] { return frames >= count; });
    }
    // Takes the lock because the device's thread may be counting a frame at the same moment.
    int Frames()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return frames;
    }

    std::atomic<ULONG> refs{0};
    int frames = 0;
    DWORD thread = 0;
    // -2 means that no frame has come yet, and -1 that an event came without data. A real byte is
    // 0 or more.
    int firstByte = -2;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
};

class Sink : public RecordingSink<IMirelGrabberCB> {
public:
    STDMETHOD(OnMirelCameraEvent)(LONG event, LONG* bits) override
    {
        Record(event, bits);
        return S_OK;
    }
};

class NetSink : public RecordingSink<IMirelGrabberCBNet> {
public:
    // The parameter is declared as a pointer to a pointer but carries the frame's address
    // directly. Reading *bits would take the first pixels for an address.
    STDMETHOD(OnMirelCameraEvent)(LONG event, LONG** bits) override
    {
        Record(event, bits);  // the frame's address itself
        return S_OK;
    }
};

TEST(Builder, TypesNamesAndInvalidArguments)
{
    ComApartment com;
    auto* builder = Make<CMirelBuilder>();
    LONG count = 0;
    // The getters hand the value back twice, as the stored result and as the return code. A
    // success test on the return code therefore says nothing here.
    EXPECT_EQ(builder->GetCameraTypeNum(&count), 99);
    EXPECT_EQ(count, 99);
    // Without a place to store it, the number still comes back as the return code.
    EXPECT_EQ(builder->GetCameraTypeNum(nullptr), 99);

    BSTR name = nullptr;
    ASSERT_EQ(builder->GetCameraName(0, &name), S_OK);
    EXPECT_STREQ(name, GetDeviceModelName(0));
    ::SysFreeString(name);
    // One past the last type, a negative one and one far outside: the valid types are 0 to 98.
    for (LONG type : {99L, -1L, 115L}) {
        name = nullptr;
        EXPECT_EQ(builder->GetCameraName(type, &name), E_INVALIDARG) << type;
        EXPECT_EQ(name, nullptr);
        // A made-up pointer rather than null, so that a refusal which cleared the caller's
        // variable would be noticed.
        IMirelCamera* camera = reinterpret_cast<IMirelCamera*>(0x1234);
        EXPECT_EQ(builder->CreateCamera(type, &camera), E_INVALIDARG) << type;
        EXPECT_EQ(camera, reinterpret_cast<IMirelCamera*>(0x1234)) << "left untouched";
    }

    // The device layer as the server builds it knows 99 types.
    EXPECT_EQ(CreateMirelDevice(99), nullptr);
    EXPECT_EQ(GetDeviceModelName(99), nullptr);
    // 98 is the last valid type. Together with the two checks above it fixes the end of the table
    // from both sides.
    ASSERT_NE(GetDeviceModelName(98), nullptr);

    IMirelCamera* camera = nullptr;
    ASSERT_EQ(builder->CreateCamera(0, &camera), S_OK);
    LONG type = -1;
    EXPECT_EQ(camera->GetCameraType(&type), 0);
    EXPECT_EQ(type, 0);
    LONG status = -1;
    // The state comes back as the return code as well, and 4 is a camera that has not been opened.
    EXPECT_EQ(camera->GetStatus(&status), 4) << "created closed";
    EXPECT_EQ(status, 4);
    camera->Release();

    // No drive with that number: no camera.
    LONG disk = 0;
    // 99 is the answer for no camera. It cannot be mistaken for a real type, because it is one
    // past the last.
    EXPECT_EQ(builder->GetUsb3CameraType(97, &disk), 99);
    EXPECT_EQ(disk, 99);
    builder->Release();
}

TEST(Camera, WithoutADevice)
{
    ComApartment com;
    // No SetDevice follows, so the camera has nothing to forward to. This is also the state of a
    // camera created by its class id.
    auto* camera = Make<CMirelCamera>();
    // 7 is a marker: the calls below differ in whether they store the error code, store a value or
    // leave the variable alone.
    LONG out = 7;
    EXPECT_EQ(camera->GetCameraType(&out), E_HANDLE);
    EXPECT_EQ(out, E_HANDLE);
    out = 7;
    EXPECT_EQ(camera->IsSataCamera(&out), E_HANDLE);
    EXPECT_EQ(out, E_HANDLE);
    out = 7;
    EXPECT_EQ(camera->GetCameraID(&out), S_OK);
    EXPECT_EQ(out, 0);
    out = 7;
    EXPECT_EQ(camera->GetStatus(&out), E_HANDLE);
    EXPECT_EQ(out, 7) << "nothing stored";
    // The variable is not reset here, so the 7 checked next shows that neither GetStatus nor this
    // call wrote to it.
    EXPECT_EQ(camera->IsCameraConnected(&out), S_OK);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(camera->OpenCamera(0, &out), E_HANDLE);
    EXPECT_EQ(camera->Play(&out), E_HANDLE);
    // Choosing the buffer mode is accepted without a device, unlike setting an observer on the
    // next line.
    EXPECT_EQ(camera->SetBufferSamples(1), S_OK);
    EXPECT_EQ(camera->SetObserver(nullptr), E_HANDLE);
    IMirelProperty* property = nullptr;
    EXPECT_EQ(camera->GetProperty(&property), E_HANDLE);
    camera->Release();
}

TEST(Camera, DeviceResultsAndBothSinksOnTheDevicesThread)
{
    ComApartment com;
    auto* camera = Make<CMirelCamera>();
    auto* device = new CFakeDevice(16, 8, 4);
    // The device has to be attached before the camera is opened. The test keeps only a plain
    // pointer, never deletes the device and uses it while the camera lives.
    camera->SetDevice(device);

    LONG out = 0;
    device->failOpen = true;
    EXPECT_EQ(camera->OpenCamera(0, &out), E_HANDLE) << "the device could not open it";
    EXPECT_EQ(out, E_HANDLE);
    // The same camera object is opened again below, so a failed open must leave it in a state from
    // which it can still succeed.
    device->failOpen = false;
    // Number 9 is past the four cameras that the device reports through GetMaxCameraNum below.
    EXPECT_EQ(camera->IsCameraValid(9, &out), E_FAIL);
    EXPECT_EQ(out, E_FAIL);
    ASSERT_EQ(camera->OpenCamera(0, &out), S_OK);
    EXPECT_EQ(out, 0);
    // The state is the return code here too: 0 after opening equals S_OK, and 1 while playing is
    // also a success code. Compare the exact number instead of testing for success.
    EXPECT_EQ(camera->GetStatus(&out), S_OK) << "opened is state 0";
    EXPECT_EQ(camera->GetCameraType(&out), CFakeDevice::kType);
    EXPECT_EQ(camera->GetMaxCameraNum(&out), 4);
    EXPECT_EQ(out, 4);

    Sink sink;
    NetSink net;
    ASSERT_EQ(camera->SetObserver(&sink), S_OK);
    ASSERT_EQ(camera->SetObserverNet(&net), S_OK);
    // Each sink has its own reference, although both are served by one observer on the device.
    EXPECT_EQ(sink.refs, 1u);
    EXPECT_EQ(net.refs, 1u);
    ASSERT_EQ(camera->Play(&out), S_OK);
    EXPECT_EQ(camera->GetStatus(&out), 1);
    // Waiting for a second frame shows that delivery goes on after the first callback has
    // returned.
    ASSERT_TRUE(sink.WaitFrames(2));
    ASSERT_TRUE(net.WaitFrames(2));
    EXPECT_NE(sink.thread, ::GetCurrentThreadId());
    EXPECT_EQ(sink.thread, net.thread) << "both on the device's thread";
    EXPECT_GE(sink.firstByte, 0) << "frame data came with the event";
    EXPECT_GE(net.firstByte, 0);

    // Clearing one sink unregisters the shared observer: the Net sink stops too.
    ASSERT_EQ(camera->SetObserver(nullptr), S_OK);
    EXPECT_EQ(sink.refs, 0u);
    const int netFrames = net.Frames();
    // Three more deliveries give a sink that was still registered the chance to be called, so an
    // unchanged count means that it was really cut off.
    device->WaitDelivered(device->Delivered() + 3);
    EXPECT_EQ(net.Frames(), netFrames);
    EXPECT_EQ(camera->SetObserver(nullptr), S_OK) << "none stored: nothing";
    ASSERT_EQ(camera->Stop(&out), S_OK);
    camera->Release();
    // The Net sink was not cleared by a call of its own, so a reference left on it has to be gone
    // once the camera is.
    EXPECT_EQ(net.refs, 0u) << "the observer released the Net sink";
}

// Serves both ways: zero memory shows that nothing was written, and memory that is not zero shows
// that a frame arrived. The second use needs frames with at least one byte set.
bool AllZero(const void* data, size_t bytes)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i])
            return false;
    return true;
}

// The frame goes only where the client declared room for it: an array of
// plain data of the frame's size, or its variable passed by reference.
TEST(Camera, GetDataWritesOnlyRoomTheClientDeclared)
{
    ComApartment com;
    auto* camera = Make<CMirelCamera>();
    auto* device = new CFakeDevice(16, 8, 4);
    camera->SetDevice(device);
    // A long timeout, so that a slow machine does not fail the reads that are expected to deliver
    // a frame.
    device->m_property.SetTimeout(120000);
    LONG out = 0;
    ASSERT_EQ(camera->OpenCamera(0, &out), S_OK);
    // Mode 1 makes the device keep copies for GetData to hand out. Mode 0 serves observers, and
    // mode 2 reads straight from the device.
    ASSERT_EQ(camera->SetBufferSamples(1), S_OK);
    ByteArray early(4096);
    // The code tells the reasons apart: E_FAIL means there is no picture, while an array without
    // enough room would give E_INVALIDARG.
    EXPECT_EQ(camera->GetData(early.value, &out), E_FAIL) << "not playing: no picture";
    ASSERT_EQ(camera->Play(&out), S_OK);
    ASSERT_TRUE(device->WaitDelivered(2));

    VARIANT number;
    number.vt = VT_I4;
    number.lVal = 5;
    // A value that is no array at all gives E_FAIL, unlike an array of the wrong size or kind.
    EXPECT_EQ(camera->GetData(number, &out), E_FAIL);

    CSablonImage* image = device->GetImage();
    // The size comes from the device's own image, stride times height, so the tests below do not
    // depend on its pixel format.
    const ULONG frame = static_cast<ULONG>(image->GetStride() * image->GetHeight());
    // One byte short is the tightest case. The 0xCD fill and the marker in out show that neither
    // the array nor the result is touched by the refusal.
    ByteArray small(frame - 1, 0xCD);
    out = 7;
    EXPECT_EQ(camera->GetData(small.value, &out), E_INVALIDARG);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(small.data()[0], 0xCD) << "nothing touched";

    ByteArray whole(frame);
    EXPECT_EQ(camera->GetData(whole.value, &out), S_OK);
    EXPECT_EQ(out, 0);
    EXPECT_FALSE(AllZero(whole.data(), frame)) << "a success carries the frame";

    // A bare pointer says nothing of its room.
    struct {
        // A frame written through the bare pointer would run out of these 16 bytes into the guard
        // behind them. The check covers the whole structure, so a write to either part is seen.
        BYTE bytes[16];
        BYTE guard[64];
    } room = {};
    VARIANT bare;
    bare.vt = VT_UI1 | VT_BYREF;
    bare.pbVal = room.bytes;
    EXPECT_EQ(camera->GetData(bare, &out), E_INVALIDARG);
    EXPECT_TRUE(AllZero(&room, sizeof(room)));

    // An array of VARIANTs (a script's own) holds owned pointers, whatever its size.
    SAFEARRAY* variants = ::SafeArrayCreateVector(VT_VARIANT, 0, frame);
    // The array has one VARIANT per frame byte and so has far more room than needed; it is refused
    // for its element type. Pixels written over the elements would look like types and pointers,
    // and destroying the array would then try to free them.
    VARIANT byValue;
    byValue.vt = VT_ARRAY | VT_VARIANT;
    byValue.parray = variants;
    EXPECT_EQ(camera->GetData(byValue, &out), E_INVALIDARG);
    EXPECT_TRUE(AllZero(variants->pvData, frame)) << "every element still VT_EMPTY";
    ::SafeArrayDestroy(variants);

    // A variable by reference, as scripts pass every argument.
    struct Case {
        // The name is shown in failure messages and also picks an array size below, so renaming a
        // case can change what it tests.
        const char* name;
        VARTYPE held;
        HRESULT result;
        // True when the client's array fits exactly and is written in place; false when GetData
        // has to put a new array in the variable.
        bool sameArray;  // filled in place rather than replaced
    };
    const Case cases[] = {
        {"empty variable", VT_EMPTY, S_OK, false},
        {"script array", VT_ARRAY | VT_VARIANT, S_OK, false},
        {"byte array of the frame", VT_ARRAY | VT_UI1, S_OK, true},
        {"byte array too small", VT_ARRAY | VT_UI1, S_OK, false},
        // What it holds afterwards is the frame and nothing after it.
        {"byte array too large", VT_ARRAY | VT_UI1, S_OK, false},
        {"reference to a number", VT_I4 | VT_BYREF, E_INVALIDARG, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LONG target = 0;
        VARIANT variable;
        ::VariantInit(&variable);
        variable.vt = c.held;
        if (c.held == (VT_ARRAY | VT_VARIANT))
            variable.parray = ::SafeArrayCreateVector(VT_VARIANT, 0, 16);
        // The exact case gets the frame's size, the case with large in its name twice that, and
        // the remaining one half.
        if (c.held == (VT_ARRAY | VT_UI1))
            variable.parray = ::SafeArrayCreateVector(VT_UI1, 0,
                                                      c.sameArray                    ? frame
                                                      : std::strstr(c.name, "large") ? frame * 2
                                                                                     : frame / 2);
        // This variable refers to a number on the stack, which the refused call must leave at 0.
        if (c.held == (VT_I4 | VT_BYREF))
            variable.plVal = &target;
        SAFEARRAY* before = variable.parray;
        VARIANT ref;
        ref.vt = VT_VARIANT | VT_BYREF;
        ref.pvarVal = &variable;
        EXPECT_EQ(camera->GetData(ref, &out), c.result);
        if (c.result == S_OK) {
            ASSERT_EQ(variable.vt, VT_ARRAY | VT_UI1);
            // The size must match exactly. A client measures the frame by its array, so an array
            // that is too large is replaced and not partly filled.
            EXPECT_EQ(SafeArrayBytes(variable.parray), frame);
            EXPECT_EQ(variable.parray == before, c.sameArray);
            EXPECT_FALSE(AllZero(variable.parray->pvData, frame));
        } else {
            EXPECT_EQ(variable.vt, c.held);
            EXPECT_EQ(target, 0);
        }
        // A variable with VT_BYREF only refers to the number above and owns nothing. The others
        // own the array that GetData left in them, and clearing frees it.
        if (!(variable.vt & VT_BYREF))
            ::VariantClear(&variable);
    }

    camera->Stop(&out);
    camera->Release();
}

// A buffer-mode change while playing takes effect, or is refused and
// changes nothing; every mode's success carries the frame.
TEST(Camera, BufferModeChangesWhilePlaying)
{
    ComApartment com;
    auto* camera = Make<CMirelCamera>();
    auto* device = new CFakeDevice(16, 8, 4);
    camera->SetDevice(device);
    LONG out = 0;
    ASSERT_EQ(camera->OpenCamera(0, &out), S_OK);
    EXPECT_EQ(camera->GetProperty(nullptr), E_POINTER);
    // No buffer mode has been set, so the camera starts in mode 0, the observer mode.
    ASSERT_EQ(camera->Play(&out), S_OK);
    ASSERT_TRUE(device->WaitDelivered(1));
    CSablonImage* image = device->GetImage();
    const ULONG frame = static_cast<ULONG>(image->GetStride() * image->GetHeight());

    // Played in observer mode, the device keeps no copies: a failed read
    // leaves the client's variable as it was.
    device->m_property.SetTimeout(10);
    VARIANT text;
    text.vt = VT_BSTR;
    // The variable owns a string. GetData must not free it before a frame is ready to take its
    // place, or a failed read would destroy the client's value.
    text.bstrVal = ::SysAllocString(L"kept");
    VARIANT ref;
    ref.vt = VT_VARIANT | VT_BYREF;
    ref.pvarVal = &text;
    EXPECT_EQ(camera->GetData(ref, &out), static_cast<HRESULT>(0x8000401E));
    EXPECT_EQ(out, static_cast<LONG>(0x8000401E));
    // This stops the test if the type changed, since the next line would otherwise read something
    // else as a string.
    ASSERT_EQ(text.vt, VT_BSTR);
    EXPECT_STREQ(text.bstrVal, L"kept");
    ::VariantClear(&text);
    // Back to a long wait, because the reads from here on have to deliver a frame.
    device->m_property.SetTimeout(120000);

    // Going from mode 0 to mode 1 is allowed without a Stop, and the read below must then get a
    // frame from the copies.
    ASSERT_EQ(camera->SetBufferSamples(1), S_OK) << "observer mode to copies";
    ByteArray copy(frame);
    EXPECT_EQ(camera->GetData(copy.value, &out), S_OK);
    EXPECT_FALSE(AllZero(copy.data(), frame));

    EXPECT_EQ(camera->SetBufferSamples(2), E_ILLEGAL_METHOD_CALL) << "direct reads need the threads ended";
    // The mode is also the return code, so 1 shows that the refused change left the old mode in
    // force.
    EXPECT_EQ(camera->GetBufferSamples(&out), 1);
    // A pause does not end the threads, so it is not enough for mode 2. Only after the Stop below
    // is the change accepted.
    ASSERT_EQ(camera->Pause(&out), S_OK);
    EXPECT_EQ(camera->SetBufferSamples(2), E_ILLEGAL_METHOD_CALL) << "paused, too";
    ASSERT_EQ(camera->Stop(&out), S_OK);

    ASSERT_EQ(camera->SetBufferSamples(2), S_OK);
    ASSERT_EQ(camera->Play(&out), S_OK);
    ByteArray direct(frame);
    EXPECT_EQ(camera->GetData(direct.value, &out), S_OK);
    // Fetched after the read, so that the comparison below is against the image as that read left
    // it.
    image = device->GetImage();
    EXPECT_FALSE(AllZero(direct.data(), frame));
    EXPECT_EQ(std::memcmp(direct.data(), image->GetBits(), frame), 0) << "the picture just read";
    // The way out of mode 2 is closed during play as well, and the mode must still read back as 2.
    EXPECT_EQ(camera->SetBufferSamples(1), E_ILLEGAL_METHOD_CALL);
    EXPECT_EQ(camera->GetBufferSamples(&out), 2);
    ASSERT_EQ(camera->Stop(&out), S_OK);
    camera->Release();
}

// A property whose register and range operations show what reached them.
class RecordingProperty : public CFakeProperty {
public:
    // Keeps the arguments in the order in which the device receives them, which differs from the
    // order of the COM method.
    HRESULT SetRegisterEx(int address, int value, int extra) override
    {
        got = {address, value, extra};
        return S_OK;
    }
    // Hands back -1 so that the test can see the forwarder cut it to one byte. Passed on as it is,
    // -1 would also read as a failure code.
    HRESULT GetRegisterB(int, int* value) override
    {
        *value = -1;  // a byte register holding 0xFF, sign-extended
        return S_OK;
    }
    // Fills in the minimum and leaves the maximum alone, so the 300 that the test expects for it
    // does not come from this call.
    HRESULT GetShutterRange(int* min, int*) override
    {
        *min = 0;
        return S_OK;
    }
    // Writes the value even when the result is a failure, which lets the test see that the
    // forwarder passes a value on only after a success.
    HRESULT GetShutter(int* value) override
    {
        *value = shutter;
        return shutterResult;
    }
    // The test still expects S_OK from the COM method, so this result must not reach the client.
    HRESULT StartAutoFocus() override { return E_NOTIMPL; }
    // Reads eight bytes whatever the text's length, so the caller has to supply a buffer of at
    // least eight.
    HRESULT SetSerialNum(const char* text) override
    {
        serial.assign(text, 8);  // the camera takes eight bytes
        return S_OK;
    }
    HRESULT GetSerialNum(char* text) override
    {
        // Copies the closing zero as well: a serial of eight bytes needs nine bytes of room at the
        // caller.
        std::memcpy(text, serial.c_str(), serial.size() + 1);
        return S_OK;
    }
    std::vector<int> got;
    std::string serial = "12345678";
    int shutter = 1234;
    HRESULT shutterResult = S_OK;
};

TEST(Property, ForwardersHandValuesBackByTheirGroup)
{
    ComApartment com;
    RecordingProperty device;
    auto* property = Make<CMirelProperty>();
    // Bound straight to the recording device without a camera. The device is a local, so the
    // property is released before the test ends.
    property->Bind(&device);

    EXPECT_EQ(property->SetRegisterEx(2, 0x10, 5), S_OK);
    // The COM call was (2, 0x10, 5), and the device got address 0x10, value 5 and then the 2: the
    // first argument travels last.
    EXPECT_EQ(device.got, (std::vector<int>{0x10, 5, 2}));
    LONG value = 0;
    // The device's -1 is cut to its low byte, 255, both in the return code and in the variable.
    EXPECT_EQ(property->GetRegisterB(0x20, &value), 255);
    EXPECT_EQ(value, 255);
    LONG lo = -1, hi = -1;
    EXPECT_EQ(property->GetShutterRange(&lo, &hi), S_OK);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 300);
    EXPECT_EQ(property->GetShutter(&value), 1234) << "the value is the result";
    EXPECT_EQ(value, 1234);
    device.shutterResult = E_NOTIMPL;
    value = 9;
    // The device did write 1234 before it failed, so the 9 that is still there below shows that
    // the forwarder held it back.
    EXPECT_EQ(property->GetShutter(&value), E_NOTIMPL);
    EXPECT_EQ(value, 9) << "left untouched on failure";
    EXPECT_EQ(property->StartAutoFocus(), S_OK);

    // The serial number: eight bytes on the camera, a string for scripts.
    char shortText[] = "AB";
    EXPECT_EQ(property->SetSerialNum(shortText), S_OK);
    // The length of 8 is needed, since a string built from the literal alone would end at the
    // first zero and miss the padding.
    EXPECT_EQ(device.serial, std::string("AB\0\0\0\0\0\0", 8)) << "padded, not read past its end";
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = ::SysAllocString(L"XY");
    VARIANT ref;
    ref.vt = VT_VARIANT | VT_BYREF;
    ref.pvarVal = &text;
    DISPPARAMS one = {&ref, nullptr, 1, 0};
    VARIANT result;
    ::VariantInit(&result);
    // 122 is the dispatch id of SetSerialNum. The argument is a variable by reference that holds a
    // string, which is how VBScript passes it.
    EXPECT_EQ(property->Invoke(122, IID_NULL, 0, DISPATCH_METHOD, &one, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(device.serial, std::string("XY\0\0\0\0\0\0", 8));
    ::VariantClear(&text);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // Both flags together are what VBScript sends when a method is used inside an expression. The
    // serial number then comes back as the call's result.
    EXPECT_EQ(
        property->Invoke(123, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
        S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    // The camera still holds eight bytes, XY and six zeros, but the string for the script ends at
    // the first zero.
    EXPECT_STREQ(result.bstrVal, L"XY");
    ::VariantClear(&result);
    EXPECT_EQ(property->GetSerialNum(nullptr), E_POINTER) << "no room for the bytes";
    property->Release();

    auto* unbound = Make<CMirelProperty>();
    // Without Bind there is no device to ask, and the property answers as a camera without a
    // device does.
    EXPECT_EQ(unbound->GetShutter(&value), E_HANDLE);
    unbound->Release();
}

// A property object keeps its camera, and so the device and its settings,
// alive: a client may release the camera first.
TEST(Property, OutlivesTheCameraItCameFrom)
{
    ComApartment com;
    auto* camera = Make<CMirelCamera>();
    auto* device = new CFakeDevice(16, 8, 4);
    camera->SetDevice(device);
    LONG out = 0;
    ASSERT_EQ(camera->OpenCamera(0, &out), S_OK);
    IMirelProperty* property = nullptr;
    ASSERT_EQ(camera->GetProperty(&property), S_OK);
    // Taken as a starting point, because opening may already have closed something; only a close
    // caused by the release below matters.
    const int closes = device->closes;
    // Gives up the client's only camera reference. From here on the property object alone keeps
    // the camera and its device alive.
    camera->Release();
    EXPECT_EQ(device->closes, closes) << "the camera stays open while its property object lives";
    EXPECT_EQ(property->SetGamma(120), S_OK);
    EXPECT_EQ(property->GetGamma(&out), 120);
    EXPECT_EQ(out, 120);
    // The last reference goes here, so the device pointer must not be used after this line.
    property->Release();
}

// A setting the camera answered for is read back as it was sent, or cut to
// its range; a camera that reads back something else makes the call fail
// with what it read, instead of a success the client would trust.
class ForgetfulProperty : public CFakeProperty {
public:
    // Reports success and stores nothing, so a later read returns the value in the record and not
    // the one that was sent.
    HRESULT SetShutter(int) override { return S_OK; }  // takes it, keeps nothing
    HRESULT SetHorMirror(int) override { return S_OK; }
};

TEST(Property, ASettingTheCameraDidNotKeepIsNoSuccess)
{
    ComApartment com;
    ForgetfulProperty device;
    // The first two numbers are the minimum and the maximum, and the shutter reads as 100. The 500
    // sent below is inside 1 to 1000, so a result of 100 cannot be explained as cutting to the
    // range.
    device.Rec(kSettingShutter) = {1, 1000, 100, 100, 1, 0};
    device.Rec(kSettingGamma) = {0, 200, 100, 100, 1, 0};
    device.Rec(kSettingHorMirror) = {0, 1, 0, 0, 1, 0};
    auto* property = Make<CMirelProperty>();
    property->Bind(&device);
    EXPECT_EQ(property->SetShutter(500), E_FAIL);
    // Read at once, before another call can replace the thread's error information. The text has
    // to name the parameter, the value sent and the value found.
    const std::wstring text = LastErrorText();
    EXPECT_NE(text.find(L"lShutter 500"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"reads back 100"), std::wstring::npos) << text;
    // -1 is what a script's True becomes. A switch that was kept would read back as 1, but this
    // one still reads 0.
    EXPECT_EQ(property->SetHorMirror(-1), E_FAIL) << "a switch reads back 1 or it was not kept";
    // Gamma is not overridden in the class above, so this shows that a kept setting still succeeds
    // on the same object.
    EXPECT_EQ(property->SetGamma(150), S_OK);
    LONG value = 0;
    EXPECT_EQ(property->GetGamma(&value), 150);
    property->Release();
}

// Every model of the server on a simulated camera of its bus: each setting
// that answers S_OK reads back what was sent, or, sent outside its range,
// the value the camera cut it to.
TEST(Property, EverySettingOfEveryModelReadsBackWhatItKept)
{
    ComApartment com;
    using Set = HRESULT (STDMETHODCALLTYPE IMirelProperty::*)(LONG);
    using Get = HRESULT (STDMETHODCALLTYPE IMirelProperty::*)(LONG*);
    struct Pair {
        const char* name;
        Set set;
        Get get;
        // With a record, the values are worked out from the model's own range, so the values list
        // is left empty.
        int record;  // whose range the values come from; -1: `values`
        // Two different numbers, because a setting that keeps nothing could match one of them by
        // chance but not both.
        std::vector<LONG> values;
    };
    using I = IMirelProperty;
    // The rows run in this order for each model, and the settings of the earlier rows stay in
    // force for the later ones.
    const Pair pairs[] = {
        {"BayerDecodingMethod", &I::SetBayerDecodingMethod, &I::GetBayerDecodingMethod, -1, {1, 0}},
        {"TransMode", &I::SetTransMode, &I::GetTransMode, -1, {1, 0}},
        {"TransBits", &I::SetTransBits, &I::GetTransBits, -1, {2, 0}},
        {"OutputFormat", &I::SetOutputFormat, &I::GetOutputFormat, -1, {4, 1}},
        {"HorMirror", &I::SetHorMirror, &I::GetHorMirror, kSettingHorMirror, {}},
        {"VerMirror", &I::SetVerMirror, &I::GetVerMirror, kSettingVerMirror, {}},
        {"BayerMode", &I::SetBayerMode, &I::GetBayerMode, -1, {1, 0}},
        {"SubSampleX", &I::SetSubSampleX, &I::GetSubSampleX, kSettingSubSampleX, {}},
        {"SubSampleY", &I::SetSubSampleY, &I::GetSubSampleY, kSettingSubSampleY, {}},
        {"ExtTrigger", &I::SetExtTrigger, &I::GetExtTrigger, kSettingExtTrigger, {}},
        {"HalfClock", &I::SetHalfClock, &I::GetHalfClock, kSettingHalfClock, {}},
        {"Strobe", &I::SetStrobe, &I::GetStrobe, kSettingStrobe, {}},
        {"Colorful", &I::SetColorful, &I::GetColorful, -1, {1, 0}},
        {"AutoWhiteBalance", &I::SetAutoWhiteBalance, &I::GetAutoWhiteBalance, -1, {1, 0}},
        {"DigitalGlobalGain", &I::SetDigitalGlobalGain, &I::GetDigitalGlobalGain, kSettingDigitalGlobalGain, {}},
        {"AnalogGlobalGain", &I::SetAnalogGlobalGain, &I::GetAnalogGlobalGain, kSettingAnalogGlobalGain, {}},
        {"Thresh", &I::SetThresh, &I::GetThresh, kSettingThresh, {}},
        {"AutoThresh", &I::SetAutoThresh, &I::GetAutoThresh, kSettingAutoThresh, {}},
        {"NoGainDep", &I::SetNoGainDep, &I::GetNoGainDep, kSettingNoGainDep, {}},
        {"CalCtrl", &I::SetCalCtrl, &I::GetCalCtrl, kSettingCalCtrl, {}},
        {"Shutter", &I::SetShutter, &I::GetShutter, kSettingShutter, {}},
        {"Timeout", &I::SetTimeout, &I::GetTimeout, -1, {500, 300}},
        {"WhitePixelCanceling",
         &I::SetWhitePixelCanceling,
         &I::GetWhitePixelCanceling,
         kSettingWhitePixelCanceling,
         {}},
        {"BlackPixelCanceling",
         &I::SetBlackPixelCanceling,
         &I::GetBlackPixelCanceling,
         kSettingBlackPixelCanceling,
         {}},
        {"Denoise", &I::SetDenoise, &I::GetDenoise, kSettingDenoise, {}},
        {"EdgeEnhance", &I::SetEdgeEnhance, &I::GetEdgeEnhance, kSettingEdgeEnhance, {}},
        {"Gamma", &I::SetGamma, &I::GetGamma, kSettingGamma, {}},
        {"LensCorrection", &I::SetLensCorrection, &I::GetLensCorrection, kSettingLensCorrection, {}},
        {"NightMode", &I::SetNightMode, &I::GetNightMode, kSettingNightMode, {}},
        {"Saturation", &I::SetSaturation, &I::GetSaturation, kSettingSaturation, {}},
        {"Brightness", &I::SetBrightness, &I::GetBrightness, kSettingBrightness, {}},
        {"Contrast", &I::SetContrast, &I::GetContrast, kSettingContrast, {}},
        {"Hue", &I::SetHue, &I::GetHue, kSettingHue, {}},
        {"DotFilterThreshold", &I::SetDotFilterThreshold, &I::GetDotFilterThreshold, kSettingDotFilterThreshold, {}},
        {"DotFilterEnabled", &I::SetDotFilterEnabled, &I::GetDotFilterEnabled, kSettingDotFilterEnabled, {}},
    };
    int models = 0, kept = 0;
    std::wstring notKept;
    for (int type = 0; type < mirelvoz::kCameraTypeCount; ++type) {
        SCOPED_TRACE(type);
        CSimulatedModel model(type);
        // A type that the simulation cannot open is passed over. The count at the end keeps the
        // test from passing when too many are.
        if (!model.Open())
            continue;
        ++models;
        // Fetched before Take passes the device on to the camera. The pointer is used only while
        // that camera is alive.
        CMirelDeviceProperty* device = model.Device().GetProperty();
        auto* camera = Make<CMirelCamera>();
        camera->SetDevice(model.Take());
        IMirelProperty* property = nullptr;
        ASSERT_EQ(camera->GetProperty(&property), S_OK);
        for (const Pair& pair : pairs) {
            SCOPED_TRACE(pair.name);
            std::vector<LONG> values = pair.values;
            int record[6] = {};
            // Ranged means that the model has a record for the setting with a minimum below its
            // maximum. A setting with a record but no such range gets no values and is not tried
            // on this model.
            const bool ranged =
                pair.record >= 0 && device->GetPropertyInfo(pair.record, record) == S_OK && record[0] < record[1];
            // A range of 0 to 300 gives 100, 300, 0 and 301. A maximum of 0x7FFFFFFF is sent again
            // instead of adding one, which would overflow.
            if (ranged)  // inside, at both ends and beyond the top
                values = {record[0] + (record[1] - record[0]) / 3, record[1], record[0],
                          record[1] < 0x7FFFFFFF ? record[1] + 1 : record[1]};
            for (LONG sent : values) {
                const HRESULT hr = (property->*pair.set)(sent);
                // A refusal is no failure of this test, since a model may lack the setting.
                // Refusals that say the camera did not keep the value are collected for the
                // summary.
                if (FAILED(hr)) {
                    const std::wstring why = LastErrorText();
                    if (why.find(L"did not keep") != std::wstring::npos)
                        notKept += L"\n  type " + std::to_wstring(type) + L" " + why;
                    continue;
                }
                // The value is also the result: a negative one reads as a failure code.
                LONG back = -12345;
                const HRESULT got = (property->*pair.get)(&back);
                // A value of -10 comes back as the return code -10 and looks like an error. It is
                // a real failure only when the code differs from the stored value.
                if (got < 0 && got != back) {
                    ADD_FAILURE() << "the getter failed after the setter answered S_OK: " << std::hex << got;
                    continue;
                }
                // Sent beyond the range: kept as sent or cut into the range.
                const bool beyond = ranged && (sent < record[0] || sent > record[1]);
                // Inside the range the value must come back exactly. Beyond it, as with 301 for a
                // maximum of 300, anything within the range is accepted too.
                EXPECT_TRUE(back == sent || (beyond && back >= record[0] && back <= record[1]))
                    << sent << " read back as " << back;
                ++kept;
            }
        }
        property->Release();
        camera->Release();
    }
    std::printf("%d models, %d settings kept; not kept: %ls\n", models, kept, notKept.c_str());
    // Guards against a run in which hardly any model opened and the loop above therefore checked
    // next to nothing.
    EXPECT_GT(models, 20);
}

TEST(Pictures, SaveImageAndResampleCheckTheirArrays)
{
    ComApartment com;
    auto* camera = Make<CMirelCamera>();
    const std::wstring bmp = TempPath(L"save.bmp");
    CComBSTR name(bmp.c_str());

    // Rows of 24-bit pixels are 12 bytes apart unless the client says otherwise.
    ByteArray pixels(12 + 9, 0x40);
    EXPECT_EQ(camera->SaveImage(name, pixels.value, 3, 2, 24, 0, 0, 0), S_OK);
    std::string file = ReadFile(bmp);
    EXPECT_EQ(file.size(), 12u * 2 + 54);
    ::DeleteFileW(bmp.c_str());

    // 20 bytes, one short of what is read. The refusal has to come before the file is created,
    // which the next check but one looks for.
    ByteArray small(12 + 9 - 1);
    EXPECT_EQ(camera->SaveImage(name, small.value, 3, 2, 24, 0, 0, 0), E_INVALIDARG);
    EXPECT_EQ(::GetFileAttributesW(bmp.c_str()), INVALID_FILE_ATTRIBUTES) << "no file made";
    // An empty picture gives E_FAIL although the array is large enough, so the size is not what is
    // refused.
    EXPECT_EQ(camera->SaveImage(name, pixels.value, 0, 2, 24, 0, 0, 0), E_FAIL);
    CComBSTR noFolder(L"Z:\\no\\such\\folder\\x.bmp");
    EXPECT_EQ(camera->SaveImage(noFolder, pixels.value, 3, 2, 24, 0, 0, 0), E_FAIL);
    // The same missing folder with format 1, the JPEG writer, so both writers have to report a
    // file that cannot be made.
    EXPECT_EQ(camera->SaveImage(noFolder, pixels.value, 3, 2, 24, 0, 1, 0), E_FAIL);

    // The last array is one byte short of 8 * 8 * 4 = 256, and 0xEE marks destinations that were
    // not written.
    ByteArray src(4 * 4 * 4, 0x11), dst(8 * 8 * 4, 0xEE), dstSmall(8 * 8 * 4 - 1, 0xEE);
    EXPECT_EQ(camera->Resample(src.value, 4, 4, dstSmall.value, 8, 8, 0), E_INVALIDARG);
    EXPECT_EQ(dstSmall.data()[0], 0xEE);
    // A width of 5 needs 5 * 4 * 4 = 80 source bytes, and the array has 64.
    EXPECT_EQ(camera->Resample(src.value, 5, 4, dst.value, 8, 8, 0), E_INVALIDARG) << "source too small";
    EXPECT_EQ(camera->Resample(src.value, 4, 4, dst.value, 8, 8, 0), S_OK);
    // The source has one value throughout, so interpolation must give that value too. Looking at
    // the last byte shows that the destination was filled to its end.
    EXPECT_EQ(dst.data()[8 * 8 * 4 - 1], 0x11);
    // A script's own array holds VARIANTs: pixels would overwrite their types and pointers.
    SAFEARRAY* variants = ::SafeArrayCreateVector(VT_VARIANT, 0, 8 * 8 * 4);
    // 256 elements take more memory than the 256 bytes needed, so it is the element type that gets
    // the array refused.
    VARIANT scriptArray;
    scriptArray.vt = VT_ARRAY | VT_VARIANT;
    scriptArray.parray = variants;
    EXPECT_EQ(camera->Resample(src.value, 4, 4, scriptArray, 8, 8, 0), E_INVALIDARG);
    EXPECT_EQ(static_cast<VARIANT*>(variants->pvData)[0].vt, VT_EMPTY);
    ::SafeArrayDestroy(variants);
    // A script passes its variable by reference: the array it holds is used.
    VARIANT variable;
    variable.vt = VT_VARIANT | VT_BYREF;
    variable.pvarVal = &dst.value;
    // Cleared first, because the earlier call left 0x11 here and the check below would pass
    // without a second write.
    std::memset(dst.data(), 0, 8 * 8 * 4);
    EXPECT_EQ(camera->Resample(src.value, 4, 4, variable, 8, 8, 0), S_OK);
    EXPECT_EQ(dst.data()[0], 0x11);

    // 15 bytes for a picture of 2 * 2 * 4 = 16, so both drawing calls have to refuse it before
    // they read pixels.
    ByteArray draw(2 * 2 * 4 - 1);
    HDC dc = ::GetDC(nullptr);
    // The interface takes the device context as a LONG. Windows handles have 32 significant bits
    // even in a 64-bit process, so the cast loses nothing.
    EXPECT_EQ(camera->SetDIBits(static_cast<LONG>(reinterpret_cast<intptr_t>(dc)), 2, 2, draw.value), E_INVALIDARG);
    EXPECT_EQ(camera->StretchDIBits(static_cast<LONG>(reinterpret_cast<intptr_t>(dc)), 2, 2, draw.value), E_INVALIDARG);
    ::ReleaseDC(nullptr, dc);
    camera->Release();
}

// Registration is machine state: copies of this program running at once
// take turns.
class RegistrationTurn {
public:
    RegistrationTurn() : m_mutex(::CreateMutexW(nullptr, FALSE, L"MirelVozRegistrationTests"))
    {
        const DWORD w = ::WaitForSingleObject(m_mutex, INFINITE);
        // Abandoned means that an earlier owner ended without releasing the mutex. The wait still
        // grants ownership, so it counts as a turn and has to be released.
        m_owned = w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
    }
    ~RegistrationTurn()
    {
        // Only the owner may release a mutex, so this is skipped if the wait failed.
        if (m_owned)
            ::ReleaseMutex(m_mutex);
        ::CloseHandle(m_mutex);
    }

private:
    HANDLE m_mutex;
    bool m_owned = false;
};

// Pictures for ImageMagick: the saved files and, beside them, the client's
// buffers as raw bytes (check_saved_files.sh compares the two).
TEST(Pictures, WritesFilesForTheChecker)
{
    ComApartment com;
    auto* camera = Make<CMirelCamera>();
    // The array is made exactly as long as the data, so the sizes given to SaveImage must agree
    // with it. The names have no folder: the files go to the current directory and stay there for
    // the checker.
    auto save = [&](const wchar_t* name, const std::vector<BYTE>& bytes, LONG w, LONG h, LONG bits, LONG stride,
                    LONG format, LONG grey) {
        ByteArray array(static_cast<ULONG>(bytes.size()));
        std::memcpy(array.data(), bytes.data(), bytes.size());
        return camera->SaveImage(CComBSTR(name), array.value, w, h, bits, stride, format, grey);
    };
    // The string is built from a range and carries its length, so zero bytes among the pixels do
    // not cut the file short.
    auto raw = [](const wchar_t* name, const std::vector<BYTE>& bytes) {
        WriteText(name, std::string(bytes.begin(), bytes.end()));
    };

    // 24 bits, width 3: rows 12 bytes apart in the buffer as in the file.
    std::vector<BYTE> colour(12 * 4), packed;
    // The largest value is 20 * 3 + 7 * 8 + 1 = 117, so the pattern fits a byte and neighbouring
    // bytes differ. Bytes 9 to 11 of each row stay zero as padding.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x)
            colour[y * 12 + x] = static_cast<BYTE>(20 * y + 7 * x + 1);
    // The raw copy leaves out the three padding bytes per row, so that it holds the pixels alone.
    for (int y = 0; y < 4; ++y)
        packed.insert(packed.end(), colour.begin() + y * 12, colour.begin() + y * 12 + 9);
    EXPECT_EQ(save(L"mirelvoz_saved_24.bmp", colour, 3, 4, 24, 0, 0, 0), S_OK);
    raw(L"mirelvoz_saved_24.bgr", packed);

    // Grey, width 5, from 32-bit pixels: the first byte of each.
    std::vector<BYTE> pixels32(5 * 3 * 4), grey;
    // The sums pass 255 and wrap around in the cast, which is harmless because the expected grey
    // bytes are taken from this same buffer.
    for (size_t i = 0; i < pixels32.size(); ++i)
        pixels32[i] = static_cast<BYTE>(i * 13 + 5);
    for (size_t i = 0; i < pixels32.size(); i += 4)
        grey.push_back(pixels32[i]);
    EXPECT_EQ(save(L"mirelvoz_saved_grey.bmp", pixels32, 5, 3, 32, 0, 0, 1), S_OK);
    raw(L"mirelvoz_saved_grey.gray", grey);

    // Any count but 24 writes 32 bits.
    EXPECT_EQ(save(L"mirelvoz_saved_16.bmp", pixels32, 5, 3, 16, 0, 0, 0), S_OK);

    // A JPEG stays in colour with the grey switch on: red above, blue below.
    std::vector<BYTE> halves(16 * 16 * 4);
    // Byte 2 of a pixel is red and byte 0 is blue. The upper eight rows set the first and the
    // lower eight the second.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            halves[(y * 16 + x) * 4 + (y < 8 ? 2 : 0)] = 255;
    EXPECT_EQ(save(L"mirelvoz_saved.jpg", halves, 16, 16, 32, 0, 1, 1), S_OK);
    camera->Release();
}

const std::wstring kCameraClsid = L"{82BA8B40-400F-4ACC-9081-2282DA8BBCF5}";
// The tests expect this id in two places in the registry, under TypeLib and as the AppID of the
// DLL.
const std::wstring kLibId = L"{7DD40401-450C-4160-B8F1-DE709B87934B}";

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();

// An outer object that aggregates one of the server's objects.
struct Outer : IUnknown {
    // The outer object answers for IUnknown itself, which makes it the identity of the pair. Other
    // interfaces are looked up on the inner object.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(iid, out);
    }
    // The outer object lives on the stack, so a count of zero deletes nothing.
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    // The inner object's own IUnknown, whose count is separate from the outer one. Releasing it is
    // what ends the inner object.
    IUnknown* inner = nullptr;
    ULONG refs = 1;
};

TEST(Server, ClassObjectsLockingAndAggregation)
{
    ComApartment com;
    HMODULE dll = ::LoadLibraryW(ServerPath().c_str());
    ASSERT_NE(dll, nullptr);
    auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(::GetProcAddress(dll, "DllGetClassObject")));
    auto canUnload = reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(::GetProcAddress(dll, "DllCanUnloadNow")));
    ASSERT_TRUE(getClassObject && canUnload);
    // Nothing has been created yet, so the DLL may go. This is the starting point for the later
    // checks of the same call.
    EXPECT_EQ(canUnload(), S_OK);
    IUnknown* none = nullptr;
    // An interface id is passed where a class id belongs, so the DLL has no class to offer for it.
    EXPECT_EQ(getClassObject(IID_IMirelCamera, IID_IClassFactory, reinterpret_cast<void**>(&none)),
              CLASS_E_CLASSNOTAVAILABLE);

    CComPtr<IClassFactory> factory, again;
    ASSERT_EQ(getClassObject(CLSID_MirelBuilder, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_EQ(getClassObject(CLSID_MirelBuilder, IID_IClassFactory, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(factory.p, again.p) << "the factory is cached";
    again.Release();
    CComPtr<IMirelBuilder> builder;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IMirelBuilder, reinterpret_cast<void**>(&builder)), S_OK);
    // The builder has to work without the factory that made it, and the camera below without its
    // builder.
    factory.Release();
    CComPtr<IMirelCamera> camera;
    ASSERT_EQ(builder->CreateCamera(0, &camera), S_OK);
    builder.Release();
    EXPECT_EQ(canUnload(), S_FALSE) << "a camera lives";
    CComQIPtr<IMirelProperty> wrong(camera);
    EXPECT_FALSE(wrong) << "only its own interface and IDispatch";
    CComQIPtr<IDispatch> disp(camera);
    EXPECT_TRUE(disp);
    // IDispatch through the embedded type library.
    LPOLESTR name = const_cast<LPOLESTR>(L"GetCameraType");
    DISPID id = 0;
    ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    // Methods are numbered from 1 in the order of the interface, and clients may store the number,
    // so moving a method would break them.
    EXPECT_EQ(id, 5);
    disp.Release();
    camera.Release();
    // The factory, the builder and both camera pointers have been released by now, so the lock
    // count has to be back at zero.
    EXPECT_EQ(canUnload(), S_OK);

    ASSERT_EQ(getClassObject(CLSID_MirelCamera, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    Outer outer;
    IUnknown* refused = nullptr;
    // An aggregated object may be requested only as IUnknown, because the outer object needs the
    // inner one's own count. Asking for another interface is refused.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IMirelCamera, reinterpret_cast<void**>(&refused)),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    factory.Release();
    IMirelCamera* viaOuter = nullptr;
    // The lookup goes through the outer object to the inner one, but the reference that comes back
    // is counted on the outer object.
    ASSERT_EQ(outer.QueryInterface(IID_IMirelCamera, reinterpret_cast<void**>(&viaOuter)), S_OK);
    LONG type = 0;
    EXPECT_EQ(viaOuter->GetCameraType(&type), E_HANDLE) << "made without a device";
    IUnknown* identity = nullptr;
    ASSERT_EQ(viaOuter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // COM's identity rule: asking an interface of the inner object for IUnknown must lead back to
    // the outer object.
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    identity->Release();
    viaOuter->Release();
    // A zero here shows that the borrowed interfaces left no reference behind on the inner object.
    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(canUnload(), S_OK);
    ::FreeLibrary(dll);
}

TEST(Server, TypeLibraryLayout)
{
    CComPtr<ITypeLib> lib;
    // REGKIND_NONE loads the library from the DLL without registering it, so this test needs no
    // turn at the registry.
    ASSERT_EQ(::LoadTypeLibEx(ServerPath().c_str(), REGKIND_NONE, &lib), S_OK);
    TLIBATTR* libAttr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&libAttr), S_OK);
    EXPECT_EQ(libAttr->wMajorVerNum, 1);
    EXPECT_EQ(libAttr->wMinorVerNum, 0);
    EXPECT_EQ(libAttr->lcid, 0x0409u);
    EXPECT_EQ(libAttr->syskind, SYS_WIN64);
    lib->ReleaseTLibAttr(libAttr);

    const struct {
        const IID* iid;
        UINT methods;
    } interfaces[] = {{&IID_IMirelBuilder, 4},
                      {&IID_IMirelCamera, 21},
                      {&IID_IMirelProperty, 125},
                      {&IID_IMirelGrabberCB, 1},
                      {&IID_IMirelGrabberCBNet, 1}};
    for (const auto& row : interfaces) {
        CComPtr<ITypeInfo> dispatch, vtable;
        ASSERT_EQ(lib->GetTypeInfoOfGuid(*row.iid, &dispatch), S_OK);
        HREFTYPE ref = 0;
        // Index -1 asks for the vtable side of a dual interface. The call fails for an interface
        // that is not dual.
        ASSERT_EQ(dispatch->GetRefTypeOfImplType(-1, &ref), S_OK) << "dual";
        ASSERT_EQ(dispatch->GetRefTypeInfo(ref, &vtable), S_OK);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->cFuncs, row.methods);
        EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
        EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FNONEXTENSIBLE);
        // Copied because the attributes are released on the next line, before the loop that needs
        // the count.
        const UINT count = attr->cFuncs;
        vtable->ReleaseTypeAttr(attr);
        for (UINT i = 0; i < count; ++i) {
            FUNCDESC* f = nullptr;
            ASSERT_EQ(vtable->GetFuncDesc(i, &f), S_OK);
            // The ids must run from 1 without gaps in vtable order, as scripts and compiled
            // clients depend on these numbers.
            EXPECT_EQ(f->memid, static_cast<MEMBERID>(i + 1));
            // Seven slots come first, three of IUnknown and four of IDispatch, so the first method
            // lies at 7 * 8 = 56 bytes in a 64-bit build.
            EXPECT_EQ(f->oVft, static_cast<SHORT>((7 + i) * sizeof(void*)));
            vtable->ReleaseFuncDesc(f);
        }
    }

    // Parameter marks: retval getters, in-out results, unmarked pointers.
    const struct {
        const IID* iid;
        // Counted from zero, so function 122 of the property interface is the method with dispatch
        // id 123.
        UINT func;
        SHORT param;
        USHORT flags;
    } marks[] = {
        {&IID_IMirelBuilder, 0, 0, PARAMFLAG_FIN},
        {&IID_IMirelBuilder, 0, 1, PARAMFLAG_FIN | PARAMFLAG_FOUT},
        {&IID_IMirelBuilder, 2, 0, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL},
        {&IID_IMirelCamera, 8, 0, PARAMFLAG_FIN | PARAMFLAG_FOUT},
        {&IID_IMirelCamera, 9, 1, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL},
        {&IID_IMirelCamera, 18, 0, PARAMFLAG_FIN},
        {&IID_IMirelProperty, 19, 0, PARAMFLAG_NONE},
        {&IID_IMirelProperty, 62, 1, PARAMFLAG_NONE},
        {&IID_IMirelProperty, 122, 0, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL},
        {&IID_IMirelProperty, 121, 0, PARAMFLAG_FIN},
    };
    for (const auto& m : marks) {
        CComPtr<ITypeInfo> dispatch, vtable;
        ASSERT_EQ(lib->GetTypeInfoOfGuid(*m.iid, &dispatch), S_OK);
        HREFTYPE ref = 0;
        dispatch->GetRefTypeOfImplType(-1, &ref);
        ASSERT_EQ(dispatch->GetRefTypeInfo(ref, &vtable), S_OK);
        FUNCDESC* f = nullptr;
        ASSERT_EQ(vtable->GetFuncDesc(m.func, &f), S_OK);
        // The parameter index is checked before it is used on the description's array, which has
        // cParams entries.
        ASSERT_LT(m.param, f->cParams);
        EXPECT_EQ(f->lprgelemdescParam[m.param].paramdesc.wParamFlags, m.flags) << m.func << "/" << m.param;
        vtable->ReleaseFuncDesc(f);
    }
}

TEST(Server, RegistersRunsAScriptAndUnregisters)
{
    // Held to the end of the test, because another copy that unregistered the server halfway would
    // break the checks.
    RegistrationTurn turn;
    // Quoted, since the path is passed on a command line and may contain spaces.
    const std::wstring server = L"\"" + ServerPath() + L"\"";
    ASSERT_EQ(RunProgram(L"regsvr32.exe /s " + server), 0);
    const std::wstring clsid = L"CLSID\\" + kCameraClsid;
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, clsid + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    const std::wstring module = ReadString(HKEY_CLASSES_ROOT, clsid + L"\\InprocServer32");
    EXPECT_NE(module.find(L"MirelVoz.dll"), std::wstring::npos) << module.c_str();
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, clsid + L"\\ProgID"), L"MirelVoz.MirelCamera.1");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, clsid + L"\\VersionIndependentProgID"), L"MirelVoz.MirelCamera");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, clsid + L"\\TypeLib"), kLibId);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, clsid + L"\\Programmable"));
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, L"MirelVoz.MirelCamera\\CurVer"), L"MirelVoz.MirelCamera.1");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, L"MirelVoz.MirelCamera.1\\CLSID"), kCameraClsid);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, L"AppID\\" + kLibId), L"MirelVoz");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, L"AppID\\MirelVoz.DLL", L"AppID"), kLibId);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibId + L"\\1.0"));
    {
        // Made by class id, the camera has no device.
        ComApartment com;
        // Declared inside the apartment's scope, so that the camera is released before COM is shut
        // down.
        CComPtr<IMirelCamera> camera;
        ASSERT_EQ(::CoCreateInstance(CLSID_MirelCamera, nullptr, CLSCTX_INPROC_SERVER, IID_IMirelCamera,
                                     reinterpret_cast<void**>(&camera)),
                  S_OK);
        LONG value = 7;
        EXPECT_EQ(camera->GetCameraType(&value), E_HANDLE);
        EXPECT_EQ(value, E_HANDLE);
        EXPECT_EQ(camera->GetCameraID(&value), S_OK);
        EXPECT_EQ(value, 0);
    }
    std::string out;
    RunProgram(L"reg.exe query HKCR\\MirelVoz.MirelBuilder.1 /s", &out);
    EXPECT_NE(out.find("MirelBuilder Class"), std::string::npos) << out;

    // The script reaches the objects through the type library alone.
    const std::wstring vbs = TempPath(L"script.vbs");
    // GetCameraTypeNum is used as an expression, while the name and the camera come back through
    // variables. The two bad types run with errors caught, so that the script can print the code
    // and the text of each.
    WriteText(vbs, "Set b = CreateObject(\"MirelVoz.MirelBuilder.1\")\r\n"
                   "WScript.Echo b.GetCameraTypeNum\r\n"
                   "n = \"\"\r\n"
                   "b.GetCameraName 0, n\r\n"
                   "WScript.Echo n\r\n"
                   "Dim c\r\n"
                   "On Error Resume Next\r\n"
                   "b.CreateCamera 99, c\r\n"
                   "WScript.Echo Hex(Err.Number) & \" \" & Err.Description\r\n"
                   "Err.Clear\r\n"
                   "b.CreateCamera -1, c\r\n"
                   "WScript.Echo Hex(Err.Number) & \" \" & Err.Description\r\n"
                   "Err.Clear\r\n"
                   "On Error GoTo 0\r\n"
                   "b.CreateCamera 0, c\r\n"
                   "WScript.Echo c.GetCameraType\r\n"
                   "WScript.Echo b.GetUsb3CameraType(97)\r\n");
    // The assertion stops the test if the script host failed, as its output would then not be
    // worth comparing.
    ASSERT_EQ(RunProgram(L"cscript.exe //nologo \"" + vbs + L"\"", &out), 0) << out;
    char name[300] = {};
    ::WideCharToMultiByte(CP_ACP, 0, GetDeviceModelName(0), -1, name, sizeof(name), nullptr, nullptr);
    // The script reads the refusal's code and its reason.
    EXPECT_EQ(out, std::string("99\n") + name +
                       "\n80070057 CreateCamera: there is no camera type 99: the types are 0 to 98.\n"
                       "80070057 CreateCamera: there is no camera type -1: the types are 0 to 98.\n0\n99\n");
    ::DeleteFileW(vbs.c_str());

    // JScript passes its variables by value: no camera can come back, and
    // the refusal says why.
    const std::wstring js = TempPath(L"script.js");
    // The error number is signed in JScript; the shift by zero makes it unsigned, so it prints as
    // 80020005 and not as a negative number.
    WriteText(js, "var b = new ActiveXObject(\"MirelVoz.MirelBuilder.1\");\r\n"
                  "var c;\r\n"
                  "try { b.CreateCamera(0, c); WScript.Echo(\"accepted\"); }\r\n"
                  "catch (e) { WScript.Echo((e.number >>> 0).toString(16) + \" \" + e.description); }\r\n");
    ASSERT_EQ(RunProgram(L"cscript.exe //nologo \"" + js + L"\"", &out), 0) << out;
    // The unset variable arrives as Empty and by value, so the method has nowhere to store the
    // camera and must not report success.
    EXPECT_EQ(out, "80020005 CreateCamera: ppCamera hands a value back and takes a variable passed by reference, "
                   "not Empty; in VBScript pass a variable, with no parentheses around the arguments of a call that "
                   "is a statement (obj.CreateCamera lCameraType, ppCamera, or Call obj.CreateCamera(lCameraType, "
                   "ppCamera)); JScript passes arguments by value only and cannot take it: call this method from "
                   "VBScript or C++.\n");
    ::DeleteFileW(js.c_str());

    ASSERT_EQ(RunProgram(L"regsvr32.exe /s /u " + server), 0);
    // Unregistering has to remove the classes, names, library and AppID entries that were added,
    // but leave the shared parent keys that other programs use.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, clsid));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"MirelVoz.MirelCamera"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"MirelVoz.MirelBuilder.1"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibId));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"AppID\\MirelVoz.DLL"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"AppID")) << "NoRemove";
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID")) << "NoRemove";
}

TEST(Server, PerUserRegistration)
{
    RegistrationTurn turn;
    const std::wstring server = L"\"" + ServerPath() + L"\"";
    // The same relative path is valid under the user's hive and the machine's, so the checks can
    // look for a key in one and its absence in the other.
    const std::wstring user = L"Software\\Classes\\";
    // With /n and /i regsvr32 calls DllInstall with the text after the colon and leaves
    // DllRegisterServer out.
    ASSERT_EQ(RunProgram(L"regsvr32.exe /s /n /i:USER " + server), 0);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, user + L"MirelVoz.MirelCamera\\CurVer"), L"MirelVoz.MirelCamera.1");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, user + L"CLSID\\" + kCameraClsid + L"\\InprocServer32", L"ThreadingModel"),
              L"Apartment");
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, user + L"MirelVoz.MirelCamera"));
    // Lower case here and upper case above: the word must be recognised in either form.
    ASSERT_EQ(RunProgram(L"regsvr32.exe /s /u /n /i:user " + server), 0);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, user + L"MirelVoz.MirelCamera"));

    // Anything after the four letters means machine-wide.
    ASSERT_EQ(RunProgram(L"regsvr32.exe /s /n /i:users " + server), 0);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, user + L"MirelVoz.MirelCamera"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, user + L"MirelVoz.MirelCamera"));
    // The plain unregister call works machine-wide, which matches where the previous step put the
    // keys.
    ASSERT_EQ(RunProgram(L"regsvr32.exe /s /u " + server), 0);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, user + L"MirelVoz.MirelCamera"));
}

// The disk probe through the builder, against an image file that
// disk_probe_test.sh links as the prefix's physical drive
// MIRELVOZ_DISK_INDEX (drive 9 stays unlinked); the test rewrites the image
// between probes and then lets a script drive the camera.
TEST(DiskProbe, ImagesLinkedAsPhysicalDrives)
{
    const char* image = std::getenv("MIRELVOZ_DISK_IMAGE");
    const char* indexText = std::getenv("MIRELVOZ_DISK_INDEX");
    if (!image || !indexText)
        GTEST_SKIP() << "needs the disk-image link";
    const LONG index = std::atoi(indexText);
    std::wstring path;
    // Each byte is widened to one character, which holds for a path in plain ASCII.
    for (const char* c = image; *c; ++c)
        path.push_back(static_cast<wchar_t>(*c));
    // Gives the image the requested size and, if there is room, a fresh sector at 0x20000 with the
    // signature and the id. The signature must have at least six characters.
    auto writeSector = [&](const char* signature, uint16_t id, LONGLONG size) {
        HANDLE f = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        LARGE_INTEGER at;
        // Setting the end of the file here shortens or lengthens the image as needed, so each
        // probe sees exactly the requested size.
        at.QuadPart = size;
        ::SetFilePointerEx(f, at, nullptr, FILE_BEGIN);
        ::SetEndOfFile(f);
        BYTE sector[512] = {};
        std::memcpy(sector, signature, 6);
        sector[26] = static_cast<BYTE>(id);
        sector[27] = static_cast<BYTE>(id >> 8);
        at.QuadPart = 0x20000;
        ::SetFilePointerEx(f, at, nullptr, FILE_BEGIN);
        DWORD written = 0;
        // A sector that does not fit is not written, because the write would lengthen the file
        // again and undo the size the test asked for.
        if (size >= 0x20000 + 512)
            ::WriteFile(f, sector, sizeof(sector), &written, nullptr);
        ::CloseHandle(f);
    };

    ComApartment com;
    auto* builder = Make<CMirelBuilder>();
    const struct {
        uint16_t id;
        LONG type;
    } ids[] = {
        {0x0270, 44}, {0x0250, 45}, {0x02C0, 47}, {0x0570, 49}, {0x02E0, 50}, {0x0630, 52}, {0x0300, 53},
        {0x0640, 54}, {0x0650, 55}, {0x0660, 58}, {0x0540, 60}, {0x0680, 61}, {0x0690, 62}, {0x06C0, 75},
        {0x06D0, 76}, {0x06E0, 78}, {0x06F0, 79}, {0x0790, 80}, {0x0700, 81}, {0x0730, 83},
    };
    LONG type = 0;
    for (const auto& row : ids) {
        writeSector("SABLON", row.id, 0x100000);
        // The type is the return code as well as the stored value. The image is rewritten before
        // each call, so an answer remembered from the previous probe would fail here.
        EXPECT_EQ(builder->GetUsb3CameraType(index, &type), row.type) << std::hex << row.id;
        EXPECT_EQ(type, row.type);
    }
    writeSector("SABLOM", 0x0270, 0x100000);
    EXPECT_EQ(builder->GetUsb3CameraType(index, &type), 99) << "wrong signature";
    writeSector("SABLON", 0x0270, 0x20000 + 100);
    EXPECT_EQ(builder->GetUsb3CameraType(index, &type), 99) << "image ends inside the sector";
    EXPECT_EQ(builder->GetUsb3CameraType(9, &type), 99) << "no drive";
    builder->Release();

    // A scripting client drives the camera found there through the type library.
    writeSector("SABLON", 0x0270, 0x800000);
    {
        // The image is opened again after the sector was written. The byte set below lies inside
        // that sector, whose unused bytes were cleared, so the order cannot be swapped.
        HANDLE f = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        LARGE_INTEGER at;
        at.QuadPart = 0x20000 + 256;  // the status byte that says a frame is ready
        ::SetFilePointerEx(f, at, nullptr, FILE_BEGIN);
        const BYTE ready = 1;
        DWORD written = 0;
        ::WriteFile(f, &ready, 1, &written, nullptr);
        ::CloseHandle(f);
    }
    // Taken only now, since the probes above create their builder in process and do not need the
    // registry.
    RegistrationTurn turn;
    const std::wstring server = L"\"" + ServerPath() + L"\"";
    ASSERT_EQ(RunProgram(L"regsvr32.exe /s " + server), 0);
    const std::wstring vbs = TempPath(L"camera.vbs");
    const std::string drive = std::to_string(index);
    // The drive number is pasted into the script twice, for the probe and for opening. The camera
    // and its property object come back through the variables c and p.
    WriteText(vbs, "Set b = CreateObject(\"MirelVoz.MirelBuilder.1\")\r\n"
                   "t = b.GetUsb3CameraType(" +
                       drive +
                       ")\r\n"
                       "WScript.Echo t\r\n"
                       "Dim c, p\r\n"
                       "b.CreateCamera t, c\r\n"
                       "WScript.Echo c.OpenCamera(" +
                       drive +
                       ")\r\n"
                       "WScript.Echo c.Play\r\n"
                       "WScript.Echo c.GetStatus\r\n"
                       "c.GetProperty p\r\n"
                       "p.SetTimeout 1234\r\n"
                       "WScript.Echo p.GetTimeout\r\n"
                       "WScript.Echo c.Stop\r\n"
                       "WScript.Echo c.GetStatus\r\n");
    std::string out;
    EXPECT_EQ(RunProgram(L"cscript.exe //nologo \"" + vbs + L"\"", &out), 0) << out;
    // In order: type 44, 0 from OpenCamera and Play, state 1 while playing, the timeout just set,
    // 0 from Stop and state 3 once stopped.
    EXPECT_EQ(out, "44\n0\n0\n1\n1234\n0\n3\n");
    ::DeleteFileW(vbs.c_str());
    // The checks on the script's run do not end the test when they fail, so the server is still
    // unregistered after a bad run.
    EXPECT_EQ(RunProgram(L"regsvr32.exe /s /u " + server), 0);
}

}  // namespace
