/*
 * Supplies the same two calls through Win32, where replacing an existing file needs
 * MOVEFILE_REPLACE_EXISTING.
 */
#include "FusedBitmapSystem.h"

#include <windows.h>

namespace Strip {

unsigned long ProcessId() { return GetCurrentProcessId(); }

bool RenameOver(const std::string& from, const std::string& to)
{
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace Strip
