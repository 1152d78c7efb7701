#include "klgenapi/GenHost.h"

#include <string>

#if defined(_WIN32)
#include <windows.h>
#include <shlobj.h>
#include <direct.h>
#else
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace KLGenApi {

namespace {

#if defined(_WIN32)
char const kSeparator = '\\';

std::string profileFolder()
{
    char path[MAX_PATH] = {};
    if (SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return "";
    return path;
}

std::string programPath()
{
    char path[MAX_PATH] = {};
    DWORD const n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

std::string temporaryFolder()
{
    char path[MAX_PATH + 1] = {};
    DWORD const n = GetTempPathA(sizeof path, path);
    std::string folder = n > 0 && n <= MAX_PATH ? std::string(path, n) : std::string(".\\");
    if (folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder;
}

bool makeFolder(std::string const& path)
{
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}
#else
char const kSeparator = '/';

std::string programPath()
{
    char path[4096];
    ssize_t const n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::string temporaryFolder()
{
    char const* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

bool makeFolder(std::string const& path)
{
    // In a folder everyone writes to, only a folder of this user's own
    // (not a link someone put there) is taken.
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat info;
        return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid();
    }
    return false;
}
#endif

// The program's file name without its folder and its last extension.
std::string programName()
{
    std::string name = programPath();
    std::size_t const slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    std::size_t const dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name.empty() ? "KLGenApi" : name;
}

}  // namespace

std::string userDataFolder()
{
#if !defined(_WIN32)
    // Nothing goes into the caller's home: a service account or a
    // container may have none, and a library leaves it as it was. The
    // temporary folder, in a folder of this user's own.
    std::string const own = temporaryFolder() + programName() + "-" + std::to_string(getuid());
    if (makeFolder(own))
        return own + kSeparator;
    return temporaryFolder();
#else
    std::string const profile = profileFolder();
    if (!profile.empty()) {
        std::string folder = profile;
        if (folder.back() != '/' && folder.back() != '\\')
            folder += kSeparator;
        folder += programName();
        if (makeFolder(folder))
            return folder + kSeparator;
    }
    return temporaryFolder();
#endif
}

}  // namespace KLGenApi
