// The frame's plug-in registries: loaded from the folders beside the
// program, in the configuration's language, and published while alive.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "CameraConfig.h"
#include "Configuration.h"
#include "ShellPlugIns.h"

#if defined(SHELL_TEST_EFFECT_FILE) && defined(SHELL_TEST_PATTERN_FILE)

namespace {

// A program folder of this process's own, with the imaging library's test
// plug-ins and a file that only carries the extension.
class ShellPlugInsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    dir_ = std::wstring(temp) + L"lensmark-plugins-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    CreateDirectoryW((dir_ + L"\\Effect").c_str(), nullptr);
    CreateDirectoryW((dir_ + L"\\Pattern").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(L"" SHELL_TEST_EFFECT_FILE, (dir_ + L"\\Effect\\two.effect").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(L"" SHELL_TEST_PATTERN_FILE, (dir_ + L"\\Pattern\\one.pattern").c_str(), FALSE));
    HANDLE text = CreateFileW((dir_ + L"\\Effect\\notes.effect").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(text, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(text, "not a plug-in", 13, &written, nullptr);
    CloseHandle(text);
  }
  void TearDown() override {
    for (const wchar_t* file : {L"\\Effect\\two.effect", L"\\Effect\\notes.effect", L"\\Pattern\\one.pattern"})
      DeleteFileW((dir_ + file).c_str());
    RemoveDirectoryW((dir_ + L"\\Effect").c_str());
    RemoveDirectoryW((dir_ + L"\\Pattern").c_str());
    RemoveDirectoryW(dir_.c_str());
  }
  std::wstring dir_;
};

}  // namespace

TEST_F(ShellPlugInsTest, LoadsBothFoldersInTheConfiguredLanguageAndPublishesThem) {
  CConfiguration config;
  // A trailing backslash of the program folder is not doubled.
  const std::wstring programDir = dir_ + L"\\";
  config.m_pszProgramDir = new wchar_t[programDir.size() + 1];
  wcscpy(config.m_pszProgramDir, programDir.c_str());
  config.m_nLanguage = 1041;
  {
    CShellPlugIns plugIns;
    EXPECT_EQ(g_pEffectFactory, &plugIns.Effects());
    EXPECT_EQ(g_pPatternFactory, &plugIns.Patterns());
    plugIns.Load(&config);
    EXPECT_EQ(plugIns.Effects().m_nLanguage, 1041);
    EXPECT_EQ(plugIns.Effects().m_pszFolder, dir_ + L"\\Effect\\");
    EXPECT_EQ(plugIns.Effects().m_nCount, 2);  // both effects of the one real file
    ASSERT_EQ(plugIns.Effects().m_plugIns.size(), 1u);
    EXPECT_EQ(plugIns.Patterns().m_pszFolder, dir_ + L"\\Pattern\\");
    EXPECT_EQ(plugIns.Patterns().m_nCount, 1);
    EXPECT_NE(plugIns.Patterns().GetPattern(0), nullptr);
  }
  EXPECT_EQ(g_pEffectFactory, nullptr);
  EXPECT_EQ(g_pPatternFactory, nullptr);
}

TEST_F(ShellPlugInsTest, MissingFoldersOrConfigurationLoadNothing) {
  CShellPlugIns plugIns;
  plugIns.Load(nullptr);
  EXPECT_EQ(plugIns.Effects().m_nCount, 0);
  plugIns.Load((dir_ + L"\\nowhere").c_str(), 1033);
  EXPECT_EQ(plugIns.Effects().m_nCount, 0);
  EXPECT_EQ(plugIns.Patterns().m_nCount, 0);
}

#endif
