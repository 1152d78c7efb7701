/*
 * Shares one byte buffer, plus an optional area of extra bytes, among copies of a handle. Each
 * copy holds one count on a common BlockInternal, and whichever release drops the last count runs
 * the deleters and frees the record. clone is the way to get independent bytes. The count is
 * atomic but the pointer inside a handle is not, so a handle that one thread changes must not be
 * used by another at the same time.
 */
#include "Memory/Block.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace Corvane {
namespace Memory {

// The vector owns the extra bytes, so extraDeleter only has to clean up what they contain. The
// data bytes are freed by dataDeleter alone; when that is empty they are left to the caller.
struct CBlock::BlockInternal {
    unsigned char* data;
    unsigned int size;
    Deleter dataDeleter;
    Deleter extraDeleter;
    std::vector<unsigned char> extra;
    std::atomic<std::uint32_t> count;
};

namespace {

void freeOnHeap(unsigned char* p) { std::free(p); }

}  // namespace

CBlock::CBlock() : m_internal(nullptr) {}

// Adopts a reference without raising the count, which suits a fresh record that starts at 1.
CBlock::CBlock(BlockInternal* internal) : m_internal(internal) {}

CBlock::CBlock(unsigned char* data, unsigned int size, unsigned int extraSize, Deleter dataDeleter,
               Deleter extraDeleter)
    : m_internal(new BlockInternal{data, size, dataDeleter, extraDeleter, std::vector<unsigned char>(extraSize), {1}})
{}

CBlock::CBlock(CBlock const& other) : m_internal(other.m_internal)
{
    if (m_internal != nullptr)
        m_internal->count.fetch_add(1);
}

CBlock& CBlock::operator=(CBlock const& other)
{
    reset(other);
    return *this;
}

CBlock::~CBlock() { release(m_internal); }

void CBlock::release(BlockInternal* internal)
{
    // fetch_sub returns the value before the subtraction: of two holders the first sees 2 and
    // leaves, the second sees 1 and cleans up.
    if (internal == nullptr || internal->count.fetch_sub(1) != 1)
        return;
    // The extra bytes are cleaned up first, while the data bytes still exist.
    if (internal->extraDeleter)
        internal->extraDeleter(internal->extra.empty() ? nullptr : internal->extra.data());
    if (internal->dataDeleter)
        internal->dataDeleter(internal->data);
    internal->data = nullptr;
    internal->size = 0;
    delete internal;
}

void CBlock::reset()
{
    BlockInternal* internal = m_internal;
    // The handle is emptied before the deleters can run, so one that looks back at it finds no
    // record.
    m_internal = nullptr;
    release(internal);
}

void CBlock::reset(CBlock const& other)
{
    // Taking the new reference first keeps a shared record alive when both
    // blocks hold it, and makes resetting a block to itself harmless.
    BlockInternal* taken = other.m_internal;
    if (taken != nullptr)
        taken->count.fetch_add(1);
    BlockInternal* old = m_internal;
    m_internal = taken;
    release(old);
}

unsigned char* CBlock::data() const { return m_internal ? m_internal->data : nullptr; }

unsigned int CBlock::size() const { return m_internal ? m_internal->size : 0; }

unsigned char* CBlock::extraData() const
{
    return m_internal && !m_internal->extra.empty() ? m_internal->extra.data() : nullptr;
}

unsigned int CBlock::extraSize() const { return m_internal ? static_cast<unsigned int>(m_internal->extra.size()) : 0; }

bool CBlock::valid() const { return m_internal != nullptr && m_internal->data != nullptr; }

CBlock CBlock::clone() const
{
    if (!valid())
        return CBlock();
    unsigned int const size = m_internal->size;
    // One byte at least, so that a zero-size block clones into a valid one.
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(size != 0 ? size : 1));
    if (copy == nullptr)
        return CBlock();
    std::memcpy(copy, m_internal->data, size);
    // Both the record and the copy of the extra bytes can throw, and until the record exists
    // nothing else owns copy.
    try {
        // The extra bytes are copied but their deleter is not, so cleanup of what they refer to
        // stays with the original record.
        return CBlock(new BlockInternal{copy, size, Deleter(&freeOnHeap), Deleter(), m_internal->extra, {1}});
    } catch (std::bad_alloc const&) {
        std::free(copy);
        return CBlock();
    }
}

}  // namespace Memory
}  // namespace Corvane
