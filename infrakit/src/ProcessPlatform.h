#pragma once

// Starting a command line as a process; one implementation per platform
// (Version_win.cpp, Version_posix.cpp).
namespace Corvane {
namespace Vedov {
namespace Platform {

// Starts commandLine (the program followed by its arguments, as a Windows
// command line) and waits until the process has ended. False when it could
// not be started. The buffer may be changed.
bool runProcess(char* commandLine);

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
