#pragma once

// Small-block allocator for network objects: size classes with caches of
// freed blocks, one shared cache behind a mutex and one lock-free cache per
// thread. A block remembers only its class, so any cache may take it back.

#include "Netkit/Config.h"
#include "Vedov/Mutex.h"

namespace Corvane {
namespace Netkit {

class CTsMemory {
public:
    CTsMemory& operator=(CTsMemory const&) { return *this; }

    static void* Malloc(unsigned int size);
    static void Free(void* p);
    static void* TsMalloc(unsigned int size);
    static void TsFree(void* p);

    // Gives the calling thread its cache; creates the slot and the shared
    // cache when they are missing.
    static void CreateMemPool();
    static void DestroyThreadMemPool();
    static void DestroyMemPool();
    static void InitStaticVal();

    struct mem_head;
    struct block_head;

private:
    CTsMemory() {}
    ~CTsMemory() {}

    static int get_index(unsigned int size);
    static void* do_malloc(mem_head* cache, unsigned int size, bool locked);
    static void do_free(mem_head* cache, void* p, bool locked);
    static void free_mem_key(void* cache);
    static void create_mem_key();
};

}  // namespace Netkit
}  // namespace Corvane
