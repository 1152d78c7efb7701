/*
 * Routes the library's log printer into one process-wide list of strings, guarded by a mutex, so a
 * test can search what was logged. The list does not belong to an instance: constructing a second
 * LogCapture empties it, and destroying either one removes the printer for both.
 */
#pragma once

// Collects the log's text while a test runs, from every thread.

#include "Vedov/PrintLog.h"

#include <mutex>
#include <string>
#include <vector>

namespace Corvane {
namespace Vedov {
namespace Testing {

class LogCapture {
public:
    explicit LogCapture(int level)
    {
        clear();
        // Whatever other tests left switched: the library's lines in full,
        // to the printer only.
        setPrintOptions(PrintOptions{});
        for (auto const& words :
             {std::vector<std::string>{"-logmodule", "Unknown", "on"}, std::vector<std::string>{"-logthread", "on"},
              std::vector<std::string>{"-logpath", ""}}) {
            // Elements of an initializer list are const, but the filter is given writable char
            // pointers as in main's argv. `argv` points into `storage`, so both must live until
            // the call returns.
            std::vector<std::string> storage(words);
            std::vector<char*> argv;
            for (std::string& word : storage)
                argv.push_back(&word[0]);
            setLogFilter(static_cast<int>(argv.size()), argv.data());
        }
        setPrintLogLevel(level);
        setLogPrinter(TFunction1<void, char const*>(&record));
    }
    ~LogCapture()
    {
        setLogPrinter(TFunction1<void, char const*>());
        // Goes back to a fixed level 3, not to the level in force before the capture.
        setPrintLogLevel(3);
    }
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    static std::string text()
    {
        std::lock_guard<std::mutex> hold(guard());
        std::string all;
        for (std::string const& piece : pieces())
            all += piece;
        return all;
    }
    static void clear()
    {
        std::lock_guard<std::mutex> hold(guard());
        pieces().clear();
    }

private:
    // Runs on whichever thread is logging. The mutex is not recursive, so nothing done under it
    // may log.
    static void record(char const* text)
    {
        std::lock_guard<std::mutex> hold(guard());
        pieces().emplace_back(text);
    }
    static std::mutex& guard()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& pieces()
    {
        static std::vector<std::string> p;
        return p;
    }
};

}  // namespace Testing
}  // namespace Vedov
}  // namespace Corvane
