/*
 * Runs the reactor's thread pools. A pool's threads pop records from one queue, and the record's
 * kind decides whether a socket event, a message, a timer or the wait on the multiplexer comes
 * next. Handlers are found by id in the pool's registry, and a look-up takes a reference that the
 * caller gives back. Other threads reach a pool through its slot in the process-wide state, under
 * that slot's lock, so that it cannot be deleted during a delivery. Creating and destroying pools
 * is serialized by the facade lock and counted: the first create starts the shared services, and
 * the last matching destroy stops them.
 */
#include "Netkit/NetThread.h"

#include "FileThread.h"
#include "NetTimer.h"
#include "NetSock.h"
#include "Netkit/TsMemory.h"
#include "Reactor.h"
#include "Netkit/SockPlatform.h"
#include "Tool/MediaSenderControl.h"
#include "Tool/ReceiverThreads.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"
#include "Core/NetLog.h"

#include <cstdio>
#include <new>
#include <thread>

namespace Corvane {
namespace Netkit {

using Vedov::CMutexGuard;

namespace {

struct ThreadSettings {
    int priority = 64;
    int policy = 0;
    int stackSize = 0;
};

// Process-wide reactor state; built on first use so that it exists before
// any static handler of a user library asks for it.
struct Reactor {
    // An entry is set to a pool or emptied with both facadeLock and its slot lock held. Code that
    // holds facadeLock may therefore read an entry without the slot lock, while delivery code
    // needs only the slot lock.
    CThreadPool* pools[kMaxPools] = {};
    Vedov::CMutex slotLocks[kMaxPools];
    Vedov::CMutex facadeLock;
    // -1 means not started and 0 is set during tear-down. Otherwise it is pool 0 plus the private
    // pools, so 3 stands for pool 0 and two private ones.
    int poolCount = -1;
    // Starting the reactor counts as 1 and each successful CreateThreadPool() adds 1. After the
    // first such call it is therefore 2, and a reactor started by a private pool alone stays at 1.
    int startCount = 0;
    // Used by the next pool that is built and set back to the defaults after a successful create,
    // whereas recvThreads keeps its values.
    ThreadSettings nextPool;
    ThreadSettings recvThreads;
    unsigned int processors = 1;
};

// The state is allocated once and not deleted, so its locks outlive static objects. The
// initialization of a local static is thread-safe, so two first callers get the same instance.
Reactor& reactor()
{
    static Reactor* instance = new Reactor;
    return *instance;
}

struct FreeList {
    Vedov::CMutex lock;
    EventRecord* head = nullptr;
};

// Kept for the whole life of the process: pool threads of a program that
// ends without DestroyThreadPool(), and exit handlers that post, still take
// and return records after static objects are destroyed.
FreeList& freeList()
{
    static FreeList* list = new FreeList;
    return *list;
}

void secureHandler(void* record) { static_cast<HandlerEntry*>(record)->handler->AddRef(); }

}  // namespace

// Reuses a record from the free list or allocates one. The fields are reset after the list lock is
// released, which is fine because the record then belongs to this caller alone.
EventRecord* takeEventRecord(Int64 kind)
{
    FreeList& list = freeList();
    EventRecord* record = nullptr;
    {
        CMutexGuard guard(list.lock);
        record = list.head;
        if (record != nullptr)
            list.head = record->next;
    }
    if (record == nullptr)
        record = new EventRecord;
    *record = EventRecord();
    record->kind = kind;
    return record;
}

// The record is kept for reuse and its next field becomes the free-list link. A caller that walks
// a chain must read next before it releases a record. Socket records must not come here, since the
// socket registry owns them.
void releaseEventRecord(EventRecord* record)
{
    FreeList& list = freeList();
    CMutexGuard guard(list.lock);
    record->next = list.head;
    list.head = record;
}

CEventQueue& fileMessageQueue()
{
    static CEventQueue* queue = new CEventQueue;
    return *queue;
}

// ---------------------------------------------------------------- queue

CEventQueue::CEventQueue() : m_head(nullptr), m_tail(nullptr), m_count(0) {}

// Takes no lock, so no other thread may still use the queue.
CEventQueue::~CEventQueue()
{
    while (m_head != nullptr) {
        EventRecord* next = m_head->next;
        releaseEventRecord(m_head);
        m_head = next;
    }
}

// Takes one record or a chain linked through next; chain must not be null. The semaphore is posted
// once per record, so a chain of three gives one post before the loop and two inside it. A
// consumer woken by the first post still waits for m_lock and so sees the queue only after m_tail
// is set.
void CEventQueue::Append(EventRecord* chain)
{
    CMutexGuard guard(m_lock);
    if (m_tail != nullptr)
        m_tail->next = chain;
    else
        m_head = chain;
    EventRecord* last = chain;
    m_count.post();
    while (last->next != nullptr) {
        last = last->next;
        m_count.post();
    }
    m_tail = last;
}

// Queues exactly one record: its next field is overwritten, so the rest of a chain would be lost.
void CEventQueue::PushFront(EventRecord* record)
{
    CMutexGuard guard(m_lock);
    record->next = m_head;
    m_head = record;
    // In an empty queue the record is also the tail. With m_tail left null, the next Append would
    // overwrite m_head and drop this record.
    if (m_tail == nullptr)
        m_tail = record;
    m_count.post();
}

// Blocks until a record is counted. The wait comes before the lock; waiting with m_lock held would
// keep producers from ever adding the record. Null is possible, so callers must test for it.
EventRecord* CEventQueue::Pop()
{
    m_count.pend();
    CMutexGuard guard(m_lock);
    EventRecord* record = m_head;
    if (record == nullptr) {
        NETKIT_LOG_THIS(2, "Corvane::Netkit::CEventQueue::Pop", "sem_wait error unexpected!!\n");
        return nullptr;
    }
    m_head = record->next;
    // A tail that still pointed to the popped record would make the next Append link its chain to
    // a record no longer in the queue.
    if (m_head == nullptr)
        m_tail = nullptr;
    record->next = nullptr;
    return record;
}

// The variant that does not block: a nonzero tryPend() means that there was no count to take. The
// pool's destructor uses it to drain the queue until null.
EventRecord* CEventQueue::TryPop()
{
    if (m_count.tryPend() != 0)
        return nullptr;
    CMutexGuard guard(m_lock);
    EventRecord* record = m_head;
    if (record == nullptr)
        return nullptr;
    m_head = record->next;
    if (m_head == nullptr)
        m_tail = nullptr;
    record->next = nullptr;
    return record;
}

// ---------------------------------------------------------------- pool

CThreadPool::CThreadPool(int index, int threads, int priority, int policy, int stackSize)
    : m_threads(nullptr), m_thread_count(0), m_ids(static_cast<unsigned int>(index)), m_id_registry(8, nullptr),
      m_sock_registry(8, nullptr), m_multiplexer(index), m_index(index)
{
    // The multiplexer decides how many threads the pool gets, and threads is only the request. If
    // Init fails the pool still runs with one thread, so messages continue to be served.
    int count = m_multiplexer.Init(threads);
    if (count < 0) {
        NETKIT_LOG_THIS(2, "Corvane::Netkit::CThreadPool::CThreadPool",
                        "socket mutiplexer init fail, Please check it!\n");
        count = 1;
    }
    m_thread_count = count;
    m_threads = new Vedov::CThreadLite*[count];
    char name[32];
    std::snprintf(name, sizeof name, "Netkit%d", index);
    for (int i = 0; i < count; ++i) {
        m_threads[i] =
            new Vedov::CThreadLite(Vedov::TFunction1<void, Vedov::CThreadLite&>(&CThreadPool::threadProc, this), name,
                                   priority, policy, stackSize);
        m_threads[i]->createThread();
    }
    // Exactly one token circulates per pool, so at most one thread at a time waits in the
    // multiplexer while the others serve the queue. The threads started above block in Pop() until
    // this or another record arrives.
    m_queue.Append(takeEventRecord(kSelectToken));
}

// Must not run on one of the pool's own threads, because it waits until each of them is over. The
// slot has to be emptied first, so that no new delivery can reach the queue while it is drained.
CThreadPool::~CThreadPool()
{
    for (int i = 0; i < m_thread_count; ++i)
        m_threads[i]->cancelThread();
    // Ends the wait of the thread that holds the token. That thread requeues the token, which
    // releases another one blocked in Pop(), and its own Wake() on leaving ends the wait of the
    // next holder. The threads thus leave one after another.
    m_multiplexer.Wake();
    for (int i = 0; i < m_thread_count; ++i) {
        while (!m_threads[i]->isThreadOver())
            Vedov::CThread::sleep(1);
        delete m_threads[i];
    }
    delete[] m_threads;
    // Socket records in the queue belong to the socket registry. A close
    // request still waiting is carried out, so that a handler closed just
    // before its pool goes still hears handle_close.
    while (EventRecord* record = m_queue.TryPop()) {
        // Only a close request, where sender and receiver are the same id, is still carried out.
        // Other messages are dropped and their records go back to the free list.
        if (record->kind == kMessageEvent && record->msg == CNetHandler::kCloseMessage &&
            record->from == record->receiver)
            dispatchMessageRecord(record, this);
        else if (record->kind < 0)
            releaseEventRecord(record);
    }
    CNetSock::FreePoolRecords(*this);
}

// Body of each pool thread. The memory pool is created and destroyed here because it belongs to
// the thread that runs this loop.
void CThreadPool::threadProc(Vedov::CThreadLite& thread)
{
    CTsMemory::CreateMemPool();
    while (thread.looping()) {
        EventRecord* record = m_queue.Pop();
        if (record == nullptr)
            continue;
        if (record->kind >= 0) {
            // Descriptor 0 is a socket like any other on POSIX systems.
            CNetSock::Dispatch(sockRecordOf(record), *this);
        } else if (record->kind == kSelectToken) {
            // The token goes back to the tail, behind records queued during the wait, so those are
            // popped before a thread waits again. Its next field has to be null because Append
            // follows that link and counts what it finds.
            m_multiplexer.Wait(*this);
            record->next = nullptr;
            m_queue.Append(record);
        } else if (record->kind == kMessageEvent) {
            dispatchMessageRecord(record, this);
        } else if (record->kind < kTimerEventBelow) {
            CNetTimer::Dispatch(record, this);
        } else {
            // Anything else is a fault; the record goes back.
            NETKIT_LOG_THIS(2, "Corvane::Netkit::CThreadPool::threadProc",
                            "Exist unexpected event, Please check it!\n");
            releaseEventRecord(record);
        }
    }
    m_multiplexer.Wake();
    CTsMemory::DestroyThreadMemPool();
}

// Gives the handler an id and enters it in the registry, which holds a reference of its own. That
// reference is taken before Insert, since another thread can find and close the handler as soon as
// it is entered. On failure the id and the reference are given back and false is returned.
bool CThreadPool::add(HandlerEntry* entry)
{
    Int64 id = m_ids.Next();
    if (id == 0)
        return false;
    entry->handler->AddRef();
    entry->id = id;
    if (!m_id_registry.Insert(entry)) {
        entry->id = 0;
        m_ids.Release(id);
        entry->handler->DecRef();
        return false;
    }
    return true;
}

// Only the call that really takes the id out of the registry releases the id and the reference, so
// a second close of the same handler does nothing. The entry serves as a carrier of id and handler
// and may be a local object, as in dispatchMessageRecord().
void CThreadPool::remove(HandlerEntry* entry)
{
    if (m_id_registry.Remove(entry->id) == nullptr)
        return;
    m_ids.Release(entry->id);
    entry->handler->DecRef();
}

// Returns the handler with a reference added, or null for an unknown id; the caller must call
// DecRef(). The reference is taken by the callback passed to Find and not after Find returns, when
// another thread could already have dropped the last one.
CNetHandler* CThreadPool::lookup(Int64 id)
{
    void* record = m_id_registry.Find(id, &secureHandler);
    return record != nullptr ? static_cast<HandlerEntry*>(record)->handler : nullptr;
}

Int64 CThreadPool::nextId() { return m_ids.Next(); }

void CThreadPool::releaseId(Int64 id) { m_ids.Release(id); }

// Waking the multiplexer matters when the thread holding the token is the only free one: without
// it, the new records would lie in the queue until the wait ended by itself.
void CThreadPool::deliver(EventRecord* chain)
{
    m_queue.Append(chain);
    m_multiplexer.Wake();
}

void CThreadPool::pushFront(EventRecord* record)
{
    m_queue.PushFront(record);
    m_multiplexer.Wake();
}

// ---------------------------------------------------------------- messages

namespace {

// Hands records to pool index, or frees them when it does not exist. The
// slot lock keeps the pool from being deleted under the delivery.
void deliverInto(int index, EventRecord* chain, bool front, void (*fn)(CThreadPool&, void*) = nullptr,
                 void* context = nullptr)
{
    // The index is not checked here, so callers must pass 0 to kMaxPools - 1.
    Reactor& r = reactor();
    CMutexGuard guard(r.slotLocks[index]);
    CThreadPool* pool = r.pools[index];
    if (pool == nullptr) {
        while (chain != nullptr) {
            EventRecord* next = chain->next;
            // Records with a kind of 0 or more are socket records, which belong to a socket
            // registry and must not enter the free list.
            if (chain->kind < 0)
                releaseEventRecord(chain);
            chain = next;
        }
        return;
    }
    // Runs under the slot lock and before the chain is queued, so its effect on the pool is in
    // place when a thread pops the first record. It is not called when the pool does not exist.
    if (fn != nullptr)
        fn(*pool, context);
    if (front)
        pool->pushFront(chain);
    else
        pool->deliver(chain);
}

}  // namespace

void deliverIntoPool(int index, EventRecord* chain, void (*fn)(CThreadPool&, void*), void* context)
{
    if (index < 0 || index >= kMaxPools)
        return;
    deliverInto(index, chain, false, fn, context);
}

// Consumes the record in every case. A message whose handler is no longer registered is dropped
// without notice. The close message counts as a close request only if from equals receiver; the
// same number sent by another handler goes to handle_message().
void dispatchMessageRecord(EventRecord* record, CThreadPool* pool)
{
    Int64 receiver = record->receiver;
    CNetHandler* handler = pool != nullptr ? pool->lookup(receiver) : nullptr;
    if (handler != nullptr) {
        if (record->msg == CNetHandler::kCloseMessage && record->from == receiver) {
            HandlerEntry entry;
            entry.id = receiver;
            entry.handler = handler;
            // Registrations left behind would be watched with no one to
            // serve them; closing ends them.
            CNetSock::RemoveAllOf(handler, receiver);
            pool->remove(&entry);
        } else {
            handler->handle_message(static_cast<long>(record->from), record->msg, static_cast<long>(record->arg));
        }
        // Gives back the reference from lookup(). It comes last because on a close remove() has
        // already dropped the registry's reference, and this one keeps the handler alive until
        // then.
        handler->DecRef();
    }
    releaseEventRecord(record);
}

// Handler ids are negative, so a receiver of 0 or more is refused. With io set, the message is
// handled by a file thread instead of a thread of the receiver's pool.
void CMessage::Notify(long from, long receiver, unsigned int msg, long arg, bool io)
{
    if (receiver >= 0) {
        NETKIT_LOG(2, "Corvane::Netkit::CMessage::Notify", "CMessage::Notify, invalid receiver id: %ld\n", receiver);
        return;
    }
    int index = static_cast<int>(INDEX_OF_ID(receiver));
    if (index >= kMaxPools)
        return;
    EventRecord* record = takeEventRecord(kMessageEvent);
    record->from = from;
    record->receiver = receiver;
    record->arg = arg;
    record->msg = msg;
    if (io) {
        // Without file threads it is not delivered. Kept in the queue it
        // would be handed out by the next message's event in its place, to
        // whatever handler has its receiver's id by then.
        if (!CFileThread::IsRunning()) {
            releaseEventRecord(record);
            return;
        }
        // The record is queued before the event is posted, so that the file thread serving the
        // event finds it.
        fileMessageQueue().Append(record);
        CFileThread::Post(nullptr, CFileThread::kMessage, 0);
        return;
    }
    deliverInto(index, record, false);
}

// The request goes to the front of the queue and so overtakes messages already waiting. When those
// are popped after the close, their receiver is no longer found and they are dropped. Setting from
// and receiver to the same id marks it as a close request.
void CMessage::PostClose(long id)
{
    int index = static_cast<int>(INDEX_OF_ID(id));
    if (id >= 0 || index >= kMaxPools)
        return;
    EventRecord* record = takeEventRecord(kMessageEvent);
    record->from = id;
    record->receiver = id;
    record->msg = CNetHandler::kCloseMessage;
    deliverInto(index, record, true);
}

// The counterpart of dispatchMessageRecord() for file threads, which do not belong to the
// receiver's pool and must find it through its slot. The reference from lookup() keeps the handler
// valid after the slot lock is released, even if the pool is deleted during the callback.
void dispatchIoMessage(EventRecord* record)
{
    Int64 const receiver = record->receiver;
    int const index = static_cast<int>(INDEX_OF_ID(receiver));
    CNetHandler* handler = nullptr;
    bool closing = false;
    if (receiver < 0 && index < kMaxPools) {
        Reactor& r = reactor();
        // The slot lock keeps a private pool alive for the look-up and the
        // close request only; the callback runs without it.
        CMutexGuard guard(r.slotLocks[index]);
        CThreadPool* pool = r.pools[index];
        if (pool != nullptr)
            handler = pool->lookup(receiver);
        closing = handler != nullptr && record->msg == CNetHandler::kCloseMessage && record->from == receiver;
        if (closing) {
            HandlerEntry entry;
            entry.id = receiver;
            entry.handler = handler;
            pool->remove(&entry);
        }
    }
    if (handler != nullptr) {
        if (!closing)
            handler->handle_message(static_cast<long>(record->from), record->msg, static_cast<long>(record->arg));
        handler->DecRef();
    }
    releaseEventRecord(record);
}

// Reserves an id of the pool without registering a handler. 0 means that there is none, be it for
// a bad index, a missing pool or no id left. The id is given back with releasePoolId().
Int64 takePoolId(int index)
{
    if (index < 0 || index >= kMaxPools)
        return 0;
    Reactor& r = reactor();
    CMutexGuard guard(r.slotLocks[index]);
    return r.pools[index] != nullptr ? r.pools[index]->nextId() : 0;
}

// If the pool is gone, its id table went with it and there is nothing to give back.
void releasePoolId(Int64 id)
{
    int const index = static_cast<int>(INDEX_OF_ID(id));
    Reactor& r = reactor();
    CMutexGuard guard(r.slotLocks[index]);
    if (r.pools[index] != nullptr)
        r.pools[index]->releaseId(id);
}

void deliverToPool(int index, EventRecord* chain) { deliverInto(index, chain, false); }

// The lock covers only the reading of the slot. The caller must make sure by other means that the
// pool is not destroyed while the pointer is in use.
CThreadPool* poolAt(int index)
{
    if (index < 0 || index >= kMaxPools)
        return nullptr;
    Reactor& r = reactor();
    CMutexGuard guard(r.slotLocks[index]);
    return r.pools[index];
}

bool addToPool(int index, HandlerEntry* entry)
{
    if (index < 0 || index >= kMaxPools)
        return false;
    Reactor& r = reactor();
    CMutexGuard guard(r.slotLocks[index]);
    return r.pools[index] != nullptr && r.pools[index]->add(entry);
}

// ---------------------------------------------------------------- facade

namespace {

// Called with facadeLock held. Returns -1 on failure and otherwise the start count. Pool 0 is
// built only on the first call, so later values of threads do not change it.
int checkOnInit(unsigned int threads, bool fileThreads)
{
    Reactor& r = reactor();
    if (r.poolCount == -1) {
        for (int i = 0; i < kMaxPools; ++i)
            r.pools[i] = nullptr;
        CTsMemory::InitStaticVal();
        unsigned int cpus = std::thread::hardware_concurrency();
        // hardware_concurrency() may return 0 when the number is unknown.
        r.processors = cpus == 0 ? 1 : cpus;
        if (!Detail::sockLibraryStart() || !CNetSock::StartTimeoutThread()) {
            NETKIT_LOG(2, "Corvane::Netkit::CNetThread::check_on_init",
                       "CNetThread::check_on_init, CNetSock init environment failed!\n");
            return -1;
        }
        // poolCount is still -1 if this fails, so the next create tries the whole start again.
        if (CNetTimer::Start() != 0) {
            NETKIT_LOG(2, "Corvane::Netkit::CNetThread::check_on_init",
                       "CNetThread::check_on_init, CNetTimer init failed!\n");
            CNetSock::StopTimeoutThread();
            Detail::sockLibraryStop();
            return -1;
        }
        Detail::SetUpRecvThreads(r.processors, r.recvThreads.priority, r.recvThreads.policy, r.recvThreads.stackSize);
        CThreadPool* pool =
            new CThreadPool(0, static_cast<int>(threads), r.nextPool.priority, r.nextPool.policy, r.nextPool.stackSize);
        {
            CMutexGuard guard(r.slotLocks[0]);
            r.pools[0] = pool;
        }
        r.poolCount = 1;
        r.startCount += 1;
    }
    // Outside the first-start block, so that a later create can still add file threads to a
    // running reactor. A create that does not ask for them leaves running ones alone.
    if (fileThreads && !CFileThread::IsRunning())
        CFileThread::Start(r.processors);
    return r.startCount;
}

// The receive threads, timers and socket time-outs stop before the pool they serve is deleted. The
// slot is emptied before the delete, so late deliveries free their records instead of reaching a
// dying pool. The shared memory goes only after the pool and file threads have ended.
void tearDown()
{
    Reactor& r = reactor();
    Detail::TearDownRecvThreads();
    CNetTimer::Stop();
    CNetSock::StopTimeoutThread();
    CThreadPool* pool = nullptr;
    {
        CMutexGuard guard(r.slotLocks[0]);
        pool = r.pools[0];
        r.pools[0] = nullptr;
    }
    delete pool;
    Detail::ForgetAutoSendHandler();
    r.poolCount = 0;
    r.startCount = 0;
    if (CFileThread::IsRunning())
        CFileThread::Stop();
    CTsMemory::DestroyMemPool();
    Detail::sockLibraryStop();
    r.poolCount = -1;
}

// Called with facadeLock held and a valid index. Pool 0 is only counted down here; it is deleted
// in tearDown(), once no private pool is left either.
int destroyThreadPool(int index)
{
    Reactor& r = reactor();
    // A destroy without a matching create finds pool 0 missing or no user
    // left to count off; the count stays as it is so that the next pair of
    // create and destroy still tears the reactor down.
    bool missing = r.poolCount < 1 || r.pools[index] == nullptr || (index == 0 && r.startCount <= 1);
    if (missing) {
        NETKIT_LOG(2, "Corvane::Netkit::CNetThread::destroy_thread_pool",
                   "The private pool %d not exist! Can't close it!\n", index);
        return -1;
    }
    if (index == 0) {
        // Two creates bring the count to 3. The first destroy leaves 2 and returns here; the
        // second leaves 1 and goes on to the test below.
        r.startCount -= 1;
        if (r.startCount > 1)
            return 0;
    } else {
        r.poolCount -= 1;
        CThreadPool* pool = nullptr;
        {
            CMutexGuard guard(r.slotLocks[index]);
            pool = r.pools[index];
            r.pools[index] = nullptr;
        }
        // Deleted outside the slot lock: its threads may be delivering to
        // other pools, or to this one, while they finish.
        delete pool;
        CNetTimer::DropPool(index);
    }
    // True when only pool 0 is left and no CreateThreadPool() is outstanding. With one create and
    // one private pool, DestroyThreadPool() leaves poolCount at 2 and startCount at 1, so the
    // reactor runs on until the private pool is destroyed.
    if (r.poolCount == 1 && r.startCount == 1)
        tearDown();
    return 0;
}

}  // namespace

int CNetThread::CreateThreadPool(unsigned int threads, bool fileThreads)
{
    Reactor& r = reactor();
    CMutexGuard guard(r.facadeLock);
    if (checkOnInit(threads, fileThreads) == -1)
        return -1;
    r.startCount += 1;
    // Also resets settings that were not used: if pool 0 already existed, a preceding
    // SetThreadPriority() has no effect on it and is forgotten.
    r.nextPool = ThreadSettings();
    return 0;
}

int CNetThread::DestroyThreadPool()
{
    Reactor& r = reactor();
    CMutexGuard guard(r.facadeLock);
    return destroyThreadPool(0);
}

// Returns the index of the new pool, from 1 up, or -1. If this call also starts the reactor, pool
// 0 is built with the same thread count and settings, since nextPool is reset only at the end.
int CNetThread::CreatePrivatePool(unsigned int threads, bool fileThreads)
{
    Reactor& r = reactor();
    CMutexGuard guard(r.facadeLock);
    if (checkOnInit(threads, fileThreads) == -1)
        return -1;
    int index = -1;
    if (r.poolCount < kMaxPools) {
        // Takes the lowest free slot, so the index of a destroyed pool is used again: with pools 1
        // and 3 present the new one becomes 2.
        for (int i = 1; i < kMaxPools; ++i) {
            if (r.pools[i] == nullptr) {
                index = i;
                break;
            }
        }
    }
    if (index < 0) {
        NETKIT_LOG(2, "Corvane::Netkit::CNetThread::CreatePrivatePool", "No more private pool can be created!\n");
        return -1;
    }
    CThreadPool* pool =
        new CThreadPool(index, static_cast<int>(threads), r.nextPool.priority, r.nextPool.policy, r.nextPool.stackSize);
    {
        CMutexGuard slot(r.slotLocks[index]);
        r.pools[index] = pool;
    }
    r.poolCount += 1;
    r.nextPool = ThreadSettings();
    return index;
}

int CNetThread::DestroyPrivatePool(int index)
{
    if (index < 1 || index >= kMaxPools)
        return -1;
    Reactor& r = reactor();
    CMutexGuard guard(r.facadeLock);
    return destroyThreadPool(index);
}

// Affects only the next pool to be created, not running threads. Invalid values return -1 and
// leave the earlier settings unchanged.
int CNetThread::SetThreadPriority(int priority, int policy, int stackSize)
{
    static char const* const function = "Corvane::Netkit::CNetThread::SetThreadPriority";
    if (priority != 1 && priority != 64 && priority != 127) {
        NETKIT_LOG(2, function, "%s : Thread priority set error!\n", function);
        return -1;
    }
    if (policy != 0 && policy != 1) {
        NETKIT_LOG(2, function, "%s : Thread policy set error!\n", function);
        return -1;
    }
    Reactor& r = reactor();
    CMutexGuard guard(r.facadeLock);
    r.nextPool.priority = priority;
    r.nextPool.policy = policy;
    r.nextPool.stackSize = stackSize;
    return 0;
}

// The values are read only when the reactor starts. A call made while it runs takes effect after a
// full tear-down and a new start.
int CNetThread::SetRecvThreadPriority(int priority, int policy, int stackSize)
{
    static char const* const function = "Corvane::Netkit::CNetThread::SetRecvThreadPriority";
    if (policy != 0 && policy != 1) {
        NETKIT_LOG(2, function, "%s : Thread policy set error!\n", function);
        return -1;
    }
    Reactor& r = reactor();
    CMutexGuard guard(r.facadeLock);
    r.recvThreads.priority = priority;
    r.recvThreads.policy = policy;
    r.recvThreads.stackSize = stackSize;
    return 0;
}

void CNetThread::SetRcvPriority(int level)
{
    Reactor& r = reactor();
    CMutexGuard guard(r.facadeLock);
    int milliseconds = 20;
    switch (level) {
    case 0: milliseconds = 10; break;
    case 1: milliseconds = 20; break;
    case 2: milliseconds = 25; break;
    case 3: milliseconds = 30; break;
    default: break;
    }
    // The period is passed on in thousandths of a millisecond: level 2 gives 25 and so 25000. A
    // level outside 0 to 3 gets the same 20 milliseconds as level 1.
    Detail::SetRecvPeriod(milliseconds * 1000);
}

}  // namespace Netkit
}  // namespace Corvane

// C-style entry point; any nonzero fileThreads asks for file threads. Each call that returns 0
// needs one DestroyThreadPool().
int CreateThreadPool(unsigned int threads, int fileThreads)
{
    return Corvane::Netkit::CNetThread::CreateThreadPool(threads, fileThreads != 0);
}

int DestroyThreadPool() { return Corvane::Netkit::CNetThread::DestroyThreadPool(); }
