/*
 * Keeps a growable run of bytes in a single heap block, with its bookkeeping in front of the data.
 * The block is made by whichever of putBuffer, resize, reserve or setIncreasedSize comes first,
 * and later growth moves everything to a new block through growBlock. Pointers from getBuffer
 * therefore die with any growth. When memory cannot be had, the call logs it and leaves the buffer
 * as it was. There is no locking.
 */
#include "Memory/Buffer.h"

#include "Vedov/PrintLog.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Corvane {
namespace Memory {

// A header of four words, the data bytes right behind it.
struct CBuffer::BufferInternal {
    // The address malloc returned, and the one to pass to free.
    void* self;
    // Bytes in use. It must not exceed capacity, because putBuffer subtracts the two as unsigned
    // values.
    std::size_t size;
    std::size_t capacity;
    // Growth granularity in bytes; 0 means growing to the exact need.
    std::size_t step;

    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this + 1); }
};

namespace {

// Capacities stop at the range of unsigned int, so the casts in size() and capacity() lose
// nothing.
std::uint64_t const kMaxSize = std::numeric_limits<unsigned int>::max();

// A block with room for capacity data bytes, or null.
template <class Internal>
Internal* takeBlock(std::uint64_t capacity)
{
    if (capacity > kMaxSize)
        return nullptr;
    void* block = std::malloc(sizeof(Internal) + static_cast<std::size_t>(capacity));
    if (block == nullptr)
        return nullptr;
    Internal* internal = static_cast<Internal*>(block);
    internal->self = block;
    internal->size = 0;
    internal->capacity = static_cast<std::size_t>(capacity);
    internal->step = 0;
    return internal;
}

// Moves the buffer into a block of the given capacity; null (and the old
// block untouched) when that is beyond 32 bits or the heap refuses.
template <class Internal>
Internal* growBlock(Internal* old, std::uint64_t capacity)
{
    Internal* grown = takeBlock<Internal>(capacity);
    if (grown == nullptr)
        return nullptr;
    grown->size = old->size;
    grown->step = old->step;
    // The new block must hold at least old->size bytes; callers meet this by asking only for more
    // than the current capacity.
    std::memcpy(grown->bytes(), old->bytes(), old->size);
    std::free(old->self);
    return grown;
}

// The capacity that holds needed bytes: the next multiple of the step, or
// exactly needed without one. Worked out in 64 bits so that it cannot wrap.
std::uint64_t grownCapacity(std::uint64_t needed, std::uint64_t step)
{
    if (step == 0)
        return needed;
    // Rounds up: 10 bytes with a step of 8 give (10 + 7) / 8 * 8 = 16, while 16 stays 16.
    return (needed + step - 1) / step * step;
}

}  // namespace

CBuffer::CBuffer() : m_internal(nullptr) {}

CBuffer::~CBuffer() { reset(); }

unsigned int CBuffer::putBuffer(unsigned char* p, unsigned int len)
{
    // A null pointer is accepted with length 0. The result is then 0 as well, so 0 alone does not
    // tell an empty append from a failed one.
    if (p == nullptr && len != 0)
        return 0;
    if (m_internal == nullptr) {
        // The first block fits len exactly; a step can influence only later growth.
        m_internal = takeBlock<BufferInternal>(len);
        if (m_internal == nullptr) {
            logInfo(" CBuffer putbuffer Malloc fail:\n");
            return 0;
        }
    } else if (m_internal->capacity - m_internal->size < len) {
        std::uint64_t const needed = std::uint64_t(m_internal->size) + len;
        // p must lie outside this buffer, since growing frees the old block before p is read.
        BufferInternal* grown = growBlock(m_internal, grownCapacity(needed, m_internal->step));
        if (grown == nullptr) {
            logInfo("CBuffer putbuffer ReMalloc fail:\n");
            return 0;
        }
        m_internal = grown;
    }
    if (len != 0)
        std::memcpy(m_internal->bytes() + m_internal->size, p, len);
    m_internal->size += len;
    return len;
}

unsigned char* CBuffer::getBuffer() const
{
    // Storage that is reserved but holds no bytes also gives null.
    return m_internal != nullptr && m_internal->size != 0 ? m_internal->bytes() : nullptr;
}

unsigned int CBuffer::size() const { return m_internal ? static_cast<unsigned int>(m_internal->size) : 0; }

unsigned int CBuffer::capacity() const { return m_internal ? static_cast<unsigned int>(m_internal->capacity) : 0; }

void CBuffer::resize(unsigned int n)
{
    if (m_internal == nullptr) {
        m_internal = takeBlock<BufferInternal>(n);
        if (m_internal == nullptr) {
            logInfo(" CBuffer resize Malloc fail:\n");
            return;
        }
    } else if (n > m_internal->capacity) {
        // Bytes gained by growing are not cleared and hold whatever the heap left there.
        BufferInternal* grown = growBlock(m_internal, grownCapacity(n, m_internal->step));
        if (grown == nullptr) {
            logInfo(" CBuffer resize ReMalloc fail:\n");
            return;
        }
        m_internal = grown;
    }
    // Shrinking changes only the size; the capacity stays for reuse.
    m_internal->size = n;
}

void CBuffer::reserve(unsigned int n)
{
    if (m_internal == nullptr) {
        m_internal = takeBlock<BufferInternal>(n);
        if (m_internal == nullptr)
            logInfo(" CBuffer resize Malloc fail:\n");
    } else if (n > m_internal->capacity) {
        // reserve takes n literally and ignores the step, and the size stays as it is.
        BufferInternal* grown = growBlock(m_internal, n);
        if (grown == nullptr) {
            logInfo(" CBuffer reserve Malloc fail:\n");
            return;
        }
        m_internal = grown;
    }
}

void CBuffer::reset()
{
    if (m_internal != nullptr)
        std::free(m_internal->self);
    // The step lives in the freed header, so it is forgotten too and must be set again after a
    // reset.
    m_internal = nullptr;
}

void CBuffer::setIncreasedSize(unsigned int step)
{
    if (m_internal == nullptr) {
        // On an empty buffer the step doubles as the first capacity: 100 gives room for 100 bytes
        // with size 0.
        m_internal = takeBlock<BufferInternal>(step);
        if (m_internal == nullptr) {
            logInfo(" CBuffer setIncreasedSize Malloc fail:\n");
            return;
        }
    }
    m_internal->step = step;
}

}  // namespace Memory
}  // namespace Corvane
