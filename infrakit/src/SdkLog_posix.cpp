#include "SdkLogPlatform.h"
#include "Vedov/SdkLog.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvane {
namespace Vedov {

namespace Platform {

std::string programPath()
{
    char path[4096];
    ssize_t const n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace Platform

std::string sdkDataFolder()
{
    // Nothing goes into the caller's home: a service account or a container
    // may have none. In the temporary folder, which everyone writes to, only
    // a folder of this user's own is taken, never a link someone put there.
    char const* temporary = std::getenv("TMPDIR");
    std::string folder = temporary && *temporary ? temporary : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    folder += programStem(Platform::programPath(), "sdk") + "-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return std::string();
    return folder + '/';
}

}  // namespace Vedov
}  // namespace Corvane
