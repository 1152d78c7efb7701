/*
 * Wraps the dynamic loader for device modules; a failed load or lookup gives null.
 */
#include "clkit/ModuleLoader.h"

#include <dlfcn.h>

namespace Corvane {
namespace VQGenTL {
namespace Detail {

// RTLD_NOW makes a module with unresolved symbols fail here, not in a later call.
void* loadModule(char const* fileName) { return dlopen(fileName, RTLD_NOW | RTLD_LOCAL); }

void* moduleFunction(void* module, char const* name) { return dlsym(module, name); }

void freeModule(void* module) { dlclose(module); }

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
