// Ends the test program when a test runs far past anything it needs, or
// when the program does not end after its last test, and says which. A
// dead-locked stop then fails the run with a name instead of stalling it.
// The end is TerminateProcess: a hung test may hold locks (the loader's, the
// C runtime's) that an orderly ExitProcess would wait for in turn.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr DWORD kTestLimitMs = 300000;
constexpr DWORD kExitLimitMs = 120000;

class CHangWatchdog : public ::testing::EmptyTestEventListener {
public:
    CHangWatchdog()
        : m_armed(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          m_disarmed(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
        CloseHandle(CreateThread(nullptr, 0, &CHangWatchdog::Watch, this, 0, nullptr));
    }

    void OnTestStart(const ::testing::TestInfo& info) override
    {
        Arm(std::string(info.test_suite_name()) + "." + info.name(), kTestLimitMs);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { SetEvent(m_disarmed); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { Arm("the program's exit", kExitLimitMs); }

private:
    void Arm(std::string what, DWORD limit)
    {
        m_what = std::move(what);
        m_limit = limit;
        SetEvent(m_armed);
    }

    static DWORD WINAPI Watch(void* self)
    {
        auto* dog = static_cast<CHangWatchdog*>(self);
        for (;;) {
            WaitForSingleObject(dog->m_armed, INFINITE);
            if (WaitForSingleObject(dog->m_disarmed, dog->m_limit) == WAIT_TIMEOUT) {
                std::fprintf(stderr, "watchdog: %s hung, the program ends\n", dog->m_what.c_str());
                std::fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 3);
            }
        }
    }

    HANDLE m_armed;
    HANDLE m_disarmed;
    std::string m_what;
    DWORD m_limit = 0;
};

const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CHangWatchdog);
    return true;
}();

}  // namespace
