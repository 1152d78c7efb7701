/*
 * Starts the Windows telnet client in a console of its own, connected to a port on this machine,
 * and returns without waiting for it.
 */
#include "TnServer.h"

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

namespace Corvane {
namespace Netkit {

bool openTelnetClient(unsigned short port)
{
    char command[64];
    std::snprintf(command, sizeof command, "telnet.exe localhost %d", static_cast<int>(port));
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &pi))
        return false;
    // Closing these handles doesn't end the client; it only gives up this process's references.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

} // namespace Netkit
} // namespace Corvane
