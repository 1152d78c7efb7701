/*
 * Formats printf-style messages and sends them to the log filter with the place they came from.
 * Both macros build the text in a local buffer and shorten the path with the helper; the failing
 * one then stores the same text under its code before making that code the last error. They are
 * macros so that the file and line are those of the place of use.
 */
#pragma once

// The transport layer's log lines read "file(function[line]),  message";
// failures also leave their message as the text of the error code they set.

#include "Vedov/PrintLog.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <cstdio>
#include <cstring>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

// The result points into path, so it lives only as long as path does. A path without a separator
// comes back whole.
inline char const* baseName(char const* path)
{
    char const* slash = std::strrchr(path, '\\');
    char const* slash2 = std::strrchr(path, '/');
    // Paths may mix both separators, so the later one wins: in C:\work/gev/a.cpp the backslash is
    // at 2 and the last slash at 11, which leaves a.cpp.
    if (slash2 && (!slash || slash2 > slash))
        slash = slash2;
    return slash ? slash + 1 : path;
}

} // namespace Detail
} // namespace VQGenTL
} // namespace Corvane

// Text beyond 1023 characters is cut off. The finished text goes in as an argument of %s, so
// percent signs inside it are not read as formats again. The do-while makes the macro one
// statement, usable in an if without braces that has an else.
#define GENTL_LOG(level, function, ...)                                                          \
    do {                                                                                         \
        char gentlText_[1024];                                                                    \
        std::snprintf(gentlText_, sizeof gentlText_, __VA_ARGS__);                              \
        ::Corvane::Vedov::logFilter(level, "Unknown", __FILE__, function, __LINE__, "Unknown",   \
                                    "%s(%s[%d]),  %s",                                            \
                                    ::Corvane::VQGenTL::Detail::baseName(__FILE__), function,     \
                                    __LINE__, gentlText_);                                        \
    } while (0)

// Logs at level, then leaves the text as the message of code and sets it.
#define GENTL_FAIL(level, code, function, ...)                                                   \
    do {                                                                                         \
        char gentlText_[1024];                                                                    \
        std::snprintf(gentlText_, sizeof gentlText_, __VA_ARGS__);                              \
        ::Corvane::Vedov::logFilter(level, "Unknown", __FILE__, function, __LINE__, "Unknown",   \
                                    "%s(%s[%d]),  %s",                                            \
                                    ::Corvane::VQGenTL::Detail::baseName(__FILE__), function,     \
                                    __LINE__, gentlText_);                                        \
        ::Corvane::Vedov::setErrMsg(static_cast<int>(code), gentlText_);                        \
        ::Corvane::Vedov::setLastError(static_cast<int>(code));                                 \
    } while (0)
