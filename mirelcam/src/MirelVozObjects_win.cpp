/*
 * Implements the COM objects through which C++ clients and script hosts drive a camera: a builder
 * wraps a device in a camera object, and the camera hands out a property object for its settings.
 * Both objects forward to the device layer after checking the client's arguments, and explain a
 * failure in a sentence that names the argument at fault. Script calls get more help:
 * InvokeWithVariantRefs checks arguments against the type information, lends typed references in
 * place of VARIANT ones and turns refusals into exceptions with a description. Setters in the
 * read-back table are checked by reading the value back through Kept. A camera must be opened
 * before it plays, and frames can be fetched with GetData while there is a picture.
 */
#include "MirelVozObjects.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "device/core/MirelDiskUSB3.h"
#include "device/models/factory/MirelFactory.h"
#include "device/core/MirelModels.h"
#include "mirelcam/MirelPicture.h"
#include "device/image/SablonImage.h"
#include "platform/drivers/sablon/disk/SablonSectorDevice.h"

using mirelvoz::SafeArrayBytes;

namespace {

// The SAFEARRAY a client passed by value or by reference, or held in the
// variable a script passes (a VARIANT by reference); null for other variants.
SAFEARRAY* ArrayOf(const VARIANT& v)
{
    // One level of reference is followed. A variable that itself holds a VARIANT reference gives
    // null, so the call into ArrayOf(*held) cannot go deeper than once, even for a VARIANT that
    // refers to itself.
    if (v.vt == (VT_VARIANT | VT_BYREF)) {
        const VARIANT* held = v.pvarVal;
        return held && held->vt != (VT_VARIANT | VT_BYREF) ? ArrayOf(*held) : nullptr;
    }
    if (!(v.vt & VT_ARRAY))
        return nullptr;
    // With VT_BYREF the VARIANT holds the address of the client's SAFEARRAY pointer rather than
    // the pointer itself, so it takes one more step. That pointer may still be null when the
    // client's array variable has not been filled, so callers test the result.
    if (v.vt & VT_BYREF)
        return v.pparray ? *v.pparray : nullptr;
    return v.parray;
}

// Pixels may go only into arrays of plain data: the elements of an array of
// strings, objects or VARIANTs (a script's own arrays) are owned pointers.
bool HoldsPlainData(const SAFEARRAY* array)
{
    // A descriptor without data also fails here, so a caller that gets true may use pvData without
    // testing it again.
    return array && array->pvData &&
           !(array->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD));
}

// Client buffers come with the client's sizes: a method only reads what the
// SAFEARRAY really holds, and writes only into an array of plain data.
uint8_t* ArrayData(const VARIANT& v, uint64_t needed, bool written = false)
{
    // The pointer returned points into the client's own array: it is not a copy, must not be freed
    // here and lasts no longer than that array. Null covers no array, too few bytes and, for a
    // written buffer, elements that are not plain data. Callers that want to tell these apart call
    // ArrayOf and HoldsPlainData again.
    SAFEARRAY* array = ArrayOf(v);
    if (!array || !array->pvData || SafeArrayBytes(array) < needed)
        return nullptr;
    if (written && !HoldsPlainData(array))
        return nullptr;
    return static_cast<uint8_t*>(array->pvData);
}

// Bytes of a picture at four bytes a pixel, used both to test a client's buffer and to word the
// refusal. The signs are dropped, so 640 x -480 counts 1,228,800 bytes like 640 x 480. The product
// is taken in 64 bits: 40000 x 40000 gives 6,400,000,000, which 32 bits could not hold.
uint64_t PixelBytes32(LONG width, LONG height)
{
    return static_cast<uint64_t>(std::llabs(width)) * static_cast<uint64_t>(std::llabs(height)) * 4;
}

// A number that is both the out value and the result.
HRESULT StoreAndReturn(int value, LONG* out)
{
    // A value of 0 or more is a success HRESULT, so a C++ caller can read a count such as 3
    // straight from the return. Passing a failure code such as E_HANDLE as the value puts it in
    // both places. The out pointer may be null.
    if (out)
        *out = value;
    return static_cast<HRESULT>(value);
}

// A text cut at 1023 characters.
std::wstring Format(const wchar_t* format, ...)
{
    // The buffer starts zeroed and its last character is set to zero again after the print, so the
    // string built from it ends inside the buffer even when the text did not fit. The arguments
    // are not checked against the format: %ls takes a wchar_t pointer, so a std::wstring has to be
    // passed through c_str().
    wchar_t text[1024] = {};
    va_list args;
    va_start(args, format);
    std::vswprintf(text, 1024, format, args);
    va_end(args);
    text[1023] = L'\0';
    return text;
}

// What a VARIANT argument holds, as a refusal names it.
std::wstring Held(const VARIANT& v)
{
    if (v.vt == (VT_VARIANT | VT_BYREF))
        return v.pvarVal ? Held(*v.pvarVal) : L"a missing variable";
    // An array is described by what makes it unusable, in the order the callers test it: no data
    // at all, then elements that are owned pointers, and otherwise its size in bytes, which is
    // what a too-small refusal turns on.
    if (v.vt & VT_ARRAY) {
        const SAFEARRAY* array = ArrayOf(v);
        if (!array || !array->pvData)
            return L"no array";
        if (!HoldsPlainData(array))
            return L"an array of texts, objects or variants";
        return Format(L"an array of %llu bytes", static_cast<unsigned long long>(SafeArrayBytes(array)));
    }
    switch (v.vt) {
    case VT_EMPTY: return L"Empty";
    case VT_NULL: return L"Null";
    case VT_ERROR: return L"no value (a missing argument)";
    // The text is cut at 60 characters so that a long string from the client does not push the
    // rest of the sentence out of the buffer in Format. A null BSTR is an empty text by COM
    // convention.
    case VT_BSTR: return Format(L"the text \"%.60ls\"", v.bstrVal ? v.bstrVal : L"");
    // An IDispatch pointer lies in the same union as an IUnknown pointer, so one null test serves
    // both kinds; a null one is what a script knows as Nothing.
    case VT_DISPATCH:
    case VT_UNKNOWN: return v.punkVal ? L"an object" : L"Nothing";
    case VT_BOOL: return v.boolVal ? L"True" : L"False";
    default: break;
    }
    // Whatever converts to a double is shown as a number, so a 16-bit 5 and a 32-bit 5 both read
    // "the number 5". Typed references are left out of the conversion and, like values that do not
    // convert, are described by their variant type.
    VARIANT number;
    ::VariantInit(&number);
    if (!(v.vt & VT_BYREF) && SUCCEEDED(::VariantChangeType(&number, const_cast<VARIANT*>(&v), 0, VT_R8))) {
        std::wstring text = Format(L"the number %.15g", number.dblVal);
        ::VariantClear(&number);
        return text;
    }
    return Format(L"a value of variant type %u", static_cast<unsigned>(v.vt));
}

}  // namespace

namespace mirelvoz {

// Answers 99 both when the drive cannot be opened and when its sector cannot be read, so a caller
// cannot tell the two apart. Otherwise the type is worked out from the 512 bytes at the status
// offset. The drive object is deleted on each way out, including the early returns.
int ProbeDiskCameraType(int index)
{
    std::unique_ptr<sablon::CSectorDevice> drive(mireldisk::OpenPhysicalDrive(index));
    if (!drive)
        return 99;
    uint8_t sector[512];
    if (!sablon::ReadSectorsAt(drive.get(), mireldisk::kStatusOffset, sector, sizeof(sector)))
        return 99;
    return DiskCameraTypeFromSector(sector, sizeof(sector));
}

// The element size is multiplied by the count of each dimension, so the shape does not matter: a
// byte array of 480 by 1920 holds 921,600 bytes, as a flat one of that length does. A dimension of
// 0 makes the result 0. A missing array or one without data also counts 0, so callers may compare
// without a test of their own.
size_t SafeArrayBytes(const SAFEARRAY* array)
{
    if (!array || !array->pvData)
        return 0;
    uint64_t bytes = array->cbElements;
    for (USHORT d = 0; d < array->cDims; ++d)
        bytes *= array->rgsabound[d].cElements;
    // The product is kept in 64 bits while size_t may have 32, so a larger product is capped
    // instead of cut to a small wrong number.
    return bytes > SIZE_MAX / 2 ? SIZE_MAX / 2 : static_cast<size_t>(bytes);
}

// Gives the meaning of a failure code as part of a sentence, without a full stop. Codes this
// server uses in a sense of its own come first, as the system's text for E_HANDLE, say, would not
// mention a camera. The rest go to the system's message table and last to the bare number, so the
// result is not empty.
std::wstring FailureText(HRESULT hr)
{
    switch (hr) {
    case E_INVALIDARG: return L"an argument is outside the range this camera accepts";
    case E_NOTIMPL: return L"this camera model does not have this setting";
    case E_HANDLE:
        return L"there is no open camera: create the camera through MirelVoz.MirelBuilder and open it with "
               L"OpenCamera";
    case E_FAIL: return L"the camera did not carry the operation out";
    case E_POINTER: return L"a required argument is missing";
    case E_OUTOFMEMORY: return L"there is not enough memory";
    case E_ILLEGAL_METHOD_CALL:
        return L"the buffer mode cannot change into or out of direct reads (mode 2) while the camera plays; call "
               L"Stop first";
    case static_cast<HRESULT>(0x8004D011L):
        return L"the sub-sampling cannot change while the camera plays, is paused or is closed";
    case static_cast<HRESULT>(0x8000401EL): return L"no frame arrived within the time-out";
    default: break;
    }
    wchar_t* text = nullptr;
    std::wstring result;
    // The system allocates the text, which is why it goes back through LocalFree. Inserts must be
    // ignored: some system messages contain placeholders such as %1, and there are no arguments
    // here to fill them.
    if (::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr) &&
        text) {
        result = text;
        ::LocalFree(text);
        // System messages end in a full stop and a line break. ReportFailure and FillException add
        // a full stop of their own, so what is there has to go first.
        while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r' || result.back() == L'.'))
            result.pop_back();
    }
    // Also reached when the system's text held nothing but the characters removed above. A code
    // such as 0x80041234 without a message then reads "the call failed with 0x80041234".
    if (result.empty()) {
        wchar_t code[32];
        std::swprintf(code, 32, L"the call failed with 0x%08lX", static_cast<unsigned long>(hr));
        result = code;
    }
    return result;
}

// Attaches a description to a failed call and returns the same code. The text is "method:
// detail.", with the code's general meaning where detail is empty, so a detail must come without a
// full stop. AtlReportError leaves the text as the thread's COM error information, which is where
// FillException finds it later. Success codes pass through untouched, as several methods return a
// value in them.
HRESULT ReportFailure(HRESULT hr, const CLSID& clsid, const IID& iid, const char* method, const std::wstring& detail)
{
    if (SUCCEEDED(hr))
        return hr;
    std::wstring text;
    for (const char* c = method; c && *c; ++c)
        text += static_cast<wchar_t>(*c);
    text += L": ";
    text += detail.empty() ? FailureText(hr) : detail;
    text += L".";
    return ATL::AtlReportError(clsid, text.c_str(), iid, hr);
}

namespace {

// What a script host shows of a failed call: the failing method's error
// information, or failing that the meaning of its code.
void FillException(EXCEPINFO* exception, ITypeInfo* info, DISPID member)
{
    // A description that is already there wins: it was written closer to the failure. The error
    // information is therefore left on the thread in that case.
    if (!exception || exception->bstrDescription)
        return;
    IErrorInfo* error = nullptr;
    // GetErrorInfo hands over the object and clears it from the thread, so the text can be fetched
    // once. The reference obtained is released here, while the strings it gave now belong to the
    // exception.
    if (::GetErrorInfo(0, &error) == S_OK && error) {
        error->GetDescription(&exception->bstrDescription);
        if (!exception->bstrSource)
            error->GetSource(&exception->bstrSource);
        error->Release();
    }
    // A description of length 0 counts as none. It is freed, since a BSTR may be allocated and
    // still be empty, and a text is built from the code instead.
    if (exception->bstrDescription && ::SysStringLen(exception->bstrDescription))
        return;
    ::SysFreeString(exception->bstrDescription);
    exception->bstrDescription = nullptr;
    // An EXCEPINFO carries its error either in scode or in the 16-bit wCode. The latter is turned
    // into an HRESULT so that FailureText can take it: wCode 1001 becomes 0x800403E9.
    HRESULT code = exception->scode;
    if (!code && exception->wCode)
        code = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, exception->wCode);
    std::wstring text;
    BSTR name = nullptr;
    UINT names = 0;
    // The type information may be null, as it is when DispatchResult calls; the text is then the
    // code's meaning with no method name in front.
    if (info && SUCCEEDED(info->GetNames(member, &name, 1, &names)) && names) {
        text = name;
        text += L": ";
    }
    ::SysFreeString(name);
    text += FailureText(code) + L".";
    exception->bstrDescription = ::SysAllocString(text.c_str());
}

// The method's name and its parameters' names, from the type information.
std::vector<std::wstring> NamesOf(ITypeInfo* info, MEMBERID member)
{
    // Entry 0 of the result is the method's own name and entry i + 1 is the name of parameter i,
    // the offset that ArgumentName relies on. The strings from GetNames belong to the caller, so
    // each is copied and freed. When there is no type information the list is empty, and callers
    // fall back on "the method".
    BSTR names[32] = {};
    UINT count = 0;
    std::vector<std::wstring> result;
    if (info && SUCCEEDED(info->GetNames(member, names, 32, &count)))
        for (UINT i = 0; i < count; ++i) {
            result.push_back(names[i] ? names[i] : L"");
            ::SysFreeString(names[i]);
        }
    return result;
}

// A refusal of the call itself, as script hosts show it: its code in the
// exception, with a description that names the method and what was wrong.
// A caller without room for the exception gets the bare code.
HRESULT RefuseCall(EXCEPINFO* exception, HRESULT code, const std::wstring& text)
{
    // The strings are freed before the memset wipes their pointers. The structure must therefore
    // come in either zeroed or with valid strings; one with random contents would have random
    // pointers freed. The return is DISP_E_EXCEPTION, which tells the host to look inside, while
    // the real code travels in scode.
    if (!exception)
        return code;
    ::SysFreeString(exception->bstrSource);
    ::SysFreeString(exception->bstrDescription);
    ::SysFreeString(exception->bstrHelpFile);
    std::memset(exception, 0, sizeof(*exception));
    exception->scode = code;
    exception->bstrSource = ::SysAllocString(L"MirelVoz");
    exception->bstrDescription = ::SysAllocString((text + L".").c_str());
    return DISP_E_EXCEPTION;
}

// The arguments the method takes, without its return value.
SHORT InputsOf(const FUNCDESC& f)
{
    // A return value is the last parameter when there is one, so looking at the last is enough. A
    // method declared with an input and a retval pointer has cParams 2 and takes 1 argument; an
    // out parameter without the retval flag still counts, as the caller has to pass a variable for
    // it.
    SHORT inputs = f.cParams;
    if (inputs > 0 && (f.lprgelemdescParam[inputs - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL))
        --inputs;
    return inputs;
}

// "lTimeout" or, past the names the type information has, "argument 3".
std::wstring ArgumentName(const std::vector<std::wstring>& names, UINT index)
{
    // The names are shifted by one because entry 0 is the method. With three entries, index 1
    // gives the second parameter's name, while index 2 lies past the end and reads "argument 3".
    if (index + 1 < names.size() && !names[index + 1].empty())
        return names[index + 1];
    return Format(L"argument %u", index + 1);
}

std::wstring ArgumentList(const std::vector<std::wstring>& names, SHORT inputs)
{
    std::wstring list;
    for (SHORT i = 0; i < inputs; ++i)
        list += (i ? L", " : L"") + ArgumentName(names, static_cast<UINT>(i));
    return list;
}

// Refuses what the method cannot take before it runs: another number of
// arguments than it has, or an argument that is no value of its parameter's
// type; names the argument in `argError`, as IDispatch callers expect.
HRESULT CheckArguments(ITypeInfo* info, const FUNCDESC& f, const DISPPARAMS& params, UINT* argError,
                       EXCEPINFO* exception)
{
    // Runs before anything is converted or called, so a refused call has not reached the camera.
    // The count is compared exactly, without the named arguments. The scan goes from the last
    // parameter to the first, so of several bad arguments the last one is named.
    const SHORT inputs = InputsOf(f);
    const std::vector<std::wstring> names = NamesOf(info, f.memid);
    const std::wstring method = names.empty() ? L"the method" : names[0];
    const UINT given = params.cArgs - params.cNamedArgs;
    if (given != static_cast<UINT>(inputs))
        return RefuseCall(exception, DISP_E_BADPARAMCOUNT,
                          Format(L"%ls: it was given %u argument%ls and takes %d%ls%ls%ls", method.c_str(), given,
                                 given == 1 ? L"" : L"s", inputs, inputs ? L" (" : L"",
                                 ArgumentList(names, inputs).c_str(), inputs ? L")" : L""));
    for (UINT a = params.cNamedArgs; a < params.cArgs; ++a) {
        // Dispatch parameters lie in reverse order: with three arguments, rgvarg[0] is the third
        // parameter and rgvarg[2] the first. The same formula turns a position in the array into a
        // parameter index and back.
        const UINT index = params.cArgs - 1 - a;
        const TYPEDESC& t = f.lprgelemdescParam[index].tdesc;
        // Values only: what a pointer parameter's variable holds before the
        // call is overwritten, not read.
        const VARTYPE wanted = t.vt;
        // Three by-value types are tried here. Other parameters, such as a VARIANT that accepts
        // different kinds, are left to the methods themselves or to the type library's dispatch.
        if (wanted != VT_I4 && wanted != VT_UI1 && wanted != VT_BSTR)
            continue;
        const VARIANT* arg = &params.rgvarg[a];
        if (arg->vt == (VT_VARIANT | VT_BYREF)) {
            if (!arg->pvarVal)
                continue;
            arg = arg->pvarVal;
        }
        VARIANT converted;
        ::VariantInit(&converted);
        // A trial conversion whose result is thrown away; the dispatch converts again when it
        // makes the call. It is done here because here the failing argument and its contents are
        // known and can be put into words. The text \"abc\" fails for a long, and 300 fails with
        // an overflow for a byte.
        const HRESULT hr = ::VariantChangeType(&converted, const_cast<VARIANT*>(arg), 0, wanted);
        ::VariantClear(&converted);
        if (SUCCEEDED(hr))
            continue;
        // The position reported is the one in the reversed array, as IDispatch defines it, and not
        // the parameter's number: for the first of three arguments it is 2.
        if (argError)
            *argError = a;
        // An overflow keeps its own code, since the kind of value was right and its size was not.
        // Other conversion failures become a type mismatch.
        const bool overflow = hr == DISP_E_OVERFLOW;
        const wchar_t* takes = wanted == VT_BSTR  ? L"a text"
                               : wanted == VT_UI1 ? L"a whole number from 0 to 255"
                                                  : L"a whole number from -2147483648 to 2147483647";
        return RefuseCall(exception, overflow ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH,
                          Format(L"%ls: %ls holds %ls%ls; it takes %ls", method.c_str(),
                                 ArgumentName(names, index).c_str(), Held(*arg).c_str(),
                                 overflow ? L", too large for it" : L"", takes));
    }
    return S_OK;
}

// The out kinds a script's variable stands in for: a text, a number or an
// object that comes back through the parameter.
bool ComesBack(const TYPEDESC& t)
{
    // The descriptions are nested: a long* is VT_PTR to VT_I4, while an object's out parameter is
    // VT_PTR to VT_PTR to a user-defined type. A plain interface pointer passed in has a single
    // VT_PTR and so does not count. These are the same three forms for which InvokeWithVariantRefs
    // lends a typed reference.
    if (t.vt != VT_PTR || !t.lptdesc)
        return false;
    const TYPEDESC& to = *t.lptdesc;
    return to.vt == VT_BSTR || to.vt == VT_I4 || (to.vt == VT_PTR && to.lptdesc && to.lptdesc->vt == VT_USERDEFINED);
}

// Whether the caller is VBScript (or C++): JScript passes no argument by
// reference, and its numbers are 32-bit where VBScript's small ones are
// 16-bit.
bool PassesByReference(const DISPPARAMS& params)
{
    // The answer only shapes the advice in the refusal text of CheckReferences; it does not decide
    // whether a call is refused. One matching argument is enough, and a call where no argument
    // matches is worded for JScript as well.
    for (UINT a = 0; a < params.cArgs; ++a)
        if ((params.rgvarg[a].vt & VT_BYREF) || params.rgvarg[a].vt == VT_I2)
            return true;
    return false;
}

// A value where the method hands something back needs a variable passed by
// reference. Refused as a type mismatch that names the argument and tells
// the caller how to pass it.
HRESULT CheckReferences(ITypeInfo* info, const FUNCDESC& f, const DISPPARAMS& params, UINT* argError,
                        EXCEPINFO* exception)
{
    // Runs after CheckArguments, which has already matched the number of arguments. Here too the
    // last parameter is looked at first. What an argument holds does not matter for an out
    // parameter, just whether there is a variable behind it to write to.
    for (UINT a = params.cNamedArgs; a < params.cArgs; ++a) {
        const UINT index = params.cArgs - 1 - a;
        if (index >= static_cast<UINT>(f.cParams) || !ComesBack(f.lprgelemdescParam[index].tdesc))
            continue;
        const VARIANT& arg = params.rgvarg[a];
        // VT_ERROR is a missing argument. It is let through because the dispatch answers it with a
        // code of its own, for which InvokeWithVariantRefs has a fitting sentence.
        if ((arg.vt & VT_BYREF) || arg.vt == VT_ERROR)
            continue;
        if (argError)
            *argError = a;
        const std::vector<std::wstring> names = NamesOf(info, f.memid);
        const std::wstring method = names.empty() ? std::wstring(L"the method") : names[0];
        const std::wstring list = ArgumentList(names, InputsOf(f));
        std::wstring text = method + L": " + ArgumentName(names, index) +
                            L" hands a value back and takes a variable passed by reference, not " + Held(arg) + L"; ";
        // In VBScript, parentheses around an argument turn it into an expression, whose value is
        // passed instead of the variable. A user who did pass a variable can end up here for that
        // reason alone, so the text spells out both correct ways to write the call.
        const std::wstring statement = L"pass a variable, with no parentheses around the arguments of a call "
                                       L"that is a statement (obj." +
                                       method + L" " + list + L", or Call obj." + method + L"(" + list + L"))";
        if (PassesByReference(params))
            text += statement;
        else
            text += L"in VBScript " + statement +
                    L"; JScript passes arguments by value only and cannot take it: call this method from VBScript "
                    L"or C++";
        return RefuseCall(exception, DISP_E_TYPEMISMATCH, text);
    }
    return S_OK;
}

// The argument a refusal of the type library's dispatch points at when it
// named none: the first value given where the method hands something back.
UINT GuessedArgument(const FUNCDESC& f, const DISPPARAMS& params)
{
    // Starting at the highest position means starting at the first parameter, the opposite of the
    // check loops above. The index is tested before it is lowered, so the unsigned counter takes
    // the values cArgs - 1 down to cNamedArgs and does not run below 0.
    for (UINT a = params.cArgs; a-- > params.cNamedArgs;) {
        const UINT index = params.cArgs - 1 - a;
        if (index < static_cast<UINT>(f.cParams) && f.lprgelemdescParam[index].tdesc.vt == VT_PTR &&
            !(params.rgvarg[a].vt & VT_BYREF))
            return a;
    }
    // With no better candidate the first parameter is blamed, which lies at cArgs - 1. The 0 for
    // an empty call keeps the subtraction from wrapping.
    return params.cArgs ? params.cArgs - 1 : 0;
}

}  // namespace

HRESULT InvokeWithVariantRefs(ITypeInfo* info, IDispatch* self, DISPID member, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* exception, UINT* argError)
{
    // The typed references stand in for the client's VARIANTs during the call.
    struct Swap {
        VARIANT* client;  // the VARIANT the client's reference points to
        VARTYPE type;     // VT_BSTR, VT_DISPATCH or VT_I4
        VARIANT* slot;    // the argument in the parameter array
        VARIANT original;
        // What the typed text reference points to during the call. It starts as a copy of the
        // client's text, or null when the variable held something else, and ends as whatever the
        // method left there.
        BSTR text = nullptr;
        BSTR given = nullptr;  // the copy handed in, freed when the method replaced it
        // Starts null, so an object the client's variable already holds is not shown to the
        // method. What the method stores here carries a reference that must be handed on or
        // released.
        IDispatch* object = nullptr;
        // Starts as the client's value where that converts to a long, and as 0 otherwise.
        LONG number = 0;
    };
    std::vector<Swap> swaps;
    HRESULT checked = S_OK;
    TYPEATTR* attr = nullptr;
    FUNCDESC* called = nullptr;  // the method's description, kept for a refusal by the dispatch below
    // The attributes are needed just for the number of functions, so they go back at once. The
    // descriptions are then searched one by one for the member id.
    if (params && SUCCEEDED(info->GetTypeAttr(&attr))) {
        const WORD funcs = attr->cFuncs;
        info->ReleaseTypeAttr(attr);
        for (UINT i = 0; i < funcs; ++i) {
            FUNCDESC* f = nullptr;
            if (FAILED(info->GetFuncDesc(i, &f)))
                continue;
            if (f->memid == member && checked == S_OK) {
                checked = CheckArguments(info, *f, *params, argError, exception);
                if (checked == S_OK)
                    checked = CheckReferences(info, *f, *params, argError, exception);
                const UINT named = params->cNamedArgs;
                for (UINT a = named; a < params->cArgs; ++a) {
                    // Positional arguments come last to first.
                    const UINT index = params->cArgs - 1 - a;
                    if (index >= static_cast<UINT>(f->cParams))
                        continue;
                    VARIANT& arg = params->rgvarg[a];
                    const TYPEDESC& t = f->lprgelemdescParam[index].tdesc;
                    if (arg.vt != (VT_VARIANT | VT_BYREF) || !arg.pvarVal || t.vt != VT_PTR || !t.lptdesc)
                        continue;
                    VARTYPE type = VT_EMPTY;
                    if (t.lptdesc->vt == VT_BSTR)
                        type = VT_BSTR;
                    else if (t.lptdesc->vt == VT_I4)
                        type = VT_I4;  // a plain long* out value (GetROI, the range getters)
                    else if (t.lptdesc->vt == VT_PTR && t.lptdesc->lptdesc && t.lptdesc->lptdesc->vt == VT_USERDEFINED)
                        type = VT_DISPATCH;
                    if (type == VT_EMPTY)
                        continue;
                    Swap s;
                    s.client = arg.pvarVal;
                    s.type = type;
                    s.slot = &arg;
                    s.original = arg;
                    if (type == VT_BSTR && s.client->vt == VT_BSTR)
                        s.text = s.given = ::SysAllocString(s.client->bstrVal);
                    // Handing in the present value means that a method that leaves its out value
                    // alone gives the same number back. An Empty variable converts to 0.
                    if (type == VT_I4) {
                        VARIANT number;
                        ::VariantInit(&number);
                        if (SUCCEEDED(::VariantChangeType(&number, s.client, 0, VT_I4)))
                            s.number = number.lVal;
                    }
                    swaps.push_back(s);
                }
            }
            // The first description found is kept for the error texts at the end and released on
            // each way out. The others go back at once, to the same type information they came
            // from.
            if (f->memid == member && !called)
                called = f;
            else
                info->ReleaseFuncDesc(f);
        }
    }
    if (FAILED(checked)) {
        if (called)
            info->ReleaseFuncDesc(called);
        return checked;
    }
    // The references are set in a second pass on purpose. They point into the elements of swaps,
    // and a push_back that made the vector grow would move those elements and leave earlier
    // references pointing at freed memory. Nothing may be added to swaps from here until the
    // arguments are restored.
    for (Swap& s : swaps) {
        s.slot->vt = s.type | VT_BYREF;
        if (s.type == VT_BSTR)
            s.slot->pbstrVal = &s.text;
        else if (s.type == VT_I4)
            s.slot->plVal = &s.number;
        else
            s.slot->ppdispVal = &s.object;
    }
    // No position can reach this value, so it means that the dispatch named no argument. The
    // client's own argError is kept out of the call, as it is set further down once the right
    // argument is known.
    UINT refused = UINT_MAX;
    HRESULT hr = info->Invoke(self, member, flags, params, result, exception, &refused);
    // The method itself ran and failed. The description it left as COM error information is moved
    // into the exception, or one is made from its code.
    if (hr == DISP_E_EXCEPTION)
        FillException(exception, info, member);
    for (Swap& s : swaps) {
        *s.slot = s.original;
        if (s.type == VT_I4) {
            if (SUCCEEDED(hr)) {
                ::VariantClear(s.client);
                s.client->vt = VT_I4;
                s.client->lVal = s.number;
            }
        } else if (s.type == VT_BSTR) {
            // The pointers are compared, not the texts. Equal pointers mean that the method left
            // the copy where it was, and then the branch below hands it over or frees it, so it
            // must not be freed here as well.
            if (s.given != s.text)
                ::SysFreeString(s.given);
            // The BSTR changes owner: from here the client's variable frees it. When the method
            // left no text the variable keeps its old contents, and freeing a null BSTR does
            // nothing.
            if (SUCCEEDED(hr) && s.text) {
                ::VariantClear(s.client);
                s.client->vt = VT_BSTR;
                s.client->bstrVal = s.text;
            } else {
                ::SysFreeString(s.text);
            }
        } else if (s.object) {
            // The reference the method gave is passed on to the client's variable without another
            // AddRef. After a failure nobody would own it, so it is released.
            if (SUCCEEDED(hr)) {
                ::VariantClear(s.client);
                s.client->vt = VT_DISPATCH;
                s.client->pdispVal = s.object;
            } else {
                s.object->Release();
            }
        }
    }
    // What the dispatch itself refused: the argument named, with a text.
    const bool argument = hr == DISP_E_TYPEMISMATCH || hr == DISP_E_BADVARTYPE || hr == DISP_E_OVERFLOW ||
                          hr == DISP_E_PARAMNOTFOUND || hr == E_NOINTERFACE;
    // These codes concern a single argument. Without the method's description or without arguments
    // there is nothing to point at, and the general branch below words the refusal.
    if (argument && called && params && params->cArgs) {
        // Covers both the untouched UINT_MAX and a position outside the array. From here on
        // refused is a valid index into rgvarg.
        if (refused >= params->cArgs)
            refused = GuessedArgument(*called, *params);
        if (argError)
            *argError = refused;
        const std::vector<std::wstring> names = NamesOf(info, member);
        const UINT index = params->cArgs - 1 - refused;
        // A value the parameter's type has no variant form of, or an object
        // without the interface it takes, is a mismatch too.
        const wchar_t* why = hr == DISP_E_PARAMNOTFOUND ? L"and the method takes no missing argument"
                             : hr == E_NOINTERFACE      ? L"which lacks the interface the method takes"
                                                        : L"which is no value of the type it takes";
        // Hosts know a type mismatch, so the two rarer codes are reported as one; the other codes
        // stay as they are. The result is a sentence such as \"Method: argument 2 holds Null,
        // which is no value of the type it takes\".
        hr = RefuseCall(exception, hr == DISP_E_BADVARTYPE || hr == E_NOINTERFACE ? DISP_E_TYPEMISMATCH : hr,
                        Format(L"%ls: %ls holds %ls, %ls", names.empty() ? L"the method" : names[0].c_str(),
                               ArgumentName(names, index).c_str(), Held(params->rgvarg[refused]).c_str(), why));
    } else if (FAILED(hr) && hr != DISP_E_EXCEPTION) {
        // Any other refusal of the dispatch: its meaning, with the method named.
        const std::vector<std::wstring> names = NamesOf(info, member);
        hr = RefuseCall(exception, hr,
                        (names.empty() ? std::wstring(L"the method") : names[0]) + L": " + FailureText(hr));
        // Of the refusals that do not concern an argument, few name one. The client's argError is
        // therefore left alone unless the dispatch set a position.
        if (argError && refused != UINT_MAX)
            *argError = refused;
    } else if (argError && refused != UINT_MAX) {
        *argError = refused;
    }
    if (called)
        info->ReleaseFuncDesc(called);
    return hr;
}

}  // namespace mirelvoz

namespace {

// The refusal of a client buffer too small for the picture it stands for.
std::wstring TooSmall(const wchar_t* argument, const VARIANT& v, uint64_t needed, const wchar_t* what)
{
    return Format(L"%ls holds %ls; %ls needs an array of at least %llu bytes", argument, Held(v).c_str(), what,
                  static_cast<unsigned long long>(needed));
}

// The system's text for a Windows error code, without its full stop.
std::wstring SystemText(DWORD code)
{
    // Works like the system part of FailureText, but for plain Windows codes such as 5 (access
    // denied), which carry none of the meanings this server gives to HRESULTs. The full stop is
    // removed because the text ends up inside a longer sentence.
    wchar_t* text = nullptr;
    std::wstring result;
    if (::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr) &&
        text) {
        result = text;
        ::LocalFree(text);
    }
    while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r' || result.back() == L'.'))
        result.pop_back();
    return result.empty() ? Format(L"Windows error %lu", static_cast<unsigned long>(code)) : result;
}

// Lets the BMP writer put its bytes into an open file. The handle is borrowed: SaveImage opens it,
// closes it and must keep it open for as long as the sink is used.
class FileSink : public mirelvoz::IByteSink {
public:
    explicit FileSink(HANDLE file) : m_file(file) {}
    bool Write(const void* data, size_t size) override
    {
        DWORD written = 0;
        // A write that stored fewer bytes than asked, as on a full disk, counts as a failure. A
        // size beyond 32 bits would be cut by the cast, and then also fails because the count is
        // compared with the full size.
        return ::WriteFile(m_file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    }

private:
    HANDLE m_file;
};

}  // namespace

// Builder.

namespace {

std::wstring UnknownType(LONG type)
{
    wchar_t text[80];
    std::swprintf(text, 80, L"there is no camera type %ld: the types are 0 to %d", static_cast<long>(type),
                  mirelvoz::kCameraTypeCount - 1);
    return text;
}

}  // namespace

STDMETHODIMP CMirelBuilder::CreateCamera(LONG lCameraType, IMirelCamera** ppCamera)
{
    if (!ppCamera)
        return CHECKED(E_POINTER, L"ppCamera is missing: the camera comes back through it");
    // As an unsigned number -1 becomes 4294967295, so one comparison refuses negative types as
    // well as those past the end.
    if (static_cast<ULONG>(lCameraType) >= static_cast<ULONG>(mirelvoz::kCameraTypeCount))
        return CHECKED(E_INVALIDARG, UnknownType(lCameraType));
    // The device belongs to this function until SetDevice gives it to the camera object, so a
    // failure before that point has to release it here.
    CMirelDevice* device = CreateMirelDevice(static_cast<int>(lCameraType));
    if (!device)
        return CHECKED(E_INVALIDARG,
                       Format(L"camera type %ld has no model in this server", static_cast<long>(lCameraType)));
    ATL::CComObject<CMirelCamera>* camera = nullptr;
    if (FAILED(ATL::CComObject<CMirelCamera>::CreateInstance(&camera)) || !camera) {
        ReleaseDevice(device);
        return CHECKED(E_INVALIDARG, L"the camera object could not be made: there is not enough memory");
    }
    // The device goes in before the query, so that a failed query releases it with the object.
    camera->AddRef();
    camera->SetDevice(device);
    HRESULT hr = camera->QueryInterface(IID_IMirelCamera, reinterpret_cast<void**>(ppCamera));
    // Drops the reference held during the set-up. After a successful query the client's reference
    // is the one that remains; after a failed one this was the last, and FinalRelease stops and
    // releases the device.
    camera->Release();
    return CHECKED(hr);
}

STDMETHODIMP CMirelBuilder::GetCameraName(LONG lCameraType, BSTR* bstrName)
{
    if (static_cast<ULONG>(lCameraType) >= static_cast<ULONG>(mirelvoz::kCameraTypeCount))
        return CHECKED(E_INVALIDARG, UnknownType(lCameraType));
    // A type inside the range may still have no name; the caller then gets an empty text instead
    // of a failure.
    const wchar_t* name = GetDeviceModelName(static_cast<int>(lCameraType));
    if (!bstrName)
        return CHECKED(E_POINTER, L"bstrName is missing: the name comes back through it");
    *bstrName = ::SysAllocString(name ? name : L"");
    return CHECKED(S_OK);
}

STDMETHODIMP CMirelBuilder::GetCameraTypeNum(LONG* lpCameraNum)
{
    return CHECKED(StoreAndReturn(mirelvoz::kCameraTypeCount, lpCameraNum));
}

STDMETHODIMP CMirelBuilder::GetUsb3CameraType(LONG lIndex, LONG* lCameraType)
{
    return CHECKED(StoreAndReturn(mirelvoz::ProbeDiskCameraType(static_cast<int>(lIndex)), lCameraType));
}

// Camera.

CMirelCameraObserver::~CMirelCameraObserver()
{
    // Gives back the references that SetSink took. Either sink may be missing, as the two are set
    // independently.
    if (m_net)
        m_net->Release();
    if (m_sink)
        m_sink->Release();
}

void CMirelCameraObserver::OnCameraEvent(int event, void* data, CMirelDevice*)
{
    // Both kinds of sink can be set at the same time, and then each gets the event, the .NET one
    // first. Each pointer is read once, so the test and the call below use the same one.
    IMirelGrabberCBNet* net = m_net;
    IMirelGrabberCB* sink = m_sink;
    // Both sinks get the frame's own address, whatever their parameter's type says.
    if (net)
        net->OnMirelCameraEvent(event, static_cast<LONG**>(data));
    if (sink)
        sink->OnMirelCameraEvent(event, static_cast<LONG*>(data));
}

// Prepares the bitmap header that StretchDIBits and SetDIBits share: 32 bits a pixel,
// uncompressed, in one plane. Those two fill in width, height and image size before each drawing,
// so these fields hold nothing useful in between.
CMirelCamera::CMirelCamera()
{
    std::memset(&m_header, 0, sizeof(m_header));
    m_header.biSize = sizeof(BITMAPINFOHEADER);
    m_header.biPlanes = 1;
    m_header.biBitCount = 32;
    m_header.biCompression = BI_RGB;
    // 3780 pixels a metre is 96 dots an inch: 96 / 0.0254 gives 3779.5, rounded up.
    m_header.biXPelsPerMeter = 3780;
    m_header.biYPelsPerMeter = 3780;
}

// Runs when the last client reference goes. The camera is stopped and the device released before
// the claim is given up, so another program is not let in while this one still holds the camera.
// Dropping the frame arrays comes last and waits for the thread that may be preparing one.
void CMirelCamera::FinalRelease()
{
    if (m_device) {
        m_device->Stop();
        ReleaseDevice(m_device);
        m_device = nullptr;
    }
    ReleaseClaim();
    m_frameArrays.Drop();
}

STDMETHODIMP CMirelCamera::IsSataCamera(LONG* lpIsSata)
{
    // Without a device the failure code is written to the out value too, so a script that looks at
    // its variable alone sees a negative number instead of 0 for \"not SATA\".
    if (!m_device)
        return CHECKED(StoreAndReturn(E_HANDLE, lpIsSata));
    if (lpIsSata)
        *lpIsSata = m_device->IsSataCamera() ? 1 : 0;
    return CHECKED(static_cast<HRESULT>(m_device->IsSataCamera()));
}

STDMETHODIMP CMirelCamera::GetMaxCameraNum(LONG* lpNum)
{
    if (!m_device)
        return CHECKED(StoreAndReturn(E_HANDLE, lpNum));
    if (lpNum)
        *lpNum = m_device->GetMaxCameraNum();
    return CHECKED(static_cast<HRESULT>(m_device->GetMaxCameraNum()));
}

// Why camera `index` cannot be opened or is not free.
std::wstring CMirelCamera::NoCamera(LONG index)
{
    // Needs a device, since the other text names its camera type; the callers have tested for one.
    // A negative number is told apart because no camera could have it, whatever is attached.
    if (index < 0)
        return Format(L"lCameraNo %ld names no camera: cameras are numbered from 0", static_cast<long>(index));
    return Format(L"there is no free camera %ld of type %d: none is attached there, or a camera object has it open",
                  static_cast<long>(index), m_device->GetCameraType());
}

STDMETHODIMP CMirelCamera::IsCameraValid(LONG lCameraNo, LONG* lpValid)
{
    if (!m_device)
        return CHECKED(E_HANDLE);
    // The out value is a result code and not a truth value: 0 means that the camera is valid, and
    // the negative E_FAIL that it is not.
    const HRESULT hr = m_device->IsCameraValid(static_cast<int>(lCameraNo)) ? S_OK : E_FAIL;
    if (lpValid)
        *lpValid = hr;
    return CHECKED(hr, FAILED(hr) ? NoCamera(lCameraNo) : L"");
}

// One program at a time drives a camera: the device layer keeps its
// cameras apart within a process, and a named object of the camera's type
// and index keeps them apart between processes. A second opener is refused
// rather than left to fight the first over the camera's frames.
STDMETHODIMP CMirelCamera::OpenCamera(LONG lCameraNo, LONG* lpRet)
{
    if (!m_device)
        return CHECKED(E_HANDLE);
    wchar_t name[96];
    // The name joins type and index, so camera 0 of type 3 is claimed as
    // Local\MirelVoz.Camera.3.0. The Local prefix places it in the namespace of the logon session,
    // so the programs of one session see each other's claims.
    std::swprintf(name, 96, L"Local\\MirelVoz.Camera.%d.%ld", m_device->GetCameraType(), static_cast<long>(lCameraNo));
    HANDLE claim = nullptr;
    // Opening the camera this object already holds makes no new claim. CreateMutexW would find the
    // object's own mutex under that name and report the camera as in use.
    if (m_claimName != name) {
        // The mutex is not locked or waited on; that it exists is the claim. Windows removes it
        // with its last handle, also when a program ends without closing it, so a crash does not
        // leave the camera claimed.
        claim = ::CreateMutexW(nullptr, FALSE, name);
        // The last error must be read directly after the creation. CreateMutexW succeeds for an
        // existing name as well and returns a handle to it, so that handle has to be closed before
        // refusing.
        if (claim && ::GetLastError() == ERROR_ALREADY_EXISTS) {
            ::CloseHandle(claim);
            if (lpRet)
                *lpRet = E_HANDLE;
            return CHECKED(E_HANDLE, L"the camera is in use by another program or camera object");
        }
    }
    const HRESULT hr = m_device->OpenCamera(static_cast<int>(lCameraNo)) == 1 ? S_OK : E_HANDLE;
    if (lpRet)
        *lpRet = hr;
    if (SUCCEEDED(hr)) {
        // The claim on a previous camera is given up only now that the new one is open. Had the
        // opening failed, the object would still have its old camera and need its old claim.
        if (claim) {
            ReleaseClaim();
            m_claim = claim;
            m_claimName = name;
        }
        return CHECKED(hr);
    }
    // A camera that was open stays open (and playing) unless the device
    // could not open it again either.
    if (claim)
        ::CloseHandle(claim);
    // A failed opening does not say what became of a camera that was open before, so the device is
    // asked. If it is closed, the old claim goes too and others may open that camera. Otherwise
    // the claim stays, and the text adds, for instance, \"camera 0 stays open and playing\".
    const int state = m_device->GetStatus();
    std::wstring text = NoCamera(lCameraNo);
    if (state == kStateClosed)
        ReleaseClaim();
    else
        text += Format(L"; camera %d stays open%ls", m_device->GetCameraNo(),
                       state == kStatePlaying  ? L" and playing"
                       : state == kStatePaused ? L" and paused"
                                               : L"");
    return CHECKED(hr, text);
}

void CMirelCamera::ReleaseClaim()
{
    // Clearing the name matters as much as closing the handle: OpenCamera compares with it and
    // would otherwise skip the claim when the same camera is opened again.
    if (m_claim)
        ::CloseHandle(m_claim);
    m_claim = nullptr;
    m_claimName.clear();
}

STDMETHODIMP CMirelCamera::GetCameraType(LONG* lpType)
{
    if (!m_device)
        return CHECKED(StoreAndReturn(E_HANDLE, lpType));
    if (lpType)
        *lpType = m_device->GetCameraType();
    return CHECKED(static_cast<HRESULT>(m_device->GetCameraType()));
}

// Play, Pause and Stop; a refusal says what state the camera is in, and so
// which call it waits for first.
HRESULT CMirelCamera::RunState(const char* method, int (CMirelDevice::*operation)(), LONG* lpRet)
{
    if (!m_device)
        return Checked(method, E_HANDLE);
    // The state is read before the operation runs, because the refusal has to explain the state
    // the call met and not the one it left behind.
    const int before = m_device->GetStatus();
    const HRESULT hr = (m_device->*operation)() ? S_OK : E_FAIL;
    if (lpRet)
        *lpRet = hr;
    if (SUCCEEDED(hr))
        return hr;
    // The member pointer itself tells which of the three calls this is, and with the earlier state
    // it picks the sentence. A closed camera is tested first, as it explains a failure of each of
    // them.
    const bool play = operation == &CMirelDevice::Play;
    const bool pause = operation == &CMirelDevice::Pause;
    std::wstring why;
    if (before == kStateClosed)
        why = L"the camera is not open: call OpenCamera first";
    else if (play)
        why = L"the camera could not start streaming: it did not take its settings or its frame buffers";
    else if (pause && before == kStatePaused)
        why = L"the camera is paused already";
    else if (pause)
        why = L"the camera is not playing: call Play first";
    else if (before == kStateStopped)
        why = L"the camera is not playing: it is stopped already";
    else
        why = L"the camera is not playing or paused: call Play first";
    return Checked(method, hr, why);
}

STDMETHODIMP CMirelCamera::Play(LONG* lpRet) { return RunState(__func__, &CMirelDevice::Play, lpRet); }
STDMETHODIMP CMirelCamera::Pause(LONG* lpRet) { return RunState(__func__, &CMirelDevice::Pause, lpRet); }
STDMETHODIMP CMirelCamera::Stop(LONG* lpRet)
{
    // Done before the device is looked at, so it also frees the spare array of a camera object
    // without a device. It waits for a thread that is still preparing one.
    m_frameArrays.Drop();  // no frames to come
    return RunState(__func__, &CMirelDevice::Stop, lpRet);
}

STDMETHODIMP CMirelCamera::GetProperty(IMirelProperty** ppProperty)
{
    if (!m_device)
        return CHECKED(E_HANDLE);
    if (!ppProperty)
        return CHECKED(E_POINTER, L"ppProperty is missing: the property object comes back through it");
    ATL::CComObject<CMirelProperty>* property = nullptr;
    if (FAILED(ATL::CComObject<CMirelProperty>::CreateInstance(&property)) || !property)
        return CHECKED(E_FAIL, L"the property object could not be made: there is not enough memory");
    // CreateInstance returns an object with a reference count of 0. This reference keeps it alive
    // through Bind and the query, and after the Release the client's reference is the one left.
    property->AddRef();
    property->Bind(m_device->GetProperty(), GetUnknown());
    property->QueryInterface(IID_IMirelProperty, reinterpret_cast<void**>(ppProperty));
    property->Release();
    return CHECKED(S_OK);
}

// The frame goes only into room the client declared: an array of plain data
// at least the picture's size, or the client's variable (a VARIANT by
// reference, as scripts pass every variable), which then holds an array of
// the picture's bytes. A bare pointer says nothing of its room and is refused.
STDMETHODIMP CMirelCamera::GetData(VARIANT Bits, LONG* lpRet)
{
    if (!m_device)
        return CHECKED(E_HANDLE);
    if (!(Bits.vt & (VT_ARRAY | VT_BYREF)))
        return CHECKED(E_FAIL, L"Bits holds " + Held(Bits) +
                                   L"; the frame goes into an array of bytes or into a variable passed by reference");
    // The device copies the picture it is delivering, stride times height bytes.
    CSablonImage* image = m_device->GetImage();
    // The size comes from the picture the device is delivering now and not from the client, so a
    // changed window or format is taken into account with the next call. No image, or one without
    // rows, means that there is nothing to copy.
    const uint64_t frame =
        image ? static_cast<uint64_t>(image->GetStride()) * static_cast<uint64_t>(image->GetHeight()) : 0;
    if (frame == 0)
        return CHECKED(E_FAIL, L"the camera is not playing: there is no picture to copy");

    // Two ways lead on from here. With a script's variable, the variable itself can be given a new
    // array; with an array passed directly, variable stays null and the client's array must do as
    // it is.
    VARIANT* variable = Bits.vt == (VT_VARIANT | VT_BYREF) ? Bits.pvarVal : nullptr;
    if (Bits.vt == (VT_VARIANT | VT_BYREF) && !variable)
        return CHECKED(E_INVALIDARG, L"Bits refers to no variable");
    SAFEARRAY* array = ArrayOf(Bits);
    // A variable the server may refill keeps its array only when that is
    // the frame's size, so that what it holds afterwards is the frame and
    // nothing after it; a client's own array takes the frame in its first bytes.
    const bool refillable = variable && !(variable->vt & VT_BYREF);
    // An array that may not take pixels counts as having no room, which sends it to the refusals
    // or the refill below. For a frame of 921,600 bytes, a client's array of 1,000,000 is filled
    // at its start, while a variable holding that much gets a new array of the exact size.
    const uint64_t room = array && HoldsPlainData(array) ? SafeArrayBytes(array) : 0;
    if (room == frame || (room > frame && !refillable))
        return CHECKED(StoreAndReturn(m_device->GetData(array->pvData), lpRet));
    // An array too small, or not of plain data, or another pointer: only a
    // variable the server may refill takes the frame.
    if (!refillable) {
        // Three reasons for a refusal, tested from the most basic on: nothing that holds an array,
        // an array of owned pointers, and an array that is simply too small.
        if (!array)
            return CHECKED(E_INVALIDARG,
                           L"Bits holds " + Held(Bits) + L"; the frame goes into an array of bytes or into a variable");
        if (!HoldsPlainData(array))
            return CHECKED(E_INVALIDARG, L"Bits holds " + Held(Bits) + L"; the frame goes only into plain data");
        return CHECKED(E_INVALIDARG, TooSmall(L"Bits", Bits, frame, L"the frame"));
    }
    // Keeps the byte count within a positive LONG, the type in which a client reads the bounds of
    // a SAFEARRAY.
    if (frame > 0x7FFFFFFF)
        return CHECKED(E_OUTOFMEMORY);
    SAFEARRAY* bytes = m_frameArrays.Take(static_cast<ULONG>(frame));
    if (!bytes)
        return CHECKED(E_OUTOFMEMORY);
    // The frame is copied into the new array before the variable is cleared. If the copy fails,
    // the script still has its previous picture.
    const int result = m_device->GetData(bytes->pvData);
    if (FAILED(static_cast<HRESULT>(result))) {
        ::SafeArrayDestroy(bytes);  // the variable keeps what it held
        return CHECKED(StoreAndReturn(result, lpRet));
    }
    // VariantClear can refuse, for example when the old array is locked. The new array has no
    // owner yet at this point and must be destroyed here.
    const HRESULT cleared = ::VariantClear(variable);
    if (FAILED(cleared)) {
        ::SafeArrayDestroy(bytes);
        return CHECKED(cleared);
    }
    // From here the variable owns the array and frees it. A later call with the same variable
    // finds an array of the frame's size and copies into it directly, so no allocation is needed
    // until the frame size changes or the script passes another variable.
    variable->vt = VT_ARRAY | VT_UI1;
    variable->parray = bytes;
    // Starts making the next array in the background while the client works on this frame. A
    // script that uses a fresh variable for each picture then finds its array ready.
    m_frameArrays.Prepare(static_cast<ULONG>(frame));
    return CHECKED(StoreAndReturn(result, lpRet));
}

CFrameArrays::~CFrameArrays() { Drop(); }

// Waits for the background thread and closes its handle. Take and Drop call this before they touch
// m_ready, and Prepare reads it only while there is no thread. That order is what keeps the two
// threads off the member at the same time, as there is no lock.
void CFrameArrays::Finish()
{
    if (!m_thread)
        return;
    ::WaitForSingleObject(m_thread, INFINITE);
    ::CloseHandle(m_thread);
    m_thread = nullptr;
}

// Hands out an array of exactly the size asked for, and the caller then owns it. The prepared one
// is used if its size fits and destroyed otherwise, for example after the window changed. With
// nothing prepared the array is made on the spot, so the result is null only when that allocation
// fails.
SAFEARRAY* CFrameArrays::Take(ULONG bytes)
{
    Finish();
    SAFEARRAY* array = m_ready;
    m_ready = nullptr;
    if (array && SafeArrayBytes(array) != bytes) {
        ::SafeArrayDestroy(array);
        array = nullptr;
    }
    return array ? array : ::SafeArrayCreateVector(VT_UI1, 0, bytes);
}

// The thread's body. It works on the CFrameArrays object it was given, so that object must outlive
// it; the destructor sees to this by waiting in Drop.
DWORD WINAPI CFrameArrays::Make(void* context)
{
    auto* self = static_cast<CFrameArrays*>(context);
    SAFEARRAY* array = ::SafeArrayCreateVector(VT_UI1, 0, self->m_bytes);
    // Every page touched once here, not during the next frame's copy.
    if (array && array->pvData) {
        // Windows supplies a page of memory when it is first touched, which costs time. One write
        // for each 4096 bytes does it, 225 writes for a frame of 921,600 bytes. The volatile keeps
        // the compiler from removing writes whose values are not read.
        volatile uint8_t* data = static_cast<uint8_t*>(array->pvData);
        for (ULONG i = 0; i < self->m_bytes; i += 4096)
            data[i] = 0;
    }
    // May be null when memory ran out. That is no error here: Take then tries an allocation of its
    // own and reports what comes of it.
    self->m_ready = array;
    return 0;
}

// Starts at most one preparation at a time. A thread that has finished still counts until Finish
// has closed its handle, and a spare array already made is kept whatever its size, as Take tests
// that. The size is stored before the thread starts, because the thread reads it. If no thread can
// be created, nothing is prepared and Take allocates.
void CFrameArrays::Prepare(ULONG bytes)
{
    if (m_thread || m_ready)
        return;
    m_bytes = bytes;
    m_thread = ::CreateThread(nullptr, 0, &CFrameArrays::Make, this, 0, nullptr);
}

// Frees the spare array once the thread is done with it. It may be called repeatedly and with
// nothing prepared; Stop, FinalRelease and the destructor all do so.
void CFrameArrays::Drop()
{
    Finish();
    if (m_ready)
        ::SafeArrayDestroy(m_ready);
    m_ready = nullptr;
}

// One body for both sink interfaces; slot is the observer's member for the kind in question. A
// sink replaces the previous one and connects the observer to the device. Null removes the sink,
// and does nothing if none was set.
template <class Sink>
HRESULT CMirelCamera::SetSink(Sink*& slot, Sink* sink)
{
    if (!m_device)
        return E_HANDLE;
    if (sink) {
        // The new reference is taken before the old one is released. Setting the same sink again
        // could otherwise destroy it between the two steps.
        sink->AddRef();
        if (slot)
            slot->Release();
        slot = sink;
        m_device->SetObserver(&m_observer);
    } else if (slot) {
        // Both sinks share the observer: this stops the other one too.
        m_device->SetObserver(nullptr);
        // The device lets go of the observer first and the sink is released after that. The other
        // slot keeps its sink, which gets events again as soon as either kind of sink is set.
        slot->Release();
        slot = nullptr;
    }
    return S_OK;
}

STDMETHODIMP CMirelCamera::SetObserver(IMirelGrabberCB* pObserver)
{
    return CHECKED(SetSink(m_observer.m_sink, pObserver));
}
STDMETHODIMP CMirelCamera::SetObserverNet(IMirelGrabberCBNet* pObserver)
{
    return CHECKED(SetSink(m_observer.m_net, pObserver));
}

// Draws the client's 32-bit picture scaled to the window behind the device context. The height
// goes into the header with its sign, so a positive one means that the first row in memory is the
// bottom row, as GDI defines it. SetDIBits below does it the other way round. Neither needs a
// device or an open camera.
STDMETHODIMP CMirelCamera::StretchDIBits(LONG hDC, LONG Width, LONG Height, VARIANT vtBits)
{
    uint8_t* bits = ArrayData(vtBits, PixelBytes32(Width, Height));
    if (!bits)
        return CHECKED(E_INVALIDARG, TooSmall(L"vtBits", vtBits, PixelBytes32(Width, Height), L"the picture"));
    m_header.biWidth = Width;
    m_header.biHeight = Height;
    m_header.biSizeImage = static_cast<DWORD>(Width * Height * 4);
    // The handle arrives as a 32-bit number, the form scripts can pass. Windows handles carry 32
    // significant bits in 64-bit programs too and are widened with their sign, which the cast
    // through intptr_t does.
    HDC dc = reinterpret_cast<HDC>(static_cast<intptr_t>(hDC));
    // The target size is the window's client area and not the size of the picture. A device
    // context without a window leaves the rectangle at 0 x 0.
    RECT rc = {};
    ::GetClientRect(::WindowFromDC(dc), &rc);
    ::StretchDIBits(dc, 0, 0, rc.right, rc.bottom, 0, 0, Width, Height, bits, reinterpret_cast<BITMAPINFO*>(&m_header),
                    DIB_RGB_COLORS, SRCCOPY);
    return CHECKED(S_OK);
}

STDMETHODIMP CMirelCamera::SetDIBits(LONG hDC, LONG Width, LONG Height, VARIANT vtBits)
{
    uint8_t* bits = ArrayData(vtBits, PixelBytes32(Width, Height));
    if (!bits)
        return CHECKED(E_INVALIDARG, TooSmall(L"vtBits", vtBits, PixelBytes32(Width, Height), L"the picture"));
    m_header.biWidth = Width;
    // A negative height in the header declares the rows as stored from the top down. The picture
    // is drawn in its own size, and all Height rows are handed over at once, starting from row 0.
    m_header.biHeight = -Height;
    m_header.biSizeImage = static_cast<DWORD>(Width * Height * 4);
    HDC dc = reinterpret_cast<HDC>(static_cast<intptr_t>(hDC));
    ::SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(Width), static_cast<DWORD>(Height), 0, 0, 0,
                        static_cast<UINT>(Height), bits, reinterpret_cast<BITMAPINFO*>(&m_header), DIB_RGB_COLORS);
    return CHECKED(S_OK);
}

STDMETHODIMP CMirelCamera::GetStatus(LONG* lStatus)
{
    if (!m_device)
        return CHECKED(E_HANDLE);
    return CHECKED(StoreAndReturn(m_device->GetStatus(), lStatus));
}

// A change into or out of direct reads (mode 2) while the camera plays or
// is paused is refused by the device: the mode stays as it was.
STDMETHODIMP CMirelCamera::SetBufferSamples(LONG lBufferSample)
{
    // Tested before the device is looked at, so a wrong mode is reported as such even on an object
    // without one.
    if (lBufferSample < 0 || lBufferSample > 2)
        return CHECKED(E_INVALIDARG, Format(L"lBufferSample %ld is no buffer mode: the modes are 0 (frames to the "
                                            L"observer), 1 (kept for GetData) or 2 (GetData reads the camera)",
                                            static_cast<long>(lBufferSample)));
    if (m_device && !m_device->SetBufferSamples(static_cast<int>(lBufferSample)))
        return CHECKED(E_ILLEGAL_METHOD_CALL);
    return CHECKED(S_OK);
}

STDMETHODIMP CMirelCamera::GetBufferSamples(LONG* lBufferSamples)
{
    if (!m_device)
        return CHECKED(E_HANDLE);
    return CHECKED(StoreAndReturn(m_device->GetBufferSamples(), lBufferSamples));
}

STDMETHODIMP CMirelCamera::Resample(VARIANT vtSrc, LONG lSrcWidth, LONG lSrcHeight, VARIANT vtDst, LONG lDstWidth,
                                    LONG lDstHeight, LONG)
{
    // Sizes of 0 (and a source narrower or lower than 2) leave the
    // destination as it is; a negative size stands for no picture.
    const struct {
        const wchar_t* name;
        LONG value;
    } sizes[] = {
        {L"lSrcWidth", lSrcWidth}, {L"lSrcHeight", lSrcHeight}, {L"lDstWidth", lDstWidth}, {L"lDstHeight", lDstHeight}};
    // Negative sizes have to be refused before the sizes are multiplied: PixelBytes32 drops the
    // signs and would accept a buffer for -640 as if it were 640.
    for (const auto& size : sizes)
        if (size.value < 0)
            return CHECKED(E_INVALIDARG, Format(L"%ls %ld is negative: sizes are 0 or more", size.name,
                                                static_cast<long>(size.value)));
    if (lDstWidth == 0 || lDstHeight == 0 || lSrcWidth < 2 || lSrcHeight < 2)
        return CHECKED(S_OK);
    uint8_t* src = ArrayData(vtSrc, PixelBytes32(lSrcWidth, lSrcHeight));
    if (!src)
        return CHECKED(E_INVALIDARG, TooSmall(L"vtSrc", vtSrc, PixelBytes32(lSrcWidth, lSrcHeight), L"the source"));
    uint8_t* dst = ArrayData(vtDst, PixelBytes32(lDstWidth, lDstHeight), true);
    // ArrayData answers null for two different reasons, so the array is looked at again to choose
    // the sentence: elements that may not be overwritten, or too little room.
    if (!dst) {
        const SAFEARRAY* array = ArrayOf(vtDst);
        if (array && array->pvData && !HoldsPlainData(array))
            return CHECKED(E_INVALIDARG, L"vtDst holds " + Held(vtDst) + L"; pixels go only into plain data");
        return CHECKED(E_INVALIDARG,
                       TooSmall(L"vtDst", vtDst, PixelBytes32(lDstWidth, lDstHeight), L"the destination"));
    }
    // Both pictures are taken as packed, with rows of width * 4 bytes and no padding between them,
    // which matches the sizes tested above.
    mirelvoz::Resample32({src, lSrcWidth * 4, lSrcWidth, lSrcHeight}, {dst, lDstWidth * 4, lDstWidth, lDstHeight});
    return CHECKED(S_OK);
}

// Writes a client's picture as a JPEG when lFormat is 1 and as a BMP for other values; lGray
// applies to the BMP. The array, the sizes and the name are tested before a file is opened,
// because opening empties an existing file, and a refused call should leave the old picture in
// place.
STDMETHODIMP CMirelCamera::SaveImage(BSTR bstrFilename, VARIANT vtBits, LONG lWidth, LONG lHeight, LONG lBitCount,
                                     LONG lStride, LONG lFormat, LONG lGray)
{
    SAFEARRAY* array = ArrayOf(vtBits);
    if (!array || !array->pvData)
        return CHECKED(E_FAIL, L"vtBits holds " + Held(vtBits) + L"; the picture comes in an array of bytes");
    if (lWidth < 1 || lHeight < 1)
        return CHECKED(E_FAIL,
                       Format(L"%ls %ld is below 1: a picture has at least one pixel",
                              lWidth < 1 ? L"lWidth" : L"lHeight", static_cast<long>(lWidth < 1 ? lWidth : lHeight)));
    // 24 bits read three bytes a pixel; every other count four, written as 32 bits.
    const int bits = lBitCount == 24 ? 24 : 32;
    // A row length of 0 or less asks for the default one for this width and depth. The value
    // chosen here is used for the size test as well as for writing, so the two cannot disagree.
    const int stride = lStride >= 1 ? static_cast<int>(lStride) : mirelvoz::ColourRowSize(lWidth, bits);
    const size_t needed = mirelvoz::SaveImageBytesRead(lWidth, lHeight, bits, stride);
    if (needed == 0)
        return CHECKED(E_INVALIDARG, Format(L"a picture of %ld x %ld at %d bytes a row is too large to write",
                                            static_cast<long>(lWidth), static_cast<long>(lHeight), stride));
    if (SafeArrayBytes(array) < needed)
        return CHECKED(E_INVALIDARG,
                       TooSmall(L"vtBits", vtBits, needed,
                                Format(L"a picture of %ld x %ld, %d bits a pixel, %d bytes a row",
                                       static_cast<long>(lWidth), static_cast<long>(lHeight), bits, stride)
                                    .c_str()));
    const uint8_t* pixels = static_cast<const uint8_t*>(array->pvData);
    // A null name is the empty name.
    const wchar_t* path = bstrFilename ? bstrFilename : L"";
    if (!*path)
        return CHECKED(E_FAIL, L"bstrFilename is empty: name the file to write");
    // The method's name is written out because __func__ inside a lambda names the lambda's call
    // operator.
    auto cannotWrite = [&](DWORD error) {
        return Checked(
            "SaveImage", E_FAIL,
            Format(L"the file \"%ls\" (bstrFilename) cannot be written: %ls", path, SystemText(error).c_str()));
    };

    if (lFormat == 1) {
        std::FILE* file = ::_wfopen(path, L"wb");
        if (!file) {
            // Read at once, before another call can change it. The C library does not set it for
            // each failure, so a 0 is replaced by a general code and the text does not claim
            // success.
            const DWORD error = ::GetLastError();
            return cannotWrite(error ? error : ERROR_OPEN_FAILED);
        }
        const bool written = mirelvoz::WriteJpeg(file, pixels, lWidth, lHeight, stride, bits);
        // Closing writes out what the C library still holds in its buffer, so a full disk may show
        // up only here. It stands apart from the test below so that the file is closed even when
        // writing failed.
        const bool closed = std::fclose(file) == 0;
        return written && closed ? CHECKED(S_OK) : cannotWrite(ERROR_WRITE_FAULT);
    }
    // The share mode of 0 keeps other programs from opening the file while it is half written.
    HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return cannotWrite(::GetLastError());
    FileSink sink(file);
    const bool written = mirelvoz::WriteBmp(sink, pixels, lWidth, lHeight, bits, stride, lGray != 0);
    // The error is saved before CloseHandle can overwrite it. If the writing went well and the
    // closing did not, it is ERROR_SUCCESS, and the return below puts a write fault in its place.
    const DWORD error = written ? ERROR_SUCCESS : ::GetLastError();
    const bool closed = ::CloseHandle(file) != 0;
    return written && closed ? CHECKED(S_OK) : cannotWrite(error ? error : ERROR_WRITE_FAULT);
}

STDMETHODIMP CMirelCamera::GetCameraID(LONG* lpID)
{
    // An object without a device answers id 0 as a success, unlike the type and number queries
    // above, which answer E_HANDLE.
    if (!m_device)
        return CHECKED(StoreAndReturn(0, lpID));
    if (lpID)
        *lpID = m_device->GetCameraID();
    return CHECKED(static_cast<HRESULT>(m_device->GetCameraID()));
}

STDMETHODIMP CMirelCamera::IsCameraConnected(LONG* lpConnected)
{
    if (!m_device)
        return CHECKED(S_OK);
    return CHECKED(StoreAndReturn(m_device->IsCameraConnected(), lpConnected));
}

// Property: thin forwarders. A property object made directly by its class
// id has no device property and answers E_HANDLE like a camera without a
// device.

namespace {

// A failed read leaves the client's variable as it was, and only a value that was really read
// reaches StoreAndReturn.
HRESULT ValueResult(HRESULT hr, int value, LONG* out)
{
    if (hr < 0)
        return hr;
    return StoreAndReturn(value, out);
}

}  // namespace

// Returns E_HANDLE from the method it stands in, so it has to come before the first use of
// m_property. The definition ends without a semicolon; the one written after BOUND() closes it.
#define BOUND()                                                                                                        \
    if (!m_property)                                                                                                   \
    return CHECKED(E_HANDLE)
// A setter with one value. The name is used three times: for the COM method, for the device method
// and, through __func__, as the key under which Kept and Refused find the method in their tables.
// Renaming a method therefore means changing its table rows too, or it silently loses its
// read-back.
#define PASS1(name)                                                                                                    \
    STDMETHODIMP CMirelProperty::name(LONG a)                                                                          \
    {                                                                                                                  \
        BOUND();                                                                                                       \
        return Kept(__func__, a, m_property->name(static_cast<int>(a)));                                               \
    }
// A setter with an address or index and a value. It is not read back; a refusal lists both
// arguments.
#define PASS2(name)                                                                                                    \
    STDMETHODIMP CMirelProperty::name(LONG a, LONG b)                                                                  \
    {                                                                                                                  \
        BOUND();                                                                                                       \
        return Refused(__func__, {a, b}, m_property->name(static_cast<int>(a), static_cast<int>(b)));                  \
    }
// The device writes to an int of its own rather than to the client's LONG, which is a different
// type in C++ and may be a null pointer.
#define GET0(name)                                                                                                     \
    STDMETHODIMP CMirelProperty::name(LONG* out)                                                                       \
    {                                                                                                                  \
        BOUND();                                                                                                       \
        int value = 0;                                                                                                 \
        const HRESULT hr = m_property->name(&value);                                                                   \
        return CHECKED(ValueResult(hr, value, out));                                                                   \
    }
// The braces in {a} select the Refused that takes a list, so a wrong index is answered with the
// argument's name and value.
#define GET1(name)                                                                                                     \
    STDMETHODIMP CMirelProperty::name(LONG a, LONG* out)                                                               \
    {                                                                                                                  \
        BOUND();                                                                                                       \
        int value = 0;                                                                                                 \
        const HRESULT hr = m_property->name(static_cast<int>(a), &value);                                              \
        return Refused(__func__, {a}, ValueResult(hr, value, out));                                                    \
    }
// The limits start at 0 and 300, so that is the range the client sees if the device leaves them
// alone. They are written out whatever the result; a client must look at the return code before it
// uses them.
#define RANGE0(name)                                                                                                   \
    STDMETHODIMP CMirelProperty::name(LONG* lMin, LONG* lMax)                                                          \
    {                                                                                                                  \
        BOUND();                                                                                                       \
        int lo = 0, hi = 300;                                                                                          \
        const HRESULT hr = m_property->name(&lo, &hi);                                                                 \
        if (lMin)                                                                                                      \
            *lMin = lo;                                                                                                \
        if (lMax)                                                                                                      \
            *lMax = hi;                                                                                                \
        return CHECKED(hr);                                                                                            \
    }
// As RANGE0, but for one channel. E_INVALIDARG can only concern the channel here, the one argument
// that goes in, so the refusal names it.
#define RANGE1(name)                                                                                                   \
    STDMETHODIMP CMirelProperty::name(LONG a, LONG* lMin, LONG* lMax)                                                  \
    {                                                                                                                  \
        BOUND();                                                                                                       \
        int lo = 0, hi = 300;                                                                                          \
        const HRESULT hr = m_property->name(static_cast<int>(a), &lo, &hi);                                            \
        if (lMin)                                                                                                      \
            *lMin = lo;                                                                                                \
        if (lMax)                                                                                                      \
            *lMax = hi;                                                                                                \
        if (hr == E_INVALIDARG)                                                                                        \
            return NoChannel(__func__, a);                                                                             \
        return CHECKED(hr);                                                                                            \
    }
// Setters whose model reports a range: a value outside it is refused here,
// as not every model's setter tests it. A range operation that leaves its
// minimum at or above its maximum reports none.
#define SET_IN_RANGE(name, range)                                                                                      \
    STDMETHODIMP CMirelProperty::name(LONG a)                                                                          \
    {                                                                                                                  \
        BOUND();                                                                                                       \
        int lo = 1, hi = 0;                                                                                            \
        if (m_property->range(&lo, &hi) == S_OK && lo < hi && (a < lo || a > hi))                                      \
            return OutsideRange(__func__, a, lo, hi);                                                                  \
        return Kept(__func__, a, m_property->name(static_cast<int>(a)));                                               \
    }
// The range is asked for first, and an unknown channel shows up there, so it is not mistaken for a
// bad value. Then the value is tested: with a range of 0 to 63, a value of 70 is refused without
// reaching the camera. The limits start as 1 and 0, an empty range, so a device that leaves them
// alone reports none. The channel goes on to Kept, which needs it to read the right value back.
#define SET_IN_CHANNEL_RANGE(name, range)                                                                              \
    STDMETHODIMP CMirelProperty::name(LONG channel, LONG a)                                                            \
    {                                                                                                                  \
        BOUND();                                                                                                       \
        int lo = 1, hi = 0;                                                                                            \
        const HRESULT known = m_property->range(static_cast<int>(channel), &lo, &hi);                                  \
        if (known == E_INVALIDARG)                                                                                     \
            return NoChannel(__func__, channel);                                                                       \
        if (known == S_OK && lo < hi && (a < lo || a > hi))                                                            \
            return OutsideRange(__func__, a, lo, hi);                                                                  \
        return Kept(__func__, a, m_property->name(static_cast<int>(channel), static_cast<int>(a)), a, channel);        \
    }
#define GET_CHANNEL(name)                                                                                              \
    STDMETHODIMP CMirelProperty::name(LONG channel, LONG* out)                                                         \
    {                                                                                                                  \
        BOUND();                                                                                                       \
        int value = 0;                                                                                                 \
        const HRESULT hr = m_property->name(static_cast<int>(channel), &value);                                        \
        if (hr == E_INVALIDARG)                                                                                        \
            return NoChannel(__func__, channel);                                                                       \
        return CHECKED(ValueResult(hr, value, out));                                                                   \
    }
// The device writes straight into the client's variable, which works because int and LONG both
// have 32 bits on Windows. The pointer is therefore required here, while the other getters accept
// null.
#define FIREPTR(name)                                                                                                  \
    STDMETHODIMP CMirelProperty::name(LONG* out)                                                                       \
    {                                                                                                                  \
        BOUND();                                                                                                       \
        if (!out)                                                                                                      \
            return CHECKED(E_POINTER, L"the pointer the value comes back through is missing");                         \
        m_property->name(reinterpret_cast<int*>(out));                                                                 \
        return S_OK;                                                                                                   \
    }

// Settings missing from this list have a body of their own further down, because they test or
// change the value first: SetTimeout, SetROI, SetTransBits, SetOutputFormat, the mirrors, the
// focus settings and the dot filter.
PASS1(SetBayerDecodingMethod)
GET0(GetBayerDecodingMethod)
PASS1(SetTransMode)
GET0(GetTransMode)
GET0(GetTransBits)
GET0(GetOutputFormat)
GET0(GetHorMirror)
GET0(GetVerMirror)
PASS1(SetBayerMode)
GET0(GetBayerMode)
PASS1(SetSubSampleX)
GET0(GetSubSampleX)
PASS1(SetSubSampleY)
GET0(GetSubSampleY)
PASS1(SetExtTrigger)
GET0(GetExtTrigger)
PASS1(SetHalfClock)
GET0(GetHalfClock)
PASS1(SetStrobe)
GET0(GetStrobe)
PASS2(SetRegister)
GET1(GetRegister)
PASS1(SetColorful)
GET0(GetColorful)
PASS1(SetAutoWhiteBalance)
GET0(GetAutoWhiteBalance)
SET_IN_CHANNEL_RANGE(SetColorGain, GetColorGainRange)
GET_CHANNEL(GetColorGain)
RANGE1(GetColorGainRange)
GET_CHANNEL(GetColorGainDefault)
SET_IN_RANGE(SetDigitalGlobalGain, GetDigitalGlobalGainRange)
GET0(GetDigitalGlobalGain)
RANGE0(GetDigitalGlobalGainRange)
SET_IN_RANGE(SetAnalogGlobalGain, GetAnalogGlobalGainRange)
GET0(GetAnalogGlobalGain)
RANGE0(GetAnalogGlobalGainRange)
SET_IN_CHANNEL_RANGE(SetColorOffset, GetColorOffsetRange)
GET_CHANNEL(GetColorOffset)
RANGE1(GetColorOffsetRange)
GET_CHANNEL(GetColorOffsetDefault)
SET_IN_RANGE(SetThresh, GetThreshRange)
GET0(GetThresh)
RANGE0(GetThreshRange)
GET0(GetThreshDefault)
PASS1(SetAutoThresh)
GET0(GetAutoThresh)
PASS1(SetNoGainDep)
GET0(GetNoGainDep)
PASS1(SetCalCtrl)
GET0(GetCalCtrl)
SET_IN_RANGE(SetShutter, GetShutterRange)
GET0(GetShutter)
RANGE0(GetShutterRange)
GET0(GetShutterDefault)
GET0(GetTimeout)
PASS1(SetWhitePixelCanceling)
GET0(GetWhitePixelCanceling)
PASS1(SetBlackPixelCanceling)
GET0(GetBlackPixelCanceling)
PASS1(SetDenoise)
GET0(GetDenoise)
PASS1(SetEdgeEnhance)
GET0(GetEdgeEnhance)
PASS1(SetGamma)
GET0(GetGamma)
PASS2(SetProgrammableGamma)
PASS1(SetLensCorrection)
GET0(GetLensCorrection)
PASS1(SetNightMode)
GET0(GetNightMode)
PASS1(SetSaturation)
GET0(GetSaturation)
PASS1(SetBrightness)
GET0(GetBrightness)
PASS1(SetContrast)
GET0(GetContrast)
PASS1(SetHue)
GET0(GetHue)
PASS1(SetIO)
GET0(GetIO)
PASS2(SetSROMRegister)
GET1(GetSROMRegister)
PASS2(SetSROMID)
GET1(GetSROMID)
PASS2(SetFpgaRegister)
GET1(GetFpgaRegister)
GET0(GetDotFilterThreshold)
GET0(GetDotFilterEnabled)
GET0(GetAutoFocusCurPos)
FIREPTR(GetAutoFocusLevel)
PASS1(SetColorCorrection)
GET0(GetMark)
PASS1(SetSharpness)
FIREPTR(GetSharpness)

STDMETHODIMP CMirelProperty::IsPropertySupported(LONG a, LONG* out)
{
    BOUND();
    if (out)
        *out = m_property->IsPropertySupported(static_cast<int>(a));
    return CHECKED(m_property->IsPropertySupported(static_cast<int>(a)));
}

STDMETHODIMP CMirelProperty::GetFullROI(LONG* x, LONG* y, LONG* w, LONG* h)
{
    BOUND();
    int v[4] = {};
    // The four numbers go through local ints, so a client may pass null for those it does not
    // want. They are copied out after a failure as well, as 0 where the device wrote nothing.
    const HRESULT hr = m_property->GetFullROI(&v[0], &v[1], &v[2], &v[3]);
    LONG* out[4] = {x, y, w, h};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = v[i];
    return CHECKED(hr);
}

// Where a window of the picture must lie: within the sensor. The empty
// text when it does.
std::wstring CMirelProperty::WindowOutsideSensor(LONG x, LONG y, LONG w, LONG h)
{
    int full[4] = {};
    const bool known =
        SUCCEEDED(m_property->GetFullROI(&full[0], &full[1], &full[2], &full[3])) && full[2] > 0 && full[3] > 0;
    // The edges are added in 64 bits, since x + w of two large LONGs would overflow. On a sensor
    // of 0, 0, 1280 x 1024, a window at 640, 512 of 640 x 512 ends exactly at 1280 and 1024 and is
    // inside; moved one pixel to the right it ends at 1281 and is not. Without a known sensor size
    // only the start can be tested.
    const bool inside = known ? x >= full[0] && y >= full[1] && static_cast<long long>(x) + w <= full[2] &&
                                    static_cast<long long>(y) + h <= full[3]
                              : x >= 0 && y >= 0;
    if (w >= 1 && h >= 1 && inside)
        return std::wstring();
    wchar_t text[200];
    if (known)
        std::swprintf(text, 200, L"the window %ld, %ld, %ld x %ld does not lie within the sensor's %d, %d, %d x %d",
                      static_cast<long>(x), static_cast<long>(y), static_cast<long>(w), static_cast<long>(h), full[0],
                      full[1], full[2], full[3]);
    else
        std::swprintf(text, 200, L"the window %ld, %ld, %ld x %ld is empty or starts before the sensor",
                      static_cast<long>(x), static_cast<long>(y), static_cast<long>(w), static_cast<long>(h));
    return text;
}

// The window is checked here: the models' own SetROI mostly stores what it
// is given, and a window beyond the sensor would only fail at Play, after
// the frame buffers were sized for it.
STDMETHODIMP CMirelProperty::SetROI(LONG x, LONG y, LONG w, LONG h)
{
    BOUND();
    const std::wstring outside = WindowOutsideSensor(x, y, w, h);
    if (!outside.empty())
        return CHECKED(E_INVALIDARG, outside);
    // The smallest window the camera makes, by its width and height records.
    int width[6] = {}, height[6] = {};
    // Entry 0 of a settings record is the minimum. The test applies only when both records can be
    // read; a model without them leaves the decision to its own SetROI.
    if (m_property->GetPropertyInfo(kSettingRegionWidth, width) == S_OK &&
        m_property->GetPropertyInfo(kSettingRegionHeight, height) == S_OK && (w < width[0] || h < height[0]))
        return CHECKED(E_INVALIDARG, Format(L"the window %ld x %ld is smaller than %d x %d, the smallest this camera "
                                            L"makes",
                                            static_cast<long>(w), static_cast<long>(h), width[0], height[0]));
    return Refused(
        __func__, {x, y, w, h},
        m_property->SetROI(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)));
}

STDMETHODIMP CMirelProperty::GetROI(LONG* x, LONG* y, LONG* w, LONG* h)
{
    BOUND();
    int v[4] = {};
    const HRESULT hr = m_property->GetROI(&v[0], &v[1], &v[2], &v[3]);
    LONG* out[4] = {x, y, w, h};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = v[i];
    return CHECKED(hr);
}

STDMETHODIMP CMirelProperty::SetRegisterB(unsigned char lAddress, unsigned char lValue)
{
    BOUND();
    return Refused(__func__, {lAddress, lValue}, m_property->SetRegisterB(lAddress, lValue));
}

STDMETHODIMP CMirelProperty::GetRegisterB(unsigned char lAddress, LONG* lRet)
{
    BOUND();
    int value = 0;
    const HRESULT hr = m_property->GetRegisterB(lAddress, &value);
    // A byte register: widened without its sign.
    return Refused(__func__, {lAddress}, ValueResult(hr, value & 0xFF, lRet));
}

STDMETHODIMP CMirelProperty::ChangePIDtoDS()
{
    BOUND();
    return CHECKED(m_property->ChangePIDtoDS());
}

namespace {

// Ids outside the records name no setting (E_NOTIMPL, as the device answers).
std::wstring NoSetting(LONG id)
{
    return Format(L"lPropertyId %ld names no setting: the settings are 0 to %d", static_cast<long>(id),
                  kSettingCount - 1);
}

}  // namespace

STDMETHODIMP CMirelProperty::SetProperty(LONG id, LONG value)
{
    BOUND();
    if (id < 0 || id >= kSettingCount)
        return CHECKED(E_NOTIMPL, NoSetting(id));
    const HRESULT hr = m_property->SetProperty(static_cast<int>(id), static_cast<int>(value));
    int record[6] = {};
    // The record is read after the refusal, to put the range into the text. If it cannot be read,
    // the code is returned without a range instead of one made up of zeros.
    if (hr == E_INVALIDARG && m_property->GetPropertyInfo(static_cast<int>(id), record) != E_INVALIDARG)
        return CHECKED(hr, Format(L"value %ld is outside the range %d to %d of setting %ld", static_cast<long>(value),
                                  record[0], record[1], static_cast<long>(id)));
    return CHECKED(hr);
}

// Fetches one entry of a setting's record for the four getters below. An id outside the records is
// stopped here, before the device sees it. The result carries no text for that case, since the
// getter knows the method's name and adds it.
HRESULT CMirelProperty::PropertyRecord(LONG id, int field, LONG* out)
{
    BOUND();
    if (id < 0 || id >= kSettingCount)
        return E_NOTIMPL;
    int record[6] = {};
    const HRESULT hr = m_property->GetPropertyInfo(static_cast<int>(id), record);
    return ValueResult(hr, record[field], out);
}

// The record is {minimum, maximum, default, value, supported, reserve}.
STDMETHODIMP CMirelProperty::GetProperty(LONG a, LONG* out)
{
    const HRESULT hr = PropertyRecord(a, 3, out);
    // E_NOTIMPL has two sources: an id that names no setting, and a setting this model does not
    // have. Testing the id again tells them apart, so the first gets a text about valid ids and
    // the second the general one.
    return CHECKED(hr, hr == E_NOTIMPL && (a < 0 || a >= kSettingCount) ? NoSetting(a) : L"");
}
STDMETHODIMP CMirelProperty::GetPropertyDefault(LONG a, LONG* out)
{
    const HRESULT hr = PropertyRecord(a, 2, out);
    return CHECKED(hr, hr == E_NOTIMPL && (a < 0 || a >= kSettingCount) ? NoSetting(a) : L"");
}
STDMETHODIMP CMirelProperty::GetPropertyMin(LONG a, LONG* out)
{
    const HRESULT hr = PropertyRecord(a, 0, out);
    return CHECKED(hr, hr == E_NOTIMPL && (a < 0 || a >= kSettingCount) ? NoSetting(a) : L"");
}
STDMETHODIMP CMirelProperty::GetPropertyMax(LONG a, LONG* out)
{
    const HRESULT hr = PropertyRecord(a, 1, out);
    return CHECKED(hr, hr == E_NOTIMPL && (a < 0 || a >= kSettingCount) ? NoSetting(a) : L"");
}

STDMETHODIMP CMirelProperty::GetProgrammableGamma(LONG a, LONG* out)
{
    BOUND();
    int value = 0;
    const HRESULT hr = m_property->GetProgrammableGamma(static_cast<int>(a), &value);
    // Unlike the getters made by GET1, this one writes the out value even after a failure and
    // returns the device's code instead of the value.
    if (out)
        *out = value;
    return Refused(__func__, {a}, hr);
}

STDMETHODIMP CMirelProperty::SetRegisterEx(LONG lMode, LONG lAddress, LONG lValue)
{
    BOUND();
    // The client gives the mode first, but the device takes it last. The refusal lists the
    // arguments in the client's order, as they are matched by position with the names in the type
    // information.
    return Refused(
        __func__, {lMode, lAddress, lValue},
        m_property->SetRegisterEx(static_cast<int>(lAddress), static_cast<int>(lValue), static_cast<int>(lMode)));
}

STDMETHODIMP CMirelProperty::GetRegisterEx(LONG lMode, LONG lAddress, LONG* lRet)
{
    BOUND();
    int value = 0;
    const HRESULT hr = m_property->GetRegisterEx(static_cast<int>(lAddress), &value, static_cast<int>(lMode));
    return Refused(__func__, {lMode, lAddress}, ValueResult(hr, value, lRet));
}

// A negative time-out would reach the waits as one of about 50 days.
STDMETHODIMP CMirelProperty::SetTimeout(LONG a)
{
    BOUND();
    if (a < 0)
        return CHECKED(E_INVALIDARG, Format(L"lTimeout %ld is negative: the time-out is a number of milliseconds, 0 "
                                            L"or more",
                                            static_cast<long>(a)));
    return Kept(__func__, a, m_property->SetTimeout(static_cast<int>(a)));
}

namespace {

// A setter's argument as its refusals name it, with its settings record
// (whose minimum and maximum are the range) or the values it takes.
struct SetterArgument {
    const char* method;
    const wchar_t* name;
    int record;
    const wchar_t* values;
};

// The keys are compared with __func__ of the calling method, so they must match the method names
// letter for letter. A setter without a row still works, but its refusals use the more general
// wording.
const SetterArgument kSetterArguments[] = {
    {"SetTransMode", L"lTransMode", -1, L"0 (a byte a sample) or 1 (two bytes a sample)"},
    {"SetTransBits", L"lTransBits", -1, L"0, 1, 2, 3 or 4 (8, 10, 12, 14 or 16 bits a sample)"},
    {"SetOutputFormat", L"lOutputFormat", -1,
     L"0 (the raw samples), 1 (32-bit colour), 4 (24-bit colour) or 5 (32-bit colour, always through the full "
     L"colour processing)"},
    {"SetBayerMode", L"lBayerMode", -1, L"0, 1, 2 or 3"},
    {"SetSubSampleX", L"lSub", kSettingSubSampleX, nullptr},
    {"SetSubSampleY", L"lSub", kSettingSubSampleY, nullptr},
    {"SetColorGain", L"lValue", -1, nullptr},
    {"SetColorOffset", L"lValue", -1, nullptr},
    {"SetDigitalGlobalGain", L"lGain", kSettingDigitalGlobalGain, nullptr},
    {"SetAnalogGlobalGain", L"lGain", kSettingAnalogGlobalGain, nullptr},
    {"SetThresh", L"lThresh", kSettingThresh, nullptr},
    {"SetShutter", L"lShutter", kSettingShutter, nullptr},
    {"SetAutoThresh", L"lAutoThresh", kSettingAutoThresh, nullptr},
    {"SetNoGainDep", L"lNoGainDep", kSettingNoGainDep, nullptr},
    {"SetCalCtrl", L"lCalCtrl", kSettingCalCtrl, nullptr},
    {"SetWhitePixelCanceling", L"lCanceling", kSettingWhitePixelCanceling, nullptr},
    {"SetBlackPixelCanceling", L"lCanceling", kSettingBlackPixelCanceling, nullptr},
    {"SetDenoise", L"lDenoise", kSettingDenoise, nullptr},
    {"SetEdgeEnhance", L"lEnhance", kSettingEdgeEnhance, nullptr},
    {"SetGamma", L"lGamma", kSettingGamma, nullptr},
    {"SetLensCorrection", L"lLensCorrection", kSettingLensCorrection, nullptr},
    {"SetNightMode", L"lMode", kSettingNightMode, nullptr},
    {"SetSaturation", L"lSaturation", kSettingSaturation, nullptr},
    {"SetBrightness", L"lBrightness", kSettingBrightness, nullptr},
    {"SetContrast", L"lContrast", kSettingContrast, nullptr},
    {"SetHue", L"lHue", kSettingHue, nullptr},
    {"SetColorCorrection", L"value", kSettingColorCorrection, nullptr},
    {"SetSharpness", L"value", kSettingSharpness, nullptr},
    {"SetDotFilterThreshold", L"lThreshold", kSettingDotFilterThreshold, nullptr},
    {"SetDotFilterEnabled", L"lEnabled", kSettingDotFilterEnabled, nullptr},
    {"SetAutoFocusFilterType", L"filterType", -1, L"0, 1 or 2"},
    {"SetAutoFocusCurPos", L"curPos", -1, L"0 to 255"},
    {"SetAutoFocusMode", L"mode", -1, L"0, 1 or 2"},
};

const SetterArgument* ArgumentOf(const char* method)
{
    for (const SetterArgument& a : kSetterArguments)
        if (std::strcmp(a.method, method) == 0)
            return &a;
    return nullptr;
}

}  // namespace

HRESULT CMirelProperty::OutsideRange(const char* method, LONG value, int lo, int hi)
{
    // The text reads, for example, \"lShutter 5000 is outside the range 1 to 4000\". Without a row
    // in the table the argument is called \"the value\".
    const SetterArgument* argument = ArgumentOf(method);
    return Checked(method, E_INVALIDARG,
                   Format(L"%ls %ld is outside the range %d to %d", argument ? argument->name : L"the value",
                          static_cast<long>(value), lo, hi));
}

// A setter's result; a value the camera refused is named with its range.
HRESULT CMirelProperty::Refused(const char* method, LONG value, HRESULT hr)
{
    const SetterArgument* argument = ArgumentOf(method);
    // The braces around value choose the overload that takes a list. Without them the call would
    // come back to this same function without end.
    if (hr != E_INVALIDARG || !argument)
        return Refused(method, {value}, hr);
    if (argument->values)
        return Checked(method, hr,
                       Format(L"%ls %ld is not one of the values it takes: %ls", argument->name,
                              static_cast<long>(value), argument->values));
    int record[6] = {};
    // A record whose minimum lies above its maximum holds no range, so quoting it would mislead.
    // The last sentence then says just that the value is outside what the camera takes.
    if (argument->record >= 0 && m_property->GetPropertyInfo(argument->record, record) != E_INVALIDARG &&
        record[0] <= record[1])
        return OutsideRange(method, value, record[0], record[1]);
    return Checked(method, hr,
                   Format(L"%ls %ld is outside the range this camera takes", argument->name, static_cast<long>(value)));
}

namespace {

// The getter that reads back what a setter sent, and the settings record
// whose range tells a value the camera cut to its range. (SetIO drives the
// output lines; GetIO reads the input lines.)
struct ReadBack {
    const char* setter;
    HRESULT (CMirelDeviceProperty::*get)(int*);
    HRESULT (CMirelDeviceProperty::*getChannel)(int, int*);
    int record;
    bool onOff = false;  // a switch: any number but 0 is on, read back as 1
};

using P = CMirelDeviceProperty;
// A setter that is not in this table is taken at its word: Kept reports success without reading
// back. SetColorCorrection is one of these, as is SetIO for the reason given above.
const ReadBack kReadBacks[] = {
    {"SetBayerDecodingMethod", &P::GetBayerDecodingMethod, nullptr, -1},
    {"SetTransMode", &P::GetTransMode, nullptr, -1},
    {"SetTransBits", &P::GetTransBits, nullptr, -1},
    {"SetOutputFormat", &P::GetOutputFormat, nullptr, -1},
    {"SetHorMirror", &P::GetHorMirror, nullptr, kSettingHorMirror, true},
    {"SetVerMirror", &P::GetVerMirror, nullptr, kSettingVerMirror, true},
    {"SetBayerMode", &P::GetBayerMode, nullptr, -1},
    {"SetSubSampleX", &P::GetSubSampleX, nullptr, kSettingSubSampleX},
    {"SetSubSampleY", &P::GetSubSampleY, nullptr, kSettingSubSampleY},
    {"SetExtTrigger", &P::GetExtTrigger, nullptr, kSettingExtTrigger, true},
    {"SetHalfClock", &P::GetHalfClock, nullptr, kSettingHalfClock, true},
    {"SetStrobe", &P::GetStrobe, nullptr, kSettingStrobe, true},
    {"SetColorful", &P::GetColorful, nullptr, -1, true},
    {"SetAutoWhiteBalance", &P::GetAutoWhiteBalance, nullptr, -1, true},
    {"SetColorGain", nullptr, &P::GetColorGain, -1},
    {"SetDigitalGlobalGain", &P::GetDigitalGlobalGain, nullptr, kSettingDigitalGlobalGain},
    {"SetAnalogGlobalGain", &P::GetAnalogGlobalGain, nullptr, kSettingAnalogGlobalGain},
    {"SetColorOffset", nullptr, &P::GetColorOffset, -1},
    {"SetThresh", &P::GetThresh, nullptr, kSettingThresh},
    {"SetAutoThresh", &P::GetAutoThresh, nullptr, kSettingAutoThresh, true},
    {"SetNoGainDep", &P::GetNoGainDep, nullptr, kSettingNoGainDep},
    {"SetCalCtrl", &P::GetCalCtrl, nullptr, kSettingCalCtrl},
    {"SetShutter", &P::GetShutter, nullptr, kSettingShutter},
    {"SetTimeout", &P::GetTimeout, nullptr, -1},
    {"SetWhitePixelCanceling", &P::GetWhitePixelCanceling, nullptr, kSettingWhitePixelCanceling, true},
    {"SetBlackPixelCanceling", &P::GetBlackPixelCanceling, nullptr, kSettingBlackPixelCanceling, true},
    {"SetDenoise", &P::GetDenoise, nullptr, kSettingDenoise},
    {"SetEdgeEnhance", &P::GetEdgeEnhance, nullptr, kSettingEdgeEnhance},
    {"SetGamma", &P::GetGamma, nullptr, kSettingGamma},
    {"SetLensCorrection", &P::GetLensCorrection, nullptr, kSettingLensCorrection},
    {"SetNightMode", &P::GetNightMode, nullptr, kSettingNightMode},
    {"SetSaturation", &P::GetSaturation, nullptr, kSettingSaturation},
    {"SetBrightness", &P::GetBrightness, nullptr, kSettingBrightness},
    {"SetContrast", &P::GetContrast, nullptr, kSettingContrast},
    {"SetHue", &P::GetHue, nullptr, kSettingHue},
    {"SetDotFilterThreshold", &P::GetDotFilterThreshold, nullptr, kSettingDotFilterThreshold},
    {"SetDotFilterEnabled", &P::GetDotFilterEnabled, nullptr, kSettingDotFilterEnabled, true},
    {"SetSharpness", &P::GetSharpness, nullptr, kSettingSharpness},
};

}  // namespace

// A setting the camera took reads back as it was sent, or, when the value
// lay outside the setting's range, as the camera cut it; otherwise the call
// says the camera did not keep it, rather than let the client believe it.
HRESULT CMirelProperty::Kept(const char* method, LONG asked, HRESULT hr, LONG sent, LONG channel)
{
    // Here asked is the number the client gave and sent the one that went to the camera. They
    // differ for the mirrors, where a script's True is asked as -1 and sent as 1. Comparisons use
    // sent; the texts show asked.
    if (FAILED(hr))
        return Refused(method, asked, hr);
    const ReadBack* pair = nullptr;
    for (const ReadBack& r : kReadBacks)
        if (std::strcmp(r.setter, method) == 0)
            pair = &r;
    if (!pair)
        return Checked(method, hr);
    const int id = pair->getChannel ? static_cast<int>(channel) : pair->record;
    int record[6] = {};
    // Without a readable record with a proper range the rule about cut values below does not
    // apply, and the value must come back exactly.
    const bool ranged = id >= 0 && m_property->GetPropertyInfo(id, record) == S_OK && record[0] <= record[1];
    int value = 0;
    const HRESULT read = pair->getChannel ? (m_property->*pair->getChannel)(static_cast<int>(channel), &value)
                                          : (m_property->*pair->get)(&value);
    // A getter that fails proves nothing against the setter, so the call passes. So does a switch
    // that was sent 5 and reads back 1, since both mean on.
    if (FAILED(read) || value == sent || (pair->onOff && sent != 0 && value == 1))
        return Checked(method, hr);
    // With a range of 0 to 255, a sent 300 that reads back 255 was cut and passes. A sent 200 that
    // reads back 100 lay inside the range and should have been kept, so it goes on to the failure
    // below.
    if (ranged && (sent < record[0] || sent > record[1]) && value >= record[0] && value <= record[1])
        return Checked(method, hr);  // cut into the range, and read back so
    const std::wstring given =
        pair->getChannel ? ArgumentsText(method, {channel, asked}) : ArgumentsText(method, {asked});
    // The camera took the call without complaint, so hr is a success here and is replaced by
    // E_FAIL. Without that the client would go on believing the setting was in force.
    return Checked(method, E_FAIL,
                   given +
                       Format(L" went to the camera, which reads back %d: the camera did not keep the setting", value));
}

// A refusal that names every argument with the value it was given.
HRESULT CMirelProperty::Refused(const char* method, std::initializer_list<LONG> values, HRESULT hr)
{
    // The arguments are blamed only when the device called them invalid. Other codes, and
    // successes that carry a value, go through without being listed.
    if (hr != E_INVALIDARG)
        return Checked(method, hr);
    return Checked(method, hr, ArgumentsText(method, values) + L": the camera does not take this");
}

// "lGammaId 3, lValue 70000": the arguments' names from the type information.
std::wstring CMirelProperty::ArgumentsText(const char* method, std::initializer_list<LONG> values)
{
    std::wstring name;
    for (const char* c = method; *c; ++c)
        name += static_cast<wchar_t>(*c);
    // GetIDsOfNames takes pointers to writable wide strings, hence the widened copy of the
    // method's name.
    LPOLESTR names[1] = {&name[0]};
    DISPID id = DISPID_UNKNOWN;
    BSTR params[16] = {};
    UINT count = 0;
    ITypeInfo* info = nullptr;
    if (SUCCEEDED(GetTypeInfo(0, 0, &info)) && info) {
        if (SUCCEEDED(info->GetIDsOfNames(names, 1, &id)))
            info->GetNames(id, params, 16, &count);
        info->Release();
    }
    std::wstring text;
    // Counts from 1 because the first name GetNames returns is the method's own.
    UINT i = 1;
    for (LONG value : values) {
        if (!text.empty())
            text += L", ";
        const SetterArgument* known = values.size() == 1 ? ArgumentOf(method) : nullptr;
        const wchar_t* argument = i < count && params[i] ? params[i] : known ? known->name : L"the value";
        text += Format(L"%ls %ld", argument, static_cast<long>(value));
        ++i;
    }
    // The strings belong to this function, the method's name at index 0 included, so the loop
    // starts at 0 and not at 1.
    for (UINT k = 0; k < count; ++k)
        ::SysFreeString(params[k]);
    return text;
}

// The channels are the camera's settings records; the colour gains are 14 to 16.
HRESULT CMirelProperty::NoChannel(const char* method, LONG channel)
{
    return Checked(method, E_INVALIDARG,
                   Format(L"lChannel %ld is no channel of this camera: the channels are 0 to %d, the colour gains "
                          L"14 (red), 15 (green) and 16 (blue)",
                          static_cast<long>(channel), kSettingCount - 1));
}

// The focus engine's settings: a value it cannot take is refused here (the
// engine would answer E_NOTIMPL, as if the camera had no auto focus).
STDMETHODIMP CMirelProperty::SetAutoFocusFilterType(LONG a)
{
    BOUND();
    // E_INVALIDARG is passed in by hand so that Refused looks up the fixed text in the table. A 3
    // gives \"filterType 3 is not one of the values it takes: 0, 1 or 2\".
    if (a < 0 || a > 2)
        return Refused(__func__, a, E_INVALIDARG);
    return Refused(__func__, a, m_property->SetAutoFocusFilterType(static_cast<int>(a)));
}

STDMETHODIMP CMirelProperty::SetAutoFocusCurPos(LONG a)
{
    BOUND();
    if (a < 0 || a > 255)
        return Refused(__func__, a, E_INVALIDARG);
    return Refused(__func__, a, m_property->SetAutoFocusCurPos(static_cast<int>(a)));
}

STDMETHODIMP CMirelProperty::SetAutoFocusMode(LONG a)
{
    BOUND();
    if (a < 0 || a > 2)
        return Refused(__func__, a, E_INVALIDARG);
    return Refused(__func__, a, m_property->SetAutoFocusMode(static_cast<int>(a)));
}

STDMETHODIMP CMirelProperty::SetAutoFocusRange(LONG a, LONG b)
{
    BOUND();
    // Three tests cover both ends: min is at least 0 and not above max, so max cannot be negative
    // either, and as max is at most 255, min cannot exceed it.
    if (a < 0 || b > 255 || a > b)
        return CHECKED(E_INVALIDARG, Format(L"the lens range min %ld, max %ld is not within 0 to 255 with min at "
                                            L"or below max",
                                            static_cast<long>(a), static_cast<long>(b)));
    return Refused(__func__, {a, b}, m_property->SetAutoFocusRange(static_cast<int>(a), static_cast<int>(b)));
}

STDMETHODIMP CMirelProperty::SetTransBits(LONG a)
{
    BOUND();
    // Tested here so that the text with the five valid values is given. A value that passes is
    // still read back by Kept, as a model may support fewer depths than the interface names.
    if (a < 0 || a > 4)
        return Refused(__func__, a, E_INVALIDARG);
    return Kept(__func__, a, m_property->SetTransBits(static_cast<int>(a)));
}

// The picture's form: the formats the image buffer makes.
STDMETHODIMP CMirelProperty::SetOutputFormat(LONG a)
{
    BOUND();
    if (a != 0 && a != 1 && a != 4 && a != 5)
        return Refused(__func__, a, E_INVALIDARG);
    return Kept(__func__, a, m_property->SetOutputFormat(static_cast<int>(a)));
}

// Switches: 0 is off and any other number on (a script's True is -1); the
// camera keeps 1.
STDMETHODIMP CMirelProperty::SetHorMirror(LONG a)
{
    BOUND();
    // Kept gets both forms: a script's -1 for the texts and the 1 that was sent for the comparison
    // with what the camera reads back.
    return Kept(__func__, a, m_property->SetHorMirror(a != 0 ? 1 : 0), a != 0 ? 1 : 0);
}

STDMETHODIMP CMirelProperty::SetVerMirror(LONG a)
{
    BOUND();
    return Kept(__func__, a, m_property->SetVerMirror(a != 0 ? 1 : 0), a != 0 ? 1 : 0);
}

// The device stores these without a test; their records carry the range.
HRESULT CMirelProperty::SetInRecordRange(const char* method, int record, LONG value,
                                         HRESULT (CMirelDeviceProperty::*set)(int))
{
    // Tested by hand instead of with BOUND, because this helper serves several setters and the
    // failure has to carry the name of the setter that was called, which arrives in method.
    if (!m_property)
        return Checked(method, E_HANDLE);
    // The record starts as zeros. If the device fills nothing in, minimum and maximum are equal,
    // no range is tested and the value goes straight to the device.
    int info[6] = {};
    m_property->GetPropertyInfo(record, info);
    if (info[0] < info[1] && (value < info[0] || value > info[1]))
        return OutsideRange(method, value, info[0], info[1]);
    return Kept(method, value, (m_property->*set)(static_cast<int>(value)));
}

STDMETHODIMP CMirelProperty::SetDotFilterThreshold(LONG a)
{
    return SetInRecordRange(__func__, 62, a, &CMirelDeviceProperty::SetDotFilterThreshold);
}

STDMETHODIMP CMirelProperty::SetDotFilterEnabled(LONG a)
{
    return SetInRecordRange(__func__, 63, a, &CMirelDeviceProperty::SetDotFilterEnabled);
}

STDMETHODIMP CMirelProperty::SetOperatorBlock(LONG startX, LONG startY, LONG blockWidth, LONG blockHeight)
{
    BOUND();
    // The focus is measured on this block of the picture.
    const std::wstring outside = WindowOutsideSensor(startX, startY, blockWidth, blockHeight);
    if (!outside.empty())
        return CHECKED(E_INVALIDARG, outside);
    // Each side must reach 30 by itself: 30 x 30 is accepted, while 29 x 100 is refused although
    // its area is larger.
    if (blockWidth < 30 || blockHeight < 30)
        return CHECKED(E_INVALIDARG, Format(L"the block %ld x %ld is smaller than 30 x 30, the smallest the focus is "
                                            L"measured on",
                                            static_cast<long>(blockWidth), static_cast<long>(blockHeight)));
    return Refused(__func__, {startX, startY, blockWidth, blockHeight},
                   m_property->SetOperatorBlock(static_cast<int>(startX), static_cast<int>(startY),
                                                static_cast<int>(blockWidth), static_cast<int>(blockHeight)));
}

STDMETHODIMP CMirelProperty::StartAutoFocus()
{
    BOUND();
    m_property->StartAutoFocus();
    return CHECKED(S_OK);
}

STDMETHODIMP CMirelProperty::StopAutoFocus()
{
    BOUND();
    m_property->StopAutoFocus();
    return CHECKED(S_OK);
}

namespace {

// The serial number is eight bytes on the camera, which takes all eight.
constexpr size_t kSerialChars = 8;
// Invoke compares the member id of a call with these two, so they must stay equal to the ids that
// the interface's type information gives SetSerialNum and GetSerialNum.
constexpr DISPID kSetSerialNumId = 122;
constexpr DISPID kGetSerialNumId = 123;

// A failed method as the type library's dispatch reports it to scripts.
HRESULT DispatchResult(HRESULT hr, EXCEPINFO* exception)
{
    // Other success codes are folded into S_OK, as a number carried in the HRESULT would mean
    // nothing to a script host.
    if (SUCCEEDED(hr))
        return S_OK;
    if (exception) {
        std::memset(exception, 0, sizeof(*exception));
        exception->scode = hr;
        // Picks up the description the failed method left as COM error information. It gets no
        // type information, so a text made from the code alone has no method name in front.
        mirelvoz::FillException(exception, nullptr, 0);
    }
    return DISP_E_EXCEPTION;
}

}  // namespace

STDMETHODIMP CMirelProperty::SetSerialNum(char* serialNum)
{
    BOUND();
    if (!serialNum)
        return CHECKED(E_POINTER, L"serialNum is missing");
    // A shorter text goes padded with zeros.
    char bytes[kSerialChars + 1] = {};
    // At most eight bytes are copied and the ninth stays 0, so the result is also a proper string.
    // \"ABC\" goes out followed by five zeros, and \"ABCDEFGHIJ\" as \"ABCDEFGH\".
    std::memcpy(bytes, serialNum, strnlen(serialNum, kSerialChars));
    const HRESULT hr = m_property->SetSerialNum(bytes);
    if (FAILED(hr))
        return CHECKED(hr, L"the camera did not take the serial number");
    // Models without a serial number take it and keep nothing: what the
    // camera gives back tells.
    char kept[64] = {};
    // What is compared is the eight bytes sent and not the text the client passed, so a longer
    // text that was cut still counts as kept. The buffer starts zeroed, which makes an untouched
    // one read as empty in the test for models without a serial number.
    m_property->GetSerialNum(kept);
    if (std::strncmp(kept, bytes, kSerialChars) == 0)
        return CHECKED(S_OK);
    if (!kept[0])
        return CHECKED(E_NOTIMPL, L"this camera model keeps no serial number");
    auto wide = [](const char* text) {
        std::wstring out;
        // The bytes need not end in a zero, so the loop stops at eight. The cast to unsigned char
        // keeps a byte such as 0xE9 from being widened with its sign to 0xFFE9.
        for (size_t i = 0; i < kSerialChars && text[i]; ++i)
            out += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
        return out;
    };
    return Checked("SetSerialNum", E_FAIL,
                   L"the camera kept \"" + wide(kept) + L"\" rather than \"" + wide(bytes) + L"\"");
}

STDMETHODIMP CMirelProperty::GetSerialNum(char* serialNum)
{
    BOUND();
    if (!serialNum)
        return CHECKED(E_POINTER, L"serialNum is missing: the camera's eight bytes come back into it");
    m_property->GetSerialNum(serialNum);
    return CHECKED(S_OK);
}

STDMETHODIMP CMirelProperty::Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                    VARIANT* result, EXCEPINFO* exception, UINT* argError)
{
    // SetSerialNum and GetSerialNum take a char*, which a script cannot pass, so Invoke answers
    // them by hand with a text instead. A call with named arguments or another number of arguments
    // is not taken over; it goes on to the base class, which words the refusal.
    const bool call = riid == IID_NULL && params && params->cNamedArgs == 0;
    // Both flags are accepted, since a script host may ask for a method without arguments as if it
    // were a property.
    if (call && member == kGetSerialNumId && params->cArgs == 0 && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) {
        char text[64] = {};  // the camera's eight bytes and their end
        const HRESULT hr = GetSerialNum(text);
        if (SUCCEEDED(hr) && result) {
            // One character longer than can be converted and zeroed beforehand, because the
            // conversion is given a length and then adds no terminator of its own.
            wchar_t wide[sizeof(text)] = {};
            ::MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(strnlen(text, sizeof(text) - 1)), wide,
                                  static_cast<int>(sizeof(text) - 1));
            ::VariantInit(result);
            result->vt = VT_BSTR;
            result->bstrVal = ::SysAllocString(wide);
        }
        return DispatchResult(hr, exception);
    }
    if (call && member == kSetSerialNumId && params->cArgs == 1 && (flags & DISPATCH_METHOD)) {
        const VARIANT* arg = &params->rgvarg[0];
        if (arg->vt == (VT_VARIANT | VT_BYREF) && arg->pvarVal)
            arg = arg->pvarVal;
        VARIANT text;
        ::VariantInit(&text);
        // Converting to text lets a script pass a number as well: 12345678 arrives as those eight
        // digits. The one argument has position 0, which is what argError reports.
        if (FAILED(::VariantChangeType(&text, const_cast<VARIANT*>(arg), 0, VT_BSTR))) {
            if (argError)
                *argError = 0;
            return DISP_E_TYPEMISMATCH;
        }
        char bytes[kSerialChars + 1] = {};
        ::WideCharToMultiByte(CP_ACP, 0, text.bstrVal, static_cast<int>(::SysStringLen(text.bstrVal)), bytes,
                              static_cast<int>(kSerialChars), nullptr, nullptr);
        ::VariantClear(&text);
        // The method hands nothing back, so the host's result is set to Empty rather than left
        // with what it held.
        if (result)
            ::VariantInit(result);
        return DispatchResult(SetSerialNum(bytes), exception);
    }
    return CScriptableDispatch::Invoke(member, riid, lcid, flags, params, result, exception, argError);
}
