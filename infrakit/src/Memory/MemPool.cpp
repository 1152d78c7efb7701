/*
 * Hands out blocks of one fixed size from larger chunks. malloc pops the head of a free list and
 * carves a new chunk when the list is empty; free pushes the block back, so the latest one
 * returned is the next one used. Chunks go back to the heap only in the destructor. One mutex
 * guards both lists.
 */
#include "Memory/MemPool.h"

#include "Vedov/Mutex.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace Corvane {
namespace Memory {
namespace Detail {

namespace {

// Sits at the start of each heap allocation, with that chunk's blocks right behind it.
struct Chunk {
    unsigned char* first;
    Chunk* next;
};

// Blocks sit back to back at any byte interval, so their link words are
// read and written bytewise.
void* nextOf(void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

// The link overwrites the first bytes of the block, so a block's content does not survive being
// freed.
void setNext(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

}  // namespace

struct CMemPool::MemPoolInternal {
    Chunk* chunks;
    unsigned int blockSize;
    unsigned int blocksPerChunk;
    void* freeList;
    Vedov::CMutex lock;
};

CMemPool::CMemPool(unsigned int blockSize, unsigned int blocksPerChunk) : m_internal(new MemPoolInternal{})
{
    // A free block has to hold a link, so smaller sizes are raised to the size of a pointer.
    m_internal->blockSize = blockSize < sizeof(void*) ? unsigned(sizeof(void*)) : blockSize;
    m_internal->blocksPerChunk = blocksPerChunk < 1 ? 1 : blocksPerChunk;
}

CMemPool::~CMemPool()
{
    Chunk* chunk = m_internal->chunks;
    while (chunk != nullptr) {
        // The link is read first because it lies inside the memory about to be freed. Blocks still
        // in use die with their chunk.
        Chunk* next = chunk->next;
        ::operator delete(chunk);
        chunk = next;
    }
    delete m_internal;
}

void* CMemPool::malloc()
{
    Vedov::CMutexGuard hold(m_internal->lock);
    if (m_internal->freeList == nullptr) {
        std::size_t const blockSize = m_internal->blockSize;
        std::size_t const count = m_internal->blocksPerChunk;
        // Dividing the limit instead of multiplying keeps the check itself from overflowing.
        if (count > (std::numeric_limits<std::size_t>::max() - sizeof(Chunk)) / blockSize)
            throw std::bad_alloc();
        Chunk* chunk = static_cast<Chunk*>(::operator new(sizeof(Chunk) + blockSize * count));
        chunk->first = reinterpret_cast<unsigned char*>(chunk + 1);
        chunk->next = m_internal->chunks;
        m_internal->chunks = chunk;
        // Three blocks are linked 0, 1, 2, null, so they are handed out in address order.
        for (std::size_t i = 0; i < count; ++i)
            setNext(chunk->first + i * blockSize, i + 1 < count ? chunk->first + (i + 1) * blockSize : nullptr);
        m_internal->freeList = chunk->first;
    }
    void* block = m_internal->freeList;
    m_internal->freeList = nextOf(block);
    return block;
}

void CMemPool::free(void* p)
{
    if (p == nullptr)
        return;
    Vedov::CMutexGuard hold(m_internal->lock);
    // p must be a block of this pool that is currently handed out; pushing it twice would make the
    // list loop.
    setNext(p, m_internal->freeList);
    m_internal->freeList = p;
}

}  // namespace Detail
}  // namespace Memory
}  // namespace Corvane
