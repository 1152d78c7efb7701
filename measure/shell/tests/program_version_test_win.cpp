// Lensmark.exe carries a version block from which the About box shows the
// version, with its fixed last part.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "measure/shell/AboutDlg.h"

namespace program_version_test {

namespace {

TEST(ProgramVersionTest, TheProgramShowsItsProductVersion)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program(path);
    program = program.substr(0, program.find_last_of(L'\\') + 1) + L"Lensmark.exe";
    WTL::CFileVersionInfo info;
    ASSERT_TRUE(info.Open(program.c_str()));
    EXPECT_EQ(FormatProductVersion(info), L"3.0.1.4");
}

}  // namespace

}  // namespace program_version_test
