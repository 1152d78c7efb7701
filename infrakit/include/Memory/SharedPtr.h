#pragma once

/// @file
/// Shared and weak ownership. Programs built against these headers change the
/// counts of, and call dispose and destroy on, counted blocks made inside other
/// modules, so the block's slot order and field layout below are fixed: slots
/// destructor, dispose, destroy, getDeleter, getUntypedDeleter; then the 32-bit
/// use count, the 32-bit weak count and the object pointer.

#include "Vedov/SystemCall.h"

#include <atomic>
#include <cstdint>
#include <typeinfo>
#include <utility>

namespace Corvane {
namespace Memory {

template <class T>
class TSharedPtr;
template <class T>
class TWeakPtr;
template <class T>
class EnableSharedFromThis;

namespace Detail {

class CCountedBase {
public:
    CCountedBase() : m_useCount(1), m_weakCount(1) {}
    CCountedBase(CCountedBase const&) = delete;
    CCountedBase& operator=(CCountedBase const&) = delete;
    virtual ~CCountedBase() {}

    /// Ends the object; runs once, when the use count reaches 0.
    virtual void dispose() = 0;
    /// Ends the block itself; runs once, when the weak count reaches 0.
    virtual void destroy() { delete this; }
    virtual void* getDeleter(std::type_info const&) { return 0; }
    virtual void* getUntypedDeleter() { return 0; }

    void addRef() { m_useCount.fetch_add(1); }

    /// Raises the use count only while it is above 0: an object that is being
    /// or has been disposed of is never revived.
    bool addRefLock()
    {
        std::int32_t count = m_useCount.load();
        while (count > 0) {
            if (m_useCount.compare_exchange_weak(count, count + 1))
                return true;
        }
        return false;
    }

    void release()
    {
        if (m_useCount.fetch_sub(1) == 1) {
            dispose();
            weakRelease();
        }
    }

    void weakAddRef() { m_weakCount.fetch_add(1); }

    void weakRelease()
    {
        if (m_weakCount.fetch_sub(1) == 1)
            destroy();
    }

    long useCount() const { return m_useCount.load(); }

private:
    std::atomic<std::int32_t> m_useCount;
    std::atomic<std::int32_t> m_weakCount;
};

template <class Y>
class CCountedPointer : public CCountedBase {
public:
    explicit CCountedPointer(Y* p) : m_px(p) {}
    void dispose() override { delete m_px; }

private:
    Y* m_px;
};

template <class Y, class D>
class CCountedDeleter : public CCountedBase {
public:
    CCountedDeleter(Y* p, D const& deleter) : m_px(p), m_deleter(deleter) {}
    void dispose() override { m_deleter(m_px); }

private:
    Y* m_px;
    D m_deleter;
};

/// Hands the owner to an object that derives from EnableSharedFromThis; the
/// catch-all does nothing for every other object.
template <class X, class Y, class Z>
void enableSharedFromThis(TSharedPtr<X> const* owner, Y* p, EnableSharedFromThis<Z> const* base)
{
    if (base != 0)
        base->acceptOwner(*owner, p);
}

inline void enableSharedFromThis(...) {}

}  // namespace Detail

/// Shared ownership of an object: the object ends with its last owner. Counts
/// change atomically, so copies may live on different threads; one pointer
/// must not be changed on one thread while another uses it.
template <class T>
class TSharedPtr {
public:
    /// The type pointed at.
    typedef T element_type;

    /// An empty pointer: no object, no count.
    TSharedPtr() : px(0), pn(0) {}

    /// Takes sole charge of p, which is deleted with the last owner. If the
    /// counted block cannot be made, p is deleted and the failure escapes.
    template <class Y>
    explicit TSharedPtr(Y* p) : px(p), pn(0)
    {
        try {
            pn = new Detail::CCountedPointer<Y>(p);
        } catch (...) {
            delete p;
            throw;
        }
        Detail::enableSharedFromThis(this, p, p);
    }

    /// deleter(p) runs once, when the last owner lets go.
    template <class Y, class D>
    TSharedPtr(Y* p, D deleter) : px(p), pn(0)
    {
        try {
            pn = new Detail::CCountedDeleter<Y, D>(p, deleter);
        } catch (...) {
            deleter(p);
            throw;
        }
        Detail::enableSharedFromThis(this, p, p);
    }

    /// Shares other's object (none when other is empty).
    TSharedPtr(TSharedPtr const& other) : px(other.px), pn(other.pn)
    {
        if (pn != 0)
            pn->addRef();
    }

    /// Shares other's object, seen as a T.
    template <class Y>
    TSharedPtr(TSharedPtr<Y> const& other) : px(other.px), pn(other.pn)
    {
        if (pn != 0)
            pn->addRef();
    }

    /// Empty when the object is already gone.
    template <class Y>
    explicit TSharedPtr(TWeakPtr<Y> const& weak) : px(0), pn(0)
    {
        if (weak.pn != 0 && weak.pn->addRefLock()) {
            px = weak.px;
            pn = weak.pn;
        }
    }

    /// Lets go; the last owner ends the object, and the counted block goes with the last owner or weak pointer.
    ~TSharedPtr()
    {
        if (pn != 0)
            pn->release();
    }

    /// Shares other's object, letting go of this one's.
    TSharedPtr& operator=(TSharedPtr const& other)
    {
        TSharedPtr(other).swap(*this);
        return *this;
    }

    /// Shares other's object, seen as a T, letting go of this one's.
    template <class Y>
    TSharedPtr& operator=(TSharedPtr<Y> const& other)
    {
        TSharedPtr(other).swap(*this);
        return *this;
    }

    /// Lets go of the object; the pointer is empty afterwards.
    void reset() { TSharedPtr().swap(*this); }

    /// Lets go of the object and takes sole charge of p, as the constructor from a plain pointer does.
    template <class Y>
    void reset(Y* p)
    {
        TSharedPtr(p).swap(*this);
    }

    /// Lets go of the object and takes charge of p with deleter, as the constructor with a deleter does.
    template <class Y, class D>
    void reset(Y* p, D deleter)
    {
        TSharedPtr(p, deleter).swap(*this);
    }

    /// Exchanges the objects of the two pointers; no count changes.
    void swap(TSharedPtr& other)
    {
        std::swap(px, other.px);
        std::swap(pn, other.pn);
    }

    /// The object; null when empty.
    T* get() const { return px; }

    /// The object; an empty pointer ends the process through the assertion handler.
    T& operator*() const
    {
        VEDOV_ASSERT(px != 0);
        return *px;
    }

    /// The object; an empty pointer ends the process through the assertion handler.
    T* operator->() const
    {
        VEDOV_ASSERT(px != 0);
        return px;
    }

    /// True when the pointer has an object.
    explicit operator bool() const { return px != 0; }

    /// How many shared pointers own the object; 0 when empty.
    long use_count() const { return pn != 0 ? pn->useCount() : 0; }

private:
    template <class Y>
    friend class TSharedPtr;
    template <class Y>
    friend class TWeakPtr;
    template <class Y>
    friend class EnableSharedFromThis;

    /// Shares other's counted block while pointing at p.
    template <class Y>
    TSharedPtr(TSharedPtr<Y> const& other, T* p) : px(p), pn(other.pn)
    {
        if (pn != 0)
            pn->addRef();
    }

    T* px;
    Detail::CCountedBase* pn;
};

/// True when a and b point at the same object (or both are empty).
template <class T, class U>
bool operator==(TSharedPtr<T> const& a, TSharedPtr<U> const& b)
{
    return a.get() == b.get();
}

/// True when a and b point at different objects.
template <class T, class U>
bool operator!=(TSharedPtr<T> const& a, TSharedPtr<U> const& b)
{
    return a.get() != b.get();
}

/// A reference to an object owned by TSharedPtr that does not keep it alive;
/// lock gives an owner while the object still exists.
template <class T>
class TWeakPtr {
public:
    /// The type referred to.
    typedef T element_type;

    /// Refers to nothing.
    TWeakPtr() : px(0), pn(0) {}

    /// Refers to shared's object without owning it.
    template <class Y>
    TWeakPtr(TSharedPtr<Y> const& shared) : px(shared.px), pn(shared.pn)
    {
        if (pn != 0)
            pn->weakAddRef();
    }

    /// Refers to other's object.
    TWeakPtr(TWeakPtr const& other) : px(other.px), pn(other.pn)
    {
        if (pn != 0)
            pn->weakAddRef();
    }

    /// Refers to other's object, seen as a T; refers to nothing when that object is already gone.
    template <class Y>
    TWeakPtr(TWeakPtr<Y> const& other) : px(0), pn(0)
    {
        // Converting needs the object alive: a pointer adjustment through a
        // virtual base would read the object.
        TSharedPtr<Y> locked = other.lock();
        if (locked) {
            px = locked.get();
            pn = other.pn;
            pn->weakAddRef();
        }
    }

    /// Lets go of the reference; the last one frees the counted block once the object is gone.
    ~TWeakPtr()
    {
        if (pn != 0)
            pn->weakRelease();
    }

    /// Refers to other's object instead.
    TWeakPtr& operator=(TWeakPtr const& other)
    {
        TWeakPtr(other).swap(*this);
        return *this;
    }

    /// Refers to shared's object instead.
    template <class Y>
    TWeakPtr& operator=(TSharedPtr<Y> const& shared)
    {
        TWeakPtr(shared).swap(*this);
        return *this;
    }

    /// Empty once the object is gone, or when this never referred to one.
    TSharedPtr<T> lock() const { return TSharedPtr<T>(*this); }

    /// True when the object is gone or this never referred to one.
    bool expired() const { return pn == 0 || pn->useCount() == 0; }

    /// How many shared pointers own the object; 0 once it is gone or without one.
    long use_count() const { return pn != 0 ? pn->useCount() : 0; }

    /// Lets go of the reference; refers to nothing afterwards.
    void reset() { TWeakPtr().swap(*this); }

    /// Exchanges the references of the two weak pointers.
    void swap(TWeakPtr& other)
    {
        std::swap(px, other.px);
        std::swap(pn, other.pn);
    }

private:
    template <class Y>
    friend class TSharedPtr;
    template <class Y>
    friend class TWeakPtr;

    T* px;
    Detail::CCountedBase* pn;
};

}  // namespace Memory
}  // namespace Corvane

#include "Memory/EnableSharedFromThis.h"
