#pragma once

// A bounded, thread-safe message queue with priority levels: higher levels
// leave first, and within a level messages leave in the order they came. A
// full queue refuses a message instead of blocking its producer.

#include "Vedov/Mutex.h"
#include "Vedov/Semaphore.h"

#include <list>
#include <vector>

namespace Corvane {
namespace Utils {

template <class T>
class TMsgQue {
public:
    TMsgQue(int maxSize, int levels)
        : m_marks(levels > 0 ? levels : 0), m_maxSize(maxSize), m_levels(levels > 0 ? levels : 0)
    {
        for (typename std::list<T>::iterator& mark : m_marks)
            mark = m_queue.end();
    }
    virtual ~TMsgQue() {}
    TMsgQue(TMsgQue const&) = delete;
    TMsgQue& operator=(TMsgQue const&) = delete;

    // False for a level outside 0 to levels - 1 and when the queue is full.
    bool putMessage(T const& message, int level)
    {
        if (level < 0 || level >= m_levels)
            return false;
        {
            Vedov::CMutexGuard hold(m_lock);
            if (static_cast<long long>(m_queue.size()) >= m_maxSize)
                return false;
            typename std::list<T>::iterator const place = m_marks[level];
            typename std::list<T>::iterator const added = m_queue.insert(place, message);
            for (int higher = level + 1; higher < m_levels; ++higher)
                if (m_marks[higher] == place)
                    m_marks[higher] = added;
        }
        m_available.post();
        return true;
    }

    // The first message into out. With wait, sleeps until there is one;
    // without, gives false at once when there is none. Without remove the
    // message stays first in the queue.
    bool getMessage(T& out, bool wait, bool remove)
    {
        if (wait)
            m_available.pend();
        else if (m_available.tryPend() != 0)
            return false;
        Vedov::CMutexGuard hold(m_lock);
        out = m_queue.front();
        if (!remove) {
            m_available.post();
            return true;
        }
        for (int level = m_levels - 1; level >= 0; --level) {
            if (m_marks[level] != m_queue.begin())
                break;
            ++m_marks[level];
        }
        m_queue.pop_front();
        return true;
    }

    int size()
    {
        Vedov::CMutexGuard hold(m_lock);
        return static_cast<int>(m_queue.size());
    }

private:
    std::list<T> m_queue;
    std::vector<typename std::list<T>::iterator> m_marks;
    Vedov::CMutex m_lock;
    Vedov::CSemaphore m_available;
    int m_maxSize;
    int m_levels;
};

}  // namespace Utils
}  // namespace Corvane
