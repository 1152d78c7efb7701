// A camera's effect chain and pattern plug-in, kept below the key of its
// settings record and restored from the plug-ins the program loaded.
#include <objbase.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "measure/settings/CameraConfig.h"
#include "measure/settings/Configuration.h"
#include "Quadrel/EffectFactory.h"
#include "measure/capture/VelCamera.h"
#include "measure/settings/WinRegistry.h"

// Either factory may be null; the load loops then match nothing and the camera keeps its settings
// without plug-ins.
Quadrel::CEffectFactory* g_pEffectFactory = nullptr;
Quadrel::CPatternFactory* g_pPatternFactory = nullptr;

namespace {

void GuidText(const GUID& guid, wchar_t out[64])
{
    // A GUID in text takes 38 characters and a terminator, so 64 is enough; a failure leaves an
    // empty string.
    if (StringFromGUID2(guid, out, 64) == 0)
        out[0] = 0;
}

bool ParseGuid(const wchar_t* text, GUID* out)
{
    if (text == nullptr)
        return false;
    wchar_t copy[64];
    // The length test keeps the copy within its 64 characters, terminator included. On a false
    // return the caller must not use *out.
    if (std::wcslen(text) >= 64)
        return false;
    std::wcscpy(copy, text);
    return CLSIDFromString(copy, out) == NOERROR;
}

void LoadEffects(CVelCamera* camera, HKEY cameraKey)
{
    HKEY effects = nullptr;
    // Creates the key when it is absent, so a camera without stored effects just gives an empty
    // enumeration.
    if (RegCreateKeyExW(cameraKey, L"Effect", 0, nullptr, 0, KEY_READ, nullptr, &effects, nullptr) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index) {
        wchar_t name[257];
        // The call overwrites length with the name's size, so it is set to the full buffer again
        // in each round. Registry key names have at most 255 characters.
        DWORD length = 257;
        if (RegEnumKeyExW(effects, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY entryKey = nullptr;
        if (RegOpenKeyExW(effects, name, 0, KEY_READ, &entryKey) != ERROR_SUCCESS)
            continue;
        CWinRegistry entry(entryKey, nullptr, 0, 0);
        entry.m_hKey = entryKey;  // borrowed; released below
        wchar_t* guidText = entry.QueryString(L"GUID");
        GUID guid;
        if (ParseGuid(guidText, &guid)) {
            // The starting value passed to QueryDword; SaveEffects falls back to the same 500 when
            // an effect cannot tell its threshold.
            int threshold = 500;
            entry.QueryDword(L"Threshold", &threshold);
            Quadrel::CEffectFactory* factory = g_pEffectFactory;
            // The stored identifier picks the bridge. The walk does not stop at a match, so
            // bridges sharing an identifier would each add an effect.
            for (int i = 0; factory != nullptr && i < factory->m_nCount; ++i) {
                Quadrel::CEffectBridge* bridge = factory->GetEffect(i);
                if (bridge == nullptr || !IsEqualGUID(bridge->m_guid, guid))
                    continue;
                Quadrel::CEffect* instance = nullptr;
                if (bridge->CreateInstance(&instance) != 1 || instance == nullptr)
                    continue;
                // The effect's own settings come first, so the entry's Threshold value is the one
                // applied last.
                instance->LoadSettings(entryKey);
                instance->SetThreshold(threshold);
                camera->AddEffect(instance, bridge);
            }
        }
        delete[] guidText;
        // The handle is taken back before it is closed, so that the reader, still in scope, does
        // not keep a closed handle.
        entry.m_hKey = nullptr;
        RegCloseKey(entryKey);
    }
    RegCloseKey(effects);
}

void LoadPattern(CVelCamera* camera, HKEY cameraKey)
{
    HKEY patternKey = nullptr;
    if (RegCreateKeyExW(cameraKey, L"Pattern", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &patternKey, nullptr) !=
        ERROR_SUCCESS)
        return;
    CWinRegistry pattern(patternKey, nullptr, 0, 0);
    pattern.m_hKey = patternKey;
    wchar_t* guidText = pattern.QueryString(L"GUID");
    GUID guid;
    // GUID{} is what SavePattern stores for a camera without a pattern, so it is not looked up.
    if (ParseGuid(guidText, &guid) && !IsEqualGUID(guid, GUID{})) {
        Quadrel::CPatternFactory* factory = g_pPatternFactory;
        for (int i = 0; factory != nullptr && i < factory->m_nCount; ++i) {
            Quadrel::CPatternBridge* bridge = factory->GetPattern(i);
            // The pattern gets the open key along with its bridge; the key is closed at the end of
            // this function, so it is valid just for the call.
            if (bridge != nullptr && IsEqualGUID(bridge->m_guid, guid))
                camera->SetPattern(bridge, patternKey);
        }
    }
    delete[] guidText;
    pattern.m_hKey = nullptr;
    RegCloseKey(patternKey);
}

void SaveEffects(CVelCamera* camera, HKEY cameraKey)
{
    HKEY effects = nullptr;
    if (RegCreateKeyExW(cameraKey, L"Effect", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &effects, nullptr) !=
        ERROR_SUCCESS)
        return;
    const int count = camera->GetEffectCount();
    // Entries at or beyond the chain's length are stale; deleting one shifts
    // the enumeration, so the walk starts again.
    for (DWORD index = 0;;) {
        wchar_t name[257];
        DWORD length = 257;
        if (RegEnumKeyExW(effects, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        wchar_t* end = nullptr;
        const long position = std::wcstol(name, &end, 10);
        // With three effects, "0" to "2" stay, while "3", "-1" and "2x" go. Comparing end with
        // name rejects a name without digits.
        if (end != name && *end == 0 && position >= 0 && position < count) {
            ++index;
            continue;
        }
        // A key that cannot be deleted is stepped over, or the loop would meet it for ever. Each
        // restart follows a deletion, so the walk comes to an end.
        if (!DeleteRegistryTree(effects, name)) {
            ++index;
            continue;
        }
        index = 0;
    }
    for (int i = 0; i < count; ++i) {
        CVelEffectEntry* entry = camera->GetEffect(i);
        if (entry == nullptr || entry->instance == nullptr)
            continue;
        int threshold = 500;
        if (FAILED(entry->instance->GetThreshold(&threshold)))
            threshold = 500;
        wchar_t name[16];
        // The subkey's name is the effect's position in the chain, which is what the clean-up
        // above checks names against.
        std::swprintf(name, 16, L"%d", i);
        HKEY entryKey = nullptr;
        if (RegCreateKeyExW(effects, name, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &entryKey, nullptr) !=
            ERROR_SUCCESS)
            continue;
        CWinRegistry writer(entryKey, nullptr, 1, 0);
        writer.m_hKey = entryKey;
        writer.SetDword(L"Threshold", static_cast<DWORD>(threshold));
        wchar_t guid[64] = {};
        // The bridge's identifier is preferred, since LoadEffects searches the factory by it.
        // Without a bridge the instance is asked, and id starts as GUID{} so that it is defined if
        // the call leaves it alone.
        if (entry->bridge != nullptr)
            GuidText(entry->bridge->m_guid, guid);
        else {
            GUID id = GUID{};
            entry->instance->GetGUID(&id);
            GuidText(id, guid);
        }
        writer.SetString(L"GUID", guid);
        // The effect writes into its own entry key, the same one that LoadSettings is given on
        // loading.
        entry->instance->SaveSettings(entryKey);
        writer.m_hKey = nullptr;
        RegCloseKey(entryKey);
    }
    RegCloseKey(effects);
}

void SavePattern(CVelCamera* camera, HKEY cameraKey)
{
    HKEY patternKey = nullptr;
    if (RegCreateKeyExW(cameraKey, L"Pattern", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &patternKey, nullptr) !=
        ERROR_SUCCESS)
        return;
    CWinRegistry writer(patternKey, nullptr, 1, 0);
    writer.m_hKey = patternKey;
    Quadrel::CPatternBridge* bridge = camera->GetPatternBridge();
    wchar_t guid[64] = {};
    // Written even without a pattern, so that the identifier of a pattern removed since the last
    // save is replaced and does not return on the next load.
    GuidText(bridge != nullptr ? bridge->m_guid : GUID{}, guid);
    writer.SetString(L"GUID", guid);
    Quadrel::CPattern* pattern = camera->GetPatternInstance();
    if (pattern != nullptr)
        pattern->SaveSettings(patternKey);
    writer.m_hKey = nullptr;
    RegCloseKey(patternKey);
}

}  // namespace

// Loads the camera's own record first, then the plug-ins stored below the same key. A failure of
// the record or the key gives 0; a plug-in that cannot be restored is left out and the result is
// still 1. The stored effects are added through AddEffect without emptying the chain here.
int CVelCamera::LoadConfig(int index)
{
    if (m_config.Load(m_pszName, index) != 1)
        return 0;
    wchar_t path[512];
    if (!MakeCameraKeyPath(m_pszName, index, path, 512))
        return 0;
    CWinRegistry key(HKEY_CURRENT_USER, path, 0, 1);
    if (key.GetKey() == nullptr)
        return 0;
    LoadEffects(this, key.GetKey());
    LoadPattern(this, key.GetKey());
    return 1;
}

// Mirrors LoadConfig: the record is saved first, and the plug-ins are written below its key just
// when that gave 1. Trouble with a single effect or the pattern does not change the result.
int CVelCamera::SaveConfig(int index)
{
    if (m_config.Save(m_pszName, index) != 1)
        return 0;
    wchar_t path[512];
    if (!MakeCameraKeyPath(m_pszName, index, path, 512))
        return 0;
    CWinRegistry key(HKEY_CURRENT_USER, path, 1, 1);
    if (key.GetKey() == nullptr)
        return 0;
    SaveEffects(this, key.GetKey());
    SavePattern(this, key.GetKey());
    return 1;
}
