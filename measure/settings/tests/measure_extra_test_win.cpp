// The extra measurement values: the names file beside the program and the
// values under the program's "Extra" key.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure/settings/Configuration.h"
#include "measure/settings/MeasureExtraConfig.h"
#include "registry_test_util_win.h"

using namespace settingstest;

namespace {

// Each test gets a directory of its own process for the names file, while the values go to the one
// LENSMARK_EXTRA_KEY under HKEY_CURRENT_USER. A test starts with neither file nor key, and creates
// what it needs before it calls Load.
class MeasureExtra : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW returns a path that ends in a backslash, so the name is appended directly.
        dir_ = std::wstring(temp) + L"lensmark-extra-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(dir_.c_str(), nullptr);
        DeleteFileW(IniPath().c_str());
        // TearDown leaves the key behind, so values of the previous test are cleared here.
        DeleteTree(LENSMARK_EXTRA_KEY);
    }
    void TearDown() override
    {
        DeleteFileW(IniPath().c_str());
        // RemoveDirectoryW removes only an empty directory, so the names file has to go first.
        RemoveDirectoryW(dir_.c_str());
    }
    std::wstring IniPath() const { return dir_ + L"\\measureextra.ini"; }
    // The names file as the program reads it: 16-bit characters.
    void WriteNames(const std::wstring& text) const
    {
        // CREATE_ALWAYS cuts an existing file to nothing, so a shorter text leaves no tail of the
        // case before it.
        HANDLE file = CreateFileW(IniPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        // The text goes out without a terminator or an added byte-order mark; an empty text gives
        // an empty file.
        WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
        CloseHandle(file);
    }
    // Collects the names in slot order and skips slots without one, so a gap between slots would
    // not show.
    static std::vector<std::wstring> Names(const CMeasureExtraConfig& extra)
    {
        std::vector<std::wstring> names;
        for (const auto& pair : extra.m_Pairs)
            if (pair.m_pszName != nullptr)
                names.push_back(pair.m_pszName);
        return names;
    }
    // Returns -1 when the key cannot be opened, which keeps a missing key apart from an existing
    // one with 0 values.
    static int ValueCount()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, LENSMARK_EXTRA_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return -1;
        DWORD values = 0;
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr);
        RegCloseKey(key);
        return static_cast<int>(values);
    }
    std::wstring dir_;
};

}  // namespace

TEST_F(MeasureExtra, NamesFileForms)
{
    struct Case {
        std::wstring file;
        std::vector<std::wstring> names;
    };
    // 1100 characters are one piece of 1023 and a rest of 77, and the rest comes back as a second
    // name.
    const std::wstring longName(1100, L'n');
    // The byte-order mark stands in a literal of its own because a hex escape runs on over hex
    // digits and would swallow the "Ba" of "Batch". Of the ten names a to j only the first eight
    // are kept.
    const Case cases[] = {
        {L"Batch;Operator", {L"Batch", L"Operator"}},
        // CR LF line ends and a leading byte-order mark leave no empty or
        // marked names behind.
        {L"Batch\r\nOperator\r\n", {L"Batch", L"Operator"}},
        {L"\xFEFF"
         L"Batch,Operator",
         {L"Batch", L"Operator"}},
        {L"a;b;c;d;e;f;g;h;i;j", {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h"}},
        // A name ends after 1023 characters and is kept with its first 255.
        {longName, {std::wstring(255, L'n'), std::wstring(77, L'n')}},
        {L"", {}},
    };
    for (const Case& c : cases) {
        WriteNames(c.file);
        CMeasureExtraConfig extra;
        extra.Load(dir_.c_str());
        EXPECT_EQ(Names(extra), c.names) << c.file.substr(0, 40).c_str();
    }
}

TEST_F(MeasureExtra, ValuesMatchNamesWithoutCase)
{
    WriteNames(L"Batch;Operator;Lens");
    WriteString(LENSMARK_EXTRA_KEY, L"BATCH", L"42");
    WriteString(LENSMARK_EXTRA_KEY, L"operator", L"Ann");
    WriteString(LENSMARK_EXTRA_KEY, L"Unknown", L"x");
    WriteDword(LENSMARK_EXTRA_KEY, L"Lens", 5);  // not a text: ignored
    CMeasureExtraConfig extra;
    extra.Load(dir_.c_str());
    ASSERT_NE(extra.m_Pairs[0].m_pszValue, nullptr);
    EXPECT_STREQ(extra.m_Pairs[0].m_pszValue, L"42");
    ASSERT_NE(extra.m_Pairs[1].m_pszValue, nullptr);
    EXPECT_STREQ(extra.m_Pairs[1].m_pszValue, L"Ann");
    EXPECT_EQ(extra.m_Pairs[2].m_pszValue, nullptr);
    // A name is found even though its pair holds no value; a mere beginning such as "Len" is not.
    EXPECT_EQ(extra.Find(L"lENs"), &extra.m_Pairs[2]);
    EXPECT_EQ(extra.Find(L"Len"), nullptr);
    EXPECT_EQ(extra.Find(L""), nullptr);
    EXPECT_EQ(extra.Find(nullptr), nullptr);
}

// Stored values are reached only through the names, so a value alone fills no pair.
TEST_F(MeasureExtra, WithoutNamesFileNoValueIsRead)
{
    WriteString(LENSMARK_EXTRA_KEY, L"Batch", L"42");
    CMeasureExtraConfig extra;
    extra.Load(dir_.c_str());
    for (const auto& pair : extra.m_Pairs) {
        EXPECT_EQ(pair.m_pszName, nullptr);
        EXPECT_EQ(pair.m_pszValue, nullptr);
    }
}

TEST_F(MeasureExtra, SaveRewritesTheKey)
{
    WriteNames(L"Batch;Operator");
    WriteString(LENSMARK_EXTRA_KEY, L"Stale", L"old");
    CMeasureExtraConfig extra;
    extra.Load(dir_.c_str());
    extra.m_Pairs[0].SetValue(std::wstring(300, L'v').c_str());
    extra.Save();
    // The one value is "Batch": "Stale" belongs to no name and is gone, and "Operator" has no
    // value to write.
    EXPECT_EQ(ValueCount(), 1);
    std::wstring value;
    ASSERT_TRUE(ReadString(LENSMARK_EXTRA_KEY, L"Batch", &value));
    EXPECT_EQ(value, std::wstring(255, L'v'));

    // A second object shows that the cut text comes back from the registry, not from memory.
    CMeasureExtraConfig again;
    again.Load(dir_.c_str());
    ASSERT_NE(again.m_Pairs[0].m_pszValue, nullptr);
    EXPECT_EQ(std::wstring(again.m_Pairs[0].m_pszValue), std::wstring(255, L'v'));

    // With every value cleared the key stays, empty.
    again.m_Pairs[0].ClearValue();
    again.Save();
    EXPECT_EQ(ValueCount(), 0);
}

TEST_F(MeasureExtra, SetTextKeepsOwnStringAndIgnoresNull)
{
    CMeasureExtraConfig::EXTRA_PAIR pair;
    pair.SetValue(L"abc");
    // Setting a pair's own string must leave the pointer as it is; releasing the old text before
    // copying would read freed memory.
    wchar_t* own = pair.m_pszValue;
    pair.SetValue(own);
    EXPECT_EQ(pair.m_pszValue, own);
    pair.SetValue(nullptr);
    EXPECT_STREQ(pair.m_pszValue, L"abc");
}
