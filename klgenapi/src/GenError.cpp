#include "klgenapi/GenError.h"

#include "Vedov/SystemCall.h"
#include "Vedov/ProcessServices.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace KLGenApi {
namespace Detail {

namespace {

// The built-in infrastructure prints a line as the time and the level word
// only: KLGenApi's lines carry their own file, function and line.
struct LogLineSetup {
    LogLineSetup()
    {
        using namespace Corvane::Vedov;
        PrintOptions options{};
        options.noModule = true;
        setPrintOptions(options);
        std::string option = "-logthread";
        std::string off = "off";
        char* argv[] = {&option[0], &off[0]};
        setLogFilter(2, argv);
    }
};
LogLineSetup const g_logLineSetup;

int printAt(int level, char const* file, char const* function, int line, char const* message)
{
    switch (level) {
    case reportError: return Corvane::Vedov::logError("%s(%s[%d]),  %s", file, function, line, message);
    case reportWarn: return Corvane::Vedov::logWarn("%s(%s[%d]),  %s", file, function, line, message);
    case reportInfo: return Corvane::Vedov::logInfo("%s(%s[%d]),  %s", file, function, line, message);
    default: return Corvane::Vedov::logDebug("%s(%s[%d]),  %s", file, function, line, message);
    }
}

}  // namespace

char const* sourceBaseName(char const* path)
{
    char const* name = path;
    for (char const* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    return name;
}

char const* qualifiedFunctionName(char const* signature, char* name)
{
    // The name ends at the parameter list and starts after the return type,
    // skipping spaces inside template arguments.
    char const* open = std::strchr(signature, '(');
    if (!open) {
        std::snprintf(name, kReportCapacity, "%s", signature);
        return name;
    }
    char const* start = signature;
    int depth = 0;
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
    while (*start == '*' || *start == '&')
        ++start;
    int const length = static_cast<int>(open - start);
    std::snprintf(name, kReportCapacity, "%.*s", length, start);
    return name;
}

void reportFailure(int level, int code, char const* file, char const* signature, int line, char const* format, ...)
{
    char message[kReportCapacity];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    char function[kReportCapacity];
    printAt(level, sourceBaseName(file), qualifiedFunctionName(signature, function), line, message);
    Corvane::Vedov::setErrMsg(code, message);
    Corvane::Vedov::setLastError(code);
}

void reportLine(int level, char const* file, char const* signature, int line, char const* format, ...)
{
    char message[kReportCapacity];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    char function[kReportCapacity];
    printAt(level, sourceBaseName(file), qualifiedFunctionName(signature, function), line, message);
}

}  // namespace Detail
}  // namespace KLGenApi
