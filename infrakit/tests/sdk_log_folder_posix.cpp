// Where an SDK keeps its log when the temporary folder is someone else's
// to fill.
#include "Vedov/SdkLog.h"
#include "Vedov/SystemCall.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvane {
namespace Vedov {
namespace {

namespace fs = std::filesystem;

class SdkDataFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char const* before = std::getenv("TMPDIR");
        m_before = before ? before : "";
        m_temporary = fs::absolute("sdk_folder_" + std::to_string(getCurrectProcessID())).string();
        fs::remove_all(m_temporary);
        fs::create_directory(m_temporary);
        setenv("TMPDIR", m_temporary.c_str(), 1);
        m_own = m_temporary + "/infrakit_tests-" + std::to_string(getuid());
    }
    void TearDown() override
    {
        if (m_before.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", m_before.c_str(), 1);
        fs::remove_all(m_temporary);
    }

    std::string m_before, m_temporary, m_own;
};

TEST_F(SdkDataFolderTest, AFolderOfTheUsersOwnInTheTemporaryFolder)
{
    EXPECT_EQ(sdkDataFolder(), m_own + "/");
    struct stat info;
    ASSERT_EQ(lstat(m_own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Made once, found again.
    EXPECT_EQ(sdkDataFolder(), m_own + "/");
}

// A link or a file where the folder should be, or a folder of another user:
// no folder, so no log, and nothing written through what someone put there.
TEST_F(SdkDataFolderTest, NothingThatSomeoneElsePutThere)
{
    std::string const elsewhere = m_temporary + "/elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, m_own);
    EXPECT_EQ(sdkDataFolder(), "");
    SdkLogPolicy const policy = {"test.log", "TEST", true};
    EXPECT_FALSE(openSdkLog(sdkDataFolder(), policy));
    EXPECT_FALSE(fs::exists(elsewhere + "/test.log"));

    fs::remove(m_own);
    {
        std::FILE* file = std::fopen(m_own.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    EXPECT_EQ(sdkDataFolder(), "");

    if (getuid() == 0) {
        fs::remove(m_own);
        fs::create_directory(m_own);
        ASSERT_EQ(chown(m_own.c_str(), 12345, 12345), 0);
        EXPECT_EQ(sdkDataFolder(), "");
    }

    // No temporary folder to make it in.
    setenv("TMPDIR", (m_temporary + "/missing").c_str(), 1);
    EXPECT_EQ(sdkDataFolder(), "");
}

}  // namespace
}  // namespace Vedov
}  // namespace Corvane
