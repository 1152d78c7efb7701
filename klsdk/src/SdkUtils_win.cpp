/*
 * Builds the path of the log folder on Windows from the home path, or else the temporary folder,
 * and the program's name, and creates a folder on request. The path ends in a backslash so that a
 * file name can follow directly.
 */
#include "klsdk/SdkUtils.h"

#include <cstdlib>
#include <direct.h>
#include <windows.h>

namespace Corvane {
namespace GenIVoz {
namespace Detail {

std::string logDirectoryPath()
{
    char windows[MAX_PATH + 1] = {0};
    GetWindowsDirectoryA(windows, MAX_PATH);
    char module[MAX_PATH + 1] = {0};
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string name(module);
    std::size_t const slash = name.rfind('\\');
    if (slash != std::string::npos)
        name.erase(0, slash);
    std::size_t const point = name.rfind('.');
    if (point != std::string::npos)
        name.erase(point);
    if (name.empty() || name[0] != '\\')
        name.insert(0, "\\");
    char const* home = std::getenv("homepath");
    if (!home || !*home) {
        // Without a home path the user's temporary folder takes its place.
        char temp[MAX_PATH + 1] = {0};
        DWORD const n = GetTempPathA(MAX_PATH, temp);
        std::string base(temp, n);
        if (!base.empty() && base.back() == '\\')
            base.pop_back();
        return base + name + "\\";
    }
    return std::string(windows) + "\\.." + home + name + "\\";
}

void makeDirectory(std::string const& path) { _mkdir(path.c_str()); }

}  // namespace Detail
}  // namespace GenIVoz
}  // namespace Corvane
