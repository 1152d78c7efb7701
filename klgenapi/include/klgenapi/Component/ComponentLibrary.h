#pragma once

// Component libraries are opened from KLGenApi's own folder (then, on
// Windows, the system folder) and never through the current directory or
// the rest of the search path: their file names come from component names.

namespace Corvane {
namespace Component {
namespace Detail {

// Null when the library cannot be opened or the name is no plain file name.
void* openComponentLibrary(char const* fileName);
void* findComponentExport(void* module, char const* exportName);

}  // namespace Detail
}  // namespace Component
}  // namespace Corvane
