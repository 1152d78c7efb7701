/*
 * Builds reference-counted packets: a CPacket handle points at a shared record that knows where
 * the bytes live and how to give them back. The bytes may come from the manager, from a window on
 * another packet, from the caller, or later through putBuffer. Copying a handle raises the
 * record's count, and the release that brings it to zero runs destroy, which drops outside
 * resources in tearDown and then frees the record the way it was allocated. Only the count is
 * atomic; sizes, buffer pointers and the handles themselves have no lock, so threads sharing them
 * must order their own changes.
 */
#include "Memory/PacketInternal.h"

#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

namespace Corvane {
namespace Memory {

// The format must be a string literal, because it is pasted onto the location and thread prefix.
// The arguments for its placeholders follow it.
#define VEDOV_PACKET_LOG(level, format, ...)                                                                           \
    Vedov::logFilter(level, "Unknown", __FILE__, "Corvane::Memory::OldPacketInternal::create", __LINE__, "Unknown",    \
                     "[%s:%d] tid:%d, " format, __FILE__, __LINE__, Vedov::CThread::getCurrentThreadID(),              \
                     ##__VA_ARGS__)

namespace {

// The alignment must be a power of two for the mask to work. With 16, alignUp(100, 16) is 115 with
// the low four bits cleared, so 112, while 112 stays 112.
std::uint64_t alignUp(std::uint64_t n, std::uint64_t alignment) { return (n + alignment - 1) & ~(alignment - 1); }

// Bytes in front of (or, for own memory, behind) the buffer: the extra area
// and the record, with room to place the record on its natural boundary.
std::uint64_t headerSize(unsigned int extraSize, std::size_t alignment)
{
    return alignUp(std::uint64_t(extraSize) + sizeof(OldPacketInternal) + alignof(OldPacketInternal) - 1, alignment);
}

// The record's place at the end of a block of blockSize bytes.
void* recordPlace(unsigned char* block, std::size_t blockSize)
{
    // Rounding goes down so that the record cannot run past the block. If the record took 96 bytes
    // aligned to 8, a block end of 0x1105 would give 0x10A5 and then 0x10A0. The bytes skipped
    // here are the alignof - 1 that headerSize adds.
    std::uintptr_t end = reinterpret_cast<std::uintptr_t>(block + blockSize) - sizeof(OldPacketInternal);
    end &= ~std::uintptr_t(alignof(OldPacketInternal) - 1);
    return block + (end - reinterpret_cast<std::uintptr_t>(block));
}

// Sizes are summed in 64 bits and checked here before they are narrowed; where size_t has 32 bits,
// a large sum would otherwise be cut to a small allocation.
bool fitsSize(std::uint64_t n) { return n <= std::numeric_limits<std::size_t>::max(); }

}  // namespace

// The count starts at one, so the CPacket that receives a new record already owns that reference
// and must not call addRef.
OldPacketInternal::OldPacketInternal()
    : m_count(1), m_buffer(nullptr), m_size(0), m_capacity(0), m_extraData(nullptr), m_extraSize(0), m_kind(kindOwn),
      m_parent(nullptr), m_bufferDeleter(), m_deferred(false), m_deferredDeleter(), m_deleterArgument(nullptr)
{}

OldPacketInternal::~OldPacketInternal() {}

OldPacketInternal* OldPacketInternal::create(unsigned int size, unsigned int extraSize)
{
    PacketManagerInternal& manager = PacketManagerInternal::instance();
    std::size_t const alignment = manager.alignment();
    std::uint64_t const header = headerSize(extraSize, alignment);
    switch (manager.policy()) {
    case CPacketManager::policySystem:
    case CPacketManager::policyPool: {
        // One block holds payload, extra area and record, in that order. With size 100, alignment
        // 16 and a header of 128, the request is 112 + 128 = 240 bytes.
        std::uint64_t const wanted = alignUp(size, alignment) + header;
        if (!fitsSize(wanted))
            return nullptr;
        std::size_t total = static_cast<std::size_t>(wanted);
        unsigned char* memory = static_cast<unsigned char*>(manager.allocate(&total));
        if (memory == nullptr)
            return nullptr;
        // The record is placed by the granted total, not by the requested size, so that any
        // surplus becomes payload capacity.
        OldPacketInternal* record = new (recordPlace(memory, total)) OldPacketInternal();
        record->m_buffer = memory;
        record->m_size = size;
        // If 240 bytes were asked for and 256 granted, the capacity is 256 - 128 = 128 and the
        // extra area starts at offset 128.
        std::uint64_t const capacity = total - header;
        record->m_capacity =
            static_cast<unsigned int>(std::min<std::uint64_t>(capacity, std::numeric_limits<unsigned int>::max()));
        // Uses the 64-bit capacity rather than the capped field, so the extra area stays directly
        // in front of the record even in a huge block.
        record->m_extraData = memory + capacity;
        record->m_extraSize = static_cast<std::uint8_t>(extraSize);
        return record;
    }
    // Here the payload comes from the manager alone, while the extra area and the record share a
    // separate malloc block. An empty packet takes no payload and keeps a null buffer.
    case CPacketManager::policyPoolBuffer: {
        std::size_t granted = size;
        unsigned char* buffer = nullptr;
        if (size != 0) {
            buffer = static_cast<unsigned char*>(manager.allocate(&granted));
            if (buffer == nullptr)
                return nullptr;
        }
        unsigned char* block = fitsSize(header) ? static_cast<unsigned char*>(std::malloc(header)) : nullptr;
        if (block == nullptr) {
            if (buffer != nullptr)
                manager.release(buffer);
            VEDOV_PACKET_LOG(2, "PacketInternal::create(): malloc failured! size(%zu)\n",
                             static_cast<std::size_t>(header));
            return nullptr;
        }
        OldPacketInternal* record = new (recordPlace(block, header)) OldPacketInternal();
        record->m_buffer = buffer;
        record->m_size = size;
        record->m_capacity =
            static_cast<unsigned int>(std::min<std::size_t>(granted, std::numeric_limits<unsigned int>::max()));
        // Set even when extraSize is zero, because destroy finds the malloc block through this
        // pointer.
        record->m_extraData = block;
        record->m_extraSize = static_cast<std::uint8_t>(extraSize);
        return record;
    }
    default: return nullptr;
    }
}

OldPacketInternal* OldPacketInternal::create(CPacket const& packet, unsigned int offset, unsigned int size,
                                             unsigned int extraSize)
{
    PacketManagerInternal& manager = PacketManagerInternal::instance();
    // Bounds in 64 bits: offset + size must not wrap past the check. A parent
    // without bytes (a deferred packet before its buffer came) has nothing
    // to view.
    std::uint64_t const parentSize = packet.size();
    // A view may end exactly at the parent's end: with 100 parent bytes, offset 40 and size 60
    // pass, but size 61 fails. Offset 100 fails even for size zero.
    if (!(offset < parentSize && std::uint64_t(offset) + size <= parentSize) || packet.getBuffer() == nullptr) {
        VEDOV_PACKET_LOG(3,
                         "PacketInternal::create() offset or size is invalid!! huge_size(%zu), "
                         "offset(%zu), size(%zu)\n",
                         static_cast<std::size_t>(parentSize), static_cast<std::size_t>(offset),
                         static_cast<std::size_t>(size));
        return nullptr;
    }
    std::uint64_t const header = headerSize(extraSize, manager.alignment());
    unsigned char* block = fitsSize(header) ? static_cast<unsigned char*>(std::malloc(header)) : nullptr;
    // The heap copy shares the parent's record and holds a reference, so the viewed bytes outlive
    // the caller's own handle. It is skipped when the block failed, which lets one branch clean up
    // after either failure.
    CPacket* parent = block != nullptr ? new (std::nothrow) CPacket(packet) : nullptr;
    if (parent == nullptr) {
        std::free(block);
        VEDOV_PACKET_LOG(2, "PacketInternal::create(): malloc failured! size(%zu)\n", static_cast<std::size_t>(header));
        return nullptr;
    }
    OldPacketInternal* record = new (recordPlace(block, header)) OldPacketInternal();
    record->m_buffer = packet.getBuffer() + offset;
    record->m_size = size;
    // The capacity is the window itself, so resize and putBuffer cannot reach the parent's bytes
    // behind it.
    record->m_capacity = size;
    record->m_extraData = block;
    record->m_extraSize = static_cast<std::uint8_t>(extraSize);
    record->m_kind = kindView;
    record->m_parent = parent;
    return record;
}

// Wraps the caller's memory without copying it. If the record cannot be made, the deleter is not
// called and the buffer stays with the caller.
OldPacketInternal* OldPacketInternal::create(void* buffer, unsigned int size, CPacket::Deleter deleter)
{
    PacketManagerInternal::instance();
    OldPacketInternal* record = new (std::nothrow) OldPacketInternal();
    if (record == nullptr)
        return nullptr;
    record->m_buffer = static_cast<unsigned char*>(buffer);
    record->m_size = size;
    record->m_capacity = size;
    record->m_kind = kindCaller;
    record->m_bufferDeleter = deleter;
    return record;
}

// Makes a packet whose bytes are attached later by putBuffer. Until then getBuffer is null
// although size already reports the requested size.
OldPacketInternal* OldPacketInternal::create(unsigned int size, CPacket::Deleter deleter, void* argument,
                                             unsigned int extraSize)
{
    PacketManagerInternal::instance();
    unsigned char* extra = nullptr;
    if (extraSize != 0) {
        extra = static_cast<unsigned char*>(std::malloc(extraSize));
        if (extra == nullptr)
            return nullptr;
    }
    OldPacketInternal* record = new (std::nothrow) OldPacketInternal();
    if (record == nullptr) {
        std::free(extra);
        return nullptr;
    }
    record->m_size = size;
    record->m_capacity = size;
    record->m_extraData = extra;
    record->m_extraSize = static_cast<std::uint8_t>(extraSize);
    record->m_deferred = true;
    record->m_deferredDeleter = deleter;
    record->m_deleterArgument = argument;
    return record;
}

void OldPacketInternal::tearDown()
{
    // Must be tested before the kind, since a deferred record keeps the kindOwn set by the
    // constructor.
    if (m_deferred) {
        std::free(m_extraData);
        m_extraData = nullptr;
        // Without an attached buffer there is nothing to hand back, so the deleter is not called.
        // It gets the stored argument, not the buffer, and the size given at creation.
        if (m_buffer != nullptr && m_deferredDeleter)
            m_deferredDeleter(m_deleterArgument, m_capacity);
    } else if (m_kind == kindView) {
        // Drops the view's reference, which may in turn destroy the parent's record.
        delete m_parent;
        m_parent = nullptr;
    } else if (m_kind == kindCaller) {
        if (m_bufferDeleter)
            m_bufferDeleter(m_buffer, m_size);
    }
}

void OldPacketInternal::destroy()
{
    tearDown();
    // These records came from plain new, unlike the others, which were placed inside a larger
    // block.
    if (m_deferred || m_kind == kindCaller) {
        delete this;
        return;
    }
    PacketManagerInternal& manager = PacketManagerInternal::instance();
    if (m_kind == kindView) {
        // The block pointer is read before the destructor ends the record's life; the record lies
        // inside the block that is freed next.
        unsigned char* block = m_extraData;
        this->~OldPacketInternal();
        std::free(block);
        return;
    }
    unsigned char* buffer = m_buffer;
    // The record does not store its policy, so the manager must still report the one it was
    // created under, or the wrong memory is freed.
    if (manager.policy() == CPacketManager::policyPoolBuffer) {
        unsigned char* block = m_extraData;
        this->~OldPacketInternal();
        if (buffer != nullptr)
            manager.release(buffer);
        std::free(block);
        return;
    }
    // Buffer and record share one block, so the destructor has to run before the block goes back.
    this->~OldPacketInternal();
    manager.release(buffer);
}

long OldPacketInternal::addRef() { return m_count.fetch_add(1) + 1; }

long OldPacketInternal::release()
{
    // The result is kept in a local because the record no longer exists after destroy.
    std::int32_t const count = m_count.fetch_sub(1) - 1;
    if (count == 0)
        destroy();
    return count;
}

// A deferred record adopts the pointer and length without copying. Any other record appends behind
// its current size and returns how many bytes fitted: with capacity 128 and size 100, a len of 50
// copies 28. A new packet already counts its requested size as used, so call resize(0) first to
// fill it from the start.
unsigned int OldPacketInternal::putBuffer(void* data, unsigned int len)
{
    if (m_deferred) {
        m_buffer = static_cast<unsigned char*>(data);
        m_size = len;
        return len;
    }
    if (m_buffer == nullptr || data == nullptr || m_size >= m_capacity)
        return 0;
    unsigned int const n = std::min(len, m_capacity - m_size);
    PacketManagerInternal::instance().copy(m_buffer + m_size, data, n);
    m_size += n;
    return n;
}

unsigned char* OldPacketInternal::getBuffer() { return m_buffer; }

unsigned int OldPacketInternal::size() { return m_size; }

// Moves only the end mark; no memory is allocated or cleared, and a request above the capacity
// changes nothing.
bool OldPacketInternal::resize(unsigned int n)
{
    if (n > m_capacity)
        return false;
    m_size = n;
    return true;
}

unsigned int OldPacketInternal::capacity() { return m_capacity; }

// Hides the pointer when there is no extra area, since it may still hold the start of the record's
// block.
void* OldPacketInternal::getExtraData() { return m_extraSize != 0 ? m_extraData : nullptr; }

unsigned int OldPacketInternal::getExtraSize() { return m_extraSize; }

// CPacket

CPacket::CPacket() : m_internal(nullptr) { PacketManagerInternal::instance(); }

CPacket::CPacket(unsigned int size, unsigned int extraSize) : m_internal(OldPacketInternal::create(size, extraSize)) {}

CPacket::CPacket(void* buffer, unsigned int size, Deleter deleter)
    : m_internal(OldPacketInternal::create(buffer, size, deleter))
{}

// The third parameter is the argument passed to the deleter, not the packet's bytes.
CPacket::CPacket(unsigned int size, Deleter deleter, void* buffer, unsigned int extraSize)
    : m_internal(OldPacketInternal::create(size, deleter, buffer, extraSize))
{}

CPacket::CPacket(CPacket const& packet, unsigned int offset, unsigned int size, unsigned int extraSize)
    : m_internal(OldPacketInternal::create(packet, offset, size, extraSize))
{}

CPacket::CPacket(CPacket const& other) : m_internal(other.m_internal)
{
    if (m_internal != nullptr)
        m_internal->addRef();
}

CPacket& CPacket::operator=(CPacket const& other)
{
    // Also covers self-assignment and two empty handles; the count stays as it is.
    if (m_internal == other.m_internal)
        return *this;
    // The new reference first: other may live inside the record released
    // here (the parent copy of a view).
    PacketInternal* taken = other.m_internal;
    if (taken != nullptr)
        taken->addRef();
    PacketInternal* old = m_internal;
    m_internal = taken;
    if (old != nullptr)
        old->release();
    return *this;
}

CPacket::~CPacket()
{
    if (m_internal != nullptr)
        m_internal->release();
}

void CPacket::reset()
{
    // The handle is emptied before the release, so a deleter that looks at it finds no dying
    // record.
    PacketInternal* old = m_internal;
    m_internal = nullptr;
    if (old != nullptr)
        old->release();
}

// False after a failed creation as well as after reset; the accessors below then answer zero,
// false or null.
bool CPacket::valid() const { return m_internal != nullptr; }

unsigned int CPacket::putBuffer(void* data, unsigned int len)
{
    return m_internal ? m_internal->putBuffer(data, len) : 0;
}

unsigned char* CPacket::getBuffer() const { return m_internal ? m_internal->getBuffer() : nullptr; }

unsigned int CPacket::size() const { return m_internal ? m_internal->size() : 0; }

bool CPacket::resize(unsigned int n) { return m_internal ? m_internal->resize(n) : false; }

unsigned int CPacket::capacity() const { return m_internal ? m_internal->capacity() : 0; }

void* CPacket::getExtraData() const { return m_internal ? m_internal->getExtraData() : nullptr; }

unsigned int CPacket::getExtraSize() const { return m_internal ? m_internal->getExtraSize() : 0; }

}  // namespace Memory
}  // namespace Corvane
