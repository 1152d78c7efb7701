#pragma once

/// @file
/// The owning pointer of one object.

#include "Vedov/SystemCall.h"

namespace Corvane {
namespace Memory {

/// Sole owner of an object, deleted with the pointer.
template <class T>
class TScopedPtr {
public:
    /// The type pointed to.
    typedef T element_type;

    /// Owns p (may be null).
    explicit TScopedPtr(T* p = 0) : m_ptr(p) {}
    ~TScopedPtr() { delete m_ptr; }
    TScopedPtr(TScopedPtr const&) = delete;
    TScopedPtr& operator=(TScopedPtr const&) = delete;

    /// Deletes the object owned and owns p.
    void reset(T* p = 0)
    {
        if (p == m_ptr)
            return;
        T* old = m_ptr;
        m_ptr = p;
        delete old;
    }

    /// The object owned; null when none.
    T* get() const { return m_ptr; }

    /// The object owned, which must exist.
    T& operator*() const
    {
        VEDOV_ASSERT(m_ptr != 0);
        return *m_ptr;
    }

    /// The object owned, which must exist.
    T* operator->() const
    {
        VEDOV_ASSERT(m_ptr != 0);
        return m_ptr;
    }

    /// True when an object is owned.
    explicit operator bool() const { return m_ptr != 0; }

private:
    T* m_ptr;
};

}  // namespace Memory
}  // namespace Corvane
