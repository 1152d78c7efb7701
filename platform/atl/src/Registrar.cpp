// Registry scripts in the registrar syntax, and type-library registration.
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {guid} = s 'Name'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//           }
//       }
//   }
//
// %NAME% is replaced inside each token after the script has been split into
// tokens, so a replacement value can never change the script's structure.
#include "atlbase.h"

#include <cwctype>
#include <string>
#include <vector>

namespace ATL {

namespace {

// Read by UpdateRegistryFromResource and the two type-library functions; AtlRegistrarRunScript
// goes by its own bPerUser argument instead.
bool g_perUser = false;

struct RegValue {
    std::wstring name;  // empty: the key's default value
    wchar_t type = L's';
    std::wstring data;
};

// A node that owns its values and subkeys, so a parsed script is a plain tree that can be walked
// after the parser is done. NoRemove has an effect only when unregistering, while ForceRemove and
// Delete act in both directions.
struct RegKey {
    enum Flag { None, NoRemove, ForceRemove, Delete };
    Flag flag = None;
    std::wstring name;
    std::vector<RegValue> values;
    std::vector<RegKey> children;
};

struct RootKey {
    HKEY hKey;
    // Marks the roots that AtlRegistrarRunScript may redirect to the user's own classes.
    bool classesRoot;
    std::vector<RegKey> keys;
};

struct Token {
    std::wstring text;
    // Separates literals from syntax: a bare } closes a block, but a quoted '}' is a name or data.
    bool quoted = false;
};

// Recursive-descent parser that builds the key tree and does not touch the registry. Next delivers
// tokens with their replacements already made, and ParseEntries calls itself for each nested
// block. The script and the replacement list are held by reference, so both must outlive the
// parser. The read position is not reset between calls, so use one instance per script.
class Parser {
public:
    Parser(const std::wstring& script, const std::vector<std::pair<std::wstring, std::wstring>>& vars)
        : m_s(script), m_vars(vars)
    {}

    // A root is appended only after its block has been parsed whole. On failure the roots before
    // it stay in the vector, so the caller has to check the result before using them. An empty
    // script succeeds with no roots.
    HRESULT Parse(std::vector<RootKey>& roots)
    {
        Token t;
        while (Next(t)) {
            RootKey root{};
            if (!RootFromName(t.text, root))
                return DISP_E_EXCEPTION;
            if (!Expect(L"{"))
                return DISP_E_EXCEPTION;
            HRESULT hr = ParseEntries(root.keys, nullptr);
            if (FAILED(hr))
                return hr;
            roots.push_back(std::move(root));
        }
        // Next returns false both at the end of the text and for a broken token such as an
        // unclosed quote; m_failed tells the two apart.
        return m_failed ? DISP_E_EXCEPTION : S_OK;
    }

private:
    static bool RootFromName(const std::wstring& n, RootKey& root)
    {
        struct Name {
            const wchar_t* name;
            HKEY key;
            bool classes;
        };
        static const Name names[] = {
            {L"HKCR", HKEY_CLASSES_ROOT, true},   {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT, true},
            {L"HKCU", HKEY_CURRENT_USER, false},  {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER, false},
            {L"HKLM", HKEY_LOCAL_MACHINE, false}, {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE, false},
            {L"HKU", HKEY_USERS, false},          {L"HKEY_USERS", HKEY_USERS, false},
        };
        for (const Name& e : names) {
            if (::lstrcmpiW(n.c_str(), e.name) == 0) {
                root.hKey = e.key;
                root.classesRoot = e.classes;
                return true;
            }
        }
        return false;
    }

    // Entries up to the closing brace of the block.
    HRESULT ParseEntries(std::vector<RegKey>& keys, std::vector<RegValue>* values)
    {
        // The values argument belongs to the key that owns this block and is null directly under a
        // root, where a val entry is therefore an error. The keys argument collects the subkeys in
        // script order.
        Token t;
        while (Next(t)) {
            if (!t.quoted && t.text == L"}")
                return S_OK;
            if (!t.quoted && t.text == L"{")
                return DISP_E_EXCEPTION;
            if (!t.quoted && ::lstrcmpiW(t.text.c_str(), L"val") == 0) {
                RegValue v;
                if (!Next(t))
                    return DISP_E_EXCEPTION;
                v.name = t.text;
                if (!Expect(L"=") || !ParseTypedValue(v))
                    return DISP_E_EXCEPTION;
                if (!values)
                    return DISP_E_EXCEPTION;  // a value needs a key
                values->push_back(std::move(v));
                continue;
            }
            RegKey key;
            if (!t.quoted) {
                if (::lstrcmpiW(t.text.c_str(), L"NoRemove") == 0)
                    key.flag = RegKey::NoRemove;
                else if (::lstrcmpiW(t.text.c_str(), L"ForceRemove") == 0)
                    key.flag = RegKey::ForceRemove;
                else if (::lstrcmpiW(t.text.c_str(), L"Delete") == 0)
                    key.flag = RegKey::Delete;
                // The flag word is used up here and the following token becomes the key name. A
                // quoted 'Delete' skips these tests, which is how a key of that name can be
                // written.
                if (key.flag != RegKey::None && !Next(t))
                    return DISP_E_EXCEPTION;
            }
            if (!t.quoted && (t.text == L"=" || t.text == L"}"))
                return DISP_E_EXCEPTION;
            key.name = t.text;
            // What follows a name may already belong to the next entry, so the position is saved
            // before looking ahead. In "A = s 'x' B" the mark moves behind 'x', the look-ahead
            // reads B, and m_pos is then put back so that the loop reads B again as a key of its
            // own.
            size_t mark = m_pos;
            Token peek;
            bool more = Next(peek);
            if (more && !peek.quoted && peek.text == L"=") {
                RegValue v;
                if (!ParseTypedValue(v))
                    return DISP_E_EXCEPTION;
                key.values.push_back(std::move(v));
                mark = m_pos;
                more = Next(peek);
            }
            if (more && !peek.quoted && peek.text == L"{") {
                // Passing this key's own values down stores the val lines of its block on the key
                // itself, while nested keys become its children.
                HRESULT hr = ParseEntries(key.children, &key.values);
                if (FAILED(hr))
                    return hr;
            } else {
                m_pos = mark;
            }
            keys.push_back(std::move(key));
        }
        return DISP_E_EXCEPTION;  // no closing brace
    }

    // Reads what follows an equals sign, such as s 'text', d '16' or b '0aff'. The type must be
    // one unquoted letter, in either case. The data is kept as text and converted only by
    // SetValue, so a malformed number does not fail the parse.
    bool ParseTypedValue(RegValue& v)
    {
        Token type, data;
        if (!Next(type) || type.quoted || type.text.size() != 1)
            return false;
        v.type = static_cast<wchar_t>(std::towlower(type.text[0]));
        if (v.type != L's' && v.type != L'd' && v.type != L'b')
            return false;
        if (!Next(data))
            return false;
        v.data = data.text;
        return true;
    }

    bool Expect(const wchar_t* what)
    {
        Token t;
        return Next(t) && !t.quoted && t.text == what;
    }

    // Skips white space, reads one token and leaves the position just behind it. Braces, quotes
    // and equals signs end a bare word without being consumed, so "Key=s" yields Key, = and s.
    // False means the end of the text or a broken token, with m_failed set for the latter.
    bool Next(Token& t)
    {
        t = Token();
        while (m_pos < m_s.size() && std::iswspace(m_s[m_pos]))
            ++m_pos;
        if (m_pos >= m_s.size())
            return false;
        wchar_t c = m_s[m_pos];
        if (c == L'\'') {
            ++m_pos;
            std::wstring raw;
            for (;;) {
                if (m_pos >= m_s.size()) {
                    m_failed = true;
                    return false;
                }
                wchar_t d = m_s[m_pos++];
                if (d == L'\'') {
                    // Two quotes in a row stand for one and do not end the literal: 'it''s' yields
                    // it's.
                    if (m_pos < m_s.size() && m_s[m_pos] == L'\'') {
                        raw += L'\'';
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                raw += d;
            }
            t.quoted = true;
            return Expand(raw, t.text);
        }
        // A brace that stands alone opens a block; "{guid}" is a name.
        bool braceName =
            c == L'{' && m_pos + 1 < m_s.size() && !std::iswspace(m_s[m_pos + 1]) && m_s[m_pos + 1] != L'}';
        // By this test {} is an empty block and {abc} is one name. An opening brace therefore
        // needs white space after it: "{Key" would be read as a name reaching to the next closing
        // brace.
        if (c == L'}' || (c == L'{' && !braceName) || c == L'=') {
            t.text.assign(1, c);
            ++m_pos;
            return true;
        }
        std::wstring raw;
        if (braceName) {
            size_t end = m_s.find(L'}', m_pos);
            if (end == std::wstring::npos) {
                m_failed = true;
                return false;
            }
            raw = m_s.substr(m_pos, end + 1 - m_pos);
            m_pos = end + 1;
        } else {
            while (m_pos < m_s.size() && !std::iswspace(m_s[m_pos]) && m_s[m_pos] != L'=' && m_s[m_pos] != L'\'' &&
                   m_s[m_pos] != L'{' && m_s[m_pos] != L'}') {
                raw += m_s[m_pos++];
            }
        }
        return Expand(raw, t.text);
    }

    // Copies raw to out with each %name% replaced, comparing names without regard to case. The
    // first match in m_vars wins, so the order of the list sets precedence. An unknown name or an
    // unpaired percent sign sets m_failed and ends the parse.
    bool Expand(const std::wstring& raw, std::wstring& out)
    {
        out.clear();
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != L'%') {
                out += raw[i];
                continue;
            }
            size_t end = raw.find(L'%', i + 1);
            if (end == std::wstring::npos) {
                m_failed = true;
                return false;
            }
            if (end == i + 1) {
                out += L'%';  // %% is a percent sign
            } else {
                std::wstring name = raw.substr(i + 1, end - i - 1);
                bool found = false;
                for (const auto& v : m_vars) {
                    if (::lstrcmpiW(v.first.c_str(), name.c_str()) == 0) {
                        out += v.second;
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    m_failed = true;
                    return false;
                }
            }
            // Resumes behind the closing percent sign, so an inserted value is not scanned again
            // and may contain percent signs itself. For "a%%b", i moves from 1 to 2 and the loop
            // goes on at b, giving "a%b".
            i = end;
        }
        return true;
    }

    const std::wstring& m_s;
    const std::vector<std::pair<std::wstring, std::wstring>>& m_vars;
    size_t m_pos = 0;
    bool m_failed = false;
};

// Converts the text to the registry type at the moment of writing. The result is a Win32 error
// code, which RegisterKey turns into an HRESULT.
LONG SetValue(HKEY hKey, const RegValue& v)
{
    const wchar_t* name = v.name.empty() ? nullptr : v.name.c_str();
    switch (v.type) {
    case L'd': {
        // Base 0 lets the text choose its radix: "16" and "0x10" both give 16, while "010" is
        // octal and gives 8.
        DWORD d = static_cast<DWORD>(std::wcstoul(v.data.c_str(), nullptr, 0));
        return ::RegSetValueExW(hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), sizeof(d));
    }
    case L'b': {
        std::vector<BYTE> bytes;
        // Two hex digits make one byte, so "0aff" is stored as 0A FF. The bound i + 1 keeps each
        // pair inside the text, and a single digit left at the end is not stored.
        for (size_t i = 0; i + 1 < v.data.size(); i += 2) {
            bytes.push_back(static_cast<BYTE>(std::wcstoul(v.data.substr(i, 2).c_str(), nullptr, 16)));
        }
        return ::RegSetValueExW(hKey, name, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    default:
        return ::RegSetValueExW(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.data.c_str()),
                                static_cast<DWORD>((v.data.size() + 1) * sizeof(wchar_t)));
    }
}

// Writes the key, then its values, then its subtree, handing the open key down as the parent of
// the next level. The first error stops the walk and is returned; what was written before it stays
// in the registry.
HRESULT RegisterKey(HKEY parent, const RegKey& key)
{
    // Clearing the old tree first keeps values and subkeys of an earlier registration from
    // surviving beside the new ones. The key may well not exist yet, so the outcome of the
    // deletion is not checked.
    if (key.flag == RegKey::ForceRemove || key.flag == RegKey::Delete) {
        ::RegDeleteTreeW(parent, key.name.c_str());
        if (key.flag == RegKey::Delete)
            return S_OK;
    }
    HKEY hKey = nullptr;
    LONG rc = ::RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &hKey, nullptr);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    HRESULT hr = S_OK;
    for (const RegValue& v : key.values) {
        rc = SetValue(hKey, v);
        if (rc != ERROR_SUCCESS) {
            hr = HRESULT_FROM_WIN32(rc);
            break;
        }
    }
    for (size_t i = 0; SUCCEEDED(hr) && i < key.children.size(); ++i)
        hr = RegisterKey(hKey, key.children[i]);
    ::RegCloseKey(hKey);
    return hr;
}

// Keys marked NoRemove stay (their children are still unregistered); a
// force-removed key goes with everything below it; any other key goes when
// nothing outside the script is left below it.
void UnregisterKey(HKEY parent, const RegKey& key)
{
    if (key.flag == RegKey::ForceRemove || key.flag == RegKey::Delete) {
        ::RegDeleteTreeW(parent, key.name.c_str());
        return;
    }
    HKEY hKey = nullptr;
    if (::RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_READ | KEY_WRITE, &hKey) != ERROR_SUCCESS)
        return;
    // Children go first so that the subkey count below sees what they left behind. If an unflagged
    // key A holds only the unflagged B, B is deleted in the recursion, the count for A is 0 and A
    // goes too. A subkey that the script does not name makes the count 1, and A stays.
    for (const RegKey& child : key.children)
        UnregisterKey(hKey, child);
    for (const RegValue& v : key.values) {
        if (!v.name.empty())
            ::RegDeleteValueW(hKey, v.name.c_str());
    }
    DWORD subkeys = 0;
    ::RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
    ::RegCloseKey(hKey);
    if (key.flag == RegKey::None && subkeys == 0)
        ::RegDeleteKeyW(parent, key.name.c_str());
}

// Gives an empty string when the call fails, because n is then 0; AtlLoadTypeLib tests for that.
std::wstring ModulePath(HINSTANCE hInst)
{
    wchar_t path[MAX_PATH + 1] = {};
    DWORD n = ::GetModuleFileNameW(hInst, path, MAX_PATH);
    return std::wstring(path, n);
}

}  // namespace

void AtlSetPerUserRegistration(bool bEnable) { g_perUser = bEnable; }
bool AtlGetPerUserRegistration() { return g_perUser; }

// The whole script is parsed before the registry is touched, so a syntax error or an unknown
// replacement name changes nothing. Registering stops at the first key that fails and returns its
// error. Unregistering carries on past keys it cannot open or delete and does not report them.
HRESULT AtlRegistrarRunScript(LPCOLESTR script, BOOL bRegister, const _ATL_REGMAP_ENTRY* replacements,
                              size_t nReplacements, BOOL bPerUser)
{
    if (!script)
        return E_POINTER;
    std::vector<std::pair<std::wstring, std::wstring>> vars;
    for (size_t i = 0; i < nReplacements; ++i) {
        // Entries without a key are left out, and null data counts as empty text.
        if (replacements[i].szKey)
            vars.emplace_back(replacements[i].szKey, replacements[i].szData ? replacements[i].szData : L"");
    }
    std::wstring text(script);
    std::vector<RootKey> roots;
    Parser parser(text, vars);
    HRESULT hr = parser.Parse(roots);
    if (FAILED(hr))
        return hr;
    for (const RootKey& root : roots) {
        HKEY base = root.hKey;
        HKEY classes = nullptr;
        // Per-user mode moves only the HKCR roots, to Software\Classes under HKEY_CURRENT_USER.
        // Scripts that name HKLM or HKU still go there.
        if (root.classesRoot && bPerUser) {
            LONG rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                        nullptr, &classes, nullptr);
            if (rc != ERROR_SUCCESS)
                return HRESULT_FROM_WIN32(rc);
            base = classes;
        }
        for (const RegKey& key : root.keys) {
            if (bRegister) {
                hr = RegisterKey(base, key);
                if (FAILED(hr))
                    break;
            } else {
                UnregisterKey(base, key);
            }
        }
        // Only the handle opened above is closed; the predefined roots were not opened here.
        if (classes)
            ::RegCloseKey(classes);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Runs a REGISTRY resource as a script, in the mode set by AtlSetPerUserRegistration. The map may
// be null; otherwise it must end with an entry whose szKey is null.
HRESULT CComModule::UpdateRegistryFromResource(UINT nResID, BOOL bRegister, const _ATL_REGMAP_ENTRY* pMapEntries)
{
    HINSTANCE hInst = GetResourceInstance();
    HRSRC hRes = ::FindResourceW(hInst, MAKEINTRESOURCEW(nResID), L"REGISTRY");
    if (!hRes)
        return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    HGLOBAL hData = ::LoadResource(hInst, hRes);
    DWORD size = ::SizeofResource(hInst, hRes);
    const BYTE* bytes = static_cast<const BYTE*>(::LockResource(hData));
    if (!bytes)
        return E_FAIL;
    // Scripts are ANSI text, or UTF-16 with a byte-order mark.
    std::wstring script;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        // The size is in bytes and includes the mark, so a 10-byte resource holds (10 - 2) / 2 = 4
        // characters.
        script.assign(reinterpret_cast<const wchar_t*>(bytes + 2), (size - 2) / sizeof(wchar_t));
    } else {
        // The length is passed explicitly because resource data need not end in a null. The count
        // n then covers no terminator, and the string object supplies its own.
        int n =
            ::MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(size), nullptr, 0);
        script.resize(static_cast<size_t>(n));
        ::MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(size), &script[0], n);
    }
    std::wstring module = ModulePath(GetModuleInstance());
    std::vector<_ATL_REGMAP_ENTRY> entries;
    // Order matters because Expand takes the first match: MODULE comes before the module's own
    // replacements, and those before the map. The entry holds just a pointer, so the module string
    // has to live until the script has run.
    entries.push_back({L"MODULE", module.c_str()});
    for (const auto& r : m_replacements)
        entries.push_back({r.first, r.second});
    for (const _ATL_REGMAP_ENTRY* p = pMapEntries; p && p->szKey; ++p)
        entries.push_back(*p);
    return AtlRegistrarRunScript(script.c_str(), bRegister, entries.data(), entries.size(), g_perUser);
}

// On success the caller owns both results and must free the path with SysFreeString and release
// the library.
HRESULT AtlLoadTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex, BSTR* pbstrPath, ITypeLib** ppTypeLib)
{
    if (!pbstrPath || !ppTypeLib)
        return E_POINTER;
    *pbstrPath = nullptr;
    *ppTypeLib = nullptr;
    std::wstring path = ModulePath(hInstTypeLib);
    if (path.empty())
        return HRESULT_FROM_WIN32(::GetLastError());
    // LoadTypeLib accepts a resource number behind the file name: with index "2", C:\a.dll becomes
    // C:\a.dll\2.
    if (lpszIndex)
        path += std::wstring(L"\\") + lpszIndex;
    HRESULT hr = ::LoadTypeLib(path.c_str(), ppTypeLib);
    if (SUCCEEDED(hr))
        *pbstrPath = ::SysAllocString(path.c_str());
    return hr;
}

namespace {

typedef HRESULT(WINAPI* RegisterForUserFn)(ITypeLib*, OLECHAR*, OLECHAR*);
typedef HRESULT(WINAPI* UnRegisterForUserFn)(REFGUID, WORD, WORD, LCID, SYSKIND);

// GetModuleHandleW finds the DLL only if it is already loaded and adds no reference to it. A null
// result, for a missing module or export, sends the callers to the ordinary registration
// functions.
FARPROC OleAutFunction(const char* name)
{
    HMODULE h = ::GetModuleHandleW(L"OLEAUT32.DLL");
    return h ? ::GetProcAddress(h, name) : nullptr;
}

// Whether this version of the library is registered at all (the classes
// root shows the user's and the machine's registrations alike).
bool TypeLibRegistered(const TLIBATTR& attr)
{
    wchar_t guid[40] = {};
    if (!::StringFromGUID2(attr.guid, guid, 40))
        return true;
    // Version numbers in TypeLib keys are hexadecimal, so version 1.10 is looked up as 1.a.
    wchar_t key[128] = {};
    ::swprintf(key, 128, L"TypeLib\\%ls\\%x.%x", guid, attr.wMajorVerNum, attr.wMinorVerNum);
    HKEY h = nullptr;
    const LONG rc = ::RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &h);
    if (rc == ERROR_SUCCESS)
        ::RegCloseKey(h);
    // Only a missing key counts as unregistered. Other errors, such as denied access, give true,
    // so that the caller attempts the removal and returns its result.
    return rc != ERROR_FILE_NOT_FOUND;
}

}  // namespace

HRESULT AtlRegisterTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex)
{
    BSTR path = nullptr;
    ITypeLib* ptl = nullptr;
    HRESULT hr = AtlLoadTypeLib(hInstTypeLib, lpszIndex, &path, &ptl);
    if (FAILED(hr))
        return hr;
    std::wstring dir(path);
    size_t slash = dir.find_last_of(L"\\/");
    dir = slash == std::wstring::npos ? std::wstring() : dir.substr(0, slash);
    // Per user through RegisterTypeLibForUser when the system has it.
    RegisterForUserFn forUser =
        g_perUser
            ? reinterpret_cast<RegisterForUserFn>(reinterpret_cast<void*>(OleAutFunction("RegisterTypeLibForUser")))
            : nullptr;
    // The plain function serves both when per-user mode is off and when the per-user export was
    // not found.
    if (forUser) {
        hr = forUser(ptl, path, dir.empty() ? nullptr : &dir[0]);
    } else {
        hr = ::RegisterTypeLib(ptl, path, dir.empty() ? nullptr : &dir[0]);
    }
    ptl->Release();
    ::SysFreeString(path);
    return hr;
}

HRESULT AtlUnRegisterTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex)
{
    BSTR path = nullptr;
    ITypeLib* ptl = nullptr;
    HRESULT hr = AtlLoadTypeLib(hInstTypeLib, lpszIndex, &path, &ptl);
    if (FAILED(hr))
        return hr;
    TLIBATTR* attr = nullptr;
    hr = ptl->GetLibAttr(&attr);
    // In this branch hr still holds the success of GetLibAttr, and that becomes the result.
    if (SUCCEEDED(hr) && !TypeLibRegistered(*attr)) {
        // Removing what is already gone succeeds: a second unregistration
        // (regsvr32 /u run twice, an uninstaller after a failed install)
        // is not an error.
        ptl->ReleaseTLibAttr(attr);
        attr = nullptr;
    } else if (SUCCEEDED(hr)) {
        UnRegisterForUserFn forUser = g_perUser ? reinterpret_cast<UnRegisterForUserFn>(reinterpret_cast<void*>(
                                                      OleAutFunction("UnRegisterTypeLibForUser")))
                                                : nullptr;
        if (forUser) {
            hr = forUser(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
        } else {
            hr = ::UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
        }
        // The attributes were allocated by the library object and have to be handed back through
        // it, so this comes before ptl is released.
        ptl->ReleaseTLibAttr(attr);
    }
    ptl->Release();
    ::SysFreeString(path);
    return hr;
}

}  // namespace ATL
