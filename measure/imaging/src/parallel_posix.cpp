/*
 * Works out how many processors the process may use, and gives each thread a reusable float
 * buffer. ProcessorsAllowed counts the affinity mask, then lowers that count to the control
 * group's quota. For the quota, CgroupCpuLimit reads the process's group paths, FindMount and
 * GroupFolder turn each into a folder on disk, and TightestUpTo walks from there up to the mount
 * point. Files that cannot be read count as no limit, which leaves the mask's count in force.
 */
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Quadrel/Parallel.h"
#include "parallel_limits.h"

namespace Quadrel {

// The buffer grows but never shrinks and keeps its old contents, so callers must not expect zeros
// or a size equal to count. Another call on the same thread returns the same vector, and a larger
// count may move its data.
std::vector<float>& ThreadScratch(std::size_t count)
{
    thread_local std::vector<float> scratch;
    if (scratch.size() < count)
        scratch.resize(count);
    return scratch;
}

namespace detail {

namespace {

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// Whole processors for a quota of `quota` microseconds in every `period`.
int QuotaProcessors(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    // Rounds up: 150000 in every 100000 gives 249999 / 100000 = 2. The cap keeps the result within
    // int.
    return static_cast<int>(std::min<long long>((quota + period - 1) / period, 1 << 16));
}

// Where a hierarchy is mounted, for cgroup2 (v2) or the v1 hierarchy that
// holds the cpu controller.
struct Mount {
    std::string root;   // the hierarchy's folder that is mounted
    std::string point;  // where it is mounted
};

bool FindMount(const std::string& mountInfoPath, bool v2, Mount& mount)
{
    std::ifstream file(mountInfoPath);
    std::string line;
    while (std::getline(file, line)) {
        // id parent major:minor root point options [optional...] - type source super-options
        std::istringstream in(line);
        std::vector<std::string> fields;
        for (std::string field; in >> field;)
            fields.push_back(field);
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        // The number of optional fields varies, so the later ones are counted from the dash:
        // dash[1] is the type and dash[3] the super-options, which takes four entries from the
        // dash on.
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4)
            continue;
        const std::string& type = dash[1];
        if (v2 ? type != "cgroup2" : type != "cgroup")
            continue;
        if (!v2) {
            const auto options = Split(dash[3], ',');
            if (std::find(options.begin(), options.end(), "cpu") == options.end())
                continue;
        }
        mount.root = fields[3];
        mount.point = fields[4];
        return true;
    }
    return false;
}

// The folder of `group` (a path inside the hierarchy) below the mount; empty
// when the group lies outside what is mounted.
std::string GroupFolder(const Mount& mount, const std::string& group)
{
    std::string relative = group;
    // With root /a and point /m, group /a/b becomes /m/b; a root of / keeps the whole group path.
    if (mount.root != "/") {
        if (group.compare(0, mount.root.size(), mount.root) != 0)
            return std::string();
        relative = group.substr(mount.root.size());
    }
    return mount.point + relative;
}

std::string ReadLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The tightest limit from folder up to the mount point; read(folder) gives
// one folder's processors, 0 for none.
template <class Read>
int TightestUpTo(std::string folder, const std::string& top, Read read)
{
    int tightest = 0;
    for (;;) {
        const int limit = read(folder);
        if (limit > 0 && (tightest == 0 || limit < tightest))
            tightest = limit;
        // Each round drops the last path component but never cuts into the mount point: with top
        // /m, the folders read are /m/a/b, /m/a and /m.
        if (folder.size() <= top.size())
            break;
        const size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos || slash < top.size())
            break;
        folder.erase(std::max(slash, top.size()));
    }
    return tightest;
}

}  // namespace

int CgroupCpuLimit(const std::string& mountInfoPath, const std::string& cgroupPath)
{
    std::ifstream file(cgroupPath);
    std::string line, v2Group, v1Group;
    while (std::getline(file, line)) {
        // hierarchy-id:controllers:path
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string id = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        const auto names = Split(controllers, ',');
        // The v2 entry has the form 0::/path. The v1 entry is found by cpu as a whole controller
        // name, so cpuset or cpuacct alone does not match.
        if (id == "0" && controllers.empty())
            v2Group = group;
        else if (std::find(names.begin(), names.end(), "cpu") != names.end())
            v1Group = group;
    }
    int tightest = 0;
    auto take = [&](int limit) {
        if (limit > 0 && (tightest == 0 || limit < tightest))
            tightest = limit;
    };
    Mount mount;
    // Both hierarchies can be mounted at once, so each is tried and the lower limit wins.
    if (!v2Group.empty() && FindMount(mountInfoPath, true, mount)) {
        const std::string folder = GroupFolder(mount, v2Group);
        if (!folder.empty())
            take(TightestUpTo(folder, mount.point, [](const std::string& at) {
                // cpu.max: "QUOTA PERIOD" or "max PERIOD"
                std::istringstream in(ReadLine(at + "/cpu.max"));
                // Held as text because it may be the word max. A missing file gives an empty line,
                // the extraction fails and the folder counts as unlimited.
                std::string quota;
                long long period = 0;
                if (!(in >> quota >> period) || quota == "max")
                    return 0;
                return QuotaProcessors(std::atoll(quota.c_str()), period);
            }));
    }
    if (!v1Group.empty() && FindMount(mountInfoPath, false, mount)) {
        const std::string folder = GroupFolder(mount, v1Group);
        if (!folder.empty())
            take(TightestUpTo(folder, mount.point, [](const std::string& at) {
                const std::string quota = ReadLine(at + "/cpu.cfs_quota_us");
                const std::string period = ReadLine(at + "/cpu.cfs_period_us");
                if (quota.empty() || period.empty())
                    return 0;
                return QuotaProcessors(std::atoll(quota.c_str()), std::atoll(period.c_str()));
            }));
    }
    return tightest;
}

int ProcessorsAllowed()
{
    int count = 0;
    // Masks of more than CPU_SETSIZE processors take a larger set.
    for (int size = CPU_SETSIZE; size <= (1 << 16) && count == 0; size *= 4) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (!set)
            break;
        const size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        if (sched_getaffinity(0, bytes, set) == 0)
            count = CPU_COUNT_S(bytes, set);
        CPU_FREE(set);
        // EINVAL means the set was too small for the kernel's mask, so a set four times larger is
        // tried, up to 65536 processors. Any other error ends the search, and the count becomes 1.
        if (count == 0 && errno != EINVAL)
            break;
    }
    if (count <= 0)
        count = 1;
    const int quota = CgroupCpuLimit("/proc/self/mountinfo", "/proc/self/cgroup");
    if (quota > 0)
        count = std::min(count, quota);
    return std::max(count, 1);
}

}  // namespace detail
}  // namespace Quadrel
