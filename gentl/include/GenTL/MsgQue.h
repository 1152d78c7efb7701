#pragma once

// The bounded queue between a device's receive threads and its stream-event
// thread. Messages of a higher level go ahead of every queued message of
// the lower levels; within a level they leave in the order they came. A
// waiting reader sleeps at most 500 ms so that its thread can notice a stop
// request; one being stopped is woken at once with wakeReader.

#include "Vedov/Mutex.h"
#include "Vedov/Semaphore.h"

#include <list>
#include <vector>

namespace Corvane {
namespace VQGenTL {

template <class T>
class TMsgQue {
public:
    TMsgQue(unsigned int maximum, unsigned int levels)
        : m_positions(levels, m_messages.end()), m_available(0), m_maximum(maximum), m_levels(levels)
    {}
    virtual ~TMsgQue() {}
    TMsgQue(TMsgQue const&) = delete;
    TMsgQue& operator=(TMsgQue const&) = delete;

    bool putMessage(T const& message, unsigned int level)
    {
        if (level >= m_levels)
            return false;
        m_lock.enter();
        if (m_messages.size() >= m_maximum) {
            m_lock.leave();
            return false;
        }
        typename std::list<T>::iterator old = m_positions[level];
        typename std::list<T>::iterator added = m_messages.insert(old, message);
        for (unsigned int higher = level + 1; higher < m_levels; ++higher)
            if (m_positions[higher] == old)
                m_positions[higher] = added;
        m_lock.leave();
        m_available.post();
        return true;
    }

    // Lets a reader waiting in getMessage return (with false when nothing is queued).
    void wakeReader() { m_available.post(); }

    bool getMessage(T* message, bool wait, bool remove)
    {
        if (wait) {
            m_available.pend(500);
            m_lock.enter();
            if (m_messages.empty()) {
                m_lock.leave();
                return false;
            }
        } else {
            m_lock.enter();
            if (m_messages.empty()) {
                m_lock.leave();
                return false;
            }
            m_available.tryPend();
        }
        if (message)
            *message = m_messages.front();
        if (!remove) {
            m_available.post();
            m_lock.leave();
            return true;
        }
        typename std::list<T>::iterator front = m_messages.begin();
        for (unsigned int level = m_levels; level-- > 0;) {
            if (m_positions[level] != front)
                break;
            m_positions[level] = std::next(front);
        }
        m_messages.erase(front);
        m_lock.leave();
        return true;
    }

    void clearMessage()
    {
        Vedov::CMutexGuard guard(m_lock);
        for (std::size_t n = m_messages.size(); n > 0; --n) {
            m_available.pend(500);
            m_messages.pop_front();
        }
        for (auto& position : m_positions)
            position = m_messages.end();
    }

    // Drops the queued messages that pred picks; returns how many.
    template <class Pred>
    unsigned int removeMessages(Pred pred)
    {
        Vedov::CMutexGuard guard(m_lock);
        unsigned int removed = 0;
        for (typename std::list<T>::iterator it = m_messages.begin(); it != m_messages.end();) {
            if (!pred(*it)) {
                ++it;
                continue;
            }
            typename std::list<T>::iterator next = std::next(it);
            for (auto& position : m_positions)
                if (position == it)
                    position = next;
            m_messages.erase(it);
            m_available.pend(500);
            it = next;
            ++removed;
        }
        return removed;
    }

private:
    std::list<T> m_messages;
    std::vector<typename std::list<T>::iterator> m_positions;
    Vedov::CMutex m_lock;
    Vedov::CSemaphore m_available;
    unsigned int m_maximum;
    unsigned int m_levels;
};

// What a receive thread queues for the stream-event thread.
struct structStreamEventInfo {
    unsigned int type;
    unsigned int status;
    unsigned int channel;
    unsigned long long value1;
    unsigned long long value2;
};

}  // namespace VQGenTL
}  // namespace Corvane
