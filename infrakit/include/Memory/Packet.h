#pragma once

#include "Vedov/Config.h"
#include "Vedov/Function.h"

#include <cstddef>

namespace Corvane {
namespace Memory {

class PacketInternal;
class PacketManagerInternal;

// Decides where packet memory comes from. Configure it, if at all, before the
// first packet is made and before other threads use packets: the first use
// fixes the policy for the life of the process.
class CPacketManager {
public:
    enum Policy {
        policySystem = 1,      // one heap block per packet
        policyPool = 2,        // one pool block per packet
        policyPoolBuffer = 3,  // the bytes from the pool, the rest from the heap
        policyExternal = 4     // no own memory: only views and caller buffers
    };

    struct MemoryOperator {
        Vedov::TFunction1<void*, std::size_t> malloc;
        Vedov::TFunction1<void, void*> free;
        Vedov::TFunction3<void*, void*, void const*, std::size_t> memcpy;
    };

    // chunkSize is a power of two of at least 1024 that divides totalSize;
    // alignSize is at least 4.
    struct PoolParameter {
        std::size_t totalSize;
        std::size_t chunkSize;
        std::size_t alignSize;
    };

    static CPacketManager* instance();
    // Refused, with a warning, once the manager exists.
    static void config(Policy policy, MemoryOperator* memop, PoolParameter* param);

    unsigned char* getPoolBuffer();
    void* malloc(std::size_t n);
    void free(void* p);
    void* memcpy(void* dst, void const* src, std::size_t n);
    // Pool bytes in all and free; 0 without a pool.
    std::size_t getBufferSize();
    std::size_t getFreeSize();
    void dumpNodes();

    ~CPacketManager();

private:
    CPacketManager();
    CPacketManager(CPacketManager const&) = delete;
    CPacketManager& operator=(CPacketManager const&) = delete;

    PacketManagerInternal* m_internal;
};

// A shared handle on a packet: bytes with a size and a capacity, and an
// optional extra area of up to 255 bytes. A packet owns memory from the
// packet manager, or views bytes of another packet (keeping it alive), or
// wraps a caller's buffer that its deleter gives back.
class CPacket {
public:
    typedef Vedov::TFunction2<void, void*, unsigned int> Deleter;

    CPacket();
    CPacket(unsigned int size, unsigned int extraSize);
    // deleter(buffer, size at that moment) runs when the last handle goes.
    CPacket(void* buffer, unsigned int size, Deleter deleter);
    // The buffer comes later through putBuffer; deleter(buffer argument,
    // capacity) runs at the end when one came.
    CPacket(unsigned int size, Deleter deleter, void* buffer, unsigned int extraSize);
    // Bytes offset to offset + size - 1 of packet.
    CPacket(CPacket const& packet, unsigned int offset, unsigned int size, unsigned int extraSize);
    CPacket(CPacket const& other);
    CPacket& operator=(CPacket const& other);
    virtual ~CPacket();

    void reset();
    bool valid() const;
    // Appends what fits behind the size; a deferred packet takes data as its
    // buffer instead. Gives the bytes taken.
    unsigned int putBuffer(void* data, unsigned int len);
    unsigned char* getBuffer() const;
    unsigned int size() const;
    // False beyond the capacity.
    bool resize(unsigned int n);
    unsigned int capacity() const;
    void* getExtraData() const;
    unsigned int getExtraSize() const;

private:
    PacketInternal* m_internal;
};

}  // namespace Memory
}  // namespace Corvane
