#pragma once

#include "Vedov/SystemCall.h"

namespace Corvane {
namespace Memory {

// Sole owner of an object, deleted with the pointer.
template <class T>
class TScopedPtr {
public:
    typedef T element_type;

    explicit TScopedPtr(T* p = 0) : m_ptr(p) {}
    ~TScopedPtr() { delete m_ptr; }
    TScopedPtr(TScopedPtr const&) = delete;
    TScopedPtr& operator=(TScopedPtr const&) = delete;

    void reset(T* p = 0)
    {
        if (p == m_ptr)
            return;
        T* old = m_ptr;
        m_ptr = p;
        delete old;
    }

    T* get() const { return m_ptr; }

    T& operator*() const
    {
        VEDOV_ASSERT(m_ptr != 0);
        return *m_ptr;
    }

    T* operator->() const
    {
        VEDOV_ASSERT(m_ptr != 0);
        return m_ptr;
    }

    explicit operator bool() const { return m_ptr != 0; }

private:
    T* m_ptr;
};

}  // namespace Memory
}  // namespace Corvane
