#include "klsdk/CAPI/RecordScheme.h"

#include "Vedov/SystemCall.h"
#include "Vedov/ProcessServices.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace Corvane {
namespace GenIVoz {
namespace Flat {

namespace {

std::string formatMessage(char const* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int const n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> message(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
    if (n > 0)
        std::vsnprintf(message.data(), message.size(), format, args);
    return message.data();
}

void logMessage(char const* file, char const* function, int line, std::string const& message)
{
    // Builds on Windows name files with either separator.
    char const* name = file;
    for (char const* p = file; *p; ++p) {
        if (*p == '\\' || *p == '/')
            name = p + 1;
    }
    Vedov::logFilter(2, "Unknown", file, function, line, "Unknown", "%s(%s[%d]),  %s\n", name, function, line,
                     message.c_str());
}

}  // namespace

void logFailure(char const* file, char const* function, int line, char const* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string const message = formatMessage(format, args);
    va_end(args);
    logMessage(file, function, line, message);
}

void refuseValue(char const* file, char const* function, int line, char const* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string const message = formatMessage(format, args);
    va_end(args);
    logMessage(file, function, line, message);
    int const code = 0x10000004;
    Vedov::setErrMsg(code, message.c_str());
    Vedov::setLastError(code);
}

}  // namespace Flat
}  // namespace GenIVoz
}  // namespace Corvane
