/*
 * Declares the record interface that CPacket handles work through, a concrete record for all the
 * ways a packet can get its bytes, and the manager that supplies packet memory. Creating a record
 * asks the manager for policy, alignment and memory; destroying it asks for the policy again to
 * decide how to give the memory back. Handles share a record through addRef and release and do not
 * free it themselves.
 */
#pragma once

#include "Memory/Packet.h"
#include "Vedov/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Corvane {
namespace Memory {

// The packet record behind CPacket.
class PacketInternal {
public:
    // Called by release when the count reaches zero; a direct call would ignore the remaining
    // references.
    virtual void destroy() = 0;
    virtual long addRef() = 0;
    virtual long release() = 0;
    virtual unsigned int putBuffer(void* data, unsigned int len) = 0;
    virtual unsigned char* getBuffer() = 0;
    virtual unsigned int size() = 0;
    virtual bool resize(unsigned int n) = 0;
    virtual unsigned int capacity() = 0;
    virtual void* getExtraData() = 0;
    virtual unsigned int getExtraSize() = 0;

protected:
    // Protected and not virtual, so nobody can delete a record through the interface. That matters
    // because a record may sit inside a larger block.
    ~PacketInternal() {}
};

class OldPacketInternal final : public PacketInternal {
public:
    // Tells destroy how the record was allocated. Deferred records also carry kindOwn, so
    // m_deferred has to be checked first.
    enum Kind { kindOwn = 0, kindView = 1, kindCaller = 2 };

    // Null when the packet cannot be made; the reasons are logged.
    static OldPacketInternal* create(unsigned int size, unsigned int extraSize);
    static OldPacketInternal* create(CPacket const& packet, unsigned int offset, unsigned int size,
                                     unsigned int extraSize);
    static OldPacketInternal* create(void* buffer, unsigned int size, CPacket::Deleter deleter);
    static OldPacketInternal* create(unsigned int size, CPacket::Deleter deleter, void* argument,
                                     unsigned int extraSize);

    void destroy() override;
    long addRef() override;
    long release() override;
    unsigned int putBuffer(void* data, unsigned int len) override;
    unsigned char* getBuffer() override;
    unsigned int size() override;
    bool resize(unsigned int n) override;
    unsigned int capacity() override;
    void* getExtraData() override;
    unsigned int getExtraSize() override;

private:
    OldPacketInternal();
    ~OldPacketInternal();
    // Gives back what the record holds besides its own block: the parent reference, the caller's
    // buffer, or a deferred packet's extra area and buffer.
    void tearDown();

    // Atomic so that handles in several threads can be copied and dropped; exactly one release
    // sees zero.
    std::atomic<std::int32_t> m_count;
    unsigned char* m_buffer;
    unsigned int m_size;
    unsigned int m_capacity;
    // For views and separately allocated buffers this is also the start of the malloc block to
    // free, so it can be set while m_extraSize is zero.
    unsigned char* m_extraData;
    std::uint8_t m_extraSize;
    std::uint8_t m_kind;
    // Owned heap copy of the viewed packet's handle, null for other kinds; its reference keeps
    // m_buffer valid.
    CPacket* m_parent;
    CPacket::Deleter m_bufferDeleter;
    // When set, putBuffer attaches a buffer instead of copying into one.
    bool m_deferred;
    CPacket::Deleter m_deferredDeleter;
    void* m_deleterArgument;
};

// One run of chunks in the pool, or the head of one order's free list.
struct ChunkNode {
    std::ptrdiff_t index;
    int mark;
    unsigned char* address;
    ChunkNode* prev;
    ChunkNode* next;
};

// The process-wide packet memory: the policy and, for the pool policies, a
// buddy allocator over one block taken at creation.
class PacketManagerInternal {
public:
    static PacketManagerInternal& instance();
    static void config(CPacketManager::Policy policy, CPacketManager::MemoryOperator* memop,
                       CPacketManager::PoolParameter* param);

    int policy() const { return m_policy; }
    std::size_t alignment() const { return m_alignment; }
    unsigned char* originBuffer() const { return m_pOriginBuffer; }

    // May enlarge *n to what it granted.
    void* allocate(std::size_t* n);
    // Takes the pointer that allocate returned, which for a single-block packet is its buffer
    // start.
    void release(void* p);
    void* copy(void* dst, void const* src, std::size_t n);

    std::size_t bufferSize() const;
    std::size_t freeSize();
    void dumpNodes();

private:
    PacketManagerInternal();
    ~PacketManagerInternal();
    PacketManagerInternal(PacketManagerInternal const&) = delete;
    PacketManagerInternal& operator=(PacketManagerInternal const&) = delete;

    friend struct PacketManagerTeardown;
    void shutdown();

    bool inPool(void const* p) const;
    void* poolMalloc(std::size_t* n);
    void poolFree(void* p);
    static void unlink(ChunkNode* node);
    static void pushFront(ChunkNode* head, ChunkNode* node);
    static void pushBack(ChunkNode* head, ChunkNode* node);

    int m_policy;
    std::size_t m_totalSize;
    std::size_t m_chunkSize;
    CPacketManager::MemoryOperator m_memop;
    unsigned char* m_pOriginBuffer;
    unsigned char* m_base;
    ChunkNode* m_chunks;
    unsigned int m_chunkShift;
    ChunkNode* m_orders;
    std::ptrdiff_t m_chunkCount;
    int m_orderCount;
    Vedov::CMutex m_lock;
    // Has to be a power of two, because packet sizes are rounded up to it with a bit mask.
    std::size_t m_alignment;
};

}  // namespace Memory
}  // namespace Corvane
