#pragma once

/// @file
/// The one heap of the containers that cross the SDK's interface.

#include "Vedov/Config.h"

#include <cstddef>

namespace Corvane {
namespace Vedov {

/// The storage of the containers that cross the SDK's exported interface: every
/// library takes and gives back that storage through this one heap, so a
/// container filled in one module can be emptied in another.
class VEDOV_API CAllocator {
public:
    /// Does nothing: the allocator has no state.
    CAllocator& operator=(CAllocator const&);

    /// Null for 0 bytes; std::bad_alloc when the heap is exhausted.
    static void* allocate(std::size_t n);
    /// Moves the first min(oldSize, newSize) bytes to new storage and frees p.
    /// newSize 0 frees p and gives null.
    static void* reallocate(void* p, std::size_t oldSize, std::size_t newSize);
    /// Frees p, which allocate or reallocate gave for n bytes (null: nothing).
    static void dealocate(void* p, std::size_t n);
};

}  // namespace Vedov
}  // namespace Corvane
