// Loaders of the effect and pattern plug-in folders.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Quadrel/Effect.h"
#include "Quadrel/Pattern.h"

namespace Quadrel {

class CPlugIn;

// One effect of a loaded plug-in file.
class CEffectBridge {
public:
    CEffectBridge(CPlugIn* plugIn, const wchar_t* name, const GUID& guid);
    virtual ~CEffectBridge();

    CEffectBridge(const CEffectBridge&) = delete;
    CEffectBridge& operator=(const CEffectBridge&) = delete;

    // Creates and initialises an object of this effect; 1 with *out set, or
    // 0 with *out null.
    int CreateInstance(CEffect** out);
    // Uninitialises and closes an object made by CreateInstance.
    void DestroyInstance(CEffect* effect);

    CPlugIn* m_pPlugIn;
    std::wstring m_pszName;
    GUID m_guid;
};

// One loaded effect plug-in file.
class CPlugIn {
public:
    CPlugIn(const std::wstring& path, HMODULE module);
    virtual ~CPlugIn();

    CPlugIn(const CPlugIn&) = delete;
    CPlugIn& operator=(const CPlugIn&) = delete;

    std::wstring m_pszPath;
    HMODULE m_hModule;
    std::vector<CEffectBridge*> m_bridges;
};

class CEffectFactory {
public:
    CEffectFactory();
    virtual ~CEffectFactory();

    CEffectFactory(const CEffectFactory&) = delete;
    CEffectFactory& operator=(const CEffectFactory&) = delete;

    // Loads every "*.effect" file of the folder, after unloading what an
    // earlier call loaded. Always 0.
    int LoadFolder(const wchar_t* folder);
    // 1 when the file was kept, 0 when it was released.
    int LoadPlugIn(const std::wstring& path);
    void UnloadAll();
    // The index-th effect over all files in load order, or null.
    CEffectBridge* GetEffect(int index) const;

    int32_t m_nLanguage = 1033;
    int32_t m_nCount = 0;
    // The folder last loaded, ending in a backslash; empty before a load.
    std::wstring m_pszFolder;
    std::vector<CPlugIn*> m_plugIns;
};

// One loaded pattern plug-in file.
class CPatternBridge {
public:
    CPatternBridge(HMODULE module, const std::wstring& path, const wchar_t* name, const GUID& guid);
    virtual ~CPatternBridge();

    CPatternBridge(const CPatternBridge&) = delete;
    CPatternBridge& operator=(const CPatternBridge&) = delete;

    int CreateInstance(CPattern** out);
    void DestroyInstance(CPattern* pattern);

    std::wstring m_pszPath;
    std::wstring m_pszName;
    HMODULE m_hModule;
    GUID m_guid;
};

class CPatternFactory {
public:
    CPatternFactory() = default;
    virtual ~CPatternFactory();

    CPatternFactory(const CPatternFactory&) = delete;
    CPatternFactory& operator=(const CPatternFactory&) = delete;

    int LoadFolder(const wchar_t* folder);
    int LoadPlugIn(const std::wstring& path);
    void UnloadAll();
    CPatternBridge* GetPattern(int index) const;

    int32_t m_nCount = 0;
    std::wstring m_pszFolder;
    std::vector<CPatternBridge*> m_bridges;
};

// True for a plug-in file name: an extension (after the last dot, the dot
// not being the name's first character) equal to `extension` ignoring case.
bool HasPlugInExtension(const wchar_t* name, const wchar_t* extension);

}  // namespace Quadrel
