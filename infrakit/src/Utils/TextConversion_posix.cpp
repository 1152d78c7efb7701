#include "Utils/TextConversion.h"
#include "Utils/TextConversionPlatform.h"

#include <cstdio>
#include <strings.h>

namespace Corvane {
namespace Utils {

namespace {

int snprintfLikeWindows(char* buffer, std::size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int const result = ::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (result < 0 || static_cast<std::size_t>(result) > size)
        return -1;
    return result;
}

}  // namespace

int (*snprintf)(char*, std::size_t, const char*, ...) = snprintfLikeWindows;
int (*stricmp)(const char*, const char*) = ::strcasecmp;

int Detail::vsnprintfUnterminated(char* destination, int capacity, const char* format, va_list args)
{
    int const result = ::vsnprintf(destination, static_cast<std::size_t>(capacity), format, args);
    // vsnprintf always terminates; where _vsnprintf would have filled the
    // buffer exactly, both end the same once the caller terminates it.
    if (result < 0 || result > capacity)
        return -1;
    return result;
}

}  // namespace Utils
}  // namespace Corvane
