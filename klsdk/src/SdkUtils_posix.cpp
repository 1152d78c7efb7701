#include "klsdk/SdkUtils.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvane {
namespace GenIVoz {
namespace Detail {

namespace {
// The program's file name without folders and extension.
std::string programBaseName()
{
    char path[4096];
    ssize_t const n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "klsdk";
    std::string name(path, static_cast<std::size_t>(n));
    std::size_t const slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    std::size_t const point = name.rfind('.');
    if (point != std::string::npos && point > 0)
        name.erase(point);
    return name;
}
}  // namespace

std::string logDirectoryPath()
{
    // Nothing goes into the caller's home: a service account or a
    // container may have none, and a library leaves it as it was. The
    // system's temporary folder, in a folder of this user's own.
    char const* temporary = std::getenv("TMPDIR");
    std::string base = temporary && *temporary ? temporary : "/tmp";
    if (base.back() != '/')
        base += '/';
    return base + programBaseName() + "-" + std::to_string(getuid()) + "/";
}

void makeDirectory(std::string const& path) { ::mkdir(path.c_str(), 0700); }

}  // namespace Detail
}  // namespace GenIVoz
}  // namespace Corvane
