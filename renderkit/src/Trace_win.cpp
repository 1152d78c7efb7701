/*
 * Formats a diagnostic line in a bounded stack buffer and passes it to the debugger.
 */
#include <cstdarg>
#include <cstdio>

#include "IRenderkit.h"

void RenderkitTrace(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OutputDebugStringA(text);
}
