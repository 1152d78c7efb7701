#include <windows.h>

#include <string>

#include "Quadrel/Transition.h"
#include "zip_file.h"

int LoadTransitionArchive(const wchar_t* path)
{
    CZipFile& archive = TransitionArchive();
    if (path == nullptr)
        return GetTransitionCount();
    // minizip opens narrow paths: a path the ANSI code page cannot express
    // leaves the archive that is open as it is.
    BOOL lossy = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, 0, path, -1, nullptr, 0, nullptr, &lossy);
    if (bytes <= 0 || lossy)
        return GetTransitionCount();
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, path, -1, &narrow[0], bytes, nullptr, &lossy);
    if (lossy)
        return GetTransitionCount();
    archive.Open(narrow.c_str());
    return GetTransitionCount();
}
