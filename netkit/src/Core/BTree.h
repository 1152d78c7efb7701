#pragma once

// Id allocation and the registries of a reactor pool: ids of handlers and
// timers, and B-trees that map ids and descriptors to their records.

#include "Vedov/Config.h"
#include "Vedov/Mutex.h"
#include "Vedov/ReadWriteMutex.h"

namespace Corvane {
namespace Netkit {

typedef Vedov::Int64 Int64;

// Hands out the negative ids of one pool: serial in the high bits, the pool
// index in bits 8 to 15 and a reuse generation in bits 0 to 7.
class CIdAllocator {
public:
    explicit CIdAllocator(unsigned int poolIndex);
    ~CIdAllocator();
    CIdAllocator(CIdAllocator const&) = delete;
    CIdAllocator& operator=(CIdAllocator const&) = delete;

    // A new id, or 0 when the pool has no fresh serial and no released id
    // left to reuse.
    Int64 Next();
    void Release(Int64 id);

    // Released ids waiting for reuse.
    unsigned int Waiting();

    static unsigned int const kInitialCapacity = 2048;
    static unsigned int const kMaxCapacity = 204800;
    static unsigned int const kReuseAfter = 1024;
    // Below this serial an id no longer fits the 32-bit form handlers carry.
    static Int64 const kLastSerial = -32768;

private:
    unsigned int m_capacity;
    Vedov::CMutex m_lock;
    Int64* m_ring;
    unsigned int m_head;
    unsigned int m_tail;
    unsigned int m_count;
    Int64 m_next_serial;
    unsigned int m_pool_index;
};

// A B-tree from signed 64-bit keys to records whose first field is their key.
class CBTree {
public:
    // Runs under the registry lock on a record that a find returns, so that
    // the record cannot go away before the caller uses it.
    typedef void (*Secure)(void* record);
    // Frees a record with a key above 0 when the tree is destroyed.
    typedef void (*FreeRecord)(void* record);
    // Returns false to end a walk early.
    typedef bool (*Visitor)(void* record, void* context);

    CBTree(short order, FreeRecord freeRecord);
    ~CBTree();
    CBTree(CBTree const&) = delete;
    CBTree& operator=(CBTree const&) = delete;

    // The record with this key secured by secure (may be null), or null.
    void* Find(Int64 key, Secure secure);
    // Find for callers that already hold the tree exclusively.
    void* FindLocked(Int64 key);
    // False when a record with the same key is present.
    bool Insert(void* record);
    // The removed record, or null when the key was not present.
    void* Remove(Int64 key);
    // Insert and Remove for callers that hold the tree exclusively.
    bool InsertLocked(void* record);
    void* RemoveLocked(Int64 key);
    // Visits every record once; false when the visitor ended the walk.
    bool Walk(Visitor visitor, void* context);

    void LockExclusive();
    void Unlock();

    short Order() const { return m_order; }
    // Checks the tree's shape: key order, fill limits and equal leaf depth.
    bool Check();

    struct Node;

private:
    void* removeFrom(Node* node, Int64 key);

    Node* m_root;
    short m_order;
    Vedov::CReadWriteMutex m_lock;
    FreeRecord m_free;
};

}  // namespace Netkit
}  // namespace Corvane
