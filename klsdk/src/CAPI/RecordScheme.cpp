#include "klsdk/CAPI/RecordScheme.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace Corvane {
namespace GenIVoz {
namespace Flat {

void logFailure(char const* file, char const* function, int line, char const* format, ...)
{
    // Builds on Windows name files with either separator.
    char const* name = file;
    for (char const* p = file; *p; ++p) {
        if (*p == '\\' || *p == '/')
            name = p + 1;
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int const n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> message(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
    if (n > 0)
        std::vsnprintf(message.data(), message.size(), format, args);
    va_end(args);
    Vedov::logFilter(2, "Unknown", file, function, line, "Unknown", "%s(%s[%d]),  %s\n", name, function,
                     line, message.data());
}

} // namespace Flat
} // namespace GenIVoz
} // namespace Corvane
