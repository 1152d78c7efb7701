// The configuration store against the test prefix's registry.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "measure/settings/Configuration.h"
#include "measure/settings/WinRegistry.h"
#include "registry_test_util_win.h"

using namespace settingstest;

namespace {

const wchar_t kKey[] = LENSMARK_REGISTRY_KEY;
const wchar_t kRun[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// KeepMessage is a plain function without an object, so its log lives at namespace scope; SetUp
// empties it for each test.
std::vector<std::wstring> g_messages;
void KeepMessage(const wchar_t* text) { g_messages.push_back(text); }

// Starts each test without a stored key and with messages caught in g_messages. The key is deleted
// before a test and not after it, so what a test wrote can be read once it has ended.
class ConfigurationStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteTree(kKey);
        SetConfigurationMessageFunction(KeepMessage);
        g_messages.clear();
    }
    // The function set in SetUp is not tied to the fixture object, so it has to be taken out here.
    void TearDown() override { SetConfigurationMessageFunction(nullptr); }
};

// Gives the folder that a load falls back to, or an empty text when Windows cannot name it.
std::wstring PicturesFolder()
{
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &path)))
        result = path;
    CoTaskMemFree(path);
    return result;
}

}  // namespace

// scripts: settings_registry_query reads the key this test leaves behind.
TEST_F(ConfigurationStore, FirstSaveWritesEveryDefault)
{
    CConfiguration config;
    config.Load(nullptr);
    EXPECT_TRUE(g_messages.empty());
    config.Save();
    struct Case {
        const wchar_t* name;
        DWORD value;
    };
    // Checks names and defaults together, since both are read straight from the registry: a
    // renamed value fails as surely as a changed default.
    const Case cases[] = {
        {L"WinX", 0},
        {L"MaxiMized", 0},
        {L"MeasureColor", 0xB4FFFF00},
        {L"RulerColor", 0xFFFF0000},
        {L"RulerPenWeight", 1},
        {L"BackgroundColor", 0xFF000000},
        {L"PenWeight", 1},
        {L"TextWeight", 14},
        {L"MovieFormat", 1},
        {L"Duration", 10},
        {L"ShowMeasureResult", 1},
        {L"AddVideo", 1},
        {L"SnapInterval", 3000},
        {L"AudioInput", 999},
        {L"MaxImageCount", 64},
        {L"RecordTimerCl", 255},
        {L"RecordTimerSize", 36},
        {L"PatMode", 3000},
        {L"GridWeight", 50},
        {L"GridColor", 0xF0808080},
        {L"BlackThreshold", 95},
        {L"UnitAngle", 6},
        {L"CrossText", 1},
        {L"SerialValue", 0},
        {L"CrossShow0", 0},
        {L"CrossX7", 1},
        {L"CrossColor3", 0xBFFF00FF},
        {L"CrossRY7", 25},
        {L"RulerSelect", 0},
    };
    for (const Case& c : cases) {
        // No case expects this number, so a read that fails cannot pass as a match.
        DWORD value = 0x12345678;
        EXPECT_TRUE(ReadDword(kKey, c.name, &value)) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    std::wstring text;
    ASSERT_TRUE(ReadString(kKey, L"MultiPower", &text));
    // These reals are stored as text with eight decimals, while a ruler's scale is stored with
    // six.
    EXPECT_EQ(text, L"1.00000000");
    ASSERT_TRUE(ReadString(kKey, L"RulerLength", &text));
    EXPECT_EQ(text, L"100.00000000");
    EXPECT_FALSE(ReadString(kKey, L"Camera", &text));  // strings only when set
    ASSERT_TRUE(ReadString(kKey, L"ImageDir", &text));
    EXPECT_EQ(text, config.m_pszImageDir);
    // Both subkeys are made even with no recent file and no ruler to put in them.
    EXPECT_TRUE(KeyExists(LENSMARK_REGISTRY_KEY L"\\Recents"));
    EXPECT_TRUE(KeyExists(LENSMARK_REGISTRY_KEY L"\\Rulers"));
    ASSERT_NE(config.m_pszVideoDir, nullptr);
    ASSERT_NE(config.m_pszWorkDir, nullptr);
    // The front of the path differs between machines, so only the fixed part is looked for.
    EXPECT_NE(std::wstring(config.m_pszWorkDir).find(L"\\Sablon\\Lensmark"), std::wstring::npos);
    EXPECT_EQ(std::wstring(config.m_pszFontDir), std::wstring(config.m_pszProgramDir) + L"\\Font");
}

TEST_F(ConfigurationStore, LimitsOnLoad)
{
    struct Case {
        const wchar_t* name;
        DWORD stored;
        int32_t CConfiguration::*field;
        int32_t loaded;
    };
    // Covers both ends: TextWeight 100 is cut to 64 and PenWeight 0 is raised to 1. SnapInterval
    // 0xFFFFFFFF would be -1 as a signed number, yet it must end at the upper limit 60000.
    const Case cases[] = {
        {L"TextWeight", 100, &CConfiguration::m_nTextWeight, 64},
        {L"PenWeight", 0, &CConfiguration::m_nPenWeight, 1},
        {L"UnitAngle", 7, &CConfiguration::m_nUnitAngle, 5},
        {L"Duration", 1, &CConfiguration::m_nDuration, 2},
        {L"MaxImageCount", 3, &CConfiguration::m_nMaxImageCount, 12},
        {L"SnapInterval", 0xFFFFFFFF, &CConfiguration::m_nSnapInterval, 60000},
        {L"PatFrequnce", 9, &CConfiguration::m_nPatFrequnce, 2},
        {L"GridWeight", 2, &CConfiguration::m_nGridWeight, 5},
    };
    for (const Case& c : cases)
        WriteDword(kKey, c.name, c.stored);
    CConfiguration config;
    config.Load(nullptr);
    for (const Case& c : cases)
        EXPECT_EQ(config.*c.field, c.loaded) << c.name;

    DeleteTree(kKey);
    WriteDword(kKey, L"TextWeight", 0);
    // A fresh object is needed: the first one had its m_nUnitAngle loaded as 5, which would hide
    // whether the default 6 stays.
    CConfiguration second;
    second.Load(nullptr);
    EXPECT_EQ(second.m_nTextWeight, 1);
    EXPECT_EQ(second.m_nUnitAngle, 6);  // missing: the default stays
}

TEST_F(ConfigurationStore, RealValuesAndFolders)
{
    // A power of 0 parses as a number but is refused, and abc does not parse; both give the
    // default. 0.25 has an exact binary form, so it can be compared without a tolerance.
    WriteString(kKey, L"MultiPower", L"0");
    WriteString(kKey, L"RulerLength", L"abc");
    WriteString(kKey, L"ReferenceScale", L"0.25");
    WriteString(kKey, L"ImageDir", L"C:\\no\\such\\folder");
    CConfiguration config;
    config.Load(nullptr);
    EXPECT_EQ(config.m_dMultiPower, 1.0);
    EXPECT_EQ(config.m_dRulerLength, 100.0);
    EXPECT_EQ(config.m_dReferenceScale, 0.25);
    EXPECT_EQ(std::wstring(config.m_pszImageDir), PicturesFolder());
}

TEST_F(ConfigurationStore, RealsThatAreNoNumberTakeTheirDefaults)
{
    const std::wstring rulers = std::wstring(kKey) + L"\\Rulers";
    // These texts can parse to something that is not finite: 1e999 is beyond the range of a
    // double. Not-a-number needs a check of its own, since every ordered comparison with it is
    // false and a range test alone can let it through.
    for (const wchar_t* text : {L"nan", L"-nan", L"inf", L"-inf", L"1e999"}) {
        DeleteTree(kKey);
        WriteString(kKey, L"MultiPower", text);
        WriteString(kKey, L"ReferenceScale", text);
        WriteString(kKey, L"RulerLength", text);
        WriteString((rulers + L"\\0").c_str(), L"name", L"Objective 10x");
        WriteString((rulers + L"\\0").c_str(), L"scale", text);
        WriteString((rulers + L"\\0").c_str(), L"length", text);
        CConfiguration config;
        config.Load(nullptr);
        EXPECT_EQ(config.m_dMultiPower, 1.0) << text;
        EXPECT_EQ(config.m_dReferenceScale, 1.0) << text;
        EXPECT_EQ(config.m_dRulerLength, 100.0) << text;
        // A bad number costs the ruler its scale and length but not its place in the list. The
        // assert also guards the access to m_pRulers[0].
        ASSERT_EQ(config.m_nRulerCount, 1) << text;
        EXPECT_EQ(config.m_pRulers[0]->m_dScale, 1.0) << text;
        EXPECT_EQ(config.m_pRulers[0]->m_dLength, 100.0) << text;
    }
}

TEST_F(ConfigurationStore, RecentsAndRulers)
{
    const std::wstring recents = std::wstring(kKey) + L"\\Recents";
    // Of the four recents only slot 3 survives: 32 and x are not taken as slots, and the entry at
    // 4 is empty.
    WriteString(recents.c_str(), L"3", L"C:\\a.bmp");
    WriteString(recents.c_str(), L"32", L"C:\\b.bmp");
    WriteString(recents.c_str(), L"x", L"C:\\c.bmp");
    WriteString(recents.c_str(), L"4", L"");
    const std::wstring rulers = std::wstring(kKey) + L"\\Rulers";
    WriteString((rulers + L"\\0").c_str(), L"name", L"Objective 10x");
    WriteString((rulers + L"\\0").c_str(), L"scale", L"0.5");
    // A negative length gives the default 100.0.
    WriteString((rulers + L"\\0").c_str(), L"length", L"-3");
    WriteDword((rulers + L"\\0").c_str(), L"unit", 1);
    WriteString((rulers + L"\\1").c_str(), L"scale", L"0.5");  // no name
    CConfiguration config;
    config.Load(nullptr);
    int filled = 0;
    for (wchar_t* recent : config.m_pszRecents)
        filled += recent != nullptr;
    EXPECT_EQ(filled, 1);
    ASSERT_NE(config.m_pszRecents[3], nullptr);
    EXPECT_STREQ(config.m_pszRecents[3], L"C:\\a.bmp");
    ASSERT_EQ(config.m_nRulerCount, 1);
    EXPECT_STREQ(config.m_pRulers[0]->m_pszName, L"Objective 10x");
    EXPECT_EQ(config.m_pRulers[0]->m_dScale, 0.5);
    EXPECT_EQ(config.m_pRulers[0]->m_dLength, 100.0);
    EXPECT_EQ(config.m_pRulers[0]->m_nUnit, 1);
    EXPECT_EQ(config.FindRuler(L"Objective 10x"), 0);
    // The search is case-sensitive, unlike CMeasureExtraConfig::Find.
    EXPECT_EQ(config.FindRuler(L"objective 10x"), -1);

    // Saving writes the slots back and removes what is gone.
    config.SetRecent(3, nullptr);
    config.SetRecent(5, L"C:\\d.bmp");
    config.SetRuler(L"Second", 2, 0.1, 5.0);
    // Second moves from index 1 to 0, so its values must land in subkey 0. Subkey 1, which this
    // test wrote without a name, has to be gone after the save.
    config.RemoveRuler(config.m_pRulers[0]);
    config.Save();
    std::wstring text;
    EXPECT_FALSE(ReadString(recents.c_str(), L"3", &text));
    ASSERT_TRUE(ReadString(recents.c_str(), L"5", &text));
    EXPECT_EQ(text, L"C:\\d.bmp");
    ASSERT_TRUE(ReadString((rulers + L"\\0").c_str(), L"name", &text));
    EXPECT_EQ(text, L"Second");
    ASSERT_TRUE(ReadString((rulers + L"\\0").c_str(), L"scale", &text));
    EXPECT_EQ(text, L"0.100000");
    EXPECT_FALSE(KeyExists((rulers + L"\\1").c_str()));
}

TEST_F(ConfigurationStore, RunValueFollowsRunAtStartup)
{
    CConfiguration config;
    config.Load(nullptr);
    config.m_nRunAtStartup = 1;
    config.Save();
    std::wstring command;
    ASSERT_TRUE(ReadString(kRun, L"Lensmark", &command));
    EXPECT_NE(command.find(L" /background"), std::wstring::npos);
    config.m_nRunAtStartup = 0;
    // SetUp deletes only kKey, and kRun lies outside it, so this save also clears the startup
    // entry for later runs.
    config.Save();
    EXPECT_FALSE(ReadString(kRun, L"Lensmark", &command));
}

TEST_F(ConfigurationStore, Setters)
{
    CConfiguration config;
    config.SetCamera(L"A");
    EXPECT_EQ(config.m_pszCamera, nullptr);
    config.SetCamera(L"Voz-0");
    EXPECT_STREQ(config.m_pszCamera, L"Voz-0");
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring file = std::wstring(windows) + L"\\win.ini";
    config.SetImageDir(file.c_str());  // a file path keeps its folder
    EXPECT_EQ(std::wstring(config.m_pszImageDir), windows);
    // A trailing backslash is dropped.
    config.SetImageDir((std::wstring(windows) + L"\\").c_str());
    EXPECT_EQ(std::wstring(config.m_pszImageDir), windows);
    // A refused path leaves the earlier folder in place.
    config.SetImageDir(L"x");
    EXPECT_EQ(std::wstring(config.m_pszImageDir), windows);
    config.SetFont(L"C:\\nothing.ttf");
    EXPECT_EQ(config.m_pszFont, nullptr);
}

TEST(WinRegistryWrapper, DwordOverTextOfAnotherLengthFails)
{
    // No fixture here: the test uses a path of its own and deletes it before and after.
    const wchar_t path[] = L"Software\\Mirel\\LensmarkTests\\Registry";
    DeleteTree(path);
    WriteString(path, L"Value", L"some text");
    // With create 0 the constructor opens nothing, so the calls open the key themselves and it
    // must exist by now.
    CWinRegistry key(HKEY_CURRENT_USER, path, 1, 0);
    EXPECT_EQ(key.SetDword(L"Value", 5), 0);
    std::wstring text;
    ASSERT_TRUE(ReadString(path, L"Value", &text));
    EXPECT_EQ(text, L"some text");
    EXPECT_EQ(key.SetDword(L"Number", 5), 1);
    EXPECT_EQ(key.SetDword(L"Number", 6), 1);
    int value = -1;
    EXPECT_EQ(key.QueryDword(L"Number", &value), 1);
    EXPECT_EQ(value, 6);
    // The -1 shows that a failed query leaves the destination alone.
    value = -1;
    EXPECT_EQ(key.QueryDword(L"Missing", &value), 0);
    EXPECT_EQ(value, -1);
    wchar_t* read = key.QueryString(L"Value");
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read, L"some text");
    delete[] read;
    // A REG_DWORD is not text, so the result is null and nothing needs freeing.
    EXPECT_EQ(key.QueryString(L"Number"), nullptr);
    // QueryString keeps the key open for reading; a fresh object writes.
    CWinRegistry writer(HKEY_CURRENT_USER, path, 1, 0);
    EXPECT_EQ(writer.DeleteValue(L"Value"), 1);
    EXPECT_EQ(writer.QueryString(L"Value"), nullptr);
    DeleteTree(L"Software\\Mirel\\LensmarkTests");
}
