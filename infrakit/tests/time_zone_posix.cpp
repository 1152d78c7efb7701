#include "Vedov/Time.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

using namespace Corvane::Vedov;

// Run only as a child of the test below, in the zone it chooses.
TEST(TimeZone, DISABLED_ReportOffset)
{
    CTime const epoch(1970, 1, 1, 0, 0, 0);
    CTime back;
    back.breakTime(epoch.makeTime());
    std::printf("offset=%lld roundtrip=%d\n", static_cast<long long>(epoch.makeTime()), back == epoch ? 1 : 0);
}

// The correction comes from the process's own zone: a child process started
// in each zone reports the offset it applies.
TEST(TimeZone, CorrectionFollowsTheProcessZone)
{
    struct Case {
        char const* zone;
        long long offset;
    };
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    for (Case const c : {Case{"UTC0", 0}, Case{"CET-1CEST", -3600}, Case{"EST5EDT", 18000}}) {
        SCOPED_TRACE(c.zone);
        std::string const command = std::string("TZ=") + c.zone + " '" + self +
                                    "' --gtest_also_run_disabled_tests"
                                    " --gtest_filter=TimeZone.DISABLED_ReportOffset 2>&1";
        FILE* const child = popen(command.c_str(), "r");
        ASSERT_NE(child, nullptr);
        std::string output;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, child))
            output += buffer;
        EXPECT_EQ(pclose(child), 0) << output;
        char const expected[] = "offset=";
        std::size_t const at = output.find(expected);
        ASSERT_NE(at, std::string::npos) << output;
        EXPECT_EQ(std::stoll(output.substr(at + sizeof expected - 1)), c.offset);
        EXPECT_NE(output.find("roundtrip=1"), std::string::npos);
    }
}
