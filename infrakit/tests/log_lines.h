/*
 * Replaces the printer with one that discards its input, and attaches a hook that stores each line
 * until the destructor detaches it. The stored lines and their mutex are static, so instances
 * share them, and creating a second one empties what the first has collected. The constructor
 * clears last, which drops lines logged during the setup.
 */
#pragma once

// Collects the lines that the library's built-in log hands to its print
// hooks while a test runs; the console stays quiet meanwhile.

#include "Vedov/Function.h"
#include "Vedov/Mutex.h"
#include "Vedov/PrintLog.h"

#include <string>
#include <vector>

class LogLines {
public:
    explicit LogLines(int level = 6)
    {
        using namespace Corvane::Vedov;
        setLogPrinter(TFunction1<void, char const*>(&LogLines::drop));
        attachPrint(TFunction1<bool, char const*>(&LogLines::record));
        setPrintLogLevel(level);
        clear();
    }
    ~LogLines()
    {
        using namespace Corvane::Vedov;
        detachPrint(TFunction1<bool, char const*>(&LogLines::record));
        setLogPrinter(TFunction1<void, char const*>());
        // The level becomes 3, whatever it was before the constructor ran.
        setPrintLogLevel(3);
    }
    LogLines(LogLines const&) = delete;
    LogLines& operator=(LogLines const&) = delete;

    // Returns a copy made under the lock, so a caller can walk it while other threads go on
    // logging.
    std::vector<std::string> lines() const
    {
        Corvane::Vedov::CMutexGuard guard(mutex());
        return collected();
    }
    // Whether a collected line holds the text.
    bool contains(std::string const& text) const
    {
        for (std::string const& line : lines()) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    void clear()
    {
        Corvane::Vedov::CMutexGuard guard(mutex());
        collected().clear();
    }

private:
    static void drop(char const*) {}
    static bool record(char const* line)
    {
        Corvane::Vedov::CMutexGuard guard(mutex());
        collected().push_back(line);
        return true;
    }
    static std::vector<std::string>& collected()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static Corvane::Vedov::CMutex& mutex()
    {
        static Corvane::Vedov::CMutex lock;
        return lock;
    }
};
