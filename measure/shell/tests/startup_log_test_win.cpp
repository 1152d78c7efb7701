// The start-up log: nothing without its variable; with it, a mark a line
// with the time, the working set and the step, and the loaded modules when
// asked, which the start-up report reads back.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "measure/shell/StartupLog.h"

namespace startup_log_test {

namespace {

std::string ReadAll(const wchar_t* path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(StartupLogTest, WritesOnlyWhenAskedAndListsTheModules)
{
    wchar_t folder[MAX_PATH];
    wchar_t path[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    ASSERT_NE(GetTempFileNameW(folder, L"slg", 0, path), 0u);
    DeleteFileW(path);

    SetEnvironmentVariableW(kStartupLogVariable, nullptr);
    StartupMark("unasked");
    EXPECT_EQ(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);

    SetEnvironmentVariableW(kStartupLogVariable, path);
    StartupMark("entry");
    StartupMark("created", true);
    SetEnvironmentVariableW(kStartupLogVariable, nullptr);
    const std::string text = ReadAll(path);
    DeleteFileW(path);

    std::istringstream lines(text);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream first(line);
    std::string word, step;
    double seconds = 0;
    unsigned long long kilobytes = 0;
    first >> word >> seconds >> kilobytes >> step;
    EXPECT_EQ(word, "mark");
    // Wall-clock seconds since 1970: after 2020, and the working set is some.
    EXPECT_GT(seconds, 1.5e9);
    EXPECT_GT(kilobytes, 0u);
    EXPECT_EQ(step, "entry");
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line.rfind("mark ", 0), 0u);
    EXPECT_NE(line.find(" created"), std::string::npos);
    // The test program's own image is among the modules, with a size.
    bool self = false;
    while (std::getline(lines, line)) {
        std::istringstream module(line);
        std::string base, size, name;
        module >> word >> base >> size >> name;
        EXPECT_EQ(word, "module") << line;
        if (name.find("shell_tests") != std::string::npos && std::stoull(size, nullptr, 16) > 0)
            self = true;
    }
    EXPECT_TRUE(self) << text;
}

}  // namespace

}  // namespace startup_log_test
