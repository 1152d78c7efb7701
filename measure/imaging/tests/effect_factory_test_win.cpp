// The plug-in loaders against real plug-in files: velcam and small C
// plug-ins whose tables of virtual functions are laid out by hand.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Quadrel/EffectFactory.h"
#include "Quadrel/Image.h"

namespace {

std::wstring W(const char* s) { return std::wstring(s, s + std::strlen(s)); }

const std::wstring kVelcam = W(VELCAM_PLUGIN_FILE);
const std::wstring kTestPlugIns = W(TEST_PLUGIN_DIR) + L"\\";

struct Placed {
    std::wstring source;  // built file
    std::wstring name;    // name in the folder
};

// A fresh plug-in folder holding the given files under the given names.
std::wstring MakeFolder(const std::wstring& name, const std::vector<Placed>& files)
{
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    std::wstring root = std::wstring(cwd) + L"\\plugin_folders";
    CreateDirectoryW(root.c_str(), nullptr);
    std::wstring folder = root + L"\\" + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                std::wstring old = folder + L"\\" + found.cFileName;
                SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_ARCHIVE);
                DeleteFileW(old.c_str());
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    for (const Placed& f : files) {
        std::wstring target = folder + L"\\" + f.name;
        if (f.source.empty()) {  // not a library at all
            HANDLE h =
                CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, nullptr);
            DWORD written = 0;
            WriteFile(h, "not a library", 13, &written, nullptr);
            CloseHandle(h);
        } else {
            EXPECT_TRUE(CopyFileW(f.source.c_str(), target.c_str(), FALSE)) << "copy " << f.name.size();
        }
    }
    return folder;  // without the trailing backslash: the loader adds it
}

int Counter(HMODULE module, const char* name)
{
    auto f = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return f != nullptr ? f() : -1;
}

std::vector<std::wstring> Names(const Quadrel::CEffectFactory& factory)
{
    std::vector<std::wstring> names;
    for (int i = 0; i < factory.m_nCount; ++i)
        names.push_back(factory.GetEffect(i)->m_pszName);
    return names;
}

Quadrel::CEffectBridge* Find(const Quadrel::CEffectFactory& f, const GUID& guid)
{
    for (int i = 0; i < f.m_nCount; ++i) {
        if (IsEqualGUID(f.GetEffect(i)->m_guid, guid))
            return f.GetEffect(i);
    }
    return nullptr;
}

const GUID kThresholdGuid = {0x598C0611, 0xD19E, 0x4E0B, {0xB1, 0xA4, 0x44, 0x54, 0xAC, 0x88, 0x48, 0xB2}};
const GUID kSplitterGuid = {0x749B109D, 0xD961, 0x415A, {0xA7, 0x7B, 0x32, 0x3C, 0x08, 0xC5, 0xCB, 0x83}};
const GUID kCCopyGuid = {0x1C0FFEE0, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
const GUID kCRefusesGuid = {0x1C0FFEE0, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

TEST(EffectFactoryTest, ListsBothPlugInsByNameAndGuidInBothLanguages)
{
    std::wstring folder =
        MakeFolder(L"Both", {{kVelcam, L"velcam.effect"}, {kTestPlugIns + L"test_effect.effect", L"ctest.effect"}});
    struct Case {
        int language;
        const wchar_t* splitter;
        const wchar_t* cCopy;
    };
    const Case cases[] = {{1033, L"rgb Splitter", L"C Copy"},
                          {2052, L"\u5206\u79bb RGB", L"C \u590d\u5236"},
                          {1041, L"rgb Splitter", L"C Copy"}};
    for (const Case& c : cases) {
        Quadrel::CEffectFactory factory;
        factory.m_nLanguage = c.language;
        EXPECT_EQ(factory.LoadFolder(folder.c_str()), 0);
        ASSERT_EQ(factory.m_nCount, 8) << c.language;
        ASSERT_EQ(factory.m_plugIns.size(), 2u);
        EXPECT_EQ(factory.m_pszFolder, folder + L"\\");
        ASSERT_NE(Find(factory, kSplitterGuid), nullptr);
        EXPECT_EQ(Find(factory, kSplitterGuid)->m_pszName, c.splitter);
        EXPECT_EQ(Find(factory, kCCopyGuid)->m_pszName, c.cCopy);
        // Indexes run over the files in load order.
        int index = 0;
        for (Quadrel::CPlugIn* plugIn : factory.m_plugIns) {
            for (Quadrel::CEffectBridge* bridge : plugIn->m_bridges) {
                EXPECT_EQ(factory.GetEffect(index++), bridge);
                EXPECT_EQ(bridge->m_pPlugIn, plugIn);
            }
        }
        EXPECT_EQ(factory.GetEffect(8), nullptr);
        EXPECT_EQ(factory.GetEffect(-1), nullptr);
    }
}

TEST(EffectFactoryTest, TakesOnlyWorkingEffectFiles)
{
    const std::wstring c = kTestPlugIns + L"test_effect.effect";
    std::wstring folder = MakeFolder(L"Names", {{c, L"upper.EFFECT"},
                                                {c, L"mixed.Effect"},
                                                {c, L"plural.effects"},
                                                {c, L"backup.effect.bak"},
                                                {c, L".effect"},
                                                {L"", L"junk.effect"},
                                                {kTestPlugIns + L"test_effect_noclose.effect", L"noclose.effect"},
                                                {kTestPlugIns + L"test_effect_empty.effect", L"empty.effect"}});
    Quadrel::CEffectFactory factory;
    factory.LoadFolder(folder.c_str());
    ASSERT_EQ(factory.m_plugIns.size(), 2u);
    EXPECT_EQ(factory.m_nCount, 4);
    std::vector<std::wstring> files;
    for (Quadrel::CPlugIn* p : factory.m_plugIns)
        files.push_back(p->m_pszPath.substr(folder.size() + 1));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::wstring>{L"mixed.Effect", L"upper.EFFECT"}));

    // Each failure on its own: 0, nothing kept.
    for (const wchar_t* name : {L"junk.effect", L"noclose.effect", L"empty.effect", L"missing.effect"}) {
        EXPECT_EQ(factory.LoadPlugIn(folder + L"\\" + name), 0);
    }
    EXPECT_EQ(factory.m_plugIns.size(), 2u);
    EXPECT_EQ(factory.m_nCount, 4);
}

TEST(EffectFactoryTest, SecondLoadReplacesTheFirst)
{
    std::wstring first = MakeFolder(L"First", {{kVelcam, L"velcam.effect"}});
    std::wstring second = MakeFolder(L"Second", {{kTestPlugIns + L"test_effect.effect", L"c.effect"}});
    Quadrel::CEffectFactory factory;
    factory.LoadFolder(first.c_str());
    EXPECT_EQ(factory.m_nCount, 6);
    factory.LoadFolder((second + L"\\").c_str());
    EXPECT_EQ(factory.m_nCount, 2);
    EXPECT_EQ(Names(factory), (std::vector<std::wstring>{L"C Copy", L"C Refuses"}));
    EXPECT_EQ(factory.m_pszFolder, second + L"\\");
    factory.LoadFolder(nullptr);
    EXPECT_EQ(factory.m_nCount, 2);
    factory.UnloadAll();
    EXPECT_EQ(factory.m_nCount, 0);
    EXPECT_EQ(factory.GetEffect(0), nullptr);
}

// The way a camera keeps an effect in its configuration: GUID and
// "Threshold" under the entry's key, the effect's own values beside them.
void SaveEntry(HKEY key, Quadrel::CEffectBridge* bridge, Quadrel::CEffect* effect)
{
    wchar_t guid[64];
    StringFromGUID2(bridge->m_guid, guid, 64);
    RegSetValueExW(key, L"GUID", 0, REG_SZ, reinterpret_cast<const BYTE*>(guid),
                   static_cast<DWORD>((wcslen(guid) + 1) * sizeof(wchar_t)));
    int threshold = 0;
    ASSERT_EQ(effect->GetThreshold(&threshold), S_OK);
    DWORD value = static_cast<DWORD>(threshold);
    RegSetValueExW(key, L"Threshold", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    EXPECT_EQ(effect->SaveSettings(key), S_OK);
}

Quadrel::CEffect* RestoreEntry(HKEY key, const Quadrel::CEffectFactory& factory, Quadrel::CEffectBridge** bridgeOut)
{
    wchar_t text[64] = {};
    DWORD size = sizeof text;
    RegQueryValueExW(key, L"GUID", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    GUID guid;
    if (CLSIDFromString(text, &guid) != S_OK)
        return nullptr;
    DWORD threshold = 500;
    size = sizeof threshold;
    RegQueryValueExW(key, L"Threshold", nullptr, nullptr, reinterpret_cast<BYTE*>(&threshold), &size);
    Quadrel::CEffectBridge* bridge = Find(factory, guid);
    Quadrel::CEffect* effect = nullptr;
    if (bridge == nullptr || !bridge->CreateInstance(&effect))
        return nullptr;
    effect->LoadSettings(key);
    effect->SetThreshold(static_cast<int>(threshold));
    *bridgeOut = bridge;
    return effect;
}

TEST(EffectFactoryTest, CreatesRunsSavesRestoresAndCloses)
{
    std::wstring folder =
        MakeFolder(L"Run", {{kVelcam, L"velcam.effect"}, {kTestPlugIns + L"test_effect.effect", L"ctest.effect"}});
    Quadrel::CEffectFactory factory;
    factory.LoadFolder(folder.c_str());
    HKEY root = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\LensmarkTests\\Effect", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &root, nullptr),
              ERROR_SUCCESS);

    Quadrel::CImage frame(5, 2), output(5, 2);
    for (int i = 0; i < 5 * 2 * 4; ++i)
        frame.m_pBits[i] = static_cast<uint8_t>(i % 4 == 3 ? 0 : 140);

    struct Case {
        GUID guid;
        int strength;
        uint8_t red500;
        uint8_t redStrength;
    };
    // Threshold: grey 139 is above the level 128 of strength 500, below the
    // level 153 of 600. The C effect writes the strength's low byte as red.
    const Case cases[] = {{kThresholdGuid, 600, 255, 0}, {kCCopyGuid, 300, 500 & 0xFF, 300 & 0xFF}};
    for (const Case& c : cases) {
        Quadrel::CEffectBridge* bridge = Find(factory, c.guid);
        ASSERT_NE(bridge, nullptr);
        Quadrel::CEffect* effect = nullptr;
        ASSERT_EQ(bridge->CreateInstance(&effect), 1);
        int threshold = 0;
        effect->GetThreshold(&threshold);
        EXPECT_EQ(threshold, 500);
        ASSERT_EQ(effect->Process(&output, &frame, 0, 0), S_OK);
        EXPECT_EQ(output.m_pBits[4 * 4 + 2], c.red500);
        effect->SetThreshold(c.strength);

        HKEY entry = nullptr;
        RegCreateKeyExW(root, L"0", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &entry, nullptr);
        SaveEntry(entry, bridge, effect);
        bridge->DestroyInstance(effect);

        Quadrel::CEffectBridge* restoredBridge = nullptr;
        Quadrel::CEffect* restored = RestoreEntry(entry, factory, &restoredBridge);
        RegCloseKey(entry);
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restoredBridge, bridge);
        restored->GetThreshold(&threshold);
        EXPECT_EQ(threshold, c.strength);
        ASSERT_EQ(restored->Process(&output, &frame, 0, 0), S_OK);
        EXPECT_EQ(output.m_pBits[4 * 4 + 2], c.redStrength);
        restoredBridge->DestroyInstance(restored);
    }
    RegCloseKey(root);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\LensmarkTests");

    // The C plug-in saw both objects uninitialised and closed through its export.
    HMODULE c = Find(factory, kCCopyGuid)->m_pPlugIn->m_hModule;
    EXPECT_EQ(Counter(c, "TestUninitializedCount"), 2);
    EXPECT_EQ(Counter(c, "TestClosedCount"), 2);
    EXPECT_EQ(Counter(c, "TestProcessedCount"), 2);

    // An object whose Initialize fails is closed again and not handed out.
    Quadrel::CEffect* refused = reinterpret_cast<Quadrel::CEffect*>(1);
    EXPECT_EQ(Find(factory, kCRefusesGuid)->CreateInstance(&refused), 0);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(Counter(c, "TestClosedCount"), 3);
    Find(factory, kCRefusesGuid)->DestroyInstance(nullptr);
}

TEST(EffectFactoryTest, VelcamObjectSlots)
{
    std::wstring folder = MakeFolder(L"Slots", {{kVelcam, L"velcam.effect"}});
    Quadrel::CEffectFactory factory;
    factory.LoadFolder(folder.c_str());
    ASSERT_EQ(factory.m_nCount, 6);
    Quadrel::CEffectBridge* bridge = factory.GetEffect(5);
    Quadrel::CEffect* effect = nullptr;
    ASSERT_EQ(bridge->CreateInstance(&effect), 1);
    wchar_t name[8] = {L'x', L'x'};
    EXPECT_EQ(effect->GetName(name, 4, 1033), S_OK);
    EXPECT_STREQ(name, L"Thr");
    EXPECT_EQ(effect->GetName(name, 1, 1033), E_FAIL);
    EXPECT_EQ(effect->GetName(nullptr, 8, 1033), E_FAIL);
    GUID guid;
    EXPECT_EQ(effect->GetGUID(&guid), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, kThresholdGuid));
    EXPECT_EQ(effect->GetGUID(nullptr), E_FAIL);
    EXPECT_EQ(effect->ReservedA(), 1);
    int out = 7;
    EXPECT_EQ(effect->HasOptions(&out), S_OK);
    EXPECT_EQ(out, 0);
    for (int value : {-5, 2000}) {
        EXPECT_EQ(effect->SetThreshold(value), S_OK);
        effect->GetThreshold(&out);
        EXPECT_EQ(out, value);
    }
    bridge->DestroyInstance(effect);

    // The exports straight, as a host written elsewhere would call them.
    HMODULE module = bridge->m_pPlugIn->m_hModule;
    auto getName =
        reinterpret_cast<Quadrel::GetEffectNameProc>(reinterpret_cast<void*>(GetProcAddress(module, "GetEffectName")));
    auto getGuid =
        reinterpret_cast<Quadrel::GetEffectGUIDProc>(reinterpret_cast<void*>(GetProcAddress(module, "GetEffectGUID")));
    auto create =
        reinterpret_cast<Quadrel::CreateEffectProc>(reinterpret_cast<void*>(GetProcAddress(module, "CreateEffect")));
    wchar_t buffer[256] = {L'k', 0};
    EXPECT_EQ(getName(0, buffer, 4, 1033), 1);
    EXPECT_STREQ(buffer, L"Sha");
    buffer[0] = L'k';
    EXPECT_EQ(getName(0, buffer, 1, 1033), 0);
    EXPECT_EQ(buffer[0], L'k');
    EXPECT_EQ(getName(6, buffer, 256, 1033), 0);
    EXPECT_EQ(getName(-1, buffer, 256, 1033), 0);
    EXPECT_EQ(getGuid(6, &guid), 0);
    EXPECT_EQ(getGuid(0, nullptr), 0);
    GUID other = kThresholdGuid;
    other.Data4[7] ^= 1;
    EXPECT_EQ(create(&other), nullptr);
}

TEST(PatternFactoryTest, LoadsCreatesAndCloses)
{
    const std::wstring p = kTestPlugIns + L"test_pattern.pattern";
    std::wstring folder =
        MakeFolder(L"Pattern", {{p, L"dots.PATTERN"},
                                {p, L"dots.pattern2"},
                                {p, L"dots.pat"},
                                {kTestPlugIns + L"test_pattern_noname.pattern", L"noname.pattern"},
                                {kTestPlugIns + L"test_pattern_noclose.pattern", L"noclose.pattern"}});
    Quadrel::CPatternFactory factory;
    factory.LoadFolder(folder.c_str());
    ASSERT_EQ(factory.m_nCount, 1);
    EXPECT_EQ(factory.GetPattern(1), nullptr);
    EXPECT_EQ(factory.GetPattern(-1), nullptr);
    Quadrel::CPatternBridge* bridge = factory.GetPattern(0);
    EXPECT_EQ(bridge->m_pszName, L"C Dots");
    EXPECT_EQ(bridge->m_pszPath, folder + L"\\dots.PATTERN");
    // A file that names no pattern is released but counts as handled.
    EXPECT_EQ(factory.LoadPlugIn(folder + L"\\noname.pattern"), 1);
    EXPECT_EQ(factory.LoadPlugIn(folder + L"\\noclose.pattern"), 0);
    EXPECT_EQ(factory.m_nCount, 1);

    Quadrel::CPattern* pattern = nullptr;
    ASSERT_EQ(bridge->CreateInstance(&pattern), 1);
    Quadrel::CImage frame(4, 4);
    EXPECT_EQ(pattern->Process(&frame, 2, 10, 0), S_OK);
    EXPECT_EQ(pattern->SetMainWindow(nullptr), S_OK);
    EXPECT_EQ(pattern->SaveSettings(nullptr), S_OK);
    bridge->DestroyInstance(pattern);
    EXPECT_EQ(Counter(bridge->m_hModule, "TestClosedCount"), 1);
    EXPECT_EQ(Counter(bridge->m_hModule, "TestDeletedCount"), 1);

    // Without ClosePattern an object is destroyed through its own slot 0.
    const std::wstring noClose = folder + L"\\noclose.pattern";
    Quadrel::CPatternBridge bare(LoadLibraryW(noClose.c_str()), noClose, L"bare", GUID{});
    ASSERT_NE(bare.m_hModule, nullptr);
    ASSERT_EQ(bare.CreateInstance(&pattern), 1);
    bare.DestroyInstance(pattern);
    EXPECT_EQ(Counter(bare.m_hModule, "TestDeletedCount"), 1);
    EXPECT_EQ(Counter(bare.m_hModule, "TestClosedCount"), 0);
}

TEST(PlugInNameTest, Extensions)
{
    struct Case {
        const wchar_t* name;
        bool effect;
    };
    const Case cases[] = {{L"x.effect", true}, {L"x.EFFECT", true},   {L"a.b.Effect", true},
                          {L".effect", false}, {L"x.effects", false}, {L"x.effect.bak", false},
                          {L"effect", false},  {L"x.effec", false},   {L"x.", false}};
    for (const Case& c : cases)
        EXPECT_EQ(Quadrel::HasPlugInExtension(c.name, L"effect"), c.effect);
}

}  // namespace

// Every velcam effect refuses images it cannot process and writes nothing:
// a destination of another size than its source would be written past.
TEST(EffectFactoryTest, VelcamRefusesMissingAndMismatchedImages)
{
    std::wstring folder = MakeFolder(L"Refuses", {{kVelcam, L"velcam.effect"}});
    Quadrel::CEffectFactory factory;
    factory.LoadFolder(folder.c_str());
    ASSERT_EQ(factory.m_nCount, 6);
    Quadrel::CImage small(3, 2), large(9, 7), wide(9, 2), empty;
    for (Quadrel::CImage* image : {&small, &large, &wide})
        std::memset(image->m_pBits, 0x5A, static_cast<size_t>(image->m_nPitch) * image->m_nHeight);
    struct Case {
        const char* name;
        Quadrel::CImage* dst;
        const Quadrel::CImage* src;
        HRESULT expected;
    } cases[] = {
        {"no destination", nullptr, &small, E_POINTER},       {"no source", &large, nullptr, E_POINTER},
        {"empty destination", &empty, &small, E_POINTER},     {"empty source", &large, &empty, E_POINTER},
        {"destination larger", &large, &small, E_INVALIDARG}, {"destination smaller", &small, &large, E_INVALIDARG},
        {"same height, wider", &wide, &small, E_INVALIDARG},
    };
    for (int index = 0; index < 6; ++index) {
        Quadrel::CEffectBridge* bridge = factory.GetEffect(index);
        Quadrel::CEffect* effect = nullptr;
        ASSERT_EQ(bridge->CreateInstance(&effect), 1);
        for (const Case& c : cases) {
            EXPECT_EQ(effect->Process(c.dst, c.src, 0, 0), c.expected) << index << " " << c.name;
            for (Quadrel::CImage* image : {&small, &large, &wide}) {
                const uint8_t* bits = image->m_pBits;
                const size_t bytes = static_cast<size_t>(image->m_nPitch) * image->m_nHeight;
                EXPECT_EQ(std::count(bits, bits + bytes, 0x5A), static_cast<std::ptrdiff_t>(bytes))
                    << index << " " << c.name;
            }
        }
        bridge->DestroyInstance(effect);
    }
}
