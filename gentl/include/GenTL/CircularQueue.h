#pragma once

// A fixed-capacity ring whose elements live in place. Callers test full
// before push and empty before front; the ring itself never grows.

#include <cstddef>
#include <new>
#include <utility>

namespace Corvane {
namespace VQGenTL {

template <class T>
class CircularQueue {
public:
    explicit CircularQueue(unsigned int maximum)
        : m_max(maximum ? maximum : 1), m_front(0), m_rear(0), m_size(0),
          m_storage(static_cast<T*>(::operator new(sizeof(T) * (maximum ? maximum : 1))))
    {}
    ~CircularQueue()
    {
        clear();
        ::operator delete(m_storage);
    }
    CircularQueue(CircularQueue const&) = delete;
    CircularQueue& operator=(CircularQueue const&) = delete;

    bool empty() const { return m_size == 0; }
    bool full() const { return m_size == m_max; }
    unsigned int size() const { return m_size; }
    unsigned int maxSize() const { return m_max; }
    T& front() { return m_storage[m_front]; }
    T& back() { return m_storage[(m_rear + m_max - 1) % m_max]; }
    T& at(unsigned int pos)
    {
        // pos < size <= max: one step past the end at most (no division per look-up).
        unsigned int const i = m_front + pos;
        return m_storage[i < m_max ? i : i - m_max];
    }

    void push(T const& element)
    {
        new (&m_storage[m_rear]) T(element);
        m_rear = (m_rear + 1) % m_max;
        ++m_size;
    }
    void pop()
    {
        m_storage[m_front].~T();
        m_front = (m_front + 1) % m_max;
        --m_size;
    }
    void clear()
    {
        while (m_size)
            pop();
        m_front = m_rear = 0;
    }

private:
    unsigned int m_max;
    unsigned int m_front;
    unsigned int m_rear;
    unsigned int m_size;
    T* m_storage;
};

}  // namespace VQGenTL
}  // namespace Corvane
