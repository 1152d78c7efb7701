#include "PrintLogPlatform.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace Corvane {
namespace Vedov {
namespace Platform {

namespace {

// Asked every time: standard output can be redirected while the process runs.
bool stdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace

void localTimeOfDay(int* hour, int* minute, int* second)
{
    std::time_t const now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    *hour = local.tm_hour;
    *minute = local.tm_min;
    *second = local.tm_sec;
}

// Terminals take ANSI colours, whose bits run the other way round
// (1 red, 2 green, 4 blue).
void setConsoleColor(int attribute)
{
    if (!stdoutIsTerminal())
        return;
    int const ansi = ((attribute & 4) ? 1 : 0) | ((attribute & 2) ? 2 : 0) | ((attribute & 1) ? 4 : 0);
    std::fprintf(stdout, "\033[%dm", 30 + ansi);
}

void restoreConsoleColor()
{
    if (stdoutIsTerminal())
        std::fputs("\033[0m", stdout);
}

void debuggerOutput(char const*) {}

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
