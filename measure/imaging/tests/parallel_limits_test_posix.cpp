// The worker pool sizes itself from the processors the process may run on:
// its affinity mask and its control group's CPU quota.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "Quadrel/Parallel.h"
#include "parallel_limits.h"
#include "pool_on_two_processors.h"

namespace {

// A folder of its own for each case, removed at the end.
class TempFolder {
public:
    // mkdtemp fills in the X's of the array it is given, so the name must be a writable local
    // array and not a string literal. If no folder can be made, path_ stays empty, and a case has
    // to check for that before it writes anything.
    TempFolder()
    {
        char name[] = "/tmp/parallel_limits_XXXXXX";
        path_ = mkdtemp(name) ? name : "";
    }
    ~TempFolder()
    {
        // An empty path means that no folder was made, so there is nothing to remove.
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }
    // Creates each parent folder from the outside in, then the file: "a/b/cpu.max" makes a, then
    // a/b, then writes cpu.max. The result of mkdir is not looked at, because an earlier Write to
    // the same case may already have made the folder.
    void Write(const std::string& relative, const std::string& text) const
    {
        std::string folder = path_;
        for (size_t at = relative.find('/'); at != std::string::npos; at = relative.find('/', at + 1))
            mkdir((path_ + "/" + relative.substr(0, at)).c_str(), 0755);
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the limits are read.
        std::ofstream(path_ + "/" + relative) << text << "\n";
    }

private:
    std::string path_;
};

// One simulated machine: the text of the two proc files, the control files of its groups, and the
// processor count they should give. An expected count of 0 means no limit.
struct QuotaCase {
    const char* name;
    const char* cgroup;                                      // /proc/self/cgroup
    const char* mountinfo;                                   // /proc/self/mountinfo, @ for the case's folder
    std::vector<std::pair<const char*, const char*>> files;  // below the folder
    int expected;
};

// Searches from the start after each replacement until no @ is left, so the replacement itself
// must not contain one or the loop would not end.
std::string Replace(std::string text, const std::string& with)
{
    for (size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, with);
    return text;
}

}  // namespace

// Both proc files are passed by path, so every case reads its own folder instead of the groups of
// the machine running the test. A limit is quota divided by period, rounded up: 150000 / 100000 is
// 1.5 and counts as 2.
TEST(ParallelLimits, CgroupQuotaIsTheTightestOfTheGroupAndItsParentsRoundedUp)
{
    const char* v2Mount = "30 25 0:26 / @ rw,nosuid - cgroup2 cgroup2 rw";
    const char* v1Mount = "31 25 0:27 / @ rw - cgroup cgroup rw,cpu,cpuacct";
    // In the nested cases the smaller quotient wins whichever level holds it: 4 above 0.5 gives 1,
    // and 2 above "max" gives 2. The hybrid case compares 5 from v2 with 2.5 from v1 and expects
    // 2.5 rounded up, 3.
    const QuotaCase cases[] = {
        {"v2 one and a half processors", "0::/app", v2Mount, {{"app/cpu.max", "150000 100000"}}, 2},
        {"v2 parent tighter", "0::/a/b", v2Mount, {{"a/cpu.max", "200000 100000"}, {"a/b/cpu.max", "max 100000"}}, 2},
        {"v2 child tighter", "0::/a/b", v2Mount, {{"a/cpu.max", "400000 100000"}, {"a/b/cpu.max", "50000 100000"}}, 1},
        {"v2 no quota", "0::/app", v2Mount, {{"app/cpu.max", "max 100000"}}, 0},
        {"v2 group outside the mounted part",
         "0::/elsewhere",
         "30 25 0:26 /mine @ rw - cgroup2 cgroup2 rw",
         {{"cpu.max", "100000 100000"}},
         0},
        {"v2 mounted part of the hierarchy",
         "0::/mine/app",
         "30 25 0:26 /mine @ rw - cgroup2 cgroup2 rw",
         {{"app/cpu.max", "300000 100000"}},
         3},
        {"v1 quota",
         "4:memory:/x\n3:cpu,cpuacct:/job",
         v1Mount,
         {{"job/cpu.cfs_quota_us", "600000"}, {"job/cpu.cfs_period_us", "100000"}},
         6},
        {"v1 unlimited",
         "3:cpu,cpuacct:/job",
         v1Mount,
         {{"job/cpu.cfs_quota_us", "-1"}, {"job/cpu.cfs_period_us", "100000"}},
         0},
        {"v1 hierarchy without the cpu controller",
         "3:cpu,cpuacct:/job",
         "31 25 0:27 / @ rw - cgroup cgroup rw,memory",
         {{"job/cpu.cfs_quota_us", "100000"}, {"job/cpu.cfs_period_us", "100000"}},
         0},
        {"hybrid: the tighter of both",
         "0::/u\n3:cpu:/job",
         "30 25 0:26 / @/unified rw - cgroup2 cgroup2 rw\n31 25 0:27 / @/cpu rw - cgroup cgroup rw,cpu",
         {{"unified/u/cpu.max", "500000 100000"},
          {"cpu/job/cpu.cfs_quota_us", "250000"},
          {"cpu/job/cpu.cfs_period_us", "100000"}},
         3},
        {"garbage", "not a cgroup line", v2Mount, {{"cpu.max", "a b"}}, 0},
    };
    for (const QuotaCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ASSERT_FALSE(folder.path().empty());
        folder.Write("proc/cgroup", c.cgroup);
        // The mount points must lead into the fs folder, where the control files are written next.
        folder.Write("proc/mountinfo", Replace(c.mountinfo, folder.path() + "/fs"));
        for (const auto& [file, text] : c.files)
            folder.Write(std::string("fs/") + file, text);
        EXPECT_EQ(Quadrel::detail::CgroupCpuLimit(folder.path() + "/proc/mountinfo", folder.path() + "/proc/cgroup"),
                  c.expected);
    }
    // Files that cannot be opened count as no limit.
    EXPECT_EQ(Quadrel::detail::CgroupCpuLimit("/nonexistent/mountinfo", "/nonexistent/cgroup"), 0);
}

// A child limited to two processors before the pool starts: the pool counts
// two, and a job split into many ranges runs on no more than two threads.
TEST(ParallelLimits, PoolTakesTheAffinityMaskOfTheProcess)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // With only two processors allowed, the restriction below would change nothing and the test
    // could pass without the mask being read.
    if (CPU_COUNT(&allowed) < 3)
        GTEST_SKIP() << "needs three processors to restrict to two";
    // A fresh process, so that the pool starts under the restricted mask.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit code tells what went wrong: 3 when the mask could not be set, otherwise the
    // result of PoolOnTwoProcessors, where 0 is success.
    EXPECT_EXIT(
        {
            cpu_set_t two;
            CPU_ZERO(&two);
            for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
                if (CPU_ISSET(cpu, &allowed)) {
                    // Takes the two lowest processors of the current mask, since processors 0 and
                    // 1 need not be in it: a mask of 2, 5 and 7 becomes 2 and 5.
                    CPU_SET(cpu, &two);
                    ++taken;
                }
            if (sched_setaffinity(0, sizeof two, &two) != 0)
                std::_Exit(3);
            std::_Exit(PoolOnTwoProcessors());
        },
        ::testing::ExitedWithCode(0), "");
}
