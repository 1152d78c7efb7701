#pragma once

// What the library's parts share about the host and the process: the
// transport ids, the network cards, the folder of its files and its log
// writer.

#include "GenTL/TLInfo.h"

#include <string>
#include <vector>

namespace KLGenApi {

// The transport-layer class id of an interface type: "Gevkit", "U3vkit",
// "Clkit", or "Local" for any other type.
char const* transportClassId(unsigned int type);

// The folder of the library's log and temporary files, with a trailing
// separator: on Windows the user's profile folder and a subfolder named
// after the running program, elsewhere the system's temporary folder and a
// subfolder named after the program and the user's id, the user's alone
// (nothing goes into the caller's home); made when missing. Empty when no
// such folder can be had: then no log is written.
std::string userDataFolder();

// One record per network card (description, MAC, address, mask, gateway);
// 0 when the computer has none.
unsigned int getNetInfo(std::vector<Corvane::VQGenTL::CTLInfo>& records);

// The log file's writer, given each printed line; false when nothing was
// written.
bool writeLogLine(char const* line);

}  // namespace KLGenApi
