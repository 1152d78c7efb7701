/*
 * Orders waiting timer records by expiry, so the next one due is always at index 0. Push places a
 * record at the end of the array and lifts it; PopExpired and Remove both take records out through
 * removeAt, which repairs the order. The public operations hold m_lock, while the private helpers
 * rely on their caller holding it. The heap stores pointers only and leaves freeing the records to
 * whoever takes them out.
 */
#include "TimerHeap.h"

#include <cstdlib>
#include <new>

namespace Corvane {
namespace Netkit {

using Vedov::CMutexGuard;

namespace {
unsigned int const kInitialSlots = 200;
unsigned int const kGrowBy = 50;
}  // namespace

CTimerHeap::CTimerHeap() : m_capacity(kInitialSlots), m_count(0), m_items(nullptr)
{
    m_items = static_cast<EventRecord**>(std::calloc(m_capacity, sizeof(EventRecord*)));
    if (m_items == nullptr)
        throw std::bad_alloc();
}

CTimerHeap::~CTimerHeap() { std::free(m_items); }

UInt64 CTimerHeap::Push(EventRecord* record)
{
    CMutexGuard guard(m_lock);
    if (record == nullptr)
        return m_count > 0 ? m_items[0]->expiry : 0;
    if (static_cast<unsigned int>(m_count) == m_capacity) {
        unsigned int const capacity = m_capacity + kGrowBy;
        // The result goes to a separate pointer, so a failed growth leaves the old array and
        // capacity intact and the record unqueued.
        void* grown = std::realloc(m_items, capacity * sizeof(EventRecord*));
        if (grown == nullptr)
            throw std::bad_alloc();
        m_items = static_cast<EventRecord**>(grown);
        m_capacity = capacity;
    }
    int const index = m_count++;
    m_items[index] = record;
    moveUp(index);
    // On a tie the older record stays on top and this returns 0, because moveUp swaps only for a
    // strictly smaller expiry.
    return m_items[0] == record ? record->expiry : 0;
}

UInt64 CTimerHeap::Top()
{
    CMutexGuard guard(m_lock);
    return m_count > 0 ? m_items[0]->expiry : 0;
}

EventRecord* CTimerHeap::PopExpired(UInt64 limit)
{
    CMutexGuard guard(m_lock);
    if (m_count == 0 || m_items[0]->expiry > limit)
        return nullptr;
    return removeAt(0);
}

EventRecord* CTimerHeap::Remove(Int64 timerId)
{
    CMutexGuard guard(m_lock);
    // The array is ordered by expiry, not by id, so the search has to be linear.
    for (int i = 0; i < m_count; ++i) {
        if (m_items[i]->kind == timerId)
            return removeAt(i);
    }
    return nullptr;
}

EventRecord* CTimerHeap::TakeAll()
{
    CMutexGuard guard(m_lock);
    EventRecord* chain = nullptr;
    for (int i = 0; i < m_count; ++i) {
        m_items[i]->next = chain;
        chain = m_items[i];
        m_items[i] = nullptr;
    }
    m_count = 0;
    return chain;
}

int CTimerHeap::Count()
{
    CMutexGuard guard(m_lock);
    return m_count;
}

EventRecord* CTimerHeap::removeAt(int index)
{
    EventRecord* record = m_items[index];
    int const last = --m_count;
    m_items[index] = m_items[last];
    m_items[last] = nullptr;
    // The last record fills the hole and may come from another branch, so it can need to go either
    // way. With expiries 1, 10, 2, 11, 12, 3, removing index 3 puts 3 beneath 10, and it must move
    // up.
    if (index < last) {
        int const parent = (index + 1) / 2 - 1;
        if (index > 0 && m_items[parent]->expiry > m_items[index]->expiry)
            moveUp(index);
        else
            moveDown(index);
    }
    record->next = nullptr;
    return record;
}

void CTimerHeap::moveUp(int index)
{
    while (index > 0) {
        int const parent = (index + 1) / 2 - 1;
        if (!(m_items[index]->expiry < m_items[parent]->expiry))
            return;
        EventRecord* swap = m_items[parent];
        m_items[parent] = m_items[index];
        m_items[index] = swap;
        index = parent;
    }
}

void CTimerHeap::moveDown(int index)
{
    for (;;) {
        int const left = 2 * index + 1;
        int const right = left + 1;
        if (left >= m_count)
            return;
        int child = left;
        // Taking the smaller child keeps the new parent no later than its other child.
        if (right < m_count && m_items[right]->expiry < m_items[left]->expiry)
            child = right;
        if (!(m_items[child]->expiry < m_items[index]->expiry))
            return;
        EventRecord* swap = m_items[child];
        m_items[child] = m_items[index];
        m_items[index] = swap;
        index = child;
    }
}

}  // namespace Netkit
}  // namespace Corvane
