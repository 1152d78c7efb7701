/*
 * Keeps one camera's settings in the registry below HKEY_CURRENT_USER and brings them back. Load
 * and Save both start by building the key path from the camera's name and an index, then walk one
 * table of named integer fields, then hand the open key to helpers for the "Effect" and "Pattern"
 * subkeys. Effects and patterns are stored as GUIDs, and loading matches these against the two
 * global factories, so the factories have to be set before Load is called for the chain to be
 * rebuilt.
 */
#include "CameraConfig.h"

#include <objbase.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "CameraFrameCore.h"
#include "Configuration.h"
#include "Quadrel/EffectFactory.h"
#include "VelCamera.h"
#include "WinRegistry.h"

// Both factories start out null and the loaders test for that: with no factory the plain fields
// still load, but no effect or pattern is attached.
Quadrel::CEffectFactory* g_pEffectFactory = nullptr;
Quadrel::CPatternFactory* g_pPatternFactory = nullptr;

namespace {

// Ties a registry value name to a member through a pointer to member, so Load and Save share one
// list. A new setting is stored only once it has a row in kFields, and its member has to be an
// int32_t.
struct NamedField {
  const wchar_t* name;
  int32_t CCameraConfig::*field;
};

// The order values are read and written in, ImageX first.
const NamedField kFields[] = {
    {L"ImageX", &CCameraConfig::ImageX},
    {L"ImageY", &CCameraConfig::ImageY},
    {L"ImageW", &CCameraConfig::ImageW},
    {L"ImageH", &CCameraConfig::ImageH},
    {L"SubSample", &CCameraConfig::SubSample},
    {L"Trigger", &CCameraConfig::Trigger},
    {L"SaveTrigger", &CCameraConfig::SaveTrigger},
    {L"Timeout", &CCameraConfig::Timeout},
    {L"SyncH", &CCameraConfig::SyncH},
    {L"SyncV", &CCameraConfig::SyncV},
    {L"DoubleTrans", &CCameraConfig::DoubleTrans},
    {L"TransBits", &CCameraConfig::TransBits},
    {L"HalfClock", &CCameraConfig::HalfClock},
    {L"VGA", &CCameraConfig::VGA},
    {L"Shutter", &CCameraConfig::Shutter},
    {L"Gain", &CCameraConfig::Gain},
    {L"AGC", &CCameraConfig::AGC},
    {L"AEC", &CCameraConfig::AEC},
    {L"Awb", &CCameraConfig::Awb},
    {L"MirrorH", &CCameraConfig::MirrorH},
    {L"MirrorV", &CCameraConfig::MirrorV},
    {L"Colorful", &CCameraConfig::Colorful},
    {L"ColorCorrection", &CCameraConfig::ColorCorrection},
    {L"Red", &CCameraConfig::Red},
    {L"Green", &CCameraConfig::Green},
    {L"Blue", &CCameraConfig::Blue},
    {L"Saturation", &CCameraConfig::Saturation},
    {L"Brightness", &CCameraConfig::Brightness},
    {L"Contrast", &CCameraConfig::Contrast},
    {L"Hue", &CCameraConfig::Hue},
    {L"Sharpness", &CCameraConfig::Sharpness},
    {L"Gamma", &CCameraConfig::Gamma},
    {L"GammaEnabled", &CCameraConfig::GammaEnabled},
    {L"BayerDecode", &CCameraConfig::BayerDecode},
    {L"EnablePreview", &CCameraConfig::EnablePreview},
    {L"SericalNum", &CCameraConfig::SericalNum},
    {L"DotFilterThreshold", &CCameraConfig::DotFilterThreshold},
    {L"DotFilterEnabled", &CCameraConfig::DotFilterEnabled},
};

// Keeps the dot filter threshold within 1 to 255: 0 and negative values become 1, 300 becomes 255,
// and 15 passes unchanged.
int LimitThreshold(int value) {
  if (value <= 0) return 1;
  if (value > 255) return 255;
  return value;
}

// Leaves an empty string when the conversion fails. A GUID in braces takes 38 characters and a
// terminator, so 64 leaves room to spare.
void GuidText(const GUID& guid, wchar_t out[64]) {
  if (StringFromGUID2(guid, out, 64) == 0) out[0] = 0;
}

// Returns false for null, for text of 64 characters or more, and for text that CLSIDFromString
// rejects. The length is tested before the copy because the local buffer has no room for more than
// 63 characters and the terminator.
bool ParseGuid(const wchar_t* text, GUID* out) {
  if (text == nullptr) return false;
  wchar_t copy[64];
  if (std::wcslen(text) >= 64) return false;
  std::wcscpy(copy, text);
  return CLSIDFromString(copy, out) == NOERROR;
}

// Walks the subkeys of "Effect", creating that key if it is absent. For each subkey it looks up
// the stored GUID among the factory's bridges, creates an instance from a match and adds it to the
// camera. An entry with an unreadable GUID, an unknown effect or a failed creation is skipped, and
// the walk goes on.
void LoadEffects(CVelCamera* camera, HKEY cameraKey) {
  HKEY effects = nullptr;
  if (RegCreateKeyExW(cameraKey, L"Effect", 0, nullptr, 0, KEY_READ, nullptr, &effects, nullptr) != ERROR_SUCCESS)
    return;
  for (DWORD index = 0;; ++index) {
    wchar_t name[257];
    // Has to be set anew on each turn, because RegEnumKeyExW overwrites it with the length of the
    // name it found. A key name has at most 255 characters, so 257 is enough.
    DWORD length = 257;
    if (RegEnumKeyExW(effects, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY entryKey = nullptr;
    if (RegOpenKeyExW(effects, name, 0, KEY_READ, &entryKey) != ERROR_SUCCESS) continue;
    CWinRegistry entry(entryKey, nullptr, 0, 0);
    entry.m_hKey = entryKey;  // borrowed; released below
    wchar_t* guidText = entry.QueryString(L"GUID");
    GUID guid;
    if (ParseGuid(guidText, &guid)) {
      // Stands in when the entry has no "Threshold" value; SaveEffects falls back to the same
      // number.
      int threshold = 500;
      entry.QueryDword(L"Threshold", &threshold);
      Quadrel::CEffectFactory* factory = g_pEffectFactory;
      for (int i = 0; factory != nullptr && i < factory->m_nCount; ++i) {
        Quadrel::CEffectBridge* bridge = factory->GetEffect(i);
        if (bridge == nullptr || !IsEqualGUID(bridge->m_guid, guid)) continue;
        Quadrel::CEffect* instance = nullptr;
        if (bridge->CreateInstance(&instance) != 1 || instance == nullptr) continue;
        instance->LoadSettings(entryKey);
        // Comes after LoadSettings, so the threshold stored beside the GUID is the last one
        // applied.
        instance->SetThreshold(threshold);
        camera->AddEffect(instance, bridge);
      }
    }
    delete[] guidText;
    // The wrapper lets go of the handle before it is closed here, so it no longer refers to a
    // closed key when it goes out of scope.
    entry.m_hKey = nullptr;
    RegCloseKey(entryKey);
  }
  RegCloseKey(effects);
}

// Restores the camera's pattern from the GUID in "Pattern". An all-zero GUID is what SavePattern
// writes when no pattern is set, so it is treated as "none" and no bridge is looked up. The subkey
// is opened for writing too, and SetPattern receives it while it is still open.
void LoadPattern(CVelCamera* camera, HKEY cameraKey) {
  HKEY patternKey = nullptr;
  if (RegCreateKeyExW(cameraKey, L"Pattern", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &patternKey, nullptr) !=
      ERROR_SUCCESS)
    return;
  CWinRegistry pattern(patternKey, nullptr, 0, 0);
  pattern.m_hKey = patternKey;
  wchar_t* guidText = pattern.QueryString(L"GUID");
  GUID guid;
  if (ParseGuid(guidText, &guid) && !IsEqualGUID(guid, GUID{})) {
    Quadrel::CPatternFactory* factory = g_pPatternFactory;
    for (int i = 0; factory != nullptr && i < factory->m_nCount; ++i) {
      Quadrel::CPatternBridge* bridge = factory->GetPattern(i);
      if (bridge != nullptr && IsEqualGUID(bridge->m_guid, guid)) camera->SetPattern(bridge, patternKey);
    }
  }
  delete[] guidText;
  pattern.m_hKey = nullptr;
  RegCloseKey(patternKey);
}

// Makes the "Effect" subkeys mirror the camera's effect chain. Names that are not a position in
// the chain are deleted first, then each effect is written under its position. With a chain of
// two, "0" and "1" stay and are rewritten, while "2" or "abc" is removed.
void SaveEffects(CVelCamera* camera, HKEY cameraKey) {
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
    if (RegEnumKeyExW(effects, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    wchar_t* end = nullptr;
    const long position = std::wcstol(name, &end, 10);
    // The whole name has to be a number within the chain: the test on end rejects both an empty
    // parse and trailing characters such as "1x".
    if (end != name && *end == 0 && position >= 0 && position < count) {
      ++index;
      continue;
    }
    // A key that cannot be deleted is stepped over. Without that the walk would meet it again at
    // the same index and never end.
    if (!DeleteRegistryTree(effects, name)) {
      ++index;
      continue;
    }
    index = 0;
  }
  for (int i = 0; i < count; ++i) {
    CVelEffectEntry* entry = camera->GetEffect(i);
    if (entry == nullptr || entry->instance == nullptr) continue;
    int threshold = 500;
    // An effect that cannot report its threshold is saved with the default, whatever the failed
    // call left in the variable.
    if (FAILED(entry->instance->GetThreshold(&threshold))) threshold = 500;
    wchar_t name[16];
    std::swprintf(name, 16, L"%d", i);
    HKEY entryKey = nullptr;
    if (RegCreateKeyExW(effects, name, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &entryKey, nullptr) !=
        ERROR_SUCCESS)
      continue;
    CWinRegistry writer(entryKey, nullptr, 1, 0);
    writer.m_hKey = entryKey;
    writer.SetDword(L"Threshold", static_cast<DWORD>(threshold));
    wchar_t guid[64] = {};
    // The bridge's GUID is preferred because LoadEffects compares the stored text with bridge
    // GUIDs; an effect without a bridge is asked for its own.
    if (entry->bridge != nullptr) GuidText(entry->bridge->m_guid, guid);
    else {
      GUID id = GUID{};
      entry->instance->GetGUID(&id);
      GuidText(id, guid);
    }
    writer.SetString(L"GUID", guid);
    entry->instance->SaveSettings(entryKey);
    writer.m_hKey = nullptr;
    RegCloseKey(entryKey);
  }
  RegCloseKey(effects);
}

// Writes the GUID even when the camera has no pattern, as all zeros, so that an earlier choice
// does not come back at the next load.
void SavePattern(CVelCamera* camera, HKEY cameraKey) {
  HKEY patternKey = nullptr;
  if (RegCreateKeyExW(cameraKey, L"Pattern", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &patternKey, nullptr) !=
      ERROR_SUCCESS)
    return;
  CWinRegistry writer(patternKey, nullptr, 1, 0);
  writer.m_hKey = patternKey;
  Quadrel::CPatternBridge* bridge = camera->GetPatternBridge();
  wchar_t guid[64] = {};
  GuidText(bridge != nullptr ? bridge->m_guid : GUID{}, guid);
  writer.SetString(L"GUID", guid);
  Quadrel::CPattern* pattern = camera->GetPatternInstance();
  if (pattern != nullptr) pattern->SaveSettings(patternKey);
  writer.m_hKey = nullptr;
  RegCloseKey(patternKey);
}

}  // namespace

// Builds the key path as the name, a hyphen and the index, so two cameras of the same name stay
// apart: index 0 ends in "-0", index 1 in "-1". It returns false for a null or empty name, a
// negative index or a buffer too small for the path and its terminator, and then leaves the buffer
// untouched.
bool MakeCameraKeyPath(const wchar_t* name, int index, wchar_t* out, size_t count) {
  if (name == nullptr || name[0] == 0 || index < 0 || out == nullptr || count == 0) return false;
  // A backslash in a friendly name would make nested keys.
  const std::wstring safe = camcore::SafeNameForPath(name);
  std::wstring path = LENSMARK_REGISTRY_KEY L"\\Cameras\\" + safe + L"-" + std::to_wstring(index);
  if (path.size() + 1 > count) return false;
  std::wcscpy(out, path.c_str());
  return true;
}

// These values remain in force when Load finds nothing stored, apart from the dot filter pair,
// which Load may preset for one camera model.
CCameraConfig::CCameraConfig()
    : m_bLoaded(0), ImageX(0), ImageY(0), ImageW(0), ImageH(0), SubSample(0), Trigger(0), SaveTrigger(0),
      Timeout(3000), SyncH(1), SyncV(1), DoubleTrans(1), TransBits(0), HalfClock(0), VGA(0), Awb(0), MirrorH(0),
      MirrorV(0), Colorful(1), ColorCorrection(1), Red(128), Green(128), Blue(128), Saturation(0), Brightness(0),
      Contrast(0), Hue(0), Sharpness(0), Gamma(120), GammaEnabled(0), Shutter(0), Gain(0), AGC(0), AEC(0),
      EnablePreview(1), BayerDecode(0), DotFilterThreshold(15), DotFilterEnabled(0), SericalNum(0) {}

CCameraConfig::~CCameraConfig() = default;

int CCameraConfig::Load(CVelCamera* camera, int index) {
  wchar_t path[512];
  // MakeCameraKeyPath also rejects a null name, which is why the comparison below can use the name
  // without a test of its own.
  if (camera == nullptr || !MakeCameraKeyPath(camera->m_pszName, index, path, 512)) return 0;
  // This model's own dot filter defaults are set before the registry is read, so they hold even
  // when Load returns 0 and stored values can still replace them.
  if (std::wcscmp(camera->m_pszName, L"Mirel Q103") == 0) {
    DotFilterThreshold = 1;
    DotFilterEnabled = 1;
  }
  CWinRegistry key(HKEY_CURRENT_USER, path, 0, 1);
  if (key.GetKey() == nullptr) return 0;
  // ImageX, the first row of the table, doubles as the sign that settings were saved. Without it
  // Load stops before effects and patterns and m_bLoaded is not set. The loop below therefore
  // starts at 1.
  if (!key.QueryDword(L"ImageX", &ImageX)) return 0;
  m_bLoaded = 1;
  for (size_t i = 1; i < sizeof(kFields) / sizeof(kFields[0]); ++i) key.QueryDword(kFields[i].name, &(this->*kFields[i].field));
  DotFilterThreshold = LimitThreshold(DotFilterThreshold);
  LoadEffects(camera, key.GetKey());
  LoadPattern(camera, key.GetKey());
  return 1;
}

int CCameraConfig::Save(CVelCamera* camera, int index) {
  wchar_t path[512];
  if (camera == nullptr || !MakeCameraKeyPath(camera->m_pszName, index, path, 512)) return 0;
  CWinRegistry key(HKEY_CURRENT_USER, path, 1, 1);
  if (key.GetKey() == nullptr) return 0;
  // The limited value is written back to the object as well, so the object and the registry agree
  // after saving.
  DotFilterThreshold = LimitThreshold(DotFilterThreshold);
  for (const NamedField& field : kFields) key.SetDword(field.name, static_cast<DWORD>(this->*field.field));
  SaveEffects(camera, key.GetKey());
  SavePattern(camera, key.GetKey());
  return 1;
}
