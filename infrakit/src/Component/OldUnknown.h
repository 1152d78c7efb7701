#pragma once

// Reference records of component objects, for the object tables and the
// client list of this library.

#include "Component/Unknown.h"

#include <atomic>

namespace Corvane {
namespace Component {
namespace Detail {

struct UnknownInternal {
    std::atomic<int> count;
    // Set by the first claim or reference, never reset.
    std::atomic<int> mark;
    std::atomic<CObjectTable*> table;
};

struct UnknownAccess {
    static UnknownInternal* record(IUnknown* object) { return object->m_internal; }
};

// Drops one reference and returns the new count; never ends the object.
int decreaseRefCount(IUnknown* object);
int getRefCount(IUnknown* object);
void setObjectTable(IUnknown* object, CObjectTable* table);
// The first claim takes over the initial reference, later ones add one.
void makeInstanceForTable(IUnknown* object);
// Sets the mark; returns whether it was set before.
bool markClaimed(IUnknown* object);

}  // namespace Detail
}  // namespace Component
}  // namespace Corvane
