/*
 * Keeps one record per registered descriptor in the pool's registry, with its events, time-out and
 * pending report. Register creates the record and has the descriptor watched; readiness or a
 * passed deadline marks it pending and queues it, and Dispatch runs the callback, then watches the
 * descriptor again or deletes the record. While a record is pending, Remove only marks it and
 * leaves the deletion to Dispatch. Locks are taken in the order registry, record, time-out list;
 * the time-out thread goes the other way and therefore only tries a record's lock.
 */
#include "NetSock.h"

#include "Netkit/Sock.h"
#include "Vedov/PrintLog.h"
#include "Vedov/Thread.h"
#include "Core/NetLog.h"

#include <cstdint>
#include <vector>

namespace Corvane {
namespace Netkit {

using Vedov::CMutexGuard;

namespace {

// The socket time-out thread and its list of linked registrations.
struct TimeoutThread {
    // Guards the list links and the clock, and is taken after a record's lock.
    Vedov::CMutex lock;
    Vedov::CThreadLite* thread = nullptr;
    SockRecord* head = nullptr;
    // Advances by 500 per tick of the thread and is not the time of day; deadlines are compared
    // with this value only.
    Int64 clock = 0;

    void threadProc(Vedov::CThreadLite& self);
};

TimeoutThread& timeoutThread()
{
    static TimeoutThread* instance = new TimeoutThread;
    return *instance;
}

void lockRecord(void* record) { static_cast<SockRecord*>(record)->lock.enter(); }

CThreadPool* poolOf(CNetHandler* handler, Int64& id)
{
    id = handler->GetID();
    // Pool ids are negative. A handler outside every pool has id 0 and gets null here, on which
    // the callers return.
    if (id >= 0)
        return nullptr;
    return poolAt(static_cast<int>(INDEX_OF_ID(id)));
}

// The descriptor travels inside the context pointer itself, so nothing has to be allocated or
// freed for it.
void removeFromSets(CThreadPool& pool, void* context)
{
    pool.multiplexer().Remove(static_cast<int>(reinterpret_cast<std::intptr_t>(context)));
}

void TimeoutThread::threadProc(Vedov::CThreadLite& self)
{
    while (self.looping()) {
        Vedov::CThread::sleep(500);
        CMutexGuard guard(lock);
        clock += 500;
        SockRecord* node = head;
        while (node != nullptr) {
            // Read ahead, because an expired node is unlinked below and loses its nextNode.
            SockRecord* next = node->nextNode;
            // Pool threads take a record's lock before this one; a busy
            // record is looked at on the next tick.
            if (!node->lock.tryEnter()) {
                node = next;
                continue;
            }
            // A deadline of 0 means no time-out or a report already queued, as Wait clears it when
            // it marks a record. A record that passes this test is therefore not pending, and its
            // event is free to be queued.
            if (node->deadline < 1 || node->deadline > clock) {
                node->lock.leave();
                node = next;
                continue;
            }
            // Read comes first: a record watching both directions reports an input time-out only.
            // A non-zero pending also makes a concurrent Remove leave the record to Dispatch.
            if (node->events & kSockRead)
                node->pending = kPendInputTimeout;
            else if (node->events & kSockWrite)
                node->pending = kPendOutputTimeout;
            else
                node->pending = kPendSilentTimeout;
            // Unlink under the list lock we already hold.
            if (node->prevNode != nullptr)
                node->prevNode->nextNode = node->nextNode;
            else
                head = node->nextNode;
            if (node->nextNode != nullptr)
                node->nextNode->prevNode = node->prevNode;
            node->prevNode = node->nextNode = nullptr;
            node->linked = false;
            node->timeout = 0;
            node->deadline = 0;
            node->event.next = nullptr;
            // Copied while the record is still locked, for use after the lock is released.
            int fd = node->fd();
            int pool = node->pool();
            node->lock.leave();
            // The record stays valid: a pool frees its records only after
            // taking this thread's lock.
            deliverIntoPool(pool, &node->event, &removeFromSets,
                            reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
            node = next;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- time-outs

bool CNetSock::StartTimeoutThread()
{
    TimeoutThread& t = timeoutThread();
    CMutexGuard guard(t.lock);
    // The list only links records that the pool registries own, so emptying it frees nothing.
    t.head = nullptr;
    t.clock = 0;
    t.thread = new Vedov::CThreadLite(Vedov::TFunction1<void, Vedov::CThreadLite&>(&TimeoutThread::threadProc, &t),
                                      "Sock_Timer_Thread", 64, 0, 0);
    if (!t.thread->createThread()) {
        delete t.thread;
        t.thread = nullptr;
        return false;
    }
    return true;
}

void CNetSock::StopTimeoutThread()
{
    TimeoutThread& t = timeoutThread();
    if (t.thread == nullptr)
        return;
    t.thread->cancelThread();
    // Waits without the list lock, which the thread needs to complete its tick; holding it here
    // would block both for ever.
    while (!t.thread->isThreadOver())
        Vedov::CThread::sleep(10);
    delete t.thread;
    CMutexGuard guard(t.lock);
    t.thread = nullptr;
    t.clock = 0;
}

// The caller holds the record's lock and the record must not be linked yet; Apply chooses between
// this and Reset.
void CNetSock::Link(SockRecord* record, int timeout)
{
    TimeoutThread& t = timeoutThread();
    CMutexGuard guard(t.lock);
    record->timeout = timeout;
    // The extra 500 makes up for the part of the current tick that has already passed. With clock
    // 1000 and time-out 1000 the deadline is 2500, three ticks on, so at least two full ticks
    // pass; without it the wait could be little more than one.
    record->deadline = t.clock + timeout + 500;
    record->prevNode = nullptr;
    record->nextNode = t.head;
    if (t.head != nullptr)
        t.head->prevNode = record;
    t.head = record;
    record->linked = true;
}

// The list is not sorted by deadline, so a linked record keeps its place and only its times
// change.
void CNetSock::Reset(SockRecord* record, int timeout)
{
    TimeoutThread& t = timeoutThread();
    CMutexGuard guard(t.lock);
    record->timeout = timeout;
    record->deadline = t.clock + timeout + 500;
}

// Called with the record's lock held. Values below 1, which include a callback's -1, switch the
// time-out off.
void CNetSock::Apply(SockRecord* record, int timeout)
{
    if (timeout < 1) {
        if (record->linked)
            Unlink(record);
        record->timeout = 0;
        record->deadline = 0;
        return;
    }
    if (record->linked)
        Reset(record, timeout);
    else
        Link(record, timeout);
}

void CNetSock::Unlink(SockRecord* record)
{
    TimeoutThread& t = timeoutThread();
    CMutexGuard guard(t.lock);
    if (record->linked) {
        if (record->prevNode != nullptr)
            record->prevNode->nextNode = record->nextNode;
        else
            t.head = record->nextNode;
        if (record->nextNode != nullptr)
            record->nextNode->prevNode = record->prevNode;
    }
    record->prevNode = record->nextNode = nullptr;
    record->linked = false;
    // Cleared along with the links, so that Dispatch finds no old time-out to start again after a
    // callback returns 0.
    record->timeout = 0;
    record->deadline = 0;
}

// ---------------------------------------------------------------- registrations

int CNetSock::check_valid(int fd)
{
    if (fd < 0) {
        NETKIT_LOG(2, "Corvane::Netkit::CNetSock::check_valid", "RegisterSock sock fd error, fd: %d\n", fd);
        return -1;
    }
    // The values 0 to 2 are logged but accepted.
    if (fd <= 2)
        NETKIT_LOG(3, "Corvane::Netkit::CNetSock::check_valid",
                   "RegisterSock sock fd specially with standard stream value: %d\n", fd);
    return 0;
}

int CNetSock::Register(CNetHandler* handler, int fd, unsigned int events, int timeout)
{
    if (check_valid(fd) != 0)
        return -1;
    Int64 id = 0;
    CThreadPool* pool = poolOf(handler, id);
    if (pool == nullptr)
        return -1;
    CBTree& registry = pool->sockRegistry();
    CMultiplexer& mux = pool->multiplexer();
    if (timeout < 1)
        timeout = 0;
    // Held from the search to the insertion, so that two calls for one descriptor cannot both
    // create a record.
    registry.LockExclusive();
    SockRecord* record = static_cast<SockRecord*>(registry.FindLocked(fd));
    if (record != nullptr) {
        // Entered before the registry is released; in between, Remove or Dispatch could delete the
        // record.
        record->lock.enter();
        registry.Unlock();
        // Later reports go to the handler that registered last.
        record->handlerId = id;
        if (record->timeout != 0 || timeout != 0) {
            // While a report is pending the value is only stored. Dispatch starts it when the
            // callback has returned 0.
            if (record->pending != 0)
                record->timeout = timeout;
            else
                Apply(record, timeout);
        }
        int rc = 0;
        // Only bits not yet registered need work: with 1 registered and 3 asked for, added is 2
        // and Update goes from 1 to 3. The mask 7 passes on the three bits that have a descriptor
        // set.
        unsigned int added = events & ~record->events;
        if (added != 0) {
            unsigned int old = record->events;
            record->events |= events;
            // A pending descriptor is out of the sets, and Dispatch adds it back with the new
            // bits.
            if (record->pending == 0 && !mux.Update(fd, record->events & 7, old & 7)) {
                record->events = old;
                NETKIT_LOG(2, "Corvane::Netkit::CNetSock::Register", "RegisterSock select set full, fd: %d\n", fd);
                rc = -1;
            }
        }
        // Registering again before Dispatch has ended a removed record revives it. The socket is
        // counted again, matching the DecSock in Remove, and with the bit cleared Dispatch keeps
        // the record.
        if (rc == 0 && (record->events & kSockRemoved) != 0) {
            handler->AddSock();
            record->events &= ~kSockRemoved;
        }
        record->lock.leave();
        return rc;
    }
    // Added to the sets before the record can be seen: a pass that finds the
    // descriptor ready waits for the registry and then for the record.
    if (!mux.Add(fd, events & 7)) {
        registry.Unlock();
        NETKIT_LOG(2, "Corvane::Netkit::CNetSock::Register", "RegisterSock select set full, fd: %d\n", fd);
        return -1;
    }
    record = new SockRecord;
    record->event = EventRecord();
    record->event.kind = fd;
    record->handlerId = id;
    record->events = events;
    record->pending = 0;
    record->timeout = 0;
    record->deadline = 0;
    record->linked = false;
    record->prevNode = record->nextNode = nullptr;
    // Locked before it is inserted, so whoever finds the record waits until its time-out is set
    // and the socket is counted.
    record->lock.enter();
    registry.InsertLocked(record);
    registry.Unlock();
    if (timeout >= 1)
        Link(record, timeout);
    handler->AddSock();
    record->lock.leave();
    return 0;
}

int CNetSock::Unregister(CNetHandler* handler, int fd, unsigned int events)
{
    Int64 id = 0;
    CThreadPool* pool = poolOf(handler, id);
    if (pool == nullptr)
        return 0;
    SockRecord* record = static_cast<SockRecord*>(pool->sockRegistry().Find(fd, &lockRecord));
    if (record == nullptr)
        return 0;
    if ((record->events & events) != 0) {
        unsigned int old = record->events;
        record->events &= ~events;
        if ((record->events & (kSockRead | kSockWrite)) != 0) {
            // A pending descriptor is not in the sets; Dispatch adds it back with the bits left
            // here.
            if (record->pending == 0)
                pool->multiplexer().Update(fd, record->events & 7, old & 7);
        } else if (record->linked) {
            Unlink(record);
        }
    }
    record->lock.leave();
    return 0;
}

int CNetSock::Remove(CNetHandler* handler, int fd)
{
    Int64 id = 0;
    CThreadPool* pool = poolOf(handler, id);
    if (pool == nullptr)
        return 0;
    CBTree& registry = pool->sockRegistry();
    registry.LockExclusive();
    SockRecord* record = static_cast<SockRecord*>(registry.FindLocked(fd));
    if (record == nullptr) {
        registry.Unlock();
        return 0;
    }
    record->lock.enter();
    // Dispatch still uses a pending record, and may be running the callback that called this, so
    // the record is marked and not deleted.
    if (record->pending != 0) {
        registry.Unlock();
        // A second call finds the bit set and does not count the socket down twice.
        if ((record->events & kSockRemoved) == 0) {
            handler->DecSock();
            // Replacing all the bits also ends the input rounds in Dispatch, because
            // stillWantsInput then returns false.
            record->events = kSockRemoved;
            // If the event is still queued, Dispatch reads this mark and calls no callback.
            record->pending = kPendRemoved;
        }
        record->lock.leave();
        return 0;
    }
    handler->DecSock();
    pool->multiplexer().Remove(fd);
    // Taken out while the registry is held exclusively, so no later search can return the record
    // that is deleted below.
    registry.RemoveLocked(fd);
    registry.Unlock();
    // Unlinked before the deletion, as the time-out thread would otherwise walk into freed memory.
    if (record->linked)
        Unlink(record);
    record->lock.leave();
    delete record;
    return 0;
}

int CNetSock::Check(CNetHandler* handler, int fd)
{
    Int64 id = 0;
    CThreadPool* pool = poolOf(handler, id);
    if (pool == nullptr)
        return 0;
    SockRecord* record = static_cast<SockRecord*>(pool->sockRegistry().Find(fd, &lockRecord));
    if (record == nullptr)
        return 0;
    unsigned int events = record->events;
    // Released before the calls below, since Remove locks the registry first and holding a record
    // here would reverse the order.
    record->lock.leave();
    // With read registered only the write bit is dropped and the record stays; without it the
    // whole registration ends.
    if ((events & kSockRead) != 0)
        return Unregister(handler, fd, kSockWrite);
    return Remove(handler, fd);
}

namespace {
struct Collect {
    Int64 id;
    bool all;
    std::vector<int> fds;
};

// Gathers descriptors and not record pointers, because a record may be deleted by another thread
// once the walk has let go of it.
bool collectRecord(void* r, void* context)
{
    SockRecord* record = static_cast<SockRecord*>(r);
    Collect* c = static_cast<Collect*>(context);
    CMutexGuard guard(record->lock);
    if (c->all || (record->handlerId == c->id && (record->events & kSockRemoved) == 0))
        c->fds.push_back(record->fd());
    return true;
}
}  // namespace

void CNetSock::RemoveAllOf(CNetHandler* handler, Int64 id)
{
    CThreadPool* pool = poolAt(static_cast<int>(INDEX_OF_ID(id)));
    if (pool == nullptr)
        return;
    Collect c{id, false, {}};
    // Collected first and removed afterwards, so the tree does not change during the walk. Remove
    // returns quietly for a descriptor that has gone in the meantime.
    pool->sockRegistry().Walk(&collectRecord, &c);
    for (int fd : c.fds)
        Remove(handler, fd);
}

// Deletes pending records as well and calls no handler, so no thread may still be in Dispatch for
// this pool.
void CNetSock::FreePoolRecords(CThreadPool& pool)
{
    Collect c{0, true, {}};
    CBTree& registry = pool.sockRegistry();
    registry.Walk(&collectRecord, &c);
    for (int fd : c.fds) {
        SockRecord* record = static_cast<SockRecord*>(registry.Remove(fd));
        if (record == nullptr)
            continue;
        record->lock.enter();
        if (record->linked)
            Unlink(record);
        record->lock.leave();
        delete record;
    }
}

// ---------------------------------------------------------------- dispatch

namespace {

// Input callbacks one readiness report may run in a row, so that one busy
// socket cannot keep its thread from the rest of the queue for ever.
int const kInputRounds = 64;

// Read anew under the lock before each further round, because the callback or another thread may
// have ended the registration.
bool stillWantsInput(SockRecord* record)
{
    CMutexGuard guard(record->lock);
    return (record->events & kSockRemoved) == 0 && (record->events & 1) != 0;
}

}  // namespace

void CNetSock::Dispatch(SockRecord* record, CThreadPool& pool)
{
    int fd = record->fd();
    Int64 id;
    unsigned short pending;
    {
        CMutexGuard guard(record->lock);
        id = record->handlerId;
        pending = record->pending;
    }
    // Found by id, so a handler that has left the pool gives null and not a stale pointer. The
    // reference that comes with a found handler is given back by DecRef below.
    CNetHandler* handler = pool.lookup(id);
    // Stays -1 after a time-out callback, whose own result is not used, so the time-out remains
    // off until it is registered again.
    int result = -1;
    if (handler != nullptr) {
        if ((pending & (kPendInputTimeout | kPendOutputTimeout)) != 0) {
            if ((pending & kPendInputTimeout) != 0)
                handler->handle_input_timeout(fd);
            else
                handler->handle_output_timeout(fd);
        } else if ((pending & (kPendRemoved | kPendSilentTimeout)) != 0) {
            // Nothing to report.
        } else if ((pending & kPendExcept) != 0) {
            result = handler->handle_exception(fd);
        } else {
            if ((pending & kPendInput) != 0) {
                result = handler->handle_input(fd);
                // What arrived while the callback ran is served at once: a
                // trip through the readiness wait (descriptor back into the
                // set, the wait woken and run again) costs more than a
                // datagram's spacing in a burst. Still one callback at a
                // time, and a registration ended by the callback stops it.
                for (int round = 0; round < kInputRounds && pending == kPendInput && result == 0 &&
                                    stillWantsInput(record) && Detail::readableNow(fd);
                     ++round)
                    result = handler->handle_input(fd);
            }
            if ((pending & kPendOutput) != 0)
                result = handler->handle_output(fd);
        }
        // Done before any lock is taken: the last reference runs handle_close, which may remove
        // sockets and needs the registry for it.
        handler->DecRef();
    }
    CBTree& registry = pool.sockRegistry();
    // The registry comes before the record here too, since the record may have to be taken out of
    // it.
    registry.LockExclusive();
    record->lock.enter();
    // A registration whose handler is gone is ended here rather than
    // watched for ever with no one to serve it.
    if ((record->events & kSockRemoved) != 0 || handler == nullptr) {
        registry.RemoveLocked(fd);
        registry.Unlock();
        if (record->linked)
            Unlink(record);
        record->lock.leave();
        delete record;
        return;
    }
    registry.Unlock();
    // A wait may report the descriptor at once, but it then blocks on the record's lock until
    // pending is 0 again, so the report is not lost.
    if (!pool.multiplexer().Add(fd, record->events & 7))
        NETKIT_LOG(2, "Corvane::Netkit::CNetSock::Dispatch", "RegisterSock select set full, fd: %d\n", fd);
    // With a time-out of 3000, result 0 starts 3000 again, 5000 makes 5000 the new time-out and -1
    // switches it off.
    int t = (result == 0 && record->timeout > 0) ? record->timeout : result;
    Apply(record, t);
    record->pending = 0;
    record->lock.leave();
}

}  // namespace Netkit
}  // namespace Corvane

// ---------------------------------------------------------------- handler side

namespace Corvane {
namespace Netkit {

int CNetHandler::RegisterSock(CSock& sock, unsigned int events, int timeout)
{
    {
        CMutexGuard guard(m_internal->lock);
        if (m_internal->state != HandlerObject::kOpen || GetID() == 0)
            return -1;
    }
    AddRef();
    // The division converts to the units of the time-out clock: 2500000 becomes 2500, while
    // anything below 1000 becomes 0 and means no time-out.
    int rc = CNetSock::Register(this, sock.GetHandle(), events, timeout / 1000);
    DecRef();
    return rc;
}

int CNetHandler::UnregisterSock(CSock& sock, unsigned int events)
{
    return CNetSock::Unregister(this, sock.GetHandle(), events);
}

int CNetHandler::RemoveSock(CSock& sock) { return CNetSock::Remove(this, sock.GetHandle()); }

int CNetHandler::CheckSock(CSock& sock) { return CNetSock::Check(this, sock.GetHandle()); }

}  // namespace Netkit
}  // namespace Corvane
