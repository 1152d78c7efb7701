#pragma once

/// @file
/// The counted memory block frames and packets live in.

#include "Vedov/Config.h"
#include "Vedov/Function.h"

namespace Corvane {
namespace Memory {

/// A shared handle on a caller's buffer plus a small zero-filled extra area
/// owned by the block. The block never owns the buffer: the last handle to go
/// calls the extra-area deleter, then the data deleter, on its own thread.
class VEDOV_API CBlock {
public:
    /// Frees a data or extra area.
    typedef Vedov::TFunction1<void, unsigned char*> Deleter;

    CBlock();
    /// A block of size bytes at data with an extra area of extraSize bytes; the
    /// last holder runs dataDeleter on the data and extraDeleter on the extra area.
    CBlock(unsigned char* data, unsigned int size, unsigned int extraSize, Deleter dataDeleter, Deleter extraDeleter);
    /// Shares other's block.
    CBlock(CBlock const& other);
    /// Shares other's block, letting go of this one's.
    CBlock& operator=(CBlock const& other);
    virtual ~CBlock();

    /// Lets go of the block; the object is empty afterwards.
    void reset();
    /// Shares other's block, letting go of this one's.
    void reset(CBlock const& other);

    /// The data; null without a block.
    unsigned char* data() const;
    /// The data's size in bytes; 0 without a block.
    unsigned int size() const;
    /// The extra area; null without a block.
    unsigned char* extraData() const;
    /// The extra area's size in bytes.
    unsigned int extraSize() const;
    /// A record is held and it has data.
    bool valid() const;

    /// A copy of the data bytes on the process heap (freed with free) and of
    /// the extra bytes. The clone never calls the source's extra-area deleter:
    /// the copied extra bytes refer to the same resources as the source's, and
    /// releasing them twice would free them twice.
    CBlock clone() const;

private:
    struct BlockInternal;
    explicit CBlock(BlockInternal* internal);
    static void release(BlockInternal* internal);

    BlockInternal* m_internal;
};

}  // namespace Memory
}  // namespace Corvane
