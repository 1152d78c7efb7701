#pragma once

// Operating-system services behind the log; one implementation per platform
// (PrintLog_win.cpp, PrintLog_posix.cpp).
namespace Corvane {
namespace Vedov {
namespace Platform {

// Hour, minute and second of the local wall-clock time.
void localTimeOfDay(int* hour, int* minute, int* second);

// Keeps the console's current attributes, then sets the given one (bits:
// 1 blue, 2 green, 4 red). Does nothing when standard output is no console.
void setConsoleColor(int attribute);
// Puts back the attributes kept by the last setConsoleColor.
void restoreConsoleColor();

// The debugger's output channel, where the platform has one.
void debuggerOutput(char const* text);

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
