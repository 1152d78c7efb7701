// Stream time in 100-nanosecond units.
#pragma once

#include <dshow.h>

// Wraps a time so that it mixes freely with REFERENCE_TIME, while milliseconds enter through an
// explicit constructor.
const LONGLONG MILLISECONDS = 1000;
const LONGLONG UNITS = 10000000;

class CRefTime {
public:
    REFERENCE_TIME m_time = 0;
    CRefTime() = default;
    // One millisecond is 10,000 units, so 5 becomes 50,000.
    explicit CRefTime(LONG msecs) : m_time(static_cast<REFERENCE_TIME>(msecs) * (UNITS / MILLISECONDS)) {}
    CRefTime(REFERENCE_TIME rt) : m_time(rt) {}  // NOLINT: converts like the value it wraps
    operator REFERENCE_TIME() const { return m_time; }
    CRefTime& operator=(REFERENCE_TIME rt)
    {
        m_time = rt;
        return *this;
    }
    CRefTime& operator+=(REFERENCE_TIME rt)
    {
        m_time += rt;
        return *this;
    }
    CRefTime& operator-=(REFERENCE_TIME rt)
    {
        m_time -= rt;
        return *this;
    }
    // Drops the fraction: 19,999 units give 1. A LONG holds about 24 days of milliseconds.
    LONG Millisecs() const { return static_cast<LONG>(m_time / (UNITS / MILLISECONDS)); }
};
