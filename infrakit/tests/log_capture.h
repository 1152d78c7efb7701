#pragma once

// Collects what the log sends while a test runs, with the line prefix
// reduced to "level file line ".

#include "Vedov/Function.h"
#include "Vedov/PrintLog.h"

#include <string>
#include <vector>

namespace LogCaptureDetail {
inline std::string& text()
{
    static std::string collected;
    return collected;
}
inline void record(char const* fragment) { text() += fragment; }
}  // namespace LogCaptureDetail

class LogCapture {
public:
    explicit LogCapture(int level)
    {
        using namespace Corvane::Vedov;
        setLogPrinter(TFunction1<void, char const*>(&LogCaptureDetail::record));
        PrintOptions options{};
        options.noTime = options.noColor = options.noModule = true;
        setPrintOptions(options);
        for (char const* word : {"-logthread", "-logfunction", "-logversion"}) {
            std::string name = word;
            std::string off = "off";
            char* argv[] = {&name[0], &off[0]};
            setLogFilter(2, argv);
        }
        // Any earlier unfinished line ends here.
        logFilter(0, nullptr, "", "", 0, nullptr, "\n");
        setPrintLogLevel(level);
        LogCaptureDetail::text().clear();
    }
    ~LogCapture()
    {
        using namespace Corvane::Vedov;
        setLogPrinter(TFunction1<void, char const*>());
        setPrintOptions(PrintOptions{});
        setPrintLogLevel(3);
        LogCaptureDetail::text().clear();
    }
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    std::string const& text() const { return LogCaptureDetail::text(); }

    // The text cut at its line ends (the last, unfinished fragment included
    // only when it is not empty).
    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        std::string const& all = text();
        std::size_t start = 0;
        for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
            result.push_back(all.substr(start, end - start));
        if (start < all.size())
            result.push_back(all.substr(start));
        return result;
    }

    // What follows a line's prefix.
    static std::string message(std::string const& line)
    {
        std::size_t at = 0;
        for (int blanks = 0; blanks < 3; ++blanks) {
            at = line.find(' ', at);
            if (at == std::string::npos)
                return line;
            ++at;
        }
        return line.substr(at);
    }
};
