#pragma once

// The 64-bit stream calls the default storage device needs; the run-time
// libraries name them differently.

#include "Netkit/NFile.h"

#include <cstdio>

namespace Corvane {
namespace Netkit {
namespace Detail {

// fseek with a 64-bit offset; 0 on success.
int seekStream(std::FILE* stream, Vedov::Int64 offset, int origin);
// Times, size and nothing else of the file at path; false on failure
// (errno tells why).
bool statPath(char const* path, NFile_Info& info);

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
