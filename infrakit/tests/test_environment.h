// Sets a variable of the test program's own environment; an empty value
// removes it, as Windows does.
#pragma once

#include <cstdlib>
#include <string>

inline void SetTestEnvironment(const char* name, const std::string& value)
{
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
#endif
}
