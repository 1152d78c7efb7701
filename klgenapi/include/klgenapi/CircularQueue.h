#pragma once

// A fixed-capacity ring of elements whose storage is allocated once, so
// that queueing and taking frames never allocate.

#include "Vedov/SystemCall.h"

#include <cstddef>
#include <new>

namespace Corvane {
namespace VQGenTL {

template <class T>
class CircularQueue {
public:
    explicit CircularQueue(int maxSize = 100)
        : m_queue(new (std::nothrow) T[static_cast<std::size_t>(maxSize)]), m_maxSize(maxSize), m_head(0), m_tail(0),
          m_size(0), m_pushes(0), m_pops(0)
    {
        VEDOV_ASSERT(m_queue != NULL);
    }
    ~CircularQueue()
    {
        clear();
        delete[] m_queue;
    }
    CircularQueue(CircularQueue const&) = delete;
    CircularQueue& operator=(CircularQueue const&) = delete;

    // Overwrites the slot at the tail with item.
    void push(T const& item)
    {
        VEDOV_ASSERT(m_size < m_maxSize);
        m_queue[m_tail] = item;
        m_tail = (m_tail + 1) % m_maxSize;
        ++m_size;
        ++m_pushes;
    }
    // The head's slot is reset, which releases what it held.
    void pop()
    {
        VEDOV_ASSERT(m_size > 0);
        m_queue[m_head] = T();
        m_head = (m_head + 1) % m_maxSize;
        --m_size;
        ++m_pops;
    }
    T& front()
    {
        VEDOV_ASSERT(m_size > 0);
        return m_queue[m_head];
    }
    T& back()
    {
        VEDOV_ASSERT(m_size > 0);
        return m_queue[(m_tail + m_maxSize - 1) % m_maxSize];
    }
    T& at(int pos)
    {
        VEDOV_ASSERT(pos >= 0 && pos < m_size);
        // pos < size <= max: one step past the end at most (no division per look-up).
        int const i = m_head + pos;
        return m_queue[i < m_maxSize ? i : i - m_maxSize];
    }
    void clear()
    {
        while (m_size > 0)
            pop();
    }
    int size() const { return m_size; }
    int maxSize() const { return m_maxSize; }
    bool empty() const { return m_size == 0; }
    bool full() const { return m_size >= m_maxSize; }

private:
    T* m_queue;
    int m_maxSize;
    int m_head;
    int m_tail;
    int m_size;
    unsigned long long m_pushes;
    unsigned long long m_pops;
};

}  // namespace VQGenTL
}  // namespace Corvane
