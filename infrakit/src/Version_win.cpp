/*
 * Starts a command line as a Windows process and blocks until it ends; the result tells only
 * whether the process could be started, and both handles are closed after the wait.
 */
#include "ProcessPlatform.h"

#include <windows.h>

namespace Corvane {
namespace Vedov {
namespace Platform {

bool runProcess(char* commandLine)
{
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
