#include "klsdk/SdkLog.h"

#include "Vedov/SystemCall.h"
#include "Vedov/ProcessServices.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Corvane {
namespace GenIVoz {
namespace Detail {

namespace {

std::string format(char const* fmt, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int const n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0)
        return std::string();
    std::vector<char> text(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, args);
    return std::string(text.data(), static_cast<std::size_t>(n));
}

void emit(int level, char const* file, char const* signature, int line, std::string const& message)
{
    std::string const function = qualifiedFunctionName(signature);
    char const* base = sourceBaseName(file);
    Vedov::logFilter(level, "Unknown", base, function.c_str(), line, "Unknown", "%s(%s[%d]),  %s", base,
                     function.c_str(), line, message.c_str());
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

std::string qualifiedFunctionName(char const* signature)
{
    // The name ends at the parameter list and begins after the return type;
    // spaces inside template arguments do not count.
    char const* open = std::strchr(signature, '(');
    if (!open)
        return signature;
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
    return std::string(start, open);
}

void sdkLog(int level, char const* file, char const* function, int line, char const* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string const message = format(fmt, args);
    va_end(args);
    emit(level, file, function, line, message);
}

void sdkFail(int level, int code, char const* file, char const* function, int line, char const* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string const message = format(fmt, args);
    va_end(args);
    emit(level, file, function, line, message);
    Vedov::setErrMsg(code, message.c_str());
    Vedov::setLastError(code);
}

bool succeeded(bool result)
{
    if (result)
        Vedov::setLastError(0);
    return result;
}

}  // namespace Detail
}  // namespace GenIVoz
}  // namespace Corvane
