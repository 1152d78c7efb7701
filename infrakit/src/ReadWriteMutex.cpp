/*
 * Implements a read-write lock with two schemes, chosen at construction and fixed for the object's
 * life. In the default scheme readers pass briefly through a critical section to be counted, and a
 * writer keeps that section and waits until the count is 0. In the write-first scheme a short
 * internal lock protects the counters, blocked threads wait on an event or a semaphore, and
 * arriving readers stay out while a writer waits. One leave call serves readers and writers and
 * tells them apart by the shared state, so each enter needs exactly one leave.
 */
#include "Vedov/ReadWriteMutex.h"
#include "Vedov/PrintLog.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "LockPlatform.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <thread>

namespace Corvane {
namespace Vedov {

struct RWMutexInternal {
    CReadWriteMutex::RWPriority priority;
    // Default scheme.
    std::atomic<int> readerCount;
    int writing;
    Platform::CriticalSection* guard;
    // Write-first scheme, all under internalLock.
    int waitingWriters;
    int waitingReaders;
    // 0 means free, a value below kWriterHolds is the number of readers inside, and kWriterHolds
    // is one writer. Three readers give 3; the scheme relies on fewer than 65536 readers at a
    // time.
    std::uint32_t state;
    Platform::Event* readerEvent;
    Platform::SemaphoreObject* writerSemaphore;
    Platform::CriticalSection* internalLock;
};

namespace {

std::uint32_t const kWriterHolds = 0x10000;

bool writeFirst(RWMutexInternal const* internal) { return internal->priority == CReadWriteMutex::priorityWriteFirst; }

}  // namespace

// Uses this, so it works only inside members, and format must be a string literal because it is
// joined to the text before it. The ## drops the comma when no further arguments follow.
#define VEDOV_RW_LOG(level, function, format, ...)                                                                     \
    logFilter(level, "Unknown", __FILE__, function, __LINE__, "Unknown", "[%s:%d] this:%p tid:%d, " format, __FILE__,  \
              __LINE__, static_cast<void const*>(this), CThread::getCurrentThreadID(), ##__VA_ARGS__)

CReadWriteMutex::CReadWriteMutex() : CReadWriteMutex(priorityDefault) {}

// Only the chosen scheme's objects are created; the other pointers stay null from the braces. An
// unknown priority is logged and runs the default scheme, because writeFirst tests for one value.
CReadWriteMutex::CReadWriteMutex(RWPriority priority) : m_internal(new (std::nothrow) RWMutexInternal{})
{
    VEDOV_ASSERT(m_internal);
    m_internal->priority = priority;
    if (priority != priorityDefault && priority != priorityWriteFirst) {
        VEDOV_RW_LOG(3, "CReadWriteMutex::CReadWriteMutex", "Input rwpriority level error, priorityDefault used!\n");
    }
    if (writeFirst(m_internal)) {
        m_internal->readerEvent = Platform::createEvent();
        m_internal->writerSemaphore = Platform::createSemaphoreObject(0, 1);
        m_internal->internalLock = Platform::createCriticalSection();
        VEDOV_ASSERT(m_internal->readerEvent && m_internal->writerSemaphore && m_internal->internalLock);
    } else {
        m_internal->guard = Platform::createCriticalSection();
        VEDOV_ASSERT(m_internal->guard);
    }
}

CReadWriteMutex::~CReadWriteMutex()
{
    if (writeFirst(m_internal)) {
        Platform::destroyEvent(m_internal->readerEvent);
        Platform::destroySemaphoreObject(m_internal->writerSemaphore);
        Platform::destroyCriticalSection(m_internal->internalLock);
    } else {
        int const readers = m_internal->readerCount.load();
        if (readers > 0) {
            VEDOV_RW_LOG(2, "CReadWriteMutex::~CReadWriteMutex", "has lock Read count(%d), maybe err\n", readers);
        }
        // A section that is still held has to be left before it is deleted below.
        if (m_internal->writing == 1) {
            VEDOV_RW_LOG(2, "CReadWriteMutex::~CReadWriteMutex", "has lock write, maybe err\n");
            Platform::leaveCriticalSection(m_internal->guard);
        }
        Platform::destroyCriticalSection(m_internal->guard);
    }
    delete m_internal;
}

bool CReadWriteMutex::enterReading()
{
    RWMutexInternal* const in = m_internal;
    if (!writeFirst(in)) {
        Platform::enterCriticalSection(in->guard);
        in->readerCount.fetch_add(1);
        Platform::leaveCriticalSection(in->guard);
        return true;
    }

    Platform::enterCriticalSection(in->internalLock);
    // A waiting writer bars new readers even while others are reading, so a steady flow of readers
    // cannot hold it off.
    if (in->waitingWriters == 0 && in->state < kWriterHolds) {
        ++in->state;
        bool const wakeReaders = in->state == 1 && in->waitingReaders > 0;
        Platform::leaveCriticalSection(in->internalLock);
        if (wakeReaders)
            Platform::setEvent(in->readerEvent);
        return true;
    }
    ++in->waitingReaders;
    for (;;) {
        // Reset only while a writer waits or holds the lock: the last writer
        // to leave sets the event again after this.
        Platform::resetEvent(in->readerEvent);
        Platform::leaveCriticalSection(in->internalLock);
        Platform::waitEvent(in->readerEvent);
        Platform::enterCriticalSection(in->internalLock);
        // Checked again after each wake, since a writer may have arrived before this thread got
        // internalLock back.
        if (in->waitingWriters == 0 && in->state < kWriterHolds)
            break;
    }
    --in->waitingReaders;
    ++in->state;
    Platform::leaveCriticalSection(in->internalLock);
    return true;
}

bool CReadWriteMutex::enterWriting()
{
    RWMutexInternal* const in = m_internal;
    if (!writeFirst(in)) {
        // Held until the matching leave, so new readers queue behind this writer.
        Platform::enterCriticalSection(in->guard);
        // The caller must hold no read lock itself, as its own count would keep this loop turning.
        while (in->readerCount.load() >= 1)
            std::this_thread::yield();
        in->writing = 1;
        return true;
    }

    Platform::enterCriticalSection(in->internalLock);
    if (in->state == 0) {
        in->state = kWriterHolds;
        Platform::leaveCriticalSection(in->internalLock);
        return true;
    }
    ++in->waitingWriters;
    Platform::leaveCriticalSection(in->internalLock);
    // The leaving holder has already marked the lock as this writer's.
    Platform::waitSemaphoreObject(in->writerSemaphore, Platform::kWaitForever);
    return true;
}

bool CReadWriteMutex::leave()
{
    RWMutexInternal* const in = m_internal;
    if (!writeFirst(in)) {
        // Readers leave without taking guard, because a waiting writer holds it until the count
        // falls to 0; taking it here would block both.
        if (in->readerCount.load() >= 1) {
            in->readerCount.fetch_sub(1);
            return true;
        }
        if (in->writing == 1) {
            in->writing = 0;
            Platform::leaveCriticalSection(in->guard);
            return true;
        }
        VEDOV_RW_LOG(2, "CReadWriteMutex::leave", "No lock, maybe err\n");
        return false;
    }

    Platform::enterCriticalSection(in->internalLock);
    if (in->state == 0) {
        Platform::leaveCriticalSection(in->internalLock);
        return false;
    }
    bool handToWriter = false;
    bool wakeReaders = false;
    // With two readers inside and one writer waiting, the first leave gives 1 and the second gives
    // 0, which hands the lock over: waitingWriters falls to 0 and state becomes kWriterHolds.
    if (in->state < kWriterHolds) {
        --in->state;
        handToWriter = in->state == 0 && in->waitingWriters > 0;
    } else if (in->waitingWriters > 0) {
        handToWriter = true;
    } else {
        in->state = 0;
        wakeReaders = in->waitingReaders > 0;
    }
    // Marked before internalLock is released, so state never shows the lock as free between two
    // owners and no arriving thread gets in ahead of the woken writer.
    if (handToWriter) {
        --in->waitingWriters;
        in->state = kWriterHolds;
    }
    Platform::leaveCriticalSection(in->internalLock);
    if (handToWriter)
        Platform::releaseSemaphoreObject(in->writerSemaphore);
    if (wakeReaders)
        Platform::setEvent(in->readerEvent);
    return true;
}

}  // namespace Vedov
}  // namespace Corvane
