#pragma once

// The reactor's inner parts shared by handlers and pools: event records and
// queues, pools, messages and the handler's private record.

#include "BTree.h"
#include "Multiplexer.h"
#include "Netkit/NetHandler.h"
#include "Vedov/Mutex.h"
#include "Vedov/Semaphore.h"

#include <atomic>

namespace Corvane {
namespace Vedov {
class CThreadLite;
}
namespace Netkit {

typedef Vedov::UInt64 UInt64;

int const kMaxPools = 64;
Int64 const kMessageEvent = -50;
Int64 const kSelectToken = -75;
// Timer ids are below this; socket descriptors are 0 and up.
Int64 const kTimerEventBelow = -101;

// One record for every kind of event; the first word tells the kind.
struct EventRecord {
    Int64 kind;
    Int64 from;
    Int64 receiver;
    Int64 arg;
    unsigned int msg;
    // Timer records: the handler that set the timer, when it fires and the
    // interval its next expiry is counted with (microseconds).
    Int64 handler;
    UInt64 expiry;
    UInt64 interval;
    EventRecord* next;
};

// Spare records, last in first out, shared by every pool.
EventRecord* takeEventRecord(Int64 kind);
void releaseEventRecord(EventRecord* record);

class CEventQueue {
public:
    CEventQueue();
    // Frees the records still queued.
    ~CEventQueue();
    CEventQueue(CEventQueue const&) = delete;
    CEventQueue& operator=(CEventQueue const&) = delete;

    // A chain linked through next.
    void Append(EventRecord* chain);
    void PushFront(EventRecord* record);
    // Waits for a record; null only if the count and the list disagree.
    EventRecord* Pop();
    // Null when nothing is queued.
    EventRecord* TryPop();

private:
    EventRecord* m_head;
    EventRecord* m_tail;
    Vedov::CMutex m_lock;
    Vedov::CSemaphore m_count;
};

// The entry the id registry holds for a handler; its first field is the key.
struct HandlerEntry {
    Int64 id;
    CNetHandler* handler;
};

struct HandlerObject {
    unsigned short state;
    unsigned short closeNotified;
    HandlerEntry entry;
    Vedov::CMutex lock;
    std::atomic<Int64> refs{0};
    std::atomic<Int64> socks{0};
    long defaultReceiver;

    static unsigned short const kOpen = 0x0101;
    static unsigned short const kClosing = 0x0202;
};

class CThreadPool {
public:
    CThreadPool(int index, int threads, int priority, int policy, int stackSize);
    ~CThreadPool();
    CThreadPool(CThreadPool const&) = delete;
    CThreadPool& operator=(CThreadPool const&) = delete;

    // Gives the handler an id and enters it, holding one reference; false
    // when the pool has no id left.
    bool add(HandlerEntry* entry);
    // Takes the handler out and drops the pool's reference.
    void remove(HandlerEntry* entry);
    // The handler with this id with one reference added, or null.
    CNetHandler* lookup(Int64 id);
    // Timer ids come from the same allocator as handler ids; 0 when none is left.
    Int64 nextId();
    void releaseId(Int64 id);

    // Events from outside the pool's own threads; wakes the token holder so
    // that a pool of one thread serves them too.
    void deliver(EventRecord* chain);
    void pushFront(EventRecord* record);

    int index() const { return m_index; }
    int threadCount() const { return m_thread_count; }
    CBTree& sockRegistry() { return m_sock_registry; }
    CMultiplexer& multiplexer() { return m_multiplexer; }
    // Socket events found ready by the pool's own select pass.
    void queueSocketEvent(EventRecord* record) { m_queue.Append(record); }

private:
    void threadProc(Vedov::CThreadLite& thread);

    Vedov::CThreadLite** m_threads;
    int m_thread_count;
    CIdAllocator m_ids;
    CBTree m_id_registry;
    CBTree m_sock_registry;
    CMultiplexer m_multiplexer;
    CEventQueue m_queue;
    int m_index;
};

// Runs a message record for a handler of pool and frees it.
void dispatchMessageRecord(EventRecord* record, CThreadPool* pool);
// Hands a chain to pool index under its slot lock; fn, when given, runs
// first on the pool under that lock. Socket records belong to their
// registry and are never freed here.
void deliverIntoPool(int index, EventRecord* chain, void (*fn)(CThreadPool&, void*), void* context);
// The pool with this index, or null.
CThreadPool* poolAt(int index);
// Enters a new handler in pool index; false when the pool does not exist or
// has no id left.
bool addToPool(int index, HandlerEntry* entry);

struct CMessage {
    static void Notify(long from, long receiver, unsigned int msg, long arg, bool io);
    // The close request of a handler, ahead of everything its pool waits for.
    static void PostClose(long id);
};

// Messages for the file threads wait here.
CEventQueue& fileMessageQueue();
// Runs a message record taken from the file-thread queue and frees it.
void dispatchIoMessage(EventRecord* record);

// Timers reach pools from outside them; each call holds the pool's slot lock.
// An id from pool index, or 0 when the pool is missing or out of ids.
Int64 takePoolId(int index);
// Gives an id back to the pool its bits name, if that pool still exists.
void releasePoolId(Int64 id);
// Appends a chain to pool index's queue, or frees it when the pool is gone.
void deliverToPool(int index, EventRecord* chain);

}  // namespace Netkit
}  // namespace Corvane
