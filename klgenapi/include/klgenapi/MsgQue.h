/*
 * Entries sit in one list, highest level first, with a table of iterators marking where each
 * level's next item goes. A push inserts there under the mutex, then posts the semaphore; a pop
 * may wait on that semaphore before it takes the front entry under the same mutex. Both keep the
 * iterators valid as the list changes.
 */
#pragma once

// A bounded queue with priority levels, each with its own insertion point;
// with one level, entries leave in arrival order.

#include "Vedov/Mutex.h"
#include "Vedov/Semaphore.h"

#include <list>
#include <vector>

namespace KLGenApi {

template <class T>
class TMsgQue {
public:
    TMsgQue(unsigned int maxEntries, int levels)
        : m_positions(levels > 0 ? static_cast<std::size_t>(levels) : 1u), m_maxEntries(maxEntries),
          m_levels(levels > 0 ? levels : 1)
    {
        for (auto& position : m_positions)
            position = m_entries.end();
    }
    virtual ~TMsgQue() {}
    // Copied iterators would still point into the source's list.
    TMsgQue(TMsgQue const&) = delete;
    TMsgQue& operator=(TMsgQue const&) = delete;

    // False when the level is unknown or the queue is full; the item then
    // stays the caller's.
    bool push(T const& item, int level)
    {
        if (level < 0 || level >= m_levels)
            return false;
        {
            Corvane::Vedov::CMutexGuard guard(m_mutex);
            if (m_entries.size() >= m_maxEntries)
                return false;
            // The first entry of a lower level, or end(). With two levels, pushing a at 0, then b
            // and c at 1, gives b, c, a; position 1 stays at a.
            typename std::list<T>::iterator const before = m_positions[static_cast<std::size_t>(level)];
            typename std::list<T>::iterator const inserted = m_entries.insert(before, item);
            // Later levels that shared the insertion point now start at the new item.
            for (std::size_t l = static_cast<std::size_t>(level) + 1; l < m_positions.size(); ++l) {
                if (m_positions[l] == before)
                    m_positions[l] = inserted;
            }
        }
        m_semaphore.post();
        return true;
    }

    bool pop(T& item, bool wait, bool remove, unsigned int timeout)
    {
        if (wait) {
            // Waits without the mutex, so that push can get in. The emptiness test under the lock
            // decides the result, also after a time-out.
            m_semaphore.pend(timeout);
            Corvane::Vedov::CMutexGuard guard(m_mutex);
            if (m_entries.empty())
                return false;
            return takeFront(item, remove);
        }
        Corvane::Vedov::CMutexGuard guard(m_mutex);
        if (m_entries.empty())
            return false;
        m_semaphore.tryPend();
        return takeFront(item, remove);
    }

    unsigned int size()
    {
        Corvane::Vedov::CMutexGuard guard(m_mutex);
        return static_cast<unsigned int>(m_entries.size());
    }

private:
    bool takeFront(T& item, bool remove)
    {
        item = m_entries.front();
        if (remove) {
            typename std::list<T>::iterator const front = m_entries.begin();
            typename std::list<T>::iterator const next = std::next(front);
            // Erasing the front would leave iterators to it dangling, so they move on first, to
            // end() if it was the last entry.
            for (auto& position : m_positions) {
                if (position == front)
                    position = next;
            }
            m_entries.erase(front);
        }
        return true;
    }

    std::list<T> m_entries;
    std::vector<typename std::list<T>::iterator> m_positions;
    Corvane::Vedov::CMutex m_mutex;
    Corvane::Vedov::CSemaphore m_semaphore;
    unsigned int m_maxEntries;
    int m_levels;
};

}  // namespace KLGenApi
