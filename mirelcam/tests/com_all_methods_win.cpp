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
    std::vector<Param> params;        // without the return value
    std::vector<std::wstring> names;  // of the parameters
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
            BSTR names[32] = {};
            UINT count = 0;
            info->GetNames(f->memid, names, 32, &count);
            m.name = count && names[0] ? names[0] : L"?";
            for (UINT n = 0; n < count; ++n) {
                if (n)
                    m.names.push_back(names[n] ? names[n] : L"");
                SysFreeString(names[n]);
            }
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
        else if (v.vt == VT_BSTR && !v.bstrVal)
            std::swprintf(item, 64, L"NULL");
        else if (v.vt == VT_BSTR)
            std::swprintf(item, 64, L"\"%.40ls\"", v.bstrVal);
        else if (v.vt == VT_EMPTY || v.vt == VT_NULL || (v.vt == VT_DISPATCH && !v.pdispVal))
            std::swprintf(item, 64, v.vt == VT_EMPTY ? L"Empty" : v.vt == VT_NULL ? L"Null" : L"Nothing");
        else if (v.vt & VT_ARRAY)
            std::swprintf(item, 64, L"array");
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

// A failure a script can read: an exception with its code, source and text,
// the refusals of the call itself included.
bool Readable(const Result& r)
{
    return r.hr == DISP_E_EXCEPTION && FAILED(r.exception.scode) && r.exception.bstrSource &&
           SysStringLen(r.exception.bstrSource) > 0 && r.exception.bstrDescription &&
           SysStringLen(r.exception.bstrDescription) > 0;
}

// A refusal of the call itself, as script hosts read it: the code in the
// exception, a source, and a description that names the method and `word`.
bool Described(const Result& r, HRESULT code, const std::wstring& method, const std::wstring& word)
{
    if (r.hr != DISP_E_EXCEPTION || r.exception.scode != code || !r.exception.bstrSource ||
        !SysStringLen(r.exception.bstrSource) || !r.exception.bstrDescription)
        return false;
    const std::wstring text = r.exception.bstrDescription;
    return text.find(method + L": ") != std::wstring::npos && text.find(word) != std::wstring::npos;
}

void CheckDescribed(const std::wstring& object, const Method& m, std::vector<VARIANT> values, HRESULT code,
                    const std::wstring& word, UINT argError, IDispatch* target)
{
    const std::wstring args = Describe(values);
    Result r = Invoke(target, m, values);
    if (!Described(r, code, m.name, word) || (argError != 0xFFFF && r.argError != argError)) {
        std::printf("  %ls.%ls: 0x%08lX scode 0x%08lX argument %u \"%ls\"\n", object.c_str(), m.name.c_str(),
                    static_cast<unsigned long>(r.hr), static_cast<unsigned long>(r.exception.scode), r.argError,
                    r.exception.bstrDescription ? r.exception.bstrDescription : L"");
        Fail(object, m.name, "a refusal of the call without its code, argument or description", r.hr, args.c_str());
    }
    Forget(r);
    for (VARIANT& v : values)
        VariantClear(&v);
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

        // One argument too many, and one too few.
        std::vector<VARIANT> extra = copy();
        VARIANT one;
        VariantInit(&one);
        one.vt = VT_I4;
        one.lVal = 1;
        extra.push_back(one);
        CheckDescribed(object, m, extra, DISP_E_BADPARAMCOUNT, L"argument", 0xFFFF, target);
        Settle(camera, property);
        if (!m.params.empty()) {
            std::vector<VARIANT> fewer = copy();
            VariantClear(&fewer.back());
            fewer.pop_back();
            CheckDescribed(object, m, fewer, DISP_E_BADPARAMCOUNT, L"argument", 0xFFFF, target);
            Settle(camera, property);
        }

        // A value where the method hands something back through the argument.
        for (size_t i = 0; i < m.params.size(); ++i) {
            if (m.params[i].type != VT_PTR || m.params[i].pointee == VT_I1)
                continue;
            std::vector<VARIANT> value = copy();
            VariantClear(&value[i]);
            value[i].vt = VT_BSTR;
            value[i].bstrVal = SysAllocString(L"abc");
            CheckDescribed(object, m, value, DISP_E_TYPEMISMATCH, i < m.names.size() ? m.names[i] : L"abc",
                           static_cast<UINT>(m.params.size() - 1 - i), target);
            Settle(camera, property);
        }

        for (size_t i = 0; i < m.params.size(); ++i) {
            if (m.params[i].type != VT_I4 && m.params[i].type != VT_UI1)
                continue;
            // A text where a number belongs: refused, and the argument named.
            std::vector<VARIANT> text = copy();
            VariantClear(&text[i]);
            text[i].vt = VT_BSTR;
            text[i].bstrVal = SysAllocString(L"garbage");
            const UINT expected = static_cast<UINT>(m.params.size() - 1 - i);
            const std::wstring name = i < m.names.size() ? m.names[i] : L"garbage";
            CheckDescribed(object, m, text, DISP_E_TYPEMISMATCH, name + L" holds the text \"garbage\"", expected,
                           target);
            Settle(camera, property);

            // A number beyond what the parameter holds.
            std::vector<VARIANT> huge = copy();
            VariantClear(&huge[i]);
            huge[i].vt = VT_R8;
            huge[i].dblVal = 1.5e300;
            CheckDescribed(object, m, huge, DISP_E_OVERFLOW, name + L" holds the number 1.5e+300", expected, target);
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
IDispatch* DispatchOf(T* object);

// A SAFEARRAY of bytes, released with the holder.
struct ByteArray {
    explicit ByteArray(ULONG bytes)
    {
        value.vt = VT_ARRAY | VT_UI1;
        value.parray = SafeArrayCreateVector(VT_UI1, 0, bytes);
    }
    ~ByteArray() { VariantClear(&value); }
    VARIANT value;
};

// A refusal the client reads: its code and the words its description must
// hold (the argument, its value, the range or the reason).
struct Explained {
    const wchar_t* what;
    IDispatch* target;
    const wchar_t* method;
    std::vector<VARIANT> args;  // as a script passes them: by value
    HRESULT code;               // S_OK: accepted
    std::vector<const wchar_t*> words;
};

VARIANT Number(LONG n)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}

VARIANT Text(const wchar_t* text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text ? SysAllocString(text) : nullptr;
    return v;
}

VARIANT OfType(VARTYPE type)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = type;  // Empty, Null, or Nothing (an object pointer that is null)
    return v;
}

VARIANT Bytes(ULONG count)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreateVector(VT_UI1, 0, count);
    return v;
}

// The code and description of a failed call, from either road.
void Explain(const Result& r, HRESULT* code, std::wstring* text)
{
    *code = r.hr;
    text->clear();
    if (r.hr == DISP_E_EXCEPTION) {
        *code = r.exception.scode ? r.exception.scode : r.hr;
        if (r.exception.bstrDescription)
            *text = r.exception.bstrDescription;
    }
}

void CheckExplained(Explained row)
{
    Method m;
    m.id = DISPID_UNKNOWN;
    m.name = row.method;
    LPOLESTR name = const_cast<LPOLESTR>(row.method);
    row.target->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &m.id);
    Result r = Invoke(row.target, m, row.args);  // no parameter types: every argument by value
    HRESULT code = S_OK;
    std::wstring text;
    Explain(r, &code, &text);
    std::printf("row %ls %ls(%ls): 0x%08lX %ls\n", row.what, row.method, Describe(row.args).c_str(),
                static_cast<unsigned long>(code), text.c_str());
    if (code != row.code)
        Fail(row.what, row.method, "answered another code", code, Describe(row.args).c_str());
    for (const wchar_t* word : row.words)
        if (text.find(word) == std::wstring::npos) {
            std::printf("  the description lacks \"%ls\"\n", word);
            Fail(row.what, row.method, "a description without what it must name", code, Describe(row.args).c_str());
        }
    Forget(r);
    for (VARIANT& v : row.args)
        VariantClear(&v);
}

// The description of the last failed early-bound call.
std::wstring LastError()
{
    std::wstring text;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR description = nullptr;
        info->GetDescription(&description);
        if (description)
            text = description;
        SysFreeString(description);
        info->Release();
    }
    return text;
}

void CheckRefusals(IMirelBuilder* builder, LONG type, IMirelCamera* camera, IMirelProperty* property)
{
    IDispatch* b = DispatchOf(builder);
    IDispatch* c = DispatchOf(camera);
    IDispatch* p = DispatchOf(property);
    IMirelCamera* closed = nullptr;
    builder->CreateCamera(type, &closed);
    IDispatch* unopened = DispatchOf(closed);
    const std::wstring missing = g_folder + L"\\no such folder\\frame.bmp";
    const std::wstring file = g_folder + L"\\odd.bmp";
    LONG ret = 0;
    camera->SetBufferSamples(1);

    std::vector<Explained> rows;
    rows.push_back({L"camera", c, L"GetData", {Text(L"abc")}, E_FAIL, {L"GetData: ", L"Bits", L"text \"abc\""}});
    rows.push_back({L"camera", c, L"GetData", {Number(5)}, E_FAIL, {L"Bits", L"number 5"}});
    rows.push_back({L"camera", c, L"GetData", {OfType(VT_DISPATCH)}, E_FAIL, {L"Bits", L"Nothing"}});
    rows.push_back({L"camera", c, L"GetData", {OfType(VT_NULL)}, E_FAIL, {L"Bits", L"Null"}});
    rows.push_back({L"camera", c, L"GetData", {OfType(VT_EMPTY)}, E_FAIL, {L"Bits", L"Empty"}});
    rows.push_back({L"camera",
                    c,
                    L"SaveImage",
                    {Text(L""), Bytes(64), Number(4), Number(4), Number(32), Number(0), Number(0), Number(0)},
                    E_FAIL,
                    {L"bstrFilename", L"empty"}});
    rows.push_back({L"camera",
                    c,
                    L"SaveImage",
                    {Text(nullptr), Bytes(64), Number(4), Number(4), Number(32), Number(0), Number(0), Number(0)},
                    E_FAIL,
                    {L"bstrFilename", L"empty"}});
    rows.push_back(
        {L"camera",
         c,
         L"SaveImage",
         {Text(missing.c_str()), Bytes(64), Number(4), Number(4), Number(32), Number(0), Number(0), Number(0)},
         E_FAIL,
         {L"no such folder", L"bstrFilename", L"cannot be written: "}});
    rows.push_back({L"camera",
                    c,
                    L"SaveImage",
                    {Text(file.c_str()), Bytes(16), Number(4), Number(4), Number(32), Number(0), Number(0), Number(0)},
                    E_INVALIDARG,
                    {L"vtBits", L"16 bytes", L"64 bytes"}});
    rows.push_back({L"camera", c, L"IsCameraValid", {Number(-1)}, E_FAIL, {L"lCameraNo -1", L"from 0"}});
    rows.push_back({L"camera", c, L"IsCameraValid", {Number(9)}, E_FAIL, {L"camera 9", L"attached"}});
    rows.push_back({L"unopened camera", unopened, L"Play", {}, E_FAIL, {L"not open", L"OpenCamera first"}});
    rows.push_back({L"camera", c, L"Pause", {}, E_FAIL, {L"not playing", L"Play first"}});
    rows.push_back({L"camera", c, L"Stop", {}, E_FAIL, {L"not playing"}});
    rows.push_back({L"camera",
                    c,
                    L"Resample",
                    {Bytes(64), Number(-1), Number(-1), Bytes(64), Number(2), Number(2), Number(0)},
                    E_INVALIDARG,
                    {L"lSrcWidth -1", L"negative"}});
    rows.push_back({L"camera",
                    c,
                    L"Resample",
                    {Bytes(16), Number(4), Number(4), Bytes(64), Number(2), Number(2), Number(0)},
                    E_INVALIDARG,
                    {L"vtSrc", L"16 bytes", L"64 bytes"}});
    // Kept as the interface has them: any bit count but 24 reads four bytes
    // a pixel and writes 32 bits, any format but 1 writes a BMP.
    rows.push_back({L"camera",
                    c,
                    L"SaveImage",
                    {Text(file.c_str()), Bytes(64), Number(4), Number(4), Number(7), Number(0), Number(99), Number(0)},
                    S_OK,
                    {}});
    rows.push_back({L"property", p, L"SetGamma", {Number(-1)}, E_INVALIDARG, {L"lGamma -1", L"range 0 to "}});
    rows.push_back(
        {L"property", p, L"SetColorGain", {Number(99), Number(5)}, E_INVALIDARG, {L"lChannel 99", L"14 (red)"}});
    rows.push_back(
        {L"property", p, L"SetColorGain", {Number(14), Number(999)}, E_INVALIDARG, {L"lValue 999", L"range 0 to "}});
    rows.push_back({L"property", p, L"GetColorGain", {Number(99)}, E_INVALIDARG, {L"lChannel 99"}});
    rows.push_back({L"property",
                    p,
                    L"SetROI",
                    {Number(1), Number(1), Number(1), Number(1)},
                    E_INVALIDARG,
                    {L"1 x 1", L"smallest"}});
    for (LONG bad : {static_cast<LONG>(-1), static_cast<LONG>(0x80000000), static_cast<LONG>(2)})
        rows.push_back(
            {L"property", p, L"SetOutputFormat", {Number(bad)}, E_INVALIDARG, {L"lOutputFormat", L"4 (24-bit"}});
    for (LONG bad : {static_cast<LONG>(-1), static_cast<LONG>(0x80000000), static_cast<LONG>(5)})
        rows.push_back({L"property", p, L"SetTransBits", {Number(bad)}, E_INVALIDARG, {L"lTransBits", L"16 bits"}});
    // Switches: any number but 0 is on (a script's True is -1).
    for (const wchar_t* method : {L"SetColorful", L"SetAutoWhiteBalance"})
        for (LONG on : {static_cast<LONG>(-1), static_cast<LONG>(0x80000000)})
            rows.push_back({L"property", p, method, {Number(on)}, S_OK, {}});
    rows.push_back(
        {L"property", p, L"SetProperty", {Number(65), Number(0)}, E_NOTIMPL, {L"lPropertyId 65", L"0 to 64"}});
    rows.push_back({L"property", p, L"GetPropertyMax", {Number(-1)}, E_NOTIMPL, {L"lPropertyId -1"}});
    rows.push_back({L"property", p, L"SetAutoFocusMode", {Number(3)}, E_INVALIDARG, {L"mode 3", L"0, 1 or 2"}});
    rows.push_back({L"property", p, L"SetAutoFocusRange", {Number(9), Number(3)}, E_INVALIDARG, {L"min 9, max 3"}});
    rows.push_back({L"property",
                    p,
                    L"SetOperatorBlock",
                    {Number(0), Number(0), Number(10), Number(10)},
                    E_INVALIDARG,
                    {L"10 x 10", L"30 x 30"}});
    // Odd windows are taken: the offset's parity sets the colour order.
    rows.push_back({L"property", p, L"SetROI", {Number(1), Number(1), Number(641), Number(481)}, S_OK, {}});
    rows.push_back({L"property", p, L"SetSerialNum", {Text(L"12345678")}, E_NOTIMPL, {L"serial number"}});
    // JScript passes its variables by value: the camera cannot come back.
    rows.push_back({L"builder",
                    b,
                    L"CreateCamera",
                    {Number(type), OfType(VT_EMPTY)},
                    DISP_E_TYPEMISMATCH,
                    {L"CreateCamera: ppCamera", L"by reference", L"JScript"}});
    rows.push_back(
        {L"camera", c, L"GetProperty", {OfType(VT_EMPTY)}, DISP_E_TYPEMISMATCH, {L"ppProperty", L"JScript"}});
    // VBScript's small numbers are 16-bit: the advice is VBScript's own.
    VARIANT small = Number(type);
    small.vt = VT_I2;
    small.iVal = static_cast<SHORT>(type);
    rows.push_back({L"builder",
                    b,
                    L"CreateCamera",
                    {small, OfType(VT_EMPTY)},
                    DISP_E_TYPEMISMATCH,
                    {L"ppCamera", L"no parentheses"}});
    // The texts that were generic: the argument and its value named.
    rows.push_back({L"property",
                    p,
                    L"SetProgrammableGamma",
                    {Number(-7), Number(70000)},
                    E_INVALIDARG,
                    {L"lGammaId -7", L"lValue 70000"}});
    rows.push_back({L"property", p, L"SetTimeout", {Number(-5)}, E_INVALIDARG, {L"lTimeout -5"}});
    rows.push_back({L"camera", c, L"SetBufferSamples", {Number(7)}, E_INVALIDARG, {L"lBufferSample 7"}});
    for (Explained& row : rows)
        CheckExplained(row);
    rows.clear();

    // A setting the camera answered for reads back as sent (a switch as 1);
    // one the camera did not keep is refused and says so.
    struct Setting {
        const wchar_t* set;
        const wchar_t* get;
        LONG value, back;
    } settings[] = {
        {L"SetShutter", L"GetShutter", 2000, 2000}, {L"SetDigitalGlobalGain", L"GetDigitalGlobalGain", 4000, 4000},
        {L"SetHorMirror", L"GetHorMirror", -1, 1},  {L"SetVerMirror", L"GetVerMirror", 1, 1},
        {L"SetGamma", L"GetGamma", 120, 120},       {L"SetTimeout", L"GetTimeout", 700, 700},
        {L"SetSharpness", L"GetSharpness", 3, 3}};
    for (const Setting& setting : settings)
        for (bool playing : {false, true}) {
            if (playing)
                camera->Play(&ret);
            Method set = {DISPID_UNKNOWN, setting.set, {}, {}};
            Method get = {DISPID_UNKNOWN, setting.get, {}, {}};
            for (Method* m : {&set, &get}) {
                LPOLESTR name = const_cast<LPOLESTR>(m->name.c_str());
                p->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &m->id);
            }
            std::vector<VARIANT> args = {Number(setting.value)};
            Result r = Invoke(p, set, args);
            HRESULT code = S_OK;
            std::wstring text;
            Explain(r, &code, &text);
            Forget(r);
            std::vector<VARIANT> none;
            VARIANT back;
            VariantInit(&back);
            DISPPARAMS params = {nullptr, nullptr, 0, 0};
            const HRESULT read = p->Invoke(get.id, IID_NULL, LOCALE_USER_DEFAULT,
                                           DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &back, nullptr, nullptr);
            std::printf("row %ls %ls %ld: 0x%08lX %ls; reads %ld\n", playing ? L"playing" : L"open", setting.set,
                        static_cast<long>(setting.value), static_cast<unsigned long>(code), text.c_str(),
                        back.vt == VT_I4 ? static_cast<long>(back.lVal) : -1L);
            if (SUCCEEDED(code) && (FAILED(read) || back.vt != VT_I4 || back.lVal != setting.back))
                Fail(L"property", setting.set, "accepted and read back otherwise", code, L"");
            if (FAILED(code) && text.find(L"did not keep") == std::wstring::npos)
                Fail(L"property", setting.set, "refused without saying the camera did not keep it", code, L"");
            VariantClear(&back);
            if (playing)
                camera->Stop(&ret);
        }

    // A window set while playing reaches the frames at the next Play: until
    // then the frames keep the window they started with, which SaveImage
    // takes, and GetROI's new size is refused as larger than the frame.
    {
        property->SetTimeout(120000);
        property->SetOutputFormat(1);  // 32-bit pixels
        property->SetROI(0, 0, 64, 64);
        camera->Play(&ret);
        const HRESULT set = property->SetROI(0, 0, 128, 96);
        LONG x = 0, y = 0, w = 0, h = 0;
        property->GetROI(&x, &y, &w, &h);
        auto frameBytes = [&]() {
            VARIANT variable, ref;
            VariantInit(&variable);
            ref.vt = VT_VARIANT | VT_BYREF;
            ref.pvarVal = &variable;
            camera->GetData(ref, &ret);
            return variable;
        };
        VARIANT frame = frameBytes();
        const size_t bytes = frame.vt == (VT_ARRAY | VT_UI1) ? frame.parray->rgsabound[0].cElements : 0;
        BSTR name = SysAllocString(file.c_str());
        const HRESULT started = camera->SaveImage(name, frame, 64, 64, 32, 0, 0, 0);
        const HRESULT reported = camera->SaveImage(name, frame, w, h, 32, 0, 0, 0);
        VariantClear(&frame);
        camera->Stop(&ret);
        camera->Play(&ret);
        frame = frameBytes();
        const size_t next = frame.vt == (VT_ARRAY | VT_UI1) ? frame.parray->rgsabound[0].cElements : 0;
        VariantClear(&frame);
        camera->Stop(&ret);
        SysFreeString(name);
        std::printf("row window while playing: set 0x%08lX, GetROI %ld x %ld, frame %zu bytes, saved 0x%08lX at its "
                    "size and 0x%08lX at GetROI's; after Play %zu bytes\n",
                    static_cast<unsigned long>(set), static_cast<long>(w), static_cast<long>(h), bytes,
                    static_cast<unsigned long>(started), static_cast<unsigned long>(reported), next);
        if (set != S_OK || w != 128 || h != 96 || bytes != 64 * 64 * 4 || started != S_OK || reported != E_INVALIDARG ||
            next != 128 * 96 * 4)
            Fail(L"playing camera", L"SetROI", "the window and the frames do not go as documented", set, L"");
        property->SetROI(0, 0, 64, 64);
    }

    // The working camera keeps playing through an opening that fails.
    camera->Play(&ret);
    rows.clear();
    rows.push_back(
        {L"playing camera", c, L"OpenCamera", {Number(-1)}, E_HANDLE, {L"lCameraNo -1", L"stays open and playing"}});
    rows.push_back(
        {L"playing camera", c, L"OpenCamera", {Number(9)}, E_HANDLE, {L"camera 9", L"stays open and playing"}});
    for (Explained& row : rows)
        CheckExplained(row);
    LONG status = -1;
    camera->GetStatus(&status);
    if (status != 1)
        Fail(L"playing camera", L"OpenCamera", "a failed opening stopped the working camera", status, L"");
    camera->Stop(&ret);
    rows.clear();
    rows.push_back({L"camera", c, L"Stop", {}, E_FAIL, {L"stopped already"}});
    for (Explained& row : rows)
        CheckExplained(row);

    // Early bound: a missing out pointer.
    const HRESULT hr = builder->GetCameraName(0, nullptr);
    const std::wstring text = LastError();
    std::printf("row builder GetCameraName(0, NULL): 0x%08lX %ls\n", static_cast<unsigned long>(hr), text.c_str());
    if (hr != E_POINTER || text.find(L"bstrName") == std::wstring::npos)
        Fail(L"builder", L"GetCameraName", "a missing pointer is not refused as such", hr, L"0, NULL");

    camera->SetBufferSamples(0);
    camera->OpenCamera(g_drive, &ret);
    if (unopened)
        unopened->Release();
    if (closed)
        closed->Release();
    for (IDispatch* d : {b, c, p})
        if (d)
            d->Release();
}

// Counts the frames the camera delivers, on the camera's thread.
class FrameCounter : public IMirelGrabberCB {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IMirelGrabberCB) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(OnMirelCameraEvent)(LONG event, LONG*) override
    {
        if (event == 1)
            InterlockedIncrement(&m_frames);
        return S_OK;
    }
    LONG Frames() { return InterlockedCompareExchange(&m_frames, 0, 0); }
    // Whether a frame after the `seen` first ones arrives; the bound only
    // keeps a camera that stopped from hanging the client.
    bool FrameAfter(LONG seen)
    {
        for (int waited = 0; waited < 120000; waited += 5) {
            if (Frames() > seen)
                return true;
            Sleep(5);
        }
        return false;
    }

private:
    volatile LONG m_frames = 0;
};

// A camera that a failed opening must not stop or damage: a new camera
// object each round opens and plays, is asked for a camera that no number
// names (every tenth round also for one that is not attached), must still
// deliver frames, and is released while playing.
void OpenPlayFailRelease(IMirelBuilder* builder, LONG type, int rounds)
{
    FrameCounter counter;
    int failures = 0;
    for (int round = 0; round < rounds && failures < 3; ++round) {
        IMirelCamera* camera = nullptr;
        IMirelProperty* property = nullptr;
        LONG ret = 0, status = -1;
        if (builder->CreateCamera(type, &camera) != S_OK || camera->OpenCamera(g_drive, &ret) != S_OK ||
            camera->GetProperty(&property) != S_OK) {
            Fail(L"round", L"OpenCamera", "the camera does not open", E_FAIL, L"");
            ++failures;
        } else {
            property->SetROI(0, 0, 64, 64);
            camera->SetObserver(&counter);
            if (camera->Play(&ret) != S_OK || !counter.FrameAfter(counter.Frames())) {
                Fail(L"round", L"Play", "the camera does not play", E_FAIL, L"");
                ++failures;
            }
            std::vector<LONG> absent = {-1};
            if (round % 10 == 9)
                absent.push_back(9);
            for (LONG index : absent) {
                const LONG seen = counter.Frames();
                const HRESULT hr = camera->OpenCamera(index, &ret);
                camera->GetStatus(&status);
                if (hr != E_HANDLE || status != 1 || !counter.FrameAfter(seen)) {
                    std::printf("round %d, camera %ld: open 0x%08lX, status %ld, frames %ld\n", round,
                                static_cast<long>(index), static_cast<unsigned long>(hr), static_cast<long>(status),
                                static_cast<long>(counter.Frames() - seen));
                    Fail(L"round", L"OpenCamera", "the working camera did not keep playing", hr, L"");
                    ++failures;
                }
            }
        }
        if (property)
            property->Release();
        if (camera)
            camera->Release();  // while playing
    }
    std::printf("%d rounds of open, play, failed open and release\n", rounds);
}

// A property object whose camera the client released: every method still
// answers (its camera lives on in it), with the heap reused in between, and
// the camera is free again once the property object goes too.
void AfterRelease(IMirelBuilder* builder, LONG type)
{
    IMirelCamera* camera = nullptr;
    IMirelProperty* property = nullptr;
    LONG ret = 0;
    if (builder->CreateCamera(type, &camera) != S_OK || camera->OpenCamera(g_drive, &ret) != S_OK ||
        camera->GetProperty(&property) != S_OK) {
        Fail(L"after release", L"OpenCamera", "the camera does not open", E_FAIL, L"");
        return;
    }
    property->GetFullROI(&g_full[0], &g_full[1], &g_full[2], &g_full[3]);
    camera->Release();
    // What the camera object held goes back to the heap in other hands.
    for (int i = 0; i < 64; ++i) {
        const size_t bytes = static_cast<size_t>(64) << (i % 12);
        char* reused = static_cast<char*>(std::malloc(bytes));
        if (reused)
            std::memset(reused, 0xCC, bytes);
        std::free(reused);
    }
    IDispatch* p = DispatchOf(property);
    Sweep(L"property after its camera", p, nullptr, property, nullptr);
    LONG gamma = 0;
    const HRESULT set = property->SetGamma(130);
    const HRESULT got = property->GetGamma(&gamma);
    if (set != S_OK || got != 130 || gamma != 130)
        std::printf("SetGamma 0x%08lX %ls; GetGamma 0x%08lX, %ld\n", static_cast<unsigned long>(set),
                    LastError().c_str(), static_cast<unsigned long>(got), static_cast<long>(gamma));
    if (set != S_OK || got != 130 || gamma != 130)
        Fail(L"after release", L"SetGamma", "a property object without its camera lost its settings", E_FAIL, L"");
    if (p)
        p->Release();
    property->Release();
    IMirelCamera* again = nullptr;
    if (builder->CreateCamera(type, &again) != S_OK || again->OpenCamera(g_drive, &ret) != S_OK)
        Fail(L"after release", L"OpenCamera", "the camera is not free once its property object is gone", E_FAIL, L"");
    if (again)
        again->Release();
    std::printf("a property object outlived its camera\n");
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
    // "after-release": only the property object that outlives its camera,
    // for a run with the heap's freed blocks filled.
    const bool afterReleaseOnly = argc > 3 && std::strcmp(argv[3], "after-release") == 0;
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
        if (afterReleaseOnly) {
            AfterRelease(builder, type);
            builder->Release();
            CoUninitialize();
            std::printf("%d calls\n%s\n", g_calls, g_failures ? "FAILED" : "PASSED");
            return g_failures ? 1 : 0;
        }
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
        CheckRefusals(builder, type, camera, property);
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
        AfterRelease(builder, type);
        // The camera is free again: new camera objects take it in turn.
        OpenPlayFailRelease(builder, type, 100);
        builder->Release();
    }
    CoUninitialize();
    std::printf("%d calls\n%s\n", g_calls, g_failures ? "FAILED" : "PASSED");
    return g_failures ? 1 : 0;
}
