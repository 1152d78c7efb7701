/*
 * Waits for readiness on a pool's sockets and turns it into queued socket events. Add, Remove and
 * Update change the master sets under m_lock and wake a running wait through a loop-back socket
 * pair. Wait copies the masters into work sets, waits without the lock, then marks each ready
 * record, takes its descriptor out of the master sets and queues its event. The descriptor stays
 * unwatched until CNetSock::Dispatch has run the callback and adds it again. Without a successful
 * Init, Wait only sleeps.
 */
#include "Multiplexer.h"

#include "NetSock.h"
#include "Netkit/SockStream.h"
#include "Reactor.h"
#include "Netkit/SockPlatform.h"
#include "Core/NetLog.h"

#include <thread>

namespace Corvane {
namespace Netkit {

using Vedov::CMutexGuard;

// ---------------------------------------------------------------- CFdSet

CFdSet::CFdSet() : m_count(0), m_fds(new int[kCapacity]) {}

CFdSet::~CFdSet() { delete[] m_fds; }

bool CFdSet::Add(int fd)
{
    // Tested before the capacity, so adding a descriptor that is already present succeeds even on
    // a full set.
    if (Has(fd))
        return true;
    if (m_count >= kCapacity)
        return false;
    m_fds[m_count++] = fd;
    return true;
}

void CFdSet::Remove(int fd)
{
    for (int i = 0; i < m_count; ++i) {
        if (m_fds[i] != fd)
            continue;
        for (int j = i + 1; j < m_count; ++j)
            m_fds[j - 1] = m_fds[j];
        --m_count;
        return;
    }
}

bool CFdSet::Has(int fd) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_fds[i] == fd)
            return true;
    return false;
}

void CFdSet::CopyFrom(CFdSet const& other)
{
    m_count = other.m_count;
    for (int i = 0; i < m_count; ++i)
        m_fds[i] = other.m_fds[i];
}

// ---------------------------------------------------------------- CWINPipe

bool CWINPipe::Create(int fds[2], bool blocking)
{
    // Port 0 lets the system pick a free port; GetLocalAddr reads it back for the writer to
    // connect to.
    CSockAddrIPv4 any("127.0.0.1", 0);
    CSockAcceptor acceptor;
    acceptor.SetBlockOpt(true);
    if (acceptor.Open(any) != 0)
        return false;
    CSockAddrIPv4 local;
    if (acceptor.GetLocalAddr(&local) != 0)
        return false;
    CSockStream writer;
    writer.SetBlockOpt(true);
    // One thread can connect first and accept afterwards, because the system completes the
    // connection in the listening socket's backlog.
    if (writer.Connect(local, nullptr) != 0)
        return false;
    CSockStream reader;
    reader.SetBlockOpt(true);
    if (acceptor.Accept(reader, nullptr) != 0)
        return false;
    // The requested mode is set only now, since connecting and accepting above rely on blocking
    // sockets.
    reader.SetBlockOpt(blocking);
    writer.SetBlockOpt(blocking);
    if (reader.GetBlockOpt() != blocking || writer.GetBlockOpt() != blocking)
        return false;
    // From here on the caller owns both descriptors; CMultiplexer closes them in its destructor.
    fds[0] = reader.Detach();
    fds[1] = writer.Detach();
    return true;
}

int CWINPipe::Write(int fd, char const* buf, int len)
{
    long long n = Detail::sockSend(fd, buf, static_cast<unsigned int>(len));
    if (n >= 0)
        return static_cast<int>(n);
    int code = Detail::sockLastError();
    if (Detail::sockWouldBlock(code) || Detail::sockInterrupted(code))
        return 0;
    NETKIT_LOG(2, "Corvane::Netkit::CWINPipe::Write", "send failed! %s\n", LastSockErrorText().c_str());
    return -1;
}

int CWINPipe::Read(int fd, char* buf, int len)
{
    long long n = Detail::sockRecv(fd, buf, static_cast<unsigned int>(len));
    if (n > 0)
        return static_cast<int>(n);
    // A stream socket returns 0 when the peer has closed. That becomes -1 here, because 0 tells
    // the caller that there is nothing to read yet.
    if (n == 0) {
        NETKIT_LOG(2, "Corvane::Netkit::CWINPipe::Read", "socket disconnected\n");
        return -1;
    }
    int code = Detail::sockLastError();
    if (Detail::sockWouldBlock(code) || Detail::sockInterrupted(code))
        return 0;
    if (Detail::sockConnReset(code))
        return -1;
    NETKIT_LOG(2, "Corvane::Netkit::CWINPipe::Read", "recv failed, %s\n", LastSockErrorText().c_str());
    return -1;
}

// ---------------------------------------------------------------- CMultiplexer

CMultiplexer::CMultiplexer(int poolIndex)
    : m_pipe_read(-1), m_pipe_write(-1), m_pipe_pending(0), m_pool_index(poolIndex), m_waiting(false),
      m_select(Detail::selectWorkNew())
{}

CMultiplexer::~CMultiplexer()
{
    Detail::selectWorkDelete(m_select);
    m_pipe_pending = 0;
    if (m_pipe_read != -1)
        Detail::sockClose(m_pipe_read);
    if (m_pipe_write != -1)
        Detail::sockClose(m_pipe_write);
    m_pipe_read = -1;
    m_pipe_write = -1;
    m_pool_index = -1;
}

int CMultiplexer::Init(int threads)
{
    // hardware_concurrency may return 0 when the number is unknown, which is taken as 1. A request
    // for 5 threads on 4 processors gives (5 + 3) / 4 * 4 = 8.
    unsigned int cpus = std::thread::hardware_concurrency();
    int count = ThreadsFor(threads, cpus == 0 ? 1 : cpus);
    int fds[2] = {-1, -1};
    if (!CWINPipe::Create(fds, false)) {
        NETKIT_LOG_THIS(2, "Corvane::Netkit::CMultiplexer::Init", "%s :CreatePipe failed!\n",
                        "Corvane::Netkit::CMultiplexer::Init");
        return -1;
    }
    m_pipe_read = fds[0];
    m_pipe_write = fds[1];
    CMutexGuard guard(m_lock);
    m_master[0].Add(m_pipe_read);
    return count;
}

// Bit i of events belongs to set i, in the order read, write, except: events 3 puts fd into sets 0
// and 1. The caller holds m_lock, so the room found by the first loop is still there in the
// second.
bool CMultiplexer::addLocked(int fd, unsigned int events)
{
    // All or nothing: a registration that cannot be watched as asked is
    // refused rather than left silently unwatched.
    for (int i = 0; i < 3; ++i)
        if ((events & (1u << i)) != 0 && !m_master[i].Has(fd) && m_master[i].Count() >= CFdSet::kCapacity)
            return false;
    for (int i = 0; i < 3; ++i)
        if ((events & (1u << i)) != 0)
            m_master[i].Add(fd);
    return true;
}

// A change of the master sets matters to a wait already running only; the
// next pass copies the sets anew. Waking a pass that is not running costs a
// spurious return of the next one, and on a busy socket that round trip
// came once for every datagram.
bool CMultiplexer::Add(int fd, unsigned int events)
{
    bool ok;
    bool waiting;
    {
        CMutexGuard guard(m_lock);
        ok = addLocked(fd, events);
        waiting = m_waiting;
    }
    // Called after m_lock is released, so m_lock and m_pipe_lock are never nested.
    if (waiting)
        Wake();
    return ok;
}

void CMultiplexer::Remove(int fd)
{
    bool waiting;
    {
        CMutexGuard guard(m_lock);
        for (int i = 0; i < 3; ++i)
            m_master[i].Remove(fd);
        waiting = m_waiting;
    }
    if (waiting)
        Wake();
}

bool CMultiplexer::Update(int fd, unsigned int events, unsigned int old)
{
    bool ok;
    bool waiting;
    {
        CMutexGuard guard(m_lock);
        for (int i = 0; i < 3; ++i)
            m_master[i].Remove(fd);
        ok = addLocked(fd, events);
        // The slots given up above cannot be taken by others while m_lock is held, so the old bits
        // fit again as long as old names the sets fd was in.
        if (!ok)
            addLocked(fd, old);
        waiting = m_waiting;
    }
    if (waiting)
        Wake();
    return ok;
}

void CMultiplexer::Wake()
{
    CMutexGuard guard(m_pipe_lock);
    // One unread byte is enough to end the wait, so any number of changes before the next drain
    // costs a single write. A write that moves nothing leaves the count at 0, and the next Wake
    // tries again.
    if (m_pipe_pending >= 1 || m_pipe_write == -1)
        return;
    int n = CWINPipe::Write(m_pipe_write, "M", 1);
    if (n > 0)
        m_pipe_pending += n;
}

void CMultiplexer::drain()
{
    // The lock keeps the count in step with the bytes in the pipe; without it a Wake between the
    // read and the subtraction could be miscounted.
    CMutexGuard guard(m_pipe_lock);
    if (m_pipe_pending <= 0)
        return;
    char buf[256];
    int n = CWINPipe::Read(m_pipe_read, buf, sizeof buf);
    if (n > 0)
        m_pipe_pending -= n;
    if (m_pipe_pending < 0)
        m_pipe_pending = 0;
}

int CMultiplexer::dropClosed()
{
    int dropped = 0;
    CMutexGuard guard(m_lock);
    for (int s = 0; s < 3; ++s) {
        // Goes through the work sets, which the failed wait was given. Removing from the master
        // sets therefore does not shift the entries being walked. A descriptor dropped from two
        // sets counts twice.
        for (int i = 0; i < m_work[s].Count(); ++i) {
            int const fd = m_work[s].Fds()[i];
            if (fd == m_pipe_read || Detail::sockIsOpen(fd) || !m_master[s].Has(fd))
                continue;
            m_master[s].Remove(fd);
            ++dropped;
            NETKIT_LOG_THIS(2, "Corvane::Netkit::CMultiplexer::Wait",
                            "socket %d was closed while registered; its registration is dropped\n", fd);
        }
    }
    return dropped;
}

void CMultiplexer::Wait(CThreadPool& pool)
{
    if (m_pipe_read == -1) {
        // Without a pipe no change could wake the wait; poll slowly instead
        // of spinning.
        Vedov::CThread::sleep(10);
        return;
    }
    {
        CMutexGuard guard(m_lock);
        for (int i = 0; i < 3; ++i)
            m_work[i].CopyFrom(m_master[i]);
        // Set in the same lock scope as the copy. A change is then either made before the copy and
        // included in it, or sees m_waiting and wakes the wait; none can slip between.
        m_waiting = true;
    }
    // The work sets and m_ready are used without a lock from here on, so only one thread at a time
    // may be in Wait.
    int n = Detail::selectWait(m_select, m_work[0], m_work[1], m_work[2], m_ready);
    {
        CMutexGuard guard(m_lock);
        m_waiting = false;
    }
    if (n < 0) {
        int code = Detail::sockLastError();
        if (Detail::sockInterrupted(code))
            return;
        NETKIT_LOG_THIS(2, "Corvane::Netkit::CMultiplexer::Wait", "select failed!%d,%s\n", code,
                        LastSockErrorText().c_str());
        // Windows' select fails as long as one socket it is given has been
        // closed while still registered: without its registration the next
        // pass works again. A failure of any other kind is not retried at
        // full speed either.
        if (dropClosed() == 0)
            Vedov::CThread::sleep(10);
        return;
    }
    CBTree& registry = pool.sockRegistry();
    for (Detail::ReadyFd const& ready : m_ready) {
        if (ready.fd == m_pipe_read) {
            drain();
            continue;
        }
        // The record's lock is entered while the registry is still locked, so Remove or Dispatch
        // cannot delete the record before it is used here.
        void* found = registry.Find(ready.fd, [](void* r) { static_cast<SockRecord*>(r)->lock.enter(); });
        if (found == nullptr)
            continue;
        SockRecord* record = static_cast<SockRecord*>(found);
        bool marked = false;
        // A record already pending has its event queued or in Dispatch. Queuing the same event
        // again would overwrite its next link.
        if (record->pending == 0) {
            // An exception displaces read and write. Otherwise both bits may be set, and one event
            // makes Dispatch run the input callback and then the output callback.
            if (ready.except && m_work[2].Has(ready.fd)) {
                record->pending = kPendExcept;
            } else {
                if (ready.read && m_work[0].Has(ready.fd))
                    record->pending |= kPendInput;
                if (ready.write && m_work[1].Has(ready.fd))
                    record->pending |= kPendOutput;
            }
            marked = record->pending != 0;
        }
        if (marked) {
            // A deadline of 0 makes the time-out thread pass over the record while its event is
            // queued; Dispatch sets a new one.
            record->deadline = 0;
            // Readiness lasts until the data is read, so a descriptor left in the sets would end
            // each following wait at once until its callback had run.
            Remove(record->fd());
            record->event.next = nullptr;
            pool.queueSocketEvent(&record->event);
        }
        record->lock.leave();
    }
}

}  // namespace Netkit
}  // namespace Corvane
