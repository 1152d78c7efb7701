#include "PrintLogPlatform.h"

#include <windows.h>

namespace Corvane {
namespace Vedov {
namespace Platform {

namespace {

HANDLE consoleOutput()
{
    static HANDLE const handle = GetStdHandle(STD_OUTPUT_HANDLE);
    return handle;
}

WORD g_keptAttributes = 0;
bool g_haveKept = false;

}  // namespace

void localTimeOfDay(int* hour, int* minute, int* second)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    *hour = now.wHour;
    *minute = now.wMinute;
    *second = now.wSecond;
}

// A redirected standard output has no screen buffer: then nothing is kept
// and nothing set.
void setConsoleColor(int attribute)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(consoleOutput(), &info))
        return;
    g_keptAttributes = info.wAttributes;
    g_haveKept = true;
    SetConsoleTextAttribute(consoleOutput(), static_cast<WORD>(attribute));
}

void restoreConsoleColor()
{
    if (g_haveKept)
        SetConsoleTextAttribute(consoleOutput(), g_keptAttributes);
}

void debuggerOutput(char const* text) { OutputDebugStringA(text); }

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
