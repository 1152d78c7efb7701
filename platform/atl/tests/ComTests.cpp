// The counted string, COM helpers, the registrar, and the test COM server:
// objects in process, registration through regsvr32, a script through cscript.
#include <atlbase.h>
#include <atlmisc.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "AtlTestServer_h.h"
#include "com_test_support_win.h"

namespace {

using namespace comtest;

// These tests check the string's memory layout, the COM helper classes, the registry script
// interpreter and a test server DLL. The in-process tests load the DLL by path and call its
// exports directly, so they need no registration. The registration tests start regsvr32 and
// cscript as separate processes and then inspect the registry from here. Registry state outlives a
// process, so each test removes what it registered, and later checks that a key is absent rely on
// that. Machine-wide registration needs the rights to write there.
std::wstring ServerPath() { return BinFolder() + L"\\atl_testserver.dll"; }

const std::wstring kCalcClsid = L"{1FC95527-23F0-46AF-B924-D766387E7C4F}";
// The server uses this one GUID both as type library ID and as AppID, so it appears below under
// both registry branches.
const std::wstring kLibId = L"{42432180-6BFF-4A1A-9568-F657506991A6}";

TEST(CountedString, HeaderLayoutAndSharing)
{
    WTL::CString s(L"abcd");
    // The string object is a single pointer to its characters. The header lies in the 12 bytes
    // before them: references at -12, length at -8, capacity at -4.
    const BYTE* chars = reinterpret_cast<const BYTE*>(static_cast<LPCWSTR>(s));
    int32_t header[3];
    std::memcpy(header, chars - 12, 12);
    EXPECT_EQ(header[0], 1);  // references
    EXPECT_EQ(header[1], 4);  // length
    EXPECT_GE(header[2], 4);  // capacity
    // Ten bytes are four 2-byte characters plus the terminator.
    EXPECT_EQ(std::memcmp(chars, L"abcd", 10), 0);
    EXPECT_EQ(sizeof(WTL::CString), sizeof(void*));

    WTL::CString copy = s;
    // Equal pointers show that copying shares the buffer and only raises the count.
    EXPECT_EQ(static_cast<LPCWSTR>(copy), static_cast<LPCWSTR>(s));
    EXPECT_EQ(s.GetData()->nRefs, 2);
    copy.SetAt(0, L'X');  // a write unshares
    EXPECT_EQ(s.GetData()->nRefs, 1);
    EXPECT_EQ(copy, L"Xbcd");
    EXPECT_EQ(s, L"abcd");

    WTL::CString built;
    for (int i = 0; i < 100; ++i)
        built += L"ab";
    EXPECT_EQ(built.GetLength(), 200);
    // Source and destination are the same buffer here, so growing must not free the old characters
    // before they have been copied.
    built += built;  // appending itself
    EXPECT_EQ(built.GetLength(), 400);
    // 400 characters hold 200 pairs of "ab"; each pair becomes one character, which leaves a
    // length of 200.
    EXPECT_EQ(built.Replace(L"ab", L"c"), 200);
    EXPECT_EQ(built.GetLength(), 200);
    WTL::CString f;
    f.Format(L"%d x %d / %.2f", 640, 480, 1.5);
    EXPECT_EQ(f, L"640 x 480 / 1.50");
    EXPECT_EQ(f.Mid(4, 1), L"x");
    EXPECT_EQ(f.Left(3), L"640");
    EXPECT_EQ(f.Right(4), L"1.50");
    // In "640 x 480 / 1.50" the x is at index 4 and the slash at index 10, counted from zero.
    EXPECT_EQ(f.Find(L'/'), 10);
    WTL::CString empty;
    EXPECT_TRUE(empty.IsEmpty());
    WTL::CString emptyCopy = empty;
    // Empty strings share one block marked with -1, and copying leaves that mark alone.
    EXPECT_EQ(emptyCopy.GetData()->nRefs, -1) << "the empty string is never counted";
}

TEST(CountedString, PassingByValueToAnExportAddsOneReference)
{
    HMODULE dll = ::LoadLibraryW(ServerPath().c_str());
    ASSERT_NE(dll, nullptr);
    // The string is passed by value across the DLL boundary, so both modules must agree on its
    // layout and on how its references are counted.
    typedef int(__cdecl * ReadFn)(WTL::CString, wchar_t*, int);
    auto read = reinterpret_cast<ReadFn>(reinterpret_cast<void*>(::GetProcAddress(dll, "AtlTestReadString")));
    ASSERT_NE(read, nullptr);
    WTL::CString text(L"C:\\pictures\\one.png");
    wchar_t seen[64] = {};
    // The export reports 2: the caller's string and the parameter's copy share one buffer.
    EXPECT_EQ(read(text, seen, 64), 2);
    EXPECT_STREQ(seen, L"C:\\pictures\\one.png");
    // Back to 1 means that the parameter's reference was released when the call was over.
    EXPECT_EQ(text.GetData()->nRefs, 1);
    ::FreeLibrary(dll);
}

// An interface of our own, given a __uuidof by the macro.
const IID IID_ILensmarkProbe = {0x6d1c8f40, 0x2a47, 0x4b8e, {0x9c, 0x11, 0x52, 0x0e, 0x3b, 0x7a, 0x64, 0x19}};
struct ILensmarkProbe : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Probe() = 0;
};

}  // namespace

// The macro is used at global scope, which is why the unnamed namespace closes before it and opens
// again after it. From here on __uuidof accepts both the interface and a pointer to it.
ATL_DECLARE_UUIDOF(ILensmarkProbe, IID_ILensmarkProbe)

namespace {

TEST(ComHelpers, UuidofSmartPointersAndComErrors)
{
    EXPECT_TRUE(::IsEqualGUID(__uuidof(ILensmarkProbe), IID_ILensmarkProbe));
    EXPECT_TRUE(::IsEqualGUID(__uuidof(ILensmarkProbe*), IID_ILensmarkProbe));

    CComBSTR b(L"abc");
    b += L"def";
    EXPECT_EQ(b.Length(), 6u);
    EXPECT_TRUE(b == L"abcdef");
    CComVariant v(42);
    EXPECT_EQ(v.vt, VT_I4);
    // The conversion happens in place: the variant gives up its integer and then owns a BSTR.
    EXPECT_EQ(v.ChangeType(VT_BSTR), S_OK);
    EXPECT_STREQ(v.bstrVal, L"42");

    // A conversion that fails throws the COM error exception.
    bool thrown = false;
    // The flag matters: without it, a conversion that wrongly succeeded would skip the catch block
    // and go unnoticed.
    try {
        _variant_t bad(L"not a number");
        long n = bad;
        (void)n;
    } catch (const _com_error& e) {
        thrown = true;
        EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
    }
    EXPECT_TRUE(thrown);
    _bstr_t narrow("narrow text");
    EXPECT_STREQ(static_cast<const wchar_t*>(narrow), L"narrow text");
    // The string was built from narrow text and must convert both ways without loss.
    EXPECT_STREQ(static_cast<const char*>(narrow), "narrow text");
    EXPECT_THROW(_com_issue_error(E_ACCESSDENIED), _com_error);
}

// Registry scripts run against a key of their own below HKCU.
struct ScriptCase {
    const wchar_t* script;
    HRESULT result;
};

TEST(Registrar, ScriptsRegisterAndUnregisterByTheirFlags)
{
    // The delete that follows clears whatever an interrupted earlier run left, since stale keys
    // would distort the checks.
    const std::wstring base = L"Software\\LensmarkAtlTest";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, base.c_str());
    // The path contains an apostrophe to show that substituted text is taken literally and does
    // not end the quoted string around %MODULE%.
    _ATL_REGMAP_ENTRY vars[] = {{L"MODULE", L"C:\\it's\\here.dll"}, {L"APPID", L"{1234}"}};
    // The script covers the syntax piece by piece: nested keys, a key with a default value, named
    // string and number values, doubled quotes and percent signs, and a quoted key name made from
    // a variable.
    const wchar_t* script = LR"(HKCU
{
    NoRemove Software
    {
        NoRemove LensmarkAtlTest
        {
            Plain = s 'plain value'
            {
                val Number = d '0x2A'
                Inner
            }
            ForceRemove {0F52B10A-5BC4-4D91-922E-ADA079A4B9A5} = s '%MODULE%'
            {
                val Escaped = s 'a ''quoted'' 100%% text'
                '%APPID%'
            }
        }
    }
})";
    // Something registered by another party below the force-removed key goes.
    HKEY stale = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, (base + L"\\{0F52B10A-5BC4-4D91-922E-ADA079A4B9A5}\\Stale").c_str(), 0,
                      nullptr, 0, KEY_WRITE, nullptr, &stale, nullptr);
    ::RegCloseKey(stale);
    // TRUE registers and FALSE, further down, unregisters with the same script; 2 is the number of
    // entries in vars.
    ASSERT_EQ(AtlRegistrarRunScript(script, TRUE, vars, 2, FALSE), S_OK);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, base + L"\\Plain"), L"plain value");
    DWORD number = 0, size = sizeof(number);
    // The type flag makes the call fail for anything but a DWORD, so the value's type is checked
    // along with its content.
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, (base + L"\\Plain").c_str(), L"Number", RRF_RT_REG_DWORD, nullptr,
                             &number, &size),
              ERROR_SUCCESS);
    // 0x2A is 2 * 16 + 10 = 42.
    EXPECT_EQ(number, 42u);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base + L"\\Plain\\Inner"));
    const std::wstring guidKey = base + L"\\{0F52B10A-5BC4-4D91-922E-ADA079A4B9A5}";
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, guidKey), L"C:\\it's\\here.dll");
    // Within quotes '' yields one apostrophe and %% one percent sign, while a single %NAME% is a
    // variable.
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, guidKey, L"Escaped"), L"a 'quoted' 100% text");
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, guidKey + L"\\{1234}"));
    // ForceRemove deletes the whole key before creating it again, and the stale subkey goes with
    // it.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, guidKey + L"\\Stale"));

    // A key the script does not know keeps its plain parent alive.
    HKEY foreign = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, (base + L"\\Plain\\Foreign").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                      &foreign, nullptr);
    ::RegCloseKey(foreign);
    // Unregistering removes the script's own keys. Plain has to stay because Foreign is still
    // inside it, while the ForceRemove key goes with everything below it.
    ASSERT_EQ(AtlRegistrarRunScript(script, FALSE, vars, 2, FALSE), S_OK);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base)) << "NoRemove stays";
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, guidKey));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base + L"\\Plain\\Inner"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base + L"\\Plain\\Foreign"));
    ::RegDeleteTreeW(HKEY_CURRENT_USER, base.c_str());

    const ScriptCase bad[] = {
        {L"HKXX { A }", DISP_E_EXCEPTION},                             // unknown root
        {L"HKCU { Software { LensmarkAtlTest ", DISP_E_EXCEPTION},     // no closing brace
        {L"HKCU { LensmarkAtlTest = s '%NOPE%' }", DISP_E_EXCEPTION},  // unknown variable
        {L"HKCU { LensmarkAtlTest = s 'open }", DISP_E_EXCEPTION},     // open quote
        {L"HKCU { val X = s 'y' }", DISP_E_EXCEPTION},                 // a value needs a key
    };
    for (const ScriptCase& c : bad) {
        // The script's length is printed on failure to identify the case, because wide text does
        // not print readably to a narrow stream.
        EXPECT_EQ(AtlRegistrarRunScript(c.script, TRUE, vars, 2, FALSE), c.result) << std::wstring(c.script).size();
    }
    // The second bad script names this key before it breaks off, so a failed run must not leave it
    // behind.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base));
}

// An outer object that aggregates a server class.
class Outer : public IUnknown {
public:
    // Starts at 1 for the test that owns the object. It lives on the stack, so Release only counts
    // and never deletes.
    LONG refs = 1;
    // The inner object's own IUnknown, which does not forward to the outer one. The test releases
    // it by hand.
    IUnknown* inner = nullptr;
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(++refs); }
    STDMETHOD_(ULONG, Release)() override { return static_cast<ULONG>(--refs); }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override
    {
        // The outer object answers for IUnknown itself, so the pair shows a single identity to its
        // clients.
        if (::IsEqualIID(iid, IID_IUnknown)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        // There is no AddRef here: the interface handed back by the inner object forwards its
        // counting to this object.
        return inner ? inner->QueryInterface(iid, ppv) : E_NOINTERFACE;
    }
};

TEST(ComServer, ObjectsInProcess)
{
    // S_OK also shows that COM was not yet initialised on this thread; a repeated call would give
    // S_FALSE. The block below ends before CoUninitialize, so the smart pointers are gone by then.
    ASSERT_EQ(::CoInitialize(nullptr), S_OK);
    {
        HMODULE dll = ::LoadLibraryW(ServerPath().c_str());
        ASSERT_NE(dll, nullptr);
        typedef HRESULT(STDAPICALLTYPE * GetClassObjectFn)(REFCLSID, REFIID, void**);
        typedef HRESULT(STDAPICALLTYPE * CanUnloadFn)();
        auto getClassObject =
            reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(::GetProcAddress(dll, "DllGetClassObject")));
        auto canUnload =
            reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(::GetProcAddress(dll, "DllCanUnloadNow")));
        ASSERT_TRUE(getClassObject && canUnload);
        EXPECT_EQ(canUnload(), S_OK);

        CComPtr<IClassFactory> factory, again;
        ASSERT_EQ(getClassObject(CLSID_AtlCalc, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        ASSERT_EQ(getClassObject(CLSID_AtlCalc, IID_IClassFactory, reinterpret_cast<void**>(&again)), S_OK);
        EXPECT_EQ(factory.p, again.p) << "the factory is cached";
        EXPECT_EQ(canUnload(), S_FALSE) << "a factory held outside keeps the module";
        // One of two references to the same factory is dropped; the other is used to create the
        // object below.
        again.Release();
        IUnknown* none = nullptr;
        // An interface ID is passed where a class ID belongs, so the lookup finds no such class.
        EXPECT_EQ(getClassObject(IID_IAtlCalc, IID_IClassFactory, reinterpret_cast<void**>(&none)),
                  CLASS_E_CLASSNOTAVAILABLE);

        CComPtr<IAtlCalc> calc;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IAtlCalc, reinterpret_cast<void**>(&calc)), S_OK);
        // With the factory released, only the calc object can be what keeps the module loaded.
        factory.Release();
        EXPECT_EQ(canUnload(), S_FALSE) << "an object lives";
        LONG sum = 0;
        EXPECT_EQ(calc->Add(2, 3, &sum), S_OK);
        EXPECT_EQ(sum, 5);

        // The map answers exactly IUnknown, the interface and IDispatch.
        CComPtr<IUnknown> unk;
        EXPECT_EQ(calc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
        // CComQIPtr queries during construction and stays null if the interface is missing, so
        // testing the pointer tests the query.
        CComQIPtr<IDispatch> disp(unk);
        EXPECT_TRUE(disp);
        CComQIPtr<IAtlNote> note(unk);
        EXPECT_FALSE(note);
        CComQIPtr<IPersist> persist(unk);
        EXPECT_FALSE(persist);

        // IDispatch through the type information of the embedded library.
        LPOLESTR name = const_cast<LPOLESTR>(L"Greet");
        DISPID id = 0;
        ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        EXPECT_EQ(id, 2);
        CComVariant args[2];
        args[1] = L"Ann";  // arguments go in reverse order
        args[0] = 2L;
        // Two arguments, none of them named. With the reverse order, this calls Greet(L"Ann", 2).
        DISPPARAMS params = {args, nullptr, 2, 0};
        CComVariant result;
        ASSERT_EQ(disp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
                  S_OK);
        ASSERT_EQ(result.vt, VT_BSTR);
        EXPECT_STREQ(result.bstrVal, L"Hello Ann Ann");
        UINT count = 0;
        EXPECT_EQ(disp->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u);

        // These three pointers all count on the one object, so the module may unload only after
        // the last of them is released.
        calc.Release();
        unk.Release();
        disp.Release();
        EXPECT_EQ(canUnload(), S_OK);

        // Aggregation: the inner object's interfaces answer for the outer one.
        ASSERT_EQ(getClassObject(CLSID_AtlNote, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        Outer outer;
        IUnknown* refused = nullptr;
        // When aggregating, COM allows only IUnknown to be requested at creation, since the outer
        // object needs the inner one's private IUnknown. Asking for IAtlNote must therefore fail.
        EXPECT_EQ(factory->CreateInstance(&outer, IID_IAtlNote, reinterpret_cast<void**>(&refused)),
                  CLASS_E_NOAGGREGATION);
        ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
        factory.Release();
        // A counted reference back to the outer object would form a cycle that neither side could
        // end.
        EXPECT_EQ(outer.refs, 1) << "the inner object holds no reference on the outer one";
        IAtlNote* viaOuter = nullptr;
        // Outer does not know IAtlNote and passes the query to the inner object, whose AddRef
        // lands on the outer one: refs goes from 1 to 2.
        ASSERT_EQ(outer.QueryInterface(IID_IAtlNote, reinterpret_cast<void**>(&viaOuter)), S_OK);
        EXPECT_EQ(outer.refs, 2) << "the interface counts on the outer object";
        IUnknown* identity = nullptr;
        ASSERT_EQ(viaOuter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        // COM identity: asking any interface of the aggregate for IUnknown must give the outer
        // object's pointer. That query raised refs to 3, and the Release below brings it back to
        // 2.
        EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
        identity->Release();
        CComBSTR echoed;
        EXPECT_EQ(viaOuter->Echo(CComBSTR(L"inner"), &echoed), S_OK);
        EXPECT_TRUE(echoed == L"inner");
        viaOuter->Release();
        EXPECT_EQ(outer.refs, 1);
        EXPECT_EQ(canUnload(), S_FALSE);
        // This drops the last reference to the inner object and destroys it. It has to happen
        // before the DLL is freed, because the object's code lives there.
        EXPECT_EQ(outer.inner->Release(), 0u);
        EXPECT_EQ(canUnload(), S_OK);
        ::FreeLibrary(dll);
    }
    ::CoUninitialize();
}

TEST(ComServer, RegistersRunsFromAScriptAndUnregisters)
{
    // The quotes keep a path containing spaces together as one argument.
    const std::wstring server = L"\"" + ServerPath() + L"\"";
    // regsvr32 loads the DLL in its own process and calls its registration export. An exit code of
    // 0 means success, and the checks below depend on it.
    ASSERT_EQ(RunProgram(L"regsvr32.exe /s " + server), 0);
    std::string out;
    out = QueryKey(L"HKCR\\AtlTest.Calc");
    EXPECT_NE(out.find("AtlCalc Class"), std::string::npos) << out;
    EXPECT_NE(out.find("CurVer"), std::string::npos) << out;
    EXPECT_NE(out.find("AtlTest.Calc.1"), std::string::npos) << out;
    out = QueryKey(L"HKCR\\CLSID\\" + kCalcClsid);
    EXPECT_NE(out.find("InprocServer32"), std::string::npos) << out;
    // The spaces between name, type and data are part of the match, so it depends on the exact
    // layout of the listing.
    EXPECT_NE(out.find("ThreadingModel    REG_SZ    Apartment"), std::string::npos) << out;
    EXPECT_NE(out.find("TypeLib"), std::string::npos) << out;
    EXPECT_NE(out.find("atl_testserver.dll"), std::string::npos) << out;
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, L"CLSID\\" + kCalcClsid + L"\\ProgID"), L"AtlTest.Calc.1");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, L"AppID\\AtlTestServer.DLL", L"AppID"), kLibId);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibId + L"\\1.0"));

    // A script creates both classes by ProgID and calls methods with arguments.
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    std::wstring vbs = std::wstring(dir) + L"atl_test_script.vbs";
    {
        // The array includes a terminating zero, which the write below leaves out by using
        // sizeof(text) - 1.
        const char text[] = "Set calc = CreateObject(\"AtlTest.Calc\")\r\n"
                            "WScript.Echo calc.Add(40, 2)\r\n"
                            "WScript.Echo calc.Greet(\"World\", 2)\r\n"
                            "Set note = CreateObject(\"AtlTest.Note.1\")\r\n"
                            "WScript.Echo note.Echo(\"echoed\")\r\n";
        // CREATE_ALWAYS replaces a script left by an earlier run. The file is opened without
        // sharing, so it must be closed before cscript can read it.
        HANDLE f = ::CreateFileW(vbs.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        ::WriteFile(f, text, sizeof(text) - 1, &written, nullptr);
        ::CloseHandle(f);
    }
    EXPECT_EQ(RunProgram(L"cscript.exe //nologo \"" + vbs + L"\"", &out), 0);
    // One line per echo: 40 + 2 is 42, the greeting repeats the name twice, and the note returns
    // its argument.
    EXPECT_EQ(out, "42\nHello World World\nechoed\n");
    ::DeleteFileW(vbs.c_str());

    ASSERT_EQ(RunProgram(L"regsvr32.exe /s /u " + server), 0);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"AtlTest.Calc"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"AtlTest.Calc.1"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"AtlTest.Note"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + kCalcClsid));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"AppID\\AtlTestServer.DLL"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"AppID\\" + kLibId));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibId));
    // CLSID and AppID are shared by the classes of the whole system, so unregistering must never
    // take them away.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID")) << "NoRemove";
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"AppID")) << "NoRemove";
    // Removing what is already gone succeeds.
    EXPECT_EQ(RunProgram(L"regsvr32.exe /s /u " + server), 0);
}

TEST(ComServer, PerUserRegistrationWritesBelowTheUsersClasses)
{
    const std::wstring server = L"\"" + ServerPath() + L"\"";
    const std::wstring userClasses = L"Software\\Classes\\";
    // "user" in capitals selects per-user registration.
    ASSERT_EQ(RunProgram(L"regsvr32.exe /s /n /i:USER " + server), 0);
    // /i:text makes regsvr32 call DllInstall with that text, and /n leaves out the usual
    // DllRegisterServer call, so these keys can only come from the per-user path.
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, userClasses + L"AtlTest.Calc\\CurVer"), L"AtlTest.Calc.1");
    EXPECT_EQ(
        ReadString(HKEY_CURRENT_USER, userClasses + L"CLSID\\" + kCalcClsid + L"\\InprocServer32", L"ThreadingModel"),
        L"Apartment");
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, userClasses + L"AppID\\AtlTestServer.DLL"));
    // These checks hold only if no machine-wide registration is present, which is why the test
    // before this one has to clean up after itself.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, userClasses + L"AtlTest.Calc"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, userClasses + L"CLSID\\" + kCalcClsid));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, userClasses + L"AppID\\AtlTestServer.DLL"));
    // Written in lower case here and in capitals above, to show that the comparison ignores case.
    ASSERT_EQ(RunProgram(L"regsvr32.exe /s /u /n /i:user " + server), 0);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClasses + L"AtlTest.Calc"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClasses + L"CLSID\\" + kCalcClsid));

    // Anything after the four letters means machine-wide.
    ASSERT_EQ(RunProgram(L"regsvr32.exe /s /n /i:users " + server), 0);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClasses + L"AtlTest.Calc"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, userClasses + L"AtlTest.Calc"));
    // Plain /u calls DllUnregisterServer, which takes back the machine-wide registration that
    // "users" produced.
    ASSERT_EQ(RunProgram(L"regsvr32.exe /s /u " + server), 0);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, userClasses + L"AtlTest.Calc"));
}

}  // namespace
