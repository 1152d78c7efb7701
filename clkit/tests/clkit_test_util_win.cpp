/*
 * Asks Windows whether a module is in the process, and sets or removes environment variables
 * through the C runtime.
 */
#include "clkit_test_util.h"

#include <windows.h>

#include <cstdlib>

namespace ClkitTest {

bool moduleLoaded(std::string const& path)
{
    // GetModuleHandle needs backslashes in a path, so a copy is converted: "a/b.dll" becomes
    // "a\b.dll".
    std::string windowsPath = path;
    for (char& c : windowsPath)
        if (c == '/')
            c = '\\';
    return GetModuleHandleA(windowsPath.c_str()) != nullptr;
}

void setEnvironment(char const* name, char const* value)
{
    // A null value gives "NAME=", which _putenv takes as removing the variable.
    std::string assignment = std::string(name) + "=" + (value ? value : "");
    _putenv(assignment.c_str());
}

}  // namespace ClkitTest
