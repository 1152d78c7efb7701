/*
 * Supplies the process id and file replacement through POSIX; rename itself replaces an existing
 * target file.
 */
#include "FusedBitmapSystem.h"

#include <cstdio>
#include <unistd.h>

namespace Strip {

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

bool RenameOver(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

}  // namespace Strip
