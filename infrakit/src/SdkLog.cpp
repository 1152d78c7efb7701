/*
 * Turns printf-style reports into log lines and keeps the log file they can end up in. sdkReport
 * and sdkFail format the message, and emit passes it to logFilter with a shortened file name and
 * function name. Opening a log file registers printHook, which hands the text it receives to
 * writeSdkLog. The open, write, limit and close functions share one SdkLogFile and take its mutex;
 * until a file is open, writeSdkLog drops the text and returns false.
 */
#include "Vedov/SdkLog.h"
#include "SdkLogPlatform.h"

#include "Vedov/Function.h"
#include "Vedov/ProcessServices.h"
#include "Vedov/SystemCall.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace Corvane {
namespace Vedov {

char const* const kLinkLostText = "the camera's link is lost: grabbing ended, no frame\n";

namespace {

// The log file lives until the process ends: lines may still come from
// other libraries' threads while static objects go.
struct SdkLogFile {
    // Held while the file is swapped, written or closed and while the limit changes.
    std::mutex mutex;
    std::FILE* file = nullptr;
    // Kept so that writeSdkLog can reopen the same file once the limit is reached.
    std::string path;
    // In bytes: 0xA00000 is 10485760, or 10 MiB.
    long long limit = 0xA00000;
};

SdkLogFile& logFile()
{
    static SdkLogFile* log = new SdkLogFile;
    return *log;
}

bool printHook(char const* text) { return writeSdkLog(text); }

std::string format(char const* fmt, va_list args)
{
    // The measuring pass uses up the list it is given, so it works on a copy and leaves args for
    // the second pass.
    va_list copy;
    va_copy(copy, args);
    int const n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // An empty result and a formatting error both end as an empty string.
    if (n <= 0)
        return std::string();
    // One more for the terminating zero: "abc" gives n = 3 and a buffer of 4, and the string takes
    // the first 3.
    std::vector<char> text(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, args);
    return std::string(text.data(), static_cast<std::size_t>(n));
}

void emit(int level, char const* file, char const* signature, int line, std::string const& message)
{
    std::string const function = qualifiedFunctionName(signature);
    char const* base = sourceBaseName(file);
    // The message goes in as an argument of "%s", so percent signs in it are not read as format
    // directives.
    logFilter(level, "Unknown", base, function.c_str(), line, "Unknown", "%s(%s[%d]),  %s", base, function.c_str(),
              line, message.c_str());
}

}  // namespace

// Returns a pointer into path, not a copy, so it lives only as long as path does. Both separators
// count: "a/b\c.cpp" gives "c.cpp".
char const* sourceBaseName(char const* path)
{
    char const* name = path;
    for (char const* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    return name;
}

std::string qualifiedFunctionName(char const* signature)
{
    // The name ends at the parameter list and begins after the return type;
    // spaces inside template arguments do not count.
    char const* open = std::strchr(signature, '(');
    // Text without a parameter list is returned whole.
    if (!open)
        return signature;
    char const* start = signature;
    int depth = 0;
    // Runs backwards from the parenthesis, which is why '>' opens a template level and '<' closes
    // it. In "std::map<int, long> *A::find(int)" the scan stops at the space before the star, not
    // at the one inside the brackets.
    for (char const* p = open; p > signature; --p) {
        char const c = p[-1];
        if (c == '>')
            ++depth;
        else if (c == '<')
            --depth;
        else if (c == ' ' && depth == 0) {
            start = p;
            break;
        }
    }
    // Drops the marks of a pointer or reference return type: "*A::find" becomes "A::find".
    while (*start == '*' || *start == '&')
        ++start;
    return std::string(start, open);
}

void sdkReport(int level, char const* file, char const* signature, int line, char const* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string const message = format(fmt, args);
    va_end(args);
    emit(level, file, signature, line, message);
}

void sdkFail(int level, int code, char const* file, char const* signature, int line, char const* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string const message = format(fmt, args);
    va_end(args);
    emit(level, file, signature, line, message);
    setErrMsg(code, message.c_str());
    // Set last, so the thread's last error is code whatever the calls above did to it.
    setLastError(code);
}

std::string programStem(std::string const& path, char const* fallback)
{
    std::string name = path;
    std::size_t const slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    std::size_t const dot = name.rfind('.');
    // A dot in first place is part of the name: ".tool" stays whole, while "app.v2.bin" becomes
    // "app.v2".
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name.empty() ? fallback : name;
}

bool openSdkLog(std::string const& folder, SdkLogPolicy const& policy)
{
    if (folder.empty())
        return false;
    // The name is appended as it is, so folder must already end in a separator, as the result of
    // sdkDataFolder does.
    if (!openSdkLogFile(folder + policy.fileName, policy.append))
        return false;
    writeSdkLogBanner(policy.title);
    return true;
}

bool openSdkLogFile(std::string const& path, bool append)
{
    SdkLogFile& log = logFile();
    {
        std::lock_guard<std::mutex> guard(log.mutex);
        if (log.file)
            std::fclose(log.file);
        log.path = path;
        log.file = std::fopen(path.c_str(), append ? "ab" : "wb");
    }
    // The static makes the hook attach once, however often a file is opened. It happens after the
    // lock is released, because printHook takes the same non-recursive mutex through writeSdkLog.
    static bool attached = attachPrint(TFunction1<bool, char const*>(&printHook));
    (void)attached;
    return log.file != nullptr;
}

bool writeSdkLog(char const* text)
{
    SdkLogFile& log = logFile();
    std::lock_guard<std::mutex> guard(log.mutex);
    if (!log.file || !text)
        return false;
    // Checked before the write, so the last text may carry the file past the limit. The next write
    // then empties the file and starts again at its beginning.
    if (std::ftell(log.file) >= log.limit) {
        std::fclose(log.file);
        log.file = std::fopen(log.path.c_str(), "wb");
        if (!log.file)
            return false;
    }
    std::fputs(text, log.file);
    // Hands each text to the system at once, so it is not lost in the buffer if the process dies.
    std::fflush(log.file);
    return true;
}

void writeSdkLogBanner(char const* title)
{
    std::string const rule = std::string(75, '#') + "\n";
    writeSdkLog("\n");
    writeSdkLog(rule.c_str());
    // The frame takes 1 + 33 + 32 + 1 = 67 characters, so a title of 8 characters lines up with
    // the rule of 75.
    writeSdkLog(("#" + std::string(33, ' ') + title + std::string(32, ' ') + "#\n").c_str());
    writeSdkLog(rule.c_str());
}

void setSdkLogLimit(long long bytes)
{
    SdkLogFile& log = logFile();
    std::lock_guard<std::mutex> guard(log.mutex);
    // Applies from the next write on; with 0, each write empties the file first.
    log.limit = bytes;
}

void closeSdkLogFile()
{
    SdkLogFile& log = logFile();
    std::lock_guard<std::mutex> guard(log.mutex);
    if (log.file)
        std::fclose(log.file);
    // The null makes a second close harmless and makes later writes return false.
    log.file = nullptr;
}

}  // namespace Vedov
}  // namespace Corvane
