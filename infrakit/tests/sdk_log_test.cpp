/*
 * Checks the log an SDK writes to disk: how a policy opens the file, how the size limit restarts
 * it, and how a failure becomes a log line and a stored message. Opening, writing and closing pass
 * no handle around, so the tests share one current log and each must close it and restore the
 * limit before the next. Expected text is compared with the file's bytes while the log is still
 * open, so a write has to reach the file without waiting for the close.
 */
#include "Vedov/SdkLog.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"
#include "log_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace Corvane {
namespace Vedov {
namespace {

// Binary mode keeps line ends as they were written. A file that cannot be opened reads as empty
// text.
std::string slurp(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A name prefix with no slash at its end: with process 42, "limit.log" becomes
// "sdk_log_42_limit.log" in the working directory. The process number keeps parallel runs apart.
std::string folder() { return "sdk_log_" + std::to_string(getCurrectProcessID()) + "_"; }

// Each SDK's policy: the banner's title and whether a run keeps the lines of
// the runs before it.
TEST(SdkLogTest, PoliciesNameTheFileTitleTheBannerAndAppendOrTruncate)
{
    struct Case {
        SdkLogPolicy policy;
        bool keepsEarlierRun;
    } const cases[] = {
        {{"GenIVozApi.log", "GenIVozAPI", false}, false},
        {{"KLGenApi.log", "KLGenAPI", true}, true},
    };
    for (Case const& c : cases) {
        std::string const path = folder() + c.policy.fileName;
        // A leftover file would put old text ahead of the banner under the appending policy.
        std::remove(path.c_str());
        std::string const rule(75, '#');
        // The padding is fixed, so the middle line follows the title's length: 75 characters for
        // KLGenAPI, 77 for GenIVozAPI.
        std::string const banner =
            "\n" + rule + "\n#" + std::string(33, ' ') + c.policy.title + std::string(32, ' ') + "#\n" + rule + "\n";
        ASSERT_TRUE(openSdkLog(folder(), c.policy)) << path;
        EXPECT_EQ(slurp(path), banner);
        EXPECT_TRUE(writeSdkLog("first run\n"));
        // Opened again without a close in between, as a second run would find the file.
        ASSERT_TRUE(openSdkLog(folder(), c.policy));
        EXPECT_EQ(slurp(path), c.keepsEarlierRun ? banner + "first run\n" + banner : banner) << c.policy.fileName;
        closeSdkLogFile();
        EXPECT_FALSE(writeSdkLog("closed\n"));
        std::remove(path.c_str());
    }
    // No folder to write to: no file, and the SDK works on without one.
    EXPECT_FALSE(openSdkLog("", cases[0].policy));
    EXPECT_FALSE(openSdkLog("no such folder/", cases[0].policy));
    EXPECT_FALSE(writeSdkLog("nowhere\n"));
}

TEST(SdkLogTest, FileStartsAgainEmptyAtTheLimit)
{
    std::string const path = folder() + "limit.log";
    ASSERT_TRUE(openSdkLogFile(path, false));
    setSdkLogLimit(16);
    EXPECT_TRUE(writeSdkLog("0123456789abcdef"));
    // The first write filled the file to exactly 16 of 16 bytes, so this one empties it and then
    // goes in whole.
    EXPECT_TRUE(writeSdkLog("after\n"));
    EXPECT_EQ(slurp(path), "after\n");
    setSdkLogLimit(0xA00000);
    closeSdkLogFile();
    std::remove(path.c_str());
}

// A failure's line names the file, the function and the line; its text is
// recorded whole, however long, for the code it leaves.
TEST(SdkLogTest, FailuresLogOneLineAndRecordTheWholeText)
{
    LogLines log;
    std::string const longName(600, 'n');
    // Cleared so that the code checked below can only come from this failure.
    setLastError(0);
    sdkFail(2, 0x10000007, "C:\\src/klgenapi\\Src/GenStream.cpp",
            "bool KLGenApi::CGenStream::getNextBuffer(IGenBuffer**, unsigned int)", 312, "feature(%s) not found\n",
            longName.c_str());
    std::string const message = "feature(" + longName + ") not found\n";
    EXPECT_EQ(getLastError(), 0x10000007);
    EXPECT_EQ(std::string(getErrMsg(0x10000007)), message);
    // The path is cut to its base name, and the signature loses its return type and parameters.
    EXPECT_TRUE(log.contains("GenStream.cpp(KLGenApi::CGenStream::getNextBuffer[312]),  " + message));
}

TEST(SdkLogTest, QualifiedFunctionNames)
{
    // Spaces inside template arguments belong to the name, so cutting at the last space before the
    // parenthesis would not do. A name without parentheses comes back unchanged.
    struct Case {
        char const* signature;
        char const* name;
    } const cases[] = {
        {"bool Corvane::VQGenTL::CTLInfo::getMeta(short unsigned int, std::string&, std::string&) const",
         "Corvane::VQGenTL::CTLInfo::getMeta"},
        {"static T* Corvane::Component::TSingletonFactory<Tag, T, Key>::create(const Key&) [with Tag = A; T = B]",
         "Corvane::Component::TSingletonFactory<Tag, T, Key>::create"},
        {"Corvane::Component::IUnknown* Corvane::Component::Detail::CComponentHelper::makeComponentObject(IUnknown*)",
         "Corvane::Component::Detail::CComponentHelper::makeComponentObject"},
        {"KLGenApi::CGenInfo::CGenInfo()", "KLGenApi::CGenInfo::CGenInfo"},
        {"void f()", "f"},
        {"main", "main"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(qualifiedFunctionName(c.signature), c.name) << c.signature;
    EXPECT_STREQ(sourceBaseName("C:\\src/klgenapi\\Src/TLInfo.cpp"), "TLInfo.cpp");
}

}  // namespace
}  // namespace Vedov
}  // namespace Corvane
