#pragma once

/// @file
/// The base that lets an object hand out shared pointers to itself.

#include "Memory/SharedPtr.h"

namespace Corvane {
namespace Memory {

/// Base of an object held by TSharedPtr that hands out further owners of
/// itself. Asking an object that no TSharedPtr holds is an assertion failure.
template <class T>
class EnableSharedFromThis {
public:
    /// A shared pointer to this object, sharing the count of the pointers that own it.
    TSharedPtr<T> sharedFromThis()
    {
        TSharedPtr<T> p(m_weakThis);
        VEDOV_ASSERT(p.get() == this);
        return p;
    }

    /// A shared pointer to this object, sharing the count of the pointers that own it.
    TSharedPtr<T const> sharedFromThis() const
    {
        TSharedPtr<T const> p(m_weakThis);
        VEDOV_ASSERT(p.get() == this);
        return p;
    }

protected:
    EnableSharedFromThis() {}
    /// A copy is a new object: it is not owned by the original's owners.
    EnableSharedFromThis(EnableSharedFromThis const&) {}
    /// Keeps this object's own link to its owners.
    EnableSharedFromThis& operator=(EnableSharedFromThis const&) { return *this; }
    ~EnableSharedFromThis() {}

private:
    template <class X, class Y, class Z>
    friend void Detail::enableSharedFromThis(TSharedPtr<X> const*, Y*, EnableSharedFromThis<Z> const*);

    /// The first owner wins; later independent owners of the same object
    /// (a fault of the caller) do not replace it.
    template <class X, class Y>
    void acceptOwner(TSharedPtr<X> const& owner, Y* p) const
    {
        if (m_weakThis.expired())
            m_weakThis = TSharedPtr<T>(owner, p);
    }

    mutable TWeakPtr<T> m_weakThis;
};

}  // namespace Memory
}  // namespace Corvane
