#pragma once

// The platform's loader of shared libraries, for the camera makers'
// CLProtocol device modules.

namespace Corvane {
namespace VQGenTL {
namespace Detail {

// Null when the module cannot be loaded.
void* loadModule(char const* fileName);
// Null when the module does not export the name.
void* moduleFunction(void* module, char const* name);
void freeModule(void* module);

}  // namespace Detail
}  // namespace VQGenTL
}  // namespace Corvane
