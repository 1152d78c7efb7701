// A late-bound client that calls every method of the server's type library
// the way scripts and scripting bridges do: through IDispatch, every
// argument a VARIANT, once with ordinary arguments and then with bad ones:
// one argument too many, a text where a number belongs, the extreme numbers
// 0x7FFFFFFF and 0x80000000, and the values the camera cannot take.
//   mirelvoz_all_methods.exe <drive index> <folder for files>
// A call that succeeds on what it must refuse, a refusal without a
// description, or a type mismatch that does not name its argument is a
// failure; a crash or a hang ends the program without its last line.
#include <windows.h>

#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "MirelVoz_h.h"

namespace {

int g_failures = 0;
int g_calls = 0;
LONG g_drive = 0;
std::wstring g_folder;
LONG g_full[4] = {};  // the sensor: x, y, width, height

void Fail(const std::wstring& object, const std::wstring& method, const char* what, HRESULT hr, const wchar_t* args)
{
    std::printf("FAILED %ls.%ls(%ls): %s (0x%08lX)\n", object.c_str(), method.c_str(), args, what,
                static_cast<unsigned long>(hr));
    ++g_failures;
}

struct Param {
    VARTYPE type;     // of the value, or VT_PTR
    VARTYPE pointee;  // what a VT_PTR points to
};

struct Method {
    DISPID id;
    std::wstring name;
    std::vector<Param> params;  // without the return value
};

std::vector<Method> MethodsOf(IDispatch* object)
{
    std::vector<Method> methods;
    ITypeInfo* info = nullptr;
    if (FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) || !info)
        return methods;
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    for (UINT i = 0; attr && i < attr->cFuncs; ++i) {
        FUNCDESC* f = nullptr;
        if (FAILED(info->GetFuncDesc(i, &f)))
            continue;
        // The interface's own methods: IUnknown's and IDispatch's have large ids.
        if (f->memid > 0 && f->memid < 0x10000) {
            Method m;
            m.id = f->memid;
            BSTR name = nullptr;
            UINT count = 0;
            info->GetNames(f->memid, &name, 1, &count);
            m.name = name ? name : L"?";
            SysFreeString(name);
            for (SHORT p = 0; p < f->cParams; ++p) {
                const ELEMDESC& e = f->lprgelemdescParam[p];
                const bool retval = (e.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) != 0;
                const VARTYPE pointee =
                    e.tdesc.vt == VT_PTR && e.tdesc.lptdesc ? e.tdesc.lptdesc->vt : static_cast<VARTYPE>(VT_EMPTY);
                if (!retval)
                    m.params.push_back({e.tdesc.vt, pointee});
            }
            methods.push_back(m);
        }
        info->ReleaseFuncDesc(f);
    }
    if (attr)
        info->ReleaseTypeAttr(attr);
    info->Release();
    return methods;
}

// Arguments as a script holds them: numbers and texts by value, every
// pointer parameter a variable of the caller's (a VARIANT by reference).
struct Call {
    std::vector<VARIANT> values;     // in the method's order
    std::vector<VARIANT> variables;  // what the references point to
};

std::wstring Describe(const std::vector<VARIANT>& values)
{
    std::wstring text;
    for (const VARIANT& v : values) {
        if (!text.empty())
            text += L", ";
        wchar_t item[64];
        if (v.vt == VT_I4)
            std::swprintf(item, 64, L"%ld", static_cast<long>(v.lVal));
        else if (v.vt == VT_BSTR)
            std::swprintf(item, 64, L"\"%ls\"", v.bstrVal ? v.bstrVal : L"");
        else
            std::swprintf(item, 64, L"var");
        text += item;
    }
    return text;
}

IDispatch* g_sink = nullptr;  // the server's own sink class, for SetObserver

VARIANT Ordinary(const Method& m, size_t index)
{
    VARIANT v;
    VariantInit(&v);
    const Param& p = m.params[index];
    if (p.type == VT_BSTR) {
        const std::wstring path = g_folder + L"\\all-methods.bmp";
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(path.c_str());
    } else if (p.type == VT_I4 || p.type == VT_UI1) {
        v.vt = VT_I4;
        v.lVal = 0;
        // A window that fits every sensor.
        if (m.name == L"SetROI" || m.name == L"SetOperatorBlock")
            v.lVal = index < 2 ? 0 : 64;
        if (m.name == L"SetTimeout")
            v.lVal = 300;
        if (m.name == L"SetDotFilterThreshold")
            v.lVal = 75;
    } else if (p.type == VT_PTR && p.pointee == VT_USERDEFINED) {
        // An interface pointer given in: the sink class of the server.
        v.vt = VT_DISPATCH;
        v.pdispVal = g_sink;
        if (g_sink)
            g_sink->AddRef();
    } else if (p.type == VT_PTR && p.pointee == VT_I1) {
        // The serial number, which scripts hand over as a text.
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(L"12345678");
    }
    return v;  // VT_EMPTY: a pointer parameter, given a variable
}

struct Result {
    HRESULT hr;
    EXCEPINFO exception;
    UINT argError;
};

Result Invoke(IDispatch* object, const Method& m, std::vector<VARIANT>& values)
{
    // The variables behind the pointer parameters, and one for each VARIANT parameter.
    std::vector<VARIANT> variables(values.size());
    std::vector<VARIANT> args(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        VariantInit(&variables[i]);
        VARIANT& a = args[values.size() - 1 - i];  // last to first
        const bool variable =
            i >= m.params.size() ? false : m.params[i].type == VT_PTR || m.params[i].type == VT_VARIANT;
        if (variable && values[i].vt == VT_EMPTY) {
            a.vt = VT_VARIANT | VT_BYREF;
            a.pvarVal = &variables[i];
        } else {
            a = values[i];
        }
    }
    DISPPARAMS params = {args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    Result r = {};
    r.argError = 0xFFFF;
    VARIANT result;
    VariantInit(&result);
    ++g_calls;
    r.hr = object->Invoke(m.id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &r.exception,
                          &r.argError);
    VariantClear(&result);
    for (VARIANT& v : variables)
        VariantClear(&v);
    return r;
}

void Forget(Result& r)
{
    SysFreeString(r.exception.bstrSource);
    SysFreeString(r.exception.bstrDescription);
    SysFreeString(r.exception.bstrHelpFile);
}

// A failure a script can read: an exception with its text, or one of the
// dispatch errors that say what was wrong with the call itself.
bool Readable(const Result& r)
{
    if (r.hr == DISP_E_EXCEPTION)
        return r.exception.bstrDescription && SysStringLen(r.exception.bstrDescription) > 0;
    return FAILED(r.hr);
}

enum Expect { kAnything, kRefused };

void Check(const std::wstring& object, IDispatch* target, const Method& m, std::vector<VARIANT> values, Expect expect,
           std::set<std::wstring>* accepted = nullptr)
{
    const std::wstring args = Describe(values);
    Result r = Invoke(target, m, values);
    if (FAILED(r.hr) && !Readable(r))
        Fail(object, m.name, "a failure without a description", r.hr, args.c_str());
    if (expect == kRefused && SUCCEEDED(r.hr))
        Fail(object, m.name, "accepted", r.hr, args.c_str());
    if (SUCCEEDED(r.hr) && accepted)
        accepted->insert(m.name);
    Forget(r);
    for (VARIANT& v : values)
        VariantClear(&v);
}

// Puts the camera back into a state every method can be called in.
void Settle(IMirelCamera* camera, IMirelProperty* property)
{
    if (camera) {
        LONG ret = 0;
        camera->Stop(&ret);
        camera->SetBufferSamples(0);
        camera->OpenCamera(g_drive, &ret);  // after an opening of another index closed it
    }
    if (property) {
        property->SetTimeout(300);
        property->SetROI(0, 0, 64, 64);
    }
}

// Values each method must refuse, beyond the extremes.
struct Refusal {
    const wchar_t* method;
    std::vector<LONG> values;
};

std::vector<Refusal> Refusals()
{
    const LONG w = g_full[2], h = g_full[3];
    return {
        {L"SetROI", {0, 0, 99999, 99999}},
        {L"SetROI", {-5, -5, 10, 10}},
        {L"SetROI", {w - 4, h - 8, 640, 480}},
        {L"SetROI", {0, 0, 0, 0}},
        {L"SetROI", {0, 0, w + 1, h}},
        {L"SetROI", {0x7FFFFFFF, 0, 64, 64}},
        {L"SetOperatorBlock", {w, h, 64, 64}},
        {L"SetShutter", {0x7FFFFFFF}},
        {L"SetDigitalGlobalGain", {0x7FFFFFFF}},
        {L"SetBufferSamples", {3}},
        {L"SetBufferSamples", {-1}},
        {L"SetTimeout", {-1}},
        {L"SetDotFilterThreshold", {0}},
        {L"SetDotFilterThreshold", {256}},
        {L"SetDotFilterEnabled", {2}},
        {L"SetSharpness", {257}},
        {L"SetSharpness", {-1}},
        {L"SetColorCorrection", {2}},
        {L"SetAutoFocusMode", {3}},
        {L"SetBayerMode", {4}},
        {L"SetTransMode", {2}},
        {L"SetProperty", {65, 0}},
        {L"CreateCamera", {99}},
        {L"CreateCamera", {-1}},
        {L"GetCameraName", {99}},
    };
}

// Every method of `target`, ordinary and bad.
void Sweep(const std::wstring& object, IDispatch* target, IMirelCamera* camera, IMirelProperty* property,
           std::set<std::wstring>* acceptedExtremes)
{
    const std::vector<Method> methods = MethodsOf(target);
    if (methods.empty())
        Fail(object, L"", "no methods in the type information", E_FAIL, L"");
    for (const Method& m : methods) {
        std::vector<VARIANT> ordinary;
        for (size_t i = 0; i < m.params.size(); ++i)
            ordinary.push_back(Ordinary(m, i));
        auto copy = [&ordinary]() {
            std::vector<VARIANT> v(ordinary.size());
            for (size_t i = 0; i < v.size(); ++i) {
                VariantInit(&v[i]);
                VariantCopy(&v[i], &ordinary[i]);
            }
            return v;
        };

        Check(object, target, m, copy(), kAnything);
        Settle(camera, property);

        // One argument too many.
        std::vector<VARIANT> extra = copy();
        VARIANT one;
        VariantInit(&one);
        one.vt = VT_I4;
        one.lVal = 1;
        extra.push_back(one);
        Result r = Invoke(target, m, extra);
        if (r.hr != DISP_E_BADPARAMCOUNT)
            Fail(object, m.name, "one argument too many is not refused as such", r.hr, Describe(extra).c_str());
        Forget(r);
        for (VARIANT& v : extra)
            VariantClear(&v);
        Settle(camera, property);

        for (size_t i = 0; i < m.params.size(); ++i) {
            if (m.params[i].type != VT_I4 && m.params[i].type != VT_UI1)
                continue;
            // A text where a number belongs: refused, and the argument named.
            std::vector<VARIANT> text = copy();
            VariantClear(&text[i]);
            text[i].vt = VT_BSTR;
            text[i].bstrVal = SysAllocString(L"garbage");
            r = Invoke(target, m, text);
            const UINT expected = static_cast<UINT>(m.params.size() - 1 - i);
            if (r.hr != DISP_E_TYPEMISMATCH || r.argError != expected)
                Fail(object, m.name, "a text for a number is not refused with its argument named", r.hr,
                     Describe(text).c_str());
            Forget(r);
            for (VARIANT& v : text)
                VariantClear(&v);
            Settle(camera, property);

            // The extremes: no crash, no hang, and a refusal that says why.
            for (LONG extreme : {static_cast<LONG>(0x7FFFFFFF), static_cast<LONG>(0x80000000)}) {
                if (m.params[i].type == VT_UI1)
                    continue;
                std::vector<VARIANT> values = copy();
                values[i].vt = VT_I4;
                values[i].lVal = extreme;
                Check(object, target, m, values, kAnything, acceptedExtremes);
                Settle(camera, property);
            }
        }
        for (const Refusal& refusal : Refusals()) {
            if (m.name != refusal.method || refusal.values.size() != m.params.size())
                continue;
            std::vector<VARIANT> values(refusal.values.size());
            for (size_t i = 0; i < values.size(); ++i) {
                values[i].vt = VT_I4;
                values[i].lVal = refusal.values[i];
            }
            Check(object, target, m, values, kRefused);
            Settle(camera, property);
        }
        for (VARIANT& v : ordinary)
            VariantClear(&v);
    }
}

template <class T>
IDispatch* DispatchOf(T* object)
{
    IDispatch* d = nullptr;
    if (object)
        object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d));
    return d;
}

IDispatch* Create(const CLSID& clsid)
{
    IDispatch* d = nullptr;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d));
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    const LONG drive = argc > 1 ? std::atol(argv[1]) : 0;
    g_drive = drive;
    wchar_t folder[MAX_PATH] = L".";
    if (argc > 2)
        MultiByteToWideChar(CP_ACP, 0, argv[2], -1, folder, MAX_PATH);
    g_folder = folder;
    CoInitialize(nullptr);
    {
        IMirelBuilder* builder = nullptr;
        CoCreateInstance(CLSID_MirelBuilder, nullptr, CLSCTX_INPROC_SERVER, IID_IMirelBuilder,
                         reinterpret_cast<void**>(&builder));
        if (!builder) {
            std::printf("FAILED no builder\n");
            return 1;
        }
        LONG type = 99;
        builder->GetUsb3CameraType(drive, &type);
        IMirelCamera* camera = nullptr;
        builder->CreateCamera(type, &camera);
        LONG ret = 0;
        IMirelProperty* property = nullptr;
        if (!camera || camera->OpenCamera(drive, &ret) != S_OK || camera->GetProperty(&property) != S_OK || !property) {
            std::printf("FAILED no camera on drive %ld (type %ld)\n", static_cast<long>(drive),
                        static_cast<long>(type));
            return 1;
        }
        property->GetFullROI(&g_full[0], &g_full[1], &g_full[2], &g_full[3]);
        std::printf("sensor %ld x %ld\n", static_cast<long>(g_full[2]), static_cast<long>(g_full[3]));
        g_sink = Create(CLSID_MirelGrabberCB);

        std::set<std::wstring> accepted;
        struct Target {
            const wchar_t* name;
            IDispatch* object;
            IMirelCamera* camera;
            IMirelProperty* property;
        } targets[] = {
            {L"builder", DispatchOf(builder), nullptr, nullptr},
            {L"camera", DispatchOf(camera), camera, property},
            {L"property", DispatchOf(property), camera, property},
            {L"camera without a device", Create(CLSID_MirelCamera), nullptr, nullptr},
            {L"property without a camera", Create(CLSID_MirelProperty), nullptr, nullptr},
            {L"sink", Create(CLSID_MirelGrabberCB), nullptr, nullptr},
            {L"net sink", Create(CLSID_MirelGrabberCBNet), nullptr, nullptr},
        };
        for (Target& t : targets) {
            if (!t.object) {
                Fail(t.name, L"", "not created", E_FAIL, L"");
                continue;
            }
            Sweep(t.name, t.object, t.camera, t.property, t.camera ? &accepted : nullptr);
            t.object->Release();
        }
        // Kept as they are by design: flags (a script's True is -1), register
        // addresses and values, and settings that take any number.
        std::printf("accepted an extreme number:");
        for (const std::wstring& name : accepted)
            std::printf(" %ls", name.c_str());
        std::printf("\n");

        camera->Stop(&ret);
        if (g_sink)
            g_sink->Release();
        property->Release();
        camera->Release();
        builder->Release();
    }
    CoUninitialize();
    std::printf("%d calls\n%s\n", g_calls, g_failures ? "FAILED" : "PASSED");
    return g_failures ? 1 : 0;
}
