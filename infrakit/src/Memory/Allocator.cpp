#include "Memory/Allocator.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Corvane {
namespace Vedov {

CAllocator& CAllocator::operator=(CAllocator const&) { return *this; }

void* CAllocator::allocate(std::size_t n) { return n == 0 ? nullptr : ::operator new(n); }

void* CAllocator::reallocate(void* p, std::size_t oldSize, std::size_t newSize)
{
    void* q = allocate(newSize);
    // A shrinking move keeps what fits; copying oldSize bytes would write
    // past the new storage.
    if (q != nullptr && p != nullptr)
        std::memcpy(q, p, std::min(oldSize, newSize));
    dealocate(p, oldSize);
    return q;
}

void CAllocator::dealocate(void* p, std::size_t) { ::operator delete(p); }

}  // namespace Vedov
}  // namespace Corvane
