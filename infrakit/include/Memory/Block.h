#pragma once

#include "Vedov/Config.h"
#include "Vedov/Function.h"

namespace Corvane {
namespace Memory {

// A shared handle on a caller's buffer plus a small zero-filled extra area
// owned by the block. The block never owns the buffer: the last handle to go
// calls the extra-area deleter, then the data deleter, on its own thread.
class VEDOV_API CBlock {
public:
    typedef Vedov::TFunction1<void, unsigned char*> Deleter;

    CBlock();
    CBlock(unsigned char* data, unsigned int size, unsigned int extraSize, Deleter dataDeleter, Deleter extraDeleter);
    CBlock(CBlock const& other);
    CBlock& operator=(CBlock const& other);
    virtual ~CBlock();

    void reset();
    void reset(CBlock const& other);

    unsigned char* data() const;
    unsigned int size() const;
    unsigned char* extraData() const;
    unsigned int extraSize() const;
    // A record is held and it has data.
    bool valid() const;

    // A copy of the data bytes on the process heap (freed with free) and of
    // the extra bytes. The clone never calls the source's extra-area deleter:
    // the copied extra bytes refer to the same resources as the source's, and
    // releasing them twice would free them twice.
    CBlock clone() const;

private:
    struct BlockInternal;
    explicit CBlock(BlockInternal* internal);
    static void release(BlockInternal* internal);

    BlockInternal* m_internal;
};

}  // namespace Memory
}  // namespace Corvane
