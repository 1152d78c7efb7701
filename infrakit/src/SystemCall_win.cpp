/*
 * Implements thread-specific slots, thread ids, sleeping, the process id and the microsecond
 * counter with Windows calls. A slot that got no index stays invalid, and its reads and writes
 * return false.
 */
#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"
#include "Vedov/ThreadSpecific.h"
#include "SystemCallPlatform.h"

#include <windows.h>

namespace Corvane {
namespace Vedov {

struct CThreadSpecific::Internal {
    DWORD index;
};

// TlsAlloc returns TLS_OUT_OF_INDEXES on failure, which is what valid() tests for.
CThreadSpecific::CThreadSpecific() : m_internal(new Internal{TlsAlloc()}) {}

CThreadSpecific::~CThreadSpecific()
{
    if (valid())
        TlsFree(m_internal->index);
    delete m_internal;
}

bool CThreadSpecific::valid() const { return m_internal->index != TLS_OUT_OF_INDEXES; }

bool CThreadSpecific::setValue(const void* value)
{
    return valid() && TlsSetValue(m_internal->index, const_cast<void*>(value)) != 0;
}

bool CThreadSpecific::getValue(void** value) const
{
    if (!valid())
        return false;
    *value = TlsGetValue(m_internal->index);
    return true;
}

int CThread::getCurrentThreadID() { return static_cast<int>(GetCurrentThreadId()); }

// A negative time would turn into a huge DWORD, so it becomes 0.
void CThread::sleep(int milliseconds) { Sleep(milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds)); }

UInt64 getCurrectProcessID() { return GetCurrentProcessId(); }

namespace Platform {

double counterMicroseconds()
{
    // The frequency is fixed while the system runs, so it is read once. With 10000000 ticks per
    // second this is 10, and a counter of 25 gives 2.5 microseconds.
    static const double ticksPerMicrosecond = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1000000.0;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / ticksPerMicrosecond;
}

}  // namespace Platform

}  // namespace Vedov
}  // namespace Corvane
