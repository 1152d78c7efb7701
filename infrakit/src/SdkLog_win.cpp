#include "SdkLogPlatform.h"
#include "Vedov/SdkLog.h"

#include <windows.h>
#include <shlobj.h>

namespace Corvane {
namespace Vedov {

namespace Platform {

std::string programPath()
{
    char path[MAX_PATH] = {};
    DWORD const n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

}  // namespace Platform

namespace {

// base and a folder named name in it, made when missing; empty when it
// cannot be had.
std::string ownFolder(std::string base, std::string const& name)
{
    if (base.empty())
        return std::string();
    if (base.back() != '\\' && base.back() != '/')
        base += '\\';
    std::string const folder = base + name;
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return std::string();
    return folder + '\\';
}

}  // namespace

std::string sdkDataFolder()
{
    std::string const name = programStem(Platform::programPath(), "sdk");
    char profile[MAX_PATH] = {};
    if (SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile) == S_OK) {
        std::string const folder = ownFolder(profile, name);
        if (!folder.empty())
            return folder;
    }
    // The user's own temporary folder when the profile takes nothing.
    char temporary[MAX_PATH + 1] = {};
    DWORD const n = GetTempPathA(sizeof temporary, temporary);
    return n > 0 && n <= MAX_PATH ? ownFolder(std::string(temporary, n), name) : std::string();
}

}  // namespace Vedov
}  // namespace Corvane
