#pragma once

// The transport layer's log lines read "file(function[line]),  message";
// failures also leave their message as the text of the error code they set.

#include "Vedov/PrintLog.h"
#include "Vedov/SystemCall.h"
#include "Vedov/ProcessServices.h"

#include <cstdio>
#include <cstring>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

inline char const* baseName(char const* path)
{
    char const* slash = std::strrchr(path, '\\');
    char const* slash2 = std::strrchr(path, '/');
    if (slash2 && (!slash || slash2 > slash))
        slash = slash2;
    return slash ? slash + 1 : path;
}

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane

namespace Corvane {
namespace VQGenTL {
namespace Detail {

inline void logLine(int level, char const* file, char const* function, int line, char const* text)
{
    Vedov::logFilter(level, "Unknown", file, function, line, "Unknown", "%s(%s[%d]),  %s", baseName(file), function,
                     line, text);
}

inline void failLine(int level, int code, char const* file, char const* function, int line, char const* text)
{
    logLine(level, file, function, line, text);
    Vedov::setErrMsg(code, text);
    Vedov::setLastError(code);
}

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane

#define GENTL_LOG(level, function, ...)                                                                                \
    do {                                                                                                               \
        char gentlText_[1024];                                                                                         \
        std::snprintf(gentlText_, sizeof gentlText_, __VA_ARGS__);                                                     \
        ::Corvane::VQGenTL::Detail::logLine(level, __FILE__, function, __LINE__, gentlText_);                          \
    } while (0)

// Logs at level, then leaves the text as the message of code and sets it.
#define GENTL_FAIL(level, code, function, ...)                                                                         \
    do {                                                                                                               \
        char gentlText_[1024];                                                                                         \
        std::snprintf(gentlText_, sizeof gentlText_, __VA_ARGS__);                                                     \
        ::Corvane::VQGenTL::Detail::failLine(level, static_cast<int>(code), __FILE__, function, __LINE__, gentlText_); \
    } while (0)
