// Effect and pattern plug-in loaders. Every failure is silent: a file that
// does not load or answer is released and skipped, the others go on.
#include "Quadrel/EffectFactory.h"

#include <cwchar>
#include <cwctype>

namespace Quadrel {

namespace {

// Gives null when the module has no export of that name, so callers test the result before they
// call it. Nothing checks that Proc matches the export's real signature.
template <typename Proc>
Proc LookUp(HMODULE module, const char* name)
{
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Lists the folder and hands each matching file's full path to load.
template <typename Load>
void ForEachPlugInFile(const std::wstring& folder, const wchar_t* extension, Load load)
{
    // The folder must already end in a backslash, since the pattern and the path given to load are
    // both made by plain joining. The extension is checked in the loop, not by the pattern.
    std::wstring pattern = folder + L"*.*";
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    // Files come in the order the file system lists them, and that order fixes the indexes
    // GetEffect and GetPattern answer to.
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE) != 0 && HasPlugInExtension(found.cFileName, extension)) {
            load(folder + found.cFileName);
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

std::wstring FolderWithSlash(const wchar_t* folder)
{
    std::wstring result = folder;
    if (result.empty() || result.back() != L'\\')
        result += L'\\';
    return result;
}

}  // namespace

// Expects a bare file name and an extension without its dot, neither of them null. Only the part
// after the last dot counts, in any case: My.Blur.EFFECT matches effect, blur.effects fails on
// length, and .effect fails because nothing stands before the dot.
bool HasPlugInExtension(const wchar_t* name, const wchar_t* extension)
{
    const wchar_t* dot = std::wcsrchr(name, L'.');
    if (dot == nullptr || dot == name)
        return false;
    const wchar_t* ext = dot + 1;
    if (std::wcslen(ext) != std::wcslen(extension))
        return false;
    // The lengths are equal here, so the end of one string is the end of both.
    for (; *ext != 0; ++ext, ++extension) {
        if (std::towlower(*ext) != std::towlower(*extension))
            return false;
    }
    return true;
}

// --- effects ---------------------------------------------------------------

CEffectBridge::CEffectBridge(CPlugIn* plugIn, const wchar_t* name, const GUID& guid)
    : m_pPlugIn(plugIn), m_pszName(name), m_guid(guid)
{}

CEffectBridge::~CEffectBridge() = default;

// Has the plug-in build an object for this bridge's GUID and hands it out only if Initialize
// answers zero or more. When out is not null, every failure leaves *out null. The caller gives the
// object back through DestroyInstance.
int CEffectBridge::CreateInstance(CEffect** out)
{
    if (out == nullptr)
        return 0;
    *out = nullptr;
    if (m_pPlugIn == nullptr || m_pPlugIn->m_hModule == nullptr)
        return 0;
    HMODULE module = m_pPlugIn->m_hModule;
    auto create = LookUp<CreateEffectProc>(module, "CreateEffect");
    if (create == nullptr)
        return 0;
    CEffect* effect = create(&m_guid);
    if (effect == nullptr)
        return 0;
    auto close = LookUp<CloseEffectProc>(module, "CloseEffect");
    if (effect->Initialize() >= 0) {
        *out = effect;
        return 1;
    }
    // The caller never sees an object that failed to initialize, so it is released here, without
    // Uninitialize. LoadPlugIn refuses modules that lack CloseEffect, which makes the other branch
    // a fallback.
    if (close != nullptr) {
        close(effect);
    } else {
        effect->DeletingDestructor(1);
    }
    return 0;
}

// The effect must come from this bridge's module, because that module's CloseEffect releases it.
// Uninitialize has to run first, while the object still exists.
void CEffectBridge::DestroyInstance(CEffect* effect)
{
    if (effect == nullptr)
        return;
    effect->Uninitialize();
    CloseEffectProc close = nullptr;
    if (m_pPlugIn != nullptr && m_pPlugIn->m_hModule != nullptr) {
        close = LookUp<CloseEffectProc>(m_pPlugIn->m_hModule, "CloseEffect");
    }
    if (close != nullptr) {
        close(effect);
    } else {
        effect->DeletingDestructor(1);
    }
}

CPlugIn::CPlugIn(const std::wstring& path, HMODULE module) : m_pszPath(path), m_hModule(module) {}

// The bridges point back at this object, so they go with it, and the library is freed last.
// Effects must be destroyed before this, as their code lives in that library.
CPlugIn::~CPlugIn()
{
    for (CEffectBridge* bridge : m_bridges)
        delete bridge;
    m_bridges.clear();
    if (m_hModule != nullptr)
        FreeLibrary(m_hModule);
}

CEffectFactory::CEffectFactory() = default;

CEffectFactory::~CEffectFactory() { UnloadAll(); }

int CEffectFactory::LoadFolder(const wchar_t* folder)
{
    if (folder == nullptr)
        return 0;
    // A factory holds one folder at a time: a new load drops the old set, and bridge pointers
    // handed out earlier become invalid. A null folder has returned above and leaves the old set
    // in place.
    if (!m_pszFolder.empty())
        UnloadAll();
    m_pszFolder = FolderWithSlash(folder);
    ForEachPlugInFile(m_pszFolder, L"effect", [this](const std::wstring& path) { LoadPlugIn(path); });
    return 0;
}

int CEffectFactory::LoadPlugIn(const std::wstring& path)
{
    HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr)
        return 0;
    auto count = LookUp<GetEffectCountProc>(module, "GetEffectCount");
    auto name = LookUp<GetEffectNameProc>(module, "GetEffectName");
    auto guid = LookUp<GetEffectGUIDProc>(module, "GetEffectGUID");
    if (count == nullptr || name == nullptr || guid == nullptr ||
        LookUp<CreateEffectProc>(module, "CreateEffect") == nullptr ||
        LookUp<CloseEffectProc>(module, "CloseEffect") == nullptr) {
        FreeLibrary(module);
        return 0;
    }
    int effects = count();
    if (effects <= 0) {
        FreeLibrary(module);
        return 0;
    }
    // From here on the CPlugIn owns the module and frees it in its destructor, so no path below
    // calls FreeLibrary.
    auto* plugIn = new CPlugIn(path, module);
    m_plugIns.push_back(plugIn);
    for (int i = 0; i < effects; ++i) {
        wchar_t buffer[256] = {};
        GUID id = {};
        // An effect without a name or GUID is left out and later ones move down: if effect 1 of 3
        // fails, effects 0 and 2 become bridges 0 and 1.
        if (name(i, buffer, 256, m_nLanguage) == 0 || guid(i, &id) == 0)
            continue;
        // A plug-in that forgets the terminator must not run us off the buffer.
        buffer[255] = 0;
        plugIn->m_bridges.push_back(new CEffectBridge(plugIn, buffer, id));
        ++m_nCount;
    }
    return 1;
}

void CEffectFactory::UnloadAll()
{
    for (CPlugIn* plugIn : m_plugIns)
        delete plugIn;
    m_plugIns.clear();
    m_pszFolder.clear();
    m_nCount = 0;
}

CEffectBridge* CEffectFactory::GetEffect(int index) const
{
    if (index < 0 || index >= m_nCount)
        return nullptr;
    // Indexes run on across the plug-ins. With 2 bridges in the first and 3 in the second, index 3
    // passes the first, becomes 1 and picks the second plug-in's bridge 1.
    for (CPlugIn* plugIn : m_plugIns) {
        if (index < static_cast<int>(plugIn->m_bridges.size()))
            return plugIn->m_bridges[index];
        index -= static_cast<int>(plugIn->m_bridges.size());
    }
    return nullptr;
}

// --- patterns --------------------------------------------------------------

CPatternBridge::CPatternBridge(HMODULE module, const std::wstring& path, const wchar_t* name, const GUID& guid)
    : m_pszPath(path), m_pszName(name), m_hModule(module), m_guid(guid)
{}

// A pattern file gives a single bridge, so the bridge itself owns the library; patterns it created
// must be destroyed first.
CPatternBridge::~CPatternBridge()
{
    if (m_hModule != nullptr)
        FreeLibrary(m_hModule);
}

int CPatternBridge::CreateInstance(CPattern** out)
{
    if (out == nullptr)
        return 0;
    *out = nullptr;
    if (m_hModule == nullptr)
        return 0;
    // Unlike CreateEffect, this export takes no GUID, since the module offers just one pattern.
    auto create = LookUp<CreatePatternProc>(m_hModule, "CreatePattern");
    if (create == nullptr)
        return 0;
    CPattern* pattern = create();
    if (pattern == nullptr)
        return 0;
    auto close = LookUp<ClosePatternProc>(m_hModule, "ClosePattern");
    if (pattern->Initialize() >= 0) {
        *out = pattern;
        return 1;
    }
    if (close != nullptr) {
        close(pattern);
    } else {
        pattern->DeletingDestructor(1);
    }
    return 0;
}

void CPatternBridge::DestroyInstance(CPattern* pattern)
{
    if (pattern == nullptr)
        return;
    pattern->Uninitialize();
    auto close = m_hModule != nullptr ? LookUp<ClosePatternProc>(m_hModule, "ClosePattern") : nullptr;
    if (close != nullptr) {
        close(pattern);
    } else {
        pattern->DeletingDestructor(1);
    }
}

CPatternFactory::~CPatternFactory() { UnloadAll(); }

int CPatternFactory::LoadFolder(const wchar_t* folder)
{
    if (folder == nullptr)
        return 0;
    if (!m_pszFolder.empty())
        UnloadAll();
    m_pszFolder = FolderWithSlash(folder);
    ForEachPlugInFile(m_pszFolder, L"pattern", [this](const std::wstring& path) { LoadPlugIn(path); });
    return 0;
}

int CPatternFactory::LoadPlugIn(const std::wstring& path)
{
    HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr)
        return 0;
    auto name = LookUp<GetPatternNameProc>(module, "GetPatternName");
    auto guid = LookUp<GetPatternGUIDProc>(module, "GetPatternGUID");
    if (name == nullptr || guid == nullptr || LookUp<CreatePatternProc>(module, "CreatePattern") == nullptr ||
        LookUp<ClosePatternProc>(module, "ClosePattern") == nullptr) {
        FreeLibrary(module);
        return 0;
    }
    wchar_t buffer[256] = {};
    GUID id = {};
    if (name(buffer, 256) == 0 || guid(&id) == 0) {
        FreeLibrary(module);
        return 1;
    }
    buffer[255] = 0;
    // The bridge takes over the module here. m_nCount grows with m_bridges, so GetPattern can
    // check an index against the count and use it directly.
    m_bridges.push_back(new CPatternBridge(module, path, buffer, id));
    ++m_nCount;
    return 1;
}

void CPatternFactory::UnloadAll()
{
    for (CPatternBridge* bridge : m_bridges)
        delete bridge;
    m_bridges.clear();
    m_pszFolder.clear();
    m_nCount = 0;
}

CPatternBridge* CPatternFactory::GetPattern(int index) const
{
    if (index < 0 || index >= m_nCount)
        return nullptr;
    return m_bridges[index];
}

}  // namespace Quadrel
