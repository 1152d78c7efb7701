#pragma once

#include <string>

namespace Strip {

// The process's id, which names the fused picture's temporary file.
unsigned long ProcessId();
// Puts `from` in the place of `to`, replacing a file there.
bool RenameOver(const std::string& from, const std::string& to);

}  // namespace Strip
