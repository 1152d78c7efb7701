/*
 * Opens component libraries from the folder of the binary that contains this code, and looks up
 * their exports by name.
 */
#include "klgenapi/Component/ComponentLibrary.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace Corvane {
namespace Component {
namespace Detail {

namespace {

std::string ownFolder()
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&openComponentLibrary), &info) || !info.dli_fname)
        return std::string();
    std::string const path = info.dli_fname;
    std::size_t const slash = path.find_last_of('/');
    // The slash is kept, so "/a/b/libx.so" gives "/a/b/" and a file name can be appended directly.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void* openComponentLibrary(char const* fileName)
{
    if (!fileName[0] || std::strchr(fileName, '/') || std::strstr(fileName, ".."))
        return nullptr;
    std::string const folder = ownFolder();
    // With an empty folder dlopen would get a bare name and go through its own search path.
    if (folder.empty())
        return nullptr;
    return dlopen((folder + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* findComponentExport(void* module, char const* exportName) { return dlsym(module, exportName); }

}  // namespace Detail
}  // namespace Component
}  // namespace Corvane
