#include "TnServer.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace Corvane {
namespace Netkit {

bool openTelnetClient(unsigned short port)
{
    // By its full path in the system folder: a bare name is looked for in the
    // program's folder and the current one first, where a planted file would run.
    char application[MAX_PATH];
    UINT const length = GetSystemDirectoryA(application, MAX_PATH);
    if (length == 0 || length + sizeof "\\telnet.exe" > MAX_PATH)
        return false;
    std::strcat(application, "\\telnet.exe");
    char command[MAX_PATH + 32];
    std::snprintf(command, sizeof command, "\"%s\" localhost %d", application, static_cast<int>(port));
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(application, command, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

}  // namespace Netkit
}  // namespace Corvane
