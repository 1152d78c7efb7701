#pragma once

#include <string>

namespace Quadrel {
namespace detail {

// Processors this process may run on: the processors of its affinity mask,
// fewer when a CPU quota allows less. At least 1.
int ProcessorsAllowed();

// The CPU quota of the control group a /proc/self/cgroup style file names,
// found through a /proc/self/mountinfo style file, in whole processors
// (rounded up): the tightest quota of the group and its parents, 0 when none
// is set or the files do not tell.
int CgroupCpuLimit(const std::string& mountInfoPath, const std::string& cgroupPath);

}  // namespace detail
}  // namespace Quadrel
