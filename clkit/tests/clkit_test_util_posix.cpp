/*
 * Asks the dynamic loader whether a module is in the process, and sets or removes environment
 * variables, for POSIX systems.
 */
#include "clkit_test_util.h"

#include <dlfcn.h>
#include <stdlib.h>

namespace ClkitTest {

bool moduleLoaded(std::string const& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    // A successful dlopen adds a reference even with RTLD_NOLOAD; unless it is given back, the
    // module would stay loaded after its last user.
    dlclose(handle);
    return true;
}

void setEnvironment(char const* name, char const* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

}  // namespace ClkitTest
