#include <windows.h>

#include "parallel_limits.h"

namespace Quadrel {
namespace detail {

int ProcessorsAllowed() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  int count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count;
}

// Windows has no control groups; job objects' CPU rates are not read.
int CgroupCpuLimit(const std::string&, const std::string&) { return 0; }

}  // namespace detail
}  // namespace Quadrel
