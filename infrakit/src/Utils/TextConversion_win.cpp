/*
 * Binds the text function pointers and the unterminated formatter straight to the Windows run-time
 * library, so callers get its cut-off and termination behaviour unchanged.
 */
#include "Utils/TextConversion.h"
#include "Utils/TextConversionPlatform.h"

#include <cstdio>
#include <cstring>

namespace Corvane {
namespace Utils {

int (*snprintf)(char*, std::size_t, const char*, ...) = ::_snprintf;
int (*stricmp)(const char*, const char*) = ::_stricmp;

int Detail::vsnprintfUnterminated(char* destination, int capacity, const char* format, va_list args)
{
    return ::_vsnprintf(destination, static_cast<std::size_t>(capacity), format, args);
}

}  // namespace Utils
}  // namespace Corvane
