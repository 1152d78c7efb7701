#pragma once

/// @file
/// The vector of the SDK's exported interface: three pointers (begin, end,
/// end of capacity) over storage from CAllocator, so that one module may fill
/// a vector and another empty it.

#include "Memory/Allocator.h"

#include <cstddef>
#include <new>

namespace Corvane {
namespace Vedov {

/// A growable array of three pointers (begin, end, end of capacity), whose
/// storage comes from CAllocator so that it can cross the SDK's interface;
/// growth doubles the capacity.
template <class T>
class TVector {
public:
    /// The element type.
    typedef T value_type;
    /// An iterator.
    typedef T* iterator;
    /// A read-only iterator.
    typedef T const* const_iterator;
    /// The size type.
    typedef std::size_t size_type;

    TVector() : m_begin(0), m_end(0), m_capacity(0) {}

    /// A copy of other's elements.
    TVector(TVector const& other) : m_begin(0), m_end(0), m_capacity(0)
    {
        std::size_t const n = other.size();
        if (n == 0)
            return;
        m_begin = static_cast<T*>(CAllocator::allocate(n * sizeof(T)));
        m_end = m_begin;
        m_capacity = m_begin + n;
        try {
            for (T const* p = other.m_begin; p != other.m_end; ++p, ++m_end)
                new (m_end) T(*p);
        } catch (...) {
            release();
            throw;
        }
    }

    /// Copies other's elements.
    TVector& operator=(TVector const& other)
    {
        if (this != &other) {
            TVector copy(other);
            swap(copy);
        }
        return *this;
    }

    ~TVector() { release(); }

    /// Grows to twice the element count (one element the first time).
    void push_back(T const& value)
    {
        if (m_end != m_capacity) {
            new (m_end) T(value);
            ++m_end;
            return;
        }
        std::size_t const n = size();
        std::size_t const grown = n == 0 ? 1 : 2 * n;
        if (grown > max_size())
            throw std::bad_alloc();
        T* storage = static_cast<T*>(CAllocator::allocate(grown * sizeof(T)));
        T* built = storage;
        try {
            // The new element first: value may be one of our own elements.
            new (storage + n) T(value);
            try {
                for (T* p = m_begin; p != m_end; ++p, ++built)
                    new (built) T(*p);
            } catch (...) {
                storage[n].~T();
                throw;
            }
        } catch (...) {
            for (T* p = storage; p != built; ++p)
                p->~T();
            CAllocator::dealocate(storage, grown * sizeof(T));
            throw;
        }
        release();
        m_begin = storage;
        m_end = storage + n + 1;
        m_capacity = storage + grown;
    }

    /// Destroys every element; the capacity stays.
    void clear()
    {
        for (T* p = m_begin; p != m_end; ++p)
            p->~T();
        m_end = m_begin;
    }

    /// The number of elements.
    std::size_t size() const { return static_cast<std::size_t>(m_end - m_begin); }
    /// The number of elements the storage holds.
    std::size_t capacity() const { return static_cast<std::size_t>(m_capacity - m_begin); }
    /// True when there are no elements.
    bool empty() const { return m_begin == m_end; }
    /// The largest possible number of elements.
    std::size_t max_size() const { return static_cast<std::size_t>(-1) / sizeof(T); }

    /// The element at i, which must be below size().
    T& operator[](std::size_t i) { return m_begin[i]; }
    /// The element at i, which must be below size().
    T const& operator[](std::size_t i) const { return m_begin[i]; }

    /// The first element.
    iterator begin() { return m_begin; }
    /// Past the last element.
    iterator end() { return m_end; }
    /// The first element.
    const_iterator begin() const { return m_begin; }
    /// Past the last element.
    const_iterator end() const { return m_end; }

    /// Exchanges the contents with other.
    void swap(TVector& other)
    {
        T* b = m_begin;
        T* e = m_end;
        T* c = m_capacity;
        m_begin = other.m_begin;
        m_end = other.m_end;
        m_capacity = other.m_capacity;
        other.m_begin = b;
        other.m_end = e;
        other.m_capacity = c;
    }

private:
    void release()
    {
        clear();
        CAllocator::dealocate(m_begin, capacity() * sizeof(T));
        m_begin = m_end = m_capacity = 0;
    }

    T* m_begin;
    T* m_end;
    T* m_capacity;
};

}  // namespace Vedov
}  // namespace Corvane
