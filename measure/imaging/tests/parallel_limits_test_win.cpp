// The worker pool sizes itself from the processors of the process's
// affinity mask.
#include <gtest/gtest.h>
#include <windows.h>

#include "Quadrel/Parallel.h"
#include "parallel_limits.h"
#include "pool_on_two_processors.h"

// A child limited to two processors before the pool starts: the pool counts
// two, and a job split into many ranges runs on no more than two threads.
TEST(ParallelLimits, PoolTakesTheAffinityMaskOfTheProcess)
{
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    int allowed = 0;
    for (DWORD_PTR m = process; m != 0; m &= m - 1)
        ++allowed;
    if (allowed < 3)
        GTEST_SKIP() << "needs three processors to restrict to two";
    // A fresh process, so that the pool starts under the restricted mask.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DWORD_PTR two = 0;
            for (DWORD_PTR m = process; m != 0 && two == 0; m &= m - 1)
                two = m & (~m + 1);
            DWORD_PTR rest = process & ~two;
            two |= rest & (~rest + 1);
            if (!SetProcessAffinityMask(GetCurrentProcess(), two))
                std::_Exit(3);
            std::_Exit(PoolOnTwoProcessors());
        },
        ::testing::ExitedWithCode(0), "");
}
