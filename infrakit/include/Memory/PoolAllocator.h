#pragma once

// A standard allocator for node containers (map, set, list) that takes each
// node from a pool of fixed-size blocks. It hands out one element at a time.

#include "Memory/MemPool.h"
#include "Vedov/SystemCall.h"

#include <cstddef>

namespace Corvane {
namespace Memory {

template <class T, unsigned int BlocksPerChunk = 64>
class PoolAllocator {
public:
    typedef T value_type;
    typedef T* pointer;
    typedef T const* const_pointer;
    typedef T& reference;
    typedef T const& const_reference;
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;

    template <class U>
    struct rebind {
        typedef PoolAllocator<U, BlocksPerChunk> other;
    };

    PoolAllocator() {}
    template <class U>
    PoolAllocator(PoolAllocator<U, BlocksPerChunk> const&)
    {}

    T* allocate(std::size_t n)
    {
        VEDOV_ASSERT(n == 1);
        return static_cast<T*>(pool().malloc());
    }

    void deallocate(T* p, std::size_t n)
    {
        VEDOV_ASSERT(n == 1);
        pool().free(p);
    }

private:
    // One pool per element size and chunk length, shared by every allocator
    // of that kind, so that any of them frees what another allocated. It is
    // never destroyed: containers with static storage may still give nodes
    // back while the program ends.
    static Detail::CMemPool& pool()
    {
        static Detail::CMemPool* const shared =
            new Detail::CMemPool(static_cast<unsigned int>(sizeof(T)), BlocksPerChunk);
        return *shared;
    }
};

template <class T, class U, unsigned int N>
bool operator==(PoolAllocator<T, N> const&, PoolAllocator<U, N> const&)
{
    return true;
}

template <class T, class U, unsigned int N>
bool operator!=(PoolAllocator<T, N> const&, PoolAllocator<U, N> const&)
{
    return false;
}

}  // namespace Memory
}  // namespace Corvane
