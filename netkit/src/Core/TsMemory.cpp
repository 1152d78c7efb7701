#include "Netkit/TsMemory.h"

#include "TsMemoryPlatform.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Corvane {
namespace Netkit {

struct CTsMemory::block_head {
    std::int32_t index;  // size class, or -1 for a block of no class
    std::int32_t size;
    block_head* next;
};
static_assert(sizeof(CTsMemory::block_head) == 16 || sizeof(void*) != 8, "block header is 16 bytes");

struct CTsMemory::mem_head {
    unsigned short max_count;
    unsigned short count;
    unsigned int block_size;
    block_head* head;
    block_head* tail;
};

namespace {

int const kClasses = 46;
unsigned int const kLargest = 229376;
std::size_t const kHeader = 16;

using mem_head = CTsMemory::mem_head;
using block_head = CTsMemory::block_head;

// The class table every cache starts from.
struct Template {
    mem_head heads[kClasses];
    Template()
    {
        for (int i = 0; i < kClasses; ++i) {
            unsigned int size;
            unsigned short max;
            if (i <= 15) {
                size = 8u * static_cast<unsigned>(i + 1);
                max = 2048;
            } else if (i == 16) {
                size = 256;
                max = 2048;
            } else if (i == 17) {
                size = 512;
                max = 2048;
            } else if (i == 18) {
                size = 1500;
                max = 4096;
            } else if (i == 19) {
                size = 4096;
                max = 2048;
            } else if (i == 20) {
                size = 8192;
                max = 2048;
            } else if (i <= 34) {
                size = 4096u * static_cast<unsigned>(i - 18);
                max = 128;
            } else if (i <= 36) {
                size = 16384u * static_cast<unsigned>(i - 30);
                max = 128;
            } else if (i <= 44) {
                size = 16384u * static_cast<unsigned>(i - 30);
                max = 64;
            } else {
                size = 0;
                max = 0;
            }
            heads[i] = mem_head{max, 0, size, nullptr, nullptr};
        }
    }
};

Template const& memTemplate()
{
    static Template const t;
    return t;
}

std::atomic<mem_head*> m_mem_pool{nullptr};
std::atomic<unsigned long> mem_pool_key{Detail::kNoSlot};

// Both locks live as long as the process: a pool thread of a program that
// ends without stopping its pool may still take them after the exit
// handlers have run.
Vedov::CMutex& poolMutex()
{
    static Vedov::CMutex* m = new Vedov::CMutex;
    return *m;
}

Vedov::CMutex& keyMutex()
{
    static Vedov::CMutex* m = new Vedov::CMutex;
    return *m;
}

mem_head* newCache()
{
    mem_head* cache = static_cast<mem_head*>(std::malloc(sizeof(mem_head) * kClasses));
    if (cache != nullptr)
        std::memcpy(cache, memTemplate().heads, sizeof(mem_head) * kClasses);
    return cache;
}

mem_head* threadCache()
{
    unsigned long slot = mem_pool_key.load();
    if (slot == Detail::kNoSlot)
        return nullptr;
    return static_cast<mem_head*>(Detail::tlsGet(slot));
}

block_head* headOf(void* p) { return reinterpret_cast<block_head*>(static_cast<char*>(p) - kHeader); }

}  // namespace

int CTsMemory::get_index(unsigned int size)
{
    // A request of 0 bytes gets the smallest class, like malloc(0) gets a
    // unique block.
    if (size == 0)
        size = 1;
    if (size <= 128)
        return static_cast<int>((size - 1) / 8);
    if (size <= 256)
        return 16;
    if (size <= 512)
        return 17;
    if (size <= 1500)
        return 18;
    if (size <= 65536)
        return static_cast<int>(((size - 1) >> 12) + 19);
    return static_cast<int>(((size - 1) >> 14) + 31);
}

void* CTsMemory::do_malloc(mem_head* cache, unsigned int size, bool locked)
{
    if (size <= kLargest && locked) {
        // The shared cache is read under its lock, under which DestroyMemPool
        // takes it away; without it the block comes from the system.
        poolMutex().enter();
        cache = m_mem_pool.load();
        if (cache == nullptr) {
            poolMutex().leave();
            locked = false;
        }
    }
    if (size <= kLargest && cache != nullptr) {
        int i = get_index(size);
        mem_head& cls = cache[i];
        block_head* block = cls.head;
        if (block == nullptr) {
            unsigned int blockSize = cls.block_size;
            if (locked)
                poolMutex().leave();
            block = static_cast<block_head*>(std::malloc(blockSize + kHeader));
            if (block == nullptr)
                return nullptr;
            block->index = i;
            block->size = static_cast<std::int32_t>(blockSize);
            block->next = nullptr;
            return reinterpret_cast<char*>(block) + kHeader;
        }
        cls.head = block->next;
        if (cls.head == nullptr)
            cls.tail = nullptr;
        block->next = nullptr;
        --cls.count;
        if (locked)
            poolMutex().leave();
        return reinterpret_cast<char*>(block) + kHeader;
    }
    block_head* block = static_cast<block_head*>(std::malloc(static_cast<std::size_t>(size) + kHeader));
    if (block == nullptr)
        return nullptr;
    block->index = -1;
    block->size = 0;
    block->next = nullptr;
    return reinterpret_cast<char*>(block) + kHeader;
}

void CTsMemory::do_free(mem_head* cache, void* p, bool locked)
{
    if (p == nullptr)
        return;
    block_head* block = headOf(p);
    if (locked && block->index >= 0 && block->index < kClasses - 1) {
        poolMutex().enter();
        cache = m_mem_pool.load();
        if (cache == nullptr) {
            poolMutex().leave();
            locked = false;
        }
    }
    // Without a cache the block goes back to the system.
    if (block->index >= 0 && block->index < kClasses - 1 && cache != nullptr) {
        mem_head& cls = cache[block->index];
        if (cls.count < cls.max_count) {
            block->next = nullptr;
            if (cls.tail != nullptr)
                cls.tail->next = block;
            else
                cls.head = block;
            cls.tail = block;
            ++cls.count;
            if (locked)
                poolMutex().leave();
            return;
        }
        if (locked)
            poolMutex().leave();
    }
    std::free(block);
}

void* CTsMemory::Malloc(unsigned int size) { return do_malloc(nullptr, size, true); }

void CTsMemory::Free(void* p) { do_free(nullptr, p, true); }

void* CTsMemory::TsMalloc(unsigned int size) { return do_malloc(threadCache(), size, false); }

void CTsMemory::TsFree(void* p) { do_free(threadCache(), p, false); }

void CTsMemory::CreateMemPool()
{
    keyMutex().enter();
    if (mem_pool_key.load() == Detail::kNoSlot)
        mem_pool_key.store(Detail::tlsAlloc());
    unsigned long slot = mem_pool_key.load();
    if (slot != Detail::kNoSlot && Detail::tlsGet(slot) == nullptr)
        Detail::tlsSet(slot, newCache());
    if (m_mem_pool.load() == nullptr)
        m_mem_pool.store(newCache());
    keyMutex().leave();
}

void CTsMemory::DestroyThreadMemPool()
{
    unsigned long slot = mem_pool_key.load();
    if (slot == Detail::kNoSlot)
        return;
    void* cache = Detail::tlsGet(slot);
    // A later TsMalloc on this thread takes the uncached path instead of
    // touching freed memory.
    Detail::tlsSet(slot, nullptr);
    if (cache != nullptr)
        free_mem_key(cache);
}

void CTsMemory::DestroyMemPool()
{
    keyMutex().enter();
    unsigned long slot = mem_pool_key.load();
    // The calling thread's own cache goes with the pool; other threads give
    // theirs back through DestroyThreadMemPool before they end.
    void* own = slot != Detail::kNoSlot ? Detail::tlsGet(slot) : nullptr;
    if (slot != Detail::kNoSlot) {
        Detail::tlsSet(slot, nullptr);
        Detail::tlsFree(slot);
    }
    // A released index may be handed to someone else: never read it again.
    mem_pool_key.store(Detail::kNoSlot);
    // Taken under the lock the shared cache is used under: a Malloc or Free
    // of another thread either finishes with it first or finds it gone.
    poolMutex().enter();
    mem_head* shared = m_mem_pool.exchange(nullptr);
    poolMutex().leave();
    keyMutex().leave();
    if (shared != nullptr)
        free_mem_key(shared);
    if (own != nullptr)
        free_mem_key(own);
}

void CTsMemory::InitStaticVal()
{
    m_mem_pool.store(nullptr);
    mem_pool_key.store(Detail::kNoSlot);
}

void CTsMemory::free_mem_key(void* cache)
{
    mem_head* heads = static_cast<mem_head*>(cache);
    if (heads == nullptr || heads == memTemplate().heads)
        return;
    for (int i = 0; i < kClasses; ++i) {
        block_head* block = heads[i].head;
        while (block != nullptr) {
            block_head* next = block->next;
            std::free(block);
            block = next;
        }
    }
    std::free(heads);
}

void CTsMemory::create_mem_key() {}

}  // namespace Netkit
}  // namespace Corvane
