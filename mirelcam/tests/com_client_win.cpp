// An outside client of the camera server, as a Windows developer writes one:
// built from the generated header alone, it creates the registered classes,
// drives the camera found on a disk drive through every buffer mode, and
// calls the server late bound through IDispatch the way a script does.
//   mirelvoz_client.exe <drive index>
// Prints one line per check; exits 0 when every check held.
#include <windows.h>

#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MirelVoz_h.h"

namespace {

// "A method was called at an unexpected time" (not in every SDK's headers).
const HRESULT kIllegalMethodCall = static_cast<HRESULT>(0x8000000EL);

int g_failures = 0;

void Check(bool ok, const std::string& what, long value = 0)
{
    std::printf("%s %s (%ld, 0x%08lX)\n", ok ? "ok" : "FAILED", what.c_str(), value, static_cast<unsigned long>(value));
    if (!ok)
        ++g_failures;
}

bool NonZero(const void* data, size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i])
            return true;
    return false;
}

size_t ArrayBytes(SAFEARRAY* array)
{
    if (!array || array->cDims != 1)
        return 0;
    return static_cast<size_t>(array->rgsabound[0].cElements) * array->cbElements;
}

// Mode 0's frames: the sink keeps whether a whole frame came non-zero.
class FrameSink : public IMirelGrabberCB {
public:
    explicit FrameSink(size_t frameBytes)
        : m_frameBytes(frameBytes), m_frame(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {}
    ~FrameSink() { CloseHandle(m_frame); }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IMirelGrabberCB) {
            *out = static_cast<IMirelGrabberCB*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_refs); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&m_refs); }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP OnMirelCameraEvent(LONG event, LONG* bits) override
    {
        // Called on the camera's thread; the pixels are valid during the call.
        if (event == 1 && bits && WaitForSingleObject(m_frame, 0) != WAIT_OBJECT_0) {
            m_nonZero = NonZero(bits, m_frameBytes);
            SetEvent(m_frame);
        }
        return S_OK;
    }
    bool WaitFrame() { return WaitForSingleObject(m_frame, INFINITE) == WAIT_OBJECT_0; }
    bool nonZero() const { return m_nonZero; }
    LONG refs() const { return m_refs; }

private:
    size_t m_frameBytes;
    HANDLE m_frame;
    volatile bool m_nonZero = false;
    LONG m_refs = 0;
};

DISPID IdOf(IDispatch* object, const wchar_t* name)
{
    LPOLESTR text = const_cast<LPOLESTR>(name);
    DISPID id = DISPID_UNKNOWN;
    object->GetIDsOfNames(IID_NULL, &text, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

// A method call as a script engine makes it: every argument a variable,
// passed as a VARIANT by reference. `variables` are in the method's order.
HRESULT CallLikeAScript(IDispatch* object, const wchar_t* name, std::vector<VARIANT>& variables, VARIANT* result)
{
    std::vector<VARIANT> args(variables.size());
    for (size_t i = 0; i < variables.size(); ++i) {
        VARIANT& a = args[variables.size() - 1 - i];  // last to first
        a.vt = VT_VARIANT | VT_BYREF;
        a.pvarVal = &variables[i];
    }
    DISPPARAMS params = {args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    EXCEPINFO exception = {};
    UINT argError = 0;
    VariantInit(result);
    return object->Invoke(IdOf(object, name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result,
                          &exception, &argError);
}

// The description of the object's last failure, as a C++ client reads it:
// empty when the object does not offer one for the interface.
std::wstring ErrorText(IUnknown* object, REFIID iid)
{
    std::wstring text;
    ISupportErrorInfo* support = nullptr;
    if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support))))
        return text;
    IErrorInfo* info = nullptr;
    if (support->InterfaceSupportsErrorInfo(iid) == S_OK && GetErrorInfo(0, &info) == S_OK && info) {
        BSTR description = nullptr;
        if (SUCCEEDED(info->GetDescription(&description)) && description)
            text = description;
        SysFreeString(description);
        info->Release();
    }
    support->Release();
    return text;
}

// Another process opening the camera this one holds: it is refused, with a
// description that says why; once the camera is let go it opens.
int SecondOpener(LONG drive, bool busy)
{
    CoInitialize(nullptr);
    int failed = 1;
    IMirelBuilder* builder = nullptr;
    CoCreateInstance(CLSID_MirelBuilder, nullptr, CLSCTX_INPROC_SERVER, IID_IMirelBuilder,
                     reinterpret_cast<void**>(&builder));
    IMirelCamera* camera = nullptr;
    LONG type = 99, ret = 0;
    if (builder)
        builder->GetUsb3CameraType(drive, &type);
    if (builder && builder->CreateCamera(type, &camera) == S_OK && camera) {
        const HRESULT hr = camera->OpenCamera(drive, &ret);
        const std::wstring text = ErrorText(camera, IID_IMirelCamera);
        std::printf("second opener: 0x%08lX %ls\n", static_cast<unsigned long>(hr), text.c_str());
        failed = busy ? !(hr == E_HANDLE && ret == E_HANDLE && text.find(L"in use") != std::wstring::npos) : hr != S_OK;
        camera->Release();
    }
    if (builder)
        builder->Release();
    CoUninitialize();
    return failed;
}

// Runs this program again as a second opener; its exit code.
DWORD RunSecondOpener(LONG drive, const char* mode)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t line[MAX_PATH + 64];
    std::swprintf(line, MAX_PATH + 64, L"\"%ls\" %ld %hs", self, static_cast<long>(drive), mode);
    STARTUPINFOW start = {};
    start.cb = sizeof(start);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(self, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
        return 99;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// A frame through a SAFEARRAY the client made; retried once, as the first
// direct read after Play may meet a frame the camera drops.
HRESULT FrameIntoArray(IMirelCamera* camera, size_t bytes, bool* nonZero)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes));
    VARIANT v;
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = array;
    LONG ret = 0;
    HRESULT hr = camera->GetData(v, &ret);
    if (hr == E_FAIL)
        hr = camera->GetData(v, &ret);
    *nonZero = NonZero(array->pvData, bytes);
    SafeArrayDestroy(array);
    return hr;
}

}  // namespace

int main(int argc, char** argv)
{
    const LONG drive = argc > 1 ? std::atol(argv[1]) : 0;
    if (argc > 2)
        return SecondOpener(drive, std::strcmp(argv[2], "busy") == 0);
    CoInitialize(nullptr);
    {
        CLSID builderClass = {};
        Check(CLSIDFromProgID(L"MirelVoz.MirelBuilder", &builderClass) == S_OK &&
                  IsEqualCLSID(builderClass, CLSID_MirelBuilder),
              "the ProgID names the builder");
        IMirelBuilder* builder = nullptr;
        HRESULT hr = CoCreateInstance(builderClass, nullptr, CLSCTX_INPROC_SERVER, IID_IMirelBuilder,
                                      reinterpret_cast<void**>(&builder));
        Check(hr == S_OK && builder, "builder created", hr);
        if (!builder)
            return 1;
        LONG type = 0;
        builder->GetUsb3CameraType(drive, &type);
        Check(type != 99, "a camera type found on the drive", type);
        IMirelCamera* camera = nullptr;
        hr = builder->CreateCamera(type, &camera);
        Check(hr == S_OK && camera, "camera created", hr);
        if (!camera)
            return 1;
        LONG ret = 0;
        hr = camera->OpenCamera(drive, &ret);
        Check(hr == S_OK, "camera opened", hr);
        Check(RunSecondOpener(drive, "busy") == 0, "another process is refused the open camera");
        Check(camera->GetProperty(nullptr) == E_POINTER, "GetProperty(NULL) is E_POINTER");
        IMirelProperty* property = nullptr;
        hr = camera->GetProperty(&property);
        Check(hr == S_OK && property, "property object", hr);
        if (!property || hr != S_OK)
            return 1;
        // Long enough that a busy machine still meets it: the waits are for frames read from a file.
        property->SetTimeout(120000);

        // The ROI and range getters, direct and late bound with script variables.
        LONG full[4] = {}, roi[4] = {};
        Check(property->GetFullROI(&full[0], &full[1], &full[2], &full[3]) == S_OK && full[2] > 0 && full[3] > 0,
              "GetFullROI", full[2] * 10000 + full[3]);
        Check(property->GetROI(&roi[0], &roi[1], &roi[2], &roi[3]) == S_OK && roi[2] > 0 && roi[3] > 0, "GetROI",
              roi[2] * 10000 + roi[3]);
        IDispatch* dispatch = nullptr;
        property->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        VARIANT result;
        for (const wchar_t* name : {L"GetFullROI", L"GetROI"}) {
            std::vector<VARIANT> vars(4);
            for (VARIANT& v : vars)
                VariantInit(&v);
            hr = CallLikeAScript(dispatch, name, vars, &result);
            const LONG* expected = name[3] == L'F' ? full : roi;
            bool same = true;
            for (int i = 0; i < 4; ++i)
                same = same && vars[i].vt == VT_I4 && vars[i].lVal == expected[i];
            Check(SUCCEEDED(hr) && same, name[3] == L'F' ? "GetFullROI through IDispatch" : "GetROI through IDispatch",
                  hr);
        }
        const struct {
            const wchar_t* name;
            int channelArgs;
        } ranges[] = {{L"GetColorGainRange", 1},        {L"GetDigitalGlobalGainRange", 0},
                      {L"GetAnalogGlobalGainRange", 0}, {L"GetColorOffsetRange", 1},
                      {L"GetThreshRange", 0},           {L"GetShutterRange", 0}};
        for (const auto& range : ranges) {
            std::vector<VARIANT> vars(range.channelArgs + 2);
            for (VARIANT& v : vars)
                VariantInit(&v);
            if (range.channelArgs) {
                vars[0].vt = VT_I4;
                vars[0].lVal = 14;
            }
            hr = CallLikeAScript(dispatch, range.name, vars, &result);
            const VARIANT& lo = vars[range.channelArgs];
            const VARIANT& hi = vars[range.channelArgs + 1];
            // A setting the model lacks may answer E_NOTIMPL; the call itself must go through.
            const bool called = hr != DISP_E_TYPEMISMATCH && hr != DISP_E_BADVARTYPE && hr != DISP_E_PARAMNOTFOUND;
            char name[64];
            std::snprintf(name, sizeof(name), "%ls through IDispatch", range.name);
            Check(called && (FAILED(hr) || (lo.vt == VT_I4 && hi.vt == VT_I4)), name, hr);
        }
        dispatch->Release();

        // A window beyond the sensor is refused when it is set, and says why;
        // the window stays as it was.
        const LONG W = full[2], H = full[3];
        const LONG windows[][4] = {{0, 0, 99999, 99999}, {-5, -5, 10, 10}, {W - 4, H - 8, 640, 480}, {0, 0, 0, 0}};
        for (const auto& w : windows) {
            hr = property->SetROI(w[0], w[1], w[2], w[3]);
            const std::wstring text = ErrorText(property, IID_IMirelProperty);
            LONG now[4] = {};
            property->GetROI(&now[0], &now[1], &now[2], &now[3]);
            char what[128];
            std::snprintf(what, sizeof(what), "SetROI(%ld, %ld, %ld, %ld) refused with a description", w[0], w[1], w[2],
                          w[3]);
            Check(hr == E_INVALIDARG && text.find(L"SetROI") == 0 && std::memcmp(now, roi, sizeof(now)) == 0, what, hr);
        }

        const size_t frameBytes = static_cast<size_t>(roi[2]) * static_cast<size_t>(roi[3]) * 4;

        // Mode 0: frames to the sink.
        FrameSink sink(frameBytes);
        Check(camera->SetBufferSamples(0) == S_OK, "buffer mode 0");
        Check(camera->SetObserver(&sink) == S_OK, "sink set");
        hr = camera->Play(&ret);
        Check(hr == S_OK, "Play", hr);
        Check(sink.WaitFrame() && sink.nonZero(), "mode 0: a non-zero frame reached the sink");
        Check(camera->SetObserver(nullptr) == S_OK && sink.refs() == 0, "sink released");

        // Mode 1 set while playing takes effect.
        hr = camera->SetBufferSamples(1);
        Check(hr == S_OK, "mode 1 while playing", hr);
        bool nonZero = false;
        hr = FrameIntoArray(camera, frameBytes, &nonZero);
        Check(hr == S_OK && nonZero, "mode 1: a non-zero frame in the client's array", hr);

        // Room the client did not declare is refused, and left untouched.
        SAFEARRAY* small = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(frameBytes - 1));
        VARIANT v;
        v.vt = VT_ARRAY | VT_UI1;
        v.parray = small;
        hr = camera->GetData(v, &ret);
        Check(hr == E_INVALIDARG && !NonZero(small->pvData, frameBytes - 1), "an array one byte short is refused", hr);
        SafeArrayDestroy(small);
        struct {
            unsigned char bytes[16];
            unsigned char guard[64];
        } room = {};
        v.vt = VT_UI1 | VT_BYREF;
        v.pbVal = room.bytes;
        hr = camera->GetData(v, &ret);
        Check(hr == E_INVALIDARG && !NonZero(&room, sizeof(room)), "a bare byte pointer is refused", hr);
        VARIANT tiny;
        VariantInit(&tiny);
        v.vt = VT_VARIANT | VT_BYREF;
        v.pvarVal = &tiny;
        hr = camera->GetData(v, &ret);
        Check(hr == S_OK && tiny.vt == (VT_ARRAY | VT_UI1) && ArrayBytes(tiny.parray) == frameBytes &&
                  NonZero(tiny.parray->pvData, frameBytes),
              "a VARIANT by reference receives an array of the frame", hr);
        VariantClear(&tiny);

        // Through IDispatch with a script variable.
        camera->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        std::vector<VARIANT> vars(1);
        VariantInit(&vars[0]);
        hr = CallLikeAScript(dispatch, L"GetData", vars, &result);
        Check(hr == S_OK && vars[0].vt == (VT_ARRAY | VT_UI1) && ArrayBytes(vars[0].parray) == frameBytes &&
                  NonZero(vars[0].parray->pvData, frameBytes),
              "IDispatch GetData fills the script variable", hr);
        VariantClear(&vars[0]);
        dispatch->Release();

        // Into direct reads while playing: refused, the mode stays.
        hr = camera->SetBufferSamples(2);
        LONG mode = -1;
        camera->GetBufferSamples(&mode);
        Check(hr == kIllegalMethodCall && mode == 1, "mode 2 while playing is refused", hr);
        hr = camera->Stop(&ret);
        Check(hr == S_OK, "Stop", hr);

        // Mode 2: the direct read lands in the client's array.
        Check(camera->SetBufferSamples(2) == S_OK, "mode 2 while stopped");
        hr = camera->Play(&ret);
        Check(hr == S_OK, "Play in mode 2", hr);
        nonZero = false;
        hr = FrameIntoArray(camera, frameBytes, &nonZero);
        Check(hr == S_OK && nonZero, "mode 2: a non-zero frame in the client's array", hr);
        hr = camera->SetBufferSamples(1);
        Check(hr == kIllegalMethodCall, "out of mode 2 while playing is refused", hr);
        hr = camera->Stop(&ret);
        Check(hr == S_OK, "Stop", hr);

        Check(property->Release() == 0, "property's final Release is 0");
        Check(camera->Release() == 0, "camera's final Release is 0");
        Check(builder->Release() == 0, "builder's final Release is 0");
        Check(RunSecondOpener(drive, "free") == 0, "another process opens the camera once it is let go");
    }
    CoUninitialize();
    std::printf("%s\n", g_failures ? "FAILED" : "PASSED");
    return g_failures ? 1 : 0;
}
