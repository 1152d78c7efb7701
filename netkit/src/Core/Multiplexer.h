#pragma once

// The select loop of a pool: master descriptor sets of the registered
// sockets, the wake-up pipe that makes every change of them visible to the
// thread waiting for readiness, and one readiness pass.

#include "Vedov/Mutex.h"

#include <vector>

namespace Corvane {
namespace Netkit {

class CThreadPool;

// Descriptors in insertion order without duplicates, at most kCapacity.
class CFdSet {
public:
    static int const kCapacity = 4096;

    CFdSet();
    ~CFdSet();
    CFdSet(CFdSet const&) = delete;
    CFdSet& operator=(CFdSet const&) = delete;

    // False when the set is full; a descriptor already present is kept.
    bool Add(int fd);
    // Closes the gap so that the others keep their order.
    void Remove(int fd);
    bool Has(int fd) const;
    int Count() const { return m_count; }
    int const* Fds() const { return m_fds; }
    void CopyFrom(CFdSet const& other);

private:
    int m_count;
    int* m_fds;
};

namespace Detail {

// What one wait found for one descriptor.
struct ReadyFd {
    int fd;
    bool read;
    bool write;
    bool except;
};

// Platform state of the readiness wait (descriptor sets or poll records).
struct SelectWork;
SelectWork* selectWorkNew();
void selectWorkDelete(SelectWork* work);
// Waits without a time-out until a descriptor of the three sets is ready.
// Fills ready (cleared first) and returns its size, or -1 with the socket
// error set.
int selectWait(SelectWork* work, CFdSet const& read, CFdSet const& write, CFdSet const& except,
               std::vector<ReadyFd>& ready);
// True when a read on fd would not block right now (data, end or error).
bool readableNow(int fd);

}  // namespace Detail

// A connected pair of loop-back TCP sockets standing in for a pipe.
class CWINPipe {
public:
    // fds[0] the read end, fds[1] the write end.
    static bool Create(int fds[2], bool blocking);
    // Bytes moved, 0 when the call would block or was interrupted, -1 on error.
    static int Write(int fd, char const* buf, int len);
    static int Read(int fd, char* buf, int len);
};

class CMultiplexer {
public:
    explicit CMultiplexer(int poolIndex);
    // Closes the pipe.
    ~CMultiplexer();
    CMultiplexer(CMultiplexer const&) = delete;
    CMultiplexer& operator=(CMultiplexer const&) = delete;

    // Creates the wake-up pipe; the thread count for the pool, or -1.
    int Init(int threads);
    // One readiness pass: marks and queues the ready sockets of pool.
    void Wait(CThreadPool& pool);

    // Master set changes, each followed by a wake-up of a wait that is
    // running. Add is false when a set the bits ask for is full (nothing is
    // added then).
    bool Add(int fd, unsigned int events);
    void Remove(int fd);
    // On a full set the old bits stay as they were.
    bool Update(int fd, unsigned int events, unsigned int old);
    void Wake();

    // Thread count for a request on a machine with processors processors:
    // at least one per processor, a multiple of their number.
    static int ThreadsFor(int threads, unsigned int processors)
    {
        if (threads < 1)
            threads = 1;
        if (processors <= 1)
            return threads;
        int cpus = static_cast<int>(processors);
        if (threads < cpus)
            return cpus;
        return (threads + cpus - 1) / cpus * cpus;
    }

private:
    bool addLocked(int fd, unsigned int events);
    void drain();
    // Drops what the sets watch on descriptors that are no socket any more;
    // the number dropped.
    int dropClosed();

    Vedov::CMutex m_lock;
    Vedov::CMutex m_pipe_lock;
    CFdSet m_work[3];
    CFdSet m_master[3];
    int m_pipe_read;
    int m_pipe_write;
    int m_pipe_pending;
    int m_pool_index;
    // A readiness wait runs on the sets copied into m_work (under m_lock).
    bool m_waiting;
    Detail::SelectWork* m_select;
    std::vector<Detail::ReadyFd> m_ready;
};

}  // namespace Netkit
}  // namespace Corvane
