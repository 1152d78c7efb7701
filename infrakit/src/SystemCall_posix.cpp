/*
 * Implements thread-specific slots, thread ids, sleeping, the process id and the microsecond
 * counter with POSIX and Linux calls. A slot whose key could not be created stays invalid, and its
 * reads and writes return false.
 */
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "Vedov/ThreadSpecific.h"
#include "SystemCallPlatform.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace Corvane {
namespace Vedov {

struct CThreadSpecific::Internal {
    pthread_key_t key;
    // Kept apart because pthread_key_t has no portable value that means "no key".
    bool valid;
};

CThreadSpecific::CThreadSpecific() : m_internal(new Internal{})
{
    // No destructor is registered, so whatever a stored pointer refers to is not freed when a
    // thread ends.
    m_internal->valid = pthread_key_create(&m_internal->key, nullptr) == 0;
}

CThreadSpecific::~CThreadSpecific()
{
    if (valid())
        pthread_key_delete(m_internal->key);
    delete m_internal;
}

bool CThreadSpecific::valid() const { return m_internal->valid; }

bool CThreadSpecific::setValue(const void* value)
{
    return valid() && pthread_setspecific(m_internal->key, value) == 0;
}

bool CThreadSpecific::getValue(void** value) const
{
    if (!valid())
        return false;
    *value = pthread_getspecific(m_internal->key);
    return true;
}

int CThread::getCurrentThreadID()
{
    // gettid is a system call; the id of a thread never changes.
    thread_local int const id = static_cast<int>(syscall(SYS_gettid));
    return id;
}

void CThread::sleep(int milliseconds)
{
    if (milliseconds < 0)
        milliseconds = 0;
    // 1500 milliseconds become 1 second and 500000000 nanoseconds; tv_nsec must stay below one
    // second.
    timespec remaining{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    // A signal ends the sleep early and leaves the rest in remaining, so the loop sleeps only what
    // is left.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

UInt64 getCurrectProcessID() { return static_cast<UInt64>(getpid()); }

namespace Platform {

double counterMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000000.0 + static_cast<double>(now.tv_nsec) / 1000.0;
}

}  // namespace Platform

}  // namespace Vedov
}  // namespace Corvane
