#pragma once

// The telnet debug console: a process starts it on a TCP port of the
// loop-back interface, connects with a telnet client and types the commands
// that the process and its libraries registered; any code can print to the
// connected client. The reactor must run before the console starts.

#include "Netkit/Config.h"

extern "C++" {
// 0, or -1 when no port could be opened. The console listens on port or
// the next free one of up to 100 after it; name is the prompt (null: "Tn");
// openClient also starts a telnet client in a console window.
int TnServerStart(unsigned short port, char const* name, bool openClient);
// Stops the console and forgets every registered command. Always 0.
int TnServerExit();
// Adds a command, called with ten int arguments; only while the console
// runs. The name and help strings are kept, not copied. 0 or -1.
int TnRegister(void* func, char const* name, char const* help);
// Prints to the connected client; text beyond 4095 characters is cut.
void TnPrintf(char const* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
}
