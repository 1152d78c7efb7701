/*
 * Wraps the Windows loader for device modules; a failed load or lookup gives null, which the
 * adapter checks.
 */
#include "clkit/ModuleLoader.h"

#include <windows.h>

#include <cstring>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

void* loadModule(char const* fileName) { return LoadLibraryA(fileName); }

void* moduleFunction(void* module, char const* name)
{
    FARPROC function = GetProcAddress(static_cast<HMODULE>(module), name);
    void* address = nullptr;
    static_assert(sizeof address == sizeof function, "code and data addresses differ in size");
    // A byte copy turns the function pointer into the void* that CCLProtocolAdapter::bind copies
    // back the same way.
    std::memcpy(&address, &function, sizeof address);
    return address;
}

void freeModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
