#pragma once

#include "Vedov/Config.h"

namespace Corvane {
namespace Memory {
namespace Detail {

// A thread-safe pool of fixed-size blocks. It grows by whole chunks and gives
// memory back to the system only when it is destroyed; blocks still handed
// out then become invalid.
class VEDOV_API CMemPool {
public:
    // Blocks are at least pointer-sized, chunks hold at least one block.
    CMemPool(unsigned int blockSize, unsigned int blocksPerChunk);
    ~CMemPool();
    CMemPool(CMemPool const&) = delete;
    CMemPool& operator=(CMemPool const&) = delete;

    // One block; std::bad_alloc when a new chunk cannot be had.
    void* malloc();
    // Gives back a block this pool handed out; null is ignored.
    void free(void* p);

private:
    struct MemPoolInternal;
    MemPoolInternal* m_internal;
};

}  // namespace Detail
}  // namespace Memory
}  // namespace Corvane
