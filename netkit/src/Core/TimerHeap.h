#pragma once

// The queue of waiting reactor timers: a min-heap on expiry kept in an
// array, element i with children 2i+1 and 2i+2.

#include "Reactor.h"
#include "Vedov/Mutex.h"

namespace Corvane {
namespace Netkit {

class CTimerHeap {
public:
    CTimerHeap();
    ~CTimerHeap();
    CTimerHeap(CTimerHeap const&) = delete;
    CTimerHeap& operator=(CTimerHeap const&) = delete;

    // The record's expiry when it is now the earliest, else 0. A null
    // record only reports the earliest expiry (0 when empty).
    UInt64 Push(EventRecord* record);
    // The earliest expiry, 0 when empty.
    UInt64 Top();
    // The earliest record when it expires at or before limit, taken out;
    // null otherwise.
    EventRecord* PopExpired(UInt64 limit);
    // The waiting record with this timer id, taken out; null when none.
    EventRecord* Remove(Int64 timerId);
    // Every waiting record, taken out and chained through next.
    EventRecord* TakeAll();
    int Count();

private:
    EventRecord* removeAt(int index);
    void moveUp(int index);
    void moveDown(int index);

    unsigned int m_capacity;
    int m_count;
    EventRecord** m_items;
    Vedov::CMutex m_lock;
};

}  // namespace Netkit
}  // namespace Corvane
